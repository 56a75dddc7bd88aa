#pragma once
// The internal calls of the managed "Diagnostics.PlayerConnection" and "RuntimeUndo": they serve
// tools outside the player, so here they are inert: never connected, nothing sent, nothing
// recorded. They have no self, raise nothing and allocate nothing.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace PlayerConnectionBindings
{
bool get_connected();
void SendFile(ScriptingStringPtr remoteFilePath, ScriptingArrayPtr data);
} // namespace PlayerConnectionBindings

namespace RuntimeUndoBindings
{
void SetTransformParent(ScriptingObjectPtr transform, ScriptingObjectPtr newParent, ScriptingStringPtr name);
void RecordObject(ScriptingObjectPtr objectToUndo, ScriptingStringPtr name);
void RecordObjects(ScriptingArrayPtr objectsToUndo, ScriptingStringPtr name);
} // namespace RuntimeUndoBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(PlayerConnection);
DECLARE_SCRIPTING_INTERNAL_CALLS(RuntimeUndo);
