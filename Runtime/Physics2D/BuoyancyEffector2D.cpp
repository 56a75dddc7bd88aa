/*
 * Floats dynamic bodies in water that has a level surface. UpdateEffector first finds the
 * surface's world height and the flow for the step, then walks m_Contacts, measures how much of
 * each fixture lies below the surface, and applies buoyancy, flow and drag at the centroid of that
 * area. The three area routines share one contract: they return the submerged area and leave the
 * centroid unwritten when they find the shape dry, so the area has to be tested before the
 * centroid is used.
 */
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Effector2DKinds.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

TypeRecord BuoyancyEffector2D::s_TypeRecord{};

void BuoyancyEffector2D::Reset()
{
    Effector2D::Reset();
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = 5.0f;
    m_AngularDrag = 5.0f;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

void BuoyancyEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    SetSurfaceLevel(m_SurfaceLevel);
    // Clamped in place with the limits SetDensity uses, because that setter would also wake the
    // bodies in contact.
    m_Density = ClampEffector2D(m_Density, 0.0f, kEffector2DMaxValue);
    SetLinearDrag(m_LinearDrag);
    SetAngularDrag(m_AngularDrag);
    SetFlowAngle(m_FlowAngle);
    SetFlowMagnitude(m_FlowMagnitude);
    SetFlowVariation(m_FlowVariation);
}

template <typename TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_FlowAngle, "m_FlowAngle");
    transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
    transfer.Transfer(m_FlowVariation, "m_FlowVariation");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(BuoyancyEffector2D, "BuoyancyEffector2D")

void BuoyancyEffector2D::SetDensity(float density)
{
    m_Density = ClampEffector2D(density, 0.0f, kEffector2DMaxValue);
    // A resting body may be asleep, and has to be awake to answer to the new density.
    WakeContactBodies();
}

// Area of the circular segment below height h, with l the depth of the centre under the surface:
// beyond -radius the circle is dry, beyond +radius it is wholly under and its own centre is the
// centroid. For radius 0.5 with the surface through the centre, l is 0, the area is 0.25 × π/2 =
// 0.393 and the centroid lies 0.212 below the centre.
float ComputeSubmergedCircleArea(const b2Transform& xf, float h, const b2Vec2& centre, float radius, b2Vec2& centroid)
{
    const b2Vec2 c = b2Mul(xf, centre);
    const float l = h - c.y;
    const float r2 = radius * radius;
    if (l < 1.1754944e-38f - radius)
        return 0.0f;
    if (l > radius)
    {
        centroid = c;
        return 3.1415927f * r2;
    }
    const float rest = r2 - l * l;
    const float area = r2 * (std::asin(l / radius) + 1.5707964f) + l * std::sqrt(rest);
    centroid = b2Vec2(c.x, c.y - 0.6666667f * std::pow(rest, 1.5f) / area);
    return area;
}

