/*
 * Checks the 3x3 matrix code against hand-worked results, against independent routes to the same
 * rotation, and against its own inline twin. Most comparisons go through the tolerance helpers,
 * while copied elements, zeroed results and the inline axes are compared exactly. Small builders
 * supply rotations in degrees, a matrix of recognisable junk and a determinant. The tests share no
 * state and can run in any order.
 */
#include "Runtime/Core/Math/MathTestSupport.h"
#include "Runtime/Core/Math/Matrix3x3.h"

#include <gtest/gtest.h>

namespace
{
Matrix3x3f AxisAngle(const Vector3f& axis, float degrees)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, degrees * kDeg);
    return m;
}

// Holds 42 to 50, so no element can pass for the 0 or 1 of an identity.
Matrix3x3f Garbage()
{
    Matrix3x3f m;
    for (int i = 0; i < 9; ++i)
        m[i] = 42.0f + static_cast<float>(i);
    return m;
}

float Determinant(const Matrix3x3f& m)
{
    // The added row and column are those of an identity, so the 4x4 determinant equals the 3x3
    // one.
    Matrix4x4f embedded;
    embedded.FromMatrix3x3(m);
    return embedded.GetDeterminant();
}
} // namespace

TEST(Matrix3x3, AxisAngleIsRightHandedAboutTheAxis)
{
    EXPECT_TRUE(Vector3Near(AxisAngle(Vector3f(0, 0, 1), 90).MultiplyVector3(Vector3f(1, 0, 0)),
                            Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(Vector3Near(AxisAngle(Vector3f(1, 0, 0), 90).MultiplyVector3(Vector3f(0, 1, 0)),
                            Vector3f(0, 0, 1), 1e-6f));

    const Vector3f axis = Normalize(Vector3f(1, 2, -3));
    const float angle = 0.7f;
    // A unit quaternion carries the sine and cosine of half the angle, hence angle / 2 here and
    // the full angle for SetAxisAngle.
    const Quaternionf q(axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2),
                        axis.z * std::sin(angle / 2), std::cos(angle / 2));
    Matrix3x3f fromQuaternion, fromAxis;
    QuaternionToMatrix3x3(q, fromQuaternion);
    fromAxis.SetAxisAngle(axis, angle);
    EXPECT_TRUE(MatrixNear(fromAxis, fromQuaternion, 1e-6f));
}

TEST(Matrix3x3, EulerToMatrixAppliesZThenXThenY)
{
    const Vector3f angles(20 * kDeg, -35 * kDeg, 50 * kDeg);
    // Built left to right as Ry * Rx * Rz. The rightmost factor meets the vector first, which
    // gives the z, x, y order.
    Matrix3x3f expected = AxisAngle(Vector3f(0, 1, 0), -35);
    expected *= AxisAngle(Vector3f(1, 0, 0), 20);
    expected *= AxisAngle(Vector3f(0, 0, 1), 50);
    Matrix3x3f m;
    EulerToMatrix(angles, m);
    EXPECT_TRUE(MatrixNear(m, expected, 1e-6f));
}

TEST(Matrix3x3, ScaleProductAndCopyFromMatrix4x4)
{
    Matrix4x4f source;
    for (int i = 0; i < 16; ++i)
        source[i] = static_cast<float>(i + 1);
    Matrix3x3f m;
    m.FromMatrix4x4(source);
    // The source holds 1 to 16 by column, so the skipped 4, 8 and 12 are its bottom row and 13 to
    // 16 its last column.
    const float expected[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], expected[i]);

    Matrix3x3f scaled = m;
    scaled.Scale(Vector3f(2, 3, 4));
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(scaled.Get(r, c), m.Get(r, c) * (2.0f + static_cast<float>(c)));

    // this = this * b: b applies first.
    Matrix3x3f product = AxisAngle(Vector3f(0, 0, 1), 90);
    // The x rotation leaves (1, 0, 0) alone and the z rotation then takes it to (0, 1, 0). In the
    // opposite order the result would be (0, 0, 1).
    product *= AxisAngle(Vector3f(1, 0, 0), 90);
    EXPECT_TRUE(Vector3Near(product.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));
}

TEST(Matrix3x3, InvertTransposeGivesTheNormalMatrix)
{
    Matrix3x3f rotation = AxisAngle(Normalize(Vector3f(1, 1, 0)), 40);
    Matrix3x3f m = rotation;
    m.Scale(Vector3f(2, 4, 8));
    ASSERT_TRUE(m.InvertTranspose());
    // The inverse transpose of rotation * scale is the same rotation with reciprocal scales, so 2,
    // 4 and 8 become 0.5, 0.25 and 0.125.
    Matrix3x3f expected = rotation;
    expected.Scale(Vector3f(0.5f, 0.25f, 0.125f));
    EXPECT_TRUE(MatrixNear(m, expected, 1e-6f));

    Matrix3x3f singular = rotation;
    // A zero y scale clears column 1, leaving no usable second pivot. The fast inversion refuses
    // the matrix and the exact one then reports failure and writes the zeros.
    singular.Scale(Vector3f(1, 0, 1));
    EXPECT_FALSE(singular.InvertTranspose());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);
}

