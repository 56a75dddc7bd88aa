/*
 * Keeps the list of scenes and moves each one through its states: loading, loaded, unloading and
 * gone. A scene holds a ring of root transforms and the ids of its level managers, and is
 * reference counted: the scene list owns one reference and the loading list a second while a load
 * is running. Loads and asynchronous unloads are queued on the preload manager, while
 * FinishIntegratingScene and UnloadSceneInternal carry out the state changes. Changes of the
 * active scene go through MakeActive, which installs that scene's managers globally and then tells
 * the listeners. Static callbacks forward these events to managed code.
 */
#include "Runtime/Loading/SceneManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UnloadUnusedAssets.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/RemapTransfer.h"

#include <algorithm>

namespace
{
// Made and destroyed by CreateSceneManager and DestroySceneManager; the root hooks dereference it
// without a check.
SceneManager* s_SceneManager = nullptr;
// Borrowed: this code neither copies nor frees the settings, so they must outlive their use here.
const SceneBuildSettings* s_BuildSettings = nullptr;

void CreateSceneManagerStatic(void*)
{
    CreateSceneManager();
}

void DestroySceneManagerStatic(void*)
{
    DestroySceneManager();
}

// The player never creates it itself: it exists from runtime initialization to shutdown.
const RuntimeStaticRegistrar s_SceneManagerStatic =
    RegisterRuntimeStaticUnnamed(&CreateSceneManagerStatic, &DestroySceneManagerStatic, 0, nullptr);

// Folds only 'A' to 'Z', so "Intro" equals "INTRO", while accented letters must match byte for
// byte.
bool EqualsIgnoringCase(const core::string& a, const core::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// "Levels/Intro" gives "Intro", a text without a slash comes back whole, and one ending in a slash
// gives an empty string.
core::string AfterLastSlash(const core::string& text)
{
    const size_t slash = text.rfind('/');
    return slash == core::string::npos ? text : text.substr(slash + 1);
}

// The managed scene callbacks, found by name the first time the scripting runtime has them.
ScriptingMethodHandle FindSceneManagerMethod(ScriptingMethodHandle& cached, const char* name)
{
    // Only a found method ends the search; while the result is null, the next event looks it up
    // again.
    if (cached.IsNull())
        cached = ScriptingFindMethodInAssembly("NimboEngine.dll", "NimboEngine.SceneManagement", "SceneManager", name);
    return cached;
}

// Handle 0 tells managed code that there is no scene, as when the first scene becomes active and
// there was no previous one.
int32_t HandleOf(EngineEventArg scene)
{
    return scene != nullptr ? static_cast<Scene*>(scene)->GetHandle() : 0;
}

ScriptingMethodHandle s_SceneLoadedMethod;
ScriptingMethodHandle s_SceneUnloadedMethod;
ScriptingMethodHandle s_ActiveSceneChangedMethod;

// The arguments here are integers carried in pointer-sized values, not addresses, so they are cast
// back and never dereferenced.
void OnSceneLoaded(EngineEventArg handle, EngineEventArg, EngineEventArg mode)
{
    ScriptingInvocation invocation(FindSceneManagerMethod(s_SceneLoadedMethod, "Internal_SceneLoaded"));
    invocation.AddInt(static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)));
    invocation.AddInt(static_cast<int32_t>(reinterpret_cast<intptr_t>(mode)));
    invocation.Invoke();
}

// Receives the scene's handle as an integer, the way FireSceneUnloaded packs it; the second
// argument is unused.
void OnSceneUnloaded(EngineEventArg handle, EngineEventArg)
{
    ScriptingInvocation invocation(FindSceneManagerMethod(s_SceneUnloadedMethod, "Internal_SceneUnloaded"));
    invocation.AddInt(static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)));
    invocation.Invoke();
}

// Unlike the two callbacks above, this one gets real Scene pointers, either of which may be null,
// and turns them into handles itself.
void OnActiveSceneChanged(EngineEventArg previous, EngineEventArg scene)
{
    ScriptingInvocation invocation(
        FindSceneManagerMethod(s_ActiveSceneChangedMethod, "Internal_ActiveSceneChanged"));
    invocation.AddInt(HandleOf(previous));
    invocation.AddInt(HandleOf(scene));
    invocation.Invoke();
}

