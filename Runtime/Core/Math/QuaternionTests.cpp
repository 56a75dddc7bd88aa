#include "Runtime/Core/Math/MathTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
Quaternionf AxisAngleQuaternion(const Vector3f& axis, float degrees)
{
    const Vector3f a = Normalize(axis);
    const float half = degrees * kDeg * 0.5f;
    return {a.x * std::sin(half), a.y * std::sin(half), a.z * std::sin(half), std::cos(half)};
}

Matrix3x3f ToMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m;
}

// Builds the rotation by applying the axis rotations to a vector in the order the name lists,
// independently of the quaternion composition table.
Matrix3x3f ApplyInOrder(const Vector3f& angles, const char* axes)
{
    Matrix3x3f result;
    result.SetIdentity();
    for (const char* axis = axes; *axis; ++axis)
    {
        const int i = *axis - 'X';
        Vector3f unit(0, 0, 0);
        unit[i] = 1.0f;
        Matrix3x3f step;
        step.SetAxisAngle(unit, angles[i]);
        step *= result;
        result = step;
    }
    return result;
}

const struct
{
    RotationOrder order;
    const char* axes;
    int middle;
    int first;
} kOrders[] = {
    {kOrderXYZ, "XYZ", 1, 0}, {kOrderXZY, "XZY", 2, 0}, {kOrderYZX, "YZX", 2, 1},
    {kOrderYXZ, "YXZ", 0, 1}, {kOrderZXY, "ZXY", 0, 2}, {kOrderZYX, "ZYX", 1, 2},
};
} // namespace

TEST(Quaternion, HamiltonProductAppliesTheRightOperandFirst)
{
    const Quaternionf a = AxisAngleQuaternion(Vector3f(0, 0, 1), 90);
    const Quaternionf b = AxisAngleQuaternion(Vector3f(1, 0, 0), 90);
    Matrix3x3f expected = ToMatrix(a);
    expected *= ToMatrix(b);
    EXPECT_TRUE(MatrixNear(ToMatrix(a * b), expected, 1e-6f));
    EXPECT_TRUE(Vector3Near(ToMatrix(a * b).MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 0, 1), 1e-6f));

    Matrix4x4f m4;
    QuaternionToMatrix4x4(a, m4);
    Matrix3x3f upper;
    EXPECT_TRUE(MatrixNear(upper.FromMatrix4x4(m4), ToMatrix(a), 0.0f));
    EXPECT_EQ(m4[3], 0.0f);
    EXPECT_EQ(m4[12], 0.0f);
    EXPECT_EQ(m4[15], 1.0f);
}

TEST(Quaternion, MatrixToQuaternionRoundTripsThroughEveryBranch)
{
    // Small rotation (positive trace), then half-turns whose largest diagonal is x, y and z.
    const Quaternionf cases[] = {
        AxisAngleQuaternion(Vector3f(1, 2, 3), 20),        AxisAngleQuaternion(Vector3f(1, 0.1f, 0.2f), 180),
        AxisAngleQuaternion(Vector3f(0.1f, 1, 0.2f), 170), AxisAngleQuaternion(Vector3f(0.2f, -0.1f, 1), 190),
        AxisAngleQuaternion(Vector3f(-1, 1, 1), 120),
    };
    for (const Quaternionf& q : cases)
    {
        Quaternionf back;
        MatrixToQuaternion(ToMatrix(q), back);
        EXPECT_TRUE(SameRotation(back, q, 1e-6f));
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);

        Matrix4x4f m4;
        m4.SetTRS(Vector3f(5, 6, 7), q, Vector3f(1, 1, 1));
        Matrix4x4ToQuaternion(m4, back);
        EXPECT_TRUE(SameRotation(back, q, 1e-6f));
    }

    // A slightly scaled rotation still yields a unit quaternion.
    Matrix3x3f scaled = ToMatrix(cases[0]);
    scaled.Scale(Vector3f(1.01f, 1.01f, 1.01f));
    Quaternionf back;
    MatrixToQuaternion(scaled, back);
    EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
}

TEST(Quaternion, EulerOrdersApplyTheirAxesInTheNamedOrder)
{
    const Vector3f angles(25 * kDeg, -40 * kDeg, 70 * kDeg);
    for (const auto& o : kOrders)
        EXPECT_TRUE(
            MatrixNear(ToMatrix(EulerToQuaternion(angles, o.order)), ApplyInOrder(angles, o.axes), 1e-6f))
            << o.axes;

    // The default order matches the Euler matrix.
    Matrix3x3f euler;
    EulerToMatrix(angles, euler);
    EXPECT_TRUE(MatrixNear(ToMatrix(EulerToQuaternion(angles)), euler, 1e-6f));
}

