// Particle birth: the runs of new particles an emission step starts, the closed-form
// re-creation of a procedural system's particles from its emission history, the two scripted
// emissions, the preparation of a simulation from the start of the cycle, and the pre pass the
// new particles go through for the part of the step they lived.
//
// Threads: BeginEmission, StartParticles, EndEmission, StartProceduralParticles and the pre pass
// run in the system's update job (or on the main thread for a scripted emission) on that
// system's own buffer and modules; Emit, EmitParticle and PrepareSimulateFromStart are main
// thread work after the particle jobs were waited for.
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>

static_assert(offsetof(EmitParams, positionSet) == 120 && offsetof(EmitParams, applyShapeToPosition) == 129,
              "the managed emit record: the particle, then ten one-byte flags");

namespace
{
constexpr uint32_t kStartSpeedSeedOffset = 0x96AA4DE3u;
// The particles a birth step takes through all its steps before the next ones (a chunk's streams
// fit the first-level cache).
constexpr size_t kStartChunk = 256;
// Short-lived arrays up to this size live on the stack.
constexpr size_t kParticleStackScratchBytes = 2000;

inline size_t RoundUpTo4(size_t n)
{
    return (n + 3) & ~size_t(3);
}
inline size_t RoundUpTo32(size_t n)
{
    return (n + 31) & ~size_t(31);
}

// An array of one call: on the stack when it fits in 2000 bytes, else a "TempAlloc" block freed
// when the call returns.
template <typename T>
class ParticleScratch
{
public:
    explicit ParticleScratch(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        m_Data = bytes <= sizeof(m_Stack)
                     ? reinterpret_cast<T*>(m_Stack)
                     : static_cast<T*>(AllocateWithLabel(bytes, kMemTempAlloc, 16, __FILE__, __LINE__));
    }
    ~ParticleScratch()
    {
        if (reinterpret_cast<unsigned char*>(m_Data) != m_Stack)
            FreeWithLabel(m_Data, kMemTempAlloc);
    }
    ParticleScratch(const ParticleScratch&) = delete;
    ParticleScratch& operator=(const ParticleScratch&) = delete;

    T* data() { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    alignas(16) unsigned char m_Stack[kParticleStackScratchBytes];
    T* m_Data;
};

inline __m128 Load4(const ParticleFloatStream& stream, size_t slot)
{
    return _mm_load_ps(stream.data() + slot);
}
inline void Store4(ParticleFloatStream& stream, size_t slot, __m128 value)
{
    _mm_store_ps(stream.data() + slot, value);
}
inline __m128i SeedsPlus(const ParticleSystemParticles& particles, size_t slot, uint32_t offset)
{
    return _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(particles.randomSeed.data() + slot)),
                         _mm_set1_epi32(static_cast<int>(offset)));
}

// The per-particle value of a curve at t: one seeded draw per lane, none for a constant.
inline __m128 EvaluatePerParticle(const MinMaxCurve& curve, __m128 t, const ParticleSystemParticles& particles,
                                  size_t slot, uint32_t offset)
{
    if (curve.GetMode() == kMinMaxConstant)
        return _mm_set1_ps(curve.GetScalar());
    return curve.Evaluate4(t, RandomFirstFloat4(SeedsPlus(particles, slot, offset)));
}

// Removes the particles of [first, size) whose lifetime passed 100 through their death
// sub-emitters, moving the last particle into each freed slot and testing that slot again.
// Returns how many went.
size_t RemoveDeadFrom(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                      ParticleSystemParticles& particles, size_t first)
{
    size_t live = particles.array_size();
    const size_t before = live;
    for (size_t i = first; i < live;)
        if (particles.lifetime[i] > 100.0f)
            KillParticleWithDeathSubEmitters(mainSettings, state, particles, i, live);
        else
            ++i;
    particles.Resize(live);
    return before - live;
}

