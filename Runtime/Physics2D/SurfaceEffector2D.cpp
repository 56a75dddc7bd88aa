/*
 * Pushes bodies that touch the effector's collider along its surface towards a set speed, like a
 * conveyor belt. UpdateEffector walks the shared m_Contacts list and applies one impulse per
 * contact, while OnContactBegin and UpdateContactMaterials write friction and restitution into
 * those same contacts. Loaded fields reach their valid ranges through CheckConsistency, which
 * sends them back through the setters.
 */
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Effector2DKinds.h"
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"

TypeRecord SurfaceEffector2D::s_TypeRecord{};

void SurfaceEffector2D::Reset()
{
    Effector2D::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    SetSpeed(m_Speed);
    SetSpeedVariation(m_SpeedVariation);
    SetForceScale(m_ForceScale);
}

template <typename TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce", kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SurfaceEffector2D, "SurfaceEffector2D")

void SurfaceEffector2D::SetUseFriction(bool on)
{
    m_UseFriction = on;
    UpdateContactMaterials();
}

void SurfaceEffector2D::SetUseBounce(bool on)
{
    m_UseBounce = on;
    UpdateContactMaterials();
}

// Values are mixed again from the two fixtures, since a contact that was set to 0 no longer holds
// its original mix.
void SurfaceEffector2D::UpdateContactMaterials()
{
    for (EffectorContact& record : m_Contacts)
    {
        b2Contact& contact = *record.contact;
        const b2Fixture* fixtureA = contact.GetFixtureA();
        const b2Fixture* fixtureB = contact.GetFixtureB();
        contact.SetFriction(m_UseFriction ? b2MixFriction(fixtureA->GetFriction(), fixtureB->GetFriction()) : 0.0f);
        contact.SetRestitution(
            m_UseBounce ? b2MixRestitution(fixtureA->GetRestitution(), fixtureB->GetRestitution()) : 0.0f);
    }
}

// A new contact already carries the engine's mixed values, so only a switched-off property needs
// writing.
void SurfaceEffector2D::OnContactBegin(EffectorContact& record)
{
    if (!m_UseFriction)
        record.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        record.contact->SetRestitution(0.0f);
}

void SurfaceEffector2D::UpdateEffector(float)
{
    for (EffectorContact& record : m_Contacts)
    {
        b2Contact& contact = *record.contact;
        const b2Fixture* fixtureA = contact.GetFixtureA();
        const b2Fixture* fixtureB = contact.GetFixtureB();
        b2WorldManifold world;
        // Initialize returns early for a manifold without points. Zeroed fields then give a zero
        // tangent and so a zero impulse instead of garbage.
        world.normal.SetZero();
        world.points[0].SetZero();
        world.points[1].SetZero();
        world.Initialize(contact.GetManifold(), fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                         fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
        // Each contact draws its own speed.
        const float speed = m_Random.Next() * m_SpeedVariation + m_Speed;
        // The engine's normal points from fixture A to B; flipping it when the effector is B makes
        // it point out of the surface.
        const b2Vec2 normal = record.selfIsFixtureA ? world.normal : -world.normal;
        // The normal turned clockwise: a floor's (0, 1) gives (1, 0), so a positive speed drives
        // right.
        const b2Vec2 tangent(normal.y, -normal.x);
        b2Body* body = record.otherBody;
        if (body == nullptr)
            continue;
        const float current = b2Dot(body->GetLinearVelocity(), tangent);
        // Closes the m_ForceScale share of the speed gap: from -3 to a target of 2 at scale 0.1,
        // the velocity changes by 0.5. Mass cancels out, and a kinematic body's mass of 0 gives no
        // push.
        const float magnitude = (speed - current) * m_ForceScale * body->GetMass();
        // Pushing at the first contact point acts off-centre and can spin the body; the world
        // centre adds no spin.
        const b2Vec2 point = m_UseContactForce ? world.points[0] : body->GetWorldCenter();
        body->ApplyLinearImpulse(magnitude * tangent, point);
    }
}
