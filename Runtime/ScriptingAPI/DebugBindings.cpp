/*
 * Carries script log messages and exceptions into the engine log and serves the managed debug
 * properties. A log call turns the managed type into an engine log mode and the context object
 * into an instance id, then reports both with the message. The console and build flag calls ask a
 * module or settings object that may be absent, and then do nothing or return false. The remaining
 * debugging calls have empty bodies.
 */
#include "Runtime/ScriptingAPI/DebugBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

#include <iterator>

namespace
{
// Indexed by the managed LogType.
constexpr int32_t kScriptLogModes[] = {
    kLogModeScriptingError,   // Error
    kLogModeScriptingAssert,  // Assert
    kLogModeScriptingWarning, // Warning
    kLogModeScriptingLog,     // Log
    kLogModeException,        // Exception
};
// The table is indexed by position, so a LogType added without a mode here stops the build instead
// of reading past the end.
static_assert(std::size(kScriptLogModes) == LogType_NumLevels, "one mode per managed LogType");

// The context object names the message only on the main thread: elsewhere the wrapper's object
// may be going away under the caller.
int32_t ContextInstanceID(ScriptingObjectPtr context)
{
    // Both conditions guard the lookup; id 0 stands for no context object.
    return context != nullptr && CurrentThreadIsMainThread() ? ScriptingObjectToInstanceID(context) : 0;
}
} // namespace

int32_t ScriptLogTypeToLogMode(int32_t logType)
{
    // The range is tested before indexing because the number comes from managed code: 2 picks the
    // warning mode, while -1 or LogType_NumLevels falls back to the assert mode.
    const int32_t mode = logType >= 0 && logType < LogType_NumLevels ? kScriptLogModes[logType] : kLogModeScriptingAssert;
    return mode | kLogModeScripting;
}

namespace DebugLogHandlerBindings
{
void Internal_Log(int32_t logType, ICallString message, ScriptingObjectPtr context)
{
    // File and line are the fixed constants from the header, so script messages do not carry the
    // position of this call.
    ReportLogMessage(message.ToUTF8(), 0, kDebugBindingsFile, kDebugBindingsLogLine, ScriptLogTypeToLogMode(logType),
                     ContextInstanceID(context), 0, 0);
}

void Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
{
    LogScriptingException(exception, ContextInstanceID(context));
}
} // namespace DebugLogHandlerBindings

namespace DebugBindings
{
void ClearDeveloperConsole()
{
    if (IMGUIModuleInterface* gui = GetIMGUIModule())
        gui->ClearDeveloperConsole();
}

bool get_developerConsoleVisible()
{
    const IMGUIModuleInterface* gui = GetIMGUIModule();
    return gui != nullptr && gui->IsDeveloperConsoleVisible();
}

void set_developerConsoleVisible(bool visible)
{
    if (IMGUIModuleInterface* gui = GetIMGUIModule())
        gui->SetDeveloperConsoleVisible(visible);
}

bool get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr && settings->isDebugBuild;
}

// The leading :: in the body selects the global function; without it the name would resolve to
// this binding and recurse without end.
void OpenConsoleFile()
{
    ::OpenConsoleFile();
}

// Editor drawing and debugger breaks have nothing to act on in the player.
void INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, bool) {}
void Break() {}
void DebugBreak() {}
// The results object is left as the caller passed it.
void GetDiagnosticSwitches(ScriptingObjectPtr) {}
void SetDiagnosticSwitch(ICallString, ScriptingObjectPtr, bool) {}
} // namespace DebugBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    Debug,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.DebugLogHandler", DebugLogHandlerBindings, Internal_Log,
                                 Internal_LogException),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Debug", DebugBindings, INTERNAL_CALL_DrawLine, Break,
                                 DebugBreak, ClearDeveloperConsole, get_developerConsoleVisible,
                                 set_developerConsoleVisible, get_isDebugBuild, OpenConsoleFile,
                                 GetDiagnosticSwitches, SetDiagnosticSwitch))
