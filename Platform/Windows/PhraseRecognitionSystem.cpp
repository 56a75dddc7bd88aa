/*
 * Keeps one continuous speech session in step with the phrase recognizers that scripts create and
 * start. Recognizers change a list and a running count, and the work on the session is done by
 * steps queued on m_Chain: start, compile, pause, resume and stop. The engine's callbacks post
 * events, whose handlers choose the next step from the current state and then advance the chain.
 * Each restart takes a new generation number, and handlers drop events carrying an older one. A
 * failure is reported to scripts and leaves the system failed until Restart or Shutdown clears the
 * session away.
 */
#include "Platform/Windows/PhraseRecognitionSystem.h"

#include "Platform/Windows/DictationRecognizer.h"
#include "Platform/Windows/PhraseRecognizer.h"
#include "Platform/Windows/WinRTLoader.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Player/PlayerLoop.h"

#include <vector>

namespace
{
// -1 unknown, else the answer.
std::atomic<int> s_Supported{-1};

constexpr int32_t kPlayerPaused = 2;
// What a compilation that did not complete, or a status that cannot be read, counts as.
constexpr int32_t kStatusUnreadable = 6;

// Carries the generation of the session that posted it, so a handler can tell an event of a
// replaced session from a current one.
struct SystemEventPayload
{
    uint32_t generation;
    int32_t value;
};

// Owns one reference to the result, taken in OnResultGenerated and given back by
// ReleaseResultPayload.
struct SystemResultPayload
{
    uint32_t generation;
    host::SpeechRecognitionResult* result;
};

void ReleaseResultPayload(const void* payload)
{
    const auto* event = static_cast<const SystemResultPayload*>(payload);
    if (event->result != nullptr)
        event->result->Release();
}

SpeechEventCleanupHandler s_ResultCleanupPhraseRecognitionSystem(kSpeechSystemResultEvent, &ReleaseResultPayload);

// The member pointer selects which script method to call. Without the scripting classes or that
// method the call is skipped, so the system also works with no script side present.
void InvokeSystemCallback(ScriptingMethodHandle CommonScriptingClasses::*method, int32_t value)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    if (classes == nullptr || (classes->*method).IsNull())
        return;
    ScriptingInvocation invocation(classes->*method);
    invocation.AddInt(value);
    invocation.Invoke();
}

// Fills the gap with the last element, so the order is not kept: removing b from a, b, c, d leaves
// a, d, c. An item that is not in the array changes nothing.
template <typename T>
void RemoveSwappingLast(dynamic_array<T*>& array, T* item)
{
    for (size_t i = 0; i < array.size(); ++i)
        if (array[i] == item)
        {
            array[i] = array[array.size() - 1];
            array.pop_back();
            return;
        }
}
} // namespace

// The engine's callbacks for one session generation; they only read what they are given and
// post events.
class RecognitionSystemCallbacks final : public host::SpeechCallbacks
{
public:
    RecognitionSystemCallbacks(PhraseRecognitionSystem& system, uint32_t generation)
        : m_System(system), m_Generation(generation)
    {
    }

