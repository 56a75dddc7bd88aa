/*
 * Checks the 4x4 matrix operations by comparing each result with hand-written elements, with the
 * same quantity computed another way, or with an identity the result must satisfy. Small helpers
 * build the input matrices and do the perspective divide. The general inverse is held to a
 * stricter standard than the rest: a scalar elimination written here runs on thousands of random
 * matrices and the outputs must agree bit for bit. Several tests also pass one matrix or array as
 * both input and output, so the functions' aliasing promises are covered. The tests share no state
 * and can run in any order.
 */
#include "Runtime/Core/Math/MathTestSupport.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// A matrix with every element distinct and non-trivial, including a projective row.
Matrix4x4f General()
{
    // Each group of four values is a column, so row 3 is (0.25, -0.5, 0.75, 1.5). That is not (0,
    // 0, 0, 1), which makes the matrix unfit for the affine functions.
    return MakeMatrix({2.0f, 0.5f, -1.0f, 0.25f, 1.0f, 3.0f, 0.5f, -0.5f, -0.5f, 1.5f, 4.0f, 0.75f, 1.0f,
                       -2.0f, 3.0f, 1.5f});
}

// Angles are given in degrees and scaled by kDeg here, because the matrix and quaternion functions
// work in radians.
Matrix4x4f TRS(const Vector3f& t, const Vector3f& eulerDegrees, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(t, EulerToQuaternion(eulerDegrees * kDeg), s);
    return m;
}

// Full four-row transform of (p, 1) followed by the divide by w, which MultiplyPoint3 leaves out.
// The undivided w is kept in the result's fourth component; a point whose w is zero has no finite
// result.
Vector4f Project(const Matrix4x4f& m, const Vector3f& p)
{
    Vector4f r;
    for (int row = 0; row < 4; ++row)
        r[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return Vector4f(r.x / r.w, r.y / r.w, r.z / r.w, r.w);
}
} // namespace

TEST(Matrix4x4, ProductAppliesTheRightOperandFirst)
{
    Matrix4x4f translate, scale;
    translate.SetTranslate(Vector3f(1, 2, 3));
    scale.SetScale(Vector3f(2, 2, 2));
    Matrix4x4f ts = translate;
    ts *= scale;
    // Scaling first gives (2, 2, 2) and the translation then gives (3, 4, 5). The opposite order
    // would give (4, 6, 8).
    EXPECT_EQ(ts.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(3, 4, 5));

    // Column j of a*b is a's columns weighted by b's column j.
    const Matrix4x4f a = General();
    Matrix4x4f b = TRS(Vector3f(1, -2, 3), Vector3f(10, 20, 30), Vector3f(1, 2, 3));
    Matrix4x4f product;
    MultiplyMatrices4x4(a, b, product);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float expected = 0.0f;
            for (int k = 0; k < 4; ++k)
                expected += a.Get(r, k) * b.Get(k, c);
            EXPECT_FLOAT_EQ(product.Get(r, c), expected) << r << "," << c;
        }

    // The output may alias either input.
    Matrix4x4f aliased = a;
    // An implementation that stored a result column before it had finished reading the inputs
    // would fail here. The second call overwrites b, so it has to stay the last use of b as an
    // input.
    MultiplyMatrices4x4(aliased, b, aliased);
    EXPECT_TRUE(MatrixNear(aliased, product, 0.0f));
    MultiplyMatrices4x4(a, b, b);
    EXPECT_TRUE(MatrixNear(b, product, 0.0f));
}

TEST(Matrix4x4, AffineProductMatchesFullProductAndForcesTheLastRow)
{
    const Matrix4x4f a = TRS(Vector3f(1, 2, 3), Vector3f(30, 0, 45), Vector3f(2, 1, 1));
    Matrix4x4f b = TRS(Vector3f(-4, 5, 0.5f), Vector3f(0, 60, 10), Vector3f(1, 3, 0.5f));
    Matrix4x4f full;
    MultiplyMatrices4x4(a, b, full);
    // Set after the full product was taken, so that product still has a proper affine b. If the
    // affine version did read this element, it would add 5 times a's translation to column 0.
    b[3] = 5.0f; // Row 3 of the inputs is never read.
    Matrix4x4f affine;
    Matrix3x4MultiplyAffine(a, b, affine);
    EXPECT_TRUE(MatrixNear(affine, full, 1e-5f));
    EXPECT_EQ(affine[3], 0.0f);
    EXPECT_EQ(affine[15], 1.0f);
}

