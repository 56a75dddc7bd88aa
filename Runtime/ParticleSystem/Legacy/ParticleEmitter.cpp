/*
 * Emits legacy particles and hands them to the animate, collide and render hooks. Active emitters
 * sit in one global list that UpdateAll walks; each Update lets EmitForFrame turn the emission
 * settings into a count, Emit grow the array, and the shape's SetupParticles fill the new tail.
 * The shapes place their own offset around the shared steps InitParticleCommon and
 * FinishParticleCommon. The random generators start from fixed seeds, so adding, dropping or
 * reordering a draw changes the particles that follow. Stored particles hold angles in radians,
 * while settings and script particles use degrees.
 */
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticleComponents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

TypeRecord ParticleEmitter::s_TypeRecord{};
TypeRecord EllipsoidParticleEmitter::s_TypeRecord{};
TypeRecord MeshParticleEmitter::s_TypeRecord{};
// Each class draws from its own generator, so the number of ellipsoid particles does not disturb
// the sequence of the mesh emitters. The seeds here must match those in the reseed functions
// below.
XorshiftRandom ParticleEmitter::s_Random{5};
XorshiftRandom EllipsoidParticleEmitter::s_Random{3};
XorshiftRandom MeshParticleEmitter::s_Random{4};

namespace
{
constexpr float kDegreesToRadians = 6.2831855f / 360.0f;

// The global emitter list's head; members join at the back.
IntrusiveListNode& EmitterListHead()
{
    static IntrusiveListNode head = [] {
        return IntrusiveListNode{};
    }();
    // The head is set up only while it is not yet in a list, so later calls do not cut off the
    // members already linked to it.
    if (!head.IsInList())
        head.InitializeAsListHead();
    return head;
}

// These three run on the engine's afterLoadedMessageSent event and put each generator back to its
// starting seed, so the draws that follow it repeat.
void ReseedEmitterRandom() { ParticleEmitter::GetRandom().SetSeed(5); }
void ReseedEllipsoidRandom() { EllipsoidParticleEmitter::GetRandom().SetSeed(3); }
void ReseedMeshRandom() { MeshParticleEmitter::GetRandom().SetSeed(4); }

float FrameDeltaTime()
{
    // Without a time manager the delta is 0, which UpdateAllWithDeltaTime then rejects as too
    // small.
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    // Vectors of almost no length give zero instead of a division that would blow up; a NaN length
    // fails the comparison too and also gives zero.
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

uint8_t ColorByte(float value)
{
    // NaN has to be caught first, because clamp would pass it on and converting it to a byte is
    // undefined. Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace

Vector3f RandomUnitVector(XorshiftRandom& random)
{
    // An even spread of z combined with an even angle covers the sphere evenly. A draw of 0.25
    // gives z = 0.5 and a circle of radius 0.866 at that height. The max keeps a rounding error
    // from putting a negative number under the root.
    const float z = 1.0f - 2.0f * random.GetFloat();
    const float phi = 6.2831855f * (1.0f - random.GetFloat());
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(std::cos(phi) * r, std::sin(phi) * r, z);
}

Vector3f RandomPointInUnitSphere(XorshiftRandom& random)
{
    const Vector3f u = RandomUnitVector(random);
    // Volume grows with the cube of the radius, so the cube root keeps points from crowding at the
    // centre: a draw of 0.125 gives radius 0.5, the sphere that holds one eighth of the volume.
    return u * std::pow(random.GetFloat(), 0.33333334f);
}

// ---- ParticleEmitter

ParticleEmitter::ParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    // The list walk sees bare nodes; this back pointer is how it gets from a node to its emitter.
    m_ListNode.owner = this;
}

ParticleEmitter::~ParticleEmitter()
{
    // The node lives inside the emitter, so it must leave the list before its memory goes, or the
    // next walk would follow a dangling pointer.
    m_ListNode.Unlink();
}

int ParticleEmitter::GetEmitterListCount()
{
    // The count is not stored, so each call walks the whole list.
    int count = 0;
    IntrusiveListNode& head = EmitterListHead();
    for (IntrusiveListNode* node = head.GetNext(); node != &head; node = node->GetNext())
        ++count;
    return count;
}

// The order of these calls and the quoted names form the stored layout. "Simulate in Worldspace?"
// is such a name, so renaming it to match its member would break the link to existing data.
template <typename TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHideInEditor);
    transfer.Transfer(m_Emit, "m_Emit", kMetaFlagAlignBytes);
    transfer.Transfer(m_MinSize, "minSize");
    transfer.Transfer(m_MaxSize, "maxSize");
    transfer.Transfer(m_MinEnergy, "minEnergy");
    transfer.Transfer(m_MaxEnergy, "maxEnergy");
    transfer.Transfer(m_MinEmission, "minEmission");
    transfer.Transfer(m_MaxEmission, "maxEmission");
    transfer.Transfer(m_WorldVelocity, "worldVelocity");
    transfer.Transfer(m_LocalVelocity, "localVelocity");
    transfer.Transfer(m_RndVelocity, "rndVelocity");
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity");
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(m_RndRotation, "rndRotation");
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
    // Version 1 data holds this scale 40 times larger, so a stored 2 becomes 0.05, the default.
    // The division must come after the value has been read.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersion(1))
            m_EmitterVelocityScale /= 40.0f;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ParticleEmitter, "ParticleEmitter")

