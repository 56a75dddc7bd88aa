// The clocks driven by a scripted real-time clock: the first frames, capture rate, clamps,
// time scale, fixed steps, setters, frame-rate waits, the state block and the stored form.
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/CachedWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Real time as the test says; a sleep moves it on by the slept amount when asked to.
struct ScriptedClockTimeManager
{
    // Static, since the manager is handed the functions Now and Sleep and no object. The values
    // outlive a test: SetUp restores all of them but reads, which the test that checks it zeroes
    // for itself.
    static inline double now = 0.0;
    static inline bool sleepAdvances = true;
    static inline std::vector<double> sleeps;
    static inline int reads = 0;

    static double Now()
    {
        ++reads;
        return now;
    }
    static void Sleep(double seconds)
    {
        sleeps.push_back(seconds);
        if (sleepAdvances)
            now += seconds;
    }
};

// Gives each test one manager on the scripted clock. It is held in time and not registered in the
// manager context, so GetTimeManager does not find it unless a test puts it there.
class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ScriptedClockTimeManager::now = 100.0;
        ScriptedClockTimeManager::sleepAdvances = true;
        ScriptedClockTimeManager::sleeps.clear();
        // The clock goes in before Produce, so the manager takes its startup reading from 100.0; a
        // test that adds 2.5 s then reads exactly 2.5 since startup.
        m_Previous = SetTimeManagerRealtime({&ScriptedClockTimeManager::Now, &ScriptedClockTimeManager::Sleep});
        time = Produce();
    }
    void TearDown() override
    {
        DeleteObjectImmediate(time);
        SetTimeManagerRealtime(m_Previous);
    }

    static TimeManager* Produce()
    {
        return static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    }
    // One frame that took the given real time.
    void Frame(double seconds)
    {
        // The clock moves first, since Update measures the frame as the real time passed since the
        // reading before: Frame(7.0) after Frame(5.0) gives an unscaled delta of 7 and an unscaled
        // time of 12.
        ScriptedClockTimeManager::now += seconds;
        time->Update();
    }
    // Runs the fixed block to its end and counts the passes. The last call, the one answering
    // false, is not counted but matters: it makes the frame clock the active one again. A fixed
    // delta that does not move the fixed clock would keep this loop from ending.
    int FixedSteps()
    {
        int steps = 0;
        while (time->StepFixedTime())
            ++steps;
        return steps;
    }
    // Writes the state block and returns its bytes. CompleteWriting has to come before the copy,
    // as the cached writer may still hold bytes that have not reached memory. Comparing two
    // results checks every written field, also those without a getter.
    static std::vector<uint8_t> State(const TimeManager& manager)
    {
        dynamic_array<uint8_t> memory(kMemSerialization);
        MemoryCacheWriter sink(memory);
        CachedStreamWriter writer;
        writer.InitWrite(sink);
        manager.WriteState(writer);
        writer.CompleteWriting();
        return Bytes(memory);
    }
    static bool ReadState(TimeManager& manager, const std::vector<uint8_t>& bytes)
    {
        const dynamic_array<uint8_t> memory = ToMemory(bytes);
        MemoryCacheReader source(memory);
        CachedStreamReader reader;
        reader.InitRead(source, 0, memory.size());
        const bool read = manager.ReadState(reader);
        reader.End();
        return read;
    }

    TimeManager* time = nullptr;
    TimeManagerRealtime m_Previous;
};