TEST(Matrix4x4, DeterminantTracksRowOrderAndScale)
{
    // Rows (1 2 3 4), (0 5 6 7), (0 0 8 9), (0 0 0 10) written column-major.
    Matrix4x4f upper = MakeMatrix({1, 0, 0, 0, 2, 5, 0, 0, 3, 6, 8, 0, 4, 7, 9, 10});
    // For a triangular matrix the determinant is the product of the diagonal: 1 * 5 * 8 * 10 =
    // 400. Transposing keeps it and exchanging two rows flips its sign.
    EXPECT_FLOAT_EQ(upper.GetDeterminant(), 400.0f);
    upper.Transpose();
    EXPECT_FLOAT_EQ(upper.GetDeterminant(), 400.0f);
    Matrix4x4f swapped = upper;
    for (int c = 0; c < 4; ++c)
        std::swap(swapped.Get(0, c), swapped.Get(1, c));
    EXPECT_FLOAT_EQ(swapped.GetDeterminant(), -400.0f);
    // Rotation has determinant 1 and translation adds nothing, so only the scale counts: 2 * 3 * 4
    // = 24.
    EXPECT_NEAR(TRS(Vector3f(5, 6, 7), Vector3f(10, 70, -20), Vector3f(2, 3, 4)).GetDeterminant(), 24.0f,
                1e-4f);
}

TEST(Matrix4x4, TransposeSwapsRowsAndColumns)
{
    Matrix4x4f m = General();
    // Transpose works in place, so the comparison needs a copy taken beforehand.
    const Matrix4x4f original = m;
    m.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.Get(r, c), original.Get(c, r));
}

TEST(Matrix4x4, AxesAndBasisRowsAreTransposes)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), p(-1, -2, -3);
    Matrix4x4f axes, rows, positioned;
    axes.SetAxes(x, y, z);
    rows.SetBasisRows(x, y, z);
    positioned.SetPositionAndAxes(p, x, y, z);
    // Read the lists four values at a time as columns: axes land in columns unchanged, while basis
    // rows are spread over them, so column 0 holds the x components 1, 4, 7.
    EXPECT_TRUE(MatrixNear(axes, MakeMatrix({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}), 0.0f));
    EXPECT_TRUE(MatrixNear(rows, MakeMatrix({1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1}), 0.0f));
    EXPECT_TRUE(
        MatrixNear(positioned, MakeMatrix({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, -1, -2, -3, 1}), 0.0f));
}

TEST(Matrix4x4, ScaleAndTranslateMultiplyOnTheRightOverAllFourRows)
{
    // A projection is used because its bottom row is not (0, 0, 0, 1). Code that updated only rows
    // 0-2 would pass with an affine matrix and fail here.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    Matrix4x4f m = projection;
    m *= TRS(Vector3f(0, 0, 0), Vector3f(10, 20, 30), Vector3f(1, 1, 1));

    Matrix4x4f scaled = m, expectedScaled = m, s;
    scaled.Scale(Vector3f(2, -3, 0.5f));
    // The setters return the matrix itself, so s is filled and used as the right operand in one
    // expression.
    expectedScaled *= s.SetScale(Vector3f(2, -3, 0.5f));
    EXPECT_TRUE(MatrixNear(scaled, expectedScaled, 1e-6f));

    Matrix4x4f translated = m, expectedTranslated = m, t;
    translated.Translate(Vector3f(1, -2, 3));
    expectedTranslated *= t.SetTranslate(Vector3f(1, -2, 3));
    EXPECT_TRUE(MatrixNear(translated, expectedTranslated, 1e-5f));
}