void ParticleEmitter::InitializeClass()
{
    GetEngineEventCallbacks().afterLoadedMessageSent.Register(&ReseedEmitterRandom);
}

void ParticleEmitter::CleanupClass()
{
    GetEngineEventCallbacks().afterLoadedMessageSent.Unregister(&ReseedEmitterRandom);
}

Transform* ParticleEmitter::GetTransform() const
{
    // The result can be null, and callers test for it and fall back to an identity rotation or an
    // origin position.
    return m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->FindTransform()) : nullptr;
}

void ParticleEmitter::SetInEmitterList(bool inList)
{
    // Leaving early when nothing changes makes repeated calls harmless and lets a member keep its
    // place in the update order. Inserting before the head of the circular list means joining at
    // the back.
    if (inList == m_ListNode.IsInList())
        return;
    if (inList)
        m_ListNode.InsertBefore(EmitterListHead());
    else
        m_ListNode.Unlink();
}

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    const bool active = m_GameObject != nullptr && m_GameObject->IsActive();
    if (active)
    {
        // Starting from the current position gives the first frame no travel. A one-shot emitter
        // drops its particles because EmitForFrame fires a burst only into an empty array.
        ResetEmitterPosition();
        if (m_OneShot)
            m_Particles.clear();
    }
    SetInEmitterList(active);
}

void ParticleEmitter::Deactivate(int operation)
{
    Component::Deactivate(operation);
    // Only the emission flag and the list membership change here; the particles stay in the array.
    m_PrivateInfo.hadEverEmitted = false;
    SetInEmitterList(false);
}

void ParticleEmitter::UpdateAll()
{
    UpdateAllWithDeltaTime(FrameDeltaTime());
}

void ParticleEmitter::UpdateAllWithDeltaTime(float deltaTime)
{
    // Nothing moves while the world is not playing, and steps under 0.0001 are skipped before any
    // emitter sees them.
    if (!IsWorldPlayingThisFrame() || deltaTime < 0.0001f)
        return;
    IntrusiveListNode& head = EmitterListHead();
    for (IntrusiveListNode* node = head.GetNext(); node != &head;)
    {
        // Read the follower first: an emitter may leave the list while it updates.
        IntrusiveListNode* next = node->GetNext();
        static_cast<ListNode*>(node)->owner->Update(deltaTime);
        node = next;
    }
}

