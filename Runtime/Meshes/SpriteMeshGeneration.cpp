/*
 * Turns the alpha of a texture block into outline polygons and a triangle mesh. The block is
 * thresholded and grown into a bit mask of pixel corners, from which contours are traced one at a
 * time and simplified on the spot. Decimation waits for the last contour, because its automatic
 * strength comes from their total area and point count. The working mask is used up by tracing,
 * while the reference mask stays as built and tells solid from hole. Outer loops run
 * counter-clockwise (y up) and holes clockwise; normals, removal costs and the non-zero winding
 * fill depend on that.
 */
#include "Runtime/Meshes/SpriteMeshGeneration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/SolveQuadratic.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/Tessellator.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace
{
// In square pixels, measured on the corner grid: a 2x2 pixel square has area 4 and stays, a single
// pixel has area 1 and is dropped.
constexpr float kMinimumContourArea = 4.0f;
// Applies only when the simplification is automatic: in a 100x100 block, holes under 2500 square
// pixels are then ignored.
constexpr float kSmallHoleFraction = 0.25f;
constexpr float kBudgetVertices = 1000.0f;
constexpr float kBudgetArea = 2457600.0f;
// Serves both as the shortest length that is normalized and as the smallest determinant for which
// two segments are intersected.
constexpr float kDegenerateLength = 1e-5f;
constexpr int32_t kEqualityUlps = 10;
// One more than the four points at which RemoveCheapestVertex refuses to go on.
constexpr int32_t kMinimumDecimationTarget = 5;
constexpr float kCollinearTolerance = 0.0001f;
constexpr float kMergeTolerance = 1e-5f;
constexpr uint32_t kMaxExtrude = 32;

// Counter-clockwise with y up, starting at the left neighbour. GetStepDirection's codes and the
// search in FindNextContourPoint depend on this order.
const int32_t kNeighbours[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

struct GridPoint
{
    int32_t x, y;
    bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

int32_t Sign(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

// The code of the step prev - cur: its neighbour-table index plus one, modulo 8; -1 for no step.
int32_t GetStepDirection(const Vector2f& prev, const Vector2f& cur)
{
    // Indexed by 3 * sign(dx) - sign(dy) + 4. For a step to the right, prev - cur is (-1, 0),
    // which gives slot 1 and code 1: the table index 0 of that offset, plus one.
    static const int32_t kCodes[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};
    return kCodes[Sign(prev.x - cur.x) * 3 - Sign(prev.y - cur.y) + 4];
}

float Cross(const Vector2f& u, const Vector2f& v)
{
    return u.x * v.y - u.y * v.x;
}

// Vectors too short to have a direction become zero, so a vertex with such a normal stays where it
// is when pushed.
Vector2f NormalizeOrZero(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > kDegenerateLength ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
}

void ComputeVertexNormal(std::vector<OutlineVertex>& points, int32_t i)
{
    // Each edge is turned clockwise, so the normal points to the right of the walk: out of an
    // outer loop, and into the opening of a hole. Moving along it therefore enlarges the solid
    // area in both cases. On a spike the two edge normals cancel and the result is zero.
    const int32_t n = int32_t(points.size());
    const Vector2f& p = points[size_t(WrapIndex(n, i - 1))].position;
    const Vector2f& v = points[size_t(i)].position;
    const Vector2f& nx = points[size_t(WrapIndex(n, i + 1))].position;
    const Vector2f e1 = NormalizeOrZero(Vector2f(v.y - p.y, p.x - v.x));
    const Vector2f e2 = NormalizeOrZero(Vector2f(nx.y - v.y, v.x - nx.x));
    points[size_t(i)].normal = NormalizeOrZero(Vector2f(e1.x + e2.x, e1.y + e2.y));
}

void ComputeVertexConvexity(std::vector<OutlineVertex>& points, int32_t i)
{
    const int32_t n = int32_t(points.size());
    const Vector2f& p = points[size_t(WrapIndex(n, i - 1))].position;
    const Vector2f& v = points[size_t(i)].position;
    const Vector2f& nx = points[size_t(WrapIndex(n, i + 1))].position;
    // Positive when the vertex lies left of the line from its previous to its next neighbour,
    // which is a dent in the solid. A corner of a counter-clockwise square gives a negative value:
    // (0,0), (1,0), (1,1) yields -1.
    const float f = Cross(nx - p, v - p);
    bool positive = f > 0.0f;
    // The three points are in line, so the sign comes from the direction between the neighbours,
    // which gives a fixed answer instead of leaving it to rounding.
    if (f == 0.0f)
        positive = p.y != nx.y ? (p.y - nx.y < 0.0f) : (nx.x - p.x < 0.0f);
    points[size_t(i)].convexity = positive ? 1 : -1;
}

// Cost of cutting a dent straight across: twice the area of the triangle that gets filled in. A
// cost of -1 marks a vertex that can't be removed.
void ComputeTriangleRemovalCost(std::vector<OutlineVertex>& points, int32_t i)
{
    const int32_t n = int32_t(points.size());
    OutlineVertex& vertex = points[size_t(i)];
    vertex.pushDistance = 0.0f;
    if (n < 3)
    {
        vertex.cost = -1.0f;
        return;
    }
    const Vector2f& p = points[size_t(WrapIndex(n, i - 1))].position;
    const Vector2f& nx = points[size_t(WrapIndex(n, i + 1))].position;
    const float f = Cross(nx - p, vertex.position - p);
    vertex.cost = (f > 0.0f || AlmostEqualUlps(f, 0.0f, kEqualityUlps)) ? f : -1.0f;
}

// Cost of removing a corner without cutting into the solid: both neighbours move out along their
// normals by the same distance t, until the line between them passes through the corner.
void ComputePushRemovalCost(std::vector<OutlineVertex>& points, int32_t i)
{
    const int32_t n = int32_t(points.size());
    OutlineVertex& vertex = points[size_t(i)];
    vertex.cost = -1.0f;
    vertex.pushDistance = 0.0f;
    // The calculation reads two neighbours on each side, so it needs five different vertices.
    if (n < 5)
        return;
    const OutlineVertex& pv = points[size_t(WrapIndex(n, i - 1))];
    const OutlineVertex& nv = points[size_t(WrapIndex(n, i + 1))];
    const float dot = pv.normal.x * nv.normal.x + pv.normal.y * nv.normal.y;
    // Neighbour normals at a right angle or wider apart are refused, and so are practically
    // parallel ones. A zero normal also ends up here, since its dot product is 0.
    if (dot < 0.0f || AlmostEqualUlps(dot, 0.0f, kEqualityUlps) || AlmostEqualUlps(dot, 1.0f, kEqualityUlps))
        return;
    const Vector2f& v = vertex.position;
    const Vector2f pv0 = pv.position - v;
    const Vector2f nv0 = nv.position - v;
    // Cross(pv0 + t * pv.normal, nv0 + t * nv.normal) = 0, expanded in powers of t. With the
    // corner at (0,1), neighbours (1,0) and (-1,0) and normals (0.6,0.8) and (-0.6,0.8), a = 0.96,
    // b = 0.4 and c = -2, so t = 1.25 and the neighbours move to (1.75,1) and (-1.75,1), level
    // with the corner.
    const float a = Cross(pv.normal, nv.normal);
    const float b = Cross(pv0, nv.normal) + Cross(pv.normal, nv0);
    const float c = Cross(pv0, nv0);
    float r1 = -1.0f, r2 = -1.0f;
    const int roots = SolveQuadratic(a, b, c, r1, r2);
    if (roots == 0)
        return;
    if (roots == 1)
        r2 = -1.0f;
    // The shorter push wins when both roots are positive; otherwise the larger root is the one
    // that may still be usable.
    const float t = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
    // Written as a negation so that a NaN root is refused along with negative ones.
    if (!(t >= 0.0f))
        return;
    const Vector2f& q = points[size_t(WrapIndex(n, i - 2))].position;
    const Vector2f& r = points[size_t(WrapIndex(n, i + 2))].position;
    const Vector2f p1(pv.position.x + t * pv.normal.x, pv.position.y + t * pv.normal.y);
    const Vector2f n1(nv.position.x + t * nv.normal.x, nv.position.y + t * nv.normal.y);
    // The area added outside the old outline, as four triangles: two on the previous neighbour's
    // side and two on the next one's.
    vertex.cost = TwiceTriangleArea(q, p1, pv.position) + TwiceTriangleArea(p1, v, pv.position) +
                  TwiceTriangleArea(v, n1, nv.position) + TwiceTriangleArea(n1, r, nv.position);
    vertex.pushDistance = t;
}

int32_t FindCheapestVertex(const std::vector<OutlineVertex>& points)
{
    int32_t best = -1;
    float bestCost = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Skips vertices marked -1 and also a NaN cost, which fails every comparison.
        if (!(points[i].cost >= 0.0f))
            continue;
        // The cost inherited from earlier removals nearby counts too, so the loss is spread around
        // the outline instead of eating away one stretch. On a tie the lowest index wins.
        const float total = points[i].accumulatedCost + points[i].cost;
        if (best < 0 || total < bestCost)
        {
            best = int32_t(i);
            bestCost = total;
        }
    }
    return best;
}

bool SegmentCrossesPath(const std::vector<OutlineVertex>& points, const Vector2f& s1, const Vector2f& s2)
{
    const size_t n = points.size();
    for (size_t k = 0; k < n; ++k)
    {
        const Vector2f& e1 = points[k].position;
        const Vector2f& e2 = points[(k + 1) % n].position;
        // Edges that share an end with the segment touch it there by design and don't count as a
        // crossing.
        if (e1 == s1 || e2 == s2 || e1 == s2 || e2 == s1)
            continue;
        const float den = Cross(s2 - s1, e2 - e1);
        if (std::fabs(den) < kDegenerateLength)
            continue;
        // sS is the position of the intersection along the segment and sE along the path edge. The
        // lines meet within both pieces when each lies in 0..1, ends included.
        const float sS = ((s1.y - e1.y) * (e2.x - e1.x) - (s1.x - e1.x) * (e2.y - e1.y)) / den;
        const float sE = ((s1.y - e1.y) * (s2.x - s1.x) - (s1.x - e1.x) * (s2.y - s1.y)) / den;
        if (sS >= 0.0f && sS <= 1.0f && sE >= 0.0f && sE <= 1.0f)
            return true;
    }
    return false;
}

// Removes one vertex and queues the neighbours whose costs have to be recomputed. Returns false
// when fewer than five points are left or when no vertex can go, which ends the decimation.
bool RemoveCheapestVertex(OutlinePath& path)
{
    std::vector<OutlineVertex>& points = path.points;
    const int32_t n = int32_t(points.size());
    if (n < 5)
        return false;
    // A refused vertex gets cost -1 and the search starts again, so a call rules out each vertex
    // at most once. The mark stays until a later removal nearby makes the vertex a candidate
    // again.
    for (int32_t attempt = 0; attempt <= n; ++attempt)
    {
        const int32_t i = FindCheapestVertex(points);
        if (i < 0)
            return false;
        OutlineVertex& vertex = points[size_t(i)];
        OutlineVertex& previous = points[size_t(WrapIndex(n, i - 1))];
        OutlineVertex& next = points[size_t(WrapIndex(n, i + 1))];
        int32_t queued[4];
        int32_t queuedCount = 0;
        if (vertex.convexity == -1)
        {
            const float t = vertex.pushDistance;
            const Vector2f p1(previous.position.x + t * previous.normal.x,
                              previous.position.y + t * previous.normal.y);
            const Vector2f n1(next.position.x + t * next.normal.x, next.position.y + t * next.normal.y);
            const Vector2f& before = points[size_t(WrapIndex(n, i - 2))].position;
            const Vector2f& after = points[size_t(WrapIndex(n, i + 2))].position;
            // The three replacement edges are tested against the path as it stands, before any
            // point is moved, so a refusal leaves the positions untouched.
            if (SegmentCrossesPath(points, before, p1) || SegmentCrossesPath(points, p1, n1) ||
                SegmentCrossesPath(points, n1, after))
            {
                vertex.cost = -1.0f;
                continue;
            }
            previous.position = p1;
            next.position = n1;
            // Both neighbours inherit the full cost, which makes the next removal beside this one
            // dearer.
            previous.accumulatedCost += vertex.cost;
            next.accumulatedCost += vertex.cost;
            // Moving the two neighbours also changes the edges of the vertices beyond them, so
            // four vertices are queued.
            queued[queuedCount++] = WrapIndex(n, i - 2);
            queued[queuedCount++] = WrapIndex(n, i - 1);
            queued[queuedCount++] = WrapIndex(n, i + 1);
            queued[queuedCount++] = WrapIndex(n, i + 2);
        }
        else
        {
            if (SegmentCrossesPath(points, previous.position, next.position))
            {
                vertex.cost = -1.0f;
                continue;
            }
            previous.accumulatedCost += vertex.cost;
            next.accumulatedCost += vertex.cost;
            // Numbered before the erase: both become the vertex after the cut (the next pass
            // wraps an index past the end).
            queued[queuedCount++] = WrapIndex(n, i);
            queued[queuedCount++] = WrapIndex(n, i + 1);
        }
        // The erase shifts the later vertices down, so vertex, previous and next must not be used
        // after it. Queued indices above i drop by one: with n = 6 and i = 2, the queue 0, 1, 3, 4
        // becomes 0, 1, 2, 3.
        points.erase(points.begin() + i);
        for (int32_t k = 0; k < queuedCount; ++k)
            path.candidates.push_back(queued[k] > i ? queued[k] - 1 : queued[k]);
        return true;
    }
    return false;
}

// Crossing of the edge (a, b) with a boundary, through the edge's slope in double precision.
Vector2f CrossingX(const Vector2f& a, const Vector2f& b, double boundary)
{
    const double m = (double(b.y) - a.y) / (double(b.x) - a.x);
    if (!std::isfinite(m))
        return Vector2f(a.x, a.y);
    return Vector2f(float(boundary), float(m * boundary + (a.y - m * a.x)));
}
Vector2f CrossingY(const Vector2f& a, const Vector2f& b, double boundary)
{
    // The slope can't be 0 in the division below: the clip stage asks for a crossing when the ends
    // lie on opposite sides of the boundary, so their y values differ. A vertical edge has no
    // finite slope and keeps its x.
    const double m = (double(b.y) - a.y) / (double(b.x) - a.x);
    if (!std::isfinite(m))
        return Vector2f(a.x, float(boundary));
    return Vector2f(float((boundary - (a.y - m * a.x)) / m), float(boundary));
}

template <typename Inside, typename Crossing>
void ClipStage(std::vector<OutlineVertex>& points, Inside inside, Crossing crossing)
{
    // One half-plane of Sutherland-Hodgman clipping. Each edge adds its crossing point if it
    // changes sides, then its end point if that is inside, so the loop keeps its order. A path
    // that is wholly outside comes out empty, which the next stage accepts.
    if (points.empty())
        return;
    std::vector<OutlineVertex> out;
    out.reserve(points.size() + 4);
    const size_t n = points.size();
    for (size_t k = 0; k < n; ++k)
    {
        const OutlineVertex& s = points[k];
        const OutlineVertex& e = points[(k + 1) % n];
        const bool sIn = inside(s.position), eIn = inside(e.position);
        if (sIn != eIn)
        {
            // A new point carries its position only; its normal and costs are defaults, which is
            // enough because clipping comes after decimation.
            OutlineVertex v;
            v.position = crossing(s.position, e.position);
            out.push_back(v);
        }
        if (eIn)
            out.push_back(e);
    }
    points.swap(out);
}

float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    // For a segment of no length t stays 0, and the result is the distance to a.
    float t = 0.0f;
    if (lengthSquared > 0.0f)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0f, 1.0f);
    const float ex = a.x + dx * t - p.x, ey = a.y + dy * t - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

bool IsPointNearSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    return DistanceToSegment(p, a, b) <= kCollinearTolerance;
}

float FloorHalf(float v)
{
    // Halves go up whatever the sign: 2.5 becomes 3 and -0.5 becomes 0, where std::round would
    // give -1. Cell edges thus round alike on both sides of the origin.
    return std::floor(v + 0.5f);
}
} // namespace

