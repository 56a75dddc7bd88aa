#include "Runtime/Core/Math/Matrix4x4.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"

#include <algorithm>
#include <xmmintrin.h>
#include <emmintrin.h>
#include <cstring>

namespace
{
void SetZero(Matrix4x4f& m)
{
    for (float& element : m.m_Data)
        element = 0.0f;
}

void SetColumn(Matrix4x4f& m, int column, const Vector3f& v, float w)
{
    m.Get(0, column) = v.x;
    m.Get(1, column) = v.y;
    m.Get(2, column) = v.z;
    m.Get(3, column) = w;
}
} // namespace

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
        Get(3, column) = 0.0f;
    }
    SetColumn(*this, 3, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = m_Data[i];
    auto at = [&m](int row, int column) { return m[column * 4 + row]; };

    // 2x2 minors of rows 2 and 3, then expansion along row 0 through the 3x3 cofactors.
    const double s01 = at(2, 0) * at(3, 1) - at(2, 1) * at(3, 0);
    const double s02 = at(2, 0) * at(3, 2) - at(2, 2) * at(3, 0);
    const double s03 = at(2, 0) * at(3, 3) - at(2, 3) * at(3, 0);
    const double s12 = at(2, 1) * at(3, 2) - at(2, 2) * at(3, 1);
    const double s13 = at(2, 1) * at(3, 3) - at(2, 3) * at(3, 1);
    const double s23 = at(2, 2) * at(3, 3) - at(2, 3) * at(3, 2);

    const double c0 = at(1, 1) * s23 - at(1, 2) * s13 + at(1, 3) * s12;
    const double c1 = at(1, 0) * s23 - at(1, 2) * s03 + at(1, 3) * s02;
    const double c2 = at(1, 0) * s13 - at(1, 1) * s03 + at(1, 3) * s01;
    const double c3 = at(1, 0) * s12 - at(1, 1) * s02 + at(1, 2) * s01;

    return static_cast<float>(at(0, 0) * c0 - at(0, 1) * c1 + at(0, 2) * c2 - at(0, 3) * c3);
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(*this, b, result);
    *this = result;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndAxes(Vector3f(0.0f, 0.0f, 0.0f), x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisRows(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetAxes(a, b, c);
    std::swap(m_Data[1], m_Data[4]);
    std::swap(m_Data[2], m_Data[8]);
    std::swap(m_Data[6], m_Data[9]);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                           const Vector3f& z)
{
    SetColumn(*this, 0, x, 0.0f);
    SetColumn(*this, 1, y, 0.0f);
    SetColumn(*this, 2, z, 0.0f);
    SetColumn(*this, 3, position, 1.0f);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= s[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& q)
{
    QuaternionToMatrix4x4(q, *this);
    SetColumn(*this, 3, position, 1.0f);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& q, const Vector3f& scale)
{
    QuaternionToMatrix4x4(q, *this);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    SetColumn(*this, 3, position, 1.0f);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& q)
{
    QuaternionToMatrix4x4(Conjugate(q), *this);
    for (int row = 0; row < 4; ++row)
        Get(row, 3) = -(Get(row, 0) * position.x + Get(row, 1) * position.y + Get(row, 2) * position.z);
    m_Data[15] += 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    const float halfAngle = fovYDegrees * 0.5f / 360.0f * 2.0f * kPI;
    const float cotan = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotan, zNear, zFar);
    m_Data[0] = cotan / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotan, float zNear, float zFar)
{
    SetZero(*this);
    m_Data[0] = cotan;
    m_Data[5] = cotan;
    m_Data[10] = (zNear + zFar) / (zNear - zFar);
    m_Data[14] = 2.0f * zNear * zFar / (zNear - zFar);
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero(*this);
    m_Data[0] = 2.0f / (right - left);
    m_Data[12] = -(left + right) / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[13] = -(bottom + top) / (top - bottom);
    m_Data[10] = -2.0f / (zFar - zNear);
    m_Data[14] = -(zNear + zFar) / (zFar - zNear);
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float y0, float y1, float zNear, float zFar)
{
    SetZero(*this);
    m_Data[0] = 2.0f * zNear / (right - left);
    m_Data[8] = (left + right) / (right - left);
    m_Data[5] = 2.0f * zNear / (y0 - y1);
    m_Data[9] = (y0 + y1) / (y0 - y1);
    m_Data[10] = -(zNear + zFar) / (zFar - zNear);
    m_Data[14] = -2.0f * zFar * zNear / (zFar - zNear);
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float oldNear, float newNear, float newFar)
{
    if (m_Data[3] == 0.0f && m_Data[7] == 0.0f && m_Data[11] == 0.0f && m_Data[15] == 1.0f)
    {
        m_Data[10] = -2.0f / (newFar - newNear);
        m_Data[14] = -(newNear + newFar) / (newFar - newNear);
        return *this;
    }

    // Recover the frustum edges at the old near plane and scale them out to the new one.
    const float ratio = newNear / oldNear;
    const float width = 2.0f * oldNear / m_Data[0];
    const float cx = (m_Data[8] + 1.0f) * 0.5f;
    const float right = cx * width * ratio;
    const float left = (cx - 1.0f) * width * ratio;
    const float height = 2.0f * oldNear / m_Data[5];
    const float cy = (m_Data[9] + 1.0f) * 0.5f;
    const float top = cy * height * ratio;
    const float bottom = (cy - 1.0f) * height * ratio;

    SetZero(*this);
    m_Data[0] = 2.0f * newNear / (right - left);
    m_Data[8] = (left + right) / (right - left);
    m_Data[5] = 2.0f * newNear / (top - bottom);
    m_Data[9] = (bottom + top) / (top - bottom);
    m_Data[10] = -(newNear + newFar) / (newFar - newNear);
    m_Data[14] = -2.0f * newFar * newNear / (newFar - newNear);
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    std::swap(m_Data[1], m_Data[4]);
    std::swap(m_Data[2], m_Data[8]);
    std::swap(m_Data[3], m_Data[12]);
    std::swap(m_Data[6], m_Data[9]);
    std::swap(m_Data[7], m_Data[13]);
    std::swap(m_Data[11], m_Data[14]);
    return *this;
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    for (int i = 0; i < 16; ++i)
    {
        const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
        if (!(std::abs(m_Data[i] - expected) <= epsilon))
            return false;
    }
    return true;
}

void Matrix3x4MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float result[16];
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float sum = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) +
                        a.Get(row, 2) * b.Get(2, column);
            if (column == 3)
                sum += a.Get(row, 3);
            result[column * 4 + row] = sum;
        }
        result[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(out.m_Data, result, sizeof(result));
}

