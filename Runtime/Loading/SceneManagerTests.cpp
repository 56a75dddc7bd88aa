// The scene manager without files: resolution and its three load errors, lookups, unloads and
// the active scene, DontDestroyOnLoad, merges, the managed notifications, and the level managers
// of a scene.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/AssetBundles/AssetBundleTestSupport.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UnloadUnusedAssets.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A build with these scenes; level names "level%d". Lookup is by exact path or file name.
class FakeBuildSettings : public SceneBuildSettings
{
public:
    // The position in this vector is the build index, so with two entries the valid indexes are 0
    // and 1. The manager reads the list through the settings interface, which lets a test fill it
    // after SetUp has run.
    std::vector<std::string> scenes;

    int32_t FindBuildIndex(const core::string& nameOrPath) const override
    {
        // The first match wins when two scenes share a file name. "Assets/Levels/Game.nimbo" at
        // position 1 is found by its full path or by "Game", and both give 1.
        for (size_t i = 0; i < scenes.size(); ++i)
        {
            const std::string& path = scenes[i];
            // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path counts
            // as the file name.
            const std::string file = path.substr(path.rfind('/') + 1);
            if (path == nameOrPath.c_str() || file.substr(0, file.rfind('.')) == nameOrPath.c_str())
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    int32_t GetSceneCount() const override { return static_cast<int32_t>(scenes.size()); }
    // Unlike GetLevelName this does no range check, so the caller must pass an index below
    // GetSceneCount.
    core::string GetScenePath(int32_t index) const override { return scenes[index].c_str(); }
    core::string GetLevelName(int32_t index) const override
    {
        // The range check keeps the interface's promise of an empty name outside the list; index 3
        // of four scenes gives "level3" and index 4 gives an empty string.
        return index >= 0 && index < GetSceneCount() ? core::string(("level" + std::to_string(index)).c_str())
                                                     : core::string();
    }
};

// The managed side: which scene callback was called with which integers.
std::vector<std::string> s_ManagedCalls;
// The address of an element doubles as the fake method pointer: FindMethod hands it out and Invoke
// reads the name back through it. The array must therefore keep static storage.
const char* const kMethodNames[] = {"Internal_SceneLoaded", "Internal_SceneUnloaded",
                                    "Internal_ActiveSceneChanged"};

// Resolves just the three callbacks on NimboEngine.SceneManagement.SceneManager. An empty handle
// tells the caller that there is no such method.
ScriptingMethodHandle FindMethod(const char*, const char* classNamespace, const char* className,
                                 const char* name)
{
    if (std::string(classNamespace) != "NimboEngine.SceneManagement" ||
        std::string(className) != "SceneManager")
        return {};
    // The loop variable has to be a reference. A copy would hand out the address of a local that
    // is gone by the time Invoke reads it.
    for (const char* const& known : kMethodNames)
        if (std::string(known) == name)
            return {reinterpret_cast<ScriptingMethodPtr>(const_cast<char**>(&known)), false};
    return {};
}

// Records a call as the method name followed by its arguments, separated by spaces. An argument
// that is not an integer shows as "?", so a wrong argument kind makes the comparison with Call
// fail.
ScriptingObjectPtr Invoke(const ScriptingInvocation& invocation, ScriptingExceptionPtr*)
{
    // Undoes the cast of FindMethod: the pointer leads to an array element, which in turn holds
    // the name.
    std::string call = *reinterpret_cast<const char* const*>(invocation.method.method);
    for (int i = 0; i < invocation.count; ++i)
        call += " " + (invocation.kinds[i] == kScriptingArgumentInt
                           ? std::to_string(*static_cast<const int32_t*>(invocation.arguments[i]))
                           : std::string("?"));
    s_ManagedCalls.push_back(call);
    return nullptr;
}

// Builds the expected text in the format Invoke records, so the two must change together.
// Call("Internal_SceneUnloaded", -4) gives "Internal_SceneUnloaded -4".
std::string Call(const char* name, int32_t a)
{
    return std::string(name) + " " + std::to_string(a);
}
std::string Call(const char* name, int32_t a, int32_t b)
{
    return Call(name, a) + " " + std::to_string(b);
}

class SceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLoadingInitialized();
        // The context and the scripting runtime are process-wide, so each is copied before the
        // test changes it and put back in TearDown.
        m_SavedContext = GetManagerContext();
        GetManagerContext().InitializeTypes();
        m_SavedRuntime = GetScriptingInvocationRuntime();
        GetScriptingInvocationRuntime() = {&FindMethod, &Invoke, nullptr};
        s_ManagedCalls.clear();
        SetSceneBuildSettings(&m_Build);
        CreateSceneManager();
        m_Scenes = GetSceneManager();
    }
    void TearDown() override
    {
        // The manager goes first, while the fake runtime and the build settings it may still use
        // are in place. The settings pointer is cleared next because m_Build dies with the
        // fixture.
        DestroySceneManager();
        SetSceneBuildSettings(nullptr);
        GetScriptingInvocationRuntime() = m_SavedRuntime;
        GetManagerContext() = m_SavedContext;
    }

