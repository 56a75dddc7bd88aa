/*
 * Implements the script calls for vector, quaternion, matrix, bounds and scalar maths. Inputs
 * arrive by pointer and most results leave through a final pointer argument, because structs cross
 * the script boundary by address. Much of the work is forwarded to the engine's maths functions;
 * what is decided here is mainly clamping, degenerate input, and the conversions between
 * quaternions, Euler angles and axis-angle form. The functions keep no state between calls, and
 * the table at the end binds each one to its managed class.
 */
#include "Runtime/ScriptingAPI/MathBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/GeometryUtilityBindings.h"
#include "Runtime/Textures/Formats/Blitter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPI = 3.1415927f;

float ClampToUnit(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}

// Protects the conversions below from dividing by a length near zero. (0, 0, 0, 2) becomes (0, 0,
// 0, 1), and an all-zero quaternion, as a default struct holds, counts as no rotation.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length < 1e-5f ? Quaternionf::identity() : q / length;
}
} // namespace

namespace Vector3Bindings
{
void INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* value)
{
    *value = SlerpVector3(*a, *b, ClampToUnit(t));
}

// Passes t on as given, so values outside 0 to 1 reach the interpolation.
void INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* value)
{
    *value = SlerpVector3(*a, *b, t);
}

// Works in place: the caller's vectors are both input and output.
void INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* normal, Vector3f* tangent)
{
    OrthoNormalize(*normal, *tangent);
}

void INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* normal, Vector3f* tangent, Vector3f* binormal)
{
    OrthoNormalize(*normal, *tangent, *binormal);
}

void INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta,
                                 float maxMagnitudeDelta, Vector3f* value)
{
    *value = RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}
} // namespace Vector3Bindings

namespace QuaternionBindings
{
// Takes degrees, unlike AxisAngle, which takes radians. 90 becomes about 1.5708 before it is
// passed on.
void INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* value)
{
    INTERNAL_CALL_AxisAngle(axis, angle * kPI / 180.0f, value);
}

void INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* value)
{
    const float length = Magnitude(*axis);
    // Written as a negated comparison so that a NaN length also ends in identity; length <= 1e-6f
    // would let it through.
    if (!(length > 1e-6f))
    {
        *value = Quaternionf::identity();
        return;
    }
    // Dividing by the length here normalises the axis in the same step. For axis (0, 2, 0) and
    // angle pi, the sine of the half angle is 1 and s is 0.5, so y becomes 2 * 0.5 = 1 and w about
    // 0.
    const float s = std::sin(angle * 0.5f) / length;
    *value = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(angle * 0.5f));
}

void INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* value)
{
    FromToQuaternion(*from, *to, *value);
}

// Tries the full forward and up solution first. If that fails but forward has a usable length, it
// falls back to the rotation that carries +Z onto forward and ignores up. A zero forward gives
// identity and a log message.
void INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* value)
{
    Quaternionf q = Quaternionf::identity();
    if (!LookRotationToQuaternion(*forward, *up, q))
    {
        const float length = Magnitude(*forward);
        // Forward is scaled to unit length for the fallback: (0, 5, 0) is passed as (0, 1, 0).
        if (length > 1e-5f)
            FromToQuaternionUnchecked(Vector3f(0.0f, 0.0f, 1.0f), *forward / length, q);
        else
        {
            LogString("Look rotation viewing vector is zero");
            // Set again because the failed attempt above was given q to write into.
            q = Quaternionf::identity();
        }
    }
    *value = q;
}

void INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = Slerp(*a, *b, ClampToUnit(t));
}

void INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = Slerp(*a, *b, t);
}

void INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    INTERNAL_CALL_LerpUnclamped(a, b, ClampToUnit(t), value);
}

void INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    // q and -q are the same rotation, so b is negated when it lies in the opposite half and the
    // blend takes the shorter way. With a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the result stays a
    // for every t; without the flip the sum at t = 0.5 would be zero and could not be normalised.
    // Normalising is needed because a straight blend of unit quaternions is shorter than one.
    const Quaternionf to = Dot(*a, *b) < 0.0f ? -*b : *b;
    *value = Normalize(*a + (to - *a) * t);
}

// The conjugate equals the inverse only for a quaternion of unit length, so callers have to pass a
// normalised one.
void INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* value)
{
    *value = Conjugate(*q);
}

