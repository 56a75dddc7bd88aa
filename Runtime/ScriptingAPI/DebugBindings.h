#pragma once
// The internal calls of the managed "DebugLogHandler" (script logging into the engine's log) and
// "Debug" (the developer console, the build's debug flag, the log file in the desktop's viewer,
// and the debugging calls that do nothing in the player). The two log calls may come from any
// thread: the context object is read only on the main thread, elsewhere the message names no
// object. The other calls are main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>
#include <cstdint>

// Where script messages say they come from: the bindings source and the line of its log call.
inline constexpr const char* kDebugBindingsFile = "DebugBindings.gen";
inline constexpr int kDebugBindingsLogLine = 51;

// The log mode of a managed LogType, the script bit included; an unknown type is an assert.
int32_t ScriptLogTypeToLogMode(int32_t logType);

namespace DebugLogHandlerBindings
{
void Internal_Log(int32_t logType, ICallString message, ScriptingObjectPtr context);
void Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context);
} // namespace DebugLogHandlerBindings

namespace DebugBindings
{
void ClearDeveloperConsole();
bool get_developerConsoleVisible();
void set_developerConsoleVisible(bool visible);
bool get_isDebugBuild();
void OpenConsoleFile();
void INTERNAL_CALL_DrawLine(const Vector3f* start, const Vector3f* end, const ColorRGBAf* color, float duration,
                            bool depthTest);
void Break();
void DebugBreak();
void GetDiagnosticSwitches(ScriptingObjectPtr results);
void SetDiagnosticSwitch(ICallString name, ScriptingObjectPtr value, bool setPersistent);
} // namespace DebugBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Debug);
