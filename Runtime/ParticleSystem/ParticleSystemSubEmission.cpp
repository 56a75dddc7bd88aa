// The frame's side of sub-emission: collecting a system's usable sub-emitters, the per-frame
// records of their emission settings, the estimate that sizes the pending queue, the queue itself
// (grown instead of dropping: collision and death sub-emissions push into it as well as births),
// what a parent particle queues at its birth steps, collisions and death, and the main-thread
// delivery of the queued entries into the sub-emitter systems.
//
// Threads: collecting, the records, the delivery and the spawn are main-thread work while no
// update job runs; the queueing and AdvanceTime run in the owning system's own job (or in a spawn
// into it on the main thread).
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace
{
// Short-lived arrays up to this size live on the stack.
constexpr size_t kSubEmissionStackBytes = 2000;
// Entries whose frames a delivery makes before spawning them.
constexpr int32_t kSubEmissionFrameBlock = 32;
// The queue's first block when nothing sized it.
constexpr int32_t kPendingSubEmissionFirstCapacity = 16;
// The estimate's walk stops once the counted births times the sub-emitters pass this.
constexpr int64_t kEstimateBirthLimit = 1023;
// Steps the estimate walks at most (a huge delta over a tiny step is outside data too).
constexpr int32_t kEstimateStepLimit = 10000;

// An array of one call: on the stack when it fits, else a "TempAlloc" block freed on return.
template <typename T>
class SubEmissionScratch
{
public:
    explicit SubEmissionScratch(size_t count)
    {
        if (count * sizeof(T) <= sizeof(m_Stack))
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
            m_Data = m_Block = static_cast<T*>(NIMBO_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(T), alignof(T)));
    }
    ~SubEmissionScratch()
    {
        if (m_Block != nullptr)
            NIMBO_FREE(kMemTempAlloc, m_Block);
    }
    SubEmissionScratch(const SubEmissionScratch&) = delete;
    SubEmissionScratch& operator=(const SubEmissionScratch&) = delete;
    T* get() const { return m_Data; }

private:
    alignas(16) unsigned char m_Stack[kSubEmissionStackBytes];
    T* m_Data = nullptr;
    T* m_Block = nullptr;
};

const TimeManager* SubEmissionClock()
{
    return GetTimeManager();
}
} // namespace

// ---- The module's list

int32_t SubModule::CollectSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t& birthCount,
                                      int32_t& collisionCount, int32_t& deathCount) const
{
    birthCount = collisionCount = deathCount = 0;
    if (!GetEnabled())
        return 0;
    SubEmissionScratch<SubEmitterData> kept(subEmitters.size());
    size_t keptCount = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* system = entry.emitter;
        if (system == nullptr || entry.type < kSubEmitterBirth || entry.type > kSubEmitterDeath)
            continue;
        GameObject* owner = system->GetGameObjectPtr();
        if (owner != nullptr && owner->IsActive())
            kept.get()[keptCount++] = entry;
    }
    SubEmitterData* const first = kept.get();
    std::sort(first, first + keptCount, [](const SubEmitterData& a, const SubEmitterData& b) {
        if (a.type != b.type)
            return a.type < b.type;
        return a.emitter.GetInstanceID() < b.emitter.GetInstanceID();
    });
    int32_t total = 0;
    for (size_t i = 0; i < keptCount; ++i)
    {
        const SubEmitterData& entry = first[i];
        if (i > 0 && first[i - 1].emitter == entry.emitter && first[i - 1].type == entry.type)
            continue;
        systems[total] = entry.emitter;
        if (properties != nullptr)
            properties[total] = entry.properties;
        ++total;
        ++(entry.type == kSubEmitterBirth ? birthCount : entry.type == kSubEmitterCollision ? collisionCount : deathCount);
    }
    return total;
}

// ---- The queue

void PushPendingSubEmission(ParticleSystemState& state, const PendingSubEmission& entry)
{
    if (entry.count == 0 || state.pendingSubEmissionCount >= kPendingSubEmissionLimit)
        return;
    if (state.pendingSubEmissionCount == state.pendingSubEmissionCapacity)
    {
        const int32_t capacity =
            std::min(std::max(state.pendingSubEmissionCapacity * 2, kPendingSubEmissionFirstCapacity),
                     kPendingSubEmissionLimit);
        auto* grown = static_cast<PendingSubEmission*>(
            NIMBO_MALLOC_ALIGNED(kMemTempAlloc, size_t(capacity) * sizeof(PendingSubEmission), 16));
        if (grown == nullptr)
            return;
        if (state.pendingSubEmissions != nullptr)
        {
            std::memcpy(static_cast<void*>(grown), state.pendingSubEmissions,
                        size_t(state.pendingSubEmissionCount) * sizeof(PendingSubEmission));
            NIMBO_FREE(kMemTempAlloc, state.pendingSubEmissions);
        }
        state.pendingSubEmissions = grown;
        state.pendingSubEmissionCapacity = capacity;
    }
    state.pendingSubEmissions[state.pendingSubEmissionCount++] = entry;
}

