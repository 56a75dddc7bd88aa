/*
 * Lets speech tests check what the recognizers do as plain lists of text. The fixture's SetUp
 * swaps three scripting runtime tables for functions that log into one shared Recorder, then
 * registers a scripted engine; TearDown delivers what is left and puts the saved tables back. A
 * test creates recognizers through the fixture's helpers, calls Settle to let engine answers and
 * queued events run out, and then compares the recorded calls and the engine's operations with
 * what it expects.
 */
#pragma once
// What the speech tests share: the scripted engine bound as the runtime, a recording double of
// the scripting host (managed calls, strings, GC handles) in place of the managed runtime, the
// engine's real plug-in event queue, and a pump that delivers its events through the player
// loop's plug-in event hook, with a time limit. Main thread only.
#include "Platform/Host/ScriptedSpeechEngine.h"
#include "Platform/Windows/DictationRecognizer.h"
#include "Platform/Windows/PhraseRecognitionSystem.h"
#include "Platform/Windows/PhraseRecognizer.h"
#include "Platform/Windows/WinRTLoader.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PluginEventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace speechtest
{
// The address of an entry in this array serves as the method handle: FindMethod hands it out and
// Invoke reads the name back through it.
inline const char* const kMethodNames[] = {"PhraseRecognitionSystem_InvokeStatusChangedEvent",
                                           "PhraseRecognitionSystem_InvokeErrorEvent", "InvokePhraseRecognizedEvent",
                                           "MarshalSemanticMeaning",
                                           "DictationRecognizer_InvokeHypothesisGeneratedEvent",
                                           "DictationRecognizer_InvokeResultGeneratedEvent",
                                           "DictationRecognizer_InvokeCompletedEvent",
                                           "DictationRecognizer_InvokeErrorEvent"};

// What the doubles have seen since SetUp, which replaces the whole object so that nothing carries
// over between tests.
struct Recorder
{
    std::vector<std::string> calls;
    std::vector<std::u16string> strings; // managed string n is strings[n - 1]
    // Live handles only: FreeHandle erases the entry and notes the number in freedHandles, where a
    // handle freed twice would appear twice.
    std::map<uint32_t, ScriptingObjectPtr> handles;
    std::vector<uint32_t> freedHandles;
    uint32_t nextHandle = 100;
    int marshalled = 0;
    std::function<void(const std::string&)> onCall; // told of each managed call as it is made
};

inline Recorder& Rec()
{
    // One object for all users: an inline function's local static is shared by every source file
    // that includes this header.
    static Recorder recorder;
    return recorder;
}

inline std::string Narrow(const char16_t* text)
{
    return host::SpeechTextToUTF8(text != nullptr ? std::u16string(text) : std::u16string());
}

inline ScriptingMethodHandle FindMethod(const char*, const char* ns, const char*, const char* name)
{
    if (std::string(ns) != "NimboEngine.Windows.Speech")
        return {};
    // The reference matters: the address of a copy would dangle after the return.
    for (const char* const& known : kMethodNames)
        if (std::string(known) == name)
            return {reinterpret_cast<ScriptingMethodPtr>(const_cast<char**>(&known)),
                    std::string(name) == "InvokePhraseRecognizedEvent"};
    return {};
}

inline std::string StringArgument(const void* argument)
{
    // The fake string pointer is a one-based index: 1 reads strings[0], while null and anything
    // past the end print as (null).
    const auto index = reinterpret_cast<uintptr_t>(argument);
    return index == 0 || index > Rec().strings.size() ? std::string("(null)")
                                                       : host::SpeechTextToUTF8(Rec().strings[index - 1]);
}

// Turns a managed call into one line of text, the method's name followed by its arguments and its
// object's address in decimal: an int argument 2 on an object at 0x1000 ends the line with "2 on
// 4096".
inline ScriptingObjectPtr Invoke(const ScriptingInvocation& invocation, ScriptingExceptionPtr*)
{
    const std::string name = *reinterpret_cast<const char* const*>(invocation.method.method);
    std::string call = name;
    if (name == "MarshalSemanticMeaning")
    {
        // These arguments point at a word that itself holds the array's address, so one more read
        // is needed than for the count.
        const auto word = [&](int i) { return *static_cast<const uintptr_t*>(invocation.arguments[i]); };
        const auto* keys = reinterpret_cast<const char16_t* const*>(word(0));
        const auto* values = reinterpret_cast<const char16_t* const*>(word(1));
        const auto* counts = reinterpret_cast<const int32_t*>(word(2));
        const int32_t keyCount = *static_cast<const int32_t*>(invocation.arguments[3]);
        // Runs on across keys because the values lie in one flat array: counts of 2 and 1 with
        // values a, b, c give the first key a,b and the second c.
        int value = 0;
        for (int32_t k = 0; k < keyCount; ++k)
        {
            call += " " + Narrow(keys[k]) + "=";
            for (int32_t v = 0; v < counts[k]; ++v)
                call += (v ? "," : "") + Narrow(values[value++]);
        }
        Rec().calls.push_back(call);
        // A distinct address per call, 0x5e12 for the first; being non-null, it prints as
        // "meanings" when passed on as an object argument. This branch returns before onCall is
        // told.
        return reinterpret_cast<ScriptingObjectPtr>(static_cast<uintptr_t>(0x5e11 + ++Rec().marshalled));
    }
    for (int i = 0; i < invocation.count; ++i)
    {
        switch (invocation.kinds[i])
        {
        case kScriptingArgumentInt:
            call += " " + std::to_string(*static_cast<const int32_t*>(invocation.arguments[i]));
            break;
        case kScriptingArgumentInt64:
            call += " " + std::to_string(*static_cast<const int64_t*>(invocation.arguments[i]));
            break;
        case kScriptingArgumentString:
            call += " '" + StringArgument(invocation.arguments[i]) + "'";
            break;
        case kScriptingArgumentObject:
            call += invocation.arguments[i] == nullptr ? std::string(" null") : std::string(" meanings");
            break;
        default:
            call += " ?";
        }
    }
    if (invocation.object != nullptr)
        call += " on " + std::to_string(reinterpret_cast<uintptr_t>(invocation.object));
    // Told before the call is added, so a callback that looks at calls sees just the earlier ones.
    if (Rec().onCall)
        Rec().onCall(call);
    Rec().calls.push_back(call);
    return nullptr;
}

inline ScriptingStringPtr StringFromUTF16(const uint16_t* text)
{
    // Appending first makes the new size the index, so the first string is 1 and a managed string
    // is never null.
    Rec().strings.emplace_back(reinterpret_cast<const char16_t*>(text));
    return reinterpret_cast<ScriptingStringPtr>(static_cast<uintptr_t>(Rec().strings.size()));
}

inline ScriptingStringPtr StringNewUTF8(const char* text)
{
    std::u16string wide;
    for (const char* c = text; *c != '\0'; ++c)
        wide.push_back(static_cast<unsigned char>(*c)); // the engine's messages are ASCII
    Rec().strings.push_back(wide);
    return reinterpret_cast<ScriptingStringPtr>(static_cast<uintptr_t>(Rec().strings.size()));
}

inline uint32_t NewHandle(ScriptingObjectPtr object)
{
    const uint32_t handle = Rec().nextHandle++;
    Rec().handles[handle] = object;
    return handle;
}
inline void FreeHandle(uint32_t handle)
{
    Rec().handles.erase(handle);
    Rec().freedHandles.push_back(handle);
}
inline ScriptingObjectPtr HandleTarget(uint32_t handle)
{
    const auto found = Rec().handles.find(handle);
    return found == Rec().handles.end() ? nullptr : found->second;
}

// The player loop's plug-in event hook (slot 30), as a frame calls it.
inline void RunPluginEventHook()
{
    GetPlayerLoopHooks()[30]();
}

inline ScriptingObjectPtr FakeObject(uintptr_t id)
{
    // The id becomes the address itself and no object stands behind it, so it may be compared and
    // printed but not dereferenced.
    return reinterpret_cast<ScriptingObjectPtr>(id);
}

// A result of the constraint of that name (a reference is taken).
inline host::SpeechRecognitionResult* MakeResult(host::ScriptedSpeechEngine& engine, const std::string& constraint,
                                                 const std::u16string& text, int32_t confidence)
{
    host::SpeechRecognitionResult* result = host::NewSpeechObject<host::SpeechRecognitionResult>();
    result->constraint = engine.FindConstraint(constraint);
    result->text = text;
    result->confidence = confidence;
    result->startTime = 1000;
    result->duration = 20;
    return result;
}

class SpeechFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before anything is replaced, so TearDown can restore the process-wide tables for
        // the tests that follow.
        m_SavedInvocation = GetScriptingInvocationRuntime();
        m_SavedStrings = GetScriptingStringRuntime();
        m_SavedHandles = GetScriptingGCHandleRuntime();
        Rec() = Recorder();
        GetScriptingInvocationRuntime() = {&FindMethod, &Invoke, nullptr};
        GetScriptingStringRuntime() = {&StringFromUTF16, &StringNewUTF8, nullptr, nullptr};
        GetScriptingGCHandleRuntime() = {&NewHandle, &FreeHandle, nullptr, &HandleTarget, &NewHandle};
        // Built once the doubles are in place, and again in TearDown after the saved tables
        // return, so that it runs against the runtime then in force.
        CommonScriptingClassesDetail::Build();
        CreatePluginEventQueue(kMemPermanent);
        RegisterPlayerLoopHooks();
        SetPlayerPauseState(0);
        m_Engine = std::make_unique<host::ScriptedSpeechEngine>();
        host::RegisterSpeechEngine(m_Engine.get());
        LoadWindowsRuntimeLibraries();
        ForgetSpeechRecognitionSupport();
    }

    void TearDown() override
    {
        // Recognizers go first, while the engine, the queue and the doubles still stand, since
        // destroying them may still need all three. Held answers are let out before the wait for
        // idle, and the events left by then are delivered before the engine is withdrawn.
        for (PhraseRecognizer* record : m_Records)
            record->Destroy();
        m_Records.clear();
        for (DictationRecognizer* dictation : m_Dictations)
            dictation->Destroy();
        m_Dictations.clear();
        m_Engine->ReleaseHeldAnswers();
        GetPhraseRecognitionSystem().Shutdown();
        EXPECT_TRUE(m_Engine->WaitUntilIdle(std::chrono::seconds(10)));
        ProcessPluginEventQueueEvents();
        // The engine is withdrawn before it is destroyed, as it was registered by plain pointer.
        host::RegisterSpeechEngine(nullptr);
        LoadWindowsRuntimeLibraries();
        ForgetSpeechRecognitionSupport();
        m_Engine.reset();
        SetPlayerPauseState(0);
        GetScriptingInvocationRuntime() = m_SavedInvocation;
        GetScriptingStringRuntime() = m_SavedStrings;
        GetScriptingGCHandleRuntime() = m_SavedHandles;
        CommonScriptingClassesDetail::Build();
    }

    // Delivers the queue's events until the engine has nothing left to answer and nothing was
    // delivered; false when the time ran out.
    bool Settle(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            // Waits in slices of 20 ms, so a busy engine cannot hold the loop far past its limit.
            if (!m_Engine->WaitUntilIdle(std::chrono::milliseconds(20)))
                continue;
            // The sum of engine operations and managed calls tells whether a delivery did
            // anything: an event that starts the next step adds an operation, so the sum no longer
            // matches and the loop goes round again.
            const size_t before = m_Engine->GetOperations().size() + Rec().calls.size();
            RunPluginEventHook();
            if (m_Engine->WaitUntilIdle(std::chrono::milliseconds(0)) &&
                m_Engine->GetOperations().size() + Rec().calls.size() == before && QueueLooksDrained())
                return true;
        }
        return false;
    }

    // One more delivery after the engine fell quiet shows whether anything was still queued.
    bool QueueLooksDrained()
    {
        // The pause leaves time for an engine thread that has answered but is still posting its
        // event.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const size_t before = m_Engine->GetOperations().size() + Rec().calls.size();
        RunPluginEventHook();
        return m_Engine->WaitUntilIdle(std::chrono::milliseconds(0)) &&
               m_Engine->GetOperations().size() + Rec().calls.size() == before;
    }

    PhraseRecognizer* Keywords(const std::vector<std::u16string>& keywords, int32_t minimumConfidence = 0,
                               uintptr_t managedObject = 0x1000)
    {
        core::string error;
        PhraseRecognizer* record = PhraseRecognizer::CreateFromKeywordList(FakeObject(managedObject), keywords,
                                                                           minimumConfidence, error);
        EXPECT_TRUE(error.empty()) << error.c_str();
        // Kept for TearDown to destroy; a null from a failed creation is not listed, and the
        // caller receives it.
        if (record != nullptr)
            m_Records.push_back(record);
        return record;
    }

    void Forget(PhraseRecognizer* record)
    {
        // A test that destroys the recognizer itself calls this, or TearDown would destroy it a
        // second time.
        m_Records.erase(std::remove(m_Records.begin(), m_Records.end(), record), m_Records.end());
    }

    // A dictation recognizer, destroyed at the end of the test unless forgotten; null with the
    // failure text in error.
    DictationRecognizer* Dictation(int32_t minimumConfidence = 3, uintptr_t managedObject = 0x2000,
                                   core::string* error = nullptr)
    {
        core::string text;
        DictationRecognizer* dictation =
            DictationRecognizer::Create(FakeObject(managedObject), minimumConfidence, 0, text);
        // Passing error means the caller looks at the text itself; without it, a failure text
        // fails the test.
        if (error != nullptr)
            *error = text;
        else
            EXPECT_TRUE(text.empty()) << text.c_str();
        if (dictation != nullptr)
            m_Dictations.push_back(dictation);
        return dictation;
    }

    // A dictation session that runs; the log and the calls are cleared.
    DictationRecognizer* RunningDictation(int32_t minimumConfidence = 3, uintptr_t managedObject = 0x2000)
    {
        DictationRecognizer* dictation = Dictation(minimumConfidence, managedObject);
        EXPECT_TRUE(Settle());
        dictation->Start();
        EXPECT_TRUE(Settle());
        EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusRunning);
        // Cleared so that a test's expectations begin with its own actions. Strings and handles
        // are kept, since their numbers may still be in use.
        m_Engine->ClearOperations();
        Rec().calls.clear();
        return dictation;
    }

    void Forget(DictationRecognizer* dictation)
    {
        m_Dictations.erase(std::remove(m_Dictations.begin(), m_Dictations.end(), dictation), m_Dictations.end());
    }

    // A running session with one recognizer of the keywords; the log and the calls are cleared.
    PhraseRecognizer* RunningSession(const std::vector<std::u16string>& keywords, int32_t minimumConfidence = 0)
    {
        PhraseRecognizer* record = Keywords(keywords, minimumConfidence);
        record->Start();
        EXPECT_TRUE(Settle());
        EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemRunning);
        EXPECT_FALSE(GetPhraseRecognitionSystem().IsSessionStopped());
        m_Engine->ClearOperations();
        Rec().calls.clear();
        return record;
    }

    std::vector<std::string> Ops() const { return m_Engine->GetOperations(); }

    std::unique_ptr<host::ScriptedSpeechEngine> m_Engine;
    std::vector<PhraseRecognizer*> m_Records;
    std::vector<DictationRecognizer*> m_Dictations;
    ScriptingInvocationRuntime m_SavedInvocation;
    ScriptingStringRuntime m_SavedStrings;
    ScriptingGCHandleRuntime m_SavedHandles;
};

// The keyword as UTF-8, the form in which Invoke logs text.
inline std::string Placeholder()
{
    return Narrow(kPlaceholderKeyword);
}
} // namespace speechtest
