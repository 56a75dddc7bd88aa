/*
 * Tests particles against up to six named colliders and turns the answers into kills or into index
 * lists for a script callback. Update packs each particle's movement of the step into batches of
 * four, runs the 3D and the 2D test over them and hands one flag per particle to ApplyResults,
 * which compares it with the bit kept from the update before. SendParticleTriggerMessage tells the
 * game object and then clears the lists, so CopyTriggerParticles has to read them before that. The
 * lists hold indices, which name the right particles only while these keep their places.
 */
#include "Runtime/ParticleSystem/TriggerModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Physics2D/Physics2DModuleInterface.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <algorithm>
#include <cstddef>

// The 2D overlap test reads the trigger batch in place: same rows, same result words.
static_assert(sizeof(Physics2DParticleOverlapBlock) == sizeof(ParticleTriggerBatch));
static_assert(offsetof(Physics2DParticleOverlapBlock, x) == offsetof(ParticleTriggerBatch, startX));
static_assert(offsetof(Physics2DParticleOverlapBlock, y) == offsetof(ParticleTriggerBatch, startY));
static_assert(offsetof(Physics2DParticleOverlapBlock, secondX) == offsetof(ParticleTriggerBatch, endX));
static_assert(offsetof(Physics2DParticleOverlapBlock, secondY) == offsetof(ParticleTriggerBatch, endY));
static_assert(offsetof(Physics2DParticleOverlapBlock, inside) == offsetof(ParticleTriggerBatch, result));

namespace
{
// A kill leaves the particle for the next lifetime update.
constexpr float kTriggerKillLifetime = 100.0f;
// Rounds to the first float above 100, so a particle cut to it still counts as dead.
constexpr float kTriggerLifetimeCeiling = 100.00001f;

// The update and GetAction both go through this, so a value written after the last
// CheckConsistency cannot act as an unknown action.
int32_t KnownTriggerAction(int32_t action)
{
    return action == kTriggerKill || action == kTriggerCallback ? action : kTriggerIgnore;
}

float TriggerTestSize(const ParticleSystemParticles& particles, size_t i)
{
    if (particles.usesSize3D)
        return std::max(particles.size[0][i], std::max(particles.size[1][i], particles.size[2][i]));
    return particles.size[0][i];
}

// A particle past the end of the bits, or any particle while no state is kept, counts as having
// been outside, so its first hit is an enter.
bool TriggerInsideBit(const ParticleSystemParticles& particles, size_t i)
{
    return particles.usesTriggerState && i < particles.triggerInsideBits.GetBitCount() &&
           particles.triggerInsideBits.Test(i);
}

// Only marks the particle. Removing it here would shift the others and break the loops and the
// indices already listed.
void TriggerKill(ParticleSystemParticles& particles, size_t i)
{
    particles.lifetime[i] = kTriggerKillLifetime;
}
} // namespace

TriggerModule::TriggerModule() : ParticleSystemModule(false)
{
    Reset();
}

void TriggerModule::Reset()
{
    m_Enabled = false;
    inside = kTriggerKill;
    outside = kTriggerIgnore;
    enter = kTriggerIgnore;
    exit = kTriggerIgnore;
    radiusScale = 1.0f;
    for (PPtr<Component>& shape : collisionShapes)
        shape = PPtr<Component>();
}

void TriggerModule::CheckConsistency()
{
    // NaN is the one value unequal to itself and becomes 1; 0 or a negative scale becomes 0.01.
    radiusScale = radiusScale == radiusScale ? std::max(radiusScale, 0.01f) : 1.0f;
    // Values from data or scripts that name no action are taken as ignore.
    inside = KnownTriggerAction(inside);
    outside = KnownTriggerAction(outside);
    enter = KnownTriggerAction(enter);
    exit = KnownTriggerAction(exit);
}

int32_t TriggerModule::GetAction(TriggerEventKind kind) const
{
    switch (kind)
    {
    case kTriggerInside: return KnownTriggerAction(inside);
    case kTriggerOutside: return KnownTriggerAction(outside);
    case kTriggerEnter: return KnownTriggerAction(enter);
    case kTriggerExit: return KnownTriggerAction(exit);
    }
    return kTriggerIgnore;
}

