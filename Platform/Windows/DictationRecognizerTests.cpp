// Dictation over the scripted engine: what the engine's thread raises reaches the managed object
// through the event queue as a frame delivers it; start, stop, timeouts, failures and destruction
// as scripts see them.
#include "Platform/Windows/DictationRecognizer.h"

#include "Platform/Windows/Bindings/DictationRecognizerBindings.h"
#include "Platform/Windows/SpeechTestSupport.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace speechtest;
using DictationStrings = std::vector<std::string>;

constexpr uintptr_t kObject = 0x2000; // as the recorder prints it: 8192
const std::string kOn = " on 8192";

// The log line expected for a failure with a code: the message, then the system's text in
// brackets.
std::string Logged(const char* message, int32_t code)
{
    return Format("%s [%s]", message, FormatOperationError(code).c_str()).c_str();
}

// The managed call expected for a failure. Unlike the log line it has the bare message and the
// number, without the system's text.
std::string ErrorEvent(const std::string& message, int32_t code)
{
    return "DictationRecognizer_InvokeErrorEvent '" + message + "' " + std::to_string(code) + kOn;
}

// Runs the call and gives back the text of the scripting exception it raised, or a fixed marker
// when it returned normally. Any other exception type passes through and fails the test.
template <typename Call>
std::string RaisedBy(Call call)
{
    try
    {
        call();
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        return raised.GetMessage().c_str();
    }
    return "(nothing raised)";
}

class SpeechDictation : public SpeechFixture
{
};

// A lower number is a more confident result, so the minimum is an upper bound on it. The result
// here has confidence 2: a minimum of 1 drops it (2 > 1), while a minimum of 2 or 3 lets it
// through.
TEST_F(SpeechDictation, ResultsPassTheMinimumConfidenceAndHypothesesReachScripts)
{
    struct Case
    {
        int32_t minimumConfidence;
        bool delivered;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}})
    {
        SCOPED_TRACE(c.minimumConfidence);
        DictationRecognizer* dictation = Dictation(c.minimumConfidence);
        ASSERT_TRUE(Settle());
        // Only what the result below causes should be compared.
        Rec().calls.clear();
        m_Engine->RaiseResult(MakeResult(*m_Engine, "topic", u"open the door", 2));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Rec().calls, c.delivered ? DictationStrings{"DictationRecognizer_InvokeResultGeneratedEvent 'open the door' 2" + kOn}
                                           : DictationStrings{});
        // Each case ends with its recognizer gone, so the next result cannot also reach this one,
        // whose event text would look the same.
        Forget(dictation);
        dictation->Destroy();
    }

    Dictation();
    ASSERT_TRUE(Settle());
    Rec().calls.clear();
    // A hypothesis carries no confidence, so it is expected with its text alone.
    m_Engine->RaiseHypothesis(u"open th");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rec().calls, (DictationStrings{"DictationRecognizer_InvokeHypothesisGeneratedEvent 'open th'" + kOn}));
}

TEST_F(SpeechDictation, EventsOfARecognizerWithoutAManagedObjectChangeNothing)
{
    // The 0 is the managed object. The minimum of 3 would accept the result raised below, so the
    // missing object is what keeps it from being recorded.
    DictationRecognizer* dictation = Dictation(3, 0);
    ASSERT_TRUE(Settle());
    dictation->Start();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusRunning);
    Rec().calls.clear();

    m_Engine->RaiseResult(MakeResult(*m_Engine, "topic", u"hello", 0));
    m_Engine->RaiseHypothesis(u"hel");
    // With a managed object this completion would give cause 5 and the failed status, as would the
    // failure report below; here the status has to stay at running.
    m_Engine->RaiseSessionCompleted(9);
    ReportDictationFailure(dictation, host::kSpeechFail, "lost");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Rec().calls.empty());
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusRunning);
}