    // A loaded scene as a finished load leaves it.
    Scene* LoadedScene(const char* path, int32_t buildIndex)
    {
        // Follows the order of a real integration. The push must come before
        // FinishIntegratingScene, which works on the top of the stack. The managers must exist by
        // then too, since finishing activates the scene when none is active and so puts its
        // managers into the context. Only the first scene made this way in a test becomes active;
        // later ones are just loaded.
        Scene* scene = m_Scenes->CreateLoadingScene();
        scene->SetPath(path);
        scene->SetBuildIndex(buildIndex);
        m_Scenes->PushIntegratingScene(scene);
        scene->CreateDefaultLevelManagers();
        m_Scenes->FinishIntegratingScene(scene);
        return scene;
    }

    // The new object has no parent, so its transform joins the root list of the scene that is
    // active at the time. Tests choose the owning scene by calling SetActiveScene first.
    static GameObject* NewRoot(const char* name)
    {
        return CreateGameObjectWithComponents(name, "Transform", nullptr);
    }

    FakeBuildSettings m_Build;
    SceneManager* m_Scenes = nullptr;
    ManagerContext m_SavedContext;
    ScriptingInvocationRuntime m_SavedRuntime;
};

TEST_F(SceneManagerTest, UnresolvedLoadsReportWhyAndStartNothing)
{
    // Two scenes make 2 the first index past the end, which the first case uses.
    m_Build.scenes = {"Assets/Menu.nimbo", "Assets/Levels/Game.nimbo"};
    struct Case
    {
        const char* name;
        int32_t buildIndex;
        std::string message;
    };
    const std::string buildSettingsHint =
        "\nTo add a scene to the build settings use the menu File->Build Settings...";
    // The cases pin down which input decides. An index of 0 or more wins over the name, so "Menu"
    // with 5 fails by index although "Menu" is in the build. Only -1 asks for a lookup by name, so
    // "Menu" with -2 fails as well, but with the message for names. An empty name with a negative
    // index has a message of its own.
    const Case cases[] = {
        {"", 2,
         "Scene with build index: 2 couldn't be loaded because it has not been added to the build settings." +
             buildSettingsHint},
        {"Menu", 5,
         "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings." +
             buildSettingsHint},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        {"", -2, "Cannot load scene: Invalid scene name (empty string) and invalid build index -2"},
        {"Missing", -1,
         "Scene 'Missing' couldn't be loaded because it has not been added to the build settings or the "
         "AssetBundle has not been loaded." +
             buildSettingsHint},
        {"Menu", -2,
         "Scene 'Menu' couldn't be loaded because it has not been added to the build settings or the "
         "AssetBundle has not been loaded." +
             buildSettingsHint},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case makes the count of one apply to that case alone.
        LogCapture log;
        EXPECT_EQ(m_Scenes->LoadSceneAsync(c.name, c.buildIndex, false, false), nullptr) << c.message;
        ASSERT_EQ(log.Count(), 1u) << c.message;
        EXPECT_EQ(log.Entries()[0].text, c.message);
        // A load that does not resolve must fail before a scene is appended, or a scene stuck in
        // the loading state would stay in the list.
        EXPECT_EQ(m_Scenes->GetSceneCount(), 0);
    }
}