// Refreshes the shared info first because the hooks read it, then emits, animates, collides and
// queues for rendering. New particles therefore go through the animate and collide hooks in the
// frame of their birth.
void ParticleEmitter::Update(float deltaTime)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive() || !m_Enabled)
        return;
    m_PrivateInfo.maxEmitterParticleSize = m_MaxSize;
    m_PrivateInfo.maxParticleSize = m_MaxSize;
    // clamp would let NaN through, hence the separate test.
    m_PrivateInfo.maxEnergy = std::isnan(m_MaxEnergy) ? 0.0f : std::clamp(m_MaxEnergy, 0.0f, 1e20f);
    m_PrivateInfo.useWorldSpace = m_UseWorldSpace;
    // This flag stays set after emission is switched off, until Deactivate clears it. It must be
    // written before the autodestruct hook below is given the info.
    if (m_Emit)
        m_PrivateInfo.hadEverEmitted = true;
    m_PrivateInfo.isEmitting = m_Emit;

    const LegacyParticleComponentHooks& hooks = GetLegacyParticleComponentHooks();
    void* animator = hooks.findAnimator != nullptr ? hooks.findAnimator(*m_GameObject) : nullptr;
    if (m_Emit)
    {
        // An empty one-shot emitter would fire its burst again. When its animator reports that it
        // will autodestruct, no new burst is started.
        const bool finishedOneShot = animator != nullptr && m_OneShot && m_Particles.empty() &&
                                     hooks.animatorWillAutodestruct != nullptr &&
                                     hooks.animatorWillAutodestruct(animator, m_PrivateInfo);
        if (!finishedOneShot)
            EmitForFrame(deltaTime);
    }
    // Each hook may be unset, in which case its step is skipped and the others still run.
    if (animator != nullptr && hooks.animate != nullptr)
        hooks.animate(animator, m_Particles, m_PrivateInfo, deltaTime);
    if (hooks.collide != nullptr)
        hooks.collide(*m_GameObject, m_Particles, m_PrivateInfo, deltaTime);
    if (hooks.queueRenderer != nullptr)
        hooks.queueRenderer(*m_GameObject);
}

// Works out how much room the emitter needs, draws a rate, turns it into a whole count, records
// the emitter's travel and then calls Emit.
void ParticleEmitter::EmitForFrame(float deltaTime)
{
    double wanted;
    if (m_OneShot)
        wanted = double(std::min(m_MaxEmission, float(kMaxParticlesPerEmitter)) + 0.5f);
    else
    {
        // Lifetime times rate is the population a steady stream settles at: energy 3 and emission
        // 50 need 150 places. Adding just under 1 rounds a fractional product up, so 150.2 gives
        // 151, while an exact 150 stays 150.
        const float product = float(double(m_MaxEnergy) * double(m_MaxEmission));
        wanted = double(std::min(product, float(kMaxParticlesPerEmitter))) + 0.99999994;
    }
    // NaN or negative settings reserve nothing rather than a wild amount; the test is made on the
    // floating value, before it is turned into a count.
    int target = 0;
    if (wanted >= 1.0)
        target = std::min(int(std::min(wanted, double(kMaxParticlesPerEmitter))), kMaxParticlesPerEmitter);
    // The array grows here at most, never shrinks. Its capacity also serves as the limit on the
    // count further down.
    if (size_t(target) > m_Particles.capacity())
        m_Particles.reserve(size_t(target));

    // The draw means particles per second for a stream and particles per burst for a one-shot. It
    // is held to the target, so with energy 0.5 and emission 50 the target is 25 and the rate
    // stops at 25 as well.
    float rate = RandomBetween(s_Random, m_MinEmission, m_MaxEmission);
    rate = std::min(rate, float(target));
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(rate > 0.0f))
        rate = 0.0f;

    // A one-shot gets a count only once its previous burst has died out completely; until then
    // this stays 0.
    int count = 0;
    if (!m_OneShot)
    {
        // A script's step of any size (or NaN) gives at most the limit, never an undefined count.
        const float c = rate * deltaTime + m_EmissionRemainder;
        if (c >= 0.0f && c < float(kMaxParticlesPerEmitter))
        {
            // The fraction is carried over so that low rates are not lost to truncation. At rate
            // 50 and a step of 0.025, c is 1.25: one particle is emitted and 0.25 is kept, making
            // the next c 1.5.
            count = int(c);
            m_EmissionRemainder = c - float(count);
        }
        else
        {
            // Too large a value gives the limit, a negative or NaN one gives nothing. Dropping the
            // remainder keeps a bad value from reaching the next frame.
            count = c >= 0.0f ? kMaxParticlesPerEmitter : 0;
            m_EmissionRemainder = 0.0f;
        }
    }
    else if (m_Particles.empty())
        count = int(rate + 0.5f);
    // Capacity is never below size, so the free room is at least 0 and a full array yields no new
    // particles.
    count = std::min(count, int(m_Particles.capacity()) - int(m_Particles.size()));

    // The shift happens even in frames that emit nothing, so the distance between the two
    // positions stays one frame's travel. In local space both are zero, which removes travel from
    // the spread and the velocity.
    if (m_UseWorldSpace)
    {
        m_PreviousEmitterPosition = m_EmitterPosition;
        if (Transform* transform = GetTransform())
            m_EmitterPosition = transform->GetPosition();
    }
    else
        m_PreviousEmitterPosition = m_EmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);

    // Emit needs the inverse step to turn travel into speed; a step near zero uses 1 instead of
    // dividing by it.
    if (count > 0)
        Emit(unsigned(count), deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f);
}

