#include "Runtime/Core/Math/Quaternion.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    out.Get(0, 0) = 1.0f - (yy + zz);
    out.Get(1, 0) = xy + wz;
    out.Get(2, 0) = xz - wy;
    out.Get(0, 1) = xy - wz;
    out.Get(1, 1) = 1.0f - (xx + zz);
    out.Get(2, 1) = yz + wx;
    out.Get(0, 2) = xz + wy;
    out.Get(1, 2) = yz - wx;
    out.Get(2, 2) = 1.0f - (xx + yy);
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(q, rotation);
    out.FromMatrix3x3(rotation);
}

namespace
{
inline __m128 SelectLanes(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 Broadcast0(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
}

// MatrixToQuaternion's two cases (a positive trace, else the largest diagonal entry) as selects of
// the same operations: which case applies follows the data, which no predictor learns, and the
// compiler turns plain conditionals here into branches. Each component is the same product of
// the same operands and the same sums in the same order, so the bits match the branching form.
[[gnu::always_inline]] inline void RotationToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    const float m00 = m.Get(0, 0), m11 = m.Get(1, 1), m22 = m.Get(2, 2);
    // Every lane holds the same scalar, so each result is already spread across its vector.
    const __m128 v00 = _mm_set1_ps(m00), v11 = _mm_set1_ps(m11), v22 = _mm_set1_ps(m22);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 trace = _mm_add_ps(_mm_add_ps(v00, v11), v22);
    const __m128 positiveTrace = _mm_cmpgt_ps(trace, _mm_setzero_ps());
    const __m128 pick1 = _mm_cmpgt_ps(v11, v00);
    const __m128 pick2 = _mm_cmpgt_ps(v22, SelectLanes(pick1, v11, v00));
    const __m128 is2 = pick2;
    const __m128 is1 = _mm_andnot_ps(pick2, pick1);
    const __m128 is0 = _mm_andnot_ps(_mm_or_ps(pick1, pick2), _mm_castsi128_ps(_mm_set1_epi32(-1)));

    const __m128 radicand0 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(v00, v11), v22), one);
    const __m128 radicand1 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(v11, v22), v00), one);
    const __m128 radicand2 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(v22, v00), v11), one);
    const __m128 largest = SelectLanes(is2, radicand2, SelectLanes(is1, radicand1, radicand0));
    const __m128 s = _mm_sqrt_ps(SelectLanes(positiveTrace, _mm_add_ps(trace, one), largest));
    const __m128 half = _mm_mul_ps(_mm_set1_ps(0.5f), s);
    const __m128 scale = _mm_div_ps(_mm_set1_ps(0.5f), s);

    // Differences and sums of the off-diagonal pairs; a sum is the same in either order.
    const float d0 = m.Get(2, 1) - m.Get(1, 2), d1 = m.Get(0, 2) - m.Get(2, 0), d2 = m.Get(1, 0) - m.Get(0, 1);
    const float a01 = m.Get(1, 0) + m.Get(0, 1), a02 = m.Get(2, 0) + m.Get(0, 2), a12 = m.Get(2, 1) + m.Get(1, 2);

    // Lane by lane (x, y, z, w): the positive-trace numerators, else the first or second option
    // of each lane by the largest entry: x (i = 1: a01, else a02), y and z (i = 0: a01 / a02,
    // else a12), w (i = 0: d0, i = 1: d1, else d2). The lane holding half is replaced below.
    const __m128 d = _mm_setr_ps(d0, d1, d2, 0.0f);
    const __m128 first = _mm_setr_ps(a01, a01, a02, d0);
    const __m128 second = SelectLanes(is1, _mm_setr_ps(a02, a12, a12, d1), _mm_setr_ps(a02, a12, a12, d2));
    const __m128 takeFirst = _mm_movelh_ps(_mm_unpacklo_ps(is1, is0), is0);
    __m128 q = _mm_mul_ps(SelectLanes(positiveTrace, d, SelectLanes(takeFirst, first, second)), scale);
    const __m128 wLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    const __m128 halfLane = SelectLanes(positiveTrace, wLane, _mm_movelh_ps(_mm_unpacklo_ps(is0, is1), _mm_unpacklo_ps(is2, _mm_setzero_ps())));
    q = SelectLanes(halfLane, half, q);

    // Normalize: the squares summed x, y, z, w in order, then one division of every lane.
    const __m128 squares = _mm_mul_ps(q, q);
    __m128 sum = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 2, 2, 2)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 normalized = _mm_div_ps(q, _mm_sqrt_ps(Broadcast0(sum)));
    float lanes[4];
    _mm_storeu_ps(lanes, normalized);
    out = Quaternionf(lanes[0], lanes[1], lanes[2], lanes[3]);
}
} // namespace

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    RotationToQuaternion(m, out);
}