    void OnActionCompleted(int32_t result) override { PostFinished(kSpeechSystemActionFinishedEvent, result); }
    void OnCompileCompleted(int32_t asyncStatus, int32_t compilationStatus) override
    {
        // The compilation status means something only if the operation completed. Otherwise 6 is
        // sent, which SpeechStatusToErrorCode turns into the unknown error.
        PostFinished(kSpeechSystemCompileFinishedEvent,
                     asyncStatus == host::kSpeechAsyncCompleted ? compilationStatus : kStatusUnreadable);
    }
    void OnSessionCompleted(int32_t status, int32_t readResult) override
    {
        // Posted directly and not through PostFinished, because a session may end by itself and
        // its end must not count as the completion of a running step.
        const SystemEventPayload payload{m_Generation, readResult < 0 ? kStatusUnreadable : status};
        PostSpeechEvent(kSpeechSystemSessionCompletedEvent, &payload, sizeof(payload), nullptr);
    }
    void OnResultGenerated(host::SpeechRecognitionResult* result) override
    {
        // Phrases heard while the player is paused are dropped on arrival, so they don't turn up
        // later when it goes on.
        if (GetPlayerPauseState() == kPlayerPaused || result == nullptr)
            return;
        // The event outlives this callback, so it needs a reference of its own.
        result->AddRef();
        const SystemResultPayload payload{m_Generation, result};
        PostSpeechEvent(kSpeechSystemResultEvent, &payload, sizeof(payload), &ReleaseResultPayload);
    }

private:
    void PostFinished(const PluginEventId& kind, int32_t value)
    {
        // Noted at once and not in the event's handler, because Shutdown unregisters the handlers
        // before it waits for the chain. A late callback of an older session must not mark a step
        // of the current one as completed.
        if (m_Generation == m_System.GetGeneration())
            m_System.m_Chain.SetCompletionSeen();
        const SystemEventPayload payload{m_Generation, value};
        PostSpeechEvent(kind, &payload, sizeof(payload), nullptr);
    }

    PhraseRecognitionSystem& m_System;
    uint32_t m_Generation;
};

bool IsSpeechRecognitionSupported()
{
    int known = s_Supported.load();
    if (known >= 0)
        return known != 0;
    bool supported = false;
    host::SpeechRecognizer* recognizer = nullptr;
    // Support is tested by making a recognizer and asking it for its second interface. Negative
    // results are failures. The answer is cached, so later calls make no recognizer.
    if (RoActivateInstance(kSpeechRecognizerClassName, &recognizer) >= 0 && recognizer != nullptr)
    {
        supported = recognizer->QueryRecognizer2() >= 0;
        recognizer->Release();
    }
    s_Supported.store(supported ? 1 : 0);
    return supported;
}

void ForgetSpeechRecognitionSupport()
{
    // Back to unknown, so the next question tests the engine again.
    s_Supported.store(-1);
}

int32_t SpeechStatusToErrorCode(int32_t status)
{
    // The error codes leave out some statuses, so the numbers shift: 4 stays 4, 7 becomes 6, 9
    // becomes 7 and 10 becomes 8. Statuses 5, 6 and 8 fall to the unknown error, though
    // OnSessionCompleted handles 5 and 8 before it would ask here.
    switch (status)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        return status;
    case 7:
        return 6;
    case 9:
        return 7;
    case 10:
        return 8;
    default:
        return kPhraseRecognitionUnknownError;
    }
}

// The event handlers are tied to their functions here but receive nothing until Restart registers
// them. The pointer given to m_Chain is the owner that each step casts back.
PhraseRecognitionSystem::PhraseRecognitionSystem()
    : m_PhraseRecognizers(kMemSpeech),
      m_DictationRecognizers(kMemSpeech),
      m_ActionFinishedHandler(kSpeechSystemActionFinishedEvent, &OnActionFinished),
      m_CompileFinishedHandler(kSpeechSystemCompileFinishedEvent, &OnCompileFinished),
      m_SessionCompletedHandler(kSpeechSystemSessionCompletedEvent, &OnSessionCompleted),
      m_ResultHandler(kSpeechSystemResultEvent, &OnResult, &s_ResultCleanupPhraseRecognitionSystem),
      m_Chain(this)
{
}

PhraseRecognitionSystem& GetPhraseRecognitionSystem()
{
    // Made on first use and not deleted at exit, so no destructor runs while other parts shut
    // down.
    static PhraseRecognitionSystem* system = NIMBO_NEW(PhraseRecognitionSystem, kMemSpeech);
    return *system;
}

void PhraseRecognitionSystem::SetStatus(int32_t status)
{
    // Stored before scripts are told, so a callback that reads the status sees the new value. The
    // event is raised even if the status stays the same.
    m_Status = status;
    InvokeSystemCallback(&CommonScriptingClasses::phraseRecognitionSystemInvokeStatusChangedEvent, status);
}

