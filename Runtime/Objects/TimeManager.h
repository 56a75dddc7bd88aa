#pragma once
// The global manager of manager slot 7 that keeps the player's clocks: the frame clock,
// advanced once per frame from real time; the fixed clock, stepped by the fixed delta while it
// lags the frame clock; and the active clock, a copy of whichever of the two runs now, which is
// what the rest of the engine reads (inside the fixed-step block it is the fixed clock).
//
// The readers of the clocks are inline here, so the object model and the loaders read the time
// without linking the player; GetTimeManager answers null while slot 7 is empty and the Get*Time
// helpers below answer a zeroed clock then. Real time comes through a seam (tests drive exact
// times). Main thread only; no locks.
#include "Runtime/Objects/GameManager.h"

#include <cstdint>

class CachedStreamReader;
class CachedStreamWriter;

inline constexpr int32_t kTimeManagerClassID = 5;

struct TimeClock
{
    double curTime = 0.0;
    double lastTime = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float invDeltaTime = 0.0f;
};

// 1 / x, or 1 for deltas too small to invert meaningfully.
inline float CalcInvDeltaTime(float x)
{
    return x > 0.00001f ? 1.0f / x : 1.0f;
}

// Where the manager reads real time and sleeps; the defaults are the platform's monotonic
// seconds-since-start clock and the thread sleep.
struct TimeManagerRealtime
{
    double (*now)() = nullptr;
    void (*sleep)(double seconds) = nullptr;
};
// Installs a source (null members restore the defaults); answers the previous one.
TimeManagerRealtime SetTimeManagerRealtime(const TimeManagerRealtime& source);
// Seconds from the installed source; the splash and other wall-clock timelines read it too.
double ReadTimeManagerRealtime();
// Asked while a frame waits for its target rate, in short slices: true ends the wait at once
// (a quit request must not sit out a long frame). Null: the wait is one sleep.
void SetFrameWaitQuitQuery(bool (*query)());

class TimeManager : public GlobalGameManager
{
public:
    // Bytes of the state block WriteState emits and ReadState takes.
    static constexpr size_t kStateBlockSize = 177;

    TimeManager(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // One frame of the frame clock; the player loop calls it through the operation table.
    virtual void Update();
    // One fixed step (true) or the end of the fixed-step block (false).
    bool StepFixedTime();
    void ResetTime(bool playing);
    // Paces to frames per second (<= 0: no pacing, only the sync time is taken).
    void WaitForTargetFrameRate(float framesPerSecond);
    double GetRealtimeSinceStartup() const;

    void SetTimeScale(float scale);
    void SetFixedDeltaTime(float delta);
    void SetMaximumDeltaTime(float delta);
    void SetMaximumParticleDeltaTime(float delta);
    void SetUseDefaultDeltaNextUpdate() { m_UseDefaultDeltaNextUpdate = true; }
    void SetCaptureFramerate(int32_t rate) { m_CaptureFramerate = rate; }

    // Scene loading: the load's duration is not frame time, and the level's time restarts.
    void NotifySceneLoaded()
    {
        m_LevelLoadOffset = -m_DynamicClock.curTime;
        m_SkipNextUpdate = true;
        m_UseDefaultDeltaNextUpdate = true;
    }

    // The runtime state for cluster frame synchronization, native byte order, no padding.
    void WriteState(CachedStreamWriter& writer) const;
    // False, with the state unchanged and an error logged, when the block is short or holds
    // values the clocks cannot run with (a fixed clock that could never catch up).
    bool ReadState(CachedStreamReader& reader);

    const TimeClock& GetActiveClock() const { return m_ActiveClock; }
    const TimeClock& GetDynamicClock() const { return m_DynamicClock; }
    const TimeClock& GetFixedClock() const { return m_FixedClock; }
    double GetCurTime() const { return m_ActiveClock.curTime; }
    double GetFixedTime() const { return m_FixedClock.curTime; }
    double GetDynamicTime() const { return m_DynamicClock.curTime; }
    float GetDeltaTime() const { return m_ActiveClock.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveClock.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveClock.invDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedClock.deltaTime; }
    double GetTimeSinceLevelLoad() const { return m_LevelLoadOffset + m_ActiveClock.curTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    int32_t GetCaptureFramerate() const { return m_CaptureFramerate; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleDeltaTime; }
    double GetLastSyncTime() const { return m_LastSyncTime; }
    bool IsInsideFixedStep() const { return m_FixedClockActive; }
    bool GetSkipNextUpdate() const { return m_SkipNextUpdate; }
    bool GetUseDefaultDeltaNextUpdate() const { return m_UseDefaultDeltaNextUpdate; }

    // Test seam: puts the clocks where a test needs them, as running frames would.
    void SetClocksForTests(double dynamicTime, double fixedTime, bool fixedClockActive, int32_t frameCount)
    {
        m_DynamicClock.curTime = dynamicTime;
        m_FixedClock.curTime = fixedTime;
        m_FixedClockActive = fixedClockActive;
        m_ActiveClock = fixedClockActive ? m_FixedClock : m_DynamicClock;
        m_FrameCount = frameCount;
    }

    static TypeRecord s_TypeRecord;

private:
    TimeClock m_FixedClock;
    TimeClock m_DynamicClock;
    TimeClock m_ActiveClock;
    bool m_SkipNextUpdate = true;
    bool m_UseDefaultDeltaNextUpdate = true;
    bool m_FirstFixedStep = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderedFrameCount = 0;
    int32_t m_ReservedCount = 0;
    int32_t m_CaptureFramerate = 0;
    double m_ZeroTime = 0.0;
    double m_RealZeroTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_UnscaledTime = 0.0;
    double m_UnscaledDeltaTime = 0.0;
    bool m_Frozen = false;
    bool m_FixedClockActive = false;
    float m_TimeScale = 1.0f;
    float m_MaximumDeltaTime = 1.0f / 3.0f;
    float m_MaximumParticleDeltaTime = 0.03f;
    double m_LastSyncTime = 0.0;
};

// The manager of slot 7, or null before the global managers are loaded. Tested by class id
// through the object's own record, so the libraries below the player read it without a link.
inline TimeManager* GetTimeManager()
{
    Object* manager = GetManagerFromContext(kManagerTimeManager);
    const TypeRecord* type = manager != nullptr ? manager->GetTypeRecord() : nullptr;
    return type != nullptr && type->persistentTypeID == kTimeManagerClassID ? static_cast<TimeManager*>(manager)
                                                                            : nullptr;
}

// What the rest of the engine reads; 0 while slot 7 is empty.
inline double GetActiveTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}
inline double GetFixedClockTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedTime() : 0.0;
}
inline double GetDynamicClockTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDynamicTime() : 0.0;
}
inline int32_t GetTimeFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}
