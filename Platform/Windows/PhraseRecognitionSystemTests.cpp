// The phrase recognition system over the scripted engine: every engine answer comes from the
// engine's thread and reaches the system only through the plug-in event queue.
#include "Platform/Windows/PhraseRecognitionSystem.h"

#include "Platform/Windows/DictationRecognizer.h"
#include "Platform/Windows/SpeechTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <gtest/gtest.h>

namespace
{
using namespace speechtest;
using PhraseSystemStrings = std::vector<std::string>;

// Whether the log holds the wanted operations in that order (others may lie between).
::testing::AssertionResult InOrder(const PhraseSystemStrings& log, const PhraseSystemStrings& wanted)
{
    // Index of the next wanted entry. It moves forward only on a match, so wanted {"compile",
    // "start"} passes on a log of "clear", "compile", "append x", "start", and fails if "start"
    // comes only before "compile".
    size_t next = 0;
    for (const std::string& entry : log)
        if (next < wanted.size() && entry == wanted[next])
            ++next;
    if (next == wanted.size())
        return ::testing::AssertionSuccess();
    std::string text;
    for (const std::string& entry : log)
        text += "\n  " + entry;
    // The success return above has already taken the case where next reached the end, so
    // wanted[next] is a valid element here.
    return ::testing::AssertionFailure() << "missing \"" << wanted[next] << "\" in order; log:" << text;
}

// Compares whole entries, so counting "compile" does not pick up longer entries that merely
// contain the word.
size_t CountPhrasesOf(const PhraseSystemStrings& log, const std::string& entry)
{
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

class SpeechPhraseSystem : public SpeechFixture
{
};

// A plain TEST without the fixture, because it needs a process with no engine; it therefore
// registers and removes engines itself.
TEST(SpeechPhraseSystemWithoutEngine, SpeechIsNotSupportedAndNothingStarts)
{
    // The three calls belong together: the engine is removed, the runtime functions are bound
    // again without it, and the remembered answer is dropped so that the next question is computed
    // from the new state.
    host::RegisterSpeechEngine(nullptr);
    LoadWindowsRuntimeLibraries();
    ForgetSpeechRecognitionSupport();
    EXPECT_FALSE(IsWindowsRuntimeBound());
    host::SpeechRecognizer* recognizer = nullptr;
    EXPECT_EQ(RoActivateInstance(kSpeechRecognizerClassName, &recognizer), host::kSpeechUnexpected);
    EXPECT_FALSE(PhraseRecognitionSystem::get_isSupported());

    core::string error;
    // The null managed object does not matter here: the support check fails before a record or a
    // handle is made.
    EXPECT_EQ(PhraseRecognizer::CreateFromKeywordList(nullptr, {u"hello"}, 0, error), nullptr);
    EXPECT_STREQ(error.c_str(), "Speech recognition is not supported on this machine.");
    try
    {
        GetPhraseRecognitionSystem().Restart();
        ADD_FAILURE() << "Restart raised nothing";
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kEngine);
        EXPECT_STREQ(raised.GetMessage().c_str(), "Speech recognition is not supported on this machine.");
    }
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemStopped);

    // The answer is computed once: an engine registered later changes nothing until forgotten.
    host::ScriptedSpeechEngine engine;
    host::RegisterSpeechEngine(&engine);
    LoadWindowsRuntimeLibraries();
    EXPECT_FALSE(PhraseRecognitionSystem::get_isSupported());
    ForgetSpeechRecognitionSupport();
    EXPECT_TRUE(PhraseRecognitionSystem::get_isSupported());
    // The engine is a local of this test, so it is unregistered before it goes out of scope, and
    // the remembered "supported" answer is dropped with it for the tests that follow.
    host::RegisterSpeechEngine(nullptr);
    LoadWindowsRuntimeLibraries();
    ForgetSpeechRecognitionSupport();
}

