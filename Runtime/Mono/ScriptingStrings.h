#pragma once
// Managed strings as the core runtime sees them, until the scripting host exists. A managed
// string is an opaque runtime object; the runtime's constructors and accessors are reached
// through one table that the scripting host (or a test double) fills in. With no runtime
// installed every constructor answers null and every string reads as empty. Main thread only.
#include <cstddef>
#include <cstdint>

struct ScriptingString; // the runtime's managed string object
using ScriptingStringPtr = ScriptingString*;

struct ScriptingStringRuntime
{
    // "mono_string_from_utf16": NUL-terminated UTF-16 text -> new managed string, or null.
    ScriptingStringPtr (*stringFromUTF16)(const uint16_t* text);
    // "mono_string_new_wrapper": UTF-8 text -> new managed string, or null.
    ScriptingStringPtr (*stringNewUTF8)(const char* text);
    const uint16_t* (*stringChars)(ScriptingStringPtr string);
    int32_t (*stringLength)(ScriptingStringPtr string);
};

inline ScriptingStringRuntime& GetScriptingStringRuntime()
{
    static ScriptingStringRuntime runtime{};
    return runtime;
}

// A new managed string from UTF-16 text; the empty managed string when the runtime gives none.
inline ScriptingStringPtr ScriptingStringFromUTF16(const uint16_t* text)
{
    const ScriptingStringRuntime& runtime = GetScriptingStringRuntime();
    ScriptingStringPtr result = runtime.stringFromUTF16 ? runtime.stringFromUTF16(text) : nullptr;
    if (result == nullptr && runtime.stringNewUTF8 != nullptr)
        result = runtime.stringNewUTF8("");
    return result;
}

// The UTF-16 units of a managed string (not NUL-terminated) and their count; empty for null.
inline const uint16_t* ScriptingStringChars(ScriptingStringPtr string)
{
    const ScriptingStringRuntime& runtime = GetScriptingStringRuntime();
    return string && runtime.stringChars ? runtime.stringChars(string) : nullptr;
}
inline int32_t ScriptingStringLength(ScriptingStringPtr string)
{
    const ScriptingStringRuntime& runtime = GetScriptingStringRuntime();
    return string && runtime.stringLength ? runtime.stringLength(string) : 0;
}