void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& out)
{
    Matrix3x3f rotation;
    rotation.FromMatrix4x4(m);
    MatrixToQuaternion(rotation, out);
}

Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order)
{
    const Quaternionf qx(std::sin(angles.x * 0.5f), 0.0f, 0.0f, std::cos(angles.x * 0.5f));
    const Quaternionf qy(0.0f, std::sin(angles.y * 0.5f), 0.0f, std::cos(angles.y * 0.5f));
    const Quaternionf qz(0.0f, 0.0f, std::sin(angles.z * 0.5f), std::cos(angles.z * 0.5f));

    // Starts as the identity so that an invalid order never hands back an indeterminate value.
    Quaternionf result = Quaternionf::identity();
    switch (order)
    {
    case kOrderXYZ:
        result = qz * qy * qx;
        break;
    case kOrderXZY:
        result = qy * qz * qx;
        break;
    case kOrderYZX:
        result = qx * qz * qy;
        break;
    case kOrderYXZ:
        result = qz * qx * qy;
        break;
    case kOrderZXY:
        result = qy * qx * qz;
        break;
    case kOrderZYX:
        result = qx * qy * qz;
        break;
    default:
        break;
    }
    return result;
}

float EulerAngleAsin(float sign, float v)
{
    return sign * std::asin(std::clamp(v, -1.0f, 1.0f));
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float wx = w * x, wy = w * y, wz = w * z;
    const float kGimbal = 0.499999f;

    Vector3f result(0.0f, 0.0f, 0.0f);
    switch (order)
    {
    case kOrderXYZ:
    {
        const float g = xz - wy;
        result.y = EulerAngleAsin(-1.0f, 2.0f * g);
        if (std::abs(g) < kGimbal)
        {
            result.x = EulerAngleAtan2(2.0f * (yz + wx), ww - xx - yy + zz);
            result.z = EulerAngleAtan2(2.0f * (xy + wz), ww + xx - yy - zz);
        }
        else
        {
            result.x = 0.0f;
            result.z = EulerAngleAtan2((wy + xz) * (yz + wx) + (wx - yz) * (xz - wy),
                                       (wx - yz) * (yz + wx) - (wy + xz) * (xz - wy));
        }
        break;
    }
    case kOrderXZY:
    {
        const float g = xy + wz;
        result.z = EulerAngleAsin(1.0f, 2.0f * g);
        if (std::abs(g) < kGimbal)
        {
            result.x = EulerAngleAtan2(2.0f * (wx - yz), ww - xx + yy - zz);
            result.y = EulerAngleAtan2(2.0f * (wy - xz), ww + xx - yy - zz);
        }
        else
        {
            result.x = 0.0f;
            result.y = EulerAngleAtan2((xy - wz) * (wx - yz) + (yz + wx) * (xy + wz),
                                       (yz + wx) * (wx - yz) - (xy - wz) * (xy + wz));
        }
        break;
    }
    case kOrderYZX:
    {
        const float g = xy - wz;
        result.z = EulerAngleAsin(-1.0f, 2.0f * g);
        if (std::abs(g) < kGimbal)
        {
            result.x = EulerAngleAtan2(2.0f * (yz + wx), ww - xx + yy - zz);
            result.y = EulerAngleAtan2(2.0f * (xz + wy), ww + xx - yy - zz);
        }
        else
        {
            result.y = 0.0f;
            result.x = EulerAngleAtan2((wz + xy) * (wy + xz) + (wy - xz) * (xy - wz),
                                       (wy - xz) * (wy + xz) - (wz + xy) * (xy - wz));
        }
        break;
    }
    case kOrderYXZ:
    {
        const float g = yz + wx;
        result.x = EulerAngleAsin(1.0f, 2.0f * g);
        if (std::abs(g) < kGimbal)
        {
            result.y = EulerAngleAtan2(2.0f * (wy - xz), ww - xx - yy + zz);
            result.z = EulerAngleAtan2(2.0f * (wz - xy), ww - xx + yy - zz);
        }
        else
        {
            result.y = 0.0f;
            result.z = EulerAngleAtan2((yz - wx) * (wy - xz) + (wy + xz) * (yz + wx),
                                       (wy + xz) * (wy - xz) - (yz - wx) * (yz + wx));
        }
        break;
    }
    case kOrderZXY:
    {
        const float g = yz - wx;
        result.x = EulerAngleAsin(-1.0f, 2.0f * g);
        if (std::abs(g) < kGimbal)
        {
            result.y = EulerAngleAtan2(2.0f * (xz + wy), ww - xx - yy + zz);
            result.z = EulerAngleAtan2(2.0f * (xy + wz), ww - xx + yy - zz);
        }
        else
        {
            result.z = 0.0f;
            result.y = EulerAngleAtan2((xy - wz) * (wx - yz) + (yz + wx) * (wz + xy),
                                       (yz + wx) * (wx - yz) - (xy - wz) * (wz + xy));
        }
        break;
    }
    case kOrderZYX:
    {
        const float g = xz + wy;
        result.y = EulerAngleAsin(1.0f, 2.0f * g);
        if (std::abs(g) < kGimbal)
        {
            result.x = EulerAngleAtan2(2.0f * (wx - yz), ww - xx - yy + zz);
            result.z = EulerAngleAtan2(2.0f * (wz - xy), ww + xx - yy - zz);
        }
        else
        {
            result.z = 0.0f;
            result.x = EulerAngleAtan2((xz - wy) * (wz - xy) + (wz + xy) * (wy + xz),
                                       (wz + xy) * (wz - xy) - (xz - wy) * (wy + xz));
        }
        break;
    }
    default:
        break;
    }
    return result;
}

