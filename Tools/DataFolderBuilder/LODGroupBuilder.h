#pragma once
// LOD groups for data folders: a LODGroup on a root of "level0" whose levels list the level's
// mesh renderers (by their index in the description's meshRenderers). Kept out of the LOD group
// manager while it is built, so that building claims no renderer, and written through the
// group's own transfer.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

class GameObject;
class LODGroup;
class Renderer;

struct DataFolderLODGroup
{
    int32_t root = 0;
    Vector3f localReferencePoint{0.0f, 0.0f, 0.0f};
    float size = 1.0f;
    int32_t fadeMode = 0;
    bool animateCrossFading = false;
    bool enabled = true;
    struct Level
    {
        float screenRelativeHeight = 0.0f;
        float fadeTransitionWidth = 0.0f;
        // Indices into the description's meshRenderers.
        std::vector<size_t> renderers;
    };
    std::vector<Level> levels;
};

// The groups on their roots, in order; false with the error when a root or renderer index is not
// there or a group cannot be made (the groups made so far are in out).
bool AddBuilderLODGroups(const std::vector<DataFolderLODGroup>& described, const std::vector<GameObject*>& roots,
                         const std::vector<Renderer*>& meshRenderers, std::vector<LODGroup*>& out,
                         core::string& error);