// ---- Utilities

bool AlmostEqualUlps(float a, float b, int32_t maxUlps)
{
    // A negative value never matches one that isn't negative, however small both are.
    if ((a < 0.0f) != (b < 0.0f))
        return a == b;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Sign-magnitude to an ordered scale.
    if (ia < 0)
        ia = int32_t(0x80000000u - uint32_t(ia));
    if (ib < 0)
        ib = int32_t(0x80000000u - uint32_t(ib));
    // Taken in 64 bits, since the distance between two far-apart values can overflow 32.
    const int64_t difference = int64_t(ia) - int64_t(ib);
    return (difference < 0 ? -difference : difference) <= maxUlps;
}

// Drops points lying on the line between their neighbours, repeated points included. For (0,0),
// (1,0), (2,0), (2,2) the second goes. Two or fewer points are left as they are.
void RemoveCollinearPoints(std::vector<OutlineVertex>& points)
{
    if (points.size() > 2)
    {
        // Walking forward, a dropped point's place is tested again against the same previous one.
        std::vector<OutlineVertex> kept;
        kept.reserve(points.size());
        kept.push_back(points[0]);
        OutlineVertex current = points[1];
        for (size_t j = 2; j < points.size(); ++j)
        {
            if (!IsPointNearSegment(current.position, kept.back().position, points[j].position))
                kept.push_back(current);
            current = points[j];
        }
        kept.push_back(current);
        points.swap(kept);
    }
    // The walk above treats the list as open, so the two points at the seam, first and last, are
    // tested here against their neighbours across it.
    if (points.size() > 2 &&
        IsPointNearSegment(points[0].position, points.back().position, points[1].position))
        points.erase(points.begin());
    if (points.size() > 2 &&
        IsPointNearSegment(points.back().position, points[points.size() - 2].position, points[0].position))
        points.pop_back();
}

