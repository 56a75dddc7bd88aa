/*
 * Computes one texture sheet position in [0, 1) per particle from its age, its seed and the
 * module's curves. Evaluate picks the cheapest path: a single fill when no input varies between
 * particles, the single-row loop, or a whole-sheet loop compiled for the kind of frameOverTime
 * curve. The loops work on four particles at a time, so the particle arrays and the output must
 * have room up to the next multiple of four. CheckConsistency sets the ranges that the arithmetic
 * relies on, such as at least one tile each way.
 */
#include "Runtime/ParticleSystem/UVModule.h"

#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <cmath>
#include <cstdint>

namespace
{
// The largest float below 1: frac of a tiny negative number would round up to 1 otherwise.
constexpr float kBelowOne = 0.99999994f;

// x − ⌊x⌋ per lane with a true floor, in [0, 1); magnitudes from 2^23 up are whole numbers (0),
// and a lane that is not a number gives 0.
[[gnu::always_inline]] inline __m128 SheetFraction4(__m128 x)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    // False for NaN as well as for large values. Masking those lanes to 0 before the integer
    // conversion keeps them from overflowing it.
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_and_ps(small, x)));
    // Truncation goes toward 0, so a negative fraction needs one less: -0.25 truncates to 0, is
    // floored to -1 and gives 0.75.
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f)));
    const __m128 fraction = _mm_min_ps(_mm_sub_ps(x, floored), _mm_set1_ps(kBelowOne));
    return _mm_and_ps(small, fraction);
}
float SheetFraction(float x)
{
    return _mm_cvtss_f32(SheetFraction4(_mm_set1_ps(x)));
}

[[gnu::always_inline]] inline __m128 SheetDraw4(const uint32_t* seeds, size_t i, uint32_t offset)
{
    // The aligned load needs seeds on a 16-byte boundary and i a multiple of four. Different
    // offsets give one particle separate draws for start frame, progress and row.
    return RandomFirstFloat4(_mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds + i)),
                                           _mm_set1_epi32(static_cast<int>(offset))));
}

// One value for every particle, with streaming stores where the array allows them.
void FillSheetValues(float* out, size_t count, float value)
{
    const __m128 v = _mm_set1_ps(value);
    // Streaming stores fault on an address that is not 16-byte aligned, hence the plain branch.
    // Both loops write whole groups, so count must be a multiple of four.
    if ((reinterpret_cast<uintptr_t>(out) & 15u) == 0)
    {
        for (size_t i = 0; i < count; i += 4)
            _mm_stream_ps(out + i, v);
        // Streamed stores are weakly ordered; the fence completes them before any later store
        // becomes visible.
        _mm_sfence();
    }
    else
        for (size_t i = 0; i < count; i += 4)
            _mm_storeu_ps(out + i, v);
}

// The start frame of four particles: at time 0, by mode.
[[gnu::always_inline]] inline __m128 StartFrame4(const MinMaxCurve& startFrame, const uint32_t* seeds, size_t i,
                                                 bool drawn, MinMaxCurveCaches& caches)
{
    // The curve is read at time 0 whatever the particle's age, so the start frame is a fixed
    // offset for its life. Modes without randomness skip the draw.
    const __m128 r = drawn ? SheetDraw4(seeds, i, kUVModuleStartSeedOffset) : _mm_setzero_ps();
    return startFrame.Evaluate4(_mm_setzero_ps(), r, &caches);
}

// The whole sheet with frameOverTime under kernel K: v = frac(cycles × F + S).
template <ParticleCurveKernel K>
void EvaluateWholeSheet(const UVModule& module, const ParticleSystemParticles& particles, float* out, size_t count)
{
    const float* lifetime = particles.lifetime.data();
    const uint32_t* seeds = particles.randomSeed.data();
    const __m128 cycles = _mm_set1_ps(module.cycles);
    const bool startDrawn = IsRandomCurveMode(module.startFrame.GetMode());
    // Each curve has its own cache, kept across all the groups.
    MinMaxCurveCaches frameCaches, startCaches;
    for (size_t i = 0; i < count; i += 4)
    {
        // Lifetime runs from 0 to 100, so 25 becomes a curve time of 0.25.
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + i), _mm_set1_ps(0.01f));
        __m128 r = _mm_setzero_ps();
        if constexpr (kParticleKernelUsesFractions<K>)
            r = SheetDraw4(seeds, i, kUVModuleProgressSeedOffset);
        const __m128 F = EvaluateCurveKernel4<K>(module.frameOverTime, t, r, &frameCaches);
        const __m128 S = StartFrame4(module.startFrame, seeds, i, startDrawn, startCaches);
        // With cycles 2, F 0.6 and S 0.1 the sum is 1.3, which wraps to 0.3. The store is
        // unaligned because out may be.
        _mm_storeu_ps(out + i, SheetFraction4(_mm_add_ps(_mm_mul_ps(cycles, F), S)));
    }
}

