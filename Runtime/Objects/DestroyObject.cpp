/*
 * Decides whether an object may be destroyed now and carries it out by kind. DestroyObjectChecked
 * sends components and game objects to their own checks, refuses asset bundles and deletes other
 * objects directly. A game object that passes goes to DestroyGameObjectHierarchy, which
 * deactivates, announces and detaches the tree before HierarchyCollector puts its objects into
 * deletion lists. Deactivation and destruction callbacks can call back into this code, so
 * activation state and destroying marks are tested before the work starts, and a component is
 * looked up again by id after each callback.
 */
#include "Runtime/Objects/DestroyObject.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/BatchDeleteObjects.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>

namespace
{
constexpr uint32_t kNotDestroyableHideFlag = 64;
constexpr uint32_t kActivationInProgress =
    GameObject::kActivatingChildren | GameObject::kActivatingComponents | GameObject::kDeactivatingChildren |
    GameObject::kDeactivatingComponents;
// Covers just the passes over children: a parent that is busy with its own components does not
// block the destruction of a child.
constexpr uint32_t kChildrenPass = GameObject::kActivatingChildren | GameObject::kDeactivatingChildren;

constexpr const char* kMultipleTimes = "Destroying object multiple times. Don't use DestroyImmediate on the "
                                       "same object in OnDisable or OnDestroy.";
constexpr const char* kGameObjectActivating =
    "Cannot destroy GameObject while it is being activated or deactivated.";

void LogError(const char* message, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceIDSafe(context), 0, 0);
}
void LogError(const core::string& message, const Object* context)
{
    LogError(message.c_str(), context);
}

// The type is looked up by id at run time. When no such class is registered, no object counts as
// an asset bundle.
bool IsAssetBundle(const Object& object)
{
    const TypeRecord* type = FindTypeByPersistentID(kAssetBundleClassID);
    return type != nullptr && object.IsDerivedFrom(*type);
}

bool IsActivating(const GameObject& go)
{
    return (go.GetActivationState() & kActivationInProgress) != 0;
}

template <typename Visit>
void ForEachChild(const GameObject& go, Visit&& visit)
{
    // A game object without a Transform has no children to visit.
    Transform* transform = static_cast<Transform*>(go.FindTransform());
    if (transform == nullptr)
        return;
    // Entries may be null in objects that never had their consistency repair.
    const dynamic_array<Transform*>& children = transform->GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        if (GameObject* child = children[i] != nullptr ? children[i]->GetGameObjectPtr() : nullptr)
            visit(*child);
}

// ---- built-in deletion list: a batch of the deletion thread (destroyed at once on this thread
// while the deletion thread is not running)

void OpenBatchList(DeletionList& list, int32_t requested)
{
    const DeleteBatch batch = ReserveDeleteBatch(requested);
    list.capacity = batch.capacity;
    list.filled = 0;
    list.slots = batch.objects;
    list.owner = nullptr;
}

// The fill count is capped at the number of slots. Resetting the list afterwards leaves a capacity
// of 0, so the slots just handed over cannot be written again.
void FlushBatchList(DeletionList& list)
{
    DeleteBatch batch;
    batch.capacity = list.capacity;
    batch.filled = std::min(list.filled, list.capacity);
    batch.objects = list.slots;
    CommitDeleteBatch(batch);
    list = DeletionList();
}

constexpr DeletionListFunctions kBatchListFunctions{&OpenBatchList, &FlushBatchList};
DeletionListFunctions s_DeletionListFunctions = kBatchListFunctions;

// ---- hierarchy teardown

// A member in its own activation pass would outlive the parent it still points at.
GameObject* FindActivatingDescendant(GameObject& go)
{
    GameObject* found = nullptr;
    ForEachChild(go,
                 [&found](GameObject& child)
                 {
                     // Once one is found, the remaining siblings are passed over without
                     // descending. The object given by the caller is not tested itself, only what
                     // lies below it.
                     if (found == nullptr)
                         found = IsActivating(child) ? &child : FindActivatingDescendant(child);
                 });
    return found;
}

// Marks the tree from the top down and adds up the slots it needs, one per component plus one for
// the game object. A refused object leaves out its whole subtree and adds nothing. The components
// are counted after the callbacks, so changes made there are included.
void AnnounceRecursive(GameObject& go, int32_t& count)
{
    if (IsActivating(go))
    {
        LogError(kGameObjectActivating, &go);
        return;
    }
    go.WillDestroyGameObject();
    count += go.GetComponentCount() + 1;
    ForEachChild(go, [&count](GameObject& child) { AnnounceRecursive(child, count); });
}

