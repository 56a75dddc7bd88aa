/*
 * Passes a script's quit request to one process-wide handler; installing another handler replaces
 * the former one, and installing null makes the request do nothing again.
 */
#include "Runtime/ScriptingAPI/ApplicationBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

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
void Quit()
{
    if (s_QuitHandler != nullptr)
        s_QuitHandler();
}
} // namespace ApplicationBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Application,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Application", ApplicationBindings, Quit))
