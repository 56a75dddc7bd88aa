#pragma once
// A recognizer of a fixed set of phrases, a keyword list or a grammar file, as the native side of
// the managed PhraseRecognizer. Each contributes one constraint to the phrase recognition
// system's shared session; starting and stopping enable and disable it, and the system routes a
// result back to the recognizer whose constraint produced it, which hands it to its managed
// object. Main thread only, except DestroyThreaded.
#include "Platform/Host/HostSpeech.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstdint>
#include <string>
#include <vector>

struct MonoArray;

struct PhraseRecognizer
{
    host::SpeechConstraint* constraint; // one reference
    uint32_t managedObject;              // weak handle, kScriptingGCHandleInvalid for none
    int32_t minimumConfidence;           // 0 high, 1 medium, 2 low, 3 rejected
    bool running;

    // A record, or null with the failure text in error (empty when no record and no text).
    static PhraseRecognizer* CreateFromKeywords(ScriptingObjectPtr managedObject, MonoArray* keywords,
                                                int32_t minimumConfidence, core::string& error);
    static PhraseRecognizer* CreateFromKeywordList(ScriptingObjectPtr managedObject,
                                                   const std::vector<std::u16string>& keywords,
                                                   int32_t minimumConfidence, core::string& error);
    static PhraseRecognizer* CreateFromGrammarFile(ScriptingObjectPtr managedObject, ScriptingStringPtr path,
                                                   int32_t minimumConfidence, core::string& error);
    static PhraseRecognizer* CreateFromGrammarFilePath(ScriptingObjectPtr managedObject, const std::u16string& path,
                                                       int32_t minimumConfidence, core::string& error);

    void Start();
    void Stop();
    bool IsRunning() const { return running; }
    void Destroy();
    // Any thread (the managed finalizer): the destruction runs later on the main thread.
    void DestroyThreaded();
    // Whether the result reached a managed object.
    bool OnResult(host::SpeechRecognitionResult* result);
};

// Offers a session result to the recognizer whose constraint produced it, then to its alternates.
void DispatchPhraseResult(host::SpeechRecognitionResult* result);
