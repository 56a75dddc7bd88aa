/*
 * Checks the camera helpers and the matrix, plane and quadratic routines next to them. Most cases
 * are tables whose rows sit on edges such as halves, negative values and vanishing coefficients.
 * The projection tests build a full camera once per projection kind and send points to the screen
 * and back, so a mismatch between the two directions shows up as a moved point.
 */
#include "Runtime/Rendering/CameraUtils.h"

#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Core/Math/SolveQuadratic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(CameraUtils, RoundingTable)
{
    struct Case
    {
        float x;
        int floor, round, halfUp;
    };
    // The -1.0 row separates the two roundings: -1.0 + 0.5 is -0.5, which floor takes to -1 and
    // truncation to 0.
    for (const Case& c : {Case{0.5f, 0, 1, 1}, Case{-0.5f, -1, 0, 0}, Case{-1.0f, -1, -1, 0}, Case{-1.5f, -2, -1, -1},
                          Case{2.4999f, 2, 2, 2}, Case{-0.00001f, -1, 0, 0}, Case{7.0f, 7, 7, 7}})
    {
        EXPECT_EQ(FloorToInt(c.x), c.floor) << c.x;
        EXPECT_EQ(RoundToInt(c.x), c.round) << c.x;
        EXPECT_EQ(TruncateHalfUp(c.x), c.halfUp) << c.x;
    }
    EXPECT_EQ(Clamp01(-2.0f), 0.0f);
    EXPECT_EQ(Clamp01(0.25f), 0.25f);
    EXPECT_EQ(Clamp01(3.0f), 1.0f);
}

TEST(CameraUtils, RectanglesRoundEveryEdgeTheSameWay)
{
    struct Case
    {
        Rectf rect;
        int x, y, width, height;
    };
    // Sizes come from rounded edges, not from rounding the size. In the last row the right edge
    // 10.2 + 99.7 = 109.9 rounds to 110, and 110 - 10 gives 100, while the height of 0.4 collapses
    // to 0.
    for (const Case& c : {Case{{0.5f, 0.5f, 1, 1}, 1, 1, 1, 1}, Case{{-0.5f, -1.5f, 1, 1}, 0, -1, 1, 1},
                          Case{{-3.0f, -2.6f, 1, 2}, -3, -3, 1, 2}, Case{{10.2f, 0.0f, 99.7f, 0.4f}, 10, 0, 100, 0}})
    {
        const RectInt r = RoundToRectInt(c.rect);
        EXPECT_EQ(r.x, c.x) << c.rect.x;
        EXPECT_EQ(r.y, c.y) << c.rect.y;
        EXPECT_EQ(r.width, c.width) << c.rect.x;
        EXPECT_EQ(r.height, c.height) << c.rect.y;
    }
}

TEST(CameraUtils, PerspectivePlanesAreUnitAndInCullingOrder)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(projection, planes);
    for (const Plane& p : planes)
        EXPECT_NEAR(Magnitude(p.normal), 1.0f, 1e-6f);
    // View space looks down -z: the side planes face inwards, near and far face each other.
    const float c = std::cos(30.0f * 3.14159265f / 180.0f);
    const float s = std::sin(30.0f * 3.14159265f / 180.0f);
    // The rows must follow the plane indices. A 60 degree field of view with aspect 1 puts each
    // side plane 30 degrees off the view axis, so c and s serve both the x and the y pair.
    const Vector3f expected[kPlaneFrustumNum] = {{c, 0, -s}, {-c, 0, -s}, {0, c, -s}, {0, -c, -s}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 0; i < kPlaneFrustumNum; ++i)
    {
        EXPECT_NEAR(planes[i].normal.x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(planes[i].normal.y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(planes[i].normal.z, expected[i].z, 1e-5f) << i;
    }
    EXPECT_NEAR(planes[kPlaneFrustumNear].GetDistanceToPoint(Vector3f(0, 0, -0.3f)), 0.0f, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, -1000.0f)), 0.0f, 0.5f) << "far depth is coarse in floats";
    // Side planes of a perspective frustum pass through the eye, which is the origin of view
    // space, so their distance is 0.
    EXPECT_NEAR(planes[kPlaneFrustumLeft].distance, 0.0f, 1e-6f);
}

TEST(CameraUtils, SolveQuadraticCountsTheRootsItWrites)
{
    struct Case
    {
        float a, b, c;
        int count;
        float first, second; // NAN: left unwritten
    };
    // The larger root comes first and a double root counts as two. In the second row a is small
    // enough to be treated as 0, leaving 2x - 4 = 0 with the single root 2; in the third b
    // vanishes as well and there is no root.
    for (const Case& c : {Case{1, -3, 2, 2, 2, 1}, Case{0.000001f, 2, -4, 1, 2, NAN}, Case{0, 0.000001f, 1, 0, NAN, NAN},
                          Case{1, 0, 1, 0, NAN, NAN}, Case{1, -2, 1, 2, 1, 1}})
    {
        // Starting from NAN shows whether an output was written. NAN never compares equal, not
        // even to itself, so the checks below need a separate isnan branch.
        float first = NAN;
        float second = NAN;
        EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, first, second), c.count) << c.a << " " << c.b << " " << c.c;
        if (std::isnan(c.first))
            EXPECT_TRUE(std::isnan(first));
        else
            EXPECT_FLOAT_EQ(first, c.first);
        if (std::isnan(c.second))
            EXPECT_TRUE(std::isnan(second));
        else
            EXPECT_FLOAT_EQ(second, c.second);
    }
}