TEST(Quaternion, EulerRoundTripsWhileTheMiddleAngleIsWithin80Degrees)
{
    const Vector3f sets[] = {{10, 20, 30}, {-45, 79.9f, 120}, {170, -80, -170}, {0, 0, 0}, {-179, 45, 5}};
    for (const auto& o : kOrders)
        for (const Vector3f& set : sets)
        {
            // set.y is the middle angle; the other two fill the outer axes.
            Vector3f degrees;
            degrees[o.middle] = set.y;
            degrees[(o.middle + 1) % 3] = set.x;
            degrees[(o.middle + 2) % 3] = set.z;
            const Vector3f angles = degrees * kDeg;
            const Vector3f back = QuaternionToEuler(EulerToQuaternion(angles, o.order), o.order);
            EXPECT_TRUE(Vector3Near(back, angles, 2e-4f))
                << o.axes << " " << set.x << " " << set.y << " " << set.z;
        }
}

TEST(Quaternion, GimbalLockZeroesTheFirstAxisAndKeepsTheRotation)
{
    for (const auto& o : kOrders)
        for (float middle : {90.0f, -90.0f})
        {
            Vector3f degrees(30, 40, 50);
            degrees[o.middle] = middle;
            const Quaternionf q = EulerToQuaternion(degrees * kDeg, o.order);
            const Vector3f back = QuaternionToEuler(q, o.order);
            EXPECT_EQ(back[o.first], 0.0f) << o.axes << " " << middle;
            EXPECT_NEAR(back[o.middle], middle * kDeg, 1e-3f) << o.axes;
            EXPECT_TRUE(SameRotation(EulerToQuaternion(back, o.order), q, 1e-5f)) << o.axes << " " << middle;
        }

    // ZXY with x = 90: the z roll folds into y.
    const Vector3f back =
        QuaternionToEuler(EulerToQuaternion(Vector3f(90, 30, 20) * kDeg, kOrderZXY), kOrderZXY);
    EXPECT_EQ(back.z, 0.0f);
    EXPECT_NEAR(back.y, 10 * kDeg, 1e-4f);
}

TEST(Quaternion, InvalidRotationOrderComposesNothing)
{
    const Vector3f angles(0.1f, 0.2f, 0.3f);
    for (int order : {-1, 6, 100})
    {
        EXPECT_EQ(EulerToQuaternion(angles, static_cast<RotationOrder>(order)), Quaternionf::identity());
        EXPECT_EQ(QuaternionToEuler(AxisAngleQuaternion(Vector3f(1, 2, 3), 40), static_cast<RotationOrder>(order)),
                  Vector3f(0, 0, 0));
    }
}

TEST(Quaternion, SlerpTakesTheShortestArc)
{
    const Quaternionf q = AxisAngleQuaternion(Vector3f(1, 2, 3), 50);
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f, -0.5f})
    {
        const Quaternionf r = Slerp(q, -q, t);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i], q[i], 1e-6f) << t;
    }

    // Wide arc: constant angular speed, t unclamped.
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = AxisAngleQuaternion(Vector3f(0, 0, 1), 120);
    EXPECT_TRUE(SameRotation(Slerp(a, b, 0.25f), AxisAngleQuaternion(Vector3f(0, 0, 1), 30), 1e-6f));
    EXPECT_TRUE(SameRotation(Slerp(a, -b, 0.5f), AxisAngleQuaternion(Vector3f(0, 0, 1), 60), 1e-6f));
    EXPECT_TRUE(SameRotation(Slerp(a, b, 1.25f), AxisAngleQuaternion(Vector3f(0, 0, 1), 150), 1e-6f));
}

TEST(Quaternion, SlerpOfNearlyParallelQuaternionsNormalizesTheLinearBlend)
{
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b(0, 0, 0.28f, 0.96f); // a . b = 0.96
    const Quaternionf r = Slerp(a, b, 0.25f);
    const Quaternionf blend = Normalize(Quaternionf(0, 0, 0.07f, 0.99f));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], blend[i], 1e-6f);
    // The true arc would differ by far more than the tolerance.
    EXPECT_GT(std::abs(r.z - std::sin(0.25f * std::acos(0.96f))), 1e-4f);
}

TEST(Quaternion, AngleBetweenQuaternions)
{
    const Quaternionf q = AxisAngleQuaternion(Vector3f(0, 0, 1), 90);
    EXPECT_NEAR(AngleBetweenQuaternions(Quaternionf::identity(), q), kPI / 2, 1e-6f);
    EXPECT_NEAR(AngleBetweenQuaternions(q, -q), 0.0f, 1e-3f);
    // A dot product rounded past 1 must not produce NaN.
    EXPECT_EQ(AngleBetweenQuaternions(Quaternionf(0, 0, 0, 1.0000001f), Quaternionf::identity()), 0.0f);
}

