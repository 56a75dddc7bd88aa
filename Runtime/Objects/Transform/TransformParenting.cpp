// Reparenting, sibling order, detaching before destruction, scene root lists and lookup by
// name and path. Reparenting inside one hierarchy only relinks chains and counts; moving into
// another hierarchy copies the subtree's entries into free indices there.
#include "Runtime/Objects/Transform/Transform.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformSpace.h"

#include <algorithm>
#include <cstring>

namespace
{
// Compared after the counter is raised, so 2000 nested calls are allowed and the 2001st gives
// null.
constexpr int kMaxFindDepth = 2000;
constexpr uint32_t kParentingActivationInProgress =
    GameObject::kActivatingChildren | GameObject::kActivatingComponents | GameObject::kDeactivatingChildren |
    GameObject::kDeactivatingComponents;

// Kept as a plain pointer without a copy, so the hooks must outlive their use here. While it is
// null, rect transforms are moved like plain ones.
const RectTransformReparentHooks* s_RectHooks = nullptr;
// Shared by every path lookup, nested or not; back to 0 after each outermost call.
int s_FindDepth = 0;

// Find leaves through many returns, some of them after nested calls. Tying the counter to a scope
// object lowers it on each one.
struct FindDepthScope
{
    FindDepthScope() { ++s_FindDepth; }
    ~FindDepthScope() { --s_FindDepth; }
};

// Without a dispatch the mask is 0, so the copies and marks that use it set no bits.
uint32_t InterestMask(uint32_t interest)
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return dispatch != nullptr ? dispatch->GetInterestMask(interest) : 0u;
}

void Offer(TransformHierarchy& h)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(h);
}

// Accepts null so that SetParent can pass both the old and the new parent without checking which
// of them exists.
void SendToGameObject(Transform* t, const MessageIdentifier& message)
{
    if (t == nullptr)
        return;
    if (GameObject* go = t->GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(message, data);
    }
}

bool ActivationInProgress(const Transform* t)
{
    const GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr && (go->GetActivationState() & kParentingActivationInProgress) != 0;
}

bool BeingDestroyed(const Transform* t)
{
    const GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr && go->IsDestroying();
}

void EraseFirst(dynamic_array<Transform*>& children, const Transform* t)
{
    auto it = std::find(children.begin(), children.end(), t);
    if (it != children.end())
        children.erase(it);
}

// Byte compare against the component in place; the name must end where the component does.
bool NameEquals(const char* name, const char* component, size_t length)
{
    // The order of the two tests matters. A name shorter than the component already differs at its
    // terminator, so name[length] is not read past the end. For the component "a", the name "ab"
    // passes the first test and fails the second.
    return std::strncmp(name, component, length) == 0 && name[length] == '\0';
}
} // namespace

void SetRectTransformReparentHooks(const RectTransformReparentHooks* hooks)
{
    s_RectHooks = hooks;
}

const RectTransformReparentHooks* GetRectTransformReparentHooks()
{
    return s_RectHooks;
}

