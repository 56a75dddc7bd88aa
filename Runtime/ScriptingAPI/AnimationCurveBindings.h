#pragma once
// The internal calls of the managed "AnimationCurve" beyond its Init and Cleanup (which are the
// native-record table's): keys, evaluation and wrap modes of the curve whose address the
// object's "m_Ptr" holds. Without one every call raises NullReferenceException "GetRef"; a
// negative index raises IndexOutOfRangeException (the call's managed name) before that test, an
// index at or past the key count after it. Main thread.
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

// The keys of a managed array (none for null) without those of infinite or NaN time or value,
// sorted by time; the caches emptied. Init and SetKeys share it.
void AssignScriptKeys(AnimationCurve& curve, ScriptingArrayPtr keys);

namespace AnimationCurveBindings
{
void SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
ScriptingArrayPtr GetKeys(ScriptingObjectPtr self);
void INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int32_t index, Keyframe* value);
int32_t get_length(ScriptingObjectPtr self);
float Evaluate(ScriptingObjectPtr self, float time);
// Smooth tangents for the new key and its neighbours; -1, nothing inserted, at an existing time.
int32_t AddKey(ScriptingObjectPtr self, float time, float value);
int32_t INTERNAL_CALL_AddKey_Internal(ScriptingObjectPtr self, const Keyframe* key);
// -1 when another key has the new time; the moved key then stays where it was.
int32_t INTERNAL_CALL_MoveKey(ScriptingObjectPtr self, int32_t index, const Keyframe* key);
void RemoveKey(ScriptingObjectPtr self, int32_t index);
void SmoothTangents(ScriptingObjectPtr self, int32_t index, float weight);
// Loop reads 2, ping-pong 4, default 0, anything else 8 (clamp).
int32_t get_preWrapMode(ScriptingObjectPtr self);
void set_preWrapMode(ScriptingObjectPtr self, int32_t mode);
int32_t get_postWrapMode(ScriptingObjectPtr self);
void set_postWrapMode(ScriptingObjectPtr self, int32_t mode);
} // namespace AnimationCurveBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(AnimationCurve);