TEST(Matrix4x4, TRSBuildsTranslateRotateScaleAndTRInverseUndoesTR)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(10, 20, 30) * kDeg);
    const Vector3f position(1, 2, 3);
    Matrix4x4f trs, tr, rotation;
    trs.SetTRS(position, q, Vector3f(2, 3, 4));
    tr.SetTR(position, q);
    QuaternionToMatrix4x4(q, rotation);

    const Vector3f p(0.5f, -1, 2);
    // The expected point is built in the order the matrix must apply: scale per component, rotate,
    // then add the position.
    const Vector3f expected = rotation.MultiplyVector3(Vector3f(p.x * 2, p.y * 3, p.z * 4)) + position;
    EXPECT_TRUE(Vector3Near(trs.MultiplyPoint3(p), expected, 1e-5f));
    EXPECT_TRUE(Vector3Near(tr.MultiplyPoint3(p), rotation.MultiplyVector3(p) + position, 1e-5f));

    Matrix4x4f inverse;
    inverse.SetTRInverse(position, q);
    Matrix4x4f product = inverse;
    // R^-1 * T(-p) * T(p) * R: the translations cancel first and then the rotations, which leaves
    // the identity.
    product *= tr;
    EXPECT_TRUE(product.IsIdentity(1e-5f));
    EXPECT_EQ(inverse[3], 0.0f);
    EXPECT_EQ(inverse[15], 1.0f);
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarToTheClipRange)
{
    Matrix4x4f m;
    m.SetPerspective(90.0f, 1.0f, 0.5f, 100.0f);
    // Half of 90 degrees is 45, whose cotangent is 1, and with aspect 1 both x and y scales are 1.
    EXPECT_NEAR(m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
    // With row 3 equal to (0, 0, -1, 0), w becomes -z. Points in front of the camera have negative
    // z, so they get a positive w.
    EXPECT_EQ(m[11], -1.0f);
    EXPECT_EQ(m[15], 0.0f);
    // The near plane lies at z = -zNear and maps to -1 after the divide; the far plane maps to 1.
    EXPECT_NEAR(Project(m, Vector3f(0, 0, -0.5f)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(Project(m, Vector3f(0, 0, -100.0f)).z, 1.0f, 1e-5f);

    m.SetPerspective(60.0f, 2.0f, 1.0f, 10.0f);
    const float cotan = 1.0f / std::tan(30.0f * kDeg);
    EXPECT_NEAR(m[5], cotan, 1e-5f);
    // The field of view is vertical, so the aspect divides only the x scale: 1.732 for y and 0.866
    // for x at aspect 2. The cotangent variant takes no aspect and uses the same value for both.
    EXPECT_NEAR(m[0], cotan / 2.0f, 1e-5f);

    Matrix4x4f fromCotan;
    fromCotan.SetPerspectiveCotan(cotan, 1.0f, 10.0f);
    EXPECT_EQ(fromCotan[0], cotan);
    EXPECT_NEAR(fromCotan[10], m[10], 1e-6f);
    EXPECT_NEAR(fromCotan[14], m[14], 1e-6f);
}

TEST(Matrix4x4, OrthoAndFrustumMapTheirCornersToTheUnitCube)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 6, -1, 3, 0.5f, 20);
    EXPECT_TRUE(Vector3Near(ortho.MultiplyPoint3(Vector3f(-2, -1, -0.5f)), Vector3f(-1, -1, -1), 1e-6f));
    EXPECT_TRUE(Vector3Near(ortho.MultiplyPoint3(Vector3f(6, 3, -20)), Vector3f(1, 1, 1), 1e-6f));
    EXPECT_EQ(ortho[15], 1.0f);

    // y0 is the top edge, y1 the bottom one.
    Matrix4x4f frustum;
    frustum.SetFrustum(-1, 3, 2, -0.5f, 1, 100);
    const Vector4f nearCorner = Project(frustum, Vector3f(-1, -0.5f, -1));
    EXPECT_TRUE(Vector3Near(Vector3f(nearCorner.x, nearCorner.y, nearCorner.z), Vector3f(-1, -1, -1), 1e-5f));
    // Frustum edges are given at the near plane and grow with distance. At 100 times the near
    // distance the right edge 3 becomes 300 and the top edge 2 becomes 200.
    const Vector4f farCorner = Project(frustum, Vector3f(300, 200, -100));
    EXPECT_TRUE(Vector3Near(Vector3f(farCorner.x, farCorner.y, farCorner.z), Vector3f(1, 1, 1), 1e-5f));
}

TEST(Matrix4x4, AdjustDepthRangeOfOrthographicChangesOnlyTheDepthTerms)
{
    Matrix4x4f m, expected;
    m.SetOrtho(-2, 6, -1, 3, 0.5f, 20);
    const Matrix4x4f before = m;
    m.AdjustDepthRange(0.5f, 2.0f, 50.0f);
    expected.SetOrtho(-2, 6, -1, 3, 2.0f, 50.0f);
    for (int i = 0; i < 16; ++i)
    {
        // Elements 10 and 14 are the depth scale and offset. The others must equal the old values
        // exactly, so they may not be recomputed with rounding.
        if (i == 10 || i == 14)
            EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
        else
            EXPECT_EQ(m[i], before[i]) << i;
    }
}

TEST(Matrix4x4, AdjustDepthRangeOfPerspectiveKeepsTheFrustumEdges)
{
    Matrix4x4f m, expected;
    m.SetFrustum(-1, 3, 2, -0.5f, 1, 100);
    m.AdjustDepthRange(1.0f, 0.5f, 50.0f);
    // The same edge rays meet a near plane at half the distance at half the offsets, so -1, 3, 2,
    // -0.5 become -0.5, 1.5, 1, -0.25.
    expected.SetFrustum(-0.5f, 1.5f, 1, -0.25f, 0.5f, 50.0f);
    EXPECT_TRUE(MatrixNear(m, expected, 1e-6f));

    m.SetPerspective(60, 1.5f, 0.3f, 1000);
    m.AdjustDepthRange(0.3f, 0.01f, 10.0f);
    expected.SetPerspective(60, 1.5f, 0.01f, 10.0f);
    EXPECT_TRUE(MatrixNear(m, expected, 1e-5f));
}

TEST(Matrix4x4, AffineInverse)
{
    Matrix4x4f zero3x3 = MakeMatrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1});
    // Filled with non-zero values first, so an element the failing call left unwritten would show
    // up, element 15 included.
    Matrix4x4f out = General();
    EXPECT_FALSE(InvertMatrix4x4Affine(zero3x3, out));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;

    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(1.5f, -2, 3));
    ASSERT_TRUE(InvertMatrix4x4Affine(translation, out));
    Matrix4x4f expected;
    EXPECT_TRUE(MatrixNear(out, expected.SetTranslate(Vector3f(-1.5f, 2, -3)), 0.0f));

    Matrix4x4f m = TRS(Vector3f(4, -5, 6), Vector3f(30, -40, 50), Vector3f(0.5f, 2, 3));
    ASSERT_TRUE(InvertMatrix4x4Affine(m, out));
    Matrix4x4f product = out;
    product *= m;
    EXPECT_TRUE(product.IsIdentity(1e-5f));
    // Inverting in place gives the same result.
    Matrix4x4f inPlace = m;
    ASSERT_TRUE(InvertMatrix4x4Affine(inPlace, inPlace));
    EXPECT_TRUE(MatrixNear(inPlace, out, 0.0f));

    // det = 1e-15: its square is below the 1e-25 limit.
    Matrix4x4f tiny;
    // 1e-15 squared is 1e-30 and is rejected. The next line's scale has determinant 1e-12, whose
    // square 1e-24 is just above the limit and passes.
    EXPECT_FALSE(InvertMatrix4x4Affine(tiny.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f)), out));
    EXPECT_TRUE(InvertMatrix4x4Affine(tiny.SetScale(Vector3f(1e-4f, 1e-4f, 1e-4f)), out));
}