// Scenes refer to their level managers by id only, so each scene has to report them as roots when
// unused assets are collected.
void OnMarkUnusedAssetsRoots(EngineEventArg collector)
{
    if (s_SceneManager != nullptr)
        for (Scene* scene : s_SceneManager->GetScenes())
            MarkSceneLevelManagersReachable(*scene, collector);
}

// Sends the handle rather than the scene, so a listener that keeps the value is not left with a
// pointer to a deleted record.
void FireSceneUnloaded(const Scene& scene)
{
    GetEngineEventCallbacks().sceneManagerChanged.InvokeWithTwoArgs(
        reinterpret_cast<EngineEventArg>(static_cast<intptr_t>(scene.GetHandle())), nullptr);
}

// Takes out every occurrence and keeps the order of the rest. The scene's reference count is not
// touched.
void RemoveFrom(dynamic_array<Scene*>& list, Scene* scene)
{
    list.erase(std::remove(list.begin(), list.end(), scene), list.end());
}
} // namespace

// ---- Scene

Scene::Scene() : m_RefCount(1), m_Handle(TakeNextNegativeInstanceID()), m_LoadingState(kNotLoaded)
{
    // The head is a sentinel in a circular list: an empty list is the head pointing at itself, so
    // linking and unlinking need no null checks.
    m_Roots.next = &m_Roots;
    m_Roots.prev = &m_Roots;
}

Scene::~Scene()
{
    // A dying scene must not leave transforms pointing at it.
    DetachAllRoots();
}

void Scene::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The acquire-release order makes writes from other holders visible before the
    // destructor runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        NIMBO_DELETE(this, kMemSceneManager);
}

// The name is the part after the last slash without its extension: for "Assets/Intro.scene" the
// slash is at 6, the start at 7 and the dot at 12, giving "Intro". A dot inside a folder name is
// ignored: in "v1.2/Intro" the dot at 2 lies before the start at 5, so the name runs to the end.
void Scene::SetPath(const core::string& path)
{
    m_Path = path;
    const size_t slash = path.rfind('/');
    const size_t start = slash == core::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    const size_t end = dot != core::string::npos && dot >= start ? dot : path.size();
    m_Name = path.substr(start, end - start);
}

void Scene::AddRootTransform(Transform& t)
{
    SceneRootNode& node = t.GetSceneRootNodeInternal();
    // A node can be in one list at a time, and one that is already linked, even into another
    // scene, is left where it is. Moving a root therefore takes a RemoveRootFromScene first.
    if (node.IsInList())
        return;
    // Links the node between the current last root and the head, so roots keep the order in which
    // they were added.
    node.prev = m_Roots.prev;
    node.next = &m_Roots;
    m_Roots.prev->next = &node;
    m_Roots.prev = &node;
    t.SetSceneInternal(this);
}

void Scene::RemoveRootTransform(Transform& t, bool)
{
    RemoveRootFromScene(t);
}

