#pragma once
// Axis-aligned boxes: centre and half-size (AABB), and min and max corners (MinMaxAABB). Plain
// value types: no invariants, any thread. The zero box (centre and extent exactly zero) is what
// a renderer with nothing to draw reports.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    // Corner i takes +x for bit 0, +y for bit 1, +z for bit 2 (else the minus side).
    void GetCorners(Vector3f corners[8]) const
    {
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(m_Center.x + ((i & 1) ? m_Extent.x : -m_Extent.x),
                                  m_Center.y + ((i & 2) ? m_Extent.y : -m_Extent.y),
                                  m_Center.z + ((i & 4) ? m_Extent.z : -m_Extent.z));
    }
    // Inclusive on every face.
    bool IsInside(const Vector3f& p) const
    {
        for (int i = 0; i < 3; ++i)
            if (p[i] < m_Center[i] - m_Extent[i] || p[i] > m_Center[i] + m_Extent[i])
                return false;
        return true;
    }

    static constexpr const char* GetTypeString() { return "AABB"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }
};

static_assert(sizeof(AABB) == 24);
static_assert(std::is_trivially_copyable_v<AABB> && std::is_standard_layout_v<AABB>);

// The box that holds the transformed box: the centre moves with the matrix, each axis's extent
// sums the absolute contributions of the source extents. This is the hot path of renderer bounds
// and culling: one column per lane group, with a scalar form that gives the same results.
inline void TransformAABB(const AABB& in, const Matrix4x4f& matrix, AABB& out)
{
#if defined(__SSE2__)
    const float* m = matrix.GetPtr();
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8),
                 c3 = _mm_loadu_ps(m + 12);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    // The box's six floats as two loads within it, (cx cy cz ex) and (cz ex ey ez), spread by
    // integer shuffles.
    const __m128i low = _mm_castps_si128(_mm_loadu_ps(&in.m_Center.x));
    const __m128i high = _mm_castps_si128(_mm_loadu_ps(&in.m_Center.z));
    const __m128 cx = _mm_castsi128_ps(_mm_shuffle_epi32(low, 0x00));
    const __m128 cy = _mm_castsi128_ps(_mm_shuffle_epi32(low, 0x55));
    const __m128 cz = _mm_castsi128_ps(_mm_shuffle_epi32(low, 0xAA));
    const __m128 ex = _mm_castsi128_ps(_mm_shuffle_epi32(low, 0xFF));
    const __m128 ey = _mm_castsi128_ps(_mm_shuffle_epi32(high, 0xAA));
    const __m128 ez = _mm_castsi128_ps(_mm_shuffle_epi32(high, 0xFF));
    const __m128 center =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, cx), _mm_mul_ps(c1, cy)), _mm_mul_ps(c2, cz)), c3);
    const __m128 extent = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signBit, c0), ex), _mm_mul_ps(_mm_andnot_ps(signBit, c1), ey)),
        _mm_mul_ps(_mm_andnot_ps(signBit, c2), ez));
    // The six floats of the box as three two-lane stores: boxes lie 8-byte aligned, so none of
    // them splits a cache line.
    const __m128 centerAndExtent = _mm_unpacklo_ps(_mm_movehl_ps(center, center), extent);
    float* to = &out.m_Center.x;
    _mm_storel_pi(reinterpret_cast<__m64*>(to), center);
    _mm_storel_pi(reinterpret_cast<__m64*>(to + 2), centerAndExtent);
    _mm_storel_pi(reinterpret_cast<__m64*>(to + 4), _mm_shuffle_ps(extent, extent, _MM_SHUFFLE(3, 3, 2, 1)));
#else
    // Straight-line, every value read before the box is written (it may be the input).
    const float* m = matrix.GetPtr();
    const float cx = in.m_Center.x, cy = in.m_Center.y, cz = in.m_Center.z;
    const float ex = in.m_Extent.x, ey = in.m_Extent.y, ez = in.m_Extent.z;
    out = AABB(Vector3f(m[0] * cx + m[4] * cy + m[8] * cz + m[12], m[1] * cx + m[5] * cy + m[9] * cz + m[13],
                        m[2] * cx + m[6] * cy + m[10] * cz + m[14]),
               Vector3f(std::fabs(m[0]) * ex + std::fabs(m[4]) * ey + std::fabs(m[8]) * ez,
                        std::fabs(m[1]) * ex + std::fabs(m[5]) * ey + std::fabs(m[9]) * ez,
                        std::fabs(m[2]) * ex + std::fabs(m[6]) * ey + std::fabs(m[10]) * ez));
#endif
}

// Box as min and max corners. A default box is empty (min +infinity, max -infinity), so that the
// first Encapsulate sets both corners.
struct MinMaxAABB
{
    Vector3f m_Min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity()};
    Vector3f m_Max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()};

    MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }

    void Encapsulate(const Vector3f& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Min[i] = std::min(m_Min[i], p[i]);
            m_Max[i] = std::max(m_Max[i], p[i]);
        }
    }
    void Encapsulate(const MinMaxAABB& box)
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Min[i] = std::min(m_Min[i], box.m_Min[i]);
            m_Max[i] = std::max(m_Max[i], box.m_Max[i]);
        }
    }
};

static_assert(sizeof(MinMaxAABB) == 24);

// Centre and half-size with halves, as every min/max-to-centre conversion of the engine does.
inline AABB ToAABB(const MinMaxAABB& box)
{
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}