TEST_F(SceneManagerTest, ResolutionGivesTheLevelAndSharedAssetsFilesOfTheBuildIndex)
{
    m_Build.scenes = {"Assets/A.nimbo", "Assets/B.nimbo", "Assets/C.nimbo", "Assets/D.nimbo"};
    SceneFileNames names;
    // With an index given the name may be empty. Index 3 supplies the scene path, the level name
    // and the number in the shared assets file name.
    ASSERT_TRUE(m_Scenes->GetSceneFileNames("", 3, names));
    EXPECT_EQ(names.scenePath, "Assets/D.nimbo");
    EXPECT_EQ(names.levelPath, "level3");
    EXPECT_EQ(names.sharedAssetsPath, "sharedassets3.assets");
    EXPECT_EQ(names.buildIndex, 3);

    // Here -1 hands the choice to the name: "B" is found at position 1, which then gives both file
    // names.
    ASSERT_TRUE(m_Scenes->GetSceneFileNames("B", -1, names));
    EXPECT_EQ(names.levelPath, "level1");
    EXPECT_EQ(names.sharedAssetsPath, "sharedassets1.assets");

    // A bundle scene of the same name is not taken while its file is no registered stream.
    AssetBundlePtr bundle = MakeAssetBundle("scenes", "", true);
    AddAsset(*bundle, "Assets/B.nimbo", 0);
    bundle->SetArchiveStorageReader(MakeArchiveReader({"CAB-b"}));
    GetAssetBundleManager().RegisterAssetBundle(bundle.get());
    core::string scenePath, levelPath;
    // Shows that the bundle manager itself does find the scene. The fallback to the build settings
    // below is then due to the unregistered stream and not to a bundle that was set up wrongly.
    ASSERT_TRUE(GetAssetBundleManager().FindStreamedScene("B", scenePath, levelPath));
    EXPECT_EQ(levelPath, "archive:/CAB-b/BuildPlayer-B");
    ASSERT_TRUE(m_Scenes->GetSceneFileNames("B", -1, names));
    EXPECT_EQ(names.buildIndex, 1);
    EXPECT_FALSE(m_Scenes->FindSceneInLoadedBundles("B", scenePath, levelPath));
    // The bundle manager was given a raw pointer, so the bundle is unregistered before its owning
    // pointer leaves scope.
    GetAssetBundleManager().UnregisterAssetBundle(bundle.get());

    // names still holds the result for "B" at this point, so the empty path proves that a failed
    // resolution clears what an earlier one left.
    EXPECT_FALSE(m_Scenes->GetSceneFileNames("", -3, names));
    EXPECT_EQ(names.scenePath, "");
    // Without build settings neither a name nor an index resolves, although both did a moment ago.
    SetSceneBuildSettings(nullptr);
    EXPECT_FALSE(m_Scenes->GetSceneFileNames("B", -1, names));
    EXPECT_FALSE(m_Scenes->GetSceneFileNames("", 0, names));
}

