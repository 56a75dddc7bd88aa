#pragma once
// The scripting host's entry for binding one managed internal-call name to its native
// function. The host installs its binder before its registration pass runs; until then (and in
// processes without a managed runtime) registrations go nowhere. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

using ScriptingInternalCallBinder = void (*)(const char* name, const void* function);

inline ScriptingInternalCallBinder& ScriptingInternalCallBinderSlot()
{
    static ScriptingInternalCallBinder binder = nullptr;
    return binder;
}

// Installs binder (null for none); returns the one before.
inline ScriptingInternalCallBinder SetScriptingInternalCallBinder(ScriptingInternalCallBinder binder)
{
    ScriptingInternalCallBinder previous = ScriptingInternalCallBinderSlot();
    ScriptingInternalCallBinderSlot() = binder;
    return previous;
}

inline void ScriptingRegisterInternalCall(const char* name, const void* function)
{
    if (ScriptingInternalCallBinder binder = ScriptingInternalCallBinderSlot())
        binder(name, function);
}

// Registers every entry of a binding file's table, in table order.
inline void ScriptingRegisterInternalCalls(const ScriptingInternalCall* calls, size_t count)
{
    if (calls == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        ScriptingRegisterInternalCall(calls[i].name, calls[i].function);
}
