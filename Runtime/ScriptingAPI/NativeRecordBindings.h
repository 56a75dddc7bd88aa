#pragma once
// The least internal calls of the native-backed managed classes RectOffset, Gradient,
// AnimationCurve and GUIStyle: their default constructors' Init, which allocates the record and
// stores its address in the object's first instance field, and the finalizers' Cleanup, which
// frees it. A RectOffset that belongs to a style is freed with the style, never by itself.
// Init may run on any attached thread; Cleanup also runs on the collector's finalizer thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>

namespace NativeRecordBindings
{
void RectOffsetInit(ScriptingObjectPtr self);
void RectOffsetCleanup(ScriptingObjectPtr self);
void GradientInit(ScriptingObjectPtr self);
void GradientCleanup(ScriptingObjectPtr self);
// Null keys give an empty curve; otherwise the keys are copied as given.
void AnimationCurveInit(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void AnimationCurveCleanup(ScriptingObjectPtr self);
void GUIStyleInit(ScriptingObjectPtr self);
void GUIStyleCleanup(ScriptingObjectPtr self);
} // namespace NativeRecordBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(NativeRecord);