TEST_F(SceneManagerTest, AResolvedLoadJoinsTheListAsLoadingAndIntegratesIntoTheActiveScene)
{
    m_Build.scenes = {"Assets/Menu.nimbo", "Assets/Game.nimbo"};
    LoadSceneOperation* operation = m_Scenes->LoadSceneAsync("Game", -1, true, false);
    ASSERT_NE(operation, nullptr);
    ASSERT_EQ(m_Scenes->GetSceneCount(), 1);
    Scene* scene = m_Scenes->GetSceneAt(0);
    EXPECT_EQ(operation->GetScene(), scene);
    EXPECT_EQ(scene->GetLoadingState(), kLoading);
    EXPECT_EQ(scene->GetPath(), "Assets/Game.nimbo");
    EXPECT_EQ(scene->GetSharedAssetsPath(), "sharedassets1.assets");
    EXPECT_EQ(scene->GetBuildIndex(), 1);
    EXPECT_FALSE(operation->MustCompleteNextFrame());
    // Being in the list is not enough to be active; that waits for integration.
    EXPECT_EQ(m_Scenes->GetActiveScene(), nullptr);

    // Without files the scene integrates empty: loaded, active, with default managers.
    GetPreloadManager().WaitForAll();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(scene->GetLoadingState(), kLoaded);
    EXPECT_EQ(m_Scenes->GetActiveScene(), scene);
    EXPECT_NE(scene->GetLevelManager(kManagerNavMeshSettings), nullptr);
    // The 0 stands for "no previous scene", which is unambiguous because no scene has handle 0.
    // Only the last recorded call is compared, so other notifications may come before it.
    EXPECT_EQ(s_ManagedCalls.back(), Call("Internal_ActiveSceneChanged", 0, scene->GetHandle()));
    // The caller owns a reference to the operation and has to give it back.
    operation->Release();
    // This test ran work on the preload manager, so it stops and then destroys it, leaving no
    // manager state for the next test.
    StopPreloadManager();
    DestroyPreloadManager();
}

TEST_F(SceneManagerTest, LookupsHandlesAndLoadingStates)
{
    // Scripts depend on these values, so reordering the enum stops the build here instead of
    // changing what scripts see.
    static_assert(kNotLoaded == 0 && kLoading == 1 && kLoaded == 2 && kUnloading == 3);
    Scene* menu = LoadedScene("Assets/UI/Menu.nimbo", 0);
    // The second dot shows that only the last extension is dropped: "Game.level.nimbo" gives the
    // name "Game.level".
    Scene* game = LoadedScene("Assets/Game.level.nimbo", 1);
    EXPECT_EQ(menu->GetName(), "Menu");
    EXPECT_EQ(game->GetName(), "Game.level");
    EXPECT_LT(menu->GetHandle(), 0);
    EXPECT_LT(game->GetHandle(), menu->GetHandle()) << "handles come from the run-time id counter";
    // Run-time ids are even as well as negative. For an odd negative handle the remainder would be
    // -1, so comparing with 0 works for either sign.
    EXPECT_EQ(menu->GetHandle() % 2, 0);

    EXPECT_EQ(m_Scenes->GetSceneByName("mEnU"), menu);
    EXPECT_EQ(m_Scenes->GetSceneByName("GAME.LEVEL"), game);
    // Names are compared whole, so the leading part "Game" does not find "Game.level".
    EXPECT_EQ(m_Scenes->GetSceneByName("Game"), nullptr);
    EXPECT_EQ(m_Scenes->GetSceneByPath("Assets/UI/Menu.nimbo"), menu);
    // Lookup by path respects case, unlike the lookup by name above.
    EXPECT_EQ(m_Scenes->GetSceneByPath("assets/ui/menu.nimbo"), nullptr);
    EXPECT_EQ(m_Scenes->GetSceneByBuildIndex(1), game);
    // What a script names for unloading: a bare name ignores case, a path is completed.
    EXPECT_EQ(m_Scenes->GetSceneToUnloadByName("menu"), menu);
    // The slash selects the lookup by path, and "UI/Menu" is completed to "Assets/UI/Menu.nimbo".
    // In the same way "ui/menu" below becomes "Assets/ui/menu.nimbo", which differs in case and
    // finds nothing.
    EXPECT_EQ(m_Scenes->GetSceneToUnloadByName("UI/Menu"), menu);
    EXPECT_EQ(m_Scenes->GetSceneToUnloadByName("Assets/UI/Menu.nimbo"), menu);
    EXPECT_EQ(m_Scenes->GetSceneToUnloadByName("ui/menu"), nullptr);
    EXPECT_EQ(m_Scenes->GetSceneByHandle(game->GetHandle()), game);
    EXPECT_EQ(m_Scenes->GetSceneByHandle(0), nullptr);

    Scene* created = m_Scenes->CreateScene();
    EXPECT_EQ(created->GetName(), "");
    EXPECT_EQ(created->GetBuildIndex(), -1);
    EXPECT_EQ(created->GetLoadingState(), kLoaded);
    EXPECT_EQ(m_Scenes->GetActiveScene(), menu) << "a created scene does not become active";
    EXPECT_EQ(m_Scenes->GetLoadedSceneCount(), 3);

    // A removed scene's handle resolves to nothing while a load still holds the record.
    Scene* loading = m_Scenes->CreateLoadingScene();
    const int32_t handle = loading->GetHandle();
    // The operation keeps the scene record alive after the list has dropped its own reference,
    // which the checks after AbortLoadingScenes rely on.
    LoadSceneOperation* operation = new LoadSceneOperation(loading, "level9", kLoadSceneAdditive);
    dynamic_array<Scene*> inUse(kMemTempAlloc);
    m_Scenes->GetScenesInUse(inUse);
    // The three loaded scenes and the loading one; only scenes in the state kNotLoaded are left
    // out.
    EXPECT_EQ(inUse.size(), 4u);
    m_Scenes->AbortLoadingScenes();
    EXPECT_EQ(m_Scenes->GetSceneByHandle(handle), nullptr);
    EXPECT_EQ(operation->GetScene()->GetHandle(), handle);
    EXPECT_EQ(operation->GetScene()->GetLoadingState(), kNotLoaded);
    // Must stay behind the checks above, since they read the scene through this operation.
    operation->Release();
}

