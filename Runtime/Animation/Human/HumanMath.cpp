#include "Runtime/Animation/Human/HumanMath.h"

#include <cfloat>
#include <cmath>

float RsqrtRefined(float x)
{
    const float r = 1.0f / std::sqrt(x);
    return r * (1.5f - 0.5f * x * r * r);
}

float RcpRefined(float x)
{
    const float estimate = 1.0f / x;
    float r = estimate * (2.0f - x * estimate);
    r = r * (2.0f - x * r);
    return std::isnan(r) ? estimate : r;
}

namespace
{
// The normalisation factor of a squared length: not-a-number and infinity (zero length) become
// the largest finite float, so a zero vector stays zero.
float NormalizeFactor(float squaredLength)
{
    const float r = RsqrtRefined(squaredLength);
    return r <= FLT_MAX ? r : FLT_MAX;
}

float SafeScale(float s)
{
    return std::fabs(s) < 1e-9f ? 1.0f : s;
}

// The integer nearest to t (ties either way: the polynomial's argument is the same for both).
float Nearest(float t)
{
    constexpr float kMagic = 12582912.0f; // 1.5 * 2^23: adding it leaves no fraction bits
    if (std::fabs(t) < 4194304.0f)
        return (t + kMagic) - kMagic;
    return std::rint(t);
}

// The sine and cosine polynomial at a phase t in turns (quarter-turn shifted for the sine).
float TurnPolynomial(float t)
{
    const float u = 0.25f - std::fabs(t - Nearest(t));
    const float u2 = u * u;
    return u * (6.283185f + u2 * (-41.34166f + u2 * (81.60182f + u2 * (-76.56862f + u2 * 39.657032f))));
}

// The arctangent polynomial for |t| <= 1.
float AtanPolynomial(float t)
{
    const float t2 = t * t;
    return t * (0.99999946f +
                t2 * (-0.3332646f +
                      t2 * (0.19881524f +
                            t2 * (-0.13487266f + t2 * (0.08387136f + t2 * (-0.037013143f + t2 * 0.007862508f))))));
}
} // namespace

float Length(const float3& v)
{
    return std::sqrt(Dot(v, v));
}

float3 Normalize(const float3& v)
{
    return v * NormalizeFactor(Dot(v, v));
}

float4 Normalize(const float4& q)
{
    return q * NormalizeFactor(Dot(q, q));
}

float4 NormalizeBlend(const float4& q)
{
    const float squaredLength = Dot(q, q);
    const float estimate = (1.0f / std::sqrt(squaredLength)) * 0.9999998f;
    const float r = estimate * 0.5f * (3.0000002f - estimate * estimate * squaredLength);
    // The zero quaternion gives not-a-number here: clamped after the refinement, it stays zero.
    return q * (r <= FLT_MAX ? r : FLT_MAX);
}

float3 DivideByScale(const float3& a, const float3& s)
{
    return float3(a.x * RcpRefined(SafeScale(s.x)), a.y * RcpRefined(SafeScale(s.y)), a.z * RcpRefined(SafeScale(s.z)));
}

float4 QuatMul(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

float3 QuatMulVec(const float4& q, const float3& v)
{
    const float4 r = QuatMul(QuatMul(q, float4(v.x, v.y, v.z, 0.0f)), QuatConj(q));
    return float3(r.x, r.y, r.z);
}

xform XFormMul(const xform& p, const xform& l)
{
    xform g;
    g.t = p.t + QuatMulVec(p.q, p.s * l.t);
    g.q = QuatMul(p.q, l.q);
    g.s = p.s * l.s;
    return g;
}

xform XFormInvMul(const xform& p, const xform& g)
{
    const float4 inverse = QuatConj(p.q);
    xform l;
    l.t = DivideByScale(QuatMulVec(inverse, g.t - p.t), p.s);
    l.q = QuatMul(inverse, g.q);
    l.s = DivideByScale(g.s, p.s);
    return l;
}

float4 QuatFromTanHalf(const float3& t)
{
    return Normalize(float4(t.x, t.y, t.z, 1.0f));
}

float3 QuatToTanHalf(const float4& q)
{
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return float3(q.x / w, q.y / w, q.z / w);
}

namespace
{
// Negative angles against -min, positive ones against max; a bound of the wrong sign passes the
// value through, a zero bound maps its side to 0.
float ProjectLane(float v, float min, float max)
{
    if (v < 0.0f)
        return min < 0.0f ? v / -min : (min > 0.0f ? v : 0.0f);
    return max > 0.0f ? v / max : (max < 0.0f ? v : 0.0f);
}

float UnprojectLane(float m, float min, float max)
{
    if (m < 0.0f)
        return min < 0.0f ? m * -min : (min > 0.0f ? m : 0.0f);
    return max > 0.0f ? m * max : (max < 0.0f ? m : 0.0f);
}
} // namespace

float3 LimitProject(const Limit& limit, const float3& v)
{
    return float3(ProjectLane(v.x, limit.m_Min.x, limit.m_Max.x), ProjectLane(v.y, limit.m_Min.y, limit.m_Max.y),
                  ProjectLane(v.z, limit.m_Min.z, limit.m_Max.z));
}

float3 LimitUnproject(const Limit& limit, const float3& m)
{
    return float3(UnprojectLane(m.x, limit.m_Min.x, limit.m_Max.x), UnprojectLane(m.y, limit.m_Min.y, limit.m_Max.y),
                  UnprojectLane(m.z, limit.m_Min.z, limit.m_Max.z));
}

float PolySin(float angle)
{
    return TurnPolynomial(angle * 0.15915494f - 0.25f);
}

float PolyCos(float angle)
{
    return TurnPolynomial(angle * 0.15915494f);
}

float PolyAtan(float t)
{
    const float a = std::fabs(t);
    if (a <= 1.0f)
        return AtanPolynomial(t);
    const float r = kHalfPi - AtanPolynomial(RcpRefined(a));
    return t < 0.0f ? -r : r;
}

float PolyAtan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (ax == 0.0f && ay == 0.0f)
        return 0.0f;
    float a = ay <= ax ? AtanPolynomial(ay * RcpRefined(ax)) : kHalfPi - AtanPolynomial(ax * RcpRefined(ay));
    if (x < 0.0f)
        a = kPi - a;
    return y < 0.0f ? -a : a;
}

