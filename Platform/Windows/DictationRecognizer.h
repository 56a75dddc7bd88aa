#pragma once
// Free dictation for scripts, as the native side of the managed DictationRecognizer: one engine
// recognizer with a dictation topic constraint and its continuous session, driven through a chain
// of steps (compile once, then start and stop). Partial hypotheses, final results, the session's
// end and errors cross to the main thread as events and reach the managed object by name. Only one
// dictation session runs at a time, and never beside the phrase recognition system.
//
// Reference-counted: the script side holds one reference, the engine callbacks object the other,
// so a completion that arrives after Destroy still finds a live object. Main thread only, except
// DestroyThreaded and ReportDictationFailure.
#include "Platform/Host/HostSpeech.h"
#include "Platform/Windows/SpeechEvents.h"
#include "Platform/Windows/SpeechOperationQueue.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"

#include <atomic>
#include <cstdint>

class DictationCallbacks;

class DictationRecognizer
{
public:
    static constexpr int32_t kStatusStopped = 0;
    static constexpr int32_t kStatusRunning = 1;
    static constexpr int32_t kStatusFailed = 2;

    // The recognizer with its compile step queued, or null with the failure text (whatever was
    // built is released then).
    static DictationRecognizer* Create(ScriptingObjectPtr managedObject, int32_t minimumConfidence, int32_t topic,
                                       core::string& error);

    // Raises a NimboException while the phrase recognition system or another dictation runs.
    void Start();
    void Stop();
    int32_t GetStatus() const { return m_Status; }

    float GetAutoSilenceTimeoutSeconds();
    void SetAutoSilenceTimeoutSeconds(float seconds);
    float GetInitialSilenceTimeoutSeconds();
    void SetInitialSilenceTimeoutSeconds(float seconds);

    // A running session is told to stop; this does not wait for the stop to complete.
    void Destroy();
    // Any thread (the managed finalizer): Destroy runs later on the main thread.
    void DestroyThreaded();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    SpeechOperationQueue& GetChain() { return m_Chain; }
    int32_t GetRefCountForTests() const { return m_RefCount.load(); }

private:
    friend class DictationCallbacks;
    friend struct DictationEvents;

    DictationRecognizer(ScriptingObjectPtr managedObject, int32_t minimumConfidence);
    ~DictationRecognizer();
    // The first failing step's text; empty when every step succeeded.
    core::string Construct(int32_t topic);
    void RemoveEngineRegistrations();
    void RegisterEventHandlers();
    void UnregisterEventHandlers();

    static void CompileStep(void* owner, intptr_t);
    static void StartStep(void* owner, intptr_t);
    static void StopStep(void* owner, intptr_t);

    std::atomic<int32_t> m_RefCount{1};
    host::SpeechRecognizer* m_Recognizer = nullptr;
    host::SpeechSession* m_Session = nullptr;
    DictationCallbacks* m_Callbacks = nullptr;
    SpeechOperationQueue m_Chain;
    int32_t m_MinimumConfidence;
    uint32_t m_ManagedObject; // weak, kScriptingGCHandleInvalid for none
    int32_t m_Status = kStatusStopped;
    int64_t m_HypothesisToken = 0;
    int64_t m_ResultToken = 0;
    int64_t m_CompletedToken = 0;
    bool m_HasHypothesisToken = false;
    bool m_HasResultToken = false;
    bool m_HasCompletedToken = false;
    SpeechEventHandler m_ResultHandler;
    SpeechEventHandler m_HypothesisHandler;
    SpeechEventHandler m_CompletedHandler;
    SpeechEventHandler m_ErrorHandler;
    SpeechEventHandler m_CompileFinishedHandler;
    SpeechEventHandler m_ActionFinishedHandler;
};

// Nothing for a non-negative result (answers true). Otherwise logs the formatted message followed
// by the system's text of the code, posts an error event with the message alone and the code,
// and answers false. Any thread.
bool ReportDictationFailure(DictationRecognizer* recognizer, int32_t result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Logs the message and posts an error event with code 0.
void ReportDictationFailure(DictationRecognizer* recognizer, const char* message);

// The script's cause and the new status for a session's completion status.
void DictationCompletionCause(int32_t completionStatus, int32_t& cause, int32_t& status);
