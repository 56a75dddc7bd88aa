/*
 * Works out how many particles a system emits in a step. `EmitOverTime` turns a span of the cycle
 * into a fractional amount plus a burst total, and `EmitOverDistance` turns the emitter's speed
 * into an amount; both end in `Accumulate`, which returns whole particles and leaves the fraction
 * in the `EmissionState`. What lasts between steps lives in that state, so the order of draws from
 * its generator is part of the result: the rate's draw first, then one per counted burst. The
 * remaining code sets defaults, bounds the settings and copies them for sub-emitters.
 */
#include "Runtime/ParticleSystem/EmissionModule.h"

#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
// max(value, 0) with a NaN taken as 0.
inline float NonNegative(float value)
{
    // The comparison is false for a NaN, so it ends as 0; `std::max(value, 0.0f)` would hand the
    // NaN back.
    return value > 0.0f ? value : 0.0f;
}

// The processor's truncation to a 64-bit integer: out of range and NaN give the integer
// indefinite (0x8000000000000000), whose low 32 bits are 0.
inline int64_t TruncateToInt64(float value)
{
    // Negated so that a NaN, which fails both comparisons, takes this branch too; casting such
    // values directly is undefined in C++.
    if (!(value > -9.2233715e18f && value < 9.2233715e18f))
        return INT64_MIN;
    return static_cast<int64_t>(value);
}
} // namespace

EmissionModule::EmissionModule() : ParticleSystemModule(false)
{
    // The base is built with false, yet `Reset` leaves the module enabled.
    Reset();
}

void EmissionModule::Reset()
{
    m_Enabled = true;
    rateOverTime.SetMode(kMinMaxConstant);
    rateOverTime.SetScalar(10.0f);
    rateOverDistance.SetMode(kMinMaxConstant);
    rateOverDistance.SetScalar(0.0f);
    burstCount = 0;
    for (int i = 0; i < kMaxBursts; ++i)
    {
        burstTime[i] = 0.0f;
        burstMinCount[i] = 30;
        burstMaxCount[i] = 30;
    }
}

void EmissionModule::CheckConsistency()
{
    rateOverTime.SetScalar(NonNegative(rateOverTime.GetScalar()));
    rateOverDistance.SetScalar(NonNegative(rateOverDistance.GetScalar()));
    burstCount = std::clamp(burstCount, 0, kMaxBursts);
    for (int i = 0; i < burstCount; ++i)
    {
        burstTime[i] = NonNegative(burstTime[i]);
        // The minimum is raised first because the maximum is then measured against it: -4 and -9
        // become 0 and 0.
        burstMinCount[i] = std::max(burstMinCount[i], 0);
        burstMaxCount[i] = std::max(burstMaxCount[i], burstMinCount[i]);
    }
}

uint32_t EmissionModule::Accumulate(EmissionState& state, uint32_t& rateCount, float amount, uint32_t extra)
{
    state.accumulator += amount;
    const uint32_t whole = static_cast<uint32_t>(static_cast<uint64_t>(TruncateToInt64(state.accumulator)));
    rateCount = whole;
    // Only the fraction stays: 0.9 carried plus 2.3 gives 3 whole particles and keeps 0.2.
    state.accumulator -= static_cast<float>(whole);
    state.interval = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    // Bursts join the result only, so they show in neither `rateCount` nor the interval.
    return whole + extra;
}

uint32_t EmissionModule::CountBursts(EmissionState& state, const EmissionModule& module, float from, float to)
{
    uint32_t total = 0;
    const int count = std::clamp(module.burstCount, 0, kMaxBursts);
    for (int i = 0; i < count; ++i)
    {
        const float time = module.burstTime[i];
        // Half open, so adjoining spans count a burst once: one at 1.0 is left out of 0.5 to 1.0
        // and taken by 1.0 to 1.5.
        if (!(from <= time && time < to))
            continue;
        total += DrawBurstCount(state, module.burstMinCount[i], module.burstMaxCount[i]);
    }
    return total;
}