float PolyAsin(float s)
{
    const float c = 1.0f - s * s;
    return PolyAtan2(s, std::sqrt(c > 0.0f ? c : 0.0f));
}

float WrapHalfTanAngle(float angle)
{
    constexpr float kTwoPi = 6.2831855f;
    const float shifted = std::fabs(angle) + kPi;
    const float turns = std::trunc(shifted / kTwoPi);
    const float remainder = shifted - kTwoPi * turns - kPi;
    return angle < 0.0f ? -remainder : remainder;
}

float HalfTan(float angle)
{
    float h = WrapHalfTanAngle(angle) * 0.5f;
    h = h < -kHalfPi ? -kHalfPi : (h > kHalfPi ? kHalfPi : h);
    // At +-pi/2 the cosine polynomial is 0: the tangent stays the largest finite value.
    const float t = PolySin(h) / PolyCos(h);
    return t > FLT_MAX ? FLT_MAX : (t < -FLT_MAX ? -FLT_MAX : t);
}

float3 HalfTan(const float3& a)
{
    return float3(HalfTan(a.x), HalfTan(a.y), HalfTan(a.z));
}

float3 DoubleAtan(const float3& t)
{
    return float3(2.0f * std::atan(t.x), 2.0f * std::atan(t.y), 2.0f * std::atan(t.z));
}

float4 QuaternionFromMatrixColumns(const float3& x, const float3& y, const float3& z)
{
    // m[r][c]: row r of column c.
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    float4 q;
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
            q = float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
        else
            q = float4(1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12);
    }
    else if (m11 - m22 >= 0.0f)
        q = float4(m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20);
    else
        q = float4(m02 + m20, m12 + m21, 1.0f - m00 - m11 + m22, m10 - m01);
    return Normalize(q);
}

float TriangleAngle(float a, float b, float c)
{
    float k = (a * a + b * b - c * c) / (2.0f * a * b);
    k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
    const float angle = PolyAtan(std::fabs(std::sqrt(1.0f - k * k) / k));
    return k >= 0.0f ? angle : kPi - angle;
}

namespace
{
// The rotation matrix of q, r[row][column].
void RotationMatrix(const float4& q, float r[3][3])
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r[0][0] = 1.0f - 2.0f * (yy + zz);
    r[0][1] = 2.0f * (xy - wz);
    r[0][2] = 2.0f * (xz + wy);
    r[1][0] = 2.0f * (xy + wz);
    r[1][1] = 1.0f - 2.0f * (xx + zz);
    r[1][2] = 2.0f * (yz - wx);
    r[2][0] = 2.0f * (xz - wy);
    r[2][1] = 2.0f * (yz + wx);
    r[2][2] = 1.0f - 2.0f * (xx + yy);
}

struct OrderAxes
{
    int i, j, k; // R = R_i R_j R_k: i the outermost axis, k the first to act
};
// By order code: 0 qZ qY qX, 1 qY qZ qX, 2 qX qZ qY, 3 qZ qX qY, 4 qY qX qZ, 5 qX qY qZ.
constexpr OrderAxes kOrderAxes[6] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
} // namespace

float3 QuaternionToEulerByOrder(const float4& q, int32_t order)
{
    const OrderAxes axes = kOrderAxes[order >= 0 && order <= 5 ? order : 0];
    const int i = axes.i, j = axes.j, k = axes.k;
    float r[3][3];
    RotationMatrix(q, r);
    // +1 when (i, j, k) is a cyclic permutation of (x, y, z).
    const float e = (j == (i + 1) % 3) ? 1.0f : -1.0f;
    float s = e * r[i][k];
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    float angles[3];
    // asin(s) as the arctangent of s over the rest of column k (its cosine in exact arithmetic):
    // near +-90 degrees the cosine from 1 - s^2 would lose every digit of the float s.
    angles[j] = PolyAtan2(s, std::sqrt(r[j][k] * r[j][k] + r[k][k] * r[k][k]));
    if (s * s < 0.999996f)
    {
        angles[i] = PolyAtan2(-e * r[j][k], r[k][k]);
        angles[k] = PolyAtan2(-e * r[i][j], r[i][i]);
    }
    else
    {
        // Gimbal: the outermost rotation is dropped; the innermost carries the rest.
        angles[i] = 0.0f;
        angles[k] = PolyAtan2(e * r[j][i], r[j][j]);
    }
    return float3(angles[0], angles[1], angles[2]);
}

float4 EulerToQuaternion(const float3& a)
{
    const float hx = a.x * 0.5f, hy = a.y * 0.5f, hz = a.z * 0.5f;
    const float4 qx(PolySin(hx), 0.0f, 0.0f, PolyCos(hx));
    const float4 qy(0.0f, PolySin(hy), 0.0f, PolyCos(hy));
    const float4 qz(0.0f, 0.0f, PolySin(hz), PolyCos(hz));
    return QuatMul(QuatMul(qz, qy), qx);
}