TEST_F(SceneManagerTest, TheLastLoadedSceneCannotBeUnloadedAndUnloadingTheActiveOneMovesActivity)
{
    Scene* first = LoadedScene("Assets/First.nimbo", 0);
    {
        LogCapture log;
        // The only loaded scene is refused and stays in the list, and the reason is logged as a
        // warning instead of an error.
        EXPECT_FALSE(m_Scenes->UnloadScene(first));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text,
                  "Unloading the last loaded scene Assets/First.nimbo(build index: 0), is not supported. "
                  "Please use "
                  "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.");
        EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    }
    Scene* second = LoadedScene("Assets/Second.nimbo", 1);
    EXPECT_EQ(m_Scenes->GetActiveScene(), first);
    // Handles and ids are copied up front because the unload below can free the scene and destroys
    // its objects, while the checks still need the numbers.
    const int32_t firstHandle = first->GetHandle();
    const int32_t secondHandle = second->GetHandle();
    GameObject* root = NewRoot("Root");
    ASSERT_EQ(root->FindTransform()->GetGameObjectPtr(), root);
    const InstanceID rootID = root->GetInstanceID();
    // GetLevelManagerID takes an index from 0 to 3 and GetLevelManager takes a slot from 24 to 27.
    // Index 3 is slot 24 + 3 = 27, the navigation settings.
    const InstanceID navMeshSettings = first->GetLevelManagerID(3);
    ASSERT_EQ(first->GetRootCount(), 1);
    // Drops the notifications of the two loads so that the list compared below holds only those of
    // the unload.
    s_ManagedCalls.clear();

    EXPECT_TRUE(m_Scenes->UnloadScene(first));
    EXPECT_EQ(m_Scenes->GetActiveScene(), second);
    EXPECT_EQ(m_Scenes->GetSceneCount(), 1);
    EXPECT_EQ(Object::IDToPointer(rootID), nullptr) << "the scene's roots are destroyed";
    EXPECT_EQ(Object::IDToPointer(navMeshSettings), nullptr) << "and its level managers";
    // Activating the second scene also replaced the manager in the context, which would otherwise
    // point to a destroyed object.
    EXPECT_EQ(GetManagerFromContext(kManagerNavMeshSettings), second->GetLevelManager(kManagerNavMeshSettings));
    // The order matters to scripts: they hear of the new active scene before they hear that the
    // old one was unloaded.
    EXPECT_EQ(s_ManagedCalls,
              (std::vector<std::string>{Call("Internal_ActiveSceneChanged", firstHandle, secondHandle),
                                        Call("Internal_SceneUnloaded", firstHandle)}));
}

