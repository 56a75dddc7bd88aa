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

// Curves a stand-in answers for: constant curves have closed-form integrals.
class ParticleStandInCurvesModule : public ParticleStandInModule<false>
{
public:
    bool CurvesAreIntegrable() const { return true; }
};

class SizeModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "SizeModule"; }
};
class RotationModule : public ParticleStandInCurvesModule
{
public:
    static constexpr const char* GetTypeString() { return "RotationModule"; }
};
class ColorModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "ColorModule"; }
};
class UVModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "UVModule"; }
};
class VelocityModule : public ParticleStandInCurvesModule
{
public:
    static constexpr const char* GetTypeString() { return "VelocityModule"; }
};

// Holds the curve the version-1 conversion writes ("m_Curve", constant 0 until then); its
// transfer is still only "enabled".
class InheritVelocityModule : public ParticleStandInModule<false>
{
public:
    InheritVelocityModule() { m_Curve.SetScalar(0.0f); }
    static constexpr const char* GetTypeString() { return "InheritVelocityModule"; }
    MinMaxCurve& GetCurve() { return m_Curve; }
    const MinMaxCurve& GetCurve() const { return m_Curve; }

private:
    MinMaxCurve m_Curve;
};

class ForceModule : public ParticleStandInCurvesModule
{
public:
    static constexpr const char* GetTypeString() { return "ForceModule"; }
    bool IsRandomized() const { return false; }
    void SeedRandom(int32_t) {}
};
class ExternalForcesModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "ExternalForcesModule"; }
};
class ClampVelocityModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "ClampVelocityModule"; }
};
class NoiseModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "NoiseModule"; }
    void ResetScroll() {}
};
class SizeBySpeedModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "SizeBySpeedModule"; }
};
class RotationBySpeedModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "RotationBySpeedModule"; }
};
class ColorBySpeedModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "ColorBySpeedModule"; }
};
class CollisionModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "CollisionModule"; }
    void ResetSeed(int32_t) {}
};
class TriggerModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "TriggerModule"; }
};
class SubModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "SubModule"; }
    // The sub-emitter systems of every kind, as the module lists them (runtime only until the
    // module's own class lands with its stored list).
    dynamic_array<ParticleSystem*> subEmitters{kMemDynamicArray};
};
class LightsModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "LightsModule"; }
    void ResetSeed(int32_t) {}
};
class TrailModule : public ParticleStandInModule<false>
{
public:
    static constexpr const char* GetTypeString() { return "TrailModule"; }
};
