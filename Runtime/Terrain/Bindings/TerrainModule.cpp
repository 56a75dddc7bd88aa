/*
 * Publishes a terrain module that answers the engine's terrain queries from a heightmap alone.
 * Registration hooks a create and a destroy callback into the module registry; create allocates
 * the object once and sets it as the current terrain module, and destroy withdraws and frees it.
 * Both callbacks share one file-level pointer.
 */
#include "Runtime/Terrain/Bindings/TerrainModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"
#include "Runtime/Terrain/Heightmap.h"

namespace
{
class LeastTerrainModule final : public TerrainModuleInterface
{
public:
    AABB GetTerrainWorldBounds(const Object&) override { return AABB(); }
    void ShiftLightmapIndices(int, int, int, int) override {}
    void ShiftSceneLightmapIndices(Object* const*, int, int, int) override {}
    void PreCull(Camera&, CullingParameters&) override {}
    void CollectRenderers(Camera*, dynamic_array<SceneNode>&, dynamic_array<AABB>&) override {}
    void AddLODData(Camera*, dynamic_array<LODDataArray>&) override {}
    // Not a plain read: the first ask may build the field, hence the non-const heightmap, which
    // keeps it for later asks.
    PxHeightField* GetHeightField(Heightmap& heightmap) override { return heightmap.GetHeightField(); }
    Vector3f GetTerrainSize(const Heightmap& heightmap) override { return heightmap.GetSize(); }
};

LeastTerrainModule* s_TerrainModule = nullptr;
} // namespace

// A function-local static, separate from the allocated object, so using it neither publishes nor
// frees anything.
TerrainModuleInterface& GetTerrainModuleObject()
{
    static LeastTerrainModule object;
    return object;
}

void CreateTerrainModuleInterface()
{
    if (s_TerrainModule == nullptr)
        s_TerrainModule = NIMBO_NEW(LeastTerrainModule, kMemTerrain);
    SetTerrainModule(s_TerrainModule);
}

void DestroyTerrainModuleInterface()
{
    // Withdraw only our own object, and before the delete, so that another published module stays
    // in place.
    if (GetTerrainModule() == s_TerrainModule)
        SetTerrainModule(nullptr);
    NIMBO_DELETE(s_TerrainModule, kMemTerrain);
    s_TerrainModule = nullptr;
}

void RegisterModule_Terrain()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.initializeCallbacks.Register(&CreateTerrainModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyTerrainModuleInterface);
}