// The row height: tilesX × (1 / (tilesX × tilesY)) in single precision (the product taken wide,
// so large stored tiles cannot overflow it).
float SheetRowHeight(const UVModule& module)
{
    const float x = float(module.tilesX);
    // A sheet of 4 by 2 tiles gives 4 × 1/8 = 0.5. Both counts must be at least 1, or this divides
    // by zero.
    return x * (1.0f / float(int64_t(module.tilesX) * int64_t(module.tilesY)));
}

void EvaluateSingleRow(const UVModule& module, const ParticleSystemParticles& particles, float* out, size_t count)
{
    const float* lifetime = particles.lifetime.data();
    const uint32_t* seeds = particles.randomSeed.data();
    const __m128 cycles = _mm_set1_ps(module.cycles);
    const __m128 h = _mm_set1_ps(SheetRowHeight(module));
    const __m128 rows = _mm_set1_ps(float(module.tilesY));
    // A row draw of exactly 1.0 would give the row past the sheet: it stays in the last one.
    const __m128 lastRow = _mm_set1_ps(float(int64_t(module.tilesY) - 1));
    // The lower edge of the chosen row: row 1 at height 0.5 starts at 0.5.
    const __m128 fixedRow = _mm_mul_ps(_mm_set1_ps(float(module.rowIndex)), h);
    const bool progressDrawn = IsRandomCurveMode(module.frameOverTime.GetMode());
    const bool startDrawn = IsRandomCurveMode(module.startFrame.GetMode());
    MinMaxCurveCaches frameCaches, startCaches;
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(lifetime + i), _mm_set1_ps(0.01f));
        const __m128 r = progressDrawn ? SheetDraw4(seeds, i, kUVModuleProgressSeedOffset) : _mm_setzero_ps();
        const __m128 F = module.frameOverTime.Evaluate4(t, r, &frameCaches);
        const __m128 S = StartFrame4(module.startFrame, seeds, i, startDrawn, startCaches);
        __m128 R = fixedRow;
        if (module.randomRow)
        {
            // With 4 rows a draw of 0.7 gives 2.8, so row 2, which starts at 0.5.
            const __m128 scaled = _mm_mul_ps(SheetDraw4(seeds, i, kUVModuleRowSeedOffset), rows);
            const __m128 row =
                _mm_max_ps(_mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(scaled)), lastRow), _mm_setzero_ps());
            R = _mm_mul_ps(row, h);
        }
        const __m128 f = SheetFraction4(_mm_add_ps(_mm_mul_ps(cycles, F), S));
        // The fraction covers one row: R 0.5, h 0.25 and f 0.4 give 0.6. The width is the rounded
        // distance between the row's two edges, the same formula as in Evaluate's constant case,
        // so both paths agree.
        _mm_storeu_ps(out + i, _mm_add_ps(R, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(R, h), R), f)));
    }
}
} // namespace

UVModule::UVModule()
    : ParticleSystemModule(false), tilesX(1), tilesY(1), animationType(kUVAnimationWholeSheet), rowIndex(0),
      cycles(1.0f), randomRow(true), uvChannelMask(-1), flipU(0.0f), flipV(0.0f)
{
    Reset();
}

