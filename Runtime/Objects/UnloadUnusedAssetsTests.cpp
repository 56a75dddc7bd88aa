/*
 * Drives whole runs of the collector over stub objects and checks by instance id which of them
 * survive, next to direct tests of MarkReference and the tick conversion. The fixture builds
 * assets, materials and rendered game objects. FakeManagedHeap replaces the managed-object and
 * wrapper hooks for as long as it lives, so a test decides what managed code reaches. Manager
 * slots and event listeners outlast a run, so the tests clear them after use, and they read the
 * ids they need before a run deletes the objects.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Objects/Scripting/ManagedObjectWalk.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/ComponentStubsTestSupport.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UnloadUnusedAssets.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <regex>
#include <string>
#include <vector>

// Kept outside the anonymous namespace so that it is the very type the walk hooks take. The
// collector passes it on by pointer alone, which leaves the fields to the fake: callback and user
// data are stored for the late batch, and the counters show how often finish and release ran.
struct LiveManagedObjectsWalk
{
    LiveManagedObjectsCallback callback = nullptr;
    void* userData = nullptr;
    int finished = 0;
    int released = 0;
};

namespace
{
// The managed heap as the collector sees it: the live objects the walk reports (in batches of
// two), the native ids each managed object's fields reach, and every will-unload step.
class FakeManagedHeap
{
public:
    // Saves the current hooks before overwriting them, for the destructor to put back. The lambdas
    // capture nothing and find the heap through s_Active, so one heap can be in use at a time.
    FakeManagedHeap()
    {
        s_Active = this;
        m_Previous = GetManagedObjectWalkRuntime();
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        ManagedObjectWalkRuntime& runtime = GetManagedObjectWalkRuntime();
        runtime.engineObjectClass = [] { return &s_Active->m_ObjectClass; };
        runtime.walkLiveManagedObjects = [](ScriptingClassPtr klass, LiveManagedObjectsCallback callback,
                                            void* user, ManagedWalkAllocateCallback allocate,
                                            ManagedWalkFreeCallback release)
        {
            FakeManagedHeap& heap = *s_Active;
            EXPECT_EQ(klass, &heap.m_ObjectClass);
            // The walk's scratch comes from the engine's allocator.
            void* scratch = allocate(64);
            EXPECT_NE(scratch, nullptr);
            release(scratch);
            // With three live objects the loop reports &live[0] with count 2 and then &live[2]
            // with count 1, so the collector's callback has to cope with several batches and a
            // short last one.
            for (size_t i = 0; i < heap.live.size(); i += 2)
                callback(&heap.live[i], static_cast<int32_t>(std::min<size_t>(2, heap.live.size() - i)),
                         user);
            ++heap.walks;
            heap.walk.callback = callback;
            heap.walk.userData = user;
            return &heap.walk;
        };
        // A walk may still report its last batch while it finishes.
        runtime.finishWalk = [](LiveManagedObjectsWalk* walk)
        {
            // MarkObjects finishes the walk after its first drain, so a batch sent from here
            // arrives when the earlier marks have been traversed.
            ++walk->finished;
            std::vector<ScriptingObjectPtr>& late = s_Active->reportedAtFinish;
            if (!late.empty())
                walk->callback(late.data(), static_cast<int32_t>(late.size()), walk->userData);
        };
        runtime.releaseWalk = [](LiveManagedObjectsWalk* walk) { ++walk->released; };
        runtime.markManagedReferences =
            [](ScriptingObjectPtr object, ManagedReferenceCallback callback, void* user)
        {
            // operator[] adds an empty list for an object the test gave no fields, so such an
            // object reports nothing.
            for (InstanceID id : s_Active->fields[object])
                callback(id, user);
        };
        runtime.willUnload = [](MonoBehaviour& behaviour)
        { s_Active->willUnload.push_back(behaviour.GetInstanceID()); };
        // A wrapper handle is the address of its FakeScriptingObject, which is what makes the cast
        // back work.
        GetScriptingWrapperRuntime().getWrapperNativeObject = [](ScriptingObjectPtr wrapper)
        { return static_cast<Object*>(reinterpret_cast<FakeScriptingObject*>(wrapper)->nativeObject); };
    }
    ~FakeManagedHeap()
    {
        // Restoring the saved hooks keeps later tests from calling lambdas that would go through a
        // null s_Active.
        GetManagedObjectWalkRuntime() = m_Previous;
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        s_Active = nullptr;
    }
    // A copy's destructor would restore the hooks and clear s_Active while the first heap is still
    // in use.
    FakeManagedHeap(const FakeManagedHeap&) = delete;
    FakeManagedHeap& operator=(const FakeManagedHeap&) = delete;

    // A managed wrapper of a native object (not yet live in the walk).
    ScriptingObjectPtr WrapperOf(Object* native)
    {
        // A deque keeps the addresses of earlier elements when it grows at the end, so handles
        // given out before stay valid.
        FakeScriptingObject& wrapper = m_Wrappers.emplace_back();
        wrapper.nativeObject = native;
        return FakeScriptingGCRuntime::AsScripting(wrapper);
    }

    std::vector<ScriptingObjectPtr> live;
    std::vector<ScriptingObjectPtr> reportedAtFinish;
    std::map<ScriptingObjectPtr, std::vector<InstanceID>> fields;
    std::vector<InstanceID> willUnload;
    LiveManagedObjectsWalk walk;
    int walks = 0;

private:
    static inline FakeManagedHeap* s_Active = nullptr;
    ScriptingClass m_ObjectClass = MakeObjectClass();
    static ScriptingClass MakeObjectClass()
    {
        ScriptingClass c;
        c.name = "Object";
        c.classNamespace = "NimboEngine";
        return c;
    }
    std::deque<FakeScriptingObject> m_Wrappers;
    ManagedObjectWalkRuntime m_Previous{};
    ScriptingWrapperRuntime m_PreviousWrappers{};
};

class UnloadUnusedAssetsTest : public testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }

    // With the default arguments a texture or material made here meets no root rule, so a run
    // deletes it unless something marks it.
    static Object* MakeAsset(int32_t classID, bool persistent = false, uint32_t hideFlags = 0)
    {
        Object* object = Object::Produce(GetStubComponentType(classID), 0, kMemBaseObject,
                                         ObjectCreationMode::RegisterLocked);
        object->SetIsPersistent(persistent);
        object->SetHideFlags(hideFlags);
        return object;
    }
    // The texture hangs on the material's pointer list, so it survives through the material only
    // if that is traversed and not just marked.
    static MaterialStub* MakeMaterial(Object* texture, bool persistent = false)
    {
        MaterialStub* material = static_cast<MaterialStub*>(MakeAsset(21, persistent));
        material->m_Textures.push_back(PPtr<Object>(texture));
        return material;
    }
    // A game object with a Transform and a MeshRenderer drawing the material.
    static GameObject* MakeRendered(const char* name, Object* material, bool persistent)
    {
        // The null ends the component list. Transform comes first, and a later test relies on it
        // being component 0.
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", "MeshRenderer", nullptr);
        auto* renderer = static_cast<MeshRendererStub*>(go->QueryComponentByType(*GetStubComponentType(23)));
        renderer->m_Materials.push_back(PPtr<Object>(material));
        if (persistent)
        {
            // Game object and components must change together: a renderer left non-persistent
            // would count as a scene component, hence a root, and would keep the prefab's material
            // alive.
            go->SetIsPersistent(true);
            for (int i = 0; i < go->GetComponentCount(); ++i)
                go->GetComponentAtIndex(i).SetIsPersistent(true);
        }
        return go;
    }
    // Looks the id up rather than touching a pointer, since the object may already be deleted.
    static bool Alive(InstanceID id) { return Object::IDToPointer(id) != nullptr; }
    static std::string Run()
    {
        testing::internal::CaptureStdout();
        UnloadUnusedAssets();
        return testing::internal::GetCapturedStdout();
    }

    FakeScriptingGCRuntime m_GC;
};

// The expected values hold where one tick is one nanosecond, so 1500000 ticks are 1.5 ms.
TEST(UnloadUnusedAssetsTiming, TicksToMillisecondsGoesThroughNanoseconds)
{
    struct Case
    {
        uint64_t ticks;
        float ms;
    };
    for (const Case& c : {Case{0, 0.0f}, Case{1000000, 1.0f}, Case{1500000, 1.5f}, Case{2000000000, 2000.0f}})
        EXPECT_FLOAT_EQ(TicksToMilliseconds(c.ticks), c.ms) << c.ticks;
}

// The state is built by hand with null object pointers, which works because MarkReference reads
// just the mapping and the info word.
TEST(UnloadUnusedAssetsMarking, MarkReferenceMarksMappedUnmarkedEntriesAndPushesOnlyReferenceHolders)
{
    UnloadUnusedAssets::State state;
    // Material, Texture2D, Material already marked.
    state.table.push_back({nullptr, 21});
    state.table.push_back({nullptr, 28});
    state.table.push_back({nullptr, 21 | UnloadUnusedAssets::kMarkedBit});
    state.mapping.insert({10, 0});
    state.mapping.insert({20, 1});
    state.mapping.insert({30, 2});
    UnloadUnusedAssets::MarkingFunctor functor(state);

    // Traced through MarkReference: 0 returns at once, 99 has no mapping, 10 marks and pushes
    // entry 0, the second 10 finds it marked, 20 marks a leaf without a push, and 30 was marked
    // from the start.
    for (InstanceID id : {0, 99, 10, 10, 20, 30})
        UnloadUnusedAssets::MarkReference(id, functor);
    EXPECT_NE(state.table[0].info & UnloadUnusedAssets::kMarkedBit, 0u);
    EXPECT_NE(state.table[1].info & UnloadUnusedAssets::kMarkedBit, 0u);
    // The material once; the texture is marked without being pushed; the marked one is left.
    ASSERT_EQ(functor.GetStack().size(), 1u);
    EXPECT_EQ(functor.GetStack()[0], 0);
    // An unmapped id comes back unchanged too, so a remapping transfer that uses the functor
    // leaves references as they are.
    EXPECT_EQ(functor.RemapInstanceID(77, 0), 77);
}

// One texture is persistent and the other is not; with no reference to them both must go, so
// persistence alone keeps nothing.
TEST_F(UnloadUnusedAssetsTest, RunPrintsTheCountsAndTheTimings)
{
    const InstanceID a = MakeAsset(28)->GetInstanceID();
    const InstanceID b = MakeAsset(28, true)->GetInstanceID();
    const std::string out = Run();

    EXPECT_FALSE(Alive(a));
    EXPECT_FALSE(Alive(b));
    const std::string now = std::to_string(GetInstanceIDMap()->size());
    const std::regex expected(
        "\nUnloading ([0-9]+) unused Assets to reduce memory usage\\. Loaded Objects now: " + now +
        "\\.\n"
        "Total: [0-9]+\\.[0-9]{6} ms \\(FindLiveObjects: [0-9]+\\.[0-9]{6} ms "
        "CreateObjectMapping: [0-9]+\\.[0-9]{6} ms MarkObjects: [0-9]+\\.[0-9]{6} ms  "
        "DeleteObjects: [0-9]+\\.[0-9]{6} ms\\)\n\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, expected)) << out;
    // A lower bound, as objects left by other tests may be unloaded in the same run.
    EXPECT_GE(std::stoi(match[1]), 2);

    // Nothing left to unload: a second run reports no drop.
    EXPECT_NE(
        Run().find("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: " + now + ".\n"),
        std::string::npos);
}

// Gives the kept objects different reasons to survive, then takes two of those reasons away and
// runs again to show that the objects go with them.
TEST_F(UnloadUnusedAssetsTest, SceneObjectsRootsAndBundlesSurvive)
{
    GameObject* parent = CreateGameObjectWithComponents("Parent", "Transform", nullptr);
    GameObject* child = CreateGameObjectWithComponents("Child", "Transform", nullptr);
    auto* parentTransform = static_cast<Transform*>(parent->QueryComponentByType(*TypeOf<Transform>()));
    auto* childTransform = static_cast<Transform*>(child->QueryComponentByType(*TypeOf<Transform>()));
    ASSERT_TRUE(childTransform->SetParent(parentTransform, 0));

    const InstanceID keptTemp = MakeAsset(28, false, kHideFlagDontUnloadUnusedAsset)->GetInstanceID();
    // 32 | 1 is 33: the collector tests the single bit, so another hide flag beside it makes no
    // difference.
    const InstanceID keptPersistent =
        MakeAsset(28, true, kHideFlagDontUnloadUnusedAsset | 1)->GetInstanceID();
    // A script on no game object is not a scene component, so here the hide flag is what keeps it.
    Object* keptScript =
        Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    keptScript->SetHideFlags(kHideFlagDontUnloadUnusedAsset);

    // Bundles stay, but what only a bundle's own table references does not.
    AssetBundle* bundle = static_cast<AssetBundle*>(MakeAsset(142));
    AssetBundle* persistentBundle = static_cast<AssetBundle*>(MakeAsset(142, true));
    const InstanceID inBundleOnly = MakeAsset(28, true)->GetInstanceID();
    bundle->m_PreloadTable.push_back(PPtr<Object>(Object::IDToPointer(inBundleOnly)));
    // ... while what a roots listener marks (the bundle registry's finished requests) is a
    // root, and what a kept material holds stays.
    Object* keptTexture = MakeAsset(28, true);
    // Static so that the lambda below can use it without a capture; a capturing lambda would not
    // convert to a function pointer through the unary plus.
    static InstanceID s_KeptByList;
    s_KeptByList = MakeMaterial(keptTexture, true)->GetInstanceID();
    const InstanceID keptByList = s_KeptByList;
    const auto markKept = +[](EngineEventArg collector)
    { (*static_cast<UnloadUnusedAssets::MarkingFunctor*>(collector))(s_KeptByList); };
    GetEngineEventCallbacks().markUnusedAssetsRoots.Register(markKept);

    // Global manager slots are roots; the scene's slots are not.
    Object* globalManager = MakeAsset(28, true);
    Object* sceneManager = MakeAsset(28, true);
    // Slot 0 lies inside the range MarkObjects walks, and slot kGlobalManagerCount is the first
    // one past its end.
    GetManagerContext().SetManager(0, globalManager);
    GetManagerContext().SetManager(kGlobalManagerCount, sceneManager);
    const InstanceID sceneManagerID = sceneManager->GetInstanceID();

    Run();

    for (InstanceID id :
         {parent->GetInstanceID(), child->GetInstanceID(), parentTransform->GetInstanceID(),
          childTransform->GetInstanceID(), keptTemp, keptPersistent, keptScript->GetInstanceID(),
          bundle->GetInstanceID(), persistentBundle->GetInstanceID(), keptByList,
          keptTexture->GetInstanceID(), globalManager->GetInstanceID()})
        EXPECT_TRUE(Alive(id)) << id;
    EXPECT_FALSE(Alive(inBundleOnly));
    EXPECT_FALSE(Alive(sceneManagerID));
    // A stand-in manager does not clear its own slot.
    GetManagerContext().SetManager(kGlobalManagerCount, nullptr);

    // With the listener gone, the kept material has no root left, and its texture was reachable
    // through the material alone.
    GetEngineEventCallbacks().markUnusedAssetsRoots.Unregister(markKept);
    GetManagerContext().SetManager(0, nullptr);
    const InstanceID keptTextureID = keptTexture->GetInstanceID(); // the run deletes it
    Run();
    EXPECT_FALSE(Alive(keptByList));
    EXPECT_FALSE(Alive(keptTextureID));
}

// The scene renderer is a root and leads to its material and on to the texture. The prefab's parts
// refer to each other in the same way, but no root leads into the group, so it goes as a whole.
TEST_F(UnloadUnusedAssetsTest, MaterialLivesWhileASceneRendererUsesItAndGoesWithAnUnusedPrefab)
{
    Object* sceneTexture = MakeAsset(28, true);
    MaterialStub* sceneMaterial = MakeMaterial(sceneTexture, true);
    GameObject* scene = MakeRendered("Scene", sceneMaterial, false);

    Object* prefabTexture = MakeAsset(28, true);
    MaterialStub* prefabMaterial = MakeMaterial(prefabTexture, true);
    GameObject* prefab = MakeRendered("Prefab", prefabMaterial, true);
    std::vector<InstanceID> prefabIDs{prefab->GetInstanceID(), prefabMaterial->GetInstanceID(),
                                      prefabTexture->GetInstanceID()};
    for (int i = 0; i < prefab->GetComponentCount(); ++i)
        prefabIDs.push_back(prefab->GetComponentAtIndex(i).GetInstanceID());

    Run();

    EXPECT_TRUE(Alive(scene->GetInstanceID()));
    EXPECT_TRUE(Alive(sceneMaterial->GetInstanceID()));
    EXPECT_TRUE(Alive(sceneTexture->GetInstanceID()));
    for (InstanceID id : prefabIDs)
        EXPECT_FALSE(Alive(id)) << id;
}

// Follows a long chain: the holder's renderer marks the prefab's Transform, that marks its game
// object, which marks its components, and the prefab's renderer leads to the material and the
// texture.
TEST_F(UnloadUnusedAssetsTest, ReferencedPrefabKeepsItsComponentsAndTheirMaterials)
{
    Object* texture = MakeAsset(28, true);
    MaterialStub* material = MakeMaterial(texture, true);
    GameObject* prefab = MakeRendered("Prefab", material, true);
    std::vector<InstanceID> ids{prefab->GetInstanceID(), material->GetInstanceID(), texture->GetInstanceID()};
    for (int i = 0; i < prefab->GetComponentCount(); ++i)
        ids.push_back(prefab->GetComponentAtIndex(i).GetInstanceID());
    // A scene renderer holding the prefab's Transform reaches the prefab through the component.
    GameObject* holder = MakeRendered("Holder", &prefab->GetComponentAtIndex(0), false);

    Run();

    EXPECT_TRUE(Alive(holder->GetInstanceID()));
    for (InstanceID id : ids)
        EXPECT_TRUE(Alive(id)) << id;
}

// Managed code reaches objects in three ways here: wrappers in the regular walk, a wrapper
// reported while the walk finishes, and the fields of a scene script. The second run drops one
// live wrapper and the script's fields, and what they held must go.
TEST_F(UnloadUnusedAssetsTest, ManagedObjectsKeepWhatTheyReachUntilTheWalkStopsReportingIt)
{
    FakeManagedHeap heap;
    Object* texture = MakeAsset(28);
    Object* other = MakeAsset(28);
    Object* third = MakeAsset(28);
    heap.live = {heap.WrapperOf(texture), heap.WrapperOf(other), heap.WrapperOf(third)};
    Object* lateTexture = MakeAsset(28);
    // The material is first marked during the finish call, so its texture survives only through
    // the second DrainMarks in MarkObjects.
    heap.reportedAtFinish = {heap.WrapperOf(MakeMaterial(lateTexture))};

    // A scene script's managed fields keep a material, and the material its texture.
    GameObject* go = CreateGameObjectWithComponents("Scripted", "Transform", nullptr);
    auto* script = static_cast<MonoBehaviour*>(AddComponentUnchecked(*go, 114));
    ASSERT_NE(script, nullptr);
    ScriptingObjectPtr instance = heap.WrapperOf(script);
    // Traverse hands this cached object to the managed reference hook, so the fields map must be
    // keyed by the same handle.
    script->SetCachedScriptingObject(instance);
    Object* materialTexture = MakeAsset(28);
    heap.fields[instance] = {MakeMaterial(materialTexture)->GetInstanceID()};

    // A detached script nothing reaches is unloaded, its will-unload step first.
    auto* detached = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    const InstanceID detachedID = detached->GetInstanceID();

    Run();

    for (Object* kept : {texture, other, third, materialTexture, lateTexture})
        EXPECT_TRUE(Alive(kept->GetInstanceID()));
    EXPECT_EQ(heap.fields[instance].size(), 1u);
    EXPECT_TRUE(Alive(heap.fields[instance][0]));
    EXPECT_FALSE(Alive(detachedID));
    // One id and no more: the attached script is a root, so it must not get the unload step.
    EXPECT_EQ(heap.willUnload, std::vector<InstanceID>{detachedID});
    EXPECT_EQ(heap.walks, 1);
    EXPECT_EQ(heap.walk.finished, 1);
    EXPECT_EQ(heap.walk.released, 1);

    const InstanceID textureID = texture->GetInstanceID();
    // Read before fields is cleared, since the id is taken from that map.
    const InstanceID materialID = heap.fields[instance][0];
    heap.live = {heap.live[1], heap.live[2]};
    heap.fields.clear();
    const InstanceID materialTextureID = materialTexture->GetInstanceID(); // the run deletes it
    Run();
    EXPECT_FALSE(Alive(textureID));
    EXPECT_FALSE(Alive(materialID));
    EXPECT_FALSE(Alive(materialTextureID));
    EXPECT_TRUE(Alive(other->GetInstanceID()));
    // The script is kept by its place on a scene game object, not by what its fields held.
    EXPECT_TRUE(Alive(script->GetInstanceID()));
}

// Objects that only a module holds are marked through the unload-time callback array; one that
// loads while marking gets the error, and the run still deletes.
Object* s_ModuleHeld = nullptr;
Object* s_LoadedWhileMarking = nullptr;
// The event argument is the address of the run's MarkingFunctor, so a listener casts it back and
// calls it with the object to keep.
void MarkModuleRoots(EngineEventArg functor)
{
    (*static_cast<UnloadUnusedAssets::MarkingFunctor*>(functor))(s_ModuleHeld);
}
// Creates an object once the table is complete. The loaded count rises by one, which triggers the
// error, while the lack of a table entry keeps the new object out of the delete batch.
void LoadWhileMarking(EngineEventArg)
{
    s_LoadedWhileMarking =
        Object::Produce(GetStubComponentType(28), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
}

TEST_F(UnloadUnusedAssetsTest, ModuleRootsAreMarkedAndALoadDuringMarkingIsReportedButTheRunGoesOn)
{
    s_ModuleHeld = MakeAsset(28, true);
    const InstanceID unused = MakeAsset(28, true)->GetInstanceID();
    EngineEventCallback1& array = GetEngineEventCallbacks().markUnusedAssetsRoots;
    array.Register(&MarkModuleRoots);
    array.Register(&LoadWhileMarking);

    LogCapture log;
    Run();
    // Both listeners are removed before the checks, so a failing ASSERT cannot leave them
    // registered for later runs.
    array.Unregister(&MarkModuleRoots);
    array.Unregister(&LoadWhileMarking);

    EXPECT_TRUE(Alive(s_ModuleHeld->GetInstanceID()));
    EXPECT_FALSE(Alive(unused));
    ASSERT_NE(s_LoadedWhileMarking, nullptr);
    EXPECT_TRUE(Alive(s_LoadedWhileMarking->GetInstanceID()));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // The console report of the run does not count as a log entry here, so the error stands alone.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, LogType_Error);
    EXPECT_EQ(entries[0].text, "UnloadUnusedAssets incorrect caused some assets to load. This can easily "
                               "cause deadlocks or crashes.");

    // A run that loads nothing says nothing.
    LogCapture quiet;
    // No listener marks the module-held texture now, so this run deletes it along with the one
    // loaded earlier; the two statics are not read after this.
    Run();
    EXPECT_EQ(quiet.Count(), 0u);
}
} // namespace
