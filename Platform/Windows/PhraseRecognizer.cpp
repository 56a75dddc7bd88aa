/*
 * Creates, starts, stops and destroys keyword and grammar recognizers and delivers engine results
 * to their script objects. Both ways of creating one obtain a constraint from the engine, disable
 * it and wrap it in a record registered with the phrase recognition system. Starting and stopping
 * switch the constraint first and then tell the system, which runs the shared session. A result
 * enters through DispatchPhraseResult, which finds the record owning its constraint and falls back
 * to the alternates when that record does not take it. Destruction asked for on another thread is
 * posted as an event and carried out on the main thread.
 */
#include "Platform/Windows/PhraseRecognizer.h"

#include "Platform/Windows/PhraseRecognitionSystem.h"
#include "Platform/Windows/SpeechEvents.h"
#include "Platform/Windows/WinRTLoader.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

namespace
{
// The most alternates requested for one result; they are looked at only when the result itself was
// not taken.
constexpr uint32_t kMaxAlternates = 32;
constexpr int32_t kLogError = 1;
constexpr int32_t kLogWarning = 0x200;

// What a posted destruction carries. The pinned handle keeps the managed object alive until the
// event is done with; the record is freed by Destroy, and the handle by the cleanup function.
struct DestroyPayloadPhraseRecognizer
{
    PhraseRecognizer* record;
    uint32_t pinnedHandle;
};

void FreeDestroyPayloadPhraseRecognizer(const void* payload)
{
    ScriptingGCHandleFree(static_cast<const DestroyPayloadPhraseRecognizer*>(payload)->pinnedHandle);
}

// Runs where the events are dispatched, so the system's recognizer list is changed on the main
// thread only. The pinned handle is left to the cleanup.
void DestroyOnMainThreadPhraseRecognizer(void*, const void* payload)
{
    static_cast<const DestroyPayloadPhraseRecognizer*>(payload)->record->Destroy();
}

// Defined before the handler below, which takes its address; objects in one source file are
// constructed from top to bottom.
SpeechEventCleanupHandler s_DestroyCleanupPhraseRecognizer(kPhraseRecognizerDestroyEvent, &FreeDestroyPayloadPhraseRecognizer);
// The process-wide handler; it names itself as its owner once registered.
SpeechEventHandler s_DestroyHandlerPhraseRecognizer(kPhraseRecognizerDestroyEvent, &DestroyOnMainThreadPhraseRecognizer, &s_DestroyCleanupPhraseRecognizer);

void LogSpeechError(const core::string& message)
{
    ReportLogMessage(message, 0, "", 0, kLogError, 0, 0, 0);
}

// The code is converted to unsigned for the %X in the format, so a failure of -2147467259 reads as
// 80004005.
core::string FailurePhraseRecognizer(const char* format, int32_t result)
{
    return Format(format, static_cast<unsigned>(result));
}

// Takes over the caller's reference to the constraint, which Destroy releases later.
PhraseRecognizer* MakeRecord(host::SpeechConstraint* constraint, ScriptingObjectPtr managedObject,
                             int32_t minimumConfidence)
{
    PhraseRecognizer* record = NIMBO_NEW(PhraseRecognizer, kMemSpeech);
    record->constraint = constraint;
    // A weak handle, so the record does not keep its managed object alive. OnResult therefore has
    // to cope with a target that is gone.
    record->managedObject = ScriptingGCHandleNewWeak(managedObject);
    record->minimumConfidence = minimumConfidence;
    record->running = false;
    GetPhraseRecognitionSystem().AddPhraseRecognizer(record);
    // The destroy handler is shared by all records, so the first one created registers it and
    // later ones find it in place.
    if (!s_DestroyHandlerPhraseRecognizer.IsRegistered())
        s_DestroyHandlerPhraseRecognizer.Register(&s_DestroyHandlerPhraseRecognizer);
    return record;
}

// The constraint disabled for its creation, or null with the failure text.
host::SpeechConstraint* DisableForCreation(host::SpeechConstraint* constraint, core::string& error)
{
    // A new recognizer must not be heard until Start enables it. On failure the constraint is
    // released here, so the caller must neither use nor release it.
    const int32_t result = constraint->SetEnabled(false);
    if (result >= 0)
        return constraint;
    error = FailurePhraseRecognizer("Failed to disable ISpeechRecognitionConstraint for initial creation (hr = 0x%X)", result);
    constraint->Release();
    return nullptr;
}

// Calls "MarshalSemanticMeaning" with every key and its values; null without properties.
ScriptingObjectPtr BuildSemanticMeanings(const std::vector<host::SpeechSemanticProperty>& properties)
{
    if (properties.empty())
        return nullptr;
    // The values of all keys lie in one flat array, and counts tells how many belong to each key.
    // Key a with values x and y and key b with z give keys [a, b], values [x, y, z] and counts [2,
    // 1]. The pointers refer to strings inside properties, which must stay unchanged until the
    // call returns.
    std::vector<const char16_t*> keys;
    std::vector<const char16_t*> values;
    std::vector<int32_t> counts;
    for (const host::SpeechSemanticProperty& property : properties)
    {
        keys.push_back(property.key.c_str());
        for (const std::u16string& value : property.values)
            values.push_back(value.c_str());
        counts.push_back(static_cast<int32_t>(property.values.size()));
    }
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    // Without the script method the meanings are null, just as for a result that has none, and the
    // phrase itself can still be delivered.
    if (classes == nullptr || classes->phraseRecognizerMarshalSemanticMeaning.IsNull())
        return nullptr;
    ScriptingInvocation invocation(classes->phraseRecognizerMarshalSemanticMeaning);
    invocation.AddPointer(keys.data());
    invocation.AddPointer(values.data());
    invocation.AddPointer(counts.data());
    invocation.AddInt(static_cast<int32_t>(keys.size()));
    return invocation.Invoke();
}

bool SameConstraint(const host::SpeechConstraint* a, const host::SpeechConstraint* b)
{
    // Constraints are compared by identity, not by content: two recognizers with the same keywords
    // stay distinct. A null constraint matches nothing, not even another null.
    return a != nullptr && a == b;
}

// Offers the result to the first record whose constraint produced it.
bool OfferToMatchingRecord(host::SpeechRecognitionResult* result, host::SpeechConstraint* constraint)
{
    // The search ends at the first match even if that record declines the result. Returning
    // straight away also means that the list is not walked further after a script callback that
    // may have added or removed recognizers.
    for (PhraseRecognizer* record : GetPhraseRecognitionSystem().GetPhraseRecognizers())
        if (SameConstraint(record->constraint, constraint))
            return record->OnResult(result);
    return false;
}
} // namespace