TEST_F(TimeManagerTest, IsTheRegisteredGlobalManagerWithItsDefaults)
{
    EXPECT_EQ(TypeOf<TimeManager>()->persistentTypeID, kTimeManagerClassID);
    EXPECT_STREQ(time->GetClassName(), "TimeManager");
    EXPECT_TRUE(time->IsDerivedFrom(*TypeOf<GlobalGameManager>()));
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(time->GetMaximumParticleDeltaTime(), 0.03f);
    EXPECT_FLOAT_EQ(time->GetTimeScale(), 1.0f);
    // Reset as playing: the active clock already carries the default frame delta.
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(time->GetInvDeltaTime(), 50.0f);
    EXPECT_FLOAT_EQ(time->GetFixedClock().invDeltaTime, 50.0f);

    ScriptedClockTimeManager::now += 2.5;
    EXPECT_DOUBLE_EQ(time->GetRealtimeSinceStartup(), 2.5);

    // Slot 7 holds the manager the rest of the engine reads; empty, the readers answer zeros.
    EXPECT_EQ(GetTimeManager(), nullptr);
    EXPECT_EQ(GetActiveTime(), 0.0);
    GetManagerContext().SetManager(kManagerTimeManager, time);
    // Frame clock 3.0, fixed clock 2.5, inside a fixed step, frame 9. The two times differ so that
    // a GetActiveTime of 2.5 proves it follows the fixed clock.
    time->SetClocksForTests(3.0, 2.5, true, 9);
    EXPECT_EQ(GetTimeManager(), time);
    EXPECT_EQ(GetActiveTime(), 2.5);
    EXPECT_EQ(GetDynamicClockTime(), 3.0);
    EXPECT_EQ(GetTimeFrameCount(), 9);
    // Taken out again before TearDown deletes the manager, so the context is not left pointing at
    // a deleted object.
    GetManagerContext().SetManager(kManagerTimeManager, nullptr);
}

TEST_F(TimeManagerTest, FirstFrameAdvancesNothingAndTheSecondByTheDefaultDelta)
{
    for (const float scale : {1.0f, 0.5f, 3.0f})
    {
        SCOPED_TRACE(scale);
        time->SetTimeScale(scale);
        // ResetTime brings back the first-frame state but leaves the scale set just before it: the
        // second frame below advances by 0.02 * 0.5 = 0.01 at half speed and by 0.06 at triple
        // speed.
        time->ResetTime(true);
        Frame(5.0);
        EXPECT_EQ(time->GetCurTime(), 0.0);
        EXPECT_EQ(time->GetFrameCount(), 1);
        // The fixed-step block runs once, without advancing the fixed clock.
        ASSERT_TRUE(time->StepFixedTime());
        EXPECT_TRUE(time->IsInsideFixedStep());
        EXPECT_EQ(time->GetFixedTime(), 0.0);
        EXPECT_FALSE(time->StepFixedTime());
        EXPECT_FALSE(time->IsInsideFixedStep());

        Frame(7.0);
        EXPECT_DOUBLE_EQ(time->GetCurTime(), 0.02 * scale);
        EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f * scale);
        EXPECT_EQ(time->GetFrameCount(), 2);
        EXPECT_EQ(time->GetRenderedFrameCount(), 2);
        // Unscaled time follows real time all along.
        EXPECT_DOUBLE_EQ(time->GetUnscaledDeltaTime(), 7.0);
        EXPECT_DOUBLE_EQ(time->GetUnscaledTime(), 12.0);
    }
}

TEST_F(TimeManagerTest, FrameClockFollowsRealTimeOnceRunning)
{
    // Two frames use up the special cases, the one that advances nothing and the one with the
    // default delta. From the third on the clock follows real time: 10 * 0.016 = 0.16 s, and 1 /
    // 0.016 = 62.5.
    Frame(0.0);
    Frame(0.0);
    const double start = time->GetCurTime();
    for (int i = 0; i < 10; ++i)
        Frame(0.016);
    EXPECT_NEAR(time->GetCurTime() - start, 0.16, 1e-9);
    EXPECT_NEAR(time->GetDeltaTime(), 0.016f, 1e-6);
    EXPECT_NEAR(time->GetSmoothDeltaTime(), 0.016f, 1e-3);
    EXPECT_NEAR(time->GetInvDeltaTime(), 62.5f, 1e-2);
}

TEST_F(TimeManagerTest, FramesAdvanceByTheCaptureRateOrTheClampsWhateverTheRealTime)
{
    struct Case
    {
        const char* name;
        int32_t capture;
        float scale;
        double realFrame;
        double expected;
    };
    // Expected values are scaled seconds. Capture 25 at normal speed gives 1 / 25 = 0.04 whatever
    // the real frame took. Without capture the real frame is clamped first and scaled after: 2 s
    // at half speed becomes 1/3 and then 1/6, whereas scaling first would give 1 s and a clamp to
    // 1/3.
    const Case cases[] = {
        {"capture 25", 25, 1.0f, 3.0, 0.04},
        {"capture 25 at half speed", 25, 0.5f, 0.0001, 0.02},
        {"a frame shorter than the minimum", 0, 1.0f, 0.000001, 0.00001},
        {"a short frame at double speed", 0, 2.0f, 0.0, 0.00002},
        {"a 2-second hitch", 0, 1.0f, 2.0, 1.0 / 3.0},
        {"a hitch at half speed", 0, 0.5f, 2.0, 0.5 / 3.0},
        {"half speed", 0, 0.5f, 0.1, 0.05},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        time->ResetTime(true);
        time->SetTimeScale(c.scale);
        Frame(0.0);
        Frame(0.0);
        // Set in every case, also to 0, so a rate left from the case before cannot drive the
        // measured frames.
        time->SetCaptureFramerate(c.capture);
        for (int i = 0; i < 3; ++i)
        {
            const double before = time->GetDynamicTime();
            Frame(c.realFrame);
            EXPECT_NEAR(time->GetDynamicTime() - before, c.expected, 1e-7);
        }
    }
}

