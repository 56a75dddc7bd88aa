#pragma once
// The least internal calls of the native-backed managed classes RectOffset, Gradient,
// AnimationCurve and GUIStyle (and the gradient's evaluation): their default constructors' Init, which allocates the record and
// stores its address in the object's first instance field, and the finalizers' Cleanup, which
// frees it. A RectOffset taken from a style holds the style's counted record and lets it go in its
// clean-up; GUIStyle's pair is the counted record's own (Runtime/Mono/GUIStyleLifetime.h), which
// the GUI module's table binds as well.
// Init may run on any attached thread; Cleanup also runs on the collector's finalizer thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstddef>
#include <cstdint>

namespace NativeRecordBindings
{
void RectOffsetInit(ScriptingObjectPtr self);
void RectOffsetCleanup(ScriptingObjectPtr self);
// The offset's fields and sums, and a rectangle grown (Add) or shrunk (Remove) by it; an offset
// without its record raises NullReferenceException "GetRef".
int32_t RectOffset_get_left(ScriptingObjectPtr self);
void RectOffset_set_left(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_get_right(ScriptingObjectPtr self);
void RectOffset_set_right(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_get_top(ScriptingObjectPtr self);
void RectOffset_set_top(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_get_bottom(ScriptingObjectPtr self);
void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_get_horizontal(ScriptingObjectPtr self);
int32_t RectOffset_get_vertical(ScriptingObjectPtr self);
void INTERNAL_CALL_RectOffsetAdd(ScriptingObjectPtr self, const Rectf* rect, Rectf* value);
void INTERNAL_CALL_RectOffsetRemove(ScriptingObjectPtr self, const Rectf* rect, Rectf* value);
void GradientInit(ScriptingObjectPtr self);
void GradientCleanup(ScriptingObjectPtr self);
// The colour at the time clamped to [0, 1], in the gradient's mode; a gradient without its
// record raises NullReferenceException "GetRef".
void INTERNAL_CALL_GradientEvaluate(ScriptingObjectPtr self, float time, ColorRGBAf* value);
// Takes the keys as SetKeys does (null keys give an empty curve).
void AnimationCurveInit(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void AnimationCurveCleanup(ScriptingObjectPtr self);
} // namespace NativeRecordBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(NativeRecord);
