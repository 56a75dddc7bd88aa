/*
 * Keeps the player's game time. Update advances the dynamic clock once per frame from real time, a
 * capture rate or a default step, and StepFixedTime then moves the fixed clock towards it in equal
 * steps. The active clock is a copy of whichever of the two is in force. WaitForTargetFrameRate
 * paces frames against real time, separately from the game clocks. Real time and sleeping go
 * through a replaceable pair of functions, and WriteState and ReadState carry the whole state as a
 * flat block of bytes.
 */
#include "Runtime/Objects/TimeManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/CachedWriter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr float kMinimumFixedDeltaTime = 0.0001f;
constexpr float kMaximumFixedDeltaTime = 10.0f;
// 0.02 s is 50 steps a second, which is why ResetTime can store 50 as the matching inverse.
constexpr double kDefaultFrameDelta = 0.02;
// The least a measured frame counts for before scaling, so the clock still moves when two readings
// are equal.
constexpr double kMinimumFrameDelta = 0.00001;
constexpr int kStallCheckSpins = 1000;
// A state block whose fixed clock could need more steps than this to catch up within its next
// frame is refused: the fixed-step block would not end within any frame a player could show.
constexpr double kMaximumCatchUpSteps = 1 << 20;
// Clocks beyond about 30 years cannot be stepped: a fixed step would no longer change them.
constexpr double kMaximumClockTime = 1e9;

void SleepOnThread(double seconds)
{
    Thread::SleepSeconds(seconds);
}

// Neither pointer is ever null: SetTimeManagerRealtime puts the default in place of a null one, so
// callers need no check.
TimeManagerRealtime s_Realtime{&GetElapsedRealtime, &SleepOnThread};
bool (*s_FrameWaitQuitQuery)() = nullptr;
constexpr double kFrameWaitQuitSlice = 0.02;

// Sleeps for seconds in slices while a quit query is installed; false when it asked to quit.
bool SleepUnlessQuitRequested(double seconds)
{
    bool (*query)() = s_FrameWaitQuitQuery;
    if (query == nullptr)
    {
        s_Realtime.sleep(seconds);
        return true;
    }
    // The last slice is cut to what remains: 0.05 s is slept as 0.02, 0.02 and 0.01. A quit
    // request is therefore noticed after about one slice, not after the whole wait.
    for (double slept = 0.0; slept < seconds; slept += kFrameWaitQuitSlice)
    {
        if (query())
            return false;
        s_Realtime.sleep(std::min(kFrameWaitQuitSlice, seconds - slept));
    }
    // Asks once more, so a request made during the last slice is not missed.
    return !query();
}

double RealTime()
{
    return s_Realtime.now();
}

// NaN counts as too small, so a stored NaN ends up at the floor.
float ClampFixedDelta(float delta)
{
    if (!(delta >= kMinimumFixedDeltaTime))
        return kMinimumFixedDeltaTime;
    return delta > kMaximumFixedDeltaTime ? kMaximumFixedDeltaTime : delta;
}

float AtLeast(float value, float floor)
{
    // A NaN value fails the comparison and becomes the floor.
    return value >= floor ? value : floor;
}

// Copies the raw bytes of the value, so both ends must agree on its type, size and byte order. No
// field names or tags are written.
template <typename T>
void WriteField(CachedStreamWriter& writer, const T& value)
{
    writer.Write(&value, sizeof(T));
}

template <typename T>
void ReadField(CachedStreamReader& reader, T& value)
{
    reader.Read(&value, sizeof(T));
}

// Bytes, not bools: a peer's byte other than 0 or 1 must not become an invalid bool.
void ReadFlag(CachedStreamReader& reader, bool& value)
{
    uint8_t byte = 0;
    reader.Read(&byte, 1);
    value = byte != 0;
}

// The order of fields here is the format; ReadClock must follow it exactly.
void WriteClock(CachedStreamWriter& writer, const TimeClock& clock)
{
    WriteField(writer, clock.curTime);
    WriteField(writer, clock.lastTime);
    WriteField(writer, clock.deltaTime);
    WriteField(writer, clock.smoothDeltaTime);
    WriteField(writer, clock.smoothingWeight);
    WriteField(writer, clock.invDeltaTime);
}

