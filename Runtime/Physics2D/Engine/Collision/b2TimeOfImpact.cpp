#include "Runtime/Physics2D/Engine/Collision/b2TimeOfImpact.h"

#include <bit>

namespace
{
// The rotations of a sweep at the fractions the search visits. The angle often comes out the
// same (a shape that does not turn within the step), so the rotation of the last angle is kept
// and its sine and cosine are not computed again. The key is the angle's bits: sinf(-0) is -0.
class b2SweepRotations
{
public:
    void GetTransform(const b2Sweep& sweep, b2Transform* xf, float beta)
    {
        const float angle = sweep.GetAngle(beta);
        const uint32 bits = std::bit_cast<uint32>(angle);
        if (!m_known || bits != m_angleBits)
        {
            m_rotation.Set(angle);
            m_angleBits = bits;
            m_known = true;
        }
        sweep.GetTransform(xf, beta, m_rotation);
    }

private:
    b2Rot m_rotation;
    uint32 m_angleBits = 0;
    bool m_known = false;
};

// The separation of the two shapes along the axis the last distance query found, as a function
// of time: between two points, or between a face of one shape and the other's deepest vertex.
struct b2SeparationFunction
{
    enum Type
    {
        e_points = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    // cache->count is 1 or 2; returns the separation at t1.
    // The rotation caches are the caller's, shared with its own transforms of the same sweeps.
    float Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA,
                     b2SweepRotations* rotationsA, const b2DistanceProxy* proxyB, const b2Sweep& sweepB,
                     b2SweepRotations* rotationsB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        const int32 count = cache->count;

        m_sweepA = sweepA;
        m_sweepB = sweepB;
        m_rotationsA = rotationsA;
        m_rotationsB = rotationsB;

        b2Transform xfA, xfB;
        m_rotationsA->GetTransform(m_sweepA, &xfA, t1);
        m_rotationsB->GetTransform(m_sweepB, &xfB, t1);

        if (count == 1)
        {
            m_type = e_points;
            const b2Vec2 localPointA = m_proxyA->GetVertex(cache->indexA[0]);
            const b2Vec2 localPointB = m_proxyB->GetVertex(cache->indexB[0]);
            const b2Vec2 pointA = b2Mul(xfA, localPointA);
            const b2Vec2 pointB = b2Mul(xfB, localPointB);
            m_axis = pointB - pointA;
            return m_axis.Normalize();
        }

        if (cache->indexA[0] == cache->indexA[1])
        {
            // Two points on B and one on A.
            m_type = e_faceB;
            const b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
            const b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);

            m_axis = b2Cross(localPointB2 - localPointB1, 1.0f);
            m_axis.Normalize();
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);

            m_localPoint = 0.5f * (localPointB1 + localPointB2);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);

            const b2Vec2 localPointA = proxyA->GetVertex(cache->indexA[0]);
            const b2Vec2 pointA = b2Mul(xfA, localPointA);

