#pragma once
// The 2D engine's value types: 32-bit float vectors, rotations, transforms, sweeps, boxes and
// small matrices. Angles are radians, counter-clockwise. Every field starts at a defined value
// (zero, or the identity rotation), so no record carries indeterminate bits into a result or a
// state hash; b2Hash feeds the floats in by their bit patterns, so equal hashes mean bitwise
// equal state.
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"

#include <cmath>
#include <cstdint>

inline bool b2IsValid(float x)
{
    return std::isfinite(x);
}

inline float b2Sqrt(float x)
{
    return sqrtf(x);
}

inline float b2Atan2(float y, float x)
{
    return atan2f(y, x);
}

template <typename T>
inline T b2Abs(T a)
{
    return a > T(0) ? a : -a;
}

template <typename T>
inline T b2Min(T a, T b)
{
    return a < b ? a : b;
}

template <typename T>
inline T b2Max(T a, T b)
{
    return a > b ? a : b;
}

template <typename T>
inline T b2Clamp(T a, T low, T high)
{
    return b2Max(low, b2Min(a, high));
}

template <typename T>
inline void b2Swap(T& a, T& b)
{
    T tmp = a;
    a = b;
    b = tmp;
}

struct b2Vec2
{
    b2Vec2() = default;
    constexpr b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
    }
    void Set(float xIn, float yIn)
    {
        x = xIn;
        y = yIn;
    }

    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    float operator()(int32 i) const { return (&x)[i]; }
    float& operator()(int32 i) { return (&x)[i]; }
    void operator+=(const b2Vec2& v)
    {
        x += v.x;
        y += v.y;
    }
    void operator-=(const b2Vec2& v)
    {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(float a)
    {
        x *= a;
        y *= a;
    }

    float Length() const { return b2Sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }

    // Scales to unit length and returns the old length; a vector shorter than b2_epsilon is left
    // as it is and 0 is returned.
    float Normalize()
    {
        const float length = Length();
        if (length < b2_epsilon)
            return 0.0f;
        const float invLength = 1.0f / length;
        x *= invLength;
        y *= invLength;
        return length;
    }

    bool IsValid() const { return b2IsValid(x) && b2IsValid(y); }

    // The vector turned a quarter counter-clockwise.
    b2Vec2 Skew() const { return b2Vec2(-y, x); }

    float x = 0.0f;
    float y = 0.0f;
};

struct b2Vec3
{
    b2Vec3() = default;
    constexpr b2Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
        z = 0.0f;
    }
    void Set(float xIn, float yIn, float zIn)
    {
        x = xIn;
        y = yIn;
        z = zIn;
    }
    b2Vec3 operator-() const { return b2Vec3(-x, -y, -z); }
    void operator+=(const b2Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
    }
    void operator-=(const b2Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
    }
    void operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// 2x2 matrix stored by columns.
struct b2Mat22
{
    b2Mat22() = default;
    constexpr b2Mat22(const b2Vec2& c1, const b2Vec2& c2) : ex(c1), ey(c2) {}

    void Set(const b2Vec2& c1, const b2Vec2& c2)
    {
        ex = c1;
        ey = c2;
    }
    void SetIdentity()
    {
        ex.Set(1.0f, 0.0f);
        ey.Set(0.0f, 1.0f);
    }
    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
    }

    // A singular matrix inverts to the zero matrix.
    b2Mat22 GetInverse() const
    {
        const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        float det = a * d - b * c;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Mat22(b2Vec2(det * d, -det * c), b2Vec2(-det * b, det * a));
    }

    // Solves A * x = b; a singular matrix gives the zero vector.
    b2Vec2 Solve(const b2Vec2& b) const
    {
        const float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
        float det = a11 * a22 - a12 * a21;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
    }

    b2Vec2 ex;
    b2Vec2 ey;
};

