/*
 * Segment and capsule geometry used by several shape kinds. A capsule cast first rejects starts
 * inside it, then tries the flat side facing the start through the one-sided segment test, then
 * the two round caps, nearer one first. The edge cast is separate: it works in shape space and
 * accepts rays from both sides. The casts write their output only on a hit, so a miss leaves the
 * caller's values as they were.
 */
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"

b2Vec2 b2ClosestPointOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 ab = b - a;
    const float lengthSquared = b2Dot(ab, ab);
    // Keeps the division below away from zero when the ends coincide.
    if (lengthSquared < b2_epsilon * b2_epsilon)
        return a;
    const float t = b2Clamp(b2Dot(p - a, ab) / lengthSquared, 0.0f, 1.0f);
    return a + t * ab;
}

bool b2TestSegment(b2RayCastOutput* output, const b2RayCastInput& ray, const b2Vec2& a, const b2Vec2& b)
{
    const float k_slop = 100.0f * b2_epsilon;
    const b2Vec2 r = ray.p2 - ray.p1;
    const b2Vec2 d = b - a;
    // Left at the length of ab: the tests below compare values scaled by the denominator, so
    // nothing is divided or normalized before a hit is certain.
    const b2Vec2 n(d.y, -d.x);
    const float denominator = -b2Dot(r, n);
    // Written as a negation so that a NaN denominator is rejected too.
    if (!(denominator > k_slop))
        return false;

    const b2Vec2 w = ray.p1 - a;
    // Still scaled by the denominator. For a = (0, 0), b = (1, 0) and a ray from (0.5, -1) to
    // (0.5, 1), the denominator is 2, t is 1 and mu2 is 1, giving fraction 0.5.
    const float t = b2Dot(w, n);
    if (t < 0.0f || t > ray.maxFraction * denominator)
        return false;
    // Where along ab the ray crosses, times the denominator.
    const float mu2 = -r.x * w.y + r.y * w.x;
    if (mu2 < -k_slop * denominator || mu2 > denominator * (1.0f + k_slop))
        return false;

    output->fraction = t / denominator;
    b2Vec2 normal = n;
    normal.Normalize();
    output->normal = normal;
    return true;
}

bool b2TestPointCapsule(const b2Transform& xf, const b2Vec2& p, const b2Vec2& vertex1, const b2Vec2& vertex2,
                        float radius)
{
    const b2Vec2 pLocal = b2MulT(xf, p);
    const b2Vec2 q = b2ClosestPointOnSegment(pLocal, vertex1, vertex2);
    return radius * radius >= b2DistanceSquared(q, pLocal);
}

namespace
{
// Takes the smaller root of the ray-circle quadratic, so a start inside the circle misses. The ray
// must have length, since the root is divided by rr.
bool RayCastCap(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& centre, float radius)
{
    const b2Vec2 s = input.p1 - centre;
    const b2Vec2 r = input.p2 - input.p1;
    const float cr = b2Dot(s, r);
    const float rr = b2Dot(r, r);
    const float sigma = cr * cr - rr * (b2Dot(s, s) - radius * radius);
    if (sigma < 0.0f)
        return false;
    const float a = -(cr + b2Sqrt(sigma));
    if (0.0f <= a && a <= input.maxFraction * rr)
    {
        output->fraction = a / rr;
        b2Vec2 normal = s + output->fraction * r;
        normal.Normalize();
        output->normal = normal;
        return true;
    }
    return false;
}
} // namespace

bool b2RayCastCapsule(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                      const b2Vec2& vertex1, const b2Vec2& vertex2, float radius)
{
    if (b2TestPointCapsule(xf, input.p1, vertex1, vertex2, radius))
        return false;

    const b2Vec2 A = b2Mul(xf, vertex1);
    const b2Vec2 B = b2Mul(xf, vertex2);
    const b2Vec2 e = B - A;
    const float lengthSquared = b2Dot(e, e);
    // The distance from the start to the line AB times the length of AB; its sign tells the side.
    const float side = b2Cross(e, A - input.p1);

    // Farther than the radius from the line: the flat side facing the start can be hit.
    if (radius * radius * lengthSquared < side * side)
    {
        // Coinciding caps never get here: both sides of the comparison above are then zero.
        const float k = radius / b2Sqrt(lengthSquared);
        const b2Vec2 offset(e.y * k, -e.x * k);
        // Swapping the ends on one side keeps the right-hand normal pointing outward, as
        // b2TestSegment needs.
        const bool hit = side < 0.0f ? b2TestSegment(output, input, B - offset, A - offset)
                                     : b2TestSegment(output, input, A + offset, B + offset);
        if (hit)
            return true;
    }

    const b2Vec2 r = input.p2 - input.p1;
    if (b2Dot(r, r) < b2_epsilon)
        return false;

    // A ray may cross both caps; the nearer one answers first and ends the search.
    const bool aFirst = b2DistanceSquared(input.p1, A) <= b2DistanceSquared(input.p1, B);
    const b2Vec2& first = aFirst ? A : B;
    const b2Vec2& second = aFirst ? B : A;
    return RayCastCap(output, input, first, radius) || RayCastCap(output, input, second, radius);
}

bool b2RayCastSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                      const b2Vec2& vertex1, const b2Vec2& vertex2)
{
    const b2Vec2 p1 = b2MulT(xf, input.p1);
    const b2Vec2 p2 = b2MulT(xf, input.p2);
    const b2Vec2 d = p2 - p1;

    const b2Vec2 e = vertex2 - vertex1;
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();

    const float numerator = b2Dot(normal, vertex1 - p1);
    const float denominator = b2Dot(normal, d);
    if (denominator == 0.0f)
        return false;

    const float t = numerator / denominator;
    if (t < 0.0f || input.maxFraction < t)
        return false;

    const b2Vec2 q = p1 + t * d;
    const float rr = b2Dot(e, e);
    if (rr == 0.0f)
        return false;
    const float s = b2Dot(q - vertex1, e) / rr;
    if (s < 0.0f || 1.0f < s)
        return false;

    output->fraction = t;
    // A positive numerator means the start lies behind the normal, so it is flipped to face the
    // ray. Only the rotation applies to a direction.
    output->normal = numerator > 0.0f ? -b2Mul(xf.q, normal) : b2Mul(xf.q, normal);
    return true;
}
