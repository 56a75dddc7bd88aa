#pragma once
// A component that can be switched on and off and joins the per-frame behaviour lists. It is
// registered in its managers exactly when it has a game object that is active in hierarchy and
// it is enabled; every change of that state goes through reconciliation, which flips
// m_IsAdded before it calls AddToManager or RemoveFromManager. Main thread only.
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/Component.h"

class Behaviour : public Component
{
public:
    Behaviour(MemoryLabel label, ObjectCreationMode mode)
        : Component(label, mode), m_Enabled(1), m_IsAdded(false)
    {
    }

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    bool CanBeEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool value) override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // The Component part, then "m_Enabled" as one aligned byte. Instantiated for the six
    // transfer classes.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool IsAddedToManager() const { return m_IsAdded; }

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    bool ShouldBeRegistered() const;
    void ReconcileRegistration();

    uint8_t m_Enabled;
    bool m_IsAdded;
};