// Opens a list on construction and hands over the last, partly filled one on destruction. Copying
// is deleted because two collectors would flush the same slots.
class HierarchyCollector
{
public:
    explicit HierarchyCollector(int32_t capacity) { GetDeletionListFunctions().open(m_List, capacity); }
    ~HierarchyCollector() { GetDeletionListFunctions().flush(m_List); }
    HierarchyCollector(const HierarchyCollector&) = delete;
    HierarchyCollector& operator=(const HierarchyCollector&) = delete;

    // Children first, then each game object after its components.
    void Collect(GameObject& go)
    {
        if (IsActivating(go))
        {
            LogError(kGameObjectActivating, &go);
            return;
        }
        ForEachChild(go, [this](GameObject& child) { Collect(child); });
        // Only logs here: the object goes with the rest of its hierarchy.
        CheckDestroyAllowed(go);
        const dynamic_array<ComponentPair>& components = go.GetComponentContainer();
        for (const ComponentPair& pair : components)
            if (pair.component != nullptr)
                CheckDestroyAllowed(*pair.component);
        for (size_t i = 0; i < components.size(); ++i)
            Add(components[i].component);
        // Added after its components because the loop above reads the container that belongs to
        // this object, and a full list may be flushed in the middle of that loop.
        Add(&go);
    }

private:
    void Add(Object* object)
    {
        if (object == nullptr)
            return;
        // Tells the persistent manager while the object still exists and its id can be read.
        if (object->IsPersistent())
            if (PersistentManager* manager = GetPersistentManagerPtr())
                manager->ReleaseObjectFromFile(object->GetInstanceID(), 1);
        // A full list is flushed and a new one opened. With 262 objects the first list takes 256,
        // the 257th causes the flush, and the destructor hands over the remaining 6.
        if (m_List.filled >= m_List.capacity)
        {
            const DeletionListFunctions& functions = GetDeletionListFunctions();
            functions.flush(m_List);
            functions.open(m_List, kMaxDeletionListCapacity);
            if (m_List.capacity <= 0)
            {
                // No slot could be had: delete this one now rather than lose it.
                DeleteObjectLocked(object);
                return;
            }
        }
        m_List.slots[m_List.filled++] = object;
    }

    DeletionList m_List;
};

// All refusals come before the first callback, so a refused component has been neither deactivated
// nor announced. After that the order is deactivate, announce, remove from the owner, delete.
void DestroyComponentChecked(Component& component, bool skipDependencyCheck)
{
    if (component.IsDerivedFrom(*TypeOf<MonoBehaviour>()) &&
        static_cast<const MonoBehaviour&>(component).IsBeingDestroyed())
    {
        LogError(kMultipleTimes, nullptr);
        return;
    }
    GameObject* go = component.GetGameObjectPtr();
    // A detached component has no owner to be deactivated in or removed from, so it is just
    // announced and deleted.
    if (go == nullptr)
    {
        component.WillDestroyComponent();
        DeleteObjectImmediate(&component);
        return;
    }
    if (GetRestrictedOperations() & kRestrictComponentDestroyImmediate)
    {
        LogError(
            "Destroying components immediately is not permitted during physics trigger/contact, animation "
            "event callbacks or OnValidate. You must use Destroy instead.",
            &component);
        return;
    }
    if (go->IsDestroying())
    {
        LogError(kMultipleTimes, nullptr);
        return;
    }
    if (IsActivating(*go))
    {
        LogError("Cannot destroy Component while GameObject is being activated or deactivated.", go);
        return;
    }
    if (!skipDependencyCheck)
    {
        core::string error;
        if (!CanRemoveComponent(component, -1, &error))
        {
            // CanRemoveComponent may refuse without giving a text; the component then stays and
            // nothing is logged.
            if (!error.empty())
                LogError(error, &component);
            return;
        }
    }
    // Holds for derived types such as RectTransform too, and also when the dependency check is
    // skipped. A Transform goes only together with its game object.
    if (component.IsDerivedFrom(*TypeOf<Transform>()))
    {
        const char* className = component.GetClassName();
        LogError(
            Format("Can't destroy %s component of '%s'. If you want to destroy the game object, please call "
                   "'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                   className, go->GetName(), className),
            &component);
        return;
    }

    // The callbacks below may destroy the component themselves; its id tells whether it survived.
    const InstanceID id = component.GetInstanceID();
    if (go->IsActive())
    {
        component.Deactivate(1);
        // When the id no longer resolves, the reference to the component is dead, so the function
        // must return before touching it again.
        if (Object::IDToPointer(id) == nullptr)
            return;
    }
    component.WillDestroyComponent();
    if (Object::IDToPointer(id) == nullptr)
        return;
    // The owner is read again because the callbacks may have detached the component since "go" was
    // fetched.
    GameObject* owner = component.GetGameObjectPtr();
    const int index = owner != nullptr ? owner->GetComponentIndex(&component) : -1;
    if (index != -1)
        owner->RemoveComponentAtIndex(index);
    else
        LogError("Component Removing internal failure", nullptr);
    DeleteObjectImmediate(&component);
}

void DestroyGameObjectChecked(GameObject& go)
{
    if (GetRestrictedOperations() & kRestrictComponentDestroyImmediate)
    {
        LogError(
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
            "event callbacks or OnValidate. You must use Destroy instead.",
            &go);
        return;
    }
    if (go.IsDestroying())
    {
        LogError(kMultipleTimes, nullptr);
        return;
    }
    if (IsActivating(go))
    {
        LogError(kGameObjectActivating, &go);
        return;
    }
    // The direct parent alone is tested. Teardown takes the object out of that parent's child
    // list, which must not happen while the parent is in a pass over its children.
    if (const Transform* transform = static_cast<const Transform*>(go.FindTransform()))
        if (const Transform* parent = transform->GetParent())
            if (const GameObject* parentGO = parent->GetGameObjectPtr())
                if (parentGO->GetActivationState() & kChildrenPass)
                {
                    LogError("Cannot destroy GameObject while it's parent is being activated or deactivated.",
                             &go);
                    return;
                }
    DestroyGameObjectHierarchy(go);
}
} // namespace