TEST_F(SpeechPhraseSystem, FirstRecognizerStartRestartsTheSystemCompilesAndStartsTheSession)
{
    EXPECT_EQ(std::u16string(kPlaceholderKeyword).size(), 61u);
    // Every answer comes a while after its call, from the engine's thread.
    m_Engine->SetDelay(std::chrono::milliseconds(5));
    PhraseRecognizer* record = Keywords({u"lights", u"music"});
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemStopped);
    record->Start();
    // Restarting reports Running at once; the engine's work follows through the queue.
    EXPECT_EQ(Rec().calls, (PhraseSystemStrings{"PhraseRecognitionSystem_InvokeStatusChangedEvent 1"}));
    ASSERT_TRUE(Settle());
    // Starting the record enables its constraint before the system activates anything. The
    // placeholder is created during the restart, and the constraint list is then cleared and
    // filled again in full before the one compilation, which must precede the session's start.
    EXPECT_TRUE(InOrder(Ops(), {"enable lights|music", "activate", "recognizer2", "session", "add completed",
                                "add result", "list " + Placeholder(), "clear", "append lights|music",
                                "append " + Placeholder(), "compile", "start"}));
    // Two constraints were added, the script's and the placeholder's, yet both are covered by a
    // single compilation.
    EXPECT_EQ(CountPhrasesOf(Ops(), "compile"), 1u);
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemRunning);
    EXPECT_FALSE(GetPhraseRecognitionSystem().IsSessionStopped());
    // One for the script's recognizer and one for the placeholder, which is started like any
    // other.
    EXPECT_EQ(GetPhraseRecognitionSystem().GetRunningCount(), 2);
    EXPECT_EQ(Rec().calls, (PhraseSystemStrings{"PhraseRecognitionSystem_InvokeStatusChangedEvent 1"}));
}

TEST_F(SpeechPhraseSystem, AddingARecognizerWhileTheSessionRunsPausesCompilesAndResumes)
{
    RunningSession({u"lights"});
    // The new recognizer is created but not started. Its constraint is disabled, yet it still goes
    // into the session's list, because the list follows registration and not the running state.
    Keywords({u"doors"});
    ASSERT_TRUE(Settle());
    // The list is rebuilt in registration order: lights, the placeholder, then doors. The running
    // session is paused around the change and resumed, so neither "stop" nor "start" appears.
    EXPECT_EQ(Ops(), (PhraseSystemStrings{std::string("factory ") + kSpeechListConstraintClassName, "list doors", "disable doors", "pause", "clear", "append lights",
                              "append " + Placeholder(), "append doors", "compile", "resume"}));
    EXPECT_FALSE(GetPhraseRecognitionSystem().IsSessionStopped());
    EXPECT_TRUE(Rec().calls.empty());
}

TEST_F(SpeechPhraseSystem, StoppingTheLastRunningRecognizerStopsTheSessionAndTheSystemStaysRunning)
{
    // The placeholder counts as running: stopping the script's only recognizer leaves the
    // session on with the placeholder's constraint.
    PhraseRecognizer* record = RunningSession({u"lights"});
    EXPECT_EQ(GetPhraseRecognitionSystem().GetRunningCount(), 2);
    record->Stop();
    ASSERT_TRUE(Settle());
    // The count falls from 2 to 1, which is not zero, so no "stop" follows the disabling.
    EXPECT_EQ(Ops(), (PhraseSystemStrings{"disable lights"}));
    EXPECT_FALSE(GetPhraseRecognitionSystem().IsSessionStopped());
    // Destroy deletes the record, so the fixture has to forget the pointer. The shutdown then
    // makes the second half of the test begin with a fresh start of the system.
    record->Destroy();
    Forget(record);
    GetPhraseRecognitionSystem().Shutdown();
    ASSERT_TRUE(Settle());

    // With the placeholder's constraint refusing to be enabled, the script's recognizer is the
    // last running one.
    m_Engine->FailCall("enable " + Placeholder(), host::kSpeechFail);
    {
        LogCapture log;
        record = RunningSession({u"lights"});
        EXPECT_EQ(log.CountContaining("Failed to enable PhraseRecognizer constraint (hr = 0x80004005)"), 1u);
    }
    // The placeholder's failed Start logs and returns before marking it as running, so only the
    // script's recognizer is counted and its Stop brings the count from 1 to 0.
    EXPECT_EQ(GetPhraseRecognitionSystem().GetRunningCount(), 1);
    record->Stop();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Ops(), (PhraseSystemStrings{"disable lights", "stop"}));
    EXPECT_TRUE(GetPhraseRecognitionSystem().IsSessionStopped());
    // Only the session has stopped. The system's own status stays Running, and no restart is
    // needed before a recognizer can start again.
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemRunning);
}