// ---- The parent's particles

namespace
{
// A queued count is an int32: rates and bursts a script set huge stop at its largest value (the
// spawn limits it to the room under the sub-system's maximum anyway).
int32_t QueuedCount(uint64_t n)
{
    return static_cast<int32_t>(std::min<uint64_t>(n, uint64_t(INT32_MAX)));
}

// The random state every sub-emission of a step starts from: the parent's emission words.
EmissionState SubEmissionState(const ParticleSystemState& state, float accumulator)
{
    EmissionState emission;
    emission.Reset(state.emission.random.x);
    emission.accumulator = accumulator;
    return emission;
}
} // namespace

void EmitSubEmitterParticle(EmissionState& emission, const SubEmitterParameters& record,
                            const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                            const ParticleSystemParticles& particles, SubEmitterKind kind, int32_t index,
                            size_t i, float time, float deltaTime, float duration)
{
    PendingSubEmission entry;
    Vector3f p(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
    Vector3f v(particles.velocity[0][i] + particles.animatedVelocity[0][i],
               particles.velocity[1][i] + particles.animatedVelocity[1][i],
               particles.velocity[2][i] + particles.animatedVelocity[2][i]);
    if (mainSettings.moveWithTransform != kParticleSimulationSpaceWorld)
    {
        p = state.localToWorld.MultiplyPoint3(p);
        v = state.localToWorld.MultiplyVector3(v);
    }
    entry.position = p;
    entry.velocity = v;
    entry.subEmitterIndex = index;
    if (kind != kSubEmitterBirth)
        entry.subEmitterIndex += state.subEmitterBirthCount;
    if (kind == kSubEmitterDeath)
        entry.subEmitterIndex += state.subEmitterCollisionCount;
    const int32_t properties = record.properties;
    if ((properties & 1) != 0)
        entry.color = particles.color[i];
    if ((properties & 2) != 0)
        entry.size = particles.usesSize3D
                         ? Vector3f(particles.size[0][i], particles.size[1][i], particles.size[2][i])
                         : Vector3f(particles.size[0][i], particles.size[0][i], particles.size[0][i]);
    if ((properties & 4) != 0)
    {
        const float z = particles.rotation[2][i];
        entry.rotation = particles.usesRotation3D
                             ? Vector3f(particles.rotation[0][i], particles.rotation[1][i], z)
                             : Vector3f(z, z, z);
        if (particles.usesAxisOfRotation)
            entry.axisOfRotation = Vector3f(particles.axisOfRotation[0][i], particles.axisOfRotation[1][i],
                                            particles.axisOfRotation[2][i]);
    }
    if (kind == kSubEmitterBirth)
    {
        const float t0 = std::max(time - deltaTime, 0.0f);
        uint32_t rateCount = 0;
        const uint32_t distance = EmissionModule::EmitOverDistance(
            emission, record.emission.GetRateOverDistance(), v, time, deltaTime, duration);
        const uint32_t overTime =
            EmissionModule::EmitOverTime(emission, rateCount, record.emission, t0, time, duration);
        entry.count = QueuedCount(uint64_t(distance) + overTime);
        entry.rateCount = QueuedCount(uint64_t(distance) + rateCount);
    }
    else
    {
        if (record.emission.burstCount <= 0)
            return;
        entry.count = QueuedCount(EmissionModule::DrawBurstCount(emission, record.emission.burstMinCount[0],
                                                                 record.emission.burstMaxCount[0]));
    }
    entry.emission = emission;
    entry.deltaTime = deltaTime;
    entry.time = time;
    PushPendingSubEmission(state, entry);
}

void EmitBirthSubEmitters(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                          ParticleSystemParticles& particles, size_t first, size_t end, __m128 stepVector)
{
    const int32_t births = state.subEmitterBirthCount;
    end = std::min(end, particles.array_size());
    if (first >= end || births <= 0 || state.subEmitterParameters == nullptr)
        return;
    alignas(16) float steps[4];
    _mm_store_ps(steps, stepVector);
    const float* const lifetime = particles.lifetime.data();
    const float* const inverse = particles.inverseStartLifetime.data();
    for (int32_t k = 0; k < births; ++k)
    {
        const SubEmitterParameters& record = state.subEmitterParameters[k];
        const float delay = record.startDelay, duration = record.duration;
        // Only the first two have a stream; the others start each step from the age.
        float* const carried =
            k < std::min(particles.numEmitAccumulators, 2) ? particles.emitAccumulator[k].data() : nullptr;
        const float rates =
            record.emission.GetRateOverTime().GetScalar() + record.emission.GetRateOverDistance().GetScalar();
        for (size_t i = first; i < end; ++i)
        {
            // A particle of no finite lifetime has no age on the line.
            if (!(inverse[i] > 0.0f))
                continue;
            const float t = lifetime[i] * 0.01f / inverse[i] - delay;
            if (!(t >= 0.0f && t < duration))
                continue;
            float accumulator;
            if (carried != nullptr)
                accumulator = carried[i];
            else
            {
                const float amount = t * rates;
                accumulator = amount - std::floor(amount);
            }
            EmissionState emission = SubEmissionState(state, accumulator);
            EmitSubEmitterParticle(emission, record, mainSettings, state, particles, kSubEmitterBirth, k, i,
                                   t, steps[(i - first) & 3], duration);
            if (carried != nullptr)
                carried[i] = emission.accumulator;
        }
    }
}

void EmitCollisionSubEmitters(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                              const ParticleSystemParticles& particles, size_t i)
{
    const int32_t collisions = state.subEmitterCollisionCount;
    if (collisions <= 0 || state.subEmitterParameters == nullptr)
        return;
    const SubEmitterParameters* const records = state.subEmitterParameters + state.subEmitterBirthCount;
    for (int32_t k = 0; k < collisions; ++k)
    {
        EmissionState emission = SubEmissionState(state, 0.0f);
        EmitSubEmitterParticle(emission, records[k], mainSettings, state, particles, kSubEmitterCollision, k,
                               i, 0.0001f, 0.0001f, 0.0f);
    }
}

void EmitDeathSubEmitters(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                          const ParticleSystemParticles& particles, size_t i)
{
    const int32_t deaths = state.subEmitterDeathCount;
    if (deaths <= 0 || state.subEmitterParameters == nullptr)
        return;
    const SubEmitterParameters* const records =
        state.subEmitterParameters + state.subEmitterBirthCount + state.subEmitterCollisionCount;
    for (int32_t k = 0; k < deaths; ++k)
    {
        EmissionState emission = SubEmissionState(state, 0.0f);
        EmitSubEmitterParticle(emission, records[k], mainSettings, state, particles, kSubEmitterDeath, k, i,
                               0.0001f, 0.0001f, 0.0f);
    }
}

void KillParticleWithDeathSubEmitters(const ParticleSystemMainSettings& mainSettings,
                                      ParticleSystemState& state, ParticleSystemParticles& particles,
                                      size_t i, size_t& liveCount)
{
    EmitDeathSubEmitters(mainSettings, state, particles, i);
    --liveCount;
    if (i != liveCount)
        particles.CopyParticle(i, liveCount);
}

void ParticleSystemState::AdvanceTime(float s)
{
    time += s;
    for (int32_t i = 0; i < pendingSubEmissionCount; ++i)
        pendingSubEmissions[i].age += s;
}

// ---- The frame's records

int32_t ParticleSystem::PrepareSubEmitters()
{
    ParticleSystemState& state = *m_State;
    const SubModule& module = *m_subModule;
    const size_t entries = module.subEmitters.size();
    if (entries == 0)
        return 0;
    SubEmissionScratch<ParticleSystem*> systems(entries);
    SubEmissionScratch<int32_t> properties(entries);
    int32_t birth = 0, collision = 0, death = 0;
    const int32_t total = module.CollectSubEmitters(systems.get(), properties.get(), birth, collision, death);
    state.subEmitterBirthCount = birth;
    state.subEmitterCollisionCount = collision;
    state.subEmitterDeathCount = death;
    state.subEmitterCount = total;
    if (total == 0)
        return 0;
    auto* records = static_cast<SubEmitterParameters*>(
        NIMBO_MALLOC_ALIGNED(kMemTempAlloc, size_t(total) * sizeof(SubEmitterParameters), 16));
    for (int32_t i = 0; i < total; ++i)
        new (&records[i]) SubEmitterParameters();
    state.subEmitterParameters = records;
    for (int32_t i = 0; i < total; ++i)
    {
        ParticleSystem& sub = *systems.get()[i];
        SubEmitterParameters& record = records[i];
        if (i < birth)
        {
            const ParticleSystemMainSettings& main = sub.GetMainSettings();
            ParticleSeedGenerator random;
            random.Seed(static_cast<uint32_t>(main.randomSeed));
            record.startDelay = main.startDelay.Evaluate(0.0f, random.NextFloat());
            record.duration = main.looping ? FLT_MAX : main.lengthInSec;
            record.startLifetime = sub.GetInitialModule().startLifetime.GetScalar();
        }
        EmissionModule::CopyForSubEmitter(record, sub, properties.get()[i]);
    }
    return birth;
}

int32_t ParticleSystem::EstimateBirthRecordCount(float dt, bool fixedTimeStep, int32_t birthCount) const
{
    const ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    const TimeManager* clock = SubEmissionClock();
    const float fixedDelta = clock != nullptr ? clock->GetFixedDeltaTime() : 0.02f;
    const float maximumDelta = clock != nullptr ? clock->GetMaximumParticleDeltaTime() : 0.03f;
    const float step = ParticleStepLength(dt, fixedTimeStep, fixedDelta, maximumDelta);
    const float scaledStep = main.speed * step;
    if (!(scaledStep >= 0.0001f) || birthCount <= 0)
        return 0;
    // A copy of the emission state: the system's own is left as it is.
    EmissionState emission;
    emission.Reset(static_cast<uint32_t>(main.randomSeed));
    int64_t total = 0;
    int64_t alive = static_cast<int64_t>(m_Particles->array_size());
    if (m_emissionModule.GetEnabled() && scaledStep <= dt)
    {
        const float length = CycleLength();
        float time = state.time;
        float remaining = dt * main.speed;
        for (int32_t steps = 0; steps < kEstimateStepLimit && remaining >= scaledStep; ++steps)
        {
            const float before = time;
            time = main.looping ? std::fmod(time + scaledStep, length) : std::min(time + scaledStep, length);
            uint32_t rateCount = 0;
            const uint32_t count =
                EmissionModule::EmitOverDistance(emission, m_emissionModule.GetRateOverDistance(),
                                                 state.emitterVelocity, time, scaledStep, length) +
                EmissionModule::EmitOverTime(emission, rateCount, m_emissionModule, before, time, length);
            alive += count;
            total += alive;
            remaining -= scaledStep;
            if (total * birthCount > kEstimateBirthLimit)
                break;
        }
    }
    const int64_t estimate = int64_t(birthCount) * (total + alive + 5);
    return static_cast<int32_t>(std::min<int64_t>(estimate, kPendingSubEmissionLimit));
}

// ---- Delivery

void ParticleSystem::DeliverSubEmissions(bool)
{
    ParticleSystemState& state = *m_State;
    const size_t entries = m_subModule->subEmitters.size();
    // The queue is taken out of the state before anything is spawned: a system that is its own
    // sub-emitter (or a sub-emitter whose end of the update is still to come) pushes into a
    // queue again while it spawns, which would overwrite and regrow the entries being read. What
    // a spawn into this system queues goes with the frame's records: one generation a frame.
    PendingSubEmission* const queue = state.pendingSubEmissions;
    const int32_t used = state.pendingSubEmissionCount;
    state.pendingSubEmissions = nullptr;
    state.pendingSubEmissionCount = state.pendingSubEmissionCapacity = 0;
    if (entries != 0 && used != 0)
    {
        SubEmissionScratch<ParticleSystem*> systems(entries);
        int32_t birth = 0, collision = 0, death = 0;
        const int32_t total =
            m_subModule->CollectSubEmitters(systems.get(), nullptr, birth, collision, death);
        Matrix4x4f emitters[kSubEmissionFrameBlock];
        Vector3f velocities[kSubEmissionFrameBlock];
        for (int32_t i = 0; i < used;)
        {
            const int32_t index = queue[i].subEmitterIndex;
            if (index < 0 || index >= total)
            {
                ++i;
                continue;
            }
            // A block of entries for one system makes its frames first: each look rotation is a
            // chain of roots and divisions that overlaps the next one's instead of waiting for a
            // whole spawn. Nothing a spawn changes is read by a frame.
            int32_t end = i + 1;
            while (end < used && end - i < kSubEmissionFrameBlock && queue[end].subEmitterIndex == index)
                ++end;
            ParticleSystem& system = *systems.get()[index];
            for (int32_t k = i; k < end; ++k)
                if (queue[k].count > 0)
                    system.MakeSubEmissionFrame(queue[k], emitters[k - i], velocities[k - i]);
            for (int32_t k = i; k < end; ++k)
                if (queue[k].count > 0)
                    system.SpawnSubEmission(queue[k], emitters[k - i], velocities[k - i]);
            i = end;
        }
    }
    if (queue != nullptr)
        NIMBO_FREE(kMemTempAlloc, queue);
}

void ParticleSystem::SpawnSubEmission(const PendingSubEmission& entry)
{
    if (entry.count <= 0)
        return;
    Matrix4x4f emitter;
    Vector3f velocity;
    MakeSubEmissionFrame(entry, emitter, velocity);
    SpawnSubEmission(entry, emitter, velocity);
}

void ParticleSystem::MakeSubEmissionFrame(const PendingSubEmission& entry, Matrix4x4f& emitter,
                                          Vector3f& velocity) const
{
    const ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    // Along the parent's travel, the up vector leaning from z to y as the travel nears z.
    const float speed = Magnitude(entry.velocity);
    const Vector3f d = speed > 0.00001f ? entry.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float z = std::fabs(d.z);
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * z + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - z);
    Matrix3x3f look;
    if (!LookRotationToMatrix(d, up, look))
        look.SetIdentity();
    look *= state.rotation;
    emitter.FromMatrix3x3(look);
    emitter.Get(0, 3) = entry.position.x;
    emitter.Get(1, 3) = entry.position.y;
    emitter.Get(2, 3) = entry.position.z;
    velocity = entry.velocity;
    if (main.moveWithTransform != kParticleSimulationSpaceWorld)
    {
        Matrix4x4f local = state.worldToLocal;
        local *= emitter;
        emitter = local;
        velocity = state.worldToLocal.MultiplyVector3(velocity);
    }
}