int64_t AlphaMask::FindFirstSet(size_t& wordCursor) const
{
    // The cursor stays on the word that was found and never moves back, so it is correct only
    // while no bit in an earlier word is set again. Tracing keeps to this: a contour starts at the
    // first set bit, and its inversion touches nothing before that. Word 2 with lowest set bit 5
    // gives index 69.
    for (; wordCursor < bits.size(); ++wordCursor)
        if (bits[wordCursor] != 0)
            return int64_t(wordCursor) * 32 + __builtin_ctz(bits[wordCursor]);
    return -1;
}

void AlphaMask::Resize(int32_t w, int32_t h)
{
    width = w;
    height = h;
    // Rounded up to whole words, all cleared: a 5x7 mask has 35 bits and takes 2 words.
    bits.assign((size_t(w) * size_t(h) + 31) / 32, 0u);
}

// ---- Masks

void SpriteOutlineBuilder::BuildMasks(const ColorRGBA32* pixels, int32_t w, int32_t h, uint8_t tolerance,
                                      uint32_t extrude)
{
    AlphaMask pixelMask;
    pixelMask.Resize(w, h);
    bool any = false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (pixels[size_t(y) * size_t(w) + size_t(x)].a > tolerance)
            {
                pixelMask.Set(x, y);
                any = true;
            }
    // With no opaque pixel the distances all stay at w + h: nothing to grow (a small block would
    // otherwise fill up under a large extrude).
    if (extrude > 0 && any)
    {
        dynamic_array<uint32_t> distance(kMemTempAlloc);
        // If this memory can't be had, the mask is used without being grown.
        if (distance.try_resize_uninitialized(size_t(w) * size_t(h)))
        {
            // Larger than any distance within the block, which is at most w + h - 2 in horizontal
            // and vertical steps.
            const uint32_t far = uint32_t(w) + uint32_t(h);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    distance[size_t(y) * size_t(w) + size_t(x)] = pixelMask.Get(x, y) ? 0u : far;
            // Two sweeps give the distance to the nearest opaque pixel in horizontal and vertical
            // steps: this one carries it up and to the right, the next one back. An extrude of 2
            // turns a lone pixel into a diamond of 13.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                {
                    uint32_t& d = distance[size_t(y) * size_t(w) + size_t(x)];
                    if (y > 0)
                        d = std::min(d, distance[size_t(y - 1) * size_t(w) + size_t(x)] + 1);
                    if (x > 0)
                        d = std::min(d, distance[size_t(y) * size_t(w) + size_t(x - 1)] + 1);
                }
            for (int32_t y = h - 1; y >= 0; --y)
                for (int32_t x = w - 1; x >= 0; --x)
                {
                    uint32_t& d = distance[size_t(y) * size_t(w) + size_t(x)];
                    if (y + 1 < h)
                        d = std::min(d, distance[size_t(y + 1) * size_t(w) + size_t(x)] + 1);
                    if (x + 1 < w)
                        d = std::min(d, distance[size_t(y) * size_t(w) + size_t(x + 1)] + 1);
                    // The distance is final once the second sweep has reached the pixel, so the
                    // mask can be filled in the same pass.
                    if (d <= extrude)
                        pixelMask.Set(x, y);
                }
        }
    }
    // One larger each way because the bits now stand for pixel corners, and each pixel sets its
    // four. Contours therefore run along pixel edges, with coordinates from 0 to w and 0 to h.
    m_Reference.Resize(w + 1, h + 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (pixelMask.Get(x, y))
            {
                m_Reference.Set(x, y);
                m_Reference.Set(x + 1, y);
                m_Reference.Set(x, y + 1);
                m_Reference.Set(x + 1, y + 1);
            }
    m_Working = m_Reference;
    m_Cursor = 0;
}

