#pragma once
// Terrain data for data folders: a square heightmap of a resolution and size, flat or rising
// evenly along x, with tree prototypes (their prefabs) and tree instances, made through the
// data's own fields; the builder then writes it through its own transfer. A tree's normalized
// height is put on the ground the heightmap gives at its place. Main thread.
#include "Runtime/Terrain/TerrainData.h"

#include <vector>

struct BuilderTerrainOptions
{
    int resolution = 65;                       // samples a side, 2..4097
    Vector3f size{100.0f, 30.0f, 100.0f};      // x and z spanned, y the full height
    float rise = 0.0f;                         // the height gained from x = 0 to x = size.x
    std::vector<GameObject*> prototypes;       // tree prefabs, in prototype order
    std::vector<TreeInstance> trees;           // normalized x and z; the height is set on the ground
};

// Null (nothing made) for a resolution outside 2..4097.
TerrainData* MakeBuilderTerrainData(const char* name, const BuilderTerrainOptions& options);
