/*
 * Turns particle positions into a swirling velocity by taking the curl of three gradient-noise
 * potentials and adding it to what animatedVelocity already holds. Update moves the scroll offset,
 * then RunNoiseJobs splits the range, picks a NoiseJob variant by quality and separateAxes, and
 * waits for the batch. A job walks its particles in groups of four, samples the potentials through
 * FractalNoiseDerivative, which sums octaves of the one-, two- or three-dimensional derivative,
 * and scales the result by strength and optional remap curves. The jobs share the module
 * read-only, so the scroll has to be settled before they are submitted.
 */
#include "Runtime/ParticleSystem/NoiseModule.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define NOISE_PERMUTATION_256                                                                                        \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240,  \
        21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33,  \
        88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, \
        231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63,  \
        161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100,    \
        109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, \
        59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153,  \
        101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218,     \
        246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107,  \
        49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205,   \
        93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

// The largest index formed is a table value of 255 plus a cell of 255 plus a corner step of 1,
// which is 511, the last entry.
const int32_t kNoisePermutation[512] = {NOISE_PERMUTATION_256, NOISE_PERMUTATION_256};
#undef NOISE_PERMUTATION_256

namespace
{
constexpr float kS = 0.70710677f;
}
const float kNoiseGradients2D[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kS, kS}, {-kS, kS}, {kS, -kS}, {-kS, -kS}};
// Twelve directions to the edges of a cube; entries 12 to 15 repeat 0, 1, 9 and 11, so the low
// four bits of a hash select a row without a modulo by 12.
const float kNoiseGradients3D[16][3] = {{1, 1, 0},  {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                        {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                        {1, 1, 0},  {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

namespace
{
// ⌊u⌋ on four lanes: truncate, then subtract 1 where the truncated value exceeds u.
[[gnu::always_inline]] inline __m128i NoiseFloor4(__m128 u, __m128& floored)
{
    // Truncation rounds toward zero, so negative non-integers come out one too high: u = -2.3
    // gives -2, the compare yields -1 and the sum is -3. An exact -2 compares equal and stays -2.
    const __m128i truncated = _mm_cvttps_epi32(u);
    const __m128 back = _mm_cvtepi32_ps(truncated);
    const __m128i over = _mm_castps_si128(_mm_cmpgt_ps(back, u));
    const __m128i i = _mm_add_epi32(truncated, over); // over is −1 where set
    floored = _mm_cvtepi32_ps(i);
    return i;
}

// The lattice cell and the position inside it along one axis. They are aligned arrays because the
// table lookups read them lane by lane, while the blends load t back as a whole vector.
struct NoiseCell4
{
    alignas(16) int32_t cell[4];
    alignas(16) float t[4];
};

NoiseCell4 NoiseCell(__m128 c, __m128 frequency)
{
    NoiseCell4 out;
    const __m128 u = _mm_mul_ps(c, frequency);
    __m128 floored;
    const __m128i i = NoiseFloor4(u, floored);
    // The mask wraps negative cells too: -3 becomes 253 and -2 becomes 254, so the field crosses
    // zero without a seam and repeats after 256 cells. The fraction uses the unmasked floor, so u
    // = -2.3 has t = 0.7.
    _mm_store_si128(reinterpret_cast<__m128i*>(out.cell), _mm_and_si128(i, _mm_set1_epi32(255)));
    _mm_store_ps(out.t, _mm_sub_ps(u, floored));
    return out;
}

inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
// The bracket is (t - 1)², so the slope is 0 at both ends of a cell and 1.875 in the middle. With
// the blend weight at rest on the borders, the noise derivative passes from cell to cell without a
// jump.
inline float FadeDerivative(float t) { return 30.0f * t * t * (t * t - 2.0f * t + 1.0f); }
const int32_t* const P = kNoisePermutation;
} // namespace

// Differentiates the blend of two ramps, g0 · t and g1 · (t - 1). The scale reads the frequency
// from lane 0 while the cells use all four lanes, so the lanes must hold one value, as FractalSum
// passes it.
NoiseDerivatives4 NoiseDerivative1D(__m128 c0, __m128 frequency)
{
    const NoiseCell4 a = NoiseCell(c0, frequency);
    const float f = _mm_cvtss_f32(frequency);
    alignas(16) float d0[4];
    for (int l = 0; l < 4; ++l)
    {
        const int I = a.cell[l];
        const float t = a.t[l];
        const float g0 = (P[I] & 1) ? -1.0f : 1.0f;
        const float g1 = (P[I + 1] & 1) ? -1.0f : 1.0f;
        const float s = Fade(t), ds = FadeDerivative(t);
        // The first two terms blend the slopes of the ramps; the ds term is the change of the
        // blend weight itself. With g0 = 1, g1 = -1 and t = 0.5 both parts are 0, because the
        // noise peaks there.
        d0[l] = 2.0f * f * (g0 + s * (g1 - g0) + ds * (g1 * (t - 1.0f) - g0 * t));
    }
    return {_mm_load_ps(d0), _mm_setzero_ps()};
}

namespace
{
[[gnu::always_inline]] inline __m128 Fade4(__m128 t)
{
    const __m128 inner = _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(_mm_mul_ps(t, _mm_set1_ps(6.0f)), _mm_set1_ps(15.0f))),
                                    _mm_set1_ps(10.0f));
    return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t, t), t), inner);
}
[[gnu::always_inline]] inline __m128 FadeDerivative4(__m128 t)
{
    const __m128 t2 = _mm_mul_ps(t, t);
    const __m128 poly = _mm_add_ps(_mm_sub_ps(t2, _mm_mul_ps(_mm_set1_ps(2.0f), t)), _mm_set1_ps(1.0f));
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(30.0f), t2), poly);
}
[[gnu::always_inline]] inline __m128 Lerp4(__m128 a, __m128 b, __m128 s)
{
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), s));
}
} // namespace