TEST(CameraUtils, MultiplyIntoAnOperandMatchesAFreshProduct)
{
    Matrix4x4f a;
    Matrix4x4f b;
    for (int i = 0; i < 16; ++i)
    {
        a[i] = static_cast<float>(i) * 0.37f - 2.0f;
        b[i] = static_cast<float>(15 - i) * 0.21f + 0.5f;
    }
    Matrix4x4f fresh;
    MultiplyMatrices4x4(a, b, fresh);
    Matrix4x4f aliased = a;
    // The output is also the left operand, so a product that overwrote elements before reading
    // them for the last time would differ from the fresh one.
    MultiplyMatrices4x4(aliased, b, aliased);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(aliased[i], fresh[i]) << i;
}

// A camera at (1, 2, 10) turned 30 degrees about y, drawing into a 640x480 viewport at (20, 10).
class ScreenPointTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        const Quaternionf turn = EulerToQuaternion(Vector3f(0, 30.0f * 3.14159265f / 180.0f, 0));
        m_CameraToWorld.SetTR(Vector3f(1, 2, 10), turn);
        Matrix4x4f worldToCamera;
        InvertMatrix4x4Full(m_CameraToWorld, worldToCamera);
        Matrix4x4f projection;
        if (GetParam())
            projection.SetPerspective(60.0f, 640.0f / 480.0f, 0.3f, 1000.0f);
        else
            projection.SetOrtho(-8, 8, -6, 6, 0.3f, 1000.0f);
        // The view matrix applies first, so it stands on the right. The inverse is taken of the
        // whole product, which gives ScreenToWorldPoint the exact counterpart of the matrix used
        // on the way out.
        MultiplyMatrices4x4(projection, worldToCamera, m_WorldToClip);
        InvertMatrix4x4Full(m_WorldToClip, m_ClipToWorld);
    }
    Matrix4x4f m_CameraToWorld;
    Matrix4x4f m_WorldToClip;
    Matrix4x4f m_ClipToWorld;
    Rectf m_Viewport{20, 10, 640, 480};
};

TEST_P(ScreenPointTest, ScreenToWorldInvertsWorldToScreen)
{
    for (const Vector3f& point : {Vector3f(0, 0, 0), Vector3f(-3, 4, -20), Vector3f(2, 1.5f, 5)})
    {
        Vector3f screen;
        ASSERT_TRUE(WorldToScreenPoint(point, m_CameraToWorld, m_WorldToClip, m_Viewport, screen));
        // The points were chosen in front of the camera; a negative depth would mean the setup no
        // longer looks at them.
        EXPECT_GT(screen.z, 0.0f);
        Vector3f back;
        ASSERT_TRUE(ScreenToWorldPoint(screen, m_CameraToWorld, m_ClipToWorld, m_Viewport, back));
        EXPECT_NEAR(back.x, point.x, 1e-4f);
        EXPECT_NEAR(back.y, point.y, 1e-4f);
        EXPECT_NEAR(back.z, point.z, 1e-4f);
    }
    // The view centre lands in the middle of the viewport, at its distance along the view axis.
    const Vector3f ahead = m_CameraToWorld.MultiplyPoint3(Vector3f(0, 0, -7));
    Vector3f screen;
    ASSERT_TRUE(WorldToScreenPoint(ahead, m_CameraToWorld, m_WorldToClip, m_Viewport, screen));
    // The centre is half the size plus the offset: 20 + 640 / 2 = 340 and 10 + 480 / 2 = 250.
    EXPECT_NEAR(screen.x, 340.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 250.0f, 1e-3f);
    EXPECT_NEAR(screen.z, 7.0f, 1e-4f);
}

// Bool supplies false and true, so each ScreenPointTest case runs once with the orthographic and
// once with the perspective projection.
INSTANTIATE_TEST_SUITE_P(PerspectiveAndOrthographic, ScreenPointTest, ::testing::Bool());

TEST(CameraUtils, PointOnThePerspectiveCameraPlaneHasNoScreenPosition)
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetIdentity();
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // Filled with a non-zero value so that the last check proves the failure path writes the
    // output.
    Vector3f screen(5, 5, 5);
    // With an identity camera, clip w is the negated z of the point, so z = 0 gives w = 0 wherever
    // x and y lie.
    EXPECT_FALSE(WorldToScreenPoint(Vector3f(3, -2, 0), cameraToWorld, projection, Rectf(0, 0, 100, 100), screen));
    EXPECT_EQ(screen, Vector3f(0, 0, 0));
}
} // namespace
