// Terrain colliders over the real kit: the height field follows the transform's position only,
// the same data is not rebuilt, "OnTerrainChanged" 256 releases the shape, triggers are refused,
// a moving body makes the field query-only, hit texture coordinates, and the tree colliders made
// from the prototypes' prefabs. The terrain module is a test double answering from the heightmap.
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics/TerrainPhysicsModule.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"

#include <cmath>
#include <cstring>

namespace
{
// Takes the terrain module's place, so these tests need no real one. Only the height field and the
// size have real answers; the other calls do nothing or return an empty value.
class TerrainModuleDouble final : public TerrainModuleInterface
{
public:
    AABB GetTerrainWorldBounds(const Object&) override { return AABB(); }
    void ShiftLightmapIndices(int, int, int, int) override {}
    void ShiftSceneLightmapIndices(Object* const*, int, int, int) override {}
    void PreCull(Camera&, CullingParameters&) override {}
    void CollectRenderers(Camera*, dynamic_array<SceneNode>&, dynamic_array<AABB>&) override {}
    void AddLODData(Camera*, dynamic_array<LODDataArray>&) override {}
    PxHeightField* GetHeightField(Heightmap& heightmap) override
    {
        // Counts the requests, so a test can show that a step did not build the shape again.
        ++fieldAsks;
        return heightmap.GetHeightField();
    }
    Vector3f GetTerrainSize(const Heightmap& heightmap) override { return heightmap.GetSize(); }
    int fieldAsks = 0;
};

// Puts the terrain module double in place for each test, and owns the objects and terrain data
// that the helpers create. Tests do not destroy these themselves; TearDown does.
class TerrainColliderTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        // Remembered so that TearDown destroys the physics module only if this fixture created it.
        m_OwnsModule = GetPhysicsModule() == nullptr;
        if (m_OwnsModule)
            CreatePhysicsModuleInterface();
        // The module that was set before is kept and put back, because the double dies with the
        // fixture.
        m_PublishedTerrainModule = GetTerrainModule();
        SetTerrainModule(&terrain);
    }
    void TearDown() override
    {
        // Objects go before the terrain data, so colliders give up their shapes while the height
        // fields still exist. Both go while the double is still set and before the base fixture
        // takes physics down.
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
        objects.clear();
        for (TerrainData* data : datas)
            DestroyObjectChecked(data, true);
        datas.clear();
        SetTerrainModule(m_PublishedTerrainModule);
        if (m_OwnsModule)
            DestroyPhysicsModuleInterface();
        PhysicsManagerTest::TearDown();
    }
    // 65 × 65 samples rising by 10 of the full 30 along x, over size.x by size.z.
    TerrainData& Ramp(float sizeX = 100.0f, float sizeZ = 100.0f)
    {
        // The fixture also has a function named Object, but a name in front of "::" is looked up
        // as a type or namespace, so this still means the class.
        TerrainData* data = static_cast<TerrainData*>(
            Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        Heightmap& map = data->GetHeightmap();
        map.m_Resolution = 65;
        // 65 samples span 64 intervals, so a size of 100 gives a spacing of 100 / 64 = 1.5625. The
        // y scale is the full height, 30.
        map.m_Scale = Vector3f(sizeX / 64.0f, 30.0f, sizeZ / 64.0f);
        map.m_Heights.resize_initialized(65 * 65);
        // Rows run along x and the index is z + x × 65. At x = 32 the sample is a sixth of the
        // full height, which is 5 of 30; the added 0.5 rounds to the nearest integer.
        for (int x = 0; x < 65; ++x)
            for (int z = 0; z < 65; ++z)
                map.m_Heights[static_cast<size_t>(z + x * 65)] =
                    static_cast<int16_t>(kHeightmapFullHeight / 3.0f * static_cast<float>(x) / 64.0f + 0.5f);
        datas.push_back(data);
        return *data;
    }
    GameObject& Object(const char* name, const Vector3f& position)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
        static_cast<Transform*>(object->FindTransform())->SetPosition(position);
        // Registered for TearDown. An object that gets a parent must be taken out of the list
        // again, since its parent destroys it.
        objects.push_back(object);
        return *object;
    }
    TerrainCollider& AddTerrain(GameObject& object, TerrainData* data)
    {
        TerrainCollider& collider = *static_cast<TerrainCollider*>(AddComponentByName(object, "TerrainCollider", nullptr));
        // Storing new data builds the shape at once, so callers can check GetShape right after
        // this.
        collider.SetTerrainData(data);
        return collider;
    }
    static Transform& TransformOf(GameObject& object) { return *static_cast<Transform*>(object.FindTransform()); }
    // The first blocking hit of a ray straight down from 50 up.
    static bool HitBelow(float x, float z, PxRaycastBuffer& hit)
    {
        // The ray ends at y = -50, well below the terrains used here, so a miss means that nothing
        // lies at that x and z.
        return GetPhysicsScene()->raycast(PxVec3(x, 50, z), PxVec3(0, -1, 0), 100.0f, hit) && hit.hasBlock;
    }

    TerrainModuleDouble terrain;
    std::vector<GameObject*> objects;
    std::vector<TerrainData*> datas;
    bool m_OwnsModule = false;
    TerrainModuleInterface* m_PublishedTerrainModule = nullptr;
};

