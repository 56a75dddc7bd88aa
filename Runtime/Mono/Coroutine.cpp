/*
 * Steps managed enumerators for behaviours and holds the record that ties each enumerator to
 * whatever will resume it. A start function links a new record into the behaviour's list and runs
 * the first step at once. Run calls MoveNext, ProcessCurrent reads Current, and ProcessYield turns
 * the yielded object into a wait that leads back to Run. Each wait takes one reference before it
 * is registered, and a step that registers none lets the record end. The stop functions cancel
 * queued continuations first and then take apart the records still listed. Both directions of a
 * wait between two records, waiter and waitingFor, must be set and cleared together.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"

#include <cstring>
#include <mutex>

namespace
{
constexpr const char* kSourceFile = "Runtime/Mono/Coroutine";
// The mode for a null or unrecognised yield, for a timed wait, and for an operation or nested
// coroutine that needs no further waiting.
constexpr int32_t kResumeAfterUpdate = kDelayedCallFrame | kDelayedCallNotThisFrame;

// The finalizer thread releases managed objects while the main thread drops references: the
// last reference and the managed object's flag are decided under this lock.
std::recursive_mutex& RecordLock()
{
    // Recursive because Release calls itself for the waiter while it already holds the lock; a
    // plain mutex would deadlock there.
    static std::recursive_mutex lock;
    return lock;
}

void Report(const core::string& message, int32_t mode, int32_t instanceID)
{
    ReportLogMessage(message, 0, kSourceFile, 0, mode, instanceID, 0, 0);
}

// The instance id for log messages and invocations; 0 once a stop has cleared the behaviour.
int32_t ContextOf(const Coroutine& coroutine)
{
    return coroutine.behaviour != nullptr ? coroutine.behaviour->GetInstanceID() : 0;
}

// Null while there is no manager. Starting then fails, because MoveNext and Current cannot be
// looked up.
const ScriptingCoreClasses* CoreClasses()
{
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? &manager->GetCoreClasses() : nullptr;
}

// New records go in directly behind the head, so head.next is the newest and head.previous the
// oldest. The old first link must be repointed before head.next is overwritten, since it is
// reached through head.next.
void LinkAfterHead(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    MonoBehaviour::CoroutineLink& head = behaviour.GetHostState().coroutines;
    coroutine->next = head.next;
    coroutine->previous = &head;
    head.next->previous = coroutine;
    head.next = coroutine;
}

// A null next marks a record as unlisted, which lets StopRecord and a later Release both call this
// for the same record.
void Unlink(Coroutine* coroutine)
{
    if (!coroutine->IsInList())
        return;
    coroutine->next->previous = coroutine->previous;
    coroutine->previous->next = coroutine->next;
    coroutine->next = nullptr;
    coroutine->previous = nullptr;
}

// Gives back the one reference a wait took. It is handed along with every registered continuation,
// so the wait's reference can be returned whether or not the step ran.
void ReleaseCleanup(void* record)
{
    Coroutine::Release(static_cast<Coroutine*>(record));
}

// Takes a reference for the wait; without a queue the coroutine ends.
void QueueContinuation(Coroutine* coroutine, float delay, int32_t mode)
{
    // The reference is taken before the checks so that the failure path can give it back with an
    // ordinary Release. The behaviour is null here when reading Current stopped the coroutine.
    ++coroutine->refCount;
    DelayedCallManager* calls = GetDelayedCallManager();
    if (calls == nullptr || coroutine->behaviour == nullptr)
    {
        Coroutine::Release(coroutine);
        return;
    }
    calls->CallDelayed(&Coroutine::ContinueCoroutine, coroutine->behaviour, delay, coroutine, 0.0f, &ReleaseCleanup,
                       mode);
}

ScriptingFieldPtr FirstFieldNamed(ScriptingClassPtr klass, const char* name)
{
    return klass != nullptr ? ScriptingClassGetFieldFromName(klass, name) : nullptr;
}

// Null until the networking layer installs its function; until then yielding a WWW ends the
// coroutine.
CoroutineDownloadWaitFunction g_DownloadWait = nullptr;

// Adapts ContinueCoroutine, which returns an int, to the void callback the download function
// expects.
void ContinueFromDownload(Object* object, void* record)
{
    Coroutine::ContinueCoroutine(object, record);
}

// The completion callback's form of a continuation. The finished operation is let go first, so a
// later stop never mistakes the record's next wait for this one.
void ContinueFromOperation(Object* object, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        coroutine->asyncOperation = nullptr;
        operation->Release();
    }
    Coroutine::ContinueCoroutine(object, record);
}

// The native operation behind a managed one; null when it has none.
AsyncOperation* NativeOperation(ScriptingObjectPtr managed)
{
    AsyncOperation* operation = nullptr;
    // The managed object stores the native address in its m_Ptr field, and the field offset is
    // counted from the start of the object. Without such a field the result stays null.
    if (ScriptingFieldPtr field = FirstFieldNamed(ScriptingObjectGetClass(managed), "m_Ptr"))
        std::memcpy(&operation, reinterpret_cast<const char*>(managed) + ScriptingFieldGetOffset(field),
                    sizeof(operation));
    return operation;
}

// Drops the record's hold on its operation without telling the record.
void DetachOperation(Coroutine* coroutine)
{
    // The callback is removed before the reference is dropped, so an operation that lives on no
    // longer carries this record's address. The reference the wait took on the record itself is
    // left to the caller; StopRecord releases it.
    AsyncOperation* operation = coroutine->asyncOperation;
    if (operation == nullptr)
        return;
    coroutine->asyncOperation = nullptr;
    operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    operation->Release();
}

void WaitForOperation(Coroutine* coroutine, AsyncOperation* operation)
{
    // A finished operation is not given a callback; the coroutine resumes through the queue
    // instead.
    if (operation->IsDone())
    {
        QueueContinuation(coroutine, 0.0f, kResumeAfterUpdate);
        return;
    }
    // An operation has a single callback slot. Registering a second coroutine would displace the
    // first one's continuation, so the second only waits as for a null yield.
    if (operation->HasCompletionCallback())
    {
        Report("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
               "operation can only be yielded once.",
               kLogModeError, 0);
        QueueContinuation(coroutine, 0.0f, kResumeAfterUpdate);
        return;
    }
    // Two references are involved: this one keeps the record for the callback, and the Retain
    // below keeps the operation reachable, so that a stop can detach the callback from it.
    ++coroutine->refCount;
    operation->SetCompletionCallback(&ContinueFromOperation, coroutine->behaviour, coroutine, &ReleaseCleanup);
    if (coroutine->asyncOperation != nullptr)
        coroutine->asyncOperation->Release();
    operation->Retain();
    coroutine->asyncOperation = operation;
}

// Reads the m_Seconds float directly from the managed object: a value of 1.5 gives a delay of 1.5.
// Without the field the delay is 0.
float WaitForSecondsDelay(ScriptingObjectPtr yielded)
{
    float seconds = 0.0f;
    if (ScriptingFieldPtr field = FirstFieldNamed(ScriptingObjectGetClass(yielded), "m_Seconds"))
        std::memcpy(&seconds, reinterpret_cast<const char*>(yielded) + ScriptingFieldGetOffset(field), sizeof(seconds));
    return seconds;
}

// Picks the wait by the class of the yielded object. The tests run in order and the first match
// wins, so an object that derives from WaitForSeconds and is also an enumerator is a timed wait,
// not a nested coroutine. A path that registers no wait lets the coroutine end when the step's
// references are gone.
void ProcessYield(Coroutine* coroutine, ScriptingObjectPtr yielded)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    const ScriptingCoreClasses* core = CoreClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(yielded);
    if (common != nullptr && ScriptingClassIsOrDerivesFrom(klass, common->waitForSeconds))
    {
        QueueContinuation(coroutine, WaitForSecondsDelay(yielded), kResumeAfterUpdate);
        return;
    }
    if (common != nullptr && ScriptingClassIsOrDerivesFrom(klass, common->waitForFixedUpdate))
    {
        QueueContinuation(coroutine, 0.0f, kDelayedCallFixedStep);
        return;
    }
    if (common != nullptr && ScriptingClassIsOrDerivesFrom(klass, common->waitForEndOfFrame))
    {
        QueueContinuation(coroutine, -1.0f, kDelayedCallEndOfFrame);
        return;
    }
    if (core != nullptr && ScriptingClassIsOrDerivesFrom(klass, core->iEnumerator))
    {
        // Taken before the nested start because that start already runs the nested coroutine's
        // first step. If it cannot start or throws in that step, the reference is dropped and this
        // coroutine is not resumed either.
        ++coroutine->refCount;
        Coroutine* nested = nullptr;
        if (coroutine->behaviour == nullptr ||
            !MonoBehaviourStartCoroutineManaged(*coroutine->behaviour, yielded, ScriptingMethodHandle{}, &nested))
        {
            Coroutine::Release(coroutine);
            return;
        }
        // The nested coroutine started and already finished, so there is nothing to wait for. With
        // a count of 2 on entry, the increment above made 3, the decrement brings it back to 2,
        // and QueueContinuation raises it to 3 again.
        if (nested == nullptr)
        {
            // The reference taken above becomes the continuation's.
            --coroutine->refCount;
            QueueContinuation(coroutine, 0.0f, kResumeAfterUpdate);
            return;
        }
        // The link holds a reference on the waiting coroutine only; the nested one lives by its
        // own waits. When the nested one finishes, Run follows waiter to resume this one.
        nested->waiter = coroutine;
        coroutine->waitingFor = nested;
        return;
    }
    if (common != nullptr && ScriptingClassIsOrDerivesFrom(klass, common->coroutine))
    {
        Coroutine* awaited = CoroutineFromManaged(yielded);
        // A finished record can still be named by its managed object. The step then continues at
        // once, inside the current call and not in a later frame.
        if (awaited == nullptr || awaited->finished)
        {
            Coroutine::ContinueCoroutine(coroutine->behaviour, coroutine);
            return;
        }
        // A record has room for one waiter. No reference is taken for the second, so nothing
        // resumes it and it ends with the references of the current step.
        if (awaited->waiter != nullptr)
        {
            Report("Another coroutine is already waiting for this coroutine!\n"
                   "Currently only one coroutine can wait for another coroutine!",
                   kLogModeLog, ContextOf(*coroutine));
            return;
        }
        ++coroutine->refCount;
        awaited->waiter = coroutine;
        coroutine->waitingFor = awaited;
        return;
    }
    if (common != nullptr && ScriptingClassIsOrDerivesFrom(klass, common->asyncOperation))
    {
        // A managed operation with no native one behind it falls through to the tests below and,
        // if none matches, waits like a null yield.
        if (AsyncOperation* operation = NativeOperation(yielded))
        {
            WaitForOperation(coroutine, operation);
            return;
        }
    }
    // Without a download behind the managed WWW the coroutine ends silently.
    if (common != nullptr && common->wWW != nullptr && ScriptingClassIsOrDerivesFrom(klass, common->wWW))
    {
        // Taken first because the download function receives ReleaseCleanup to give it back. When
        // the function refuses or cannot be called, it is released here instead.
        ++coroutine->refCount;
        if (g_DownloadWait == nullptr || coroutine->behaviour == nullptr ||
            !g_DownloadWait(yielded, &ContinueFromDownload, coroutine->behaviour, coroutine, &ReleaseCleanup))
            Coroutine::Release(coroutine);
        return;
    }
    // Any other object, such as a boxed number, waits just like null.
    QueueContinuation(coroutine, 0.0f, kResumeAfterUpdate);
}

// Runs after MoveNext reported another element. An exception from Current registers no wait, so
// the coroutine ends there.
void ProcessCurrent(Coroutine* coroutine)
{
    ScriptingInvocation current(coroutine->enumerator, coroutine->currentMethod);
    current.contextInstanceID = ContextOf(*coroutine);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr yielded = current.Invoke(&exception);
    if (exception != nullptr)
        return;
    if (yielded != nullptr)
        ProcessYield(coroutine, yielded);
    else
        QueueContinuation(coroutine, 0.0f, kResumeAfterUpdate);
}

void Free(Coroutine* coroutine)
{
    delete coroutine;
}

// One record of a stop: unlinked, ownerless, and its wait for another coroutine dropped.
void StopRecord(Coroutine* coroutine)
{
    Unlink(coroutine);
    coroutine->behaviour = nullptr;
    if (Coroutine* awaited = coroutine->waitingFor)
    {
        awaited->waiter = nullptr;
        coroutine->waitingFor = nullptr;
        Coroutine::Release(coroutine);
    }
    else if (coroutine->asyncOperation != nullptr)
    {
        // The completion would find no behaviour; its reference is given back now instead.
        DetachOperation(coroutine);
        Coroutine::Release(coroutine);
    }
}

// The oldest listed record the predicate accepts, or null.
template <typename Predicate>
Coroutine* OldestWhere(MonoBehaviour& behaviour, Predicate accepts)
{
    MonoBehaviour::CoroutineListHead& head = behaviour.GetHostState().coroutines;
    // Walking the previous links from the head visits the oldest record first, because new ones
    // are linked in behind the head.
    for (MonoBehaviour::CoroutineLink* link = head.previous; link != &head; link = link->previous)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(link);
        if (accepts(*coroutine))
            return coroutine;
    }
    return nullptr;
}

// A coroutine started from an enumerator has no start method and so never matches a name.
bool StartMethodNamed(const Coroutine& coroutine, const char* name)
{
    return !coroutine.startMethod.IsNull() && std::strcmp(ScriptingMethodGetName(coroutine.startMethod), name) == 0;
}

bool CoroutineNameEquals(void* record, void* name)
{
    return StartMethodNamed(*static_cast<Coroutine*>(record), static_cast<const char*>(name));
}

// Compares object identity, so only the very enumerator the coroutine was started with matches.
// Release clears the field, so an ended record matches no live enumerator.
bool CoroutineEnumeratorEquals(void* record, void* enumerator)
{
    return static_cast<Coroutine*>(record)->enumerator == static_cast<ScriptingObjectPtr>(enumerator);
}

bool CoroutinePointerEquals(void* record, void* other)
{
    return record == other;
}

// Names ContinueCoroutine as the function to cancel, to leave the behaviour's other delayed calls
// alone. Cancelling can drop a record's last reference through ReleaseCleanup, and Release then
// unlinks it, so callers must look at the list only afterwards.
void CancelContinuations(MonoBehaviour& behaviour, DelayedCallMatch match, void* matchData)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCalls(behaviour.GetInstanceID(), &Coroutine::ContinueCoroutine, match, matchData);
}

// The m_Ptr field holds the record's address; WrapRecord writes it and CoroutineFromManaged reads
// it.
ScriptingFieldPtr RecordField(ScriptingClassPtr klass)
{
    return FirstFieldNamed(klass, "m_Ptr");
}

ScriptingObjectPtr WrapRecord(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingFieldPtr field = common != nullptr ? RecordField(common->coroutine) : nullptr;
    ScriptingObjectPtr managed = field != nullptr ? ScriptingObjectNew(common->coroutine) : nullptr;
    if (managed == nullptr)
        return nullptr;
    // Set only once the managed object exists. From here on the last Release leaves the memory to
    // CleanupCoroutine, so setting it after a failed allocation would mean that nobody frees the
    // record.
    coroutine->hasManagedObject = 1;
    std::memcpy(reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), &coroutine, sizeof(coroutine));
    return managed;
}

// A behaviour without a game object counts as inactive, so the public starts refuse it as well.
bool IsOnInactiveObject(const MonoBehaviour& behaviour)
{
    const GameObject* owner = behaviour.GetGameObjectPtr();
    return owner == nullptr || !owner->IsActive();
}
} // namespace

void SetCoroutineDownloadWaitFunction(CoroutineDownloadWaitFunction function)
{
    g_DownloadWait = function;
}

// One step: MoveNext, then either the wait for the yielded object or the hand-over to the waiter.
// The extra reference keeps the record valid while script code runs, since that code may stop this
// very coroutine.
bool Coroutine::Run(Coroutine* coroutine, bool* exceptionRaised)
{
    ++coroutine->refCount;
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    uint8_t moved = 0;
    ScriptingExceptionPtr exception = nullptr;
    if (common != nullptr)
    {
        ScriptingInvocation moveNext(common->setupCoroutineInvokeMoveNext);
        // The helper method takes the enumerator and writes MoveNext's result through the address
        // of moved. If it cannot be called, moved stays 0 and the enumerator counts as finished.
        moveNext.AddObject(coroutine->enumerator);
        moveNext.AddPointer(&moved);
        moveNext.contextInstanceID = ContextOf(*coroutine);
        moveNext.Invoke(&exception);
    }
    // A count of 1 means that only the reference taken above is left, so the Release below ends
    // the record and it must not be read again. During a first step the starter's own reference
    // keeps the count at 2 or more, so this is not reached then.
    const bool stoppedDuringStep = coroutine->refCount == 1;
    Release(coroutine);
    if (stoppedDuringStep)
        return false;
    if (exceptionRaised != nullptr)
        *exceptionRaised = exception != nullptr;
    // After an exception the waiter is not resumed. It is let go when this record's last reference
    // is released.
    if (exception != nullptr)
        return true;
    if (moved == 0)
    {
        // The waiter's next step runs inside this call, so a chain of nested coroutines unwinds
        // recursively. Both links are cleared first, because that step may set up a new wait. The
        // finished flag must be set before Run, so that a waiter yielding this same coroutine
        // again continues instead of waiting forever. The final Release returns the reference the
        // wait had taken.
        if (Coroutine* waiter = coroutine->waiter)
        {
            waiter->waitingFor = nullptr;
            coroutine->waiter = nullptr;
            if (waiter->behaviour != nullptr)
            {
                coroutine->finished = true;
                Run(waiter);
            }
            Release(waiter);
        }
    }
    else if (coroutine->behaviour != nullptr)
    {
        ProcessCurrent(coroutine);
    }
    return true;
}

void Coroutine::Release(Coroutine* coroutine)
{
    std::lock_guard<std::recursive_mutex> guard(RecordLock());
    if (--coroutine->refCount > 0)
        return;
    // Set even when the enumerator did not run to its end, because a managed object may still name
    // this record and a later yield on it must not wait.
    coroutine->finished = true;
    // A waiter still present here was not resumed by Run, because this coroutine threw, was
    // stopped or lost its wait. It loses its wait's reference without another step, and so usually
    // ends too.
    if (Coroutine* waiter = coroutine->waiter)
    {
        coroutine->waiter = nullptr;
        waiter->waitingFor = nullptr;
        Release(waiter);
    }
    // Only the back link is cleared, so that the awaited coroutine does not later run a freed
    // record. No reference is returned, as this record's count is already zero.
    if (Coroutine* awaited = coroutine->waitingFor)
    {
        awaited->waiter = nullptr;
        coroutine->waitingFor = nullptr;
    }
    Unlink(coroutine);
    DetachOperation(coroutine);
    // The enumerator may be collected once its handle is freed, so the raw pointer is cleared
    // along with it.
    ScriptingGCHandleFree(coroutine->enumeratorHandle);
    coroutine->enumeratorHandle = kScriptingGCHandleInvalid;
    coroutine->enumerator = nullptr;
    // With a managed object still pointing here, the ended record stays allocated until
    // CleanupCoroutine.
    if (coroutine->hasManagedObject == 0)
        Free(coroutine);
}

void Coroutine::CleanupCoroutine(Coroutine* coroutine)
{
    std::lock_guard<std::recursive_mutex> guard(RecordLock());
    if (coroutine == nullptr || coroutine->hasManagedObject == 0)
        return;
    // The coroutine is still running: clearing the flag passes the duty to free the record to the
    // last Release. Otherwise the count reached zero earlier and the record was kept only for the
    // managed object.
    if (coroutine->refCount > 0)
    {
        coroutine->hasManagedObject = 0;
        return;
    }
    if (coroutine->IsInList())
    {
        ReportLogMessage("coroutine->IsInList()", 0, kSourceFile, 0, kLogModeError, 0, 0, 0);
        Unlink(coroutine);
    }
    Free(coroutine);
}

int32_t Coroutine::ContinueCoroutine(Object* object, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    // A stopped record has a null behaviour. Without the separate null test, a null object would
    // equal it and the stopped coroutine would step again.
    if (object != nullptr && coroutine->behaviour == object)
        Run(coroutine);
    else
        Report("Coroutine continue failure", kLogModeError, 0);
    return 1;
}

bool MonoBehaviourStartCoroutineManaged(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                                        ScriptingMethodHandle startMethod, Coroutine** record)
{
    if (record != nullptr)
        *record = nullptr;
    const ScriptingCoreClasses* core = CoreClasses();
    ScriptingMethodHandle moveNext;
    ScriptingMethodHandle current;
    if (enumerator != nullptr && core != nullptr)
    {
        moveNext = ScriptingObjectGetVirtualMethod(enumerator, core->iEnumeratorMoveNext);
        current = ScriptingObjectGetVirtualMethod(enumerator, core->iEnumeratorGetCurrent);
    }
    // A null enumerator ends up here too, since its methods were not looked up. Nothing has been
    // allocated or linked yet.
    if (moveNext.IsNull() || current.IsNull())
    {
        if (startMethod.IsNull())
            Report("Coroutine couldn't be started!", kLogModeLog, behaviour.GetInstanceID());
        else
            Report(core::string("Coroutine '") + ScriptingMethodGetName(startMethod) + "' couldn't be started!",
                   kLogModeLog, behaviour.GetInstanceID());
        return false;
    }
    Coroutine* coroutine = new Coroutine;
    coroutine->enumerator = enumerator;
    // The record lives in native memory, where the collector does not see its pointer. The pinned
    // handle keeps the enumerator alive and at the same address for as long as the raw pointer is
    // used.
    coroutine->enumeratorHandle = ScriptingGCHandleNewPinned(enumerator);
    coroutine->startMethod = startMethod;
    coroutine->moveNextMethod = moveNext;
    coroutine->currentMethod = current;
    coroutine->behaviour = &behaviour;
    // Linked before the first step, so that script code running in that step can already find and
    // stop the coroutine.
    LinkAfterHead(behaviour, coroutine);

    bool exceptionRaised = false;
    Coroutine::Run(coroutine, &exceptionRaised);
    // The starter's reference keeps the record readable after Run. With one queued wait the count
    // goes 1 at creation, 2 in Run, 3 with the wait, 2 after Run and 1 after the Release here. If
    // no wait was registered it is 1 at this point, and the Release below ends the record.
    if (coroutine->refCount > 1)
    {
        Coroutine::Release(coroutine);
        if (record != nullptr)
            *record = coroutine;
        return true;
    }
    Coroutine::Release(coroutine);
    return !exceptionRaised;
}

Coroutine* MonoBehaviourStartCoroutineIfEnumerator(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                                   ScriptingObjectPtr result)
{
    // Null does not mean failure: the method may be an ordinary one that has simply been called,
    // or its coroutine may have finished in the first step.
    const ScriptingCoreClasses* core = CoreClasses();
    if (result == nullptr || core == nullptr || !ScriptingMethodReturnsEnumerator(method, core->iEnumerator))
        return nullptr;
    Coroutine* record = nullptr;
    MonoBehaviourStartCoroutineManaged(behaviour, result, method, &record);
    return record;
}

ScriptingObjectPtr MonoBehaviourStartCoroutineFromEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (IsOnInactiveObject(behaviour))
    {
        Report(core::string("Coroutine couldn't be started because the the game object '") + behaviour.GetName() +
                   "' is inactive!",
               kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    Coroutine* record = nullptr;
    MonoBehaviourStartCoroutineManaged(behaviour, enumerator, ScriptingMethodHandle{}, &record);
    return WrapRecord(record);
}

Coroutine* MonoBehaviourStartCoroutineByName(MonoBehaviour& behaviour, const char* methodName, ScriptingObjectPtr value,
                                             bool hasValue)
{
    // A null name becomes an empty one, so that the messages and the method lookup below can use
    // it.
    const char* name = methodName != nullptr ? methodName : "";
    if (IsOnInactiveObject(behaviour))
    {
        Report(core::string("Coroutine '") + name + "' couldn't be started because the the game object '" +
                   behaviour.GetName() + "' is inactive!",
               kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    const ScriptingMethodHandle method = MonoBehaviourFindMethod(behaviour, name);
    if (method.IsNull())
    {
        Report(core::string("Coroutine '") + name + "' couldn't be started!", kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingExceptionPtr exception = nullptr;
    // Calling a C# iterator method only creates its enumerator; the body first runs at the first
    // MoveNext. An exception caught here therefore comes from the call itself, while one from the
    // body shows up in Run.
    ScriptingObjectPtr result = MonoBehaviourCallMethodWithValue(behaviour, method, value, hasValue, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, behaviour.GetInstanceID());
        return nullptr;
    }
    return MonoBehaviourStartCoroutineIfEnumerator(behaviour, method, result);
}

ScriptingObjectPtr MonoBehaviourStartCoroutineByNameManaged(MonoBehaviour& behaviour, const char* methodName,
                                                            ScriptingObjectPtr value, bool hasValue)
{
    return WrapRecord(MonoBehaviourStartCoroutineByName(behaviour, methodName, value, hasValue));
}

void MonoBehaviourStopAllCoroutines(MonoBehaviour& behaviour)
{
    MonoBehaviour::CoroutineListHead& head = behaviour.GetHostState().coroutines;
    if (head.IsEmpty())
        return;
    // The null predicate applies to the behaviour's continuations as a whole. Records ended by
    // this are already unlinked when the loop starts.
    CancelContinuations(behaviour, nullptr, nullptr);
    // StopRecord unlinks its record before anything else, so each pass shortens the list. The head
    // is read afresh each time because a release can also end and unlink other records.
    while (!head.IsEmpty())
        StopRecord(static_cast<Coroutine*>(head.previous));
}

void MonoBehaviourStopCoroutineByName(MonoBehaviour& behaviour, const char* methodName)
{
    if (methodName == nullptr)
        return;
    CancelContinuations(behaviour, &CoroutineNameEquals, const_cast<char*>(methodName));
    // Searched after the cancellation, so that a record it ended is no longer found. At most one
    // of the remaining records with this name is stopped, the oldest.
    if (Coroutine* coroutine = OldestWhere(behaviour, [&](const Coroutine& c) { return StartMethodNamed(c, methodName); }))
        StopRecord(coroutine);
}

void MonoBehaviourStopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    // The same order as when stopping by name: queued continuations go first, then the oldest
    // record still listed for this enumerator.
    CancelContinuations(behaviour, &CoroutineEnumeratorEquals, enumerator);
    if (Coroutine* coroutine =
            OldestWhere(behaviour, [&](const Coroutine& c) { return c.enumerator == enumerator; }))
        StopRecord(coroutine);
}

void MonoBehaviourStopCoroutine(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // The managed object that named the record keeps it alive through the cancellation.
    CancelContinuations(behaviour, &CoroutinePointerEquals, coroutine);
    // The record may have been ended by the cancellation, have finished long ago or belong to
    // another behaviour; in each case it must be left alone.
    if (coroutine->IsInList() && coroutine->behaviour == &behaviour)
        StopRecord(coroutine);
}

// Takes no reference. The record may already be finished, as it stays allocated while the managed
// object names it, so callers check its state before waiting on it.
Coroutine* CoroutineFromManaged(ScriptingObjectPtr managed)
{
    if (managed == nullptr)
        return nullptr;
    ScriptingFieldPtr field = RecordField(ScriptingObjectGetClass(managed));
    if (field == nullptr)
        return nullptr;
    Coroutine* coroutine = nullptr;
    std::memcpy(&coroutine, reinterpret_cast<const char*>(managed) + ScriptingFieldGetOffset(field), sizeof(coroutine));
    return coroutine;
}
