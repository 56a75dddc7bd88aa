// One system's simulation over a time span: the step length, the sub-step loop with the start
// delay and the catch-up over a backlog, the advance of the cycle, the module passes, the
// integration and removal of dead particles, the emission of each step, the emitter transform
// state and the bounds; and the main-thread operations that advance or write particles directly
// (Simulate, Emit with a count, SetParticles, custom data).
//
// Threads: Update and everything it calls run in the system's update job on its own buffer and
// modules, or on the main thread for Simulate; the scripted operations are main-thread work after
// the particle jobs were waited for.
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Physics2D/Physics2DModuleInterface.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace
{
// The smallest float above 100: a lifetime clamped here is dead and stays finite.
constexpr float kDeadLifetime = 100.0000076f;

// Rounds up to whole SIMD groups: 5 becomes 8, and 8 stays 8. Loops that run to this end touch up
// to three slots past the last particle, so the streams must have room for them.
inline size_t StepRoundUp4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// An aligned load, as is the store below: slot has to be a multiple of 4 on a 16-byte aligned
// stream. With any other slot the instruction faults instead of reading shifted lanes.
inline __m128 StepLoad4(const ParticleFloatStream& stream, size_t slot)
{
    return _mm_load_ps(stream.data() + slot);
}
inline void StepStore4(ParticleFloatStream& stream, size_t slot, __m128 value)
{
    _mm_store_ps(stream.data() + slot, value);
}

// Null when the component has no owner or the owner has no Transform, so callers check before use.
Transform* TransformOfSystem(const Component& system)
{
    GameObject* owner = system.GetGameObjectPtr();
    return owner != nullptr ? static_cast<Transform*>(owner->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
}

Vector3f TranslationOf(const Matrix4x4f& m)
{
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

// The inverse of rotation-and-translation times a scale: the scale's reciprocal times the
// transposed rotation, without the cofactors of a general affine inverse. False (out untouched)
// when a scale is too small to divide by.
bool InvertRigidTimesScale(const Matrix4x4f& rigid, const Vector3f& scale, Matrix4x4f& out)
{
    if (!(std::fabs(scale.x) > 1e-6f && std::fabs(scale.y) > 1e-6f && std::fabs(scale.z) > 1e-6f))
        return false;
    // With M = R * S the inverse is S^-1 * R^T: row i of the result is column i of the rotation
    // divided by scale i. The translation column is the old translation taken through that same
    // matrix and negated. This holds only when rigid has no scale of its own; otherwise its
    // transpose is not its inverse.
    const float inverse[3] = {1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z};
    const Vector3f t = TranslationOf(rigid);
    for (int row = 0; row < 3; ++row)
    {
        const float r0 = rigid.Get(0, row), r1 = rigid.Get(1, row), r2 = rigid.Get(2, row);
        out.Get(row, 0) = r0 * inverse[row];
        out.Get(row, 1) = r1 * inverse[row];
        out.Get(row, 2) = r2 * inverse[row];
        out.Get(row, 3) = -(r0 * t.x + r1 * t.y + r2 * t.z) * inverse[row];
        out.Get(3, row) = 0.0f;
    }
    out.Get(3, 3) = 1.0f;
    return true;
}

// The low and high lanes of a FindMinMax result.
void RangeOf(__m128 range, float& lo, float& hi)
{
    alignas(16) float values[4];
    _mm_store_ps(values, range);
    lo = values[0];
    hi = values[1];
}

// The first shuffle swaps the two halves, the second swaps neighbours, so after two minimums lane
// 0 has seen all four values. For (4, 1, 3, 2) the first gives (3, 1, 3, 1) and the second leaves
// 1 in each lane.
float HorizontalMin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}
float HorizontalMax(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

const TimeManager* Clock()
{
    return GetTimeManager();
}
} // namespace

float ParticleStepLength(float scaledDelta, bool fixedTimeStep, float fixedDelta, float maximumDelta)
{
    // The fixed step ignores scaledDelta. Whether a step happens at all is then decided by the
    // time collected in pendingTime.
    if (fixedTimeStep)
        return fixedDelta;
    if (maximumDelta > 0.0f && scaledDelta > maximumDelta)
    {
        // Splits the span into equal steps no longer than the maximum, instead of full steps and a
        // short rest. For 0.1 s and a maximum of 0.03 s, k is 4 and the step is 0.025 s. A maximum
        // of 0 or less turns the splitting off.
        const float k = std::ceil(scaledDelta / maximumDelta);
        return scaledDelta / k;
    }
    return scaledDelta;
}

float ParticleCatchUpStep(float pendingTime, float step, float length)
{
    // Between 10 and 5 s of backlog the steps are 0.2 s even after the 1 s steps above 10 s; a
    // cycle length of 0 or less gives no catch-up step at all.
    float s = step;
    // The backlog picks the step size. With a step of 0.025 s and a cycle of 5 s, 12 s pending
    // gives 1 s and 7 s pending gives 0.2 s. A cycle of 0.5 s cuts the first to 0.5 s, so that one
    // catch-up step never spans more than a cycle. A step already above the limit is left as it
    // is.
    if (pendingTime > 10.0f && step <= 1.0f)
        s = std::min(length, 1.0f);
    else if (pendingTime > 5.0f && step <= 0.2f)
        s = std::min(length, 0.2f);
    return s > 0.0f ? s : step;
}

float ParticleSystem::CycleLength() const
{
    // Never 0 or negative, because the result is the divisor in fmod and the wrap length of the
    // cycle time. UpdateSteps still hands the raw lengthInSec to ParticleCatchUpStep, which has
    // its own answer for 0.
    const float length = m_MainSettings->lengthInSec;
    return length > 0.0f ? length : 0.1f;
}

// ---- The update of one system

void ParticleSystem::Update(ParticleSystemParticles& particles, float dt, uint32_t flags, int32_t queryBudget)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    // The budget is kept in whole groups of four: 5 becomes 8, and a negative budget becomes 0.
    state.queryBudget = (std::max(queryBudget, 0) + 3) & ~3;
    const Vector3f current = TranslationOf(state.localToWorld);
    if (state.wasPlayed)
    {
        // The first update after a play has no earlier position, so the emitter counts as standing
        // still. Without this the distance from wherever it was before would turn into a burst of
        // emitter velocity. The start delay is drawn only for a cycle at time 0 with no cull time,
        // and from the system's seed, so the same seed gives the same delay.
        state.previousPosition = current;
        if (state.time == 0.0f && state.cullTime == 0.0)
            state.delayRemaining =
                main.startDelay.Evaluate(0.0f, RandomFloatFromSeed(static_cast<uint32_t>(main.randomSeed)));
        state.wasPlayed = false;
    }
    if (state.playState == kParticleStatePlaying && dt > 0.0001f)
    {
        // With a moving body the velocity is the body's own plus what the emitter moved beyond the
        // body, divided by dt. If the body reports 10 units/s and moved 1 unit in 0.1 s while the
        // emitter moved 1.5, the result is 10 + 0.5 / 0.1 = 15. Without a body it is the plain
        // position difference. For a dt of 0.0001 or less the previous velocity stays, which keeps
        // the division bounded.
        if (main.moveWithTransform == kParticleSimulationSpaceWorld)
            state.emitterVelocity =
                state.hasRigidbody
                    ? state.rigidbodyVelocity + ((state.rigidbodyPreviousPosition - state.previousPosition) -
                                                 (state.rigidbodyPosition - current)) /
                                                    dt
                    : (current - state.previousPosition) / dt;
        else
            state.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    }
    // The list holds the events of one update only. It has to be emptied before the steps run,
    // since EndUpdate calls SendParticleEvents after them.
    m_Particles->collisionEvents.clear();
    if (m_collisionModule->GetEnabled())
        m_collisionModule->TransformPlanesToLocal(main, state);
    UpdateParticleStreams();
    if (m_externalForcesModule->GetEnabled())
        ExternalForcesModule::CollectWindZones(main, state);

    // A negative speed counts as 0: time stands still and does not run backwards.
    const float scaled = dt * std::max(main.speed, 0.0f);
    const TimeManager* clock = Clock();
    const float step = ParticleStepLength(scaled, (flags & kParticleSimulateFixedTimeStep) != 0,
                                          clock != nullptr ? clock->GetFixedDeltaTime() : 0.02f,
                                          clock != nullptr ? clock->GetMaximumParticleDeltaTime() : 0.03f);
    // Written as a negation so that a NaN step leaves here too. A step of 0 must not reach
    // UpdateSteps, whose loop subtracts the step from the pending time and would never end. This
    // exit also leaves the bounds as they were.
    if (!(step >= 0.00001f))
        return;
    if (state.playState == kParticleStatePlaying)
    {
        state.pendingTime += scaled;
        if (!state.stopEmitting && m_emissionModule.GetEnabled() &&
            m_emissionModule.GetRateOverDistance().GetScalar() > 0.0f)
        {
            // Distance emission is done once for the whole span, not per step, because the emitter
            // velocity is one value for the update. The cycle time has not advanced yet, so its
            // end is worked out here: at 4.9 s plus 0.3 s in a 5 s cycle, a looping system ends at
            // 0.2 s and a single one at 5 s.
            const float length = CycleLength();
            const float end = main.looping ? std::fmod(state.time + scaled, length)
                                           : std::min(state.time + scaled, length);
            const uint32_t count = EmissionModule::EmitOverDistance(
                state.emission, m_emissionModule.GetRateOverDistance(), state.emitterVelocity, end, scaled, length);
            EmitNow(particles, state.time, end, scaled, count, count, 0.0f);
        }
        // In the procedural case the steps only queue and age emission batches.
        // StartProceduralParticles is called once after the loop, when each batch has its final
        // age.
        UpdateSteps(main, state, particles, step, flags);
        if ((flags & kParticleUpdateProcedural) != 0)
            StartProceduralParticles(main, state, particles);
    }
    UpdateBounds(particles, state);
}

void ParticleSystem::UpdateSteps(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                                 ParticleSystemParticles& particles, float step, uint32_t flags)
{
    // Read once before the loop and not per pass. The cycle time stays 0 while a delay remains, so
    // a delay running through several passes is counted down in all of them.
    const bool firstFrame = state.time == 0.0f;
    const bool deferred = (flags & kParticleUpdateProcedural) != 0;
    const float length = CycleLength();
    float s = step;
    // What is left below one step stays in pendingTime for the next update, so no time is lost.
    // The test uses the step of the pass before, and the pass then picks its own. With 12 s
    // pending, a 5 s cycle and 0.025 s steps, two passes of 1 s lead to 10 s, passes of 0.2 s lead
    // down to about 5 s, and normal steps do the rest.
    while (state.pendingTime >= s)
    {
        s = ParticleCatchUpStep(state.pendingTime, step, mainSettings.lengthInSec);
        const float timeBefore = state.time;
        if (state.delayRemaining == 0.0f)
        {
            // The cycle time moves only once the delay is used up. A looping system wraps and
            // counts the loop, so 4.9 s plus 0.2 s in a 5 s cycle becomes 0.1 s. A single run
            // stays at its end, which is what the end test below relies on.
            state.AdvanceTime(s);
            if (mainSettings.looping)
            {
                if (state.time > length)
                {
                    state.loopCount += 1;
                    state.time -= length;
                }
            }
            else
                state.time = std::min(state.time, length);
        }
        // Full steps that remain after this one at the present size: 0.1 s pending in steps of
        // 0.025 s gives 3. EmitNow hands the number on to StartParticles.
        const float stepsLeft = std::max(state.pendingTime / s - 1.0f, 0.0f);
        if (!mainSettings.looping && state.time >= length)
        {
            // The end of a single run. Setting stopEmitting here also cuts off the emission
            // further down in this same pass. Living particles go on, and the state becomes
            // stopped only in a pass that finds none left.
            state.needsRestart = true;
            state.stopEmitting = true;
            state.stopTime = GetActiveTime();
            if (particles.array_size() == 0)
            {
                KillAllParticles();
                state.playState = kParticleStateStopped;
                UpdateBounds(particles, state);
            }
        }
        const __m128 stepVector = _mm_set1_ps(s);
        if (deferred)
            for (EmissionBatch& batch : state.pendingEmissionBatches)
                batch.age += s;
        else
        {
            // The order matters. The first modules work on the particles as they stand, Integrate
            // then ages, moves and removes, and the later modules see the result. Emission comes
            // last, so particles born in this step are not run through Integrate with the full
            // step as well.
            UpdateModulesPre(mainSettings, state, particles, 0, particles.array_size(), stepVector, true);
            Integrate(mainSettings, state, particles, 0, stepVector, nullptr);
            UpdateModulesPost(mainSettings, state, particles, 0, stepVector);
        }
        if (!state.stopEmitting)
        {
            float e = s;
            if (firstFrame && state.delayRemaining > 0.0f)
            {
                // Only the part of a step that lies beyond the delay emits. With a delay of 0.06 s
                // and steps of 0.025 s, two passes leave 0.01 s and emit nothing. The third
                // reaches -0.015, so e becomes 0.015 s and the delay ends at exactly 0, the value
                // the test before AdvanceTime compares with.
                state.delayRemaining -= s;
                e = std::max(-state.delayRemaining, 0.0f);
                state.delayRemaining = std::max(state.delayRemaining, 0.0f);
            }
            if (e > 0.0f && m_emissionModule.GetEnabled())
            {
                uint32_t rateCount = 0;
                // state.emission carries over from step to step. rateCount is an output and is
                // passed on beside the total, so that the receiver can tell how many of the
                // particles come from the rate.
                const uint32_t count = EmissionModule::EmitOverTime(state.emission, rateCount, m_emissionModule,
                                                                    timeBefore, state.time, length);
                if (deferred)
                    QueueEmissionBatch(state.time, e, rateCount, count);
                else
                    EmitNow(particles, timeBefore, state.time, e, rateCount, count, stepsLeft);
            }
        }
        state.pendingTime -= s;
        // The wind zones' spheres are tested against the bounds of the current step.
        if (!deferred && s <= state.pendingTime && m_externalForcesModule->GetEnabled())
            UpdateBounds(particles, state);
    }
}

void ParticleSystem::UpdateModulesPost(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                                       ParticleSystemParticles& particles, size_t first, __m128 stepVector)
{
    // The particle count is read again here because Integrate has just resized the buffer. An
    // earlier copy of it would reach past the living particles.
    if (m_subModule->GetEnabled())
        EmitBirthSubEmitters(mainSettings, state, particles, first, particles.array_size(), stepVector);
    if (m_collisionModule->GetEnabled())
        m_collisionModule->Update(mainSettings, state, particles, first, stepVector);
    if (m_triggerModule->GetEnabled())
        m_triggerModule->Update(mainSettings, state, particles, first, stepVector);
    if (m_lightsModule->GetEnabled())
        m_lightsModule->Update(mainSettings, state, particles, *this);
    // When the module is off but rings are still allocated, they are reset, so switching trails on
    // again does not continue from old points.
    if (m_trailModule->GetEnabled())
        m_trailModule->Update(mainSettings, state, particles, first, stepVector);
    else if (particles.trails.ringLength != 0 && particles.trails.particleCapacity != 0)
        particles.trails.ResetAll();
}

namespace
{
// The mapped removal pays one map entry per particle from the first slot; the per-kill one a
// copy of every stream per death. The map wins from about one death in this many particles.
constexpr size_t kMappedRemovalFactor = 16;

// The removal of Integrate's step 5 on slot contents: which particle each slot holds is tracked
// in a map while the dead go (their death sub-emitters read them where they are), and at the end
// each surviving particle that changed slots is copied once. count becomes the live count.
void RemoveDeadMapped(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                      ParticleSystemParticles& particles, size_t first, size_t& count, int32_t* killCounter)
{
    // held[k] is the particle whose data slot first + k is meant to hold. During the loop only
    // this map changes. The streams stay as they were, so a lifetime or a death position read
    // through the map is still the right one.
    dynamic_array<uint32_t> held(kMemTempAlloc);
    held.resize_uninitialized(count - first);
    for (size_t k = 0; k < held.size(); ++k)
        held[k] = static_cast<uint32_t>(first + k);
    // The particle held by slot i (from first on).
    const auto slot = [&held, first](size_t i) -> uint32_t& { return held[i - first]; };
    const float* const lifetime = particles.lifetime.data();
    // Example with six particles, 1 and 5 dead. Lane 1 dies, slot 1 gets particle 5 and the count
    // is 5. The group is tested again, particle 5 dies too, slot 1 gets particle 4 and the count
    // is 4. A single copy from 4 to 1 remains at the end, and particle 5 was never copied.
    for (size_t g = first; g < count;)
    {
        const size_t lanes = std::min<size_t>(4, count - g);
        int mask = 0;
        for (size_t lane = 0; lane < lanes; ++lane)
            if (lifetime[slot(g + lane)] > 100.0f)
                mask |= 1 << lane;
        if (mask == 0)
        {
            g += 4;
            continue;
        }
        // Lane 3 down to lane 0, then the group again for what moved in, as the per-kill removal.
        for (int lane = 3; lane >= 0; --lane)
        {
            if ((mask & (1 << lane)) == 0)
                continue;
            const size_t i = g + static_cast<size_t>(lane);
            // The death emission has to come before the entry is overwritten, because slot(i) is
            // the only link from this slot to the dying particle. If the dead particle is the last
            // one, the assignment below copies an entry onto itself and only the count changes.
            EmitDeathSubEmitters(mainSettings, state, particles, slot(i));
            --count;
            slot(i) = slot(count);
            if (killCounter != nullptr && *killCounter > 0)
                --*killCounter;
        }
    }
    // A survivor that moved came from past the live count, which nothing overwrites.
    dynamic_array<uint32_t> to(kMemTempAlloc), from(kMemTempAlloc);
    // The targets lie below the final count and the sources at or above it, so the two sets never
    // overlap and the order of the copies does not matter.
    for (size_t j = first; j < count; ++j)
        if (slot(j) != j)
        {
            to.push_back(static_cast<uint32_t>(j));
            from.push_back(slot(j));
        }
    if (!to.empty())
        particles.CopyParticles(to.data(), from.data(), to.size());
}
} // namespace

void ParticleSystem::Integrate(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                               ParticleSystemParticles& particles, size_t first, __m128 s,
                               int32_t* killCounter)
{
    size_t count = particles.array_size();
    // The groups must start on a multiple of four for the aligned loads. A start of 6 becomes 4,
    // so the lanes before it in that group are processed as well.
    first &= ~size_t(3);
    if (first >= count)
        return;
    const size_t end = StepRoundUp4(count);
    // lifetime counts up in percent of the life already lived: 0 at birth, dead above 100. A step
    // adds s * 100 / startLifetime, so a 5 s particle gains 0.5 in a step of 0.025 s. A particle
    // at exactly 100 still lives through this step.
    const __m128 age = _mm_mul_ps(s, _mm_set1_ps(100.0f));
    const __m128 dead = _mm_set1_ps(kDeadLifetime);
    float* const lifetime = particles.lifetime.data();
    const float* const inverse = particles.inverseStartLifetime.data();
    float* const p[3] = {particles.position[0].data(), particles.position[1].data(), particles.position[2].data()};
    const float* const v[3] = {particles.velocity[0].data(), particles.velocity[1].data(),
                               particles.velocity[2].data()};
    const float* const a[3] = {particles.animatedVelocity[0].data(), particles.animatedVelocity[1].data(),
                               particles.animatedVelocity[2].data()};
    // A dead particle whose trail outlives it stays where it died (velocities zeroed before the
    // move) and is removed only once its ring is empty.
    const bool keepDead = m_trailModule->KeepsDeadParticles() && particles.usesTrails &&
                          particles.trails.pointCount.size() >= count;
    float* const vw[3] = {particles.velocity[0].data(), particles.velocity[1].data(), particles.velocity[2].data()};
    float* const aw[3] = {particles.animatedVelocity[0].data(), particles.animatedVelocity[1].data(),
                          particles.animatedVelocity[2].data()};
    // One pass for age and motion: each group's streams are touched once. It counts the dead
    // that go in this step.
    const __m128 hundred = _mm_set1_ps(100.0f);
    size_t deaths = 0;
    for (size_t g = first; g < end; g += 4)
    {
        // The clamp keeps a dead particle that is held for its trail from growing older without
        // end. The operand order matters: _mm_min_ps returns its second operand when one is NaN,
        // so a NaN age becomes a dead one instead of a particle that never dies.
        const __m128 aged = _mm_min_ps(
            _mm_add_ps(_mm_load_ps(lifetime + g), _mm_mul_ps(_mm_load_ps(inverse + g), age)), dead);
        _mm_store_ps(lifetime + g, aged);
        const size_t lanes = std::min<size_t>(4, count - g);
        // The mask drops the spare lanes of the last group. With six particles the second group
        // has two real lanes, and only bits 0 and 1 may count as deaths.
        unsigned dying = unsigned(_mm_movemask_ps(_mm_cmpgt_ps(aged, hundred))) & ((1u << lanes) - 1u);
        if (keepDead)
        {
            // ANDing with the comparison mask turns the velocities of dead lanes into zero and
            // leaves living ones unchanged. It has to happen before the move below, which reads
            // the same streams through v and a. Lanes whose ring still holds points are then taken
            // out of the dying set, so deaths counts only real removals.
            const __m128 alive = _mm_cmple_ps(aged, hundred);
            for (int c = 0; c < 3; ++c)
            {
                _mm_store_ps(vw[c] + g, _mm_and_ps(alive, _mm_load_ps(v[c] + g)));
                _mm_store_ps(aw[c] + g, _mm_and_ps(alive, _mm_load_ps(a[c] + g)));
            }
            for (size_t lane = 0; lane < lanes; ++lane)
                if (particles.trails.pointCount[g + lane] != 0)
                    dying &= ~(1u << lane);
        }
        deaths += size_t(__builtin_popcount(dying));
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(p[c] + g, _mm_add_ps(_mm_load_ps(p[c] + g),
                                              _mm_mul_ps(_mm_add_ps(_mm_load_ps(v[c] + g), _mm_load_ps(a[c] + g)), s)));
    }
    // Each death queues at most one entry per death sub-emitter: room for them all at once.
    if (deaths != 0 && state.subEmitterDeathCount > 0 && state.subEmitterParameters != nullptr)
        ReservePendingSubEmissions(state, int64_t(deaths) * state.subEmitterDeathCount);
    // Many deaths are removed on a map of the slots first and their survivors moved once, stream
    // by stream: the same removals in the same order, without copying particles that die too. The
    // map removes every dead particle, so dead particles kept for their trails take the loop.
    if (!keepDead && deaths != 0 && deaths * kMappedRemovalFactor >= count - first)
    {
        // The map wins at 1 death in 16: of 1000 particles, 63 deaths go this way and 62 take the
        // loop below. count comes back by reference as the number still alive, and clearing deaths
        // keeps that loop from scanning again.
        RemoveDeadMapped(mainSettings, state, particles, first, count, killCounter);
        deaths = 0;
    }
    for (size_t g = first; deaths != 0 && g < count;)
    {
        // The lifetimes are loaded again on each pass, because a kill may have moved a particle
        // from the end into this group. For the same reason g advances only when the group has
        // nothing left to remove.
        int mask = _mm_movemask_ps(_mm_cmpgt_ps(_mm_load_ps(lifetime + g), hundred));
        const size_t lanes = std::min<size_t>(4, count - g);
        mask &= (1 << lanes) - 1;
        if (keepDead)
            for (size_t lane = 0; lane < lanes; ++lane)
                if ((mask & (1 << lane)) != 0 && particles.trails.pointCount[g + lane] != 0)
                    mask &= ~(1 << lane);
        if (mask == 0)
        {
            g += 4;
            continue;
        }
        // Lane 3 down to lane 0, so a kill never moves a dead lane of this group before it is
        // seen; the group is tested again for what moved in.
        for (int lane = 3; lane >= 0; --lane)
        {
            if ((mask & (1 << lane)) == 0)
                continue;
            KillParticleWithDeathSubEmitters(mainSettings, state, particles, g + static_cast<size_t>(lane),
                                             count);
            if (killCounter != nullptr && *killCounter > 0)
                --*killCounter;
        }
    }
    // The buffer takes the reduced count only now, after the last removal. The rotation pass below
    // uses that count, so it turns only particles that remain, in the slots where they ended up.
    particles.Resize(count);
    if (particles.usesAngularVelocity)
    {
        const size_t rotationEnd = StepRoundUp4(count);
        // Without 3D rotation only the z component is in use, so the loop starts at component 2.
        for (int c = particles.usesRotation3D ? 0 : 2; c < 3; ++c)
            for (size_t g = first; g < rotationEnd; g += 4)
                StepStore4(particles.rotation[c], g,
                       _mm_add_ps(StepLoad4(particles.rotation[c], g), _mm_mul_ps(StepLoad4(particles.angularVelocity[c], g), s)));
    }
}

void ParticleSystem::EmitNow(ParticleSystemParticles& particles, float, float timeAfter, float step,
                             uint32_t rateCount, uint32_t count, float stepsLeft)
{
    if (count == 0)
        return;
    ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    size_t unalignedStart = 0;
    // BeginEmission, StartParticles and EndEmission belong together. StartParticles writes from
    // the group-aligned start, and EndEmission gets both starts to settle the difference. A return
    // between them would leave the emission half done, which is why a count of 0 leaves before the
    // first call.
    const size_t aligned = BeginEmission(particles, count, unalignedStart);
    Matrix4x4f emitter;
    // In local space the particles live in the emitter's own space and need no matrix. World and
    // custom space use emitterToSimulation, which UpdateTransformState must have filled before.
    if (main.moveWithTransform != kParticleSimulationSpaceLocal)
        emitter = state.emitterToSimulation;
    else
        emitter.SetIdentity();
    StartParticles(main, state, state.emission, main.moveWithTransform == kParticleSimulationSpaceWorld,
                   state.emitterVelocity, emitter, particles, aligned, step, timeAfter, rateCount, stepsLeft, count);
    EndEmission(particles, aligned, unalignedStart, count);
}

void ParticleSystem::QueueEmissionBatch(float time, float, uint32_t rateCount, uint32_t count)
{
    ParticleSystemState& state = *m_State;
    // Summed in 64 bits so that large counts cannot wrap. The maximum applies to all queued
    // batches together: with a maximum of 1000, 990 queued and 25 asked for, the new batch gets
    // 10. A negative maximum counts as 0, and a batch that would be empty is not queued.
    int64_t sum = 0;
    for (const EmissionBatch& batch : state.pendingEmissionBatches)
        sum += batch.count;
    const int64_t c = std::min<int64_t>(std::max(m_initialModule->maxNumParticles, 0), sum + count);
    if (c <= sum)
        return;
    EmissionBatch batch;
    batch.time = time;
    // A new batch starts at age 0 and is first aged by the next pass, since UpdateSteps ages the
    // queue before it emits. The offset and interval are copied because state.emission is shared
    // by all steps.
    batch.age = 0.0f;
    batch.firstOffset = state.emission.accumulator;
    batch.interval = state.emission.interval;
    batch.count = static_cast<uint32_t>(c - sum);
    // The batch may have been cut to the maximum, and its rate part can never exceed the whole.
    batch.rateCount = std::min(rateCount, batch.count);
    state.pendingEmissionBatches.push_back(batch);
}

// ---- Transform state and bounds

void ParticleSystem::UpdateTransformState()
{
    // Without a transform the state keeps its last matrices.
    Transform* transform = TransformOfSystem(*this);
    if (transform == nullptr)
        return;
    ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    // The mesh and skinned mesh renderer shapes emit from their renderer's transform, unscaled
    // by the scaling mode.
    int32_t scalingMode = main.scalingMode;
    if (m_shapeModule.GetEnabled())
        if (Transform* rendererTransform = m_shapeModule.GetRendererTransform())
        {
            transform = rendererTransform;
            scalingMode = 0;
        }
    // The local and shape modes are a rigid matrix times a known scale: their inverse needs no
    // cofactors.
    Matrix4x4f rigid;
    Vector3f rigidScale(1.0f, 1.0f, 1.0f);
    bool rigidInverse = false;
    switch (scalingMode)
    {
    case 0:
        // The three modes differ in where the scale goes. Mode 0 takes the full matrix with the
        // scale of the whole hierarchy. Mode 1 uses only this transform's own scale. The last
        // keeps the matrix free of scale and passes the hierarchy's scale to the shape alone.
        state.localToWorld = transform->GetLocalToWorldMatrix();
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.emitterScale = transform->GetLossyScale();
        break;
    case 1:
    {
        rigid = transform->GetLocalToWorldMatrixNoScale();
        rigidScale = transform->GetLocalScale();
        rigidInverse = true;
        state.localToWorld = rigid;
        // Scaling the columns is the product rigid * S, the exact form InvertRigidTimesScale
        // expects. Scaling rows instead would make the quick inverse wrong.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                state.localToWorld.Get(row, column) *= rigidScale[column];
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.emitterScale = rigidScale;
        break;
    }
    default:
        rigid = transform->GetLocalToWorldMatrixNoScale();
        rigidInverse = true;
        state.localToWorld = rigid;
        state.shapeScale = transform->GetLossyScale();
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        break;
    }
    // For custom space the order counts: emitterToSimulation needs the emitter's own matrix, so it
    // is built before localToWorld is replaced by the custom transform's. From then on
    // localToWorld leads from the custom space to the world. It is no longer rigid times
    // rigidScale, so the quick inverse is switched off.
    state.emitterToSimulation = state.localToWorld;
    if (main.moveWithTransform == kParticleSimulationSpaceCustom)
        if (Transform* custom = main.moveWithCustomTransform)
        {
            const Matrix4x4f c = custom->GetLocalToWorldMatrix();
            Matrix4x4f inverse;
            InvertMatrix4x4Full(c, inverse);
            state.emitterToSimulation = inverse;
            state.emitterToSimulation *= state.localToWorld;
            state.localToWorld = c;
            rigidInverse = false;
        }
    QuaternionToMatrix3x3(transform->GetLocalRotation(), state.rotation);
    // The general inverse is used for mode 0, for custom space, and when a scale component is too
    // close to 0. The quick one leaves worldToLocal untouched in that last case.
    if (!rigidInverse || !InvertRigidTimesScale(rigid, rigidScale, state.worldToLocal))
        InvertMatrix4x4Affine(state.localToWorld, state.worldToLocal);
}

void ParticleSystem::UpdateBounds(ParticleSystemParticles& particles, ParticleSystemState& state)
{
    const ParticleSystemMainSettings& main = *m_MainSettings;
    const InitialModule& initial = *m_initialModule;
    const ParticleRendererValues renderer = RendererValuesForUpdate();
    const bool stretched = renderer.present && renderer.renderMode == kParticleRenderStretch;
    const bool worldSpace = main.moveWithTransform == kParticleSimulationSpaceWorld;
    MinMaxAABB box;
    const size_t count = particles.array_size();
    // There are two ways to the box. Real particles are measured one group at a time. An
    // unmodified procedural system gets its box from the module settings alone, so there it
    // depends on the largest possible travel and not on the current particles.
    if (!state.isProcedural || state.externallyModified)
    {
        if (count != 0)
        {
            // The spare lanes repeat the last particle, so whole groups can be measured.
            const size_t end = StepRoundUp4(count);
            for (size_t i = count; i < end; ++i)
                particles.CopyParticle(i, count - 1);
            __m128 lo[3], hi[3];
            // Starting from the first particle and not from 0 keeps the origin out of the box when
            // no particle is near it.
            for (int c = 0; c < 3; ++c)
                lo[c] = hi[c] = _mm_set1_ps(particles.position[c][0]);
            const __m128 velocityScale = _mm_set1_ps(stretched ? renderer.velocityScale : 0.0f);
            const __m128 lengthScale = _mm_set1_ps(stretched ? renderer.lengthScale : 0.0f);
            const __m128 tiny = _mm_set1_ps(0.00001f);
            for (size_t g = 0; g < end; g += 4)
            {
                __m128 p[3];
                for (int c = 0; c < 3; ++c)
                {
                    p[c] = StepLoad4(particles.position[c], g);
                    lo[c] = _mm_min_ps(lo[c], p[c]);
                    hi[c] = _mm_max_ps(hi[c], p[c]);
                }
                if (!stretched)
                    continue;
                __m128 v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = _mm_add_ps(StepLoad4(particles.velocity[c], g), StepLoad4(particles.animatedVelocity[c], g));
                const __m128 squared =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_mul_ps(v[1], v[1])), _mm_mul_ps(v[2], v[2]));
                const __m128 moving = _mm_cmpgt_ps(squared, tiny);
                // Dividing by the speed turns the velocity into a direction, so this part of the
                // tail is lengthScale * size long at any speed. For a velocity of 4 along z, size
                // 0.5, lengthScale 2 and velocityScale 0.1, along is 0.25 and the tail lies 1 +
                // 0.4 = 1.4 behind the particle. Nearly still particles get 0, and the lower bound
                // under the root prevents a division by 0.
                const __m128 along = _mm_and_ps(
                    moving, _mm_div_ps(_mm_mul_ps(lengthScale, StepLoad4(particles.size[0], g)),
                                       _mm_sqrt_ps(_mm_max_ps(squared, tiny))));
                for (int c = 0; c < 3; ++c)
                {
                    const __m128 tail =
                        _mm_sub_ps(_mm_sub_ps(p[c], _mm_mul_ps(v[c], along)), _mm_mul_ps(v[c], velocityScale));
                    lo[c] = _mm_min_ps(lo[c], tail);
                    hi[c] = _mm_max_ps(hi[c], tail);
                }
            }
            for (int c = 0; c < 3; ++c)
            {
                box.m_Min[c] = HorizontalMin(lo[c]);
                box.m_Max[c] = HorizontalMax(hi[c]);
            }
            const ParticleTrails& trails = particles.trails;
            if (m_trailModule->GetEnabled() && particles.usesTrails && trails.particleCapacity >= count &&
                trails.ringLength != 0)
            {
                // World-space points of a local system are measured in the system's space.
                const bool pointsInWorld = m_trailModule->worldSpace && !worldSpace;
                for (size_t i = 0; i < count; ++i)
                    if (trails.pointCount[i] != 0)
                    {
                        // Each particle owns ringLength consecutive points. With rings of 8,
                        // particle 3 whose newest index is 5 reads entry 29.
                        const float* point = trails.data[i * trails.ringLength + trails.newestIndex[i]].data;
                        const Vector3f newest(point[0], point[1], point[2]);
                        box.Encapsulate(pointsInWorld ? state.worldToLocal.MultiplyPoint3(newest) : newest);
                    }
            }
        }
        else
            box.Encapsulate(worldSpace ? TranslationOf(state.localToWorld) : Vector3f(0.0f, 0.0f, 0.0f));
    }
    else
    {
        float l0, L, s0, s1;
        RangeOf(initial.startLifetime.FindMinMax(), l0, L);
        RangeOf(initial.startSpeed.FindMinMax(), s0, s1);
        // Particles leave along z, so the far ends are speed times the longest lifetime L. Speeds
        // from 2 to 5 with a lifetime of 3 s reach 6 and 15. The origin is included because
        // particles are also there at birth, and it keeps the box right for negative speeds.
        box.Encapsulate(Vector3f(0.0f, 0.0f, 0.0f));
        box.Encapsulate(Vector3f(0.0f, 0.0f, s0 * L));
        box.Encapsulate(Vector3f(0.0f, 0.0f, s1 * L));
        if (m_shapeModule.GetEnabled())
            m_shapeModule.CalculateBounds(box, state.shapeScale, s0 * L, s1 * L);
        const float modifier = initial.gravityModifier.GetScalar();
        if (modifier != 0.0f)
        {
            Vector3f g = initial.GetGravity();
            if (!worldSpace)
                g = state.worldToLocal.MultiplyVector3(g);
            // The distance fallen over a full lifetime, 0.5 * g * L * L * modifier. With g.y =
            // -10, L = 2 and a modifier of 0.5 it is -10. Only the side in the direction of the
            // fall is moved, since a newborn particle has not fallen yet and still needs the other
            // side.
            const Vector3f fall = g * (0.5f * L * L * modifier);
            for (int c = 0; c < 3; ++c)
            {
                if (fall[c] < 0.0f)
                    box.m_Min[c] += fall[c];
                else
                    box.m_Max[c] += fall[c];
            }
        }
        if (m_velocityModule->GetEnabled())
        {
            // Adding minimum to minimum and maximum to maximum lets the travel start from any
            // point of the box so far. Merely enclosing the travel box would cover only particles
            // that start at the origin. The force module below is added the same way.
            const MinMaxAABB travel = m_velocityModule->CalculateProceduralBounds(state.worldToLocal, L);
            box.m_Min += travel.m_Min;
            box.m_Max += travel.m_Max;
        }
        if (m_forceModule->GetEnabled())
        {
            const MinMaxAABB travel = m_forceModule->CalculateProceduralBounds(state.worldToLocal, L);
            box.m_Min += travel.m_Min;
            box.m_Max += travel.m_Max;
        }
        if (stretched)
        {
            float z0, size;
            RangeOf((initial.size3D ? initial.startSizeY : initial.startSize).FindMinMax(), z0, size);
            const float grow = 0.5f * (s1 * renderer.velocityScale + (s1 > 0.00001f ? renderer.lengthScale * size : 0.0f));
            box.m_Min -= Vector3f(grow, grow, grow);
            box.m_Max += Vector3f(grow, grow, grow);
        }
    }
    float lo, margin;
    // The box so far holds only particle centres. margin is how far a drawn particle may reach
    // around its centre, based on the largest start size, and with 3D size on the largest of the
    // three axes.
    RangeOf(initial.startSize.FindMinMax(), lo, margin);
    if (particles.usesSize3D)
    {
        float y, z;
        RangeOf(initial.startSizeY.FindMinMax(), lo, y);
        RangeOf(initial.startSizeZ.FindMinMax(), lo, z);
        margin = std::max(margin, std::max(y, z));
    }
    margin *= 0.71f;
    // The size and size-by-speed modules scale the margin as they land.
    margin = std::max(margin, state.scriptMaxSize);
    if (renderer.present && renderer.renderMode == kParticleRenderMesh && renderer.meshRadius != 0.0f)
        margin *= renderer.meshRadius;
    if (worldSpace)
        margin *= std::max(state.emitterScale.x, std::max(state.emitterScale.y, state.emitterScale.z));
    if (renderer.present)
        margin += std::max(std::fabs(renderer.pivot.x), std::max(std::fabs(renderer.pivot.y), std::fabs(renderer.pivot.z)));
    box.m_Min -= Vector3f(margin, margin, margin);
    box.m_Max += Vector3f(margin, margin, margin);
    // The corners are in the space the particles are simulated in: world coordinates for world
    // space, otherwise the local or custom space.
    state.boundsMin = box.m_Min;
    state.boundsMax = box.m_Max;
}

