#include "Runtime/Physics2D/Engine/Collision/b2Distance.h"

#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CapsuleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"

void b2DistanceProxy::Set(const b2Shape* shape, int32 index)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
        m_vertices = &circle->m_p;
        m_count = 1;
        m_radius = circle->m_radius;
        break;
    }

    case b2Shape::e_polygon:
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        m_vertices = polygon->m_vertices;
        m_count = polygon->m_count;
        m_radius = polygon->m_radius;
        break;
    }

    case b2Shape::e_chain:
    {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
        m_buffer[0] = chain->m_vertices[index];
        m_buffer[1] = index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0];
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = chain->m_radius;
        break;
    }

    case b2Shape::e_edge:
    {
        // Copied, as the two vertices are separate fields of the shape.
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
        m_buffer[0] = edge->m_vertex1;
        m_buffer[1] = edge->m_vertex2;
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = edge->m_radius;
        break;
    }

    case b2Shape::e_capsule:
    {
        // The cap centres and the radius describe the whole capsule; its body polygon is for contacts.
        const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
        m_buffer[0] = capsule->m_vertex1;
        m_buffer[1] = capsule->m_vertex2;
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = capsule->m_radius;
        break;
    }

    default:
        m_vertices = nullptr;
        m_count = 0;
        m_radius = 0.0f;
        break;
    }
}

namespace
{
struct b2SimplexVertex
{
    b2Vec2 wA; // support point on A, world
    b2Vec2 wB; // support point on B, world
    b2Vec2 w;  // wB - wA
    // Barycentric weight. Zero in a fresh slot: a vertex added by the last step is never solved
    // for and keeps what its slot held.
    float a = 0.0f;
    int32 indexA = 0;
    int32 indexB = 0;
};

struct b2Simplex
{
    // kSingleA / kSingleB: that proxy has one vertex, already placed in the world (onlyA / onlyB).
    template <bool kSingleA, bool kSingleB>
    [[gnu::always_inline]] void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA,
                                          const b2Transform& transformA, const b2DistanceProxy* proxyB,
                                          const b2Transform& transformB, const b2Vec2& onlyA,
                                          const b2Vec2& onlyB)
    {
        // Unrolled, as every slot is named by a constant here and in the search: the simplex then
        // lives in registers instead of a stack array each step stores to and reloads.
        m_count = cache->count;
        const auto load = [&](b2SimplexVertex& v, int32 i)
        {
            v.indexA = cache->indexA[i];
            v.indexB = cache->indexB[i];
            v.wA = kSingleA ? onlyA : b2Mul(transformA, proxyA->GetVertex(v.indexA));
            v.wB = kSingleB ? onlyB : b2Mul(transformB, proxyB->GetVertex(v.indexB));
            v.w = v.wB - v.wA;
            v.a = 0.0f;
        };
        if (m_count > 0)
            load(m_v0, 0);
        if (m_count > 1)
            load(m_v1, 1);
        if (m_count > 2)
            load(m_v2, 2);

        // A simplex that changed shape too much since it was cached is not trusted.
        if (m_count > 1)
        {
            const float metric1 = cache->metric;
            const float metric2 = GetMetric();
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
                m_count = 0;
        }

        if (m_count == 0)
        {
            b2SimplexVertex& v = m_v0;
            v.indexA = 0;
            v.indexB = 0;
            v.wA = kSingleA ? onlyA : b2Mul(transformA, proxyA->GetVertex(0));
            v.wB = kSingleB ? onlyB : b2Mul(transformB, proxyB->GetVertex(0));
            v.w = v.wB - v.wA;
            v.a = 1.0f;
            m_count = 1;
        }
    }

    void WriteCache(b2SimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = static_cast<uint16>(m_count);
        const auto store = [&](const b2SimplexVertex& v, int32 i)
        {
            cache->indexA[i] = static_cast<uint8>(v.indexA);
            cache->indexB[i] = static_cast<uint8>(v.indexB);
        };
        if (m_count > 0)
            store(m_v0, 0);
        if (m_count > 1)
            store(m_v1, 1);
        if (m_count > 2)
            store(m_v2, 2);
    }

    b2Vec2 GetSearchDirection() const
    {
        switch (m_count)
        {
        case 1:
            return -m_v0.w;
        case 2:
        {
            const b2Vec2 e12 = m_v1.w - m_v0.w;
            const float sgn = b2Cross(e12, -m_v0.w);
            // Toward the origin's side of the segment.
            return sgn > 0.0f ? b2Cross(1.0f, e12) : b2Cross(e12, 1.0f);
        }
        default:
            return b2Vec2(0.0f, 0.0f);
        }
    }

