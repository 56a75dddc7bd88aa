/*
 * Runs a real DelayedCallManager through queueing, passes, cancellation and clearing, and compares
 * the order of events with expected lists. A queued Probe logs its name when it runs and "~name"
 * when it is cleaned up, so one list of strings shows what ran, in which order, and what was
 * released. TestClock supplies time and frame count by hand, so a call falls due only when a test
 * says so. Pass empties the log before updating the manager, while tests that cancel or clear
 * outside a pass read s_Log directly.
 */
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Objects/TimeManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Shared at file level because RunProbe and CleanupProbe are plain functions that receive nothing
// but userData. It outlives each test, so SetUp empties it.
std::vector<std::string> s_Log;

// What a queued call does: log its name, run an optional action, answer result.
struct Probe
{
    std::string name;
    int32_t result = 0;
    std::function<void()> action;
};

// The name is logged before the action runs, so whatever the action causes follows it. In the
// cancel test "first" comes before "~second", and "~first" comes last, once the function has
// returned.
int32_t RunProbe(Object*, void* userData)
{
    Probe& probe = *static_cast<Probe*>(userData);
    s_Log.push_back(probe.name);
    if (probe.action)
        probe.action();
    return probe.result;
}

// Behaves like RunProbe under another address, so that a test can tell matching by function from
// matching by data.
int32_t OtherFunction(Object* object, void* userData)
{
    return RunProbe(object, userData);
}

// Reads the name through userData, so the Probe must outlive its queue entry, including entries
// that are still waiting when TearDown deletes the manager.
void CleanupProbe(void* userData)
{
    s_Log.push_back("~" + static_cast<Probe*>(userData)->name);
}

// Compares text, not pointers: the left side is a std::string, so any equal literal passed as
// matchData matches. The data is only read, which is why tests may cast const away from a literal.
bool NameIs(void* userData, void* matchData)
{
    return static_cast<Probe*>(userData)->name == static_cast<const char*>(matchData);
}

using Log = std::vector<std::string>;

// The clocks where a test wants them, on a real TimeManager in manager slot 7.
class TestClock
{
public:
    void Install()
    {
        m_Manager = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerTimeManager, m_Manager);
        Apply();
    }
    void Remove() { DeleteObjectImmediate(m_Manager); }
    void SetFixedTime(double time)
    {
        m_Fixed = time;
        Apply();
    }
    void SetDynamicTime(double time)
    {
        m_Dynamic = time;
        Apply();
    }
    void SetInsideFixedStep(bool inside)
    {
        m_Inside = inside;
        Apply();
    }
    void SetFrameCount(int32_t frame)
    {
        m_Frame = frame;
        Apply();
    }

private:
    // Hands over all four values every time, so changing one clock keeps the others where the test
    // left them. It needs the manager that Install has produced.
    void Apply() { m_Manager->SetClocksForTests(m_Dynamic, m_Fixed, m_Inside, m_Frame); }

    TimeManager* m_Manager = nullptr;
    double m_Fixed = 0.0;
    double m_Dynamic = 0.0;
    bool m_Inside = false;
    int32_t m_Frame = 0;
};

class DelayedCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        s_Log.clear();
        m_Time.Install();
        m_Manager = static_cast<DelayedCallManager*>(Object::Produce(
            TypeOf<DelayedCallManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        ASSERT_NE(m_Manager, nullptr);
        m_Target = RecordingComponent::Create(&m_TargetLog);
    }
    void TearDown() override
    {
        // The target goes first, so calls still queued for it meet a gone object when the manager
        // clears and are cleaned up without running.
        DeleteObjectImmediate(m_Target);
        // Deleting the manager clears the queue: cleanups still see their probes.
        DeleteObjectImmediate(m_Manager);
        m_Time.Remove();
    }

    // The default result of 1 makes a one-shot call run its cleanup. A null object means m_Target
    // here, so a test that wants a call on a null object has to use CallDelayed itself.
    Probe& Queue(const std::string& name, float delay, int32_t mode = kDelayedCallFrame,
                 float repeatRate = 0.0f, int32_t result = 1, Object* object = nullptr)
    {
        m_Probes.push_back(Probe{name, result, {}});
        m_Manager->CallDelayed(&RunProbe, object != nullptr ? object : m_Target, delay, &m_Probes.back(),
                               repeatRate, &CleanupProbe, mode);
        return m_Probes.back();
    }
    Log Pass(int32_t mask = kDelayedCallFrame)
    {
        s_Log.clear();
        m_Manager->Update(mask);
        return s_Log;
    }

    TestClock m_Time;
    DelayedCallManager* m_Manager = nullptr;
    RecordingComponent::Log m_TargetLog;
    RecordingComponent* m_Target = nullptr;
    // A deque, because push_back leaves existing elements where they are. The manager holds
    // pointers to these probes, and an action may queue another one while RunProbe still uses its
    // reference; a vector could move them.
    std::deque<Probe> m_Probes;
};