// ---- Main-thread updates

void ParticleSystem::PrepareUpdate(float dt, uint32_t flags)
{
    ParticleSystemState& state = *m_State;
    // The old position must be taken before UpdateTransformState overwrites localToWorld. In the
    // other order the emitter would seem to stand still and its velocity would be 0.
    state.previousPosition = TranslationOf(state.localToWorld);
    UpdateTransformState();
    UpdateRigidbodyVelocity();
    if (m_inheritVelocityModule->GetEnabled() && m_inheritVelocityModule->GetMode() == kInheritVelocityInitial &&
        !m_Particles->usesInitialVelocity)
        m_Particles->SetUsesInitialVelocity();
    if (m_subModule->GetEnabled())
    {
        const int32_t birth = PrepareSubEmitters();
        // There are at most two emit accumulators per particle, however many birth sub-emitters
        // the module lists.
        if (birth > 0)
            m_Particles->SetNumEmitAccumulators(std::min(birth, 2));
        // Collision and death sub-emitters push into the queue too: it exists for any kind and
        // grows past the birth estimate (PushPendingSubEmission).
        if (state.subEmitterCount > 0 && birth > 0)
        {
            const int32_t capacity =
                EstimateBirthRecordCount(dt, (flags & kParticleSimulateFixedTimeStep) != 0, birth);
            if (capacity > 0)
            {
                // The queue lives for one update: allocated here, delivered and then freed in
                // EndUpdate. If the allocation fails the capacity is 0, so the capacity always
                // matches the pointer.
                state.pendingSubEmissions = static_cast<PendingSubEmission*>(
                    NIMBO_MALLOC_ALIGNED(kMemTempAlloc, size_t(capacity) * sizeof(PendingSubEmission), 16));
                state.pendingSubEmissionCapacity = state.pendingSubEmissions != nullptr ? capacity : 0;
            }
        }
        state.pendingSubEmissionCount = 0;
    }
    if (m_lightsModule->GetEnabled())
        m_lightsModule->PrepareTemplate(state);
    if (m_collisionModule->GetEnabled())
        m_collisionModule->CollectPlanes(state);
    if (m_externalForcesModule->GetEnabled())
        ExternalForcesModule::AllocateWindZones(*this, state);
    // Comes after UpdateTransformState because it needs the new worldToLocal. What is acquired
    // here is given back in ReleaseFrameMeshData, so each PrepareUpdate needs that call after it.
    if (m_shapeModule.GetEnabled())
        m_shapeModule.AcquireMeshData(state.worldToLocal);
    state.renderer = RendererValuesForUpdate();
}