void PhraseRecognitionSystem::ReportError(int32_t code)
{
    // The error goes out before the status changes, so scripts hear the reason first and then that
    // the system failed.
    InvokeSystemCallback(&CommonScriptingClasses::phraseRecognitionSystemInvokeErrorEvent, code);
    SetStatus(kPhraseRecognitionSystemFailed);
}

void PhraseRecognitionSystem::ReleaseSession()
{
    // Gives back references and nothing more: handlers added to the session are removed in
    // Shutdown. The pointers are cleared, so a second call does nothing.
    if (m_Callbacks != nullptr)
        m_Callbacks->Release();
    if (m_Session != nullptr)
        m_Session->Release();
    if (m_Recognizer != nullptr)
        m_Recognizer->Release();
    m_Callbacks = nullptr;
    m_Session = nullptr;
    m_Recognizer = nullptr;
}

void PhraseRecognitionSystem::Restart()
{
    if (m_Status == kPhraseRecognitionSystemRunning)
        return;
    if (!IsSpeechRecognitionSupported())
        RaiseEngineException("%s", kSpeechNotSupportedMessage);
    for (DictationRecognizer* dictation : m_DictationRecognizers)
        if (dictation->GetStatus() == DictationRecognizer::kStatusRunning)
            RaiseEngineException("Cannot start speech recognition system while a dictation recognition session is in progress!");
    // A failed session may still have handlers, tokens and an open chain, which must be cleared
    // away before a new session takes its place.
    if (m_Status == kPhraseRecognitionSystemFailed)
        Shutdown();

    // Built in locals and stored only when each call has succeeded, so a half-made recognizer
    // never reaches the members.
    host::SpeechRecognizer* recognizer = nullptr;
    host::SpeechSession* session = nullptr;
    if (RoActivateInstance(kSpeechRecognizerClassName, &recognizer) < 0 || recognizer == nullptr ||
        recognizer->QueryRecognizer2() < 0 || recognizer->GetContinuousSession(&session) < 0 || session == nullptr)
    {
        if (recognizer != nullptr)
            recognizer->Release();
        ReportError(kPhraseRecognitionUnknownError);
        return;
    }
    ReleaseSession();
    m_Recognizer = recognizer;
    m_Session = session;

    // fetch_add returns the old number, so 4 gives generation 5. From here on, events of earlier
    // sessions are ignored.
    const uint32_t generation = m_Generation.fetch_add(1) + 1;
    m_Callbacks = host::NewSpeechObject<RecognitionSystemCallbacks>(*this, generation);
    m_Chain.Open();

    if (m_Session->AddCompleted(m_Callbacks, &m_CompletedToken) < 0)
    {
        ReportError(kPhraseRecognitionUnknownError);
        return;
    }
    if (m_Session->AddResultGenerated(m_Callbacks, &m_ResultToken) < 0)
    {
        // Undoes the first registration when the second fails. The zero token tells Shutdown that
        // there is nothing to remove.
        m_Session->RemoveCompleted(m_CompletedToken);
        m_CompletedToken = 0;
        ReportError(kPhraseRecognitionUnknownError);
        return;
    }
    // Recognizers added while the system was not running queued no compilation, so the flag makes
    // up for it in the new session.
    m_ConstraintsChanged = !m_PhraseRecognizers.empty();
    m_ActionFinishedHandler.Register(this);
    m_CompileFinishedHandler.Register(this);
    m_SessionCompletedHandler.Register(this);
    m_ResultHandler.Register(this);

    // Must come before the placeholder is made, since added and started recognizers queue steps
    // only while the status is running.
    SetStatus(kPhraseRecognitionSystemRunning);
    // The new session has not been started yet, so the first step has to be a start and not a
    // resume.
    m_SessionStopped = true;

    core::string error;
    m_Placeholder = PhraseRecognizer::CreateFromKeywordList(nullptr, {kPlaceholderKeyword}, 0, error);
    if (m_Placeholder == nullptr)
    {
        ReportError(kPhraseRecognitionUnknownError);
        return;
    }
    m_Placeholder->Start();
}