PhraseRecognizer* PhraseRecognizer::CreateFromKeywords(ScriptingObjectPtr managedObject, MonoArray* keywords,
                                                       int32_t minimumConfidence, core::string& error)
{
    std::vector<std::u16string> list;
    const size_t count = GetScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(keywords));
    list.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        // A missing element is the empty phrase, as the runtime reads a null string.
        auto element = reinterpret_cast<ScriptingStringPtr>(
            ScriptingArrayGetRef(reinterpret_cast<ScriptingArrayPtr>(keywords), i));
        const uint16_t* chars = ScriptingStringChars(element);
        const int32_t length = ScriptingStringLength(element);
        // The length is given explicitly, so a zero character inside a keyword does not cut it
        // short.
        list.emplace_back(chars != nullptr ? reinterpret_cast<const char16_t*>(chars) : u"",
                          chars != nullptr ? static_cast<size_t>(length) : 0);
    }
    return CreateFromKeywordList(managedObject, list, minimumConfidence, error);
}

PhraseRecognizer* PhraseRecognizer::CreateFromKeywordList(ScriptingObjectPtr managedObject,
                                                          const std::vector<std::u16string>& keywords,
                                                          int32_t minimumConfidence, core::string& error)
{
    // Clears text left from an earlier call, so a non-empty error belongs to this attempt.
    error.clear();
    if (!IsSpeechRecognitionSupported())
    {
        error = kSpeechNotSupportedMessage;
        return nullptr;
    }
    host::SpeechEngine* factory = nullptr;
    if (RoGetActivationFactory(kSpeechListConstraintClassName, &factory) < 0)
        return nullptr;
    host::SpeechConstraint* constraint = nullptr;
    // A success code without a constraint counts as a failure too, since everything after this
    // needs the object.
    const int32_t result = factory->CreateListConstraint(keywords, &constraint);
    if (result < 0 || constraint == nullptr)
    {
        error = FailurePhraseRecognizer("Failed to create SpeechRecognitionListConstraint (hr = 0x%X)", result);
        return nullptr;
    }
    if (DisableForCreation(constraint, error) == nullptr)
        return nullptr;
    return MakeRecord(constraint, managedObject, minimumConfidence);
}

