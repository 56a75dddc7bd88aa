#pragma once
// One call of a managed method, as the engine sees it until the scripting host exists: either a
// method handle found by name (a static method such as a class's callback), or a method looked
// up by name on a target object's class; arguments are pushed in order. An exception the method
// throws is handed to the host's exception logging before Invoke returns, and reported through
// the out-parameter. The host (or a test double) fills in the runtime's functions; with none
// installed no method is found, nothing is called and Invoke answers null. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <cstdint>

struct ScriptingMethod; // a managed method of the runtime
using ScriptingMethodPtr = ScriptingMethod*;
using ScriptingExceptionPtr = ScriptingObjectPtr; // the thrown managed exception object

// A method with the instance flag of its signature; only ScriptingMethodHandleFromMethod makes a
// non-null one, so a non-null handle always has a loadable signature.
struct ScriptingMethodHandle
{
    ScriptingMethodPtr method = nullptr;
    bool isInstance = false;

    bool IsNull() const { return method == nullptr; }
    bool operator==(const ScriptingMethodHandle&) const = default;
};

enum ScriptingArgumentKind
{
    kScriptingArgumentObject,
    kScriptingArgumentBool,
    kScriptingArgumentString,
    kScriptingArgumentInt,
};

struct ScriptingArgument
{
    ScriptingArgumentKind kind;
    ScriptingObjectPtr object;
    bool boolean;
    ScriptingStringPtr string;
    int32_t integer;
};

struct ScriptingInvocationRuntime
{
    // The static or instance method of the class, or null.
    ScriptingMethodPtr (*findMethod)(const char* assembly, const char* classNamespace, const char* className,
                                     const char* methodName);
    // Calls method, or when it is null the method named methodName of the target's class; sets
    // *exception when the method throws; answers its result.
    ScriptingObjectPtr (*invoke)(ScriptingMethodPtr method, ScriptingObjectPtr target, const char* methodName,
                                 const ScriptingArgument* arguments, int count,
                                 ScriptingExceptionPtr* exception);
    // The host's logging of a managed exception.
    void (*logException)(ScriptingExceptionPtr exception);
};

inline ScriptingInvocationRuntime& GetScriptingInvocationRuntime()
{
    static ScriptingInvocationRuntime runtime{};
    return runtime;
}

inline ScriptingMethodPtr ScriptingFindMethod(const char* assembly, const char* classNamespace,
                                              const char* className, const char* methodName)
{
    const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
    return runtime.findMethod ? runtime.findMethod(assembly, classNamespace, className, methodName) : nullptr;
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

    explicit ScriptingInvocation(ScriptingMethodPtr method) : m_Method(method) {}
    ScriptingInvocation(ScriptingObjectPtr target, const char* methodName)
        : m_Target(target), m_MethodName(methodName)
    {
    }

    void AddObject(ScriptingObjectPtr object) { Push({kScriptingArgumentObject, object, false, nullptr, 0}); }
    void AddBoolean(bool value) { Push({kScriptingArgumentBool, nullptr, value, nullptr, 0}); }
    // A 32-bit value type argument, such as a scene handle or an enum.
    void AddInt(int32_t value) { Push({kScriptingArgumentInt, nullptr, false, nullptr, value}); }
    void AddString(const core::string& text)
    {
        Push({kScriptingArgumentString, nullptr, false, ScriptingStringNewUTF8(text.c_str()), 0});
    }

    // Null without a method or target, and for a call with more arguments than the invocation
    // holds (never made).
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception = nullptr)
    {
        ScriptingExceptionPtr thrown = nullptr;
        ScriptingObjectPtr result = nullptr;
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        const bool callable = m_Method != nullptr || (m_Target != nullptr && m_MethodName != nullptr);
        if (callable && !m_Overflow && runtime.invoke != nullptr)
            result = runtime.invoke(m_Method, m_Target, m_MethodName, m_Arguments, m_Count, &thrown);
        LogScriptingException(thrown);
        if (exception != nullptr)
            *exception = thrown;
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

    ScriptingMethodPtr m_Method = nullptr;
    ScriptingObjectPtr m_Target = nullptr;
    const char* m_MethodName = nullptr;
    ScriptingArgument m_Arguments[kMaxArguments] = {};
    int m_Count = 0;
    bool m_Overflow = false;
};
