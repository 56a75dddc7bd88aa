/*
 * Keeps the one function table and its name list, both expanded from the same include, so index i
 * means one export in both.
 */
#include "Runtime/Mono/ScriptingFunctionTable.h"

#include <cstring>

const char* const kScriptingFunctionNames[kScriptingFunctionCount] = {
#define SCRIPTING_FUNCTION(returnType, name, parameters, provider) #name,
#include "Runtime/Mono/ScriptingFunctions.inc"
#undef SCRIPTING_FUNCTION
};

namespace
{
ScriptingFunctionTable s_ScriptingFunctions = {};

void** Entries()
{
    // Viewing the struct as a pointer array relies on the header's size assertion: 216 entries, no
    // padding.
    return reinterpret_cast<void**>(&s_ScriptingFunctions);
}
} // namespace

ScriptingFunctionTable& GetScriptingFunctionTable()
{
    return s_ScriptingFunctions;
}

void* GetScriptingFunctionEntry(int index)
{
    return Entries()[index];
}

void SetScriptingFunctionEntry(int index, void* function)
{
    Entries()[index] = function;
}

void ClearScriptingFunctionTable()
{
    std::memset(&s_ScriptingFunctions, 0, sizeof(s_ScriptingFunctions));
}
