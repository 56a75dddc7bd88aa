#pragma once
// The open scenes, the active one and the root transforms each scene lists; resolving a scene by
// name, path or build index to its files, starting scene loads on the loading thread, the
// scene manager's share of their main-thread integration, unloads, merges and the objects kept
// through scene changes. Every scene owns the four level managers of manager slots 24 to 27.
//
// A root transform is in at most one scene's list; the list links live in the Transform. Scripts
// and load operations refer to scenes by handle and look them up again each time. Main thread
// only and no lock, except the scene reference count: the loading thread holds a reference while
// it reads a scene's shared-assets path.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Transform/SceneRoots.h"

#include <atomic>
#include <cstdint>
#include <set>

class AwakeFromLoadQueue;
class LoadSceneOperation;
class Object;
class Scene;
class Transform;
class UnloadSceneOperation;

// The level-manager slots of the manager context a scene fills.
inline constexpr int kFirstLevelManagerSlot = 24;
inline constexpr int kLevelManagerCount = 4;

// The numbers scripts read.
enum SceneLoadingState : int32_t
{
    kNotLoaded = 0,
    kLoading = 1,
    kLoaded = 2,
    kUnloading = 3
};

// A scene named by the caller, resolved to its files.
struct SceneFileNames
{
    core::string scenePath;
    core::string levelPath;
    core::string sharedAssetsPath;
    int32_t buildIndex = -1;
};

class Scene
{
public:
    Scene();
    virtual ~Scene();
    // Destroys the record when the last reference goes; any thread.
    virtual void Release();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

    // Appends t to the roots and makes this its scene; nothing when t is already in a list.
    void AddRootTransform(Transform& t);
    static void RemoveRootTransform(Transform& t, bool unused);
    int GetRootCount() const;
    // The list head; roots follow from head.next in the order they joined.
    const SceneRootNode& GetRootsHead() const { return m_Roots; }
    // Unlinks every root and clears its scene.
    void DetachAllRoots();
    // Destroys the game object of the first root until none is left.
    void DestroyAllRoots();

    SceneLoadingState GetLoadingState() const { return m_LoadingState; }
    void SetLoadingState(SceneLoadingState state) { m_LoadingState = state; }

    // Never 0, never an object's id and never reused.
    int32_t GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    // Also names the scene after the path's file name without its extension.
    void SetPath(const core::string& path);
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    // The file whose object 1 is the scene's PreloadData.
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    void SetSharedAssetsPath(const core::string& path) { m_SharedAssetsPath = path; }
    // -1 for created scenes and scenes of asset bundles.
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    void SetBuildIndex(int32_t index) { m_BuildIndex = index; }

    // Takes one manager per slot, of exactly the slot's class, from the queue's first bucket;
    // an extra one is reported and ignored. Slots left empty get a default manager.
    void InstallLevelManagers(const AwakeFromLoadQueue& loaded);
    void CreateDefaultLevelManagers();
    // Puts the scene's managers into manager slots 24 to 27; an empty slot leaves its context slot.
    void ActivateLevelManagers();
    // The manager of a slot from 24 to 27, null when none or outside.
    Object* GetLevelManager(int slot) const;
    void DestroyLevelManagers();
    int32_t GetLevelManagerID(int index) const { return m_LevelManagers[index]; }

private:
    std::atomic<int32_t> m_RefCount;
    int32_t m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    int32_t m_BuildIndex = -1;
    SceneLoadingState m_LoadingState;
    int32_t m_LevelManagers[kLevelManagerCount] = {};
    SceneRootNode m_Roots;
};

// Marks the four level-manager ids reachable for an unused-asset collection (the collector is
// the marking functor the markUnusedAssetsRoots event passes).
void MarkSceneLevelManagersReachable(const Scene& scene, void* collector);

// What scene resolution reads of the build settings: the scene list and its level files.
class SceneBuildSettings
{
public:
    virtual ~SceneBuildSettings() = default;
    // Build index of a scene name or path, -1 when the build has no such scene.
    virtual int32_t FindBuildIndex(const core::string& nameOrPath) const = 0;
    virtual int32_t GetSceneCount() const = 0;
    virtual core::string GetScenePath(int32_t index) const = 0;
    // Empty outside [0, scene count).
    virtual core::string GetLevelName(int32_t index) const = 0;
};
// The scene list of the build; null until the global managers are loaded (no scene resolves).
void SetSceneBuildSettings(const SceneBuildSettings* settings);
const SceneBuildSettings* GetSceneBuildSettings();

class SceneManager
{
public:
    SceneManager();
    virtual ~SceneManager();

    virtual Scene* GetSceneByHandle(int32_t handle) const;
    // Moves the source's roots behind the destination's, then unloads the source when allowed.
    virtual void MergeScenes(Scene* source, Scene* destination);