bool CheckDestroyAllowed(Object& object)
{
    if ((object.GetHideFlags() & kNotDestroyableHideFlag) == 0)
        return true;
    LogError(Format("Destroying object \"%s\" is not allowed at this time.", object.GetName()), &object);
    return false;
}

void DestroyObjectChecked(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr || !CheckDestroyAllowed(*object))
        return;
    if (object->IsDerivedFrom(*TypeOf<Component>()))
    {
        DestroyComponentChecked(*static_cast<Component*>(object), skipDependencyCheck);
        return;
    }
    // Has to come before the general branch below, which would delete the bundle like any other
    // object that is neither component nor game object.
    if (IsAssetBundle(*object))
    {
        LogError(
            "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
            "AssetBundle.",
            object);
        return;
    }
    if (!object->IsDerivedFrom(*TypeOf<GameObject>()))
    {
        DeleteObjectImmediate(object);
        return;
    }
    DestroyGameObjectChecked(*static_cast<GameObject*>(object));
}

void DestroyGameObjectHierarchy(GameObject& root)
{
    // Comes before Deactivate so that a refusal leaves the tree active, attached and unmarked.
    if (GameObject* activating = FindActivatingDescendant(root))
    {
        LogError(kGameObjectActivating, activating);
        return;
    }
    // Runs before the announcement, so callbacks during deactivation find objects that are not yet
    // marked as being destroyed.
    root.Deactivate(2);
    int32_t count = 0;
    AnnounceRecursive(root, count);
    if (Transform* transform = static_cast<Transform*>(root.FindTransform()))
        transform->RemoveFromParent(1);
    // An accepted game object adds at least 1, so 0 means that the root itself was refused and
    // there is nothing to collect.
    if (count == 0)
        return;
    // The count sizes the first list. The last list is flushed when the collector goes out of
    // scope at the end of this function.
    HierarchyCollector collector(count);
    collector.Collect(root);
}

void ResetObjectToDefaults(Object& object)
{
    object.Reset();
    object.PostReset();
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}

int32_t TagNameToTag(ICallString name)
{
    if (name.string == nullptr)
        RaiseNullReferenceExceptionFormat("Tag: tag name is null.");
    const core::string utf8 = name.ToUTF8();
    const TagManager* manager = GetTagManager();
    // A missing tag manager gives -1 like an unknown name, so both end in the same exception.
    const int32_t tag = manager != nullptr ? manager->TagFromName(utf8) : -1;
    if (tag == -1)
        RaiseEngineException("Tag: %s is not defined.", utf8.c_str());
    return tag;
}

void BroadcastMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(*TypeOf<GameObject>(), ids);
    for (InstanceID id : ids)
    {
        // Receivers may destroy objects that come later in the snapshot, so each id is resolved
        // only when its turn comes. The type test keeps the cast below valid.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFrom(*TypeOf<GameObject>()))
            continue;
        GameObject& go = *static_cast<GameObject*>(object);
        if (go.IsActive())
            go.SendMessageAny(message, data);
    }
}

const DeletionListFunctions& GetDeletionListFunctions()
{
    return s_DeletionListFunctions;
}

// If either pointer is null, both built-in functions are installed, so an open of one set is not
// paired with a flush of another. The answer is a copy, which a caller can keep and install again.
DeletionListFunctions SetDeletionListFunctions(const DeletionListFunctions& functions)
{
    const DeletionListFunctions previous = s_DeletionListFunctions;
    s_DeletionListFunctions =
        functions.open != nullptr && functions.flush != nullptr ? functions : kBatchListFunctions;
    return previous;
}
