#pragma once
// The line and trail renderers a data folder's "level0" holds: each on a root game object, with
// the description's materials by index, written through the components' own Transfer.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

class GameObject;
class Material;
class SerializedFileBuilder;

struct DataFolderLineRenderer
{
    int32_t root = 0;
    std::vector<Vector3f> positions{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    bool useWorldSpace = true;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    ColorRGBAf startColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf endColor{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<size_t> materials;
};

struct DataFolderTrailRenderer
{
    int32_t root = 0;
    float time = 5.0f;
    float minVertexDistance = 0.1f;
    bool autodestruct = false;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    std::vector<size_t> materials;
};

// Adds the renderers to the roots (while each root is inactive, so that building wakes nothing)
// and writes them into the level from local id `next` on. False, with the message in error,
// when one names a root or material that is not there.
bool AddLevelLineRenderers(const std::vector<DataFolderLineRenderer>& lines,
                           const std::vector<DataFolderTrailRenderer>& trails,
                           const std::vector<GameObject*>& roots, const std::vector<Material*>& materials,
                           SerializedFileBuilder& level, int64_t& next, core::string& error);
