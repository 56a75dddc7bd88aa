/*
 * Computes corner points, bounding spheres and plane-clipped polygons for view frustums and
 * pyramids, without any shared state. Frustum corners use one order throughout: 0 to 3 go round
 * the z = -1 face of the clip cube, and corner i + 4 lies at the other end of the edge from corner
 * i; the slice, sphere and box functions index by it. ClipPolygonByPlane is the step that both the
 * screen bounds and the frustum-box points are built on. Both work in fixed stack buffers, so they
 * test the worst-case size before each clip and return false when it does not fit.
 */
#include "Runtime/Meshes/FrustumGeometry.h"

#include "Runtime/Meshes/Intersection.h"

#include <cmath>

namespace
{
// In ring order, so neighbouring entries share an edge.
constexpr float kCubeXY[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

// The point through the matrix as (x, y, z, 1) with the perspective divide; a (nearly) zero w
// gives the origin.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    // Written as a negated comparison so that a NaN w gives the origin too.
    if (!(std::fabs(w) > 1e-7f))
        return Vector3f(0, 0, 0);
    return m.MultiplyPoint3(p) / w;
}

// Determinant of the 4x4 matrix whose rows are the given rows.
float Determinant4(const float r[4][4])
{
    // The 3x3 minor of rows 1 to 3 over the given columns; the return below expands along row 0
    // with alternating signs.
    auto det3 = [&](int c0, int c1, int c2)
    {
        return r[1][c0] * (r[2][c1] * r[3][c2] - r[2][c2] * r[3][c1]) -
               r[1][c1] * (r[2][c0] * r[3][c2] - r[2][c2] * r[3][c0]) +
               r[1][c2] * (r[2][c0] * r[3][c1] - r[2][c1] * r[3][c0]);
    };
    return r[0][0] * det3(1, 2, 3) - r[0][1] * det3(0, 2, 3) + r[0][2] * det3(0, 1, 3) -
           r[0][3] * det3(0, 1, 2);
}

// Worst case of one clip: every edge emits at most one vertex, except those entering the inner
// side, which emit two and are at most half of them.
int MaxClippedCount(int count)
{
    // A triangle can grow to 4. A quad whose vertices alternate between the sides has two leaving
    // edges with one vertex each and two entering edges with two each, 6 in all.
    return count + count / 2;
}
} // namespace

void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
        corners[i] =
            ProjectPoint(clipToWorld, Vector3f(kCubeXY[i % 4][0], kCubeXY[i % 4][1], i < 4 ? -1.0f : 1.0f));
}

// a and b are fractions of each edge, not distances: 0 is the first face, 1 the opposite one, and
// nothing clamps them. slice must not be the same array as corners, because corners[i] is read
// again after slice[i] is written.
void GetFrustumSlicePoints(const Vector3f corners[8], float a, float b, Vector3f slice[8])
{
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f depth = corners[i + 4] - corners[i];
        slice[i] = corners[i] + depth * a;
        slice[i + 4] = corners[i] + depth * b;
    }
}

// Solves for the sphere through four points with determinants. For (0,0,0), (2,0,0), (0,2,0) and
// (0,0,2), a is -8 and dx is -16, so the centre's x is -16 * 0.5 / -8 = 1; y and z follow alike, c
// is 0 and the radius is sqrt(3). Both outputs stay unchanged when it returns false.
bool CalculateCircumsphere(const Vector3f points[4], Vector3f& center, float& radius)
{
    float m[4][4];
    auto fill = [&](int column, auto value)
    {
        for (int i = 0; i < 4; ++i)
            m[i][column] = value(points[i]);
    };
    auto sqr = [](const Vector3f& p) { return SqrMagnitude(p); };
    auto x = [](const Vector3f& p) { return p.x; };
    auto y = [](const Vector3f& p) { return p.y; };
    auto z = [](const Vector3f& p) { return p.z; };
    auto one = [](const Vector3f&) { return 1.0f; };

    fill(0, x), fill(1, y), fill(2, z), fill(3, one);
    const float a = Determinant4(m);
    // Coplanar points: no sphere passes through them (the determinant is zero).
    if (!(std::fabs(a) > 0.0f))
        return false;
    // From here the matrix is edited in place, so the order of the fills matters: each step puts
    // back the column replaced before and moves the squared lengths one column on.
    fill(0, sqr);
    const float dx = Determinant4(m);
    fill(0, x), fill(1, sqr);
    const float dy = Determinant4(m);
    fill(1, y), fill(2, sqr);
    const float dz = Determinant4(m);
    fill(0, sqr), fill(1, x), fill(2, y), fill(3, z);
    const float c = Determinant4(m);

    const Vector3f result = Vector3f(dx, dy, dz) * (0.5f / a);
    const float r = std::sqrt(SqrMagnitude(result) - c / a);
    // Nearly coplanar points pass the zero test but can overflow the division or make the root's
    // argument negative; both end up here.
    if (!std::isfinite(result.x) || !std::isfinite(result.y) || !std::isfinite(result.z) || !std::isfinite(r))
        return false;
    center = result;
    radius = r;
    return true;
}