// The streams a scripted record needs, switched on before it is written.
void SwitchOnStreamsForRecord(ParticleSystemParticles& particles, ParticleSystemState& state,
                              const ParticleSystemParticle& record)
{
    // A NaN fails every equality, so it counts as different from 0 and from the other sizes. A
    // stream already on keeps the live particles' values.
    const Vector3f& w = record.angularVelocity;
    if (w.x * w.x + w.y * w.y + w.z * w.z != 0.0f && !particles.usesAngularVelocity)
        particles.SetUsesAngularVelocity();
    if (record.rotation.x != 0.0f || record.rotation.y != 0.0f || w.x != 0.0f || w.y != 0.0f)
    {
        if (!particles.usesRotation3D)
            particles.SetUsesRotation3D();
        state.scriptRotation3D = true;
    }
    if (!(record.size.x == record.size.y) || !(record.size.x == record.size.z))
    {
        if (!particles.usesSize3D)
            particles.SetUsesSize3D();
        state.scriptSize3D = true;
    }
    const Vector3f& axis = record.axisOfRotation;
    if (axis.x * axis.x + axis.y * axis.y + axis.z * axis.z != 0.0f && !particles.usesAxisOfRotation)
        particles.SetUsesAxisOfRotation();
}
} // namespace

// ---- Runs of new particles

int64_t ParticleSystem::RoomUnderMaximum(size_t live) const
{
    // Signed throughout: a maximum lowered below the live count leaves no room instead of
    // wrapping round to the whole request, and a negative one (a script may store it) none.
    const int64_t maximum = std::max<int32_t>(m_initialModule->maxNumParticles, 0);
    return std::max<int64_t>(maximum - static_cast<int64_t>(live), 0);
}

size_t ParticleSystem::BeginEmission(ParticleSystemParticles& particles, uint32_t& count, size_t& unalignedStart) const
{
    const size_t live = particles.array_size();
    count = static_cast<uint32_t>(std::min<int64_t>(RoomUnderMaximum(live), count));
    unalignedStart = live;
    const size_t aligned = RoundUpTo4(live);
    if (count > 0)
    {
        const size_t size = aligned + count;
        particles.Reserve(RoundUpTo32(size));
        particles.Resize(size);
    }
    return aligned;
}

void ParticleSystem::EndEmission(ParticleSystemParticles& particles, size_t alignedStart, size_t unalignedStart,
                                 uint32_t count)
{
    if (alignedStart != unalignedStart)
    {
        // At most three slots, each filled from the run past them (the run's last ones that are
        // still in the buffer): one pass over the streams.
        const size_t gap = alignedStart - unalignedStart;
        const size_t moved = std::min<size_t>(std::min<size_t>(count, gap), 3);
        const size_t source = alignedStart + count - moved;
        const size_t size = particles.array_size();
        const size_t n = source < size ? std::min(moved, size - source) : 0;
        if (n != 0)
            particles.CopyParticleRange(unalignedStart, source, n);
    }
    particles.Resize(unalignedStart + count);
}

void ParticleSystem::UpdateModulesPre(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                                      ParticleSystemParticles& particles, size_t first, size_t end,
                                      __m128 stepVector, bool ordinaryPass)
{
    if (first == end)
        return;
    // The fixed order of the pass. The initial module runs whether enabled or not.
    const bool rotationModules = m_rotationModule->GetEnabled() || m_rotationBySpeedModule->GetEnabled();
    m_initialModule->Update(mainSettings, state.worldToLocal, state.time / mainSettings.lengthInSec, particles, first,
                            end, stepVector, rotationModules);
    const __m128 direction = _mm_set1_ps(m_initialModule->randomizeRotationDirection);
    if (m_rotationModule->GetEnabled())
        m_rotationModule->Update(mainSettings, state, particles, direction, first, end);
    if (m_velocityModule->GetEnabled())
        m_velocityModule->Update(mainSettings, state, particles, first, end);
    // The field scrolls once per step: the passes over new particles do not move it, so how many
    // are born does not change how fast it scrolls.
    if (m_noiseModule->GetEnabled())
        m_noiseModule->Update(mainSettings, particles, first, end, state.time, stepVector, ordinaryPass);
    if (m_inheritVelocityModule->GetEnabled())
        m_inheritVelocityModule->Update(mainSettings, state, particles, first, end);
    if (m_forceModule->GetEnabled())
        m_forceModule->Update(mainSettings, state, particles, first, end, stepVector);
    if (m_externalForcesModule->GetEnabled())
        m_externalForcesModule->Update(mainSettings, state, particles, first, end, stepVector);
    if (m_clampVelocityModule->GetEnabled())
        m_clampVelocityModule->Update(mainSettings, state, particles, first, end, stepVector);
    if (m_rotationBySpeedModule->GetEnabled())
        m_rotationBySpeedModule->Update(mainSettings, state, particles, direction, first, end);
}

