#pragma once
// Managed exceptions raised by internal calls. A raise never returns to its caller. The scripting
// host installs functions that raise the exception inside the managed runtime (leaving the
// internal call there); with none installed, or should an installed one come back, the raise
// throws ScriptingExceptionRaised carrying the message, which the native caller (a test, a native
// host's call boundary) catches. Main thread only.
//
// Raising inside the runtime unwinds past the caller's C++ frames without running their
// destructors: release everything you hold (strings, locks, containers) before you raise. The
// functions here format into a fixed buffer on the stack and hold nothing themselves; a message
// longer than the buffer is cut.
#include "Runtime/Core/Containers/String.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <utility>

enum class ScriptingExceptionKind
{
    kNullReference,
    kEngine,
    kArgument,
    kArgumentNull,
    kIndexOutOfRange,
    kInvalidOperation,
    kInvalidCast,
};

// Bytes a formatted message may take, terminator included.
inline constexpr size_t kScriptingExceptionMessageSize = 5120;

class ScriptingExceptionRaised final : public std::exception
{
public:
    ScriptingExceptionRaised(ScriptingExceptionKind kind, core::string message)
        : m_Kind(kind), m_Message(std::move(message))
    {
    }
    ScriptingExceptionKind GetKind() const { return m_Kind; }
    const core::string& GetMessage() const { return m_Message; }
    const char* what() const noexcept override { return m_Message.c_str(); }

private:
    ScriptingExceptionKind m_Kind;
    core::string m_Message;
};

struct ScriptingExceptionRuntime
{
    // Both raise in the managed runtime and do not return.
    void (*raiseNullReferenceException)();
    void (*raiseEngineException)(const char* message);
    // The null-reference exception with a message; null falls back to the plain one.
    void (*raiseNullReferenceExceptionMessage)(const char* message);
    // Any other kind: the message, or the parameter name for kArgumentNull.
    void (*raiseException)(ScriptingExceptionKind kind, const char* message) = nullptr;
};

inline ScriptingExceptionRuntime& GetScriptingExceptionRuntime()
{
    static ScriptingExceptionRuntime runtime{};
    return runtime;
}

namespace ScriptingExceptionsDetail
{
// A message cut at the buffer's end may end inside a UTF-8 sequence: the partial character goes.
inline void CutToWholeCharacter(char* message, size_t length)
{
    size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(message[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    const unsigned char lead = static_cast<unsigned char>(message[start - 1]);
    const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length - (start - 1) < expected)
        message[start - 1] = '\0';
}

[[noreturn]] inline void Raise(ScriptingExceptionKind kind, const char* message)
{
    const ScriptingExceptionRuntime& runtime = GetScriptingExceptionRuntime();
    switch (kind)
    {
    case ScriptingExceptionKind::kNullReference:
        if (runtime.raiseNullReferenceExceptionMessage != nullptr && message[0] != '\0')
            runtime.raiseNullReferenceExceptionMessage(message);
        else if (runtime.raiseNullReferenceException != nullptr)
            runtime.raiseNullReferenceException();
        break;
    case ScriptingExceptionKind::kEngine:
        if (runtime.raiseEngineException != nullptr)
            runtime.raiseEngineException(message);
        break;
    default:
        if (runtime.raiseException != nullptr)
            runtime.raiseException(kind, message);
        break;
    }
    throw ScriptingExceptionRaised(kind, core::string(message));
}
} // namespace ScriptingExceptionsDetail

#define SCRIPTING_DECLARE_FORMATTED_RAISE(name, kind)                                                        \
    [[noreturn]] inline void name(const char* format, ...) __attribute__((format(printf, 1, 2)));            \
    [[noreturn]] inline void name(const char* format, ...)                                                   \
    {                                                                                                        \
        char message[kScriptingExceptionMessageSize];                                                        \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        const int length = vsnprintf(message, sizeof(message), format, args);                                \
        va_end(args);                                                                                        \
        if (length >= static_cast<int>(sizeof(message)))                                                     \
            ScriptingExceptionsDetail::CutToWholeCharacter(message, sizeof(message) - 1);                    \
        ScriptingExceptionsDetail::Raise(kind, message);                                                     \
    }

// System.NullReferenceException with an empty message.
[[noreturn]] inline void RaiseNullReferenceException()
{
    ScriptingExceptionsDetail::Raise(ScriptingExceptionKind::kNullReference, "");
}

// Each takes a printf-style message.
SCRIPTING_DECLARE_FORMATTED_RAISE(RaiseNullReferenceExceptionFormat, ScriptingExceptionKind::kNullReference)
SCRIPTING_DECLARE_FORMATTED_RAISE(RaiseEngineException, ScriptingExceptionKind::kEngine)
SCRIPTING_DECLARE_FORMATTED_RAISE(RaiseArgumentException, ScriptingExceptionKind::kArgument)
SCRIPTING_DECLARE_FORMATTED_RAISE(RaiseIndexOutOfRangeException, ScriptingExceptionKind::kIndexOutOfRange)
SCRIPTING_DECLARE_FORMATTED_RAISE(RaiseInvalidOperationException, ScriptingExceptionKind::kInvalidOperation)
SCRIPTING_DECLARE_FORMATTED_RAISE(RaiseInvalidCastException, ScriptingExceptionKind::kInvalidCast)
#undef SCRIPTING_DECLARE_FORMATTED_RAISE

// The runtime's argument-null exception for the parameter of that name; the name is not a format.
[[noreturn]] inline void RaiseArgumentNullException(const char* parameterName)
{
    ScriptingExceptionsDetail::Raise(ScriptingExceptionKind::kArgumentNull, parameterName ? parameterName : "");
}

// System.NullReferenceException "(null)" for a null pointer; otherwise returns.
inline void RaiseNullReferenceIfNull(const void* pointer)
{
    if (pointer == nullptr)
        ScriptingExceptionsDetail::Raise(ScriptingExceptionKind::kNullReference, "(null)");
}
