#pragma once
// The internal calls of the managed math value types Vector3, Quaternion, Matrix4x4 and Bounds
// and of Mathf: pure functions of their arguments over the core math, values passed by
// reference with the native layouts and results written through the last pointer. Only
// LookRotation reports anything (a zero forward). Any thread.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace Vector3Bindings
{
void INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* value);
void INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* value);
void INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* normal, Vector3f* tangent);
void INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* normal, Vector3f* tangent, Vector3f* binormal);
void INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta,
                                 float maxMagnitudeDelta, Vector3f* value);
} // namespace Vector3Bindings

namespace QuaternionBindings
{
// Degrees.
void INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* value);
// Radians; an axis shorter than 1e-6 gives the identity.
void INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* value);
void INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* value);
// Without a look basis, the turn of +z onto forward; a zero forward logs and gives the identity.
void INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* value);
void INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value);
void INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value);
void INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value);
void INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value);
// The conjugate, not divided by the squared length.
void INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* value);
// Radians; z turned first, then x, then y.
void INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* value);
void INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* q, Vector3f* value);
void INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle);
} // namespace QuaternionBindings

namespace Matrix4x4Bindings
{
// A singular matrix gives 16 zeros.
void INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* value);
bool INTERNAL_CALL_Invert(const Matrix4x4f* m, Matrix4x4f* value);
void INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* value);
bool get_isIdentity(const Matrix4x4f* self);
float INTERNAL_CALL_Determinant(const Matrix4x4f* m);
// The quaternion is used as given, not normalized.
void INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* value);
void INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* value);
// Field of view in degrees.
void INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* value);
} // namespace Matrix4x4Bindings

namespace BoundsBindings
{
bool INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point);
float INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point);
void INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* value);
// The entry distance, negative from inside; 0 on a miss.
bool INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance);
} // namespace BoundsBindings

namespace MathfBindings
{
int32_t NextPowerOfTwo(int32_t value);
int32_t ClosestPowerOfTwo(int32_t value);
bool IsPowerOfTwo(int32_t value);
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
float PerlinNoise(float x, float y);
// Truncating.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t value);
} // namespace MathfBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Math);
