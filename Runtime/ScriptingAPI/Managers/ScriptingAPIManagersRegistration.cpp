/*
 * Calls the registration functions of eleven bindings files one after another, so that a single
 * call from the player binds all their tables. It keeps no state and decides nothing itself.
 */
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/Managers/ApplicationPlayerBindings.h"
#include "Runtime/ScriptingAPI/Managers/CursorBindings.h"
#include "Runtime/ScriptingAPI/Managers/DisplayBindings.h"
#include "Runtime/ScriptingAPI/Managers/EventQueueSystemBindings.h"
#include "Runtime/ScriptingAPI/Managers/InputBindings.h"
#include "Runtime/ScriptingAPI/Managers/LightQualityBindings.h"
#include "Runtime/ScriptingAPI/Managers/PlayerPrefsBindings.h"
#include "Runtime/ScriptingAPI/Managers/QualitySettingsBindings.h"
#include "Runtime/ScriptingAPI/Managers/ScreenBindings.h"
#include "Runtime/ScriptingAPI/Managers/SystemInfoBindings.h"
#include "Runtime/ScriptingAPI/Managers/TimeBindings.h"

// A new bindings file needs both its include above and its call here; with the include alone the
// code still builds, but the table is not bound by this function.
void RegisterScriptingAPIManagersInternalCalls()
{
    // The bindings files over the managers register here, one call each, as they land.
    RegisterTimeInternalCalls();
    RegisterInputInternalCalls();
    RegisterScreenInternalCalls();
    RegisterApplicationPlayerInternalCalls();
    RegisterSystemInfoInternalCalls();
    RegisterPlayerPrefsInternalCalls();
    RegisterCursorInternalCalls();
    RegisterDisplayInternalCalls();
    RegisterLightQualityInternalCalls();
    // The matching header is EventQueueSystemBindings.h; the table's own name has a longer prefix
    // than the file.
    RegisterNimboEventQueueSystemInternalCalls();
    RegisterQualitySettingsInternalCalls();
}