TEST_F(SpeechDictation, StartAndStopFollowTheActionCompletionsAndWarnOnTheWrongState)
{
    DictationRecognizer* dictation = Dictation();
    ASSERT_TRUE(Settle());
    // The order matters: handlers are registered before the topic constraint is built, and the
    // constraint is appended before the compile, which is the only step that needs it in place.
    EXPECT_EQ(Ops(), (DictationStrings{"activate", "recognizer2", "session", "add hypothesis", "add result", "add completed",
                              "factory Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint", "topic",
                              "append topic", "compile"}));
    m_Engine->ClearOperations();

    dictation->Start();
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusStopped) << "running only once the start completed";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusRunning);
    {
        LogCapture log;
        // The recognizer's own running session earns a warning. Only another recognizer's session,
        // or the phrase system, makes Start raise.
        dictation->Start();
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text,
                  "Warning: DictationRecognizer.Start() was called when DictationRecognizer was already running.");
        EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    }
    dictation->Stop();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusStopped);
    // A single start, so the repeated call above queued no second step.
    EXPECT_EQ(Ops(), (DictationStrings{"start", "stop"}));
    {
        LogCapture log;
        dictation->Stop();
        ASSERT_TRUE(Settle());
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text,
                  "Warning: DictationRecognizer.Stop() was called when DictationRecognizer was not running.");
    }
    EXPECT_EQ(Ops(), (DictationStrings{"start", "stop"})) << "a stop while stopped queues nothing";

    // The failure comes as the answer to the start action. Start itself returns normally, and the
    // status shows the failure once the answer has been delivered.
    m_Engine->SetActionAnswer("start", host::kSpeechFail);
    dictation->Start();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusFailed);
}

TEST_F(SpeechDictation, StartRaisesWhileThePhraseSystemOrAnotherDictationRuns)
{
    DictationRecognizer* first = RunningDictation();
    // A different managed object, so the two recognizers' events could be told apart.
    DictationRecognizer* second = Dictation(3, 0x3000);
    ASSERT_TRUE(Settle());
    m_Engine->ClearOperations();
    EXPECT_EQ(RaisedBy([&] { second->Start(); }),
              "Cannot start dictation recognition session while another dictation recognition session is in progress!");
    // The first session has to end here, or the next check would meet two reasons to refuse the
    // start at once.
    first->Stop();
    ASSERT_TRUE(Settle());

    RunningSession({u"lights"});
    EXPECT_EQ(RaisedBy([&] { second->Start(); }),
              "Cannot start dictation recognition session while PhraseRecognitionSystem is running.");
    // A start queued in spite of the raise would run during this settle and show up among the
    // operations.
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Ops().empty());
    EXPECT_EQ(second->GetStatus(), DictationRecognizer::kStatusStopped);
}

TEST_F(SpeechDictation, AFailedCompilationFailsTheRecognizerAndBlocksItsChain)
{
    m_Engine->SetCompileAnswer(host::kSpeechAsyncError, 0);
    LogCapture log;
    DictationRecognizer* dictation = Dictation();
    ASSERT_TRUE(Settle());
    const char* message = "ERROR:  DictationRecognizer failed compilation step.  Re-create the object and try again.";
    // The event's code is 0, so a script can recognize this failure only by its text.
    EXPECT_EQ(Rec().calls, (DictationStrings{ErrorEvent(message, 0)}));
    EXPECT_TRUE(log.Contains(message));
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusFailed);
    // The failed compile step is never marked as finished. Steps queued behind it therefore wait
    // for good, which is how the chain is blocked.
    EXPECT_TRUE(dictation->GetChain().IsStepRunning());

    m_Engine->ClearOperations();
    Rec().calls.clear();
    // Start does not raise or report anything on a failed recognizer; the missing engine call
    // below is the only sign that it had no effect.
    EXPECT_EQ(RaisedBy([&] { dictation->Start(); }), "(nothing raised)");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Ops().empty());
    EXPECT_TRUE(Rec().calls.empty());
}

