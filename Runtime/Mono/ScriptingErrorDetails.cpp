#include "Runtime/Mono/ScriptingErrorDetails.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>

namespace
{
ScriptingErrorDetailsAppender s_Appender = nullptr;
}

ScriptingErrorDetailsAppender SetScriptingErrorDetailsAppender(ScriptingErrorDetailsAppender appender)
{
    ScriptingErrorDetailsAppender previous = s_Appender;
    s_Appender = appender;
    return previous;
}

void AppendScriptingErrorDetails(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (s_Appender != nullptr)
        s_Appender(text);
    else
        PrintToConsole("%s\n", text);
}