// Bit 0 of the corner number k steps along c0 and bit 1 along c1. The lookups fill one row per
// corner with a value per lane, and from there the work runs on whole vectors.
NoiseDerivatives4 NoiseDerivative2D(__m128 c0, __m128 c1, __m128 frequency)
{
    const NoiseCell4 a = NoiseCell(c0, frequency), b = NoiseCell(c1, frequency);
    alignas(16) float gx[4][4], gy[4][4]; // corners 00, 10, 01, 11
    for (int l = 0; l < 4; ++l)
    {
        const int I = a.cell[l], J = b.cell[l];
        for (int k = 0; k < 4; ++k)
        {
            const float* g = kNoiseGradients2D[P[P[I + (k & 1)] + J + (k >> 1)] & 7];
            gx[k][l] = g[0];
            gy[k][l] = g[1];
        }
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 tu = _mm_load_ps(a.t), tv = _mm_load_ps(b.t);
    const __m128 tum = _mm_sub_ps(tu, one), tvm = _mm_sub_ps(tv, one);
    __m128 x[4], y[4], e[4];
    for (int k = 0; k < 4; ++k)
    {
        x[k] = _mm_load_ps(gx[k]);
        y[k] = _mm_load_ps(gy[k]);
        // Dot product of the corner's gradient with the offset from that corner to the sample. For
        // a corner one step further along an axis the offset is t - 1, so 0.7 becomes -0.3.
        e[k] = _mm_add_ps(_mm_mul_ps(x[k], (k & 1) ? tum : tu), _mm_mul_ps(y[k], (k & 2) ? tvm : tv));
    }
    const __m128 su = Fade4(tu), sv = Fade4(tv), dsu = FadeDerivative4(tu), dsv = FadeDerivative4(tv);
    const __m128 x0 = Lerp4(e[0], e[1], su), x1 = Lerp4(e[2], e[3], su);
    // ∂/∂tu of each row blend, then of the column blend.
    const __m128 dx0 = _mm_add_ps(Lerp4(x[0], x[1], su), _mm_mul_ps(dsu, _mm_sub_ps(e[1], e[0])));
    const __m128 dx1 = _mm_add_ps(Lerp4(x[2], x[3], su), _mm_mul_ps(dsu, _mm_sub_ps(e[3], e[2])));
    // This is only the blended gradient part; the return adds dsv · (x1 - x0) for the change of
    // sv. The c0 derivative needs no such term at that stage, since sv does not depend on tu.
    const __m128 dy = Lerp4(Lerp4(y[0], y[1], su), Lerp4(y[2], y[3], su), sv);
    // In the middle of a cell the value reaches at most 0.5 in 1D, 0.707 in 2D and 1 in 3D, so the
    // factors 2, √2 and none bring the three variants to one scale. The frequency is the chain
    // rule's factor.
    const __m128 scale = _mm_mul_ps(_mm_set1_ps(1.4142135f), frequency);
    return {_mm_mul_ps(scale, Lerp4(dx0, dx1, sv)), _mm_mul_ps(scale, _mm_add_ps(dy, _mm_mul_ps(dsv, _mm_sub_ps(x1, x0))))};
}

// The derivative by c2 is not formed, because the curl in NoiseJob does not use it. c2 still
// shapes the result through the corner values and the weight sw.
NoiseDerivatives4 NoiseDerivative3D(__m128 c0, __m128 c1, __m128 c2, __m128 frequency)
{
    const NoiseCell4 a = NoiseCell(c0, frequency), b = NoiseCell(c1, frequency), c = NoiseCell(c2, frequency);
    // The table lookups lane by lane (SSE2 has no gather); the blends on four lanes.
    alignas(16) float gx[8][4], gy[8][4], gz[8][4];
    for (int l = 0; l < 4; ++l)
    {
        const int I = a.cell[l], J = b.cell[l], K = c.cell[l];
        for (int k = 0; k < 8; ++k)
        {
            // The three bits of k step along c0, c1 and c2, so corner 5 reads P[P[P[I + 1] + J] +
            // K + 1]. The pairing of corners in the blends below relies on this bit order.
            const float* g = kNoiseGradients3D[P[P[P[I + (k & 1)] + J + ((k >> 1) & 1)] + K + ((k >> 2) & 1)] & 15];
            gx[k][l] = g[0];
            gy[k][l] = g[1];
            gz[k][l] = g[2];
        }
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 t[3] = {_mm_load_ps(a.t), _mm_load_ps(b.t), _mm_load_ps(c.t)};
    const __m128 tm[3] = {_mm_sub_ps(t[0], one), _mm_sub_ps(t[1], one), _mm_sub_ps(t[2], one)};
    __m128 e[8], dx[8], dy[8];
    for (int k = 0; k < 8; ++k)
    {
        const __m128 x = _mm_load_ps(gx[k]), y = _mm_load_ps(gy[k]), z = _mm_load_ps(gz[k]);
        e[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, (k & 1) ? tm[0] : t[0]), _mm_mul_ps(y, (k & 2) ? tm[1] : t[1])),
                          _mm_mul_ps(z, (k & 4) ? tm[2] : t[2]));
        dx[k] = x;
        dy[k] = y;
    }
    const __m128 su = Fade4(t[0]), sv = Fade4(t[1]), sw = Fade4(t[2]);
    const __m128 dsu = FadeDerivative4(t[0]), dsv = FadeDerivative4(t[1]);
    // Blend along u (pairs k, k+1), then v, then w; the derivatives follow the product rule.
    __m128 xu[4], dxu[4], dyu[4];
    for (int k = 0; k < 4; ++k)
    {
        xu[k] = Lerp4(e[2 * k], e[2 * k + 1], su);
        // su depends on c0 alone, so only the c0 derivative gains a dsu term here; the c1
        // derivative gets its dsv term in the next stage.
        dxu[k] = _mm_add_ps(Lerp4(dx[2 * k], dx[2 * k + 1], su), _mm_mul_ps(dsu, _mm_sub_ps(e[2 * k + 1], e[2 * k])));
        dyu[k] = Lerp4(dy[2 * k], dy[2 * k + 1], su);
    }
    __m128 dxv[2], dyv[2];
    for (int k = 0; k < 2; ++k)
    {
        dxv[k] = Lerp4(dxu[2 * k], dxu[2 * k + 1], sv);
        dyv[k] = _mm_add_ps(Lerp4(dyu[2 * k], dyu[2 * k + 1], sv), _mm_mul_ps(dsv, _mm_sub_ps(xu[2 * k + 1], xu[2 * k])));
    }
    return {_mm_mul_ps(frequency, Lerp4(dxv[0], dxv[1], sw)), _mm_mul_ps(frequency, Lerp4(dyv[0], dyv[1], sw))};
}

