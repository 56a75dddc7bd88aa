#pragma once
// The conversions every bindings file shares beyond the scripting host's own: arrays of engine
// strings, the struct-result form of a managed declaration that returns a struct, and the check
// that a managed struct has the layout of the native one it is copied to and from. Main thread
// (the caller's managed thread); nothing here raises.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>
#include <vector>

// A new managed string array, element i the managed string of texts[i] (ScriptingStringNewLen: a
// zero byte inside a text is kept); an empty vector gives an empty array.
ScriptingArrayPtr StringVectorToScriptingArray(const std::vector<core::string>& texts);

// The struct-result form: a binding whose managed declaration returns a struct returns the
// engine value by value. The runtime calls an internal call with the platform's calling
// convention, so the compiler then does what the runtime expects: a struct of more than 16 bytes
// comes through a result location the caller passes as a hidden first argument (before self),
// whose address the binding returns; a smaller one comes back in registers. The result starts
// zeroed (ScriptingStructResult<T>()) where a query can fail.
template <typename T>
T ScriptingStructResult()
{
    T result;
    std::memset(static_cast<void*>(&result), 0, sizeof(T));
    return result;
}

// True when the managed value type className of namespace classNamespace in the engine assembly
// has nativeSize bytes (a struct the engine fixes with [StructLayout(LayoutKind.Sequential)]);
// otherwise logs the error "Managed struct <namespace>.<class> has <n> bytes, the engine's has
// <m>" (or that the class is missing) and answers false. Bindings that copy such a struct as a
// block run it once at start-up.
bool CheckScriptingStructLayout(const char* classNamespace, const char* className, size_t nativeSize);
