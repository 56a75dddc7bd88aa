#include "Runtime/ScriptingAPI/Managers/EventQueueSystemBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Player/PluginEventQueue.h"

namespace NimboEventQueueSystemBindings
{
void INTERNAL_CALL_GetGlobalEventQueue(void** result)
{
    if (result != nullptr)
        *result = GetPluginEventQueue();
}
} // namespace NimboEventQueueSystemBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(NimboEventQueueSystem,
    SCRIPTING_INTERNAL_CALL("NimboEngine.NimboEventQueueSystem", NimboEventQueueSystemBindings,
                            INTERNAL_CALL_GetGlobalEventQueue))