// ---- Tracing

namespace
{
bool FindNextContourPoint(const AlphaMask& mask, const GridPoint& prev, const GridPoint& cur, GridPoint& next)
{
    const int32_t d =
        GetStepDirection(Vector2f(float(prev.x), float(prev.y)), Vector2f(float(cur.x), float(cur.y)));
    // The search starts at the neighbour just after the one it came from, so the previous point is
    // tried last. That keeps the walk on the outer rim, and lets it turn back at the tip of a line
    // one point wide.
    const int32_t first = d < 0 ? 0 : d;
    for (int32_t i = 0; i < 8; ++i)
    {
        const int32_t* step = kNeighbours[(first + i) & 7];
        const int32_t x = cur.x + step[0], y = cur.y + step[1];
        if (mask.Contains(x, y) && mask.Get(x, y))
        {
            next = {x, y};
            return true;
        }
    }
    return false;
}

void ToggleSpan(AlphaMask& mask, int32_t y, int32_t a, int32_t b)
{
    // Half open: the larger end is left out, and equal ends toggle nothing.
    for (int32_t x = std::min(a, b); x < std::max(a, b); ++x)
        mask.Toggle(x, y);
}

// Even-odd crossing, row by row, of the region the contour encloses.
void InvertContourInterior(AlphaMask& mask, const std::vector<GridPoint>& contour)
{
    const size_t n = contour.size();
    if (n == 0)
        return;
    // Any column works as a reference, because the parts outside the contour are toggled an even
    // number of times. With the reference at 4 and crossings at 2 and 7, the spans [2,4) and [4,7)
    // together give [2,7).
    const int32_t xRef = contour[0].x;
    int32_t yPrev = contour[n - 1].y;
    size_t start = 0;
    while (start < n)
    {
        const int32_t y = contour[start].y;
        size_t end = start;
        while (end + 1 < n && contour[end + 1].y == y)
            ++end;
        int32_t code = -1;
        if (end > start)
            code = GetStepDirection(Vector2f(float(contour[start].x), float(y)),
                                    Vector2f(float(contour[start + 1].x), float(y)));
        // Of a horizontal run, the end farthest from the interior is the crossing: the last point
        // when moving right on the way up (code 1) or left on the way down (code 5), else the
        // first.
        const bool useLast = (code == 1 && yPrev < y) || (code == 5 && yPrev > y);
        const int32_t crossing = useLast ? contour[end].x : contour[start].x;
        ToggleSpan(mask, y, xRef, crossing);
        // The contour returns to the row it came from, so it touches this row without crossing it;
        // toggling again undoes the span.
        if (contour[(end + 1) % n].y == yPrev)
            ToggleSpan(mask, y, xRef, crossing);
        yPrev = y;
        start = end + 1;
    }
    // The contour's own points are cleared whatever the spans did to them, so they can't start
    // another trace.
    for (const GridPoint& p : contour)
        mask.Clear(p.x, p.y);
}
} // namespace