TEST_F(DelayedCallTest, ManagerIsTheRegisteredGlobalManager)
{
    EXPECT_STREQ(m_Manager->GetClassName(), "DelayedCallManager");
    EXPECT_EQ(TypeOf<DelayedCallManager>()->persistentTypeID, 98);
    EXPECT_FALSE(TypeOf<DelayedCallManager>()->isAbstract);
    EXPECT_TRUE(m_Manager->IsDerivedFrom(*TypeOf<GlobalGameManager>()));
}

// The clock starts at 0, so the due times are 2, 1, 1, -5 and 10. At time 5 four of them are due,
// and the one at 10 accounts for the remaining count of 1.
TEST_F(DelayedCallTest, DueCallsRunInTimeOrderAndEqualTimesInQueueOrder)
{
    Queue("late", 2.0f);
    Queue("a", 1.0f);
    Queue("b", 1.0f);
    Queue("negative", -5.0f);
    Queue("notDue", 10.0f);
    m_Time.SetDynamicTime(5.0);
    EXPECT_EQ(Pass(), (Log{"negative", "~negative", "a", "~a", "b", "~b", "late", "~late"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
}

TEST_F(DelayedCallTest, BaseTimeFollowsTheClocksOfTheMode)
{
    m_Time.SetFixedTime(10.0);
    m_Time.SetDynamicTime(20.0);
    m_Time.SetInsideFixedStep(true); // the active clock is the fixed one
    Queue("fixed", 0.0f, kDelayedCallFixedStep, 0.0f, 0);
    Queue("frame", 0.0f, kDelayedCallFrame, 0.0f, 0);
    Queue("both", 0.0f, kDelayedCallFixedStep | kDelayedCallFrame, 0.0f, 0);
    Queue("active", 0.0f, kDelayedCallFrameStart, 0.0f, 0);
    m_Time.SetInsideFixedStep(false);
    // At 15 the three calls based on the fixed time 10 are due and run in queue order, while
    // "frame", based on 20, still waits. The result of 0 keeps cleanups out of the log.
    m_Time.SetDynamicTime(15.0);
    EXPECT_EQ(Pass(1 | 2 | 4), (Log{"fixed", "both", "active"}));
    m_Time.SetDynamicTime(20.0);
    EXPECT_EQ(Pass(1 | 2 | 4), (Log{"frame"}));
}

TEST_F(DelayedCallTest, StagesRunOnlyTheModesSharingTheirMask)
{
    Queue("start", 0.0f, kDelayedCallFrameStart, 0.0f, 0);
    Queue("fixed", 0.0f, kDelayedCallFixedStep, 0.0f, 0);
    Queue("frame", 0.0f, kDelayedCallFrame, 0.0f, 0);
    // Due at -1, ahead of the calls at 0, yet expected last: the mask of a stage decides what
    // runs, and due times order only the calls within one pass.
    Queue("end", -1.0f, kDelayedCallEndOfFrame, 0.0f, 0);
    Queue("never", -1.0f, 0, 0.0f, 0);
    // One frame of the player loop, with a fixed step.
    Log seen;
    for (const PlayerLoopDelayedCallStageInfo& stage : kPlayerLoopDelayedCallStages)
        for (const std::string& name : Pass(stage.mask))
            seen.push_back(std::string(stage.name) + ":" + name);
    EXPECT_EQ(seen, (Log{"DelayedCallsStartOfFrame:start", "DelayedCallsFixed:fixed",
                         "DelayedCallsMode2:frame", "DelayedCallsEndOfFrame:end"}));
    // Mode 0 stays queued for good: only clearing removes it.
    EXPECT_EQ(Pass(0xFF), Log{});
    // The other four were one-shots and have left the queue, so "never" is the only call that can
    // match.
    EXPECT_TRUE(m_Manager->HasCall(m_Target->GetInstanceID(), &RunProbe));
    s_Log.clear();
    m_Manager->Clear();
    EXPECT_EQ(s_Log, Log{"~never"});
}

TEST_F(DelayedCallTest, CallQueuedDuringAPassWaitsForTheNextPass)
{
    Probe& outer = Queue("outer", 0.0f);
    // The delay of -1 makes "inner" due already, so nothing but its being queued during the pass
    // can hold it back.
    outer.action = [&] { Queue("inner", -1.0f); };
    EXPECT_EQ(Pass(), (Log{"outer", "~outer"}));
    EXPECT_EQ(Pass(), (Log{"inner", "~inner"}));
}

TEST_F(DelayedCallTest, NotThisFrameWaitsForTheNextFrame)
{
    m_Time.SetFrameCount(7);
    Queue("next", 0.0f, kDelayedCallFrame | kDelayedCallNotThisFrame);
    EXPECT_EQ(Pass(), Log{});
    EXPECT_EQ(Pass(), Log{});
    m_Time.SetFrameCount(8);
    EXPECT_EQ(Pass(), (Log{"next", "~next"}));
}

// Exactly 1 asks for the cleanup; 0, 2 and -1 do not. The entry leaves the queue in all four
// cases, so with any other answer the manager will not release userData later.
TEST_F(DelayedCallTest, OneShotCleanupRunsOnlyWhenTheFunctionAnswersOne)
{
    struct Case
    {
        int32_t result;
        bool cleaned;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{-1, false}})
    {
        Queue("call", 0.0f, kDelayedCallFrame, 0.0f, c.result);
        const Log expected = c.cleaned ? Log{"call", "~call"} : Log{"call"};
        EXPECT_EQ(Pass(), expected) << c.result;
        EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    }
}

TEST_F(DelayedCallTest, CallOfAGoneObjectIsDroppedWithItsCleanup)
{
    RecordingComponent::Log log;
    RecordingComponent* doomed = RecordingComponent::Create(&log);
    Queue("gone", 0.0f, kDelayedCallFrame, 0.0f, 1, doomed);
    // This one has a repeat rate of 1, and the count of 0 below shows that a repeating call
    // without an object is dropped as well, not queued again.
    m_Probes.push_back(Probe{"null", 1, {}});
    m_Manager->CallDelayed(&RunProbe, nullptr, 0.0f, &m_Probes.back(), 1.0f, &CleanupProbe,
                           kDelayedCallFrame);
    DeleteObjectImmediate(doomed);
    EXPECT_EQ(Pass(), (Log{"~gone", "~null"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, RepeatingCallFallenBehindRunsOncePerPass)
{
    // The result is 1, yet no "~repeat" is expected: the entry stays queued, so its data is still
    // needed.
    Queue("repeat", 0.0f, kDelayedCallFrame, 1.0f);
    m_Time.SetDynamicTime(3.5);
    // Due at 0, 1, 2 and 3; then at 4, after now.
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_EQ(Pass(), Log{"repeat"}) << pass;
    EXPECT_EQ(Pass(), Log{});
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
}

TEST_F(DelayedCallTest, RepeatingCopyBehindAnotherDueEntryRunsAgainInThePass)
{
    Queue("repeat", 0.0f, kDelayedCallFrame, 1.0f);
    Queue("other", 0.5f);
    m_Time.SetDynamicTime(3.5);
    // The copy at 1 lands behind "other"; the copy at 2 lands at the end of the pass.
    EXPECT_EQ(Pass(), (Log{"repeat", "other", "~other", "repeat"}));
    // Runs the copy due at 2. The copy at 3 is due as well, but waits for a further pass.
    EXPECT_EQ(Pass(), Log{"repeat"});
}

// The clock stays at 0 through all passes, so a call whose due time moved ahead would run once and
// then stop.
TEST_F(DelayedCallTest, NegativeRateStaysDueForever)
{
    Queue("poll", 0.0f, kDelayedCallFrame, -1.0f);
    for (int pass = 0; pass < 5; ++pass)
        EXPECT_EQ(Pass(), Log{"poll"}) << pass;

    // With bit 8 once per frame.
    m_Manager->Clear();
    // Queued in frame 0, so frame 1 is the first that may run it. Each run queues it again under
    // the same rule, which leaves the second pass of a frame empty.
    Queue("download", 0.0f, kDelayedCallFrame | kDelayedCallNotThisFrame, -1.0f);
    for (int frame = 1; frame <= 3; ++frame)
    {
        m_Time.SetFrameCount(frame);
        EXPECT_EQ(Pass(), Log{"download"}) << frame;
        EXPECT_EQ(Pass(), Log{}) << frame;
    }
}

TEST_F(DelayedCallTest, FunctionsMayCancelAnyCallIncludingTheNextOne)
{
    Probe& first = Queue("first", 0.0f);
    Queue("second", 0.0f);
    Queue("third", 0.0f);
    Queue("fourth", 0.0f);
    first.action = [&]
    { m_Manager->CancelCalls(m_Target->GetInstanceID(), &RunProbe, &NameIs, (void*)"second"); };
    Probe& fifth = Queue("fifth", 0.0f);
    // Cancels every call of the target with this function while being one itself. The single
    // "~fifth" in the expected log shows that the running call is not cleaned up twice.
    fifth.action = [&] { m_Manager->CancelCalls(m_Target->GetInstanceID(), &RunProbe); };
    EXPECT_EQ(Pass(),
              (Log{"first", "~second", "~first", "third", "~third", "fourth", "~fourth", "fifth", "~fifth"}));

    // A function that cancels the call queued right behind it, which a repeating call follows.
    m_Manager->Clear();
    // At time 0 the next "poll" is due at 1, behind "after". Removing "victim" takes away the
    // entry the pass would visit next, and "after" must still be reached.
    Probe& poll = Queue("poll", 0.0f, kDelayedCallFrame, 1.0f);
    Queue("victim", 0.0f);
    Queue("after", 0.0f);
    poll.action = [&]
    { m_Manager->CancelCalls(m_Target->GetInstanceID(), &RunProbe, &NameIs, (void*)"victim"); };
    EXPECT_EQ(Pass(), (Log{"poll", "~victim", "after", "~after"}));
}

// With a delay of 5 nothing falls due, so entries leave only by cancellation. "elsewhere" differs
// from the target's calls in its object and "other" in its function, so each tests one part of the
// match.
TEST_F(DelayedCallTest, CancellationMatchesObjectFunctionAndData)
{
    RecordingComponent::Log otherLog;
    RecordingComponent* other = RecordingComponent::Create(&otherLog);
    const InstanceID target = m_Target->GetInstanceID();
    Queue("a", 5.0f);
    Queue("b", 5.0f);
    Queue("elsewhere", 5.0f, kDelayedCallFrame, 0.0f, 1, other);
    m_Probes.push_back(Probe{"other", 1, {}});
    m_Manager->CallDelayed(&OtherFunction, m_Target, 5.0f, &m_Probes.back(), 0.0f, &CleanupProbe,
                           kDelayedCallFrame);

    EXPECT_TRUE(m_Manager->HasCall(target, &RunProbe, &NameIs, (void*)"b"));
    EXPECT_FALSE(m_Manager->HasCall(target, &RunProbe, &NameIs, (void*)"elsewhere"));
    EXPECT_FALSE(m_Manager->HasCall(target, &RunProbe, &NameIs, (void*)"other"));
    m_Manager->CancelCalls(target, &RunProbe, &NameIs, (void*)"b");
    EXPECT_EQ(s_Log, Log{"~b"});
    EXPECT_FALSE(m_Manager->HasCall(target, &RunProbe, &NameIs, (void*)"b"));

    s_Log.clear();
    // The cleanups follow queue order, "a" before "other", although OtherFunction is the first
    // argument.
    m_Manager->CancelCallsOfEither(target, &OtherFunction, &RunProbe);
    EXPECT_EQ(s_Log, (Log{"~a", "~other"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
    EXPECT_TRUE(m_Manager->HasCall(other->GetInstanceID(), &RunProbe));
    DeleteObjectImmediate(other);
}

TEST_F(DelayedCallTest, ClearRunsOnClearFunctionsOfLiveObjectsAndEveryCleanup)
{
    RecordingComponent::Log log;
    RecordingComponent* doomed = RecordingComponent::Create(&log);
    Queue("destroyLater", 100.0f, kDelayedCallFixedStep | kDelayedCallFrame | kDelayedCallOnClear, 0.0f, 0);
    Queue("plain", 100.0f, kDelayedCallFrame);
    Queue("goneOnClear", 0.0f, kDelayedCallOnClear, 0.0f, 1, doomed);
    Probe& queuer = Queue("queuer", 200.0f, kDelayedCallOnClear);
    queuer.action = [&] { Queue("queuedWhileClearing", 0.0f); };
    DeleteObjectImmediate(doomed);
    // Entries go in due order: 0, 100, 100, 200. A function runs when its mode has the on-clear
    // bit and its object lives, so "plain" and "goneOnClear" get just their cleanup.
    // "destroyLater" is cleaned up although it answers 0, unlike in a pass.
    m_Manager->Clear();
    EXPECT_EQ(s_Log, (Log{"~goneOnClear", "destroyLater", "~destroyLater", "~plain", "queuer", "~queuer"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
    // Deleting the manager clears again, this time the call queued meanwhile.
    s_Log.clear();
    DeleteObjectImmediate(m_Manager);
    // Keeps TearDown from deleting the same manager a second time.
    m_Manager = nullptr;
    EXPECT_EQ(s_Log, Log{"~queuedWhileClearing"});
}

TEST_F(DelayedCallTest, DeletingTheManagerLeavesItsSlot)
{
    // Puts the manager in its global slot, so the null answer after the deletion shows that the
    // slot no longer points at it.
    GetManagerContext().SetManager(kManagerDelayedCallManager, m_Manager);
    EXPECT_EQ(GetDelayedCallManager(), m_Manager);
    Queue("pending", 1.0f);
    DeleteObjectImmediate(m_Manager);
    m_Manager = nullptr;
    EXPECT_EQ(GetDelayedCallManager(), nullptr);
    EXPECT_EQ(s_Log, Log{"~pending"});
}
} // namespace