// Follows one terrain through its life: built, turned and scaled without effect, moved, given the
// same data again and finally released by its data's message.
TEST_F(TerrainColliderTest, TheFieldMovesWithThePositionOnlyIsNotRebuiltForTheSameDataAndGoesWithTheData)
{
    TerrainData& data = Ramp();
    GameObject& object = Object("Terrain", Vector3f(10, 0, 20));
    TerrainCollider& collider = AddTerrain(object, &data);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The collider is linked to the data only after its shape was made, so the count proves that
    // both steps ran.
    EXPECT_EQ(data.GetColliderCount(), 1u);
    PxHeightFieldGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.heightScale, 30.0f / 32766.0f);
    // One over the size on each axis: 100 along x and z, 30 in height.
    EXPECT_EQ(collider.GetInverseTerrainSize(), Vector3f(0.01f, 1.0f / 30.0f, 0.01f));

    PxRaycastBuffer hit;
    // The corner is at (10, 20), so world (60, 70) is 50 along both axes. Half of the ramp's rise
    // of 10 gives a height of 5.
    ASSERT_TRUE(HitBelow(60, 70, hit));
    EXPECT_EQ(hit.block.shape, collider.GetShape());
    EXPECT_NEAR(hit.block.position.y, 5.0f, 2e-3f) << "50 along the ramp";
    EXPECT_FALSE(HitBelow(5, 70, hit)) << "before the corner";

    // Rotation and scale are ignored; only the position moves the field.
    Transform& transform = TransformOf(object);
    // Either change would move the surface under the ray or the terrain's edge if it were applied,
    // so the same two rays are cast again.
    transform.SetRotation(EulerToQuaternion(Vector3f(0.3f, 0.7f, 0.0f)));
    transform.SetLocalScale(Vector3f(3, 0.5f, 2));
    ASSERT_TRUE(HitBelow(60, 70, hit));
    EXPECT_NEAR(hit.block.position.y, 5.0f, 2e-3f);
    EXPECT_FALSE(HitBelow(5, 70, hit));
    // Now the corner is at x = 0, so x = 50 is again halfway up the ramp: 5 plus the new height of
    // 1.
    transform.SetPosition(Vector3f(0, 1, 0));
    ASSERT_TRUE(HitBelow(50, 50, hit));
    EXPECT_NEAR(hit.block.position.y, 6.0f, 2e-3f);

    // The texture coordinate of a hit is its (x, z) from the corner over the size.
    EXPECT_EQ(CalculateRaycastTexCoord(&collider, Vector2f(0.3f, 0.3f), Vector3f(25, 3, 75), 0, 0), Vector2f(0.25f, 0.75f));

    // The pointer alone could match by chance if a new shape reused the old address, so the number
    // of field requests is compared too.
    const PxShape* shape = collider.GetShape();
    const int asks = terrain.fieldAsks;
    collider.SetTerrainData(&data);
    EXPECT_EQ(collider.GetShape(), shape);
    EXPECT_EQ(terrain.fieldAsks, asks) << "the same data is not rebuilt";

    // Another kind of change reaches the same callback, which must ignore it.
    data.UpdateUsers(kTerrainChangedTreeInstances);
    EXPECT_EQ(collider.GetShape(), shape) << "only 256 releases";
    data.UpdateUsers(kTerrainChangedWillBeDestroyed);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // Releasing the shape also takes the collider out of the data's list.
    EXPECT_EQ(data.GetColliderCount(), 0u);
    EXPECT_FALSE(HitBelow(50, 50, hit));
}