// Making both positions equal wipes out the travel, so a moved or re-enabled emitter does not
// smear particles along the jump or give them its speed.
void ParticleEmitter::ResetEmitterPosition()
{
    Transform* transform = GetTransform();
    if (m_UseWorldSpace && transform != nullptr)
        m_EmitterPosition = transform->GetPosition();
    else
        m_EmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_PreviousEmitterPosition = m_EmitterPosition;
}

// Gives the base velocity for the new particles and the rotation the shapes apply. In local space
// the rotation stays identity and the world velocity is turned into the emitter's frame instead.
void ParticleEmitter::CalculateEmitterVelocity(float invDeltaTime, Vector3f& velocity, Matrix3x3f& rotation)
{
    Transform* transform = GetTransform();
    rotation.SetIdentity();
    if (!m_UseWorldSpace)
    {
        velocity = m_LocalVelocity;
        if (transform != nullptr)
            velocity += transform->InverseTransformDirection(m_WorldVelocity);
        else
            velocity += m_WorldVelocity;
        return;
    }
    if (transform != nullptr)
    {
        // The position is read again because Emit can be called without EmitForFrame having just
        // stored it.
        m_EmitterPosition = transform->GetPosition();
        QuaternionToMatrix3x3(transform->GetRotation(), rotation);
    }
    // Travel divided by the step is the emitter's speed, of which the scale passes on a share.
    // Moving 0.1 in a step of 0.02 is 5 units per second, and the scale of 0.05 adds 0.25.
    velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
               (m_EmitterPosition - m_PreviousEmitterPosition) * invDeltaTime * m_EmitterVelocityScale;
}

void ParticleEmitter::Emit(unsigned count, float invDeltaTime)
{
    if (count == 0)
        return;
    // Before the first emission the stored positions may still be the origin, and particles would
    // be strewn between there and the emitter.
    if (m_FirstEmission)
    {
        ResetEmitterPosition();
        m_FirstEmission = false;
    }
    const unsigned present = unsigned(m_Particles.size());
    // The request is capped before the addition so that the unsigned sum cannot wrap: 10 present
    // plus 4294967295 would otherwise come to 9.
    const unsigned total = std::min(present + std::min(count, unsigned(kMaxParticlesPerEmitter)),
                                    unsigned(kMaxParticlesPerEmitter));
    if (total == present)
        return;
    // The array is enlarged first; the shape then fills the slots from the old size to the end and
    // leaves the living particles alone.
    m_Particles.resize(total);
    Vector3f velocity;
    Matrix3x3f rotation;
    CalculateEmitterVelocity(invDeltaTime, velocity, rotation);
    SetupParticles(m_Particles, velocity, rotation, int(present));
}

// Sets energy and a starting position to which the shape then adds its own offset. The two
// fractions spread particles over the step and along the emitter's path, so a fast emitter leaves
// a trail instead of clumps.
void ParticleEmitter::InitParticleCommon(LegacyParticle& p, XorshiftRandom& random, const Vector3f& velocityOffset,
                                         float deltaTime) const
{
    float start = RandomBetween(random, m_MinEnergy, m_MaxEnergy);
    start = std::isnan(start) ? 0.0f : std::clamp(start, 0.0f, 1e20f);
    p.startEnergy = start;
    // The extra frame of energy goes to particles that Update passes to the animate hook in the
    // same frame; startEnergy leaves it out.
    p.energy = start + deltaTime + 0.001f;
    p.position = m_PreviousEmitterPosition;
    const float r1 = random.GetFloat();
    // With velocity 10, a step of 0.02 and a draw of 0.25, the particle starts 10 * 0.02 * 0.75 =
    // 0.15 along its way.
    p.position += velocityOffset * (deltaTime * (1.0f - r1));
    const float r2 = random.GetFloat();
    p.position += (m_EmitterPosition - m_PreviousEmitterPosition) * r2;
}

