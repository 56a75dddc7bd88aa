#pragma once
// Axis-aligned box as centre and half-size. Plain value type: no invariants, any thread.
#include "Runtime/Core/Math/Vector3.h"

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
};

static_assert(sizeof(AABB) == 24);
static_assert(std::is_trivially_copyable_v<AABB> && std::is_standard_layout_v<AABB>);