namespace
{
// Adds octaves of a sampler that already has its coordinates bound. With frequency 0.5, scale 2
// and multiplier 0.5, three octaves use frequencies 0.5, 1, 2 and weights 1, 0.5, 0.25, and the
// sum is divided by 1.75.
template <typename Sample>
NoiseDerivatives4 FractalSum(const Sample& sample, int octaves, float frequency, float octaveScale,
                             float octaveMultiplier)
{
    NoiseDerivatives4 sum = sample(_mm_set1_ps(frequency));
    float total = 1.0f, amplitude = 1.0f, f = frequency;
    for (int o = 1; o < octaves; ++o)
    {
        f *= octaveScale;
        amplitude *= octaveMultiplier;
        const NoiseDerivatives4 n = sample(_mm_set1_ps(f));
        const __m128 a = _mm_set1_ps(amplitude);
        sum.d0 = _mm_add_ps(sum.d0, _mm_mul_ps(a, n.d0));
        sum.d1 = _mm_add_ps(sum.d1, _mm_mul_ps(a, n.d1));
        total += amplitude;
    }
    // Holds the total itself, not its reciprocal. It is at least 1 for a multiplier of 0 or more,
    // and exactly 1 for a single octave, which therefore comes back unchanged.
    const __m128 inv = _mm_set1_ps(total);
    return {_mm_div_ps(sum.d0, inv), _mm_div_ps(sum.d1, inv)};
}
} // namespace