TEST(Matrix3x3, FromToRotationTakesFromOntoTo)
{
    // Covers ordinary pairs, equal vectors and exact opposites. The third pair is nearly opposite,
    // with a dot product of about -0.99995, and the opposite pairs include one along x, where the
    // first choice of perpendicular vanishes.
    const struct
    {
        Vector3f from, to;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.5f))},
        {{0, 0, 1}, Normalize(Vector3f(0, 0.01f, -1))},
        {{1, 0, 0}, {1, 0, 0}},
        {{1, 0, 0}, {-1, 0, 0}},
        {{0, 1, 0}, {0, -1, 0}},
        {Normalize(Vector3f(1, 1, 1)), Normalize(Vector3f(-1, -1, -1))},
    };
    for (const auto& c : cases)
    {
        Matrix3x3f m;
        FromToRotationMatrix(c.from, c.to, m);
        EXPECT_TRUE(Vector3Near(m.MultiplyVector3(c.from), c.to, 1e-5f));
        // Landing on to is not enough: negating all three axes also takes from onto -from, but
        // with determinant -1.
        EXPECT_NEAR(Determinant(m), 1.0f, 1e-5f);
    }

    // Opposite x axes: f x (1,0,0) vanishes, so the half-turn is about f x (0,1,0) x f = y.
    Matrix3x3f halfTurn, expected;
    FromToRotationMatrix(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), halfTurn);
    expected.SetIdentity();
    expected.Get(0, 0) = -1.0f;
    expected.Get(2, 2) = -1.0f;
    EXPECT_TRUE(MatrixNear(halfTurn, expected, 1e-6f));

    Matrix3x3f same;
    FromToRotationMatrix(Vector3f(0, 1, 0), Vector3f(0, 1, 0), same);
    // A tolerance of zero demands the exact identity. SetIdentity also overwrites the half-turn
    // left in expected.
    EXPECT_TRUE(MatrixNear(same, expected.SetIdentity(), 0.0f));
}

TEST(Matrix3x3, LookRotationBuildsABasisAlongView)
{
    Matrix3x3f m;
    // The length of 3 is divided out. Then z = (1, 0, 0), x = up x z = (0, 0, -1) and y = z x x =
    // (0, 1, 0), the three images checked below.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(3, 0, 0), Vector3f(0, 1, 0), m));
    EXPECT_TRUE(Vector3Near(m.MultiplyVector3(Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(Vector3Near(m.MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(Vector3Near(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 0, -1), 1e-6f));

    // Up only needs to be off the view line; y is made perpendicular.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 1), Vector3f(0, 1, -0.5f), m));
    EXPECT_TRUE(MatrixNear(m, Matrix3x3f().SetIdentity(), 1e-6f));

    Matrix3x3f identity;
    identity.SetIdentity();
    // The zero view fails on its length. The other two are long enough, even at 1e-3, and fail
    // because their cross product with up is zero.
    for (const Vector3f& view : {Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(0, -1e-3f, 0)})
    {
        // Refilled for each view, so the identity must come from this call and not from the one
        // before.
        m = Garbage();
        EXPECT_FALSE(LookRotationToMatrix(view, Vector3f(0, 1, 0), m));
        EXPECT_TRUE(MatrixNear(m, identity, 0.0f));
    }
}

// Halos and flares take their billboard axes from the inline form: it must give the matrix form's
// columns bit for bit, and fail where it fails.
TEST(Matrix3x3, LookRotationAxesAreTheMatrixColumnsExactly)
{
    // Mixes successes with both kinds of identity failure. The third view is nearly parallel to
    // up, yet its cross product length of about 2.5e-4 clears the 1e-5 limit.
    const struct
    {
        Vector3f view, up;
    } cases[] = {
        {{3, 0, 0}, {0, 1, 0}},          {{-0.3f, 7.1f, 2.9f}, {0, 1, 0}}, {{1e-3f, -4, 1e-4f}, {0, 1, 0}},
        {{0.577f, 0.577f, -0.577f}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}},   {{0, -2, 0}, {0, 1, 0}},
        {{0, -2, 0}, {1, 0, 0}},         {{12.5f, -3.25f, 80}, {0, 1, -0.5f}},
    };
    for (const auto& c : cases)
    {
        Matrix3x3f m;
        // Both outputs start as the identity, so they still agree if a call fails without writing.
        m.SetIdentity();
        Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        EXPECT_EQ(LookRotationToAxes(c.view, c.up, axes), LookRotationToMatrix(c.view, c.up, m));
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                EXPECT_EQ(axes[column][row], m.Get(row, column)) << c.view.x << " " << c.view.y << " " << c.view.z;
    }
}
