/*
 * Extrudes a polyline into a triangle strip, normally one pair of vertices across the ribbon per
 * point, with extra pairs for round corners and caps. BuildLineGeometry drives the work: it
 * allocates one scratch block, lets PrepareLinePoints fill it, then evaluates colour and width for
 * each point and passes them to EmitLinePoint in a LinePointContext. Preparation has to finish
 * first, because the emitters also read the normals, joins and lengths of neighbouring points.
 * Nothing separates the pieces of the strip, so the emitters share one left-right order, and the
 * number of vertices written has to match GetLineVertexCount.
 */
#include "Runtime/Meshes/LineGeometry.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/LineParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.0f;
// Compared with a squared length, so segments shorter than 0.001 count as degenerate.
constexpr float kMinSquaredSegment = 1e-6f;
constexpr float kMinTotalLength = 1e-6f;
// The square of kMaxJoinLength, in half widths; change the two together.
constexpr float kMaxSquaredJoin = 16.0f;
constexpr float kMaxJoinLength = 4.0f;
constexpr float kMaxSlope = 1e5f;

// Rounds up to a multiple of 16: 20 gives 35 with the low four bits cleared, which is 32, while 16
// and 0 stay as they are.
size_t AlignUp16(size_t size)
{
    return (size + 15) & ~size_t(15);
}

float Dot4(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Vector4f Sub4(const Vector4f& a, const Vector4f& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

float Length2(const Vector2f& v)
{
    return v.x * v.x + v.y * v.y;
}

// At least 0.01 from zero, keeping the sign; +0 counts as positive.
float AwayFromZero(float x)
{
    if (std::signbit(x))
        return std::min(x, -0.01f);
    return std::max(x, 0.01f);
}

float SinQuarterTurn(float x)
{
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f)))));
}

// Fits only ratios from 0 to 1, which LineAtan2 ensures by dividing the smaller magnitude by the
// larger.
float AtanUnit(float z)
{
    const float z2 = z * z;
    return z * (0.99999663f +
                z2 * (-0.33318303f +
                      z2 * (0.19813214f +
                            z2 * (-0.13247524f + z2 * (0.07981122f + z2 * (-0.03372595f + z2 * 0.00684263f))))));
}

Vector3f WithZ(const Vector2f& xy, float z)
{
    return {xy.x, xy.y, z};
}

Vector2f XY(const Vector4f& v)
{
    return {v.x, v.y};
}
} // namespace

float LineSin(float angle)
{
    if (!std::isfinite(angle))
        return std::nanf("");
    // Removing the nearest whole number of turns leaves about [-pi, pi]. The folds below use
    // sin(pi - x) = sin(x) to reach the polynomial's range: an angle of 2 becomes 1.1416, with the
    // same sine of 0.909.
    float x = angle - kTwoPi * std::nearbyint(angle * (1.0f / kTwoPi));
    if (x > kHalfPi)
        x = kPi - x;
    else if (x < -kHalfPi)
        x = -kPi - x;
    return SinQuarterTurn(x);
}

float LineCos(float angle)
{
    return LineSin(angle + kHalfPi);
}

float LineAtan2(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float larger = std::max(ax, ay);
    // Both inputs are zero here, and the division below would give NaN.
    if (larger == 0.0f)
        return 0.0f;
    // Solves the first octant, then unfolds. For y = 2, x = -1 the ratio 0.5 gives 0.4636, the
    // swap for ay > ax makes it 1.1071, and the negative x makes it 2.0344.
    float a = AtanUnit(std::min(ax, ay) / larger);
    if (ay > ax)
        a = kHalfPi - a;
    if (x < 0.0f)
        a = kPi - a;
    return y < 0.0f ? -a : a;
}

