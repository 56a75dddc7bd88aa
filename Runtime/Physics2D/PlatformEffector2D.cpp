/*
 * Decides, once when a contact begins, whether a platform is solid to the other body and whether
 * the contact keeps its friction and bounce. OnContactBegin compares the contact normal with the
 * platform's up direction: outside the surface arc the contact is disabled for the rest of its
 * life, and within the side arcs friction and restitution may be zeroed. The setters store a value
 * and then refilter the colliders through RefreshEffector. Loaded values skip the setters, so
 * CheckConsistency limits them.
 */
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2DKinds.h"
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cmath>

TypeRecord PlatformEffector2D::s_TypeRecord{};

namespace
{
constexpr float kPlatformDegreesToRadians = 0.017453292f;

float ClampArc(float degrees, float high)
{
    // The finite test comes first because a NaN fails both comparisons and would otherwise be
    // returned unchanged. Infinity also becomes 0 here, not the upper limit.
    if (!std::isfinite(degrees) || degrees < 0.0f)
        return 0.0f;
    return degrees > high ? high : degrees;
}

float ClampOffset(float degrees)
{
    return std::isfinite(degrees) ? ClampEffector2D(degrees, -kEffector2DMaxAngle, kEffector2DMaxAngle) : 0.0f;
}

// Off for the rest of the contact's life: the listener keeps it off at every pre-solve.
void DisableForGood(b2Contact& contact)
{
    // Box2D enables a contact again on every update, so this call alone would last one step. The
    // persistent mark carries the decision further, and it is also what the grouping search in
    // OnContactBegin looks for.
    contact.SetEnabled(false);
    contact.SetPersistentlyDisabled();
}

const Effector2D* EffectorOfFixture(const b2Fixture* fixture)
{
    const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
    // A collider that has an effector but is not marked as used by it counts as having none, so
    // grouping ignores it.
    return collider != nullptr && collider->GetUsedByEffector() ? collider->GetEffector() : nullptr;
}
} // namespace

void PlatformEffector2D::InitializeClass()
{
    // The former name comes first, then the name Transfer uses now. Without these entries, older
    // data would leave the four fields at their defaults.
    RegisterRenamedField("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterRenamedField("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterRenamedField("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterRenamedField("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

void PlatformEffector2D::Reset()
{
    Effector2D::Reset();
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SurfaceArc = 180.0f;
    m_SideArc = 1.0f;
    m_RotationalOffset = 0.0f;
}

void PlatformEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_SurfaceArc = ClampArc(m_SurfaceArc, 360.0f);
    m_SideArc = ClampArc(m_SideArc, 180.0f);
    m_RotationalOffset = ClampOffset(m_RotationalOffset);
}

template <typename TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_RotationalOffset, "m_RotationalOffset");
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    // The align flag sits on the last bool of each pair, so the float that follows starts on an
    // aligned offset. A bool added after it must take the flag over.
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping", kMetaFlagAlignBytes);
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce", kMetaFlagAlignBytes);
    transfer.Transfer(m_SideArc, "m_SideArc");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PlatformEffector2D, "PlatformEffector2D")

void PlatformEffector2D::RefreshEffector()
{
    // A disabled effector has no say over its colliders, so there is nothing to refilter.
    if (GetEnabled())
        RefilterOwnColliders();
}

void PlatformEffector2D::SetUseOneWay(bool on)
{
    m_UseOneWay = on;
    RefreshEffector();
}
void PlatformEffector2D::SetUseOneWayGrouping(bool on)
{
    m_UseOneWayGrouping = on;
    RefreshEffector();
}
void PlatformEffector2D::SetUseSideFriction(bool on)
{
    m_UseSideFriction = on;
    RefreshEffector();
}
void PlatformEffector2D::SetUseSideBounce(bool on)
{
    m_UseSideBounce = on;
    RefreshEffector();
}
void PlatformEffector2D::SetSurfaceArc(float degrees)
{
    m_SurfaceArc = ClampEffector2D(degrees, 0.0f, 360.0f);
    RefreshEffector();
}
void PlatformEffector2D::SetSideArc(float degrees)
{
    m_SideArc = ClampEffector2D(degrees, 0.0f, 180.0f);
    RefreshEffector();
}
void PlatformEffector2D::SetRotationalOffset(float degrees)
{
    m_RotationalOffset = ClampEffector2D(degrees, -kEffector2DMaxAngle, kEffector2DMaxAngle);
    RefreshEffector();
}