float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b)
{
    return 2.0f * std::acos(std::min(std::abs(Dot(a, b)), 1.0f));
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf to = b;
    float c = Dot(a, b);
    if (c < 0.0f)
    {
        to = -to;
        c = -c;
    }

    if (c >= 0.95f)
    {
        // Nearly parallel: the blend is linear and renormalized, sin(theta) would lose precision.
        return Normalize(a + (to - a) * t);
    }

    const float theta = std::acos(c);
    return (a * std::sin(theta * (1.0f - t)) + to * std::sin(theta * t)) / std::sin(theta);
}

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f basis;
    if (!LookRotationToMatrix(view, up, basis))
        return false;
    MatrixToQuaternion(basis, out);
    return true;
}

namespace
{
// Lanes (x, y, z, 0), loaded as a pair and a single: never past the vector's last component.
inline __m128 LoadVector3Lanes(const Vector3f& v)
{
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

// (a0 + a1) + a2 in lane 0, the order Dot adds in.
inline __m128 SumOfThree(__m128 a)
{
    return _mm_add_ss(_mm_add_ss(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1))), _mm_movehl_ps(a, a));
}

// Cross's products and differences lane by lane; lane 3 comes out +0 when both inputs' are.
inline __m128 CrossLanes(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}

// The two limits, rare: out of line, so the common path keeps the vectors in registers.
[[gnu::noinline, gnu::cold]] void FromToQuaternionAtLimit(__m128 from, __m128 to, Quaternionf& out)
{
    float f[4], t[4];
    _mm_storeu_ps(f, from);
    _mm_storeu_ps(t, to);
    Matrix3x3f rotation;
    FromToRotationMatrix(Vector3f(f[0], f[1], f[2]), Vector3f(t[0], t[1], t[2]), rotation);
    RotationToQuaternion(rotation, out);
}

// The largest float not above d: a float compared against it answers as against d itself.
constexpr float LargestFloatNotAbove(double d)
{
    const float f = static_cast<float>(d);
    return static_cast<double>(f) > d ? std::bit_cast<float>(std::bit_cast<uint32_t>(f) - 1u) : f;
}

