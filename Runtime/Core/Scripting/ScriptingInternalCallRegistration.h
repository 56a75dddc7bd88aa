#pragma once
// The scripting host's entry for binding one managed internal-call name to its native
// function, and the glue every bindings file expands. The host installs its binder before its
// registration pass runs; until then (and in processes without a managed runtime)
// registrations go nowhere. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <iterator>

using ScriptingInternalCallBinder = void (*)(const ScriptingInternalCall& call);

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

inline void ScriptingRegisterInternalCall(const ScriptingInternalCall& call)
{
    if (ScriptingInternalCallBinder binder = ScriptingInternalCallBinderSlot())
        binder(call);
}

// A name registered on its own, outside a bindings file's table.
inline void ScriptingRegisterInternalCall(const char* name, const void* function)
{
    ScriptingRegisterInternalCall(ScriptingInternalCall{name, function, -1});
}

// Registers a bindings file's table in table order, from its first entry up to its null entry;
// names after a null entry are never registered.
inline void ScriptingRegisterInternalCalls(const ScriptingInternalCall* calls)
{
    for (; calls != nullptr && calls->name != nullptr; ++calls)
        ScriptingRegisterInternalCall(*calls);
}

// The glue of one bindings file, in its source after the bindings: the table of the entries
// given (SCRIPTING_INTERNAL_CALL ...), ended by the null entry, its getter and its registration
// routine.
#define DEFINE_SCRIPTING_INTERNAL_CALLS(Name, ...)                                                           \
    namespace                                                                                                \
    {                                                                                                        \
    const ScriptingInternalCall k##Name##InternalCalls[] = {__VA_ARGS__, SCRIPTING_INTERNAL_CALLS_END};      \
    }                                                                                                        \
    const ScriptingInternalCall* Get##Name##InternalCalls(size_t& count)                                      \
    {                                                                                                        \
        count = std::size(k##Name##InternalCalls) - 1;                                                       \
        return k##Name##InternalCalls;                                                                       \
    }                                                                                                        \
    void Register##Name##InternalCalls()                                                                     \
    {                                                                                                        \
        ScriptingRegisterInternalCalls(k##Name##InternalCalls);                                              \
    }
