#pragma once
// One call of a managed method, as the core sees it until the scripting host exists: a target
// object, a method looked up by name on its class, arguments pushed in order, and an exception
// out-parameter. An exception the method throws is handed to the host's exception log before
// Invoke returns. The host (or a test double) fills in the runtime's functions; with none
// installed nothing is called and Invoke answers null. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingStrings.h"

struct ScriptingException; // a managed exception object of the runtime
using ScriptingExceptionPtr = ScriptingException*;

enum ScriptingArgumentKind
{
    kScriptingArgumentObject,
    kScriptingArgumentBool,
    kScriptingArgumentString,
};

struct ScriptingArgument
{
    ScriptingArgumentKind kind;
    ScriptingObjectPtr object;
    bool boolean;
    ScriptingStringPtr string;
};

struct ScriptingInvocationRuntime
{
    // Calls the method of that name on the target's class; sets *exception when it throws.
    ScriptingObjectPtr (*invokeMethod)(ScriptingObjectPtr target, const char* methodName,
                                       const ScriptingArgument* arguments, int count,
                                       ScriptingExceptionPtr* exception);
    // The host's exception log.
    void (*logException)(ScriptingExceptionPtr exception);
};

inline ScriptingInvocationRuntime& GetScriptingInvocationRuntime()
{
    static ScriptingInvocationRuntime runtime{};
    return runtime;
}

inline void LogScriptingException(ScriptingExceptionPtr exception)
{
    const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
    if (exception != nullptr && runtime.logException != nullptr)
        runtime.logException(exception);
}

class ScriptingInvocation
{
public:
    static constexpr int kMaxArguments = 8;

    ScriptingInvocation(ScriptingObjectPtr target, const char* methodName)
        : m_Target(target), m_MethodName(methodName)
    {
    }

    void AddObject(ScriptingObjectPtr object) { Push({kScriptingArgumentObject, object, false, nullptr}); }
    void AddBoolean(bool value) { Push({kScriptingArgumentBool, nullptr, value, nullptr}); }
    void AddString(const core::string& text)
    {
        Push({kScriptingArgumentString, nullptr, false, ScriptingStringNewUTF8(text.c_str())});
    }

    // A call with more arguments than the invocation holds is never made.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception)
    {
        *exception = nullptr;
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        if (m_Target == nullptr || m_Overflow || runtime.invokeMethod == nullptr)
            return nullptr;
        ScriptingObjectPtr result =
            runtime.invokeMethod(m_Target, m_MethodName, m_Arguments, m_Count, exception);
        LogScriptingException(*exception);
        return result;
    }

private:
    void Push(const ScriptingArgument& argument)
    {
        if (m_Count == kMaxArguments)
            m_Overflow = true;
        else
            m_Arguments[m_Count++] = argument;
    }

    ScriptingObjectPtr m_Target;
    const char* m_MethodName;
    ScriptingArgument m_Arguments[kMaxArguments] = {};
    int m_Count = 0;
    bool m_Overflow = false;
};