// Expanded product of the three axis rotations in the order y * x * z, so a vector is turned about
// z first, then x, then y. The angles are in radians. A turn of pi/2 about x alone gives (0.7071,
// 0, 0, 0.7071). Internal_ToEulerRad assumes the same order, so the two must change together.
void INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* value)
{
    const float cx = std::cos(euler->x * 0.5f), sx = std::sin(euler->x * 0.5f);
    const float cy = std::cos(euler->y * 0.5f), sy = std::sin(euler->y * 0.5f);
    const float cz = std::cos(euler->z * 0.5f), sz = std::sin(euler->z * 0.5f);
    *value = Quaternionf(cy * sx * cz + cx * sy * sz, cx * sy * cz - cy * sx * sz, cy * cx * sz - sx * sy * cz,
                         cy * cx * cz + sx * sy * sz);
}

void INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* value)
{
    const Quaternionf q = NormalizedOrIdentity(*rotation);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Vector3f euler;
    // For a unit quaternion this value is the sine of the x angle. Rounding can push it slightly
    // past 1, where asin would return NaN, hence the clamp.
    euler.x = std::asin(std::clamp(2.0f * (w * x - y * z), -1.0f, 1.0f));
    // The compared value is half the sine of x, so the limit is reached just short of plus or
    // minus 90 degrees. There both arguments of the atan2 calls below approach zero and y and z
    // can't be told apart.
    if (std::abs(y * z - w * x) < 0.49999899f)
    {
        euler.y = std::atan2(2.0f * (w * y + x * z), w * w - x * x - y * y + z * z);
        euler.z = std::atan2(2.0f * (w * z + x * y), w * w - x * x + y * y - z * z);
    }
    else
    {
        // At the poles only the sum of the y and z turns is defined: all of it goes to y.
        const float a = (x * y - w * z) * (w * x - y * z) + (y * z + w * x) * (w * z + x * y);
        // For (0.7071, 0, 0, 0.7071), a quarter turn about x, a is 0 and b is 0.5 * 0.5 = 0.25, so
        // y comes out as 0 and x as pi/2.
        const float b = (w * x - y * z) * (y * z + w * x) - (x * y - w * z) * (w * z + x * y);
        euler.y = std::atan2(a, b);
        euler.z = 0.0f;
    }
    *value = euler;
}

void INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* rotation, Vector3f* axis, float* angle)
{
    // Normalised first because w is read as the cosine of half the angle. With w = 0.7071 the
    // angle is 2 * 0.7854, about 1.5708 radians.
    const Quaternionf q = NormalizedOrIdentity(*rotation);
    *angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
    // With almost no rotation the axis is undefined and the divisor below, the sine of the half
    // angle, goes to zero. The x axis is returned as a fixed unit vector instead.
    if (std::abs(*angle) <= 1e-6f)
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
    else
        *axis = Vector3f(q.x, q.y, q.z) / std::sqrt(1.0f - q.w * q.w);
}
} // namespace QuaternionBindings

namespace Matrix4x4Bindings
{
void INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* value)
{
    // Drops the success flag, so a caller of Inverse sees a singular matrix only as an all-zero
    // result.
    INTERNAL_CALL_Invert(m, value);
}

bool INTERNAL_CALL_Invert(const Matrix4x4f* m, Matrix4x4f* value)
{
    // The inverse is built in a local and copied out at the end, so m and value may point at the
    // same matrix.
    Matrix4x4f inverse;
    const bool invertible = InvertMatrix4x4Full(*m, inverse);
    // Overwrites whatever the failed inversion left behind, so the caller gets a defined result
    // along with false.
    if (!invertible)
        std::fill(std::begin(inverse.m_Data), std::end(inverse.m_Data), 0.0f);
    *value = inverse;
    return invertible;
}

void INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* value)
{
    // Transposes a copy, since the input is const and must stay unchanged.
    Matrix4x4f transposed = *m;
    *value = transposed.Transpose();
}

bool get_isIdentity(const Matrix4x4f* self)
{
    // Compares with a tolerance, so a matrix that has drifted slightly through rounding still
    // counts as identity.
    return self->IsIdentity(1e-5f);
}

float INTERNAL_CALL_Determinant(const Matrix4x4f* m)
{
    return m->GetDeterminant();
}

void INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* value)
{
    Matrix4x4f m;
    m.SetTRS(*position, *rotation, *scale);
    *value = m;
}

void INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* value)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    *value = m;
}

void INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* value)
{
    Matrix4x4f m;
    m.SetPerspective(fov, aspect, zNear, zFar);
    *value = m;
}
} // namespace Matrix4x4Bindings