void PhraseRecognitionSystem::Shutdown()
{
    // The handlers go first, so that an event still under way can't queue new steps during the
    // teardown.
    m_ActionFinishedHandler.Unregister();
    m_CompileFinishedHandler.Unregister();
    m_SessionCompletedHandler.Unregister();
    m_ResultHandler.Unregister();
    if (m_Session != nullptr)
    {
        // A zero token means that the handler was not added, as after a registration that failed
        // in Restart.
        if (m_ResultToken != 0)
            m_Session->RemoveResultGenerated(m_ResultToken);
        if (m_CompletedToken != 0)
            m_Session->RemoveCompleted(m_CompletedToken);
        m_ResultToken = 0;
        m_CompletedToken = 0;
        m_Chain.CloseAndWait();
        // The session may still be listening once the chain is idle. The chain is opened again
        // just for StopStep and closed behind it, so nothing else can slip in.
        if (!m_SessionStopped)
        {
            m_Chain.SetClosed(false);
            m_Chain.Enqueue(&StopStep);
            m_Chain.Advance(true);
            m_Chain.SetClosed(true);
            m_Chain.Advance(false);
            m_SessionStopped = true;
        }
    }
    else
        m_Chain.CloseAndWait();
    ReleaseSession();
    SetStatus(kPhraseRecognitionSystemStopped);
    // Comes after the status is stopped, so RemovePhraseRecognizer and OnPhraseRecognizerStopped
    // queue nothing on the closed chain.
    if (PhraseRecognizer* placeholder = m_Placeholder)
        placeholder->Destroy();
}

void PhraseRecognitionSystem::QueueAfterConstraintChange()
{
    if (m_Status != kPhraseRecognitionSystemRunning)
        return;
    // Set even if a step is running: the handler of that step finds the flag and queues what is
    // needed, so a second step here would be too many.
    m_ConstraintsChanged = true;
    if (m_Chain.IsStepRunning())
        return;
    // An idle or stopped session can be compiled at once, while a listening one has to be paused
    // first. With two active recognizers the path is PauseStep, CompileStep, ResumeStep.
    if (m_RunningCount <= 0 || m_SessionStopped)
        m_Chain.Enqueue(&CompileStep);
    else
        m_Chain.Enqueue(&PauseStep);
}

void PhraseRecognitionSystem::AddPhraseRecognizer(PhraseRecognizer* record)
{
    m_PhraseRecognizers.push_back(record);
    QueueAfterConstraintChange();
}

void PhraseRecognitionSystem::RemovePhraseRecognizer(PhraseRecognizer* record)
{
    RemoveSwappingLast(m_PhraseRecognizers, record);
    // Forgotten here as well, so Shutdown does not destroy a placeholder that has already been
    // removed.
    if (m_Placeholder == record)
        m_Placeholder = nullptr;
    QueueAfterConstraintChange();
}

void PhraseRecognitionSystem::OnPhraseRecognizerStarted()
{
    // Only a stopped system is restarted by this. A failed one stays failed until Restart is
    // called for it.
    if (m_Status == kPhraseRecognitionSystemStopped)
        Restart();
    ++m_RunningCount;
    // Just the first active recognizer has to wake the session, as later ones find it listening.
    // If a step is running, its handler reads the count when it finishes.
    if (m_Status == kPhraseRecognitionSystemRunning && !m_Chain.IsStepRunning() && m_RunningCount == 1)
        m_Chain.Enqueue(m_SessionStopped ? &StartStep : &ResumeStep);
}

