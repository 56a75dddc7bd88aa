/*
 * Turns the integer handles that managed code holds into PhraseRecognizer pointers and forwards
 * each call to that object, or to the phrase recognition system for the calls that take no handle.
 * The keyword and grammar creations share one helper, which collects an error text from the
 * factory and raises it once the C++ strings are gone. A created pointer travels back as an
 * integer, and later calls cast it back with no check except for 0.
 */
#include "Platform/Windows/Bindings/PhraseRecognizerBindings.h"

#include "Platform/Windows/PhraseRecognitionSystem.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include <cstdio>

namespace PhraseRecognizerBindings
{
namespace
{
// The handle is the pointer itself, with no table behind it: 0 becomes null, and another value is
// taken as a live record.
PhraseRecognizer* Record(intptr_t recognizer)
{
    return reinterpret_cast<PhraseRecognizer*>(recognizer);
}

// Raising unwinds past this frame without destructors: the text is copied out and freed first.
template <typename Create>
PhraseRecognizer* CreateOrRaise(Create create)
{
    // The text has to outlive the inner block without owning memory, so it sits in a plain array;
    // snprintf cuts it to kScriptingExceptionMessageSize - 1 bytes and terminates it.
    char message[kScriptingExceptionMessageSize] = {};
    PhraseRecognizer* record = nullptr;
    {
        core::string error;
        record = create(error);
        std::snprintf(message, sizeof(message), "%s", error.c_str());
    }
    // With an empty text the record is returned as it is, even null. The text is an argument to
    // "%s", so a percent sign in it is printed and not read as a format.
    if (message[0] != '\0')
        RaiseEngineException("%s", message);
    return record;
}
} // namespace

PhraseRecognizer* CreateRecognizer(ScriptingObjectPtr self, const std::vector<std::u16string>& keywords,
                                   int32_t minimumConfidence)
{
    return CreateOrRaise([&](core::string& error) {
        return PhraseRecognizer::CreateFromKeywordList(self, keywords, minimumConfidence, error);
    });
}

void CreateFromKeywords(ScriptingObjectPtr self, MonoArray* keywords, int32_t minimumConfidence, intptr_t* recognizer)
{
    // Cleared before the attempt, because a raise inside CreateOrRaise skips the store at the end
    // and the caller would keep whatever value was there.
    if (recognizer != nullptr)
        *recognizer = 0;
    PhraseRecognizer* created = CreateOrRaise([&](core::string& error) {
        return PhraseRecognizer::CreateFromKeywords(self, keywords, minimumConfidence, error);
    });
    // A null record is stored as 0, which Start, Stop, IsRunning and the destroy calls accept.
    if (recognizer != nullptr)
        *recognizer = reinterpret_cast<intptr_t>(created);
}

void CreateFromGrammarFile(ScriptingObjectPtr self, ScriptingStringPtr path, int32_t minimumConfidence, intptr_t* recognizer)
{
    if (recognizer != nullptr)
        *recognizer = 0;
    PhraseRecognizer* created = CreateOrRaise([&](core::string& error) {
        return PhraseRecognizer::CreateFromGrammarFile(self, path, minimumConfidence, error);
    });
    if (recognizer != nullptr)
        *recognizer = reinterpret_cast<intptr_t>(created);
}

void Start(intptr_t recognizer)
{
    if (PhraseRecognizer* record = Record(recognizer))
        record->Start();
}

void Stop(intptr_t recognizer)
{
    if (PhraseRecognizer* record = Record(recognizer))
        record->Stop();
}

bool IsRunning(intptr_t recognizer)
{
    const PhraseRecognizer* record = Record(recognizer);
    // Handle 0 reads as not running.
    return record != nullptr && record->IsRunning();
}

void Destroy(intptr_t recognizer)
{
    // The handle came by value, so the caller's copy still holds the old number afterwards.
    if (PhraseRecognizer* record = Record(recognizer))
        record->Destroy();
}

void DestroyThreaded(intptr_t recognizer)
{
    if (PhraseRecognizer* record = Record(recognizer))
        record->DestroyThreaded();
}

bool GetIsSupported()
{
    return PhraseRecognitionSystem::get_isSupported();
}

int32_t GetStatus()
{
    return GetPhraseRecognitionSystem().get_Status();
}

void Restart()
{
    GetPhraseRecognitionSystem().Restart();
}

void Shutdown()
{
    GetPhraseRecognitionSystem().Shutdown();
}
} // namespace PhraseRecognizerBindings

// Names on the two sides need not match: IsRunning_Internal leads to IsRunning, and the last four
// entries belong to the managed PhraseRecognitionSystem class though they share this table.
DEFINE_SCRIPTING_INTERNAL_CALLS(PhraseRecognizer,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromKeywords", PhraseRecognizerBindings::CreateFromKeywords),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromGrammarFile", PhraseRecognizerBindings::CreateFromGrammarFile),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognizer::Start_Internal", PhraseRecognizerBindings::Start),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognizer::Stop_Internal", PhraseRecognizerBindings::Stop),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognizer::IsRunning_Internal", PhraseRecognizerBindings::IsRunning),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognizer::Destroy", PhraseRecognizerBindings::Destroy),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognizer::DestroyThreaded", PhraseRecognizerBindings::DestroyThreaded),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognitionSystem::get_isSupported", PhraseRecognizerBindings::GetIsSupported),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognitionSystem::get_Status", PhraseRecognizerBindings::GetStatus),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognitionSystem::Restart", PhraseRecognizerBindings::Restart),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Windows.Speech.PhraseRecognitionSystem::Shutdown", PhraseRecognizerBindings::Shutdown))