namespace BoundsBindings
{
// The four bounds calls add no logic of their own; they give the shared geometry functions the
// names and signatures that script binds to.
bool INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point)
{
    return Internal_Contains(bounds, point);
}

float INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    return Internal_SqrDistance(bounds, point);
}

void INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* value)
{
    Internal_GetClosestPoint(bounds, point, value);
}

bool INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    return Internal_IntersectRay(ray, bounds, distance);
}
} // namespace BoundsBindings

namespace MathfBindings
{
int32_t NextPowerOfTwo(int32_t value)
{
    // The :: matters: an unqualified call would find this function again, convert the argument
    // back and recurse without end. The cast keeps the bit pattern, so a negative value arrives as
    // a large unsigned one, -1 as 4294967295.
    return static_cast<int32_t>(::NextPowerOfTwo(static_cast<uint32_t>(value)));
}

int32_t ClosestPowerOfTwo(int32_t value)
{
    return static_cast<int32_t>(::ClosestPowerOfTwo(static_cast<uint32_t>(value)));
}

bool IsPowerOfTwo(int32_t value)
{
    // The smallest int arrives as 2147483648, which has a single bit set.
    return ::IsPowerOfTwo(static_cast<uint32_t>(value));
}

float GammaToLinearSpace(float value)
{
    return ::GammaToLinearSpace(value);
}

float LinearToGammaSpace(float value)
{
    return ::LinearToGammaSpace(value);
}

float PerlinNoise(float x, float y)
{
    return PerlinNoise2D(x, y);
}

// The half is carried as its raw 16 bits in an integer, the same form HalfToFloat takes back.
uint16_t FloatToHalf(float value)
{
    return ::FloatToHalf(value);
}

float HalfToFloat(uint16_t value)
{
    return HalfToFloatExact(value);
}
} // namespace MathfBindings

// Each entry pairs a managed class name with a namespace and function. Names such as
// INTERNAL_CALL_Slerp and INTERNAL_CALL_Inverse occur in two namespaces, so the class and the
// namespace must be kept matched.
DEFINE_SCRIPTING_INTERNAL_CALLS(Math,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Vector3", Vector3Bindings, INTERNAL_CALL_Slerp),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Vector3", Vector3Bindings, INTERNAL_CALL_SlerpUnclamped),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Vector3", Vector3Bindings, INTERNAL_CALL_Internal_OrthoNormalize2),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Vector3", Vector3Bindings, INTERNAL_CALL_Internal_OrthoNormalize3),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Vector3", Vector3Bindings, INTERNAL_CALL_RotateTowards),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_AngleAxis),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_AxisAngle),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_FromToRotation),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_LookRotation),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_Slerp),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_SlerpUnclamped),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_Lerp),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_LerpUnclamped),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_Inverse),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_Internal_FromEulerRad),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_Internal_ToEulerRad),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Quaternion", QuaternionBindings, INTERNAL_CALL_Internal_ToAxisAngleRad),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Matrix4x4", Matrix4x4Bindings, INTERNAL_CALL_Inverse),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Matrix4x4", Matrix4x4Bindings, INTERNAL_CALL_Invert),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Matrix4x4", Matrix4x4Bindings, INTERNAL_CALL_Transpose),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Matrix4x4", Matrix4x4Bindings, get_isIdentity),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Matrix4x4", Matrix4x4Bindings, INTERNAL_CALL_Determinant),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Matrix4x4", Matrix4x4Bindings, INTERNAL_CALL_TRS),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Matrix4x4", Matrix4x4Bindings, INTERNAL_CALL_Ortho),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Matrix4x4", Matrix4x4Bindings, INTERNAL_CALL_Perspective),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Bounds", BoundsBindings, INTERNAL_CALL_Internal_Contains),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Bounds", BoundsBindings, INTERNAL_CALL_Internal_SqrDistance),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Bounds", BoundsBindings, INTERNAL_CALL_Internal_GetClosestPoint),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Bounds", BoundsBindings, INTERNAL_CALL_Internal_IntersectRay),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mathf", MathfBindings, NextPowerOfTwo),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mathf", MathfBindings, ClosestPowerOfTwo),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mathf", MathfBindings, IsPowerOfTwo),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mathf", MathfBindings, GammaToLinearSpace),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mathf", MathfBindings, LinearToGammaSpace),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mathf", MathfBindings, PerlinNoise),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mathf", MathfBindings, FloatToHalf),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Mathf", MathfBindings, HalfToFloat))
