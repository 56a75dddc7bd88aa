/*
 * Checks the renderer component from creation to serialization, together with the renderer scene,
 * the render node queue and the animation binders. The tests build game objects that carry a small
 * concrete renderer, move it through the pending queue into the scene with
 * ProcessPendingRenderers, and compare handles, boxes, flags and stored bytes with fixed values.
 * The scene, the pending lists, the live list and the manager slots are shared by the whole
 * process, so the fixture drains the queues before and after each test, and a test that installs
 * something global takes it out again. The binding tests extend that fixture with a recording
 * animation module.
 */
#include "Runtime/Meshes/Renderer.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Meshes/RendererAnimationBinding.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The first concrete renderer comes later: a small one of the tests' own, with a unit box.
class TestRenderer : public Renderer
{
public:
    TestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Copies localBox into the renderer data, so a test that changes localBox sees the effect only
    // after the bounds are marked dirty and refreshed.
    void UpdateLocalAABB() override
    {
        ++localBoundsUpdates;
        m_RendererData.localAABB = localBox;
    }
    int localBoundsUpdates = 0;
    AABB localBox{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)};
    static TypeRecord s_TypeRecord;
};
TypeRecord TestRenderer::s_TypeRecord;

void RegisterTestRenderer()
{
    // Renderer's type record is passed as the base, which is what lets type queries for Renderer,
    // such as FindObjectsOfType in the live list test, include this class.
    RegisterClassOfType<TestRenderer>(&Renderer::s_TypeRecord, "", 5025, false, 0, "TestRenderer");
}

// Runs during static initialization, before SetUp asks for the object model. The comma operator
// adds the lists in the order written, so the renderer base class comes ahead of the test class
// that names it as its base.
const bool s_ClassesAddedRenderer = (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
                             AddClassListRegistrar(&RegisterRendererClasses), AddClassListRegistrar(&RegisterTestRenderer),
                             true);

class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallRendererSceneHooks();
        ASSERT_TRUE(s_ClassesAddedRenderer);
        EnsureObjectModelInitialized();
        // Empties both the pending and the deferred list, so that renderers queued before this
        // test cannot enter the scene in the middle of it.
        ProcessPendingRenderers(true);
    }
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            DestroyObjectChecked(go, false);
        m_GameObjects.clear();
        // Runs after the objects are destroyed, so that nothing this test queued is left waiting
        // for the next one.
        ProcessPendingRenderers(true);
    }

    GameObject& MakeRendererObject(bool active = true)
    {
        // The null pointer ends the variable list of component names. The object's name matters
        // too: the refused-add test looks for 'Drawn' in the logged message.
        GameObject* go = CreateGameObject("Drawn", active, 0, "Transform", "TestRenderer", nullptr);
        m_GameObjects.push_back(go);
        return *go;
    }
    // The object must carry a TestRenderer, since the query result is dereferenced without a
    // check.
    static TestRenderer& RendererOf(GameObject& go)
    {
        return *static_cast<TestRenderer*>(go.QueryComponentByType(TestRenderer::s_TypeRecord));
    }
    TestRenderer& MakeRenderer(bool active = true) { return RendererOf(MakeRendererObject(active)); }

    std::vector<GameObject*> m_GameObjects;
};

TEST_F(RendererTest, ANewRendererHasTheBaseDefaults)
{
    TestRenderer& renderer = MakeRenderer();
    const RendererData& data = renderer.GetRendererData();
    // Layer value 0 and order 0, each shifted up by 0x8000, fill the two halves of the key.
    EXPECT_EQ(data.sortingKey, 0x80008000u);
    EXPECT_EQ(renderer.GetRendererType(), kRendererMesh);
    EXPECT_EQ(renderer.GetShadowCastingMode(), 1);
    EXPECT_TRUE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetMotionVectorMode(), 1);
    EXPECT_EQ(renderer.GetReflectionProbeUsage(), 1);
    EXPECT_EQ(renderer.GetLightProbeUsage(), 1);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // 0xFFFF is the stored form of "no lightmap", for the baked index (0) as well as the realtime
    // one (1).
    EXPECT_EQ(data.lightmapIndex[0], 0xFFFF);
    EXPECT_EQ(data.lightmapIndex[1], 0xFFFF);
    EXPECT_EQ(data.lightProbeTetIndex, -1);
    EXPECT_EQ(data.customProperties, nullptr);
    // Added at run time: reset gives one empty material slot.
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
}

// Adding 0x8000 to each signed half makes a plain unsigned comparison of keys sort by layer first
// and then by order. For layer 1 and order -1 the halves are 0x8001 and 0x7FFF, which gives
// 0x80017FFF.
TEST(RendererSortingKey, PacksLayerValueAndOrderAsSigned16BitHalves)
{
    struct Case
    {
        int layerValue;
        int order;
        uint32_t key;
    };
    const Case cases[] = {
        {0, 0, 0x80008000u}, {0, -32768, 0x80000000u}, {0, 32767, 0x8000FFFFu}, {-1, 0, 0x7FFF8000u}, {1, -1, 0x80017FFFu},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ComputeSortingKey(c.layerValue, c.order), c.key) << c.layerValue << " " << c.order;
        // The same value by the other formula, modulo 2^32.
        EXPECT_EQ(ComputeSortingKey(c.layerValue, c.order),
                  static_cast<uint32_t>((static_cast<int64_t>(c.layerValue) << 16) + c.order - 0x7fff8000));
    }
}