TEST_F(TimeManagerTest, HitchRunsTheFixedBlockUntilTheFixedClockCatchesUp)
{
    Frame(0.0);
    EXPECT_EQ(FixedSteps(), 1);
    Frame(0.0);
    FixedSteps();
    Frame(2.0);
    EXPECT_NEAR(time->GetCurTime(), 0.02 + 1.0 / 3.0, 1e-6);
    // The frame clock stands at 0.02 + 0.3333 = 0.3533, which holds 17 whole steps of 0.02.
    // Whether the second frame already ran one of them depends on rounding, 0.02 against 0.02, so
    // 16 or 17 remain.
    const int steps = FixedSteps();
    EXPECT_TRUE(steps == 16 || steps == 17) << steps;
    // What the block leaves behind: the fixed clock is not ahead of the frame clock and trails it
    // by less than one step, here 0.34 <= 0.3533 < 0.36.
    EXPECT_LE(time->GetFixedTime(), time->GetDynamicTime());
    EXPECT_GT(time->GetFixedTime() + 0.02, time->GetDynamicTime());
    // After the block the active clock is the frame clock again.
    EXPECT_EQ(time->GetCurTime(), time->GetDynamicTime());
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsScaledTimeAndTheFixedBlock)
{
    time->SetTimeScale(0.0f);
    Frame(0.1);
    // The first frame's pass runs even at scale 0; later frames add no scaled time and so no pass.
    EXPECT_EQ(FixedSteps(), 1);
    for (int i = 0; i < 3; ++i)
    {
        Frame(0.25);
        EXPECT_EQ(time->GetCurTime(), 0.0);
        EXPECT_EQ(time->GetDeltaTime(), 0.0f);
        // With a delta of 0 the inverse is 1, not infinity, so code multiplying by it stays
        // finite.
        EXPECT_EQ(time->GetInvDeltaTime(), 1.0f);
        EXPECT_EQ(FixedSteps(), 0);
        EXPECT_DOUBLE_EQ(time->GetUnscaledDeltaTime(), 0.25);
    }
}

TEST_F(TimeManagerTest, SceneLoadAndPauseRestartTheFrameDelta)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.5);
    const double before = time->GetDynamicTime();
    // A scene load repeats the two-frame start: the next frame, which holds the load, advances
    // nothing, and the one after it takes the default 0.02 instead of its 4 s.
    time->NotifySceneLoaded();
    EXPECT_DOUBLE_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    Frame(4.0); // the load itself
    EXPECT_EQ(time->GetDynamicTime(), before);
    Frame(4.0);
    EXPECT_NEAR(time->GetDynamicTime() - before, 0.02, 1e-12);
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), 0.02, 1e-12);

    // Unlike after a scene load, no frame is skipped: the very next one advances, by the default
    // 0.02 rather than by the 1/3 s a clamped 30 s frame would give.
    time->SetUseDefaultDeltaNextUpdate();
    const double paused = time->GetDynamicTime();
    Frame(30.0);
    EXPECT_NEAR(time->GetDynamicTime() - paused, 0.02, 1e-12);
}

