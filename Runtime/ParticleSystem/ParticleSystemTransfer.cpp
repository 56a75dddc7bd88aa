// The stored form of a particle system: the component fields, the main settings at the top
// level, then the 21 module nodes in the module table's order, each followed by its check. A read
// marks the system as changed from outside (no culling until the next restart) and turns the
// oldest layout's inherit-velocity value into the inherit-velocity module.
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <type_traits>

template <typename TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    // The stored version of the record itself, asked before a module node is entered.
    const bool oldestLayout = ParticleStoredVersionAtMost(transfer, 1);
    const int32_t scalingModeBefore = m_MainSettings->scalingMode;
    m_MainSettings->Transfer(transfer);
    m_MainSettings->CheckConsistency();
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    transfer.Transfer(Get##Class(), #Class);                                                                 \
    if constexpr (checked != 0)                                                                              \
        Get##Class().CheckConsistency();
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_MODULE
    if constexpr (TransferFunction::IsReading())
    {
        m_State->isProcedural = ComputeIsProcedural();
        m_State->externallyModified = true;
        if (m_MainSettings->scalingMode != scalingModeBefore)
            m_State->scalingModeChanged = true;
    }
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (oldestLayout && m_initialModule->legacyInheritVelocity > 0.0f)
        {
            m_inheritVelocityModule->SetEnabled(true);
            MinMaxCurve& curve = m_inheritVelocityModule->GetCurve();
            curve.SetMode(kMinMaxConstant);
            curve.SetScalar(m_initialModule->legacyInheritVelocity);
            // The old field is outside data too: it gets the module's own bound.
            m_inheritVelocityModule->CheckConsistency();
        }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ParticleSystem, "ParticleSystem")