namespace
{
// Persistent type ids of the bodies an emitter may ride on.
constexpr int32_t kRigidbodyPersistentTypeID = 54;
constexpr int32_t kRigidbody2DPersistentTypeID = 50;
} // namespace

void ParticleSystem::UpdateRigidbodyVelocity()
{
    ParticleSystemState& state = *m_State;
    // Kept before the flag is cleared, because the position code at the end has to know whether
    // the last stored body position is from the previous update.
    const bool hadBody = state.hasRigidbody;
    state.hasRigidbody = false;
    GameObject* owner = GetGameObjectPtr();
    if (m_MainSettings->moveWithTransform != kParticleSimulationSpaceWorld || owner == nullptr)
        return;
    Component* body = nullptr;
    bool moving = false;
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    // The 3D body comes first, and a 2D body is looked for only when no 3D one is found. A
    // kinematic 3D body therefore ends the search without a body, and Update falls back to the
    // transform's own movement.
    if ((body = FindComponentInParents(*owner, kRigidbodyPersistentTypeID)) != nullptr)
    {
        IPhysics* physics = GetPhysicsModule();
        moving = physics != nullptr && !physics->IsKinematic(*body);
        if (moving)
            physics->GetVelocity(velocity, *body);
    }
    else if ((body = FindComponentInParents(*owner, kRigidbody2DPersistentTypeID)) != nullptr)
    {
        Rigidbody2D& body2D = *static_cast<Rigidbody2D*>(body);
        Physics2DModuleInterface* physics = GetPhysics2DModule();
        moving = physics != nullptr && body2D.GetBodyType() != Rigidbody2D::kKinematic;
        if (moving)
        {
            const Vector2f v = physics->GetRigidbodyVelocity(body2D);
            velocity = Vector3f(v.x, v.y, 0.0f);
        }
    }
    if (!moving)
        return;
    Transform* transform = TransformOfSystem(*body);
    const Vector3f position = transform != nullptr ? TranslationOf(transform->GetLocalToWorldMatrix()) : Vector3f(0.0f, 0.0f, 0.0f);
    state.hasRigidbody = true;
    state.rigidbodyVelocity = velocity;
    // After a play, or when there was no body in the last update, the stored position is stale.
    // Using the current one for both makes the body's movement 0 instead of a jump. wasPlayed is
    // still set at this point during a normal start, since Update clears it later.
    state.rigidbodyPreviousPosition = state.wasPlayed || !hadBody ? position : state.rigidbodyPosition;
    state.rigidbodyPosition = position;
}

