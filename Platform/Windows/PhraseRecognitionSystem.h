#pragma once
// The one continuous recognition session that serves every keyword and grammar recognizer: it
// keeps the session's constraint list equal to the registered recognizers, starts, pauses,
// resumes, stops and recompiles the session as recognizers come, go, start and stop, restarts a
// session that ended by itself, hands results to the recognizer whose constraint produced them,
// and tells scripts its status and errors. It also keeps the dictation recognizers, so dictation
// and phrase recognition never run at once.
//
// Created on first use and never destroyed. Everything here runs on the main thread; the
// engine's callbacks only post events, and every event carries the generation of the session
// that posted it, so events of an earlier session are ignored.
#include "Platform/Host/HostSpeech.h"
#include "Platform/Windows/SpeechEvents.h"
#include "Platform/Windows/SpeechOperationQueue.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <atomic>
#include <cstdint>

struct PhraseRecognizer;
class DictationRecognizer;

enum PhraseRecognitionSystemStatus : int32_t
{
    kPhraseRecognitionSystemStopped = 0,
    kPhraseRecognitionSystemRunning = 1,
    kPhraseRecognitionSystemFailed = 2,
};

// The error code scripts receive for other failures of the system.
inline constexpr int32_t kPhraseRecognitionUnknownError = 9;
// A phrase nobody says, so that the session always has an enabled constraint.
inline constexpr const char16_t* kPlaceholderKeyword = u"qrtcxzcdddddjksfmjmadlsfbnsdjkclmfasxnemkzwlaxfngvzmklsdcnvmk";

inline constexpr const char* kSpeechNotSupportedMessage = "Speech recognition is not supported on this machine.";

// Computed once per process: a recognizer can be activated and has the second interface.
bool IsSpeechRecognitionSupported();
// Tests only: the next question computes the answer again.
void ForgetSpeechRecognitionSupport();

// The script error code of an engine completion status.
int32_t SpeechStatusToErrorCode(int32_t status);

class RecognitionSystemCallbacks;

class PhraseRecognitionSystem
{
public:
    PhraseRecognitionSystem();

    static bool get_isSupported() { return IsSpeechRecognitionSupported(); }
    int32_t get_Status() const { return m_Status; }
    // Raises a NimboException when speech is not supported or a dictation session runs.
    void Restart();
    void Shutdown();

    void AddPhraseRecognizer(PhraseRecognizer* record);
    void RemovePhraseRecognizer(PhraseRecognizer* record);
    void OnPhraseRecognizerStarted();
    void OnPhraseRecognizerStopped();
    void AddDictationRecognizer(DictationRecognizer* recognizer);
    void RemoveDictationRecognizer(DictationRecognizer* recognizer);

    // Calls the error callback with code, then sets the status Failed.
    void ReportError(int32_t code);

    const dynamic_array<PhraseRecognizer*>& GetPhraseRecognizers() const { return m_PhraseRecognizers; }
    const dynamic_array<DictationRecognizer*>& GetDictationRecognizers() const { return m_DictationRecognizers; }
    PhraseRecognizer* GetPlaceholder() const { return m_Placeholder; }
    int32_t GetRunningCount() const { return m_RunningCount; }
    uint32_t GetGeneration() const { return m_Generation.load(std::memory_order_acquire); }
    bool IsSessionStopped() const { return m_SessionStopped; }
    SpeechOperationQueue& GetChain() { return m_Chain; }

private:
    friend class RecognitionSystemCallbacks;

    void SetStatus(int32_t status);
    void QueueAfterConstraintChange();
    void ReleaseSession();

    static void StartStep(void* owner, intptr_t);
    static void CompileStep(void* owner, intptr_t);
    static void StopStep(void* owner, intptr_t);
    static void PauseStep(void* owner, intptr_t);
    static void ResumeStep(void* owner, intptr_t);
    // A step that cannot start: error 9 and the chain moves on.
    void FailStep();

    static void OnActionFinished(void* owner, const void* payload);
    static void OnCompileFinished(void* owner, const void* payload);
    static void OnSessionCompleted(void* owner, const void* payload);
    static void OnResult(void* owner, const void* payload);

    int32_t m_Status = kPhraseRecognitionSystemStopped;
    bool m_SessionStopped = true;
    PhraseRecognizer* m_Placeholder = nullptr;
    dynamic_array<PhraseRecognizer*> m_PhraseRecognizers;
    dynamic_array<DictationRecognizer*> m_DictationRecognizers;
    bool m_ConstraintsChanged = false;
    int32_t m_RunningCount = 0;
    std::atomic<uint32_t> m_Generation{0};
    host::SpeechRecognizer* m_Recognizer = nullptr;
    host::SpeechSession* m_Session = nullptr;
    RecognitionSystemCallbacks* m_Callbacks = nullptr;
    int64_t m_CompletedToken = 0;
    int64_t m_ResultToken = 0;
    SpeechEventHandler m_ActionFinishedHandler;
    SpeechEventHandler m_CompileFinishedHandler;
    SpeechEventHandler m_SessionCompletedHandler;
    SpeechEventHandler m_ResultHandler;
    SpeechOperationQueue m_Chain;
};

PhraseRecognitionSystem& GetPhraseRecognitionSystem();