// Walks the whole ring, so the cost is linear in the number of roots.
int Scene::GetRootCount() const
{
    int count = 0;
    for (const SceneRootNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        ++count;
    return count;
}

void Scene::DetachAllRoots()
{
    // The first root is read afresh each time round, and the loop ends because RemoveRootFromScene
    // unlinks it.
    while (m_Roots.next != &m_Roots)
        RemoveRootFromScene(*m_Roots.next->owner);
}

void Scene::DestroyAllRoots()
{
    while (m_Roots.next != &m_Roots)
    {
        Transform* root = m_Roots.next->owner;
        GameObject* go = root->GetGameObjectPtr();
        // A root without a game object could never leave the list through its destruction.
        if (go == nullptr)
        {
            RemoveRootFromScene(*root);
            continue;
        }
        // Unlinked before it is destroyed, so the loop moves on whatever the destruction does, and
        // the dying object is no longer reachable from the scene.
        RemoveRootFromScene(*root);
        DestroyObjectChecked(go, false);
    }
}

// Works in two passes: the first takes managers out of the loaded objects, the second creates a
// default for each typed slot that is still empty. Calling it again keeps managers that are alive.
void Scene::InstallLevelManagers(const AwakeFromLoadQueue& loaded)
{
    const ManagerContext& context = GetManagerContext();
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const TypeRecord* slotType = context.slotTypes[kFirstLevelManagerSlot + i];
        if (slotType == nullptr)
            continue;
        for (const AwakeFromLoadQueue::Item& item : loaded.GetItems(0))
        {
            if (item.type != slotType)
                continue;
            // The first manager of a type keeps the slot; a later one is reported and not
            // installed.
            if (m_LevelManagers[i] != 0 && InstanceIDToObject(m_LevelManagers[i]) != nullptr)
            {
                ErrorString(Format("Multiple managers are loaded of type: %s", slotType->className));
                continue;
            }
            // An item that no longer resolves, or is not a level manager, leaves 0 in the slot,
            // which the second pass then fills with a default.
            Object* object = item.instanceID != 0 ? InstanceIDToObject(item.instanceID) : nullptr;
            m_LevelManagers[i] =
                object != nullptr && object->IsDerivedFrom(*TypeOf<LevelGameManager>()) ? item.instanceID : 0;
        }
    }
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const TypeRecord* slotType = context.slotTypes[kFirstLevelManagerSlot + i];
        if (slotType == nullptr)
            continue;
        // A stored id counts only while its object exists, so a slot whose manager was destroyed
        // gets a new one.
        if (m_LevelManagers[i] != 0 && InstanceIDToObject(m_LevelManagers[i]) != nullptr)
            continue;
        Object* manager = Object::Produce(slotType, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
        if (manager == nullptr)
        {
            m_LevelManagers[i] = 0;
            continue;
        }
        // A produced manager has no stored data, so it is reset to default values before it is
        // awakened like a loaded one.
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(slotType->className);
        m_LevelManagers[i] = manager->GetInstanceID();
    }
}

// With an empty queue the first pass finds nothing, so each typed slot without a live manager
// receives a default.
void Scene::CreateDefaultLevelManagers()
{
    AwakeFromLoadQueue empty(kMemTempAlloc);
    InstallLevelManagers(empty);
}

// Writes this scene's managers into the global context, replacing those of the scene active
// before. A slot whose id resolves to nothing leaves the context's entry as it was.
void Scene::ActivateLevelManagers()
{
    ManagerContext& context = GetManagerContext();
    for (int i = 0; i < kLevelManagerCount; ++i)
        if (Object* manager = InstanceIDToObject(m_LevelManagers[i]))
            context.SetManager(kFirstLevelManagerSlot + i, manager);
}

// Takes a slot number of the global context, not an index into m_LevelManagers:
// kFirstLevelManagerSlot maps to entry 0, and numbers outside the level range give null.
Object* Scene::GetLevelManager(int slot) const
{
    if (slot < kFirstLevelManagerSlot || slot >= kFirstLevelManagerSlot + kLevelManagerCount)
        return nullptr;
    return InstanceIDToObject(m_LevelManagers[slot - kFirstLevelManagerSlot]);
}

void Scene::DestroyLevelManagers()
{
    for (int32_t& id : m_LevelManagers)
    {
        DestroyObjectChecked(InstanceIDToObject(id), false);
        // Clearing the id makes the slot count as empty if managers are installed again.
        id = 0;
    }
}

// The collector is passed as an untyped pointer through the event and must be a MarkingFunctor.
void MarkSceneLevelManagersReachable(const Scene& scene, void* collector)
{
    if (collector == nullptr)
        return;
    for (int i = 0; i < kLevelManagerCount; ++i)
        UnloadUnusedAssets::MarkReference(scene.GetLevelManagerID(i),
                                          *static_cast<UnloadUnusedAssets::MarkingFunctor*>(collector));
}

// Null is accepted and means there are no build scenes; GetSceneFileNames then counts zero of
// them.
void SetSceneBuildSettings(const SceneBuildSettings* settings)
{
    s_BuildSettings = settings;
}

const SceneBuildSettings* GetSceneBuildSettings()
{
    return s_BuildSettings;
}

// ---- SceneManager

