#pragma once
// A game object: a named, layered, tagged, ordered list of components. Type queries compare
// the type index cached in each pair with a TypeRecord's range and never touch a component.
// Active game objects are members of one of the game-object manager's two lists (tagged,
// untagged). Main thread only; nothing here locks.
// Activation walks the Transform children; the active state of an object includes its
// Transform parents'.
//
// Not here yet: component searches in parents.
#include "Runtime/Core/Containers/SharedConstString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"

class AwakeFromLoadQueue;
class GameObject;

struct ComponentPair
{
    uint32_t typeIndex;
    Component* component;

    static const char* GetTypeString() { return "ComponentPair"; }
    // The pointer as "component"; a read (or a remap that writes back) resolves it and takes the
    // type index from the class it resolves to, 0 when null.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Membership in a circular list with a sentinel head; unlinked when prev and next are null.
struct GameObjectListNode
{
    GameObjectListNode* prev = nullptr;
    GameObjectListNode* next = nullptr;
    GameObject* owner = nullptr;

    bool IsInList() const { return prev != nullptr; }
    void RemoveFromList();
    void InsertBefore(GameObjectListNode& position);
};

struct GameObjectManager
{
    GameObjectManager();
    GameObjectListNode taggedNodes;
    GameObjectListNode activeNodes;
};
// Null outside the lifetime that GameObject's class hooks give it.
GameObjectManager* GetGameObjectManager();

class GameObject : public EditorExtension
{
public:
    // Bits of the activation state word.
    enum ActivationState : uint32_t
    {
        kActivatingChildren = 1,
        kActivatingComponents = 2,
        kDeactivatingChildren = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16,
    };
    static constexpr uint8_t kActiveCacheNotComputed = 255;

    GameObject(MemoryLabel label, ObjectCreationMode mode);
    ~GameObject() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(uint32_t flags) override;
    void CheckConsistency() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // Version 5: "m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"; the component list
    // is left out under kSkipOwnerReferences. Instantiated for the six transfer classes.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Component list.
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    Component& GetComponentAtIndex(int index) const { return *m_Component[index].component; }
    uint32_t GetComponentTypeIndexAtIndex(int index) const { return m_Component[index].typeIndex; }
    const dynamic_array<ComponentPair>& GetComponentContainer() const { return m_Component; }
    dynamic_array<ComponentPair>& GetComponentContainerInternal() { return m_Component; }

    Component* QueryComponentByType(const TypeRecord& type) const;
    Component* QueryComponentExactType(const TypeRecord& type) const;
    int CountDerivedComponents(int32_t persistentTypeID) const;
    int GetComponentIndex(const Component* component) const;
    Component* FindTransform() const;
    // Appends every component in the class's range, in list order.
    void FindComponentsDerivedFrom(int32_t persistentTypeID, dynamic_array<Component*>& out) const;

    // Components of the type's range, this object's first, then each Transform child's, depth
    // first; inactive objects are skipped unless asked for.
    void GetComponentsInChildren(bool includeInactive, const TypeRecord& type,
                                 dynamic_array<Component*>& out) const;
    // First component, in list order, in the range of a class the class conflicts with.
    Component* FindConflictingComponent(int32_t classID) const;
    bool CanAddAnotherComponent(int32_t classID) const;
    // Leaves exactly one transform, at index 0, merging or adding as needed; true only when
    // exactly one was found. The count found goes to foundCount when given.
    bool EnsureSingleTransform(bool newKindWins, bool alsoForPersistent, int* foundCount = nullptr);

    void AttachComponent(Component& component);
    void AttachComponentSilently(Component& component);
    void RemoveComponentAtIndex(int index);

    // Messages.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);

    // Layer, tag, flags.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(int layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    uint32_t GetComponentFlags() const { return m_ComponentFlags; }
    void RecomputeComponentFlags();
    void UpdateComponentFlags();
    void WillDestroyGameObject();
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsDestroying() const { return (m_ActivationState & kBeingDestroyed) != 0; }

    // Activation.
    bool IsSelfActive() const { return m_IsActive; }
    void SetSelfActiveInternal(bool active) { m_IsActive = active; }
    bool IsActive() const;
    bool IsActiveUncached() const;
    void SetActive(bool active);
    void Activate();
    void Deactivate(int operation);
    void SetActiveRecursively(bool active);
    void RefreshActivation();
    void PropagateActivation(int operation, AwakeFromLoadQueue& queue);
    void UpdateActiveListMembership();
    bool IsInActiveList() const { return m_ActiveGONode.IsInList(); }

    void CopyPropertiesForClone(GameObject& clone) const;

    template <typename Marker>
    void MarkComponentsForUnload(Marker& marker) const
    {
        for (const ComponentPair& pair : m_Component)
            marker(pair.component);
    }

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    void ActivateAwakeRecursively(int operation);
    // Children before parents.
    void SetSelfActiveRecursively(bool active);
    // Data of version 4 and older: a "vector" of "pair" ("first" an old class id, "second").
    void TransferOldComponents(SafeReadTransfer& transfer);

    dynamic_array<ComponentPair> m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_ActiveCache;
    uint32_t m_ActivationState;
    uint32_t m_ComponentFlags;
    SharedConstString m_Name;
    GameObjectListNode m_ActiveGONode;
};

GameObject* FindGameObjectWithTag(uint16_t tag);
void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);
// The Transform of a game object or of an attached component's game object; null otherwise.
Component* GetTransformOfObject(Object* object);
// From the game object up through its parents: the first component of the class (and its
// subclasses, or of exactly the class); null past the root and for an unknown class id.
Component* FindComponentInParents(GameObject& gameObject, int32_t persistentTypeID);
Component* FindComponentExactInParents(GameObject& gameObject, int32_t persistentTypeID);
// The bit test and delivery for one component.
void SendMessageToComponent(Component& component, const MessageIdentifier& message, MessageData& data);

template <typename Marker>
void Component::MarkGameObjectForUnload(Marker& marker) const
{
    marker(GetInstanceIDSafe(m_GameObject));
}
