/*
 * Multiplies packed particle colours in place by a gradient's colour, so the caller fills the
 * colour buffer first. Both Evaluate methods go through one shared template: it picks a path from
 * the gradient's mode, then a loop compiled for the fixed or blend setting of the gradients, and
 * differ only in the input functor and seed offset they pass. EvaluateParticle does the same for
 * one colour with scalar code. The two routes must keep using the same input and the same seed
 * plus offset, or a particle's single colour drifts from its rendered one.
 */
#include "Runtime/ParticleSystem/ColorModule.h"

#include "Runtime/ParticleSystem/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

// Works byte by byte and needs no channel order. The + 1 makes a factor of 255 an exact identity:
// (256 × a) >> 8 = a. A factor of 0 gives a >> 8 = 0, and 128 by 129 gives (130 × 128) >> 8 = 65.
// The result never exceeds a, so no channel spills into the next.
uint32_t MultiplyColorOnce(uint32_t c, uint32_t g)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t a = (c >> shift) & 0xFFu;
        const uint32_t b = (g >> shift) & 0xFFu;
        out |= (((b + 1u) * a) >> 8) << shift;
    }
    return out;
}

namespace
{
// The module's colour of four particles by path: a keyed gradient (mode 1), two keyed gradients
// (mode 3) or the gradient's own evaluation (any other mode), in the variant of the two
// gradients' modes.
enum class ColorPath
{
    kOneKeyed,
    kTwoKeyed,
    kOther,
};

// Input is called with the index of a group's first particle and returns that group's four
// gradient positions. count must be a multiple of 4, since every pass reads and writes four whole
// entries.
template <ColorPath kPath, GradientMode kMaxMode, GradientMode kMinMode, typename Input>
void MultiplyByColorGradient(const MinMaxGradient& gradient, const OptimizedGradient& maxKeyed,
                        const OptimizedGradient& minKeyed, size_t count, const uint32_t* seeds, uint32_t seedOffset,
                        const Input& input, uint32_t* colors)
{
    const __m128i offset = _mm_set1_epi32(static_cast<int>(seedOffset));
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 t = input(i);
        __m128i g;
        if constexpr (kPath == ColorPath::kOneKeyed)
            g = EvaluateOptimizedGradient4<kMaxMode>(maxKeyed, t);
        else
        {
            // The aligned load needs seeds on a 16-byte boundary; i moves in fours, so each later
            // group stays aligned. The lane addition wraps at 32 bits just as the uint32_t sum in
            // EvaluateParticle does.
            const __m128 r =
                RandomFirstFloat4(_mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds + i)), offset));
            // The keyed gradients are passed min first, while the template arguments give the max
            // gradient's mode first.
            if constexpr (kPath == ColorPath::kTwoKeyed)
                g = LerpTwoOptimizedGradients4<kMaxMode, kMinMode>(minKeyed, maxKeyed, t, r);
            else
                g = gradient.Evaluate4<kMaxMode, kMinMode>(t, r);
        }
        // Unaligned access here, so unlike the seeds the colour buffer may start at any uint32_t.
        __m128i* at = reinterpret_cast<__m128i*>(colors + i);
        _mm_storeu_si128(at, MultiplyColors4(_mm_loadu_si128(at), g));
    }
}

template <ColorPath kPath, typename Input>
void MultiplyByColorVariant(const MinMaxGradient& gradient, const OptimizedGradient& maxKeyed,
                       const OptimizedGradient& minKeyed, size_t count, const uint32_t* seeds, uint32_t seedOffset,
                       const Input& input, uint32_t* colors)
{
    // The modes are read once, outside the loop. Any mode other than fixed takes the blend
    // variant.
    const bool maxFixed = gradient.maxGradient.m_Mode == kGradientModeFixed;
    const bool minFixed = gradient.minGradient.m_Mode == kGradientModeFixed;
    if (maxFixed && minFixed)
        MultiplyByColorGradient<kPath, kGradientModeFixed, kGradientModeFixed>(gradient, maxKeyed, minKeyed, count, seeds,
                                                                          seedOffset, input, colors);
    else if (maxFixed)
        MultiplyByColorGradient<kPath, kGradientModeFixed, kGradientModeBlend>(gradient, maxKeyed, minKeyed, count, seeds,
                                                                          seedOffset, input, colors);
    else if (minFixed)
        MultiplyByColorGradient<kPath, kGradientModeBlend, kGradientModeFixed>(gradient, maxKeyed, minKeyed, count, seeds,
                                                                          seedOffset, input, colors);
    else
        MultiplyByColorGradient<kPath, kGradientModeBlend, kGradientModeBlend>(gradient, maxKeyed, minKeyed, count, seeds,
                                                                          seedOffset, input, colors);
}