    Scene* GetSceneByPath(const core::string& path) const;
    // Ignores ASCII case; a query without '/' is compared with the file part of a scene's name.
    Scene* GetSceneByName(const core::string& name) const;
    Scene* GetSceneByBuildIndex(int32_t index) const;
    // The scene a script names for unloading: by name without a '/', else by the path with
    // "Assets/" and ".nimbo" completed.
    Scene* GetSceneToUnloadByName(const core::string& nameOrPath) const;
    int GetSceneCount() const { return static_cast<int>(m_Scenes.size()); }
    Scene* GetSceneAt(int index) const { return m_Scenes[index]; }
    const dynamic_array<Scene*>& GetScenes() const { return m_Scenes; }
    int GetLoadedSceneCount() const;
    // Appends every scene that is not kNotLoaded.
    void GetScenesInUse(dynamic_array<Scene*>& out) const;

    // The active scene; when none is set, the top of the integrating stack; null when both are
    // empty.
    Scene* GetActiveScene() const;
    // False when the scene is not loaded or already active.
    bool SetActiveScene(Scene* scene);
    // A loaded scene with default level managers appended to the list; it does not become active.
    Scene* CreateScene();
    // CreateScene, made active. The player calls it before the first scene loads.
    Scene* CreateInitialScene();

    // Resolves the scene and starts its load; null with the reason logged when it does not resolve.
    LoadSceneOperation* LoadSceneAsync(const core::string& nameOrPath, int32_t buildIndex, bool additive,
                                       bool mustCompleteNextFrame);
    // The caller owns one reference to the operation.
    LoadSceneOperation* LoadSceneAsyncByFiles(const core::string& scenePath, const core::string& levelPath,
                                              const core::string& sharedAssetsPath, int32_t buildIndex,
                                              int32_t mode, bool mustCompleteNextFrame, Scene*& scene);
    // Loads and integrates the scene before returning it.
    Scene* LoadSceneByFilesBlocking(const core::string& scenePath, const core::string& levelPath,
                                    const core::string& sharedAssetsPath, int32_t buildIndex, int32_t mode);
    // Scenes of loaded streamed-scene bundles first, then the build settings.
    bool GetSceneFileNames(const core::string& nameOrPath, int32_t buildIndex, SceneFileNames& out) const;
    bool FindSceneInLoadedBundles(const core::string& nameOrPath, core::string& scenePath,
                                  core::string& levelPath) const;

    // Refuses (with a warning) to unload the last loaded scene, and silently a loading or
    // unloading one.
    bool CanUnloadScene(Scene* scene) const;
    bool UnloadScene(Scene* scene);
    UnloadSceneOperation* UnloadSceneAsync(Scene* scene);
    // The common steps of every unload; the scene stays in the list.
    void UnloadSceneInternal(Scene* scene);
    // Drops the list's reference and removes the entry, keeping the order of the others.
    void RemoveScene(Scene* scene);

    // Keeps a root game object (or a component's root game object) through single loads.
    bool DontDestroyOnLoad(Object* object);
    // The objects of the don't-destroy list that still resolve with everything they reach; ids
    // that do not resolve are dropped.
    void CollectDontDestroyOnLoadObjects(std::set<Object*>& out);
    // The player empties the list before the first scene.
    void ClearDontDestroyOnLoad() { m_DontDestroyOnLoad.clear(); }

    // Integration steps of a scene load.
    void PushIntegratingScene(Scene* scene) { m_IntegratingScenes.push_back(scene); }
    void PopIntegratingScene();
    // The scene whose objects are being integrated, or null.
    Scene* GetIntegratingScene() const;
    // The top of the integrating stack becomes loaded, leaves the loading list and the stack,
    // and becomes active when no scene is.
    void FinishIntegratingScene(Scene* scene);
    // Every loaded scene leaves the list; loading scenes stay. No scene is active afterwards.
    void UnloadAllLoadedScenes();
    // At quit: every loading scene is unloaded and removed.
    void AbortLoadingScenes();

    // A scene appended in the loading state with the loading list's reference, as
    // LoadSceneAsyncByFiles makes it, for operations built by hand.
    Scene* CreateLoadingScene();

private:
    void MakeActive(Scene* previous, Scene* scene);

    dynamic_array<Scene*> m_Scenes;
    dynamic_array<Scene*> m_LoadingScenes;
    Scene* m_ActiveScene;
    dynamic_array<Scene*> m_IntegratingScenes;
    dynamic_array<int32_t> m_DontDestroyOnLoad;
};

void CreateSceneManager();
void DestroySceneManager();
// Null outside the lifetime CreateSceneManager and DestroySceneManager give it.
SceneManager* GetSceneManager();