TEST_F(TimeManagerTest, SettersClampAndRefuse)
{
    // NaN needs its own case, as it compares false against both limits and slips past a check
    // written as "below 0 or above 100". Each round sets 2.0 before the capture begins, so the
    // single log entry is the refusal and the kept value is known.
    for (const float bad : {100.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        time->SetTimeScale(2.0f);
        LogCapture log;
        time->SetTimeScale(bad);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        EXPECT_EQ(log.Entries()[0].text, "Time.timeScale is out of range. Needs to be between 0 and 100.");
        EXPECT_EQ(time->GetTimeScale(), 2.0f);
    }
    for (const float good : {0.0f, 100.0f})
    {
        LogCapture log;
        time->SetTimeScale(good);
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_EQ(time->GetTimeScale(), good);
    }

    // The deltas are clamped where the time scale is refused: 0 becomes 0.0001 and 50 becomes 10.
    // The fixed clock's inverse follows, 1 / 0.0001 = 10000. The maximum delta may not lie below
    // the fixed one, so it is raised along with it, from 1/3 to 10.
    time->SetFixedDeltaTime(0.0f);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.0001f);
    EXPECT_FLOAT_EQ(time->GetFixedClock().invDeltaTime, 10000.0f);
    EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), 1.0f / 3.0f);
    time->SetFixedDeltaTime(50.0f);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 10.0f);
    EXPECT_FLOAT_EQ(time->GetFixedClock().smoothDeltaTime, 10.0f);
    EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), 10.0f);

    // The same floor from the other side: with the fixed delta at 0.05 first, maximums of 0.01 are
    // raised to 0.05.
    time->SetFixedDeltaTime(0.05f);
    time->SetMaximumDeltaTime(0.01f);
    time->SetMaximumParticleDeltaTime(0.01f);
    EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(time->GetMaximumParticleDeltaTime(), 0.05f);
    time->SetMaximumDeltaTime(0.5f);
    EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), 0.5f);
}

TEST_F(TimeManagerTest, FrameRateWaitKeepsThePhaseAndEndsOnLateFramesAndStalledClocks)
{
    // The wait aims 0.1 ms short of the full period: 0.02 - 0.0001 = 0.0199 s at 50 frames per
    // second.
    const double period = 1.0 / 50.0 - 0.0001;
    // Late: the frame took longer than the period, so no wait and the schedule restarts.
    time->WaitForTargetFrameRate(50.0f);
    EXPECT_TRUE(ScriptedClockTimeManager::sleeps.empty());
    EXPECT_EQ(time->GetLastSyncTime(), 100.0);

    // Needed: sleep the rest, then the sync time moves by exactly one period.
    ScriptedClockTimeManager::now += 0.005;
    time->WaitForTargetFrameRate(50.0f);
    ASSERT_EQ(ScriptedClockTimeManager::sleeps.size(), 1u);
    EXPECT_NEAR(ScriptedClockTimeManager::sleeps[0], period - 0.005, 1e-9);
    EXPECT_DOUBLE_EQ(time->GetLastSyncTime(), 100.0 + period);

    // A clock that stands still ends the spin after 1000 spins, at the current reading.
    ScriptedClockTimeManager::sleeps.clear();
    ScriptedClockTimeManager::sleepAdvances = false;
    // 1 ms into the next period, so 0.0189 s are left, one sleep's worth. With sleepAdvances off
    // that sleep moves nothing, and the spin after it has to give up by its own count.
    ScriptedClockTimeManager::now = time->GetLastSyncTime() + 0.001;
    ScriptedClockTimeManager::reads = 0;
    time->WaitForTargetFrameRate(50.0f);
    EXPECT_EQ(ScriptedClockTimeManager::sleeps.size(), 1u);
    EXPECT_EQ(time->GetLastSyncTime(), ScriptedClockTimeManager::now);
    EXPECT_LE(ScriptedClockTimeManager::reads, 1010);

    // No rate: nothing waits, the sync time is taken.
    ScriptedClockTimeManager::sleeps.clear();
    ScriptedClockTimeManager::now += 0.001;
    for (const float none : {0.0f, -1.0f})
    {
        time->WaitForTargetFrameRate(none);
        EXPECT_TRUE(ScriptedClockTimeManager::sleeps.empty());
        EXPECT_EQ(time->GetLastSyncTime(), ScriptedClockTimeManager::now);
    }
}