TEST_F(SpeechDictation, CreationFailuresGiveTheirTextAndLeaveNothingRegistered)
{
    ASSERT_TRUE(IsSpeechRecognitionSupported());
    struct Case
    {
        const char* call;
        int32_t code;
        const char* text;
    };
    // The rows follow the order in which creation makes its calls, so each later row fails with
    // more already built. By the time "append topic" fails, all three handlers are registered and
    // have to be removed again.
    const Case cases[] = {
        {"activate", host::kSpeechClassNotRegistered, "Speech recognition is not supported on this machine."},
        {"activate", host::kSpeechFail, "Failed to activate Windows.Media.SpeechRecognition.SpeechRecognizer (hr = 0x80004005)"},
        {"recognizer2", host::kSpeechFail, "Speech recognition is not supported on this machine."},
        {"session", host::kSpeechUnexpected,
         "Failed to get continuous recognition session from ISpeechRecognizer2 (hr = 0x8000FFFF)"},
        {"add hypothesis", host::kSpeechFail,
         "Failed to register ISpeechRecognizer2::HypothesisGenerated callback (hr = 0x80004005)"},
        {"add result", host::kSpeechFail,
         "Failed to register ISpeechContinuousRecognitionSession::ResultGenerated callback (hr = 0x80004005)"},
        {"add completed", host::kSpeechFail,
         "Failed to register ISpeechContinuousRecognitionSession::Completed callback (hr = 0x80004005)"},
        {"factory Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint", host::kSpeechFail,
         "Failed to get ISpeechRecognitionTopicConstraintFactory (hr = 0x80004005)"},
        {"topic", host::kSpeechFail, "Failed to create ISpeechRecognitionTopicConstraint (hr = 0x80004005)"},
        {"append topic", host::kSpeechFail,
         "Failed to append dictation topic constraint to ISpeechRecognizer::Constraints (hr = 0x80004005)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Without this an earlier row's failure would still strike first: with "activate" still
        // failing, the "session" row would get the activation text.
        m_Engine->ClearFailures();
        m_Engine->FailCall(c.call, c.code);
        core::string error;
        EXPECT_EQ(Dictation(3, kObject, &error), nullptr);
        EXPECT_STREQ(error.c_str(), c.text);
        // Looks at the engine's side of the cleanup; the next two lines look at the phrase
        // system's list and the script handles.
        EXPECT_EQ(m_Engine->GetResultHandlerCount(), 0u);
        EXPECT_TRUE(GetPhraseRecognitionSystem().GetDictationRecognizers().empty());
        EXPECT_EQ(Rec().handles.size(), 0u) << "the weak handle is freed";
    }

    // Through the binding, which asks first whether speech works at all.
    m_Engine->ClearFailures();
    m_Engine->FailCall("add completed", host::kSpeechFail);
    // Starts at a value other than 0, so the check below proves that Create cleared it before
    // raising.
    intptr_t created = 1;
    EXPECT_EQ(RaisedBy([&] { DictationRecognizerBindings::Create(FakeObject(kObject), 3, 0, &created); }),
              "Failed to register ISpeechContinuousRecognitionSession::Completed callback (hr = 0x80004005)");
    EXPECT_EQ(created, 0);
    host::RegisterSpeechEngine(nullptr);
    LoadWindowsRuntimeLibraries();
    // The answer from the start of the test was that speech works. It has to be asked afresh now
    // that no engine is registered, or the binding would get past its support check.
    ForgetSpeechRecognitionSupport();
    EXPECT_EQ(RaisedBy([&] { DictationRecognizerBindings::Create(FakeObject(kObject), 3, 0, &created); }),
              "Speech recognition is not supported on this machine.");
}

TEST_F(SpeechDictation, TimeoutsAreTicksAndAFailedReadFailsTheRecognizer)
{
    DictationRecognizer* dictation = Dictation();
    ASSERT_TRUE(Settle());
    // A tick is 100 nanoseconds, so 1.5 seconds is 15,000,000 ticks and comes back without loss.
    dictation->SetAutoSilenceTimeoutSeconds(1.5f);
    EXPECT_FLOAT_EQ(dictation->GetAutoSilenceTimeoutSeconds(), 1.5f);
    // 2.9 ticks are written as 2.
    dictation->SetInitialSilenceTimeoutSeconds(2.9e-7f);
    EXPECT_FLOAT_EQ(dictation->GetInitialSilenceTimeoutSeconds(), 2e-7f);

    LogCapture log;
    m_Engine->FailCall("write initial silence timeout", host::kSpeechAccessDenied);
    dictation->SetInitialSilenceTimeoutSeconds(3.0f);
    m_Engine->FailCall("read auto stop silence timeout", host::kSpeechFail);
    // A failed read answers 0, which the caller cannot tell from a timeout of 0 except by the
    // error event.
    EXPECT_EQ(dictation->GetAutoSilenceTimeoutSeconds(), 0.0f);
    const char* writeMessage = "WARNING:  unable to write initial silence timeout!";
    const char* readMessage = "WARNING:  unable to read auto stop silence timeout from continuous recognition session!";
    // Both calls reached the engine because a failure changes the status only when its event is
    // delivered, and nothing has been delivered between them.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].text, Logged(writeMessage, host::kSpeechAccessDenied));
    EXPECT_EQ(log.Entries()[1].text, Logged(readMessage, host::kSpeechFail));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rec().calls, (DictationStrings{ErrorEvent(writeMessage, host::kSpeechAccessDenied),
                                    ErrorEvent(readMessage, host::kSpeechFail)}));
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusFailed);

    // With the injected failures gone the engine would answer normally, so the zeros below come
    // from the recognizer's failed status.
    m_Engine->ClearFailures();
    m_Engine->ClearOperations();
    dictation->SetAutoSilenceTimeoutSeconds(4.0f);
    dictation->SetInitialSilenceTimeoutSeconds(4.0f);
    EXPECT_EQ(dictation->GetAutoSilenceTimeoutSeconds(), 0.0f);
    EXPECT_EQ(dictation->GetInitialSilenceTimeoutSeconds(), 0.0f);
    // Once failed, the recognizer neither reads nor writes a timeout, so the engine sees no call
    // at all.
    EXPECT_TRUE(Ops().empty());
}

