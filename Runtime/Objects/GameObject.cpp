/*
 * Implements game objects: their component list, message delivery, activity in the hierarchy and
 * the rule of one transform per object. Components are held as pairs of type index and pointer, so
 * lookups by type are plain number comparisons. Activity is cached; PropagateActivation refreshes
 * it down the tree, queues components to wake or deactivates them, and moves the object in or out
 * of the shared manager's lists. Tag searches walk the list of tagged active objects.
 * InitializeClass must run before objects can be listed; without the manager, membership updates
 * and searches quietly do nothing.
 */
#include "Runtime/Objects/GameObject.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <new>

namespace
{
// Null before InitializeClass and again after CleanupClass, so users of GetGameObjectManager check
// for it.
GameObjectManager* s_GameObjectManager = nullptr;

void LogWithContext(const core::string& message, int32_t mode, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, GetInstanceIDSafe(context), 0, 0);
}

// Gives null both for an object without a transform and for one whose transform is a root, so
// callers treat the two alike.
const Transform* ParentTransformOf(const GameObject& go)
{
    const Transform* transform = static_cast<const Transform*>(go.FindTransform());
    return transform != nullptr ? transform->GetParent() : nullptr;
}

void InitList(GameObjectListNode& head)
{
    // An empty list is a head that points at itself, so inserting and walking need no special case
    // for the ends.
    head.prev = &head;
    head.next = &head;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Game-object manager

void GameObjectListNode::RemoveFromList()
{
    // A node outside a list is left alone, which lets callers remove without asking first.
    if (!IsInList())
        return;
    prev->next = next;
    next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

// The list is circular, so inserting before the head appends at the tail: A, B becomes A, B, this.
// The node must not be passed as its own position, since its links are cleared first.
void GameObjectListNode::InsertBefore(GameObjectListNode& position)
{
    // Leaving the old list first keeps a node in at most one list and its former neighbours
    // joined.
    RemoveFromList();
    prev = position.prev;
    next = &position;
    position.prev->next = this;
    position.prev = this;
}

GameObjectManager::GameObjectManager()
{
    InitList(taggedNodes);
    InitList(activeNodes);
}

GameObjectManager* GetGameObjectManager()
{
    return s_GameObjectManager;
}

void GameObject::InitializeClass()
{
    // A repeated call keeps the existing manager and the objects listed in it.
    if (s_GameObjectManager != nullptr)
        return;
    void* memory = AllocateWithLabel(sizeof(GameObjectManager), kMemBaseObject, kDefaultMemoryAlignment,
                                     __FILE__, __LINE__);
    // Built in place on labelled memory, so CleanupClass calls the destructor and FreeWithLabel
    // itself, with the same label.
    s_GameObjectManager = new (memory) GameObjectManager();
}

void GameObject::CleanupClass()
{
    if (s_GameObjectManager == nullptr)
        return;
    // Members keep their nodes: unlink them so that none points into freed memory.
    for (GameObjectListNode* head : {&s_GameObjectManager->taggedNodes, &s_GameObjectManager->activeNodes})
        while (head->next != head)
            head->next->RemoveFromList();
    s_GameObjectManager->~GameObjectManager();
    FreeWithLabel(s_GameObjectManager, kMemBaseObject);
    s_GameObjectManager = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Component

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
}

// The name belongs to the game object, so this renames it for its other components as well.
// Without an owner the call does nothing.
void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

// The default for component classes that have no enabled state: the argument is ignored and a
// warning names the class.
void Component::SetEnabled(bool)
{
    LogWithContext(
        Format("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on "
               "this class.",
               GetClassName()),
        kLogModeWarning, this);
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}

namespace
{
void LogUnlistedComponent(const Component& component, GameObject& owner)
{
    LogWithContext(
        Format("CheckConsistency: GameObject does not reference component %s. Fixing.", component.GetClassName()),
        kLogModeError, &owner);
}
} // namespace

// Repairs a one-sided link, where the component points at an owner whose list lacks it. Going
// through AttachComponent also sets the hide flags, refreshes the component flags and wakes the
// component.
void Component::CheckConsistency()
{
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return;
    LogUnlistedComponent(*this, *m_GameObject);
    m_GameObject->AttachComponent(*this);
}

// Makes the same test as CheckConsistency but restores just the list entry and the owner link,
// without flags or wake-up. True means that a repair was made.
bool Component::ReattachToUnlistingOwner()
{
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return false;
    LogUnlistedComponent(*this, *m_GameObject);
    m_GameObject->AttachComponentSilently(*this);
    return true;
}

// Finds the callback through the component's own type index and delivers to this component alone;
// a class without a callback for the message is passed over without an error.
void SendMessageToComponent(Component& component, const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    const uint32_t typeIndex = component.GetTypeRecord()->runtimeTypeIndex;
    if (handler.HasMessageCallback(message.messageID, typeIndex))
        MessageHandler::HandleMessage(handler.GetClassTable(typeIndex), &component, message.messageID, data);
}

// ---------------------------------------------------------------------------------------------
// GameObject

GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label), m_Layer(0), m_Tag(0), m_IsActive(false),
      m_ActiveCache(kActiveCacheNotComputed), m_ActivationState(0), m_ComponentFlags(0)
{
    // The tag searches walk the nodes and need this link to get back to the object.
    m_ActiveGONode.owner = this;
}

GameObject::~GameObject()
{
    // Without this the neighbouring nodes would keep pointers into freed memory.
    m_ActiveGONode.RemoveFromList();
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode)
{
    // Component flags and list membership are derived from other fields, so both are worked out
    // again after a load.
    UpdateComponentFlags();
    UpdateActiveListMembership();
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.assign(name != nullptr ? name : "", GetMemoryLabel());
}

// Passes the flags on so that the components match their object; AttachComponent does the same for
// one that joins later.
void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            pair.component->SetHideFlags(flags);
}

