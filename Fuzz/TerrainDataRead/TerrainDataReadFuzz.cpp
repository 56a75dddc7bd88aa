// The least terrain data as a data file stores it (heightmap, tree instances and tree prototypes),
// read with the stream readers (either byte order) or the tolerant reader over a stored tree, then
// used as a load uses it: a terrain collider makes its height field through the terrain module
// (a resolution outside 2..4097 or fewer heights than its square give no field and one error,
// never a read past the heights) and its tree colliders from the read trees and the prototypes'
// prefabs (a live prefab with a box, a capsule and a mesh collider, or whatever id the input
// names); a ray is cast onto it and the scene steps once. The first byte picks the reader (its
// low two bits: 0 native stream, 1 swapped stream, 2 a tree blob and data, 3 the same with
// swapped data).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"
#include "Runtime/Terrain/Bindings/TerrainModule.h"
#include "Tools/DataFolderBuilder/TerrainDataBuilder.h"

#include <string>
#include <vector>

namespace
{
struct FuzzTerrain
{
    PhysicsManager* manager = nullptr;
    GameObject* prefab = nullptr;
    TerrainData* data = nullptr;
    TerrainCollider* collider = nullptr;
};

// Made first in every process, so seeds and inputs name the same prefab.
FuzzTerrain& GetTerrain()
{
    static FuzzTerrain terrain = [] {
        FuzzTerrain made;
        made.manager = GetPhysicsManager();
        if (made.manager == nullptr)
        {
            made.manager = static_cast<PhysicsManager*>(
                Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            made.manager->Reset();
            GetManagerContext().SetManager(kManagerPhysicsManager, made.manager);
        }
        if (GetPhysicsModule() == nullptr)
            CreatePhysicsModuleInterface();
        if (GetTerrainModule() == nullptr)
            SetTerrainModule(&GetTerrainModuleObject());
        made.prefab = CreateGameObjectWithComponents("Tree", "Transform", "BoxCollider", "CapsuleCollider", "MeshCollider", nullptr);
        static_cast<Transform*>(made.prefab->FindTransform())->SetPosition(Vector3f(5000, 5000, 5000));
        made.data = static_cast<TerrainData*>(
            Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GameObject* owner = CreateGameObjectWithComponents("Terrain", "Transform", "TerrainCollider", nullptr);
        made.collider = static_cast<TerrainCollider*>(owner->QueryComponentByType(TerrainCollider::s_TypeRecord));
        return made;
    }();
    return terrain;
}

void Initialize()
{
    InitializeObjectModelForFuzzing();
    GetTerrain();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Initialize();
    if (size == 0 || GetPhysicsScene() == nullptr)
        return 0;
    FuzzTerrain& terrain = GetTerrain();
    // The old shapes and field go before the data changes under them.
    terrain.data->UpdateUsers(kTerrainChangedWillBeDestroyed);
    terrain.data->GetHeightmap().ReleaseHeightField();
    FuzzReadObjectEitherOrder(*terrain.data, static_cast<uint8_t>(data[0] & 3), data + 1, data + size);
    terrain.collider->SetTerrainData(nullptr);
    terrain.collider->SetTerrainData(terrain.data);
    PxRaycastBuffer hit;
    GetPhysicsScene()->raycast(PxVec3(10, 1000, 10), PxVec3(0, -1, 0), 2000.0f, hit);
    (void)CalculateRaycastTexCoord(terrain.collider, Vector2f(0, 0), Vector3f(10, 0, 10), 0, 0);
    terrain.manager->FixedUpdate();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    Initialize();
    FuzzTerrain& terrain = GetTerrain();
    // As the builder writes them: a ramp with trees of the live prefab (and of a missing
    // prototype), and a flat field of the smallest resolution.
    BuilderTerrainOptions ramp;
    ramp.rise = 10.0f;
    ramp.prototypes = {terrain.prefab, nullptr};
    for (int i = 0; i < 70; ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f(static_cast<float>(i % 10) / 9.0f, 0.0f, static_cast<float>(i / 10) / 7.0f);
        tree.widthScale = 1.0f + static_cast<float>(i % 3);
        tree.index = i % 3;
        ramp.trees.push_back(tree);
    }
    TerrainData* made = MakeBuilderTerrainData("Ramp", ramp);
    WriteObjectFuzzSeeds(folder, "ramp-with-trees", *made, sizeof(TerrainData));
    // Fewer heights than the resolution's square, and a resolution past 4097.
    made->GetHeightmap().m_Heights.resize_uninitialized(64 * 65);
    WriteObjectFuzzSeeds(folder, "short-heights", *made, sizeof(TerrainData));
    made->GetHeightmap().m_Resolution = 5000;
    WriteObjectFuzzSeeds(folder, "resolution-too-large", *made, sizeof(TerrainData));
    DestroyObjectChecked(made, true);
    BuilderTerrainOptions flat;
    flat.resolution = 2;
    flat.size = Vector3f(0.0f, 0.0f, 10.0f);
    made = MakeBuilderTerrainData("Flat", flat);
    WriteObjectFuzzSeeds(folder, "flat-zero-size", *made, sizeof(TerrainData));
    DestroyObjectChecked(made, true);
}
