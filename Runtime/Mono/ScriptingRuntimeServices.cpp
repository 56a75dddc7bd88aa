/*
 * Bridges engine code and the managed runtime for exception logging, thread attachment and native
 * stack walks. Exceptions are turned into log records and sent to a replaceable dispatch, which
 * the install step also makes reachable from lower libraries through a hook. Thread attachment is
 * counted per thread in a small table under one mutex, so nested attach and detach pairs reach the
 * runtime only at the outermost level. Frame lookup goes from a code address to its JIT record,
 * its method and, where debug data exists, its source line.
 */
#include "Runtime/Mono/ScriptingRuntimeServices.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Serialization/LoadingStateSlot.h"

#include <cstring>

namespace
{
struct ThreadAttachEntry
{
    uint32_t threadID = 0; // 0: free
    ScriptingThreadPtr thread = nullptr;
    int count = 0;
};

// A function-local static is constructed on first use, so the mutex is ready even if a thread
// attaches during static initialisation.
Mutex& AttachTableMutex()
{
    static Mutex mutex;
    return mutex;
}
ThreadAttachEntry s_AttachTable[kScriptingThreadAttachEntries];

constexpr int32_t kLogModeScriptingException = 0x20104;
// Kept non-null by the setter, which is why the logging code calls it without a check.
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
    // The record only borrows its text from the locals message and info. A dispatch that keeps any
    // of it must copy it before returning.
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
    // The whole table is searched for this thread before a free entry is taken. If A holds entry 0
    // and B entry 1, and A detaches, a single pass would give B entry 0 as well on its next attach
    // and split its count in two.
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
    // Zero also marks a free entry, so it cannot be mistaken for the id of an attached thread.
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
        // Two attaches followed by one detach leave the count at 1 and the thread attached; the
        // second detach releases the runtime thread and frees the entry for others.
        if (--entry.count == 0)
        {
            ScriptingThreadDetach(entry.thread);
            entry = ThreadAttachEntry{};
        }
        return true;
    }
    return false;
}

namespace
{
// The runtime's source location record, as its debug interface hands it out.
struct SourceLocation
{
    // These fields are read by casting the runtime's pointer, so their order and types must match
    // its record exactly.
    char* sourceFile;
    uint32_t row;
    uint32_t column;
    uint32_t ilOffset;
};

// The table binds no accessor for a JIT record's method. The record starts with it, followed by
// one link word and the code start; the code start the runtime reports confirms that layout
// before the first word is trusted.
MonoMethod* JitInfoMethod(MonoJitInfo* info, const void*& codeStart)
{
    ScriptingFunctionTable& rt = GetScriptingFunctionTable();
    codeStart = rt.mono_jit_info_get_code_start(info);
    void* words[3];
    // The words are copied out, which avoids reading the opaque record through an unrelated type.
    // The method is returned only if the third word equals the reported code start.
    std::memcpy(words, info, sizeof(words));
    return codeStart != nullptr && words[2] == codeStart ? static_cast<MonoMethod*>(words[0]) : nullptr;
}
} // namespace

bool GetManagedFrameInfo(const void* address, ManagedStackFrame& frame)
{
    ScriptingFunctionTable& rt = GetScriptingFunctionTable();
    // These checks come first because the JIT lookup needs a domain, and the entry itself is null
    // while no runtime is bound.
    if (GetMonoManagerPtr() == nullptr || rt.mono_domain_get == nullptr)
        return false;
    MonoDomain* domain = rt.mono_domain_get();
    if (domain == nullptr)
        return false;
    MonoJitInfo* info = rt.mono_jit_info_table_find(domain, const_cast<void*>(address));
    if (info == nullptr)
        return false;
    const void* codeStart = nullptr;
    MonoMethod* method = JitInfoMethod(info, codeStart);
    if (method == nullptr)
        return false;
    frame.methodName = rt.mono_method_get_name(method);
    // The name is allocated by the runtime, so it is copied into the frame and then returned to
    // the runtime's own allocator.
    if (char* full = rt.mono_method_full_name(method, 1))
    {
        frame.fullMethodName = full;
        rt.g_free(full);
    }
    frame.imageName = rt.mono_image_get_name(rt.mono_class_get_image(rt.mono_method_get_class(method)));
    // Reset before the lookup, so a reused frame does not keep the file and line of an earlier
    // address when no location is found.
    frame.sourceFile.clear();
    frame.line = 0;
    // The lookup takes the distance from the method's first instruction: address 0x1040 in code
    // starting at 0x1000 gives offset 0x40.
    const uint32_t offset =
        static_cast<uint32_t>(static_cast<const char*>(address) - static_cast<const char*>(codeStart));
    if (MonoDebugSourceLocation* location = rt.mono_debug_lookup_source_location(method, offset, domain))
    {
        const SourceLocation* fields = reinterpret_cast<const SourceLocation*>(location);
        frame.sourceFile = fields->sourceFile ? fields->sourceFile : "";
        frame.line = static_cast<int>(fields->row);
        // Frees the file name with the record; a plain free would leak it.
        rt.mono_debug_free_source_location(location);
    }
    return true;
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
    // The hook is cleared only while it still points at this logger, so one installed later by
    // other code survives.
    if (GetScriptingInvocationRuntime().logException == &LogScriptingExceptionRecord)
        GetScriptingInvocationRuntime().logException = nullptr;
}