void ParticleSystem::SpawnSubEmission(const PendingSubEmission& entry, const Matrix4x4f& emitter,
                                      const Vector3f& velocity)
{
    if (entry.count <= 0)
        return;
    ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    ParticleSystemParticles& particles = *m_Particles;
    const bool worldSpace = main.moveWithTransform == kParticleSimulationSpaceWorld;
    const float emissionTime = main.looping ? std::fmod(entry.time, CycleLength()) : entry.time;

    InitialModule& initial = *m_initialModule;
    initial.SetEmitOverrides(ColorRGBA32::FromUInt32(entry.color), entry.size, entry.rotation, entry.axisOfRotation);
    uint32_t count = static_cast<uint32_t>(entry.count);
    size_t unalignedStart = 0;
    if (particles.array_size() == 0)
        UpdateParticleStreams();
    const size_t aligned = BeginEmission(particles, count, unalignedStart);
    if (count > 0)
        StartParticles(main, state, entry.emission, worldSpace, velocity, emitter, particles, aligned, entry.deltaTime,
                       emissionTime, static_cast<uint32_t>(std::max(entry.rateCount, 0)), 0.0f, count);
    initial.ResetEmitOverrides();

    if (aligned == 0)
    {
        GameObject* owner = GetGameObjectPtr();
        if (owner != nullptr && owner->IsActive() && state.playState != kParticleStatePlaying)
        {
            state.playState = kParticleStatePlaying;
            state.stopEmitting = true;
            AddToManager();
        }
        state.stopEmitting = true;
        state.stopTime = GetActiveTime();
    }

    // An entry queued whole fixed steps ago catches up by those steps.
    const TimeManager* clock = SubEmissionClock();
    const float s = clock != nullptr ? clock->GetFixedDeltaTime() : 0.0f;
    float age = entry.age;
    if (count > 0 && s > 0.0001f && s <= age)
    {
        const __m128 stepVector = _mm_set1_ps(s);
        int32_t alive = static_cast<int32_t>(count);
        while (age >= s && alive > 0)
        {
            age -= s;
            UpdateModulesPre(main, state, particles, aligned, particles.array_size(), stepVector);
            Integrate(main, state, particles, aligned, stepVector, &alive);
            UpdateModulesPost(main, state, particles, aligned, stepVector);
        }
        count = static_cast<uint32_t>(alive);
    }
    EndEmission(particles, aligned, unalignedStart, count);
}