void ParticleSystem::ReleaseUpdateData()
{
    ParticleSystemState& state = *m_State;
    if (state.subEmitterParameters != nullptr)
    {
        // The records were built in raw memory, so their destructors are called by hand before the
        // block is freed. This needs subEmitterCount, which is why the counts are cleared only
        // afterwards. All pointers end as null, so a second call does nothing here.
        for (int32_t i = 0; i < state.subEmitterCount; ++i)
            state.subEmitterParameters[i].~SubEmitterParameters();
        NIMBO_FREE(kMemTempAlloc, state.subEmitterParameters);
        state.subEmitterParameters = nullptr;
    }
    state.subEmitterCount = state.subEmitterBirthCount = state.subEmitterCollisionCount = state.subEmitterDeathCount = 0;
    if (state.pendingSubEmissions != nullptr)
        NIMBO_FREE(kMemTempAlloc, state.pendingSubEmissions);
    state.pendingSubEmissions = nullptr;
    state.pendingSubEmissionCount = state.pendingSubEmissionCapacity = 0;
    ExternalForcesModule::FreeWindZones(state);
    CollisionModule::FreePlanes(state);
    LightsModule::ReleaseTemplate(state);
}

void ParticleSystem::ReleaseFrameMeshData()
{
    const SubModule& module = *m_subModule;
    if (module.GetEnabled() && !module.subEmitters.empty())
    {
        // Sub-emitters' shapes are released along with the system's own. The array has one place
        // per list entry, the most CollectSubEmitters can need, and only the first total places
        // are filled and read.
        dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
        systems.resize_uninitialized(module.subEmitters.size());
        int32_t birth = 0, collision = 0, death = 0;
        const int32_t total = module.CollectSubEmitters(systems.data(), nullptr, birth, collision, death);
        for (int32_t i = 0; i < total; ++i)
            if (systems[i]->m_shapeModule.GetEnabled())
                systems[i]->m_shapeModule.ReleaseMeshData();
    }
    if (m_shapeModule.GetEnabled())
        m_shapeModule.ReleaseMeshData();
}

