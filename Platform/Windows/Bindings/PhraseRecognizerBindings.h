#pragma once
// The script bindings of the phrase recognizers and the phrase recognition system: the internal
// calls of the managed classes of "NimboEngine.Windows.Speech". A creation that fails with a text
// raises a NimboException with it; one that fails without a text answers no recognizer. Main
// thread, except DestroyThreaded.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Platform/Windows/PhraseRecognizer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PhraseRecognizerBindings
{
// The keyword creation with a native list, raising as the binding does.
PhraseRecognizer* CreateRecognizer(ScriptingObjectPtr self, const std::vector<std::u16string>& keywords,
                                   int32_t minimumConfidence);

// The new handle goes to *recognizer (0 until creation succeeds).
void CreateFromKeywords(ScriptingObjectPtr self, MonoArray* keywords, int32_t minimumConfidence, intptr_t* recognizer);
void CreateFromGrammarFile(ScriptingObjectPtr self, ScriptingStringPtr path, int32_t minimumConfidence, intptr_t* recognizer);
void Start(intptr_t recognizer);
void Stop(intptr_t recognizer);
bool IsRunning(intptr_t recognizer);
void Destroy(intptr_t recognizer);
void DestroyThreaded(intptr_t recognizer);

bool GetIsSupported();
int32_t GetStatus();
void Restart();
void Shutdown();
} // namespace PhraseRecognizerBindings

// The calls above under their managed names; the player adds the registration routine with
// AddInternalCallRegistrar.
DECLARE_SCRIPTING_INTERNAL_CALLS(PhraseRecognizer);
