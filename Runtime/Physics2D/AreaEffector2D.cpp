/*
 * Pushes the bodies touching an area effector with one force per step and damps their motion.
 * Reset sets the defaults, Transfer moves the settings to or from stored data, and
 * CheckConsistency puts the held values back through the setters so that they obey the same limits
 * as values set from outside. UpdateEffector turns angle and magnitude into a force vector, sorts
 * the shared contact list by body, and then handles each run of contacts as one body, so that
 * several touching fixtures do not multiply the push.
 */
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2DKinds.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

#include <cmath>
#include <type_traits>

namespace
{
constexpr int kAreaEffector2DVersion = 2;
constexpr float kAreaDegreesToRadians = 0.0174532924f;
} // namespace

TypeRecord AreaEffector2D::s_TypeRecord{};

// Maps the stored name m_ForceDirection to m_ForceAngle, so data written under the first name
// still fills the field that Transfer reads under the second.
void AreaEffector2D::InitializeClass()
{
    RegisterRenamedField("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

void AreaEffector2D::Reset()
{
    Effector2D::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_ForceTarget = 0;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

void AreaEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    // Passing a field to its own setter looks idle, but it applies the setter's limits to values
    // that were written straight into the field.
    SetForceAngle(m_ForceAngle);
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    // Only 0 and 1 are valid targets. A stored 5, for example, falls back to 0, the centre of
    // mass.
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
}

template <typename TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    // The version has to rise when the meaning of the stored fields changes, because the check at
    // the end of this method tells old data from new by it.
    transfer.SetVersion(kAreaEffector2DVersion);
    // The bool takes one byte, so the align flag pads the data before the float that follows.
    // Removing it would shift the later fields.
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle", kMetaFlagAlignBytes);
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    // Older data knew world angles only.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(1))
            m_UseGlobalAngle = true;
}

// Instantiates the Transfer template for the transfer types, so it has to stay below the
// template's definition.
IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AreaEffector2D, "AreaEffector2D")

void AreaEffector2D::UpdateEffector(float timeStep)
{
    // One draw per step, shared by every body.
    const float magnitude = m_ForceMagnitude + m_Random.Next() * m_ForceVariation;
    // The angle runs counterclockwise from the x axis: 90 degrees with magnitude 10 gives a force
    // of about (0, 10).
    float angle = m_ForceAngle * kAreaDegreesToRadians;
    // A local angle turns with the object: a force angle of 90 on an object rotated by 30 pushes
    // along 120 degrees. Without an owner or a Transform the angle is used as it stands.
    if (!m_UseGlobalAngle)
        if (const GameObject* owner = GetGameObjectPtr())
            if (const Transform* transform =
                    static_cast<const Transform*>(owner->QueryComponentByType(Transform::s_TypeRecord)))
                angle += QuaternionToZAngle(transform->GetRotation());
    const b2Vec2 force(std::cos(angle) * magnitude, std::sin(angle) * magnitude);

    // Sorting puts the contacts of one body next to each other. Without it FindBodyRunEnd would
    // see the same body in several runs, and the body would be pushed and damped once for each.
    SortContactsByOtherBody();
    for (size_t start = 0; start < m_Contacts.size();)
    {
        // The end index is inclusive: a run of three contacts starting at 4 ends at 6, and the
        // next one starts at 7.
        const size_t end = FindBodyRunEnd(start);
        b2Body* body = m_Contacts[start].otherBody;
        if (body != nullptr && body->GetType() == b2_dynamicBody)
        {
            b2Vec2 point = body->GetWorldCenter();
            // Target 0 pushes at the centre of mass and causes no spin. Target 1 pushes at the
            // middle of the box around the body's touching fixtures, which can turn the body when
            // that point lies off the centre of mass.
            if (m_ForceTarget != 0)
            {
                b2AABB bounds;
                for (size_t i = start; i <= end; ++i)
                {
                    const EffectorContact& record = m_Contacts[i];
                    b2AABB one;
                    record.otherFixture->GetShape()->ComputeAABB(&one, body->GetTransform(), record.otherChildIndex,
                                                                 true);
                    // A b2AABB starts uninitialised, so the first box is assigned and only the
                    // later ones are combined with it.
                    if (i == start)
                        bounds = one;
                    else
                        bounds.Combine(one);
                }
                point = b2Vec2((bounds.lowerBound.x + bounds.upperBound.x) * 0.5f,
                               (bounds.lowerBound.y + bounds.upperBound.y) * 0.5f);
            }
            body->ApplyForce(force, point);
            // Dividing by 1 + drag * step keeps the factor between 0 and 1 for any positive drag,
            // so strong drag slows a body but never reverses it. Drag 5 at a step of 0.02 gives 1
            // / 1.1, about 0.91 of the speed.
            if (m_Drag > 0.0f)
                body->SetLinearVelocity((1.0f / (1.0f + m_Drag * timeStep)) * body->GetLinearVelocity());
            if (m_AngularDrag > 0.0f && !body->IsFixedRotation())
                body->SetAngularVelocity(body->GetAngularVelocity() * (1.0f / (1.0f + m_AngularDrag * timeStep)));
        }
        start = end + 1;
    }
}
