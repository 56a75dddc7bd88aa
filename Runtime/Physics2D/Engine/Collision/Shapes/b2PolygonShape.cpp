#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"

#include "Runtime/Physics2D/Engine/Common/b2BlockAllocator.h"

#include <new>

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2PolygonShape));
    return new (mem) b2PolygonShape(*this);
}

void b2PolygonShape::SetAsBox(float hx, float hy)
{
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy, const b2Vec2& center, float angle)
{
    SetAsBox(hx, hy);
    m_centroid = center;

    b2Transform xf;
    xf.p = center;
    xf.q.Set(angle);
    for (int32 i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(xf, m_vertices[i]);
        m_normals[i] = b2Mul(xf.q, m_normals[i]);
    }
}

void b2PolygonShape::SetAsEdge(const b2Vec2& a, const b2Vec2& b)
{
    m_count = 2;
    m_vertices[0] = a;
    m_vertices[1] = b;
    m_centroid = 0.5f * (a + b);
    m_normals[0].Set(b.y - a.y, -(b.x - a.x));
    m_normals[0].Normalize();
    m_normals[1] = -m_normals[0];
}

b2Vec2 b2ComputeCentroid(const b2Vec2* vs, int32 count)
{
    b2Vec2 s(0.0f, 0.0f);
    for (int32 i = 0; i < count; ++i)
        s += vs[i];
    s *= 1.0f / count;

    b2Vec2 c(0.0f, 0.0f);
    float area = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int32 i = 0; i < count; ++i)
    {
        const b2Vec2& p2 = vs[i];
        const b2Vec2& p3 = i + 1 < count ? vs[i + 1] : vs[0];
        const float D = b2Cross(p2 - s, p3 - s);
        const float triangleArea = 0.5f * D;
        area += triangleArea;
        c += triangleArea * inv3 * (s + p2 + p3);
    }
    c *= 1.0f / area;
    return c;
}

void b2PolygonShape::Set(const b2Vec2* vertices, int32 count)
{
    if (count < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    const int32 n = b2Min(count, b2_maxPolygonVertices);

    // Weld points that are closer than half the linear slop to one already kept.
    const float weldDistanceSquared = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    b2Vec2 ps[b2_maxPolygonVertices];
    int32 tempCount = 0;
    for (int32 i = 0; i < n; ++i)
    {
        const b2Vec2 v = vertices[i];
        bool unique = true;
        for (int32 j = 0; j < tempCount; ++j)
        {
            if (b2DistanceSquared(v, ps[j]) < weldDistanceSquared)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[tempCount++] = v;
    }

    if (tempCount < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    // Gift wrapping from the rightmost point (lowest on ties).
    int32 i0 = 0;
    float x0 = ps[0].x;
    for (int32 i = 1; i < tempCount; ++i)
    {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }

    int32 hull[b2_maxPolygonVertices];
    int32 m = 0;
    int32 ih = i0;
    for (;;)
    {
        // A hull cannot have more points than the input; more means comparisons that never
        // settle (non-finite input), which is as degenerate as a collinear set.
        if (m == tempCount)
        {
            SetAsBox(1.0f, 1.0f);
            return;
        }
        hull[m] = ih;

        int32 ie = 0;
        for (int32 j = 1; j < tempCount; ++j)
        {
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f)
                ie = j;
            // Of collinear points the farther one wins.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }

        ++m;
        ih = ie;
        if (ie == i0)
            break;
    }

    if (m < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    m_count = m;
    for (int32 i = 0; i < m; ++i)
        m_vertices[i] = ps[hull[i]];

    for (int32 i = 0; i < m; ++i)
    {
        const int32 i1 = i;
        const int32 i2 = i + 1 < m ? i + 1 : 0;
        const b2Vec2 edge = m_vertices[i2] - m_vertices[i1];
        m_normals[i] = b2Cross(edge, 1.0f);
        m_normals[i].Normalize();
    }

    m_centroid = b2ComputeCentroid(m_vertices, m);
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    const b2Vec2 pLocal = b2MulT(xf, p);
    for (int32 i = 0; i < m_count; ++i)
    {
        if (b2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
            return false;
    }
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                             int32 childIndex) const
{
    (void)childIndex;

    if (m_radius > b2_polygonRadius)
    {
        // Rounded: every edge is a capsule of the rounding beyond the skin; the nearest hit wins.
        const float capsuleRadius = m_radius - b2_polygonRadius;
        bool hit = false;
        for (int32 i = 0; i < m_count; ++i)
        {
            const int32 i2 = i + 1 < m_count ? i + 1 : 0;
            b2RayCastOutput edgeOutput;
            if (b2RayCastCapsule(&edgeOutput, input, xf, m_vertices[i], m_vertices[i2], capsuleRadius) &&
                (!hit || edgeOutput.fraction < output->fraction))
            {
                *output = edgeOutput;
                hit = true;
            }
        }
        return hit;
    }

    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    const b2Vec2 d = p2 - p1;

    float lower = 0.0f, upper = input.maxFraction;
    int32 index = -1;
    for (int32 i = 0; i < m_count; ++i)
    {
        // p = p1 + t * d; Dot(normal, p - v) = 0.
        const float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        const float denominator = b2Dot(m_normals[i], d);

        if (denominator == 0.0f)
        {
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            // Entering this edge's half plane.
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            // Leaving it.
            upper = numerator / denominator;
        }

        if (upper < lower)
            return false;
    }

    if (index >= 0)
    {
        output->fraction = lower;
        output->normal = b2Mul(xf.q, m_normals[index]);
        return true;
    }
    return false;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex,
                                 bool includeRadius) const
{
    (void)childIndex;
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32 i = 1; i < m_count; ++i)
    {
        const b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    if (includeRadius)
    {
        const b2Vec2 r(m_radius, m_radius);
        lower = lower - r;
        upper = upper + r;
    }
    aabb->lowerBound = lower;
    aabb->upperBound = upper;
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    // Triangles fanned from the vertex average keep the sums well conditioned far from the origin.
    b2Vec2 s(0.0f, 0.0f);
    for (int32 i = 0; i < m_count; ++i)
        s += m_vertices[i];
    s *= 1.0f / m_count;

    b2Vec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    const float k_inv3 = 1.0f / 3.0f;
    for (int32 i = 0; i < m_count; ++i)
    {
        const b2Vec2 e1 = m_vertices[i] - s;
        const b2Vec2 e2 = i + 1 < m_count ? m_vertices[i + 1] - s : m_vertices[0] - s;
        const float D = b2Cross(e1, e2);
        const float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * k_inv3 * (e1 + e2);

        const float ex1 = e1.x, ey1 = e1.y;
        const float ex2 = e2.x, ey2 = e2.y;
        const float intx2 = ex1 * ex1 + ex2 * ex1 + ex2 * ex2;
        const float inty2 = ey1 * ey1 + ey2 * ey1 + ey2 * ey2;
        I += (D / 12.0f) * (intx2 + inty2);
    }

    massData->mass = density * area;
    center *= 1.0f / area;
    massData->center = center + s;
    massData->I =
        density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(center, center));
    massData->area = area;
}