PhraseRecognizer* PhraseRecognizer::CreateFromGrammarFile(ScriptingObjectPtr managedObject, ScriptingStringPtr path,
                                                          int32_t minimumConfidence, core::string& error)
{
    const uint16_t* chars = ScriptingStringChars(path);
    const std::u16string text(chars != nullptr ? reinterpret_cast<const char16_t*>(chars) : u"",
                              chars != nullptr ? static_cast<size_t>(ScriptingStringLength(path)) : 0);
    return CreateFromGrammarFilePath(managedObject, text, minimumConfidence, error);
}

PhraseRecognizer* PhraseRecognizer::CreateFromGrammarFilePath(ScriptingObjectPtr managedObject,
                                                              const std::u16string& path, int32_t minimumConfidence,
                                                              core::string& error)
{
    error.clear();
    host::SpeechEngine* factory = nullptr;
    if (RoGetActivationFactory(kSpeechGrammarFileConstraintClassName, &factory) < 0)
        return nullptr;
    host::SpeechEngine* storage = nullptr;
    int32_t result = RoGetActivationFactory(kStorageFileClassName, &storage);
    if (result < 0)
    {
        error = FailurePhraseRecognizer("Failed get activation factory of Windows.Storage.StorageFile (hr = 0x%X)", result);
        return nullptr;
    }
    // The engine opens the file at once and answers with it or with its error: nothing here
    // waits, so a lost answer cannot hang the main thread.
    host::SpeechGrammarFile* file = nullptr;
    result = storage->OpenGrammarFile(host::SpeechTextToUTF8(path), &file);
    if (result < 0 || file == nullptr)
    {
        // If the engine reports success but gives no file, the general failure code is put in the
        // message, so it does not show a success value.
        error = FailurePhraseRecognizer("Failed to get storage file from path (hr = 0x%X)", result < 0 ? result : host::kSpeechFail);
        return nullptr;
    }
    host::SpeechConstraint* constraint = nullptr;
    result = factory->CreateGrammarFileConstraint(file, &constraint);
    // The file is needed only to create the constraint. Releasing it before the result is checked
    // covers success and failure alike.
    file->Release();
    if (result < 0 || constraint == nullptr)
    {
        error = FailurePhraseRecognizer("Failed to create SpeechRecognitionGrammarFileConstraint (hr = 0x%X)", result);
        return nullptr;
    }
    if (DisableForCreation(constraint, error) == nullptr)
        return nullptr;
    return MakeRecord(constraint, managedObject, minimumConfidence);
}