// Works in phases whose order matters: refuse, tell the subtree, secure memory, record the world
// pose, change the links, move the array entries, mark changes, restore the pose, then notify. A
// false result means that no link was changed. With kRelinkOnly just the links and the scene root
// list change, with no messages and no array work.
bool Transform::SetParent(Transform* n, int options)
{
    Transform* p = m_Father;
    // Comes before the refusals, so naming the current parent succeeds even while one of the
    // objects is being destroyed.
    if (n == p)
        return true;
    if (BeingDestroyed(this) || BeingDestroyed(n))
        return false;
    if (ActivationInProgress(p) || ActivationInProgress(n))
    {
        ReportLogMessage("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0,
                         __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    // IsChildOf counts a transform as its own child, so this refuses both a move under a
    // descendant and a move under itself.
    if (n != nullptr && IsChildOf(n, this))
        return false;

    bool relinkOnly = (options & kRelinkOnly) != 0;
    if (!relinkOnly)
    {
        EnsureHierarchy(this);
        if (n != nullptr)
            EnsureHierarchy(n);
        // Without hierarchies (no links installed) there is nothing to move; the links alone
        // change and the first AwakeFromLoad builds from them.
        relinkOnly = m_Hierarchy == nullptr || (n != nullptr && n->m_Hierarchy == nullptr);
    }

    if (!relinkOnly)
    {
        MessageData data;
        SendMessageToSubtree(kOnBeforeTransformParentChanged, data);
    }

    // Room for the subtree is secured after the receivers ran (they may have changed it) and
    // before the first link changes, so running out of memory leaves the tree as it was.
    const uint32_t c = relinkOnly ? 0u : m_Hierarchy->deepChildCounts[m_Index];
    TransformHierarchy* detached = nullptr;
    // A transform without a parent heads its own hierarchy, and the new parent is not below it, so
    // the two hierarchies must differ. Moves inside one hierarchy reuse their entries and need no
    // room.
    if (!relinkOnly && n != nullptr && (p == nullptr || p->m_Hierarchy != n->m_Hierarchy))
    {
        // Growing can replace the new parent's block, so the reference is taken afterwards.
        // Success is judged by the room found: capacity 10 with 7 in use leaves 3, too few for a
        // subtree of 4.
        EnsureHierarchyCapacity(n, c);
        const TransformHierarchy& nh = *n->m_Hierarchy;
        if (nh.capacity - nh.deepChildCounts[0] < c)
            return false;
    }
    if (!relinkOnly && p != nullptr && n == nullptr)
    {
        detached = AllocateTransformHierarchy(c);
        if (detached == nullptr)
            return false;
    }

    const bool keepWorld = !relinkOnly && (options & kWorldPositionStays) != 0;
    Vector3f worldPosition(0, 0, 0);
    Quaternionf worldRotation(0, 0, 0, 1);
    Matrix3x3f worldScale;
    RectTransformReparentState rect{};
    const bool isRect = GetTypeRecord() == TypeOf<RectTransform>() && s_RectHooks != nullptr;
    // The pose depends on the old ancestors, so it has to be read before the links and entries
    // change.
    if (keepWorld)
    {
        CalculateGlobalPositionAndRotation(*m_Hierarchy, m_Index, worldPosition, worldRotation);
        worldScale = CalculateWorldScaleMatrix(*m_Hierarchy, m_Index, worldRotation);
        if (isRect)
            s_RectHooks->record(*this, rect);
    }

    if (p != nullptr)
        EraseFirst(p->m_Children, this);
    int32_t after = -1;
    if (n != nullptr)
    {
        // Must run between the erase and the push. The new parent may be an ancestor of the old
        // one, so with this transform still linked on either side the walk could end inside the
        // very subtree being moved.
        if (!relinkOnly)
            after = n->GetLastDescendantIndex();
        n->m_Children.push_back(this);
    }
    m_Father = n;

    if (!relinkOnly)
    {
        const uint32_t m8 = InterestMask(kInterestParent);
        const int delta = static_cast<int>(c);
        // Rebinding gives this transform a new hierarchy and index, while the clean-up of the old
        // entries still needs the former ones.
        TransformHierarchy* old = m_Hierarchy;
        const int32_t index = m_Index;
        if (p == nullptr)
        {
            // A root's hierarchy holds nothing but the moving subtree, so no unlinking is needed.
            // The old block is the source of the copy and is freed last.
            TransformHierarchy& nh = *n->m_Hierarchy;
            int32_t first = -1, last = -1;
            TransformHierarchy::CopySubtreeToFreeIndices(*old, index, nh, first, last, m8, false);
            nh.LinkChainAfter(after, first, last);
            nh.AddToDeepChildCounts(n->m_Index, delta);
            nh.RebindSubtree(first);
            DestroyTransformHierarchy(old);
        }
        else if (n == nullptr)
        {
            const int32_t last = GetLastDescendantIndex();
            TransformHierarchy::CopySubtreeToNewHierarchy(*old, index, *detached, m8, false);
            // The segment leaves the used chain before it joins the free chain, since both run
            // through the same next indices. The top entry of the new block is index 0, where
            // rebinding starts.
            old->UnlinkChain(index, last);
            old->ReleaseChain(index, last);
            old->AddToDeepChildCounts(p->m_Index, -delta);
            detached->RebindSubtree(0);
        }
        else if (p->m_Hierarchy == n->m_Hierarchy)
        {
            // The entries keep their indices and only the chain position changes. Shared ancestors
            // lose the count and get it back: moving 2 entries under a root of 8 gives 6, then 8
            // again.
            const int32_t last = GetLastDescendantIndex();
            old->UnlinkChain(index, last);
            old->AddToDeepChildCounts(p->m_Index, -delta);
            old->LinkChainAfter(after, index, last);
            old->AddToDeepChildCounts(n->m_Index, delta);
            old->RebindSubtree(index);
        }
        else
        {
            TransformHierarchy& nh = *n->m_Hierarchy;
            const int32_t last = GetLastDescendantIndex();
            int32_t first = -1, copiedLast = -1;
            // The copy reads the old entries, so it comes before they are released. Rebinding
            // comes last, once the new chain and counts are in place.
            TransformHierarchy::CopySubtreeToFreeIndices(*old, index, nh, first, copiedLast, m8, false);
            old->UnlinkChain(index, last);
            old->AddToDeepChildCounts(p->m_Index, -delta);
            old->ReleaseChain(index, last);
            nh.LinkChainAfter(after, first, copiedLast);
            nh.AddToDeepChildCounts(n->m_Index, delta);
            nh.RebindSubtree(first);
        }

        const uint32_t m16 = InterestMask(kInterestChildren);
        if (p != nullptr)
        {
            // The old parent may sit in another hierarchy, so that one is offered separately. The
            // new parent now shares this transform's hierarchy, which OfferToDispatch covers
            // further down.
            p->m_Hierarchy->MarkAncestorsChanged(p->m_Index, m16);
            Offer(*p->m_Hierarchy);
        }
        if (n != nullptr)
            n->m_Hierarchy->MarkAncestorsChanged(n->m_Index, m16);
        m_Hierarchy->MarkSubtreeChanged(m_Index, m_Hierarchy->positionInterest |
                                                     m_Hierarchy->rotationInterest |
                                                     m_Hierarchy->scaleInterest);
        if (keepWorld)
        {
            // Solved against the new ancestors, which is why it follows the rebinding.
            SetWorldPoseKeepingInHierarchy(*m_Hierarchy, m_Index, worldPosition, worldRotation, worldScale);
            if (isRect)
                s_RectHooks->restore(*this, rect);
        }
        OfferToDispatch();
        NotifyHierarchyChanged(kParentChanged | kScaleChangedFlags);
        SendToGameObject(p, kOnTransformChildrenChanged);
        SendToGameObject(n, kOnTransformChildrenChanged);
    }

    // The old and new parent differ, so a missing old parent means a root has just become a child
    // and must leave the root list. In the opposite case the new root joins the old parent's
    // scene, or the active scene if there is none. Persistent transforms are not listed.
    if (p == nullptr)
        RemoveRootFromScene(*this);
    else if (n == nullptr)
    {
        const SceneRootHooks* scenes = GetSceneRootHooks();
        Scene* scene = p->GetScene();
        if (scene == nullptr && scenes != nullptr)
            scene = scenes->getActiveScene();
        if (scene != nullptr && scenes != nullptr && IsSceneRootCandidate())
            scenes->addRootTransform(*scene, *this);
    }
    return true;
}

// A parent change takes precedence: with both flags set, the father gets no children message from
// here, and SetParent sends those itself. The hierarchy is tested again after the activation
// refresh, which can run component code.
void Transform::NotifyHierarchyChanged(int flags)
{
    if (m_Hierarchy != nullptr)
        SendTransformChanged(*m_Hierarchy, m_Index, flags);
    if ((flags & kParentChanged) != 0)
    {
        if (GameObject* go = GetGameObjectPtr())
            go->RefreshActivation();
        if (m_Hierarchy != nullptr)
        {
            MessageData data;
            SendMessageToSubtree(kOnTransformParentChanged, data);
        }
    }
    else if ((flags & kSiblingOrderChanged) != 0)
        SendToGameObject(m_Father, kOnTransformChildrenChanged);
}

void Transform::SetSiblingIndex(uint32_t index, bool notify)
{
    Transform* p = m_Father;
    if (p == nullptr)
        return;
    dynamic_array<Transform*>& siblings = p->m_Children;
    const uint32_t count = static_cast<uint32_t>(siblings.size());
    if (index < count && siblings[index] == this)
        return;
    // The target is a position in the list after removal, so the highest one is count - 1. With
    // three siblings, 0xFFFFFFFF becomes 2.
    index = count == 0 ? 0 : std::min(index, count - 1);
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end())
        return;
    siblings.erase(it);
    siblings.insert(siblings.begin() + index, this);

    if (m_Hierarchy == nullptr)
        return;
    TransformHierarchy& h = *m_Hierarchy;
    // The segment goes right after the new previous sibling's whole subtree, or after the parent
    // when it comes first. Take parent 0, a first child 1 with its own child 2, then 3 and 4:
    // moving the first child to the end gives 0, 3, 4, 1, 2. The parent stays the same, so counts
    // do not change.
    const int32_t after = index == 0 ? p->m_Index : siblings[index - 1]->GetLastDescendantIndex();
    const int32_t last = GetLastDescendantIndex();
    h.UnlinkChain(m_Index, last);
    h.LinkChainAfter(after, m_Index, last);
    if (notify)
    {
        h.MarkAncestorsChanged(p->m_Index, InterestMask(kInterestChildren));
        OfferToDispatch();
        SendTransformChanged(h, m_Index, kSiblingOrderChanged);
        SendToGameObject(p, kOnTransformChildrenChanged);
    }
}

// A root answers 0. A transform already erased from its father's list gets the list size, one past
// the last position.
int Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    const dynamic_array<Transform*>& siblings = m_Father->m_Children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// Mode 1 also gives the subtree's entries back; other modes only drop the entry in the father's
// child list. The father, hierarchy and index fields are left as they were, so after a release
// they no longer describe a live entry.
void Transform::RemoveFromParent(int mode)
{
    Transform* p = m_Father;
    if (p == nullptr)
        return;
    EraseFirst(p->m_Children, this);
    if (mode != 1 || m_Hierarchy == nullptr)
        return;
    TransformHierarchy& h = *m_Hierarchy;
    const int delta = static_cast<int>(h.deepChildCounts[m_Index]);
    const int32_t last = GetLastDescendantIndex();
    h.UnlinkChain(m_Index, last);
    h.ReleaseChain(m_Index, last);
    h.AddToDeepChildCounts(p->m_Index, -delta);
    h.MarkAncestorsChanged(p->m_Index, InterestMask(kInterestChildren));
    Offer(h);
    SendToGameObject(p, kOnTransformChildrenChanged);
}

Transform* Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return t;
}