Vector2f RotateVector2(const Vector2f& v, float angle)
{
    const float s = LineSin(angle), c = LineCos(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Overwrites 'data' without freeing it, so it must not own a block on entry. On failure every
// pointer stays null, which FreeLineBuildData accepts.
bool AllocateLineBuildData(LineBuildData& data, int pointCount, int cornerVertices, int capVertices)
{
    data = LineBuildData();
    // Also protects the unsigned count - 2 below from wrapping around.
    if (pointCount < 2)
        return false;
    const size_t count = size_t(pointCount);
    const size_t positions = AlignUp16(count * sizeof(Vector4f));
    const size_t lengths = AlignUp16(count * sizeof(float));
    const size_t normals = AlignUp16(count * sizeof(Vector2f));
    // Only interior points have a join, so two points give this array a size of zero. Rounding
    // each size keeps the next array on a 16-byte boundary: for 5 points the lengths take 32 bytes
    // instead of 20.
    const size_t joins = AlignUp16((count - 2) * sizeof(Vector2f));
    auto* block = static_cast<char*>(NIMBO_MALLOC_ALIGNED(kMemTempAlloc, positions + lengths + normals + joins + 16, 16));
    if (block == nullptr)
        return false;
    data.block = block;
    data.positions = reinterpret_cast<Vector4f*>(block);
    data.lengths = reinterpret_cast<float*>(block + positions);
    data.normals = reinterpret_cast<Vector2f*>(block + positions + lengths);
    data.joins = reinterpret_cast<Vector2f*>(block + positions + lengths + normals);
    data.cornerVertexCount = cornerVertices;
    data.capVertexCount = capVertices;
    data.pointCount = pointCount;
    return true;
}

void FreeLineBuildData(LineBuildData& data)
{
    if (data.block != nullptr)
        NIMBO_FREE(kMemTempAlloc, data.block);
    // Clearing the pointers makes a second call do nothing.
    data = LineBuildData();
}

Vector2f CalculateLineNormal(const Vector4f& position, const Vector4f& direction)
{
    const Vector3f p(AwayFromZero(position.x), AwayFromZero(position.y), AwayFromZero(position.z));
    // The x and y of the cross product of position and direction. Keeping the position's
    // components off zero gives flat lines a normal too: at the origin, direction (-1, 0, 0)
    // yields (0, -0.01), normalized to (0, -1). The result changes sign with z, which the cap and
    // corner emitters have to allow for.
    const Vector2f c(p.y * direction.z - p.z * direction.y, p.z * direction.x - p.x * direction.z);
    const float length2 = Length2(c);
    // A segment along the view ray crosses to nothing: any direction in the plane is
    // perpendicular to it, so take the first axis rather than normalizing zero into NaN.
    if (!(length2 > 1e-30f))
        return {1.0f, 0.0f};
    const float inverse = 1.0f / std::sqrt(length2);
    return c * inverse;
}

// Intersects the line through 'a' perpendicular to 'a' with the same line for 'b'. For a = (0, -1)
// and b = (1, 0) these are y = -1 and, nearly, x = 1, so the miter is (1, -1).
Vector2f CalculateLineMiter(const Vector2f& a, const Vector2f& b)
{
    // A zero y gives an infinite slope; the clamp keeps the intercepts finite.
    auto slope = [](const Vector2f& v) { return std::clamp(-v.x / v.y, -kMaxSlope, kMaxSlope); };
    const float sA = slope(a), sB = slope(b);
    const float cA = a.y - sA * a.x, cB = b.y - sB * b.x;
    // Parallel lines have no single meeting point. Opposite vectors have equal slopes, so full
    // reversals end here as well.
    if (std::fabs(sA - sB) < 1e-5f)
        return a;
    const float mx = (cB - cA) / (sA - sB);
    const Vector2f meet(mx, sA * mx + cA);
    // Fades the miter in: the weight falls below 1 once 'a' is within a squared distance of 0.02
    // of 'b' or of its negative, where the meeting point becomes unstable.
    const float w = std::min(std::clamp(50.0f * Length2(a - b), 0.0f, 1.0f), std::clamp(50.0f * Length2(a + b), 0.0f, 1.0f));
    return a + (meet - a) * w;
}

void PrepareLinePoints(LineBuildData& data, const Matrix4x4f& buildMatrix, const Vector3f* points)
{
    const int count = data.pointCount;
    const float* m = buildMatrix.GetPtr();
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = points[i];
        data.positions[i] = Vector4f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                                     m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                     m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14],
                                     m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]);
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // Point i uses the segment arriving at it; point 0 has none and borrows the first segment.
        const int k = std::max(i, 1);
        Vector4f d = Sub4(data.positions[k - 1], data.positions[k]);
        const float length2 = Dot4(d, d);
        data.lengths[i] = i >= 1 ? std::sqrt(length2) : 0.0f;
        total += data.lengths[i];
        if (length2 < kMinSquaredSegment)
        {
            // A degenerate segment takes its direction from the following one. At the end of the
            // line the previous normal is repeated, and a two-point line starts from a fixed axis.
            // The stored length is not changed by this.
            if (k < count - 1)
                d = Sub4(data.positions[k], data.positions[k + 1]);
            else if (i == 0)
                d = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            else
            {
                data.normals[i] = data.normals[i - 1];
                continue;
            }
        }
        data.normals[i] = CalculateLineNormal(data.positions[i], d);
    }
    for (int j = 0; j + 2 < count; ++j)
    {
        // Entry j + 1 describes the segment arriving at the join's point and entry j + 2 the one
        // leaving it.
        Vector2f join = CalculateLineMiter(data.normals[j + 1] * -1.0f, data.normals[j + 2] * -1.0f);
        const float length2 = Length2(join);
        if (length2 > kMaxSquaredJoin)
            join = join * (kMaxJoinLength / std::sqrt(length2));
        data.joins[j] = join;
    }
    // The floor keeps BuildLineGeometry from dividing by zero when all points coincide.
    data.totalLength = std::max(total, kMinTotalLength);
}