TEST_F(RendererTest, SortingLayerIDsAreCheckedAgainstTheTagManager)
{
    // The test puts its own tag manager into the shared context and restores the former one at the
    // end. Only non-fatal checks stand in between, so a failed one does not skip the restore.
    Object* previous = GetManagerFromContext(kManagerTagManager);
    TagManager* tags = static_cast<TagManager*>(
        Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    tags->Reset();
    GetManagerContext().SetManager(kManagerTagManager, tags);
    TestRenderer& renderer = MakeRenderer();
    // The smallest order brings the lower half of the key to 0, while layer value 0 keeps the
    // upper half at 0x8000.
    renderer.SetSortingOrder(-32768);
    EXPECT_EQ(renderer.GetSortingKey(), 0x80000000u);

    LogCapture log;
    // An id the tag manager does not know is logged and dropped: the stored id stays 0 and the key
    // stays as it was.
    renderer.SetSortingLayerID(12345);
    EXPECT_EQ(log.CountContaining("Invalid layer id. Please use the unique id of the layer (which is not the same as "
                                  "its index in the list)."),
              1u);
    EXPECT_EQ(renderer.GetSortingLayerID(), 0);
    EXPECT_EQ(renderer.GetSortingKey(), 0x80000000u);

    // Id 0 is always accepted; the current id is a no-op.
    log.Clear();
    renderer.SetSortingLayerID(0);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(renderer.GetSortingLayerName(), "Default");
    EXPECT_EQ(tags->SortingLayerNameToID("no such layer"), 0u);
    EXPECT_EQ(tags->GetSortingLayerValueFromID(0), 0);
    EXPECT_EQ(tags->SortingLayerIDToName(0), "Default");
    // The context must point at the former manager again before this one is deleted, or it would
    // be left with a dangling pointer.
    GetManagerContext().SetManager(kManagerTagManager, previous);
    DeleteObjectImmediate(tags);
}

TEST_F(RendererTest, LightmapIndicesAreStoredAsSixteenBitsWithNoneForMinusOneAndTooLarge)
{
    TestRenderer& renderer = MakeRenderer();
    LogCapture log;
    // A new renderer already stores 0xFFFF, and both -1 and 65535 end up as that value, so neither
    // call reports a change and neither logs.
    EXPECT_FALSE(renderer.SetLightmapIndex(-1, 0));
    EXPECT_FALSE(renderer.SetLightmapIndex(65535, 0));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(renderer.SetLightmapIndex(3, 1));
    EXPECT_EQ(renderer.GetLightmapIndex(1), 3);
    // 65536 does not fit in sixteen bits, so it is logged and stored as 0xFFFF. The call still
    // answers true, because the stored index was 3 before.
    EXPECT_TRUE(renderer.SetLightmapIndex(65536, 1));
    EXPECT_EQ(renderer.GetLightmapIndex(1), 0xFFFF);
    EXPECT_EQ(log.CountContaining("Lightmap index must be less than 65535"), 1u);

    // A NaN component always differs, so it is stored.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    renderer.SetLightmapScaleOffset(Vector4f(2.0f, 2.0f, nan, 0.0f), 0);
    EXPECT_EQ(renderer.GetLightmapScaleOffset(0).x, 2.0f);
    EXPECT_TRUE(std::isnan(renderer.GetLightmapScaleOffset(0).z));
}

TEST_F(RendererTest, SubsetIndicesFollowTheStaticBatchRange)
{
    TestRenderer& renderer = MakeRenderer();
    // The material count comes first, because it limits the batch range: the test further down
    // shows a later, smaller count cutting the range.
    renderer.SetMaterialCount(5);
    renderer.SetStaticBatchInfo(5, 3);
    // Each material maps to the first submesh plus its own index, held at the last submesh of the
    // range. With first 5 and count 3, material 4 gives 5 + min(4, 2) = 7.
    const int batched[] = {5, 6, 7, 7, 7};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(renderer.GetSubsetIndex(i), batched[i]) << i;
    // With a count of 0 nothing is held back, but the first submesh is still added, so material 4
    // gives 9.
    renderer.SetStaticBatchInfo(5, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(renderer.GetSubsetIndex(i), i + 5) << i;

    // Fewer materials shorten the batch range; none takes the renderer out of its batch.
    renderer.SetStaticBatchInfo(2, 4);
    renderer.SetMaterialCount(3);
    // Three materials cannot cover four submeshes, so the count drops from 4 to 3.
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 3);
    renderer.SetMaterialCount(0);
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 0);
    EXPECT_FALSE(renderer.IsPartOfStaticBatch());
}

TEST_F(RendererTest, MaterialInstanceIsMadeOnceAndStoredInPlace)
{
    TestRenderer& renderer = MakeRenderer();
    Material* shared = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    shared->SetName("Stone");
    // Slot 0 exists because a renderer added at run time starts with one empty slot; SetMaterial
    // itself would not check.
    renderer.SetMaterial(PPtr<Material>(shared), 0);

    // The first call clones the shared material, adds " (Instance)" to its name and puts the clone
    // into the slot. The second call below finds the clone there and returns it instead of cloning
    // again.
    Material* instance = renderer.GetMaterialInstance(0);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Stone (Instance)");
    EXPECT_EQ(static_cast<Material*>(renderer.GetMaterial(0)), instance);
    EXPECT_EQ(renderer.GetMaterialInstance(0), instance);
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    // The instance and the shared material are separate objects, so each needs its own
    // destruction.
    DestroyObjectChecked(instance, false);
    DestroyObjectChecked(shared, false);
}

TEST_F(RendererTest, TheLibraryInstallsTheLookupAndTheMaterialSetterItsCallersReach)
{
    TestRenderer& renderer = MakeRenderer();
    // Command buffers turn the object behind an instance id into its renderer.
    EXPECT_EQ(FindBaseRenderer(&renderer), static_cast<BaseRenderer*>(&renderer));
    // An object that is not a renderer gives null, even when it is the game object that carries
    // one.
    EXPECT_EQ(FindBaseRenderer(&renderer.GetGameObject()), nullptr);

    // CreatePrimitive's setter sizes the list before it stores: SetMaterial itself checks nothing.
    Material* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // The list has one slot here, so storing at index 2 must first grow it to three.
    RendererSetMaterial(renderer, material, 2);
    EXPECT_EQ(renderer.GetMaterialCount(), 3);
    EXPECT_EQ(static_cast<Material*>(renderer.GetMaterial(2)), material);
    // A null material empties the slot and leaves the length of the list alone.
    RendererSetMaterial(renderer, nullptr, 0);
    EXPECT_EQ(renderer.GetMaterialCount(), 3);
    EXPECT_TRUE(renderer.GetMaterial(0).IsNull());
    DestroyObjectChecked(material, false);
}

namespace
{
// The callback is a plain function pointer without user data, so its results go into a static
// list, which the test clears before use.
struct WillRenderRecord
{
    static inline std::vector<BaseRenderer*> seen;
    static void Callback(BaseRenderer* const* renderers, int count, Camera*, const Matrix4x4f&)
    {
        for (int i = 0; i < count; ++i)
            seen.push_back(renderers[i]);
    }
};
} // namespace

TEST_F(RendererTest, WillRenderCallbacksRunTheArrayOfTheRenderersType)
{
    TestRenderer& renderer = MakeRenderer();
    WillRenderRecord::seen.clear();
    // The same callback goes into the mesh and the sprite array. The renderer is of the mesh type,
    // so one entry is expected; a second would mean that the sprite array ran too.
    GetEngineEventCallbacks().willRender[kRendererMesh].Register(&WillRenderRecord::Callback);
    GetEngineEventCallbacks().willRender[kRendererSprite].Register(&WillRenderRecord::Callback);
    renderer.InvokeWillRenderCallbacks();
    // The callback table belongs to the engine, not to the test, so both entries are removed
    // before the result is checked.
    GetEngineEventCallbacks().willRender[kRendererMesh].Unregister(&WillRenderRecord::Callback);
    GetEngineEventCallbacks().willRender[kRendererSprite].Unregister(&WillRenderRecord::Callback);
    EXPECT_EQ(WillRenderRecord::seen, (std::vector<BaseRenderer*>{&renderer}));
}

TEST_F(RendererTest, ARendererOnAnInactiveObjectIsRegisteredOnlyAfterActivationAndTheNextProcessing)
{
    GameObject& go = MakeRendererObject(false);
    TestRenderer& renderer = RendererOf(go);
    // Even a pass that includes the deferred list must not add a renderer whose game object is
    // inactive.
    ProcessPendingRenderers(true);
    EXPECT_FALSE(renderer.IsInScene());

    // Activation only queues the renderer; the next processing pass does the actual adding.
    go.Activate();
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_TRUE(renderer.IsQueued());
    // Passing false is enough here, because a newly activated renderer waits in the pending list
    // and not in the deferred one.
    ProcessPendingRenderers(false);
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsQueued());
    // The scene keeps the world box.
    const AABB& bounds = GetRendererScene().GetRendererAABB(renderer.GetSceneHandle());
    EXPECT_EQ(bounds.m_Extent.x, 0.5f);
}

