// The small operations through which the scripting layer and the particle renderer read and write
// one setting, the play state or the particles. Callers have waited for the particle jobs.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/ParticleSystem/CollisionModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/TriggerModule.h"

#include <algorithm>

namespace
{
// Passes single settings through to the main settings, the initial module and the play state, and
// exchanges particle and trigger records with the particle buffer. The setters store what they are
// given without range checks, so the emission code has to cope with values such as a negative
// maximum. Some setters also raise externallyModified, either on every call or only for
// kParticleModuleSetter, and nothing here lowers it again. The trigger calls work on lists of
// buffer slots that SendParticleEvents empties once its messages are out, so the lists have to be
// used before that.
bool IsTriggerKind(int32_t kind)
{
    return kind >= kTriggerInside && kind <= kTriggerExit;
}
} // namespace

float ParticleSystem::GetDuration() const
{
    return m_MainSettings->lengthInSec;
}
void ParticleSystem::SetDuration(float seconds, ParticleScriptSetter setter)
{
    m_MainSettings->lengthInSec = seconds;
    // The or keeps a mark left by an earlier setter: a later property-style call adds false and
    // cannot clear it.
    m_State->externallyModified |= setter == kParticleModuleSetter;
}
bool ParticleSystem::GetLoop() const
{
    return m_MainSettings->looping;
}
void ParticleSystem::SetLoop(bool value, ParticleScriptSetter setter)
{
    m_MainSettings->looping = value;
    m_State->externallyModified |= setter == kParticleModuleSetter;
}
bool ParticleSystem::GetPrewarm() const
{
    return m_MainSettings->prewarm;
}
void ParticleSystem::SetPrewarm(bool value)
{
    // PrepareSimulateFromStart reads this: without prewarm it clamps its start to 0 instead of
    // reaching back before the cycle.
    m_MainSettings->prewarm = value;
    m_State->externallyModified = true;
}
bool ParticleSystem::GetPlayOnAwake() const
{
    return m_MainSettings->playOnAwake;
}
float ParticleSystem::GetStartDelay() const
{
    return m_MainSettings->startDelay.GetScalar();
}
void ParticleSystem::SetStartDelay(float seconds)
{
    m_MainSettings->startDelay.SetScalar(seconds);
}
float ParticleSystem::GetSimulationSpeed() const
{
    return m_MainSettings->speed;
}
void ParticleSystem::SetSimulationSpeed(float speed, ParticleScriptSetter setter)
{
    // A speed of 0 is stored as it is; PrepareSimulateFromStart divides by at least 0.001.
    m_MainSettings->speed = speed;
    m_State->externallyModified |= setter == kParticleModuleSetter;
}
int32_t ParticleSystem::GetSimulationSpace() const
{
    // Holds a simulation space value, not a flag: the birth code compares it with
    // kParticleSimulationSpaceLocal and kParticleSimulationSpaceWorld.
    return m_MainSettings->moveWithTransform;
}
void ParticleSystem::SetSimulationSpace(int32_t space, ParticleScriptSetter setter)
{
    m_MainSettings->moveWithTransform = space;
    m_State->externallyModified |= setter == kParticleModuleSetter;
}
PPtr<Transform> ParticleSystem::GetCustomSimulationSpace() const
{
    return m_MainSettings->moveWithCustomTransform;
}
void ParticleSystem::SetCustomSimulationSpace(PPtr<Transform> space)
{
    m_MainSettings->moveWithCustomTransform = space;
    m_State->externallyModified = true;
}
int32_t ParticleSystem::GetScalingMode() const
{
    return m_MainSettings->scalingMode;
}
void ParticleSystem::SetScalingMode(int32_t mode, ParticleScriptSetter setter)
{
    m_MainSettings->scalingMode = mode;
    m_State->externallyModified |= setter == kParticleModuleSetter;
}
bool ParticleSystem::GetUseAutoRandomSeed() const
{
    return m_MainSettings->autoRandomSeed;
}
void ParticleSystem::SetUseAutoRandomSeed(bool value)
{
    m_MainSettings->autoRandomSeed = value;
}
uint32_t ParticleSystem::GetRandomSeed() const
{
    return static_cast<uint32_t>(m_MainSettings->randomSeed);
}
void ParticleSystem::SetRandomSeed(uint32_t seed)
{
    m_MainSettings->autoRandomSeed = false;
    // The signed field keeps the bits: 0xFFFFFFF9 is stored as -7, and GetRandomSeed casts it back
    // to the same unsigned value.
    m_MainSettings->randomSeed = static_cast<int32_t>(seed);
}