// A type and its descendants have consecutive indices, so one unsigned comparison tests both ends
// of the range. With a base index of 40 and a count of 3, indices 40 to 42 match, while 39 wraps
// to a huge number and fails. The first match in list order is returned.
Component* GameObject::QueryComponentByType(const TypeRecord& type) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.typeIndex - type.runtimeTypeIndex < type.descendantCount)
            return pair.component;
    return nullptr;
}

// Descendants do not match here: asking for Transform does not find a RectTransform.
Component* GameObject::QueryComponentExactType(const TypeRecord& type) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.typeIndex == type.runtimeTypeIndex)
            return pair.component;
    return nullptr;
}

// An unknown type id gives 0; otherwise each comparison adds 0 or 1.
int GameObject::CountDerivedComponents(int32_t persistentTypeID) const
{
    const TypeRecord* type = FindTypeByPersistentID(persistentTypeID);
    if (type == nullptr)
        return 0;
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        count += pair.typeIndex - type->runtimeTypeIndex < type->descendantCount;
    return count;
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    return -1;
}

// Also finds a RectTransform, whose index lies in Transform's range.
Component* GameObject::FindTransform() const
{
    return QueryComponentByType(*TypeOf<Transform>());
}

// Appends without clearing out, so results of several calls can be gathered. An unknown type id
// adds nothing.
void GameObject::FindComponentsDerivedFrom(int32_t persistentTypeID, dynamic_array<Component*>& out) const
{
    const TypeRecord* type = FindTypeByPersistentID(persistentTypeID);
    if (type == nullptr)
        return;
    for (const ComponentPair& pair : m_Component)
        if (pair.typeIndex - type->runtimeTypeIndex < type->descendantCount)
            out.push_back(pair.component);
}

void GameObject::AttachComponentSilently(Component& component)
{
    // Grows from 0 to 1, 2, 4 and so on, so an object with a single component reserves room for
    // just one.
    if (m_Component.size() == m_Component.capacity())
        m_Component.reserve(m_Component.capacity() == 0 ? 1 : m_Component.capacity() * 2);
    // The type index is stored beside the pointer so that lookups need not touch the component.
    m_Component.push_back({component.GetTypeRecord()->runtimeTypeIndex, &component});
    component.SetGameObjectInternal(this);
}

// The list entry, owner, hide flags and component flags are all in place before AwakeFromLoad, so
// the component wakes fully attached. The awake mode tells it whether its object is active.
void GameObject::AttachComponent(Component& component)
{
    AttachComponentSilently(component);
    component.SetHideFlags(GetHideFlags());
    UpdateComponentFlags();
    component.AwakeFromLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
}

