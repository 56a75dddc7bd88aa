// The frame's side of sub-emission: collecting a system's usable sub-emitters, the per-frame
// records of their emission settings, the estimate that sizes the pending queue, the queue itself
// (grown instead of dropping: collision and death sub-emissions push into it as well as births),
// and the main-thread delivery of the queued entries into the sub-emitter systems.
//
// Threads: collecting, the records, the delivery and the spawn are main-thread work while no
// update job runs; PushPendingSubEmission and AdvanceTime run in the owning system's own job.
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
    const int32_t used = state.pendingSubEmissionCount;
    state.pendingSubEmissionCount = 0;
    if (entries == 0 || used == 0)
        return;
    SubEmissionScratch<ParticleSystem*> systems(entries);
    int32_t birth = 0, collision = 0, death = 0;
    const int32_t total = m_subModule->CollectSubEmitters(systems.get(), nullptr, birth, collision, death);
    for (int32_t i = 0; i < used; ++i)
    {
        const PendingSubEmission& entry = state.pendingSubEmissions[i];
        if (entry.subEmitterIndex >= 0 && entry.subEmitterIndex < total)
            systems.get()[entry.subEmitterIndex]->SpawnSubEmission(entry);
    }
}

void ParticleSystem::SpawnSubEmission(const PendingSubEmission& entry)
{
    if (entry.count <= 0)
        return;
    ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    ParticleSystemParticles& particles = *m_Particles;

    // Along the parent's travel, the up vector leaning from z to y as the travel nears z.
    const float speed = Magnitude(entry.velocity);
    const Vector3f d = speed > 0.00001f ? entry.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float z = std::fabs(d.z);
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * z + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - z);
    Matrix3x3f look;
    if (!LookRotationToMatrix(d, up, look))
        look.SetIdentity();
    look *= state.rotation;
    Matrix4x4f emitter;
    emitter.FromMatrix3x3(look);
    emitter.Get(0, 3) = entry.position.x;
    emitter.Get(1, 3) = entry.position.y;
    emitter.Get(2, 3) = entry.position.z;
    Vector3f velocity = entry.velocity;
    const bool worldSpace = main.moveWithTransform == kParticleSimulationSpaceWorld;
    if (!worldSpace)
    {
        Matrix4x4f local = state.worldToLocal;
        local *= emitter;
        emitter = local;
        velocity = state.worldToLocal.MultiplyVector3(velocity);
    }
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