uint32_t EmissionModule::DrawBurstCount(EmissionState& state, int32_t minCount, int32_t maxCount)
{
    // Wrapping unsigned arithmetic, as the counts are stored signed.
    const uint32_t lo = static_cast<uint32_t>(minCount);
    // One past the maximum: 0 and 3 give `w % 4`, thus 0 to 3.
    const uint32_t hi = static_cast<uint32_t>(maxCount) + 1u;
    const int64_t loSigned = minCount;
    const int64_t hiSigned = int64_t(maxCount) + 1;
    const uint32_t w = state.random.Next();
    // Stays when the two bounds meet (minimum 5, maximum 4), where a modulo would divide by zero.
    // The draw above is spent regardless.
    uint32_t n = lo;
    if (loSigned < hiSigned)
        n = lo + w % (hi - lo);
    else if (hiSigned < loSigned)
        n = lo - w % (lo - hi);
    return n;
}

uint32_t EmissionModule::EmitOverTime(EmissionState& state, uint32_t& rateCount, const EmissionModule& module,
                                      float t0, float t1, float duration)
{
    // Drawn before the rate is tested, so a rate of 0 still moves the generator on by one.
    const float r = state.random.NextFloat();
    const float a = std::max(t0, 0.0f);
    const float b = std::max(t1, 0.0f);
    const bool wraps = a > b;
    float amount = 0.0f;
    if (module.rateOverTime.GetScalar() > 0.0f)
    {
        float partial = 0.0f;
        float end = b;
        if (wraps)
        {
            // The part after the wrap: with a 5-second cycle, 4.9 to 0.1 gives 0.1 s at the rate
            // for 0.02 here, and 0.1 s at the rate for 1.0 below.
            partial = NonNegative(module.rateOverTime.Evaluate(b / duration, r)) * b;
            end = duration;
        }
        amount = (end - a) * NonNegative(module.rateOverTime.Evaluate(end / duration, r)) + partial;
    }
    uint32_t bursts;
    if (wraps)
    {
        bursts = CountBursts(state, module, 0.0f, b);
        // The small margin lets a burst set exactly at the cycle's end count, since `CountBursts`
        // leaves out its upper bound.
        bursts += CountBursts(state, module, a, duration + 0.0001f);
    }
    else
        bursts = CountBursts(state, module, a, b);
    return Accumulate(state, rateCount, amount, bursts);
}

uint32_t EmissionModule::EmitOverDistance(EmissionState& state, const MinMaxCurve& rateOverDistance,
                                          const Vector3f& emitterVelocity, float time, float stepLength,
                                          float duration)
{
    // Returns before the draw, so generator, accumulator and interval all keep their values.
    if (rateOverDistance.GetScalar() == 0.0f)
        return 0;
    const float r = state.random.NextFloat();
    const float rate = NonNegative(rateOverDistance.Evaluate(time / duration, r));
    const float speed = std::sqrt(emitterVelocity.x * emitterVelocity.x + emitterVelocity.y * emitterVelocity.y +
                                  emitterVelocity.z * emitterVelocity.z);
    uint32_t rateCount = 0;
    return Accumulate(state, rateCount, rate * stepLength * speed, 0);
}

void EmissionModule::CopySettingsFrom(const EmissionModule& other)
{
    rateOverTime = other.rateOverTime;
    rateOverDistance = other.rateOverDistance;
    for (int i = 0; i < kMaxBursts; ++i)
    {
        burstTime[i] = other.burstTime[i];
        burstMinCount[i] = other.burstMinCount[i];
        burstMaxCount[i] = other.burstMaxCount[i];
    }
    burstCount = other.burstCount;
}

void EmissionModule::CopyForSubEmitter(SubEmitterParameters& record, ParticleSystem& system, int32_t properties)
{
    system.UpdateParticleStreams();
    record.emission.CopySettingsFrom(system.GetEmissionModule());
    ParticleSystemState& state = system.GetState();
    state.stopEmitting = true;
    state.externallyModified = true;
    state.isSubEmitter = true;
    ShapeModule& shape = system.GetShapeModule();
    if (shape.GetEnabled())
        shape.AcquireMeshData(state.worldToLocal);
    record.properties = properties;
}
