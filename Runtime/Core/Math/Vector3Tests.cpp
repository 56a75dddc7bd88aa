#include "Runtime/Core/Math/MathTestSupport.h"
#include "Runtime/Core/Math/Vector3.h"

#include <gtest/gtest.h>

TEST(Vector3, NormalizeRobust)
{
    const struct
    {
        Vector3f in, out;
        float invLength;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 0.0f},
        {{1e-5f, -1e-5f, 1e-5f}, {0, 1, 0}, 0.0f}, // at the threshold still counts as zero
        {{1e-6f, 3, 4}, {0, 0.6f, 0.8f}, 0.2f},
        {{-2, 0, 0}, {-1, 0, 0}, 0.5f},
        {{2e-5f, 0, 0}, {1, 0, 0}, 5e4f},
        {{3, -3, 0}, {0.70710677f, -0.70710677f, 0}, 0.23570226f}, // tie keeps x as the largest
        {{0, -3e30f, 4e30f}, {0, -0.6f, 0.8f}, 2e-31f},            // no overflow in the squares
    };
    for (const auto& c : cases)
    {
        float invLength = -1.0f;
        const Vector3f out = NormalizeRobust(c.in, invLength);
        EXPECT_TRUE(Vector3Near(out, c.out, 1e-6f)) << c.in.x << ", " << c.in.y << ", " << c.in.z;
        EXPECT_FLOAT_EQ(invLength, c.invLength) << c.in.x << ", " << c.in.y << ", " << c.in.z;
    }
}

TEST(Vector3, OrthoNormalVectorIsUnitAndPerpendicular)
{
    EXPECT_TRUE(Vector3Near(OrthoNormalVector(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 0.0f));
    EXPECT_TRUE(Vector3Near(OrthoNormalVector(Vector3f(0, 0, 1)), Vector3f(0, -1, 0), 0.0f));
    for (const Vector3f& n : {Vector3f(1, 2, 3), Vector3f(0.1f, -0.2f, 5), Vector3f(-4, 1, 0.5f)})
    {
        const Vector3f v = OrthoNormalVector(n);
        EXPECT_NEAR(Magnitude(v), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(v, n), 0.0f, 1e-6f);
    }
}

TEST(Vector3, OrthoNormalizeTwoVectors)
{
    Vector3f normal(0, 0, 2), tangent(3, 0, 1);
    OrthoNormalize(normal, tangent);
    EXPECT_TRUE(Vector3Near(normal, Vector3f(0, 0, 1), 0.0f));
    EXPECT_TRUE(Vector3Near(tangent, Vector3f(1, 0, 0), 1e-6f));

    // A tangent along the normal is replaced by a perpendicular one.
    normal = Vector3f(2, 0, 0);
    tangent = Vector3f(-5, 0, 0);
    OrthoNormalize(normal, tangent);
    EXPECT_TRUE(Vector3Near(tangent, OrthoNormalVector(Vector3f(1, 0, 0)), 0.0f));

    // A zero normal becomes the x axis.
    normal = Vector3f(0, 0, 0);
    tangent = Vector3f(1, 1, 0);
    OrthoNormalize(normal, tangent);
    EXPECT_TRUE(Vector3Near(normal, Vector3f(1, 0, 0), 0.0f));
    EXPECT_TRUE(Vector3Near(tangent, Vector3f(0, 1, 0), 1e-6f));
}

TEST(Vector3, OrthoNormalizeThreeVectors)
{
    Vector3f normal(1, 1, 0), tangent(0, 1, 1), binormal(1, 0, 1);
    OrthoNormalize(normal, tangent, binormal);
    for (const Vector3f& v : {normal, tangent, binormal})
        EXPECT_NEAR(Magnitude(v), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(normal, tangent), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(normal, binormal), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(tangent, binormal), 0.0f, 1e-6f);

    // A binormal in the plane of the other two becomes their cross product.
    normal = Vector3f(0, 0, 1);
    tangent = Vector3f(1, 0, 0);
    binormal = Vector3f(2, 0, 3);
    OrthoNormalize(normal, tangent, binormal);
    EXPECT_TRUE(Vector3Near(binormal, Vector3f(0, 1, 0), 0.0f));
}

TEST(Vector3, MoveTowards)
{
    const struct
    {
        Vector3f current, target;
        float maxDelta;
        Vector3f expected;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},
        {{1, 1, 1}, {1, 1, 1.5f}, 3, {1, 1, 1.5f}},
        {{0, 0, 0}, {0, 3, 4}, 5, {0, 3, 4}},
        {{0, 0, 0}, {0, 6e-6f, 0}, 0, {0, 0, 0}}, // too short to give a direction
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Vector3Near(MoveTowards(c.current, c.target, c.maxDelta), c.expected, 1e-6f));
}

TEST(Vector3, RotateTowards)
{
    // Opposite vectors rotate about OrthoNormalVector((1, 0, 0)) = (0, 1, 0).
    EXPECT_TRUE(Vector3Near(RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), kPI / 2, 0.0f),
                            Vector3f(0, 0, -1), 1e-6f));

    // Angle and length are both limited.
    const Vector3f r = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPI / 4, 0.5f);
    EXPECT_TRUE(Vector3Near(r, Vector3f(1.5f * 0.70710677f, 1.5f * 0.70710677f, 0), 1e-6f));
    const Vector3f shrink = RotateTowards(Vector3f(0, 4, 0), Vector3f(1, 0, 0), kPI / 4, 0.5f);
    EXPECT_NEAR(Magnitude(shrink), 3.5f, 1e-6f);
    // Within the limits the target is reached.
    EXPECT_TRUE(Vector3Near(RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 0, 2), kPI, 5.0f), Vector3f(0, 0, 2),
                            1e-6f));

    // Parallel or zero vectors fall back to moving in a straight line.
    EXPECT_TRUE(Vector3Near(RotateTowards(Vector3f(1, 0, 0), Vector3f(5, 0, 0), 1.0f, 2.0f),
                            Vector3f(3, 0, 0), 1e-6f));
    EXPECT_TRUE(Vector3Near(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 5, 0), 1.0f, 2.0f),
                            Vector3f(0, 2, 0), 1e-6f));
}

TEST(Vector3, SlerpVector3InterpolatesDirectionAndLength)
{
    EXPECT_TRUE(Vector3Near(SlerpVector3(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.5f),
                            Vector3f(2 * 0.70710677f, 2 * 0.70710677f, 0), 1e-6f));
    // Opposite vectors turn about OrthoNormalVector(a) by t * pi.
    EXPECT_TRUE(
        Vector3Near(SlerpVector3(Vector3f(2, 0, 0), Vector3f(-2, 0, 0), 0.5f), Vector3f(0, 0, -2), 1e-6f));
    // Unclamped t extrapolates along the arc.
    EXPECT_TRUE(
        Vector3Near(SlerpVector3(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f), Vector3f(-1, 0, 0), 1e-6f));
    // Zero or parallel vectors blend linearly.
    EXPECT_TRUE(
        Vector3Near(SlerpVector3(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0), 0.0f));
    EXPECT_TRUE(
        Vector3Near(SlerpVector3(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0), 0.0f));
}
