#pragma once
// The open scenes, the active one and the root transforms each scene lists. This is the part
// the object model and the scene load operations need today: scene records with their root
// lists, files and level managers, the list of scenes, the active scene, the integrating stack,
// the don't-destroy list and the unload of all loaded scenes. Starting scene loads joins later. A root
// transform is in at most one scene's list; the list links live in the Transform. Main thread
// only, no lock.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <set>

#include <atomic>
#include <cstdint>

class AwakeFromLoadQueue;
class Object;
class Scene;
class Transform;

// The level-manager slots of the manager context a scene fills.
inline constexpr int kFirstLevelManagerSlot = 24;
inline constexpr int kLevelManagerCount = 4;

// Membership of a root transform in a scene's circular list; next and prev are null while the
// transform is in no list. The scene's own node is the list head (owner null).
struct SceneRootNode
{
    SceneRootNode* next = nullptr;
    SceneRootNode* prev = nullptr;
    Transform* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
};

enum SceneLoadingState : int32_t
{
    kNotLoaded = 0,
    kLoading = 1,
    kLoaded = 2,
    kUnloading = 3
};

class Scene
{
public:
    Scene();
    virtual ~Scene();
    // Destroys the record when the last reference goes.
    virtual void Release();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

    // Appends t to the roots and makes this its scene; nothing when t is already in a list.
    void AddRootTransform(Transform& t);
    static void RemoveRootTransform(Transform& t, bool unused);
    int GetRootCount() const;
    // The list head; roots follow from head.next in the order they joined.
    const SceneRootNode& GetRootsHead() const { return m_Roots; }

    SceneLoadingState GetLoadingState() const { return m_LoadingState; }
    void SetLoadingState(SceneLoadingState state) { m_LoadingState = state; }

    // Never 0 and never an object's id.
    int32_t GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    void SetPath(const core::string& path) { m_Path = path; }
    // The file whose object 1 is the scene's PreloadData.
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    void SetSharedAssetsPath(const core::string& path) { m_SharedAssetsPath = path; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    void SetBuildIndex(int32_t index) { m_BuildIndex = index; }

    // Takes the level managers among the queue's game managers, one per slot (0 when none).
    void InstallLevelManagers(const AwakeFromLoadQueue& loaded);
    // Puts the scene's level managers into manager slots 24 to 27.
    void ActivateLevelManagers();
    int32_t GetLevelManagerID(int index) const { return m_LevelManagers[index]; }

private:
    std::atomic<int32_t> m_RefCount;
    int32_t m_Handle;
    core::string m_Path;
    core::string m_SharedAssetsPath;
    int32_t m_BuildIndex = -1;
    SceneLoadingState m_LoadingState;
    int32_t m_LevelManagers[kLevelManagerCount] = {};
    SceneRootNode m_Roots;
};

// Unlinks t from the root list it is in, if any, and clears its scene in every case.
void RemoveRootFromScene(Transform& t);

class SceneManager
{
public:
    SceneManager();
    virtual ~SceneManager();

    // The active scene; when none is set, the top of the integrating stack; null when both are
    // empty.
    Scene* GetActiveScene() const;
    // False when the scene is not loaded or already active.
    bool SetActiveScene(Scene* scene);
    // A loaded scene appended to the list; it does not become active.
    Scene* CreateScene();
    // Drops the list's reference and removes the entry, keeping the order of the others. The
    // scene's roots leave its list first.
    void RemoveScene(Scene* scene);

    int GetSceneCount() const { return static_cast<int>(m_Scenes.size()); }
    Scene* GetSceneAt(int index) const { return m_Scenes[index]; }
    const dynamic_array<Scene*>& GetScenes() const { return m_Scenes; }

    void PushIntegratingScene(Scene* scene) { m_IntegratingScenes.push_back(scene); }
    void PopIntegratingScene();

    Scene* GetSceneByHandle(int32_t handle) const;
    // A scene being loaded: appended to the list in the loading state; the loading list holds a
    // further reference until FinishIntegratingScene.
    Scene* CreateLoadingScene();
    // The top of the integrating stack becomes loaded, leaves the loading list and the stack,
    // and becomes active when no scene is.
    void FinishIntegratingScene(Scene* scene);
    // Every loaded scene leaves the list; loading scenes stay. No scene is active afterwards.
    void UnloadAllLoadedScenes();

    void AddDontDestroyOnLoad(int32_t gameObjectID) { m_DontDestroyOnLoad.push_back(gameObjectID); }
    // The objects of the don't-destroy list that still resolve; ids that do not are dropped.
    void CollectDontDestroyOnLoadObjects(std::set<Object*>& out);

private:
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
