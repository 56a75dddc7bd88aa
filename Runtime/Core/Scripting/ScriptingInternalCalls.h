#pragma once
// How a native module hands its internal calls to the scripting host: a fixed table of managed
// names ("Namespace.Class::method") and native entry points, ended by a null entry, which the
// host's registration pass binds in the managed runtime. Tables are static and never change.
#include <cstddef>

struct ScriptingInternalCall
{
    const char* name; // null ends a table
    const void* function;
    // Parameters of the native function, the hidden self and result location included; -1 when
    // not known (a name registered on its own).
    int parameterCount;
};

template <typename Result, typename... Parameters>
constexpr int ScriptingInternalCallParameterCount(Result (*)(Parameters...))
{
    return static_cast<int>(sizeof...(Parameters));
}

// One table entry: a managed name and the native function bound to it.
#define SCRIPTING_INTERNAL_CALL_NAMED(managedName, function)                                                 \
    ScriptingInternalCall                                                                                    \
    {                                                                                                        \
        managedName, reinterpret_cast<const void*>(&function), ScriptingInternalCallParameterCount(&function) \
    }

// One table entry: the managed name "managedClass::function" and the native function of that
// name in the bindings namespace.
#define SCRIPTING_INTERNAL_CALL(managedClass, bindingsNamespace, function)                                   \
    SCRIPTING_INTERNAL_CALL_NAMED(managedClass "::" #function, bindingsNamespace::function)

// The entries of several functions of one managed class, each bound to the function of its own
// name in the bindings namespace, in the order given:
//   SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Camera", CameraBindings, get_depth, set_depth)
// is SCRIPTING_INTERNAL_CALL("NimboEngine.Camera", CameraBindings, get_depth),
//    SCRIPTING_INTERNAL_CALL("NimboEngine.Camera", CameraBindings, set_depth).
// Every binding file writes its rows with these; a name the managed side spells differently from
// the native function is one SCRIPTING_INTERNAL_CALL_NAMED row. Up to 1024 names a list.
#define SCRIPTING_INTERNAL_CALLS_FOR(managedClass, bindingsNamespace, ...)                                   \
    __VA_OPT__(SCRIPTING_CALLS_EXPAND(SCRIPTING_CALLS_EACH(managedClass, bindingsNamespace, __VA_ARGS__)))

// The list walk behind SCRIPTING_INTERNAL_CALLS_FOR: each rescan of the expansion takes one name.
#define SCRIPTING_CALLS_PARENS ()
#define SCRIPTING_CALLS_EXPAND(...) SCRIPTING_CALLS_EXPAND4(SCRIPTING_CALLS_EXPAND4(SCRIPTING_CALLS_EXPAND4(SCRIPTING_CALLS_EXPAND4(__VA_ARGS__))))
#define SCRIPTING_CALLS_EXPAND4(...) SCRIPTING_CALLS_EXPAND3(SCRIPTING_CALLS_EXPAND3(SCRIPTING_CALLS_EXPAND3(SCRIPTING_CALLS_EXPAND3(__VA_ARGS__))))
#define SCRIPTING_CALLS_EXPAND3(...) SCRIPTING_CALLS_EXPAND2(SCRIPTING_CALLS_EXPAND2(SCRIPTING_CALLS_EXPAND2(SCRIPTING_CALLS_EXPAND2(__VA_ARGS__))))
#define SCRIPTING_CALLS_EXPAND2(...) SCRIPTING_CALLS_EXPAND1(SCRIPTING_CALLS_EXPAND1(SCRIPTING_CALLS_EXPAND1(SCRIPTING_CALLS_EXPAND1(__VA_ARGS__))))
#define SCRIPTING_CALLS_EXPAND1(...) __VA_ARGS__
#define SCRIPTING_CALLS_EACH(managedClass, bindingsNamespace, function, ...)                                 \
    SCRIPTING_INTERNAL_CALL(managedClass, bindingsNamespace, function)                                       \
    __VA_OPT__(, SCRIPTING_CALLS_AGAIN SCRIPTING_CALLS_PARENS(managedClass, bindingsNamespace, __VA_ARGS__))
#define SCRIPTING_CALLS_AGAIN() SCRIPTING_CALLS_EACH

// The entry that ends every table.
#define SCRIPTING_INTERNAL_CALLS_END                                                                          \
    ScriptingInternalCall                                                                                    \
    {                                                                                                        \
        nullptr, nullptr, 0                                                                                  \
    }

// The glue of one bindings file, in its header: the table getter (count: the names before the
// null entry) and the registration routine RegisterAllInternalCalls runs.
#define DECLARE_SCRIPTING_INTERNAL_CALLS(Name)                                                               \
    const ScriptingInternalCall* Get##Name##InternalCalls(size_t& count);                                     \
    void Register##Name##InternalCalls()