TEST(Matrix4x4, FullInverseWithPivotingAndAliasing)
{
    const Matrix4x4f m = General();
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
    Matrix4x4f product = m;
    product *= inverse;
    EXPECT_TRUE(product.IsIdentity(1e-5f));

    Matrix4x4f aliased = m;
    ASSERT_TRUE(InvertMatrix4x4Full(aliased, aliased));
    EXPECT_TRUE(MatrixNear(aliased, inverse, 0.0f));

    // Zero leading element in every row order: only row swaps reach the pivots.
    const Matrix4x4f permutation = MakeMatrix({0, 0, 0, 1, 0, 0, 2, 0, 0, 4, 0, 0, 8, 0, 0, 0});
    ASSERT_TRUE(InvertMatrix4x4Full(permutation, inverse));
    // The matrix sends (x, y, z, w) to (8w, 4z, 2y, x), so the inverse holds 1, 1/2, 1/4 and 1/8.
    // These are exact in binary, which allows a tolerance of zero.
    EXPECT_TRUE(
        MatrixNear(inverse, MakeMatrix({0, 0, 0, 0.125f, 0, 0, 0.25f, 0, 0, 0.5f, 0, 0, 1, 0, 0, 0}), 0.0f));

    // No tolerance: tiny pivots still invert.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-20f, 1e-20f, 1e-20f));
    // The affine inverse would refuse this scale, since its determinant is far below that
    // function's limit.
    ASSERT_TRUE(InvertMatrix4x4Full(tiny, inverse));
    EXPECT_FLOAT_EQ(inverse[0], 1e20f);
    EXPECT_FLOAT_EQ(inverse[10], 1e20f);
    EXPECT_EQ(inverse[15], 1.0f);
}