// A quit request (a signal) while a frame waits for a slow rate ends the wait within a slice,
// instead of after the frame: a stored vSyncCount of 100000 once made the first frame's wait last
// 1,667 s, with the signal handled only between frames.
TEST_F(TimeManagerTest, AQuitRequestEndsALongFrameWaitWithinASlice)
{
    static int s_Asked;
    static int s_QuitAfter;
    s_Asked = 0;
    struct Case
    {
        int quitAfterAsks;
        size_t sleeps;
    };
    // The number of sleeps shows that the query is asked before each slice: with 1, the first ask
    // answers false, one slice is slept, and the second ask answers true and ends the wait. With 0
    // nothing is slept at all.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}})
    {
        SCOPED_TRACE(c.quitAfterAsks);
        s_Asked = 0;
        s_QuitAfter = c.quitAfterAsks;
        ScriptedClockTimeManager::sleeps.clear();
        SetFrameWaitQuitQuery([] { return s_Asked++ >= s_QuitAfter; });
        ScriptedClockTimeManager::now += 0.001;
        time->WaitForTargetFrameRate(0.001f); // a frame of 1,000 s
        // The query is not tied to this manager, so it is removed after use; otherwise the waits
        // of later tests would still ask it.
        SetFrameWaitQuitQuery(nullptr);
        ASSERT_EQ(ScriptedClockTimeManager::sleeps.size(), c.sleeps);
        for (double slept : ScriptedClockTimeManager::sleeps)
            EXPECT_LE(slept, 0.02);
        EXPECT_EQ(time->GetLastSyncTime(), ScriptedClockTimeManager::now) << "the schedule restarts from now";
    }
    // Without a quit, the slices add up to the wait and the phase is kept as before.
    ScriptedClockTimeManager::sleeps.clear();
    SetFrameWaitQuitQuery([] { return false; });
    const double start = time->GetLastSyncTime();
    // 5 ms into a period of 0.1 - 0.0001 = 0.0999 s leaves 0.0949 s, slept as four slices of 0.02
    // and one of 0.0149: the 5 sleeps checked below.
    ScriptedClockTimeManager::now = start + 0.005;
    time->WaitForTargetFrameRate(10.0f);
    SetFrameWaitQuitQuery(nullptr);
    double total = 0.0;
    for (double slept : ScriptedClockTimeManager::sleeps)
        total += slept;
    EXPECT_EQ(ScriptedClockTimeManager::sleeps.size(), 5u);
    EXPECT_NEAR(total, 0.1 - 0.0001 - 0.005, 1e-9);
    EXPECT_DOUBLE_EQ(time->GetLastSyncTime(), start + 0.1 - 0.0001);
}

TEST_F(TimeManagerTest, SyncTimeAheadOfTheClockWaitsAtMostOnePeriod)
{
    // A state block from a machine whose clock runs ahead.
    TimeManager* peer = Produce();
    ScriptedClockTimeManager::now = 5000.0;
    peer->WaitForTargetFrameRate(60.0f);
    ASSERT_TRUE(ReadState(*time, State(*peer)));
    DeleteObjectImmediate(peer);

    ScriptedClockTimeManager::now = 100.0;
    // The stored sync time lies 4900 s ahead of this clock. Waiting for that gap would be slept in
    // slices of 0.02 s, longer than the 1/60 = 0.0167 s allowed below, so the check would catch
    // it.
    time->WaitForTargetFrameRate(60.0f);
    for (double slept : ScriptedClockTimeManager::sleeps)
        EXPECT_LE(slept, 1.0 / 60.0);
}