void ReadClock(CachedStreamReader& reader, TimeClock& clock)
{
    ReadField(reader, clock.curTime);
    ReadField(reader, clock.lastTime);
    ReadField(reader, clock.deltaTime);
    ReadField(reader, clock.smoothDeltaTime);
    ReadField(reader, clock.smoothingWeight);
    ReadField(reader, clock.invDeltaTime);
}

// The block as read, applied only once it proved whole and runnable.
struct StateBlock
{
    bool skipNextUpdate = false;
    bool useDefaultDeltaNextUpdate = false;
    bool firstFixedStep = false;
    int32_t frameCount = 0;
    int32_t renderedFrameCount = 0;
    int32_t reservedCount = 0;
    int32_t captureFramerate = 0;
    double zeroTime = 0.0;
    double realZeroTime = 0.0;
    double levelLoadOffset = 0.0;
    double unscaledTime = 0.0;
    double unscaledDeltaTime = 0.0;
    bool frozen = false;
    bool fixedClockActive = false;
    float timeScale = 0.0f;
    float maximumDeltaTime = 0.0f;
    float maximumParticleDeltaTime = 0.0f;
    double lastSyncTime = 0.0;
    TimeClock dynamicClock;
    TimeClock fixedClock;
    TimeClock activeClock;
};

// One NaN or infinity is enough to refuse a clock, since later updates would carry it on into the
// other values.
bool IsFiniteClock(const TimeClock& clock)
{
    return std::isfinite(clock.curTime) && std::isfinite(clock.lastTime) && std::isfinite(clock.deltaTime) &&
           std::isfinite(clock.smoothDeltaTime) && std::isfinite(clock.smoothingWeight) &&
           std::isfinite(clock.invDeltaTime);
}
} // namespace

// Returns the earlier pair so that a caller can put it back. A null member selects the built-in
// function, so an empty source restores both defaults.
TimeManagerRealtime SetTimeManagerRealtime(const TimeManagerRealtime& source)
{
    const TimeManagerRealtime previous = s_Realtime;
    s_Realtime.now = source.now != nullptr ? source.now : &GetElapsedRealtime;
    s_Realtime.sleep = source.sleep != nullptr ? source.sleep : &SleepOnThread;
    return previous;
}

void SetFrameWaitQuitQuery(bool (*query)())
{
    s_FrameWaitQuitQuery = query;
}

double ReadTimeManagerRealtime()
{
    return s_Realtime.now();
}

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Has to come before ResetTime, which divides by this delta.
    m_FixedClock.deltaTime = static_cast<float>(kDefaultFrameDelta);
    ResetTime(IsApplicationPlaying());
}