// The general inverse step by step in scalars, in the order of operations the vector code keeps:
// the pairwise swaps from the bottom, entry / pivot factors, skipped identity entries, one
// reciprocal per pivot and the back substitution row by row.
bool ReferenceFullInverse(const Matrix4x4f& in, Matrix4x4f& out)
{
    // The left four columns hold the input and the right four the identity. Elimination applies
    // the same row steps to both halves. Since the input is copied here, in and out may be the
    // same matrix.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    auto swapRows = [&rows](int a, int b)
    {
        for (int c = 0; c < 8; ++c)
            std::swap(rows[a][c], rows[b][c]);
    };
    for (int column = 0; column < 4; ++column)
    {
        // One upward pass carries the largest magnitude to the pivot row and shifts the rows it
        // passes down by one. Magnitudes 1, 3, 2, 4 become 4, 1, 3, 2, whereas a single exchange
        // would give 4, 3, 2, 1. Ties stay in place because the test is strict. The row order
        // affects rounding, so it must match the tested function.
        for (int lower = 3; lower > column; --lower)
            if (std::abs(rows[lower][column]) > std::abs(rows[lower - 1][column]))
                swapRows(lower, lower - 1);
        const float pivot = rows[column][column];
        // The pivot is now the largest magnitude left in its column, so zero means the whole
        // remainder is zero and no inverse exists.
        if (pivot == 0.0f)
        {
            out = MakeMatrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            return false;
        }
        for (int r = column + 1; r < 4; ++r)
        {
            const float f = rows[r][column] / pivot;
            // Rounding may leave small residues below the diagonal, but neither later pivots nor
            // the back substitution read them.
            for (int c = 0; c < 4; ++c)
                rows[r][c] -= f * rows[column][c];
            // Unlike the left half, the right half skips zero entries of the pivot row. For the
            // first pivot that leaves just one of four entries to subtract, because the row still
            // comes from the identity.
            for (int c = 4; c < 8; ++c)
                if (rows[column][c] != 0.0f)
                    rows[r][c] -= f * rows[column][c];
        }
    }
    float reciprocals[4];
    // All four pivots are known to be non-zero here. Multiplying by a rounded reciprocal can
    // differ in the last bit from dividing, so the two are not interchangeable.
    for (int r = 0; r < 4; ++r)
        reciprocals[r] = 1.0f / rows[r][r];
    float x[4][4];
    for (int c = 0; c < 4; ++c)
    {
        // Each c solves for one column of the inverse, from the bottom unknown up. The terms of
        // x[3], x[2] and x[1] are subtracted in that order, and regrouping them could change the
        // rounding.
        x[3][c] = rows[3][4 + c] * reciprocals[3];
        x[2][c] = reciprocals[2] * (rows[2][4 + c] - x[3][c] * rows[2][3]);
        const float r1 = rows[1][4 + c] - x[3][c] * rows[1][3];
        const float r0 = rows[0][4 + c] - x[3][c] * rows[0][3];
        x[1][c] = reciprocals[1] * (r1 - x[2][c] * rows[1][2]);
        const float r0b = r0 - x[2][c] * rows[0][2];
        x[0][c] = reciprocals[0] * (r0b - x[1][c] * rows[0][1]);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = x[r][c];
    return true;
}

// Every pivot order and random magnitudes, exact zeros among them (zero factors, skipped identity
// entries, ties between rows): the vector code gives the scalar steps' bits.
TEST(Matrix4x4, FullInverseGivesTheBitsOfTheScalarSteps)
{
    // A fixed seed makes the engine repeat the same sequence on each run, so a reported trial
    // number can be reproduced.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    std::uniform_int_distribution<int> pick(0, 5);
    for (int trial = 0; trial < 4000; ++trial)
    {
        Matrix4x4f m;
        for (float& element : m.m_Data)
        {
            const int kind = pick(random);
            // Half of the elements on average are exactly 0, 1 or -1, which makes ties, zero
            // factors and singular matrices likely.
            element = kind == 0 ? 0.0f : kind == 1 ? 1.0f : kind == 2 ? -1.0f : value(random);
        }
        Matrix4x4f expected, actual;
        const bool expectedResult = ReferenceFullInverse(m, expected);
        ASSERT_EQ(InvertMatrix4x4Full(m, actual), expectedResult) << trial;
        // Comparing bytes also tells 0.0 from -0.0, which == would not. Singular trials are
        // compared too. Fusing a multiply and subtract on one side only could change the last bits
        // and fail this check.
        ASSERT_EQ(std::memcmp(actual.m_Data, expected.m_Data, sizeof(actual.m_Data)), 0) << trial;
    }
}

TEST(Matrix4x4, FullInverseOfSingularMatricesIsAllZeros)
{
    Matrix4x4f zeroRow = General();
    for (int c = 0; c < 4; ++c)
        zeroRow.Get(2, c) = 0.0f;
    Matrix4x4f dependent = General(); // Column 3 = 2 * column 0.
    // Only an exactly zero pivot counts as singular, so the dependence must survive elimination
    // without rounding. Doubling is exact, and column 0 (2, 0.5, -1, 0.25) gives the exact factors
    // 0.25, -0.5 and 0.125, so column 3 cancels to zero below the first row.
    for (int r = 0; r < 4; ++r)
        dependent.Get(r, 3) = dependent.Get(r, 0) * 2.0f;
    Matrix4x4f zero = MakeMatrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (const Matrix4x4f& singular : {zeroRow, dependent, zero})
    {
        Matrix4x4f out = General();
        EXPECT_FALSE(InvertMatrix4x4Full(singular, out));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], 0.0f) << i;
    }
}

