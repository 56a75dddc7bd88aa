#pragma once
// Axis-aligned boxes: centre and half-size (AABB), and min and max corners (MinMaxAABB). Plain
// value types: no invariants, any thread. The zero box (centre and extent exactly zero) is what
// a renderer with nothing to draw reports.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
// sums the absolute contributions of the source extents.
inline void TransformAABB(const AABB& in, const Matrix4x4f& matrix, AABB& out)
{
    const Vector3f center = matrix.MultiplyPoint3(in.m_Center);
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(matrix.Get(row, 0)) * in.m_Extent.x + std::fabs(matrix.Get(row, 1)) * in.m_Extent.y +
                      std::fabs(matrix.Get(row, 2)) * in.m_Extent.z;
    out = AABB(center, extent);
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
