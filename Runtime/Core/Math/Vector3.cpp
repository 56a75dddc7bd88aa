/*
 * Builds unit and perpendicular vectors, and steps or blends one vector towards another. The
 * turning routines treat direction and length apart: they reduce the start to unit length, rotate
 * it through a matrix, then scale it by a separately computed length. For nearly opposite
 * directions they borrow an axis from OrthoNormalVector; when the directions nearly agree or a
 * vector is nearly zero, they fall back to a straight-line move or blend.
 */
#include "Runtime/Core/Math/Vector3.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Matrix3x3.h"

#include <algorithm>

namespace
{
Vector3f RotateAboutAxis(const Vector3f& v, const Vector3f& axis, float angle)
{
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    return rotation.MultiplyVector3(v);
}
} // namespace

Vector3f OrthoNormalVector(const Vector3f& n)
{
    // For a unit n, either branch uses two components whose squares sum to about one half or more,
    // so length stays well away from zero. (0, 0, 1) takes this branch and gives (0, -1, 0).
    if (std::abs(n.z) > 0.70710677f)
    {
        const float length = std::sqrt(n.y * n.y + n.z * n.z);
        return {0.0f, -n.z / length, n.y / length};
    }
    const float length = std::sqrt(n.x * n.x + n.y * n.y);
    return {-n.y / length, n.x / length, 0.0f};
}

Vector3f NormalizeRobust(const Vector3f& v, float& invLength)
{
    const float kZero = 1e-5f;
    float abs[3];
    for (int i = 0; i < 3; ++i)
        abs[i] = std::abs(v[i]) <= kZero ? 0.0f : std::abs(v[i]);

    // Strict comparisons keep ties on the earlier axis.
    int largest = 0;
    if (abs[1] > abs[largest])
        largest = 1;
    if (abs[2] > abs[largest])
        largest = 2;

    const float m = abs[largest];
    if (m == 0.0f)
    {
        invLength = 0.0f;
        return {0.0f, 1.0f, 0.0f};
    }

    const int j = (largest + 1) % 3;
    const int k = (largest + 2) % 3;
    // Dividing by the largest magnitude keeps both ratios within -1 to 1, so their squares cannot
    // overflow. For (0, -3e30, 4e30), m is 4e30, b is -0.75, r is 0.8 and the result is (0, -0.6,
    // 0.8).
    const float a = (abs[j] == 0.0f ? 0.0f : v[j]) / m;
    const float b = (abs[k] == 0.0f ? 0.0f : v[k]) / m;
    const float r = 1.0f / std::sqrt(a * a + b * b + 1.0f);

    Vector3f result;
    result[largest] = v[largest] < 0.0f ? -r : r;
    result[j] = r * a;
    result[k] = r * b;
    invLength = r / m;
    return result;
}

void OrthoNormalize(Vector3f& normal, Vector3f& tangent)
{
    const float normalLength = Magnitude(normal);
    normal = normalLength > 1e-5f ? normal / normalLength : Vector3f(1.0f, 0.0f, 0.0f);

    // Removing the part along normal this way needs normal at unit length already, hence the
    // order. A tangent parallel to normal leaves almost nothing, which has no direction to scale.
    tangent -= normal * Dot(normal, tangent);
    const float tangentLength = Magnitude(tangent);
    if (tangentLength >= 1e-5f)
        tangent /= tangentLength;
    else
        tangent = OrthoNormalVector(normal);
}

void OrthoNormalize(Vector3f& normal, Vector3f& tangent, Vector3f& binormal)
{
    const float normalLength = Magnitude(normal);
    normal = normalLength > 1e-5f ? normal / normalLength : Vector3f(1.0f, 0.0f, 0.0f);

    tangent -= normal * Dot(normal, tangent);
    const float tangentLength = Magnitude(tangent);
    if (tangentLength > 1e-5f)
        tangent /= tangentLength;
    else
        tangent = OrthoNormalVector(normal);

    const float normalDot = Dot(normal, binormal);
    const float tangentDot = Dot(tangent, binormal);
    // Both dots come from the unchanged binormal; since tangent is now unit length and
    // perpendicular to normal, one subtraction removes both parts.
    binormal -= normal * normalDot + tangent * tangentDot;
    const float binormalLength = Magnitude(binormal);
    if (binormalLength > 1e-5f)
        binormal /= binormalLength;
    else
        binormal = Cross(normal, tangent);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta)
{
    const Vector3f delta = target - current;
    if (SqrMagnitude(delta) > maxDelta * maxDelta)
    {
        const float distance = Magnitude(delta);
        if (distance > 1e-5f)
            return current + delta / distance * maxDelta;
        return current;
    }
    return target;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta,
                       float maxMagnitudeDelta)
{
    const float la = Magnitude(current);
    const float lb = Magnitude(target);
    if (la <= 1e-5f || lb <= 1e-5f)
        return MoveTowards(current, target, maxMagnitudeDelta);

    const Vector3f a = current / la;
    const Vector3f b = target / lb;
    const float d = Dot(a, b);
    if (d > OneMinusEpsilonInDouble(1e-5f))
        return MoveTowards(current, target, maxMagnitudeDelta);

    const float lengthDelta = lb - la;
    // With a non-negative limit the length stops at lb: going from 4 to 1 with a limit of 0.5
    // gives 3.5.
    const float length = lengthDelta > 0.0f ? la + std::min(lengthDelta, maxMagnitudeDelta)
                                            : la - std::min(-lengthDelta, maxMagnitudeDelta);

    Vector3f rotated;
    if (d < -OneMinusEpsilonInDouble(1e-5f))
    {
        rotated = RotateAboutAxis(a, OrthoNormalVector(a), maxRadiansDelta);
    }
    else
    {
        const float angle = std::acos(d);
        const Vector3f axis = Normalize(Cross(a, b));
        // Capping at angle stops the turn at target instead of passing it.
        rotated = RotateAboutAxis(a, axis, std::min(maxRadiansDelta, angle));
    }
    return rotated * length;
}

Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    const float la = Magnitude(a);
    const float lb = Magnitude(b);
    const float length = lb * t + la * (1.0f - t);
    const Vector3f linear = b * t + a * (1.0f - t);
    if (la < 1e-5f || lb < 1e-5f)
        return linear;

    const float d = Dot(a, b) / (la * lb);
    if (d > 1.0f - 1e-5f)
        return linear;

    const Vector3f unitA = a / la;
    Vector3f rotated;
    if (d < -(1.0f - 1e-5f))
    {
        rotated = RotateAboutAxis(unitA, OrthoNormalVector(unitA), t * kPI);
    }
    else
    {
        const Vector3f axis = Normalize(Cross(a, b));
        // t scales the whole angle while length blends linearly: from (1, 0, 0) to (0, 5, 0), t =
        // 0.25 turns 22.5 degrees and gives length 2.
        rotated = RotateAboutAxis(unitA, axis, std::acos(d) * t);
    }
    return rotated * length;
}