SceneManager::SceneManager()
    : m_Scenes(kMemDynamicArray), m_LoadingScenes(kMemDynamicArray), m_ActiveScene(nullptr),
      m_IntegratingScenes(kMemDynamicArray), m_DontDestroyOnLoad(kMemDynamicArray)
{
    // Each registration here has its counterpart in the destructor; a callback added to one
    // belongs in the other as well.
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.sceneLoadedAfterAwake.Register(&OnSceneLoaded);
    events.sceneManagerChanged.Register(&OnSceneUnloaded);
    events.activeSceneChanged.Register(&OnActiveSceneChanged);
    events.markUnusedAssetsRoots.Register(&OnMarkUnusedAssetsRoots);
}

SceneManager::~SceneManager()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.sceneLoadedAfterAwake.Unregister(&OnSceneLoaded);
    events.sceneManagerChanged.Unregister(&OnSceneUnloaded);
    events.activeSceneChanged.Unregister(&OnActiveSceneChanged);
    events.markUnusedAssetsRoots.Unregister(&OnMarkUnusedAssetsRoots);
    // Drops the extra reference a running load holds; the loop over m_Scenes then drops the one
    // from creation.
    for (Scene* scene : m_LoadingScenes)
        scene->Release();
    for (Scene* scene : m_Scenes)
    {
        // Managers are ordinary objects; nothing else would ever destroy them.
        scene->DestroyLevelManagers();
        scene->Release();
    }
}

// Handles are taken from a running id source, so unlike a path or build index they tell two loads
// of the same scene apart.
Scene* SceneManager::GetSceneByHandle(int32_t handle) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}

// The path has to match exactly, letter case included. When one scene was loaded more than once,
// the earliest in the list is returned.
Scene* SceneManager::GetSceneByPath(const core::string& path) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetPath() == path)
            return scene;
    return nullptr;
}

// A slash decides how the text is read: "Intro" is searched as a name, ignoring case, while
// "Levels/Intro" is normalized and compared as a path.
Scene* SceneManager::GetSceneToUnloadByName(const core::string& nameOrPath) const
{
    if (nameOrPath.find('/') == core::string::npos)
        return GetSceneByName(nameOrPath);
    return GetSceneByPath(BuildSettings::NormalizeScenePath(nameOrPath));
}

Scene* SceneManager::GetSceneByName(const core::string& name) const
{
    const bool bare = name.find('/') == core::string::npos;
    for (Scene* scene : m_Scenes)
        if (EqualsIgnoringCase(bare ? AfterLastSlash(scene->GetName()) : scene->GetName(), name))
            return scene;
    return nullptr;
}

Scene* SceneManager::GetSceneByBuildIndex(int32_t index) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetBuildIndex() == index)
            return scene;
    return nullptr;
}

int SceneManager::GetLoadedSceneCount() const
{
    int count = 0;
    // Scenes still loading or already unloading do not count, which is what CanUnloadScene relies
    // on to protect the last loaded one.
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadingState() == kLoaded)
            ++count;
    return count;
}

// Appends to out without clearing it, and includes scenes that are loading or unloading.
void SceneManager::GetScenesInUse(dynamic_array<Scene*>& out) const
{
    out.reserve(out.size() + m_Scenes.size());
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadingState() != kNotLoaded)
            out.push_back(scene);
}

Scene* SceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    // While no scene is active yet, as during the first load, the scene being integrated stands
    // in.
    return GetIntegratingScene();
}