// Detaches the component without deleting it; that is left to the caller. An index out of range is
// ignored, including the -1 that GetComponentIndex gives for a component not found.
void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || index >= GetComponentCount())
        return;
    Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    MessageData data;
    // The component is already off the list, so it does not receive the message itself, but the
    // remaining ones can read it from the data.
    data.SetData(component, TypeOf<Component>());
    SendMessageAny(kOnDidRemoveComponent, data);
    UpdateComponentFlags();
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    // Receivers may add or remove components: the count is read again after every delivery.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // Taken by value: a receiver that adds a component can make the list reallocate, which
        // would leave a reference dangling.
        const ComponentPair pair = m_Component[i];
        if (pair.component != nullptr && handler.HasMessageCallback(message.messageID, pair.typeIndex))
            MessageHandler::HandleMessage(handler.GetClassTable(pair.typeIndex), pair.component,
                                          message.messageID, data);
    }
}

// Having a callback is not enough: the handler is also asked whether this particular component can
// take the message. The first that can settles the answer.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = GetMessageHandler();
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr && handler.HasMessageCallback(message.messageID, pair.typeIndex) &&
            handler.CanHandleMessage(pair.component, pair.typeIndex, message.messageID))
            return true;
    return false;
}

void GameObject::SetLayer(int layer)
{
    // The unsigned cast rejects negative numbers in the same test: -1 becomes 4294967295. A
    // rejected layer leaves the old one in place and sends no message.
    if (static_cast<uint32_t>(layer) > 31)
    {
        LogWithContext("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                       kLogModeError, this);
        return;
    }
    m_Layer = static_cast<uint32_t>(layer);
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // A change between zero and non-zero moves the object to the other list, so membership is
    // updated before the message lets receivers search by tag.
    UpdateActiveListMembership();
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

void GameObject::RecomputeComponentFlags()
{
    uint32_t flags = 0;
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            flags |= pair.component->GetComponentFlags();
    m_ComponentFlags = flags;
}

// Works the flags out again and tells the components, but just when the result differs from
// before.
void GameObject::UpdateComponentFlags()
{
    const uint32_t old = m_ComponentFlags;
    // Cleared ahead of the early return, so an object being destroyed ends up with no flags and
    // notifies nobody.
    m_ComponentFlags = 0;
    if (IsDestroying())
        return;
    RecomputeComponentFlags();
    if (m_ComponentFlags == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->OnComponentFlagsChanged(m_ComponentFlags);
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are told, so code they call already finds the object marked.
    // PropagateActivation carries this bit through its passes.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->WillDestroyComponent();
}

// Active means switched on, not persistent and below an active parent. An object that is on under
// a parent that is off gives 0. The answer is cached, and asking the parent fills its cache too,
// so a change to m_IsActive alone does not show until PropagateActivation resets the cache.
bool GameObject::IsActive() const
{
    if (m_ActiveCache != kActiveCacheNotComputed)
        return m_ActiveCache != 0;
    // Assets and prefabs are never active in a hierarchy.
    m_ActiveCache = m_IsActive && !IsPersistent() ? 1 : 0;
    if (m_ActiveCache != 0)
        if (const Transform* parent = ParentTransformOf(*this))
            if (const GameObject* go = parent->GetGameObjectPtr())
                m_ActiveCache = go->IsActive() ? 1 : 0;
    return m_ActiveCache != 0;
}

// Follows the objects' own switches up to the root and neither reads nor writes the cache. It does
// not ask IsPersistent, so a prefab that is switched on can be true here and false in IsActive.
bool GameObject::IsActiveUncached() const
{
    if (!m_IsActive)
        return false;
    const Transform* parent = ParentTransformOf(*this);
    const GameObject* go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    return go == nullptr || go->IsActiveUncached();
}

void GameObject::UpdateActiveListMembership()
{
    // Taken out first in any case, since the tag or the activity may have changed and an inactive
    // object belongs in neither list.
    m_ActiveGONode.RemoveFromList();
    GameObjectManager* manager = GetGameObjectManager();
    if (manager == nullptr || !IsActive())
        return;
    m_ActiveGONode.InsertBefore(m_Tag != 0 ? manager->taggedNodes : manager->activeNodes);
}

// Children are handled before the object's own components. Those that become active are put in the
// queue and wake when the caller runs it, while those that become inactive are deactivated at
// once.
void GameObject::PropagateActivation(int operation, AwakeFromLoadQueue& queue)
{
    // Refuses a nested pass over the same object, for example when a component being deactivated
    // switches its object on again.
    if (m_ActivationState &
        (kActivatingChildren | kActivatingComponents | kDeactivatingChildren | kDeactivatingComponents))
    {
        LogWithContext("GameObject is already being activated or deactivated.", kLogModeError, this);
        return;
    }
    // With no cached value there is nothing to compare with, so a first computation counts as a
    // change whichever way it turns out.
    bool changed = true;
    if (m_ActiveCache == kActiveCacheNotComputed)
        IsActive();
    else
    {
        const uint8_t old = m_ActiveCache;
        m_ActiveCache = kActiveCacheNotComputed;
        changed = (IsActive() ? 1 : 0) != old;
    }
    // Settled before the children are visited, because their own IsActive reads this object's
    // cache.
    const bool nowActive = IsActive();
    // The being-destroyed bit outlives every pass: destruction deactivates through here.
    const uint32_t destroying = m_ActivationState & kBeingDestroyed;
    m_ActivationState = destroying | (nowActive ? kActivatingChildren : kDeactivatingChildren);
    // Every descendant's cache is recomputed, whether or not this object changed.
    if (Transform* transform = static_cast<Transform*>(FindTransform()))
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->PropagateActivation(operation, queue);

    // Skipped when the result is the same as before: switching an object on below an inactive
    // parent goes from 0 to 0, and its components hear nothing.
    if (changed)
    {
        m_ActivationState = destroying | (nowActive ? kActivatingComponents : kDeactivatingComponents);
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (nowActive)
            {
                // The owner link is set again so that it holds when the queue wakes the component.
                component->SetGameObjectInternal(this);
                queue.Add(component);
            }
            else
                component->Deactivate(operation);
        }
        if (nowActive)
            UpdateActiveListMembership();
        else
            m_ActiveGONode.RemoveFromList();
    }
    // The pass bits must go, or the guard at the top would refuse the next pass.
    m_ActivationState = destroying;
}

// Waking waits until the whole tree has been walked, so a component that wakes finds the activity
// and list membership of all objects below this one up to date.
void GameObject::ActivateAwakeRecursively(int operation)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    PropagateActivation(operation, queue);
    queue.AwakeAll(kActivateAwakeFromLoad, false);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    if (IsDestroying())
    {
        LogWithContext("GameObjects can not be made active when they are being destroyed.", kLogModeError,
                       this);
        return;
    }
    // The switch is set even below an inactive parent, where the pass changes nothing for now; the
    // object becomes active when the parent does.
    m_IsActive = true;
    ActivateAwakeRecursively(0);
}

void GameObject::Deactivate(int operation)
{
    // Already inactive, perhaps through a parent: clearing the switch is enough, since the
    // components have been told before.
    if (!IsActive())
    {
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    ActivateAwakeRecursively(operation);
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

// Sets all switches first and then makes a single pass, so components are not woken or deactivated
// once per level.
void GameObject::SetActiveRecursively(bool active)
{
    SetSelfActiveRecursively(active);
    ActivateAwakeRecursively(0);
}

// Writes the switches alone and leaves the caches as they were; the caller has to propagate
// afterwards, as SetActiveRecursively does.
void GameObject::SetSelfActiveRecursively(bool active)
{
    if (Transform* transform = static_cast<Transform*>(FindTransform()))
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->SetSelfActiveRecursively(active);
    m_IsActive = active;
}

void GameObject::RefreshActivation()
{
    // An object whose activity was never computed needs no refresh, since the first IsActive works
    // it out from the current state.
    if (m_ActiveCache != kActiveCacheNotComputed)
        ActivateAwakeRecursively(0);
}

void GameObject::CopyPropertiesForClone(GameObject& clone) const
{
    clone.m_Layer = m_Layer;
    clone.m_Tag = m_Tag;
    clone.m_IsActive = m_IsActive;
    // Not copied, because the clone may end up below another parent; its activity is computed when
    // first asked for.
    clone.m_ActiveCache = kActiveCacheNotComputed;
    clone.m_Name = m_Name;
}

// Finds active objects alone, as inactive ones are in no list. Tag 0 means untagged, and such
// objects are kept in the other list, so it finds nothing. Of several matches, the one listed
// earliest is returned.
GameObject* FindGameObjectWithTag(uint16_t tag)
{
    GameObjectManager* manager = GetGameObjectManager();
    if (manager == nullptr || tag == 0)
        return nullptr;
    for (GameObjectListNode* node = manager->taggedNodes.next; node != &manager->taggedNodes;
         node = node->next)
        if (node->owner->GetTag() == tag)
            return node->owner;
    return nullptr;
}

// Adds all matches in list order and does not clear out first.
void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out)
{
    GameObjectManager* manager = GetGameObjectManager();
    if (manager == nullptr || tag == 0)
        return;
    for (GameObjectListNode* node = manager->taggedNodes.next; node != &manager->taggedNodes;
         node = node->next)
        if (node->owner->GetTag() == tag)
            out.push_back(node->owner);
}

// A game object gives its own transform and a component that of its owner. Null, a component
// without an owner and an object of another kind give null.
Component* GetTransformOfObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFrom(*TypeOf<GameObject>()))
        return static_cast<GameObject*>(object)->FindTransform();
    if (object->IsDerivedFrom(*TypeOf<Component>()))
    {
        GameObject* owner = static_cast<Component*>(object)->GetGameObjectPtr();
        return owner != nullptr ? owner->FindTransform() : nullptr;
    }
    return nullptr;
}