template <typename TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return; // no references
    else
    {
        // Only these four settings are stored with the object. The running clocks are left out;
        // they travel in the state block instead.
        transfer.Transfer(m_FixedClock.deltaTime, "Fixed Timestep");
        transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep");
        transfer.Transfer(m_TimeScale, "m_TimeScale");
        transfer.Transfer(m_MaximumParticleDeltaTime, "Maximum Particle Timestep");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(TimeManager, "TimeManager")

void TimeManager::Reset()
{
    // Restores the settings to their defaults and leaves the running clocks alone; ResetTime
    // restarts those.
    GlobalGameManager::Reset();
    m_FixedClock.deltaTime = static_cast<float>(kDefaultFrameDelta);
    m_MaximumDeltaTime = 1.0f / 3.0f;
    m_TimeScale = 1.0f;
    m_MaximumParticleDeltaTime = 0.03f;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // The loader runs no consistency check, and a stored fixed delta of 0 (or NaN) would keep the
    // fixed-step block from ever ending.
    CheckConsistency();
    // Derived after the check above, so both values follow the clamped delta and the division
    // cannot be by zero.
    m_FixedClock.smoothDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.invDeltaTime = 1.0f / m_FixedClock.deltaTime;
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // The fixed delta is clamped first because the two maximums below use it as their floor.
    m_FixedClock.deltaTime = ClampFixedDelta(m_FixedClock.deltaTime);
    m_MaximumDeltaTime = AtLeast(m_MaximumDeltaTime, m_FixedClock.deltaTime);
    m_MaximumParticleDeltaTime = AtLeast(m_MaximumParticleDeltaTime, m_FixedClock.deltaTime);
    // A NaN scale would make every clock NaN, and the fixed-step block would never end.
    if (!(m_TimeScale >= 0.0f && m_TimeScale <= 100.0f))
        m_TimeScale = std::isnan(m_TimeScale) ? 1.0f : (m_TimeScale < 0.0f ? 0.0f : 100.0f);
}

// Starts every clock again from zero. The settings stay, and so does the fixed delta, whose
// inverse is worked out again.
void TimeManager::ResetTime(bool playing)
{
    const double now = RealTime();
    m_DynamicClock.curTime = 0.0;
    m_DynamicClock.lastTime = 0.0;
    m_DynamicClock.deltaTime = playing ? static_cast<float>(kDefaultFrameDelta) : 0.0f;
    m_DynamicClock.invDeltaTime = playing ? 50.0f : 0.0f;
    m_DynamicClock.smoothDeltaTime = 0.0f;
    m_DynamicClock.smoothingWeight = 0.0f;
    m_FixedClock.curTime = 0.0;
    m_FixedClock.lastTime = 0.0;
    m_FixedClock.invDeltaTime = 1.0f / m_FixedClock.deltaTime;
    m_ActiveClock = m_DynamicClock;
    m_FixedClockActive = false;
    // Together the two flags cover the first two updates after a reset: the first only clears the
    // skip, and the second advances by 0.02 s times the scale, whatever real time has passed.
    // Loading time therefore does not show up as one long frame.
    m_SkipNextUpdate = true;
    m_UseDefaultDeltaNextUpdate = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;
    m_ZeroTime = now;
    m_RealZeroTime = now;
    m_LevelLoadOffset = 0.0;
    m_CaptureFramerate = 0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::Update()
{
    // The counters are 32-bit and a cluster peer may hand over any value: they wrap as the
    // two's-complement words they are rather than overflow.
    m_FrameCount = static_cast<int32_t>(static_cast<uint32_t>(m_FrameCount) + 1u);
    m_RenderedFrameCount = static_cast<int32_t>(static_cast<uint32_t>(m_RenderedFrameCount) + 1u);
    // A frozen manager still counts frames, but no clock moves, the unscaled one included.
    if (m_Frozen)
        return;

    const double now = RealTime();
    // Must run before the next line, which overwrites the previous unscaled time this subtracts.
    m_UnscaledDeltaTime = (now - m_RealZeroTime) - m_UnscaledTime;
    m_UnscaledTime = now - m_RealZeroTime;

    const double d = m_DynamicClock.curTime;
    const float s = m_TimeScale;
    double t;
    // Capture ignores real time: at 25 frames a second and scale 1 every update adds 0.04 s. It is
    // tested first, so a pending skip stays pending while capturing.
    if (m_CaptureFramerate > 0)
        t = d + (1.0 / static_cast<double>(static_cast<float>(m_CaptureFramerate))) * s;
    else if (m_SkipNextUpdate)
    {
        m_SkipNextUpdate = false;
        return;
    }
    else if (m_UseDefaultDeltaNextUpdate)
        t = d + s * kDefaultFrameDelta;
    else
    {
        // Real time measured on the dynamic clock's own scale, so r - d is the real time since the
        // last update. The limits apply to that difference before scaling: with a maximum of 1/3 s
        // and scale 0.5, a 2 s hitch advances the clock by 1/6 s.
        const double r = now - m_ZeroTime;
        if (r - d > m_MaximumDeltaTime)
            t = d + static_cast<double>(s) * m_MaximumDeltaTime;
        else if (r - d < kMinimumFrameDelta)
            t = d + s * kMinimumFrameDelta;
        else if (std::fabs(s - 1.0f) <= 0.000001f)
            t = r;
        else
            t = d + static_cast<float>(r - d) * s;
    }

    m_DynamicClock.lastTime = d;
    m_DynamicClock.curTime = t;
    m_DynamicClock.deltaTime = static_cast<float>(t - d);
    m_DynamicClock.invDeltaTime = CalcInvDeltaTime(m_DynamicClock.deltaTime);

    // The weight climbs from 0 towards 1 (0.2, 0.36, 0.488), so the share g of the newest delta
    // falls from 1 through about 0.56 and 0.41 towards 0.2. The first frame sets the average
    // outright instead of being blended with the initial 0.
    m_DynamicClock.smoothingWeight = m_DynamicClock.smoothingWeight * 0.8f + 0.2f;
    const float g = 0.2f / m_DynamicClock.smoothingWeight;
    m_DynamicClock.smoothDeltaTime =
        (1.0f - g) * m_DynamicClock.smoothDeltaTime + g * m_DynamicClock.deltaTime;

    m_ActiveClock = m_DynamicClock;
    // Moves the zero point so that real time and the clock agree at this moment. Time that was
    // clamped away or scaled is thus dropped and not made up in the next frame.
    m_ZeroTime = now - t;

    if (m_UseDefaultDeltaNextUpdate)
    {
        m_UseDefaultDeltaNextUpdate = false;
        // The next update then gets g = 1, and its delta replaces the default one in the average.
        m_DynamicClock.smoothingWeight = 0.0f;
    }
}

// Meant to be called until it returns false, once Update has moved the dynamic clock. With the
// dynamic clock at 0.05 and a delta of 0.02, the calls after a reset step at 0, 0.02 and 0.04; the
// next would reach 0.06, so it returns false.
bool TimeManager::StepFixedTime()
{
    const double fixedDelta = m_FixedClock.deltaTime;
    if (m_FixedClock.curTime + fixedDelta > m_DynamicClock.curTime && !m_FirstFixedStep)
    {
        // Catching up is over, so readers of the active clock see frame time again.
        m_ActiveClock = m_DynamicClock;
        m_FixedClockActive = false;
        return false;
    }
    // The first step runs at the clock's present time without advancing it, so a step happens at
    // time 0 as well.
    m_FixedClock.lastTime = m_FixedClock.curTime;
    if (!m_FirstFixedStep)
        m_FixedClock.curTime += fixedDelta;
    // Copied after the advance, so code run during the step reads the new fixed time.
    m_ActiveClock = m_FixedClock;
    m_FirstFixedStep = false;
    m_FixedClockActive = true;
    return true;
}

void TimeManager::WaitForTargetFrameRate(float framesPerSecond)
{
    const double now = RealTime();
    // Zero or less means no limit. The sync time is still stamped, so a limit set later starts
    // from a recent frame.
    if (framesPerSecond <= 0.0f)
    {
        m_LastSyncTime = now;
        return;
    }
    // Aims 0.1 ms short of the full period: 60 frames a second gives about 0.01657 s. Above 10000
    // the result is negative and the elapsed test below returns without waiting.
    const double period = 1.0 / framesPerSecond - 0.0001;

    if (std::fabs(static_cast<float>(now) - static_cast<float>(m_LastSyncTime)) <= 0.000001f &&
        IsInteractiveSession())
    {
        m_LastSyncTime = RealTime();
        return;
    }

    // A sync time ahead of the clock (a state block taken on another machine's clock) would make
    // the wait as long as the difference: the schedule restarts from now instead.
    if (m_LastSyncTime > now)
        m_LastSyncTime = now;
    const double elapsed = now - m_LastSyncTime;
    // The frame is already late. The schedule restarts from now, so the following frames are not
    // rushed to make up the loss.
    if (period <= elapsed)
    {
        m_LastSyncTime = RealTime();
        return;
    }

    // A quit request ends the wait early, and the sync time is stamped so that no unfinished wait
    // is left over.
    if (!SleepUnlessQuitRequested(period - elapsed))
    {
        m_LastSyncTime = RealTime();
        return;
    }
    // A sleep may end a little early, so the rest is spent reading the clock until the period is
    // full.
    double earlier = RealTime();
    for (int spins = 1;; ++spins)
    {
        const double current = RealTime();
        if (current - m_LastSyncTime >= period)
            break;
        if (spins % kStallCheckSpins == 0)
        {
            // The same reading a thousand spins apart means the clock is standing still, as a
            // substituted one may. The loop would never end, so the wait is given up.
            if (current == earlier)
            {
                m_LastSyncTime = RealTime();
                return;
            }
            earlier = current;
        }
    }
    // Adds the period instead of taking the present time, so waking 1 ms late makes the next wait
    // 1 ms shorter and the average rate holds.
    m_LastSyncTime += period;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    // Reads the clock directly, so the value moves within a frame and ignores the scale and
    // freezing.
    return RealTime() - m_RealZeroTime;
}

void TimeManager::SetTimeScale(float scale)
{
    // NaN fails both comparisons, so it is reported like any other bad value and the old scale
    // stays.
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::SetFixedDeltaTime(float delta)
{
    delta = ClampFixedDelta(delta);
    m_FixedClock.deltaTime = delta;
    m_FixedClock.smoothDeltaTime = delta;
    m_FixedClock.invDeltaTime = 1.0f / delta;
    // Keeps the longest allowed frame at least as long as one fixed step.
    m_MaximumDeltaTime = AtLeast(m_MaximumDeltaTime, delta);
}

void TimeManager::SetMaximumDeltaTime(float delta)
{
    m_MaximumDeltaTime = AtLeast(delta, m_FixedClock.deltaTime);
}

void TimeManager::SetMaximumParticleDeltaTime(float delta)
{
    m_MaximumParticleDeltaTime = AtLeast(delta, m_FixedClock.deltaTime);
}

void TimeManager::WriteState(CachedStreamWriter& writer) const
{
    // Each flag becomes one byte of 0 or 1. ReadState reads the fields in this same order, so the
    // two methods must be changed together.
    const uint8_t flags[3] = {m_SkipNextUpdate, m_UseDefaultDeltaNextUpdate, m_FirstFixedStep};
    writer.Write(flags, sizeof(flags));
    WriteField(writer, m_FrameCount);
    WriteField(writer, m_RenderedFrameCount);
    WriteField(writer, m_ReservedCount);
    WriteField(writer, m_CaptureFramerate);
    WriteField(writer, m_ZeroTime);
    WriteField(writer, m_RealZeroTime);
    WriteField(writer, m_LevelLoadOffset);
    WriteField(writer, m_UnscaledTime);
    WriteField(writer, m_UnscaledDeltaTime);
    const uint8_t frozen[2] = {m_Frozen, m_FixedClockActive};
    writer.Write(frozen, sizeof(frozen));
    WriteField(writer, m_TimeScale);
    WriteField(writer, m_MaximumDeltaTime);
    WriteField(writer, m_MaximumParticleDeltaTime);
    WriteField(writer, m_LastSyncTime);
    WriteClock(writer, m_DynamicClock);
    WriteClock(writer, m_FixedClock);
    WriteClock(writer, m_ActiveClock);
}

// Works all or nothing: everything goes into a local block first, and a refused block leaves the
// manager as it was.
bool TimeManager::ReadState(CachedStreamReader& reader)
{
    StateBlock state;
    ReadFlag(reader, state.skipNextUpdate);
    ReadFlag(reader, state.useDefaultDeltaNextUpdate);
    ReadFlag(reader, state.firstFixedStep);
    ReadField(reader, state.frameCount);
    ReadField(reader, state.renderedFrameCount);
    ReadField(reader, state.reservedCount);
    ReadField(reader, state.captureFramerate);
    ReadField(reader, state.zeroTime);
    ReadField(reader, state.realZeroTime);
    ReadField(reader, state.levelLoadOffset);
    ReadField(reader, state.unscaledTime);
    ReadField(reader, state.unscaledDeltaTime);
    ReadFlag(reader, state.frozen);
    ReadFlag(reader, state.fixedClockActive);
    ReadField(reader, state.timeScale);
    ReadField(reader, state.maximumDeltaTime);
    ReadField(reader, state.maximumParticleDeltaTime);
    ReadField(reader, state.lastSyncTime);
    ReadClock(reader, state.dynamicClock);
    ReadClock(reader, state.fixedClock);
    ReadClock(reader, state.activeClock);

    // One test after all the reads covers a block cut off at any point.
    if (reader.IsOutOfBounds())
    {
        ErrorString("The time state block is too short; the clocks keep their state.");
        return false;
    }
    const double fixedDelta = state.fixedClock.deltaTime;
    const bool finite = IsFiniteClock(state.dynamicClock) && IsFiniteClock(state.fixedClock) &&
                        IsFiniteClock(state.activeClock) && std::isfinite(state.zeroTime) &&
                        std::isfinite(state.realZeroTime) && std::isfinite(state.levelLoadOffset) &&
                        std::isfinite(state.unscaledTime) && std::isfinite(state.unscaledDeltaTime) &&
                        std::isfinite(state.maximumDeltaTime) &&
                        std::isfinite(state.maximumParticleDeltaTime) && std::isfinite(state.lastSyncTime);
    // The fixed clock's lag now, plus the most the next frame can add (a clamped frame, or a
    // capture frame of at most one second, scaled).
    const double nextFrame = static_cast<double>(state.timeScale) *
                             (state.maximumDeltaTime > 1.0f ? state.maximumDeltaTime : 1.0f);
    // Tested apart from the lag: two clocks equally far out would show no lag at all and still be
    // unable to step.
    const bool inRange = std::fabs(state.dynamicClock.curTime) <= kMaximumClockTime &&
                         std::fabs(state.fixedClock.curTime) <= kMaximumClockTime;
    // The time scale is missing from the finite test because its range comparisons already refuse
    // NaN and infinity. For the step limit, take no lag, scale 100 and a fixed delta of 0.0001: a
    // one-second frame needs about 1,000,000 steps and passes under 1,048,576, while a maximum
    // delta of 2 needs twice that and is refused.
    const bool runnable = finite && inRange && fixedDelta >= kMinimumFixedDeltaTime &&
                          fixedDelta <= kMaximumFixedDeltaTime && state.timeScale >= 0.0f &&
                          state.timeScale <= 100.0f &&
                          (state.dynamicClock.curTime - state.fixedClock.curTime + nextFrame) / fixedDelta <=
                              kMaximumCatchUpSteps;
    if (!runnable)
    {
        ErrorString("The time state block holds clocks that cannot run; the clocks keep their state.");
        return false;
    }

    // Nothing from here on can fail, so the state is never left half replaced.
    m_SkipNextUpdate = state.skipNextUpdate;
    m_UseDefaultDeltaNextUpdate = state.useDefaultDeltaNextUpdate;
    m_FirstFixedStep = state.firstFixedStep;
    m_FrameCount = state.frameCount;
    m_RenderedFrameCount = state.renderedFrameCount;
    m_ReservedCount = state.reservedCount;
    m_CaptureFramerate = state.captureFramerate;
    m_ZeroTime = state.zeroTime;
    m_RealZeroTime = state.realZeroTime;
    m_LevelLoadOffset = state.levelLoadOffset;
    m_UnscaledTime = state.unscaledTime;
    m_UnscaledDeltaTime = state.unscaledDeltaTime;
    m_Frozen = state.frozen;
    m_FixedClockActive = state.fixedClockActive;
    m_TimeScale = state.timeScale;
    m_MaximumDeltaTime = state.maximumDeltaTime;
    m_MaximumParticleDeltaTime = state.maximumParticleDeltaTime;
    m_LastSyncTime = state.lastSyncTime;
    m_DynamicClock = state.dynamicClock;
    m_FixedClock = state.fixedClock;
    m_ActiveClock = state.activeClock;
    return true;
}
