/*
 * Turns a size and a direction into one rounded Box2D shape on the body the collider belongs to.
 * The setters store a value and call RecreateShapes, which drops the old fixtures and, while the
 * collider is live, comes back to CreateShapes. There the side midpoints go through the shape
 * matrix, radius and segment are worked out in body space, and CreateFixtures of the base puts the
 * result on the body.
 */
#include "Runtime/Physics2D/CapsuleCollider2D.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"

#include <cmath>

namespace
{
constexpr float kMinCapsuleSize = 0.0001f;
// Compared with radius * radius, so a radius below 0.0025 builds no shape.
constexpr float kMinRadiusSquared = 6.25e-6f;
constexpr float kAxisEpsilon = 1.1920929e-7f;

Vector2f AtLeastMinSize(const Vector2f& size)
{
    return Vector2f(size.x < kMinCapsuleSize ? kMinCapsuleSize : size.x,
                    size.y < kMinCapsuleSize ? kMinCapsuleSize : size.y);
}

// Normalises the axis when it is long enough; answers its length, 0 for a short one.
float Normalise(b2Vec2& axis)
{
    const float length = axis.Length();
    // Negated so that a NaN length also answers 0 and leaves the axis unscaled.
    if (!(length >= kAxisEpsilon))
        return 0.0f;
    axis *= 1.0f / length;
    return length;
}
} // namespace

TypeRecord CapsuleCollider2D::s_TypeRecord{};

void CapsuleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kVertical;
}

void CapsuleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = AtLeastMinSize(m_Size);
    if (m_Direction != kVertical && m_Direction != kHorizontal)
        m_Direction = kVertical;
}

void CapsuleCollider2D::PostReset()
{
    // Without renderer bounds the call changes nothing and the values from Reset stay.
    FitBoxToRenderer(m_GameObject, m_Size, m_Offset);
}

template <typename TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Direction, "m_Direction");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CapsuleCollider2D, "CapsuleCollider2D")

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    // A NaN component fails the comparison, so such a size is ignored too.
    if (!(dx * dx + dy * dy > 1e-10f))
        return;
    m_Size = AtLeastMinSize(size);
    RecreateShapes(true, nullptr);
}

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    RecreateShapes(true, nullptr);
}

void CapsuleCollider2D::CreateShapes(const Rigidbody2D* ignored)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    Matrix4x4f m;
    b2Body* body = GetBodyAndShapeMatrix(ignored, m);
    if (body == nullptr)
        return;
    const float ox = m_Offset.x, oy = m_Offset.y, hw = m_Size.x * 0.5f, hh = m_Size.y * 0.5f;
    const auto map = [&m](float x, float y) {
        const Vector2f p = MapPoint(m, x, y);
        return b2Vec2(p.x, p.y);
    };
    const b2Vec2 left = map(ox - hw, oy), right = map(ox + hw, oy);
    const b2Vec2 bottom = map(ox, oy - hh), top = map(ox, oy + hh);
    b2Vec2 width = right - left, height = top - bottom;
    // Both axes become unit vectors here; k and n keep the mapped width and height.
    const float k = Normalise(width), n = Normalise(height);

    float radius;
    b2Vec2 side, first, second;
    if (m_Direction == kVertical)
    {
        radius = k * 0.5f;
        side = radius * width;
        // The round ends take k / 2 off each end: a mapped 0.5 by 1 gives radius 0.25 and a
        // segment from -0.25 to 0.25. When the height does not exceed the width, as for 1 by 1,
        // the inset stops at 0.49995, which leaves a segment 0.0001 long instead of a single
        // point.
        const float inset = n > k ? k * 0.5f : (n - 0.0001f) * 0.5f;
        first = bottom + inset * height;
        second = top - inset * height;
    }
    else
    {
        radius = n * 0.5f;
        side = radius * height;
        const float inset = n < k ? n * 0.5f : (k - 0.0001f) * 0.5f;
        first = left + inset * width;
        second = right - inset * width;
    }
    // Also false for NaN, which a Transform scaled to infinity gives.
    if (!(radius * radius >= kMinRadiusSquared) || !std::isfinite(first.x) || !std::isfinite(first.y) ||
        !std::isfinite(second.x) || !std::isfinite(second.y))
    {
        // DestroyShapes clears this state before the next rebuild.
        SetErrorState(kNoShapes);
        return;
    }
    b2CapsuleShape capsule;
    capsule.m_radius = b2_polygonRadius;
    capsule.m_body.m_radius = b2_polygonRadius;
    capsule.SetSegment(radius, first, second, side);
    b2FixtureDef def;
    def.shape = &capsule;
    CreateFixtures(m, def, body, nullptr, 0);
}
