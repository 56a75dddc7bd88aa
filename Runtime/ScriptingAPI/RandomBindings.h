#pragma once
// The internal calls of the managed "Random": one process-wide xorshift-128 state (seeded from
// the clock at start-up), its seed and state, value and range draws, points in and on the unit
// circle and sphere, and rotations. No self, no argument checks. Main thread only: the state is
// unguarded.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstdint>

namespace RandomBindings
{
// The first state word: the seed only until the first draw.
int32_t get_seed();
void set_seed(int32_t seed);
void InitState(int32_t seed);
void INTERNAL_get_state(Rand* state);
void INTERNAL_set_state(const Rand* state);
// max for a draw of 0, min for a draw of 1.
float Range(float min, float max);
// [min, max) or (max, min]; min itself when equal, without a draw.
int32_t RandomRangeInt(int32_t min, int32_t max);
float get_value();
void INTERNAL_get_insideUnitSphere(Vector3f* value);
void GetRandomUnitCircle(Vector2f* value);
void INTERNAL_get_onUnitSphere(Vector3f* value);
// Both rotations have w >= 0.
void INTERNAL_get_rotation(Quaternionf* value);
void INTERNAL_get_rotationUniform(Quaternionf* value);
} // namespace RandomBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Random);
