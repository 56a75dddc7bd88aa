#pragma once
// `ParticleSystemMainSettings`: what every particle system has regardless of its modules
// (duration, looping, prewarm, start delay, speed, simulation space, scaling mode, seed). Its
// fields are transferred at the top level of the system's record (no node of their own), so the
// old-data conversions read the system record's stored version. Main thread only, except that
// the update job reads it.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"

#include <cmath>
#include <cstdint>

// Clamps to [lo, hi]; a NaN (which fails both comparisons) becomes lo.
inline float ParticleClampSafe(float value, float lo, float hi)
{
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}

enum ParticleSimulationSpace : int32_t
{
    kParticleSimulationSpaceLocal = 0,
    kParticleSimulationSpaceWorld = 1,
    kParticleSimulationSpaceCustom = 2,
};

struct ParticleSystemMainSettings
{
    ParticleSystemMainSettings() { startDelay.SetScalar(0.0f); }

    MinMaxCurve startDelay;
    float lengthInSec = 5.0f;
    float speed = 1.0f;
    int32_t randomSeed = 0;
    bool autoRandomSeed = true;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    int32_t moveWithTransform = kParticleSimulationSpaceLocal;
    int32_t scalingMode = 1;
    PPtr<Transform> moveWithCustomTransform;

    // Out-of-range stored values are clamped silently.
    void CheckConsistency()
    {
        lengthInSec = ParticleClampSafe(lengthInSec, 0.1f, 100000.0f);
        startDelay.SetScalar(ParticleClampSafe(startDelay.GetScalar(), 0.0f, INFINITY));
        speed = ParticleClampSafe(speed, 0.0f, 100.0f);
        if (!looping)
            prewarm = false;
        else if (prewarm)
        {
            startDelay.SetMode(kMinMaxConstant);
            startDelay.SetScalar(0.0f);
        }
    }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Only the tolerant reader knows the stored version and whether the data held a field; the other
// transfers see current data.
template <typename TransferFunction>
bool ParticleStoredVersionAtMost(TransferFunction& transfer, int version)
{
    if constexpr (requires { transfer.IsFileVersionAtMost(version); })
        return transfer.IsFileVersionAtMost(version);
    else
    {
        (void)transfer;
        (void)version;
        return false;
    }
}
template <typename TransferFunction>
bool ParticleDidReadLastField(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastField(); })
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

template <typename TransferFunction>
void ParticleSystemMainSettings::Transfer(TransferFunction& transfer)
{
    auto storedAtMost = [&transfer](int version) { return ParticleStoredVersionAtMost(transfer, version); };
    auto readField = [&transfer]() { return ParticleDidReadLastField(transfer); };

    transfer.Transfer(lengthInSec, "lengthInSec");
    transfer.Transfer(speed, "speed");
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Align();
    const bool oldestLayout = storedAtMost(1);
    if (oldestLayout)
    {
        float delay = startDelay.GetScalar();
        transfer.Transfer(delay, "startDelay");
        if (readField())
        {
            startDelay.SetMode(kMinMaxConstant);
            startDelay.SetScalar(delay);
        }
    }
    else
        transfer.Transfer(startDelay, "startDelay");
    transfer.Align();
    if (storedAtMost(4))
    {
        bool local = moveWithTransform == kParticleSimulationSpaceLocal;
        transfer.Transfer(local, "moveWithTransform");
        if (readField())
            moveWithTransform = local ? kParticleSimulationSpaceLocal : kParticleSimulationSpaceWorld;
    }
    else
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
    if (oldestLayout)
        scalingMode = 2;
    else
        transfer.Transfer(scalingMode, "scalingMode");
    transfer.Transfer(randomSeed, "randomSeed");
    if (storedAtMost(3))
        autoRandomSeed = randomSeed == 0;
}