namespace
{
struct EventRecord
{
    // Holds the event kinds in the order they arrive. The record travels as the user data pointer,
    // so it must stay alive until the event is removed.
    std::vector<int> kinds;
    static void Record(void* userData, Object*, int kind) { static_cast<EventRecord*>(userData)->kinds.push_back(kind); }
};
} // namespace

TEST_F(RendererTest, DisablingAVisibleRendererLeavesTheSceneAtOnceAndTellsItsObject)
{
    TestRenderer& renderer = MakeRenderer();
    ProcessPendingRenderers(true);
    ASSERT_TRUE(renderer.IsInScene());
    EventRecord events;
    renderer.AddEvent(&EventRecord::Record, &events);
    // Called by hand in place of a camera cull, to give the renderer a visible state that
    // disabling then has to undo.
    renderer.RendererBecameVisible();
    EXPECT_TRUE(renderer.IsVisibleInScene());

    const int before = GetRendererScene().GetRendererCount();
    // Unlike adding, removal happens inside this call, so the checks below need no processing pass
    // in between.
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_EQ(GetRendererScene().GetRendererCount(), before - 1);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // Became visible (0), became invisible (1), then left the scene (1).
    EXPECT_EQ(events.kinds, (std::vector<int>{0, 1, 1}));
    // The record is a local variable while the renderer lives until TearDown, whose destruction
    // could otherwise report into a record that is gone.
    renderer.RemoveEvent(&EventRecord::Record, &events);
}

TEST_F(RendererTest, AddingDuringACameraRenderIsRefusedAndDeferred)
{
    TestRenderer& renderer = MakeRenderer();
    RendererScene& scene = GetRendererScene();
    LogCapture log;
    // Puts the scene into the state it has while a camera renders; the renderer is still in the
    // pending list at this point.
    scene.SetPreventAddRemove(true);
    ProcessPendingRenderers(false);
    scene.SetPreventAddRemove(false);
    EXPECT_EQ(log.CountContaining("Enabling or adding a Renderer during rendering; this is not allowed. Renderer "
                                  "'Drawn' will not be added."),
              1u);
    EXPECT_FALSE(renderer.IsInScene());
    // It waits in the deferred list: a cull's processing leaves it there, the pre-render step's
    // takes it.
    EXPECT_TRUE(renderer.IsQueued());
    // The deferred list is left alone without the flag, so the renderer stays outside the scene
    // although adding is allowed again.
    ProcessPendingRenderers(false);
    EXPECT_FALSE(renderer.IsInScene());
    ProcessPendingRenderers(true);
    EXPECT_TRUE(renderer.IsInScene());
}

TEST_F(RendererTest, RemovingFromTheMiddleGivesTheMovedRendererItsNewHandle)
{
    std::vector<TestRenderer*> renderers = {&MakeRenderer(), &MakeRenderer(), &MakeRenderer()};
    ProcessPendingRenderers(true);
    // Sorting by handle finds the middle and last renderers without assuming the order in which
    // the pending list was processed.
    std::sort(renderers.begin(), renderers.end(),
              [](TestRenderer* a, TestRenderer* b) { return a->GetSceneHandle() < b->GetSceneHandle(); });
    TestRenderer& first = *renderers[0];
    TestRenderer& middle = *renderers[1];
    TestRenderer& last = *renderers[2];
    ASSERT_TRUE(first.IsInScene() && middle.IsInScene() && last.IsInScene());
    const int freed = middle.GetSceneHandle();
    const int lastHandle = last.GetSceneHandle();
    ASSERT_GT(lastHandle, freed);
    // The renderer with the highest handle must also be the last node of the whole scene, because
    // a removal moves that node into the gap. Handles are dense, running from 0 to the count minus
    // 1.
    ASSERT_EQ(lastHandle, GetRendererScene().GetRendererCount() - 1);

    // With handles 0, 1 and 2, removing 1 moves the node of 2 into slot 1. The moved renderer must
    // learn its new handle, and the node in that slot must point back to it.
    middle.SetEnabled(false);
    EXPECT_EQ(last.GetSceneHandle(), freed);
    EXPECT_EQ(GetRendererScene().GetRendererNode(freed).renderer, static_cast<BaseRenderer*>(&last));

    // A removal while callbacks run waits for the end of the camera.
    RendererScene& scene = GetRendererScene();
    scene.SetPreventAddRemove(true);
    const int count = scene.GetRendererCount();
    // The scene is locked, so the count must not change yet: moving nodes now would alter the
    // array under whoever is reading it.
    first.SetEnabled(false);
    EXPECT_EQ(scene.GetRendererCount(), count);
    scene.SetPreventAddRemove(false);
    // Carries out the removal that was put off. The lock is lifted first, as it would refuse
    // changes to the node array.
    scene.EndCameraRender();
    EXPECT_EQ(scene.GetRendererCount(), count - 1);
}

// The live list must hold what the instance-id map holds of renderers, in the renderer scene or
// not: passes that walk it (lightmap index shifts) reach what a walk of every object would.
TEST_F(RendererTest, TheLiveListHoldsEveryRegisteredRendererUntilItIsCleanedUp)
{
    // Counts instead of searching, so a renderer listed twice fails just like one that is missing.
    const auto listed = [](const Object* renderer) {
        const std::vector<Renderer*>& live = Renderer::GetLiveRenderers();
        return std::count(live.begin(), live.end(), renderer);
    };
    TestRenderer& enabled = MakeRenderer();
    TestRenderer& onInactive = MakeRenderer(false);
    TestRenderer& disabled = MakeRenderer();
    // Disabling takes a renderer out of the scene but not out of the live list.
    disabled.SetEnabled(false);
    auto* copy = static_cast<GameObject*>(DuplicateObject(MakeRendererObject()));
    ASSERT_NE(copy, nullptr);
    // The copy is a game object of its own and has to be handed to TearDown; the object it was
    // cloned from is already registered there.
    m_GameObjects.push_back(copy);
    for (const Renderer* renderer : {static_cast<Renderer*>(&enabled), static_cast<Renderer*>(&onInactive),
                                     static_cast<Renderer*>(&disabled), static_cast<Renderer*>(&RendererOf(*copy))})
        EXPECT_EQ(listed(renderer), 1);

    // As the loader makes one, possibly on its thread: listed once registered and awoken.
    auto* loaded = static_cast<TestRenderer*>(
        Object::Produce(&TestRenderer::s_TypeRecord, 70001, kMemBaseObject, ObjectCreationMode::RegisterLater));
    ASSERT_NE(loaded, nullptr);
    // RegisterLater leaves the object out of the instance-id map, and so out of the live list as
    // well.
    EXPECT_EQ(listed(loaded), 0);
    // Registration comes before the awake call that lists the renderer. The second awake checks
    // that a renderer already in the list is not added again.
    Object::RegisterInstanceID(loaded);
    loaded->AwakeFromLoad(kDidLoadFromCode);
    loaded->AwakeFromLoad(kDidLoadFromCode);
    EXPECT_EQ(listed(loaded), 1);

    dynamic_array<Object*> mapped(kMemTempAlloc);
    // The instance-id map serves as the reference. Each mapped renderer being listed once,
    // together with equal sizes, means that the two hold the same set.
    Object::FindObjectsOfType(Renderer::s_TypeRecord, mapped);
    for (const Object* renderer : mapped)
        EXPECT_EQ(listed(renderer), 1) << renderer->GetInstanceID();
    EXPECT_EQ(mapped.size(), Renderer::GetLiveRenderers().size());

    // Leaving from the middle moves the last one into its slot.
    const size_t count = Renderer::GetLiveRenderers().size();
    // Destroys only the component; its game object stays in the fixture's list. The loaded
    // renderer has no game object, so it is deleted directly.
    DestroyObjectChecked(&onInactive, false);
    DeleteObjectImmediate(loaded);
    EXPECT_EQ(Renderer::GetLiveRenderers().size(), count - 2);
    for (const Renderer* renderer : {static_cast<Renderer*>(&enabled), static_cast<Renderer*>(&disabled),
                                     static_cast<Renderer*>(&RendererOf(*copy))})
        EXPECT_EQ(listed(renderer), 1);
    // Looks each remaining entry up by its instance id, which would fail for an entry whose
    // renderer was deleted.
    for (const Renderer* renderer : Renderer::GetLiveRenderers())
        EXPECT_EQ(Object::IDToPointer(renderer->GetInstanceID()), renderer);
}