bool Transform::IsChildOf(const Transform* t, const Transform* candidate)
{
    for (; t != nullptr; t = t->m_Father)
        if (t == candidate)
            return true;
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

// Only roots are linked into a scene, so a child climbs to its root and answers with that root's
// scene.
Scene* Transform::GetScene() const
{
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    const Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root->m_Scene;
}

bool Transform::IsSceneRootCandidate() const
{
    return m_Father == nullptr && !IsPersistent();
}

// A missing child gives the end of the child list, not null, so compare before reading through the
// result.
Transform* const* Transform::FindChild(const Transform* child) const
{
    return std::find(m_Children.begin(), m_Children.end(), child);
}

// Follows the last child down to a leaf. As the chain is in pre-order, that leaf closes the
// segment starting at m_Index. It reads the child lists and not the chain, so the two must agree
// when a segment is cut.
int32_t Transform::GetLastDescendantIndex() const
{
    const Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return t->m_Index;
}

// Handles one path component per call and recurses for the rest. An empty path gives the start
// itself, which is why "b/" finds "b". A rest that begins with '/', as in "a//b", restarts at the
// roots.
Transform* Transform::Find(Transform* start, const char* path, bool onlyActive)
{
    FindDepthScope scope;
    if (s_FindDepth > kMaxFindDepth || path == nullptr)
        return nullptr;
    if (*path == '\0')
        return start;
    if (*path == '/')
        return FindTransformByRootPath(path);
    if (start == nullptr)
        return nullptr;

    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    // Just the exact two dots mean the father, so "..x" is an ordinary name.
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        if (start->m_Father == nullptr || slash == nullptr)
            return start->m_Father;
        return Find(start->m_Father, slash + 1, onlyActive);
    }
    for (Transform* child : start->m_Children)
    {
        if (onlyActive)
        {
            const GameObject* go = child->GetGameObjectPtr();
            if (go == nullptr || !go->IsActive())
                continue;
        }
        if (!NameEquals(child->GetName(), path, length))
            continue;
        if (slash == nullptr)
            return child;
        // A failed descent moves on to the next sibling, so "a/c" is found under a second "a" when
        // the first has no "c". The active filter is dropped here and covers one level of
        // children.
        if (Transform* found = Find(child, slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* FindTransformByRootPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool fromRoot = *path == '/';
    if (fromRoot)
        ++path;
    GameObjectManager* manager = GetGameObjectManager();
    if (*path == '\0' || manager == nullptr)
        return nullptr;
    GameObjectListNode* lists[] = {&manager->taggedNodes, &manager->activeNodes};
    // The lists are circular with the head as a sentinel. Tagged objects are tried before the
    // other active ones, so they win when names are equal.
    for (GameObjectListNode* head : lists)
        for (GameObjectListNode* node = head->next; node != head; node = node->next)
        {
            const char* name = node->owner->GetName();
            const size_t length = std::strlen(name);
            // The whole leading component: "Foo" must not answer "FooBar/Child".
            if (std::strncmp(path, name, length) != 0 || (path[length] != '\0' && path[length] != '/'))
                continue;
            Transform* t = static_cast<Transform*>(node->owner->FindTransform());
            if (t == nullptr || (fromRoot && t->GetParent() != nullptr))
                continue;
            const char* rest = path + length;
            if (*rest == '/')
                ++rest;
            if (*rest == '\0')
                return t;
            if (Transform* found = Transform::Find(t, rest, true))
                return found;
        }
    return nullptr;
}

// Searches depth first, starting with this transform and including inactive ones. The first match
// wins.
Transform* Transform::FindDescendantByName(const char* name)
{
    if (std::strcmp(GetName(), name) == 0)
        return this;
    for (Transform* child : m_Children)
        if (Transform* found = child->FindDescendantByName(name))
            return found;
    return nullptr;
}

// The stop transform is left out of the path. If it is not an ancestor the path starts at the
// root, and a null start gives an empty string.
core::string Transform::CalculateTransformPath(const Transform* t, const Transform* stop)
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (; t != nullptr && t != stop; t = t->m_Father)
        chain.push_back(t);
    core::string path;
    for (size_t i = chain.size(); i-- > 0;)
        AppendPathComponent(path, chain[i]->GetName());
    return path;
}

void AppendPathComponent(core::string& s, const char* c)
{
    if (s.empty())
        s = c;
    else
    {
        s += '/';
        s += c;
    }
}

// The new transforms must already be in h.transforms for the whole chain, since fathers and
// children are looked up there. Sources are indexed like the new hierarchy, while the map turns a
// source child's index into the new one. Child order is kept.
void Transform::RebuildLinksFromHierarchy(TransformHierarchy& h, Transform* const* sources,
                                          const int32_t* map, int32_t first)
{
    for (int32_t i = first; i != -1; i = h.nextIndices[i])
    {
        Transform* t = h.transforms[i];
        t->m_Hierarchy = &h;
        t->m_Index = i;
        const int32_t parent = h.parentIndices[i];
        t->m_Father = parent == -1 ? nullptr : h.transforms[parent];
        const dynamic_array<Transform*>& sourceChildren = sources[i]->m_Children;
        t->m_Children.resize_uninitialized(sourceChildren.size());
        for (size_t k = 0; k < sourceChildren.size(); ++k)
            t->m_Children[k] = h.transforms[map[sourceChildren[k]->m_Index]];
    }
}