// Uses different sizes along x and z, so that swapped axes would show: 50 / 100 = 0.5 and 50 / 200
// = 0.25.
TEST_F(TerrainColliderTest, ATerrainOfSize100By200AtTheOriginGivesTheHitsShareOfItsSize)
{
    TerrainData& data = Ramp(100.0f, 200.0f);
    TerrainCollider& collider = AddTerrain(Object("Terrain", Vector3f(0, 0, 0)), &data);
    ASSERT_NE(collider.GetShape(), nullptr);
    const Vector2f t = CalculateRaycastTexCoord(&collider, Vector2f(0, 0), Vector3f(50, 7, 50), 0, 0);
    EXPECT_FLOAT_EQ(t.x, 0.5f);
    EXPECT_FLOAT_EQ(t.y, 0.25f);
    // A data of size 0 on an axis gives no shape and a finite inverse.
    TerrainData& flat = Ramp(0.0f, 100.0f);
    // Starts after the first terrain is built, so the count below belongs to the flat one alone.
    LogCapture capture;
    TerrainCollider& none = AddTerrain(Object("Flat", Vector3f(0, 0, 0)), &flat);
    EXPECT_EQ(none.GetShape(), nullptr);
    // The total is checked, not just a match, so any second message during the failed build would
    // fail the test.
    EXPECT_EQ(capture.Count(), 1u);
    // The inverse is written although no shape was made. As it is 0 and not infinite, the texture
    // coordinate below stays finite.
    EXPECT_EQ(none.GetInverseTerrainSize().x, 0.0f);
    EXPECT_TRUE(std::isfinite(CalculateRaycastTexCoord(&none, Vector2f(0, 0), Vector3f(50, 7, 50), 0, 0).x));
}

// Checks the refusal at both levels, the collider's own state and the flags of its kit shape, and
// then a terrain that hangs on a rigid body.
TEST_F(TerrainColliderTest, TriggersAreRefusedWithAWarningAndAMovingBodyMakesTheFieldQueryOnly)
{
    TerrainData& data = Ramp();
    GameObject& object = Object("Terrain", Vector3f(0, 0, 0));
    TerrainCollider& collider = AddTerrain(object, &data);
    {
        LogCapture capture;
        collider.SetIsTrigger(true);
        EXPECT_EQ(capture.CountContaining("TerrainColliders can no longer act as triggers since Nimbo 5.0"), 1u);
        // Switching the trigger off asks for nothing new, so the count stays at the one warning
        // from before.
        collider.SetIsTrigger(false);
        EXPECT_EQ(capture.Count(), 1u);
    }
    EXPECT_FALSE(collider.GetIsTrigger());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getFlags() & PxShapeFlag::eTRIGGER_SHAPE, 0u);

    GameObject& moving = Object("Moving", Vector3f(0, 0, 0));
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponentByName(moving, "Rigidbody", nullptr));
    body.SetUseGravity(false);
    // The body is already there when the data is set, so the shape is created on the body from the
    // start.
    TerrainCollider& carried = AddTerrain(moving, &data);
    ASSERT_NE(carried.GetShape(), nullptr);
    EXPECT_EQ(carried.GetAttachedRigidbody(), &body);
    const PxShapeFlags flags = carried.GetShape()->getFlags();
    // PhysX does not simulate height fields on moving, non-kinematic bodies. The shape therefore
    // loses its simulation flag but can still be hit by queries.
    EXPECT_EQ(flags & PxShapeFlag::eSIMULATION_SHAPE, 0u);
    EXPECT_NE(flags & PxShapeFlag::eSCENE_QUERY_SHAPE, 0u);
}