void PhraseRecognitionSystem::OnPhraseRecognizerStopped()
{
    --m_RunningCount;
    // The mirror of starting: the last active recognizer stops the session, unless a running step
    // will see the count of zero by itself.
    if (m_Status == kPhraseRecognitionSystemRunning && !m_Chain.IsStepRunning() && m_RunningCount == 0 &&
        !m_SessionStopped)
        m_Chain.Enqueue(&StopStep);
}

void PhraseRecognitionSystem::AddDictationRecognizer(DictationRecognizer* recognizer)
{
    m_DictationRecognizers.push_back(recognizer);
}

void PhraseRecognitionSystem::RemoveDictationRecognizer(DictationRecognizer* recognizer)
{
    RemoveSwappingLast(m_DictationRecognizers, recognizer);
}

void PhraseRecognitionSystem::FailStep()
{
    ReportError(kPhraseRecognitionUnknownError);
    // A step that could not be launched gets no completion event, so the chain has to be advanced
    // here or it would wait for good.
    m_Chain.Advance(true);
}

void PhraseRecognitionSystem::StartStep(void* owner, intptr_t)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    // The state may have changed since the step was queued. A step with nothing to do advances the
    // chain itself, otherwise OnActionFinished does so once the engine has answered.
    if (system.m_Status != kPhraseRecognitionSystemRunning || system.m_Session == nullptr)
        return system.m_Chain.Advance(true);
    if (system.m_Session->StartAsync(system.m_Callbacks) < 0)
        system.FailStep();
}

void PhraseRecognitionSystem::CompileStep(void* owner, intptr_t)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    if (system.m_Status != kPhraseRecognitionSystemRunning || system.m_Recognizer == nullptr)
        return system.m_Chain.Advance(true);
    host::SpeechRecognizer* recognizer = system.m_Recognizer;
    // The list is rebuilt as a whole, so added and removed recognizers need no separate treatment.
    if (recognizer->ClearConstraints() < 0)
        return system.FailStep();
    for (PhraseRecognizer* record : system.m_PhraseRecognizers)
        if (recognizer->AppendConstraint(record->constraint) < 0)
            return system.FailStep();
    // Cleared before the compilation starts: a recognizer added meanwhile sets it again, and
    // OnCompileFinished then compiles once more.
    system.m_ConstraintsChanged = false;
    if (recognizer->CompileConstraintsAsync(system.m_Callbacks) < 0)
        system.FailStep();
}

void PhraseRecognitionSystem::StopStep(void* owner, intptr_t)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    // The status is not looked at, unlike in the other steps, so that Shutdown can also stop the
    // session of a failed system.
    if (system.m_Session == nullptr)
        return system.m_Chain.Advance(true);
    if (system.m_Session->StopAsync(system.m_Callbacks) < 0)
        system.FailStep();
}

void PhraseRecognitionSystem::PauseStep(void* owner, intptr_t)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    if (system.m_Status != kPhraseRecognitionSystemRunning || system.m_SessionStopped || system.m_Session == nullptr)
        return system.m_Chain.Advance(true);
    if (system.m_Session->PauseAsync(system.m_Callbacks) < 0)
        system.FailStep();
}

void PhraseRecognitionSystem::ResumeStep(void* owner, intptr_t)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    // Resuming is a direct call with no completion event, so this step advances the chain itself,
    // whether it worked or not.
    if (system.m_Status == kPhraseRecognitionSystemRunning && system.m_Session != nullptr &&
        system.m_Session->Resume() < 0)
        system.ReportError(kPhraseRecognitionUnknownError);
    system.m_Chain.Advance(true);
}

