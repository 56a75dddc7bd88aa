/*
 * Multiplies rendered sizes in place by a curve factor, either for whole arrays four particles at
 * a time or for one particle. Evaluate hands over to EvaluateSizeAxes, which picks a kernel for
 * each curve and calls the module's member for it; that member supplies its own seed offset and
 * curve input to ScaleSizes. EvaluateParticle takes the scalar route through EvaluateSizeAxesOnce.
 * Both routes add the same offset to the particle's seed, so they draw the same random fraction
 * and must be changed together. Evaluation writes only to the size arrays and to local caches.
 */
#include "Runtime/ParticleSystem/SizeModule.h"

#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleRenderInputs.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"


namespace
{
// n arrays multiplied by the curve's factor under kernel K; a factor not above 0 gives 0.
template <ParticleCurveKernel K, typename Input>
void ScaleSizes(const MinMaxCurve& curve, const ParticleSystemParticles& particles, uint32_t seedOffset,
                const Input& input, float* const* sizes, int n)
{
    // Rounded up to whole groups of four, so 6 particles are handled as 8. The seed, input and
    // size arrays must therefore be readable, and the size arrays writable, up to the next
    // multiple of four.
    const size_t count = (particles.array_size() + 3) & ~size_t(3);
    // The aligned load below needs this stream on a 16-byte boundary; the size arrays are loaded
    // unaligned and have no such need.
    const uint32_t* seeds = particles.randomSeed.data();
    const __m128i offset = _mm_set1_epi32(static_cast<int>(seedOffset));
    const __m128 zero = _mm_setzero_ps();
    MinMaxCurveCaches caches;
    for (size_t i = 0; i < count; i += 4)
    {
        // Inputs a kernel does not use stay 0 and their work is compiled out: a constant reads
        // neither age nor speed, and only kernels with fractions run the generator.
        __m128 t = zero, r = zero;
        if constexpr (K != kParticleKernelConstant)
            t = input(i);
        if constexpr (kParticleKernelUsesFractions<K>)
            r = RandomFirstFloat4(_mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds + i)), offset));
        const __m128 f = EvaluateCurveKernel4<K>(curve, t, r, &caches);
        // The mask keeps f where it is above 0 and clears the lane otherwise, so −0.5 gives 0. A
        // NaN compares false and gives 0 as well.
        const __m128 factor = _mm_and_ps(_mm_cmpgt_ps(f, zero), f);
        // One factor serves all n arrays, so axes that share a curve cost a single evaluation.
        for (int axis = 0; axis < n; ++axis)
            _mm_storeu_ps(sizes[axis] + i, _mm_mul_ps(_mm_loadu_ps(sizes[axis] + i), factor));
    }
}

// The axis loop both modules share: one pass per curve that scales something.
template <typename Module>
void EvaluateSizeAxes(const Module& module, const ParticleSystemParticles& particles, float* const sizes[3])
{
    // Without 3D sizes only sizes[0] is touched, even when separateAxes is set.
    const int axes = particles.usesSize3D ? 3 : 1;
    const MinMaxCurve* const curves[3] = {&module.curve, &module.y, &module.z};
    const auto pass = [&](const MinMaxCurve& c, float* const* arrays, int n) {
        // The kernel is chosen once per curve, outside the particle loop. The calls go back
        // through the module because only its members know the seed offset and the input.
        switch (SelectCurveKernel(c))
        {
        case kParticleKernelConstant:
            module.EvaluateConstant(particles, c, arrays, n);
            break;
        case kParticleKernelOptimizedRandom:
            module.EvaluateOptimizedRandom(particles, c, arrays, n);
            break;
        case kParticleKernelOptimized:
            module.EvaluateOptimized(particles, c, arrays, n);
            break;
        case kParticleKernelCurves:
            module.EvaluateCurves(particles, c, arrays, n);
            break;
        }
    };
    // Separate axes make one pass per curve with one array each; otherwise a single pass of
    // `curve` scales every axis and y and z are not read.
    if (module.separateAxes)
        for (int axis = 0; axis < axes; ++axis)
            pass(*curves[axis], sizes + axis, 1);
    else
        pass(module.curve, sizes, axes);
}

// The scalar counterpart of EvaluateSizeAxes and ScaleSizes. The seed must arrive with the
// module's offset already added.
template <typename Module>
void EvaluateSizeAxesOnce(const Module& module, float t, uint32_t seed, bool threeD, float sizes[3])
{
    // Drawn once for all axes, as the array passes draw from the same seed for each axis; separate
    // random curves therefore move together.
    const float r = RandomFloatFromSeed(seed);
    const MinMaxCurve* const curves[3] = {&module.curve, &module.y, &module.z};
    const int axes = threeD ? 3 : 1;
    MinMaxCurveCaches caches;
    float shared = 0.0f;
    for (int axis = 0; axis < axes; ++axis)
    {
        // With a shared curve only axis 0 evaluates, and the later axes reuse its factor.
        if (module.separateAxes || axis == 0)
        {
            // The next axis may read another curve, so nothing cached for the previous one may
            // carry over.
            caches = MinMaxCurveCaches();
            const float f = (module.separateAxes ? *curves[axis] : module.curve).Evaluate(t, r, &caches);
            shared = f > 0.0f ? f : 0.0f;
        }
        // Axes beyond the count keep the value the caller passed in.
        sizes[axis] *= shared;
    }
}

