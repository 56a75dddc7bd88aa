#pragma once
// `EmissionModule`: how many particles a system emits: a rate over time following a curve over
// the cycle, a rate over distance following the emitter's movement, and up to four bursts at
// fixed times of the cycle. Fractions carry from step to step in an `EmissionState`, which also
// keeps the spacing of the particles within the step for the birth code.
//
// Threads: the counting runs in the system's update job on the state and module it is given; the
// transfers, the checks and the setters run on the main thread after the particle jobs.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>

class ParticleSystem;
struct SubEmitterParameters;

struct EmissionState
{
    float interval = 0.0f;    // 1 / the amount last accumulated (1 below 0.0001)
    float accumulator = 0.0f; // the fractional particle carried over
    ParticleSeedGenerator random;

    // Interval and accumulator 0, the generator seeded with s.
    void Reset(uint32_t s)
    {
        interval = 0.0f;
        accumulator = 0.0f;
        random.Seed(s);
    }
};

class EmissionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxBursts = 4;

    EmissionModule();
    void Reset();
    // Rate scalars at least 0; the stored burst count within [0, 4] (the arrays hold four), and
    // each counted burst's time and minimum at least 0, its maximum at least its minimum.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "EmissionModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Whole particles of accumulator + amount, the rest kept; rateCount the particles the amount
    // gave; the result adds extra.
    static uint32_t Accumulate(EmissionState& state, uint32_t& rateCount, float amount, uint32_t extra);
    // Particles for the span of the cycle from t0 to t1 seconds (t1 < t0: the span wraps past the
    // cycle's end), the rate sampled at the end of the span with one random number, bursts added.
    static uint32_t EmitOverTime(EmissionState& state, uint32_t& rateCount, const EmissionModule& module, float t0,
                                 float t1, float duration);
    static uint32_t EmitOverDistance(EmissionState& state, const MinMaxCurve& rateOverDistance,
                                     const Vector3f& emitterVelocity, float time, float stepLength, float duration);
    // The sum of the counts of the bursts with from <= time < to, one raw draw per counted burst.
    static uint32_t CountBursts(EmissionState& state, const EmissionModule& module, float from, float to);
    // One burst's count: minCount up to maxCount, both included, from one raw draw (the other way
    // round when the minimum is above the maximum).
    static uint32_t DrawBurstCount(EmissionState& state, int32_t minCount, int32_t maxCount);

    // The two rates, the twelve burst values and the burst count of other (curves by value).
    void CopySettingsFrom(const EmissionModule& other);
    // Readies system as a sub-emitter of the current frame: its optional streams switched on, its
    // emission settings copied into record, its state marked (not emitting by itself, modified
    // by script, a play request only marks it playing), its shape's mesh data acquired with its
    // world-to-local matrix; record keeps properties. Main thread, between the particle jobs.
    static void CopyForSubEmitter(SubEmitterParameters& record, ParticleSystem& system, int32_t properties);

    const MinMaxCurve& GetRateOverTime() const { return rateOverTime; }
    const MinMaxCurve& GetRateOverDistance() const { return rateOverDistance; }
    int GetBurstCount() const { return burstCount; }
    float GetBurstTime(int i) const { return burstTime[i]; }
    int32_t GetBurstMaxCount(int i) const { return burstMaxCount[i]; }

    MinMaxCurve rateOverTime;     // particles per second over the normalized cycle
    MinMaxCurve rateOverDistance; // particles per unit of distance
    float burstTime[kMaxBursts];
    int32_t burstMinCount[kMaxBursts];
    int32_t burstMaxCount[kMaxBursts];
    int32_t burstCount;
};

template <typename TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    constexpr bool kTolerant = requires { transfer.IsFileVersionAtMost(1); };
    bool oldRate = false, noMaxCounts = false, oldDistanceRate = false;
    if constexpr (kTolerant)
    {
        oldRate = transfer.IsFileVersionAtMost(2);
        noMaxCounts = transfer.IsFileVersionAtMost(1);
    }
    if (oldRate)
    {
        // One rate and whether it ran over distance.
        if constexpr (kTolerant)
        {
            int32_t type = 0;
            transfer.Transfer(type, "m_Type");
            const bool typeRead = transfer.DidReadLastField();
            MinMaxCurve rate;
            transfer.Transfer(rate, "rate");
            if (transfer.DidReadLastField())
            {
                if (typeRead && type != 0)
                {
                    rateOverDistance = rate;
                    rateOverTime.SetScalar(0.0f);
                }
                else
                {
                    rateOverTime = rate;
                    rateOverDistance.SetScalar(0.0f);
                }
            }
            oldDistanceRate = typeRead && type != 0;
        }
    }
    else
    {
        transfer.Transfer(rateOverTime, "rateOverTime");
        transfer.Transfer(rateOverDistance, "rateOverDistance");
    }
    static const char* const kMinNames[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kMaxNames[kMaxBursts] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
    static const char* const kTimeNames[kMaxBursts] = {"time0", "time1", "time2", "time3"};
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstMinCount[i], kMinNames[i]);
    if (noMaxCounts)
        for (int i = 0; i < kMaxBursts; ++i)
            burstMaxCount[i] = burstMinCount[i];
    else
        for (int i = 0; i < kMaxBursts; ++i)
            transfer.Transfer(burstMaxCount[i], kMaxNames[i]);
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstTime[i], kTimeNames[i]);
    transfer.Transfer(burstCount, "m_BurstCount");
    // Old data's distance rate had no bursts, whatever its count field says.
    if (oldDistanceRate)
        burstCount = 0;
}
