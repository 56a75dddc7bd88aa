#pragma once
// Services the engine builds on the runtime: logging a managed exception, creating an object with
// a logged constructor, attaching foreign threads through a small reference-counted table, and
// the per-thread loading-state slot.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

// One record (mode flags 0x20104, error number 0) with the message ExtractExceptionInfo gives,
// prefixed when a prefix is given, the processed and raw traces, file and line, and the context
// instance id, through DispatchLogMessage.
void LogScriptingExceptionRecord(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix);
// Where the records go (DispatchLogMessage; a test observes them here). Null restores it.
using ScriptingExceptionDispatch = void (*)(const LogMessage& record);
void SetScriptingExceptionDispatch(ScriptingExceptionDispatch dispatch);

// A new object with its parameterless constructor run; a thrown exception is logged without a
// context and the object is still returned.
ScriptingObjectPtr ScriptingObjectNewLogged(ScriptingClassHandle klass);

// Four entries, each a thread with its attach count, under one mutex. The token is the thread id;
// 0 when four other threads hold the entries (nothing attached: the thread must not call into the
// runtime).
constexpr int kScriptingThreadAttachEntries = 4;
uint32_t AttachCurrentThreadToScripting(ScriptingDomainPtr domain);
// False when the thread has no entry; the runtime thread is detached when its count reaches 0.
bool DetachCurrentThreadFromScripting();

// What the native stack walker tells of a managed frame. The runtime is started without debugger
// support, so it knows no source locations: file stays empty and line 0.
struct ManagedStackFrame
{
    core::string methodName;
    core::string fullMethodName; // with signature
    core::string imageName;
    core::string sourceFile;
    int line = 0;
};
// True for an address inside JIT-compiled managed code; false for any other address and
// whenever the MonoManager or the current domain is missing.
bool GetManagedFrameInfo(const void* address, ManagedStackFrame& frame);

// The serialization's per-thread loading-state slot.
void* GetLoadingStateTLS();
void SetLoadingStateTLS(void* value);

// Installs LogScriptingExceptionRecord as the lower libraries' exception logging.
void InstallScriptingRuntimeServices();
void UninstallScriptingRuntimeServices();