void ParticleSystem::StartParticles(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                                    const EmissionState& emission, bool worldSpace, const Vector3f& emitterVelocity,
                                    const Matrix4x4f& emitter, ParticleSystemParticles& particles,
                                    size_t alignedStart, float step, float systemTime, uint32_t rateCount,
                                    float remainingSteps, uint32_t& count)
{
    const size_t end = particles.array_size();
    if (alignedStart >= end)
        return;
    // Each step runs over a chunk of the run before the next step does, so a chunk's streams stay
    // in the cache between the steps. Every step works group by group in order with its own
    // generator, so the values are those of whole-run steps.
    for (size_t chunk = alignedStart; chunk < end; chunk += kStartChunk)
    {
        const size_t chunkEnd = std::min(chunk + kStartChunk, end);
        m_initialModule->Start(mainSettings, particles, emitter, chunk, chunkEnd, systemTime);
        if (m_shapeModule.GetEnabled())
            m_shapeModule.PlaceParticles(mainSettings, state, particles, emitter, chunk, chunkEnd, true);
        ApplyStartSpeedAndInheritVelocity(mainSettings, particles, chunk, chunkEnd, emitterVelocity, systemTime, true,
                                          worldSpace);
        AgeNewParticles(mainSettings, state, emission, emitterVelocity, particles, alignedStart, chunk, chunkEnd, step,
                        rateCount, remainingSteps);
    }
    if (m_lightsModule->GetEnabled())
        m_lightsModule->AssignLights(particles, alignedStart, end - alignedStart);
    const size_t removed = RemoveDeadFrom(mainSettings, state, particles, alignedStart);
    count = static_cast<uint32_t>(count > removed ? count - removed : 0);
}

void ParticleSystem::AgeNewParticles(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                                     const EmissionState& emission, const Vector3f& emitterVelocity,
                                     ParticleSystemParticles& particles, size_t alignedStart, size_t first,
                                     size_t end, float step, uint32_t rateCount, float remainingSteps)
{
    // Each particle lived part of the step: the k-th of the rate-emitted ones (k + accumulator) x
    // interval of it, a burst particle none.
    const __m128 accumulator = _mm_set1_ps(emission.accumulator);
    const __m128 interval = _mm_set1_ps(emission.interval);
    const __m128 rated = _mm_set1_ps(static_cast<float>(rateCount));
    const __m128 stepLength = _mm_set1_ps(step);
    const __m128 hundred = _mm_set1_ps(100.0f);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 ev[3] = {_mm_set1_ps(emitterVelocity.x), _mm_set1_ps(emitterVelocity.y),
                          _mm_set1_ps(emitterVelocity.z)};
    const __m128 steps = _mm_set1_ps(remainingSteps);
    const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    for (size_t slot = first; slot < end; slot += 4)
    {
        const __m128 k = _mm_add_ps(_mm_set1_ps(static_cast<float>(slot - alignedStart)), lanes);
        const __m128 fraction = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(k, accumulator), interval), zero), one);
        const __m128 p = _mm_and_ps(_mm_cmplt_ps(k, rated), fraction);
        const __m128 age = _mm_mul_ps(p, stepLength);
        UpdateModulesPre(mainSettings, state, particles, slot, slot + 4, age);
        Store4(particles.lifetime, slot,
               _mm_add_ps(Load4(particles.lifetime, slot),
                          _mm_mul_ps(_mm_mul_ps(Load4(particles.inverseStartLifetime, slot), age), hundred)));
        // Back to where the emitter was at the particle's birth, then forward by its own motion.
        const __m128 back = _mm_mul_ps(_mm_add_ps(p, steps), stepLength);
        for (int c = 0; c < 3; ++c)
        {
            const __m128 motion =
                _mm_add_ps(Load4(particles.velocity[c], slot), Load4(particles.animatedVelocity[c], slot));
            Store4(particles.position[c], slot,
                   _mm_add_ps(_mm_sub_ps(Load4(particles.position[c], slot), _mm_mul_ps(ev[c], back)),
                              _mm_mul_ps(age, motion)));
        }
        if (particles.usesAngularVelocity)
            for (int c = particles.usesRotation3D ? 0 : 2; c < 3; ++c)
                Store4(particles.rotation[c], slot,
                       _mm_add_ps(Load4(particles.rotation[c], slot),
                                  _mm_mul_ps(age, Load4(particles.angularVelocity[c], slot))));
        if (m_subModule->GetEnabled())
            EmitBirthSubEmitters(mainSettings, state, particles, slot, slot + 4, age);
    }
}