TEST_F(SpeechPhraseSystem, ASessionEndingByItselfRestartsOrReportsItsErrorCode)
{
    // Pairs the status with which the engine ends the session with the error code scripts should
    // get. Status 9, for example, must arrive as error 7, while 6 and 11 both become the unknown
    // error 9.
    struct Case
    {
        int32_t status;
        int32_t error; // -1: the session starts again and nothing is reported
    };
    const Case cases[] = {{0, -1}, {5, -1}, {8, -1}, {9, 7}, {7, 6}, {10, 8}, {4, 4}, {6, 9}, {11, 9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        PhraseRecognizer* record = RunningSession({u"lights"});
        m_Engine->RaiseSessionCompleted(c.status);
        ASSERT_TRUE(Settle());
        if (c.error < 0)
        {
            // The constraints did not change, so the session is started again without a new
            // compilation, and scripts see neither an error nor a status change.
            EXPECT_EQ(Ops(), (PhraseSystemStrings{"start"}));
            EXPECT_TRUE(Rec().calls.empty());
            EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemRunning);
        }
        else
        {
            EXPECT_TRUE(Ops().empty());
            // The error event comes first and the Failed status second, so a script's error
            // callback runs before the status change is announced.
            EXPECT_EQ(Rec().calls, (PhraseSystemStrings{"PhraseRecognitionSystem_InvokeErrorEvent " + std::to_string(c.error),
                                            "PhraseRecognitionSystem_InvokeStatusChangedEvent 2"}));
            EXPECT_TRUE(GetPhraseRecognitionSystem().IsSessionStopped());
        }
        // Each case tears everything down, so the next one starts from a stopped system and not
        // from the failed one left by the case before.
        record->Destroy();
        Forget(record);
        GetPhraseRecognitionSystem().Shutdown();
        ASSERT_TRUE(Settle());
    }
}

TEST_F(SpeechPhraseSystem, AFailedCompilationReportsItsCode)
{
    // The compile operation itself completes normally; it is the result it delivers that carries
    // the failing status 4.
    m_Engine->SetCompileAnswer(host::kSpeechAsyncCompleted, 4);
    Keywords({u"lights"})->Start();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rec().calls, (PhraseSystemStrings{"PhraseRecognitionSystem_InvokeStatusChangedEvent 1",
                                    "PhraseRecognitionSystem_InvokeErrorEvent 4",
                                    "PhraseRecognitionSystem_InvokeStatusChangedEvent 2"}));
    // A failed compilation must end the sequence: the session is not started on a list that did
    // not compile.
    EXPECT_EQ(CountPhrasesOf(Ops(), "start"), 0u);
}

TEST_F(SpeechPhraseSystem, RestartWhileADictationSessionRunsRaisesAndChangesNothing)
{
    RunningDictation();
    // Without support Restart would raise a different message, so support is checked first. The
    // operation log is cleared afterwards so that it shows only what Restart does.
    ASSERT_TRUE(PhraseRecognitionSystem::get_isSupported());
    m_Engine->ClearOperations();
    try
    {
        GetPhraseRecognitionSystem().Restart();
        ADD_FAILURE() << "Restart raised nothing";
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        EXPECT_STREQ(raised.GetMessage().c_str(),
                     "Cannot start speech recognition system while a dictation recognition session is in progress!");
    }
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemStopped);
    EXPECT_TRUE(Ops().empty());
    EXPECT_TRUE(Rec().calls.empty());
}

TEST_F(SpeechPhraseSystem, NoResultIsPostedWhileThePlayerIsPaused)
{
    RunningSession({u"lights"});
    host::SpeechRecognitionResult* result = MakeResult(*m_Engine, "lights", u"lights", 0);
    // Raising a result uses up one reference. This extra one keeps the object alive for the count
    // check below and for the second raise, which then hands over the last reference; the test
    // must not touch the result after that.
    result->AddRef();
    SetPlayerPauseState(2);
    m_Engine->RaiseResult(result);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Rec().calls.empty());
    // Only the test's own reference is left: nothing kept the result.
    EXPECT_EQ(result->GetRefCountForTests(), 1);

    SetPlayerPauseState(0);
    m_Engine->RaiseResult(result);
    ASSERT_TRUE(Settle());
    // Exactly one call shows that the result raised during the pause was dropped and not kept for
    // later.
    ASSERT_EQ(Rec().calls.size(), 1u);
    // Finding the text at position 0 makes this a prefix test. The fields are the phrase,
    // confidence 0, null for no semantic meanings, start time 1000 and duration 20.
    EXPECT_EQ(Rec().calls[0].rfind("InvokePhraseRecognizedEvent 'lights' 0 null 1000 20", 0), 0u) << Rec().calls[0];
}