void WriteLineVertex(LineVertex*& cursor, const Matrix4x4f& outputMatrix, const Vector3f& position,
                     ColorRGBA32 color, float u, float v)
{
    cursor->position = outputMatrix.MultiplyPoint3(position);
    cursor->color = color;
    cursor->uv = Vector2f(u, v);
    ++cursor;
}

// Writes numCapVertices + 2 pairs of rim and centre, a half-circle fan that starts at the normal
// and ends opposite it. With 4 cap vertices there are 5 wedges of 36 degrees.
void EmitLineCap(LinePointContext& point, bool end)
{
    const LineBuildData& data = *point.data;
    const int n = point.parameters->numCapVertices + 1;
    const Vector4f& p = data.positions[point.index];
    // The normal flips with the sign of z, so the sweep has to flip too. For a line along +x at z
    // = -5 the normal is (0, 1) and a positive turn passes through (-1, 0), behind the start; at z
    // = 5 the normal is (0, -1) and needs a negative turn.
    if (p.z > 0.0f)
        end = !end;
    float step = kPi / float(n);
    if (end)
        step = -step;
    const Vector3f centre(p.x, p.y, p.z);
    for (int k = 0; k <= n; ++k)
    {
        const Vector2f r = RotateVector2(data.normals[point.index], float(k) * step);
        const Vector3f rim = WithZ(XY(p) + r * point.halfWidth, p.z);
        const float v = float(k) / float(n);
        if (end)
        {
            WriteLineVertex(point.cursor, *point.outputMatrix, centre, point.color, point.u, 0.5f);
            WriteLineVertex(point.cursor, *point.outputMatrix, rim, point.color, point.u, v);
        }
        else
        {
            WriteLineVertex(point.cursor, *point.outputMatrix, rim, point.color, point.u, v);
            WriteLineVertex(point.cursor, *point.outputMatrix, centre, point.color, point.u, 0.5f);
        }
    }
}

// Fans numCornerVertices + 1 pairs around the inner join point, sweeping the outer edge from this
// segment's normal to the next one's. Needs an interior point and a positive corner count, which
// EmitLinePoint checks. A straight run gives a zero step, and the pairs coincide but are still
// written, so the count stays fixed.
void EmitLineCorner(LinePointContext& point)
{
    const LineBuildData& data = *point.data;
    const int i = point.index;
    const int n = point.parameters->numCornerVertices;
    const Vector4f& p = data.positions[i];
    const Vector2f& normal = data.normals[i];
    const Vector2f& next = data.normals[i + 1];
    float d = LineAtan2(next.y, next.x) - LineAtan2(normal.y, normal.x);
    // Takes the short way round: from 170 to -170 degrees the difference is -340, which becomes
    // 20.
    if (d < -kPi)
        d += kTwoPi;
    if (d > kPi)
        d -= kTwoPi;
    const float step = d / float(n);
    float s = d < 0.0f ? 1.0f : -1.0f;
    if (p.z > 0.0f)
        s = -s;
    const float hw = point.halfWidth;
    const Vector3f inner = WithZ(XY(p) + data.joins[i - 1] * (s * hw), p.z);
    // A full width, since the arc is centred on the inner edge; the sign selects the side.
    const float radius = 2.0f * hw * s;
    for (int k = 0; k <= n; ++k)
    {
        const Vector2f r = RotateVector2(normal, float(k) * step);
        const Vector3f q = WithZ(Vector2f(inner.x, inner.y) + r * radius, p.z);
        // The inner point changes sides with the turn, so the order does too, keeping v = 1 first
        // as at plain points.
        if (radius < 0.0f)
        {
            WriteLineVertex(point.cursor, *point.outputMatrix, q, point.color, point.u, 1.0f);
            WriteLineVertex(point.cursor, *point.outputMatrix, inner, point.color, point.u, 0.0f);
        }
        else
        {
            WriteLineVertex(point.cursor, *point.outputMatrix, inner, point.color, point.u, 1.0f);
            WriteLineVertex(point.cursor, *point.outputMatrix, q, point.color, point.u, 0.0f);
        }
    }
}

