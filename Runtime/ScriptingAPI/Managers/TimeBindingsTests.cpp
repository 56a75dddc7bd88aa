// The Time calls natively, over a time manager placed in slot 7 and over an empty slot.
#include "Runtime/ScriptingAPI/Managers/TimeBindings.h"

#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace TimeBindings;

namespace
{
// The fake clock, in seconds. It stands at namespace scope so that the clock function below can
// read it without capturing anything.
double s_Now = 0.0;

// Gives each test its own time manager in the manager slot and a clock that moves only when the
// test moves it.
class TimeBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // Reset for every test, so a clock moved by one test does not carry over into the next.
        s_Now = 40.0;
        // Installed before the manager is produced, so any time it reads from its creation on is
        // the fake one. The second function ignores its argument and does nothing.
        m_Previous = SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerTimeManager, m_Time);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is deleted, so it never points at a dead manager;
        // the earlier clock comes back last.
        GetManagerContext().SetManager(kManagerTimeManager, nullptr);
        DeleteObjectImmediate(m_Time);
        SetTimeManagerRealtime(m_Previous);
    }

    TimeManager* m_Time = nullptr;
    TimeManagerRealtime m_Previous;
};

TEST_F(TimeBindingsTest, TheActiveClockIsTheFixedOneInsideTheFixedStep)
{
    // The frame clock is 3.5 and the fixed clock 3.25. Both are exact in binary, so the float
    // results can be compared for equality.
    m_Time->SetClocksForTests(3.5, 3.25, true, 12);
    EXPECT_EQ(get_time(), 3.25f);
    EXPECT_EQ(get_fixedTime(), 3.25f);
    EXPECT_EQ(get_frameCount(), 12);
    m_Time->SetClocksForTests(3.5, 3.25, false, 13);
    EXPECT_EQ(get_time(), 3.5f);
    EXPECT_EQ(get_fixedTime(), 3.25f);
    EXPECT_EQ(get_frameCount(), 13);

    // Read from the clock at the call, not at the frame.
    const float before = get_realtimeSinceStartup();
    // Only the clock moves, from 40.0 to 40.5, with no frame update in between; a value sampled
    // once per frame would show a difference of 0.
    s_Now += 0.5;
    EXPECT_FLOAT_EQ(get_realtimeSinceStartup() - before, 0.5f);
}

TEST_F(TimeBindingsTest, SettersReachTheManagerAndCaptureFramerateIsStoredUnchecked)
{
    set_timeScale(2.0f);
    EXPECT_EQ(get_timeScale(), 2.0f);
    set_fixedDeltaTime(0.05f);
    EXPECT_EQ(get_fixedDeltaTime(), 0.05f);
    set_maximumDeltaTime(0.2f);
    EXPECT_EQ(get_maximumDeltaTime(), 0.2f);
    set_maximumParticleDeltaTime(0.1f);
    EXPECT_EQ(get_maximumParticleDeltaTime(), 0.1f);
    // A negative rate and 0 are included to show that neither is clamped or refused. Reading the
    // manager directly as well shows that the value really arrived there.
    for (int32_t rate : {-5, 0, 60})
    {
        set_captureFramerate(rate);
        EXPECT_EQ(get_captureFramerate(), rate);
        EXPECT_EQ(m_Time->GetCaptureFramerate(), rate);
    }
}

TEST_F(TimeBindingsTest, WithoutATimeManagerGettersAnswerZeroAndSettersDoNothing)
{
    // Only the slot is emptied; m_Time stays alive, so the checks at the end can look at it
    // directly.
    GetManagerContext().SetManager(kManagerTimeManager, nullptr);
    set_timeScale(3.0f);
    set_fixedDeltaTime(0.5f);
    set_maximumDeltaTime(1.0f);
    set_maximumParticleDeltaTime(1.0f);
    set_captureFramerate(30);
    for (float value : {get_time(), get_timeSinceLevelLoad(), get_deltaTime(), get_smoothDeltaTime(), get_fixedTime(),
                        get_unscaledTime(), get_unscaledDeltaTime(), get_fixedDeltaTime(), get_maximumDeltaTime(),
                        get_maximumParticleDeltaTime(), get_timeScale(), get_realtimeSinceStartup()})
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(get_frameCount(), 0);
    EXPECT_EQ(get_renderedFrameCount(), 0);
    EXPECT_EQ(get_captureFramerate(), 0);
    // Still 1 and not the 3 set above: the setters reached no manager at all, not even the one
    // that had just left the slot.
    EXPECT_EQ(m_Time->GetTimeScale(), 1.0f);
    EXPECT_EQ(m_Time->GetCaptureFramerate(), 0);
}

// Uses no fixture, as reading the table needs no time manager.
TEST(TimeBindingsTable, NamesTheTwentyCallsOnceUnderTheManagedClass)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetTimeInternalCalls(count);
    ASSERT_EQ(count, 20u);
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(std::string(calls[i].name).rfind("NimboEngine.Time::", 0), 0u) << calls[i].name;
        names.insert(calls[i].name);
    }
    // A set drops duplicates, so a name listed twice would make it smaller than the count.
    EXPECT_EQ(names.size(), count);
    // One entry past the count is read on purpose: the table must end with an entry whose name is
    // null.
    EXPECT_EQ(calls[count].name, nullptr);
}
} // namespace