// Walks through the whole tree path: which prefab colliders count, which cell each tree falls
// into, what the shapes take over from prefab and terrain, and how they follow the transform.
TEST_F(TerrainColliderTest, TreesGetTheBoxSphereAndCapsuleCollidersOfTheirPrefabsGroupedIntoCells)
{
    // A prefab with a mesh collider (warned about), a box on layer 9, a disabled capsule and a
    // sphere on an inactive child: only the box becomes a tree shape.
    GameObject& prefab = Object("Tree", Vector3f(1000, 1000, 1000));
    prefab.SetLayer(9);
    AddComponentByName(prefab, "MeshCollider", nullptr);
    BoxCollider& box = *static_cast<BoxCollider*>(AddComponentByName(prefab, "BoxCollider", nullptr));
    // A height of 4 centred at 2 makes the box stand on the tree's base and reach up to 4.
    box.SetSize(Vector3f(1, 4, 1));
    box.SetCenter(Vector3f(0, 2, 0));
    static_cast<Collider*>(AddComponentByName(prefab, "CapsuleCollider", nullptr))->SetEnabled(false);
    GameObject& child = Object("Branch", Vector3f(1000, 1003, 1000));
    AddComponentByName(child, "SphereCollider", nullptr);
    TransformOf(child).SetParent(&TransformOf(prefab), 0);
    objects.pop_back(); // goes with its parent
    // The sphere itself stays enabled; it is left out because its object is inactive.
    child.SetActive(false);

    TerrainData& data = Ramp();
    // The only prototype, so the trees below have to refer to index 0, which they leave at its
    // default.
    data.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(&prefab), 1.0f});
    // 65 trees: a 2 × 2 grid. The first stands at (25, 0, 25) twice as wide.
    for (int i = 0; i < 65; ++i)
    {
        TreeInstance tree;
        // In the 2 × 2 grid 0.25 gives floor(0.5) = 0 on both axes, so cell 0. 0.9 gives
        // floor(1.8) = 1 on both, so cell 2 × 1 + 1 = 3.
        tree.position = Vector3f(i == 0 ? 0.25f : 0.9f, 0.0f, i == 0 ? 0.25f : 0.9f);
        tree.widthScale = i == 0 ? 2.0f : 1.0f;
        data.GetTreeInstances().push_back(tree);
    }
    // Started before the terrain is added, because the warning comes while its shape is being
    // built.
    LogCapture capture;
    GameObject& object = Object("Terrain", Vector3f(0, 0, 0));
    TerrainCollider& collider = AddTerrain(object, &data);
    ASSERT_NE(collider.GetShape(), nullptr);
    // One warning in spite of 65 trees, since colliders are collected per prototype and not per
    // tree.
    EXPECT_EQ(capture.CountContaining("TerrainCollider: MeshCollider is not supported on terrain at the moment."), 1u);
    EXPECT_EQ(capture.Count(), 1u);

    const dynamic_array<PxRigidStatic*>& cells = collider.GetTreeActors();
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_NE(cells[0], nullptr);
    // No tree falls into the middle cells, and an actor is created only when a cell gets its first
    // tree.
    EXPECT_EQ(cells[1], nullptr);
    EXPECT_EQ(cells[2], nullptr);
    ASSERT_NE(cells[3], nullptr);
    // One shape per tree here: just the box survives the filters, so the counts 1 and 64 equal the
    // number of trees in the two cells.
    EXPECT_EQ(cells[0]->getNbShapes(), 1u);
    EXPECT_EQ(cells[3]->getNbShapes(), 64u);
    PxShape* treeShape = nullptr;
    cells[0]->getShapes(&treeShape, 1);
    EXPECT_EQ(treeShape->userData, &collider);
    // The prefab's layer 9 replaces the terrain's layer in the low byte of both filters, while
    // word1 is still the terrain's.
    EXPECT_EQ(treeShape->getQueryFilterData().word0 & 0xffu, 9u);
    EXPECT_EQ(treeShape->getSimulationFilterData().word0 & 0xffu, 9u);
    EXPECT_EQ(treeShape->getQueryFilterData().word1, collider.GetShape()->getQueryFilterData().word1);
    PxBoxGeometry geometry;
    ASSERT_TRUE(treeShape->getBoxGeometry(geometry));
    // The box is 1 wide, so half of it is 0.5, doubled by the width scale.
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, 1.0f) << "width scale 2";

    // A ray onto the tree meets the box's top (it stands at the tree's own height 0) and reports
    // the terrain collider.
    PxRaycastBuffer hit;
    // The ramp is 2.5 high at x = 25 and the top of the box is at 4, so a ray from above meets the
    // tree first.
    ASSERT_TRUE(HitBelow(25, 25, hit));
    EXPECT_EQ(hit.block.shape, treeShape);
    EXPECT_NEAR(hit.block.position.y, 4.0f, 2e-3f);

    // Rotating or scaling the terrain leaves the trees; moving it moves them.
    Transform& transform = TransformOf(object);
    transform.SetRotation(EulerToQuaternion(Vector3f(0.0f, 1.0f, 0.0f)));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    ASSERT_TRUE(HitBelow(25, 25, hit));
    EXPECT_EQ(hit.block.shape, treeShape);
    transform.SetPosition(Vector3f(10, 0, 0));
    // The tree stood at x = 25 and went along with the terrain by 10.
    ASSERT_TRUE(HitBelow(35, 25, hit));
    EXPECT_EQ(hit.block.shape, treeShape);

    // Called directly, not through the data's message, to show that the release itself empties the
    // list.
    collider.ReleaseShape();
    EXPECT_TRUE(collider.GetTreeActors().empty());
}
// The tree switch under its former name, alone: the other fields keep their values.
struct FormerTerrainColliderLayout
{
    // False, because a new collider starts with true; a field that was not recognised would
    // therefore be noticed.
    bool createTreeColliders = false;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(createTreeColliders, "m_CreateTreeColliders");
    }
};