TEST_F(RendererTest, TransformChangesMarkTheNodeDirtyOnceAndRefreshTheBounds)
{
    TestRenderer& renderer = MakeRenderer();
    ProcessPendingRenderers(true);
    ASSERT_TRUE(renderer.IsInScene());
    RendererScene& scene = GetRendererScene();
    // Clears what adding to the scene may have left dirty, so that the count below starts at zero.
    scene.UpdateDirtyBounds();
    Transform& transform = *static_cast<Transform*>(renderer.GetGameObject().FindTransform());
    transform.SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // The move and this call both concern the same node, yet the dirty list holds it once.
    renderer.SetBoundsDirty();
    EXPECT_EQ(scene.GetDirtyCount(), 1);
    scene.UpdateDirtyBounds();
    EXPECT_EQ(scene.GetDirtyCount(), 0);
    EXPECT_EQ(scene.GetRendererAABB(renderer.GetSceneHandle()).m_Center.x, 3.0f);

    AABB world;
    // The object sits at x = 3 with its box around its own origin, so the world center is 3, while
    // the local center further down is brought back to 0.
    ASSERT_TRUE(GetRendererWorldAABB(renderer.GetGameObject(), world));
    EXPECT_EQ(world.m_Center.x, 3.0f);
    AABB local;
    ASSERT_TRUE(CalculateLocalAABBFromRenderer(renderer.GetGameObject(), local));
    EXPECT_NEAR(local.m_Center.x, 0.0f, 1e-6f);
    EXPECT_NEAR(local.m_Extent.x, 0.5f, 1e-6f);

    // A zero box is no bounds at all; a flat one is a box.
    renderer.localBox = AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    renderer.SetBoundsDirty();
    EXPECT_FALSE(GetRendererWorldAABB(renderer.GetGameObject(), world));
    // The box's own center would be at x = 4 in the world (3 from the position plus 1), so the 0
    // shows that the result is reset and not just reported as missing.
    EXPECT_EQ(world.m_Center.x, 0.0f);
    EXPECT_FALSE(CalculateLocalAABBFromRenderer(renderer.GetGameObject(), local));
    renderer.localBox = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f));
    renderer.SetBoundsDirty();
    // Only an extent of exactly zero on all axes counts as no bounds; height alone is enough for a
    // box.
    EXPECT_TRUE(GetRendererWorldAABB(renderer.GetGameObject(), world));
}

TEST_F(RendererTest, CustomPropertiesAreCopiedBeforeAWriteWhileANodeHoldsThem)
{
    TestRenderer& renderer = MakeRenderer();
    FastPropertyName color;
    color.Init("_TestTint");
    renderer.GetOrCreateCustomProperties().SetFloat(color, 1.0f);
    // Remembered to tell later whether a write went into the same sheet or into a copy.
    ShaderPropertySheet* first = renderer.GetRendererDataWritable().customProperties;
    {
        // The queue lives in its own block, so the node gives up its reference at the closing
        // brace. The first sheet may be freed there and is not used afterwards.
        RenderNodeQueue queue;
        const int node = renderer.FlattenToRenderNode(queue, RenderNodeAddRequest());
        ASSERT_EQ(queue.GetNode(node).rendererData.customProperties, first);
        EXPECT_EQ(queue.GetNode(node).rendererInstanceID, renderer.GetInstanceID());
        // One reference belongs to the renderer and one to the node.
        EXPECT_EQ(first->GetRefCount(), 2);

        // The sheet is shared, so the renderer gets a copy and drops its reference to the first
        // one. The node stays the only holder and keeps 1.0 while the copy takes 2.0.
        ShaderPropertySheet& own = renderer.GetOrCreateCustomProperties();
        EXPECT_NE(&own, first);
        own.SetFloat(color, 2.0f);
        EXPECT_EQ(first->GetFloat(first->FindFloat(color)), 1.0f);
        EXPECT_EQ(first->GetRefCount(), 1);
    }
    // Unshared now: written in place.
    ShaderPropertySheet* own = renderer.GetRendererDataWritable().customProperties;
    EXPECT_EQ(&renderer.GetOrCreateCustomProperties(), own);
    renderer.ReleaseCustomProperties();
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
}

// A renderer that is no object, as intermediate renderers are.
class PlainRenderer : public BaseRenderer
{
public:
    PlainRenderer() : BaseRenderer(kRendererIntermediate) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
    // Opens the protected flag to the test, so that a bounds update has something to recompute for
    // this renderer.
    void MarkBoundsDirty() { m_BoundsDirty = 1; }
};

