#pragma once
// The canvas module's internal calls, one table of 78 names: "NimboEngine.Canvas" (36),
// "NimboEngine.CanvasGroup" (8), "NimboEngine.CanvasRenderer" (31) and
// "NimboEngine.RectTransformUtility" (3). Each call on a component takes the managed object
// first and raises the managed null-reference exception (empty message) when it has no native
// object; object arguments may be null and pass on as null. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>

class Canvas;
class RectTransform;
class Transform;
class Camera;

// The point and rectangle snapping behind the pixel-adjusting calls, for any caller: the point
// or rectangle unchanged unless the canvas is pixel perfect, not in world space and of a non-zero
// scale factor, or when the element-to-root matrix cannot be inverted.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
// True when the screen point lies on or inside the rect transform's rectangle; through the
// camera's ray when there is a camera. False for a null rect transform.
bool RectangleContainsScreenPoint(RectTransform* rectTransform, const Vector2f& screenPoint, Camera* camera);

DECLARE_SCRIPTING_INTERNAL_CALLS(Canvas);