TEST_F(SceneManagerTest, AnAsynchronousUnloadMarksTheSceneAndRefusesASecondRequest)
{
    Scene* first = LoadedScene("Assets/First.nimbo", 0);
    Scene* second = LoadedScene("Assets/Second.nimbo", 1);
    UnloadSceneOperation* unload = m_Scenes->UnloadSceneAsync(second);
    ASSERT_NE(unload, nullptr);
    // The state changes at the request and not when the operation runs, which is how a second
    // request is recognised and refused.
    EXPECT_EQ(second->GetLoadingState(), kUnloading);
    EXPECT_EQ(m_Scenes->UnloadSceneAsync(second), nullptr);
    EXPECT_FALSE(m_Scenes->UnloadScene(second));
    {
        LogCapture log;
        // A scene being unloaded no longer counts as loaded. Of the two scenes only the first
        // still does, so it gets the same refusal, with its warning, as a single scene.
        EXPECT_EQ(m_Scenes->UnloadSceneAsync(first), nullptr) << "the other is the only loaded scene now";
        EXPECT_EQ(log.Count(), 1u);
    }
    GetPreloadManager().WaitForAll();
    EXPECT_EQ(m_Scenes->GetSceneCount(), 1);
    unload->Release();
    StopPreloadManager();
    DestroyPreloadManager();
}

TEST_F(SceneManagerTest, DontDestroyOnLoadTakesOnlyRootsOutOfTheirScene)
{
    Scene* scene = LoadedScene("Assets/Level.nimbo", 0);
    GameObject* root = NewRoot("Root");
    GameObject* child = NewRoot("Child");
    // The child starts as a root of the scene like any other new object. Parenting takes it out of
    // the root list, so the count goes from 2 to 1.
    static_cast<Transform*>(child->FindTransform())
        ->SetParent(static_cast<Transform*>(root->FindTransform()), Transform::kLocalPositionStays);
    ASSERT_EQ(scene->GetRootCount(), 1);
    {
        LogCapture log;
        // A child, a component on a child and null are refused alike. Each logs the message once,
        // which gives the count of 3.
        EXPECT_FALSE(m_Scenes->DontDestroyOnLoad(child));
        EXPECT_FALSE(m_Scenes->DontDestroyOnLoad(child->FindTransform()));
        EXPECT_FALSE(m_Scenes->DontDestroyOnLoad(nullptr));
        EXPECT_EQ(log.CountContaining(
                      "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."),
                  3u);
    }
    EXPECT_EQ(scene->GetRootCount(), 1);
    // Passing a component keeps the game object it sits on. That object leaves the scene's root
    // list and its transform no longer has a scene, so unloading the scene's roots does not reach
    // it.
    EXPECT_TRUE(m_Scenes->DontDestroyOnLoad(root->FindTransform()));
    EXPECT_EQ(scene->GetRootCount(), 0);
    EXPECT_EQ(static_cast<Transform*>(root->FindTransform())->GetScene(), nullptr);

    std::set<Object*> kept;
    m_Scenes->CollectDontDestroyOnLoadObjects(kept);
    EXPECT_EQ(kept.count(root), 1u);
    // The child was never registered itself; it is collected because the kept root reaches it.
    EXPECT_EQ(kept.count(child), 1u);
    DestroyObjectChecked(root, false);
    // The set still holds pointers from the first collection, now to destroyed objects, so it has
    // to be emptied before the result can show that the stale id was dropped.
    kept.clear();
    m_Scenes->CollectDontDestroyOnLoadObjects(kept);
    EXPECT_TRUE(kept.empty());
}