TEST(RendererScene, TheDirtyListDoublesAndSkipsNodesThatMovedOrWent)
{
    RendererScene scene;
    // Sized once and not resized later: the scene keeps the addresses of the elements, which a
    // reallocation would invalidate.
    std::vector<PlainRenderer> renderers(20);
    for (PlainRenderer& renderer : renderers)
        renderer.SetSceneHandle(scene.AddRenderer(renderer));
    // Seventeen nodes are one more than 16, so the list has to grow to 32. The second call for
    // each node must not add another entry.
    for (int i = 0; i < 17; ++i)
    {
        scene.SetNodeDirty(i);
        scene.SetNodeDirty(i); // once per node
    }
    EXPECT_EQ(scene.GetDirtyCount(), 17);
    EXPECT_EQ(scene.GetDirtyCapacity(), 32);

    // The last node moves into slot 3 and keeps its clean state; slot 19 is gone.
    EXPECT_EQ(scene.RemoveRenderer(3), static_cast<BaseRenderer*>(&renderers[3]));
    // Node 19 was never marked dirty. It takes slot 3, which is still named in the dirty list, and
    // must not inherit the dirty state of the node that left.
    EXPECT_EQ(renderers[19].GetSceneHandle(), 3);
    EXPECT_EQ(scene.GetRendererNode(3).flags & kSceneNodeBoundsDirty, 0);
    renderers[19].GetRendererDataWritable().localAABB = AABB(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    // The renderer's own flag and the node's flag are separate: the node decides which boxes are
    // visited, the renderer whether its box is computed again.
    renderers[19].MarkBoundsDirty();
    scene.SetNodeDirty(3);
    scene.UpdateDirtyBounds();
    EXPECT_EQ(scene.GetDirtyCount(), 0);
    EXPECT_EQ(scene.GetRendererAABB(3).m_Extent.x, 4.0f);
    for (int i = 0; i < scene.GetRendererCount(); ++i)
        EXPECT_EQ(scene.GetRendererNode(i).flags & kSceneNodeBoundsDirty, 0) << i;

    LogCapture log;
    // Nineteen renderers remain, with handles 0 to 18, so 19 is out of range: the call logs and
    // answers null.
    EXPECT_EQ(scene.RemoveRenderer(19), nullptr);
    EXPECT_EQ(log.CountContaining("Invalid SceneHandle"), 1u);
}

// 0x540 is bits 6, 8 and 10. For an all-ones word bits 18 and up survive as 0xFFFC0000; adding
// 0x540 and the sprite type 3 gives 0xFFFC0543.
TEST(RendererFlags, AWordMadeFromAnotherKeepsBits6_8_10AndAbove17ThenSetsTheTypeAnd0x540)
{
    struct Case
    {
        uint32_t existing;
        RendererType type;
        uint32_t expected;
    } const cases[] = {
        {0u, kRendererMesh, 0x541u},
        {0xFFFFFFFFu, kRendererSprite, 0xFFFC0543u}, // type, probe, visible and mode bits 7, 9, 11 cleared
        {(2u << kRendererLightProbeShift) | kRendererVisible | 0x3Fu, kRendererNone, 0x540u},
        {1u << 18, kRendererIntermediate, (1u << 18) | 0x549u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(RendererFlags(c.existing, c.type)), c.expected) << std::hex << c.existing;
}

TEST(RenderNodeQueue, NodeDataIsBumpAllocatedInPagesOfAtLeast32KBFromEachProducersAllocator)
{
    RenderNodeQueue queue;
    NodeLinearAllocator& main = queue.GetMainAllocator();
    auto* a = static_cast<uint8_t*>(main.Allocate(5, 4));
    auto* b = static_cast<uint8_t*>(main.Allocate(3, 4));
    // The first block ends at byte 5 and the next is aligned to 4, so it starts 8 bytes after the
    // first.
    EXPECT_EQ(b - a, 8);
    // Without an alignment argument the block is aligned to 16 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(main.Allocate(1)) % 16, 0u);
    EXPECT_EQ(queue.GetPageCount(), 1);
    // A request for a full page cannot fit in what is left of the first one, so a second page is
    // opened.
    main.Allocate(RenderNodeQueue::kPageSize);
    EXPECT_EQ(queue.GetPageCount(), 2);
    // A block larger than a page gets a page of its own size.
    std::memset(main.Allocate(100000), 0, 100000);
    EXPECT_EQ(queue.GetPageCount(), 3);
    // A job's allocator takes pages of its own from the same page allocator.
    NodeLinearAllocator job(queue.GetPageAllocator());
    EXPECT_NE(job.Allocate<RenderNodeMaterial>(2), nullptr);
    EXPECT_EQ(queue.GetPageCount(), 4);
}

// Doubling from 1 reaches 32768, the first power of two above 20000, with 16 different capacities.
// That is the limit checked below.
TEST(RenderNodeQueue, NodesAddedOneAtATimeGrowTheArrayGeometricallyAndStartZeroed)
{
    RenderNodeQueue queue;
    std::vector<size_t> capacities;
    for (int i = 0; i < 20000; ++i)
    {
        ASSERT_EQ(queue.Add(), i);
        const size_t capacity = queue.GetNodes().capacity();
        // Notes a capacity only when it differs from the last one, so the list has one entry for
        // each growth.
        if (capacities.empty() || capacities.back() != capacity)
            capacities.push_back(capacity);
        // Marks each node, so that a growth losing old contents, or handing out memory that was
        // not cleared, shows up in the last two checks.
        queue.GetNode(i).rendererInstanceID = 7;
    }
    // Every growth at least doubles: 20000 nodes take at most 16 blocks, not one per node.
    EXPECT_LE(capacities.size(), 16u);
    // A bulk grow after them still hands back zeroed nodes and keeps the earlier ones.
    const int first = queue.Grow(5);
    EXPECT_EQ(first, 20000);
    EXPECT_EQ(queue.GetNode(first + 4).rendererInstanceID, 0);
    EXPECT_EQ(queue.GetNode(19999).rendererInstanceID, 7);
}

// ---- Serialized form

std::vector<uint8_t> WriteRenderer(Renderer& renderer)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer(kSkipOwnerReferences);
    transfer.SetupWrite(sink);
    renderer.VirtualTransfer(transfer);
    transfer.CompleteWriting();
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

// Reads a record back over an existing renderer. The final check requires the reader to end
// exactly at the last byte, which catches a field that is missing, extra or of the wrong width.
void ReadRenderer(Renderer& renderer, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(memory);
    StreamReadTransfer transfer(kSkipOwnerReferences);
    transfer.SetupRead(source, 0, memory.size());
    renderer.VirtualTransfer(transfer);
    EXPECT_EQ(transfer.EndRead(), memory.size());
}

// Builds the expected bytes of a record by appending values in the machine's own byte order. The
// width follows the type of the argument, so integers are added with an explicit type.
struct Bytes
{
    std::vector<uint8_t> data;
    template <typename T>
    Bytes& Add(T value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), p, p + sizeof(T));
        return *this;
    }
    // A reference takes 12 bytes: the 32-bit instance id and a 64-bit part that is 0 here.
    Bytes& Ref(int32_t id) { return Add<int32_t>(id).Add<int64_t>(0); }
    // A default lightmap transform: scale 1, 1 and offset 0, 0, in 16 bytes.
    Bytes& DefaultST() { return Add(1.0f).Add(1.0f).Add(0.0f).Add(0.0f); }
};