void UVModule::Reset()
{
    m_Enabled = false;
    tilesX = tilesY = 1;
    animationType = kUVAnimationWholeSheet;
    rowIndex = 0;
    cycles = 1.0f;
    randomRow = true;
    uvChannelMask = -1;
    flipU = flipV = 0.0f;
    frameOverTime = MinMaxCurve();
    frameOverTime.SetMode(kMinMaxCurve);
    OptimizedPolynomialCurve ramp; // the curve's own fast form is rebuilt by SetScalar below
    SetCurveToLinearRamp(frameOverTime.GetMaxCurve(), ramp);
    SetCurveToLinearRamp(frameOverTime.GetMinCurve(), ramp);
    // Just below 1 so that the ramp ends on the last frame: a full 1 would wrap to 0 and show the
    // first frame at the end of life. It has to follow the two curve edits above.
    frameOverTime.SetScalar(0.9999f);
    startFrame = MinMaxCurve();
    startFrame.SetScalar(0.0f);
}

void UVModule::CheckConsistency()
{
    animationType = animationType < kUVAnimationWholeSheet ? kUVAnimationWholeSheet
                    : animationType > kUVAnimationSingleRow ? kUVAnimationSingleRow
                                                            : animationType;
    tilesX = tilesX < 1 ? 1 : tilesX;
    tilesY = tilesY < 1 ? 1 : tilesY;
    // Truncated toward 0; a value that is not a number, or below 1, is 1.
    cycles = cycles >= 1.0f ? std::trunc(cycles) : 1.0f;
    // Must come after tilesY is corrected, so the upper limit is at least 0. With 4 rows an index
    // of 9 becomes 3.
    rowIndex = rowIndex < 0 ? 0 : (rowIndex > tilesY - 1 ? tilesY - 1 : rowIndex);
    frameOverTime.SetScalar(ParticleClampSafe(frameOverTime.GetScalar(), 0.0f, 0.9999f));
    startFrame.SetScalar(ParticleClampSafe(startFrame.GetScalar(), 0.0f, 0.9999f));
    flipU = ParticleClampSafe(flipU, 0.0f, 1.0f);
    flipV = ParticleClampSafe(flipV, 0.0f, 1.0f);
}

void UVModule::GetNumTiles(int32_t& x, int32_t& y) const
{
    // A disabled module reports a 1 by 1 sheet whatever tiles are stored.
    x = m_Enabled ? tilesX : 1;
    y = m_Enabled ? tilesY : 1;
}

void UVModule::Evaluate(const ParticleSystemParticles& particles, float* out) const
{
    // Rounded up to whole groups: 5 particles make 8 values, so out needs room for 8.
    const size_t count = (particles.array_size() + 3) & ~size_t(3);
    if (count == 0)
        return;
    const bool frameConstant = frameOverTime.GetMode() == kMinMaxConstant;
    const bool startConstant = startFrame.GetMode() == kMinMaxConstant;
    if (animationType == kUVAnimationSingleRow)
    {
        // A random row differs per particle, so the single fill needs a fixed row as well as two
        // constant curves.
        if (!randomRow && frameConstant && startConstant)
        {
            const float h = SheetRowHeight(*this);
            const float R = float(rowIndex) * h;
            const float f = SheetFraction(cycles * frameOverTime.GetScalar() + startFrame.GetScalar());
            FillSheetValues(out, count, R + ((R + h) - R) * f);
        }
        else
            EvaluateSingleRow(*this, particles, out, count);
        return;
    }
    if (frameConstant && startConstant)
    {
        // Cycles 3, progress 0.25 and start 0.5 add up to 1.25, so every particle gets 0.25.
        const float progress = static_cast<float>(double(cycles) * double(frameOverTime.GetScalar()));
        FillSheetValues(out, count, SheetFraction(progress + startFrame.GetScalar()));
        return;
    }
    // The kernel depends on frameOverTime and is chosen once, outside the loop. Two constants have
    // already returned, so a constant frameOverTime arrives here with a start frame that is not
    // constant.
    switch (SelectCurveKernel(frameOverTime))
    {
    case kParticleKernelConstant:
        EvaluateWholeSheet<kParticleKernelConstant>(*this, particles, out, count);
        break;
    case kParticleKernelOptimizedRandom:
        EvaluateWholeSheet<kParticleKernelOptimizedRandom>(*this, particles, out, count);
        break;
    case kParticleKernelOptimized:
        EvaluateWholeSheet<kParticleKernelOptimized>(*this, particles, out, count);
        break;
    case kParticleKernelCurves:
        EvaluateWholeSheet<kParticleKernelCurves>(*this, particles, out, count);
        break;
    }
}
