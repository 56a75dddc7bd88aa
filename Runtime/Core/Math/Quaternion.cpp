#include "Runtime/Core/Math/Quaternion.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <algorithm>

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
// MatrixToQuaternion's two cases (a positive trace, else the largest diagonal entry) as selects of
// the same operations: which case applies follows the data, which no predictor learns. Each
// component is the same product of the same operands, so the bits match the branching form.
inline void RotationToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    const float m00 = m.Get(0, 0), m11 = m.Get(1, 1), m22 = m.Get(2, 2);
    const float trace = m00 + m11 + m22;
    const bool positiveTrace = trace > 0.0f;
    const bool pick1 = m11 > m00;
    const bool pick2 = m22 > (pick1 ? m11 : m00);
    const int i = pick2 ? 2 : (pick1 ? 1 : 0);

    const float radicand0 = m00 - m11 - m22 + 1.0f;
    const float radicand1 = m11 - m22 - m00 + 1.0f;
    const float radicand2 = m22 - m00 - m11 + 1.0f;
    const float largest = i == 2 ? radicand2 : (i == 1 ? radicand1 : radicand0);
    const float s = std::sqrt(positiveTrace ? trace + 1.0f : largest);
    const float half = 0.5f * s;
    const float scale = 0.5f / s;

    // Differences and sums of the off-diagonal pairs; a sum is the same in either order.
    const float d0 = m.Get(2, 1) - m.Get(1, 2), d1 = m.Get(0, 2) - m.Get(2, 0), d2 = m.Get(1, 0) - m.Get(0, 1);
    const float a01 = m.Get(1, 0) + m.Get(0, 1), a02 = m.Get(2, 0) + m.Get(0, 2), a12 = m.Get(2, 1) + m.Get(1, 2);

    Quaternionf q;
    q.x = (positiveTrace ? d0 : (i == 1 ? a01 : a02)) * scale;
    q.y = (positiveTrace ? d1 : (i == 0 ? a01 : a12)) * scale;
    q.z = (positiveTrace ? d2 : (i == 0 ? a02 : a12)) * scale;
    q.w = (positiveTrace ? 0.0f : (i == 0 ? d0 : (i == 1 ? d1 : d2))) * scale;
    const bool halfX = !positiveTrace && i == 0, halfY = !positiveTrace && i == 1, halfZ = !positiveTrace && i == 2;
    q.x = halfX ? half : q.x;
    q.y = halfY ? half : q.y;
    q.z = halfZ ? half : q.z;
    q.w = positiveTrace ? half : q.w;
    out = Normalize(q);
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

void FromToQuaternionUnchecked(const Vector3f& from, const Vector3f& to, Quaternionf& out)
{
    Matrix3x3f rotation;
    const float e = Dot(from, to);
    const double limit = OneMinusEpsilonInDouble(1e-6f);
    if (e > limit || e < -limit)
        FromToRotationMatrix(from, to, rotation);
    else
        FromToRotationMatrixGeneral(Cross(from, to), e, rotation);
    RotationToQuaternion(rotation, out);
}

void FromToQuaternion(const Vector3f& from, const Vector3f& to, Quaternionf& out)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < 1e-5f || toLength < 1e-5f)
    {
        out = Quaternionf::identity();
        return;
    }
    FromToQuaternionUnchecked(from / fromLength, to / toLength, out);
}