// Finds the next contour worth keeping and removes it from the working mask. The inversion leaves
// set bits where the enclosed area had gaps, so holes, and then islands within holes, turn up as
// later contours. Returns false when the mask is used up.
bool SpriteOutlineBuilder::TraceNextContour(std::vector<Vector2f>& points, int32_t& kind, float& area)
{
    const int32_t width = m_Working.width;
    // A walk visits a grid point at most once per neighbour direction.
    const size_t maxSteps = size_t(m_Working.width) * size_t(m_Working.height) * 8 + 8;
    std::vector<GridPoint> contour;
    for (;;)
    {
        const int64_t index = m_Working.FindFirstSet(m_Cursor);
        if (index < 0 || index >= int64_t(width) * m_Working.height)
            return false;
        const GridPoint startPoint{int32_t(index % width), int32_t(index / width)};
        // A set bit that is clear in the reference mask exists only through an inversion, so it
        // belongs to a hole.
        kind = m_Reference.Get(startPoint.x, startPoint.y) ? kOutlineOuter : kOutlineHole;
        contour.clear();
        // Pretends to arrive from the left. The first set bit has nothing below it and nothing to
        // its left in its row, so the walk sets off to the right or upwards, counter-clockwise.
        GridPoint prev{startPoint.x - 1, startPoint.y};
        GridPoint cur = startPoint;
        double sum = 0.0;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            contour.push_back(cur);
            GridPoint next;
            if (!FindNextContourPoint(m_Working, prev, cur, next))
                break;
            // Shoelace sum, positive for counter-clockwise. It comes before the test for the start
            // point so that the closing edge is counted.
            sum += (double(next.y) * cur.x - double(next.x) * cur.y) * 0.5;
            prev = cur;
            cur = next;
            if (cur == startPoint)
                break;
        }
        // Has to run before the area test: a contour skipped without being cleared would be found
        // again forever.
        InvertContourInterior(m_Working, contour);
        area = float(sum);
        if (std::fabs(area) < kMinimumContourArea)
            continue;
        if ((kind == kOutlineOuter && area < 0.0f) || (kind == kOutlineHole && area > 0.0f))
            std::reverse(contour.begin(), contour.end());
        area = std::fabs(area);
        points.resize(contour.size());
        for (size_t i = 0; i < contour.size(); ++i)
            points[i] = Vector2f(float(contour[i].x), float(contour[i].y));
        return true;
    }
}

// ---- Simplification

