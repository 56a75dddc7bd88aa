#pragma once
// Coroutines: a managed enumerator a behaviour steps over several frames. Each step runs MoveNext
// and reads Current; what was yielded decides when the next step runs, always through the
// delayed-call queue or the completion of what is waited for. A record is reference counted:
// every pending wait holds one reference, and it ends with the last one, or later, when a managed
// "Coroutine" object still names it, once that object is released. Main thread, except the
// managed object's release, which the collector's finalizer makes.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"

struct Coroutine : MonoBehaviour::CoroutineLink
{
    ScriptingObjectPtr enumerator = nullptr;
    uint32_t enumeratorHandle = 0;
    ScriptingMethodHandle startMethod; // null when started from an enumerator
    ScriptingMethodHandle moveNextMethod;
    ScriptingMethodHandle currentMethod;
    MonoBehaviour* behaviour = nullptr; // null once stopped
    int32_t refCount = 1;
    int32_t hasManagedObject = 0;
    bool finished = false;
    Coroutine* waiter = nullptr;
    Coroutine* waitingFor = nullptr;
    AsyncOperation* asyncOperation = nullptr; // one reference held while waited for

    bool IsInList() const { return next != nullptr; }

    // One step; false when the coroutine was stopped during it. *exceptionRaised tells whether
    // MoveNext threw.
    static bool Run(Coroutine* coroutine, bool* exceptionRaised = nullptr);
    static void Release(Coroutine* coroutine);
    // The release of the managed object; may come from the finalizer thread.
    static void CleanupCoroutine(Coroutine* coroutine);
    // The delayed-call form of a continuation: runs the step when the record still belongs to
    // the object it was queued for.
    static int32_t ContinueCoroutine(Object* object, void* record);
};

// False when the coroutine cannot start or its first step threw; *record is set only when it
// still runs afterwards.
bool MonoBehaviourStartCoroutineManaged(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                                        ScriptingMethodHandle startMethod, Coroutine** record);
// A managed "Coroutine" for a coroutine still running after its first step, else null.
ScriptingObjectPtr MonoBehaviourStartCoroutineFromEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
Coroutine* MonoBehaviourStartCoroutineByName(MonoBehaviour& behaviour, const char* methodName, ScriptingObjectPtr value,
                                             bool hasValue);
ScriptingObjectPtr MonoBehaviourStartCoroutineByNameManaged(MonoBehaviour& behaviour, const char* methodName,
                                                            ScriptingObjectPtr value, bool hasValue);
void MonoBehaviourStopCoroutineByName(MonoBehaviour& behaviour, const char* methodName);
void MonoBehaviourStopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void MonoBehaviourStopCoroutine(MonoBehaviour& behaviour, Coroutine* coroutine);
void MonoBehaviourStopAllCoroutines(MonoBehaviour& behaviour);

// The record a managed "Coroutine" holds; null for null or an object without one.
Coroutine* CoroutineFromManaged(ScriptingObjectPtr managed);

// The networking layer's side of a yielded managed WWW, installed above this library: registers
// the continuation with the download behind it (kept alive until done); false when no download
// is behind it.
using CoroutineDownloadWaitFunction = bool (*)(ScriptingObjectPtr www, void (*callback)(Object* object, void* record),
                                               Object* object, void* record, void (*cleanup)(void* record));
void SetCoroutineDownloadWaitFunction(CoroutineDownloadWaitFunction function);