TEST_F(TimeManagerTest, StateBlockIsTheFieldsInOrderAndReadsBackWhole)
{
    time->SetTimeScale(0.75f);
    time->SetFixedDeltaTime(0.025f);
    time->SetCaptureFramerate(30);
    Frame(0.0);
    Frame(0.0);
    time->SetCaptureFramerate(0);
    Frame(0.3);
    time->StepFixedTime(); // inside the block: the active clock is the fixed one
    time->WaitForTargetFrameRate(30.0f);

    const std::vector<uint8_t> bytes = State(*time);
    ASSERT_EQ(bytes.size(), TimeManager::kStateBlockSize);
    EXPECT_EQ(bytes[0], 0); // skipNextUpdate, consumed by the first frame
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    // Fields are packed without padding, so this 4-byte count starts at offset 3. memcpy reads it
    // whatever its alignment, which a cast pointer may not do.
    int32_t frameCount;
    std::memcpy(&frameCount, &bytes[3], 4);
    EXPECT_EQ(frameCount, 3);
    EXPECT_EQ(bytes[59], 0); // frozen
    EXPECT_EQ(bytes[60], 1); // fixedClockActive
    float scale;
    std::memcpy(&scale, &bytes[61], 4);
    EXPECT_EQ(scale, 0.75f);
    double sync;
    std::memcpy(&sync, &bytes[73], 8);
    EXPECT_EQ(sync, time->GetLastSyncTime());
    float invDelta;
    std::memcpy(&invDelta, &bytes[173], 4);
    EXPECT_EQ(invDelta, time->GetActiveClock().invDeltaTime);
    double fixedNow;
    // The frame clock starts at 81 and takes 32 bytes, so the fixed clock starts at 113, with its
    // current time first.
    std::memcpy(&fixedNow, &bytes[81 + 32], 8);
    EXPECT_EQ(fixedNow, time->GetFixedTime());

    TimeManager* fresh = Produce();
    EXPECT_TRUE(ReadState(*fresh, bytes));
    EXPECT_EQ(State(*fresh), bytes);
    EXPECT_EQ(fresh->GetCurTime(), time->GetCurTime());
    EXPECT_TRUE(fresh->IsInsideFixedStep());
    EXPECT_FLOAT_EQ(fresh->GetFixedDeltaTime(), 0.025f);

    // A frozen block: frames are counted, the clocks stay.
    std::vector<uint8_t> frozen = bytes;
    frozen[59] = 1;
    ASSERT_TRUE(ReadState(*fresh, frozen));
    const double before = fresh->GetDynamicTime();
    ScriptedClockTimeManager::now += 1.0;
    fresh->Update();
    EXPECT_EQ(fresh->GetFrameCount(), 4);
    EXPECT_EQ(fresh->GetDynamicTime(), before);

    // A peer at the last frame number: the next frame wraps (defined, not an overflow).
    std::vector<uint8_t> last = bytes;
    const int32_t largest = INT32_MAX;
    // Offsets 3 and 7 hold the frame count and the rendered frame count. Adding 1 to INT32_MAX in
    // plain signed arithmetic is undefined, so both counters have to wrap by other means.
    std::memcpy(&last[3], &largest, 4);
    std::memcpy(&last[7], &largest, 4);
    ASSERT_TRUE(ReadState(*fresh, last));
    fresh->Update();
    EXPECT_EQ(fresh->GetFrameCount(), INT32_MIN);
    EXPECT_EQ(fresh->GetRenderedFrameCount(), INT32_MIN);
    DeleteObjectImmediate(fresh);
}

TEST_F(TimeManagerTest, StateBlocksThatCannotRunAreRefused)
{
    Frame(0.0);
    Frame(0.0);
    const std::vector<uint8_t> good = State(*time);
    // Copies a block and overwrites the bytes at offset with value. The type of value sets how
    // many: 0.0f writes 4, 1e12 writes 8, so a literal's suffix has to match the field. Without
    // bytes it starts from good; passing the result of another call patches two fields.
    auto with = [&](size_t offset, auto value, std::vector<uint8_t> bytes = {})
    {
        if (bytes.empty())
            bytes = good;
        std::memcpy(&bytes[offset], &value, sizeof(value));
        return bytes;
    };
    constexpr size_t kFixedClock = 81 + 32;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // A fixed delta of 0 never moves the fixed clock, so the block would not end; a frame clock at
    // 1e12 would need about 1e12 / 0.02 = 5e13 steps to catch up. In the last case both clocks are
    // equal, so a check of their gap alone would pass, but adding 0.02 to -2e111 rounds back to
    // the same double.
    const Case cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 100), "too short"},
        {"empty", {}, "too short"},
        {"fixed delta 0", with(kFixedClock + 16, 0.0f), "cannot run"},
        {"NaN fixed delta", with(kFixedClock + 16, std::numeric_limits<float>::quiet_NaN()), "cannot run"},
        {"infinite frame time", with(81, std::numeric_limits<double>::infinity()), "cannot run"},
        {"frame clock far ahead", with(81, 1e12), "cannot run"},
        {"time scale 1000", with(61, 1000.0f), "cannot run"},
        // Found by fuzzing: the next frame would put the frame clock 1e25 s ahead.
        {"a huge maximum delta", with(65, 1.1e25f), "cannot run"},
        // Found by fuzzing: clocks so far out that a fixed step does not change them.
        {"clocks beyond stepping", with(kFixedClock, -2e111, with(81, -2e111)), "cannot run"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(ReadState(*time, c.bytes));
        EXPECT_TRUE(log.Contains(c.message));
        // A refused block must leave the manager as it was, not with some of its fields taken
        // over.
        EXPECT_EQ(State(*time), good);
    }
    // Flag bytes other than 0 and 1 read as set.
    std::vector<uint8_t> flags = good;
    flags[0] = 7;
    EXPECT_TRUE(ReadState(*time, flags));
    EXPECT_TRUE(time->GetSkipNextUpdate());
}

