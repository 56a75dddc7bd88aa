/*
 * Builds and combines 3x3 rotation and scale matrices, writing results into the object or an out
 * parameter. The builders work from sines and cosines or from cross products, and handle
 * directions that are parallel, opposite or zero before any division by a vanishing length.
 * Inversion is handed to the 4x4 code by embedding the matrix. No state outlives a call.
 */
#include "Runtime/Core/Math/Matrix3x3.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
void SetColumns(Matrix3x3f& m, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) = x[row];
        m.Get(row, 1) = y[row];
        m.Get(row, 2) = z[row];
    }
}
} // namespace

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& other)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    // With nine elements stored by column, the diagonal sits at 0, 4 and 8.
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= s[column];
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    // A separate result is needed because each row's old entries feed all three of its new ones,
    // and b may be this same matrix.
    Matrix3x3f result;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = Get(row, 0) * b.Get(0, column) + Get(row, 1) * b.Get(1, column) +
                                      Get(row, 2) * b.Get(2, column);
    return *this = result;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    // The sum of c * identity, s * the cross-product matrix of axis, and t * axis * axis
    // transposed. It is a rotation only for a unit axis: (0, 0, 2) at 90 degrees would give 4 in
    // the last element.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = t * x * x + c;
    Get(0, 1) = t * x * y - z * s;
    Get(0, 2) = t * x * z + y * s;
    Get(1, 0) = t * x * y + z * s;
    Get(1, 1) = t * y * y + c;
    Get(1, 2) = t * y * z - x * s;
    Get(2, 0) = t * x * z - y * s;
    Get(2, 1) = t * y * z + x * s;
    Get(2, 2) = t * z * z + c;
    return *this;
}

bool Matrix3x3f::InvertTranspose()
{
    // Embedded with no translation and a corner of 1, the 4x4 inverse holds the 3x3 inverse in its
    // upper left. The inverter reads its input into registers before it writes, so one matrix can
    // serve as both arguments.
    Matrix4x4f inverse;
    inverse.FromMatrix3x3(*this);
    const bool invertible = InvertMatrix4x4Full(inverse, inverse);
    // The failed inverse is all zeros, so the singular case needs no branch.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = inverse.Get(column, row);
    return invertible;
}

void EulerToMatrix(const Vector3f& angles, Matrix3x3f& out)
{
    const float cx = std::cos(angles.x), sx = std::sin(angles.x);
    const float cy = std::cos(angles.y), sy = std::sin(angles.y);
    const float cz = std::cos(angles.z), sz = std::sin(angles.z);
    // The product Ry * Rx * Rz written out. At x = 90 degrees cx is 0 and the remaining entries
    // depend only on y - z, so different angle triples give the same matrix.
    out.Get(0, 0) = sy * sx * sz + cz * cy;
    out.Get(0, 1) = sy * sx * cz - cy * sz;
    out.Get(0, 2) = cx * sy;
    out.Get(1, 0) = cx * sz;
    out.Get(1, 1) = cx * cz;
    out.Get(1, 2) = -sx;
    out.Get(2, 0) = cy * sx * sz - sy * cz;
    out.Get(2, 1) = sz * sy + sx * cz * cy;
    out.Get(2, 2) = cy * cx;
}

void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out)
{
    const Vector3f v = Cross(from, to);
    const float e = Dot(from, to);
    const double kLimit = OneMinusEpsilonInDouble(1e-6f);

    // The limits must be handled first: as the vectors line up, v shrinks to zero and the general
    // form divides by its squared length.
    if (e > kLimit)
    {
        out.SetIdentity();
        return;
    }

    if (e < -kLimit)
    {
        // Half-turn about an axis perpendicular to from.
        Vector3f u(0.0f, from.z, -from.y);
        // The first u is from x (1, 0, 0), which vanishes when from lies along the x axis; from x
        // (0, 1, 0) then takes its place.
        if (SqrMagnitude(u) < 1e-6f)
            u = Vector3f(-from.z, 0.0f, from.x);
        u = Normalize(u);
        const Vector3f w = Cross(u, from);
        // With from, u and w orthonormal, this keeps w and negates the other two, so from lands on
        // -from. The vector to is not used, being that close to -from already.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                out.Get(row, column) = w[row] * w[column] - from[row] * from[column] - u[row] * u[column];
        return;
    }

    FromToRotationMatrixGeneral(v, e, out);
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out)
{
    const float viewLength = Magnitude(view);
    if (viewLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    // LookRotationToAxes repeats these steps in this order and must match bit for bit, so a change
    // here belongs there too.
    const Vector3f z = view / viewLength;

    Vector3f x = Cross(up, z);
    // This is the length of up times the sine of its angle to view, so the limit below also
    // depends on how long up is.
    const float xLength = Magnitude(x);
    if (xLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    x /= xLength;

    const Vector3f y = Cross(z, x);
    // Unlike the two exits above, this one leaves out as it was.
    if (std::abs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;

    SetColumns(out, x, y, z);
    return true;
}
