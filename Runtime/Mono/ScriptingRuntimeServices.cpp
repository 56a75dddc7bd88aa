#include "Runtime/Mono/ScriptingRuntimeServices.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialization/LoadingStateSlot.h"

namespace
{
struct ThreadAttachEntry
{
    uint32_t threadID = 0; // 0: free
    ScriptingThreadPtr thread = nullptr;
    int count = 0;
};

Mutex& AttachTableMutex()
{
    static Mutex mutex;
    return mutex;
}
ThreadAttachEntry s_AttachTable[kScriptingThreadAttachEntries];

constexpr int32_t kLogModeScriptingException = 0x20104;
ScriptingExceptionDispatch s_Dispatch = &DispatchLogMessage;
} // namespace

void SetScriptingExceptionDispatch(ScriptingExceptionDispatch dispatch)
{
    s_Dispatch = dispatch != nullptr ? dispatch : &DispatchLogMessage;
}

void LogScriptingExceptionRecord(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix)
{
    if (exception == nullptr)
        return;
    ScriptingExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    const core::string message = prefix != nullptr ? core::string(prefix) + info.message : info.message;
    LogMessage record{};
    record.message = message.c_str();
    record.strippedStackTrace = info.processedStackTrace.c_str();
    record.stackTrace = info.stackTrace.c_str();
    record.errorNum = 0;
    record.file = info.file.c_str();
    record.line = info.line;
    record.mode = kLogModeScriptingException;
    record.instanceID = contextInstanceID;
    s_Dispatch(record);
}

ScriptingObjectPtr ScriptingObjectNewLogged(ScriptingClassHandle klass)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
    LogScriptingException(exception);
    return object;
}

uint32_t AttachCurrentThreadToScripting(ScriptingDomainPtr domain)
{
    const uint32_t self = GetCurrentThreadID();
    Mutex::AutoLock lock(AttachTableMutex());
    for (ThreadAttachEntry& entry : s_AttachTable)
        if (entry.threadID == self)
        {
            ++entry.count;
            return self;
        }
    for (ThreadAttachEntry& entry : s_AttachTable)
        if (entry.threadID == 0)
        {
            entry.threadID = self;
            entry.thread = ScriptingThreadAttach(domain);
            entry.count = 1;
            return self;
        }
    return 0;
}

bool DetachCurrentThreadFromScripting()
{
    const uint32_t self = GetCurrentThreadID();
    Mutex::AutoLock lock(AttachTableMutex());
    for (ThreadAttachEntry& entry : s_AttachTable)
    {
        if (entry.threadID != self)
            continue;
        if (--entry.count == 0)
        {
            ScriptingThreadDetach(entry.thread);
            entry = ThreadAttachEntry{};
        }
        return true;
    }
    return false;
}

void* GetLoadingStateTLS()
{
    return GetLoadingStateSlot();
}

void SetLoadingStateTLS(void* value)
{
    SetLoadingStateSlot(value);
}

void InstallScriptingRuntimeServices()
{
    GetScriptingInvocationRuntime().logException = &LogScriptingExceptionRecord;
}

void UninstallScriptingRuntimeServices()
{
    if (GetScriptingInvocationRuntime().logException == &LogScriptingExceptionRecord)
        GetScriptingInvocationRuntime().logException = nullptr;
}