TEST_F(SpeechDictation, TheSessionsEndGivesTheCauseAndTheStatusBeforeScriptsHearOfIt)
{
    DictationRecognizer* dictation = RunningDictation();
    // Matches no status, so the first case fails if the managed object is never called.
    int32_t statusAtCall = -1;
    // Records the status at the moment the managed method runs, since a script may well ask for it
    // inside its completion handler.
    Rec().onCall = [&](const std::string&) { statusAtCall = dictation->GetStatus(); };
    struct Case
    {
        int32_t completion;
        int32_t cause;
        int32_t status;
    };
    const int32_t stopped = DictationRecognizer::kStatusStopped;
    const int32_t failed = DictationRecognizer::kStatusFailed;
    // Each row is completion, cause, status. Six completions have a cause of their own; the others
    // here all fall to cause 7 and count as failed. Completion 5 follows 4, so the status must go
    // from failed back to stopped: a session's end replaces whatever status was there.
    const Case cases[] = {{0, 0, stopped}, {4, 1, failed}, {5, 2, stopped}, {7, 3, stopped}, {9, 5, failed},
                          {10, 6, failed}, {1, 7, failed}, {2, 7, failed},  {3, 7, failed},  {6, 7, failed},
                          {8, 7, failed},  {11, 7, failed}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.completion);
        Rec().calls.clear();
        m_Engine->RaiseSessionCompleted(c.completion);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Rec().calls, (DictationStrings{"DictationRecognizer_InvokeCompletedEvent " + std::to_string(c.cause) + kOn}));
        EXPECT_EQ(statusAtCall, c.status);
        EXPECT_EQ(dictation->GetStatus(), c.status);
    }
    // The lambda refers to locals of this test and must not be called after they are gone.
    Rec().onCall = nullptr;

    Rec().calls.clear();
    LogCapture log;
    // When the completion status itself cannot be read, scripts get an error event in place of the
    // completed event, even though the status argument is 0.
    m_Engine->RaiseSessionCompleted(0, host::kSpeechFail);
    ASSERT_TRUE(Settle());
    const char* message = "ERROR:  unable to retrieve speech recognition status!";
    EXPECT_EQ(Rec().calls, (DictationStrings{ErrorEvent(message, host::kSpeechFail)}));
    EXPECT_TRUE(log.Contains(Logged(message, host::kSpeechFail)));
}

TEST_F(SpeechDictation, FailureReportsLogTheSystemTextAndPostOnlyForNegativeCodes)
{
    DictationRecognizer* dictation = Dictation();
    ASSERT_TRUE(Settle());
    Rec().calls.clear();
    LogCapture log;
    EXPECT_TRUE(ReportDictationFailure(dictation, 0, "not a failure %d", 1));
    // Positive codes count as success too; only the sign matters.
    EXPECT_TRUE(ReportDictationFailure(dictation, 1, "not a failure %d", 2));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(Rec().calls.empty());

    EXPECT_FALSE(ReportDictationFailure(dictation, host::kSpeechFileNotFound, "step %d broke", 3));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, Logged("step 3 broke", host::kSpeechFileNotFound));
    // rfind from position 0 is a prefix test. What follows the code is the system's own wording,
    // so it is left open.
    EXPECT_EQ(log.Entries()[0].text.rfind("step 3 broke [Operation has failed with error 0x80070002: ", 0), 0u);
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusStopped) << "failed only once delivered";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Rec().calls, (DictationStrings{ErrorEvent("step 3 broke", host::kSpeechFileNotFound)}));
    EXPECT_EQ(dictation->GetStatus(), DictationRecognizer::kStatusFailed);
}

