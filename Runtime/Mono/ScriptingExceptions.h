#pragma once
// Managed exceptions raised by internal calls, as the object model sees them until the scripting
// host exists. A raise never returns to its caller. The host installs functions that raise the
// exception inside the managed runtime (leaving the internal call there); with none installed,
// or should an installed one come back, the raise throws ScriptingExceptionRaised carrying the
// message, which the native caller (a test, a native host's call boundary) catches. Main thread
// only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/Word.h"

#include <cstdarg>
#include <exception>
#include <utility>

enum class ScriptingExceptionKind
{
    kNullReference,
    kEngine,
};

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
};

inline ScriptingExceptionRuntime& GetScriptingExceptionRuntime()
{
    static ScriptingExceptionRuntime runtime{};
    return runtime;
}

// The managed null-reference exception, with an empty message.
[[noreturn]] inline void RaiseNullReferenceException()
{
    const ScriptingExceptionRuntime& runtime = GetScriptingExceptionRuntime();
    if (runtime.raiseNullReferenceException != nullptr)
        runtime.raiseNullReferenceException();
    throw ScriptingExceptionRaised(ScriptingExceptionKind::kNullReference, core::string());
}

// The engine's managed exception with a printf-style message.
[[noreturn]] inline void RaiseEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] inline void RaiseEngineException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string message = VFormat(format, args);
    va_end(args);
    const ScriptingExceptionRuntime& runtime = GetScriptingExceptionRuntime();
    if (runtime.raiseEngineException != nullptr)
        runtime.raiseEngineException(message.c_str());
    throw ScriptingExceptionRaised(ScriptingExceptionKind::kEngine, std::move(message));
}

// The managed null-reference exception with a printf-style message.
[[noreturn]] inline void RaiseNullReferenceExceptionFormat(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
[[noreturn]] inline void RaiseNullReferenceExceptionFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string message = VFormat(format, args);
    va_end(args);
    const ScriptingExceptionRuntime& runtime = GetScriptingExceptionRuntime();
    if (runtime.raiseNullReferenceExceptionMessage != nullptr)
        runtime.raiseNullReferenceExceptionMessage(message.c_str());
    else if (runtime.raiseNullReferenceException != nullptr)
        runtime.raiseNullReferenceException();
    throw ScriptingExceptionRaised(ScriptingExceptionKind::kNullReference, std::move(message));
}
