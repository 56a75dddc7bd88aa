#pragma once
// The size modules: `SizeModule` (size over lifetime) and `SizeBySpeedModule` scale a particle's
// rendered size by a `MinMaxCurve` over its normalized age or its speed remapped into [0, 1], one
// curve for every axis or one per axis. The stored size streams keep the start size: the modules
// scale the copies read out for rendering (four particles at a time) or for one particle (lights,
// trails, a script's current-size query). A factor of 0 or less renders size 0, never a mirror.
//
// Threads: Evaluate runs in geometry jobs on workers, several at once for one system; it only
// reads the module and passes its own curve caches to the curve path. EvaluateParticle does the
// same on the caller's thread. Transfers, Reset, CheckConsistency and writers run on the main
// thread after the particle jobs and the render fence were waited for.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemParticle;

inline constexpr uint32_t kSizeModuleSeedOffset = 0x8D2C8431u;
inline constexpr uint32_t kSizeBySpeedModuleSeedOffset = 0xF3857F6Fu;

class alignas(16) SizeModule : public ParticleSystemModule
{
public:
    SizeModule();
    // Disabled, one curve for all axes, each curve a new one in curve mode (scalar 1, flat 1;
    // evaluated on the keyframe path until a read or write rebuilds its fast form).
    void Reset();
    // The module has no check after its transfer.
    void CheckConsistency() {}

    static constexpr const char* GetTypeString() { return "SizeModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    // Multiplies the X size array (and Y and Z with the buffer's 3D size) of every particle
    // group in place.
    void Evaluate(const ParticleSystemParticles& particles, float* const sizes[3]) const;
    // One particle's sizes (x only unless threeD), in and out.
    void EvaluateParticle(const ParticleSystemParticle& particle, bool threeD, float sizes[3]) const;

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;

    // The four kernels, by the evaluation of the curve of the n arrays they scale (Evaluate picks
    // one per curve).
    void EvaluateConstant(const ParticleSystemParticles& particles, const MinMaxCurve& c, float* const* sizes,
                          int n) const;
    void EvaluateOptimizedRandom(const ParticleSystemParticles& particles, const MinMaxCurve& c, float* const* sizes,
                                 int n) const;
    void EvaluateOptimized(const ParticleSystemParticles& particles, const MinMaxCurve& c, float* const* sizes,
                           int n) const;
    void EvaluateCurves(const ParticleSystemParticles& particles, const MinMaxCurve& c, float* const* sizes,
                        int n) const;
};

class alignas(16) SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule();
    // As SizeModule's, and range (0, 1).
    void Reset();
    // range.x at most range.y − 0.001 (a range.x that is not a number becomes that too).
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "SizeBySpeedModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(range, "range");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    void Evaluate(const ParticleSystemParticles& particles, float* const sizes[3]) const;
    void EvaluateParticle(const ParticleSystemParticle& particle, bool threeD, float sizes[3]) const;

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range;
    bool separateAxes;

    void EvaluateConstant(const ParticleSystemParticles& particles, const MinMaxCurve& c, float* const* sizes,
                          int n) const;
    void EvaluateOptimizedRandom(const ParticleSystemParticles& particles, const MinMaxCurve& c, float* const* sizes,
                                 int n) const;
    void EvaluateOptimized(const ParticleSystemParticles& particles, const MinMaxCurve& c, float* const* sizes,
                           int n) const;
    void EvaluateCurves(const ParticleSystemParticles& particles, const MinMaxCurve& c, float* const* sizes,
                        int n) const;
};
