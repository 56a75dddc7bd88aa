#pragma once
// The managed internal calls of "NimboEngine.CanvasRenderer" and "NimboEngine.Canvas" the player
// needs: each takes the managed object first (raising the managed null-reference exception when
// it has no native object) and is a thin call on the renderer's operations. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

namespace CanvasRendererBindings
{
void SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int index);
void set_materialCount(ScriptingObjectPtr self, int count);
void INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color);
void SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
void Clear(ScriptingObjectPtr self);
} // namespace CanvasRendererBindings

namespace CanvasBindings
{
ScriptingObjectPtr GetDefaultCanvasMaterial();
} // namespace CanvasBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Canvas);
