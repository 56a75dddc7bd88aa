#pragma once
// The internal calls of the managed legacy GUI elements: "GUIElement" (hit test and screen
// rectangle for a camera, or the whole screen without one), "GUITexture" (colour, texture, pixel
// inset, border) and "GUILayer" (the element under a screen point). A null self raises the
// null-reference exception; a border set from an offset without its record raises "GetRef".
// Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace GUIElementBindings
{
bool INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector2f* screenPosition, ScriptingObjectPtr camera);
void INTERNAL_CALL_GetScreenRect(ScriptingObjectPtr self, ScriptingObjectPtr camera, Rectf* value);
void GUITexture_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value);
void GUITexture_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value);
ScriptingObjectPtr GUITexture_get_texture(ScriptingObjectPtr self);
void GUITexture_set_texture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
void GUITexture_INTERNAL_get_pixelInset(ScriptingObjectPtr self, Rectf* value);
void GUITexture_INTERNAL_set_pixelInset(ScriptingObjectPtr self, const Rectf* value);
// A new managed offset owning a copy of the border; changing it leaves the element alone.
ScriptingObjectPtr GUITexture_get_border(ScriptingObjectPtr self);
void GUITexture_set_border(ScriptingObjectPtr self, ScriptingObjectPtr offset);
ScriptingObjectPtr GUILayer_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition);
} // namespace GUIElementBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(GUIElement);