namespace
{
// Starts at the object itself, so a match there wins over one further up. The lookup method is
// passed in, which makes the exact or derived match the one difference between the two callers. An
// object without a transform finds nothing, not even on itself.
template <typename Query>
Component* FindInParents(GameObject& gameObject, int32_t persistentTypeID, Query query)
{
    const TypeRecord* type = FindTypeByPersistentID(persistentTypeID);
    if (type == nullptr)
        return nullptr;
    for (Transform* t = static_cast<Transform*>(gameObject.FindTransform()); t != nullptr; t = t->GetParent())
    {
        GameObject* owner = t->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        if (Component* found = (owner->*query)(*type))
            return found;
    }
    return nullptr;
}
} // namespace

Component* FindComponentInParents(GameObject& gameObject, int32_t persistentTypeID)
{
    return FindInParents(gameObject, persistentTypeID, &GameObject::QueryComponentByType);
}

Component* FindComponentExactInParents(GameObject& gameObject, int32_t persistentTypeID)
{
    return FindInParents(gameObject, persistentTypeID, &GameObject::QueryComponentExactType);
}

// ---------------------------------------------------------------------------------------------
// Single transform

namespace
{
// Hands from's place (scene root slot or parent slot) and its children to into. The work is
// done on the links with both hierarchies released, then into's tree is built anew.
void MergeTransform(Transform& from, Transform& into, bool copyLocal)
{
    EnsureHierarchy(&from);
    EnsureHierarchy(&into);
    Vector3f t, s;
    Quaternionf q;
    // The local values must be read before the hierarchies are released below; if from has none,
    // its serialized values are used.
    if (from.GetTransformAccess().hierarchy != nullptr)
    {
        t = from.GetLocalPosition();
        q = from.GetLocalRotation();
        s = from.GetLocalScale();
    }
    else
        from.GetSerializedTRS(t, q, s);
    ReleaseHierarchy(&from);
    ReleaseHierarchy(&into);

    SceneRootNode& fromNode = from.GetSceneRootNodeInternal();
    SceneRootNode& intoNode = into.GetSceneRootNodeInternal();
    // Gives into the place of from among the scene roots: A, from, B becomes A, into, from, B and,
    // once from is removed, A, into, B. If into is already a root of the same scene, it keeps its
    // own place.
    if (fromNode.IsInList() && (!intoNode.IsInList() || into.GetSceneInternal() != from.GetSceneInternal()))
    {
        Scene* scene = from.GetSceneInternal();
        // May be a root of another scene and has to leave that list before its links are
        // overwritten.
        RemoveRootFromScene(into);
        intoNode.prev = fromNode.prev;
        intoNode.next = &fromNode;
        fromNode.prev->next = &intoNode;
        fromNode.prev = &intoNode;
        into.SetSceneInternal(scene);
    }
    RemoveRootFromScene(from);

    if (Transform* parent = from.GetParent())
    {
        dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i] == &from)
            {
                // Replacing the entry keeps the sibling order. If into already has a parent it
                // stays there, and the entry of from is dropped.
                if (into.GetParent() == nullptr)
                {
                    siblings[i] = &into;
                    into.SetParentInternal(parent);
                }
                else
                    siblings.erase(siblings.begin() + i);
                // The loop must end here, as the list may just have been shortened.
                break;
            }
        from.SetParentInternal(nullptr);
        // A new transform joins the scene's roots when it wakes; with a parent it is no root.
        if (into.GetParent() != nullptr)
            RemoveRootFromScene(into);
    }

    dynamic_array<Transform*>& children = into.GetChildrenInternal();
    for (Transform* child : from.GetChildrenInternal())
    {
        bool present = false;
        for (Transform* existing : children)
            present = present || existing == child;
        // Skips a child that into already lists, and into itself, which may have been a child of
        // from and must not become its own parent.
        if (present || child == &into)
            continue;
        children.push_back(child);
        child->SetParentInternal(&into);
    }
    // The children belong to into now, so from must not list them any longer when it is deleted.
    from.GetChildrenInternal().clear_dealloc();

    if (copyLocal)
    {
        into.SetSerializedTRS(t, q, s);
        // The rectangle would otherwise pull the position back to the default anchoring.
        if (into.IsDerivedFrom(*TypeOf<RectTransform>()))
            static_cast<RectTransform&>(into).SetAnchoredPositionWithoutUpdate(Vector2f(t.x, t.y));
    }
    BuildHierarchyFromRoot(&into);
}

