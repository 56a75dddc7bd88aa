#pragma once
// The speech engine as the platform layer reaches it: a recognizer with its continuous session,
// constraints (a topic, a phrase list, a grammar file), asynchronous operations whose completions
// and events arrive on the engine's own threads, and recognition results. No engine exists on
// this system, so none is registered by default; a test registers the scripted one.
//
// Results are HRESULT-shaped 32-bit codes, so callers keep one error vocabulary: negative is a
// failure. Every object is reference-counted (interlocked, starting at one; memory label
// "Speech") and freed by its last Release, whichever thread that is. A callback object handed to
// an operation is held by the engine until the operation has answered.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host
{
inline constexpr int32_t kSpeechOk = 0;
inline constexpr int32_t kSpeechFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kSpeechUnexpected = static_cast<int32_t>(0x8000FFFFu);
inline constexpr int32_t kSpeechClassNotRegistered = static_cast<int32_t>(0x80040154u);
inline constexpr int32_t kSpeechFileNotFound = static_cast<int32_t>(0x80070002u);
inline constexpr int32_t kSpeechAccessDenied = static_cast<int32_t>(0x80070005u);

// Status of a finished asynchronous operation.
enum SpeechAsyncStatus : int32_t
{
    kSpeechAsyncStarted = 0,
    kSpeechAsyncCompleted = 1,
    kSpeechAsyncCanceled = 2,
    kSpeechAsyncError = 3,
};

// 100-nanosecond ticks, as every time span and time stamp here.
using SpeechTicks = int64_t;

class SpeechObject
{
public:
    SpeechObject() = default;
    SpeechObject(const SpeechObject&) = delete;
    SpeechObject& operator=(const SpeechObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the object (label "Speech") when this was the last reference.
    void Release();
    int32_t GetRefCountForTests() const { return m_RefCount.load(); }
    virtual ~SpeechObject() = default;

private:
    std::atomic<int32_t> m_RefCount{1};
};

// Makes a speech object with one reference, label "Speech".
template <typename T, typename... Args>
T* NewSpeechObject(Args&&... args);

class SpeechRecognitionResult;

// What a callback object is told; each answers on an engine thread.
class SpeechCallbacks : public SpeechObject
{
public:
    // Constraint compilation ended: asyncStatus, and the compilation's own status when completed.
    virtual void OnCompileCompleted(int32_t /*asyncStatus*/, int32_t /*compilationStatus*/) {}
    // A start, stop or pause ended with the action's result.
    virtual void OnActionCompleted(int32_t /*result*/) {}
    // readResult negative: the status could not be read.
    virtual void OnSessionCompleted(int32_t /*status*/, int32_t /*readResult*/) {}
    // The result is the engine's: add a reference to keep it.
    virtual void OnResultGenerated(SpeechRecognitionResult* /*result*/) {}
    virtual void OnHypothesisGenerated(const std::u16string& /*text*/) {}
};

enum class SpeechConstraintKind
{
    kTopic,
    kList,
    kGrammarFile,
};

class SpeechConstraint : public SpeechObject
{
public:
    virtual int32_t SetEnabled(bool enabled)
    {
        m_Enabled.store(enabled);
        return kSpeechOk;
    }
    bool IsEnabled() const { return m_Enabled.load(); }

    SpeechConstraintKind kind = SpeechConstraintKind::kList;
    int32_t scenario = 0;
    std::vector<std::u16string> phrases; // the list, or the topic hint
    std::string grammarPath;

private:
    std::atomic<bool> m_Enabled{true};
};

// An opened grammar file with its text.
class SpeechGrammarFile : public SpeechObject
{
public:
    std::string path;
    std::string contents;
};

struct SpeechSemanticProperty
{
    std::u16string key;
    std::vector<std::u16string> values;
};

// A recognition result, filled by the engine; every read can be made to fail.
class SpeechRecognitionResult : public SpeechObject
{
public:
    enum Field
    {
        kConfidence,
        kText,
        kSemanticInterpretation,
        kResult2,
        kStartTime,
        kDuration,
        kConstraint,
        kAlternates,
        kFieldCount,
    };

    int32_t GetConfidence(int32_t* out) const { return Read(kConfidence, out, confidence); }
    int32_t GetText(std::u16string* out) const { return Read(kText, out, text); }
    int32_t GetSemanticInterpretation(std::vector<SpeechSemanticProperty>* out) const
    {
        return Read(kSemanticInterpretation, out, semantics);
    }
    // The extended interface that carries the phrase's times.
    int32_t QueryResult2() const { return failures[kResult2]; }
    int32_t GetPhraseStartTime(SpeechTicks* out) const { return Read(kStartTime, out, startTime); }
    int32_t GetPhraseDuration(SpeechTicks* out) const { return Read(kDuration, out, duration); }
    // The constraint that produced the result, with a reference added; may be null.
    int32_t GetConstraint(SpeechConstraint** out) const;
    // Up to maximum alternates, each with a reference added.
    int32_t GetAlternates(uint32_t maximum, std::vector<SpeechRecognitionResult*>* out) const;

    std::u16string text;
    int32_t confidence = 0; // 0 high, 1 medium, 2 low, 3 rejected
    SpeechConstraint* constraint = nullptr; // one reference held
    std::vector<SpeechRecognitionResult*> alternates; // one reference each
    std::vector<SpeechSemanticProperty> semantics;
    SpeechTicks startTime = 0;
    SpeechTicks duration = 0;
    int32_t failures[kFieldCount] = {};

    ~SpeechRecognitionResult() override;

private:
    template <typename T>
    int32_t Read(Field field, T* out, const T& value) const
    {
        if (failures[field] < 0)
            return failures[field];
        *out = value;
        return kSpeechOk;
    }
};

class SpeechSession : public SpeechObject
{
public:
    virtual int32_t StartAsync(SpeechCallbacks* completion) = 0;
    virtual int32_t StopAsync(SpeechCallbacks* completion) = 0;
    virtual int32_t PauseAsync(SpeechCallbacks* completion) = 0;
    virtual int32_t Resume() = 0;
    // Event registrations answer a token for their removal.
    virtual int32_t AddCompleted(SpeechCallbacks* handler, int64_t* token) = 0;
    virtual int32_t AddResultGenerated(SpeechCallbacks* handler, int64_t* token) = 0;
    virtual int32_t RemoveCompleted(int64_t token) = 0;
    virtual int32_t RemoveResultGenerated(int64_t token) = 0;
    virtual int32_t GetAutoStopSilenceTimeout(SpeechTicks* out) = 0;
    virtual int32_t SetAutoStopSilenceTimeout(SpeechTicks value) = 0;
};

class SpeechRecognizer : public SpeechObject
{
public:
    // The second recognizer interface (continuous sessions); absent on old engines.
    virtual int32_t QueryRecognizer2() = 0;
    // With a reference added.
    virtual int32_t GetContinuousSession(SpeechSession** out) = 0;
    virtual int32_t ClearConstraints() = 0;
    virtual int32_t AppendConstraint(SpeechConstraint* constraint) = 0;
    virtual int32_t CompileConstraintsAsync(SpeechCallbacks* completion) = 0;
    virtual int32_t AddHypothesisGenerated(SpeechCallbacks* handler, int64_t* token) = 0;
    virtual int32_t RemoveHypothesisGenerated(int64_t token) = 0;
    virtual int32_t GetInitialSilenceTimeout(SpeechTicks* out) = 0;
    virtual int32_t SetInitialSilenceTimeout(SpeechTicks value) = 0;
};

// The registered engine; lives as long as it stays registered.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;
    // Called once by the loader on the main thread; its answer is not used.
    virtual int32_t Initialize() { return kSpeechOk; }
    // Whether the engine offers the class of that name (its factory).
    virtual int32_t GetActivationFactory(const char* className) = 0;
    // A new instance of the class of that name (only the recognizer is activatable).
    virtual int32_t ActivateRecognizer(const char* className, SpeechRecognizer** out) = 0;
    virtual int32_t CreateTopicConstraint(int32_t scenario, const std::u16string& hint, SpeechConstraint** out) = 0;
    virtual int32_t CreateListConstraint(const std::vector<std::u16string>& phrases, SpeechConstraint** out) = 0;
    // Opens the file at once: a missing or unreadable file answers its error code.
    virtual int32_t OpenGrammarFile(const std::string& path, SpeechGrammarFile** out) = 0;
    virtual int32_t CreateGrammarFileConstraint(SpeechGrammarFile* file, SpeechConstraint** out) = 0;
};

// Null unless an engine was registered. Registration is a start-up or test set-up step.
SpeechEngine* GetRegisteredSpeechEngine();
void RegisterSpeechEngine(SpeechEngine* engine);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string SpeechTextToUTF8(const std::u16string& text);
} // namespace host

#include "Runtime/Core/Allocator/MemoryMacros.h"

template <typename T, typename... Args>
T* host::NewSpeechObject(Args&&... args)
{
    return NIMBO_NEW(T, kMemSpeech, std::forward<Args>(args)...);
}
