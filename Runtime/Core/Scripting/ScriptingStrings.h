#pragma once
// Managed strings as the core runtime sees them. A managed string is an opaque runtime object;
// the runtime's constructors and accessors are reached through one table that the scripting host
// fills in when the runtime starts (or a test double does). With no runtime installed every
// constructor answers null and every string reads as empty. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/WideStringConversion.h"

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
    // The host's conversion to UTF-8 (ScriptingStringToUTF8); without it the units are converted here.
    core::string (*stringToUTF8)(ScriptingStringPtr string) = nullptr;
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

// A new managed string from UTF-8 text; null when no runtime is installed.
inline ScriptingStringPtr ScriptingStringNewUTF8(const char* text)
{
    const ScriptingStringRuntime& runtime = GetScriptingStringRuntime();
    return runtime.stringNewUTF8 ? runtime.stringNewUTF8(text) : nullptr;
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

// A managed string argument of an internal call; reads as UTF-8 (an unpaired surrogate becomes
// U+FFFD) and as empty for null.
struct ICallString
{
    ScriptingStringPtr string;

    // The address of the first UTF-16 unit; null for null or without a runtime.
    const uint16_t* GetChars() const { return ScriptingStringChars(string); }
    int32_t GetLength() const { return ScriptingStringLength(string); }

    core::string ToUTF8() const
    {
        const ScriptingStringRuntime& runtime = GetScriptingStringRuntime();
        if (runtime.stringToUTF8 != nullptr)
            return string ? runtime.stringToUTF8(string) : core::string();
        const uint16_t* units = ScriptingStringChars(string);
        const int32_t count = ScriptingStringLength(string);
        core::string result;
        if (units != nullptr && count > 0)
            AppendWideAsUTF8(units, static_cast<size_t>(count), result);
        return result;
    }
    operator core::string() const { return ToUTF8(); }
};