void DestroyLosingTransform(GameObject& go, Transform& loser)
{
    // Taken off the object first, so the removal message goes out while the transform still
    // exists.
    go.RemoveComponentAtIndex(go.GetComponentIndex(&loser));
    DeleteObjectImmediate(&loser);
}
} // namespace

// Merges surplus transforms into one and moves it to the front of the list. True means that
// exactly one was found; after a merge, or when one had to be added, the answer is false. With
// newKindWins the later kind replaces the earlier one, without it a RectTransform wins in either
// order.
bool GameObject::EnsureSingleTransform(bool newKindWins, bool alsoForPersistent, int* foundCount)
{
    const TypeRange transforms = TypeOf<Transform>()->GetRange();
    int count = 0;
    Transform* keeper = nullptr;
    bool kindMerged = false;
    for (int i = 0; i < static_cast<int>(m_Component.size()); ++i)
    {
        if (m_Component[i].component == nullptr || !transforms.Contains(m_Component[i].typeIndex))
            continue;
        ++count;
        Transform* later = static_cast<Transform*>(m_Component[i].component);
        if (keeper == nullptr)
        {
            keeper = later;
            continue;
        }
        // A persistent object is left unchanged unless the caller allows it. The scan ends at the
        // second transform, so the count given here is 2.
        if (!alsoForPersistent && IsPersistent())
        {
            if (foundCount != nullptr)
                *foundCount = count;
            return false;
        }
        const bool keeperIsRect = keeper->GetTypeRecord() == TypeOf<RectTransform>();
        Transform* loser;
        // Transforms of one class leave the first in charge with its own values. The same holds
        // once two kinds have been merged: in Transform, RectTransform, Transform the second one
        // takes over from the first and then absorbs the third.
        if (kindMerged || keeper->GetTypeRecord() == later->GetTypeRecord())
        {
            MergeTransform(*later, *keeper, false);
            loser = later;
        }
        else if (!newKindWins && keeperIsRect)
        {
            // The RectTransform stays but takes on the position, rotation and scale of the later
            // transform.
            MergeTransform(*later, *keeper, true);
            loser = later;
            kindMerged = true;
        }
        else
        {
            // The later transform stays and takes on the values of the earlier one, which is then
            // removed.
            MergeTransform(*keeper, *later, true);
            loser = keeper;
            keeper = later;
            kindMerged = true;
        }
        DestroyLosingTransform(*this, *loser);
        // Whichever of the two was removed, the entries after i have moved down by one, so the
        // index steps back to avoid skipping the next.
        --i;
    }
    if (keeper == nullptr)
    {
        LogWithContext("Transform component could not be found on game object. Adding one!", kLogModeError,
                       this);
        keeper = static_cast<Transform*>(AddComponentUnchecked(*this, 4));
    }
    const int keeperIndex = GetComponentIndex(keeper);
    // Moves the transform to the front and keeps the order of the others: A, B, T becomes T, A, B.
    // At index 0 there is nothing to do.
    if (keeperIndex > 0)
    {
        // Copied, since erasing overwrites the entry.
        const ComponentPair pair = m_Component[keeperIndex];
        m_Component.erase(m_Component.begin() + keeperIndex);
        m_Component.insert(m_Component.begin(), pair);
    }
    if (foundCount != nullptr)
        *foundCount = count;
    return count == 1;
}
