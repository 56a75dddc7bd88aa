#pragma once
// Column-major 3x3 float matrix (element index = column * 3 + row) used as a rotation or
// linear part, with the Euler, from-to and look rotation builders. Column vectors: M * v
// transforms v and A * B applies B first. Plain value type and pure functions: no
// allocation, any thread.
#include "Runtime/Core/Math/Vector3.h"

#include <cmath>
#include <type_traits>

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default;

    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& other);
    Matrix3x3f& SetIdentity();
    // M * diag(s).
    Matrix3x3f& Scale(const Vector3f& s);
    Matrix3x3f& operator*=(const Matrix3x3f& b);
    // Rotation by angle radians about the unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The normal matrix: transpose of the inverse. A singular matrix becomes all zeros and
    // the result is false.
    bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return {m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z};
    }
};

static_assert(sizeof(Matrix3x3f) == 36);
static_assert(std::is_trivially_copyable_v<Matrix3x3f> && std::is_standard_layout_v<Matrix3x3f>);

// R = Ry * Rx * Rz for angles (x, y, z) in radians: z applies first, then x, then y.
void EulerToMatrix(const Vector3f& angles, Matrix3x3f& out);
// Rotation taking the unit vector from onto the unit vector to.
void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);

// FromToRotationMatrix away from its two limits (e = from . to, v = from x to), inline so a caller
// that turns the matrix into something else never stores it.
inline void FromToRotationMatrixGeneral(const Vector3f& v, float e, Matrix3x3f& out)
{
    const float h = (1.0f - e) / Dot(v, v);
    out.Get(0, 0) = e + h * v.x * v.x;
    out.Get(0, 1) = h * v.x * v.y - v.z;
    out.Get(0, 2) = h * v.x * v.z + v.y;
    out.Get(1, 0) = h * v.x * v.y + v.z;
    out.Get(1, 1) = e + h * v.y * v.y;
    out.Get(1, 2) = h * v.y * v.z - v.x;
    out.Get(2, 0) = h * v.x * v.z - v.y;
    out.Get(2, 1) = h * v.y * v.z + v.x;
    out.Get(2, 2) = e + h * v.z * v.z;
}
// Basis whose z axis is along view and whose y axis leans towards up. A zero view or a view
// parallel to up gives the identity and false.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);

// The three columns (x, y, z) LookRotationToMatrix builds, by the same operations in the same
// order (so the same bits), inline and without the matrix: for per-vertex paths such as halos and
// flares. Fails as the matrix form does: a zero view or a view parallel to up sets the identity
// axes; a y axis that comes out not of unit length leaves them as they were.
[[gnu::always_inline]] inline bool LookRotationToAxes(const Vector3f& view, const Vector3f& up, Vector3f axes[3])
{
    const float viewLength = Magnitude(view);
    if (viewLength < 1e-5f)
    {
        axes[0] = Vector3f(1.0f, 0.0f, 0.0f), axes[1] = Vector3f(0.0f, 1.0f, 0.0f);
        axes[2] = Vector3f(0.0f, 0.0f, 1.0f);
        return false;
    }
    const Vector3f z = view / viewLength;
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    if (xLength < 1e-5f)
    {
        axes[0] = Vector3f(1.0f, 0.0f, 0.0f), axes[1] = Vector3f(0.0f, 1.0f, 0.0f);
        axes[2] = Vector3f(0.0f, 0.0f, 1.0f);
        return false;
    }
    x /= xLength;
    const Vector3f y = Cross(z, x);
    if (std::abs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;
    axes[0] = x, axes[1] = y, axes[2] = z;
    return true;
}
