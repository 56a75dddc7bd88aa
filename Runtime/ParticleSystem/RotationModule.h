#pragma once
// The rotation modules: `RotationModule` (rotation over lifetime) and `RotationBySpeedModule` add
// an angular velocity (radians per second) that follows a `MinMaxCurve` over the particle's
// normalized age or over its speed mapped through a range, about Z alone or about X, Y and Z with
// separate axes; each particle turns the way its direction draw says. The step integrates the
// rotation; `RotationModule` also gives the closed form a procedural system re-creates with.
//
// Threads: Update and IntegrateRotation run in the system's update job on its own buffer and
// only read the module; transfers, Reset, CheckConsistency and writers run on the main thread
// after the particle jobs were waited for.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class ParticleSystemParticles;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// Added to each particle's randomSeed for the curve fraction of the random modes.
inline constexpr uint32_t kRotationModuleSeedOffset = 0x6AED452Eu;
inline constexpr uint32_t kRotationBySpeedModuleSeedOffset = 0xDEC4AEA1u;
// The direction draw, the one the start rotation's sign takes too.
inline constexpr uint32_t kRotationDirectionSeedOffset = 0xFF2BB1A4u;

class alignas(16) RotationModule : public ParticleSystemModule
{
public:
    RotationModule();
    // Disabled, about Z alone; x and y constant 0, curve constant π/4.
    void Reset();
    // The module has no check after its transfer.
    void CheckConsistency() {}

    static constexpr const char* GetTypeString() { return "RotationModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    // Adds the curves' values at each particle's age, signed by its direction draw against
    // directionThreshold (the initial module's "randomizeRotationDirection" in four lanes), to
    // angularVelocity over [first, end) (whole groups). Nothing without angular velocities; X and
    // Y only where the buffer keeps 3D rotation.
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                ParticleSystemParticles& particles, __m128 directionThreshold, size_t first, size_t end) const;
    // Adds to every particle's rotation the angle its curves turned it since birth.
    void IntegrateRotation(const ParticleSystemState& state, ParticleSystemParticles& particles,
                           __m128 directionThreshold) const;
    // Whether the selected curves have closed-form integrals.
    bool CurvesAreIntegrable() const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
};

class alignas(16) RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule();
    // As RotationModule's, and range (0, 1).
    void Reset();
    // range.y at least range.x + 0.001 (the sum in double precision); a range.y that is not a
    // number becomes that too.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "RotationBySpeedModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(range, "range");
    }

    // As RotationModule::Update over the speed (velocity + animatedVelocity as the earlier
    // modules of the pass left them) mapped through range.
    void Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                ParticleSystemParticles& particles, __m128 directionThreshold, size_t first, size_t end) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
    Vector2f range;
};