// Adds to p.velocity, so the shape must have assigned the base velocity beforehand. The random
// part lies in an ellipsoid whose radii are m_RndVelocity, turned with the emitter.
void ParticleEmitter::FinishParticleCommon(LegacyParticle& p, XorshiftRandom& random,
                                           const Matrix3x3f& rotation) const
{
    const Vector3f q = RandomPointInUnitSphere(random);
    p.velocity += rotation.MultiplyVector3(
        Vector3f(q.x * m_RndVelocity.x, q.y * m_RndVelocity.y, q.z * m_RndVelocity.z));
    // The generator is advanced only when random rotation is on, so switching it changes the later
    // draws as well.
    p.rotation = m_RndRotation ? RandomBetween(random, 0.0f, 6.2831855f) : 0.0f;
    // The random part goes both ways around the fixed one: 90 with a spread of 30 gives 60 to 120
    // degrees per second before the conversion.
    p.angularVelocity =
        (RandomBetween(random, -m_RndAngularVelocity, m_RndAngularVelocity) + m_AngularVelocity) * kDegreesToRadians;
}

void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                                   const uint8_t color[4], float rotationDegrees, float angularVelocityDegrees)
{
    // At the limit the particle is dropped without a message.
    if (m_Particles.size() >= size_t(kMaxParticlesPerEmitter))
        return;
    LegacyParticle p{};
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.rotation = rotationDegrees * kDegreesToRadians;
    p.angularVelocity = angularVelocityDegrees * kDegreesToRadians;
    // Both energies are equal here, without the extra frame that InitParticleCommon adds.
    p.energy = p.startEnergy = energy;
    std::memcpy(p.color, color, 4);
    m_Particles.push_back(p);
    m_PrivateInfo.Encapsulate(position);
    SetInEmitterList(m_GameObject != nullptr && m_GameObject->IsActive());
}

// Replaces all particles. Too many are logged and cut to the limit; a negative count or a null
// array leaves the emitter empty.
void ParticleEmitter::SetParticles(const ScriptParticle* particles, int count)
{
    if (count > kMaxParticlesPerEmitter)
    {
        ReportLogMessage(Format("You are assigning more than %d particles", kMaxParticlesPerEmitter), 0, "", 0,
                         kLogModeError, GetInstanceID(), 0, 0);
        count = kMaxParticlesPerEmitter;
    }
    if (count < 0 || particles == nullptr)
        count = 0;
    // The bounds are rebuilt from the particles that are kept, so the old extent has to go first.
    m_PrivateInfo.EmptyBounds();
    m_Particles.resize(size_t(count));
    size_t kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const ScriptParticle& s = particles[i];
        // Dead particles, and those with NaN energy, are skipped and the rest close up: energies
        // 1, 0 and 2 fill slots 0 and 1, and the resize after the loop trims the third.
        if (!(s.energy > 0.0f))
            continue;
        LegacyParticle& p = m_Particles[kept++];
        p.position = s.position;
        p.velocity = s.velocity;
        p.size = s.size;
        p.rotation = s.rotation * kDegreesToRadians;
        p.angularVelocity = s.angularVelocity * kDegreesToRadians;
        p.energy = s.energy;
        // A particle never has more energy than it started with: start 1 with energy 3 is stored
        // as start 3.
        p.startEnergy = std::max(s.startEnergy, s.energy);
        for (int c = 0; c < 4; ++c)
            p.color[c] = ColorByte(s.color[c]);
        m_PrivateInfo.Encapsulate(p.position);
    }
    m_Particles.resize(kept);
}

