#pragma once
// Three-component float vector and the vector rotation utilities (robust normalization,
// ortho-normalization, move/rotate towards, spherical interpolation). Plain value type and
// pure functions: no allocation, they touch only their arguments, any thread may call them.
// Angles are radians.
#include <cmath>
#include <type_traits>

struct Vector3f
{
    float x, y, z;

    Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    friend constexpr bool operator==(const Vector3f& a, const Vector3f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }

    friend constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend constexpr Vector3f operator-(const Vector3f& v) { return {-v.x, -v.y, -v.z}; }
    friend constexpr Vector3f operator*(const Vector3f& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
    friend constexpr Vector3f operator*(float s, const Vector3f& v) { return {v.x * s, v.y * s, v.z * s}; }
    friend constexpr Vector3f operator/(const Vector3f& v, float s) { return {v.x / s, v.y / s, v.z / s}; }

    Vector3f& operator+=(const Vector3f& v) { return *this = *this + v; }
    Vector3f& operator-=(const Vector3f& v) { return *this = *this - v; }
    Vector3f& operator*=(float s) { return *this = *this * s; }
    Vector3f& operator/=(float s) { return *this = *this / s; }
};

static_assert(sizeof(Vector3f) == 12);
static_assert(std::is_trivially_copyable_v<Vector3f> && std::is_standard_layout_v<Vector3f>);

inline constexpr float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline constexpr float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}

inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(SqrMagnitude(v));
}

// v / |v|; the caller guarantees a non-zero length (see NormalizeRobust otherwise).
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}

// A unit vector perpendicular to n (n non-zero).
Vector3f OrthoNormalVector(const Vector3f& n);

// Unit vector in the direction of v that stays exact for tiny and huge components; a vector
// whose components are all within 1e-5 of zero gives (0, 1, 0) and invLength 0.
Vector3f NormalizeRobust(const Vector3f& v, float& invLength);

void OrthoNormalize(Vector3f& normal, Vector3f& tangent);
void OrthoNormalize(Vector3f& normal, Vector3f& tangent, Vector3f& binormal);

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta);
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta,
                       float maxMagnitudeDelta);
// t is not clamped.
Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t);