// 3x3 matrix stored by columns.
struct b2Mat33
{
    b2Mat33() = default;
    constexpr b2Mat33(const b2Vec3& c1, const b2Vec3& c2, const b2Vec3& c3) : ex(c1), ey(c2), ez(c3) {}

    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
        ez.SetZero();
    }

    // Cramer's rule; a singular matrix gives the zero vector.
    b2Vec3 Solve33(const b2Vec3& b) const;
    // The same on the upper-left 2x2 block.
    b2Vec2 Solve22(const b2Vec2& b) const;
    // The inverse of the upper-left 2x2 block; third row and column zero.
    void GetInverse22(b2Mat33* M) const;
    // The inverse of a symmetric matrix, both halves written from the same products.
    void GetSymInverse33(b2Mat33* M) const;

    b2Vec3 ex;
    b2Vec3 ey;
    b2Vec3 ez;
};

// A rotation as its sine and cosine.
struct b2Rot
{
    b2Rot() = default;
    explicit b2Rot(float angle) { Set(angle); }

    void Set(float angle)
    {
        s = sinf(angle);
        c = cosf(angle);
    }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
    float GetAngle() const { return b2Atan2(s, c); }
    b2Vec2 GetXAxis() const { return b2Vec2(c, s); }
    b2Vec2 GetYAxis() const { return b2Vec2(-s, c); }

    float s = 0.0f;
    float c = 1.0f;
};

// Position of a body origin and its rotation.
struct b2Transform
{
    b2Transform() = default;
    b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}

    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    void Set(const b2Vec2& position, float angle)
    {
        p = position;
        q.Set(angle);
    }

    b2Vec2 p;
    b2Rot q;
};

// Motion of a body's centre of mass over a step: (c0, a0) at alpha0, (c, a) at the end.
struct b2Sweep
{
    // The transform at fraction beta of the step.
    void GetTransform(b2Transform* xf, float beta) const;
    // The angle at fraction beta, and the transform there given that angle's rotation, for a
    // caller that keeps the rotations of angles it met before.
    float GetAngle(float beta) const { return (1.0f - beta) * a0 + beta * a; }
    void GetTransform(b2Transform* xf, float beta, const b2Rot& rotation) const;
    // Brings a0 into [0, 2pi) and shifts a by the same amount.
    void Normalize();
    // Moves the start of the sweep to fraction alpha of the step; the end stays.
    void Advance(float alpha);

    b2Vec2 localCenter;
    b2Vec2 c0, c;
    float a0 = 0.0f, a = 0.0f;
    float alpha0 = 0.0f;
};

inline float b2Dot(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}

inline float b2Cross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}

inline b2Vec2 b2Cross(const b2Vec2& a, float s)
{
    return b2Vec2(s * a.y, -s * a.x);
}

inline b2Vec2 b2Cross(float s, const b2Vec2& a)
{
    return b2Vec2(-s * a.y, s * a.x);
}

inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x + b.x, a.y + b.y);
}

inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x - b.x, a.y - b.y);
}

inline b2Vec2 operator*(float s, const b2Vec2& a)
{
    return b2Vec2(s * a.x, s * a.y);
}

inline bool operator==(const b2Vec2& a, const b2Vec2& b)
{
    return a.x == b.x && a.y == b.y;
}

inline bool operator!=(const b2Vec2& a, const b2Vec2& b)
{
    return !(a == b);
}

inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 c = a - b;
    return b2Dot(c, c);
}

inline b2Vec2 b2Abs(const b2Vec2& a)
{
    return b2Vec2(b2Abs(a.x), b2Abs(a.y));
}

inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(b2Min(a.x, b.x), b2Min(a.y, b.y));
}

inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(b2Max(a.x, b.x), b2Max(a.y, b.y));
}

inline b2Vec2 b2Clamp(const b2Vec2& a, const b2Vec2& low, const b2Vec2& high)
{
    return b2Max(low, b2Min(a, high));
}