TEST(Quaternion, LookAndFromToRotations)
{
    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_TRUE(SameRotation(q, AxisAngleQuaternion(Vector3f(0, 1, 0), 90), 1e-6f));

    const Quaternionf untouched(1, 2, 3, 4);
    q = untouched;
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 5, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, untouched);

    FromToQuaternion(Vector3f(2, 0, 0), Vector3f(0, 0, 3), q);
    EXPECT_TRUE(Vector3Near(ToMatrix(q).MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 0, 1), 1e-6f));
    FromToQuaternionUnchecked(Vector3f(0, 1, 0), Vector3f(0, -1, 0), q);
    EXPECT_TRUE(Vector3Near(ToMatrix(q).MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, -1, 0), 1e-6f));

    for (const auto& [from, to] : {std::pair{Vector3f(0, 0, 0), Vector3f(1, 0, 0)},
                                   std::pair{Vector3f(1, 0, 0), Vector3f(0, 9e-6f, 0)}})
    {
        q = untouched;
        FromToQuaternion(from, to, q);
        EXPECT_EQ(q, Quaternionf::identity());
    }
}

// The quaternion is read straight from the from-to matrix's terms rather than by building the
// matrix and converting it: it must be the matrix route's quaternion, sign included, within
// rounding. Random pairs, and pairs at chosen dot products: near both limits, and either side of
// -0.5 where the matrix's trace changes sign and the route takes its other case.
TEST(Quaternion, FromToIsTheMatrixRouteWithinRounding)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float dots[] = {0.9999985f, 0.99999f, 0.999f, 0.5f, 0.0f, -0.45f, -0.4999f, -0.5f, -0.5001f,
                          -0.55f, -0.9f, -0.999f, -0.99999f, -0.9999985f};
    constexpr float kTolerance = 4.0f / 16777216.0f;
    // The matrix route's answer, and its matrix's trace (which case it takes).
    const auto matrixRoute = [](const Vector3f& from, const Vector3f& to, float& trace) {
        Matrix3x3f m;
        FromToRotationMatrix(Normalize(from), Normalize(to), m);
        trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
        Quaternionf expected;
        MatrixToQuaternion(m, expected);
        return expected;
    };
    float worst = 0.0f;
    int otherCase = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const Vector3f from(unit(random), unit(random), unit(random));
        Vector3f to(unit(random), unit(random), unit(random));
        if (SqrMagnitude(from) < 1e-4f || SqrMagnitude(to) < 1e-4f)
            continue;
        if (i % 2 == 1)
        {
            // A chosen angle: to = e f + sqrt(1 - e^2) p with p a unit vector perpendicular to f.
            const Vector3f f = Normalize(from);
            const Vector3f p = Normalize(Cross(f, to));
            const float e = dots[(i / 2) % std::size(dots)];
            to = f * e + p * std::sqrt(1.0f - e * e);
        }
        Quaternionf q;
        FromToQuaternion(from, to, q);
        float trace = 0.0f;
        const Quaternionf expected = matrixRoute(from, to, trace);
        otherCase += trace > 0.0f ? 0 : 1;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(q[c] - expected[c]));
        // A few units in the last place of the largest component (1 / 2^24 each).
        ASSERT_TRUE(std::abs(q.x - expected.x) <= kTolerance && std::abs(q.y - expected.y) <= kTolerance &&
                    std::abs(q.z - expected.z) <= kTolerance && std::abs(q.w - expected.w) <= kTolerance)
            << i << ": (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ") vs (" << expected.x << ", "
            << expected.y << ", " << expected.z << ", " << expected.w << ")";
        Quaternionf unchecked;
        FromToQuaternionUnchecked(Normalize(from), Normalize(to), unchecked);
        ASSERT_EQ(unchecked, q) << i;
    }
    EXPECT_GT(otherCase, 2000) << "the non-positive trace case is exercised";

    // Rotation axes whose largest components tie in size, some of opposite signs, at dot products
    // on both sides of -0.5: which diagonal entry is largest, and so the result's sign, is down to
    // the matrix's rounding there.
    const Vector3f axes[] = {{1, -1, 0.3f}, {1, 1, -1}, {-0.5f, 0.2f, 0.5f}, {0, 1, -1}, {-2, 0.1f, 2}, {0.7f, -0.7f, -0.7f}};
    const float tieDots[] = {-0.4999f, -0.50002f, -0.5001f, -0.6f, -0.9f, -0.99999f};
    for (const Vector3f& axis : axes)
        for (const float e : tieDots)
            for (const Vector3f& seed : {Vector3f(0.3f, 0.9f, 0.1f), Vector3f(-0.8f, 0.1f, 0.6f)})
            {
                // from perpendicular to the axis, to = e from + sqrt(1 - e^2) (axis x from): from x to is along the axis.
                const Vector3f a = Normalize(axis);
                const Vector3f from = Normalize(Cross(a, seed));
                const Vector3f to = from * e + Cross(a, from) * std::sqrt(1.0f - e * e);
                Quaternionf q;
                FromToQuaternion(from, to, q);
                float trace = 0.0f;
                const Quaternionf expected = matrixRoute(from, to, trace);
                for (int c = 0; c < 4; ++c)
                    EXPECT_LE(std::abs(q[c] - expected[c]), kTolerance) << axis.x << " " << axis.y << " " << axis.z << " e " << e << " component " << c;
            }
    RecordProperty("largest_difference_in_units_of_2^-24", std::to_string(worst * 16777216.0f));
}