NoiseDerivatives4 FractalNoiseDerivative(__m128 c0, int octaves, float frequency, float octaveScale,
                                         float octaveMultiplier)
{
    return FractalSum([&](__m128 f) { return NoiseDerivative1D(c0, f); }, octaves, frequency, octaveScale,
                      octaveMultiplier);
}
NoiseDerivatives4 FractalNoiseDerivative(__m128 c0, __m128 c1, int octaves, float frequency, float octaveScale,
                                         float octaveMultiplier)
{
    return FractalSum([&](__m128 f) { return NoiseDerivative2D(c0, c1, f); }, octaves, frequency, octaveScale,
                      octaveMultiplier);
}
NoiseDerivatives4 FractalNoiseDerivative(__m128 c0, __m128 c1, __m128 c2, int octaves, float frequency,
                                         float octaveScale, float octaveMultiplier)
{
    return FractalSum([&](__m128 f) { return NoiseDerivative3D(c0, c1, c2, f); }, octaves, frequency, octaveScale,
                      octaveMultiplier);
}

// The plain settings have no initializers of their own, so Reset has to run here to give them
// values.
NoiseModule::NoiseModule() : ParticleSystemModule(false) { Reset(); }

void NoiseModule::Reset()
{
    m_Enabled = false;
    MinMaxCurve* const constants[4] = {&strength, &strengthY, &strengthZ, &scrollSpeed};
    for (int i = 0; i < 4; ++i)
    {
        *constants[i] = MinMaxCurve();
        constants[i]->SetMode(kMinMaxConstant);
        constants[i]->SetScalar(i == 3 ? 0.0f : 1.0f);
    }
    MinMaxCurve* const remaps[3] = {&remap, &remapY, &remapZ};
    for (MinMaxCurve* r : remaps)
    {
        *r = MinMaxCurve();
        r->SetMode(kMinMaxCurve);
        Keyframe keys[2] = {Keyframe(0.0f, -1.0f), Keyframe(1.0f, 1.0f)};
        keys[0].outSlope = 2.0f;
        keys[1].inSlope = 2.0f;
        r->GetMaxCurve().Assign(keys, keys + 2);
    }
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    remapEnabled = false;
    m_ScrollOffset = 0.0f;
}