// Lane constants kept in memory, so they are operands rather than built in registers per call.
alignas(16) constexpr float kAllNearHalf[4] = {-0.4999f, -0.4999f, -0.4999f, -0.4999f};
alignas(16) constexpr float kAllSignBits[4] = {-0.0f, -0.0f, -0.0f, -0.0f};
alignas(16) constexpr float kAllOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
alignas(16) constexpr float kTieScale[4] = {1.0001f, 1.0001f, 1.0001f, 1.0001f};
alignas(16) constexpr float kNegateFirst[4] = {-0.0f, 0.0f, 0.0f, 0.0f};
alignas(16) constexpr float kHalvesScale[4] = {0.5f, 2.0f, 0.0f, 0.0f};

// The matrix's case as the matrix route decides it on its own diagonal e + h v v, rounded as
// FromToRotationMatrixGeneral rounds it: bit 0 set for a positive trace, bit 1 when the result is
// to be negated (the largest entry's component negative, not -0). Only for inputs near the
// trace's sign change or near a tie between the largest entries: out of line.
[[gnu::noinline]] int FromToCaseOnDiagonal(__m128 eLane, __m128 v, __m128 vvLane)
{
    const __m128 h = _mm_div_ss(_mm_sub_ss(_mm_set_ss(1.0f), eLane), vvLane);
    const __m128 diagonal = _mm_add_ps(Broadcast0(eLane), _mm_mul_ps(_mm_mul_ps(Broadcast0(h), v), v));
    const __m128 m11 = _mm_shuffle_ps(diagonal, diagonal, _MM_SHUFFLE(1, 1, 1, 1));
    const int positiveTrace = _mm_comigt_ss(SumOfThree(diagonal), _mm_setzero_ps());
    const int pick1 = _mm_comigt_ss(m11, diagonal);
    const int is2 = _mm_comigt_ss(_mm_movehl_ps(diagonal, diagonal), _mm_max_ss(m11, diagonal));
    const int largest = (is2 << 1) | (pick1 & (is2 ^ 1));
    const int negativeLanes = _mm_movemask_ps(v) & _mm_movemask_ps(_mm_cmpneq_ps(v, _mm_setzero_ps()));
    return positiveTrace | (((positiveTrace ^ 1) & (negativeLanes >> largest) & 1) << 1);
}

