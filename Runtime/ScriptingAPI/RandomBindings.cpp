/*
 * Turns draws from the shared random state into the values, ranges, points and rotations that
 * scripts ask for. Float results are built from Value, integer ranges take a whole word with Get,
 * and both advance the same state. The number and order of draws in a function is therefore part
 * of its result: changing either shifts what later calls return for a given seed.
 */
#include "Runtime/ScriptingAPI/RandomBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include <cmath>

namespace
{
constexpr float kTwoPI = 6.2831855f;

// Between the ends, b at t = 0 and a at t = 1, as the scripts' ranges map a draw.
// Computed in double and rounded to float once: a product rounded on its own would make a seed's
// sequence differ from one read with one rounding.
float Blend(float a, float b, float t)
{
    return static_cast<float>((1.0 - double(t)) * double(b) + double(t) * double(a));
}

// Both ends can occur: a draw may be exactly 0 or exactly 1.
float Value()
{
    return GetScriptingRandom().GetFloat();
}

// One draw. The angle runs downwards, from kTwoPI at a draw of 0 to 0 at a draw of 1.
Vector2f OnUnitCircle()
{
    const float angle = Blend(0.0f, kTwoPI, Value());
    return Vector2f(std::cos(angle), std::sin(angle));
}

Vector3f OnUnitSphere()
{
    // Two statements fix the order of the draws: height first, then angle.
    const float q1 = Value();
    const float q2 = Value();
    // A height spread evenly over [-1, 1] spreads points evenly over the sphere's surface. A draw
    // of 0.25 gives z = 0.5 and a ring radius of about 0.866.
    const float z = 1.0f - q1 - q1;
    const float r = std::sqrt(1.0f - z * z);
    const float angle = Blend(0.0f, kTwoPI, q2);
    return Vector3f(std::cos(angle) * r, std::sin(angle) * r, z);
}

// q and -q are the same rotation, so flipping the sign changes only the representation.
Quaternionf WithPositiveW(const Quaternionf& q)
{
    return q.w < 0.0f ? -q : q;
}
} // namespace

namespace RandomBindings
{
int32_t get_seed()
{
    // The cast undoes the one in set_seed, so a seed of -77 reads back as -77.
    return static_cast<int32_t>(GetScriptingRandom().x);
}

void set_seed(int32_t seed)
{
    GetScriptingRandom().SetSeed(static_cast<uint32_t>(seed));
}

void InitState(int32_t seed)
{
    set_seed(seed);
}

void INTERNAL_get_state(Rand* state)
{
    *state = GetScriptingRandom();
}

void INTERNAL_set_state(const Rand* state)
{
    GetScriptingRandom() = *state;
}

float Range(float min, float max)
{
    // Range(0, 10) with a draw of 0.25 gives 0.75 x 10 + 0.25 x 0 = 7.5.
    return Blend(min, max, Value());
}

int32_t RandomRangeInt(int32_t min, int32_t max)
{
    // Unsigned differences, so the full int span is one modulus of 4294967295.
    if (min < max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) +
                                    GetScriptingRandom().Get() % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    // Counts down from min: for (3, -2) the modulus is 5, the offset 0 to 4 and the result 3 to
    // -1.
    if (max < min)
        return static_cast<int32_t>(static_cast<uint32_t>(min) -
                                    GetScriptingRandom().Get() % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
    // Equal ends would make the modulus 0.
    return min;
}

float get_value()
{
    return Value();
}

void INTERNAL_get_insideUnitSphere(Vector3f* value)
{
    const Vector3f p = OnUnitSphere();
    // Volume grows with the cube of the radius, so the cube root keeps points from crowding at the
    // centre: a draw of 0.125 gives radius 0.5.
    const float s = std::pow(Value(), 0.33333334f);
    *value = p * s;
}

void GetRandomUnitCircle(Vector2f* value)
{
    const Vector2f p = OnUnitCircle();
    // Area grows with the square of the radius, hence the root. Blend gives 1 - draw, so a draw of
    // 0.75 gives radius 0.5.
    const float r = std::sqrt(Blend(0.0f, 1.0f, Value()));
    *value = Vector2f(p.x * r, p.y * r);
}

void INTERNAL_get_onUnitSphere(Vector3f* value)
{
    *value = OnUnitSphere();
}

void INTERNAL_get_rotation(Quaternionf* value)
{
    float c[4];
    for (float& component : c)
        component = 1.0f - 2.0f * Value();
    Quaternionf q(c[0], c[1], c[2], c[3]);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Four draws near 0.5 leave a length near 0, where the division would blow up; identity stands
    // in.
    q = length < 1e-5f ? Quaternionf::identity() : q / length;
    *value = WithPositiveW(q);
}

void INTERNAL_get_rotationUniform(Quaternionf* value)
{
    const float q1 = Value();
    const float q2 = Value();
    const float q3 = Value();
    // u is 1 - q1, and a and b have squares that sum to 1, so the quaternion has unit length
    // without normalizing. For q1 = 0.36, a is about 0.6 and b about 0.8.
    const float u = Blend(0.0f, 1.0f, q1);
    const float a = std::sqrt(1.0f - u);
    const float b = std::sqrt(u);
    const float angle1 = (1.0f - q2) * kTwoPI;
    const float angle2 = (1.0f - q3) * kTwoPI;
    *value = WithPositiveW(Quaternionf(std::sin(angle1) * a, std::cos(angle1) * a, std::sin(angle2) * b,
                                       std::cos(angle2) * b));
}
} // namespace RandomBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Random,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, get_seed),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, set_seed),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, InitState),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, INTERNAL_get_state),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, INTERNAL_set_state),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, Range),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, RandomRangeInt),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, get_value),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, INTERNAL_get_insideUnitSphere),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, GetRandomUnitCircle),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, INTERNAL_get_onUnitSphere),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, INTERNAL_get_rotation),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Random", RandomBindings, INTERNAL_get_rotationUniform))
