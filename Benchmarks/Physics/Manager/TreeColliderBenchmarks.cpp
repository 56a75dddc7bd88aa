// A terrain collider's shapes made and released with 10000 trees of a capsule prefab (a 13 × 13
// grid of cells, about 60 trees a cell), reported alone: the figure is the whole creation, the
// height-field shape and every tree actor and shape, and their release.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"
#include "Runtime/Terrain/Bindings/TerrainModule.h"

#include <benchmark/benchmark.h>

namespace
{
// Times a terrain collider building and releasing its shapes with 10000 trees. TreeTerrain()
// assembles the terrain once, outside the timing, and returns it with no shapes held; each
// iteration then creates them, counts the tree actors and releases them, so it ends in the state
// it began in.
constexpr int kTreeCount = 10000;

TerrainCollider& TreeTerrain()
{
    static TerrainCollider* s_Collider = [] {
        InitializeEngine();
        if (GetPhysicsManager() == nullptr)
        {
            PhysicsManager* manager = static_cast<PhysicsManager*>(
                Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            manager->Reset();
            GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        }
        // The physics and terrain modules are put in place before any terrain object is made, and
        // only where none is set yet.
        if (GetPhysicsModule() == nullptr)
            CreatePhysicsModuleInterface();
        if (GetTerrainModule() == nullptr)
            SetTerrainModule(&GetTerrainModuleObject());
        GameObject* prefab = CreateGameObjectWithComponents("Tree", "Transform", "CapsuleCollider", nullptr);
        // The prefab is a live object with a collider of its own, so it is parked far from the
        // terrain.
        static_cast<Transform*>(prefab->FindTransform())->SetPosition(Vector3f(-1000, -1000, -1000));
        TerrainData* data = static_cast<TerrainData*>(
            Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        Heightmap& map = data->GetHeightmap();
        map.m_Resolution = 129;
        // 129 samples make 128 intervals, and 128 times 1000 / 128 gives a terrain 1000 units
        // wide. The resolution, the scale and the 129 * 129 heights must change together.
        map.m_Scale = Vector3f(1000.0f / 128.0f, 50.0f, 1000.0f / 128.0f);
        map.m_Heights.resize_initialized(129 * 129);
        data->GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(prefab), 1.0f});
        for (int i = 0; i < kTreeCount; ++i)
        {
            TreeInstance tree;
            // Positions are fractions of the terrain, laid out in rows of 100. Tree 250 is at
            // column 50, row 2: x = 50 / 99, about 0.505, and z = 2 / 99, about 0.02. Beyond 10000
            // trees the row would pass 99 and z would exceed 1.
            tree.position = Vector3f(static_cast<float>(i % 100) / 99.0f, 0.0f, static_cast<float>(i / 100) / 99.0f);
            data->GetTreeInstances().push_back(tree);
        }
        GameObject* owner = CreateGameObjectWithComponents("Terrain", "Transform", "TerrainCollider", nullptr);
        TerrainCollider* collider = static_cast<TerrainCollider*>(owner->QueryComponentByType(TerrainCollider::s_TypeRecord));
        collider->SetTerrainData(data);
        // Drops whatever shapes the collider holds after the set-up, so the first timed creation
        // starts from nothing like all the later ones.
        collider->ReleaseShape();
        return collider;
    }();
    return *s_Collider;
}

void BM_TerrainWith10000TreeColliders(benchmark::State& state)
{
    TerrainCollider& collider = TreeTerrain();
    size_t cells = 0;
    for (auto _ : state)
    {
        collider.CreateShape(nullptr);
        // Read between creation and release, while the actors exist. The counter lets a reader
        // check the grid: 13 × 13 cells would show as 169.
        cells = collider.GetTreeActors().size();
        collider.ReleaseShape();
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.SetItemsProcessed(state.iterations() * kTreeCount);
}
BENCHMARK(BM_TerrainWith10000TreeColliders)->Unit(benchmark::kMillisecond);
} // namespace
