/*
 * Implements the matrix solves and inverses, two sweep operations and the state hashes. The matrix
 * routines replace the determinant by its reciprocal only when it is not exactly zero; otherwise
 * it stays 0 and, as a factor, turns finite results into zero without a division. The hash
 * overloads copy their fields into an array for one shared helper, so the order in those arrays is
 * part of the hash value.
 */
#include "Runtime/Physics2D/Engine/Common/b2Math.h"

#include "Runtime/Core/Containers/HashFunctions.h"

#include <bit>

b2Vec3 b2Mat33::Solve33(const b2Vec3& b) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    b2Vec3 x;
    x.x = det * b2Dot(b, b2Cross(ey, ez));
    x.y = det * b2Dot(ex, b2Cross(b, ez));
    x.z = det * b2Dot(ex, b2Cross(ey, b));
    return x;
}

b2Vec2 b2Mat33::Solve22(const b2Vec2& b) const
{
    const float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}

void b2Mat33::GetInverse22(b2Mat33* M) const
{
    const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;

    M->ex.x = det * d;
    M->ey.x = -det * b;
    M->ex.z = 0.0f;
    M->ex.y = -det * c;
    M->ey.y = det * a;
    M->ey.z = 0.0f;
    M->ez.x = 0.0f;
    M->ez.y = 0.0f;
    M->ez.z = 0.0f;
}

// All inputs are read into locals before the first write, so M may be this matrix. The cofactors
// use only the upper triangle, while det uses all nine entries.
void b2Mat33::GetSymInverse33(b2Mat33* M) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;

    const float a11 = ex.x, a12 = ey.x, a13 = ez.x;
    const float a22 = ey.y, a23 = ez.y;
    const float a33 = ez.z;

    M->ex.x = det * (a22 * a33 - a23 * a23);
    M->ex.y = det * (a13 * a23 - a12 * a33);
    M->ex.z = det * (a12 * a23 - a13 * a22);

    M->ey.x = M->ex.y;
    M->ey.y = det * (a11 * a33 - a13 * a13);
    M->ey.z = det * (a13 * a12 - a11 * a23);

    M->ez.x = M->ex.z;
    M->ez.y = M->ey.z;
    M->ez.z = det * (a11 * a22 - a12 * a12);
}

void b2Sweep::GetTransform(b2Transform* xf, float beta) const
{
    GetTransform(xf, beta, b2Rot(GetAngle(beta)));
}

// floorf rounds down for negative angles too: a0 = -0.5 gives -1 turn, so a0 becomes about 5.783.
// Subtracting the same d from a keeps the rotation a - a0 of the step.
void b2Sweep::Normalize()
{
    const float twoPi = 6.2831855f;
    const float d = twoPi * floorf(a0 / twoPi);
    a0 -= d;
    a -= d;
}

namespace
{
template <size_t N>
uint64_t HashFloatBits(const float (&values)[N], uint64_t seed)
{
    uint32_t bits[N];
    for (size_t i = 0; i < N; ++i)
        bits[i] = std::bit_cast<uint32_t>(values[i]);
    return MurmurHash64A(bits, static_cast<int>(sizeof(bits)), seed);
}
} // namespace

uint64_t b2Hash(const b2Vec2& v, uint64_t seed)
{
    const float values[] = {v.x, v.y};
    return HashFloatBits(values, seed);
}

uint64_t b2Hash(const b2Rot& q, uint64_t seed)
{
    const float values[] = {q.s, q.c};
    return HashFloatBits(values, seed);
}

uint64_t b2Hash(const b2Transform& xf, uint64_t seed)
{
    const float values[] = {xf.p.x, xf.p.y, xf.q.s, xf.q.c};
    return HashFloatBits(values, seed);
}

uint64_t b2Hash(const b2Sweep& sweep, uint64_t seed)
{
    // Nine floats, 36 bytes. A field missing from this list would not affect the hash.
    const float values[] = {sweep.localCenter.x, sweep.localCenter.y, sweep.c0.x, sweep.c0.y,
                            sweep.c.x,           sweep.c.y,           sweep.a0,   sweep.a,
                            sweep.alpha0};
    return HashFloatBits(values, seed);
}
