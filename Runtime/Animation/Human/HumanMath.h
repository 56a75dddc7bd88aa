#pragma once
// The numeric primitives of the humanoid code, each stated once: quaternion and xform algebra
// (Hamilton product, the right operand acting first; a child composes under its parent as
// t = P.t + R(P.q)(P.s * L.t), q = P.q * L.q, s = P.s * L.s), normalisation that keeps the zero
// vector zero, division by a scale that treats lanes below 1e-9 as 1, the limit projection of
// angles into muscle values, the tangent-of-half-angle form of rotations, the fixed polynomial
// sine, cosine and arctangent, the law-of-cosines angle, and Euler angles by six rotation orders.
//
// Every routine is plain single-precision code with a fixed evaluation order (the library builds
// without contraction into fused multiply-adds), so results are the same on every x86_64 CPU.
// Reciprocal square roots and reciprocals start from the exact IEEE value and apply the fixed
// Newton refinement; nothing depends on a processor's estimate instructions.
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <cstdint>

inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kDegToRad = 0.017453292f;

// Lane-wise vector arithmetic (the fourth lane of a float3 is carried as zero).
inline float3 operator+(const float3& a, const float3& b) { return float3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline float3 operator-(const float3& a, const float3& b) { return float3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline float3 operator*(const float3& a, const float3& b) { return float3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float3 operator*(const float3& a, float s) { return float3(a.x * s, a.y * s, a.z * s); }
inline float4 operator+(const float4& a, const float4& b) { return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline float4 operator*(const float4& a, float s) { return float4(a.x * s, a.y * s, a.z * s, a.w * s); }
inline float Dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float3 Cross(const float3& a, const float3& b)
{
    return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// 1/sqrt(x): the exact value refined by one Newton step; 1/x: the exact value refined by two
// steps, the unrefined value kept when a step gives not-a-number.
float RsqrtRefined(float x);
float RcpRefined(float x);

// v / |v|, with the factor clamped to the largest finite float: the zero vector stays zero.
float3 Normalize(const float3& v);
float4 Normalize(const float4& q);
float Length(const float3& v);
// The normalisation of blended quaternions (motion outputs and human pose operations): the
// reciprocal square root (the exact IEEE value as its estimate) scaled by 0.9999998 and refined
// by r * 0.5 * (3.0000002 - r * r * |q|^2), the factor clamped to the largest finite float, so the
// zero quaternion stays zero.
float4 NormalizeBlend(const float4& q);

// a / s lane by lane, each lane of s whose magnitude is below 1e-9 taken as 1.
float3 DivideByScale(const float3& a, const float3& s);

// Quaternions (x, y, z, w), w the scalar part.
float4 QuatMul(const float4& a, const float4& b);
inline float4 QuatConj(const float4& q) { return float4(-q.x, -q.y, -q.z, q.w); }
inline float4 QuatIdentity() { return float4(0.0f, 0.0f, 0.0f, 1.0f); }
// The vector part of q * (v, 0) * conj(q).
float3 QuatMulVec(const float4& q, const float3& v);

// Local to global: child l under parent p.
xform XFormMul(const xform& p, const xform& l);
// Global to local: global g of a child under global parent p (division by p.s by DivideByScale).
xform XFormInvMul(const xform& p, const xform& g);

// Tangent-of-half-angle form: (x, y, z) -> normalise(x, y, z, 1), and q -> q / q.w (by +1e-6
// when |q.w| < 1e-6, the sign of w not kept).
float4 QuatFromTanHalf(const float3& t);
float3 QuatToTanHalf(const float4& q);

// Angles to muscle values and back, lane by lane, against a limit (see HumanMath.cpp).
float3 LimitProject(const Limit& limit, const float3& angles);
float3 LimitUnproject(const Limit& limit, const float3& muscles);

// tan of half the angle wrapped by WrapHalfTanAngle, the half angle clamped to +-1.5707964 (so
// +-pi gives a very large finite tangent); sine and cosine by the polynomials.
float HalfTan(float angle);
// The angle wrapped into [-pi, pi) the way the half tangents wrap it: sign(a) times
// ((|a| + pi) mod 2pi - pi), the remainder taken after truncating toward zero. The sign
// multiplies the remainder, so 4 wraps to 4 - 2pi and -4 to 2pi - 4.
float WrapHalfTanAngle(float angle);
float3 HalfTan(const float3& angles);
// 2 atan(t) per lane with the library arctangent.
float3 DoubleAtan(const float3& t);

// The fixed polynomials. PolySin and PolyCos take any angle; PolyAtan any value; PolyAtan2 and
// PolyAsin are built from PolyAtan.
float PolySin(float angle);
float PolyCos(float angle);
float PolyAtan(float t);
float PolyAtan2(float y, float x);
float PolyAsin(float s);

// The rotation of the matrix whose columns are x, y and z (not necessarily orthonormal), normalised.
float4 QuaternionFromMatrixColumns(const float3& x, const float3& y, const float3& z);

// The angle between sides a and b of a triangle opposite side c (law of cosines, clamped).
float TriangleAngle(float a, float b, float c);

// Rotation order codes are the core's RotationOrder: the sequence in which the axes act (code 0,
// X then Y then Z, is q = qZ(z) * qY(y) * qX(x)).
// The Euler angles of q in the given order, each in the lane of its axis. A code outside 0..5
// (it is read from clip data) is taken as order 0.
float3 QuaternionToEulerByOrder(const float4& q, int32_t order);
// qZ(z) * qY(y) * qX(x), half-angle sines and cosines by the polynomials.
float4 EulerToQuaternion(const float3& angles);
