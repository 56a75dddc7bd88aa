#include "Runtime/ScriptingAPI/ApplicationBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <iterator>

namespace
{
ApplicationQuitHandler s_QuitHandler = nullptr;
} // namespace

void SetApplicationQuitHandler(ApplicationQuitHandler handler)
{
    s_QuitHandler = handler;
}

namespace ApplicationBindings
{
void Internal_Log(ICallString message)
{
    ReportLogMessage(message.ToUTF8(), 0, "", 0, kLogModeLog, 0, 0, 0);
}
void Quit()
{
    if (s_QuitHandler != nullptr)
        s_QuitHandler();
}
} // namespace ApplicationBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Application,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Debug", ApplicationBindings, Internal_Log),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Application", ApplicationBindings, Quit))
