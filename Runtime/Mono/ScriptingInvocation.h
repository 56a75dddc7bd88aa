#pragma once
// Managed calls of native code, as the object model sees them until the scripting host exists.
// A method handle is an opaque runtime object, found by name; an invocation gathers object
// arguments in order and performs one call, and an exception the call raises is handed to the
// host's exception logging (never to the caller). The host (or a test double) fills in the
// lookup and the call; with none installed no method is found and an invocation calls nothing.
// Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

struct ScriptingMethod; // a managed method of the runtime
using ScriptingMethodPtr = ScriptingMethod*;
using ScriptingExceptionPtr = ScriptingObjectPtr;

struct ScriptingInvocationRuntime
{
    // The static or instance method of the class, or null.
    ScriptingMethodPtr (*findMethod)(const char* assembly, const char* classNamespace, const char* className,
                                     const char* methodName);
    // Calls the method with the arguments; a raised exception comes back through exception.
    void (*invoke)(ScriptingMethodPtr method, ScriptingObjectPtr const* arguments, int count,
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

class ScriptingInvocation
{
public:
    explicit ScriptingInvocation(ScriptingMethodPtr method) : m_Method(method) {}

    void AddObject(ScriptingObjectPtr object) { m_Arguments.push_back(object); }

    // Nothing is called without a method; exception (when given) receives what the call raised,
    // which has been logged already.
    void Invoke(ScriptingExceptionPtr* exception = nullptr)
    {
        ScriptingExceptionPtr raised = nullptr;
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        if (m_Method != nullptr && runtime.invoke != nullptr)
            runtime.invoke(m_Method, m_Arguments.data(), static_cast<int>(m_Arguments.size()), &raised);
        if (raised != nullptr && runtime.logException != nullptr)
            runtime.logException(raised);
        if (exception != nullptr)
            *exception = raised;
    }

private:
    ScriptingMethodPtr m_Method;
    dynamic_array<ScriptingObjectPtr> m_Arguments{kMemTempAlloc};
};
