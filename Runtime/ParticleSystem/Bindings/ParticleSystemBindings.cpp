// The script calls of ParticleSystem that the players' scripts use so far: each a thin call on the
// component's operations after the particle jobs were waited for. A managed object whose native
// component is gone raises the null-reference exception (a module struct, the exception its
// module calls raise).
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"

#include "Runtime/ParticleSystem/Bindings/ParticleCollisionEventBindings.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleCallRules.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemRendererBindings.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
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
    // Resolving comes before the wait, so a call on an object whose component is gone raises
    // without first waiting for the frame's jobs.
    ParticleSystem& system = ScriptingSelf<ParticleSystem>(self);
    // The wait takes no system: it ends the jobs the manager has in flight, not just those of this
    // component. After it the caller may read or write the system's state and buffers without a
    // worker touching them.
    ParticleSystem::SyncJobs(true);
    return system;
}
} // namespace

namespace ParticleSystemBindings
{
using ParticleModuleRules::ScriptBurst;
// Same walk along the connected chain as set_playOnAwake, but the system is obtained through
// SetterSystem, the entry the module setters here share, instead of SyncedSystem.
void MainModule_SetPlayOnAwake(ScriptingObjectPtr system, uint8_t value)
{
    ParticleModuleRules::SetterSystem(system).SetPlayOnAwakeHierarchy(value != 0);
}
uint8_t MainModule_GetPlayOnAwake(ScriptingObjectPtr system)
{
    // The getter resolves the system itself and does not wait for the jobs. The null test guards
    // the read, so a struct without a system answers 0 instead of raising.
    ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    return native != nullptr && native->GetPlayOnAwake() ? 1 : 0;
}
int32_t EmissionModule_GetBurstCount(ScriptingObjectPtr system)
{
    ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    // The stored count goes out as it is. EmissionModule_GetBursts clamps the same field before
    // copying, so the two agree while the field lies between 0 and kMaxBursts.
    return native == nullptr ? 0 : native->GetEmissionModule().burstCount;
}
// size outside [0, length] takes the whole array, at most four bursts; the ones past the new
// count keep their fields. A script-made module struct does nothing.
void EmissionModule_SetBursts(ScriptingObjectPtr system, ScriptingArrayPtr bursts, int32_t size)
{
    // This test has to precede SetterSystem: it is what turns a call without a system into a
    // silent no-op, before the array is even looked at.
    if (ScriptingObjectToNative<ParticleSystem>(system) == nullptr)
        return;
    const size_t length = GetScriptingArrayLength(bursts);
    // With an array of 6, size 3 gives 3, while size 9 or -1 gives 6, which the next line cuts to
    // the burst limit. Size 0 is a valid request and empties the list.
    size_t n = size >= 0 && static_cast<size_t>(size) <= length ? static_cast<size_t>(size) : length;
    n = std::min<size_t>(n, EmissionModule::kMaxBursts);
    EmissionModule& emission = ParticleModuleRules::SetterSystem(system).GetEmissionModule();
    // The address of element 0 is asked for only when there is an element to copy. With n at 0 the
    // pointer stays null and the loop below never reads it.
    const auto* records = n == 0 ? nullptr
                                 : static_cast<const ScriptBurst*>(
                                       ScriptingArrayElementAddress(bursts, 0, sizeof(ScriptBurst)));
    for (size_t i = 0; i < n; ++i)
    {
        // The module keeps bursts as parallel arrays, one per field, while the script's array
        // holds whole records, so each record is taken apart here.
        emission.burstTime[i] = records[i].time;
        emission.burstMinCount[i] = records[i].minCount;
        emission.burstMaxCount[i] = records[i].maxCount;
    }
    // The count alone decides which slots are in use: storing 2 after 4 leaves slots 2 and 3
    // filled but no longer counted.
    emission.burstCount = static_cast<int32_t>(n);
}
int32_t EmissionModule_GetBursts(ScriptingObjectPtr system, ScriptingArrayPtr bursts)
{
    ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    if (native == nullptr)
        return 0;
    const EmissionModule& emission = native->GetEmissionModule();
    // The clamp keeps the loop inside the module's fixed arrays whatever the stored count is. The
    // smaller of this and the script array's length is then copied: 3 bursts into an array of 2
    // copies 2 and returns 2.
    const size_t count = static_cast<size_t>(std::clamp(emission.burstCount, 0, EmissionModule::kMaxBursts));
    const size_t n = std::min(count, GetScriptingArrayLength(bursts));
    // The records are written straight into the script's own array. Elements past n keep what they
    // held, so the caller has to go by the returned number.
    auto* records = n == 0 ? nullptr
                           : static_cast<ScriptBurst*>(ScriptingArrayElementAddress(bursts, 0, sizeof(ScriptBurst)));
    for (size_t i = 0; i < n; ++i)
    {
        records[i].time = emission.burstTime[i];
        // The cast narrows to 16 bits, so a count above 65535 would keep only its low bits: 65537
        // would read as 1.
        records[i].minCount = static_cast<uint16_t>(emission.burstMinCount[i]);
        records[i].maxCount = static_cast<uint16_t>(emission.burstMaxCount[i]);
    }
    return static_cast<int32_t>(n);
}
// The sub-emitter list. A script-made module struct raises the plain null-reference error (the
// count reads 0 for it); the calls do not mark the system. An index is checked against the count
// the list reports, so a list holding only an unresolvable entry rejects every index.
namespace
{
// Resolves the list for the sub-emitter calls that need one, without waiting for the jobs. Calls
// that only read stop here; calls that write add their own wait once their arguments passed.
SubModule& SubEmittersOf(ScriptingObjectPtr system)
{
    ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    if (native == nullptr)
        RaiseNullReferenceException();
    return native->GetSubModule();
}
// Shared bounds check of the indexed calls. With a count of 3, indices 0 to 2 pass and 3 raises
// with the range 0-2 in the message.
SubEmitterData& CheckedSubEmitter(SubModule& module, int32_t index)
{
    const int32_t count = module.GetSubEmittersCount();
    // Negative values are turned away here, before the cast to size_t below could make them huge
    // offsets.
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
    // This is a reference into the module's list, not a copy. Use it at once and do not hold it
    // across an add or a remove.
    return module.subEmitters[static_cast<size_t>(index)];
}
// The jobs read the list, so a write waits for them once the index passed.
SubEmitterData& WrittenSubEmitter(ScriptingObjectPtr system, int32_t index)
{
    SubModule& module = SubEmittersOf(system);
    // Called for its check alone. The reference it returns is dropped, and the entry is looked up
    // again after the wait.
    CheckedSubEmitter(module, index);
    ParticleSystem::SyncJobs(true);
    return module.subEmitters[static_cast<size_t>(index)];
}
} // namespace
int32_t SubEmittersModule_GetSubEmittersCount(ScriptingObjectPtr system)
{
    ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    // The count is the one list call here that tolerates a missing system, so it does not go
    // through SubEmittersOf, which would raise.
    return native == nullptr ? 0 : native->GetSubModule().GetSubEmittersCount();
}
void SubEmittersModule_AddSubEmitter(ScriptingObjectPtr system, ScriptingObjectPtr subEmitter, int32_t type,
                                     int32_t properties)
{
    // The owning system is resolved first, so when both it and the emitter are missing, the error
    // raised is the one for the system.
    SubModule& module = SubEmittersOf(system);
    ParticleSystem* emitter = ScriptingObjectToNative<ParticleSystem>(subEmitter);
    if (emitter == nullptr)
        RaiseNullReferenceExceptionFormat("subEmitter is null");
    // The wait stands after both checks and directly before the list grows, because running jobs
    // may still be reading it.
    ParticleSystem::SyncJobs(true);
    // Type and properties are handed on unchecked; this layer does not restrict their values.
    module.AddSubEmitter(emitter, type, properties);
}
void SubEmittersModule_RemoveSubEmitter(ScriptingObjectPtr system, int32_t index)
{
    SubModule& module = SubEmittersOf(system);
    // A rejected index raises here, so it neither waits for the jobs nor changes the list.
    CheckedSubEmitter(module, index);
    ParticleSystem::SyncJobs(true);
    module.RemoveSubEmitter(index);
}
void SubEmittersModule_SetSubEmitterSystem(ScriptingObjectPtr system, int32_t index, ScriptingObjectPtr subEmitter)
{
    // Unlike AddSubEmitter, a null emitter is accepted: the entry stays in the list and its
    // reference is built from null. Removing the entry itself takes RemoveSubEmitter.
    WrittenSubEmitter(system, index).emitter = PPtr<ParticleSystem>(ScriptingObjectToNative<ParticleSystem>(subEmitter));
}
ScriptingObjectPtr SubEmittersModule_GetSubEmitterSystem(ScriptingObjectPtr system, int32_t index)
{
    // The entry stores a PPtr; the cast resolves it to the component, whose managed wrapper is
    // then returned. Nothing is written, so the jobs are not waited for.
    return ScriptingWrapperFor(static_cast<ParticleSystem*>(CheckedSubEmitter(SubEmittersOf(system), index).emitter));
}
void SubEmittersModule_SetSubEmitterType(ScriptingObjectPtr system, int32_t index, int32_t type)
{
    // The assignment goes through the reference WrittenSubEmitter returns, so the index check and
    // the wait are both done before the field changes.
    WrittenSubEmitter(system, index).type = type;
}
int32_t SubEmittersModule_GetSubEmitterType(ScriptingObjectPtr system, int32_t index)
{
    return CheckedSubEmitter(SubEmittersOf(system), index).type;
}
void SubEmittersModule_SetSubEmitterProperties(ScriptingObjectPtr system, int32_t index, int32_t properties)
{
    WrittenSubEmitter(system, index).properties = properties;
}
int32_t SubEmittersModule_GetSubEmitterProperties(ScriptingObjectPtr system, int32_t index)
{
    return CheckedSubEmitter(SubEmittersOf(system), index).properties;
}
// The older per-kind form: the index-th entry of the kind with an emitter set, appended when
// there is none.
template <int32_t Kind>
void SubEmittersModule_SetOfKind(ScriptingObjectPtr system, int32_t index, ScriptingObjectPtr subEmitter)
{
    // Kind is a template argument, so every kind gets a function of its own with the same script
    // signature and the table can list them separately. The index is not checked in this layer.
    SubModule& module = SubEmittersOf(system);
    // The wait is unconditional because SetSubEmitter may append an entry, which changes the list
    // the jobs read.
    ParticleSystem::SyncJobs(true);
    module.SetSubEmitter(Kind, index, ScriptingObjectToNative<ParticleSystem>(subEmitter));
}
template <int32_t Kind>
ScriptingObjectPtr SubEmittersModule_GetOfKind(ScriptingObjectPtr system, int32_t index)
{
    PPtr<ParticleSystem> emitter;
    // GetSubEmitter answers an instance ID and not a pointer. Putting it in a PPtr lets the cast
    // below look the component up.
    emitter.SetInstanceID(SubEmittersOf(system).GetSubEmitter(Kind, index));
    return ScriptingWrapperFor(static_cast<ParticleSystem*>(emitter));
}
uint8_t get_isPlaying(ScriptingObjectPtr self)
{
    // Flags cross to the script as one byte, so the native bool is spelled out as 1 or 0. The
    // other flag getters follow the same form.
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
    // The native count is a size_t; the script side takes a signed 32-bit number.
    return static_cast<int32_t>(SyncedSystem(self).GetParticleCount());
}
float get_duration(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetDuration();
}
float get_startLifetime(ScriptingObjectPtr self)
{
    // The start lifetime is kept as an object of the initial module, of which this older property
    // shows only the scalar. Start speed, size, rotation and gravity are read the same way.
    return SyncedSystem(self).GetInitialModule().startLifetime.GetScalar();
}
int32_t get_maxParticles(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetMaxParticles();
}
// Structs do not come back as return values in these calls: the result is written through a
// pointer to storage the caller owns, which must be valid because it is not checked.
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
    // Setting a seed also ends automatic seeding: after a write of 7, get_useAutoRandomSeed reads
    // 0.
    SyncedSystem(self).SetRandomSeed(seed);
}
uint8_t get_useAutoRandomSeed(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetUseAutoRandomSeed() ? 1 : 0;
}
float get_startDelay(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetStartDelay();
}
void set_startDelay(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetStartDelay(value);
}
uint8_t get_loop(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetLoop() ? 1 : 0;
}
void set_loop(ScriptingObjectPtr self, uint8_t value)
{
    // kParticlePropertySetter tells the shared operation that the write comes from one of these
    // flat properties. Speed, maximum, simulation space and scaling mode pass it too, and none of
    // the five marks the system as externally modified.
    SyncedSystem(self).SetLoop(value != 0, kParticlePropertySetter);
}
uint8_t get_playOnAwake(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetPlayOnAwake() ? 1 : 0;
}
// Reaches the connected chain of systems above and below this one.
void set_playOnAwake(ScriptingObjectPtr self, uint8_t value)
{
    SyncedSystem(self).SetPlayOnAwakeHierarchy(value != 0);
}
void set_time(ScriptingObjectPtr self, float value)
{
    // The time is taken as given, negative values included: -1 reads back as -1.
    SyncedSystem(self).SetTime(value);
}
// A setting read alone: the only call that does not wait for the jobs.
float get_playbackSpeed(ScriptingObjectPtr self)
{
    // ScriptingSelf is used directly, so the wait is skipped while a missing component is still
    // handled as in the other calls.
    return ScriptingSelf<ParticleSystem>(self).GetSimulationSpeed();
}
void set_playbackSpeed(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetSimulationSpeed(value, kParticlePropertySetter);
}
float get_startSpeed(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetInitialModule().startSpeed.GetScalar();
}
void set_startSpeed(ScriptingObjectPtr self, float value)
{
    // This write marks the system as externally modified, as do those of the start lifetime and
    // the gravity modifier. Start size and rotation do not, so the start value setters are not
    // interchangeable in that respect.
    SyncedSystem(self).SetStartSpeed(value);
}
float get_startSize(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetInitialModule().startSize.GetScalar();
}
void set_startSize(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetStartSize(value);
}
void INTERNAL_set_startColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    // The colour ends up as bytes, each channel limited to 0-1 first: (2, -1, 0.5, 1) is stored as
    // 255, 0, 128, 255.
    SyncedSystem(self).SetStartColor(value->r, value->g, value->b, value->a);
}
float get_startRotation(ScriptingObjectPtr self)
{
    // The single rotation is the z angle of the 3D one: after a 3D write of (0.1, 0.2, 0.3) this
    // reads 0.3.
    return SyncedSystem(self).GetInitialModule().startRotation.GetScalar();
}
void set_startRotation(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetStartRotation(value);
}
void INTERNAL_get_startRotation3D(ScriptingObjectPtr self, Vector3f* value)
{
    *value = SyncedSystem(self).GetStartRotation3D();
}
void INTERNAL_set_startRotation3D(ScriptingObjectPtr self, const Vector3f* value)
{
    SyncedSystem(self).SetStartRotation3D(*value);
}
void set_startLifetime(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetStartLifetime(value);
}
float get_gravityModifier(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetInitialModule().gravityModifier.GetScalar();
}
void set_gravityModifier(ScriptingObjectPtr self, float value)
{
    SyncedSystem(self).SetGravityModifier(value);
}
void set_maxParticles(ScriptingObjectPtr self, int32_t value)
{
    // No range check here: -5 is stored and read back. Lowering the maximum under the live count
    // does not by itself remove particles: with 8 alive and a maximum of 4, a further emission
    // adds none and 8 remain.
    SyncedSystem(self).SetMaxParticles(value, kParticlePropertySetter);
}
int32_t get_simulationSpace(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetSimulationSpace();
}
void set_simulationSpace(ScriptingObjectPtr self, int32_t value)
{
    // The number is stored without a check against known spaces, so 9 reads back as 9. The scaling
    // mode behaves alike.
    SyncedSystem(self).SetSimulationSpace(value, kParticlePropertySetter);
}
int32_t get_scalingMode(ScriptingObjectPtr self)
{
    return SyncedSystem(self).GetScalingMode();
}
void set_scalingMode(ScriptingObjectPtr self, int32_t value)
{
    SyncedSystem(self).SetScalingMode(value, kParticlePropertySetter);
}
void set_useAutoRandomSeed(ScriptingObjectPtr self, uint8_t value)
{
    SyncedSystem(self).SetUseAutoRandomSeed(value != 0);
}
uint8_t Internal_Clear(ScriptingObjectPtr self)
{
    SyncedSystem(self).Clear();
    // The answer is a constant and says nothing about success. Play, Stop, Pause and Simulate
    // return the same 0; Internal_IsAlive is the state call with a real answer.
    return 0;
}
uint8_t Internal_IsAlive(ScriptingObjectPtr self)
{
    return SyncedSystem(self).IsAlive() ? 1 : 0;
}
void Internal_EmitOld(ScriptingObjectPtr self, const ParticleSystemParticle* particle)
{
    // The record decides whether anything appears: with a remaining lifetime of 0 no particle is
    // added, even if its start lifetime is positive.
    SyncedSystem(self).EmitParticle(*particle);
}
uint8_t Internal_Play(ScriptingObjectPtr self)
{
    SyncedSystem(self).Play(true);
    return 0;
}
// Stop behaviour 1 keeps the live particles, 0 clears them.
uint8_t Internal_Stop(ScriptingObjectPtr self, int32_t stopBehavior)
{
    // Only the exact value 1 keeps particles. Any other number, such as 2, takes the clearing path
    // like 0.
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
    // A count too large to emit at once is refused as a whole, with one logged error and no
    // particle added, even when the maximum would allow it.
    SyncedSystem(self).Emit(*params, count);
}
// A null array counts as an empty one.
int32_t GetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleSystem& system = SyncedSystem(self);
    // The particle count is read after the wait, so it cannot change before the copy. For 40 live
    // particles and an array of 100, 40 records are written and the last 60 elements stay
    // untouched.
    const size_t n = std::min(GetScriptingArrayLength(particles), system.GetParticleCount());
    // Leaves before an element address is requested, since a null or empty array has no element 0.
    if (n == 0)
        return 0;
    auto* records = static_cast<ParticleSystemParticle*>(
        ScriptingArrayElementAddress(particles, 0, sizeof(ParticleSystemParticle)));
    system.GetParticles(records, n);
    return static_cast<int32_t>(n);
}
uint8_t Internal_Simulate(ScriptingObjectPtr self, float t, uint8_t restart, uint8_t fixedTimeStep)
{
    // The two bytes become one flag word: restart 1 and fixedTimeStep 0 pass the restart bit
    // alone. Afterwards the system is left paused, so a script has to play it again to continue.
    SyncedSystem(self).Simulate(t, (restart != 0 ? kParticleSimulateRestart : 0u) |
                                       (fixedTimeStep != 0 ? kParticleSimulateFixedTimeStep : 0u));
    return 0;
}
void INTERNAL_CALL_Emit(ScriptingObjectPtr self, int32_t count)
{
    // Zero and negative counts add nothing and start nothing. A positive count also sets a stopped
    // system playing if its game object is active, though its own emission stays stopped.
    SyncedSystem(self).EmitCount(count);
}
// size −1 (or past the array) takes the whole array; a null array counts as an empty one. The
// clamped lifetimes are written back into the caller's records.
void SetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int32_t size)
{
    ParticleSystem& system = SyncedSystem(self);
    const size_t length = GetScriptingArrayLength(particles);
    // For an array of 10, size 4 takes 4, while -1 or 11 takes all 10. Size 0 is honoured as zero
    // records and not read as the whole array.
    const size_t n = size >= 0 && static_cast<size_t>(size) <= length ? static_cast<size_t>(size) : length;
    auto* records = n == 0 ? nullptr
                           : static_cast<ParticleSystemParticle*>(
                                 ScriptingArrayElementAddress(particles, 0, sizeof(ParticleSystemParticle)));
    // Unlike GetParticles, there is no early return for zero: the system is still called, with a
    // null pointer and a length of 0.
    system.SetParticles(records, n);
}
namespace
{
// The checks both custom-data calls make, the list first.
void CheckCustomDataArguments(const ManagedList& list, int32_t streamIndex)
{
    if (!list.IsValid())
        RaiseNullReferenceExceptionFormat("customData is null");
    // The cast to unsigned folds both bounds into one test: -1 becomes 4294967295 and fails just
    // as 2 does, leaving streams 0 and 1.
    if (static_cast<uint32_t>(streamIndex) > 1u)
        RaiseIndexOutOfRangeException("streamIndex (%d) is out of range (0-%d)", streamIndex, 1);
}
} // namespace
void SetCustomParticleDataInternal(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t streamIndex)
{
    ParticleSystem& system = SyncedSystem(self);
    const ManagedList list(customData);
    CheckCustomDataArguments(list, streamIndex);
    // A managed list has a size and a backing array that may be longer, so spare capacity must not
    // be read as data: size 3 over an array of 4 gives 3. A negative size counts as 0, and the
    // array length caps the result.
    const size_t size = std::min<size_t>(static_cast<size_t>(std::max(list.GetSize(), 0)),
                                         GetScriptingArrayLength(list.GetArray()));
    const auto* values = size == 0 ? nullptr
                                   : static_cast<const Vector4f*>(
                                         ScriptingArrayElementAddress(list.GetArray(), 0, sizeof(Vector4f)));
    // The values point into the list's own array; no copy is made in this function.
    system.SetCustomParticleData(values, size, streamIndex);
}
int32_t GetCustomParticleDataInternal(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t streamIndex)
{
    ParticleSystem& system = SyncedSystem(self);
    const ManagedList list(customData);
    CheckCustomDataArguments(list, streamIndex);
    // GetCustomParticleData gets a bare pointer and no length, so the buffer must have room for
    // every live particle before the call.
    std::vector<Vector4f> values(system.GetParticles().array_size());
    const size_t n = system.GetCustomParticleData(values.data(), streamIndex);
    // The values go through the native vector first because the script's list may be too short;
    // filling it is left to the helper, which gets the element class and size along with the n
    // values.
    FillManagedList(customData, GetCommonScriptingClasses()->vector4, values.data(), sizeof(Vector4f), n);
    return static_cast<int32_t>(n);
}
// The current size (x) and colour of a script's particle record: its start value through the
// system's enabled size or colour modules, over lifetime then by speed.
float Particle_GetCurrentSize(ScriptingObjectPtr system, const ParticleSystemParticle* particle)
{
    // The array is both input and output: it starts with the record's own size and GetCurrentSize
    // changes it in place.
    float sizes[3] = {particle->size.x, particle->size.y, particle->size.z};
    // With the 3D argument false, only x is meaningful afterwards, which is why that one is
    // returned.
    SyncedSystem(system).GetCurrentSize(*particle, false, sizes);
    return sizes[0];
}
// y and z follow x when the buffer keeps no 3D sizes.
void Particle_INTERNAL_CALL_GetCurrentSize3D(ScriptingObjectPtr system, const ParticleSystemParticle* particle,
                                             Vector3f* size)
{
    ParticleSystem& native = SyncedSystem(system);
    // The system's buffer decides this, not the record: a record of size (2, 5, 7) in a buffer
    // without 3D sizes is treated as (2, 2, 2).
    const bool threeD = native.GetParticleBuffer().usesSize3D;
    float sizes[3] = {particle->size.x, threeD ? particle->size.y : particle->size.x,
                      threeD ? particle->size.z : particle->size.x};
    // Without 3D sizes only the first element is used from the result, so the three components
    // written below stay equal even after the size modules ran.
    native.GetCurrentSize(*particle, threeD, sizes);
    *size = threeD ? Vector3f(sizes[0], sizes[1], sizes[2]) : Vector3f(sizes[0], sizes[0], sizes[0]);
}
// GetCurrentColor answers one packed 32-bit value, which is unpacked into the caller's storage.
void Particle_INTERNAL_CALL_GetCurrentColor(ScriptingObjectPtr system, const ParticleSystemParticle* particle,
                                            ColorRGBA32* color)
{
    *color = ColorRGBA32::FromUInt32(SyncedSystem(system).GetCurrentColor(*particle));
}
} // namespace ParticleSystemBindings