TEST_F(RendererTest, TheDefaultRecordWithTwoMaterialsHasTheFixedLayout)
{
    TestRenderer& renderer = MakeRenderer();
    Material* a = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Material* b = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(PPtr<Material>(a), 0);
    renderer.SetMaterial(PPtr<Material>(b), 1);

    Bytes expected;
    // The six single-byte fields, from the enabled flag to the reflection probe usage, are all 1
    // by default.
    for (int i = 0; i < 6; ++i)
        expected.Add<uint8_t>(1);
    // The leading 16-bit zero is padding: six bytes are rounded up to 8 before the two lightmap
    // indices.
    expected.Add<uint16_t>(0).Add<uint16_t>(0xFFFF).Add<uint16_t>(0xFFFF).DefaultST().DefaultST();
    expected.Add<int32_t>(2).Ref(a->GetInstanceID()).Ref(b->GetInstanceID());
    // The two halves of the static batch range, followed by empty references for the batch root,
    // the probe anchor and the probe volume.
    expected.Add<uint16_t>(0).Add<uint16_t>(0).Ref(0).Ref(0).Ref(0);
    // The layer id and the order, then two bytes of padding that bring the record to 120 bytes.
    expected.Add<int32_t>(0).Add<int16_t>(0).Add<uint16_t>(0);
    const std::vector<uint8_t> written = WriteRenderer(renderer);
    EXPECT_EQ(written, expected.data);

    // Out-of-range flag bytes are masked into their fields.
    std::vector<uint8_t> stored = written;
    stored[1] = 7; // m_CastShadows
    stored[2] = 2; // m_ReceiveShadows
    stored[5] = 6; // m_ReflectionProbeUsage
    ReadRenderer(renderer, stored);
    // 7 is cut to its two low bits and gives 3; 2 has a clear lowest bit, so receive shadows is
    // off; 6 is cut to 2.
    EXPECT_EQ(renderer.GetShadowCastingMode(), 3);
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetReflectionProbeUsage(), 2);
    // These settings share a flag word with the type, so the type must come through unchanged.
    EXPECT_EQ(renderer.GetRendererType(), kRendererMesh);
    EXPECT_EQ(renderer.GetMaterial(1).GetInstanceID(), b->GetInstanceID());
    DestroyObjectChecked(a, false);
    DestroyObjectChecked(b, false);
}

TEST_F(RendererTest, AByteSwappedRecordReadsEveryWiderValueReversed)
{
    TestRenderer& written = MakeRenderer();
    // An empty material list keeps the later offsets fixed. It is set before the batch range,
    // because a count of 0 would clear that range.
    written.SetMaterialCount(0);
    written.SetLightmapIndex(3, 0);
    written.SetLightmapScaleOffset(Vector4f(2, 3, 4, 5), 1);
    written.SetStaticBatchInfo(1, 2);
    written.SetSortingOrder(-9);
    std::vector<uint8_t> bytes = WriteRenderer(written);
    // The layout with no materials: the lightmap indices at 8 and 10, eight floats from 12, the
    // count at 44, the batch halves at 48 and 50, three (32, 64)-bit references from 52, the layer
    // id at 88 and the order at 92.
    auto swap = [&](size_t offset, size_t size) { std::reverse(bytes.begin() + offset, bytes.begin() + offset + size); };
    // Each value is reversed on its own. The six flag bytes need nothing, and the padding at 6 and
    // 94 is zero either way.
    swap(8, 2);
    swap(10, 2);
    for (size_t f = 12; f < 44; f += 4)
        swap(f, 4);
    swap(44, 4);
    swap(48, 2);
    swap(50, 2);
    // Three references of 12 bytes at 52, 64 and 76; their 4-byte and 8-byte parts are reversed
    // separately.
    for (size_t ref = 52; ref < 88; ref += 12)
    {
        swap(ref, 4);
        swap(ref + 4, 8);
    }
    swap(88, 4);
    swap(92, 2);
    // The order ends at 94 and is padded to 96. A layout change fails here, before the swapped
    // offsets could mislead the reader.
    ASSERT_EQ(bytes.size(), 96u);

    TestRenderer& read = MakeRenderer();
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(memory);
    SwappedStreamReadTransfer transfer(kSwapEndianess | kSkipOwnerReferences);
    transfer.SetupRead(source, 0, memory.size());
    read.VirtualTransfer(transfer);
    EXPECT_EQ(transfer.EndRead(), memory.size());
    EXPECT_EQ(read.GetLightmapIndex(0), 3);
    // 0xFFFF reads the same in both byte orders, so the index 3 above is the one that proves the
    // swap.
    EXPECT_EQ(read.GetLightmapIndex(1), 0xFFFF);
    EXPECT_EQ(read.GetLightmapScaleOffset(1).w, 5.0f);
    EXPECT_EQ(read.GetStaticBatchInfo().firstSubMesh, 1);
    EXPECT_EQ(read.GetStaticBatchInfo().subMeshCount, 2);
    // -9 is 0xFFF7; left unswapped it would be read as 0xF7FF, which is -2049.
    EXPECT_EQ(read.GetSortingOrder(), -9);
    EXPECT_EQ(read.GetMaterialCount(), 0);
}

TEST_F(RendererTest, AStaticBatchWithoutARootDrawsWithTheInternalIdentityTransform)
{
    // Creates the internal identity transform, which is null until this has run.
    Renderer::PostInitializeClass();
    Transform* identity = GetInternalIdentityTransform();
    ASSERT_NE(identity, nullptr);
    EXPECT_STREQ(identity->GetGameObject().GetName(), "InternalIdentityTransform");
    EXPECT_EQ(identity->GetGameObject().GetHideFlags(), 125u);

    TestRenderer& renderer = MakeRenderer();
    static_cast<Transform*>(renderer.GetGameObject().FindTransform())->SetPosition(Vector3f(5, 0, 0));
    renderer.SetTransformDirty();
    // Outside a batch the renderer follows its own transform, so the box sits at x = 5.
    EXPECT_EQ(renderer.GetWorldAABB().m_Center.x, 5.0f);
    // One submesh is enough to be in a batch. Without a batch root the identity transform takes
    // over and the box returns to the origin, although the object itself has not moved.
    renderer.SetStaticBatchInfo(0, 1);
    renderer.SetTransformDirty();
    EXPECT_EQ(&renderer.GetRenderingTransform(), identity);
    EXPECT_EQ(renderer.GetWorldAABB().m_Center.x, 0.0f);
    // With a root that resolves, the root.
    Transform* own = static_cast<Transform*>(renderer.GetGameObject().FindTransform());
    // The renderer's own transform serves as the root, so the expected center is 5 again and
    // differs from the identity result.
    renderer.SetStaticBatchRoot(PPtr<Transform>(own));
    renderer.SetTransformDirty();
    EXPECT_EQ(renderer.GetWorldAABB().m_Center.x, 5.0f);
}

