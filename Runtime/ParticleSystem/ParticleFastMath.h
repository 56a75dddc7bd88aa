#pragma once
// The particle code's 4-lane approximations of sine, cosine, cube root, reciprocal square root and
// arc tangent (SSE2, any thread, no tables). Their accuracy is the sampling code's, not the
// library's: sine and cosine within about 4e-7, the cube root within about 0.55% relative on
// [0.005, 1].
#include <cfloat>
#include <emmintrin.h>

namespace particle_math
{
inline __m128 Abs4(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

// t = x / 2pi + offset reduced to [-0.5, 0.5] (round to nearest even), then the odd polynomial in
// c = 0.25 - |t|.
[[gnu::always_inline]] inline __m128 SinCosReduced4(__m128 turns, float offset)
{
    __m128 t = _mm_add_ps(turns, _mm_set1_ps(offset));
    t = _mm_sub_ps(t, _mm_cvtepi32_ps(_mm_cvtps_epi32(t)));
    const __m128 c = _mm_sub_ps(_mm_set1_ps(0.25f), Abs4(t));
    const __m128 s = _mm_mul_ps(c, c);
    __m128 p = _mm_set1_ps(39.657032f);
    p = _mm_add_ps(_mm_mul_ps(p, s), _mm_set1_ps(-76.56862f));
    p = _mm_add_ps(_mm_mul_ps(p, s), _mm_set1_ps(81.60182f));
    p = _mm_add_ps(_mm_mul_ps(p, s), _mm_set1_ps(-41.34166f));
    p = _mm_add_ps(_mm_mul_ps(p, s), _mm_set1_ps(6.283185f));
    return _mm_mul_ps(c, p);
}
inline __m128 SinCosPolynomial4(__m128 x, float offset)
{
    return SinCosReduced4(_mm_div_ps(x, _mm_set1_ps(6.2831855f)), offset);
}
inline __m128 Sin4(__m128 x)
{
    return SinCosPolynomial4(x, -0.25f);
}
inline __m128 Cos4(__m128 x)
{
    return SinCosPolynomial4(x, 0.0f);
}
// Both from one division: the same values as Sin4 and Cos4.
[[gnu::always_inline]] inline void SinCos4(__m128 x, __m128& sine, __m128& cosine)
{
    const __m128 turns = _mm_div_ps(x, _mm_set1_ps(6.2831855f));
    sine = SinCosReduced4(turns, -0.25f);
    cosine = SinCosReduced4(turns, 0.0f);
}

inline __m128 Floor4(__m128 v)
{
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    // Truncation rounds negative fractions up: take one off where it did.
    return _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, v), _mm_set1_ps(1.0f)));
}

// Cube root of s > 0 through a cubic log2, a third of it, and a quadratic exp2.
inline __m128 Cbrt4(__m128 s)
{
    const __m128i bits = _mm_castps_si128(s);
    const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127)));
    const __m128 m = _mm_sub_ps(
        _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x3F800000))),
        _mm_set1_ps(1.0f));
    __m128 poly = _mm_set1_ps(0.19438113f);
    poly = _mm_add_ps(_mm_mul_ps(poly, m), _mm_set1_ps(-0.6322882f));
    poly = _mm_add_ps(_mm_mul_ps(poly, m), _mm_set1_ps(1.4379071f));
    const __m128 l = _mm_add_ps(e, _mm_mul_ps(poly, m));
    const __m128 y = _mm_max_ps(_mm_mul_ps(l, _mm_set1_ps(0.33333334f)), _mm_set1_ps(-127.0f));
    const __m128 f = Floor4(y);
    const __m128 g = _mm_sub_ps(y, f);
    const __m128 mantissa = _mm_add_ps(
        _mm_set1_ps(1.0f), _mm_mul_ps(g, _mm_add_ps(_mm_set1_ps(0.6822701f), _mm_mul_ps(g, _mm_set1_ps(0.31772992f)))));
    const __m128 power = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(f), _mm_set1_epi32(127)), 23));
    return _mm_mul_ps(mantissa, power);
}

// The estimate with one Newton step.
inline __m128 Rsqrt4(__m128 n)
{
    const __m128 r0 = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(n), _mm_set1_ps(0.9999998f)), _mm_set1_ps(FLT_MAX));
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r0),
                      _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(n, _mm_mul_ps(r0, r0))));
}

inline __m128 Atan2_4(__m128 y, __m128 x)
{
    const __m128 t = Abs4(_mm_div_ps(y, x));
    const __m128 above = _mm_cmpgt_ps(t, _mm_set1_ps(1.0f));
    __m128 q = _mm_rcp_ps(t);
    q = _mm_mul_ps(q, _mm_sub_ps(_mm_set1_ps(2.0000005f), _mm_mul_ps(q, t)));
    q = _mm_mul_ps(q, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(q, t)));
    const __m128 z = _mm_or_ps(_mm_and_ps(above, q), _mm_andnot_ps(above, t));
    const __m128 z2 = _mm_mul_ps(z, z);
    __m128 p = _mm_set1_ps(0.007862508f);
    p = _mm_add_ps(_mm_mul_ps(p, z2), _mm_set1_ps(-0.037013143f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), _mm_set1_ps(0.08387136f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), _mm_set1_ps(-0.13487266f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), _mm_set1_ps(0.19881524f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), _mm_set1_ps(-0.3332646f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), _mm_set1_ps(0.99999946f));
    const __m128 poly = _mm_mul_ps(z, p);
    __m128 angle = _mm_or_ps(_mm_and_ps(above, _mm_sub_ps(_mm_set1_ps(1.5707964f), poly)), _mm_andnot_ps(above, poly));
    const __m128 negativeX = _mm_cmplt_ps(x, _mm_setzero_ps());
    angle = _mm_or_ps(_mm_and_ps(negativeX, _mm_sub_ps(_mm_set1_ps(3.1415927f), angle)), _mm_andnot_ps(negativeX, angle));
    const __m128 sign = _mm_and_ps(y, _mm_set1_ps(-0.0f));
    return _mm_or_ps(Abs4(angle), sign);
}
} // namespace particle_math
