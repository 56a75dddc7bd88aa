/*
 * Moves legacy particles off surfaces they crossed during the frame. CollideWithWorld is published
 * as the module's collide hook and hands one emitter's particles to the collider component on the
 * same object, if there is one. UpdateParticleCollider then casts in world space, writes the
 * bounce back in the particles' own space, takes energy, sends messages and removes the dead.
 * Message handlers can run arbitrary code in the middle of the loop, so objects are looked up
 * again by instance ID afterwards.
 */
#include "Runtime/ParticleSystem/Legacy/WorldParticleCollider.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticleComponents.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsQuery.h"

#include <cmath>

TypeRecord WorldParticleCollider::s_TypeRecord{};

namespace
{
// The collider is optional: an owner without one leaves its particles and bounds untouched.
void CollideWithWorld(GameObject& owner, ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    if (auto* collider = static_cast<WorldParticleCollider*>(
            owner.QueryComponentByType(*TypeOf<WorldParticleCollider>())))
        collider->UpdateParticleCollider(particles, info, deltaTime);
}

// Qᵀ × v for the rotation part of a matrix without scale.
Vector3f InverseRotate(const Matrix4x4f& m, const Vector3f& v)
{
    // Elements 0 to 2, 4 to 6 and 8 to 10 are the matrix's columns, so each result is a dot
    // product with one rotated axis. Translation is ignored; a point must have it subtracted
    // first.
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}
} // namespace

WorldParticleCollider::WorldParticleCollider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

// These values repeat the member initialisers in the header; the two sets have to be changed
// together.
void WorldParticleCollider::Reset()
{
    Component::Reset();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}

template <typename TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    // The flag pads the stream after the one-byte bool so that the float after it starts aligned.
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage", kMetaFlagAlignBytes);
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(WorldParticleCollider, "WorldParticleCollider")

void WorldParticleCollider::InitializeClass()
{
    GetLegacyParticleComponentHooks().collide = &CollideWithWorld;
}

void WorldParticleCollider::CleanupClass()
{
    GetLegacyParticleComponentHooks().collide = nullptr;
}

// Expects particles that have already moved this frame: position is the end of the path, and the
// start is found by stepping back.
void WorldParticleCollider::UpdateParticleCollider(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr || m_GameObject == nullptr)
        return;
    const float minKillSquared = m_MinKillVelocity * m_MinKillVelocity;
    const bool world = info.useWorldSpace;
    Matrix4x4f toWorld;
    if (!world)
    {
        const auto* transform = static_cast<const Transform*>(m_GameObject->QueryComponentByType(*TypeOf<Transform>()));
        if (transform == nullptr)
            return;
        // With the scale left out, lengths are equal in both spaces, so p.size needs no conversion
        // and InverseRotate is an exact inverse.
        toWorld = transform->GetLocalToWorldMatrixNoScale();
    }
    // Both IDs are taken now because a handler may destroy the objects they would be read from.
    const int32_t ownID = m_GameObject->GetInstanceID();
    const int32_t selfID = GetInstanceID();

    size_t i = 0;
    while (i < particles.size())
    {
        LegacyParticle& p = particles[i];
        const Vector3f velocity = world ? p.velocity : toWorld.MultiplyVector3(p.velocity);
        const Vector3f step = velocity * deltaTime;
        const float length = Magnitude(step);
        // Written as a negation so that a NaN length is skipped too. It also keeps the division by
        // length below away from zero.
        if (!(length >= 0.00001f))
        {
            ++i;
            continue;
        }
        const Vector3f position = world ? p.position : toWorld.MultiplyPoint3(p.position);
        const Ray ray(position - step, step / length);
        RaycastHit hit;
        if (!raycast->Raycast(ray, length + p.size * 0.5f, m_CollidesWith.m_Bits, kTriggerInteractionUseGlobal, hit))
        {
            ++i;
            continue;
        }
        // The whole velocity is scaled, along the surface as well as across it. With factor 0.5,
        // (0, -10, 0) becomes (0, -5, 0), and a normal of (0, 1, 0) reflects it to (0, 5, 0).
        const Vector3f v = velocity * m_BounceFactor;
        const Vector3f reflected = v - hit.normal * (2.0f * Dot(hit.normal, v));
        // Slightly more than half the size, so the particle's edge clears the surface by a
        // hundredth of its size.
        const Vector3f placed = hit.point + hit.normal * (p.size * 0.51f);
        if (world)
        {
            p.position = placed;
            p.velocity = reflected;
        }
        else
        {
            const Vector3f offset = placed - Vector3f(toWorld[12], toWorld[13], toWorld[14]);
            p.position = InverseRotate(toWorld, offset);
            p.velocity = InverseRotate(toWorld, reflected);
        }
        const float speedSquared = SqrMagnitude(p.velocity);
        p.energy -= m_CollisionEnergyLoss;
        // Energy of exactly 0 kills, while a speed exactly at the limit survives. The choice is
        // made before any handler runs, and a dying particle still sends its messages.
        const bool dies = !(p.energy > 0.0f) || speedSquared < minKillSquared;

        if (m_SendCollisionMessage && hit.collider != nullptr)
        {
            Component* other = hit.collider;
            if (GameObject* otherObject = other->GetGameObjectPtr())
            {
                const int32_t otherID = otherObject->GetInstanceID();
                MessageData toOwn;
                toOwn.SetData(otherObject, TypeOf<GameObject>());
                SendMessageAny(kOnParticleCollision, toOwn);
                // A handler may have destroyed either object, or this component, since.
                auto* target = static_cast<GameObject*>(Object::IDToPointer(otherID));
                auto* source = static_cast<GameObject*>(Object::IDToPointer(ownID));
                if (target != nullptr && source != nullptr)
                {
                    MessageData toOther;
                    toOther.SetData(source, TypeOf<GameObject>());
                    target->SendMessageAny(kOnParticleCollision, toOther);
                }
                // Handlers that destroyed this component or its object end the frame's work.
                if (Object::IDToPointer(ownID) == nullptr || Object::IDToPointer(selfID) != this ||
                    i >= particles.size())
                    return;
            }
        }
        if (dies)
        {
            // The last particle fills the gap, so order is not kept; i stays put so that the moved
            // one is examined next.
            particles[i] = particles.back();
            particles.pop_back();
            continue;
        }
        // Reads the array again instead of using p, which may dangle if a handler changed the
        // array.
        info.Encapsulate(particles[i].position);
        ++i;
    }
}