void SpriteOutlineBuilder::SimplifyTracedContour(OutlinePath& path, float pushOut)
{
    std::vector<OutlineVertex>& points = path.points;
    const int32_t n = int32_t(points.size());
    if (n >= 3)
    {
        // Breakpoints where a run of at most two neighbouring step directions ends.
        std::vector<int32_t> breakpoints{0};
        int32_t reference = -1;
        uint32_t used = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            const int32_t code =
                GetStepDirection(points[size_t(i)].position, points[size_t((i + 1) % n)].position);
            if (code < 0)
                continue;
            if (reference < 0)
            {
                // A new run takes its first step as the reference. Later steps may differ from it
                // by one code either way, as long as no third direction appears, which is how a
                // straight line looks on a pixel grid.
                reference = code;
                used = 1u << code;
                continue;
            }
            used |= 1u << code;
            const bool near =
                code == reference || code == ((reference + 1) & 7) || code == ((reference + 7) & 7);
            if (near && __builtin_popcount(used) < 3)
                continue;
            if (i != 0)
                breakpoints.push_back(i);
            reference = -1;
            used = 0;
        }

        std::vector<OutlineVertex> kept;
        struct Section
        {
            int32_t from, to;
        };
        std::vector<Section> stack;
        for (size_t b = 0; b < breakpoints.size(); ++b)
        {
            // The last section wraps round to the first breakpoint, hence the modulo in the steps
            // below.
            stack.push_back({breakpoints[b], breakpoints[(b + 1) % breakpoints.size()]});
            while (!stack.empty())
            {
                const Section section = stack.back();
                stack.pop_back();
                const int32_t from = section.from, to = section.to;
                if (to == (from + 1) % n || from == to)
                {
                    // Each finished section adds its end point only; its start was added by the
                    // section before it, or by the last one.
                    kept.push_back(points[size_t(to)]);
                    continue;
                }
                const Vector2f& p1 = points[size_t(from)].position;
                const Vector2f& p2 = points[size_t(to)].position;
                const float a = p1.y - p2.y, bb = p2.x - p1.x, c = -p1.x * a - p1.y * bb;
                float largest = -1.0f;
                int32_t split = from;
                for (int32_t k = from;; k = (k + 1) % n)
                {
                    const Vector2f& q = points[size_t(k)].position;
                    const float value = std::fabs(a * q.x + bb * q.y + c);
                    if (value > largest)
                    {
                        largest = value;
                        split = k;
                    }
                    if (k == to)
                        break;
                }
                // The value is the distance times the chord's length, so this allows half a pixel
                // along the chord's lesser axis. For the chord (0,0)-(4,1) the limit is 2: the
                // point (2,1) gives 2 and passes, (1,1) gives 3 and splits.
                if (largest <= std::max(std::fabs(a), std::fabs(bb)) * 0.5f)
                {
                    kept.push_back(points[size_t(to)]);
                    continue;
                }
                // (from, split) first, then (split, to).
                stack.push_back({split, to});
                stack.push_back({from, split});
            }
        }
        points.swap(kept);

        // All normals are computed before any point moves, since each depends on its neighbours'
        // positions.
        const int32_t count = int32_t(points.size());
        for (int32_t i = 0; i < count; ++i)
            ComputeVertexNormal(points, i);
        for (OutlineVertex& v : points)
            v.position = Vector2f(v.position.x + v.normal.x * pushOut, v.position.y + v.normal.y * pushOut);
    }
    ComputePathBounds(path);
    // DecimatePath starts again from this copy, so it can be run with another strength without
    // tracing anew.
    path.savedPoints = path.points;
}