void NoiseModule::CheckConsistency()
{
    MinMaxCurve* const curves[7] = {&strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ};
    // The scalar is written back even when it was in range, since the curve's fast form has to be
    // rebuilt as well.
    for (MinMaxCurve* c : curves)
        c->SetScalar(ParticleClampSafe(c->GetScalar(), -100000.0f, 100000.0f));
    frequency = ParticleClampSafe(frequency, 0.0001f, 100000.0f);
    octaves = std::clamp<int32_t>(octaves, 1, kNoiseMaxOctaves);
    octaveMultiplier = ParticleClampSafe(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ParticleClampSafe(octaveScale, 1.0f, 4.0f);
    quality = std::clamp<int32_t>(quality, 0, 2);
}

// Draws three numbers from 0 to 1 that depend on the seed alone, so repeated calls place the
// system at the same spot in the noise. Since y is 1 when the seed is 0, the xorshift state cannot
// start as all zeros and stay there.
void NoiseModule::GetAxisOffsets(uint32_t seed, float (&offsets)[3])
{
    uint32_t x = seed;
    uint32_t y = x * 1812433253u + 1u;
    uint32_t z = y * 1812433253u + 1u;
    uint32_t w = z * 1812433253u + 1u;
    float scale;
    // As a float this is the next value above 2⁻²³. The largest masked draw, 8388607, times it
    // rounds to 1, so the upper end is included.
    const uint32_t bits = 0x34000001u;
    std::memcpy(&scale, &bits, sizeof(scale));
    for (float& o : offsets)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        o = static_cast<float>(w & 0x7FFFFFu) * scale;
    }
}

