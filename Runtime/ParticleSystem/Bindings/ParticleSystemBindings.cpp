// The script calls of ParticleSystem that the players' scripts use so far: each a thin call on the
// component's operations after the particle jobs were waited for. A managed object whose native
// component is gone raises the null-reference exception (a module struct, the exception its
// module calls raise).
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <vector>
#include <cstdint>

namespace
{
// The system a call acts on, its jobs finished first.
ParticleSystem& SyncedSystem(ScriptingObjectPtr self)
{
    ParticleSystem& system = ScriptingSelf<ParticleSystem>(self);
    ParticleSystem::SyncJobs(true);
    return system;
}
} // namespace

namespace ParticleSystemBindings
{
void MainModule_SetEnabled(ScriptingObjectPtr system, uint8_t value)
{
    ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    if (native == nullptr)
        RaiseNullReferenceExceptionFormat("Do not create your own module instances, get them from a ParticleSystem instance");
    ParticleSystem::SyncJobs(true);
    native->GetInitialModule().SetEnabled(value != 0);
}
uint8_t get_isPlaying(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsPlaying() ? 1 : 0;
}
uint8_t get_isStopped(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsStopped() ? 1 : 0;
}
uint8_t get_isEmitting(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsEmitting() ? 1 : 0;
}
uint8_t get_isPaused(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsPaused() ? 1 : 0;
}
float get_time(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetState().time;
}
int32_t get_particleCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(SyncedSystem(self).GetParticleCount());
}
float get_duration(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetDuration();
}
float get_startLifetime(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetInitialModule().startLifetime.GetScalar();
}
int32_t get_maxParticles(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetMaxParticles();
}
void INTERNAL_get_startColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = SyncedSystem(self).GetStartColor();
}
uint32_t get_randomSeed(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetRandomSeed();
}
void set_randomSeed(ScriptingObjectPtr self, uint32_t seed)
{
    SyncedSystem(self).SetRandomSeed(seed);
}
uint8_t get_useAutoRandomSeed(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetUseAutoRandomSeed() ? 1 : 0;
}
uint8_t Internal_Play(ScriptingObjectPtr self)
{
    SyncedSystem(self).Play(true);
    return 0;
}
// Stop behaviour 1 keeps the live particles, 0 clears them.
uint8_t Internal_Stop(ScriptingObjectPtr self, int32_t stopBehavior)
{
    SyncedSystem(self).Stop(stopBehavior == 1);
    return 0;
}
uint8_t Internal_Pause(ScriptingObjectPtr self)
{
    SyncedSystem(self).Pause();
    return 0;
}
// The record: a particle and ten one-byte flags, as the managed struct lays them out.
void Internal_Emit(ScriptingObjectPtr self, const EmitParams* params, int32_t count)
{
    SyncedSystem(self).Emit(*params, count);
}
// A null array counts as an empty one.
int32_t GetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleSystem& system = SyncedSystem(self);
    const size_t n = std::min(GetScriptingArrayLength(particles), system.GetParticleCount());
    if (n == 0)
        return 0;
    auto* records = static_cast<ParticleSystemParticle*>(
        ScriptingArrayElementAddress(particles, 0, sizeof(ParticleSystemParticle)));
    system.GetParticles(records, n);
    return static_cast<int32_t>(n);
}
uint8_t Internal_Simulate(ScriptingObjectPtr self, float t, uint8_t restart, uint8_t fixedTimeStep)
{
    SyncedSystem(self).Simulate(t, (restart != 0 ? kParticleSimulateRestart : 0u) |
                                       (fixedTimeStep != 0 ? kParticleSimulateFixedTimeStep : 0u));
    return 0;
}
void INTERNAL_CALL_Emit(ScriptingObjectPtr self, int32_t count)
{
    SyncedSystem(self).EmitCount(count);
}
// size −1 (or past the array) takes the whole array; a null array counts as an empty one. The
// clamped lifetimes are written back into the caller's records.
void SetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int32_t size)
{
    ParticleSystem& system = SyncedSystem(self);
    const size_t length = GetScriptingArrayLength(particles);
    const size_t n = size >= 0 && static_cast<size_t>(size) <= length ? static_cast<size_t>(size) : length;
    auto* records = n == 0 ? nullptr
                           : static_cast<ParticleSystemParticle*>(
                                 ScriptingArrayElementAddress(particles, 0, sizeof(ParticleSystemParticle)));
    system.SetParticles(records, n);
}
namespace
{
// The checks both custom-data calls make, the list first.
void CheckCustomDataArguments(const ManagedList& list, int32_t streamIndex)
{
    if (!list.IsValid())
        RaiseNullReferenceExceptionFormat("customData is null");
    if (static_cast<uint32_t>(streamIndex) > 1u)
        RaiseIndexOutOfRangeException("streamIndex (%d) is out of range (0-%d)", streamIndex, 1);
}
} // namespace
void SetCustomParticleDataInternal(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t streamIndex)
{
    ParticleSystem& system = SyncedSystem(self);
    const ManagedList list(customData);
    CheckCustomDataArguments(list, streamIndex);
    const size_t size = std::min<size_t>(static_cast<size_t>(std::max(list.GetSize(), 0)),
                                         GetScriptingArrayLength(list.GetArray()));
    const auto* values = size == 0 ? nullptr
                                   : static_cast<const Vector4f*>(
                                         ScriptingArrayElementAddress(list.GetArray(), 0, sizeof(Vector4f)));
    system.SetCustomParticleData(values, size, streamIndex);
}
int32_t GetCustomParticleDataInternal(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t streamIndex)
{
    ParticleSystem& system = SyncedSystem(self);
    const ManagedList list(customData);
    CheckCustomDataArguments(list, streamIndex);
    std::vector<Vector4f> values(system.GetParticles().array_size());
    const size_t n = system.GetCustomParticleData(values.data(), streamIndex);
    FillManagedList(customData, GetCommonScriptingClasses()->vector4, values.data(), sizeof(Vector4f), n);
    return static_cast<int32_t>(n);
}
// The current size (x) and colour of a script's particle record: its start value through the
// system's enabled size or colour modules, over lifetime then by speed.
float Particle_GetCurrentSize(ScriptingObjectPtr system, const ParticleSystemParticle* particle)
{
    float sizes[3] = {particle->size.x, particle->size.y, particle->size.z};
    SyncedSystem(system).GetCurrentSize(*particle, false, sizes);
    return sizes[0];
}
void Particle_INTERNAL_CALL_GetCurrentColor(ScriptingObjectPtr system, const ParticleSystemParticle* particle,
                                            ColorRGBA32* color)
{
    *color = ColorRGBA32::FromUInt32(SyncedSystem(system).GetCurrentColor(*particle));
}
} // namespace ParticleSystemBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    ParticleSystem,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.ParticleSystem/MainModule::SetEnabled",
                                  ParticleSystemBindings::MainModule_SetEnabled),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.ParticleSystem/Particle::GetCurrentSize",
                                  ParticleSystemBindings::Particle_GetCurrentSize),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor",
                                  ParticleSystemBindings::Particle_INTERNAL_CALL_GetCurrentColor),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ParticleSystem", ParticleSystemBindings, get_isPlaying,
                                 get_isStopped, get_isEmitting, get_isPaused, get_time, get_particleCount,
                                 get_duration, get_startLifetime, get_maxParticles, INTERNAL_get_startColor,
                                 get_randomSeed, set_randomSeed, get_useAutoRandomSeed,
                                 Internal_Play, Internal_Stop, Internal_Pause, Internal_Emit, GetParticles,
                                 Internal_Simulate, INTERNAL_CALL_Emit, SetParticles,
                                 SetCustomParticleDataInternal, GetCustomParticleDataInternal))

void RegisterICalls_ParticleSystem()
{
    RegisterParticleSystemInternalCalls();
}
