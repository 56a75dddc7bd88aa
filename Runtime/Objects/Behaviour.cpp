/*
 * Derives registration from state: loading and enabling recompute whether the behaviour belongs in
 * its managers and act only on a difference from m_IsAdded, while deactivation removes it
 * outright. The class hooks create and destroy the managers themselves.
 */
#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"

namespace
{
// Hidden in the editor, and one more editor bit the format keeps for this field.
constexpr uint32_t kEnabledMetaFlags = 0x101;
} // namespace

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

bool Behaviour::ShouldBeRegistered() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive() && m_Enabled != 0;
}

void Behaviour::ReconcileRegistration()
{
    const bool should = ShouldBeRegistered();
    if (should == m_IsAdded)
        return;
    m_IsAdded = should;
    if (should)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode)
{
    ReconcileRegistration();
}

// Does not consult ShouldBeRegistered, which may still hold while the game object counts as
// active.
void Behaviour::Deactivate(int)
{
    if (!m_IsAdded)
        return;
    m_IsAdded = false;
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool value)
{
    if ((m_Enabled != 0) == value)
        return;
    m_Enabled = value ? 1 : 0;
    ReconcileRegistration();
}

template <typename TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // Reading stores the byte without going through SetEnabled; registration catches up in
    // AwakeFromLoad.
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags | kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Behaviour, "Behaviour")
