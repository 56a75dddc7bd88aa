#pragma once
// Rotation quaternion (x, y, z, w), Hamilton product: q1 * q2 applies q2 first. Conversions to
// and from rotation matrices and Euler angles, spherical interpolation, look and from-to
// rotations. Rotations assume unit quaternions. Plain value type and pure functions: no
// allocation, any thread. Angles are radians.
#include "Runtime/Core/Math/Vector3.h"

#include <cmath>
#include <type_traits>

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static constexpr Quaternionf identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    friend constexpr bool operator==(const Quaternionf& a, const Quaternionf& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }

    friend constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    friend constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    }
    friend constexpr Quaternionf operator-(const Quaternionf& q) { return {-q.x, -q.y, -q.z, -q.w}; }
    friend constexpr Quaternionf operator*(const Quaternionf& q, float s)
    {
        return {q.x * s, q.y * s, q.z * s, q.w * s};
    }
    friend constexpr Quaternionf operator/(const Quaternionf& q, float s)
    {
        return {q.x / s, q.y / s, q.z / s, q.w / s};
    }
    // Hamilton product.
    friend constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
    {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
};

static_assert(sizeof(Quaternionf) == 16);
static_assert(std::is_trivially_copyable_v<Quaternionf> && std::is_standard_layout_v<Quaternionf>);

inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline constexpr Quaternionf Conjugate(const Quaternionf& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}

inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}

// Named by the order in which the axis rotations apply to a vector. The fixed underlying type
// keeps any int a stored or scripted order holds a defined value, so bad orders can be refused.
enum RotationOrder : int
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    kOrderDefault = kOrderZXY
};

// q is used as given (not normalized).
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out);
// The result is normalized.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out);
void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& out);

// An order outside 0..5 composes nothing: the result stays the identity.
Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order = kOrderDefault);
// q must be unit length. An order outside 0..5 gives zero angles.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kOrderDefault);
inline float EulerAngleAtan2(float a, float b)
{
    return std::atan2(a, b);
}
float EulerAngleAsin(float sign, float v);

float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b);
// Shortest arc; t is not clamped.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);

// False, with out untouched, when no look basis exists (zero view, view parallel to up).
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& out);
// from and to must be unit length.
void FromToQuaternionUnchecked(const Vector3f& from, const Vector3f& to, Quaternionf& out);
// Normalizes both; a vector shorter than 1e-5 gives the identity.
void FromToQuaternion(const Vector3f& from, const Vector3f& to, Quaternionf& out);
