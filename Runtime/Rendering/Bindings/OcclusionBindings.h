#pragma once
// The internal calls of the managed "OcclusionArea" (its centre and size, stored as given) and
// "OcclusionPortal" (its open flag; a bound portal's state in the renderer scene follows it while
// the game object is active, and stays open while it is not). A null self raises the
// null-reference exception. Main thread, like every script call.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace OcclusionAreaBindings
{
void INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value);
} // namespace OcclusionAreaBindings

namespace OcclusionPortalBindings
{
bool get_open(ScriptingObjectPtr self);
void set_open(ScriptingObjectPtr self, bool open);
} // namespace OcclusionPortalBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Occlusion);