namespace
{
// Processes one job's range. Both template parameters are fixed per instance, so the choices of
// dimension and axes cost nothing inside the particle loop.
template <int Dimensions, bool SeparateAxes>
void NoiseJob(void* raw)
{
    const NoiseJobData& data = *static_cast<const NoiseJobData*>(raw);
    const NoiseModule& m = *data.module;
    ParticleSystemParticles& particles = *data.particles;
    const float f = std::max(m.frequency, 0.00001f);
    // The noise derivatives grow in proportion to the frequency, and damping divides that factor
    // out again: at f = 0.5 the strength is doubled. The floor on f keeps this quotient finite for
    // a frequency of 0.
    const __m128 D = _mm_set1_ps(m.damping ? 1.0f / f : 1.0f);
    // Slots 0 to 2 serve the strength curves and 3 to 5 the remap curves. They are local, so jobs
    // running side by side share no cache.
    MinMaxCurveCaches caches[6];
    const MinMaxCurve* const strengths[3] = {&m.strength, SeparateAxes ? &m.strengthY : &m.strength,
                                             SeparateAxes ? &m.strengthZ : &m.strength};
    const MinMaxCurve* const remaps[3] = {&m.remap, SeparateAxes ? &m.remapY : &m.remap,
                                          SeparateAxes ? &m.remapZ : &m.remap};
    const __m128 offX = _mm_set1_ps(100.0f * data.offsetX), offY = _mm_set1_ps(100.0f * data.offsetY),
                 offZ = _mm_set1_ps(100.0f * data.offsetZ);
    const __m128 S = _mm_set1_ps(m.GetScrollOffset());
    // Script calls store any count unchanged: past the checked limit a job would only spin.
    const int oct = std::min(m.octaves, kNoiseMaxOctaves);
    const float os = m.octaveScale, om = m.octaveMultiplier;
    // The aligned loads need first to be a multiple of 4. The last group may reach up to three
    // lanes past end, so the arrays must be padded to a multiple of 4.
    for (size_t i = data.first; i < data.end; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(particles.lifetime.data() + i), _mm_set1_ps(0.01f));
        ParticleRandom random;
        // Reseeding from the particle's own seed gives it the same three draws at each step, so
        // its random strength does not flicker.
        random.Seed(_mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(particles.randomSeed.data() + i)),
                                  _mm_set1_epi32(static_cast<int>(kNoiseModuleSeedOffset))));
        const __m128 r1 = random.NextFloat4();
        const __m128 r2 = random.NextFloat4();
        const __m128 r3 = random.NextFloat4();
        __m128 s[3];
        if constexpr (SeparateAxes)
        {
            // The draws are assigned in reverse, x from the third and z from the first, while a
            // shared strength uses the first. Changing the order changes how existing effects
            // look.
            s[0] = _mm_mul_ps(strengths[0]->Evaluate4(t, r3, &caches[0]), D);
            s[1] = _mm_mul_ps(strengths[1]->Evaluate4(t, r2, &caches[1]), D);
            s[2] = _mm_mul_ps(strengths[2]->Evaluate4(t, r1, &caches[2]), D);
        }
        else
        {
            s[0] = s[1] = s[2] = _mm_mul_ps(strengths[0]->Evaluate4(t, r1, &caches[0]), D);
        }
        const __m128 X = _mm_add_ps(_mm_load_ps(particles.position[0].data() + i), offX);
        const __m128 Y = _mm_add_ps(_mm_load_ps(particles.position[1].data() + i), offY);
        const __m128 Z = _mm_add_ps(_mm_load_ps(particles.position[2].data() + i), offZ);
        // Without this further shift, a particle with equal X, Y and Z would sample the three
        // potentials at one point and get three equal velocity components.
        const __m128 X2 = _mm_add_ps(X, _mm_set1_ps(100.0f));
        NoiseDerivatives4 A, B, C;
        if constexpr (Dimensions == 1)
        {
            A = FractalNoiseDerivative(_mm_add_ps(Z, S), oct, f, os, om);
            B = FractalNoiseDerivative(_mm_add_ps(X2, S), oct, f, os, om);
            C = FractalNoiseDerivative(_mm_add_ps(Y, S), oct, f, os, om);
        }
        else if constexpr (Dimensions == 2)
        {
            A = FractalNoiseDerivative(Z, _mm_add_ps(Y, S), oct, f, os, om);
            B = FractalNoiseDerivative(X2, _mm_add_ps(Z, S), oct, f, os, om);
            C = FractalNoiseDerivative(Y, _mm_add_ps(X2, S), oct, f, os, om);
        }
        else
        {
            A = FractalNoiseDerivative(Z, Y, _mm_add_ps(X, S), oct, f, os, om);
            B = FractalNoiseDerivative(X2, Z, _mm_add_ps(Y, S), oct, f, os, om);
            C = FractalNoiseDerivative(Y, X2, _mm_add_ps(Z, S), oct, f, os, om);
        }
        // The curl of (A, B, C): the argument orders above make A.d0 the derivative by z and A.d1
        // by y, B.d0 by x and B.d1 by z, C.d0 by y and C.d1 by x. Reordering arguments there
        // breaks this line.
        __m128 v[3] = {_mm_sub_ps(C.d0, B.d1), _mm_sub_ps(A.d0, C.d1), _mm_sub_ps(B.d0, A.d1)};
        if (m.remapEnabled)
        {
            // Maps -2f to 2f onto curve time 0 to 1 and scales the curve's result back by 2f. At f
            // = 0.5 a velocity of 0.6 gives u = 0.8, which the default curve returns as 0.6; 1.5
            // is cut to u = 1 and returns 1.
            const __m128 k = _mm_set1_ps(0.25f / f), two = _mm_set1_ps(2.0f * f), one = _mm_set1_ps(1.0f);
            for (int a = 0; a < 3; ++a)
            {
                const __m128 u =
                    _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(v[a], k), _mm_set1_ps(0.5f)), _mm_setzero_ps()), one);
                v[a] = _mm_mul_ps(two, remaps[a]->Evaluate4(u, one, &caches[3 + a]));
            }
        }
        for (int a = 0; a < 3; ++a)
        {
            float* out = particles.animatedVelocity[a].data() + i;
            _mm_store_ps(out, _mm_add_ps(_mm_load_ps(out), _mm_mul_ps(v[a], s[a])));
        }
    }
}