            float s = b2Dot(pointA - pointB, normal);
            if (s < 0.0f)
            {
                m_axis = -m_axis;
                s = -s;
            }
            return s;
        }

        // Two points on A and one or two on B.
        m_type = e_faceA;
        const b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
        const b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);

        m_axis = b2Cross(localPointA2 - localPointA1, 1.0f);
        m_axis.Normalize();
        const b2Vec2 normal = b2Mul(xfA.q, m_axis);

        m_localPoint = 0.5f * (localPointA1 + localPointA2);
        const b2Vec2 pointA = b2Mul(xfA, m_localPoint);

        const b2Vec2 localPointB = m_proxyB->GetVertex(cache->indexB[0]);
        const b2Vec2 pointB = b2Mul(xfB, localPointB);

        float s = b2Dot(pointB - pointA, normal);
        if (s < 0.0f)
        {
            m_axis = -m_axis;
            s = -s;
        }
        return s;
    }

    // The least separation at t, with the deepest points.
    float FindMinSeparation(int32* indexA, int32* indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_rotationsA->GetTransform(m_sweepA, &xfA, t);
        m_rotationsB->GetTransform(m_sweepB, &xfB, t);

        switch (m_type)
        {
        case e_points:
        {
            const b2Vec2 axisA = b2MulT(xfA.q, m_axis);
            const b2Vec2 axisB = b2MulT(xfB.q, -m_axis);
            *indexA = m_proxyA->GetSupport(axisA);
            *indexB = m_proxyB->GetSupport(axisB);
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
            return b2Dot(pointB - pointA, m_axis);
        }

        case e_faceA:
        {
            const b2Vec2 normal = b2Mul(xfA.q, m_axis);
            const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
            const b2Vec2 axisB = b2MulT(xfB.q, -normal);
            *indexA = -1;
            *indexB = m_proxyB->GetSupport(axisB);
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
            return b2Dot(pointB - pointA, normal);
        }

        case e_faceB:
        {
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            const b2Vec2 axisA = b2MulT(xfA.q, -normal);
            *indexB = -1;
            *indexA = m_proxyA->GetSupport(axisA);
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
            return b2Dot(pointA - pointB, normal);
        }
        }

        *indexA = -1;
        *indexB = -1;
        return 0.0f;
    }

    // The separation of the given points at t.
    float Evaluate(int32 indexA, int32 indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_rotationsA->GetTransform(m_sweepA, &xfA, t);
        m_rotationsB->GetTransform(m_sweepB, &xfB, t);

        switch (m_type)
        {
        case e_points:
        {
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
            return b2Dot(pointB - pointA, m_axis);
        }

        case e_faceA:
        {
            const b2Vec2 normal = b2Mul(xfA.q, m_axis);
            const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
            return b2Dot(pointB - pointA, normal);
        }

        case e_faceB:
        {
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
            return b2Dot(pointA - pointB, normal);
        }
        }

        return 0.0f;
    }

    const b2DistanceProxy* m_proxyA = nullptr;
    const b2DistanceProxy* m_proxyB = nullptr;
    b2Sweep m_sweepA, m_sweepB;
    b2SweepRotations* m_rotationsA = nullptr;
    b2SweepRotations* m_rotationsB = nullptr;
    Type m_type = e_points;
    b2Vec2 m_localPoint;
    b2Vec2 m_axis;
};
} // namespace

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    output->state = b2TOIOutput::e_unknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;

    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;

    // Large rotations make the root finder slow and inaccurate.
    sweepA.Normalize();
    sweepB.Normalize();
    b2SweepRotations rotationsA, rotationsB;

    const float tMax = input->tMax;

    const float totalRadius = proxyA->m_radius + proxyB->m_radius;
    const float target = b2Max(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
    const float tolerance = 0.25f * b2_linearSlop;

    float t1 = 0.0f;
    const int32 k_maxIterations = 20;
    int32 iter = 0;

    // The closest features carry from one pass to the next.
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    distanceInput.useRadii = false;

    for (;;)
    {
        b2Transform xfA, xfB;
        rotationsA.GetTransform(sweepA, &xfA, t1);
        rotationsB.GetTransform(sweepB, &xfB, t1);

        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }

        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }

        b2SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, &rotationsA, proxyB, sweepB, &rotationsB, t1);

        // Push the end of the interval back along the axis until it is close to the target,
        // resolving the deepest points as they change.
        bool done = false;
        float t2 = tMax;
        int32 pushBackIter = 0;
        for (;;)
        {
            int32 indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);

            // Still apart at the end: no impact within the interval.
            if (s2 > target + tolerance)
            {
                output->state = b2TOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }

            // Within tolerance at t2: advance the sweeps there.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }

            float s1 = fcn.Evaluate(indexA, indexB, t1);

            // Already overlapping at t1 along this axis: the root search cannot bracket it.
            if (s1 < target - tolerance)
            {
                output->state = b2TOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }

            if (s1 <= target + tolerance)
            {
                output->state = b2TOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            // s1 > target > s2: find the crossing, alternating bisection and the secant rule.
            int32 rootIterCount = 0;
            float a1 = t1, a2 = t2;
            for (;;)
            {
                float t;
                if (rootIterCount & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);
                ++rootIterCount;

                const float s = fcn.Evaluate(indexA, indexB, t);
                if (b2Abs(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }

                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }

                if (rootIterCount == 50)
                    break;
            }

            ++pushBackIter;
            if (pushBackIter == b2_maxPolygonVertices)
                break;
        }

        ++iter;
        if (done)
            break;

        if (iter == k_maxIterations)
        {
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }
}
