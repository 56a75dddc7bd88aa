/*
 * Serves the managed Time properties from the current time manager. Every getter goes through one
 * small template and every setter through another, and these two hold the only tests for a missing
 * manager. The functions themselves just name the manager's method and the result type.
 */
#include "Runtime/ScriptingAPI/Managers/TimeBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/TimeManager.h"

#include <iterator>

namespace
{
// A value of the manager, or 0 while slot 7 is empty.
template <typename Result, typename Read>
Result FromTimeManager(Read read)
{
    // Looked up again on each call and not kept, so replacing or clearing the manager takes effect
    // with the next call.
    const TimeManager* time = GetTimeManager();
    // The cast is where a double clock loses precision. Near 100000 seconds neighbouring floats
    // are 1/128 second apart, so smaller steps of the clock vanish in the float a script reads.
    return time != nullptr ? static_cast<Result>(read(*time)) : Result(0);
}

// Runs the given function on the manager, or drops the value when there is none; it is not kept
// for a manager that arrives later.
template <typename Write>
void ToTimeManager(Write write)
{
    if (TimeManager* time = GetTimeManager())
        write(*time);
}
} // namespace

namespace TimeBindings
{
float get_time()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetCurTime(); });
}
float get_timeSinceLevelLoad()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetTimeSinceLevelLoad(); });
}
float get_deltaTime()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetDeltaTime(); });
}
float get_smoothDeltaTime()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetSmoothDeltaTime(); });
}
float get_fixedTime()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetFixedTime(); });
}
float get_unscaledTime()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetUnscaledTime(); });
}
float get_unscaledDeltaTime()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetUnscaledDeltaTime(); });
}
float get_fixedDeltaTime()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetFixedDeltaTime(); });
}
void set_fixedDeltaTime(float value)
{
    // The value is captured by copy and handed over before the call returns, so a getter called
    // next already asks the changed manager.
    ToTimeManager([value](TimeManager& t) { t.SetFixedDeltaTime(value); });
}
float get_maximumDeltaTime()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetMaximumDeltaTime(); });
}
void set_maximumDeltaTime(float value)
{
    ToTimeManager([value](TimeManager& t) { t.SetMaximumDeltaTime(value); });
}
float get_maximumParticleDeltaTime()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetMaximumParticleDeltaTime(); });
}
void set_maximumParticleDeltaTime(float value)
{
    ToTimeManager([value](TimeManager& t) { t.SetMaximumParticleDeltaTime(value); });
}
float get_timeScale()
{
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetTimeScale(); });
}
void set_timeScale(float value)
{
    ToTimeManager([value](TimeManager& t) { t.SetTimeScale(value); });
}
int32_t get_frameCount()
{
    // The counters name int32_t as the result type, so they do not pass through a float, which
    // could not hold every whole number above 16777216.
    return FromTimeManager<int32_t>([](const TimeManager& t) { return t.GetFrameCount(); });
}
int32_t get_renderedFrameCount()
{
    return FromTimeManager<int32_t>([](const TimeManager& t) { return t.GetRenderedFrameCount(); });
}
float get_realtimeSinceStartup()
{
    // Goes through the same template, so it too answers 0 without a manager, although the clock
    // itself would still run.
    return FromTimeManager<float>([](const TimeManager& t) { return t.GetRealtimeSinceStartup(); });
}
int32_t get_captureFramerate()
{
    return FromTimeManager<int32_t>([](const TimeManager& t) { return t.GetCaptureFramerate(); });
}
void set_captureFramerate(int32_t value)
{
    ToTimeManager([value](TimeManager& t) { t.SetCaptureFramerate(value); });
}
} // namespace TimeBindings

// A function missing from this list still compiles but gets no entry in the table. The table test
// expects exactly 20 different names, so adding a call means changing that number as well.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Time, SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Time", TimeBindings, get_time, get_timeSinceLevelLoad,
                                       get_deltaTime, get_fixedTime, get_unscaledTime, get_unscaledDeltaTime,
                                       get_fixedDeltaTime, set_fixedDeltaTime, get_maximumDeltaTime,
                                       set_maximumDeltaTime, get_smoothDeltaTime,
                                       get_maximumParticleDeltaTime, set_maximumParticleDeltaTime,
                                       get_timeScale, set_timeScale, get_frameCount, get_renderedFrameCount,
                                       get_realtimeSinceStartup, get_captureFramerate, set_captureFramerate))
