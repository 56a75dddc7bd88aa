// Phrase recognition with the real managed runtime: scripts create and start recognizers through
// their internal calls, and the native side calls the managed callbacks by the names the engine
// assembly declares. The scripted engine answers from its own thread; the answers reach the
// main thread through the plug-in event queue.
#include "Platform/Host/ScriptedSpeechEngine.h"
#include "Platform/Windows/Bindings/DictationRecognizerBindings.h"
#include "Platform/Windows/PhraseRecognitionSystem.h"
#include "Platform/Windows/Bindings/PhraseRecognizerBindings.h"
#include "Platform/Windows/WinRTLoader.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/PluginEventQueue.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// Filled once by the environment before the first test and shared by the tests: s_Root is the
// temporary folder deleted at the end, s_Data the folder that holds globalgamemanagers.
std::string s_Root;
std::string s_Data;
FileSystem* s_FileSystem = nullptr;
MonoManager* s_Manager = nullptr;

// Handed over as a function pointer, so s_Data is read at the time of each call and not when the
// pointer is passed.
core::string DataFolder()
{
    return s_Data.c_str();
}

// gtest runs this once around the whole program, so one scripting runtime and one MonoManager
// serve every test. Managed state therefore outlives a test, and the fixture's TearDown has to
// release the recognizers.
class SpeechEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-speech-XXXXXX"),
                                                           SPEECH_GAME_ASSEMBLY_PATH, {}, &DataFolder, s_Root,
                                                           s_Data, s_FileSystem));
        // What loading the manager prints is captured and dropped, so it does not mix with the
        // test output.
        testing::internal::CaptureStdout();
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            (s_Data + "/globalgamemanagers").c_str(), kMonoManagerLocalIdentifier);
        Object* object = InstanceIDToObject(id);
        testing::internal::GetCapturedStdout();
        // A failure returns from here with s_Manager still null, which each test's own SetUp then
        // reports.
        ASSERT_NE(object, nullptr);
        s_Manager = static_cast<MonoManager*>(object);
        RegisterPhraseRecognizerInternalCalls();
        RegisterDictationRecognizerInternalCalls();
        CreatePluginEventQueue(kMemPermanent);
    }

    void TearDown() override
    {
        // SetUp may have stopped before the runtime was loaded; in that case only the folder is
        // left to clean up.
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        fs::remove_all(s_Root);
    }
};
// The constant exists for its initialiser, which registers the environment before main runs the
// tests. gtest takes ownership and deletes it.
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new SpeechEnvironment);

// Gives each test a fresh scripted engine and helpers that call static methods of the managed
// SpeechProbe class. Work flows from the probe through the internal calls to the engine, and
// answers come back when the test thread empties the event queue.
class SpeechLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(s_Manager, nullptr);
        m_Engine = std::make_unique<host::ScriptedSpeechEngine>();
        // The same three steps switch the engine everywhere in these tests: register it, load the
        // libraries again, then forget the support answer so that it is asked anew.
        host::RegisterSpeechEngine(m_Engine.get());
        LoadWindowsRuntimeLibraries();
        ForgetSpeechRecognitionSupport();
    }
    void TearDown() override
    {
        // Recognizers go first, while their engine still exists. Waiting and then emptying the
        // queue keeps late answers out of the next test, and the engine is destroyed only after it
        // has been unregistered.
        Probe("ReleaseAll").Invoke();
        EXPECT_TRUE(m_Engine->WaitUntilIdle(std::chrono::seconds(10)));
        ProcessPluginEventQueueEvents();
        host::RegisterSpeechEngine(nullptr);
        LoadWindowsRuntimeLibraries();
        ForgetSpeechRecognitionSupport();
        m_Engine.reset();
    }

    static ScriptingMethodHandle ProbeMethod(const char* name)
    {
        ScriptingMethodHandle method =
            ScriptingFindMethodInAssembly("NimboEngine.dll", "NimboEngine.Windows.Speech", "SpeechProbe", name);
        // An EXPECT does not stop the test, so a misspelt name is reported here and the null
        // handle still goes to the caller.
        EXPECT_FALSE(method.IsNull()) << name;
        return method;
    }
    // Keeps the invocation alive for the whole expression, so a temporary from Probe can be
    // invoked plainly or through one of the invocation's typed calls.
    struct Call
    {
        explicit Call(const char* name) : invocation(ProbeMethod(name)) {}
        ScriptingObjectPtr Invoke() { return invocation.Invoke(); }
        ScriptingInvocation invocation;
    };
    static Call Probe(const char* name) { return Call(name); }

    // Reading also empties the managed log, so an expectation covers just what happened since the
    // previous call. System errors and status changes stand before the first '|', recognizer
    // results after it.
    static std::string TakeLog()
    {
        ScriptingInvocation invocation(ProbeMethod("TakeLog"));
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(invocation.Invoke())).c_str();
    }
    // The probe's answer is text: "created" on success, or the exception's type and message, which
    // lets a test compare a managed exception as a string.
    static std::string CallWithString(const char* name, const std::string& argument)
    {
        ScriptingInvocation invocation(ProbeMethod(name));
        invocation.AddString(argument.c_str());
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(invocation.Invoke())).c_str();
    }
    static std::string StartDictation(int minimumConfidence)
    {
        ScriptingInvocation invocation(ProbeMethod("StartDictation"));
        invocation.AddInt(minimumConfidence);
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(invocation.Invoke())).c_str();
    }
    static std::string TakeDictationLog()
    {
        ScriptingInvocation invocation(ProbeMethod("TakeDictationLog"));
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(invocation.Invoke())).c_str();
    }
    static int DictationStatus(int index)
    {
        ScriptingInvocation invocation(ProbeMethod("DictationStatus"));
        invocation.AddInt(index);
        return invocation.InvokeReturningInt();
    }
    // The keywords travel as one string separated by '|', for example "lights|music" for two of
    // them.
    static int StartKeywords(const char* keywords, int minimumConfidence)
    {
        ScriptingInvocation invocation(ProbeMethod("StartKeywords"));
        invocation.AddString(keywords);
        invocation.AddInt(minimumConfidence);
        return invocation.InvokeReturningInt();
    }

    // Delivers events until the engine stays quiet; false when the time ran out.
    bool Settle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Counts quiet rounds in a row. A callback delivered here may ask the engine for more
        // work, whose answer arrives only in a later round, so one quiet round does not prove the
        // end.
        int quiet = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            if (!m_Engine->WaitUntilIdle(std::chrono::milliseconds(20)))
                continue;
            // Counted before delivery: if a callback adds an operation, the two sizes differ and
            // the quiet count starts again from 0.
            const size_t before = m_Engine->GetOperations().size();
            ProcessPluginEventQueueEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            quiet = m_Engine->GetOperations().size() == before && m_Engine->WaitUntilIdle(std::chrono::milliseconds(0))
                        ? quiet + 1
                        : 0;
            if (quiet == 3)
                return true;
        }
        return false;
    }

    // The registration holds only a raw pointer to this engine, so it must be withdrawn before the
    // reset.
    std::unique_ptr<host::ScriptedSpeechEngine> m_Engine;
};