// The eight paths of one module: mode 1 in two (the max gradient's mode; the min one is unused),
// mode 3 and the other modes in four variants each. Keyed forms are built once per call.
template <typename Input>
void MultiplyByColorModule(const MinMaxGradient& gradient, const ParticleSystemParticles& particles, uint32_t seedOffset,
                    const Input& input, uint32_t* colors)
{
    // Rounds up to whole groups: 5 particles become 8, 61 become 64. The seeds, the inputs and the
    // caller's colours must therefore have room up to the rounded count; the extra lanes are
    // tinted too.
    const size_t count = (particles.array_size() + 3) & ~size_t(3);
    if (count == 0)
        return;
    const uint32_t* seeds = particles.randomSeed.data();
    // Filled only in the two keyed cases; the default path passes them along but never reads them.
    OptimizedGradient maxKeyed, minKeyed;
    switch (gradient.GetMode())
    {
    case kGradientGradient:
        gradient.BuildOptimized(maxKeyed, minKeyed);
        if (gradient.maxGradient.m_Mode == kGradientModeFixed)
            MultiplyByColorGradient<ColorPath::kOneKeyed, kGradientModeFixed, kGradientModeBlend>(
                gradient, maxKeyed, minKeyed, count, seeds, seedOffset, input, colors);
        else
            MultiplyByColorGradient<ColorPath::kOneKeyed, kGradientModeBlend, kGradientModeBlend>(
                gradient, maxKeyed, minKeyed, count, seeds, seedOffset, input, colors);
        break;
    case kGradientTwoGradients:
        gradient.BuildOptimized(maxKeyed, minKeyed);
        MultiplyByColorVariant<ColorPath::kTwoKeyed>(gradient, maxKeyed, minKeyed, count, seeds, seedOffset, input, colors);
        break;
    default:
        MultiplyByColorVariant<ColorPath::kOther>(gradient, maxKeyed, minKeyed, count, seeds, seedOffset, input, colors);
        break;
    }
}

} // namespace

// ---- ColorModule

ColorModule::ColorModule() : ParticleSystemModule(false)
{
    Reset();
}

void ColorModule::Reset()
{
    m_Enabled = false;
    gradient = MinMaxGradient();
    // Must follow the assignment above, which replaces the whole gradient, its state included.
    gradient.minMaxState = kGradientGradient;
}

void ColorModule::Evaluate(const ParticleSystemParticles& particles, uint32_t* colors) const
{
    MultiplyByColorModule(gradient, particles, kColorModuleSeedOffset, ParticleAgeInput4{particles.lifetime.data()}, colors);
}

void ColorModule::EvaluateParticle(const ParticleSystemParticle& particle, uint32_t& color) const
{
    // The same seed always gives the same fraction, so a particle keeps its place between two
    // gradients or colours for as long as its seed stays.
    const float r = RandomFloatFromSeed(particle.randomSeed + kColorModuleSeedOffset);
    color = MultiplyColorOnce(color, gradient.Evaluate(ParticleRecordAge(particle), r).GetUInt32());
}

// ---- ColorBySpeedModule

ColorBySpeedModule::ColorBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    m_Enabled = false;
    gradient = MinMaxGradient();
    gradient.minMaxState = kGradientGradient;
    range = Vector2f(0.0f, 1.0f);
}

void ColorBySpeedModule::CheckConsistency()
{
    // Written as a negated <= so that a NaN in range.x, for which every comparison is false, also
    // enters the branch. Only the lower end moves: (5, 2) becomes (1.999, 2). Evaluate doesn't
    // call this, so a range assigned directly is used as it stands.
    if (!(range.x <= range.y - 0.001f))
        range.x = range.y - 0.001f;
}

void ColorBySpeedModule::Evaluate(const ParticleSystemParticles& particles, uint32_t* colors) const
{
    MultiplyByColorModule(gradient, particles, kColorBySpeedModuleSeedOffset, ParticleSpeedInput4{particles, ParticleSpeedInput(range)},
                   colors);
}

void ColorBySpeedModule::EvaluateParticle(const ParticleSystemParticle& particle, uint32_t& color) const
{
    // Built from the same range as the four-lane input, so both routes map a speed alike.
    const float t = ParticleSpeedInput(range).Evaluate(ParticleRecordSpeed(particle));
    const float r = RandomFloatFromSeed(particle.randomSeed + kColorBySpeedModuleSeedOffset);
    color = MultiplyColorOnce(color, gradient.Evaluate(t, r).GetUInt32());
}