// A stored heightmap with separate width and height, 2 × 3 samples, to be read into a type that
// has a single resolution.
struct NonSquareHeightmapLayout
{
    dynamic_array<int16_t> heights{6, kMemTempAlloc};
    int32_t width = 2, height = 3;
    Vector3f scale{1.0f, 1.0f, 1.0f};
    // Gives the nested struct the stored type name of the real heightmap, so the reader can match
    // the two.
    static const char* GetTypeString() { return "Heightmap"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(heights, "m_Heights", kMetaFlagAlignBytes);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(scale, "m_Scale");
    }
};
// Holds the heightmap and nothing else, under the field name that terrain data uses.
struct NonSquareTerrainDataLayout
{
    NonSquareHeightmapLayout heightmap;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(heightmap, "m_Heightmap");
    }
};

// Covers three things: which fields the collider writes, reading the earlier name of the tree
// switch, and a full round trip of terrain data through its stored form.
TEST_F(TerrainColliderTest, TheStoredFormsKeepNoTriggerReadTheFormerTreeNameAndCarryTheDataWhole)
{
    TerrainData& data = Ramp();
    GameObject& prefab = Object("Tree", Vector3f(0, 0, 0));
    data.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(&prefab), 0.5f});
    TreeInstance tree;
    tree.position = Vector3f(0.25f, 0.1f, 0.75f);
    tree.widthScale = 2.0f;
    // There is no prototype 3. The prefab has no colliders, so no records are made and the index
    // is not used; it only has to survive storage.
    tree.index = 3;
    data.GetTreeInstances().push_back(tree);
    TerrainCollider& collider = AddTerrain(Object("Terrain", Vector3f(0, 0, 0)), &data);

    const Physics2DStoredForm stored = WritePhysics2DObject(collider);
    const TypeTreeIterator root = stored.tree->Root();
    EXPECT_FALSE(root.FindChildByPath("m_IsTrigger")) << "a terrain is never a trigger";
    EXPECT_TRUE(root.FindChildByPath("m_Material"));
    EXPECT_TRUE(root.FindChildByPath("m_TerrainData"));
    EXPECT_NE(root.FindChildByPath("m_EnableTreeColliders").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
    FormerTerrainColliderLayout former;
    // Has no terrain data, so it plays no part in the check of the first collider.
    TerrainCollider& read = AddTerrain(Object("Read", Vector3f(0, 0, 0)), nullptr);
    SafeReadPhysics2DForm(WritePhysics2DLayout(former, "TerrainCollider"), read);
    EXPECT_FALSE(read.GetEnableTreeColliders());

    TerrainData& copy = Ramp();
    // Emptied first, because both ramps start with equal heights and the check below would pass
    // even if nothing were read.
    copy.GetHeightmap().m_Heights.clear();
    SafeReadPhysics2DForm(WritePhysics2DObject(data), copy);
    const Heightmap& map = copy.GetHeightmap();
    EXPECT_EQ(map.m_Resolution, 65);
    EXPECT_EQ(map.m_Scale, data.GetHeightmap().m_Scale);
    ASSERT_EQ(map.m_Heights.size(), 65u * 65u);
    // Row x = 64 at z = 0, the top of the ramp, so the value compared is not zero.
    EXPECT_EQ(map.m_Heights[64 * 65], data.GetHeightmap().m_Heights[64 * 65]);
    ASSERT_EQ(copy.GetTreeInstances().size(), 1u);
    EXPECT_EQ(copy.GetTreeInstances()[0].position, tree.position);
    EXPECT_EQ(copy.GetTreeInstances()[0].widthScale, 2.0f);
    EXPECT_EQ(copy.GetTreeInstances()[0].index, 3);
    ASSERT_EQ(copy.GetTreePrototypes().size(), 1u);
    EXPECT_EQ(copy.GetTreePrototypes()[0].prefab.GetInstanceID(), prefab.GetInstanceID());
    EXPECT_EQ(copy.GetTreePrototypes()[0].bendFactor, 0.5f);

    // The least heightmap is square: a stored width and height that differ give no resolution,
    // so no field (and its one error).
    NonSquareTerrainDataLayout nonSquare;
    SafeReadPhysics2DForm(WritePhysics2DLayout(nonSquare, "TerrainData"), copy);
    // The copy had a resolution of 65 before, so the 0 comes from this read.
    EXPECT_EQ(copy.GetHeightmap().m_Resolution, 0);
    LogCapture capture;
    EXPECT_EQ(copy.GetHeightmap().GetHeightField(), nullptr);
    EXPECT_EQ(capture.Count(), 1u);
}
// Checks the registration first, and then the path other modules take: a call through the
// interface that adds the component and sets its data.
TEST_F(TerrainColliderTest, TheModuleRegistersTheColliderAndItsInterfaceAddsOneWithItsData)
{
    const TypeRecord* type = GetTypeRegistry()->FindTypeByName("TerrainCollider", false);
    ASSERT_EQ(type, &TerrainCollider::s_TypeRecord);
    // Pins the number itself, so that a changed ID fails here.
    EXPECT_EQ(type->persistentTypeID, 154);
    EXPECT_EQ(type->baseType, &Collider::s_TypeRecord);
    const TypeRecord* data = GetTypeRegistry()->FindTypeByName("TerrainData", false);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->persistentTypeID, 156);

    // Published by the module's initialisation when the engine started.
    const bool published = GetTerrainPhysicsModule() != nullptr;
    // Only an interface created here is destroyed at the end; one that was already published is
    // left in place for the tests that follow.
    if (!published)
        CreateTerrainPhysicsModuleInterface();
    ASSERT_NE(GetTerrainPhysicsModule(), nullptr);
    GameObject& object = Object("Terrain", Vector3f(0, 0, 0));
    TerrainData& ramp = Ramp();
    GetTerrainPhysicsModule()->CreateTerrainCollider(object, &ramp);
    const TerrainCollider* collider = static_cast<TerrainCollider*>(object.QueryComponentByType(TerrainCollider::s_TypeRecord));
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetTerrainData(), &ramp);
    EXPECT_NE(collider->GetShape(), nullptr);
    GameObject& bare = Object("Bare", Vector3f(0, 0, 0));
    // Null data still adds the component, just without a shape.
    GetTerrainPhysicsModule()->CreateTerrainCollider(bare, nullptr);
    ASSERT_NE(bare.QueryComponentByType(TerrainCollider::s_TypeRecord), nullptr);
    EXPECT_EQ(static_cast<TerrainCollider*>(bare.QueryComponentByType(TerrainCollider::s_TypeRecord))->GetShape(), nullptr);
    if (!published)
    {
        DestroyTerrainPhysicsModuleInterface();
        EXPECT_EQ(GetTerrainPhysicsModule(), nullptr);
    }
}
TEST(TerrainColliderBindings, BothCallsRaiseNullReferenceForANullSelf)
{
    size_t count = 0;
    const ScriptingInternalCall* table = GetTerrainColliderInternalCalls(count);
    // Count and order are both pinned, as the entries below are read by position.
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(table[0].name, "NimboEngine.TerrainCollider::get_terrainData");
    EXPECT_STREQ(table[1].name, "NimboEngine.TerrainCollider::set_terrainData");
    // Takes a plain function pointer, which lambdas without captures convert to. It is true only
    // for a null reference; returning normally or raising another kind gives false, and an
    // exception of another type leaves the lambda.
    const auto raises = [](void (*call)()) {
        try
        {
            call();
        }
        catch (const ScriptingExceptionRaised& exception)
        {
            return exception.GetKind() == ScriptingExceptionKind::kNullReference;
        }
        return false;
    };
    EXPECT_TRUE(raises([] { TerrainColliderBindings::get_terrainData(nullptr); }));
    // Both arguments are null, and the call must still raise because of the null self.
    EXPECT_TRUE(raises([] { TerrainColliderBindings::set_terrainData(nullptr, nullptr); }));
}
} // namespace
