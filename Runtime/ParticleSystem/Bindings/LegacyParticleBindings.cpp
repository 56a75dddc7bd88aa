// The script calls of ParticleEmitter: thin calls on the emitter; the clamping setters store 0
// for a negative value. Particles cross as the managed 60-byte struct, converted both ways.
#include "Runtime/ParticleSystem/Bindings/LegacyParticleBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticlesModule.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"

#include <algorithm>
#include <new>

namespace
{
// The managed classes the calls make: built on first use, again at every scripting domain start,
// freed at every domain teardown (memory label "ScriptManager").
struct LegacyParticleScriptClasses
{
    ScriptingClassHandle particle = nullptr;
};
LegacyParticleScriptClasses* s_ScriptClasses = nullptr;

void FreeLegacyParticleScriptClasses()
{
    if (s_ScriptClasses == nullptr)
        return;
    s_ScriptClasses->~LegacyParticleScriptClasses();
    NIMBO_FREE(kMemScriptManager, s_ScriptClasses);
    s_ScriptClasses = nullptr;
}

void BuildLegacyParticleScriptClasses()
{
    void* memory = NIMBO_MALLOC_ALIGNED(kMemScriptManager, sizeof(LegacyParticleScriptClasses), 16);
    if (memory == nullptr)
        return;
    auto* table = new (memory) LegacyParticleScriptClasses();
    table->particle = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "Particle");
    FreeLegacyParticleScriptClasses();
    s_ScriptClasses = table;
}

ScriptingClassHandle ParticleClass()
{
    if (s_ScriptClasses == nullptr)
    {
        BuildLegacyParticleScriptClasses();
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&BuildLegacyParticleScriptClasses))
            RegisterScriptingDomainCallbacks(&BuildLegacyParticleScriptClasses, &FreeLegacyParticleScriptClasses);
    }
    if (s_ScriptClasses == nullptr || s_ScriptClasses->particle == nullptr)
        RaiseEngineException("The Particle class is not available");
    return s_ScriptClasses->particle;
}

