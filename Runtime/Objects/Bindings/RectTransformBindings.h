#pragma once
// The managed internal calls of "NimboEngine.RectTransform". Each takes the managed object
// first and raises the managed null-reference exception when it has no native RectTransform.
// Values cross as the native math types, results through out-pointers. The driven-properties
// calls keep nothing: the managed reapply callback is the only hook. Main thread only.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

namespace RectTransformBindings
{
void INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value);
void INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* value);
void INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f& value);
void INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* value);
void INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f& value);
void INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* value);
void INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f& value);
void INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* value);
void INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f& value);
void INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* value);
void INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f& value);
ScriptingObjectPtr get_drivenByObject(ScriptingObjectPtr self);
void set_drivenByObject(ScriptingObjectPtr self, ScriptingObjectPtr value);
int get_drivenProperties(ScriptingObjectPtr self);
void set_drivenProperties(ScriptingObjectPtr self, int value);
} // namespace RectTransformBindings

// The editor records driven values; the player always lets a tracker record.
namespace DrivenRectTransformTrackerBindings
{
bool CanRecordModifications();
} // namespace DrivenRectTransformTrackerBindings

// The calls above (the tracker's first) under their managed names, for the host's registration pass.
DECLARE_SCRIPTING_INTERNAL_CALLS(RectTransform);
