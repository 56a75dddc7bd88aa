#pragma once
// The provider of script traces now installed (SetScriptingStackTraceCallback), for a caller that
// chains its own in front of it for a while and puts it back. Main thread only.
#include "Runtime/Core/Logging/LogAssert.h"

ScriptingStackTraceCallback GetScriptingStackTraceCallback();
