#pragma once
// The managed internal calls of "NimboEngine.Time": static calls over the one TimeManager (manager
// slot 7). They keep no state: the manager's double clocks come back as the floats scripts see,
// and the setters hand their value on; the clamps and the time-scale error are the manager's.
// Without a time manager the getters answer 0 and the setters do nothing. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>
#include <cstdint>

namespace TimeBindings
{
// The active clock: the fixed clock inside the fixed-step block, the frame clock elsewhere.
float get_time();
float get_timeSinceLevelLoad();
float get_deltaTime();
float get_smoothDeltaTime();
float get_fixedTime();
// Real time as the last frame update sampled it, and between the last two updates.
float get_unscaledTime();
float get_unscaledDeltaTime();
float get_fixedDeltaTime();
void set_fixedDeltaTime(float value);
float get_maximumDeltaTime();
void set_maximumDeltaTime(float value);
float get_maximumParticleDeltaTime();
void set_maximumParticleDeltaTime(float value);
float get_timeScale();
void set_timeScale(float value);
int32_t get_frameCount();
int32_t get_renderedFrameCount();
// Read from the real clock now, so it moves within a frame.
float get_realtimeSinceStartup();
int32_t get_captureFramerate();
// Stored unchecked; a rate above 0 makes each frame exactly timeScale / rate long.
void set_captureFramerate(int32_t value);
} // namespace TimeBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Time);