// Destroy has to return while the stop is still unanswered, and the late answer must then find a
// live object without calling into scripts.
TEST_F(SpeechDictation, DestroyingARunningSessionStopsItWithoutWaitingForTheStop)
{
    DictationRecognizer* dictation = RunningDictation();
    Forget(dictation);
    // The stop cannot complete until the answers are released, so Destroy would hang here if it
    // waited for it.
    m_Engine->HoldAnswers(true);
    dictation->Destroy();
    EXPECT_EQ(Ops(), (DictationStrings{"stop"}));
    // Only the pending stop's callbacks keep it now.
    EXPECT_EQ(dictation->GetRefCountForTests(), 1);
    // Unregistration happens inside Destroy and not with the last reference, so no new result can
    // come in while the stop is pending.
    EXPECT_EQ(m_Engine->GetResultHandlerCount(), 0u);
    EXPECT_TRUE(GetPhraseRecognitionSystem().GetDictationRecognizers().empty());
    // The answer may drop the last reference, so the pointer must not be used from here on.
    m_Engine->ReleaseHeldAnswers();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Rec().calls.empty());
    EXPECT_TRUE(Rec().handles.empty());
}

TEST_F(SpeechDictation, DestroyWaitsForAStepInFlightBeforeItsOwnStop)
{
    DictationRecognizer* dictation = RunningDictation();
    Forget(dictation);
    m_Engine->HoldAnswers(true);
    // Leaves a stop step in flight, as its answer is held back.
    dictation->Stop();
    // Destroy blocks the main thread while it waits for that step, so the answer has to be
    // released from another thread. The delay gives Destroy time to begin waiting.
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_Engine->ReleaseHeldAnswers();
    });
    dictation->Destroy();
    // A std::thread that is destroyed while still joinable ends the process.
    releaser.join();
    // The first stop's completion was never delivered, so the recognizer still counted as running.
    EXPECT_EQ(Ops(), (DictationStrings{"stop", "stop"}));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Rec().calls.empty());
}

TEST_F(SpeechDictation, DestroyThreadedDestroysOnTheMainThreadAndFreesThePinnedHandle)
{
    DictationRecognizer* dictation = Dictation();
    ASSERT_TRUE(Settle());
    Forget(dictation);
    // Taken while it is the only handle, before the pinned one is added.
    const uint32_t weak = Rec().handles.begin()->first;
    std::thread finalizer([dictation] { dictation->DestroyThreaded(); });
    // The join makes the handles written on the finalizer's thread visible here, so they can be
    // read without a race.
    finalizer.join();
    ASSERT_EQ(Rec().handles.size(), 2u) << "the weak handle and the pinned one";
    // The map is ordered by handle, and the newer one is expected to have the higher number.
    const uint32_t pinned = Rec().handles.rbegin()->first;
    // The pinned handle refers to the managed object itself, which keeps that object alive until
    // the main thread gets to the destruction.
    EXPECT_EQ(Rec().handles[pinned], FakeObject(kObject));
    // Still listed: the finalizer's thread has only queued the work.
    EXPECT_EQ(GetPhraseRecognitionSystem().GetDictationRecognizers().size(), 1u);
    // Stands in for the frame's event delivery on the main thread, where the queued Destroy runs.
    RunPluginEventHook();
    EXPECT_TRUE(GetPhraseRecognitionSystem().GetDictationRecognizers().empty());
    // The order shows that the pin goes last, after Destroy has freed the recognizer's own weak
    // handle.
    EXPECT_EQ(Rec().freedHandles, (std::vector<uint32_t>{weak, pinned}));
    EXPECT_TRUE(Settle());
}
} // namespace