bool InvertMatrix4x4Affine(const Matrix4x4f& in, Matrix4x4f& output)
{
    // Built in a local so that output aliasing in cannot corrupt the cofactors.
    Matrix4x4f out;
    const float* m = in.m_Data;

    // Summing same-signed products separately keeps a near-singular determinant from being
    // swamped by the order of additions.
    const double products[6] = {
        static_cast<double>(m[0]) * m[5] * m[10],  static_cast<double>(m[4]) * m[9] * m[2],
        static_cast<double>(m[8]) * m[1] * m[6],   -static_cast<double>(m[8]) * m[5] * m[2],
        -static_cast<double>(m[4]) * m[1] * m[10], -static_cast<double>(m[0]) * m[9] * m[6],
    };
    float positive = 0.0f;
    float negative = 0.0f;
    for (double product : products)
    {
        const float rounded = static_cast<float>(product);
        if (rounded >= 0.0f)
            positive += rounded;
        else
            negative += rounded;
    }
    const float det = positive + negative;

    if (static_cast<double>(det) * static_cast<double>(det) < 1e-25)
    {
        SetZero(output);
        return false;
    }

    const float invDet = 1.0f / det;
    auto a = [&in](int row, int column) { return in.Get(row, column); };
    out.Get(0, 0) = (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * invDet;
    out.Get(0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * invDet;
    out.Get(0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * invDet;
    out.Get(1, 0) = (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * invDet;
    out.Get(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * invDet;
    out.Get(1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * invDet;
    out.Get(2, 0) = (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * invDet;
    out.Get(2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * invDet;
    out.Get(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * invDet;

    const Vector3f t(m[12], m[13], m[14]);
    for (int row = 0; row < 3; ++row)
        out.Get(row, 3) = -(out.Get(row, 0) * t.x + out.Get(row, 1) * t.y + out.Get(row, 2) * t.z);
    out.m_Data[3] = out.m_Data[7] = out.m_Data[11] = 0.0f;
    out.m_Data[15] = 1.0f;
    output = out;
    return true;
}

namespace
{
// One row of the augmented matrix [M | I]: the matrix half and the identity half, four lanes each.
struct AugmentedRow
{
    __m128 left;
    __m128 right;
};

template <int lane>
inline __m128 BroadcastLane(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}

// Swaps the rows where mask is set, by exclusive-or: which row wins follows the data, which no
// branch predictor learns, and a swap by exclusive-or is half the instructions of two selects.
inline void SwapRows(AugmentedRow& upper, AugmentedRow& lower, __m128 mask)
{
    const __m128 left = _mm_and_ps(mask, _mm_xor_ps(upper.left, lower.left));
    const __m128 right = _mm_and_ps(mask, _mm_xor_ps(upper.right, lower.right));
    upper.left = _mm_xor_ps(upper.left, left);
    lower.left = _mm_xor_ps(lower.left, left);
    upper.right = _mm_xor_ps(upper.right, right);
    lower.right = _mm_xor_ps(lower.right, right);
}

inline __m128 Magnitude(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

// The masks of the pairwise swaps from the bottom, each swapping when the lower row's entry is
// larger in magnitude (an ordered greater-than, so a NaN never wins), from the column's magnitudes
// as they stand before any swap, one broadcast lane per row. A swap leaves max(lower, upper) above
// (maxps answers its first operand exactly when that one is the greater), which is what the next
// test compares: the tests need not wait for the rows to move, nor the moves for each other's tests.
struct PivotMasks
{
    __m128 s23, s12;
    __m128 reachingRow1; // the larger magnitude of rows 1 to 3, which row 0's test compares
};

inline PivotMasks PivotMasksOf(__m128 a1, __m128 a2, __m128 a3)
{
    PivotMasks masks;
    masks.s23 = _mm_cmpgt_ps(a3, a2);
    const __m128 up2 = _mm_max_ps(a3, a2);
    masks.s12 = _mm_cmpgt_ps(up2, a1);
    masks.reachingRow1 = _mm_max_ps(up2, a1);
    return masks;
}

// lower -= pivot row * factor; with skipZeros, identity entries whose pivot-row entry is zero are
// kept, so a huge factor never meets a zero. Matrix lanes left of the pivot column change too, but
// are never read again.
template <bool skipZeros>
inline void EliminateRow(AugmentedRow& lower, const AugmentedRow& pivotRow, __m128 f)
{
    lower.left = _mm_sub_ps(lower.left, _mm_mul_ps(f, pivotRow.left));
    const __m128 reduced = _mm_sub_ps(lower.right, _mm_mul_ps(f, pivotRow.right));
    if constexpr (skipZeros)
    {
        const __m128 keep = _mm_cmpneq_ps(pivotRow.right, _mm_setzero_ps());
        lower.right = _mm_xor_ps(lower.right, _mm_and_ps(keep, _mm_xor_ps(lower.right, reduced)));
    }
    else
        lower.right = reduced;
}

// The back substitution on the identity half, row by row from the bottom, giving the inverse's
// columns, from 1 / each pivot in every lane.
[[gnu::always_inline]] inline void BackSubstitute(AugmentedRow& r0, AugmentedRow& r1, AugmentedRow& r2,
                                                  AugmentedRow& r3, __m128 reciprocal0, __m128 reciprocal1,
                                                  __m128 reciprocal2, __m128 reciprocal3,
                                                  __m128 (&columns)[4])
{
    r3.right = _mm_mul_ps(r3.right, reciprocal3);

    r2.right = _mm_mul_ps(reciprocal2, _mm_sub_ps(r2.right, _mm_mul_ps(r3.right, BroadcastLane<3>(r2.left))));
    r1.right = _mm_sub_ps(r1.right, _mm_mul_ps(r3.right, BroadcastLane<3>(r1.left)));
    r0.right = _mm_sub_ps(r0.right, _mm_mul_ps(r3.right, BroadcastLane<3>(r0.left)));

    r1.right = _mm_mul_ps(reciprocal1, _mm_sub_ps(r1.right, _mm_mul_ps(r2.right, BroadcastLane<2>(r1.left))));
    r0.right = _mm_sub_ps(r0.right, _mm_mul_ps(r2.right, BroadcastLane<2>(r0.left)));

    r0.right = _mm_mul_ps(reciprocal0, _mm_sub_ps(r0.right, _mm_mul_ps(r1.right, BroadcastLane<1>(r0.left))));

    columns[0] = r0.right, columns[1] = r1.right, columns[2] = r2.right, columns[3] = r3.right;
    _MM_TRANSPOSE4_PS(columns[0], columns[1], columns[2], columns[3]);
}

// Gauss-Jordan with partial pivoting on [M | I], step by step: a zero pivot ends it, and identity
// entries whose pivot-row entry is zero are skipped. Worked on in registers, so out may alias in.
[[gnu::noinline]] bool InvertFullExact(const Matrix4x4f& in, Matrix4x4f& out)
{
    __m128 c0 = _mm_loadu_ps(in.m_Data + 0), c1 = _mm_loadu_ps(in.m_Data + 4);
    __m128 c2 = _mm_loadu_ps(in.m_Data + 8), c3 = _mm_loadu_ps(in.m_Data + 12);
    const __m128 first = Magnitude(c0);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    AugmentedRow r0{c0, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)};
    AugmentedRow r1{c1, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)};
    AugmentedRow r2{c2, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)};
    AugmentedRow r3{c3, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)};

    auto fail = [&out]()
    {
        SetZero(out);
        return false;
    };

    {
        const PivotMasks masks =
            PivotMasksOf(BroadcastLane<1>(first), BroadcastLane<2>(first), BroadcastLane<3>(first));
        SwapRows(r2, r3, masks.s23);
        SwapRows(r1, r2, masks.s12);
        SwapRows(r0, r1, _mm_cmpgt_ps(masks.reachingRow1, BroadcastLane<0>(first)));
    }
    const __m128 p0 = BroadcastLane<0>(r0.left);
    if (_mm_cvtss_f32(p0) == 0.0f)
        return fail();
    const __m128 m0 =
        _mm_div_ps(_mm_shuffle_ps(_mm_unpacklo_ps(r1.left, r2.left), r3.left, _MM_SHUFFLE(0, 0, 1, 0)), p0);
    EliminateRow<true>(r1, r0, BroadcastLane<0>(m0));
    EliminateRow<true>(r2, r0, BroadcastLane<1>(m0));
    EliminateRow<true>(r3, r0, BroadcastLane<2>(m0));

    {
        const PivotMasks masks =
            PivotMasksOf(Magnitude(BroadcastLane<1>(r1.left)), Magnitude(BroadcastLane<1>(r2.left)),
                         Magnitude(BroadcastLane<1>(r3.left)));
        SwapRows(r2, r3, masks.s23);
        SwapRows(r1, r2, masks.s12);
    }
    const __m128 p1 = BroadcastLane<1>(r1.left);
    if (_mm_cvtss_f32(p1) == 0.0f)
        return fail();
    const __m128 m1 = _mm_div_ps(_mm_shuffle_ps(r2.left, r3.left, _MM_SHUFFLE(1, 1, 1, 1)), p1);
    EliminateRow<true>(r2, r1, BroadcastLane<0>(m1));
    EliminateRow<true>(r3, r1, BroadcastLane<2>(m1));

    SwapRows(r2, r3,
             _mm_cmpgt_ps(Magnitude(BroadcastLane<2>(r3.left)), Magnitude(BroadcastLane<2>(r2.left))));
    const __m128 p2 = BroadcastLane<2>(r2.left);
    if (_mm_cvtss_f32(p2) == 0.0f)
        return fail();
    EliminateRow<true>(r3, r2, _mm_div_ps(BroadcastLane<2>(r3.left), p2));
    if (_mm_cvtss_f32(BroadcastLane<3>(r3.left)) == 0.0f)
        return fail();

    const __m128 pivots = _mm_shuffle_ps(_mm_shuffle_ps(r0.left, r1.left, _MM_SHUFFLE(1, 1, 0, 0)),
                                         _mm_shuffle_ps(r2.left, r3.left, _MM_SHUFFLE(3, 3, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 reciprocals = _mm_div_ps(_mm_set1_ps(1.0f), pivots);
    __m128 columns[4];
    BackSubstitute(r0, r1, r2, r3, BroadcastLane<0>(reciprocals), BroadcastLane<1>(reciprocals),
                   BroadcastLane<2>(reciprocals), BroadcastLane<3>(reciprocals), columns);
    for (int c = 0; c < 4; ++c)
        _mm_storeu_ps(out.m_Data + 4 * c, columns[c]);
    return true;
}

// Where each column of the result goes, for each outcome of the six swap tests (bit i set when the
// i-th swap was made: column 0's rows 2/3, 1/2 and 0/1, column 1's rows 2/3 and 1/2, column 2's
// rows 2/3): the row that ends at position j came from row columnOf[outcome][j] of the matrix.
struct ColumnOrder
{
    unsigned char columnOf[64][4];
};

constexpr ColumnOrder MakeColumnOrder()
{
    ColumnOrder order{};
    for (int outcome = 0; outcome < 64; ++outcome)
    {
        unsigned char rows[4] = {0, 1, 2, 3};
        // In the order they are made: the upper row of each, bit i for the i-th.
        const int swaps[6][2] = {{2, 0}, {1, 1}, {0, 2}, {2, 3}, {1, 4}, {2, 5}};
        for (const auto& swap : swaps)
            if (outcome & (1 << swap[1]))
            {
                const unsigned char upper = rows[swap[0]];
                rows[swap[0]] = rows[swap[0] + 1];
                rows[swap[0] + 1] = upper;
            }
        for (int j = 0; j < 4; ++j)
            order.columnOf[outcome][j] = rows[j];
    }
    return order;
}

constexpr ColumnOrder kColumnOrder = MakeColumnOrder();

inline void SwapLeft(__m128& upper, __m128& lower, __m128 mask)
{
    const __m128 difference = _mm_and_ps(mask, _mm_xor_ps(upper, lower));
    upper = _mm_xor_ps(upper, difference);
    lower = _mm_xor_ps(lower, difference);
}

// The pass that nearly every matrix takes: the same arithmetic on every entry, with a shorter
// chain of waits and no work on entries that are known.
//
// The skips and the zero-pivot exits only matter for a factor that is not finite: pivoting keeps
// every factor within [-1, 1] while the entries are finite, and then f * 0 is a zero whose
// subtraction leaves the entry as it was (no identity-half entry is ever -0). So this pass skips
// nothing and tests once, at the end, for a factor that is not finite or a last pivot of zero (an
// earlier zero pivot makes its factors 0 / 0); on either it answers false and the exact pass runs.
//
// The divisions do not wait for the rows to move. A column's pivot and entries below it are known
// in magnitude straight from the pairwise swaps' tests: a swap leaves max(lower, upper) above and
// min(upper, lower) below (with these operand orders each pair is a permutation of its inputs, so a
// NaN is never lost and its factor is NaN). Division rounds symmetrically, so |entry| / |pivot|
// with the sign of entry * pivot is entry / pivot; the signs are ready long before the quotients.
//
// The identity half is kept in the matrix half's spent lanes. With the identity's columns numbered
// by the position their row ends at, a row below the pivots holds a 1 in its own column, zeros in
// the columns of rows still below, and computed entries only in the pivots' columns, which are the
// matrix lanes its eliminations have spent. So a pivot row takes part in an elimination with 1 in
// the pivot's lane and the rows below it with 0 there, which gives the identity half's 0 - f * 1;
// every other lane is the same subtraction as before. The columns are put back in the matrix's
// order when the result is stored.
[[gnu::always_inline]] inline bool InvertFullInPlace(const Matrix4x4f& in, Matrix4x4f& out)
{
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 ones = _mm_set1_ps(1.0f);
    __m128 r0 = _mm_loadu_ps(in.m_Data + 0), r1 = _mm_loadu_ps(in.m_Data + 4);
    __m128 r2 = _mm_loadu_ps(in.m_Data + 8), r3 = _mm_loadu_ps(in.m_Data + 12);
    // Column 0 as loaded holds every row's first entry: the first pivot's tests start at once.
    const __m128 first = Magnitude(r0);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);

    __m128 q0, test23, test12, test01;
    {
        const __m128 a0 = BroadcastLane<0>(first), a1 = BroadcastLane<1>(first);
        const __m128 a2 = BroadcastLane<2>(first), a3 = BroadcastLane<3>(first);
        const __m128 up2 = _mm_max_ps(a3, a2), low3 = _mm_min_ps(a2, a3);
        const __m128 up1 = _mm_max_ps(up2, a1), low2 = _mm_min_ps(a1, up2);
        const __m128 low1 = _mm_min_ps(a0, up1);
        // (low1, low2, low3, low3) over |pivot|.
        q0 = _mm_div_ps(_mm_move_ss(_mm_shuffle_ps(low2, low3, _MM_SHUFFLE(0, 0, 0, 0)), low1),
                        _mm_max_ps(up1, a0));
        test23 = _mm_cmpgt_ps(a3, a2);
        test12 = _mm_cmpgt_ps(up2, a1);
        test01 = _mm_cmpgt_ps(up1, a0);
        SwapLeft(r2, r3, test23);
        SwapLeft(r1, r2, test12);
        SwapLeft(r0, r1, test01);
    }
    const __m128 entries0 = _mm_shuffle_ps(_mm_unpacklo_ps(r1, r2), r3, _MM_SHUFFLE(0, 0, 1, 0));
    const __m128 m0 = _mm_xor_ps(q0, _mm_and_ps(signBit, _mm_xor_ps(entries0, BroadcastLane<0>(r0))));
    {
        const __m128 pivotRow = _mm_move_ss(r0, ones);
        const __m128 zero = _mm_setzero_ps();
        r1 = _mm_sub_ps(_mm_move_ss(r1, zero), _mm_mul_ps(BroadcastLane<0>(m0), pivotRow));
        r2 = _mm_sub_ps(_mm_move_ss(r2, zero), _mm_mul_ps(BroadcastLane<1>(m0), pivotRow));
        r3 = _mm_sub_ps(_mm_move_ss(r3, zero), _mm_mul_ps(BroadcastLane<2>(m0), pivotRow));
    }

    __m128 q1, test23b, test12b;
    {
        const __m128 a1 = Magnitude(BroadcastLane<1>(r1)), a2 = Magnitude(BroadcastLane<1>(r2));
        const __m128 a3 = Magnitude(BroadcastLane<1>(r3));
        const __m128 up2 = _mm_max_ps(a3, a2), low3 = _mm_min_ps(a2, a3);
        const __m128 low2 = _mm_min_ps(a1, up2);
        // (low2, low2, low3, low3) over |pivot|.
        q1 = _mm_div_ps(_mm_shuffle_ps(low2, low3, _MM_SHUFFLE(0, 0, 0, 0)), _mm_max_ps(up2, a1));
        test23b = _mm_cmpgt_ps(a3, a2);
        test12b = _mm_cmpgt_ps(up2, a1);
        SwapLeft(r2, r3, test23b);
        SwapLeft(r1, r2, test12b);
    }
    const __m128 m1 =
        _mm_xor_ps(q1, _mm_and_ps(signBit, _mm_xor_ps(_mm_shuffle_ps(r2, r3, _MM_SHUFFLE(1, 1, 1, 1)),
                                                      BroadcastLane<1>(r1))));
    {
        const __m128 spent = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, -1));
        const __m128 pivotRow = _mm_or_ps(_mm_and_ps(r1, spent), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f));
        r2 = _mm_sub_ps(_mm_and_ps(r2, spent), _mm_mul_ps(BroadcastLane<0>(m1), pivotRow));
        r3 = _mm_sub_ps(_mm_and_ps(r3, spent), _mm_mul_ps(BroadcastLane<2>(m1), pivotRow));
    }

    __m128 q2, test23c;
    {
        const __m128 a2 = Magnitude(BroadcastLane<2>(r2)), a3 = Magnitude(BroadcastLane<2>(r3));
        q2 = _mm_div_ps(_mm_min_ps(a2, a3), _mm_max_ps(a3, a2));
        test23c = _mm_cmpgt_ps(a3, a2);
        SwapLeft(r2, r3, test23c);
    }
    const __m128 m2 = _mm_xor_ps(q2, _mm_and_ps(signBit, BroadcastLane<2>(_mm_xor_ps(r2, r3))));
    // The last pivot, computed once more in every lane (the same operations as lane 3 of the
    // row's elimination) so that its reciprocal need not wait for a broadcast.
    const __m128 pivot3 = _mm_sub_ps(BroadcastLane<3>(r3), _mm_mul_ps(m2, BroadcastLane<3>(r2)));
    {
        const __m128 spent = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, -1));
        r3 =
            _mm_sub_ps(_mm_and_ps(r3, spent),
                       _mm_mul_ps(m2, _mm_or_ps(_mm_and_ps(r2, spent), _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f))));
    }

    // Finite factor magnitudes are at most 1, so their sum is at most 3 unless one is infinite or NaN.
    const __m128 refused = _mm_or_ps(_mm_cmpnle_ps(_mm_add_ps(_mm_add_ps(q0, q1), q2), _mm_set1_ps(3.0f)),
                                     _mm_cmpeq_ps(pivot3, _mm_setzero_ps()));
    if (_mm_movemask_ps(refused) != 0)
        return false;

    const unsigned char* columnOf =
        kColumnOrder.columnOf[_mm_movemask_ps(_mm_movelh_ps(_mm_unpacklo_ps(test23, test12),
                                                            _mm_unpacklo_ps(test01, test23b))) |
                              (_mm_movemask_ps(_mm_unpacklo_ps(test12b, test23c)) & 3) << 4];

    // The identity half of each row: the spent lanes, its own 1 and zeros.
    AugmentedRow a0{r0, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)};
    AugmentedRow a1{r1, _mm_move_ss(_mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f), r1)};
    AugmentedRow a2{r2, _mm_or_ps(_mm_and_ps(r2, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0))),
                                  _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f))};
    AugmentedRow a3{r3, _mm_or_ps(_mm_and_ps(r3, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))),
                                  _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f))};
    __m128 columns[4];
    // The first three pivots are final long before the last one, and each is already broadcast.
    BackSubstitute(a0, a1, a2, a3, _mm_div_ps(ones, BroadcastLane<0>(r0)),
                   _mm_div_ps(ones, BroadcastLane<1>(r1)), _mm_div_ps(ones, BroadcastLane<2>(r2)),
                   _mm_div_ps(ones, pivot3), columns);
    _mm_storeu_ps(out.m_Data + 4 * columnOf[0], columns[0]);
    _mm_storeu_ps(out.m_Data + 4 * columnOf[1], columns[1]);
    _mm_storeu_ps(out.m_Data + 4 * columnOf[2], columns[2]);
    _mm_storeu_ps(out.m_Data + 4 * columnOf[3], columns[3]);
    return true;
}
} // namespace

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    return InvertFullInPlace(in, out) || InvertFullExact(in, out);
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::abs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float lengths[3];
    for (int column = 0; column < 3; ++column)
    {
        const Vector3f axis(m.Get(0, column), m.Get(1, column), m.Get(2, column));
        lengths[column] = SqrMagnitude(axis);
    }
    const float lo = std::min({lengths[0], lengths[1], lengths[2]});
    const float hi = std::max({lengths[0], lengths[1], lengths[2]});

    if (lo >= 1.0f - epsilon && hi <= 1.0f + epsilon)
        return kNoScale;
    if (lo == 0.0f)
        return kNonUniformScale;
    if (std::sqrt(hi) / std::sqrt(lo) < 1.0f + epsilon)
        return kUniformScale;
    return kNonUniformScale;
}

