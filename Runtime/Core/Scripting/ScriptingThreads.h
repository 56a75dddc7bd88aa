#pragma once
// Attaching a native thread to the scripting domain: the scripting host fills in the runtime
// record when the runtime starts; while it is empty there is no domain and attaching does nothing.
// The loading thread takes the domain from the main thread and attaches itself with it.
using ScriptingDomainPtr = void*;

struct ScriptingThreadRuntime
{
    ScriptingDomainPtr (*getCurrentDomain)() = nullptr;
    void (*attachCurrentThread)(ScriptingDomainPtr domain) = nullptr;
    void (*detachCurrentThread)(ScriptingDomainPtr domain) = nullptr;
};

inline ScriptingThreadRuntime& GetScriptingThreadRuntime()
{
    static ScriptingThreadRuntime runtime{};
    return runtime;
}

inline ScriptingDomainPtr GetCurrentScriptingDomain()
{
    ScriptingThreadRuntime& runtime = GetScriptingThreadRuntime();
    return runtime.getCurrentDomain != nullptr ? runtime.getCurrentDomain() : nullptr;
}
inline void AttachCurrentThreadToScriptingDomain(ScriptingDomainPtr domain)
{
    ScriptingThreadRuntime& runtime = GetScriptingThreadRuntime();
    if (domain != nullptr && runtime.attachCurrentThread != nullptr)
        runtime.attachCurrentThread(domain);
}
inline void DetachCurrentThreadFromScriptingDomain(ScriptingDomainPtr domain)
{
    ScriptingThreadRuntime& runtime = GetScriptingThreadRuntime();
    if (domain != nullptr && runtime.detachCurrentThread != nullptr)
        runtime.detachCurrentThread(domain);
}