TEST_F(SpeechLive, AScriptsKeywordRecognizerReceivesResultsWithTheirSemanticMeanings)
{
    // A minimum of 1 accepts confidence 0 and 1 and refuses 2, because a larger number means less
    // confidence.
    EXPECT_EQ(StartKeywords("lights|music", 1), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(TakeLog(), "status 1;|");
    EXPECT_EQ(m_Engine->GetOperations().back(), "start");

    host::SpeechRecognitionResult* result = host::NewSpeechObject<host::SpeechRecognitionResult>();
    // The constraint ties the result to the recognizer that was started with these keywords.
    result->constraint = m_Engine->FindConstraint("lights|music");
    result->text = u"lights";
    result->confidence = 1;
    result->startTime = 132000000000000000;
    result->duration = 7500000;
    result->semantics = {{u"room", {u"kitchen", u"hall"}}, {u"level", {u"full"}}};
    m_Engine->RaiseResult(result);
    ASSERT_TRUE(Settle());
    // The first '|' ends the empty system part; the second belongs to the keyword list. Start time
    // and duration arrive with the values the engine gave.
    EXPECT_EQ(TakeLog(), "|lights|music 'lights' 1 [room=kitchen,hall][level=full] 132000000000000000 7500000;");

    // Without semantic properties the meanings are null; a worse confidence is not taken.
    result = host::NewSpeechObject<host::SpeechRecognitionResult>();
    result->constraint = m_Engine->FindConstraint("lights|music");
    result->text = u"music";
    m_Engine->RaiseResult(result);
    // Confidence 2 lies beyond the minimum of 1, so this second result must leave no entry in the
    // log.
    result = host::NewSpeechObject<host::SpeechRecognitionResult>();
    result->constraint = m_Engine->FindConstraint("lights|music");
    result->text = u"music";
    result->confidence = 2;
    m_Engine->RaiseResult(result);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(TakeLog(), "|lights|music 'music' 0 null 0 0;");

    // A refused result must not stop anything: the recognizer and the system both still run.
    ScriptingInvocation running(ProbeMethod("IsRunning"));
    running.AddInt(0);
    EXPECT_TRUE(running.InvokeReturningBool());
    EXPECT_EQ(Probe("Status").invocation.InvokeReturningInt(), kPhraseRecognitionSystemRunning);

    // An error of the session reaches the script's error callback, then the status change.
    m_Engine->RaiseSessionCompleted(9);
    ASSERT_TRUE(Settle());
    // The engine's completion value 9 reaches the script as error 7, and the error comes before
    // the status change.
    EXPECT_EQ(TakeLog(), "error 7;status 2;|");
}

TEST_F(SpeechLive, CreationFailuresRaiseNimboExceptionsInTheScript)
{
    // This file is never written. 0x80070002 is the Windows result code for a file that was not
    // found.
    const std::string missing = s_Root + "/missing.grxml";
    EXPECT_EQ(CallWithString("TryGrammar", missing),
              "NimboException: Failed to get storage file from path (hr = 0x80070002)");
    // A creation that failed must not leave a half-made recognizer in the system's list.
    EXPECT_TRUE(GetPhraseRecognitionSystem().GetPhraseRecognizers().empty());

    const std::string grammar = s_Root + "/commands.grxml";
    {
        std::FILE* file = std::fopen(grammar.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("<grammar root=\"go\"/>", file);
        std::fclose(file);
    }
    EXPECT_EQ(CallWithString("TryGrammar", grammar), "created");
    EXPECT_EQ(GetPhraseRecognitionSystem().GetPhraseRecognizers().size(), 1u);

    // Without an engine, speech is not supported and a restart raises.
    Probe("ReleaseAll").Invoke();
    // Lets the release finish while the engine is still registered; it is withdrawn only
    // afterwards.
    ASSERT_TRUE(Settle());
    host::RegisterSpeechEngine(nullptr);
    LoadWindowsRuntimeLibraries();
    ForgetSpeechRecognitionSupport();
    EXPECT_FALSE(Probe("IsSupported").invocation.InvokeReturningBool());
    ScriptingInvocation restart(ProbeMethod("TryRestart"));
    EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(restart.Invoke())).c_str()),
              "NimboException: Speech recognition is not supported on this machine.");
    // Empties the managed log, which would otherwise carry over into the next test.
    TakeLog();
}
// The minimum is 2, so the result with confidence 2 is heard and the one with 3 is dropped. A
// hypothesis carries no confidence and is passed on as it is.
TEST_F(SpeechLive, AScriptsDictationHearsHypothesesResultsAndTheSessionsEnd)
{
    EXPECT_EQ(StartDictation(2), "created");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(DictationStatus(0), 1);

    m_Engine->RaiseHypothesis(u"turn the");
    host::SpeechRecognitionResult* result = host::NewSpeechObject<host::SpeechRecognitionResult>();
    result->text = u"turn the lights on";
    result->confidence = 2;
    m_Engine->RaiseResult(result);
    result = host::NewSpeechObject<host::SpeechRecognitionResult>();
    result->text = u"mumble";
    result->confidence = 3;
    m_Engine->RaiseResult(result);
    m_Engine->RaiseSessionCompleted(5);
    ASSERT_TRUE(Settle());
    // Completion value 5 arrives as 2, and the recognizer's status already reads 0 inside the
    // completion callback.
    EXPECT_EQ(TakeDictationLog(), "hypothesis 'turn the';result 'turn the lights on' 2;completed 2 status 0;");

    ScriptingInvocation timeout(ProbeMethod("SwapAutoSilence"));
    timeout.AddInt(0);
    timeout.AddFloat(2.5f);
    // The boxed float's four bytes.
    const int32_t bits = timeout.InvokeReturningInt();
    float seconds = 0.0f;
    // Copies the bits instead of converting the number: 2.5f travels as 0x40200000.
    std::memcpy(&seconds, &bits, sizeof(seconds));
    EXPECT_FLOAT_EQ(seconds, 2.5f);

    // A failed read reaches the script's error callback with its code, and the recognizer fails.
    m_Engine->FailCall("read auto stop silence timeout", host::kSpeechFail);
    ScriptingInvocation failing(ProbeMethod("SwapAutoSilence"));
    failing.AddInt(0);
    failing.AddFloat(2.0f);
    failing.Invoke();
    ASSERT_TRUE(Settle());
    // -2147467259 is 0x80004005, the general failure code, read as a signed 32-bit number.
    EXPECT_EQ(TakeDictationLog(),
              "error 'WARNING:  unable to read auto stop silence timeout from continuous recognition session!' "
              "-2147467259;");
    EXPECT_EQ(DictationStatus(0), 2);
}

TEST_F(SpeechLive, AScriptsDictationCannotStartBesideThePhraseSystem)
{
    EXPECT_EQ(StartKeywords("lights", 0), 0);
    ASSERT_TRUE(Settle());
    // The refusal comes straight from the start call as an exception, so no events need to be
    // delivered first.
    EXPECT_EQ(StartDictation(0),
              "NimboException: Cannot start dictation recognition session while PhraseRecognitionSystem is running.");
    TakeLog();

    host::RegisterSpeechEngine(nullptr);
    LoadWindowsRuntimeLibraries();
    ForgetSpeechRecognitionSupport();
    // The keyword recognizer has not been released yet, but with no engine the message is the one
    // about missing support.
    EXPECT_EQ(StartDictation(0), "NimboException: Speech recognition is not supported on this machine.");
    Probe("ReleaseAll").Invoke();
    // Puts the engine back before TearDown, which releases, waits and unregisters as after any
    // other test.
    host::RegisterSpeechEngine(m_Engine.get());
    LoadWindowsRuntimeLibraries();
}
} // namespace