// The constraint is enabled before anything else changes. If that fails, the record stays not
// running and the system is not told, so its running count still agrees with the records.
void PhraseRecognizer::Start()
{
    if (running)
    {
        ReportLogMessage("Warning: PhraseRecognizer.Start() was called when PhraseRecognizer was already running.", 0, "",
                         0, kLogWarning, 0, 0, 0);
        return;
    }
    const int32_t result = constraint->SetEnabled(true);
    if (result < 0)
    {
        LogSpeechError(FailurePhraseRecognizer("Failed to enable PhraseRecognizer constraint (hr = 0x%X)", result));
        return;
    }
    running = true;
    GetPhraseRecognitionSystem().OnPhraseRecognizerStarted();
}

// Mirrors Start: when the constraint cannot be disabled, the record stays running and stays
// counted, and Stop can be called again.
void PhraseRecognizer::Stop()
{
    if (!running)
    {
        ReportLogMessage("Warning: PhraseRecognizer.Stop() was called when PhraseRecognizer was not running.", 0, "", 0,
                         kLogWarning, 0, 0, 0);
        return;
    }
    const int32_t result = constraint->SetEnabled(false);
    if (result < 0)
    {
        LogSpeechError(FailurePhraseRecognizer("Failed to disable PhraseRecognizer constraint (hr = 0x%X)", result));
        return;
    }
    running = false;
    GetPhraseRecognitionSystem().OnPhraseRecognizerStopped();
}

void PhraseRecognizer::Destroy()
{
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    // A running record must leave the running count before it leaves the list. This path bypasses
    // Stop, so it logs no warning and a failing disable cannot prevent the destruction.
    if (running)
    {
        running = false;
        system.OnPhraseRecognizerStopped();
    }
    // Taken out of the system's list before the constraint is released and the record deleted, so
    // that a later result cannot be offered to a dead record.
    system.RemovePhraseRecognizer(this);
    ScriptingGCHandleFree(managedObject);
    managedObject = kScriptingGCHandleInvalid;
    if (constraint != nullptr)
        constraint->Release();
    constraint = nullptr;
    PhraseRecognizer* self = this;
    // The record is gone after this, so neither this method nor its caller may touch it again.
    NIMBO_DELETE(self, kMemSpeech);
}

// For callers off the main thread: it changes neither the record nor the system, and only posts
// the request. Pinning the target keeps the managed object from being collected while the event
// waits.
void PhraseRecognizer::DestroyThreaded()
{
    const DestroyPayloadPhraseRecognizer payload{this, ScriptingGCHandleNewPinned(ScriptingGCHandleGetTarget(managedObject))};
    PostSpeechEvent(kPhraseRecognizerDestroyEvent, &payload, sizeof(payload), &FreeDestroyPayloadPhraseRecognizer);
}

