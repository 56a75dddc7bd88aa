/*
 * Builds a TerrainData in memory whose heights rise along x only, and sets each tree on that slope
 * with the same share factor that scales the samples.
 */
#include "Tools/DataFolderBuilder/TerrainDataBuilder.h"

#include "Runtime/Objects/TypeRegistry.h"

#include <algorithm>
#include <cmath>

TerrainData* MakeBuilderTerrainData(const char* name, const BuilderTerrainOptions& options)
{
    const int n = options.resolution;
    // One sample would leave zero steps, and n - 1 is a divisor below.
    if (n < 2 || n > kHeightmapMaxResolution)
        return nullptr;
    TerrainData* data = static_cast<TerrainData*>(
        Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    data->SetName(name);
    Heightmap& map = data->GetHeightmap();
    map.m_Resolution = n;
    const float steps = static_cast<float>(n - 1);
    // x and z hold the distance between samples: 100 units over 65 samples is 100 / 64 = 1.5625.
    map.m_Scale = Vector3f(options.size.x / steps, options.size.y, options.size.z / steps);
    // The share of the full height at normalized x, as a stored sample.
    const float share = options.size.y > 0.0f ? std::clamp(options.rise / options.size.y, 0.0f, 1.0f) : 0.0f;
    map.m_Heights.resize_initialized(static_cast<size_t>(n) * static_cast<size_t>(n));
    // z varies fastest, so each run of n samples shares one height.
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z)
            map.m_Heights[static_cast<size_t>(z) + static_cast<size_t>(x) * static_cast<size_t>(n)] =
                static_cast<int16_t>(std::lround(kHeightmapFullHeight * share * static_cast<float>(x) / steps));
    for (GameObject* prefab : options.prototypes)
        data->GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(prefab), 1.0f});
    for (TreeInstance tree : options.trees)
    {
        // With share 0.5, a tree at x 0.5 gets y 0.25; the stored x stays unclamped.
        tree.position.y = share * std::clamp(tree.position.x, 0.0f, 1.0f);
        data->GetTreeInstances().push_back(tree);
    }
    return data;
}
