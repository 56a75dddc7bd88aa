#pragma once
// The noise module: adds to each particle's animatedVelocity the curl of a fractal gradient-noise
// potential sampled at its position, in one, two or three dimensions, scaled by strength curves
// over the particle's age and optionally reshaped through remap curves. The work is split into
// nested jobs of at most 500 particles that Update waits for.
//
// Threads: Update runs in the system's update job; its jobs read the module and write only their
// own range. Transfers, CheckConsistency and ResetScroll run on the main thread after the
// particle jobs were waited for.
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

class ParticleSystemParticles;
struct ParticleSystemMainSettings;

inline constexpr uint32_t kNoiseModuleSeedOffset = 0x3EDCBA94u;
inline constexpr int kNoiseJobMaxParticles = 500;
// The most octaves the check lets through, and the most a job evaluates.
inline constexpr int32_t kNoiseMaxOctaves = 4;

// The improved-noise permutation stored twice, so an index up to 511 needs no wrap.
extern const int32_t kNoisePermutation[512];
extern const float kNoiseGradients2D[8][2];
extern const float kNoiseGradients3D[16][3];

// Derivatives by the first (d0) and second (d1) coordinate, four lanes.
struct NoiseDerivatives4
{
    __m128 d0;
    __m128 d1;
};
NoiseDerivatives4 NoiseDerivative1D(__m128 c0, __m128 frequency);
NoiseDerivatives4 NoiseDerivative2D(__m128 c0, __m128 c1, __m128 frequency);
NoiseDerivatives4 NoiseDerivative3D(__m128 c0, __m128 c1, __m128 c2, __m128 frequency);
// Octave sums of the above divided by the sum of amplitudes; octaves <= 1 is the first alone.
NoiseDerivatives4 FractalNoiseDerivative(__m128 c0, int octaves, float frequency, float octaveScale,
                                         float octaveMultiplier);
NoiseDerivatives4 FractalNoiseDerivative(__m128 c0, __m128 c1, int octaves, float frequency, float octaveScale,
                                         float octaveMultiplier);
NoiseDerivatives4 FractalNoiseDerivative(__m128 c0, __m128 c1, __m128 c2, int octaves, float frequency,
                                         float octaveScale, float octaveMultiplier);

class NoiseModule;
struct NoiseJobData
{
    const NoiseModule* module;
    ParticleSystemParticles* particles;
    size_t first;
    size_t end;
    float offsetX;
    float offsetY;
    float offsetZ;
};

class alignas(16) NoiseModule : public ParticleSystemModule
{
public:
    NoiseModule();
    void Reset();
    // Clamps scalars, frequency, octaves, octaveMultiplier, octaveScale and quality, and
    // rebuilds the seven curves' fast forms.
    void CheckConsistency();
    void ResetScroll() { m_ScrollOffset = 0.0f; }
    float GetScrollOffset() const { return m_ScrollOffset; }

    static constexpr const char* GetTypeString() { return "NoiseModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(strength, "strength");
        transfer.Transfer(strengthY, "strengthY");
        transfer.Transfer(strengthZ, "strengthZ");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(frequency, "frequency");
        transfer.Transfer(damping, "damping");
        transfer.Align();
        transfer.Transfer(octaves, "octaves");
        transfer.Transfer(octaveMultiplier, "octaveMultiplier");
        transfer.Transfer(octaveScale, "octaveScale");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(scrollSpeed, "scrollSpeed");
        transfer.Transfer(remap, "remap");
        transfer.Transfer(remapY, "remapY");
        transfer.Transfer(remapZ, "remapZ");
        transfer.Transfer(remapEnabled, "remapEnabled");
    }

    // Advances the scroll when advanceScroll (the step's ordinary pass over the whole buffer),
    // then runs the jobs over [first, end) and waits for them.
    void Update(const ParticleSystemMainSettings& mainSettings, ParticleSystemParticles& particles, size_t first,
                size_t end, float systemTime, __m128 timeStep, bool advanceScroll = true);
    // Submits the jobs of the quality's variant over [first, end) and waits; false (nothing run)
    // for a quality outside 0 to 2.
    bool RunNoiseJobs(ParticleSystemParticles& particles, const ParticleSystemMainSettings& mainSettings,
                      size_t first, size_t end) const;
    static void GetAxisOffsets(uint32_t seed, float (&offsets)[3]);
    // The split of count particles: ⌈count / 500⌉ jobs of ⌈count / jobs⌉ rounded up to 4 each
    // (the last one shorter).
    static void GetJobLayout(size_t count, size_t& jobs, size_t& perJob);

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    float frequency;
    bool separateAxes;
    bool damping;
    int32_t octaves;
    float octaveMultiplier;
    float octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled;

private:
    float m_ScrollOffset = 0.0f;
};
