#pragma once
// The open scenes, the active one and the root transforms each scene lists. This is the part
// the object model needs today: scene records with their root lists, the list of scenes, the
// active scene and the integrating stack. Loading and unloading scenes join later. A root
// transform is in at most one scene's list; the list links live in the Transform. Main thread
// only, no lock.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <atomic>
#include <cstdint>

class Scene;
class Transform;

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

private:
    std::atomic<int32_t> m_RefCount;
    SceneLoadingState m_LoadingState;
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

private:
    dynamic_array<Scene*> m_Scenes;
    Scene* m_ActiveScene;
    dynamic_array<Scene*> m_IntegratingScenes;
};

void CreateSceneManager();
void DestroySceneManager();
// Null outside the lifetime CreateSceneManager and DestroySceneManager give it.
SceneManager* GetSceneManager();