TEST_F(SceneManagerTest, MergingAppendsTheRootsAndUnloadsTheSource)
{
    Scene* a = LoadedScene("Assets/A.nimbo", 0);
    GameObject* a1 = NewRoot("A1");
    GameObject* a2 = NewRoot("A2");
    Scene* b = LoadedScene("Assets/B.nimbo", 1);
    // B1 has to be created while b is active to become a root of b. Switching back to a afterwards
    // makes the merge source the active scene, so the merge also has to hand activity over.
    ASSERT_TRUE(m_Scenes->SetActiveScene(b));
    GameObject* b1 = NewRoot("B1");
    ASSERT_TRUE(m_Scenes->SetActiveScene(a));

    m_Scenes->MergeScenes(a, b);
    EXPECT_EQ(m_Scenes->GetSceneCount(), 1);
    EXPECT_EQ(m_Scenes->GetActiveScene(), b);
    std::vector<Object*> roots;
    // The root list is circular with the head as its end marker. The walk starts at head.next and
    // stops on reaching the head again, whose owner must not be read.
    for (const SceneRootNode* node = b->GetRootsHead().next; node != &b->GetRootsHead(); node = node->next)
        roots.push_back(node->owner->GetGameObjectPtr());
    // The destination's own root stays first, and the moved roots follow in the order they had in
    // the source.
    EXPECT_EQ(roots, (std::vector<Object*>{b1, a1, a2}));
    EXPECT_EQ(static_cast<Transform*>(a1->FindTransform())->GetScene(), b);
}

TEST_F(SceneManagerTest, DefaultLevelManagersAndTheFirstOfTwoLoadedOnes)
{
    Scene* scene = m_Scenes->CreateScene();
    // The occlusion, render and lightmap settings (slots 24-26) are the rendering library's, not
    // registered here.
    const char* const names[] = {"OcclusionCullingSettings", "RenderSettings", "LightmapSettings",
                                 "NavMeshSettings"};
    for (int slot = kFirstLevelManagerSlot; slot < kFirstLevelManagerSlot + kLevelManagerCount; ++slot)
    {
        if (slot == kManagerOcclusionCullingSettings || slot == kManagerRenderSettings ||
            slot == kManagerLightmapSettings)
        {
            // A slot whose manager type is not registered stays empty, and creating the defaults
            // for the others carries on.
            EXPECT_EQ(scene->GetLevelManager(slot), nullptr);
            continue;
        }
        Object* manager = scene->GetLevelManager(slot);
        ASSERT_NE(manager, nullptr) << slot;
        EXPECT_EQ(manager->GetTypeRecord(), GetManagerContext().slotTypes[slot]);
        EXPECT_STREQ(manager->GetName(), names[slot - kFirstLevelManagerSlot]);
    }
    // 23 and 28 lie directly outside the range 24 to 27 on either side, and both must give null
    // instead of reading past the array.
    EXPECT_EQ(scene->GetLevelManager(23), nullptr);
    EXPECT_EQ(scene->GetLevelManager(28), nullptr);

    // A level file with two navigation settings, but no other manager.
    auto produce = [](const TypeRecord* type)
    { return Object::Produce(type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked); };
    Object* navMeshFirst = produce(TypeOf<NavMeshSettings>());
    Object* navMeshSecond = produce(TypeOf<NavMeshSettings>());
    AwakeFromLoadQueue loaded(kMemTempAlloc);
    // The order of adding decides which manager the scene takes: the first one fills the slot and
    // the second is the extra.
    loaded.Add(navMeshFirst);
    loaded.Add(navMeshSecond);
    Scene* level = m_Scenes->CreateLoadingScene();
    {
        LogCapture log;
        level->InstallLevelManagers(loaded);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Multiple managers are loaded of type: NavMeshSettings");
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    }
    EXPECT_EQ(level->GetLevelManager(kManagerNavMeshSettings), navMeshFirst);

    level->DestroyLevelManagers();
    EXPECT_EQ(level->GetLevelManager(kManagerNavMeshSettings), nullptr);
    // An id of 0 means an empty slot.
    EXPECT_EQ(level->GetLevelManagerID(0), 0);
    // The scene did not take the second manager, so DestroyLevelManagers left it alone and the
    // test has to destroy it.
    DestroyObjectChecked(navMeshSecond, false);
}

