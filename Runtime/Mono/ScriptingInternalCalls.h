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