void ParticleSystem::EndUpdate(uint32_t flags)
{
    ParticleSystemState& state = *m_State;
    // Events and queued sub-emissions must go out before ReleaseUpdateData, which frees the queue
    // that DeliverSubEmissions reads.
    SendParticleEvents();
    if (state.pendingSubEmissionCount > 0)
        DeliverSubEmissions((flags & kParticleSimulateFixedTimeStep) != 0);
    ReleaseUpdateData();
    if (m_trailModule->GetEnabled())
        m_trailModule->CountTrailVertices(*m_Particles);
    UpdateRendererBounds();
    if (state.scalingModeChanged)
    {
        // The flag is set when a read changes the scaling mode. It is cleared before the transform
        // is notified, so one change gives one notice.
        state.scalingModeChanged = false;
        if (Transform* transform = TransformOfSystem(*this))
            transform->NotifyChanged(8);
    }
    // Registered by the first update that ends with the lights module on. The callback is shared
    // by all systems and finds them itself, so the check keeps it from being added once per
    // system.
    LightCullingCallback& culled = GetEngineEventCallbacks().lightCulling;
    if (m_lightsModule->GetEnabled() && !culled.IsRegistered(&ParticleSystem::OnLightsCulled))
        culled.Register(&ParticleSystem::OnLightsCulled);
}