template <typename TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    static const char* const kShapeNames[6] = {"collisionShape0", "collisionShape1", "collisionShape2",
                                               "collisionShape3", "collisionShape4", "collisionShape5"};
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(collisionShapes[i], kShapeNames[i]);
    transfer.Transfer(inside, "inside");
    transfer.Transfer(outside, "outside");
    transfer.Transfer(enter, "enter");
    transfer.Transfer(exit, "exit");
    transfer.Transfer(radiusScale, "radiusScale");
}

// The template's body is visible only in this file, so each transfer class used elsewhere needs
// its instance here.
template void TriggerModule::Transfer(SafeReadTransfer&);
template void TriggerModule::Transfer(SwappedStreamReadTransfer&);
template void TriggerModule::Transfer(TypeTreeTransfer&);
template void TriggerModule::Transfer(RemapTransfer&);
template void TriggerModule::Transfer(StreamReadTransfer&);
template void TriggerModule::Transfer(StreamWriteTransfer&);

// With no collider left, every particle that was inside has left, so the exit action runs once for
// it and its bit is cleared. The inside, outside and enter actions are not applied on this path.
void TriggerModule::ApplyNoColliders(ParticleSystemParticles& particles) const
{
    // The bits exist only while the state is kept: without it no particle was inside.
    if (!particles.usesTriggerState)
        return;
    const int32_t exitAction = KnownTriggerAction(exit);
    const size_t count = std::min(particles.array_size(), particles.triggerInsideBits.GetBitCount());
    for (size_t i = 0; i < count; ++i)
    {
        if (!particles.triggerInsideBits.Test(i))
            continue;
        if (exitAction == kTriggerCallback)
            particles.triggerParticleIndices[kTriggerExit].push_back(static_cast<uint32_t>(i));
        else if (exitAction == kTriggerKill)
            TriggerKill(particles, i);
        particles.triggerInsideBits.Set(i, false);
    }
}

// insideFlags starts at first: with first = 8, insideFlags[0] belongs to particle 8. One particle
// can be entered in several lists, for example inside and enter in the same step, and a kill does
// not take it out of them.
void TriggerModule::ApplyResults(ParticleSystemParticles& particles, size_t first, const uint8_t* insideFlags) const
{
    const size_t count = particles.array_size();
    const int32_t in = KnownTriggerAction(inside), out = KnownTriggerAction(outside);
    const int32_t en = KnownTriggerAction(enter), ex = KnownTriggerAction(exit);
    dynamic_array<uint32_t>* const lists = particles.triggerParticleIndices;
    for (size_t i = first; i < count; ++i)
    {
        const bool now = insideFlags[i - first] != 0;
        // Has to be read before the bit is overwritten below.
        const bool before = TriggerInsideBit(particles, i);
        const uint32_t index = static_cast<uint32_t>(i);
        if (in == kTriggerCallback && now)
            lists[kTriggerInside].push_back(index);
        if (out == kTriggerCallback && !now)
            lists[kTriggerOutside].push_back(index);
        if (en == kTriggerCallback && now && !before)
            lists[kTriggerEnter].push_back(index);
        if (ex == kTriggerCallback && !now && before)
            lists[kTriggerExit].push_back(index);
        if (ex == kTriggerKill && !now && before)
            TriggerKill(particles, i);
        // The same condition under which Update keeps the state. A kill on enter needs no bit,
        // since it goes by the present flag alone.
        if ((en == kTriggerCallback || ex == kTriggerCallback || ex == kTriggerKill) && particles.usesTriggerState &&
            i < particles.triggerInsideBits.GetBitCount())
            particles.triggerInsideBits.Set(i, now);
        if ((in == kTriggerKill || en == kTriggerKill) && now)
            TriggerKill(particles, i);
        if (out == kTriggerKill && !now)
            TriggerKill(particles, i);
    }
}

