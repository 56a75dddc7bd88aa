#include "Runtime/Core/Math/Quaternion.h"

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

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        out.w = 0.5f * s;
        s = 0.5f / s;
        out.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        out.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        out.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        out[i] = 0.5f * s;
        s = 0.5f / s;
        out.w = (m.Get(k, j) - m.Get(j, k)) * s;
        out[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        out[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    out = Normalize(out);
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
    FromToRotationMatrix(from, to, rotation);
    MatrixToQuaternion(rotation, out);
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
