#pragma once
// A root transform's membership in a scene's root list, and what the transforms ask of the
// scene manager. The scene manager belongs to the loader, above the object model: it installs
// its hooks while it exists, and until then transforms join no scene.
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

// Unlinks t from the root list it is in, if any, and clears its scene in every case.
void RemoveRootFromScene(Transform& t);

struct SceneRootHooks
{
    Scene* (*getActiveScene)();
    // The scene whose load is being integrated, or null.
    Scene* (*getIntegratingScene)();
    void (*addRootTransform)(Scene& scene, Transform& t);
};

// Null while no scene manager exists.
const SceneRootHooks* GetSceneRootHooks();
void SetSceneRootHooks(const SceneRootHooks* hooks);