void ParticleEmitter::ReadParticles(ScriptParticle* out, int first, int count) const
{
    // The sum is taken in 64 bits because a large first plus count would overflow an int. A
    // refused request writes nothing to out.
    if (first < 0 || count < 0 || int64_t(first) + int64_t(count) > int64_t(m_Particles.size()))
    {
        ReportLogMessage("Reading out of bounds particles", 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& p = m_Particles[size_t(first + i)];
        ScriptParticle& s = out[i];
        s.position = p.position;
        s.velocity = p.velocity;
        s.size = p.size;
        // Turns radians back into degrees, the reverse of SetParticles: pi gives 180.
        s.rotation = p.rotation * 0.5f / 3.14159265f * 360.0f;
        s.angularVelocity = p.angularVelocity * 0.5f / 3.14159265f * 360.0f;
        s.energy = p.energy;
        s.startEnergy = p.startEnergy;
        for (int c = 0; c < 4; ++c)
            s.color[c] = float(p.color[c]) / 255.0f;
    }
}

void ParticleEmitter::ClearParticles()
{
    // For a one-shot that is still emitting, the empty array means that the next Update can fire a
    // new burst.
    m_Particles.resize(0);
    SetInEmitterList(m_GameObject != nullptr && m_GameObject->IsActive());
}

void ParticleEmitter::SetEmit(bool emit)
{
    // Setting the same value again must not reset the position, which would lose the travel of the
    // current frame.
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    SetInEmitterList(m_GameObject != nullptr && m_GameObject->IsActive());
    // The stored position is not followed while emission is off, so without this the first
    // particles would be spread over the whole way moved since.
    if (emit)
        ResetEmitterPosition();
}

// ---- EllipsoidParticleEmitter

template <typename TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    ParticleEmitter::Transfer(transfer);
    // The base ends with three bools, so alignment is restored before the vector is transferred.
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid");
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(EllipsoidParticleEmitter, "EllipsoidParticleEmitter")

void EllipsoidParticleEmitter::InitializeClass()
{
    GetEngineEventCallbacks().afterLoadedMessageSent.Register(&ReseedEllipsoidRandom);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    GetEngineEventCallbacks().afterLoadedMessageSent.Unregister(&ReseedEllipsoidRandom);
}

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset,
                                              const Matrix3x3f& rotation, int firstIndex)
{
    // This is the time manager's step, not one derived from the inverse delta that Emit received.
    const float deltaTime = FrameDeltaTime();
    XorshiftRandom& random = s_Random;
    const bool hasTangentVelocity =
        m_TangentVelocity.x != 0.0f || m_TangentVelocity.y != 0.0f || m_TangentVelocity.z != 0.0f;
    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        LegacyParticle& p = particles[i];
        InitParticleCommon(p, random, velocityOffset, deltaTime);
        const Vector3f u = RandomUnitVector(random);
        const float r = random.GetFloat();
        // A range of 0 fills the whole volume and a range of 1 leaves just the surface. The range
        // is a share of volume before the cube root, so 0.125 keeps particles outside half the
        // radius.
        const float g = std::pow(r * m_MinEmitterRange + (1.0f - r), 0.33333334f);
        const Vector3f shape = Vector3f(u.x * m_Ellipsoid.x, u.y * m_Ellipsoid.y, u.z * m_Ellipsoid.z) * g;
        p.position += rotation.MultiplyVector3(shape);
        // Assigned before FinishParticleCommon, which adds the random velocity to it.
        p.velocity = velocityOffset;
        FinishParticleCommon(p, random, rotation);
        // Without tangent speeds the three tangents add nothing: skip their square roots.
        if (hasTangentVelocity)
        {
            // This tangent is level and at right angles to the offset: (1, 0, 0) gives (0, 0, -1).
            // On the vertical axis it has no length and becomes zero.
            const Vector3f t1 = NormalizeOrZero(Vector3f(shape.z, 0.0f, -shape.x));
            const Vector3f t2 = NormalizeOrZero(Vector3f(shape.x, 0.0f, -shape.y));
            const Vector3f t3 = NormalizeOrZero(shape);
            p.velocity += rotation.MultiplyVector3(t1 * m_TangentVelocity.x) +
                          rotation.MultiplyVector3(t2 * m_TangentVelocity.y) +
                          rotation.MultiplyVector3(t3 * m_TangentVelocity.z);
        }
        // New particles start with all four colour bytes full.
        std::memset(p.color, 255, 4);
        p.size = RandomBetween(random, m_MinSize, m_MaxSize);
        m_PrivateInfo.Encapsulate(p.position);
    }
}

// ---- MeshParticleEmitter

template <typename TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    ParticleEmitter::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    // The two bools continue the base's run of three, so the alignment comes after the second of
    // them and not before the first.
    transfer.Transfer(m_Systematic, "m_Systematic", kMetaFlagAlignBytes);
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MeshParticleEmitter, "MeshParticleEmitter")