float ComputeSubmergedPolygonArea(const b2Transform& xf, float h, int count, const b2Vec2* vertices,
                                  const b2MassData& massData, b2Vec2& centroid)
{
    // The upper bound protects depths, which has room for b2_maxPolygonVertices entries.
    if (count <= 0 || count > b2_maxPolygonVertices)
        return 0.0f;
    // The surface in body space: world up turned into the body.
    const b2Vec2 normal(xf.q.s, xf.q.c);
    // Turning the surface rather than the vertices leaves one dot product per vertex. Each depth
    // equals the vertex's world y minus h, so negative means under water.
    const float offset = h - xf.p.y;
    float depths[b2_maxPolygonVertices];
    int crossings = 0;
    int intoIndex = -1;
    int outoIndex = -1;
    bool lastSubmerged = false;
    for (int i = 0; i < count; ++i)
    {
        depths[i] = b2Dot(normal, vertices[i]) - offset;
        const bool submerged = depths[i] < -b2_epsilon;
        if (i > 0 && submerged != lastSubmerged)
        {
            // Either index names the vertex before the change: intoIndex is the last dry one,
            // outoIndex the last submerged one.
            ++crossings;
            if (submerged)
                intoIndex = i - 1;
            else
                outoIndex = i - 1;
        }
        lastSubmerged = submerged;
    }
    if (crossings == 0)
    {
        if (!lastSubmerged)
            return 0.0f;
        centroid = b2Mul(xf, massData.center);
        return massData.area;
    }
    // The loop doesn't compare the last vertex with vertex 0, so a single crossing means the other
    // one lies on that closing edge. The index still at -1 is the one to fill in.
    if (crossings == 1)
    {
        if (intoIndex == -1)
            intoIndex = count - 1;
        else
            outoIndex = count - 1;
    }
    const int into2 = (intoIndex + 1) % count;
    const int outo2 = (outoIndex + 1) % count;
    // Fraction of the way along the edge at which the depth reaches zero: depths of 0.5 and -0.5
    // give 0.5, the middle of the edge.
    const float intoLambda = (0.0f - depths[intoIndex]) / (depths[into2] - depths[intoIndex]);
    const float outoLambda = (0.0f - depths[outoIndex]) / (depths[outo2] - depths[outoIndex]);
    const b2Vec2 intoVec = (1.0f - intoLambda) * vertices[intoIndex] + intoLambda * vertices[into2];
    const b2Vec2 outoVec = (1.0f - outoLambda) * vertices[outoIndex] + outoLambda * vertices[outo2];

    float area = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    b2Vec2 p2 = vertices[into2];
    // A fan from the entry point to the exit point over the submerged vertices.
    for (int i = into2; i != outo2;)
    {
        // For a unit box with the surface through its middle and vertices (-0.5,-0.5), (0.5,-0.5),
        // (0.5,0.5), (-0.5,0.5), the fan starts at (-0.5,0) and ends at (0.5,0). Its two triangles
        // of 0.25 add up to 0.5, with the centroid at y = -0.25. Counter-clockwise order keeps the
        // areas positive.
        i = (i + 1) % count;
        const b2Vec2 p3 = i == outo2 ? outoVec : vertices[i];
        const float triangle = 0.5f * b2Cross(p2 - intoVec, p3 - intoVec);
        area += triangle;
        centre += triangle * 0.33333334f * (intoVec + p2 + p3);
        p2 = p3;
    }
    centre *= 1.0f / area;
    centroid = b2Mul(xf, centre);
    return area;
}

// Measures a partly submerged capsule as its bounding rectangle, rounded caps ignored. Wholly
// under, the polygon routine returns massData's area and centre instead, so those must describe
// the real capsule.
float ComputeSubmergedCapsuleArea(const b2Transform& xf, float h, const b2Vec2& centre1, const b2Vec2& centre2,
                                  float radius, const b2MassData& massData, b2Vec2& centroid)
{
    const b2Vec2 d = centre2 - centre1;
    const float length = d.Length();
    const b2Vec2 u = length < b2_epsilon ? d : (1.0f / length) * d;
    const b2Vec2 n(-u.y, u.x);
    // The rectangle reaching r beyond both cap centres.
    const b2Vec2 corners[4] = {centre1 - radius * u + radius * n, centre1 - radius * u - radius * n,
                               centre2 + radius * u - radius * n, centre2 + radius * u + radius * n};
    return ComputeSubmergedPolygonArea(xf, h, 4, corners, massData, centroid);
}

namespace
{
b2Vec2 BuoyancyVelocityAt(const b2Body* body, const b2Vec2& point)
{
    if (body == nullptr)
        return b2Vec2(0.0f, 0.0f);
    const b2Vec2 arm = point - body->GetWorldCenter();
    const float w = body->GetAngularVelocity();
    return body->GetLinearVelocity() + b2Vec2(-w * arm.y, w * arm.x);
}
} // namespace