void SpriteOutlineBuilder::ComputePathBounds(OutlinePath& path)
{
    if (path.points.empty())
    {
        path.minX = path.minY = path.maxX = path.maxY = 0.0f;
        return;
    }
    float minX = path.points[0].position.x, maxX = minX;
    float minY = path.points[0].position.y, maxY = minY;
    for (const OutlineVertex& v : path.points)
    {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    const float w = float(path.blockWidth), h = float(path.blockHeight);
    // The push can carry points past the block's edge; the clamped bounds are what outer paths are
    // later clipped to.
    path.minX = std::clamp(minX, 0.0f, w);
    path.maxX = std::clamp(maxX, 0.0f, w);
    path.minY = std::clamp(minY, 0.0f, h);
    path.maxY = std::clamp(maxY, 0.0f, h);
}

// ---- Decimation

void SpriteOutlineBuilder::DecimatePath(OutlinePath& path, float simplification)
{
    path.points = path.savedPoints;
    path.candidates.clear();
    const int32_t n = int32_t(path.points.size());
    // The share of points to aim for: 40 points at 0.75 give 10.
    int32_t target = int32_t((1.0f - std::clamp(simplification, 0.0f, 1.0f)) * float(n));
    if (n > 4)
    {
        target = std::max(target, kMinimumDecimationTarget);
        for (int32_t i = 0; i < n; ++i)
            path.candidates.push_back(i);
        bool removed = false;
        int32_t before = 0;
        do
        {
            // Candidate indices refer to the list as it is now, after the last erase, so they are
            // wrapped by this count.
            before = int32_t(path.points.size());
            std::vector<OutlineVertex>& points = path.points;
            for (int32_t i : path.candidates)
            {
                ComputeVertexNormal(points, WrapIndex(before, i));
                ComputeVertexConvexity(points, WrapIndex(before, i));
            }
            // A second loop, because the push cost reads the neighbours' normals, which the first
            // loop brings up to date.
            for (int32_t i : path.candidates)
            {
                const int32_t at = WrapIndex(before, i);
                if (points[size_t(at)].convexity == -1)
                    ComputePushRemovalCost(points, at);
                else
                    ComputeTriangleRemovalCost(points, at);
            }
            path.candidates.clear();
            removed = RemoveCheapestVertex(path);
        } while (removed && target < before);
    }
    if (path.kind == kOutlineOuter)
        ClipPathToBounds(path);
}

// Brings a pushed and decimated outer path back within its bounds, one side at a time. The path
// may come out empty, and later steps have to accept that.
void SpriteOutlineBuilder::ClipPathToBounds(OutlinePath& path)
{
    const double minX = path.minX, maxX = path.maxX, minY = path.minY, maxY = path.maxY;
    ClipStage(
        path.points, [&](const Vector2f& p) { return p.x >= minX; },
        [&](const Vector2f& a, const Vector2f& b) { return CrossingX(a, b, minX); });
    ClipStage(
        path.points, [&](const Vector2f& p) { return p.x <= maxX; },
        [&](const Vector2f& a, const Vector2f& b) { return CrossingX(a, b, maxX); });
    ClipStage(
        path.points, [&](const Vector2f& p) { return p.y >= minY; },
        [&](const Vector2f& a, const Vector2f& b) { return CrossingY(a, b, minY); });
    ClipStage(
        path.points, [&](const Vector2f& p) { return p.y <= maxY; },
        [&](const Vector2f& a, const Vector2f& b) { return CrossingY(a, b, maxY); });
}

// ---- The pipeline

void SpriteOutlineBuilder::GenerateOutlines(const ColorRGBA32* pixels, int32_t w, int32_t h, float s,
                                            uint8_t tolerance, bool holeDetection, uint32_t extrude,
                                            float pushOut)
{
    m_Paths.clear();
    BuildMasks(pixels, w, h, tolerance, extrude);
    float areaSum = 0.0f;
    std::vector<Vector2f> traced;
    int32_t kind = 0;
    float area = 0.0f;
    while (TraceNextContour(traced, kind, area))
    {
        // The hole has already been inverted in the working mask, so islands inside it are still
        // found even though it is skipped here.
        if (kind == kOutlineHole &&
            (!holeDetection || (s < 0.0f && area < kSmallHoleFraction * float(w) * float(h))))
            continue;
        areaSum += kind == kOutlineOuter ? area : -area;
        OutlinePath& path = m_Paths.emplace_back();
        path.blockWidth = w;
        path.blockHeight = h;
        path.kind = kind;
        path.area = area;
        path.points.resize(traced.size());
        for (size_t i = 0; i < traced.size(); ++i)
            path.points[i].position = traced[i];
        SimplifyTracedContour(path, pushOut);
    }
    if (s < 0.0f)
    {
        float sum = 0.0f;
        for (const OutlinePath& path : m_Paths)
            sum += path.kind == kOutlineHole ? 2.0f : float(path.points.size()) - 2.0f;
        // The point budget grows with the solid area and is set against an estimate of the
        // triangles. An area of 245760 allows 100; with a sum of 400 the strength is 0.75, and a
        // sum below the allowance gives 0.
        s = sum > 0.0f ? std::clamp(1.0f - ((kBudgetVertices / kBudgetArea) * areaSum) / sum, 0.0f, 1.0f)
                       : 0.0f;
    }
    for (OutlinePath& path : m_Paths)
        DecimatePath(path, s);
    for (OutlinePath& path : m_Paths)
        for (OutlineVertex& v : path.points)
            v.position = Vector2f(FloorHalf(v.position.x), FloorHalf(v.position.y));
}

// Fills the outlines with triangles and merges equal vertices. With no paths the outputs are left
// as they were; if the tessellation fails they come back empty.
void TessellateOutlines(const std::vector<OutlinePath>& paths, std::vector<Vector2f>& points,
                        std::vector<int32_t>& indices)
{
    if (paths.empty())
        return;
    points.clear();
    indices.clear();
    Tessellator tessellator;
    std::vector<OutlineVertex> contour;
    for (const OutlinePath& path : paths)
    {
        contour = path.points;
        RemoveCollinearPoints(contour);
        // The stride steps over the other members of OutlineVertex, so position has to hold x and
        // y side by side. The buffer is overwritten for the next path.
        if (!contour.empty())
            tessellator.AddContour(&contour[0].position.x, sizeof(OutlineVertex), contour.size());
    }
    if (!tessellator.Tessellate(Tessellator::kWindingNonZero, 3))
        return;
    const std::vector<Vector2f>& vertices = tessellator.GetVertices();
    // Cells twice the merge tolerance wide: a match lies in the point's cell or a neighbour.
    const double cell = 2.0 * kMergeTolerance;
    const auto key = [](int64_t cx, int64_t cy)
    { return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy); };
    std::unordered_map<uint64_t, std::vector<int32_t>> grid;
    for (int32_t element : tessellator.GetElements())
    {
        if (element < 0 || size_t(element) >= vertices.size())
            continue;
        const Vector2f& v = vertices[size_t(element)];
        const int64_t cx = int64_t(std::floor(double(v.x) / cell)),
                      cy = int64_t(std::floor(double(v.y) / cell));
        int32_t match = -1;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
            {
                const auto found = grid.find(key(cx + dx, cy + dy));
                if (found == grid.end())
                    continue;
                for (int32_t candidate : found->second)
                {
                    const Vector2f& p = points[size_t(candidate)];
                    // The lowest index wins, so the result doesn't depend on the order in which
                    // cells are visited. Cells whose keys collide do no harm, since the positions
                    // are compared here.
                    if (std::fabs(p.x - v.x) <= kMergeTolerance && std::fabs(p.y - v.y) <= kMergeTolerance &&
                        (match < 0 || candidate < match))
                        match = candidate;
                }
            }
        if (match < 0)
        {
            match = int32_t(points.size());
            points.push_back(v);
            grid[key(cx, cy)].push_back(match);
        }
        indices.push_back(match);
    }
    // Rounded only after merging: vertices that land on the same whole pixel here stay separate,
    // and the indices remain valid.
    for (Vector2f& p : points)
        p = Vector2f(FloorHalf(p.x), FloorHalf(p.y));
}

