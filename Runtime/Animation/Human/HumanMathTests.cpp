/*
 * The tests compare the math routines with the standard library, with values worked out by hand,
 * and with their own inverses. Rotations for the Euler tests are built by AxisRotation and ByOrder
 * from library sines and cosines, so the polynomial versions are not checked against themselves.
 * The tests share these helpers but no state, and can run in any order.
 */
#include "Runtime/Animation/Human/HumanMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
constexpr float kDeg = 0.017453292f;

// Axis must be 0, 1 or 2, since it indexes the lanes from x onward and 3 would overwrite w. A
// quarter turn about axis 1 gives (0, 0.7071, 0, 0.7071).
float4 AxisRotation(int axis, float angle)
{
    float4 q(0.0f, 0.0f, 0.0f, std::cos(angle * 0.5f));
    (&q.x)[axis] = std::sin(angle * 0.5f);
    return q;
}

// The quaternion of the given order from exact trigonometry: the product of the three axis
// rotations with the first to act on the right.
float4 ByOrder(int order, float x, float y, float z)
{
    // A row lists the axes in the order they act. New factors are multiplied on the left, so row
    // 3, {1, 0, 2}, yields qZ * qX * qY.
    static const int kActing[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const float angles[3] = {x, y, z};
    float4 q = QuatIdentity();
    for (int axis : kActing[order])
        q = QuatMul(AxisRotation(axis, angles[axis]), q);
    return q;
}

// A tolerance of 0 demands equal values, which the pass-through and fallback checks rely on.
void ExpectNear3(const float3& actual, const float3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(HumanMath, LimitProjectMapsAnglesOntoTheLimitAndBack)
{
    const Limit limit{float3(-40 * kDeg, -60 * kDeg, -30 * kDeg), float3(50 * kDeg, 70 * kDeg, 80 * kDeg)};
    const float3 angles(-20 * kDeg, 35 * kDeg, 80 * kDeg);
    // Negative angles are divided by -min and positive ones by max: -20 / 40 = -0.5, 35 / 70 = 0.5
    // and 80 / 80 = 1.
    const float3 muscles = LimitProject(limit, angles);
    ExpectNear3(muscles, float3(-0.5f, 0.5f, 1.0f), 1e-6f, "project");
    ExpectNear3(LimitUnproject(limit, muscles), angles, 1e-6f, "unproject");

    // A zero bound maps its side to 0 both ways; a bound of the wrong sign passes values through.
    const Limit zero{float3(0.0f, -1.0f, 0.5f), float3(1.0f, 0.0f, -0.5f)};
    // The x lane is negative against a min of 0 and the y lane positive against a max of 0, so
    // both give 0. The z lane is negative against a min of +0.5, a bound of the wrong sign, and
    // keeps -0.2.
    ExpectNear3(LimitProject(zero, float3(-0.7f, 0.3f, -0.2f)), float3(0.0f, 0.0f, -0.2f), 0.0f, "zero bounds");
    ExpectNear3(LimitUnproject(zero, float3(-0.7f, 0.3f, 0.25f)), float3(0.0f, 0.0f, 0.25f), 0.0f, "zero bounds back");
}

TEST(HumanMath, HalfTanWrapsAndClampsTheHalfAngle)
{
    ExpectNear3(HalfTan(float3(0.5f, 1.0f, -2.0f)), float3(0.25534f, 0.5463f, -1.55741f), 2e-5f, "HalfTan");
    // 7 wraps to 7 - 2pi = 0.7168, and the tangent of half of that is 0.37459.
    EXPECT_NEAR(HalfTan(7.0f), 0.37459f, 2e-5f);
    // The tolerance grows with 1 + tan^2, the slope of the tangent, because a tiny error in the
    // angle is magnified near a half turn. At 3.1 the tangent is about 48 and the allowance about
    // 0.05.
    for (float a = -3.1f; a < 3.1f; a += 0.01f)
        EXPECT_NEAR(HalfTan(a), std::tan(a * 0.5f), 2e-5f * (1.0f + std::tan(a * 0.5f) * std::tan(a * 0.5f))) << a;
    // At +-pi the clamped half angle gives a very large finite tangent; pi itself wraps to -pi
    // (sign(a) times ((|a| + pi) mod 2pi - pi)).
    EXPECT_TRUE(std::isfinite(HalfTan(kPi)));
    EXPECT_LT(HalfTan(kPi), -1e5f);
    EXPECT_GT(HalfTan(-kPi), 1e5f);
    // Doubling the arctangent undoes the half tangent for angles inside (-pi, pi), where no
    // wrapping takes place.
    ExpectNear3(DoubleAtan(HalfTan(float3(0.5f, 1.0f, -2.0f))), float3(0.5f, 1.0f, -2.0f), 1e-5f, "DoubleAtan");
}

// Angles whose |a| mod 2pi lies in (pi, 2pi) wrap to the other sign: the sign of a multiplies
// the remainder, which is itself negative there (4 wraps to 4 - 2pi).
TEST(HumanMath, HalfTanOfAnglesPastAHalfTurnWrapsToTheOtherSign)
{
    struct Case
    {
        float angle, wrapped, halfTan;
    };
    // For 4 + 2pi the shifted angle is 13.42, which holds two whole turns; 13.42 - 12.57 - 3.14
    // leaves -2.28, the same as for 4. The entries at 2 and -2 need no wrapping and keep their
    // sign.
    const Case cases[] = {
        {4.0f, 4.0f - 6.2831855f, -2.18504f},
        {-4.0f, 6.2831855f - 4.0f, 2.18504f},
        {5.5f, 5.5f - 6.2831855f, -0.41292f},
        {-5.5f, 6.2831855f - 5.5f, 0.41292f},
        {4.0f + 6.2831855f, 4.0f - 6.2831855f, -2.18504f},
        {2.0f, 2.0f, 1.55741f},
        {-2.0f, -2.0f, -1.55741f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(WrapHalfTanAngle(c.angle), c.wrapped, 1e-5f) << c.angle;
        EXPECT_NEAR(HalfTan(c.angle), c.halfTan, 1e-4f) << c.angle;
        // The library tangent of the expected wrapped angle is a second check that does not depend
        // on the tabulated tangents.
        EXPECT_NEAR(HalfTan(c.angle), std::tan(c.wrapped * 0.5f), 1e-4f) << c.angle;
    }
}

TEST(HumanMath, PolynomialsAgreeWithTheLibrary)
{
    float worstSin = 0.0f, worstAtan = 0.0f, worstAtan2 = 0.0f;
    // The sweep covers -20 to 20 in steps of 0.001, more than three turns each way, so the
    // reduction to one turn is tested along with the polynomial.
    for (int i = -20000; i <= 20000; ++i)
    {
        const float a = static_cast<float>(i) * 0.001f;
        worstSin = std::fmax(worstSin, std::fabs(PolySin(a) - std::sin(a)));
        worstSin = std::fmax(worstSin, std::fabs(PolyCos(a) - std::cos(a)));
        worstAtan = std::fmax(worstAtan, std::fabs(PolyAtan(a) - std::atan(a)));
        // Halving the cosine makes the point run round an ellipse. It passes through all four
        // quadrants and through both the |y| <= |x| and |y| > |x| cases.
        worstAtan2 = std::fmax(worstAtan2, std::fabs(PolyAtan2(std::sin(a), std::cos(a) * 0.5f) -
                                                     std::atan2(std::sin(a), std::cos(a) * 0.5f)));
    }
    EXPECT_LT(worstSin, 2e-6f);
    EXPECT_LT(worstAtan, 2e-6f);
    EXPECT_LT(worstAtan2, 4e-6f);
    // The origin is answered before any division, where 0 times an infinite reciprocal would give
    // not-a-number.
    EXPECT_EQ(PolyAtan2(0.0f, 0.0f), 0.0f);
    EXPECT_NEAR(PolyAsin(1.0f), kHalfPi, 1e-6f);
}

TEST(HumanMath, TriangleAngleFollowsTheLawOfCosinesClamped)
{
    // The cosine is (9 + 16 - 25) / 24 = 0, so the arctangent receives infinity and must still
    // return a right angle.
    EXPECT_NEAR(TriangleAngle(3.0f, 4.0f, 5.0f), kHalfPi, 1e-6f);
    // These sides cannot form a triangle: the cosine comes out as -3.5 and is clamped to -1, a
    // straight angle. The next case gives 1.1875, clamped to 1, and must be exactly 0.
    EXPECT_NEAR(TriangleAngle(1.0f, 1.0f, 3.0f), kPi, 1e-6f);
    EXPECT_EQ(TriangleAngle(1.0f, 2.0f, 0.5f), 0.0f);
    EXPECT_NEAR(TriangleAngle(1.0f, 1.0f, 1.0f), kPi / 3.0f, 1e-5f);
}

TEST(HumanMath, EulerAnglesByOrderIncludingGimbal)
{
    struct Case
    {
        int order;
        float x, y, z;       // degrees, the rotation
        float ex, ey, ez;    // degrees, the expected angles
    };
    // The first three cases are gimbal positions, where the outermost angle becomes 0 and the
    // innermost carries the rest. In order 0 with y = 90, x becomes 20 - (-50) = 70; with y = -90
    // it becomes 20 + (-50) = -30. In order 5 the dropped axis is x, and z becomes -50 + 20 = -30.
    const Case cases[] = {
        {0, 20, 90, -50, 70, 90, 0},
        {0, 20, -90, -50, -30, -90, 0},
        {5, 20, 90, -50, 0, 90, -30},
        {3, 10, 25, -40, 10, 25, -40},
        {4, -70, 15, 120, -70, 15, 120},
        {1, 35, -60, 5, 35, -60, 5},
        {2, 100, 40, -20, 100, 40, -20},
    };
    for (const Case& c : cases)
    {
        const float4 q = ByOrder(c.order, c.x * kDeg, c.y * kDeg, c.z * kDeg);
        const float3 expected(c.ex * kDeg, c.ey * kDeg, c.ez * kDeg);
        ExpectNear3(QuaternionToEulerByOrder(q, c.order), expected, 1e-5f, "order");
        // The matrix is built from products of two components, so negating the quaternion must not
        // change the angles.
        ExpectNear3(QuaternionToEulerByOrder(q * -1.0f, c.order), expected, 1e-5f, "negated");
    }
    // 30 degrees about any single axis: 30 degrees in that lane for every order.
    for (int axis = 0; axis < 3; ++axis)
        for (int order = 0; order < 6; ++order)
        {
            float3 expected;
            (&expected.x)[axis] = 30 * kDeg;
            ExpectNear3(QuaternionToEulerByOrder(AxisRotation(axis, 30 * kDeg), order), expected, 1e-5f, "single");
        }
    // A code read from damaged data is taken as order 0.
    const float4 q = ByOrder(0, 0.3f, 0.2f, 0.1f);
    const float3 order0 = QuaternionToEulerByOrder(q, 0);
    for (int bad : {-1, 6, 1000})
        ExpectNear3(QuaternionToEulerByOrder(q, bad), order0, 0.0f, "bad order");
    // Order 0 back to a quaternion.
    const float4 back = EulerToQuaternion(order0);
    // The absolute value accepts either sign of the quaternion, since both are the same rotation.
    EXPECT_NEAR(std::fabs(Dot(back, q)), 1.0f, 1e-6f);
}

TEST(HumanMath, NormalisationAndScaleDivisionStayFinite)
{
    // The squared length 0 makes the refined factor not-a-number, which is replaced by the largest
    // finite float; 0 times that is 0.
    const float4 zero = Normalize(float4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(zero, float4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Normalize(float3(0.0f, 0.0f, 0.0f)), float3(0.0f, 0.0f, 0.0f));
    const float4 unit = Normalize(float4(1.0f, 2.0f, 2.0f, 4.0f));
    EXPECT_NEAR(Dot(unit, unit), 1.0f, 1e-6f);
    // The lanes 1e-10 and 0 are below the 1e-9 limit and count as 1, so 3 stays 3. The lane -2
    // divides normally and keeps its sign.
    ExpectNear3(DivideByScale(float3(3.0f, 3.0f, 3.0f), float3(1e-10f, -2.0f, 0.0f)), float3(3.0f, -1.5f, 3.0f), 0.0f,
                "safe division");
    EXPECT_EQ(RcpRefined(0.0f), INFINITY); // the refinement gives not-a-number: the estimate stays
}

TEST(HumanMath, XFormCompositionAndItsInverse)
{
    xform parent;
    parent.t = float3(1.0f, -2.0f, 0.5f);
    parent.q = Normalize(float4(0.2f, -0.4f, 0.1f, 0.9f));
    // Uneven and negative scales are used on purpose. They multiply lane by lane, giving (2, 1.5,
    // -0.375) for the child, so the inverse can divide them out again.
    parent.s = float3(2.0f, 0.5f, -1.5f);
    xform child;
    child.t = float3(0.3f, 0.7f, -1.1f);
    child.q = Normalize(float4(-0.5f, 0.1f, 0.3f, 0.8f));
    child.s = float3(1.0f, 3.0f, 0.25f);
    const xform global = XFormMul(parent, child);
    // R(a * b) = R(a) R(b): the right-hand rotation acts first.
    ExpectNear3(QuatMulVec(global.q, float3(1.0f, 0.0f, 0.0f)),
                QuatMulVec(parent.q, QuatMulVec(child.q, float3(1.0f, 0.0f, 0.0f))), 1e-6f, "product");
    const xform local = XFormInvMul(parent, global);
    ExpectNear3(local.t, child.t, 1e-5f, "t");
    ExpectNear3(local.s, child.s, 1e-6f, "s");
    // No absolute value here: multiplying by the parent's conjugate must return the child's
    // rotation with its sign intact.
    EXPECT_NEAR(Dot(local.q, child.q), 1.0f, 1e-6f);
    // Tangent-of-half-angle form round trip.
    const float3 t = QuatToTanHalf(child.q);
    // The rebuilt quaternion has a positive w, so the sign matches only because the w of child.q
    // is positive too.
    EXPECT_NEAR(Dot(QuatFromTanHalf(t), child.q), 1.0f, 1e-6f);
    // With w = 0 the division uses 1e-6 instead, so x becomes 1 / 1e-6 = 1e6.
    ExpectNear3(QuatToTanHalf(float4(1.0f, 0.0f, 0.0f, 0.0f)), float3(1e6f, 0.0f, 0.0f), 1.0f, "w near zero");
}

TEST(HumanMath, QuaternionFromMatrixColumnsTakesEveryBranch)
{
    // The largest component is w, x, y and z in turn, which leads to the four branches in that
    // order.
    const float4 rotations[] = {Normalize(float4(0.1f, 0.2f, 0.3f, 0.9f)), Normalize(float4(0.9f, 0.1f, 0.2f, 0.1f)),
                                Normalize(float4(0.1f, 0.9f, 0.2f, 0.1f)), Normalize(float4(0.1f, 0.2f, 0.9f, 0.1f))};
    for (const float4& q : rotations)
    {
        // Rotating the unit axes gives the columns of the rotation matrix. The sign of the result
        // depends on the branch taken, hence the absolute value below.
        const float4 back = QuaternionFromMatrixColumns(QuatMulVec(q, float3(1.0f, 0.0f, 0.0f)),
                                                        QuatMulVec(q, float3(0.0f, 1.0f, 0.0f)),
                                                        QuatMulVec(q, float3(0.0f, 0.0f, 1.0f)));
        EXPECT_NEAR(std::fabs(Dot(back, q)), 1.0f, 1e-6f);
    }
}
} // namespace