namespace
{
// The rows come from the included .inc, which expands the macros defined just above it.
// PARTICLE_MODULE_ROW pastes its Kind onto a macro name, so a Curve row with setting Rate yields
// four entries: SetRate, GetRate, SetRateMultiplier and GetRateMultiplier. A new kind needs its
// own ROW macro before the include and an undef after it. Functions are stored as untyped
// pointers, so a caller must cast back to the exact signature.
const ScriptingInternalCall kParticleSystemInternalCalls[] = {
#define PARTICLE_SCRIPT_CALL(Name, Function) SCRIPTING_INTERNAL_CALL_NAMED(Name, ParticleSystemBindings::Function),
// The rule's function may be a template with several arguments, so the entry is spelled out.
#define PARTICLE_MODULE_ENTRY(Struct, Call, ...)                                                           \
    ScriptingInternalCall{"NimboEngine.ParticleSystem/" #Struct "::" Call,                                 \
                          reinterpret_cast<const void*>(&ParticleModuleRules::__VA_ARGS__),                \
                          ScriptingInternalCallParameterCount(&ParticleModuleRules::__VA_ARGS__)},
#define PARTICLE_MODULE_ROW(Struct, Setting, Kind, ...) PARTICLE_MODULE_ROW_##Kind(Struct, Setting, __VA_ARGS__)
#define PARTICLE_MODULE_ROW_Enabled(Struct, Setting, Module)                                               \
    PARTICLE_MODULE_ENTRY(Struct, "SetEnabled", EnabledRule<Module>::Set)                                      \
    PARTICLE_MODULE_ENTRY(Struct, "GetEnabled", EnabledRule<Module>::Get)
#define PARTICLE_MODULE_ROW_Plain(Struct, Setting, Member)                                                 \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting, PlainRule<Member>::Set)                                      \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting, PlainRule<Member>::Get)
#define PARTICLE_MODULE_ROW_Curve(Struct, Setting, Member)                                                 \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting, CurveRule<Member>::Set)                                      \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting, CurveRule<Member>::Get)                                      \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting "Multiplier", CurveRule<Member>::SetMultiplier)               \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting "Multiplier", CurveRule<Member>::GetMultiplier)
#define PARTICLE_MODULE_ROW_Gradient(Struct, Setting, Member)                                              \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting, GradientRule<Member>::Set)                                   \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting, GradientRule<Member>::Get)
#define PARTICLE_MODULE_ROW_Vector(Struct, Setting, ...)                                                   \
    PARTICLE_MODULE_ENTRY(Struct, "INTERNAL_CALL_Set" #Setting, VectorRule<__VA_ARGS__>::Set)                  \
    PARTICLE_MODULE_ENTRY(Struct, "INTERNAL_CALL_Get" #Setting, VectorRule<__VA_ARGS__>::Get)
#define PARTICLE_MODULE_ROW_Accessor(Struct, Setting, ...)                                                 \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting, AccessorRule<__VA_ARGS__>::Set)                              \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting, AccessorRule<__VA_ARGS__>::Get)
#define PARTICLE_MODULE_ROW_Object(Struct, Setting, ...)                                                   \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting, ObjectRule<__VA_ARGS__>::Set)                                \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting, ObjectRule<__VA_ARGS__>::Get)
#define PARTICLE_MODULE_ROW_Range(Struct, Setting, Member)                                                 \
    PARTICLE_MODULE_ENTRY(Struct, "INTERNAL_CALL_Set" #Setting, RangeRule<Member>::Set)                        \
    PARTICLE_MODULE_ENTRY(Struct, "INTERNAL_CALL_Get" #Setting, RangeRule<Member>::Get)
#define PARTICLE_MODULE_ROW_IntFlag(Struct, Setting, Member)                                               \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting, IntFlagRule<Member>::Set)                                    \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting, IntFlagRule<Member>::Get)
#define PARTICLE_MODULE_ROW_As(Struct, Setting, ...)                                                       \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting, ConvertedRule<__VA_ARGS__>::Set)                             \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting, ConvertedRule<__VA_ARGS__>::Get)
#define PARTICLE_MODULE_ROW_Slot(Struct, Setting, ...)                                                     \
    PARTICLE_MODULE_ENTRY(Struct, "Set" #Setting, SlotRule<__VA_ARGS__>::Set)                                  \
    PARTICLE_MODULE_ENTRY(Struct, "Get" #Setting, SlotRule<__VA_ARGS__>::Get)                                  \
    PARTICLE_MODULE_ENTRY(Struct, "GetMax" #Setting "Count", SlotRule<__VA_ARGS__>::GetMaxCount)
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.inc"
#undef PARTICLE_MODULE_ROW_Slot
#undef PARTICLE_MODULE_ROW_As
#undef PARTICLE_MODULE_ROW_IntFlag
#undef PARTICLE_MODULE_ROW_Range
#undef PARTICLE_MODULE_ROW_Object
#undef PARTICLE_MODULE_ROW_Accessor
#undef PARTICLE_MODULE_ROW_Vector
#undef PARTICLE_MODULE_ROW_Gradient
#undef PARTICLE_MODULE_ROW_Curve
#undef PARTICLE_MODULE_ROW_Plain
#undef PARTICLE_MODULE_ROW_Enabled
#undef PARTICLE_MODULE_ROW
#undef PARTICLE_MODULE_ENTRY
#undef PARTICLE_SCRIPT_CALL
    SCRIPTING_INTERNAL_CALLS_END};
} // namespace

const ScriptingInternalCall* GetParticleSystemInternalCalls(size_t& count)
{
    // The closing marker is an element of the array but not a call, so it is left out of the
    // count.
    count = std::size(kParticleSystemInternalCalls) - 1;
    return kParticleSystemInternalCalls;
}

void RegisterParticleSystemInternalCalls()
{
    // No length is passed here, so the closing marker is what tells the registration where the
    // table ends.
    ScriptingRegisterInternalCalls(kParticleSystemInternalCalls);
}

void RegisterICalls_ParticleSystem()
{
    RegisterParticleSystemInternalCalls();
    // The collision event calls are registered through a function of their own, so adding a call
    // to the table above does not touch them.
    RegisterParticleCollisionEventInternalCalls();
}