// Runs the whole pipeline for one sprite rectangle. Each output is optional, though vertices and
// indices must be given together. An early return leaves the outlines, mesh and rectangle as they
// were; ppu must not be 0 when a mesh is asked for.
void GenerateSpriteMesh(Texture2D* texture, float ppu, const Rectf& rect, const Vector2f& offset,
                        float detail, uint8_t alphaTolerance, bool holeDetection, int extrude,
                        std::vector<std::vector<Vector2f>>* outlines, dynamic_array<SpriteVertex>* vertices,
                        dynamic_array<uint16_t>* indices, Rectf* rectangle, Vector4f* uvTransform)
{
    if (texture == nullptr)
        return;
    const int textureWidth = texture->GetDataWidth();
    const int textureHeight = texture->GetDataHeight();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (GetSpritePixelBlock(textureWidth, textureHeight, rect, x0, y0, x1, y1))
        return;
    const int w = x1 - x0, h = y1 - y0;
    // A block of no pixels has no outline (and no row to copy).
    if (w <= 0 || h <= 0)
        return;
    // The pivot in block pixels, with offset counted from the block's centre. For a rectangle 32
    // wide at x = 64 with no offset, px is 16. At 100 pixels per unit, block x 32 becomes 0.16
    // units, and the transform takes it back to 0.16 * 100 + 80 = 96.
    const float px = offset.x + float(w) / 2.0f - (rect.x - float(x0));
    const float py = offset.y + float(h) / 2.0f - (rect.y - float(y0));
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(ppu, rect.x + px, ppu, rect.y + py);

    std::vector<ColorRGBA32> block;
    {
        // The whole texture is read and the block's rows are copied out; the inner scope frees the
        // full image before the outlines are built.
        std::vector<ColorRGBA32> image(size_t(textureWidth) * size_t(textureHeight));
        if (!texture->GetPixels32(0, image.data(), textureWidth * textureHeight))
        {
            ReportLogMessage(
                "Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                "make the texture readable?",
                0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            return;
        }
        block.resize(size_t(w) * size_t(h));
        for (int r = 0; r < h; ++r)
            std::memcpy(&block[size_t(r) * size_t(w)],
                        &image[size_t(y0 + r) * size_t(textureWidth) + size_t(x0)],
                        size_t(w) * sizeof(ColorRGBA32));
    }

    // Detail is the inverse of simplification: 0.3 gives 0.7, and 1 or more gives 0. A negative
    // detail passes through and selects the automatic strength.
    const float s = detail < 0.0f ? detail : 1.0f - std::min(detail, 1.0f);
    // At least one pixel of growth, also for an extrude of 0 or -1, and at most 32.
    const uint32_t grow = std::clamp<uint32_t>(extrude < 1 ? 1u : uint32_t(extrude), 1u, kMaxExtrude);
    SpriteOutlineBuilder builder;
    builder.GenerateOutlines(block.data(), w, h, s, alphaTolerance, holeDetection, grow, 1.0f);
    const std::vector<OutlinePath>& paths = builder.GetPaths();

    if (outlines != nullptr)
    {
        outlines->resize(paths.size());
        std::vector<OutlineVertex> points;
        for (size_t i = 0; i < paths.size(); ++i)
        {
            // Works on a copy, since the mesh below needs the builder's paths. The outline points
            // are in pixels from the pivot, not divided by ppu.
            points = paths[i].points;
            RemoveCollinearPoints(points);
            std::vector<Vector2f>& out = (*outlines)[i];
            out.resize(points.size());
            for (size_t k = 0; k < points.size(); ++k)
                out[k] = Vector2f(points[k].position.x - px, points[k].position.y - py);
        }
    }

    if (vertices != nullptr && indices != nullptr)
    {
        std::vector<Vector2f> points;
        std::vector<int32_t> triangles;
        TessellateOutlines(paths, points, triangles);
        // Indices are 16-bit: a mesh past that keeps what it had rather than wrap them.
        if (!triangles.empty() && points.size() <= size_t(Sprite::kMaxVertices))
        {
            vertices->clear();
            indices->clear();
            indices->resize_uninitialized(triangles.size());
            // Reading the list backwards flips the winding of each triangle: 0,1,2, 0,2,3 becomes
            // 3,2,0, 2,1,0.
            for (size_t i = 0; i < triangles.size(); ++i)
                (*indices)[i] = uint16_t(triangles[triangles.size() - 1 - i]);
            vertices->resize_uninitialized(points.size());
            // The UVs are only zeroed here; they are computed from the positions later.
            for (size_t i = 0; i < points.size(); ++i)
                (*vertices)[i] = SpriteVertex{
                    Vector3f((points[i].x - px) / ppu, (points[i].y - py) / ppu, 0.0f), Vector2f(0.0f, 0.0f)};
        }
    }

    if (rectangle != nullptr)
    {
        if (paths.empty())
            *rectangle = Rectf(0.0f, 0.0f, float(w), float(h));
        else
        {
            // The union of the bounds taken before decimation, in pixels from the block's corner.
            // With no paths the whole block is given.
            float minX = paths[0].minX, minY = paths[0].minY, maxX = paths[0].maxX, maxY = paths[0].maxY;
            for (const OutlinePath& path : paths)
            {
                minX = std::min(minX, path.minX);
                minY = std::min(minY, path.minY);
                maxX = std::max(maxX, path.maxX);
                maxY = std::max(maxY, path.maxY);
            }
            *rectangle = Rectf(minX, minY, maxX - minX, maxY - minY);
        }
    }
}
