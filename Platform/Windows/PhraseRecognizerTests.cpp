// Phrase recognizers over the scripted engine: results from the engine's thread reach the managed
// object through the event queue; creation, start and stop errors as scripts see them.
#include "Platform/Windows/PhraseRecognizer.h"

#include "Platform/Windows/Bindings/PhraseRecognizerBindings.h"
#include "Platform/Windows/SpeechTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace
{
using namespace speechtest;
using Strings = std::vector<std::string>;

// Adds to the shared speech fixture one step that delivers a result and one builder for the line a
// delivered result leaves in the recorder, so each test can compare whole call lists exactly.
class SpeechPhraseRecognizer : public SpeechFixture
{
protected:
    // Raises the result on the engine's thread and delivers what follows.
    void Deliver(host::SpeechRecognitionResult* result)
    {
        // Raising alone delivers nothing to scripts: the result has to cross from the engine's
        // thread, and Settle must finish before the recorder is read. A failed assertion here only
        // leaves this helper, so the calling test still runs on to its own checks.
        m_Engine->RaiseResult(result);
        ASSERT_TRUE(Settle());
    }
    // Builds the exact text expected for one event. The object is printed in decimal, so
    // Recognized("open", 0, 0xA0) ends in "on 160", and the fixed "1000 20" has to match what the
    // results made by MakeResult carry.
    static std::string Recognized(const std::string& text, int confidence, uintptr_t object,
                                  const char* meanings = "null")
    {
        return "InvokePhraseRecognizedEvent '" + text + "' " + std::to_string(confidence) + " " + meanings +
               " 1000 20 on " + std::to_string(object);
    }
};

// Confidence counts downwards, from 0 for high to 3 for rejected, so a recognizer takes a result
// whose number is at most its own minimum: a minimum of 1 takes 0 and 1 and refuses 2.
TEST_F(SpeechPhraseRecognizer, ConfidenceDecidesWhoTakesAResultAndAlternatesGoToTheirOwnRecognizer)
{
    // The two recognizers get different managed objects, 0xA0 and 0xB0, so the recorded line tells
    // which of them took a result.
    PhraseRecognizer* medium = Keywords({u"open"}, 1, 0xA0);
    medium->Start();
    PhraseRecognizer* low = Keywords({u"open door"}, 2, 0xB0);
    low->Start();
    ASSERT_TRUE(Settle());
    // Drops whatever creation and start recorded, so that the comparisons below see result events
    // alone.
    Rec().calls.clear();

    Deliver(MakeResult(*m_Engine, "open", u"open", 0));
    Deliver(MakeResult(*m_Engine, "open", u"open", 1));
    EXPECT_EQ(Rec().calls, (Strings{Recognized("open", 0, 0xA0), Recognized("open", 1, 0xA0)}));

    // Too low for the first recognizer: its alternate, produced by the second one's constraint,
    // reaches the second.
    Rec().calls.clear();
    // At confidence 2 the main result misses the first recognizer's minimum of 1, while the
    // alternate's 2 just meets the second one's minimum of 2. Only the alternate may therefore
    // show up.
    host::SpeechRecognitionResult* result = MakeResult(*m_Engine, "open", u"open", 2);
    result->alternates.push_back(MakeResult(*m_Engine, "open door", u"open door", 2));
    Deliver(result);
    EXPECT_EQ(Rec().calls, (Strings{Recognized("open door", 2, 0xB0)}));

    // At most 32 alternates are asked for: a match in the 33rd is never seen.
    Rec().calls.clear();
    // The result and its first 32 alternates are at 3, which no recognizer here accepts. The last
    // alternate, at 0, would be taken if it were looked at, so an empty list proves the limit.
    result = MakeResult(*m_Engine, "open", u"open", 3);
    for (int i = 0; i < 32; ++i)
        result->alternates.push_back(MakeResult(*m_Engine, "open", u"open", 3));
    result->alternates.push_back(MakeResult(*m_Engine, "open door", u"open door", 0));
    Deliver(result);
    EXPECT_TRUE(Rec().calls.empty());

    // A result of the placeholder's constraint has no managed object to go to.
    Deliver(MakeResult(*m_Engine, Placeholder(), u"nobody", 0));
    EXPECT_TRUE(Rec().calls.empty());
}

TEST_F(SpeechPhraseRecognizer, ResultsCarryTheirSemanticMeaningsInKeyOrder)
{
    RunningSession({u"set colour"});
    host::SpeechRecognitionResult* result = MakeResult(*m_Engine, "set colour", u"set colour", 0);
    // Two values under one key and one under another show both separators: values are joined by
    // commas, keys by spaces.
    result->semantics = {{u"colour", {u"red", u"dark red"}}, {u"target", {u"lamp"}}};
    Deliver(result);
    // The meanings are marshalled before the event is invoked, because the event takes the
    // marshalled object as an argument. It stands where a result without semantics has "null".
    EXPECT_EQ(Rec().calls, (Strings{"MarshalSemanticMeaning colour=red,dark red target=lamp",
                                    Recognized("set colour", 0, 0x1000, "meanings")}));
}

TEST_F(SpeechPhraseRecognizer, AFailingResultReadIsLoggedAndTheResultIsNotTaken)
{
    struct Case
    {
        host::SpeechRecognitionResult::Field field;
        const char* message;
    };
    // One case for each read that taking a result needs. The injected failure is the same
    // throughout, so only the message tells which read gave up.
    const Case cases[] = {
        {host::SpeechRecognitionResult::kConfidence, "Failed to get confidence from ISpeechRecognitionResult (hr = 0x80004005)"},
        {host::SpeechRecognitionResult::kText, "Failed to get text from ISpeechRecognitionResult (hr = 0x80004005)"},
        {host::SpeechRecognitionResult::kSemanticInterpretation,
         "Failed to get semantic interpretation from ISpeechRecognitionResult (hr = 0x80004005)"},
        {host::SpeechRecognitionResult::kResult2,
         "Failed to cast ISpeechRecognitionResult to ISpeechRecognitionResult2 (hr = 0x80004005)"},
        {host::SpeechRecognitionResult::kStartTime,
         "Failed to get phrase start time from ISpeechRecognitionResult2 (hr = 0x80004005)"},
        {host::SpeechRecognitionResult::kDuration,
         "Failed to get phrase duration from ISpeechRecognitionResult2 (hr = 0x80004005)"},
    };
    // A single session serves all cases, which also shows that a failed read leaves the recognizer
    // able to get the next result.
    RunningSession({u"lights"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Constructed anew in each round, so the count of one covers this result's messages and
        // not those of earlier cases.
        LogCapture log;
        host::SpeechRecognitionResult* result = MakeResult(*m_Engine, "lights", u"lights", 0);
        result->failures[c.field] = host::kSpeechFail;
        Deliver(result);
        EXPECT_TRUE(Rec().calls.empty());
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, c.message);
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    }
    // A dispatch that cannot read the result's constraint is the system's error 9.
    host::SpeechRecognitionResult* result = MakeResult(*m_Engine, "lights", u"lights", 0);
    // Without its constraint a result cannot be matched to any recognizer, so the failure is
    // reported for the whole system: first the error event, then the status change.
    result->failures[host::SpeechRecognitionResult::kConstraint] = host::kSpeechFail;
    Deliver(result);
    EXPECT_EQ(Rec().calls, (Strings{"PhraseRecognitionSystem_InvokeErrorEvent 9",
                                    "PhraseRecognitionSystem_InvokeStatusChangedEvent 2"}));
}

TEST_F(SpeechPhraseRecognizer, StartAndStopOnTheWrongStateWarnAndAFailedEnableChangesNothing)
{
    PhraseRecognizer* record = RunningSession({u"lights"});
    // Taken as a baseline, since a refused Start and a failed one must both leave the count as it
    // was.
    const int32_t running = GetPhraseRecognitionSystem().GetRunningCount();
    {
        LogCapture log;
        record->Start();
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text,
                  "Warning: PhraseRecognizer.Start() was called when PhraseRecognizer was already running.");
        EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    }
    EXPECT_EQ(GetPhraseRecognitionSystem().GetRunningCount(), running);

    PhraseRecognizer* idle = Keywords({u"doors"});
    ASSERT_TRUE(Settle());
    {
        LogCapture log;
        idle->Stop();
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text,
                  "Warning: PhraseRecognizer.Stop() was called when PhraseRecognizer was not running.");
    }
    // Scripted only now, after creation has settled, so that it is the enable made by Start that
    // fails.
    m_Engine->FailCall("enable doors", host::kSpeechUnexpected);
    {
        LogCapture log;
        idle->Start();
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Failed to enable PhraseRecognizer constraint (hr = 0x8000FFFF)");
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    }
    // The flag and the count have to agree after a failed enable; a recognizer marked as running
    // here would later be stopped without ever having been counted.
    EXPECT_FALSE(idle->IsRunning());
    EXPECT_EQ(GetPhraseRecognitionSystem().GetRunningCount(), running);
}

