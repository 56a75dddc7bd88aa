#pragma once
// The modules whose own code has not landed yet: each holds only the base's "enabled" (its
// default as the module table gives it) and transfers only that, so a system's stored form
// already has every module node in its place. What the component reads of a module answers the
// module's default through these classes (disabled; no emission; integrable curves), so the
// readers stay the same when a module's own class replaces its stand-in here.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>

class ParticleSystem;

template <bool DefaultEnabled>
class ParticleStandInModule : public ParticleSystemModule
{
public:
    ParticleStandInModule() : ParticleSystemModule(false) { Reset(); }
    void Reset() { m_Enabled = DefaultEnabled; }
    void CheckConsistency() {}
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
    }
};

