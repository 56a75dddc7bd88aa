/*
 * Keeps the single pointer to the installed scene hooks and takes root transforms out of their
 * scene's circular list.
 */
#include "Runtime/Objects/Transform/SceneRoots.h"

#include "Runtime/Objects/Transform/Transform.h"

namespace
{
const SceneRootHooks* s_SceneRootHooks = nullptr;
} // namespace

const SceneRootHooks* GetSceneRootHooks()
{
    return s_SceneRootHooks;
}

void SetSceneRootHooks(const SceneRootHooks* hooks)
{
    s_SceneRootHooks = hooks;
}

void RemoveRootFromScene(Transform& t)
{
    SceneRootNode& node = t.GetSceneRootNodeInternal();
    if (node.IsInList())
    {
        // The list is circular, so both neighbours exist, even for the last transform.
        node.prev->next = node.next;
        node.next->prev = node.prev;
        node.next = nullptr;
        node.prev = nullptr;
    }
    t.SetSceneInternal(nullptr);
}