// Tries the cheapest sphere first: one with the diagonal 5-7 as diameter, then one with the edge
// 0-3, then the sphere through all four points. Only these four corners are tested; the other four
// are not looked at.
void CalculateSliceBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p3 = corners[3];
    const Vector3f& p5 = corners[5];
    const Vector3f& p7 = corners[7];
    auto within = [](const Vector3f& c, float r, const Vector3f& p) { return SqrMagnitude(p - c) <= r * r; };

    center = (p5 + p7) * 0.5f;
    radius = Magnitude(p7 - p5) * 0.5f;
    if (within(center, radius, p0) && within(center, radius, p3))
        return;
    center = (p0 + p3) * 0.5f;
    radius = Magnitude(p3 - p0) * 0.5f;
    if (within(center, radius, p5) && within(center, radius, p7))
        return;
    const Vector3f four[4] = {p0, p3, p5, p7};
    if (CalculateCircumsphere(four, center, radius))
        return;
    // Coplanar corners have no circumsphere: the sphere about their centroid that holds all four.
    center = (p0 + p3 + p5 + p7) * 0.25f;
    float sqrRadius = 0.0f;
    for (const Vector3f& p : four)
        sqrRadius = std::fmax(sqrRadius, SqrMagnitude(p - center));
    radius = std::sqrt(sqrRadius);
}

void GetPyramidPoints(float range, float ratio, const Matrix4x4f& matrix, Vector3f points[5])
{
    // Half the side of the base: a range of 10 with a ratio of 2 gives 5, a base 10 wide. The apex
    // is the matrix's translation, and the base corners follow in ring order.
    const float h = range / ratio;
    points[0] = Vector3f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
    for (int i = 0; i < 4; ++i)
        points[i + 1] = matrix.MultiplyPoint3(Vector3f(kCubeXY[i][0] * h, kCubeXY[i][1] * h, range));
}

// Keeps the part of a polygon on the plane's positive side by walking its edges. outCount starts
// afresh, but cutCount continues from the caller's value, so one list can gather the crossings of
// several polygons. False means either that nothing is left or that the input was refused.
bool ClipPolygonByPlane(uint8_t count, const Vector3f* vertices, const Plane& plane, Vector3f* out,
                        uint8_t& outCount, int outCapacity, Vector3f* cuts, uint8_t& cutCount,
                        int cutCapacity)
{
    outCount = 0;
    // Checks the worst case up front, so the loop can write without testing. The limit of 255
    // comes from the uint8_t counts: 170 vertices can become 255, but 171 could become 256.
    if (count < 3 || MaxClippedCount(count) > outCapacity || MaxClippedCount(count) > 255 ||
        cutCount + count > cutCapacity || cutCount + count > 255)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = vertices[i];
        const Vector3f& b = vertices[i + 1 < count ? i + 1 : 0];
        // A vertex exactly on the plane counts as inside.
        const bool aInside = plane.GetDistanceToPoint(a) >= 0.0f;
        const bool bInside = plane.GetDistanceToPoint(b) >= 0.0f;
        if (aInside && bInside)
        {
            out[outCount++] = b;
            continue;
        }
        if (aInside == bInside)
            continue;
        Vector3f crossing;
        if (IntersectSegmentPlane(a, b, plane, &crossing))
        {
            out[outCount++] = crossing;
            cuts[cutCount++] = crossing;
        }
        // An entering edge adds b after the crossing, which keeps the outline in order.
        if (bInside)
            out[outCount++] = b;
    }
    return outCount > 0;
}

