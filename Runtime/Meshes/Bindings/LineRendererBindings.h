#pragma once
// The internal calls of the managed LineRenderer and TrailRenderer: positions, world space,
// widths, colours, the width curve and colour gradient, and the trail's time, distance,
// autodestruction and Clear. Every parameter write makes the renderer's parameters unique first. A null or destroyed self raises
// System.NullReferenceException; a null positions array System.ArgumentException "positions is
// null"; a null curve or gradient System.NullReferenceException "Setting a NULL widthCurve is not
// valid" / "Setting a NULL colorGradient is not valid". Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

DECLARE_SCRIPTING_INTERNAL_CALLS(LineRenderer);