void ParticleSystem::OnLightsCulled(const CullingParameters* parameters, CullingResults* results,
                                    VisibleLightList* lights, int* counter, int lightType)
{
    if (results == nullptr)
        return;
    // The particle jobs have to finish before the lights modules are read, because the update job
    // writes to them.
    SyncJobs(false);
    for (BaseRenderer* renderer : results->willRenderByType[kRendererParticleSystem])
    {
        auto* particleRenderer = static_cast<ParticleSystemRenderer*>(renderer);
        GameObject* owner = particleRenderer != nullptr ? particleRenderer->GetGameObjectPtr() : nullptr;
        auto* system = owner != nullptr
                           ? static_cast<ParticleSystem*>(owner->QueryComponentByType(*TypeOf<ParticleSystem>()))
                           : nullptr;
        if (system != nullptr && system->m_lightsModule->GetEnabled())
            system->m_lightsModule->AddVisibleLights(parameters, results, lights, counter, lightType);
    }
}

void ParticleSystem::Simulate(float t, uint32_t flags)
{
    SyncJobs(true);
    ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    const uint32_t fixed = flags & kParticleSimulateFixedTimeStep;
    if ((flags & kParticleSimulateRestart) != 0)
    {
        // A restart begins from the same seeds each time. The system is stopped before Play, so
        // that Play starts a new run and does not resume the old one.
        ResetRandomSeeds();
        Stop(false);
        Play(false);
        float a = t;
        const bool loopFromStart = main.looping && t == 0.0f;
        if (loopFromStart)
            a = 0.0f;
        else if (state.time == 0.0f && state.delayRemaining > 0.0f)
        {
            // The span first pays for the delay. With a delay of 2 s, simulating 5 s leaves 3 s to
            // run, while simulating 1 s leaves nothing to run and a delay of 1 s.
            state.delayRemaining -= t;
            a = std::max(-state.delayRemaining, 0.0f);
            state.delayRemaining = std::max(state.delayRemaining, 0.0f);
        }
        // Play drew the delay already; the first update must not draw it again over what the
        // span used up.
        state.wasPlayed = false;
        float span = 0.0f;
        // When there is nothing to simulate from the start, the system ends stopped and out of the
        // manager, not paused as after the other paths.
        if (!PrepareSimulateFromStart(a, span))
        {
            Stop(false);
            state.playState = kParticleStateStopped;
            RemoveFromManager();
            return;
        }
        // The procedural way is allowed only while nobody has written particles from outside,
        // since batches cannot describe those.
        const uint32_t f = fixed | (state.isProcedural && !state.externallyModified ? kParticleUpdateProcedural : 0);
        PrepareUpdate(t, fixed);
        Update(*m_Particles, span, f, 0);
        EndUpdate(fixed);
        ReleaseFrameMeshData();
        if (loopFromStart)
        {
            PrepareUpdate(t, fixed);
            Update(*m_Particles, t, fixed, 0);
            EndUpdate(fixed);
            ReleaseFrameMeshData();
        }
    }
    else
    {
        // Update advances time only in the playing state, so a paused system is set to playing for
        // the call and paused again at the end.
        state.playState = kParticleStatePlaying;
        PrepareUpdate(t, fixed);
        Update(*m_Particles, t, fixed, 0);
        EndUpdate(fixed);
        ReleaseFrameMeshData();
    }
    // The system is left paused and out of the manager, so the simulated moment stays until
    // someone plays it or simulates further.
    state.playState = kParticleStatePaused;
    state.needsRestart = false;
    RemoveFromManager();
}