int32_t ParticleSystem::GetMaxParticles() const
{
    return m_initialModule->maxNumParticles;
}
void ParticleSystem::SetMaxParticles(int32_t maximum, ParticleScriptSetter setter)
{
    // Particles above a lowered maximum are not removed here. RoomUnderMaximum leaves no room for
    // new ones and counts a negative maximum as 0: with 10 live and a maximum of 7 the room is 0.
    m_initialModule->maxNumParticles = maximum;
    m_State->externallyModified |= setter == kParticleModuleSetter;
}
void ParticleSystem::SetStartSpeed(float speed)
{
    m_initialModule->startSpeed.SetScalar(speed);
    m_State->externallyModified = true;
}
void ParticleSystem::SetStartSize(float size)
{
    m_initialModule->startSize.SetScalar(size);
}
ColorRGBAf ParticleSystem::GetStartColor() const
{
    // Only the maxColor end of the start color is read. Bytes map to 0 to 1, so 51 gives 0.2.
    const ColorRGBA32 color = m_initialModule->startColor.maxColor;
    return ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}
void ParticleSystem::SetStartRotation(float radians)
{
    m_initialModule->startRotation.SetScalar(radians);
}
Vector3f ParticleSystem::GetStartRotation3D() const
{
    // The z angle lives in startRotation, the same curve SetStartRotation writes, so the last of
    // the two setters to run decides it.
    return Vector3f(m_initialModule->startRotationX.GetScalar(), m_initialModule->startRotationY.GetScalar(),
                    m_initialModule->startRotation.GetScalar());
}
void ParticleSystem::SetStartRotation3D(const Vector3f& radians)
{
    m_initialModule->startRotationX.SetScalar(radians.x);
    m_initialModule->startRotationY.SetScalar(radians.y);
    m_initialModule->startRotation.SetScalar(radians.z);
}
void ParticleSystem::SetStartLifetime(float seconds)
{
    m_initialModule->startLifetime.SetScalar(seconds);
    m_State->externallyModified = true;
}
void ParticleSystem::SetGravityModifier(float modifier)
{
    m_initialModule->gravityModifier.SetScalar(modifier);
    m_State->externallyModified = true;
}
void ParticleSystem::SetTime(float seconds)
{
    // Moves the clock only: the value is not wrapped to the duration and no particle is simulated.
    m_State->time = seconds;
}

size_t ParticleSystem::GetParticleCount() const
{
    return m_Particles->array_size();
}
void ParticleSystem::GetParticles(ParticleSystemParticle* records, size_t count)
{
    EnsureAxisOfRotation();
    // Raises the accumulator count to 2 but never lowers a higher one. Like the axis stream, this
    // has to precede the copy and stays on afterwards.
    m_Particles->SetNumEmitAccumulators(std::max(m_Particles->numEmitAccumulators, 2));
    // The smaller of the two sizes bounds the copy, so records past the live count are left as the
    // caller had them.
    m_Particles->CopyToScriptParticles(records, std::min(count, m_Particles->array_size()), 0);
}
void ParticleSystem::EnsureAxisOfRotation()
{
    // A stream that is already on is left alone and keeps its particles' axes.
    if (!m_Particles->usesAxisOfRotation)
        m_Particles->SetUsesAxisOfRotation();
}
void ParticleSystem::GetUVTiles(int32_t& x, int32_t& y) const
{
    m_uvModule->GetNumTiles(x, y);
}