inline b2Vec3 operator+(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline b2Vec3 operator*(float s, const b2Vec3& a)
{
    return b2Vec3(s * a.x, s * a.y, s * a.z);
}

inline float b2Dot(const b2Vec3& a, const b2Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v)
{
    return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}

inline b2Vec2 b2MulT(const b2Mat22& A, const b2Vec2& v)
{
    return b2Vec2(b2Dot(v, A.ex), b2Dot(v, A.ey));
}

inline b2Mat22 operator+(const b2Mat22& A, const b2Mat22& B)
{
    return b2Mat22(A.ex + B.ex, A.ey + B.ey);
}

inline b2Vec3 b2Mul(const b2Mat33& A, const b2Vec3& v)
{
    return v.x * A.ex + v.y * A.ey + v.z * A.ez;
}

inline b2Vec2 b2Mul22(const b2Mat33& A, const b2Vec2& v)
{
    return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}

// q * r.
inline b2Rot b2Mul(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}

// transpose(q) * r.
inline b2Rot b2MulT(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}

inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}

inline void b2Sweep::GetTransform(b2Transform* xf, float beta, const b2Rot& rotation) const
{
    xf->p = (1.0f - beta) * c0 + beta * c;
    xf->q = rotation;
    xf->p -= b2Mul(xf->q, localCenter);
}

inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}

inline b2Vec2 b2Mul(const b2Transform& T, const b2Vec2& v)
{
    return b2Vec2((T.q.c * v.x - T.q.s * v.y) + T.p.x, (T.q.s * v.x + T.q.c * v.y) + T.p.y);
}

inline b2Vec2 b2MulT(const b2Transform& T, const b2Vec2& v)
{
    const float px = v.x - T.p.x;
    const float py = v.y - T.p.y;
    return b2Vec2(T.q.c * px + T.q.s * py, -T.q.s * px + T.q.c * py);
}

inline b2Transform b2Mul(const b2Transform& A, const b2Transform& B)
{
    return b2Transform(b2Mul(A.q, B.p) + A.p, b2Mul(A.q, B.q));
}

// B expressed in A's frame.
inline b2Transform b2MulT(const b2Transform& A, const b2Transform& B)
{
    return b2Transform(b2MulT(A.q, B.p - A.p), b2MulT(A.q, B.q));
}

// Axis-aligned box; touching boxes overlap.
struct b2AABB
{
    bool IsValid() const
    {
        const b2Vec2 d = upperBound - lowerBound;
        return d.x >= 0.0f && d.y >= 0.0f && lowerBound.IsValid() && upperBound.IsValid();
    }
    b2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    b2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    float GetPerimeter() const
    {
        return 2.0f * ((upperBound.x - lowerBound.x) + (upperBound.y - lowerBound.y));
    }
    void Combine(const b2AABB& aabb)
    {
        lowerBound = b2Min(lowerBound, aabb.lowerBound);
        upperBound = b2Max(upperBound, aabb.upperBound);
    }
    void Combine(const b2AABB& aabb1, const b2AABB& aabb2)
    {
        lowerBound = b2Min(aabb1.lowerBound, aabb2.lowerBound);
        upperBound = b2Max(aabb1.upperBound, aabb2.upperBound);
    }
    bool Contains(const b2AABB& aabb) const
    {
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y &&
               aabb.upperBound.x <= upperBound.x && aabb.upperBound.y <= upperBound.y;
    }

    b2Vec2 lowerBound;
    b2Vec2 upperBound;
};

inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    const b2Vec2 d1 = b.lowerBound - a.upperBound;
    const b2Vec2 d2 = a.lowerBound - b.upperBound;
    if (d1.x > 0.0f || d1.y > 0.0f)
        return false;
    if (d2.x > 0.0f || d2.y > 0.0f)
        return false;
    return true;
}

// Bit-exact hashes for determinism checks: each float enters by its bit pattern, in field
// order, so -0 and +0 (or two NaN payloads) hash apart. Chain them through the seed.
uint64_t b2Hash(const b2Vec2& v, uint64_t seed);
uint64_t b2Hash(const b2Rot& q, uint64_t seed);
uint64_t b2Hash(const b2Transform& xf, uint64_t seed);
uint64_t b2Hash(const b2Sweep& sweep, uint64_t seed);

inline void b2Sweep::Advance(float alpha)
{
    const float beta = (alpha - alpha0) / (1.0f - alpha0);
    c0 += beta * (c - c0);
    a0 += beta * (a - a0);
    alpha0 = alpha;
}