TEST_F(SpeechPhraseRecognizer, GrammarFilesAreOpenedAtOnceAndAMissingOneFailsWithTheEnginesCode)
{
    std::string folder = TemporaryPath("nimbo-grammar-XXXXXX");
    // mkdtemp replaces the trailing X characters in place, which is why it gets the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = std::string(folder) + "/commands.grxml";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("<grammar root=\"go\"><rule id=\"go\"><item>go</item></rule></grammar>", file);
    std::fclose(file);

    struct Case
    {
        std::string path;
        const char* error; // null: a record is made
    };
    // A folder and an empty path must fail just like a missing file: the path has to name an
    // existing regular file.
    const Case cases[] = {
        {path, nullptr},
        {std::string(folder) + "/missing.grxml", "Failed to get storage file from path (hr = 0x80070002)"},
        {std::string(folder), "Failed to get storage file from path (hr = 0x80070002)"},
        {"", "Failed to get storage file from path (hr = 0x80070002)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        core::string error;
        // Copies one byte to one UTF-16 unit, which is right only for ASCII paths such as the ones
        // used here.
        std::u16string wide(c.path.begin(), c.path.end());
        PhraseRecognizer* record = PhraseRecognizer::CreateFromGrammarFilePath(FakeObject(0x1000), wide, 0, error);
        if (c.error == nullptr)
        {
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(error.empty());
            // Only the first case stores a record, and the start after the loop relies on finding
            // it at index 0.
            m_Records.push_back(record);
            // Creation ends by disabling the new constraint, so a recognizer stays silent until
            // Start enables it.
            EXPECT_EQ(Ops().back(), "disable " + path);
        }
        else
        {
            EXPECT_EQ(record, nullptr);
            EXPECT_STREQ(error.c_str(), c.error);
        }
    }
    // A record made from a grammar file takes part like a keyword recognizer.
    m_Records[0]->Start();
    ASSERT_TRUE(Settle());
    // Starting this recognizer is enough to bring the shared session up, which makes "start" the
    // engine's latest operation.
    EXPECT_EQ(Ops().back(), "start");
    std::filesystem::remove_all(folder);
}

TEST_F(SpeechPhraseRecognizer, TheBindingRaisesTheCreationTextAndAMissingFactoryRaisesNothing)
{
    m_Engine->FailCall("list lights", host::kSpeechFail);
    try
    {
        PhraseRecognizerBindings::CreateRecognizer(FakeObject(0x1000), {u"lights"}, 0);
        // Reached only if creation returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "nothing raised";
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kEngine);
        EXPECT_STREQ(raised.GetMessage().c_str(), "Failed to create SpeechRecognitionListConstraint (hr = 0x80004005)");
    }
    m_Engine->FailCall(std::string("factory ") + kSpeechListConstraintClassName, host::kSpeechClassNotRegistered);
    // This failure gives a null record with an empty error text, and the binding raises only when
    // there is text, so the caller just gets null.
    EXPECT_EQ(PhraseRecognizerBindings::CreateRecognizer(FakeObject(0x1000), {u"lights"}, 0), nullptr);
    // Neither failed creation may leave a recognizer registered with the system.
    EXPECT_TRUE(GetPhraseRecognitionSystem().GetPhraseRecognizers().empty());
}

TEST_F(SpeechPhraseRecognizer, DestroyFromAnotherThreadRunsOnTheMainThreadAndFreesThePinnedHandle)
{
    PhraseRecognizer* record = RunningSession({u"lights"});
    // Read now because the record is gone once the event has been delivered.
    const uint32_t weak = record->managedObject;
    Forget(record);
    std::thread finalizer([record] { record->DestroyThreaded(); });
    // Joining first guarantees that the request has been posted, so the unchanged count below
    // shows deferral and not a thread that has yet to run.
    finalizer.join();
    // Nothing happens until the main thread delivers the event.
    EXPECT_EQ(GetPhraseRecognitionSystem().GetPhraseRecognizers().size(), 2u);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(GetPhraseRecognitionSystem().GetPhraseRecognizers().size(), 1u);
    // The weak handle, then the pinned one the event carried.
    ASSERT_EQ(Rec().freedHandles.size(), 2u);
    EXPECT_EQ(Rec().freedHandles[0], weak);
    EXPECT_TRUE(Rec().handles.empty());
    // The record was destroyed while running, so its share of the running count must go with it;
    // the 1 belongs to the recognizer that remains.
    EXPECT_EQ(GetPhraseRecognitionSystem().GetRunningCount(), 1);
}
} // namespace