void TriggerModule::Update(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                           ParticleSystemParticles& particles, size_t first, __m128 stepVector) const
{
    // Inside and outside describe one update and start empty even when it returns early. The enter
    // and exit lists are left to grow until ClearTriggerLists, so events from several updates add
    // up.
    particles.triggerParticleIndices[kTriggerInside].clear();
    particles.triggerParticleIndices[kTriggerOutside].clear();
    const size_t count = particles.array_size();
    const int32_t in = KnownTriggerAction(inside), out = KnownTriggerAction(outside);
    const int32_t en = KnownTriggerAction(enter), ex = KnownTriggerAction(exit);
    if (first >= count || (in == 0 && out == 0 && en == 0 && ex == 0))
        return;
    particles.SetUsesTriggerState(en == kTriggerCallback || ex == kTriggerCallback || ex == kTriggerKill);

    // The 3D colliders: the first collider of each named component's game object.
    Component* colliders3D[6];
    int32_t count3D = 0;
    int32_t ids[6];
    const TypeRecord* colliderType = FindTypeByName("Collider");
    for (int k = 0; k < 6; ++k)
    {
        // Stored before the checks, since the 2D lookup below takes the full array of six, empty
        // references included.
        ids[k] = collisionShapes[k].GetInstanceID();
        if (colliderType == nullptr || ids[k] == 0)
            continue;
        Object* object = Object::IDToPointer(ids[k]);
        if (object == nullptr || !object->IsDerivedFrom(*TypeOf<Component>()))
            continue;
        GameObject* owner = static_cast<Component*>(object)->GetGameObjectPtr();
        if (Component* collider = owner != nullptr ? owner->QueryComponentByType(*colliderType) : nullptr)
            colliders3D[count3D++] = collider;
    }
    Component* colliders2D[6];
    Physics2DModuleInterface* physics2D = GetPhysics2DModule();
    const int32_t count2D = physics2D != nullptr ? physics2D->ResolveColliders(ids, colliders2D, 6) : 0;
    IRaycast* raycast = count3D > 0 ? GetRaycastInterface() : nullptr;
    // Without a raycast interface the 3D colliders are dropped and the 2D test goes on alone.
    if (raycast == nullptr)
        count3D = 0;
    if (count3D == 0 && count2D == 0)
    {
        // Particles that were inside when the last collider went still get their exit.
        ApplyNoColliders(particles);
        return;
    }

    const float step = _mm_cvtss_f32(stepVector);
    const bool local = mainSettings.moveWithTransform != kParticleSimulationSpaceWorld;
    // Size is a diameter: size 2 at scale 1 tests a radius of 1.
    const float radiusFactor = radiusScale * 0.5f;
    dynamic_array<ParticleTriggerBatch> batches(kMemTempAlloc);
    // Rounded up: 7 particles make (7 + 3) / 4 = 2 batches, the second with one unused lane.
    batches.resize_uninitialized((count - first + 3) / 4);
    for (size_t b = 0; b < batches.size(); ++b)
    {
        ParticleTriggerBatch& batch = batches[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            // The batches are uninitialised and the results are read below even when no 3D test
            // ran, so they start at 0.
            batch.result[lane] = 0;
            const size_t i = first + b * 4 + size_t(lane);
            if (i >= count)
            {
                // Unused lanes repeat lane 0, which is filled in every batch because the batch
                // count is rounded up, so the tests see valid coordinates. Their index is count,
                // which names no particle.
                batch.index[lane] = static_cast<uint32_t>(count);
                batch.startX[lane] = batch.startX[0], batch.startY[lane] = batch.startY[0];
                batch.startZ[lane] = batch.startZ[0];
                batch.endX[lane] = batch.endX[0], batch.endY[lane] = batch.endY[0], batch.endZ[lane] = batch.endZ[0];
                batch.radius[lane] = batch.radius[0];
                continue;
            }
            Vector3f p(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
            const Vector3f v(particles.velocity[0][i] + particles.animatedVelocity[0][i],
                             particles.velocity[1][i] + particles.animatedVelocity[1][i],
                             particles.velocity[2][i] + particles.animatedVelocity[2][i]);
            // The present position is the end of the movement and the start lies one step back: at
            // velocity 2 and a step of 0.02 it is 0.04 behind.
            Vector3f q = p - v * step;
            // The tests work in world space, so in any other simulation space both ends go through
            // the emitter matrix.
            if (local)
            {
                q = state.localToWorld.MultiplyPoint3(q);
                p = state.localToWorld.MultiplyPoint3(p);
            }
            batch.index[lane] = static_cast<uint32_t>(i);
            batch.startX[lane] = q.x, batch.startY[lane] = q.y, batch.startZ[lane] = q.z;
            batch.endX[lane] = p.x, batch.endY[lane] = p.y, batch.endZ[lane] = p.z;
            batch.radius[lane] = radiusFactor * TriggerTestSize(particles, i);
        }
    }
    dynamic_array<uint8_t> insideFlags(kMemTempAlloc);
    // May stay uninitialised because the loop below writes an entry for each particle from first
    // up to count.
    insideFlags.resize_uninitialized(count - first);
    if (count3D > 0)
        raycast->TestParticlesAgainstColliders(batches, colliders3D, count3D);
    for (size_t b = 0; b < batches.size(); ++b)
    {
        // The 3D test answers 0 or 1 per lane; the 2D test only sets lanes it finds inside.
        int32_t found[4];
        // Taken out before the 2D test, which answers in the same result words.
        for (int lane = 0; lane < 4; ++lane)
            found[lane] = batches[b].result[lane] != 0 ? 1 : 0;
        if (count2D > 0)
        {
            for (int lane = 0; lane < 4; ++lane)
                batches[b].result[lane] = 0;
            physics2D->OverlapParticles(&batches[b], colliders2D, count2D);
            for (int lane = 0; lane < 4; ++lane)
                found[lane] |= batches[b].result[lane] != 0 ? 1 : 0;
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = first + b * 4 + size_t(lane);
            if (i < count)
                insideFlags[i - first] = static_cast<uint8_t>(found[lane]);
        }
    }
    ApplyResults(particles, first, insideFlags.data());
}

void ClearTriggerLists(ParticleSystemParticles& particles)
{
    for (dynamic_array<uint32_t>& list : particles.triggerParticleIndices)
        list.clear();
}

// The message goes out first, because a handler can only read the lists while they are filled.
// Without a game object there is no message, but the lifetimes are cut and the lists cleared all
// the same.
void SendParticleTriggerMessage(ParticleSystem& system)
{
    if (GameObject* own = system.GetGameObjectPtr())
    {
        MessageData none;
        own->SendMessageAny(kOnParticleTrigger, none);
    }
    // A handler may have written any lifetime back: none stays beyond the kill mark.
    ParticleSystemParticles& particles = system.GetParticles();
    for (size_t i = 0; i < particles.array_size(); ++i)
        particles.lifetime[i] = std::min(particles.lifetime[i], kTriggerLifetimeCeiling);
    ClearTriggerLists(particles);
}

// Copies at most capacity listed particles and returns how many were written, or 0 when the kind's
// action is not the callback.
int32_t CopyTriggerParticles(const TriggerModule& module, TriggerEventKind kind, const ParticleSystemParticles& particles,
                             ParticleSystemParticle* records, int32_t capacity)
{
    if (module.GetAction(kind) != kTriggerCallback || capacity <= 0 || records == nullptr)
        return 0;
    const dynamic_array<uint32_t>& list = particles.triggerParticleIndices[kind];
    const size_t n = std::min(list.size(), size_t(capacity));
    int32_t copied = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // Particles may have been removed since the list was filled. Such an index is skipped
        // without leaving a gap, so the result can be below both the list size and the capacity.
        if (list[i] >= particles.array_size())
            continue;
        particles.CopyToScriptParticles(records + copied, 1, list[i]);
        ++copied;
    }
    return copied;
}