bool CalculateClippedPolygonsScreenBounds(const uint8_t* vertexCounts, int polygonCount,
                                          const Vector3f* vertices, const Plane& plane,
                                          const Matrix4x4f& matrix, MinMaxAABB& bounds)
{
    if (polygonCount < 0 || polygonCount > kMaxClippedPolygons)
        return false;
    Vector3f clipped[kMaxClippedVertices];
    Vector3f cuts[kMaxClippedVertices];
    int clippedCount = 0;
    uint8_t cutCount = 0;
    const Vector3f* source = vertices;
    for (int i = 0; i < polygonCount; ++i)
    {
        const uint8_t count = vertexCounts[i];
        // Tested here because ClipPolygonByPlane returns false for an empty result as well, and
        // only lack of room should fail the whole call.
        if (count >= 3 && MaxClippedCount(count) > kMaxClippedVertices - clippedCount)
            return false;
        // The cut points are not used here: start each polygon's list afresh.
        cutCount = 0;
        uint8_t written = 0;
        ClipPolygonByPlane(count, source, plane, clipped + clippedCount, written,
                           kMaxClippedVertices - clippedCount, cuts, cutCount, kMaxClippedVertices);
        clippedCount += written;
        source += count;
    }
    // Works on a copy so that a failed call leaves bounds alone. Projection comes after clipping,
    // so points cut off by the plane never reach the perspective divide.
    MinMaxAABB grown = bounds;
    for (int i = 0; i < clippedCount; ++i)
        grown.Encapsulate(ProjectPoint(matrix, clipped[i]));
    // Each side is limited in one direction only: a span of 2 to 3 in x ends with minimum 2 and
    // maximum 1. z is not limited.
    grown.m_Min.x = std::fmax(grown.m_Min.x, -1.0f);
    grown.m_Min.y = std::fmax(grown.m_Min.y, -1.0f);
    grown.m_Max.x = std::fmin(grown.m_Max.x, 1.0f);
    grown.m_Max.y = std::fmin(grown.m_Max.y, 1.0f);
    bounds = grown;
    return true;
}

bool CalculateFrustumBoxPoints(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                               dynamic_array<Vector3f>& points)
{
    // Six faces and at most one polygon of cut points per plane but the last.
    constexpr int kMaxPolygons = 6 + 5;
    static constexpr uint8_t kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                             {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    // The normals point into the box, so the positive side that clipping keeps is the inside.
    const Plane planes[6] = {Plane(Vector3f(0, 1, 0), -box.m_Min.y), Plane(Vector3f(0, -1, 0), box.m_Max.y),
                             Plane(Vector3f(1, 0, 0), -box.m_Min.x), Plane(Vector3f(-1, 0, 0), box.m_Max.x),
                             Plane(Vector3f(0, 0, 1), -box.m_Min.z), Plane(Vector3f(0, 0, -1), box.m_Max.z)};

    // Two buffers take turns: each plane reads the polygons of one and writes the survivors to the
    // other.
    Vector3f buffers[2][kMaxFrustumBoxVertices];
    uint8_t counts[2][kMaxPolygons];
    int polygonCounts[2] = {6, 0};
    int vertexTotal = 0;
    for (int f = 0; f < 6; ++f)
    {
        for (int v = 0; v < 4; ++v)
            buffers[0][vertexTotal++] = corners[kFaces[f][v]];
        counts[0][f] = 4;
    }

    int current = 0;
    Vector3f cuts[kMaxFrustumBoxVertices];
    for (int p = 0; p < 6; ++p)
    {
        const int next = 1 - current;
        int written = 0;
        int polygons = 0;
        uint8_t cutCount = 0;
        const Vector3f* source = buffers[current];
        for (int i = 0; i < polygonCounts[current]; ++i)
        {
            const uint8_t count = counts[current][i];
            if (MaxClippedCount(count) > kMaxFrustumBoxVertices - written ||
                cutCount + count > kMaxFrustumBoxVertices)
                return false;
            uint8_t clipped = 0;
            if (ClipPolygonByPlane(count, source, planes[p], buffers[next] + written, clipped,
                                   kMaxFrustumBoxVertices - written, cuts, cutCount, kMaxFrustumBoxVertices))
            {
                counts[next][polygons++] = clipped;
                written += clipped;
            }
            source += count;
        }
        // The crossings of a plane become a polygon of their own, so that later planes also clip
        // the face they opened. They come in the order of the faces, not round an outline, and an
        // edge shared by two faces gives its point twice. After the last plane nothing is left to
        // clip, and the faces already hold its crossings.
        if (p < 5 && cutCount > 0)
        {
            if (cutCount > kMaxFrustumBoxVertices - written || polygons >= kMaxPolygons)
                return false;
            for (int i = 0; i < cutCount; ++i)
                buffers[next][written + i] = cuts[i];
            written += cutCount;
            counts[next][polygons++] = cutCount;
        }
        polygonCounts[next] = polygons;
        vertexTotal = written;
        current = next;
    }
    // No overlap with the box is a success that adds nothing; false is kept for running out of
    // room.
    if (polygonCounts[current] == 0)
        return true;

    // Room for two points per vertex: the vertex itself and the place where a ray from it against
    // the direction leaves the box. Earlier contents of points stay.
    points.reserve(points.size() + 2 * static_cast<size_t>(vertexTotal));
    const Vector3f back = -direction;
    for (int i = 0; i < vertexTotal; ++i)
    {
        const Vector3f& point = buffers[current][i];
        points.push_back(point);
        Vector3f exit;
        if (CalculateRayExitPoint(Ray(point, back), box, exit))
            points.push_back(exit);
    }
    return true;
}