void PhraseRecognitionSystem::OnActionFinished(void* owner, const void* payload)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    const auto& event = *static_cast<const SystemEventPayload*>(payload);
    // Returns without advancing, because the finished step belonged to an earlier session and not
    // to what the chain runs now.
    if (event.generation != system.GetGeneration())
        return;
    if (event.value < 0)
    {
        if (system.m_Status != kPhraseRecognitionSystemFailed)
            system.ReportError(kPhraseRecognitionUnknownError);
    }
    else
    {
        // The event doesn't say which action finished, so the running step tells it. What follows
        // depends on the flags and the count as they are now, not as they were when the step was
        // queued.
        const SpeechStepFunction step = system.m_Chain.GetRunningStep();
        if (step == &StartStep)
        {
            system.m_SessionStopped = false;
            // Recognizers changed during the start. The session has to be quiet before it is
            // compiled: it is paused if it is still wanted, else stopped.
            if (system.m_ConstraintsChanged)
                system.m_Chain.Enqueue(system.m_RunningCount != 0 ? &PauseStep : &StopStep);
        }
        else if (step == &PauseStep)
        {
            // A pending change goes first. Without one, the session is stopped if nobody listens
            // any more, or simply goes on.
            if (system.m_ConstraintsChanged)
                system.m_Chain.Enqueue(&CompileStep);
            else if (system.m_RunningCount <= 0)
                system.m_Chain.Enqueue(&StopStep);
            else
                system.m_Chain.Enqueue(system.m_SessionStopped ? &StartStep : &ResumeStep);
        }
        else if (step == &StopStep)
        {
            system.m_SessionStopped = true;
            if (system.m_ConstraintsChanged)
                system.m_Chain.Enqueue(&CompileStep);
            else if (system.m_RunningCount > 0)
                system.m_Chain.Enqueue(&StartStep);
        }
    }
    // Runs after the next step was queued, and after a failure too, so a failed action doesn't
    // block the chain.
    system.m_Chain.Advance(true);
}

void PhraseRecognitionSystem::OnCompileFinished(void* owner, const void* payload)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    const auto& event = *static_cast<const SystemEventPayload*>(payload);
    if (event.generation != system.GetGeneration())
        return;
    if (system.m_Status != kPhraseRecognitionSystemFailed)
    {
        // A status of 7, for example, reaches scripts as error 6 and the system becomes failed.
        // With 0, a change made during the compilation is compiled before listening goes on.
        if (event.value != 0)
            system.ReportError(SpeechStatusToErrorCode(event.value));
        else if (system.m_ConstraintsChanged)
            system.m_Chain.Enqueue(&CompileStep);
        else if (system.m_RunningCount > 0)
            system.m_Chain.Enqueue(system.m_SessionStopped ? &StartStep : &ResumeStep);
        else if (!system.m_SessionStopped)
            system.m_Chain.Enqueue(&StopStep);
    }
    system.m_Chain.Advance(true);
}

void PhraseRecognitionSystem::OnSessionCompleted(void* owner, const void* payload)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    const auto& event = *static_cast<const SystemEventPayload*>(payload);
    if (event.generation != system.GetGeneration() || system.m_Status == kPhraseRecognitionSystemFailed)
        return;
    const int32_t status = event.value;
    // Success, user cancel and the pause limit end a session that simply goes on.
    if (status == 0 || status == 5 || status == 8)
    {
        // While a step is running, its handler decides how to continue, so the end is just
        // recorded. With an idle chain and active recognizers, the session is started again at
        // once.
        if (system.m_Chain.IsStepRunning() || system.m_RunningCount <= 0)
            system.m_SessionStopped = true;
        else
            system.m_Chain.Enqueue(&StartStep);
        return;
    }
    // Set before the error is reported, so a later Shutdown doesn't try to stop a session that has
    // already ended.
    system.m_SessionStopped = true;
    system.ReportError(SpeechStatusToErrorCode(status));
}

void PhraseRecognitionSystem::OnResult(void* owner, const void* payload)
{
    auto& system = *static_cast<PhraseRecognitionSystem*>(owner);
    const auto& event = *static_cast<const SystemResultPayload*>(payload);
    if (event.generation != system.GetGeneration())
        return;
    // Gives back no reference itself: that is left to the cleanup handed to m_ResultHandler in the
    // constructor.
    DispatchPhraseResult(event.result);
}