TEST_F(TimeManagerTest, StoredFormIsFourFloatsUnderTheClassRoot)
{
    TypeTree tree;
    GenerateTypeTree(*time, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "TimeManager");
    std::vector<std::string> names;
    for (TypeTreeIterator child = root.Children(); child; child = child.Next())
    {
        EXPECT_STREQ(child.Type(), "float");
        names.push_back(child.Name());
    }
    // Names and order are part of the stored format, so renaming or swapping a field changes what
    // is written and how it is read. The clocks and the capture rate are not stored.
    EXPECT_EQ(names, (std::vector<std::string>{"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale",
                                               "Maximum Particle Timestep"}));

    time->SetFixedDeltaTime(0.05f);
    time->SetMaximumDeltaTime(0.25f);
    time->SetTimeScale(1.5f);
    time->SetMaximumParticleDeltaTime(0.125f);
    const std::vector<uint8_t> bytes = Bytes(WriteObject(*time));
    std::vector<uint8_t> expected;
    for (const float value : {0.05f, 0.25f, 1.5f, 0.125f})
        Put(expected, value);
    EXPECT_EQ(bytes, expected);

    std::vector<uint8_t> swapped;
    for (const float value : {0.05f, 0.25f, 1.5f, 0.125f})
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        Put(swapped, __builtin_bswap32(word));
    }
    TimeManager* back = Produce();
    EXPECT_EQ(ReadObject<SwappedStreamReadTransfer>(ToMemory(swapped), *back, kSwapEndianess), 16u);
    EXPECT_FLOAT_EQ(back->GetFixedDeltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(back->GetMaximumDeltaTime(), 0.25f);
    EXPECT_FLOAT_EQ(back->GetTimeScale(), 1.5f);
    EXPECT_FLOAT_EQ(back->GetMaximumParticleDeltaTime(), 0.125f);
    DeleteObjectImmediate(back);
}

TEST_F(TimeManagerTest, ConsistencyCheckRepairsStoredValuesAndLoadingRunsIt)
{
    // Builds the stored form by hand, in the order fixed, maximum, scale, particle. That gets
    // values past the setters, which would have clamped or refused them.
    auto stored = [](float fixed, float maximum, float scale, float particle)
    {
        std::vector<uint8_t> bytes;
        for (const float value : {fixed, maximum, scale, particle})
            Put(bytes, value);
        return ToMemory(bytes);
    };
    // 20 is cut to 10 and both maximums are then raised to 10. Raised to the uncorrected fixed
    // delta, they would end at 20.
    ReadObject<StreamReadTransfer>(stored(20.0f, 0.5f, 1.0f, 0.03f), *time);
    time->CheckConsistency();
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 10.0f);
    EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), 10.0f);
    EXPECT_FLOAT_EQ(time->GetMaximumParticleDeltaTime(), 10.0f);

    // Values that would keep the fixed-step block from ending are repaired when the file loads.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN becomes the lowest fixed delta, 0.0001, the maximum ends at that same floor, and a NaN
    // scale becomes 1.
    ReadObject<StreamReadTransfer>(stored(nan, nan, nan, nan), *time);
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.0001f);
    EXPECT_FLOAT_EQ(time->GetFixedClock().invDeltaTime, 10000.0f);
    EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), 0.0001f);
    EXPECT_EQ(time->GetTimeScale(), 1.0f);
    // Loading clamps a scale of 500 to 100, where SetTimeScale refuses such a value and keeps the
    // one before.
    ReadObject<StreamReadTransfer>(stored(0.0f, 0.5f, 500.0f, 0.03f), *time);
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.0001f);
    EXPECT_EQ(time->GetTimeScale(), 100.0f);

    time->Reset();
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(time->GetTimeScale(), 1.0f);
}
} // namespace