int32_t ParticleSystem::GetCollisionEventCount() const
{
    return static_cast<int32_t>(m_Particles->collisionEvents.size());
}
int32_t ParticleSystem::GetCollisionEvents(int32_t gameObjectID, ParticleCollisionEvent* out, int32_t count) const
{
    if (out == nullptr || count <= 0)
        return 0;
    return CopyCollisionEventsForGameObject(*m_Particles, gameObjectID, out, count);
}
int32_t ParticleSystem::GetTriggerParticleCount(int32_t kind) const
{
    // The range test has to come first: it guards both the cast and the array index below. A kind
    // whose action is not the callback reports 0 even when its list has entries.
    if (!IsTriggerKind(kind) || m_triggerModule->GetAction(static_cast<TriggerEventKind>(kind)) != kTriggerCallback)
        return 0;
    return static_cast<int32_t>(m_Particles->triggerParticleIndices[kind].size());
}
int32_t ParticleSystem::GetTriggerParticles(int32_t kind, ParticleSystemParticle* out, int32_t count) const
{
    if (!IsTriggerKind(kind))
        return 0;
    return CopyTriggerParticles(*m_triggerModule, static_cast<TriggerEventKind>(kind), *m_Particles, out, count);
}
void ParticleSystem::SetTriggerParticles(int32_t kind, const ParticleSystemParticle* records, int32_t offset,
                                         int32_t count)
{
    // Tested before the kind and offset, so a call with nothing to write stays silent even when
    // those are wrong.
    if (count <= 0 || records == nullptr)
        return;
    // A kind outside the four has nothing collected; a negative script offset would address
    // entries before the list: both are the write past what was collected.
    if (!IsTriggerKind(kind) || offset < 0)
    {
        ErrorString("Assigning trigger particles to the wrong event type!");
        return;
    }
    ParticleSystemParticles& particles = *m_Particles;
    EnsureAxisOfRotation();
    particles.SetNumEmitAccumulators(std::max(particles.numEmitAccumulators, 2));
    // The copy would clear the inside bits of the written particles.
    const bool usesTriggerState = particles.usesTriggerState;
    particles.usesTriggerState = false;
    const dynamic_array<uint32_t>& list = particles.triggerParticleIndices[kind];
    for (int32_t i = 0; i < count; ++i)
    {
        // Added in 64 bits, because a large offset plus i could overflow an int32_t.
        const int64_t entry = static_cast<int64_t>(offset) + i;
        if (entry >= static_cast<int64_t>(list.size()))
        {
            // Leaving the loop here limits the call to one message, and the records already
            // written stay. With the list {3, 1}, offset 1 and count 3, record 0 goes to slot 1
            // and entry 2 ends the loop.
            ErrorString("Assigning trigger particles to the wrong event type!");
            break;
        }
        const uint32_t slot = list[static_cast<size_t>(entry)];
        // The list holds slot numbers, not particles; a slot past the current size is skipped
        // without a message.
        if (slot < particles.array_size())
            particles.CopyFromScriptParticles(records + i, 1, slot);
    }
    particles.usesTriggerState = usesTriggerState;
}

void ParticleSystem::SendParticleEvents()
{
    const bool collisionMessages =
        m_collisionModule->GetEnabled() && m_collisionModule->collisionMessages && !m_Particles->collisionEvents.empty();
    if (collisionMessages || m_triggerModule->GetEnabled())
    {
        // The previous value is put back after the messages, so an enclosing restriction survives
        // this call.
        const uint32_t previous = SetRestrictedOperations(1);
        if (collisionMessages)
            SendParticleCollisionMessages(*this);
        // Asked again rather than remembered, so a change made during the collision messages
        // counts.
        if (m_triggerModule->GetEnabled())
            SendParticleTriggerMessage(*this);
        SetRestrictedOperations(previous);
    }
    // Runs even when no message was sent, so old slot numbers do not stay in the lists. It has to
    // follow the messages, during which the lists can still be read.
    ClearTriggerLists(*m_Particles);
}
