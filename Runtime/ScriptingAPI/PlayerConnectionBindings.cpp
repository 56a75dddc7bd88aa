/*
 * Gives the managed connection and undo calls bodies that do nothing, so scripts that use them
 * still find a bound function.
 */
#include "Runtime/ScriptingAPI/PlayerConnectionBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

namespace PlayerConnectionBindings
{
bool get_connected()
{
    // A constant, so managed code that tests it before sending never gets as far as SendFile.
    return false;
}
// The parameters are unnamed because they are not read, so null is accepted for either.
void SendFile(ScriptingStringPtr, ScriptingArrayPtr) {}
} // namespace PlayerConnectionBindings

namespace RuntimeUndoBindings
{
void SetTransformParent(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr) {}
void RecordObject(ScriptingObjectPtr, ScriptingStringPtr) {}
void RecordObjects(ScriptingArrayPtr, ScriptingStringPtr) {}
} // namespace RuntimeUndoBindings

// Each managed class has its own table, matching the two declarations in the header.
DEFINE_SCRIPTING_INTERNAL_CALLS(PlayerConnection,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Diagnostics.PlayerConnection", PlayerConnectionBindings, get_connected),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Diagnostics.PlayerConnection", PlayerConnectionBindings, SendFile))

DEFINE_SCRIPTING_INTERNAL_CALLS(RuntimeUndo,
    SCRIPTING_INTERNAL_CALL("NimboEngine.RuntimeUndo", RuntimeUndoBindings, SetTransformParent),
    SCRIPTING_INTERNAL_CALL("NimboEngine.RuntimeUndo", RuntimeUndoBindings, RecordObject),
    SCRIPTING_INTERNAL_CALL("NimboEngine.RuntimeUndo", RuntimeUndoBindings, RecordObjects))