// The matrix route's rotation without the matrix. Away from the two limits the matrix turned into
// a quaternion is (v / s, s / 2) with s = sqrt(2 (1 + e)) up to rounding, so one square root and
// one division follow the dot product where the matrix route chains a division, a square root, a
// division, a square root and a division. With a positive trace s comes from 1 + e; otherwise e
// is below about -0.5, 1 + e has lost its low bits, and s / 2 and 1 / s come from the same
// quantity as |v| / sqrt(2 (1 - e)) and sqrt((1 - e) / 2) / |v|, with the largest diagonal
// entry's component made positive as the matrix route makes it. Both forms are (P / Q, Q / 2 P)
// with P, Q the roots of (1, 2 (1 + e)) or ((1 - e) / 2, v.v), so the case picks the radicands
// and one square root and one division serve either.
// Which case applies is the matrix's: its trace is 1 + 2 e and its diagonal orders as v's squared
// components, each within a few units of 2^-24, so away from e = -0.5 and from ties between the
// largest squares (margins far above that rounding) the case follows from e and v directly, early
// and with no division; near them the diagonal itself decides (FromToCaseOnDiagonal).
[[gnu::always_inline]] inline void FromToQuaternionLanes(__m128 from, __m128 to, Quaternionf& out)
{
    const __m128 eLane = SumOfThree(_mm_mul_ps(from, to));
    const float e = _mm_cvtss_f32(eLane);
    constexpr float kLimit = LargestFloatNotAbove(OneMinusEpsilonInDouble(1e-6f));
    if (std::abs(e) > kLimit) [[unlikely]]
    {
        FromToQuaternionAtLimit(from, to, out);
        return;
    }
    const __m128 v = CrossLanes(from, to);
    const __m128 squares = _mm_mul_ps(v, v);
    const __m128 vvLane = SumOfThree(squares);
    const __m128 e4 = Broadcast0(eLane);

    // The case, as lane masks: a positive trace, else the sign of the component with the largest
    // square (not a tie, so not 0), broadcast.
    __m128 positive = _mm_cmpnlt_ps(e4, _mm_load_ps(kAllNearHalf));
    const __m128 largestSquare = _mm_max_ps(_mm_max_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 0, 2, 1))),
                                            _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 1, 0, 2)));
    const __m128 atLargest = _mm_and_ps(_mm_cmpeq_ps(squares, largestSquare), v);
    const __m128 folded = _mm_or_ps(atLargest, _mm_movehl_ps(atLargest, atLargest));
    const __m128 largest = Broadcast0(_mm_or_ps(folded, _mm_shuffle_ps(folded, folded, _MM_SHUFFLE(1, 1, 1, 1))));
    __m128 sign = _mm_andnot_ps(positive, _mm_and_ps(largest, _mm_load_ps(kAllSignBits)));
    // A square within 1e-4 of its own size of the largest counts as a tie: any other is below the
    // largest by at least 1e-5 v.v, which keeps the diagonal's order whatever its rounding.
    const int nearLargest = _mm_movemask_ps(_mm_cmpge_ps(_mm_mul_ps(squares, _mm_load_ps(kTieScale)), largestSquare)) & 7;
    const int notPositive = (_mm_movemask_ps(positive) & 1) ^ 1;
    const int nearHalf = _mm_movemask_ps(_mm_cmpgt_ss(eLane, _mm_set_ss(-0.5001f))) & 1;
    const int tie = static_cast<int>((nearLargest & (nearLargest - 1)) != 0);
    if ((notPositive & (tie | nearHalf)) != 0) [[unlikely]]
    {
        const int decided = FromToCaseOnDiagonal(eLane, v, vvLane);
        positive = _mm_castsi128_ps(_mm_set1_epi32(-(decided & 1)));
        sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(decided >> 1) << 31)));
    }

    // ((1 - e) / 2, 2 (1 + e)); 1 - e is 1 + (-e), the same rounding. Then P, Q and (P / Q, Q / 2 P):
    // 2 P is exact, and the root of 1 is 1.
    const __m128 ones = _mm_load_ps(kAllOnes);
    const __m128 halves = _mm_mul_ps(_mm_add_ps(ones, _mm_xor_ps(e4, _mm_load_ps(kNegateFirst))), _mm_load_ps(kHalvesScale));
    const __m128 roots = _mm_sqrt_ps(SelectLanes(positive, _mm_move_ss(halves, ones), _mm_unpacklo_ps(halves, vvLane)));
    const __m128 quotients = _mm_div_ps(roots, _mm_unpacklo_ps(_mm_shuffle_ps(roots, roots, _MM_SHUFFLE(1, 1, 1, 1)), _mm_add_ps(roots, roots)));
    const __m128 scale = _mm_xor_ps(_mm_shuffle_ps(quotients, quotients, _MM_SHUFFLE(1, 0, 0, 0)), sign);
    // (v.x, v.y, v.z, 1) whatever v's lane 3 holds.
    const __m128 vAndOne = _mm_shuffle_ps(v, _mm_unpackhi_ps(v, ones), _MM_SHUFFLE(1, 0, 1, 0));
    _mm_storeu_ps(reinterpret_cast<float*>(&out), _mm_mul_ps(vAndOne, scale));
}
} // namespace

void FromToQuaternionUnchecked(const Vector3f& from, const Vector3f& to, Quaternionf& out)
{
    FromToQuaternionLanes(LoadVector3Lanes(from), LoadVector3Lanes(to), out);
}

void FromToQuaternion(const Vector3f& from, const Vector3f& to, Quaternionf& out)
{
    const __m128 f = LoadVector3Lanes(from), t = LoadVector3Lanes(to);
    // |from|^2 and |to|^2 in lanes 0 and 1, each added in Dot's order, then both lengths in one
    // square root and both normalisations as the lane-wise divisions operator/ makes.
    const __m128 ff = _mm_mul_ps(f, f), tt = _mm_mul_ps(t, t);
    const __m128 xy = _mm_unpacklo_ps(ff, tt);
    const __m128 lengths = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), _mm_unpackhi_ps(ff, tt)));
    if (_mm_movemask_ps(_mm_cmplt_ps(lengths, _mm_set1_ps(1e-5f))) & 3)
    {
        out = Quaternionf::identity();
        return;
    }
    FromToQuaternionLanes(_mm_div_ps(f, Broadcast0(lengths)),
                          _mm_div_ps(t, _mm_shuffle_ps(lengths, lengths, _MM_SHUFFLE(1, 1, 1, 1))), out);
}