void ResetSizeCurves(MinMaxCurve& curve, MinMaxCurve& y, MinMaxCurve& z)
{
    // The mode is set after the assignment, which would otherwise overwrite it.
    for (MinMaxCurve* c : {&curve, &y, &z})
    {
        *c = MinMaxCurve();
        c->SetMode(kMinMaxCurve);
    }
}

} // namespace

// ---- SizeModule

SizeModule::SizeModule() : ParticleSystemModule(false), separateAxes(false)
{
    // The initializer list leaves the curves in their own default mode; Reset puts them into curve
    // mode.
    Reset();
}

void SizeModule::Reset()
{
    m_Enabled = false;
    separateAxes = false;
    ResetSizeCurves(curve, y, z);
}

void SizeModule::Evaluate(const ParticleSystemParticles& particles, float* const sizes[3]) const
{
    EvaluateSizeAxes(*this, particles, sizes);
}

void SizeModule::EvaluateParticle(const ParticleSystemParticle& particle, bool threeD, float sizes[3]) const
{
    // The offset has to be the one given to the kernels below, or a light or trail would differ in
    // size from its rendered particle.
    EvaluateSizeAxesOnce(*this, ParticleRecordAge(particle), particle.randomSeed + kSizeModuleSeedOffset, threeD, sizes);
}

// Defines the four kernel members of a module. InputExpression is pasted into each body, so it may
// name the `particles` parameter and the module's fields.
#define PARTICLE_SIZE_KERNELS(Module, Offset, InputExpression)                                               \
    void Module::EvaluateConstant(const ParticleSystemParticles& particles, const MinMaxCurve& c,            \
                                  float* const* sizes, int n) const                                          \
    {                                                                                                        \
        ScaleSizes<kParticleKernelConstant>(c, particles, Offset, InputExpression, sizes, n);                \
    }                                                                                                        \
    void Module::EvaluateOptimizedRandom(const ParticleSystemParticles& particles, const MinMaxCurve& c,     \
                                         float* const* sizes, int n) const                                   \
    {                                                                                                        \
        ScaleSizes<kParticleKernelOptimizedRandom>(c, particles, Offset, InputExpression, sizes, n);         \
    }                                                                                                        \
    void Module::EvaluateOptimized(const ParticleSystemParticles& particles, const MinMaxCurve& c,           \
                                   float* const* sizes, int n) const                                         \
    {                                                                                                        \
        ScaleSizes<kParticleKernelOptimized>(c, particles, Offset, InputExpression, sizes, n);               \
    }                                                                                                        \
    void Module::EvaluateCurves(const ParticleSystemParticles& particles, const MinMaxCurve& c,              \
                                float* const* sizes, int n) const                                            \
    {                                                                                                        \
        ScaleSizes<kParticleKernelCurves>(c, particles, Offset, InputExpression, sizes, n);                  \
    }

PARTICLE_SIZE_KERNELS(SizeModule, kSizeModuleSeedOffset, ParticleAgeInput4{particles.lifetime.data()})

// ---- SizeBySpeedModule

SizeBySpeedModule::SizeBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f), separateAxes(false)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    m_Enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    ResetSizeCurves(curve, y, z);
}

void SizeBySpeedModule::CheckConsistency()
{
    // Written as a negated <= because a comparison with NaN is false, which a plain > would let
    // through. A range of (5, 5) becomes (4.999, 5).
    if (!(range.x <= range.y - 0.001f))
        range.x = range.y - 0.001f;
}

void SizeBySpeedModule::Evaluate(const ParticleSystemParticles& particles, float* const sizes[3]) const
{
    EvaluateSizeAxes(*this, particles, sizes);
}

void SizeBySpeedModule::EvaluateParticle(const ParticleSystemParticle& particle, bool threeD, float sizes[3]) const
{
    // The speed is first remapped by range: with (0, 10), a speed of 5 reads the curve at 0.5.
    EvaluateSizeAxesOnce(*this, ParticleSpeedInput(range).Evaluate(ParticleRecordSpeed(particle)),
                     particle.randomSeed + kSizeBySpeedModuleSeedOffset, threeD, sizes);
}

// The outer parentheses keep the comma inside the braces from splitting the expression into two
// macro arguments.
PARTICLE_SIZE_KERNELS(SizeBySpeedModule, kSizeBySpeedModuleSeedOffset, (ParticleSpeedInput4{particles, ParticleSpeedInput(range)}))

#undef PARTICLE_SIZE_KERNELS
