/*
 * Connects script calls to DictationRecognizer objects through an integer handle that holds the
 * object's address. Create makes the object and gives out the handle; the other functions turn the
 * handle back into a pointer and forward the call. A zero handle is accepted everywhere: actions
 * do nothing and getters answer a fixed value. The table at the end ties each function to its
 * script name.
 */
#include "Platform/Windows/Bindings/DictationRecognizerBindings.h"

#include "Platform/Windows/PhraseRecognitionSystem.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include <cstdio>

namespace DictationRecognizerBindings
{
namespace
{
// Reverses the cast made in Create. Zero becomes null, which callers test for; any other value is
// used unchecked, so it must be one that Create gave out.
DictationRecognizer* Recognizer(intptr_t recognizer)
{
    return reinterpret_cast<DictationRecognizer*>(recognizer);
}
} // namespace

void Create(ScriptingObjectPtr self, int32_t minimumConfidence, int32_t topic, intptr_t* recognizer)
{
    // Cleared before anything can raise, so a failed Create leaves the caller with a zero handle,
    // which the other functions ignore.
    if (recognizer != nullptr)
        *recognizer = 0;
    // Tested while no local with a destructor is alive, so raising here skips no cleanup.
    if (!IsSpeechRecognitionSupported())
        RaiseEngineException("%s", kSpeechNotSupportedMessage);
    // Raising unwinds past this frame without destructors: the text is copied out and freed first.
    char message[kScriptingExceptionMessageSize] = {};
    // Declared outside the block, as the pointer must outlive the error string that is freed at
    // the block's end.
    DictationRecognizer* created = nullptr;
    {
        core::string error;
        created = DictationRecognizer::Create(self, minimumConfidence, topic, error);
        // Text longer than the buffer is cut, and the result is still terminated.
        std::snprintf(message, sizeof(message), "%s", error.c_str());
    }
    // Failure is judged by the error text alone, not by the pointer. The text goes through "%s" so
    // that a percent sign in it is not read as a format.
    if (message[0] != '\0')
        RaiseEngineException("%s", message);
    if (recognizer != nullptr)
        *recognizer = reinterpret_cast<intptr_t>(created);
}

void Start(intptr_t recognizer)
{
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
    if (DictationRecognizer* dictation = Recognizer(recognizer))
        dictation->DestroyThreaded();
}

int32_t GetStatus(intptr_t recognizer)
{
    const DictationRecognizer* dictation = Recognizer(recognizer);
    // A zero handle reads as stopped instead of raising, so the status can be asked for even after
    // a failed Create.
    return dictation != nullptr ? dictation->GetStatus() : DictationRecognizer::kStatusStopped;
}

float GetAutoSilenceTimeoutSeconds(intptr_t recognizer)
{
    DictationRecognizer* dictation = Recognizer(recognizer);
    // Zero seconds stands for "no recognizer" here, and the same holds for the initial silence
    // timeout.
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
} // namespace DictationRecognizerBindings

// Each string must match the script side's declaration exactly, and the function's parameters must
// fit it too. Create is the one entry whose script name differs from its C++ name. A function
// added above needs its own entry here before scripts can reach it.
DEFINE_SCRIPTING_INTERNAL_CALLS(DictationRecognizer,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::INTERNAL_CALL_Create", DictationRecognizerBindings::Create),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::Start", DictationRecognizerBindings::Start),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::Stop", DictationRecognizerBindings::Stop),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::Destroy", DictationRecognizerBindings::Destroy),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::DestroyThreaded", DictationRecognizerBindings::DestroyThreaded),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::GetStatus", DictationRecognizerBindings::GetStatus),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::GetAutoSilenceTimeoutSeconds", DictationRecognizerBindings::GetAutoSilenceTimeoutSeconds),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::SetAutoSilenceTimeoutSeconds", DictationRecognizerBindings::SetAutoSilenceTimeoutSeconds),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::GetInitialSilenceTimeoutSeconds", DictationRecognizerBindings::GetInitialSilenceTimeoutSeconds),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.DictationRecognizer::SetInitialSilenceTimeoutSeconds", DictationRecognizerBindings::SetInitialSilenceTimeoutSeconds))
