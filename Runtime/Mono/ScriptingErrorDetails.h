#pragma once
// Start-up failures of the scripting host go to the platform layer's error details, which the
// fatal "Error" dialog shows. The platform layer sits above the scripting host, so it installs
// its appender here at start-up; until then a text only reaches the console. Main thread.
#include "Runtime/Core/Containers/String.h"

// Receives one formatted text (already cut to the 2047 bytes the details keep).
using ScriptingErrorDetailsAppender = void (*)(const char* text);

// Installs appender (null for none); returns the one before.
ScriptingErrorDetailsAppender SetScriptingErrorDetailsAppender(ScriptingErrorDetailsAppender appender);

// printf-style: formats into a 2048-byte buffer and hands the text to the installed appender,
// or prints it and "\n" to the console when none is installed.
void AppendScriptingErrorDetails(const char* format, ...) __attribute__((format(printf, 1, 2)));
