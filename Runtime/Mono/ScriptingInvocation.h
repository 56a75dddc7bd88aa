#pragma once
// One call of a managed method by name on a managed object, as the core sees it until the
// scripting host exists: arguments are pushed in order, then Invoke performs the call and hands
// an exception the method threw to the host's exception logging. The host (or a test double)
// fills in the runtime's functions; with none installed nothing is called and Invoke answers
// false. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

#include <cstdint>
#include <vector>

enum class ScriptingArgumentKind
{
    kString, // a managed string made from the engine string
    kBoolean,
    kObject,
};

struct ScriptingArgument
{
    ScriptingArgumentKind kind;
    core::string text;
    bool boolean = false;
    ScriptingObjectPtr object = nullptr;
};

struct ScriptingInvocationRuntime
{
    // Calls the named method; a thrown exception is stored in *exception (else null).
    bool (*invoke)(ScriptingObjectPtr target, const char* methodName, const ScriptingArgument* arguments,
                   int count, ScriptingObjectPtr* exception);
    // The host's exception logging.
    void (*logException)(ScriptingObjectPtr exception);
};

inline ScriptingInvocationRuntime& GetScriptingInvocationRuntime()
{
    static ScriptingInvocationRuntime runtime{};
    return runtime;
}

class ScriptingInvocation
{
public:
    ScriptingInvocation(ScriptingObjectPtr target, const char* methodName)
        : m_Target(target), m_MethodName(methodName ? methodName : "")
    {
    }

    void AddString(const core::string& text)
    {
        m_Arguments.push_back({ScriptingArgumentKind::kString, text});
    }
    void AddBoolean(bool value)
    {
        ScriptingArgument argument{ScriptingArgumentKind::kBoolean, core::string()};
        argument.boolean = value;
        m_Arguments.push_back(argument);
    }
    void AddObject(ScriptingObjectPtr object)
    {
        ScriptingArgument argument{ScriptingArgumentKind::kObject, core::string()};
        argument.object = object;
        m_Arguments.push_back(argument);
    }
    const std::vector<ScriptingArgument>& GetArguments() const { return m_Arguments; }

    // False when nothing could be called or the method threw; the exception, if any, is logged
    // through the host and also stored in *exception when given.
    bool Invoke(ScriptingObjectPtr* exception = nullptr)
    {
        if (exception)
            *exception = nullptr;
        const ScriptingInvocationRuntime& runtime = GetScriptingInvocationRuntime();
        if (m_Target == nullptr || runtime.invoke == nullptr)
            return false;
        ScriptingObjectPtr thrown = nullptr;
        const bool called = runtime.invoke(m_Target, m_MethodName.c_str(), m_Arguments.data(),
                                           static_cast<int>(m_Arguments.size()), &thrown);
        if (thrown != nullptr)
        {
            if (runtime.logException)
                runtime.logException(thrown);
            if (exception)
                *exception = thrown;
            return false;
        }
        return called;
    }

private:
    ScriptingObjectPtr m_Target;
    core::string m_MethodName;
    std::vector<ScriptingArgument> m_Arguments;
};
