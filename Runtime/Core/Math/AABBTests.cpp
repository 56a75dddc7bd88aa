/*
 * Checks the box types and the grouping of planes by four. Inputs are small numbers whose results
 * can be worked out by hand, and most comparisons are exact, so a change in the order of float
 * operations can show up here.
 */
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST(AABB, CornersFollowTheAxisBits)
{
    // The corners lie between (0.5, 1, 1) and (1.5, 3, 5); corner 5 has bits 0 and 2 set and is
    // (1.5, 1, 5).
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    Vector3f corners[8];
    box.GetCorners(corners);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(corners[i].x, (i & 1) ? 1.5f : 0.5f) << i;
        EXPECT_EQ(corners[i].y, (i & 2) ? 3.0f : 1.0f) << i;
        EXPECT_EQ(corners[i].z, (i & 4) ? 5.0f : 1.0f) << i;
    }
}

TEST(AABB, IsInsideIncludesTheFaces)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(box.IsInside(Vector3f(1, -1, 1)));
    EXPECT_TRUE(box.IsInside(Vector3f(0, 0, 0)));
    EXPECT_FALSE(box.IsInside(Vector3f(1.0001f, 0, 0)));
    EXPECT_FALSE(box.IsInside(Vector3f(0, 0, -1.0001f)));
}

TEST(AABB, TransformAABBSumsTheAbsoluteLinearPart)
{
    Matrix4x4f m;
    // The rotation gives the matrix negative terms, without which a missing absolute value would
    // go unnoticed.
    m.SetTRS(Vector3f(5, -2, 1), EulerToQuaternion(Vector3f(0.3f, 1.1f, -0.7f)), Vector3f(2, 1, 3));
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    AABB out;
    TransformAABB(box, m, out);
    // The four-lane form gives exactly the scalar sums, in the same order.
    for (int r = 0; r < 3; ++r)
    {
        const float center = m.Get(r, 0) * 1 + m.Get(r, 1) * 2 + m.Get(r, 2) * 3 + m.Get(r, 3);
        const float extent =
            std::fabs(m.Get(r, 0)) * 0.5f + std::fabs(m.Get(r, 1)) * 1 + std::fabs(m.Get(r, 2)) * 2;
        EXPECT_EQ(out.m_Center[r], center) << r;
        EXPECT_EQ(out.m_Extent[r], extent) << r;
    }
    // In place, as a renderer refreshing its own box may call it.
    AABB same = box;
    TransformAABB(same, m, same);
    EXPECT_EQ(same.m_Center, out.m_Center);
    EXPECT_EQ(same.m_Extent, out.m_Extent);
}

TEST(MinMaxAABB, StartsEmptyAndEncapsulatesPointsAndBoxes)
{
    MinMaxAABB box;
    EXPECT_EQ(box.m_Min.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(box.m_Max.z, -std::numeric_limits<float>::infinity());
    EXPECT_FALSE(box.IsValid());
    box.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_EQ(box.m_Min, Vector3f(1, -2, 3));
    EXPECT_EQ(box.m_Max, Vector3f(1, -2, 3));
    // This box reaches past the point on some sides only, so each corner component must be chosen
    // on its own.
    box.Encapsulate(MinMaxAABB(Vector3f(-1, 0, 0), Vector3f(0, 4, 1)));
    EXPECT_EQ(box.m_Min, Vector3f(-1, -2, 0));
    EXPECT_EQ(box.m_Max, Vector3f(1, 4, 3));
    // On y the corners are -2 and 4, which gives centre 1 and half-size 3.
    const AABB converted = ToAABB(box);
    EXPECT_EQ(converted.m_Center, Vector3f(0, 1, 1.5f));
    EXPECT_EQ(converted.m_Extent, Vector3f(1, 3, 1.5f));
}

// Plane i goes to group i / 4, lane i % 4. Five planes fill one group and a lane of the next,
// whose other lanes repeat plane 4, so the count returned is 8.
TEST(OptimizedPlanes, PadsByRepeatingTheLastPlane)
{
    Plane planes[5];
    for (int i = 0; i < 5; ++i)
        planes[i] = Plane(Vector3f(float(i), float(i + 10), float(i + 20)), float(i + 30));
    OptimizedPlanes groups[2];
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 5, groups), 8);
    EXPECT_EQ(groups[0].nx[3], 3.0f);
    EXPECT_EQ(groups[0].d[2], 32.0f);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(groups[1].nx[lane], 4.0f);
        EXPECT_EQ(groups[1].ny[lane], 14.0f);
        EXPECT_EQ(groups[1].nz[lane], 24.0f);
        EXPECT_EQ(groups[1].d[lane], 34.0f);
    }
    // No planes give 0, with no last plane to repeat; four fill a group exactly and need no
    // padding.
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, groups), 0);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 4, groups), 4);
}
} // namespace
