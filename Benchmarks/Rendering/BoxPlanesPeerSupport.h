/*
 * Times a caller's box list against a caller's plane set, refilling the same index array from its
 * start on every benchmark iteration, and publishes the cost and the survivor count as counters.
 */
#pragma once
// The culling benchmarks' plain peer: every box against the six planes, four planes per step, into
// a flat index array (no jobs, no layers), reported in ns per renderer with the count it kept.
#include "Runtime/Rendering/CullingParameters.h"

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <vector>

inline void RunPlainSSEBoxPlanesLoop(benchmark::State& state, const std::vector<AABB>& bounds, int count,
                                     const CullingParameters& parameters)
{
    // Both groups are read in full, eight lanes, so lanes beyond the sixth plane must give d + r
    // >= 0 or they would reject boxes. The loads need 16-byte aligned arrays.
    const OptimizedPlanes* groups = parameters.simdPlanes;
    std::vector<int> out(static_cast<size_t>(count));
    int kept = 0;
    for (auto _ : state)
    {
        kept = 0;
        const __m128 signBit = _mm_set1_ps(-0.0f);
        for (int i = 0; i < count; ++i)
        {
            const AABB& box = bounds[size_t(i)];
            int outside = 0;
            for (int g = 0; g < 2; ++g)
            {
                const __m128 nx = _mm_load_ps(groups[g].nx), ny = _mm_load_ps(groups[g].ny),
                             nz = _mm_load_ps(groups[g].nz);
                const __m128 d = _mm_add_ps(
                    _mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(box.m_Center.x)),
                               _mm_mul_ps(ny, _mm_set1_ps(box.m_Center.y))),
                    _mm_add_ps(_mm_mul_ps(nz, _mm_set1_ps(box.m_Center.z)), _mm_load_ps(groups[g].d)));
                // Clearing the sign bits gives |n|, so r is the box's reach along the normal. With
                // normal (1,0,0), plane d 0, centre x -3 and extent 2, d + r is -1: outside. At
                // centre x -2 the sum is 0 and the box stays.
                const __m128 r = _mm_add_ps(
                    _mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signBit, nx), _mm_set1_ps(box.m_Extent.x)),
                               _mm_mul_ps(_mm_andnot_ps(signBit, ny), _mm_set1_ps(box.m_Extent.y))),
                    _mm_mul_ps(_mm_andnot_ps(signBit, nz), _mm_set1_ps(box.m_Extent.z)));
                outside |= _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(d, r), _mm_setzero_ps()));
            }
            // Written unconditionally to avoid a branch; a rejected box's index is overwritten by
            // the next one. kept never exceeds i, so the write stays in bounds.
            out[size_t(kept)] = i;
            kept += outside == 0;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns/renderer"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["visible"] = kept;
}
