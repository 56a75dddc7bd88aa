#pragma once
// The internal call of the managed "NimboEventQueueSystem": the address of the player's one
// plug-in event queue, the queue native plug-ins receive through "NimboSetEventQueue" (null when
// it could not be made). The queue belongs to the player, which the core bindings cannot link, so
// the call lives with the bindings over the player's managers. Any thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

namespace NimboEventQueueSystemBindings
{
void INTERNAL_CALL_GetGlobalEventQueue(void** result);
} // namespace NimboEventQueueSystemBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(NimboEventQueueSystem);
