/*
 * Joins the managed DictationRecognizer's native calls to the C++ recognizer, which scripts hold
 * as a plain integer handle. RegisterInternalCalls gives the runtime a table of names and
 * functions; Create then builds a recognizer and writes its address into the handle, and the other
 * calls turn that handle back into a pointer. A handle of 0 means no recognizer: those calls then
 * do nothing or answer a default. Handles arrive by value, so Destroy cannot clear the caller's
 * copy, and the managed side has to drop it.
 */
#include "Platform/Windows/DictationRecognizerBindings.h"

#include "Platform/Windows/PhraseRecognitionSystem.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingInternalCallRegistration.h"

#include <cstdio>

namespace DictationRecognizerBindings
{
namespace
{
// Only a cast: 0 becomes null, which every caller tests, but a stale address would pass for a
// recognizer.
DictationRecognizer* Recognizer(intptr_t recognizer)
{
    return reinterpret_cast<DictationRecognizer*>(recognizer);
}
} // namespace

void Create(ScriptingObjectPtr self, int32_t minimumConfidence, int32_t topic, intptr_t* recognizer)
{
    // Cleared before anything can raise, so a failed creation leaves the caller with 0 and not
    // with what it held before.
    if (recognizer != nullptr)
        *recognizer = 0;
    if (!IsSpeechRecognitionSupported())
        RaiseEngineException("%s", kSpeechNotSupportedMessage);
    // Raising unwinds past this frame without destructors: the text is copied out and freed first.
    char message[kScriptingExceptionMessageSize] = {};
    DictationRecognizer* created = nullptr;
    {
        core::string error;
        created = DictationRecognizer::Create(self, minimumConfidence, topic, error);
        // An overlong text is cut to fit the buffer and still terminated.
        std::snprintf(message, sizeof(message), "%s", error.c_str());
    }
    // The text decides, not the pointer: it stays empty when creation succeeded.
    if (message[0] != '\0')
        RaiseEngineException("%s", message);
    if (recognizer != nullptr)
        *recognizer = reinterpret_cast<intptr_t>(created);
}

void Start(intptr_t recognizer)
{
    // DictationRecognizer::Start may raise through this frame, which holds only a pointer and so
    // loses nothing by being unwound without destructors.
    if (DictationRecognizer* dictation = Recognizer(recognizer))
        dictation->Start();
}

void Stop(intptr_t recognizer)
{
    if (DictationRecognizer* dictation = Recognizer(recognizer))
        dictation->Stop();
}

void Destroy(intptr_t recognizer)
{
    if (DictationRecognizer* dictation = Recognizer(recognizer))
        dictation->Destroy();
}

void DestroyThreaded(intptr_t recognizer)
{
    // May run on the finalizer's thread, so it touches no state here beyond its own argument.
    if (DictationRecognizer* dictation = Recognizer(recognizer))
        dictation->DestroyThreaded();
}

int32_t GetStatus(intptr_t recognizer)
{
    const DictationRecognizer* dictation = Recognizer(recognizer);
    return dictation != nullptr ? dictation->GetStatus() : DictationRecognizer::kStatusStopped;
}

float GetAutoSilenceTimeoutSeconds(intptr_t recognizer)
{
    DictationRecognizer* dictation = Recognizer(recognizer);
    return dictation != nullptr ? dictation->GetAutoSilenceTimeoutSeconds() : 0.0f;
}

void SetAutoSilenceTimeoutSeconds(intptr_t recognizer, float seconds)
{
    if (DictationRecognizer* dictation = Recognizer(recognizer))
        dictation->SetAutoSilenceTimeoutSeconds(seconds);
}

float GetInitialSilenceTimeoutSeconds(intptr_t recognizer)
{
    DictationRecognizer* dictation = Recognizer(recognizer);
    return dictation != nullptr ? dictation->GetInitialSilenceTimeoutSeconds() : 0.0f;
}

void SetInitialSilenceTimeoutSeconds(intptr_t recognizer, float seconds)
{
    if (DictationRecognizer* dictation = Recognizer(recognizer))
        dictation->SetInitialSilenceTimeoutSeconds(seconds);
}

void RegisterInternalCalls()
{
// The name must be a string literal, because it is joined to the class prefix by literal
// concatenation.
#define DICTATION_CALL(name, function)                                                                      \
    {                                                                                                        \
        "NimboEngine.Windows.Speech.DictationRecognizer::" name, reinterpret_cast<const void*>(&function)     \
    }
    // Static, so the table stays valid after this function returns.
    static const ScriptingInternalCall kCalls[] = {
        DICTATION_CALL("INTERNAL_CALL_Create", Create),
        DICTATION_CALL("Start", Start),
        DICTATION_CALL("Stop", Stop),
        DICTATION_CALL("Destroy", Destroy),
        DICTATION_CALL("DestroyThreaded", DestroyThreaded),
        DICTATION_CALL("GetStatus", GetStatus),
        DICTATION_CALL("GetAutoSilenceTimeoutSeconds", GetAutoSilenceTimeoutSeconds),
        DICTATION_CALL("SetAutoSilenceTimeoutSeconds", SetAutoSilenceTimeoutSeconds),
        DICTATION_CALL("GetInitialSilenceTimeoutSeconds", GetInitialSilenceTimeoutSeconds),
        DICTATION_CALL("SetInitialSilenceTimeoutSeconds", SetInitialSilenceTimeoutSeconds),
    };
#undef DICTATION_CALL
    ScriptingRegisterInternalCalls(kCalls, sizeof(kCalls) / sizeof(kCalls[0]));
}
} // namespace DictationRecognizerBindings
