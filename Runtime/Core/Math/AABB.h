#pragma once
// Axis-aligned box as centre and half-size. Plain value type: no invariants, any thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cmath>

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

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