// Indexed by quality, then by separateAxes, so quality 0 is the one-dimensional noise.
// RunNoiseJobs checks the quality before it indexes.
constexpr JobFunc kNoiseJobs[3][2] = {{NoiseJob<1, false>, NoiseJob<1, true>},
                                      {NoiseJob<2, false>, NoiseJob<2, true>},
                                      {NoiseJob<3, false>, NoiseJob<3, true>}};
} // namespace

// For 1001 particles this gives 3 jobs; 1001 / 3 rounds up to 334 and then to 336, leaving 329 for
// the last. Because 500 is itself a multiple of 4, the rounding cannot exceed the limit. A count
// of 0 gives 0 and 0 without dividing.
void NoiseModule::GetJobLayout(size_t count, size_t& jobs, size_t& perJob)
{
    jobs = (count + kNoiseJobMaxParticles - 1) / kNoiseJobMaxParticles;
    perJob = jobs == 0 ? 0 : (((count + jobs - 1) / jobs) + 3) & ~size_t(3);
}

bool NoiseModule::RunNoiseJobs(ParticleSystemParticles& particles, const ParticleSystemMainSettings& mainSettings,
                               size_t first, size_t end) const
{
    // Tested before the empty range, so a bad quality is reported even when there are no
    // particles.
    if (quality < 0 || quality > 2)
        return false;
    if (end <= first)
        return true;
    size_t jobs = 0, perJob = 0;
    GetJobLayout(end - first, jobs, perJob);
    float offsets[3];
    GetAxisOffsets(static_cast<uint32_t>(mainSettings.randomSeed), offsets);

    // Each array stays on the stack while its size plus 3 bytes of alignment slack is below 2000.
    constexpr size_t kStackJobs = (2000 - 4) / std::max(sizeof(NoiseJobData), sizeof(JobBatchEntry));
    NoiseJobData stackData[kStackJobs];
    JobBatchEntry stackEntries[kStackJobs];
    // Declared outside the branch below because the jobs read this memory until the fence is
    // passed.
    dynamic_array<NoiseJobData> heapData{kMemTempAlloc};
    dynamic_array<JobBatchEntry> heapEntries{kMemTempAlloc};
    NoiseJobData* data = stackData;
    JobBatchEntry* entries = stackEntries;
    if (jobs > kStackJobs)
    {
        heapData.resize_uninitialized(jobs);
        heapEntries.resize_uninitialized(jobs);
        data = heapData.data();
        entries = heapEntries.data();
    }
    const JobFunc function = kNoiseJobs[quality][separateAxes ? 1 : 0];
    for (size_t k = 0; k < jobs; ++k)
    {
        data[k] = {this, &particles, first + k * perJob, std::min(end, first + (k + 1) * perJob),
                   offsets[0], offsets[1], offsets[2]};
        entries[k] = {function, &data[k]};
    }
    JobGroupFence fence;
    SubmitJobBatchNoDependency(fence, entries, static_cast<int>(jobs));
    // The entries point into this frame's arrays, so returning before the jobs finish would leave
    // them reading dead memory.
    WaitForFence(fence);
    return true;
}

void NoiseModule::Update(const ParticleSystemMainSettings& mainSettings, ParticleSystemParticles& particles,
                         size_t first, size_t end, float systemTime, __m128 timeStep, bool advanceScroll)
{
    // The jobs read the offset while they run, so it has to move first. A speed of 1 and a step of
    // 0.02 add 0.02.
    if (advanceScroll)
    {
        const float tau = static_cast<float>(static_cast<double>(systemTime) / mainSettings.lengthInSec);
        const float speed = _mm_cvtss_f32(scrollSpeed.Evaluate4(_mm_set1_ps(tau), _mm_set1_ps(1.0f)));
        m_ScrollOffset += speed * _mm_cvtss_f32(timeStep);
    }
    // On failure the particles stay as they were, but the scroll has already advanced.
    if (!RunNoiseJobs(particles, mainSettings, first, end))
        ReportLogMessage("Unexpected number of dimensions passed to particle noise", 0, __FILE__, __LINE__,
                         kLogModeError, 0, 0, 0);
}
