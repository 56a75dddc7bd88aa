/*
 * Turns a list of local points into one open chain on a physics body. The list is filled by the
 * defaults, a renderer's bounds, a polygon's first path, SetPoints or loading. SetPoints stores
 * the points and triggers a rebuild; CreateShapes then maps them through offset and transform,
 * welds close neighbours and passes the chain to CreateFixtures.
 */
#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/ShapeTempBuffer.h"

#include <cmath>

namespace
{
// Squared welding distance of the chain's points.
constexpr float kEdgeWeldDistanceSquared = 5.0249997e-5f;

// One bad coordinate discards both: (NaN, 3) becomes (0, 0), not (0, 3).
Vector2f FiniteOrZero(const Vector2f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) ? p : Vector2f(0.0f, 0.0f);
}

float DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

TypeRecord EdgeCollider2D::s_TypeRecord{};

EdgeCollider2D::EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    SetDefaultPoints();
}

void EdgeCollider2D::SetDefaultPoints()
{
    const Vector2f defaults[] = {{-0.5f, 0.0f}, {0.5f, 0.0f}};
    m_Points.assign(defaults, defaults + 2);
}

void EdgeCollider2D::Reset()
{
    Collider2D::Reset();
    SetDefaultPoints();
}

// Transfer fills m_Points directly, without the filter SetPoints applies, so this pass restores
// the finite-only rule for loaded points.
void EdgeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    for (Vector2f& point : m_Points)
        point = FiniteOrZero(point);
}

void EdgeCollider2D::PostReset()
{
    AABB bounds;
    if (m_GameObject == nullptr || !CalculateLocalAABBFromRenderer(*m_GameObject, bounds))
        return;
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    if (e.x < kEdgeWeldDistanceSquared)
    {
        SetDefaultPoints();
        return;
    }
    // The two sums are the top and bottom of the box, so y is its middle. With centre (1, 2) and
    // extent (3, 1), y is (3 + 1) * 0.5 = 2 and the edge runs from (-2, 2) to (4, 2).
    const float y = ((e.y + c.y) + (c.y - e.y)) * 0.5f;
    const Vector2f across[] = {{c.x - e.x, y}, {c.x + e.x, y}};
    SetPoints(across, 2);
}

template <typename TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(EdgeCollider2D, "EdgeCollider2D")

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count < 2)
        return false;
    // The elements have no defined value until the loop below has written them.
    m_Points.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        m_Points[i] = FiniteOrZero(points[i]);
    RecreateShapes(true, nullptr);
    return true;
}

void EdgeCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    // Only the first path is used. If it has fewer than two points, SetPoints refuses it and the
    // current edge stays.
    if (polygon.GetPathCount() == 0)
        return;
    const Polygon2D::Path& first = polygon.GetPath(0);
    SetPoints(first.data(), first.size());
}

void EdgeCollider2D::CreateShapes(const Rigidbody2D* ignored)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    const size_t count = m_Points.size();
    if (count < 2)
    {
        SetErrorState(kNoShapes);
        return;
    }
    Matrix4x4f shapeMatrix;
    b2Body* body = GetBodyAndShapeMatrix(ignored, shapeMatrix);
    if (body == nullptr)
        return;

    ShapeTempBuffer<b2Vec2> kept(count + 1);
    size_t keptCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The offset is added before mapping, so it scales and rotates with the transform, and the
        // welding below measures mapped distances.
        const Vector2f q = MapPoint(shapeMatrix, m_Points[i].x + m_Offset.x, m_Points[i].y + m_Offset.y);
        // A point the Transform sends to infinity makes no chain (stored points are finite).
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
        {
            SetErrorState(kNoShapes);
            return;
        }
        const b2Vec2 point(q.x, q.y);
        // Compares with the last kept point rather than the previous input, so a run of tiny steps
        // still advances. For mapped x values 0, 0.005 and 0.01, the second is dropped (squared
        // distance 0.000025) and the third is kept (0.0001).
        if (keptCount == 0 || DistanceSquared(point, kept[keptCount - 1]) > kEdgeWeldDistanceSquared)
            kept[keptCount++] = point;
    }
    if (keptCount < 2)
    {
        SetErrorState(kNoShapes);
        return;
    }
    for (size_t i = 1; i < keptCount; ++i)
        if (DistanceSquared(kept[i], kept[i - 1]) < kEdgeWeldDistanceSquared)
        {
            SetErrorState(kNoShapes);
            return;
        }
    b2ChainShape chain;
    chain.m_radius = b2_polygonRadius;
    // CreateChain needs at least two vertices, which the keptCount check ensures, and does not
    // join the last one to the first.
    chain.CreateChain(kept.data(), static_cast<int32>(keptCount));
    const b2Shape* shapes[] = {&chain};
    b2FixtureDef def;
    CreateFixtures(shapeMatrix, def, body, shapes, 1);
}