TEST_F(SceneManagerTest, AnAddedSceneChangesTheContextManagersOnlyOnceActive)
{
    Scene* first = LoadedScene("Assets/First.nimbo", 0);
    Object* firstNavMesh = first->GetLevelManager(kManagerNavMeshSettings);
    ASSERT_EQ(GetManagerFromContext(kManagerNavMeshSettings), firstNavMesh);

    // An additive integration: managers installed, not activated.
    Scene* added = m_Scenes->CreateLoadingScene();
    m_Scenes->PushIntegratingScene(added);
    added->CreateDefaultLevelManagers();
    m_Scenes->FinishIntegratingScene(added);
    EXPECT_EQ(added->GetLoadingState(), kLoaded);
    EXPECT_EQ(m_Scenes->GetActiveScene(), first);
    // Finishing the added scene installs nothing in the context while another scene is active.
    EXPECT_EQ(GetManagerFromContext(kManagerNavMeshSettings), firstNavMesh);

    s_ManagedCalls.clear();
    ASSERT_TRUE(m_Scenes->SetActiveScene(added));
    // The refused second call must not notify either, so the list below holds exactly one entry.
    EXPECT_FALSE(m_Scenes->SetActiveScene(added));
    EXPECT_EQ(GetManagerFromContext(kManagerNavMeshSettings), added->GetLevelManager(kManagerNavMeshSettings));
    EXPECT_EQ(s_ManagedCalls, (std::vector<std::string>{Call("Internal_ActiveSceneChanged",
                                                             first->GetHandle(), added->GetHandle())}));
}

TEST_F(SceneManagerTest, UnusedAssetCollectionKeepsEverySceneLevelManagers)
{
    Scene* scene = m_Scenes->CreateScene();
    const InstanceID navMesh = scene->GetLevelManagerID(3);
    // Nothing refers to this object. It is the counterpart that shows the collection really
    // removes such managers, so that the survival of the scene's manager means something.
    Object* loose =
        Object::Produce(TypeOf<NavMeshSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    // The id is kept because the object is destroyed by the collection, after which its pointer
    // must not be used.
    const InstanceID looseID = loose->GetInstanceID();
    // Whatever the collection prints is captured and discarded to keep it out of the test output.
    testing::internal::CaptureStdout();
    UnloadUnusedAssets();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(Object::IDToPointer(navMesh), nullptr);
    EXPECT_EQ(Object::IDToPointer(looseID), nullptr) << "an unreferenced manager of no scene goes";
}

TEST_F(SceneManagerTest, ASingleUnloadKeepsLoadingScenesInOrderAndLeavesNoneActive)
{
    // The list becomes A loaded, B loading, C loaded, D loading. Mixing the states shows that
    // removing A and C keeps B before D. A is the active scene, as the first to finish.
    LoadedScene("Assets/A.nimbo", 0);
    Scene* loadingB = m_Scenes->CreateLoadingScene();
    LoadedScene("Assets/C.nimbo", 2);
    Scene* loadingD = m_Scenes->CreateLoadingScene();
    // LoadedScene's results were not kept, so the handles are read by position, 0 and 2, before
    // the scenes go.
    const int32_t aHandle = m_Scenes->GetSceneAt(0)->GetHandle();
    const int32_t cHandle = m_Scenes->GetSceneAt(2)->GetHandle();
    s_ManagedCalls.clear();
    m_Scenes->UnloadAllLoadedScenes();
    ASSERT_EQ(m_Scenes->GetSceneCount(), 2);
    EXPECT_EQ(m_Scenes->GetSceneAt(0), loadingB);
    EXPECT_EQ(m_Scenes->GetSceneAt(1), loadingD);
    EXPECT_EQ(m_Scenes->GetActiveScene(), nullptr);
    // Two unload notifications in list order and nothing else: although A was active, losing it
    // without a successor sends no Internal_ActiveSceneChanged.
    EXPECT_EQ(s_ManagedCalls, (std::vector<std::string>{Call("Internal_SceneUnloaded", aHandle),
                                                        Call("Internal_SceneUnloaded", cHandle)}));
    // The first to finish integrating becomes active.
    m_Scenes->PushIntegratingScene(loadingD);
    // D finishes while B, which is earlier in the list, is still loading. Activity goes by the
    // order of finishing and not by list position.
    m_Scenes->FinishIntegratingScene(loadingD);
    EXPECT_EQ(m_Scenes->GetActiveScene(), loadingD);
}
} // namespace
