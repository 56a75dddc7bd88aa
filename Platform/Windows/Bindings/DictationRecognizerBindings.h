#pragma once
// The internal calls of the managed DictationRecognizer of "NimboEngine.Windows.Speech". Creation
// raises a NimboException when speech is not supported or construction fails with a text. Main
// thread, except DestroyThreaded.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Platform/Windows/DictationRecognizer.h"

#include <cstdint>

namespace DictationRecognizerBindings
{
void Create(ScriptingObjectPtr self, int32_t minimumConfidence, int32_t topic, intptr_t* recognizer);
void Start(intptr_t recognizer);
void Stop(intptr_t recognizer);
void Destroy(intptr_t recognizer);
void DestroyThreaded(intptr_t recognizer);
int32_t GetStatus(intptr_t recognizer);
float GetAutoSilenceTimeoutSeconds(intptr_t recognizer);
void SetAutoSilenceTimeoutSeconds(intptr_t recognizer, float seconds);
float GetInitialSilenceTimeoutSeconds(intptr_t recognizer);
void SetInitialSilenceTimeoutSeconds(intptr_t recognizer, float seconds);
} // namespace DictationRecognizerBindings

// The calls above under their managed names; the player adds the registration routine with
// AddInternalCallRegistrar.
DECLARE_SCRIPTING_INTERNAL_CALLS(DictationRecognizer);