void MeshParticleEmitter::Reset()
{
    // The assigned mesh and the vertex cursor are not reset here.
    ParticleEmitter::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

namespace
{
void MeshFilterChangedMessage(Object* receiver, int, MessageData&)
{
    // The cast holds because the callback is registered under this class's type record.
    static_cast<MeshParticleEmitter*>(receiver)->OnMeshFilterChanged();
}
} // namespace

void MeshParticleEmitter::InitializeClass()
{
    GetEngineEventCallbacks().afterLoadedMessageSent.Register(&ReseedMeshRandom);
    GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnMeshFilterChanged, &MeshFilterChangedMessage,
                                                nullptr);
}

void MeshParticleEmitter::CleanupClass()
{
    GetEngineEventCallbacks().afterLoadedMessageSent.Unregister(&ReseedMeshRandom);
}

void MeshParticleEmitter::OnMeshFilterChanged()
{
    if (m_GameObject == nullptr)
        return;
    // Takes over the mesh of the filter on the same game object. Without a filter the current mesh
    // stays, and an equal ID needs no assignment.
    auto* filter = static_cast<MeshFilter*>(m_GameObject->QueryComponentByType(MeshFilter::s_TypeRecord));
    if (filter != nullptr && filter->GetSharedMeshID() != m_Mesh.GetInstanceID())
        m_Mesh = filter->GetSharedMesh();
}

namespace
{
// One triangle of three distinct indices in a strip, from a random start; the walk wraps to a new
// random start at the end, and gives up after one pass's worth of steps (a strip without such a
// triangle), answering false.
bool PickStripTriangle(const std::vector<uint32_t>& indices, XorshiftRandom& random, uint32_t out[3])
{
    const int32_t count = int32_t(indices.size());
    if (count < 3)
        return false;
    // i is the last index of a triangle, hence the starts from 2. In the strip 0, 1, 2, 2, 3 the
    // value i = 2 gives 0, 1, 2, while 3 and 4 hit the repeated index and are refused.
    auto distinct = [&](int32_t i) {
        return indices[i - 2] != indices[i - 1] && indices[i - 1] != indices[i] && indices[i - 2] != indices[i];
    };
    int32_t i = RandomRangeInt(random, 2, count);
    if (!distinct(i))
    {
        i = RandomRangeInt(random, 2, count);
        for (int32_t steps = 0; !distinct(i); ++steps)
        {
            if (steps >= count)
                return false;
            ++i;
            if (i >= count)
                i = RandomRangeInt(random, 2, count);
        }
    }
    out[0] = indices[i - 2];
    out[1] = indices[i - 1];
    out[2] = indices[i];
    return true;
}
} // namespace

void MeshParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset,
                                         const Matrix3x3f& rotation, int firstIndex)
{
    const float deltaTime = FrameDeltaTime();
    XorshiftRandom& random = s_Random;
    Matrix3x3f scale;
    scale.SetIdentity();
    if (Transform* transform = GetTransform())
        scale = transform->GetWorldScale();
    // Normals need the inverse transpose to stay perpendicular under uneven scale: with scale (2,
    // 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0) before it is normalised.
    Matrix3x3f normalMatrix = rotation;
    normalMatrix *= scale;
    normalMatrix.InvertTranspose();

    Mesh* mesh = m_Mesh;
    Mesh::Cursor positions{}, normals{};
    uint32_t vertexCount = 0;
    std::vector<uint32_t> indices;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    // When there is no mesh, no indices in the first submesh or no position data, particles are
    // still emitted, with a zero mesh offset.
    bool usable = false;
    if (mesh != nullptr && mesh->GetSubMeshCount() > 0 && mesh->GetSubMesh(0).indexCount != 0)
    {
        positions = mesh->GetPositionStream();
        usable = positions.pointer != nullptr;
        if (usable)
        {
            normals = mesh->GetNormalStream();
            vertexCount = mesh->GetVertexCount();
            topology = mesh->GetSubMesh(0).topology;
            // The index copy is made just for the mode that picks triangles. Those come from
            // submesh 0, whereas the vertex modes draw from all vertices of the mesh.
            if (m_InterpolateTriangles && !m_Systematic)
                mesh->GetIndices(indices, 0);
        }
    }
    // An index out of range leaves both outputs untouched, so callers pass in zeroed vectors. The
    // streams are read by byte offset and stride, hence memcpy.
    auto vertexAt = [&](uint32_t v, Vector3f& position, Vector3f& normal) {
        if (v >= vertexCount)
            return;
        std::memcpy(&position, positions.pointer + size_t(v) * positions.stride, sizeof(Vector3f));
        if (normals.pointer != nullptr)
            std::memcpy(&normal, normals.pointer + size_t(v) * normals.stride, sizeof(Vector3f));
    };

    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        LegacyParticle& p = particles[i];
        Vector3f position(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
        if (usable)
        {
            if (m_Systematic)
            {
                if (vertexCount > 0)
                {
                    // The cursor lasts from one emission to the next, and a newly assigned mesh
                    // may have fewer vertices, so it is checked before use.
                    if (m_VertexCursor < 0 || uint32_t(m_VertexCursor) >= vertexCount)
                        m_VertexCursor = 0;
                    vertexAt(uint32_t(m_VertexCursor), position, normal);
                    if (uint32_t(++m_VertexCursor) >= vertexCount)
                        m_VertexCursor = 0;
                }
            }
            else if (m_InterpolateTriangles)
            {
                uint32_t triangle[3];
                bool found = false;
                if (topology == kPrimitiveTriangles && indices.size() >= 3)
                {
                    // Whole triangles are counted, so 10 indices offer 3 and the last index is
                    // ignored.
                    const int32_t t = RandomRangeInt(random, 0, int32_t(indices.size() / 3));
                    triangle[0] = indices[size_t(t) * 3];
                    triangle[1] = indices[size_t(t) * 3 + 1];
                    triangle[2] = indices[size_t(t) * 3 + 2];
                    found = true;
                }
                else if (topology == kPrimitiveTriangleStrip)
                    found = PickStripTriangle(indices, random, triangle);
                if (found)
                {
                    float r1 = random.GetFloat(), r2 = random.GetFloat();
                    // Folding the pair back keeps the point inside the triangle and evenly spread:
                    // 0.8 and 0.7 become 0.2 and 0.3, leaving a third weight of 0.5.
                    if (r1 + r2 > 1.0f)
                    {
                        r1 = 1.0f - r1;
                        r2 = 1.0f - r2;
                    }
                    const float b[3] = {r1, r2, 1.0f - r1 - r2};
                    for (int k = 0; k < 3; ++k)
                    {
                        Vector3f vp(0.0f, 0.0f, 0.0f), vn(0.0f, 0.0f, 0.0f);
                        vertexAt(triangle[k], vp, vn);
                        position += vp * b[k];
                        normal += vn * b[k];
                    }
                }
                else if (topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStrip)
                {
                    // Too few indices, or no triangle of three distinct ones: a random vertex.
                    if (vertexCount > 0)
                        vertexAt(uint32_t(RandomRangeInt(random, 0, int32_t(vertexCount))), position, normal);
                }
                else
                    continue; // other topologies leave the new particles zero-filled
            }
            else if (vertexCount > 0)
                vertexAt(uint32_t(RandomRangeInt(random, 0, int32_t(vertexCount))), position, normal);
        }

        InitParticleCommon(p, random, velocityOffset, deltaTime);
        // Scale is applied before rotation, the same order in which normalMatrix was built.
        p.position += rotation.MultiplyVector3(scale.MultiplyVector3(position));
        Vector3f n(0.0f, 0.0f, 0.0f);
        if (usable && normals.pointer != nullptr)
        {
            n = normalMatrix.MultiplyVector3(normal);
            const float squared = SqrMagnitude(n);
            // Blended normals can cancel out to zero length, which must not be divided by.
            if (squared > 0.0f)
                n = n / std::sqrt(squared);
        }
        // Drawn even without normals, so their absence does not shift the sequence of the
        // following draws.
        const float r3 = random.GetFloat();
        p.velocity = velocityOffset + n * RandomBetween(m_MinNormalVelocity, m_MaxNormalVelocity, r3);
        FinishParticleCommon(p, random, rotation);
        std::memset(p.color, 255, 4);
        p.size = RandomBetween(random, m_MinSize, m_MaxSize);
        m_PrivateInfo.Encapsulate(p.position);
    }
}