    void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
    {
        switch (m_count)
        {
        case 1:
            *pA = m_v0.wA;
            *pB = m_v0.wB;
            break;
        case 2:
            *pA = m_v0.a * m_v0.wA + m_v1.a * m_v1.wA;
            *pB = m_v0.a * m_v0.wB + m_v1.a * m_v1.wB;
            break;
        case 3:
            *pA = m_v0.a * m_v0.wA + m_v1.a * m_v1.wA + m_v2.a * m_v2.wA;
            *pB = *pA;
            break;
        default:
            break;
        }
    }

    float GetMetric() const
    {
        switch (m_count)
        {
        case 2:
            return (m_v0.w - m_v1.w).Length();
        case 3:
            return b2Cross(m_v1.w - m_v0.w, m_v2.w - m_v0.w);
        default:
            return 0.0f;
        }
    }

    // The point of segment w1 w2 nearest the origin, by barycentric coordinates.
    void Solve2()
    {
        const b2Vec2 w1 = m_v0.w;
        const b2Vec2 w2 = m_v1.w;
        const b2Vec2 e12 = w2 - w1;

        // Region of w1.
        const float d12_2 = -b2Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            m_v0.a = 1.0f;
            m_count = 1;
            return;
        }

        // Region of w2.
        const float d12_1 = b2Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            m_v0 = m_v1;
            return;
        }

        // The segment's interior.
        const float inv_d12 = 1.0f / (d12_1 + d12_2);
        m_v0.a = d12_1 * inv_d12;
        m_v1.a = d12_2 * inv_d12;
        m_count = 2;
    }

    // The feature of triangle w1 w2 w3 nearest the origin: a vertex, an edge or the interior.
    // Inlined, so the simplex never has its address taken.
    [[gnu::always_inline]] void Solve3()
    {
        const b2Vec2 w1 = m_v0.w;
        const b2Vec2 w2 = m_v1.w;
        const b2Vec2 w3 = m_v2.w;

        const b2Vec2 e12 = w2 - w1;
        const float d12_1 = b2Dot(w2, e12);
        const float d12_2 = -b2Dot(w1, e12);

        const b2Vec2 e13 = w3 - w1;
        const float d13_1 = b2Dot(w3, e13);
        const float d13_2 = -b2Dot(w1, e13);

        const b2Vec2 e23 = w3 - w2;
        const float d23_1 = b2Dot(w3, e23);
        const float d23_2 = -b2Dot(w2, e23);

        const float n123 = b2Cross(e12, e13);
        const float d123_1 = n123 * b2Cross(w2, w3);
        const float d123_2 = n123 * b2Cross(w3, w1);
        const float d123_3 = n123 * b2Cross(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            m_v0.a = 1.0f;
            m_count = 1;
            return;
        }

        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            const float inv_d12 = 1.0f / (d12_1 + d12_2);
            m_v0.a = d12_1 * inv_d12;
            m_v1.a = d12_2 * inv_d12;
            m_count = 2;
            return;
        }

        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            const float inv_d13 = 1.0f / (d13_1 + d13_2);
            m_v0.a = d13_1 * inv_d13;
            m_v2.a = d13_2 * inv_d13;
            m_count = 2;
            m_v1 = m_v2;
            return;
        }

        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            m_v0 = m_v1;
            return;
        }

        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            m_v0 = m_v2;
            return;
        }

        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            const float inv_d23 = 1.0f / (d23_1 + d23_2);
            m_v1.a = d23_1 * inv_d23;
            m_v2.a = d23_2 * inv_d23;
            m_count = 2;
            m_v0 = m_v2;
            return;
        }

        const float inv_d123 = 1.0f / (d123_1 + d123_2 + d123_3);
        m_v0.a = d123_1 * inv_d123;
        m_v1.a = d123_2 * inv_d123;
        m_v2.a = d123_3 * inv_d123;
        m_count = 3;
    }

    // Three named slots rather than an array, which would be built by a loop over its elements
    // and so kept in memory.
    b2SimplexVertex m_v0, m_v1, m_v2;
    int32 m_count = 0;
};

// A support pair as one value; indices are below 256 (the cache keeps them as bytes).
inline int32 SupportKey(int32 indexA, int32 indexB)
{
    return (indexA << 8) | indexB;
}

