#pragma once
// A component: an object that lives on exactly one game object (null while detached). Derived
// classes transfer this base part first and call Component::CheckConsistency first from their
// own. Main thread only.
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageIdentifier.h"

class GameObject;

class Component : public EditorExtension
{
public:
    Component(MemoryLabel label, ObjectCreationMode mode)
        : EditorExtension(label, mode), m_GameObject(nullptr)
    {
    }

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CheckConsistency() override;
    // A loaded component whose owner does not list it is appended to the owner's list without
    // an awake (its load queue wakes it): the owner destroys what it lists, and a component it
    // does not list would outlive it still pointing at it. Answers whether it was re-attached.
    bool ReattachToUnlistingOwner();
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // "m_GameObject"; left out under kSkipOwnerReferences. Instantiated for the six transfer
    // classes.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The owner's name; a detached component answers its class name.
    const char* GetName() const override;
    // Forwards to the owner; nothing while detached.
    void SetName(const char* name) override;

    // Bits this component adds to its game object's combined flags.
    virtual uint32_t GetComponentFlags() const { return 0; }
    virtual void OnComponentFlagsChanged(uint32_t) {}
    virtual void WillDestroyComponent() {}
    // 0 ordinary, 2 while the game object is being destroyed.
    virtual void Deactivate(int) {}
    virtual bool CanBeEnabled() const { return false; }
    virtual bool GetEnabled() const { return true; }
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // Attaching code only: the pair list of the game object is the other half.
    void SetGameObjectInternal(GameObject* owner) { m_GameObject = owner; }

    // Forwards to the owner; nothing while detached.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);

    // Hands the owner's id (0 when detached) to the marker of the unused-asset scan.
    template <typename Marker>
    void MarkGameObjectForUnload(Marker& marker) const;

    static TypeRecord s_TypeRecord;

protected:
    GameObject* m_GameObject;
};
