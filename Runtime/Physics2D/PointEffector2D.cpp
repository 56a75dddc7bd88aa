/*
 * Pushes or pulls the dynamic bodies touching an effector, with a strength that can fall off with
 * distance. UpdateEffector sorts the contacts so that those of one body lie next to each other,
 * then walks the list run by run. For each contact it finds a source and a target point, turns
 * them into a force, and applies the average to the body before damping its velocities. Loaded
 * settings pass through CheckConsistency, which reuses the setters.
 */
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2DKinds.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"

TypeRecord PointEffector2D::s_TypeRecord{};

void PointEffector2D::Reset()
{
    Effector2D::Reset();
    // The force acts along target minus source, so a negative magnitude draws bodies in and a
    // positive one drives them away.
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceSource = kRigidbody;
    m_ForceTarget = kRigidbody;
    m_ForceMode = kConstant;
}

void PointEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    // Passing each field through its own setter gives loaded values the same limits as values set
    // at run time.
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    SetDistanceScale(m_DistanceScale);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    // Signed comparisons: negative values stay as they are.
    if (m_ForceSource > kCollider)
        m_ForceSource = kRigidbody;
    if (m_ForceTarget > kCollider)
        m_ForceTarget = kRigidbody;
    if (m_ForceMode > kInverseSquared)
        m_ForceMode = kInverseSquared;
}

template <typename TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PointEffector2D, "PointEffector2D")

namespace
{
// Gives the middle of the world-space bounding box of one child shape. For a lopsided shape this
// differs from its centre of mass.
b2Vec2 ChildBoundsCentre(const b2Fixture& fixture, const b2Body& body, int32_t childIndex)
{
    b2AABB bounds;
    fixture.GetShape()->ComputeAABB(&bounds, body.GetTransform(), childIndex, true);
    return bounds.GetCenter();
}

// The body's origin when a Rigidbody2D owns it, else the collider's Transform position.
b2Vec2 BodySource(const EffectorContact& record)
{
    // Rigidbody2D stores itself as user data on the body it creates, so null user data means that
    // no such component owns this body.
    if (record.selfBody != nullptr && record.selfBody->GetUserData() != nullptr)
        return record.selfBody->GetPosition();
    const GameObject* owner = record.selfCollider != nullptr ? record.selfCollider->GetGameObjectPtr() : nullptr;
    const Transform* transform =
        owner != nullptr ? static_cast<const Transform*>(owner->QueryComponentByType(Transform::s_TypeRecord)) : nullptr;
    if (transform == nullptr)
        return b2Vec2(0.0f, 0.0f);
    const Vector3f position = transform->GetPosition();
    return b2Vec2(position.x, position.y);
}
} // namespace

void PointEffector2D::UpdateEffector(float timeStep)
{
    // Drawn once per update, so every body handled in this call shares the same magnitude.
    const float magnitude = m_Random.Next() * m_ForceVariation + m_ForceMagnitude;
    // FindBodyRunEnd relies on this order. It yields the last index of the run, inclusive, hence
    // the <= in the inner loop and the + 1 in the count.
    SortContactsByOtherBody();
    b2Vec2 source(0.0f, 0.0f);
    if (m_ForceSource == kRigidbody)
        source = BodySource(m_Contacts[0]);
    for (size_t start = 0; start < m_Contacts.size();)
    {
        const size_t end = FindBodyRunEnd(start);
        b2Body* body = m_Contacts[start].otherBody;
        if (body != nullptr && body->GetType() == b2_dynamicBody)
        {
            b2Vec2 forceSum(0.0f, 0.0f);
            b2Vec2 targetSum(0.0f, 0.0f);
            for (size_t i = start; i <= end; ++i)
            {
                const EffectorContact& record = m_Contacts[i];
                if (m_ForceSource == kCollider && record.selfBody != nullptr)
                    source = ChildBoundsCentre(*record.selfFixture, *record.selfBody, record.selfChildIndex);
                // Any target but the body's aims at the touching collider.
                const b2Vec2 target = m_ForceTarget == kRigidbody
                                          ? body->GetWorldCenter()
                                          : ChildBoundsCentre(*record.otherFixture, *body, record.otherChildIndex);
                b2Vec2 direction = target - source;
                float length = direction.Length();
                // Points that coincide give no direction to normalise. The division is skipped,
                // and the near-zero vector leaves practically no force.
                if (length < b2_epsilon)
                    length = 0.0f;
                else
                    direction *= 1.0f / length;
                const float distance = length * m_DistanceScale;
                // Held at 1 or more, so closeness never raises the force above the magnitude. With
                // magnitude -10, length 4 and scale 0.5 the falloff is 2, giving -5 in linear mode
                // and -2.5 in squared mode.
                const float falloff = distance > 1.0f ? distance : 1.0f;
                float scaled = magnitude;
                // Modes outside 0..2 come only from scripts and act as the constant force.
                if (m_ForceMode == kInverseLinear)
                    scaled = magnitude / falloff;
                else if (m_ForceMode == kInverseSquared)
                    scaled = magnitude / (falloff * falloff);
                forceSum += scaled * direction;
                targetSum += target;
            }
            // Averaging keeps a body with many contacts from being pushed harder than a body with
            // one.
            const float count = static_cast<float>(end - start + 1);
            body->ApplyForce(b2Vec2(forceSum.x / count, forceSum.y / count),
                             b2Vec2(targetSum.x / count, targetSum.y / count));
            // This form of damping stays between 0 and 1 for any positive drag and step, so it
            // cannot reverse the motion: drag 1 over 0.02 s keeps about 98% of the velocity.
            if (m_Drag > 0.0f)
                body->SetLinearVelocity((1.0f / (1.0f + m_Drag * timeStep)) * body->GetLinearVelocity());
            if (m_AngularDrag > 0.0f && !body->IsFixedRotation())
                body->SetAngularVelocity(body->GetAngularVelocity() * (1.0f / (1.0f + m_AngularDrag * timeStep)));
        }
        start = end + 1;
    }
}