TEST_F(SpeechPhraseSystem, ShutdownStopsTheSessionAndARestartIgnoresTheOldGenerationsEvents)
{
    RunningSession({u"lights"});
    const uint32_t generation = GetPhraseRecognitionSystem().GetGeneration();
    ASSERT_NE(GetPhraseRecognitionSystem().GetPlaceholder(), nullptr);

    // A result of the old session still on its way when the system shuts down.
    m_Engine->HoldAnswers(true);
    host::SpeechRecognitionResult* result = MakeResult(*m_Engine, "lights", u"lights", 0);
    result->AddRef();
    m_Engine->RaiseResult(result);
    m_Engine->SetDelay(std::chrono::milliseconds(0));
    m_Engine->ReleaseHeldAnswers();
    // Waits for the engine only and does not settle, so the result's event has been posted but not
    // yet handled when Shutdown runs.
    ASSERT_TRUE(m_Engine->WaitUntilIdle(std::chrono::seconds(10)));
    GetPhraseRecognitionSystem().Shutdown();
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemStopped);
    EXPECT_EQ(GetPhraseRecognitionSystem().GetPlaceholder(), nullptr);
    // Shutdown removes the placeholder but leaves the script's recognizer registered, ready for
    // the next start.
    EXPECT_EQ(GetPhraseRecognitionSystem().GetPhraseRecognizers().size(), 1u);
    EXPECT_TRUE(InOrder(Ops(), {"stop"}));

    // The next start restarts the system afresh; the old session's result is ignored and freed.
    m_Records[0]->Stop();
    m_Records[0]->Start();
    // The generation goes up inside Start, before queued events are handled, which is why the old
    // result no longer matches when its turn comes.
    EXPECT_EQ(GetPhraseRecognitionSystem().GetGeneration(), generation + 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemRunning);
    EXPECT_EQ(Rec().calls, (PhraseSystemStrings{"PhraseRecognitionSystem_InvokeStatusChangedEvent 0",
                                    "PhraseRecognitionSystem_InvokeStatusChangedEvent 1"}));
    EXPECT_EQ(result->GetRefCountForTests(), 1);
    result->Release();
}

TEST_F(SpeechPhraseSystem, AFailedSystemRestartsOnlyThroughRestart)
{
    PhraseRecognizer* record = RunningSession({u"lights"});
    m_Engine->RaiseSessionCompleted(9);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemFailed);
    m_Engine->ClearOperations();
    // Stopping and starting a recognizer would restart a stopped system, but a failed one must
    // stay failed, so nothing is activated.
    record->Stop();
    record->Start();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CountPhrasesOf(Ops(), "activate"), 0u);
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemFailed);

    const uint32_t generation = GetPhraseRecognitionSystem().GetGeneration();
    GetPhraseRecognitionSystem().Restart();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(GetPhraseRecognitionSystem().GetGeneration(), generation + 1);
    EXPECT_EQ(GetPhraseRecognitionSystem().get_Status(), kPhraseRecognitionSystemRunning);
    EXPECT_TRUE(InOrder(Ops(), {"activate", "compile", "start"}));
}

TEST_F(SpeechPhraseSystem, ShutdownWithAPauseInFlightWaitsForItThenStopsTheSession)
{
    RunningSession({u"lights"});
    m_Engine->HoldAnswers(true);
    Keywords({u"doors"});
    // The pause is issued within the creating call, and with answers held the sequence stands
    // there; the compile step has not begun.
    EXPECT_EQ(Ops().back(), "pause");
    // The pause is in flight; its completion arrives while the system waits to close.
    std::thread release([this] {
        // The delay lets Shutdown begin waiting first. The answer has to be released from another
        // thread because Shutdown occupies this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_Engine->ReleaseHeldAnswers();
    });
    GetPhraseRecognitionSystem().Shutdown();
    release.join();
    ASSERT_TRUE(Settle());
    const PhraseSystemStrings ops = Ops();
    // The steps that were to follow the pause are dropped: the list is not recompiled for a
    // session that is about to stop.
    EXPECT_EQ(CountPhrasesOf(ops, "compile"), 0u);
    EXPECT_EQ(ops.back(), "stop");
}
} // namespace
