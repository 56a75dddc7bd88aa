/*
 * Turns the closed paths of a polygon collider into convex engine shapes. The calls that edit
 * paths end in PathsChanged, which cleans the points and asks for a rebuild; CreateShapes then
 * fetches the body and matrix, has Decompose cut the paths into pieces, and makes fixtures from
 * them. Decompose transforms and welds the points, refuses heavily tangled outlines, tessellates
 * the rest and filters the result. Problems are reported through the collider's error state.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/SpriteRenderer.h"
#include "Runtime/Meshes/Tessellator.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/ShapeTempBuffer.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <algorithm>
#include <cmath>

namespace
{
// The square of 0.0025 units, because it is compared with squared distances. Points closer than
// that are merged.
constexpr float kPolygonWeldDistanceSquared = 6.25e-6f;
// Points farther than 1e6 from the body's origin (squared, in single precision) leave their path out.
constexpr float kMaxDistanceSquared = 999999995904.0f;
constexpr int kMaxPieceVertices = 8;

float PolygonDistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// An outline edge with its extents worked out in advance, so the sweep can reject most pairs
// without the costlier crossing test.
struct OutlineEdge
{
    Vector2f a, b;
    float minX, maxX, minY, maxY;
};

// Twice the signed area of triangle abc: positive when c lies left of the line from a to b, 0 when
// the three are in line. (0,0), (1,0), (0,1) gives 1. Doubles keep the products of float
// differences precise.
double Orientation(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

bool EdgesCross(const OutlineEdge& e, const OutlineEdge& f)
{
    // Proper crossings only: edges that share an end point (neighbours) or touch do not count.
    return Orientation(e.a, e.b, f.a) * Orientation(e.a, e.b, f.b) < 0.0 &&
           Orientation(f.a, f.b, e.a) * Orientation(f.a, f.b, e.b) < 0.0;
}

// Whether the outlines' edges cross one another more than limit times. The tessellator adds a
// vertex at every crossing, so a path scattered across itself (crossings growing with the square
// of its points) would cost quadratic time and pieces; a well-formed outline has none. A sweep
// along x tests only edges whose extents overlap and stops at the first crossing past the limit.
bool OutlinesCrossMoreThan(std::vector<OutlineEdge>& edges, size_t limit)
{
    // The order by minX is what lets the inner loop stop at the first edge that starts beyond the
    // current edge's maxX, since later ones start no earlier.
    std::sort(edges.begin(), edges.end(),
              [](const OutlineEdge& l, const OutlineEdge& r) { return l.minX < r.minX; });
    size_t crossings = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size() && edges[j].minX <= edges[i].maxX; ++j)
            if (edges[j].minY <= edges[i].maxY && edges[i].minY <= edges[j].maxY && EdgesCross(edges[i], edges[j]) &&
                ++crossings > limit)
                return true;
    return false;
}
} // namespace

TypeRecord PolygonCollider2D::s_TypeRecord{};

void PolygonCollider2D::InitializeClass()
{
    Collider2D::InitializeClass();
    // Data saved with the field name m_Poly is read into m_Points.
    RegisterRenamedField("PolygonCollider2D", "m_Poly", "m_Points");
}

void PolygonCollider2D::Reset()
{
    Collider2D::Reset();
    m_Points.Clear();
}

void PolygonCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Points.ZeroNonFinitePoints();
}

void PolygonCollider2D::PostReset()
{
    // Prefers the outline of the sprite shown on the same object. If there is no sprite, or it
    // yields no path, control falls through to the five-sided primitive below.
    if (m_GameObject != nullptr)
        if (const TypeRecord* rendererType = FindTypeByPersistentID(kSpriteRendererClassID))
            if (Component* renderer = m_GameObject->QueryComponentByType(*rendererType))
                if (const Sprite* sprite = GetSpriteRendererSprite(*renderer))
                {
                    m_Points.GenerateFromSprite(*sprite, Vector2f(0.0f, 0.0f), 0.25f, 200, true);
                    if (m_Points.GetPathCount() != 0)
                        return;
                }
    float size = 1.0f;
    Vector2f centre(0.0f, 0.0f);
    AABB bounds;
    if (m_GameObject != nullptr && CalculateLocalAABBFromRenderer(*m_GameObject, bounds))
    {
        size = std::fmax(bounds.m_Extent.x, bounds.m_Extent.y);
        // The negated test also catches NaN, so flat or broken renderer bounds fall back to size
        // 1.
        if (!(size > 0.0f))
            size = 1.0f;
        centre = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    }
    m_Points.CreatePrimitive(5, Vector2f(size, size), centre);
}

template <typename TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PolygonCollider2D, "PolygonCollider2D")

void PolygonCollider2D::PathsChanged()
{
    // Must come before the rebuild, which reads the points.
    m_Points.ZeroNonFinitePoints();
    RecreateShapes(true, nullptr);
}

void PolygonCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    m_Points.SetPoints(points, count);
    PathsChanged();
}

void PolygonCollider2D::SetPathCount(size_t count)
{
    m_Points.SetPathCount(count);
    PathsChanged();
}

void PolygonCollider2D::SetPath(size_t index, const Vector2f* points, size_t count)
{
    m_Points.SetPath(index, points, count);
    PathsChanged();
}

bool PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset)
{
    // The scale tests below are negated so that NaN is refused too. Nothing is changed until both
    // checks have passed.
    core::string refusal;
    if (sides < 3)
        refusal = "Cannot create a 2D polygon primitive collider with less than two sides.";
    else if (!(scale.x > 0.0f) || !(scale.y > 0.0f))
        refusal = "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.";
    if (!refusal.empty())
    {
        ReportLogMessage(refusal, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    m_Points.CreatePrimitive(sides, scale, offset);
    PathsChanged();
    return true;
}

void PolygonCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    // An empty polygon is ignored. Otherwise just its first path is taken over, replacing path 0
    // here; further paths of this collider stay as they are.
    if (polygon.GetPathCount() == 0)
        return;
    const Polygon2D::Path& first = polygon.GetPath(0);
    if (m_Points.GetPathCount() == 0)
        m_Points.SetPathCount(1);
    m_Points.SetPath(0, first.data(), first.size());
    PathsChanged();
}

// Works in two passes: collect usable contours and their edges, then convert the tessellated
// pieces. When it gives up early it returns false and leaves pieces untouched, so a caller must
// look at pieces, not at the result, to learn whether anything was built.
bool PolygonCollider2D::Decompose(const Matrix4x4f& m, std::vector<b2PolygonShape>& pieces) const
{
    Tessellator tessellator;
    bool anyContour = false;
    std::vector<OutlineEdge> edges;
    for (size_t p = 0; p < m_Points.GetPathCount(); ++p)
    {
        const Polygon2D::Path& path = m_Points.GetPath(p);
        if (path.size() < 3)
            continue;
        ShapeTempBuffer<Vector2f> kept(path.size());
        size_t keptCount = 0;
        bool usable = true;
        for (size_t i = 0; i < path.size() && usable; ++i)
        {
            // The offset is in the collider's local space, so it is added before the matrix is
            // applied.
            const float x = path[i].x + m_Offset.x, y = path[i].y + m_Offset.y;
            const float mx = m[0] * x + m[4] * y + m[12];
            const float my = m[1] * x + m[5] * y + m[13];
            // Depth counts towards the distance limit alone; the outline itself keeps x and y.
            const float mz = m[2] * x + m[6] * y + m[14];
            // Also false for NaN.
            usable = std::isfinite(mx) && std::isfinite(my) && std::isfinite(mz) &&
                     mx * mx + my * my + mz * mz <= kMaxDistanceSquared;
            const Vector2f q(mx, my);
            // Each point is compared with the last one kept, not with its direct predecessor, so a
            // chain of tiny steps still adds a point once it has moved far enough.
            if (usable && (keptCount == 0 ||
                           PolygonDistanceSquared(q, kept[keptCount - 1]) > kPolygonWeldDistanceSquared))
                kept[keptCount++] = q;
        }
        // One unusable point discards its whole path, while the other paths are still built.
        if (!usable || keptCount < 3)
            continue;
        tessellator.AddContour(kept.data(), keptCount);
        anyContour = true;
        for (size_t i = 0; i < keptCount; ++i)
        {
            const Vector2f& a = kept[i];
            // The modulo closes the outline: with 4 points, the edge from point 3 leads back to
            // point 0.
            const Vector2f& b = kept[(i + 1) % keptCount];
            edges.push_back({a, b, std::fmin(a.x, b.x), std::fmax(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.y, b.y)});
        }
    }
    if (!anyContour)
        return false;
    // A few crossings (a figure eight, overlapping paths) are cut as the odd rule says; a path
    // crossing itself more often than it has points is refused before the tessellator sees it.
    if (OutlinesCrossMoreThan(edges, edges.size()))
    {
        ReportLogMessage(Format("PolygonCollider2D paths cross themselves more than %zu times (once per point); "
                                "no shape was built.",
                                edges.size()),
                         0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID(), 0, 0);
        return false;
    }
    if (!tessellator.Tessellate(Tessellator::kWindingOdd, kMaxPieceVertices))
        return false;

    bool dropped = false;
    const std::vector<Vector2f>& vertices = tessellator.GetVertices();
    const std::vector<int>& elements = tessellator.GetElements();
    pieces.reserve(pieces.size() + tessellator.GetElementCount());
    for (size_t e = 0; e < tessellator.GetElementCount(); ++e)
    {
        Vector2f kept[kMaxPieceVertices];
        int keptCount = 0;
        for (int k = 0; k < kMaxPieceVertices; ++k)
        {
            // Each element takes a fixed block of 8 indices, so element 2 starts at index 16.
            // Shorter pieces are ended by kUndefinedIndex.
            const int index = elements[e * kMaxPieceVertices + size_t(k)];
            if (index == Tessellator::kUndefinedIndex)
                break;
            const Vector2f& v = vertices[size_t(index)];
            if (keptCount == 0 ||
                PolygonDistanceSquared(v, kept[keptCount - 1]) > kPolygonWeldDistanceSquared)
                kept[keptCount++] = v;
        }
        // Welding may have left fewer than 3 corners, so the count is tested before the shape
        // check. A rejected piece is skipped and the rest are still used.
        if (keptCount < 3 || !IsValidPolygonShape(kept, keptCount))
        {
            dropped = true;
            continue;
        }
        b2Vec2 points[kMaxPieceVertices];
        for (int k = 0; k < keptCount; ++k)
            points[k] = b2Vec2(kept[k].x, kept[k].y);
        b2PolygonShape& piece = pieces.emplace_back();
        piece.m_radius = b2_polygonRadius;
        piece.Set(points, keptCount);
    }
    return dropped;
}

// Builds nothing on an inactive object and sets no error state there, nor when no body is
// available. Error states are kept for problems with the outline.
void PolygonCollider2D::CreateShapes(const Rigidbody2D* ignored)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
    {
        SetErrorState(kNoShapes);
        return;
    }
    Matrix4x4f shapeMatrix;
    b2Body* body = GetBodyAndShapeMatrix(ignored, shapeMatrix);
    if (body == nullptr)
        return;
    std::vector<b2PolygonShape> pieces;
    const bool dropped = Decompose(shapeMatrix, pieces);
    if (pieces.empty())
    {
        SetErrorState(kNoShapes);
        return;
    }
    // Holds pointers into pieces, so it is filled after Decompose has finished growing that
    // vector, and pieces must outlive CreateFixtures.
    ShapeTempBuffer<const b2Shape*> shapes(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        shapes[i] = &pieces[i];
    b2FixtureDef def;
    CreateFixtures(shapeMatrix, def, body, shapes.data(), static_cast<int>(pieces.size()));
    if (dropped)
        SetErrorState(kSomeShapesRemoved);
}