// The query for proxies of any size; kSingleA / kSingleB: that proxy has one vertex (a circle, a
// point), which supports every direction, so its world vertex is the same product each step: it
// is made once, and no direction is turned into its frame.
template <bool kSingleA, bool kSingleB>
void DistanceOf(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    const b2Transform transformA = input->transformA;
    const b2Transform transformB = input->transformB;

    const b2Vec2 onlyA = kSingleA ? b2Mul(transformA, proxyA->GetVertex(0)) : b2Vec2(0.0f, 0.0f);
    const b2Vec2 onlyB = kSingleB ? b2Mul(transformB, proxyB->GetVertex(0)) : b2Vec2(0.0f, 0.0f);

    b2Simplex simplex;
    simplex.ReadCache<kSingleA, kSingleB>(cache, proxyA, transformA, proxyB, transformB, onlyA, onlyB);

    const int32 k_maxIters = 20;

    // The support pairs of the last simplex, to detect a step that adds nothing new. Each pair is
    // one key and an unused slot's is -1, so the test is three compares without a loop, whose
    // exits depended on the data.
    int32 iter = 0;
    while (iter < k_maxIters)
    {
        // The simplex holds at least one vertex here.
        const int32 saveCount = simplex.m_count;
        const int32 saveKey0 = SupportKey(simplex.m_v0.indexA, simplex.m_v0.indexB);
        const int32 saveKey1 = saveCount > 1 ? SupportKey(simplex.m_v1.indexA, simplex.m_v1.indexB) : -1;
        const int32 saveKey2 = saveCount > 2 ? SupportKey(simplex.m_v2.indexA, simplex.m_v2.indexB) : -1;

        switch (simplex.m_count)
        {
        case 1:
            break;
        case 2:
            simplex.Solve2();
            break;
        case 3:
            simplex.Solve3();
            break;
        default:
            break;
        }

        // The origin is inside the triangle: the shapes overlap.
        if (simplex.m_count == 3)
            break;

        const b2Vec2 d = simplex.GetSearchDirection();
        // The origin is on the simplex (within precision): touching, or as close as floats allow.
        if (d.LengthSquared() < b2_epsilon * b2_epsilon)
            break;

        b2SimplexVertex added;
        b2SimplexVertex* vertex = &added;
        if (kSingleA)
        {
            vertex->indexA = 0;
            vertex->wA = onlyA;
        }
        else
        {
            vertex->indexA = proxyA->GetSupport(b2MulT(transformA.q, -d));
            vertex->wA = b2Mul(transformA, proxyA->GetVertex(vertex->indexA));
        }
        if (kSingleB)
        {
            vertex->indexB = 0;
            vertex->wB = onlyB;
        }
        else
        {
            vertex->indexB = proxyB->GetSupport(b2MulT(transformB.q, d));
            vertex->wB = b2Mul(transformB, proxyB->GetVertex(vertex->indexB));
        }
        vertex->w = vertex->wB - vertex->wA;

        ++iter;

        const int32 key = SupportKey(vertex->indexA, vertex->indexB);
        const bool duplicate = (key == saveKey0) | (key == saveKey1) | (key == saveKey2);
        // Copied into the next slot (the simplex holds one or two vertices here), each slot named
        // by a constant; the slot keeps its weight.
        const auto place = [&](b2SimplexVertex& slot)
        {
            slot.indexA = added.indexA;
            slot.indexB = added.indexB;
            slot.wA = added.wA;
            slot.wB = added.wB;
            slot.w = added.w;
        };
        if (simplex.m_count == 1)
            place(simplex.m_v1);
        else
            place(simplex.m_v2);
        if (duplicate)
            break;

        ++simplex.m_count;
    }

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = (output->pointB - output->pointA).Length();
    output->iterations = iter;

    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        const float rA = proxyA->m_radius;
        const float rB = proxyB->m_radius;
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            // The vector's length is the distance just measured (above b2_epsilon), so it is
            // normalised by that length, as Normalize would, without a second square root.
            b2Vec2 normal = output->pointB - output->pointA;
            const float invLength = 1.0f / output->distance;
            normal.x *= invLength;
            normal.y *= invLength;
            output->distance -= rA + rB;
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            const b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}
} // namespace

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    const bool singleA = input->proxyA.m_count == 1;
    const bool singleB = input->proxyB.m_count == 1;
    if (singleB)
        singleA ? DistanceOf<true, true>(output, cache, input)
                : DistanceOf<false, true>(output, cache, input);
    else
        singleA ? DistanceOf<true, false>(output, cache, input)
                : DistanceOf<false, false>(output, cache, input);
}

bool b2TestOverlap(const b2Shape* shapeA, int32 indexA, const b2Shape* shapeB, int32 indexB,
                   const b2Transform& xfA, const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;

    b2SimplexCache cache;
    cache.count = 0;

    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance < 10.0f * b2_epsilon;
}