// ---- Scripted writes

void ParticleSystem::EmitCount(int32_t count)
{
    SyncJobs(true);
    if (count <= 0)
        return;
    ParticleSystemState& state = *m_State;
    GameObject* owner = GetGameObjectPtr();
    if (owner != nullptr && owner->IsActive())
    {
        // An active system that is not playing must run so that the new particles age and move.
        // stopEmitting keeps its own emission from starting along with it.
        if (state.playState != kParticleStatePlaying)
        {
            state.playState = kParticleStatePlaying;
            state.stopEmitting = true;
        }
        AddToManager();
    }
    if (m_Particles->array_size() == 0)
        UpdateParticleStreams();
    // The emission needs the current transform, but the stored one has to come back afterwards:
    // the next PrepareUpdate takes the previous position from localToWorld. If the new matrix
    // stayed, the movement up to this call would be missing from the emitter velocity.
    const Matrix4x4f localToWorld = state.localToWorld, worldToLocal = state.worldToLocal,
                     emitterToSimulation = state.emitterToSimulation;
    const Matrix3x3f rotation = state.rotation;
    const Vector3f shapeScale = state.shapeScale, emitterScale = state.emitterScale;
    UpdateTransformState();
    m_shapeModule.AcquireMeshData(state.worldToLocal);
    // Cut to the room first: a script may ask for billions.
    const int64_t room = RoomUnderMaximum(m_Particles->array_size());
    EmitNow(*m_Particles, 0.0f, state.time, 0.0f, 0, static_cast<uint32_t>(std::min<int64_t>(room, count)), 0.0f);
    state.localToWorld = localToWorld;
    state.worldToLocal = worldToLocal;
    state.emitterToSimulation = emitterToSimulation;
    state.rotation = rotation;
    state.shapeScale = shapeScale;
    state.emitterScale = emitterScale;
    m_shapeModule.ReleaseMeshData();
    // A playing system gets its bounds with the next Update. This covers the others, for instance
    // when the owner is inactive.
    if (state.playState != kParticleStatePlaying)
        UpdateBounds(*m_Particles, state);
}