TEST(Matrix4x4, IdentityAndApproximateComparisonIncludeTheEpsilon)
{
    for (int i : {1, 4, 7, 12, 14})
    {
        Matrix4x4f m = Identity4x4();
        // A deviation equal to epsilon is accepted. The negative value just beyond it shows that
        // the magnitude is what counts.
        m[i] = 1e-5f;
        EXPECT_TRUE(m.IsIdentity(1e-5f)) << i;
        EXPECT_TRUE(CompareApproximately(m, Identity4x4(), 1e-5f)) << i;
        m[i] = -1.1e-5f;
        EXPECT_FALSE(m.IsIdentity(1e-5f)) << i;
        EXPECT_FALSE(CompareApproximately(m, Identity4x4(), 1e-5f)) << i;
    }
    Matrix4x4f m = Identity4x4();
    m[5] = 1.0f + 2e-5f;
    EXPECT_FALSE(m.IsIdentity(1e-5f));
    // Comparisons with NaN are false, so the check has to ask whether the difference is within
    // epsilon; asking whether it exceeds epsilon would let NaN through. A matrix holding NaN
    // therefore does not even match itself.
    m[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(m.IsIdentity(1e-5f));
    EXPECT_FALSE(CompareApproximately(m, m, 1e-5f));
}

TEST(Matrix4x4, ClassifyMatrixScale)
{
    // The rows sit around the boundaries for epsilon 1e-5: 1.000004 still counts as unscaled and
    // 2.00001 as uniform, but 2.0001 does not. A mirrored axis (-2) is still uniform, and rotation
    // must not influence the class.
    const struct
    {
        Vector3f scale;
        Vector3f eulerDegrees;
        int expected;
    } cases[] = {
        {{1, 1, 1.000004f}, {0, 0, 0}, kNoScale},       {{1, 1, 1}, {30, 45, 60}, kNoScale},
        {{1, 0, 1}, {0, 0, 0}, kNonUniformScale},       {{2, 2, 2}, {0, 0, 0}, kUniformScale},
        {{-2, 2, 2}, {10, 20, 30}, kUniformScale},      {{2, 2, 2.00001f}, {0, 0, 0}, kUniformScale},
        {{2, 2, 2.0001f}, {0, 0, 0}, kNonUniformScale}, {{1, 1, 0.99f}, {0, 0, 0}, kNonUniformScale},
        {{1, 2, 3}, {0, 0, 0}, kNonUniformScale},
    };
    for (const auto& c : cases)
    {
        const Matrix4x4f m = TRS(Vector3f(7, 8, 9), c.eulerDegrees, c.scale);
        EXPECT_EQ(ClassifyMatrixScale(m, 1e-5f), c.expected)
            << c.scale.x << ", " << c.scale.y << ", " << c.scale.z;
    }
}

TEST(Matrix4x4, ArrayTransformsMatchOneByOneForEveryRemainder)
{
    const Matrix4x4f m = TRS(Vector3f(1, 2, 3), Vector3f(15, 25, 35), Vector3f(1, 2, 0.5f));
    constexpr int kPadded = 5; // floats per element: three used, two that must stay untouched
    // Counts 0 to 9 cover every remainder of a division by 2, 4 or 8, so both grouped and leftover
    // elements are exercised. Zero passes empty arrays, which must be left alone.
    for (int count = 0; count <= 9; ++count)
    {
        std::vector<float> in(count * kPadded), points(count * kPadded, -7.0f),
            directions(count * kPadded, -7.0f);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.25f * static_cast<float>(i) - 3.0f;
        // Strides are in bytes: five floats of 4 bytes make 20.
        TransformPointArrayStrided(m, in.data(), kPadded * 4, points.data(), kPadded * 4, count);
        TransformDirectionArrayStrided(m, in.data(), kPadded * 4, directions.data(), kPadded * 4, count);

        std::vector<Vector3f> packed(count);
        for (int i = 0; i < count; ++i)
            packed[i] = Vector3f(in[i * kPadded], in[i * kPadded + 1], in[i * kPadded + 2]);
        std::vector<Vector3f> inPlace = packed;
        // Input and output are the same array, so an element must be read completely before its
        // result is stored.
        TransformDirectionArray(m, inPlace.data(), inPlace.data(), count);

        for (int i = 0; i < count; ++i)
        {
            const Vector3f p = m.MultiplyPoint3(packed[i]);
            const Vector3f d = m.MultiplyVector3(packed[i]);
            EXPECT_EQ(Vector3f(points[i * kPadded], points[i * kPadded + 1], points[i * kPadded + 2]), p);
            EXPECT_EQ(
                Vector3f(directions[i * kPadded], directions[i * kPadded + 1], directions[i * kPadded + 2]),
                d);
            EXPECT_EQ(inPlace[i], d);
            // Still the fill value: a store of four floats per point would have overwritten this
            // slot.
            EXPECT_EQ(points[i * kPadded + 3], -7.0f);
            EXPECT_EQ(directions[i * kPadded + 4], -7.0f);
        }
    }
}