void ParticleSystem::ApplyStartSpeedAndInheritVelocity(const ParticleSystemMainSettings& mainSettings,
                                                       ParticleSystemParticles& particles, size_t first,
                                                       const Vector3f& emitterVelocity, float systemTime,
                                                       bool applySpeed, bool applyInherit) const
{
    ApplyStartSpeedAndInheritVelocity(mainSettings, particles, first, particles.array_size(), emitterVelocity,
                                      systemTime, applySpeed, applyInherit);
}

void ParticleSystem::ApplyStartSpeedAndInheritVelocity(const ParticleSystemMainSettings& mainSettings,
                                                       ParticleSystemParticles& particles, size_t first, size_t last,
                                                       const Vector3f& emitterVelocity, float systemTime,
                                                       bool applySpeed, bool applyInherit) const
{
    const size_t end = std::min(last, particles.array_size());
    const __m128 t = _mm_set1_ps(systemTime / mainSettings.lengthInSec);
    if (applySpeed)
    {
        const MinMaxCurve& speed = m_initialModule->startSpeed;
        for (size_t slot = first; slot < end; slot += 4)
        {
            const __m128 s = EvaluatePerParticle(speed, t, particles, slot, kStartSpeedSeedOffset);
            for (ParticleFloatStream& velocity : particles.velocity)
                Store4(velocity, slot, _mm_mul_ps(Load4(velocity, slot), s));
        }
    }
    // The inherit-velocity module in its birth mode; the current mode adds in every step only.
    if (!applyInherit || !m_inheritVelocityModule->GetEnabled() ||
        m_inheritVelocityModule->GetMode() != kInheritVelocityInitial)
        return;
    const MinMaxCurve& inherit = m_inheritVelocityModule->GetCurve();
    const MinMaxCurveMode mode = inherit.GetMode();
    const __m128 ev[3] = {_mm_set1_ps(emitterVelocity.x), _mm_set1_ps(emitterVelocity.y),
                          _mm_set1_ps(emitterVelocity.z)};
    if (mode == kMinMaxConstant || mode == kMinMaxTwoConstants)
        for (size_t slot = first; slot < end; slot += 4)
        {
            const __m128 amount = EvaluatePerParticle(inherit, t, particles, slot, kInheritVelocitySeedOffset);
            for (int c = 0; c < 3; ++c)
                Store4(particles.velocity[c], slot,
                       _mm_add_ps(Load4(particles.velocity[c], slot), _mm_mul_ps(ev[c], amount)));
        }
    else if (particles.usesInitialVelocity)
        for (size_t slot = first; slot < end; slot += 4)
            for (int c = 0; c < 3; ++c)
                Store4(particles.initialVelocity[c], slot, ev[c]);
}