void ParticleSystem::SetParticles(ParticleSystemParticle* records, size_t count)
{
    SyncJobs(true);
    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& particles = *m_Particles;
    // From here on the particles no longer follow from the module settings, so UpdateBounds
    // measures them and Simulate does not take the procedural way.
    state.externallyModified = true;
    bool rotation3D = false, size3D = false;
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemParticle& r = records[i];
        ClampEmittedParticle(r, state.scriptMaxSize);
        rotation3D = rotation3D || r.rotation.x != 0.0f || r.rotation.y != 0.0f || r.angularVelocity.x != 0.0f ||
                     r.angularVelocity.y != 0.0f;
        // The negated equalities make a NaN size count as different, which a plain inequality
        // would do as well, but a test on equal sizes would not.
        size3D = size3D || !(r.size.x == r.size.y) || !(r.size.x == r.size.z);
    }
    // These script flags are only ever switched on here. A later call with plain records keeps the
    // 3D streams in use.
    if (!state.scriptRotation3D && rotation3D)
    {
        particles.SetUsesRotation3D();
        state.scriptRotation3D = true;
    }
    if (!state.scriptSize3D && size3D)
    {
        particles.SetUsesSize3D();
        state.scriptSize3D = true;
    }
    particles.SetUsesAxisOfRotation();
    particles.SetNumEmitAccumulators(2);
    // The capacity grows in blocks of 32, so 33 records reserve 64. The streams are switched on
    // before this point and before the copy that fills them.
    particles.Reserve((count + 31) & ~size_t(31));
    particles.Resize(count);
    if (count != 0)
        particles.CopyFromScriptParticles(records, count, 0);
    // A remaining lifetime of 0 or less is an age of 100 or more: the record is gone.
    size_t live = particles.array_size();
    // The index stays in place after a kill, because the last particle may have moved into the
    // slot and has not been tested yet. live shrinks with each kill, so the loop ends.
    for (size_t i = 0; i < live;)
        if (particles.lifetime[i] >= 100.0f)
            KillParticleWithDeathSubEmitters(*m_MainSettings, state, particles, i, live);
        else
            ++i;
    particles.Resize(live);
    UpdateBounds(particles, state);
    if (GetRenderer() != nullptr)
    {
        UpdateTransformState();
        UpdateRendererBounds();
    }
}

void ParticleSystem::SetCustomParticleData(const Vector4f* values, size_t count, int stream)
{
    SyncJobs(true);
    if (stream < 0 || stream > 1)
        return;
    ParticleSystemParticles& particles = *m_Particles;
    particles.EnsureCustomData(stream);
    // Values beyond the living particles are ignored. With fewer values, only the first particles
    // are written.
    particles.WriteCustomData(values, stream, std::min(count, particles.array_size()));
}

size_t ParticleSystem::GetCustomParticleData(Vector4f* values, int stream)
{
    SyncJobs(true);
    if (stream < 0 || stream > 1)
        return 0;
    ParticleSystemParticles& particles = *m_Particles;
    // Reading creates the stream too if it is not there yet. The caller's array must have room for
    // all living particles, whose number is returned. A stream other than 0 or 1 returns 0 and
    // leaves the array untouched.
    particles.EnsureCustomData(stream);
    particles.ReadCustomData(values, stream, particles.array_size());
    return particles.array_size();
}

namespace
{
// The latest moment at which a particle of the sub-emitter tree can still live, when its parent
// ends at t. With t = 5, a sub-emitter of 2 s and one of 3 s below it, u is 7, the inner call
// returns 10, and 10 is the result. A system without sub-emitters returns 0, which is why u itself
// is compared as well.
float LifetimeChain(const ParticleSystem& system, float t, dynamic_array<const ParticleSystem*>& visited)
{
    float longest = 0.0f;
    visited.push_back(&system);
    for (const SubEmitterData& entry : system.GetSubModule().subEmitters)
    {
        const ParticleSystem* sub = entry.emitter;
        // A system already on the chain ends it: sub-emitters may list each other in a cycle.
        if (sub == nullptr || std::find(visited.begin(), visited.end(), sub) != visited.end())
            continue;
        float lo, hi;
        RangeOf(sub->GetInitialModule().startLifetime.FindMinMax(), lo, hi);
        const float u = t + hi;
        longest = std::max(longest, std::max(u, LifetimeChain(*sub, u, visited)));
    }
    // visited holds only the path from the root to this system. Because of this removal, a
    // sub-emitter shared by two branches is measured on both, each with its own start time.
    visited.pop_back();
    return longest;
}
} // namespace

float ParticleSystem::GetSubEmitterLifetimeChain(float t) const
{
    dynamic_array<const ParticleSystem*> visited(kMemTempAlloc);
    return LifetimeChain(*this, t, visited);
}
