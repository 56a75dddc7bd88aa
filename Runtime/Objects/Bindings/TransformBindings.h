#pragma once
// The managed internal calls of "NimboEngine.Transform". Each takes the managed object first
// and raises the managed null-reference exception when it has no native transform; object
// results come back as managed wrappers (null for none). Values cross as the native math types,
// results through out-pointers. Main thread only, like every script call.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>

namespace TransformBindings
{
void INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f& value);
void INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f& value);
void INTERNAL_CALL_GetLocalEulerAngles(ScriptingObjectPtr self, int order, Vector3f* value);
void INTERNAL_CALL_SetLocalEulerAngles(ScriptingObjectPtr self, const Vector3f& euler, int order);
void INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value);
void INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf& value);
void INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* value);
void INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf& value);
void INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f& value);
ScriptingObjectPtr get_parentInternal(ScriptingObjectPtr self);
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
// Turns the forward axis towards a world point; along worldUp it turns z onto the target without
// an up, and at the transform's own position it does nothing.
void INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f& worldPosition, const Vector3f& worldUp);
void INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f& direction, Vector3f* value);
void INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f& direction,
                                             Vector3f* value);
void INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f& vector, Vector3f* value);
void INTERNAL_CALL_InverseTransformVector(ScriptingObjectPtr self, const Vector3f& vector, Vector3f* value);
void INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f& point, Vector3f* value);
void INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f& point, Vector3f* value);
int get_childCount(ScriptingObjectPtr self);
int GetChildCount(ScriptingObjectPtr self);
void INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* value);
bool get_hasChanged(ScriptingObjectPtr self);
void set_hasChanged(ScriptingObjectPtr self, bool value);
// Radians.
void INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, const Vector3f& axis, float angle);
void INTERNAL_CALL_RotateAroundInternal(ScriptingObjectPtr self, const Vector3f& axis, float angle);
void INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, const Vector3f& axis, float angle);
// Raises "Transform child out of bounds" for an index outside 0..childCount-1.
ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int index);
int get_hierarchyCapacity(ScriptingObjectPtr self);
int get_hierarchyCount(ScriptingObjectPtr self);
// A capacity below the transform count is raised to the count, with a warning.
void set_hierarchyCapacity(ScriptingObjectPtr self, int capacity);
// Parenting and lookup. A parent whose native transform is gone counts as none.
void set_parentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent);
void SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays);
ScriptingObjectPtr get_root(ScriptingObjectPtr self);
void DetachChildren(ScriptingObjectPtr self);
void SetAsFirstSibling(ScriptingObjectPtr self);
void SetAsLastSibling(ScriptingObjectPtr self);
void SetSiblingIndex(ScriptingObjectPtr self, int index);
int GetSiblingIndex(ScriptingObjectPtr self);
ScriptingObjectPtr Find(ScriptingObjectPtr self, ICallString name);
// A null or destroyed parent raises the null-reference exception, before self is tested.
bool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent);
} // namespace TransformBindings

// The calls above under their managed names, for the host's registration pass.
DECLARE_SCRIPTING_INTERNAL_CALLS(Transform);