void BuoyancyEffector2D::UpdateEffector(float timeStep)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const Vector2f gravitySetting = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    const b2Vec2 gravity(gravitySetting.x, gravitySetting.y);
    const float flowMagnitude = m_FlowMagnitude + m_Random.Next() * m_FlowVariation;
    const float flowAngle = m_FlowAngle * 0.0174532924f;
    const b2Vec2 flow(std::cos(flowAngle) * flowMagnitude, std::sin(flowAngle) * flowMagnitude);
    const float invDt = 1.0f / timeStep;

    // The owner's rotation takes no part, so the surface stays level however the effector is
    // turned. Position y 0, scale 2 and level 1 put it at 2.
    float surface = 0.0f;
    if (const GameObject* owner = GetGameObjectPtr())
        if (const Transform* transform =
                static_cast<const Transform*>(owner->QueryComponentByType(Transform::s_TypeRecord)))
            surface = transform->GetPosition().y + transform->GetLossyScale().y * m_SurfaceLevel;

    for (const EffectorContact& record : m_Contacts)
    {
        b2Body* body = record.otherBody;
        const b2Fixture* fixture = record.otherFixture;
        if (body == nullptr || body->GetType() != b2_dynamicBody || fixture->IsSensor() ||
            fixture->GetMassData().area == 0.0f)
            continue;
        const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(body->GetUserData());
        // The fixture's density counts only when the body's mass is derived from it; otherwise 1
        // stands in and the fixture is kept.
        const bool autoMass = rigidbody != nullptr && rigidbody->GetUseAutoMassSetting() &&
                              rigidbody->GetBodyType() == Rigidbody2D::kDynamic;
        if ((autoMass ? fixture->GetDensity() : 1.0f) == 0.0f)
            continue;

        const b2Transform& xf = body->GetTransform();
        b2Vec2 centroid(0.0f, 0.0f);
        float area = 0.0f;
        const b2Shape* shape = fixture->GetShape();
        switch (shape->GetType())
        {
        case b2Shape::e_circle:
        {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
            area = ComputeSubmergedCircleArea(xf, surface, circle->m_p, circle->m_radius, centroid);
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
            area = ComputeSubmergedPolygonArea(xf, surface, polygon->m_count, polygon->m_vertices,
                                               fixture->GetMassData(), centroid);
            break;
        }
        case b2Shape::e_capsule:
        {
            const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
            area = ComputeSubmergedCapsuleArea(xf, surface, capsule->m_vertex1, capsule->m_vertex2,
                                               capsule->m_radius, fixture->GetMassData(), centroid);
            break;
        }
        default:
            // Edges and chains never float.
            continue;
        }
        // Also drops the dry shapes, whose centroid was never computed.
        if (area < b2_epsilon)
            continue;

        const float gravityScale = rigidbody != nullptr ? rigidbody->GetGravityScale() : body->GetGravityScale();
        const float displaced = -m_Density * area;
        b2Vec2 force(gravity.x * displaced * gravityScale + flow.x * area,
                     gravity.y * displaced * gravityScale + flow.y * area);
        const b2Vec2 relative = BuoyancyVelocityAt(body, centroid) - BuoyancyVelocityAt(record.selfBody, centroid);
        // The cap is the drag that stops the body in exactly one step. Mass 1 and a step of 0.02
        // give 50, and 50 × v over 0.02 removes v; a larger factor would reverse the motion.
        const float linear = b2Min(m_LinearDrag * area, body->GetMass() * invDt);
        force -= linear * relative;
        if (force.LengthSquared() > b2_linearSleepTolerance * b2_linearSleepTolerance)
            body->ApplyForce(force, centroid);

        // The same cap with inertia in place of mass. The spin is the body's own, not relative to
        // selfBody as the linear drag is.
        const float angular = b2Min(m_AngularDrag * area, body->GetInertia() * invDt);
        const float torque = -body->GetAngularVelocity() * angular;
        if (torque * torque > b2_angularSleepTolerance * b2_angularSleepTolerance)
            body->ApplyTorque(torque);
    }
}