// ---- Procedural re-creation

void ParticleSystem::StartProceduralParticles(const ParticleSystemMainSettings& mainSettings,
                                              ParticleSystemState& state, ParticleSystemParticles& particles)
{
    dynamic_array<EmissionBatch>& history = state.pendingEmissionBatches;
    if (history.empty())
        return;
    const bool world = mainSettings.moveWithTransform == kParticleSimulationSpaceWorld;
    Vector3f g = m_initialModule->GetGravity() * m_initialModule->gravityModifier.GetScalar();
    if (!world)
        g = state.worldToLocal.MultiplyVector3(g);
    Matrix4x4f emitter;
    if (world)
        emitter = state.localToWorld;
    else
        emitter.SetIdentity();

    size_t total = 0;
    for (const EmissionBatch& batch : history)
        total += batch.count;
    // A batch's last group is written whole, up to three slots past the total.
    particles.Reserve(RoundUpTo32(total + 3));
    particles.Resize(total);
    const size_t batches = history.size();
    ParticleScratch<size_t> firstSlots(batches + 1);
    size_t written = 0;
    for (size_t b = 0; b < batches; ++b)
    {
        firstSlots[b] = written;
        m_initialModule->StartFromHistory(mainSettings, particles, emitter, state.emitterVelocity, history[b], written);
    }
    firstSlots[batches] = written;
    particles.Resize(written);
    if (m_shapeModule.GetEnabled())
        m_shapeModule.PlaceParticles(mainSettings, state, particles, emitter, 0, true);
    if (m_lightsModule->GetEnabled())
        m_lightsModule->AssignLights(particles, 0, written);

    // Each particle's age and the normalized time of its batch, padded to whole groups.
    const size_t padded = RoundUpTo4(written);
    ParticleScratch<float> ages(padded), times(padded);
    for (size_t b = 0; b < batches; ++b)
    {
        const EmissionBatch& batch = history[b];
        const float t = batch.time / mainSettings.lengthInSec;
        for (size_t i = firstSlots[b]; i < firstSlots[b + 1]; ++i)
        {
            const size_t j = i - firstSlots[b];
            ages[i] = batch.age + (j < batch.rateCount ? (batch.firstOffset + float(j)) * batch.interval : 0.0f);
            times[i] = t;
        }
    }
    for (size_t i = written; i < padded; ++i)
        ages[i] = times[i] = 0.0f;
    // A batch that left no particle leaves the history (the oldest first, as they die).
    size_t kept = 0;
    for (size_t b = 0; b < batches; ++b)
        if (firstSlots[b + 1] != firstSlots[b])
            history[kept++] = history[b];
    history.resize_uninitialized(kept);

    const __m128 gravity[3] = {_mm_set1_ps(g.x), _mm_set1_ps(g.y), _mm_set1_ps(g.z)};
    const __m128 half = _mm_set1_ps(0.5f);
    const MinMaxCurve& speed = m_initialModule->startSpeed;
    for (size_t slot = 0; slot < written; slot += 4)
    {
        const __m128 a = _mm_load_ps(ages.data() + slot);
        const __m128 s = EvaluatePerParticle(speed, _mm_load_ps(times.data() + slot), particles, slot,
                                             kStartSpeedSeedOffset);
        for (int c = 0; c < 3; ++c)
        {
            const __m128 v = _mm_mul_ps(s, Load4(particles.velocity[c], slot));
            const __m128 fall = _mm_mul_ps(_mm_mul_ps(half, a), gravity[c]);
            Store4(particles.position[c], slot,
                   _mm_add_ps(Load4(particles.position[c], slot), _mm_mul_ps(a, _mm_add_ps(fall, v))));
            Store4(particles.velocity[c], slot, _mm_add_ps(v, _mm_mul_ps(a, gravity[c])));
        }
    }
    // The already dead, the lanes of a group from the last to the first; the moved-in particle
    // is tested again.
    size_t count = written;
    for (size_t group = 0; group < count; group += 4)
        for (size_t lane = 4; lane-- > 0;)
        {
            const size_t i = group + lane;
            while (i < count && particles.lifetime[i] > 100.0f)
                KillParticleWithDeathSubEmitters(mainSettings, state, particles, i, count);
        }
    particles.Resize(count);
    if (m_rotationModule->GetEnabled())
        m_rotationModule->IntegrateRotation(state, particles, _mm_set1_ps(m_initialModule->randomizeRotationDirection));
    if (m_velocityModule->GetEnabled())
        m_velocityModule->IntegrateVelocity(mainSettings, state, particles);
    if (m_forceModule->GetEnabled())
        m_forceModule->IntegrateForce(mainSettings, state, particles);
}