TEST_F(RendererTest, TheTypeTreeCarriesTheMetaFlagsAndAlignments)
{
    TestRenderer& renderer = MakeRenderer();
    TypeTree tree;
    TypeTreeTransfer transfer(tree, kSkipOwnerReferences, &renderer, sizeof(renderer));
    renderer.VirtualTransfer(transfer);
    struct Expected
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t flags; // without the align flag
        bool aligns;
    };
    // A size of -1 marks the variable-length list. The entries that align explain the padding in
    // the stored record: 6 bytes grow to 8 after the reflection probe usage and 94 to 96 after the
    // order, while the probe volume already ends on a multiple of 4.
    const Expected fields[] = {
        {"m_Enabled", "bool", 1, 1, false},
        {"m_CastShadows", "UInt8", 1, 0, false},
        {"m_ReceiveShadows", "UInt8", 1, 0x100, false},
        {"m_MotionVectors", "UInt8", 1, 0, false},
        {"m_LightProbeUsage", "UInt8", 1, 0, false},
        {"m_ReflectionProbeUsage", "UInt8", 1, 0, true},
        {"m_LightmapIndex", "UInt16", 2, 0x800001, false},
        {"m_LightmapIndexDynamic", "UInt16", 2, 0x800001, false},
        {"m_LightmapTilingOffset", "Vector4f", 16, 0x800001, false},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 16, 0x800001, false},
        {"m_Materials", "vector", -1, 0, false},
        {"m_StaticBatchInfo", "StaticBatchInfo", 4, 1, false},
        {"m_StaticBatchRoot", "PPtr<Transform>", 12, 1, false},
        {"m_ProbeAnchor", "PPtr<Transform>", 12, 0, false},
        {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 12, 0, true},
        {"m_SortingLayerID", "int", 4, 1, false},
        {"m_SortingOrder", "SInt16", 2, 1, true},
    };
    // Only direct children of the root are renderer fields; deeper nodes are the parts of vectors,
    // references and lists.
    std::vector<size_t> topLevel;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (tree.GetNode(i).m_Depth == 1)
            topLevel.push_back(i);
    // The root carries the name of the base class, because the test renderer adds no serialized
    // fields of its own.
    EXPECT_STREQ(tree.Root().Type(), "Renderer");
    // Fatal on purpose: the loop below uses one index for both lists.
    ASSERT_EQ(topLevel.size(), std::size(fields));
    for (size_t f = 0; f < topLevel.size(); ++f)
    {
        const TypeTreeIterator node(&tree, topLevel[f]);
        SCOPED_TRACE(fields[f].name);
        EXPECT_STREQ(node.Name(), fields[f].name);
        EXPECT_STREQ(node.Type(), fields[f].type);
        EXPECT_EQ(node.GetNode().m_ByteSize, fields[f].size);
        // The align bits are masked out here and checked on their own in the next line; the bit
        // for an aligning child is not compared.
        EXPECT_EQ(node.GetNode().m_MetaFlags & ~uint32_t(kMetaFlagAlignBytes | kMetaFlagAnyChildAligns), fields[f].flags);
        EXPECT_EQ((node.GetNode().m_MetaFlags & kMetaFlagAlignBytes) != 0, fields[f].aligns);
    }
}

// An older record without "m_MotionVectors" and "m_LightProbeVolumeOverride".
struct OlderRendererRecord
{
    bool enabled = true;
    // These values differ from a new renderer's where the test reads them back, so a field that
    // was skipped cannot pass as one that was read.
    uint8_t castShadows = 2, receiveShadows = 0, lightProbeUsage = 0, reflectionProbeUsage = 1;
    uint16_t lightmapIndex = 4, lightmapIndexDynamic = 0xFFFF;
    Vector4f st{1, 1, 0, 0}, stDynamic{1, 1, 0, 0};
    dynamic_array<PPtr<Material>> materials{kMemDefault};
    StaticBatchInfo batch;
    PPtr<Transform> root, anchor;
    int32_t sortingLayerID = 0;
    int16_t sortingOrder = 9;

    // The stored tree has to carry the renderer's type name, since the record stands in for a
    // renderer written earlier.
    static const char* GetTypeString() { return "Renderer"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled", 1);
        transfer.Transfer(castShadows, "m_CastShadows");
        transfer.Transfer(receiveShadows, "m_ReceiveShadows", 0x100);
        transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
        transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage", kMetaFlagAlignBytes);
        transfer.Transfer(lightmapIndex, "m_LightmapIndex", 0x800001);
        transfer.Transfer(lightmapIndexDynamic, "m_LightmapIndexDynamic", 0x800001);
        transfer.Transfer(st, "m_LightmapTilingOffset", 0x800001);
        transfer.Transfer(stDynamic, "m_LightmapTilingOffsetDynamic", 0x800001);
        transfer.Transfer(materials, "m_Materials");
        transfer.Transfer(batch, "m_StaticBatchInfo", 1);
        transfer.Transfer(root, "m_StaticBatchRoot", 1);
        // The reference that aligns in the current layout is absent here, so the alignment sits on
        // the probe anchor, the last reference before the layer id.
        transfer.Transfer(anchor, "m_ProbeAnchor", kMetaFlagAlignBytes);
        transfer.Transfer(sortingLayerID, "m_SortingLayerID", 1);
        transfer.Transfer(sortingOrder, "m_SortingOrder", 1 | kMetaFlagAlignBytes);
    }
};

TEST_F(RendererTest, ASafeReadOfAnOlderTreeKeepsTheDefaultsOfMissingFields)
{
    TestRenderer& renderer = MakeRenderer();
    // Set to something other than the empty default, so that "kept as it was" can be told apart
    // from "reset".
    renderer.m_LightProbeVolumeOverride = PPtr<GameObject>::FromInstanceID(renderer.GetGameObject().GetInstanceID());
    OlderRendererRecord older;
    StoredForm form;
    // Produces both the bytes and the type tree of the older record; the reader uses the tree to
    // match the stored fields with the renderer's.
    MakeStoredForm(older, form);

    MemoryCacheReader source(form.bytes);
    SafeReadTransfer transfer;
    transfer.Init(form.tree.Root(), 0, form.bytes.size(), kSkipOwnerReferences, kMemSerialization)
        .InitRead(source, 0, form.bytes.size());
    renderer.VirtualTransfer(transfer);
    EXPECT_EQ(renderer.GetShadowCastingMode(), 2);
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetLightmapIndex(0), 4);
    EXPECT_EQ(renderer.GetSortingOrder(), 9);
    // The renderer began with one slot. The older record does have the list, and an empty one, so
    // the list is replaced and not kept.
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    // Missing: the motion vector mode and the proxy volume keep what they were.
    EXPECT_EQ(renderer.GetMotionVectorMode(), 1);
    EXPECT_EQ(renderer.m_LightProbeVolumeOverride.GetInstanceID(), renderer.GetGameObject().GetInstanceID());
}

// ---- Animation bindings

class RecordingAnimation : public AnimationModuleInterface
{
public:
    struct Registration
    {
        int32_t classID;
        int32_t kind;
        CustomBindingHandler* binding;
    };
    void RegisterCustomBinding(int32_t classID, int32_t kind, CustomBindingHandler* binding) override
    {
        registrations.push_back({classID, kind, binding});
    }
    // Answers the first binder registered for the kind, or null; the tests dereference it, relying
    // on the fixture's registration.
    const CustomBindingHandler* Find(int kind) const
    {
        for (const Registration& r : registrations)
            if (r.kind == kind)
                return r.binding;
        return nullptr;
    }
    std::vector<Registration> registrations;
};

class RecordingGI : public RealtimeGIManager
{
public:
    // Adds to both lists in each call, so equal positions belong to the same update.
    void UpdateRendererEmission(Object& renderer, const ColorRGBAf& color) override
    {
        renderers.push_back(&renderer);
        colors.push_back(color);
    }
    std::vector<Object*> renderers;
    std::vector<ColorRGBAf> colors;
};

class RendererBindingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        SetAnimationInterface(&m_Animation);
        // Binders may exist from class initialization, and registering again would then return at
        // once and leave the recorder empty. The recorder is installed first, because registration
        // does nothing without a module.
        CleanupRendererAnimationBindings();
        RegisterRendererAnimationBindings();
    }
    void TearDown() override
    {
        // Clears the global slots before the recorder goes away with the fixture. The GI slot is
        // cleared here too, since one test points it at a local object.
        CleanupRendererAnimationBindings();
        SetAnimationInterface(nullptr);
        SetRealtimeGIManager(nullptr);
        RendererTest::TearDown();
    }
    RecordingAnimation m_Animation;
};

TEST_F(RendererBindingTest, TheThreeBindersAreRegisteredForClass25)
{
    ASSERT_EQ(m_Animation.registrations.size(), 3u);
    for (const RecordingAnimation::Registration& r : m_Animation.registrations)
        EXPECT_EQ(r.classID, 25);
    EXPECT_NE(m_Animation.Find(21), nullptr);
    EXPECT_NE(m_Animation.Find(22), nullptr);
    EXPECT_NE(m_Animation.Find(26), nullptr);
}

TEST_F(RendererBindingTest, ReceiveShadowsIsSetOutsideTheDeadBand)
{
    TestRenderer& renderer = MakeRenderer();
    const CustomBindingHandler& binding = *m_Animation.Find(26);
    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding("m_ReceiveShadows", false, generic));
    // The flag is a number and not an object reference, so the same path is refused for a
    // reference curve.
    EXPECT_FALSE(binding.GenerateBinding("m_ReceiveShadows", true, generic));
    BoundCurve bound;
    EXPECT_EQ(binding.BindValue(renderer, generic, bound), 100001);
    // Shadows are on by default, so a value inside the dead band visibly switches them off; the
    // negative value outside it then switches them on.
    binding.SetFloatValue(bound, 0.0005f);
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(binding.GetFloatValue(bound), 0.0f);
    binding.SetFloatValue(bound, -0.002f);
    EXPECT_TRUE(renderer.GetReceiveShadows());
    EXPECT_EQ(binding.GetFloatValue(bound), 1.0f);
}

TEST_F(RendererBindingTest, MaterialReferencePathsNeedTheClosingBracketAndIndicesBelowTheCount)
{
    TestRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(3);
    const CustomBindingHandler& binding = *m_Animation.Find(21);
    GenericBinding generic;
    // The first path lacks the closing bracket, and the second is complete but belongs to a float
    // curve.
    EXPECT_FALSE(binding.GenerateBinding("m_Materials.Array.data[2", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Materials.Array.data[2]", false, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_Materials.Array.data[2]", true, generic));
    BoundCurve bound;
    EXPECT_EQ(binding.BindValue(renderer, generic, bound), 21);
    EXPECT_EQ(GetBoundCurveHandlerWord(bound), 2u);
    // No object has to exist under this id: the slot stores the reference by id and gives the same
    // number back.
    binding.SetPPtrValue(bound, 777);
    EXPECT_EQ(renderer.GetMaterial(2).GetInstanceID(), 777);
    EXPECT_EQ(binding.GetPPtrValue(bound), 777);

    // Beyond the count: ignored on write, null on read.
    renderer.SetMaterialCount(2);
    binding.SetPPtrValue(bound, 778);
    EXPECT_EQ(binding.GetPPtrValue(bound), 0);
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
}

TEST_F(RendererBindingTest, MaterialPropertyPathsAcceptOneComponentLetterOrNone)
{
    const CustomBindingHandler& binding = *m_Animation.Find(22);
    struct Case
    {
        const char* path;
        bool accepted;
        uint32_t kind;
        uint32_t component;
    };
    // Letters from "rgba" give kind 1 and letters from "xyzw" kind 0, with the position in the
    // list as the component; no letter gives kind 2. Refused are two letters, an unknown letter, a
    // bare dot and a wrong prefix.
    const Case cases[] = {
        {"material._Glossiness", true, 2, 0}, {"material._Color.r", true, 1, 0}, {"material._Color.a", true, 1, 3},
        {"material._Offset.z", true, 0, 2},   {"material._Color.rg", false, 0, 0}, {"material._Color.q", false, 0, 0},
        {"material._Color.", false, 0, 0},    {"materials._Color", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        GenericBinding generic;
        ASSERT_EQ(binding.GenerateBinding(c.path, false, generic), c.accepted);
        if (!c.accepted)
            continue;
        // Undoes the packing: the top two bits are the kind and the two below them the component.
        EXPECT_EQ(generic.attribute >> 30, c.kind);
        EXPECT_EQ((generic.attribute >> 28) & 3u, c.component);
    }
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("material._Glossiness", true, generic));
}

TEST_F(RendererBindingTest, FloatPropertiesAreWrittenIntoTheCustomPropertiesAndEmissionReachesTheGI)
{
    TestRenderer& renderer = MakeRenderer();
    const CustomBindingHandler& binding = *m_Animation.Find(22);
    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding("material._Glossiness", false, generic));
    BoundCurve bound;
    EXPECT_EQ(binding.BindValue(renderer, generic, bound), 100002);
    // The material slot is empty, so the value read back further down can only come from the
    // custom properties.
    binding.SetFloatValue(bound, 0.25f);
    FastPropertyName glossiness;
    glossiness.Init("_Glossiness");
    const ShaderPropertySheet* sheet = renderer.GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetFloat(sheet->FindFloat(glossiness)), 0.25f);
    EXPECT_EQ(binding.GetFloatValue(bound), 0.25f);

    RecordingGI gi;
    SetRealtimeGIManager(&gi);
    GenericBinding red, blue;
    ASSERT_TRUE(binding.GenerateBinding("material._EmissionColor.r", false, red));
    ASSERT_TRUE(binding.GenerateBinding("material._EmissionColor.b", false, blue));
    BoundCurve redBound, blueBound;
    binding.BindValue(renderer, red, redBound);
    binding.BindValue(renderer, blue, blueBound);
    // Without a realtime lightmap the GI is not told.
    binding.SetFloatValue(blueBound, 0.5f);
    EXPECT_TRUE(gi.renderers.empty());
    // Realtime index 0 is a valid lightmap, which lifts the condition that kept the earlier blue
    // write from the GI.
    renderer.SetLightmapIndex(0, 1);
    // Red is stored in the sheet but does not notify the GI.
    binding.SetFloatValue(redBound, 1.0f);
    EXPECT_TRUE(gi.renderers.empty());
    // The blue write sends one update with the full color, so the red 1.0 from the write before it
    // arrives together with the new 0.75.
    binding.SetFloatValue(blueBound, 0.75f);
    ASSERT_EQ(gi.renderers.size(), 1u);
    EXPECT_EQ(gi.renderers[0], &renderer);
    EXPECT_EQ(gi.colors[0].r, 1.0f);
    EXPECT_EQ(gi.colors[0].b, 0.75f);
}
} // namespace