void EmitLinePoint(LinePointContext& point, bool colorsBGRA)
{
    // Done before anything is emitted, so caps and corners get the swapped colour as well. The
    // context is made anew for each point, so the swap happens once.
    if (colorsBGRA)
        std::swap(point.color.r, point.color.b);
    const LineBuildData& data = *point.data;
    const LineParameters& parameters = *point.parameters;
    const int i = point.index;
    const int count = data.pointCount;
    const Vector4f& p = data.positions[i];
    const float hw = point.halfWidth;
    if (i > 0 && i < count - 1)
    {
        if (parameters.numCornerVertices > 0)
        {
            EmitLineCorner(point);
            return;
        }
        Vector2f m = data.joins[i - 1];
        // A neighbouring segment shorter than the half width would fold the ribbon: share the
        // neighbour's join.
        if (data.lengths[i + 1] < hw && i < count - 2)
            m = (m + data.joins[i]) * 0.5f;
        else if (data.lengths[i] < hw && i > 1)
            m = (data.joins[i - 2] + m) * 0.5f;
        WriteLineVertex(point.cursor, *point.outputMatrix, WithZ(XY(p) + m * hw, p.z), point.color, point.u, 1.0f);
        WriteLineVertex(point.cursor, *point.outputMatrix, WithZ(XY(p) - m * hw, p.z), point.color, point.u, 0.0f);
        return;
    }
    // The start cap goes before the first pair and the end cap after the last, so the strip runs
    // through in order.
    if (i == 0 && parameters.numCapVertices > 0)
        EmitLineCap(point, false);
    // Points 0 and 1 both take the normal of entry 1. Joins are built from negated normals, so
    // subtracting here puts v = 1 on the same side as in the interior.
    const Vector2f& n = data.normals[std::min(i + 1, count - 1)];
    WriteLineVertex(point.cursor, *point.outputMatrix, WithZ(XY(p) - n * hw, p.z), point.color, point.u, 1.0f);
    WriteLineVertex(point.cursor, *point.outputMatrix, WithZ(XY(p) + n * hw, p.z), point.color, point.u, 0.0f);
    if (i == count - 1 && parameters.numCapVertices > 0)
        EmitLineCap(point, true);
}

size_t GetLineVertexCount(int pointCount, int cornerVertices, int capVertices)
{
    if (pointCount < 2)
        return 0;
    // Has to agree with the emitters: 6 points, 4 corner and 3 cap vertices give 12 + 32 + 20 =
    // 64. Negative counts add nothing.
    size_t count = 2 * size_t(pointCount) + 2 * size_t(pointCount - 2) * size_t(std::max(cornerVertices, 0));
    if (capVertices > 0)
        count += 4 * size_t(capVertices) + 8;
    return count;
}

void BuildLineGeometry(LineVertex*& cursor, const LineParameters& parameters, const Matrix4x4f& buildMatrix,
                       const Matrix4x4f& outputMatrix, const Vector3f* points, int pointCount)
{
    LineBuildData data;
    // With fewer than two points or no memory the cursor stays where it was.
    if (!AllocateLineBuildData(data, pointCount, parameters.numCornerVertices, parameters.numCapVertices))
        return;
    PrepareLinePoints(data, buildMatrix, points);
    const bool colorsBGRA = GetGraphicsCaps().vertexColorsBGRA;
    const Gradient& gradient = parameters.colorGradient;
    AnimationCurve::Cache widthCache; // the curve's own cache is not for worker threads
    float run = 0.0f;
    for (int i = 0; i < pointCount; ++i)
    {
        run += data.lengths[i];
        // Distance along the line from 0 to 1, which drives colour, width and u alike.
        const float t = std::clamp(run / data.totalLength, 0.0f, 1.0f);
        const float times[4] = {t, t, t, t};
        ColorRGBA32 colours[4];
        if (gradient.m_Mode != kGradientModeBlend)
            gradient.EvaluateFixed(times, colours);
        else
            gradient.EvaluateBlend(times, colours);
        const float width = parameters.widthCurve.Evaluate(t, &widthCache) * parameters.widthMultiplier;
        LinePointContext point{cursor, &outputMatrix, &data, &parameters, colours[0],
                               parameters.textureMode == 1 ? t * data.totalLength : t, width * 0.5f, i};
        EmitLinePoint(point, colorsBGRA);
        // The context holds its own copy of the cursor, so the advance must be copied back for the
        // next point.
        cursor = point.cursor;
    }
    FreeLineBuildData(data);
}