void PlatformEffector2D::OnContactBegin(EffectorContact& record)
{
    // With one-way off and both side properties kept, no branch below could alter the contact.
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    b2Contact& contact = *record.contact;
    if (m_UseOneWayGrouping && record.otherBody != nullptr)
    {
        // A body already passing through one collider of this platform passes through all.
        for (const b2ContactEdge* edge = record.otherBody->GetContactList(); edge != nullptr; edge = edge->next)
        {
            const b2Contact* other = edge->contact;
            if (!other->IsPersistentlyDisabled())
                continue;
            // The platform's collider can be either fixture of the other contact, so both are
            // checked.
            if (EffectorOfFixture(other->GetFixtureA()) == this || EffectorOfFixture(other->GetFixtureB()) == this)
            {
                DisableForGood(contact);
                break;
            }
        }
    }
    if (contact.IsPersistentlyDisabled())
        return;
    // Needed as a separate case: at arc 0 the limit k is 1, and a box landing squarely has s = 1,
    // which the test below would accept as solid.
    if (m_UseOneWay && m_SurfaceArc < b2_epsilon)
    {
        DisableForGood(contact);
        return;
    }

    const GameObject* owner = GetGameObjectPtr();
    const Transform* transform =
        owner != nullptr ? static_cast<const Transform*>(owner->QueryComponentByType(Transform::s_TypeRecord)) : nullptr;
    if (transform == nullptr)
        return;
    // The minus sign makes positive offsets turn counter-clockwise: 90 gives sin(-90°) = -1 and
    // cos(-90°) = 0, so up becomes (-1, 0).
    const float offset = m_RotationalOffset * -kPlatformDegreesToRadians;
    const Vector3f turned = transform->TransformVector(Vector3f(std::sin(offset), std::cos(offset), 0.0f));
    b2Vec2 up(turned.x, turned.y);
    const float upLength = up.Length();
    // Dropping z, or the transform itself, can shorten the vector. It must have unit length for
    // the dot products below to be cosines, and a vector of no length has no direction to
    // normalise.
    if (upLength < b2_epsilon)
        return;
    up *= 1.0f / upLength;

    const b2Fixture* fixtureA = contact.GetFixtureA();
    const b2Fixture* fixtureB = contact.GetFixtureB();
    b2WorldManifold world;
    // Initialize returns early for a manifold without points and leaves the normal unwritten, so
    // it is cleared first.
    world.normal.SetZero();
    world.Initialize(contact.GetManifold(), fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                     fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
    // Box2D's normal points from fixture A to fixture B; after this it points from the platform to
    // the other body.
    const b2Vec2 normal = record.selfIsFixtureA ? world.normal : -world.normal;

    const float s = b2Dot(normal, up);
    const float halfSurface = m_SurfaceArc * 0.5f;
    // Half the arc lies on either side of up. At 180, k is about 0: a box on top has s = 1 and is
    // solid, one from below has s = -1 and passes. At 90, k is 0.707, so a normal 60° off up (s =
    // 0.5) passes. The 1e-6 margin keeps normals exactly on the edge solid despite rounding.
    const float k = std::cos(halfSurface * kPlatformDegreesToRadians);
    if (m_UseOneWay && std::fabs(s - k) > 1e-6f && s < k)
    {
        DisableForGood(contact);
        return;
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // The sine of the angle between normal and up: about 1 or -1 on the two sides, 0 on top. With
    // the default side arc of 1, j = cos(0.5°) = 0.99996, so only nearly perpendicular normals
    // count as sides.
    const float t = normal.x * up.y - normal.y * up.x;
    const float halfSide = m_SideArc * 0.5f;
    const float j = std::cos(halfSide * kPlatformDegreesToRadians);
    if (t < -j || t > j)
    {
        if (!m_UseSideFriction)
            contact.SetFriction(0.0f);
        if (!m_UseSideBounce)
            contact.SetRestitution(0.0f);
        return;
    }
    // Off the sides, the contact gets the ordinary mix of both fixtures, replacing whatever values
    // it held.
    contact.SetFriction(b2MixFriction(fixtureA->GetFriction(), fixtureB->GetFriction()));
    contact.SetRestitution(b2MixRestitution(fixtureA->GetRestitution(), fixtureB->GetRestitution()));
}