namespace
{
Vector3f LoadVector3(const float* in)
{
    Vector3f v;
    std::memcpy(&v, in, sizeof(v));
    return v;
}

void StoreVector3(float* out, const Vector3f& v)
{
    std::memcpy(out, &v, sizeof(v));
}

const float* Advance(const float* p, int strideBytes)
{
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(p) + strideBytes);
}

float* Advance(float* p, int strideBytes)
{
    return reinterpret_cast<float*>(reinterpret_cast<char*>(p) + strideBytes);
}

// Four elements per iteration, then the rest one by one. Each element is loaded before it is
// stored, so in-place use works.
template <typename Transform>
void TransformArrayStrided(const float* in, int inStride, float* out, int outStride, int count,
                           Transform transform)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const Vector3f v0 = LoadVector3(in);
        const Vector3f v1 = LoadVector3(Advance(in, inStride));
        const Vector3f v2 = LoadVector3(Advance(in, 2 * inStride));
        const Vector3f v3 = LoadVector3(Advance(in, 3 * inStride));
        const Vector3f r0 = transform(v0), r1 = transform(v1), r2 = transform(v2), r3 = transform(v3);
        StoreVector3(out, r0);
        StoreVector3(Advance(out, outStride), r1);
        StoreVector3(Advance(out, 2 * outStride), r2);
        StoreVector3(Advance(out, 3 * outStride), r3);
        in = Advance(in, 4 * inStride);
        out = Advance(out, 4 * outStride);
    }
    for (; i < count; ++i)
    {
        StoreVector3(out, transform(LoadVector3(in)));
        in = Advance(in, inStride);
        out = Advance(out, outStride);
    }
}
} // namespace

void TransformDirectionArray(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformDirectionArrayStrided(m, reinterpret_cast<const float*>(in), sizeof(Vector3f),
                                   reinterpret_cast<float*>(out), sizeof(Vector3f), count);
}

void TransformDirectionArrayStrided(const Matrix4x4f& m, const float* in, int inStride, float* out,
                                    int outStride, int count)
{
    TransformArrayStrided(in, inStride, out, outStride, count,
                          [&m](const Vector3f& v) { return m.MultiplyVector3(v); });
}

void TransformPointArrayStrided(const Matrix4x4f& m, const float* in, int inStride, float* out, int outStride,
                                int count)
{
    TransformArrayStrided(in, inStride, out, outStride, count,
                          [&m](const Vector3f& p) { return m.MultiplyPoint3(p); });
}