// ---- Scripted emission

void ParticleSystem::ClampEmittedParticle(ParticleSystemParticle& record, float& maxSize)
{
    if (record.remainingLifetime > record.startLifetime)
        record.remainingLifetime = record.startLifetime;
    for (float size : {record.size.x, record.size.y, record.size.z})
        if (size > maxSize)
            maxSize = size;
}

namespace
{
// A scripted emission makes an active system play (without emitting by itself when it was not
// playing) and puts it in the live list.
void StartPlayingForScript(ParticleSystem& system, ParticleSystemState& state)
{
    GameObject* owner = system.GetGameObjectPtr();
    if (owner == nullptr || !owner->IsActive())
        return;
    if (state.playState != kParticleStatePlaying)
    {
        state.playState = kParticleStatePlaying;
        state.stopEmitting = true;
    }
    system.AddToManager();
}
} // namespace

void ParticleSystem::Emit(const EmitParams& params, int32_t count)
{
    SyncJobs(true);
    if (count <= 0)
        return;

    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& particles = *m_Particles;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    state.externallyModified = true;
    StartPlayingForScript(*this, state);
    SwitchOnStreamsForRecord(particles, state, params.particle);

    // The count is cut to the room before any copy is made: a script may ask for billions.
    uint32_t n = static_cast<uint32_t>(std::min<int64_t>(RoomUnderMaximum(particles.array_size()), count));
    size_t unalignedStart = 0;
    if (n == 0)
        return;
    // Under a script-raised maximum the room may still be vast: the copies take ((n + 3) / 4)
    // groups of four records, and a block no 32-bit size can hold is refused.
    if ((int64_t(n) + 3) / 4 * 4 * int64_t(sizeof(ParticleSystemParticle)) > INT32_MAX)
    {
        ErrorString(Format("ParticleSystem.Emit: %u particles are too many to emit at once", n).c_str());
        return;
    }
    Matrix4x4f emitter;
    if (main.moveWithTransform == kParticleSimulationSpaceLocal)
        emitter.SetIdentity();
    else
        emitter = state.emitterToSimulation;
    ParticleScratch<ParticleSystemParticle> records(RoundUpTo4(n));
    for (uint32_t i = 0; i < n; ++i)
    {
        records[i] = params.particle;
        records[i].initialVelocity = state.emitterVelocity;
    }
    m_initialModule->StartScripted(main, particles, emitter, params, records.data(), n);
    for (uint32_t i = 0; i < n; ++i)
        ClampEmittedParticle(records[i], state.scriptMaxSize);

    const size_t aligned = BeginEmission(particles, n, unalignedStart);
    particles.CopyFromScriptParticles(records.data(), n, aligned);
    if (m_shapeModule.GetEnabled() && (!params.positionSet || params.applyShapeToPosition))
    {
        // Held for this emission only (a frame's update holds its own).
        const bool held = m_shapeModule.HoldsMeshData();
        m_shapeModule.AcquireMeshData(state.worldToLocal);
        m_shapeModule.PlaceParticles(main, state, particles, emitter, aligned, !params.axisOfRotationSet);
        if (!held)
            m_shapeModule.ReleaseMeshData();
    }
    if (m_lightsModule->GetEnabled())
        m_lightsModule->AssignLights(particles, aligned, n);
    ApplyStartSpeedAndInheritVelocity(main, particles, aligned, state.emitterVelocity, state.time,
                                      !params.velocitySet, main.moveWithTransform == kParticleSimulationSpaceWorld);
    EndEmission(particles, aligned, unalignedStart, n);
    // No update will measure a system that is not playing.
    if (state.playState != kParticleStatePlaying)
        UpdateBounds(particles, state);
}