// True means that the script's event was invoked. Each failure or refusal gives false, which lets
// the dispatcher go on to the alternates. Everything is read from the result before the script is
// called, so a script never gets a half-filled event.
bool PhraseRecognizer::OnResult(host::SpeechRecognitionResult* result)
{
    int32_t confidence = 0;
    int32_t hr = result->GetConfidence(&confidence);
    if (hr < 0)
    {
        LogSpeechError(FailurePhraseRecognizer("Failed to get confidence from ISpeechRecognitionResult (hr = 0x%X)", hr));
        return false;
    }
    // Smaller numbers mean higher confidence. With a minimum of 1, results of 0 and 1 pass and 2
    // is refused.
    if (confidence > minimumConfidence)
        return false;
    std::u16string text;
    if ((hr = result->GetText(&text)) < 0)
    {
        LogSpeechError(FailurePhraseRecognizer("Failed to get text from ISpeechRecognitionResult (hr = 0x%X)", hr));
        return false;
    }
    std::vector<host::SpeechSemanticProperty> semantics;
    if ((hr = result->GetSemanticInterpretation(&semantics)) < 0)
    {
        LogSpeechError(FailurePhraseRecognizer("Failed to get semantic interpretation from ISpeechRecognitionResult (hr = 0x%X)", hr));
        return false;
    }
    // Start time and duration belong to the second result interface, so this must succeed before
    // either is asked for.
    if ((hr = result->QueryResult2()) < 0)
    {
        LogSpeechError(FailurePhraseRecognizer("Failed to cast ISpeechRecognitionResult to ISpeechRecognitionResult2 (hr = 0x%X)", hr));
        return false;
    }
    host::SpeechTicks startTime = 0;
    if ((hr = result->GetPhraseStartTime(&startTime)) < 0)
    {
        LogSpeechError(FailurePhraseRecognizer("Failed to get phrase start time from ISpeechRecognitionResult2 (hr = 0x%X)", hr));
        return false;
    }
    host::SpeechTicks duration = 0;
    if ((hr = result->GetPhraseDuration(&duration)) < 0)
    {
        LogSpeechError(FailurePhraseRecognizer("Failed to get phrase duration from ISpeechRecognitionResult2 (hr = 0x%X)", hr));
        return false;
    }
    // The weak handle gives null once the managed object has been collected. The record may
    // outlive it for a while, and a result arriving then is declined.
    ScriptingObjectPtr target = ScriptingGCHandleGetTarget(managedObject);
    if (target == nullptr)
        return false;
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    if (classes == nullptr || classes->phraseRecognizerInvokePhraseRecognizedEvent.IsNull())
        return false;
    // Null when the phrase has no semantic properties; it is passed on to the script as a null
    // object.
    ScriptingObjectPtr meanings = BuildSemanticMeanings(semantics);
    ScriptingInvocation invocation(target, classes->phraseRecognizerInvokePhraseRecognizedEvent);
    invocation.AddStringObject(ScriptingStringFromUTF16(reinterpret_cast<const uint16_t*>(text.c_str())));
    invocation.AddInt(confidence);
    invocation.AddObject(meanings);
    invocation.AddInt64(startTime);
    invocation.AddInt64(duration);
    invocation.Invoke();
    return true;
}

// Tries the result itself first and then its alternates in the engine's order, until one is taken.
// An alternate can belong to another recognizer, so a phrase refused by one, for low confidence
// say, may still reach a different one.
void DispatchPhraseResult(host::SpeechRecognitionResult* result)
{
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    host::SpeechConstraint* constraint = nullptr;
    if (result->GetConstraint(&constraint) < 0)
        return system.ReportError(kPhraseRecognitionUnknownError);
    // A result without a constraint belongs to no recognizer; it is dropped without an error and
    // without trying its alternates.
    if (constraint == nullptr)
        return;
    const bool taken = OfferToMatchingRecord(result, constraint);
    // GetConstraint handed over a reference, which was needed only for the comparison; it is
    // released whether or not a record took the result.
    constraint->Release();
    if (taken)
        return;
    std::vector<host::SpeechRecognitionResult*> alternates;
    if (result->GetAlternates(kMaxAlternates, &alternates) < 0)
        return system.ReportError(kPhraseRecognitionUnknownError);
    // A failure is only noted here and the loop is left by break, not by return, because the
    // references to all alternates still have to be released below.
    bool failed = false;
    for (size_t i = 0; i < alternates.size() && !failed; ++i)
    {
        host::SpeechConstraint* alternateConstraint = nullptr;
        if (alternates[i]->GetConstraint(&alternateConstraint) < 0)
        {
            failed = true;
            break;
        }
        // As for the main result, a missing constraint ends the search quietly, and the alternates
        // after this one are not tried.
        if (alternateConstraint == nullptr)
            break;
        const bool alternateTaken = OfferToMatchingRecord(alternates[i], alternateConstraint);
        alternateConstraint->Release();
        if (alternateTaken)
            break;
    }
    for (host::SpeechRecognitionResult* alternate : alternates)
        alternate->Release();
    // Reported only after the alternates are released, because it calls the script's error
    // callback and sets the system to Failed.
    if (failed)
        system.ReportError(kPhraseRecognitionUnknownError);
}