uint8_t ColorChannelByte(float value)
{
    const float clamped = value != value ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace

namespace ParticleEmitterBindings
{
#define EMITTER_FLOAT(name, Getter, Setter)                                                                   \
    float get_##name(ScriptingObjectPtr self) { return ScriptingSelf<ParticleEmitter>(self).Getter(); }      \
    void set_##name(ScriptingObjectPtr self, float value) { ScriptingSelf<ParticleEmitter>(self).Setter(value); }
#define EMITTER_BOOL(name, Getter, Setter)                                                                    \
    uint8_t get_##name(ScriptingObjectPtr self) { return ScriptingSelf<ParticleEmitter>(self).Getter() ? 1 : 0; } \
    void set_##name(ScriptingObjectPtr self, uint8_t value)                                                   \
    {                                                                                                        \
        ScriptingSelf<ParticleEmitter>(self).Setter(value != 0);                                             \
    }
#define EMITTER_VECTOR(name, Getter, Setter)                                                                  \
    void INTERNAL_get_##name(ScriptingObjectPtr self, Vector3f* value)                                       \
    {                                                                                                        \
        *value = ScriptingSelf<ParticleEmitter>(self).Getter();                                              \
    }                                                                                                        \
    void INTERNAL_set_##name(ScriptingObjectPtr self, const Vector3f* value)                                 \
    {                                                                                                        \
        ScriptingSelf<ParticleEmitter>(self).Setter(*value);                                                 \
    }

EMITTER_BOOL(emit, GetEmit, SetEmit)
EMITTER_BOOL(enabled, GetEnabled, SetEnabled)
EMITTER_FLOAT(minSize, GetMinSize, SetMinSize)
EMITTER_FLOAT(maxSize, GetMaxSize, SetMaxSize)
EMITTER_FLOAT(minEnergy, GetMinEnergy, SetMinEnergy)
EMITTER_FLOAT(maxEnergy, GetMaxEnergy, SetMaxEnergy)
EMITTER_FLOAT(minEmission, GetMinEmission, SetMinEmission)
EMITTER_FLOAT(maxEmission, GetMaxEmission, SetMaxEmission)
EMITTER_FLOAT(emitterVelocityScale, GetEmitterVelocityScale, SetEmitterVelocityScale)
EMITTER_VECTOR(worldVelocity, GetWorldVelocity, SetWorldVelocity)
EMITTER_VECTOR(localVelocity, GetLocalVelocity, SetLocalVelocity)
EMITTER_VECTOR(rndVelocity, GetRndVelocity, SetRndVelocity)
EMITTER_BOOL(useWorldSpace, GetUseWorldSpace, SetUseWorldSpace)
EMITTER_BOOL(rndRotation, GetRndRotation, SetRndRotation)
EMITTER_FLOAT(angularVelocity, GetAngularVelocity, SetAngularVelocity)
EMITTER_FLOAT(rndAngularVelocity, GetRndAngularVelocity, SetRndAngularVelocity)

#undef EMITTER_FLOAT
#undef EMITTER_BOOL
#undef EMITTER_VECTOR

int32_t get_particleCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleEmitter>(self).GetParticleCount();
}
ScriptingArrayPtr get_particles(ScriptingObjectPtr self)
{
    ParticleEmitter& emitter = ScriptingSelf<ParticleEmitter>(self);
    const int count = emitter.GetParticleCount();
    ScriptingArrayPtr array = ScriptingArrayNew(ParticleClass(), sizeof(ScriptParticle), size_t(count));
    if (count > 0)
        emitter.ReadParticles(
            static_cast<ScriptParticle*>(ScriptingArrayElementAddress(array, 0, sizeof(ScriptParticle))), 0, count);
    return array;
}
void set_particles(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    ParticleEmitter& emitter = ScriptingSelf<ParticleEmitter>(self);
    const size_t length = value != nullptr ? GetScriptingArrayLength(value) : 0;
    const int count = int(std::min<size_t>(length, size_t(INT32_MAX)));
    const auto* source = count > 0
                             ? static_cast<const ScriptParticle*>(ScriptingArrayElementAddress(value, 0, sizeof(ScriptParticle)))
                             : nullptr;
    emitter.SetParticles(source, count);
}
void INTERNAL_CALL_ClearParticles(ScriptingObjectPtr self)
{
    ScriptingSelf<ParticleEmitter>(self).ClearParticles();
}
void Emit2(ScriptingObjectPtr self, int32_t count)
{
    ParticleEmitter& emitter = ScriptingSelf<ParticleEmitter>(self);
    emitter.ResetEmitterPosition();
    emitter.Emit(unsigned(std::max(count, 0)), 0.0f);
}
// position, velocity, size, energy, colour r g b a, rotation, angular velocity.
void Emit3(ScriptingObjectPtr self, const float* block)
{
    ParticleEmitter& emitter = ScriptingSelf<ParticleEmitter>(self);
    const uint8_t color[4] = {ColorChannelByte(block[8]), ColorChannelByte(block[9]), ColorChannelByte(block[10]),
                              ColorChannelByte(block[11])};
    emitter.EmitParticle(Vector3f(block[0], block[1], block[2]), Vector3f(block[3], block[4], block[5]), block[6],
                         block[7], color, block[12], block[13]);
}
void Simulate(ScriptingObjectPtr self, float deltaTime)
{
    ScriptingSelf<ParticleEmitter>(self).Update(deltaTime);
}
} // namespace ParticleEmitterBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    ParticleEmitter,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ParticleEmitter", ParticleEmitterBindings, get_emit, set_emit, get_minSize,
                                 set_minSize, get_maxSize, set_maxSize, get_minEnergy, set_minEnergy, get_maxEnergy,
                                 set_maxEnergy, get_minEmission, set_minEmission, get_maxEmission, set_maxEmission,
                                 get_emitterVelocityScale, set_emitterVelocityScale, INTERNAL_get_worldVelocity,
                                 INTERNAL_set_worldVelocity, INTERNAL_get_localVelocity, INTERNAL_set_localVelocity,
                                 INTERNAL_get_rndVelocity, INTERNAL_set_rndVelocity, get_useWorldSpace,
                                 set_useWorldSpace, get_rndRotation, set_rndRotation, get_angularVelocity,
                                 set_angularVelocity, get_rndAngularVelocity, set_rndAngularVelocity, get_particles,
                                 set_particles, get_particleCount, INTERNAL_CALL_ClearParticles, Emit2, Emit3,
                                 Simulate, get_enabled, set_enabled))

void RegisterICalls_ParticlesLegacy()
{
    RegisterParticleEmitterInternalCalls();
}
