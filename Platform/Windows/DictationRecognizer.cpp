/*
 * Runs speech dictation for a script object on top of the asynchronous Windows speech engine.
 * Construct activates the engine objects, registers one callbacks object with them and queues the
 * constraint compile; Start and Stop queue further steps on the same chain. Engine callbacks
 * arrive on engine threads and post payloads as events; the main-thread handlers then update
 * m_Status, advance the chain and call the script object. The recognizer and its callbacks hold
 * references to each other, so Destroy, or Create after a failed construction, has to break that
 * cycle before the memory can be freed.
 */
#include "Platform/Windows/DictationRecognizer.h"

#include "Platform/Windows/PhraseRecognitionSystem.h"
#include "Platform/Windows/WinRTLoader.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <cstdarg>
#include <cstring>
#include <new>

namespace
{
// The engine counts time in 100 ns ticks, so 5 seconds are 50000000 of them. The conversions use
// double because a float holds whole numbers exactly only up to 16777216, about 1.7 seconds of
// ticks.
constexpr double kTicksPerSecond = 10000000.0;

// Payloads; each starts with the recognizer its handler compares with its owner.
struct TextPayload
{
    DictationRecognizer* recognizer;
    char16_t* text; // label "Speech", freed by the kind's cleanup
    // 0 for a hypothesis, whose handler does not read it.
    int32_t confidence;
};

struct ValuePayload
{
    DictationRecognizer* recognizer;
    // The session status, the compile outcome as 1 or 0, or a kSpeechAsync value, depending on the
    // event kind.
    int32_t value;
};

struct ErrorPayload
{
    DictationRecognizer* recognizer;
    char* message; // label "Speech", freed by the kind's cleanup
    // Negative for an engine failure, 0 when the report has no result code.
    int32_t result;
};

struct DestroyPayload
{
    DictationRecognizer* recognizer;
    uint32_t pinnedHandle;
};

// Copies the terminator too, because the payload carries no length and ManagedText passes on a
// bare pointer: "yes" takes 4 units, 8 bytes. Empty text still allocates one unit.
char16_t* CopyText(const std::u16string& text)
{
    auto* copy = static_cast<char16_t*>(NIMBO_MALLOC(kMemSpeech, (text.size() + 1) * sizeof(char16_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

void FreeTextPayload(const void* payload)
{
    NIMBO_FREE(kMemSpeech, static_cast<const TextPayload*>(payload)->text);
}

void FreeErrorPayload(const void* payload)
{
    NIMBO_FREE(kMemSpeech, static_cast<const ErrorPayload*>(payload)->message);
}

void FreeDestroyPayload(const void* payload)
{
    ScriptingGCHandleFree(static_cast<const DestroyPayload*>(payload)->pinnedHandle);
}

// Makes no owner check, unlike the recognizer's handlers: one handler serves the whole process and
// the payload names the recognizer to destroy.
void DestroyOnMainThread(void*, const void* payload)
{
    static_cast<const DestroyPayload*>(payload)->recognizer->Destroy();
}

// The kinds that carry a ValuePayload have no cleanup, as that payload owns no memory. Statics of
// one file are constructed in order, so s_DestroyCleanup exists when s_DestroyHandler is built
// with its address.
SpeechEventCleanupHandler s_ResultCleanup(kDictationResultEvent, &FreeTextPayload);
SpeechEventCleanupHandler s_HypothesisCleanup(kDictationHypothesisEvent, &FreeTextPayload);
SpeechEventCleanupHandler s_ErrorCleanup(kDictationErrorEvent, &FreeErrorPayload);
SpeechEventCleanupHandler s_DestroyCleanup(kDictationDestroyEvent, &FreeDestroyPayload);
// The process-wide handler; it names itself as its owner once registered.
SpeechEventHandler s_DestroyHandler(kDictationDestroyEvent, &DestroyOnMainThread, &s_DestroyCleanup);

// The cast makes %X print the bit pattern of a negative code: -1 gives 0xFFFFFFFF.
core::string Failure(const char* format, int32_t result)
{
    return Format(format, static_cast<unsigned>(result));
}

// The message is copied because the event is handled later, when a caller's text, such as the
// formatted string in ReportDictationFailure, may be gone.
void PostError(DictationRecognizer* recognizer, const char* message, int32_t result)
{
    const size_t length = std::strlen(message);
    auto* copy = static_cast<char*>(NIMBO_MALLOC(kMemSpeech, length + 1));
    std::memcpy(copy, message, length + 1);
    const ErrorPayload payload{recognizer, copy, result};
    PostSpeechEvent(kDictationErrorEvent, &payload, sizeof(payload), &FreeErrorPayload);
}

ScriptingStringPtr ManagedText(const char16_t* text)
{
    return ScriptingStringFromUTF16(reinterpret_cast<const uint16_t*>(text));
}
} // namespace

// The engine's view of one recognizer; its methods run on engine threads and only read what
// they are given, mark completions seen and post events.
class DictationCallbacks final : public host::SpeechCallbacks
{
public:
    // Taken here and given back in the destructor, so a late engine callback still finds the
    // recognizer in memory after Destroy has dropped its own reference.
    explicit DictationCallbacks(DictationRecognizer* owner) : m_Owner(owner) { m_Owner->AddRef(); }
    ~DictationCallbacks() override { m_Owner->Release(); }

    // Both reads come before CopyText, so the early returns have nothing to free. A failed read
    // drops the result and posts an error in its place.
    void OnResultGenerated(host::SpeechRecognitionResult* result) override
    {
        if (result == nullptr)
            return;
        std::u16string text;
        int32_t hr = result->GetText(&text);
        if (hr < 0)
        {
            ReportDictationFailure(m_Owner, hr, "ERROR:  unexpected error retrieving result text!");
            return;
        }
        int32_t confidence = 0;
        if ((hr = result->GetConfidence(&confidence)) < 0)
        {
            ReportDictationFailure(m_Owner, hr, "ERROR:  unexpected error retrieving result confidence!");
            return;
        }
        const TextPayload payload{m_Owner, CopyText(text), confidence};
        PostSpeechEvent(kDictationResultEvent, &payload, sizeof(payload), &FreeTextPayload);
    }

    void OnHypothesisGenerated(const std::u16string& text) override
    {
        const TextPayload payload{m_Owner, CopyText(text), 0};
        PostSpeechEvent(kDictationHypothesisEvent, &payload, sizeof(payload), &FreeTextPayload);
    }

    // A negative readResult means the status could not be read; it is then ignored and the main
    // thread gets an error event instead of a completed one.
    void OnSessionCompleted(int32_t status, int32_t readResult) override
    {
        if (readResult < 0)
        {
            ReportDictationFailure(m_Owner, readResult, "ERROR:  unable to retrieve speech recognition status!");
            return;
        }
        const ValuePayload payload{m_Owner, status};
        PostSpeechEvent(kDictationCompletedEvent, &payload, sizeof(payload), nullptr);
    }

    void OnCompileCompleted(int32_t asyncStatus, int32_t) override
    {
        // Marked here and not in the main-thread handler: Destroy unregisters the handlers before
        // CloseAndWait, so from then on the event no longer reaches the chain.
        m_Owner->m_Chain.SetCompletionSeen();
        const ValuePayload payload{m_Owner, asyncStatus == host::kSpeechAsyncCompleted ? 1 : 0};
        PostSpeechEvent(kDictationCompileFinishedEvent, &payload, sizeof(payload), nullptr);
    }

    // The engine answers an action with its result code; a failed one did not complete.
    void OnActionCompleted(int32_t result) override
    {
        m_Owner->m_Chain.SetCompletionSeen();
        // Start and stop share this callback and this event kind; OnActionFinished tells them
        // apart by the chain's running step.
        const ValuePayload payload{m_Owner, result >= 0 ? host::kSpeechAsyncCompleted : host::kSpeechAsyncError};
        PostSpeechEvent(kDictationActionFinishedEvent, &payload, sizeof(payload), nullptr);
    }

private:
    DictationRecognizer* m_Owner; // one reference
};

// The main-thread handlers of the recognizer's event kinds.
struct DictationEvents
{
    // Recognizers register handlers for the same event kinds, so a handler can be offered another
    // one's payload; null tells it to leave that alone. The cast is unchecked, so Payload has to
    // match the event kind. The payload's pointer is compared, not followed.
    template <typename Payload>
    static DictationRecognizer* Mine(void* owner, const void* payload)
    {
        auto* recognizer = static_cast<DictationRecognizer*>(owner);
        return static_cast<const Payload*>(payload)->recognizer == recognizer ? recognizer : nullptr;
    }

    // Null once the script object has been collected, because m_ManagedObject is a weak handle.
    static ScriptingObjectPtr Managed(const DictationRecognizer& recognizer)
    {
        return ScriptingGCHandleGetTarget(recognizer.m_ManagedObject);
    }

    // Null when the class table is absent or the method was not found; the handlers then skip the
    // script call.
    static const ScriptingMethodHandle* Method(ScriptingMethodHandle CommonScriptingClasses::*method)
    {
        const CommonScriptingClasses* classes = GetCommonScriptingClasses();
        if (classes == nullptr || (classes->*method).IsNull())
            return nullptr;
        return &(classes->*method);
    }

    static void OnResult(void* owner, const void* data)
    {
        DictationRecognizer* recognizer = Mine<TextPayload>(owner, data);
        const auto& payload = *static_cast<const TextPayload*>(data);
        // Lower numbers mean higher confidence: with a minimum of 1, results of 0 and 1 pass and 2
        // is dropped.
        if (recognizer == nullptr || recognizer->m_MinimumConfidence < payload.confidence)
            return;
        ScriptingObjectPtr target = Managed(*recognizer);
        const ScriptingMethodHandle* method = Method(&CommonScriptingClasses::dictationRecognizerInvokeResultGeneratedEvent);
        if (target == nullptr || method == nullptr)
            return;
        ScriptingInvocation invocation(target, *method);
        invocation.AddStringObject(ManagedText(payload.text));
        invocation.AddInt(payload.confidence);
        invocation.Invoke();
    }

    static void OnHypothesis(void* owner, const void* data)
    {
        DictationRecognizer* recognizer = Mine<TextPayload>(owner, data);
        if (recognizer == nullptr)
            return;
        ScriptingObjectPtr target = Managed(*recognizer);
        const ScriptingMethodHandle* method =
            Method(&CommonScriptingClasses::dictationRecognizerInvokeHypothesisGeneratedEvent);
        if (target == nullptr || method == nullptr)
            return;
        ScriptingInvocation invocation(target, *method);
        invocation.AddStringObject(ManagedText(static_cast<const TextPayload*>(data)->text));
        invocation.Invoke();
    }

    static void OnCompleted(void* owner, const void* data)
    {
        DictationRecognizer* recognizer = Mine<ValuePayload>(owner, data);
        if (recognizer == nullptr)
            return;
        ScriptingObjectPtr target = Managed(*recognizer);
        if (target == nullptr)
            return;
        int32_t cause = 0;
        // Writes m_Status before the script call, so a script that calls Start from its completed
        // event no longer finds the recognizer running. The status changes even when the script
        // method is missing, but not when the script object is gone.
        DictationCompletionCause(static_cast<const ValuePayload*>(data)->value, cause, recognizer->m_Status);
        if (const ScriptingMethodHandle* method = Method(&CommonScriptingClasses::dictationRecognizerInvokeCompletedEvent))
        {
            ScriptingInvocation invocation(target, *method);
            invocation.AddInt(cause);
            invocation.Invoke();
        }
    }

    static void OnError(void* owner, const void* data)
    {
        DictationRecognizer* recognizer = Mine<ErrorPayload>(owner, data);
        if (recognizer == nullptr)
            return;
        ScriptingObjectPtr target = Managed(*recognizer);
        if (target == nullptr)
            return;
        // An error event fails the recognizer whatever raised it, a timeout call included. While
        // the status stays failed, Start queues nothing and the timeouts read as 0.
        recognizer->m_Status = DictationRecognizer::kStatusFailed;
        const auto& payload = *static_cast<const ErrorPayload*>(data);
        if (const ScriptingMethodHandle* method = Method(&CommonScriptingClasses::dictationRecognizerInvokeErrorEvent))
        {
            ScriptingInvocation invocation(target, *method);
            invocation.AddString(payload.message);
            invocation.AddInt(payload.result);
            invocation.Invoke();
        }
    }

    static void OnCompileFinished(void* owner, const void* data)
    {
        DictationRecognizer* recognizer = Mine<ValuePayload>(owner, data);
        if (recognizer == nullptr)
            return;
        // Success lets the next queued step run, such as a start requested while the compile was
        // under way.
        if (static_cast<const ValuePayload*>(data)->value != 0)
            return recognizer->m_Chain.Advance(true);
        // Nothing can run without compiled constraints: the chain stays blocked.
        recognizer->m_Status = DictationRecognizer::kStatusFailed;
        ReportDictationFailure(recognizer,
                               "ERROR:  DictationRecognizer failed compilation step.  Re-create the object and try again.");
    }

    static void OnActionFinished(void* owner, const void* data)
    {
        DictationRecognizer* recognizer = Mine<ValuePayload>(owner, data);
        if (recognizer == nullptr)
            return;
        const bool completed = static_cast<const ValuePayload*>(data)->value == host::kSpeechAsyncCompleted;
        // Has to be read before Advance, which ends this step. The step's function address tells
        // whether the finished action was a start or a stop.
        const SpeechStepFunction step = recognizer->m_Chain.GetRunningStep();
        if (step == &DictationRecognizer::StartStep)
            recognizer->m_Status = completed ? DictationRecognizer::kStatusRunning : DictationRecognizer::kStatusFailed;
        else if (step == &DictationRecognizer::StopStep)
            recognizer->m_Status = completed ? DictationRecognizer::kStatusStopped : DictationRecognizer::kStatusFailed;
        // A failed action advances the chain too, so it does not hold up the steps behind it. The
        // status is set first, so it is already current when the next step begins.
        recognizer->m_Chain.Advance(true);
    }
};

// Writes both outputs on each path. For example, 7 gives cause 3 and a stopped status, while 8 has
// no case and gives cause 7 and a failed one. The difference matters afterwards: a stopped
// recognizer can be started again, a failed one ignores Start.
void DictationCompletionCause(int32_t completionStatus, int32_t& cause, int32_t& status)
{
    switch (completionStatus)
    {
    case 0: // success
        cause = 0;
        status = DictationRecognizer::kStatusStopped;
        return;
    case 4: // audio quality failure
        cause = 1;
        status = DictationRecognizer::kStatusFailed;
        return;
    case 5: // user canceled
        cause = 2;
        status = DictationRecognizer::kStatusStopped;
        return;
    case 7: // timeout exceeded
        cause = 3;
        status = DictationRecognizer::kStatusStopped;
        return;
    case 9: // network failure
        cause = 5;
        status = DictationRecognizer::kStatusFailed;
        return;
    case 10: // microphone unavailable
        cause = 6;
        status = DictationRecognizer::kStatusFailed;
        return;
    default: // the pause limit (8) included: scripts have no cause of their own for it
        cause = 7;
        status = DictationRecognizer::kStatusFailed;
        return;
    }
}

// Returns true and reports nothing when result is zero or positive, so callers can wrap an engine
// call in the test. Otherwise the log line gets the description of the code appended, while the
// script gets the bare message and the number separately. It also runs on engine threads, so it
// leaves m_Status to OnError on the main thread.
bool ReportDictationFailure(DictationRecognizer* recognizer, int32_t result, const char* format, ...)
{
    if (result >= 0)
        return true;
    va_list args;
    va_start(args, format);
    const core::string message = VFormat(format, args);
    va_end(args);
    const core::string line = Format("%s [%s]", message.c_str(), FormatOperationError(result).c_str());
    ReportLogMessage(line, 0, "", 0, kLogModeLog, 0, 0, 0);
    PostError(recognizer, message.c_str(), result);
    return false;
}

// For failures found without an engine code; the script receives 0 as the result.
void ReportDictationFailure(DictationRecognizer* recognizer, const char* message)
{
    ReportLogMessage(message, 0, "", 0, kLogModeLog, 0, 0, 0);
    PostError(recognizer, message, 0);
}

// The handlers are built here but not registered; Construct does that once nothing in it can fail
// any more. The weak handle lets the script object be collected while the recognizer exists.
DictationRecognizer::DictationRecognizer(ScriptingObjectPtr managedObject, int32_t minimumConfidence)
    : m_Chain(this),
      m_MinimumConfidence(minimumConfidence),
      m_ManagedObject(ScriptingGCHandleNewWeak(managedObject)),
      m_ResultHandler(kDictationResultEvent, &DictationEvents::OnResult, &s_ResultCleanup),
      m_HypothesisHandler(kDictationHypothesisEvent, &DictationEvents::OnHypothesis, &s_HypothesisCleanup),
      m_CompletedHandler(kDictationCompletedEvent, &DictationEvents::OnCompleted),
      m_ErrorHandler(kDictationErrorEvent, &DictationEvents::OnError, &s_ErrorCleanup),
      m_CompileFinishedHandler(kDictationCompileFinishedEvent, &DictationEvents::OnCompileFinished),
      m_ActionFinishedHandler(kDictationActionFinishedEvent, &DictationEvents::OnActionFinished)
{
}

// Either pointer can be null when Construct stopped early. The weak handle and the callbacks are
// not released here: Destroy and the failure path of Create do that.
DictationRecognizer::~DictationRecognizer()
{
    if (m_Session != nullptr)
        m_Session->Release();
    if (m_Recognizer != nullptr)
        m_Recognizer->Release();
}

// fetch_sub returns the count before the decrement, so 1 marks the last holder. That can be the
// callbacks object let go by the engine, so no caller may touch the recognizer after its own
// release.
void DictationRecognizer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Destructor and free are separate steps because Create used placement new in a NIMBO_MALLOC
    // block, which delete would not match.
    this->~DictationRecognizer();
    NIMBO_FREE(kMemSpeech, this);
}

// On success error is empty and the caller holds a reference that Destroy gives back. On failure
// the result is null and error holds the message.
DictationRecognizer* DictationRecognizer::Create(ScriptingObjectPtr managedObject, int32_t minimumConfidence,
                                                 int32_t topic, core::string& error)
{
    void* memory = NIMBO_MALLOC(kMemSpeech, sizeof(DictationRecognizer));
    auto* recognizer = new (memory) DictationRecognizer(managedObject, minimumConfidence);
    error = recognizer->Construct(topic);
    if (error.empty())
        return recognizer;
    // The engine's registrations hold the callbacks, and the callbacks hold this object: both
    // must go for the last release to free it.
    recognizer->RemoveEngineRegistrations();
    // Null when Construct failed before it made the callbacks.
    if (recognizer->m_Callbacks != nullptr)
        recognizer->m_Callbacks->Release();
    recognizer->m_Callbacks = nullptr;
    ScriptingGCHandleFree(recognizer->m_ManagedObject);
    recognizer->m_ManagedObject = kScriptingGCHandleInvalid;
    recognizer->Release();
    return nullptr;
}

// Returns an empty string on success, otherwise the error text. All failure exits lie before
// RegisterEventHandlers, so Create has to undo just the engine registrations, the callbacks and
// the weak handle.
core::string DictationRecognizer::Construct(int32_t topic)
{
    int32_t hr = RoActivateInstance(kSpeechRecognizerClassName, &m_Recognizer);
    if (hr == host::kSpeechClassNotRegistered)
        return kSpeechNotSupportedMessage;
    if (hr < 0 || m_Recognizer == nullptr)
    {
        // Success without an object is a failure too; hr is then no error code, so the message
        // shows kSpeechFail. The reset keeps the destructor from releasing the pointer.
        m_Recognizer = nullptr;
        return Failure("Failed to activate Windows.Media.SpeechRecognition.SpeechRecognizer (hr = 0x%X)",
                       hr < 0 ? hr : host::kSpeechFail);
    }
    // The continuous session and the hypothesis event belong to this second interface, so without
    // it dictation counts as unsupported.
    if (m_Recognizer->QueryRecognizer2() < 0)
        return kSpeechNotSupportedMessage;
    if ((hr = m_Recognizer->GetContinuousSession(&m_Session)) < 0 || m_Session == nullptr)
    {
        m_Session = nullptr;
        return Failure("Failed to get continuous recognition session from ISpeechRecognizer2 (hr = 0x%X)",
                       hr < 0 ? hr : host::kSpeechFail);
    }

    m_Callbacks = host::NewSpeechObject<DictationCallbacks>(this);
    if ((hr = m_Recognizer->AddHypothesisGenerated(m_Callbacks, &m_HypothesisToken)) < 0)
        return Failure("Failed to register ISpeechRecognizer2::HypothesisGenerated callback (hr = 0x%X)", hr);
    // Each flag is set after its registration succeeded, so a later failure removes just what
    // exists: if AddCompleted fails, the hypothesis and result registrations are removed and the
    // completed one is left alone.
    m_HasHypothesisToken = true;
    if ((hr = m_Session->AddResultGenerated(m_Callbacks, &m_ResultToken)) < 0)
        return Failure("Failed to register ISpeechContinuousRecognitionSession::ResultGenerated callback (hr = 0x%X)",
                       hr);
    m_HasResultToken = true;
    if ((hr = m_Session->AddCompleted(m_Callbacks, &m_CompletedToken)) < 0)
        return Failure("Failed to register ISpeechContinuousRecognitionSession::Completed callback (hr = 0x%X)", hr);
    m_HasCompletedToken = true;

    host::SpeechEngine* factory = nullptr;
    if ((hr = RoGetActivationFactory(kSpeechTopicConstraintClassName, &factory)) < 0 || factory == nullptr)
        return Failure("Failed to get ISpeechRecognitionTopicConstraintFactory (hr = 0x%X)",
                       hr < 0 ? hr : host::kSpeechFail);
    host::SpeechConstraint* constraint = nullptr;
    if ((hr = factory->CreateTopicConstraint(topic, u"", &constraint)) < 0 || constraint == nullptr)
        return Failure("Failed to create ISpeechRecognitionTopicConstraint (hr = 0x%X)", hr < 0 ? hr : host::kSpeechFail);
    hr = m_Recognizer->AppendConstraint(constraint);
    // Released before hr is tested, so both outcomes drop this reference.
    constraint->Release();
    if (hr < 0)
        return Failure("Failed to append dictation topic constraint to ISpeechRecognizer::Constraints (hr = 0x%X)", hr);

    // Comes before the compile is queued, because without a handler for its completion event the
    // chain would not advance.
    RegisterEventHandlers();
    m_Chain.Open();
    // The handler is shared and Destroy leaves it registered, so later recognizers skip this.
    if (!s_DestroyHandler.IsRegistered())
        s_DestroyHandler.Register(&s_DestroyHandler);
    GetPhraseRecognitionSystem().AddDictationRecognizer(this);
    // The compile is the first step, so a Start called right after Create waits behind it until
    // OnCompileFinished advances the chain.
    m_Chain.Enqueue(&CompileStep);
    return {};
}

void DictationRecognizer::RegisterEventHandlers()
{
    m_ResultHandler.Register(this);
    m_HypothesisHandler.Register(this);
    m_CompletedHandler.Register(this);
    m_ErrorHandler.Register(this);
    m_CompileFinishedHandler.Register(this);
    m_ActionFinishedHandler.Register(this);
}

void DictationRecognizer::UnregisterEventHandlers()
{
    m_ResultHandler.Unregister();
    m_HypothesisHandler.Unregister();
    m_CompletedHandler.Unregister();
    m_ErrorHandler.Unregister();
    m_CompileFinishedHandler.Unregister();
    m_ActionFinishedHandler.Unregister();
}

// A set flag also proves that the session or recognizer it needs exists, so no null checks are
// made. Clearing the flags makes a second call do nothing.
void DictationRecognizer::RemoveEngineRegistrations()
{
    if (m_HasResultToken)
        m_Session->RemoveResultGenerated(m_ResultToken);
    if (m_HasCompletedToken)
        m_Session->RemoveCompleted(m_CompletedToken);
    if (m_HasHypothesisToken)
        m_Recognizer->RemoveHypothesisGenerated(m_HypothesisToken);
    m_HasResultToken = m_HasCompletedToken = m_HasHypothesisToken = false;
}

// Queues the start; m_Status turns to running later, in OnActionFinished. The checks that raise
// exceptions come before the failed status, so a failed recognizer still raises them while other
// speech recognition is running.
void DictationRecognizer::Start()
{
    if (m_Status == kStatusRunning)
    {
        ReportLogMessage("Warning: DictationRecognizer.Start() was called when DictationRecognizer was already running.",
                         0, "", 0, kLogModeWarning, 0, 0, 0);
        return;
    }
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    if (system.get_Status() == kPhraseRecognitionSystemRunning)
        RaiseEngineException("Cannot start dictation recognition session while PhraseRecognitionSystem is running.");
    for (DictationRecognizer* other : system.GetDictationRecognizers())
        if (other->GetStatus() == kStatusRunning)
            RaiseEngineException(
                "Cannot start dictation recognition session while another dictation recognition session is in progress!");
    if (m_Status == kStatusFailed)
        return;
    m_Chain.Enqueue(&StartStep);
}

// Queues the stop; the status stays running until the stop's completion or the end of the session
// is handled on the main thread.
void DictationRecognizer::Stop()
{
    if (m_Status != kStatusRunning)
    {
        ReportLogMessage("Warning: DictationRecognizer.Stop() was called when DictationRecognizer was not running.", 0,
                         "", 0, kLogModeWarning, 0, 0, 0);
        return;
    }
    m_Chain.Enqueue(&StopStep);
}

// Steps are static so that the chain can hold them as plain functions and pass the owner in. Once
// the engine call is under way, the step stays current until its completion event is handled. If
// the call fails to start, no completion follows, so the step advances the chain itself.
void DictationRecognizer::CompileStep(void* owner, intptr_t)
{
    auto* self = static_cast<DictationRecognizer*>(owner);
    if (!ReportDictationFailure(self, self->m_Recognizer->CompileConstraintsAsync(self->m_Callbacks),
                                "ERROR:  CompileConstraintsAsync failed unexpectedly!"))
        self->m_Chain.Advance(true);
}

// OnActionFinished recognizes a start by this function's address, so a start queued through
// another function would leave m_Status unchanged.
void DictationRecognizer::StartStep(void* owner, intptr_t)
{
    auto* self = static_cast<DictationRecognizer*>(owner);
    if (!ReportDictationFailure(self, self->m_Session->StartAsync(self->m_Callbacks),
                                "ERROR:  StartAsync on the continuous recognition session failed unexpectedly!"))
        self->m_Chain.Advance(true);
}

// Destroy also calls this directly, outside the chain.
void DictationRecognizer::StopStep(void* owner, intptr_t)
{
    auto* self = static_cast<DictationRecognizer*>(owner);
    if (!ReportDictationFailure(self, self->m_Session->StopAsync(self->m_Callbacks),
                                "ERROR:  StopAsync on the continuous recognition session failed unexpectedly!"))
        self->m_Chain.Advance(true);
}

// Returns 0 for a failed recognizer and for a failed read as well, so 0 does not prove that the
// timeout is zero. 50000000 ticks come back as 5.0.
float DictationRecognizer::GetAutoSilenceTimeoutSeconds()
{
    if (m_Status == kStatusFailed)
        return 0.0f;
    host::SpeechTicks ticks = 0;
    if (!ReportDictationFailure(
            this, m_Session->GetAutoStopSilenceTimeout(&ticks),
            "WARNING:  unable to read auto stop silence timeout from continuous recognition session!"))
        return 0.0f;
    return static_cast<float>(static_cast<double>(ticks) / kTicksPerSecond);
}

// The product is cut towards zero to whole ticks: 0.25 seconds become 2500000. On a failed
// recognizer the new value is dropped without a report.
void DictationRecognizer::SetAutoSilenceTimeoutSeconds(float seconds)
{
    if (m_Status == kStatusFailed)
        return;
    ReportDictationFailure(this,
                           m_Session->SetAutoStopSilenceTimeout(
                               static_cast<host::SpeechTicks>(static_cast<double>(seconds) * kTicksPerSecond)),
                           "WARNING:  unable to write auto stop silence timeout to continuous recognition session!");
}

// The recognizer holds this timeout, while the auto stop one belongs to the session; the
// conversion and the 0 on failure are the same.
float DictationRecognizer::GetInitialSilenceTimeoutSeconds()
{
    if (m_Status == kStatusFailed)
        return 0.0f;
    host::SpeechTicks ticks = 0;
    if (!ReportDictationFailure(this, m_Recognizer->GetInitialSilenceTimeout(&ticks),
                                "WARNING:  unable to read initial silence timeout!"))
        return 0.0f;
    return static_cast<float>(static_cast<double>(ticks) / kTicksPerSecond);
}

void DictationRecognizer::SetInitialSilenceTimeoutSeconds(float seconds)
{
    if (m_Status == kStatusFailed)
        return;
    ReportDictationFailure(
        this,
        m_Recognizer->SetInitialSilenceTimeout(static_cast<host::SpeechTicks>(static_cast<double>(seconds) * kTicksPerSecond)),
        "WARNING:  unable to write initial silence timeout!");
}

// The order matters. Leaving the system's list hides this object from the Start of other
// recognizers; removing the registrations and handlers then keeps new engine events and posted
// ones away from it while the chain closes.
void DictationRecognizer::Destroy()
{
    GetPhraseRecognitionSystem().RemoveDictationRecognizer(this);
    RemoveEngineRegistrations();
    UnregisterEventHandlers();
    m_Chain.CloseAndWait();
    if (m_Status == kStatusRunning)
    {
        // The stop runs at once and straight from here, not through the pending steps, which
        // stay unstarted; the chain stays closed so a failure to start it advances nothing. Its
        // completion still finds this object alive through the callbacks' reference.
        StopStep(this, 0);
    }
    // Has to follow StopStep, which still passes m_Callbacks to the engine. Dropping this
    // reference opens the cycle: when the engine lets go as well, the callbacks release the
    // recognizer.
    if (m_Callbacks != nullptr)
        m_Callbacks->Release();
    m_Callbacks = nullptr;
    ScriptingGCHandleFree(m_ManagedObject);
    m_ManagedObject = kScriptingGCHandleInvalid;
    // Gives back the creator's reference. The object may be gone after this, so nothing may follow
    // it.
    Release();
}

// Leaves the teardown to DestroyOnMainThread, so a caller on another thread does not touch the
// handlers or the chain itself.
void DictationRecognizer::DestroyThreaded()
{
    // m_ManagedObject is weak and would let the script object be collected before the event is
    // handled; the pinned handle holds it until FreeDestroyPayload runs.
    const DestroyPayload payload{this, ScriptingGCHandleNewPinned(ScriptingGCHandleGetTarget(m_ManagedObject))};
    PostSpeechEvent(kDictationDestroyEvent, &payload, sizeof(payload), &FreeDestroyPayload);
}