void ParticleSystem::EmitParticle(const ParticleSystemParticle& record)
{
    SyncJobs(true);
    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& particles = *m_Particles;
    state.externallyModified = true;
    ParticleSystemParticle particle = record;
    ClampEmittedParticle(particle, state.scriptMaxSize);
    if (!(particle.remainingLifetime > 0.0f))
        return;
    StartPlayingForScript(*this, state);
    SwitchOnStreamsForRecord(particles, state, particle);
    particle.initialVelocity = state.emitterVelocity;
    uint32_t n = 1;
    size_t unalignedStart = 0;
    const size_t aligned = BeginEmission(particles, n, unalignedStart);
    if (n != 0)
        particles.CopyFromScriptParticles(&particle, 1, aligned);
    EndEmission(particles, aligned, unalignedStart, n);
    if (state.playState != kParticleStatePlaying)
        UpdateBounds(particles, state);
}

// ---- Simulation from the start of the cycle

bool ParticleSystem::PrepareSimulateFromStart(float t, float& length)
{
    const ParticleSystemMainSettings& main = *m_MainSettings;
    ParticleSystemState& state = *m_State;
    const TimeManager* time = GetTimeManager();
    const float h = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    alignas(16) float lifetimes[4];
    _mm_store_ps(lifetimes, m_initialModule->startLifetime.FindMinMax());
    const float L = lifetimes[1];
    const float D = main.lengthInSec;
    if (!main.looping && t > D + L)
        return false;
    // Sub-emitted particles outlive a parent born at the start by the chain's lifetimes.
    const float S = m_subModule->GetEnabled() ? GetSubEmitterLifetimeChain(L) : 0.0f;
    const float span = std::max(L, S);
    const float f = std::fmod(t, h);
    length = span + f;
    float start = t - span - f;
    if (!main.prewarm)
    {
        start = std::max(start, 0.0f);
        length = std::min(t, span + f);
    }
    length /= std::max(main.speed, 0.001f);

    const float before = start;
    float sign = 1.0f;
    if (start < 0.0f)
    {
        sign = -1.0f;
        start += std::ceil(-start / D) * D;
    }
    // The replay runs to |start before the move| + start, so [start, 2 start] when start >= 0.
    const float end = std::fabs(before) + start;
    state.time = std::fmod(start, D);

    EmissionState emission;
    emission.Reset(static_cast<uint32_t>(main.randomSeed));
    if (!(start + h > start) || !(end + h > end))
    {
        ReportLogMessage("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely "
                         "a too large value.",
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    if (m_emissionModule.GetEnabled())
    {
        const Vector3f still(0.0f, 0.0f, 0.0f);
        const MinMaxCurve& byDistance = m_emissionModule.GetRateOverDistance();
        // A distance rate of 0 leaves the state alone: its call is skipped, not its effect.
        const bool distance = byDistance.GetScalar() != 0.0f;
        uint32_t rateCount = 0;
        // A step's end is the next step's start (the same sum at + h), so each cycle time is
        // wrapped once.
        float from = std::fmod(static_cast<float>(start), D);
        for (double at = start; double(end) > at + 0.0001; at += h)
        {
            const float to = std::fmod(static_cast<float>(at + h), D);
            if (distance)
                EmissionModule::EmitOverDistance(emission, byDistance, still, from, h, D);
            EmissionModule::EmitOverTime(emission, rateCount, m_emissionModule, from, to, D);
            from = to;
        }
    }
    state.emission.accumulator = (sign > 0.0f ? emission.accumulator : 1.0f - emission.accumulator) + 0.0001f;
    return true;
}