// The list is used as a stack, and its last entry is the scene being integrated now.
Scene* SceneManager::GetIntegratingScene() const
{
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

// The pointer and the global managers are switched before the event goes out, so listeners already
// see the new scene. The previous scene may be null, the new one may not.
void SceneManager::MakeActive(Scene* previous, Scene* scene)
{
    m_ActiveScene = scene;
    scene->ActivateLevelManagers();
    GetEngineEventCallbacks().activeSceneChanged.InvokeWithTwoArgs(static_cast<EngineEventArg>(previous),
                                                                   static_cast<EngineEventArg>(scene));
}

bool SceneManager::SetActiveScene(Scene* scene)
{
    // False also covers a scene that is already active, so no event is sent for a change that
    // changes nothing.
    if (scene == nullptr || scene->GetLoadingState() != kLoaded || scene == m_ActiveScene)
        return false;
    MakeActive(m_ActiveScene, scene);
    return true;
}

Scene* SceneManager::CreateScene()
{
    Scene* scene = NIMBO_NEW(Scene, kMemSceneManager);
    if (scene == nullptr)
        return nullptr;
    // The list takes over the reference the scene was created with; RemoveScene gives it back.
    m_Scenes.push_back(scene);
    scene->CreateDefaultLevelManagers();
    // Nothing has to be loaded, so the scene counts as loaded at once and SetActiveScene accepts
    // it.
    scene->SetLoadingState(kLoaded);
    return scene;
}

Scene* SceneManager::CreateInitialScene()
{
    Scene* scene = CreateScene();
    if (scene != nullptr)
        SetActiveScene(scene);
    return scene;
}

bool SceneManager::GetSceneFileNames(const core::string& nameOrPath, int32_t buildIndex,
                                     SceneFileNames& out) const
{
    out = SceneFileNames();
    const SceneBuildSettings* settings = GetSceneBuildSettings();
    const int32_t sceneCount = settings != nullptr ? settings->GetSceneCount() : 0;
    // An index of -1 means look up by name, and scenes in loaded bundles then take precedence over
    // the build list.
    if (buildIndex == -1)
    {
        if (FindSceneInLoadedBundles(nameOrPath, out.scenePath, out.levelPath))
        {
            // Bundle scenes name their shared assets after the level path, build scenes after
            // their index: index 3 gives "sharedassets3.assets".
            out.sharedAssetsPath = out.levelPath + ".sharedAssets";
            return true;
        }
        out.buildIndex = settings != nullptr ? settings->FindBuildIndex(nameOrPath) : -1;
        if (out.buildIndex >= 0 && out.buildIndex < sceneCount)
        {
            out.scenePath = settings->GetScenePath(out.buildIndex);
            out.levelPath = settings->GetLevelName(out.buildIndex);
        }
    }
    else
    {
        out.buildIndex = buildIndex;
        // As unsigned, a negative index becomes huge: -2 turns into 4294967294 and fails the same
        // comparison as one past the end. Without settings the count is 0, so settings is not
        // dereferenced below.
        if (static_cast<uint32_t>(buildIndex) >= static_cast<uint32_t>(sceneCount))
            return false;
        out.scenePath = settings->GetScenePath(buildIndex);
        out.levelPath = settings->GetLevelName(buildIndex);
    }
    // Both names are still empty when the name was not in the build list.
    if (out.scenePath.empty() && out.levelPath.empty())
        return false;
    out.sharedAssetsPath = Format("sharedassets%d.assets", out.buildIndex);
    return true;
}

bool SceneManager::FindSceneInLoadedBundles(const core::string& nameOrPath, core::string& scenePath,
                                            core::string& levelPath) const
{
    core::string foundScene, foundLevel;
    if (!GetAssetBundleManager().FindStreamedScene(nameOrPath, foundScene, foundLevel))
        return false;
    PathTablePersistentManager* manager = GetPersistentManager();
    // A scene known to a bundle counts only if the persistent manager has its level file as an
    // external stream. The outputs are written after both checks, so a failure leaves them
    // unchanged.
    if (manager == nullptr || !manager->IsExternalStream(foundLevel))
        return false;
    scenePath = foundScene;
    levelPath = foundLevel;
    return true;
}

LoadSceneOperation* SceneManager::LoadSceneAsync(const core::string& nameOrPath, int32_t buildIndex,
                                                 bool additive, bool mustCompleteNextFrame)
{
    SceneFileNames names;
    if (!GetSceneFileNames(nameOrPath, buildIndex, names))
    {
        // The message depends on what the caller asked with: an index, a name, or neither.
        if (buildIndex >= 0)
            ErrorString(
                Format("Scene with build index: %d couldn't be loaded because it has not been added to the "
                       "build settings.\nTo add a scene to the build settings use the menu File->Build "
                       "Settings...",
                       buildIndex));
        else if (!nameOrPath.empty())
            ErrorString(
                Format("Scene '%s' couldn't be loaded because it has not been added to the build settings "
                       "or the AssetBundle has not been loaded.\nTo add a scene to the build settings use "
                       "the menu File->Build Settings...",
                       nameOrPath.c_str()));
        else
            ErrorString(
                Format("Cannot load scene: Invalid scene name (empty string) and invalid build index %d",
                       buildIndex));
        return nullptr;
    }
    Scene* scene = nullptr;
    return LoadSceneAsyncByFiles(names.scenePath, names.levelPath, names.sharedAssetsPath, names.buildIndex,
                                 additive ? kLoadSceneAdditive : kLoadSceneSingle, mustCompleteNextFrame,
                                 scene);
}

// Creates the scene record at once, so it is listed and has a handle before any data is read. The
// caller receives the operation and has to release it, as LoadSceneByFilesBlocking does.
LoadSceneOperation* SceneManager::LoadSceneAsyncByFiles(const core::string& scenePath,
                                                        const core::string& levelPath,
                                                        const core::string& sharedAssetsPath,
                                                        int32_t buildIndex, int32_t mode,
                                                        bool mustCompleteNextFrame, Scene*& scene)
{
    scene = NIMBO_NEW(Scene, kMemSceneManager);
    scene->SetPath(scenePath);
    scene->SetSharedAssetsPath(sharedAssetsPath);
    scene->SetBuildIndex(buildIndex);
    m_Scenes.push_back(scene);

    LoadSceneOperation* operation = new LoadSceneOperation(scene, levelPath, mode);
    operation->SetMustCompleteNextFrame(mustCompleteNextFrame);
    scene->SetLoadingState(kLoading);
    // The second reference belongs to m_LoadingScenes and keeps the record alive if the scene list
    // drops it during the load. FinishIntegratingScene or AbortLoadingScenes releases it.
    scene->Retain();
    m_LoadingScenes.push_back(scene);

    PreloadManager& preload = GetPreloadManager();
    preload.AddToQueue(operation);
    if (mode == kLoadSceneSingle)
    {
        // A single load replaces the old scenes, so an unload of unused assets is queued behind
        // it. Nobody receives this operation, so its creation reference is released right away.
        UnloadUnusedAssetsOperation* unload = new UnloadUnusedAssetsOperation(1);
        preload.AddToQueue(unload);
        unload->Release();
    }
    return operation;
}

Scene* SceneManager::LoadSceneByFilesBlocking(const core::string& scenePath, const core::string& levelPath,
                                              const core::string& sharedAssetsPath, int32_t buildIndex,
                                              int32_t mode)
{
    Scene* scene = nullptr;
    LoadSceneOperation* operation =
        LoadSceneAsyncByFiles(scenePath, levelPath, sharedAssetsPath, buildIndex, mode, true, scene);
    // Waits for the whole queue, so operations added earlier are finished here too.
    GetPreloadManager().WaitForAll();
    operation->Release();
    return scene;
}

// Sets up the same two references as LoadSceneAsyncByFiles, but without a path or a queued
// operation.
Scene* SceneManager::CreateLoadingScene()
{
    Scene* scene = NIMBO_NEW(Scene, kMemSceneManager);
    if (scene == nullptr)
        return nullptr;
    scene->SetLoadingState(kLoading);
    m_Scenes.push_back(scene);
    scene->Retain();
    m_LoadingScenes.push_back(scene);
    return scene;
}

bool SceneManager::CanUnloadScene(Scene* scene) const
{
    // The list is searched by address before the scene is read, so a pointer to a scene that is
    // already gone is refused without being dereferenced.
    if (scene == nullptr || std::find(m_Scenes.begin(), m_Scenes.end(), scene) == m_Scenes.end())
        return false;
    switch (scene->GetLoadingState())
    {
    case kNotLoaded:
        return true;
    case kLoaded:
        if (GetLoadedSceneCount() == 1)
        {
            WarningString(
                Format("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                       "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                       scene->GetPath().c_str(), scene->GetBuildIndex()));
            return false;
        }
        return true;
    // A scene that is loading or already unloading is refused, so an unload cannot start twice.
    default:
        return false;
    }
}

// The order matters: the next active scene installs its managers before this scene's are
// destroyed, and the event is sent after the roots are gone but while the managers still exist.
// The record stays listed until RemoveScene is called.
void SceneManager::UnloadSceneInternal(Scene* scene)
{
    if (scene == m_ActiveScene)
    {
        Scene* next = nullptr;
        // The first other loaded scene in list order takes over; with none left, there is no
        // active scene.
        for (Scene* other : m_Scenes)
            if (other != scene && other->GetLoadingState() == kLoaded)
            {
                next = other;
                break;
            }
        if (next != nullptr)
            MakeActive(scene, next);
        else
            m_ActiveScene = nullptr;
    }
    scene->DestroyAllRoots();
    FireSceneUnloaded(*scene);
    scene->DestroyLevelManagers();
    scene->SetLoadingState(kNotLoaded);
}

bool SceneManager::UnloadScene(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    // Set before the teardown, so a listener that asks to unload the same scene again is turned
    // down by CanUnloadScene.
    scene->SetLoadingState(kUnloading);
    UnloadSceneInternal(scene);
    RemoveScene(scene);
    return true;
}

UnloadSceneOperation* SceneManager::UnloadSceneAsync(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    // The operation gets the handle, not the pointer, so the scene can be looked up again when its
    // turn comes.
    UnloadSceneOperation* operation = new UnloadSceneOperation(scene->GetHandle());
    // Changed right away, not when the operation runs: with two loaded scenes, the other one
    // immediately becomes the last loaded scene and can no longer be unloaded.
    scene->SetLoadingState(kUnloading);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void SceneManager::RemoveScene(Scene* scene)
{
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    // A scene that is not listed has no list reference to give up, so a second call releases
    // nothing.
    if (it == m_Scenes.end())
        return;
    m_Scenes.erase(it);
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    RemoveFrom(m_IntegratingScenes, scene);
    // Roots must not keep pointing at a record that may outlive the list only through a load.
    scene->DetachAllRoots();
    // Comes last because it may delete the scene, once no list or active pointer here refers to
    // it.
    scene->Release();
}

void SceneManager::MergeScenes(Scene* source, Scene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    // Each root leaves its old scene first, since AddRootTransform ignores a linked node. Roots
    // keep their order and end up behind those of the destination.
    while (source->GetRootsHead().next != &source->GetRootsHead())
    {
        Transform* root = source->GetRootsHead().next->owner;
        RemoveRootFromScene(*root);
        destination->AddRootTransform(*root);
    }
    // If the source may not be unloaded, for example as the last loaded scene, it stays in the
    // list without roots.
    if (CanUnloadScene(source))
    {
        source->SetLoadingState(kUnloading);
        UnloadSceneInternal(source);
        RemoveScene(source);
    }
}

void SceneManager::AbortLoadingScenes()
{
    dynamic_array<Scene*> loading(kMemDynamicArray);
    // The member list is emptied before any unload begins, so code called during the teardown sees
    // no loads in progress.
    loading.swap(m_LoadingScenes);
    for (Scene* scene : loading)
    {
        // The scenes list still holds a reference, so the record lives through the unload.
        scene->Release();
        UnloadSceneInternal(scene);
        RemoveScene(scene);
    }
    loading.clear_dealloc();
    m_LoadingScenes.clear_dealloc();
}

bool SceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* go = nullptr;
    if (object != nullptr)
    {
        if (object->IsDerivedFrom(*TypeOf<GameObject>()))
            go = static_cast<GameObject*>(object);
        else if (object->IsDerivedFrom(*TypeOf<Component>()))
            go = static_cast<Component*>(object)->GetGameObjectPtr();
    }
    // A game object without a transform has no parent and counts as a root.
    Transform* transform = go != nullptr ? static_cast<Transform*>(go->FindTransform()) : nullptr;
    if (go == nullptr || (transform != nullptr && transform->GetParent() != nullptr))
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // Kept by id, so an object destroyed later just stops resolving. Calling this twice lists the
    // id twice, which is harmless because the ids are gathered into a set.
    m_DontDestroyOnLoad.push_back(go->GetInstanceID());
    // Once out of the scene's root list, the object is not found by DestroyAllRoots.
    if (transform != nullptr)
        RemoveRootFromScene(*transform);
    return true;
}

// Also prunes the list: with ids 5, 9, 7 and 9 destroyed, 7 moves into the gap, the list becomes
// 5, 7, and the same index is examined again.
void SceneManager::CollectDontDestroyOnLoadObjects(std::set<Object*>& out)
{
    for (size_t i = 0; i < m_DontDestroyOnLoad.size();)
    {
        Object* object = m_DontDestroyOnLoad[i] != 0 ? InstanceIDToObject(m_DontDestroyOnLoad[i]) : nullptr;
        if (object == nullptr)
        {
            // The last id takes the gap and is examined next.
            m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
            m_DontDestroyOnLoad.pop_back();
            continue;
        }
        // With everything it reaches: the hierarchy and what it references.
        std::set<InstanceID> reached;
        CollectPPtrsRecursive(object, reached);
        out.insert(object);
        for (InstanceID id : reached)
            if (Object* other = InstanceIDToObject(id))
                out.insert(other);
        ++i;
    }
}

void SceneManager::PopIntegratingScene()
{
    if (!m_IntegratingScenes.empty())
        m_IntegratingScenes.pop_back();
}

void SceneManager::FinishIntegratingScene(Scene* scene)
{
    Scene* popped = GetIntegratingScene();
    // The scene on top of the stack becomes loaded, while the reference released below is that of
    // the scene passed in.
    if (popped != nullptr)
        popped->SetLoadingState(kLoaded);
    auto it = std::find(m_LoadingScenes.begin(), m_LoadingScenes.end(), scene);
    // The load's reference is released only if the scene is still listed as loading, so finishing
    // it again does not release it twice.
    if (it != m_LoadingScenes.end())
    {
        m_LoadingScenes.erase(it);
        scene->Release();
    }
    PopIntegratingScene();
    // With no active scene, as after UnloadAllLoadedScenes, the finished one takes over; an
    // additive load leaves the current one active.
    if (m_ActiveScene == nullptr && popped != nullptr && popped->GetLoadingState() == kLoaded)
        MakeActive(nullptr, popped);
}

void SceneManager::UnloadAllLoadedScenes()
{
    // All events go out before the first scene is taken down, so listeners find every scene still
    // listed.
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadingState() == kLoaded)
            FireSceneUnloaded(*scene);
    dynamic_array<Scene*> kept(kMemDynamicArray);
    for (Scene* scene : m_Scenes)
    {
        // Scenes being loaded survive, which lets a load clear out the old scenes without losing
        // its own.
        if (scene->GetLoadingState() == kLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->GetLoadingState() == kLoaded)
        {
            scene->DestroyLevelManagers();
            // The roots are only unlinked, not destroyed; unlike UnloadSceneInternal, this leaves
            // the game objects alone.
            scene->DetachAllRoots();
        }
        RemoveFrom(m_IntegratingScenes, scene);
        scene->Release();
    }
    m_Scenes.swap(kept);
    m_ActiveScene = nullptr;
}

namespace
{
// What transforms ask of the scene manager while it exists.
const SceneRootHooks kSceneRootHooks = {
    []() { return s_SceneManager->GetActiveScene(); },
    []() { return s_SceneManager->GetIntegratingScene(); },
    [](Scene& scene, Transform& t) { scene.AddRootTransform(t); },
};
} // namespace

// A repeated call keeps the existing manager. The hooks are set after it exists, because they use
// it as soon as a transform asks for a scene.
void CreateSceneManager()
{
    if (s_SceneManager == nullptr)
        s_SceneManager = NIMBO_NEW(SceneManager, kMemSceneManager);
    SetSceneRootHooks(&kSceneRootHooks);
}

void DestroySceneManager()
{
    // The hooks go first, so transforms touched while the manager is being destroyed no longer ask
    // it for a scene.
    SetSceneRootHooks(nullptr);
    NIMBO_DELETE(s_SceneManager, kMemSceneManager);
    s_SceneManager = nullptr;
}

// Null before creation and after shutdown.
SceneManager* GetSceneManager()
{
    return s_SceneManager;
}
