#pragma once
// The occlusion tests' camera: a 90-degree frustum from a point down +x, whose planes keep
// x >= the point's x.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstring>

// clip = (z - pz, y - py, x - px - 0.1, x - px + 0.01).
inline Matrix4x4f OcclusionTestLookDownX(const Vector3f& position)
{
    Matrix4x4f m;
    std::memset(m.m_Data, 0, sizeof(m.m_Data));
    m.Get(0, 2) = 1.0f;
    m.Get(0, 3) = -position.z;
    m.Get(1, 1) = 1.0f;
    m.Get(1, 3) = -position.y;
    m.Get(2, 0) = 1.0f;
    m.Get(2, 3) = -position.x - 0.1f;
    m.Get(3, 0) = 1.0f;
    m.Get(3, 3) = -position.x + 0.01f;
    return m;
}
