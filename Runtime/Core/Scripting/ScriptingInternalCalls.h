#pragma once
// How a native module hands its internal calls to the scripting host: a fixed table of managed
// names ("Namespace.Class::method") and native entry points, which the host's registration
// pass binds in the managed runtime. Tables are static and never change.
#include <cstddef>

struct ScriptingInternalCall
{
    const char* name;
    const void* function;
};

// One table entry: the managed name "managedClass::function" and the native function of that
// name in the bindings namespace.
#define SCRIPTING_INTERNAL_CALL(managedClass, bindingsNamespace, function)                                   \
    ScriptingInternalCall                                                                                    \
    {                                                                                                        \
        managedClass "::" #function, reinterpret_cast<const void*>(&bindingsNamespace::function)             \
    }
