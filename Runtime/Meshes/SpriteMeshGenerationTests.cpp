// Tight sprite meshes traced from alpha: the corners of an opaque block and its two triangles,
// holes kept or dropped by size, detail and hole detection, islands, the texture's refusals, the
// decimation budget and its promise never to shrink the covered area nor cross a path, and the
// sprite's own calls (Initialize with the tight shape, GenerateOutline).
#include "Runtime/Meshes/SpriteMeshGeneration.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace
{
// The comma expression queues both class lists during static initialization, before main and so
// before SetUp initializes the object model. The value is always true; SetUp asserts it to tie the
// fixture to this registration.
const bool s_OutlineClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterMeshClasses), true);

using Opaque = std::function<bool(int x, int y)>;

// Row-major pixels with row 0 as the bottom row, matching the block coordinates of the pipeline.
// Alpha is either 255 or 0, so a tolerance of 0 splits opaque from clear exactly as the predicate
// does.
std::vector<ColorRGBA32> Block(int w, int h, const Opaque& opaque)
{
    std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * size_t(w) + size_t(x)] = ColorRGBA32(255, 255, 255, opaque(x, y) ? 255 : 0);
    return pixels;
}

// Tests pixel centres, hence the half-pixel shift, and counts the rim as inside. For Disc(32, 32,
// 24) in row 32, column 8 gives 23.5² + 0.5² = 552.5, within 576, while column 7 gives 600.5 and
// is clear; the row is opaque from 8 to 55.
Opaque Disc(float cx, float cy, float r)
{
    return [=](int x, int y)
    {
        const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
        return dx * dx + dy * dy <= r * r;
    };
}

// An opaque square anchored at the origin with a clear square cut out. Ranges are half-open:
// SquareHole(40, 15, 15, 10) clears columns and rows 15 to 24.
Opaque SquareHole(int size, int holeX, int holeY, int hole)
{
    return [=](int x, int y)
    { return x < size && y < size && !(x >= holeX && x < holeX + hole && y >= holeY && y < holeY + hole); };
}

// Shoelace sum over the closed path, the modulo supplying the edge from the last point back to the
// first. With y up the result is positive for counter-clockwise and negative for clockwise, so the
// tests read both size and winding from it. An empty path gives 0.
double SignedArea(const std::vector<OutlineVertex>& points)
{
    double sum = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Vector2f& a = points[i].position;
        const Vector2f& b = points[(i + 1) % points.size()].position;
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return sum * 0.5;
}

// True when the ends of each segment lie strictly on opposite sides of the other. Touching ends
// and collinear overlaps yield a side of 0, so the product is not negative and they don't count as
// crossings.
bool ProperlyCross(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d)
{
    const auto side = [](const Vector2f& p, const Vector2f& q, const Vector2f& r)
    {
        const double v =
            (double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x);
        // The small dead band makes near-zero areas count as on the line, so rounding noise can't
        // turn a touch into a crossing.
        return v > 1e-9 ? 1 : (v < -1e-9 ? -1 : 0);
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

// Compares each edge with the later edges that aren't its neighbours; j starts at i + 2 because
// consecutive edges share a point. The cost is quadratic, which is fine for outlines of this size.
bool SelfCrosses(const std::vector<OutlineVertex>& points)
{
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j)
        {
            // The last edge ends at point 0, where edge 0 starts, so this pair is adjacent too
            // although the indices are far apart.
            if (i == 0 && j == n - 1)
                continue;
            if (ProperlyCross(points[i].position, points[(i + 1) % n].position, points[j].position,
                              points[(j + 1) % n].position))
                return true;
        }
    return false;
}

// Whether the point lies in a triangle of the list (edges included).
bool Covered(const std::vector<Vector2f>& points, const std::vector<int32_t>& indices, const Vector2f& p)
{
    // Writing the bound as t + 2 < size keeps an empty index list from wrapping the unsigned
    // count.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const Vector2f& a = points[size_t(indices[t])];
        const Vector2f& b = points[size_t(indices[t + 1])];
        const Vector2f& c = points[size_t(indices[t + 2])];
        const float d1 = TwiceTriangleArea(a, b, p), d2 = TwiceTriangleArea(b, c, p),
                    d3 = TwiceTriangleArea(c, a, p);
        // The three areas share a sign, or are zero, when the point is inside or on an edge. Only
        // a mix of signs means outside, so the test works for triangles of either winding.
        const bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
        if (!(negative && positive))
            return true;
    }
    return false;
}

// Compares exactly, with no tolerance, so it suits rectangles that are expected to hold whole
// numbers or to be left unwritten.
bool SameRect(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Keeps the builder beside the mesh made from it, so a test can check the paths and the triangles
// of the same run.
struct Traced
{
    SpriteOutlineBuilder builder;
    std::vector<Vector2f> points;
    std::vector<int32_t> indices;
};

// Runs tracing and tessellation with alpha tolerance 0 and a one-pixel push. The paths must exist
// before they are tessellated, and a mask that yields no path leaves points and indices as they
// were, so callers pass a fresh Traced.
void Trace(Traced& out, int w, int h, const Opaque& opaque, float s, bool holes = true, uint32_t extrude = 1)
{
    const std::vector<ColorRGBA32> pixels = Block(w, h, opaque);
    out.builder.GenerateOutlines(pixels.data(), w, h, s, 0, holes, extrude, 1.0f);
    TessellateOutlines(out.builder.GetPaths(), out.points, out.indices);
}

// Drives the stages one at a time, in the order mask, trace, simplify, decimate, to check what
// each hands to the next.
TEST(SpriteMeshGeneration, OpaqueBlockKeepsItsFourCornersPushedOutThenClippedIntoTwoTriangles)
{
    const std::vector<ColorRGBA32> pixels = Block(64, 64, [](int, int) { return true; });
    SpriteOutlineBuilder builder;
    // The extrude of 1 has nowhere to grow in a fully opaque block, so the mask still covers
    // exactly 64 x 64 pixels.
    builder.BuildMasks(pixels.data(), 64, 64, 0, 1);
    std::vector<Vector2f> traced;
    int32_t kind = 0;
    float area = 0.0f;
    ASSERT_TRUE(builder.TraceNextContour(traced, kind, area));
    EXPECT_EQ(kind, kOutlineOuter);
    EXPECT_FLOAT_EQ(area, 64.0f * 64.0f);
    // The contour visits the corners of the 65 x 65 corner grid one pixel apart, which gives 4 *
    // 64 points.
    EXPECT_EQ(traced.size(), 256u);
    std::vector<Vector2f> more;
    // Tracing removed the region from the working mask, so the second call finds it empty.
    EXPECT_FALSE(builder.TraceNextContour(more, kind, area)) << "one contour only";

    OutlinePath path;
    // TraceNextContour returns bare points, so the path is assembled by hand, with the block size
    // set before simplification computes the bounds.
    path.blockWidth = path.blockHeight = 64;
    for (const Vector2f& p : traced)
        path.points.push_back(OutlineVertex{p});
    SpriteOutlineBuilder::SimplifyTracedContour(path, 1.0f);
    ASSERT_EQ(path.points.size(), 4u);
    // A push of one pixel along a corner's diagonal normal moves each axis by sqrt(0.5), about
    // 0.7071. The corners land at -0.7071 and 64.7071, both 32.7071 from the centre.
    const float d = std::sqrt(0.5f);
    std::set<std::pair<float, float>> corners;
    for (const OutlineVertex& v : path.points)
    {
        EXPECT_NEAR(std::fabs(v.position.x - 32.0f), 32.0f + d, 1e-5f);
        EXPECT_NEAR(std::fabs(v.position.y - 32.0f), 32.0f + d, 1e-5f);
        // Reduces a point to its quadrant. The set drops repeats, so a size of 4 proves that there
        // is one point per corner.
        corners.insert({v.position.x > 32 ? 1.f : 0.f, v.position.y > 32 ? 1.f : 0.f});
    }
    EXPECT_EQ(corners.size(), 4u);
    // The points themselves lie outside the block at this stage, but the bounds stay within it;
    // these are the limits that clipping uses next.
    EXPECT_EQ(path.minX, 0.0f);
    EXPECT_EQ(path.maxY, 64.0f);
    SpriteOutlineBuilder::DecimatePath(path, 1.0f);
    ASSERT_EQ(path.points.size(), 4u) << "four points are never decimated";
    for (const OutlineVertex& v : path.points)
    {
        // Exact comparison works because clipping puts the pushed corners, such as 64.7071, right
        // on the bounds of 0 and 64.
        EXPECT_TRUE(v.position.x == 0.0f || v.position.x == 64.0f) << v.position.x;
        EXPECT_TRUE(v.position.y == 0.0f || v.position.y == 64.0f) << v.position.y;
    }
}

TEST(SpriteMeshGeneration, HolesAreKeptOrDroppedBySizeDetailAndDetection)
{
    struct Case
    {
        const char* name;
        int hole;
        float s;
        bool detection;
        size_t paths;
    };
    // Extrusion by 1 narrows each gap by two pixels, and the hole contour then runs through the
    // clear corners inside it. A 10 x 10 hole becomes 8 x 8 pixels with 7 x 7 clear corners,
    // spanning 6 x 6 = 36. A 4 x 4 hole becomes 2 x 2 with a single clear corner, which encloses
    // nothing.
    const Case cases[] = {
        {"10x10, automatic detail: below a quarter of the block", 10, -1.0f, true, 1},
        {"10x10, detail 0.5, detection on", 10, 0.5f, true, 2},
        {"10x10, detail 0.5, detection off", 10, 0.5f, false, 1},
        {"4x4 shrinks to one clear corner", 4, 0.5f, true, 1},
        {"2x2 is filled by the dilation", 2, 0.5f, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Traced t;
        // Centres the hole on (20, 20): a hole of 10 starts at 15, one of 4 at 18 and one of 2 at
        // 19. The coverage checks below rely on that centre.
        const int at = 20 - c.hole / 2;
        Trace(t, 40, 40, SquareHole(40, at, at, c.hole), c.s, c.detection);
        ASSERT_EQ(t.builder.GetPaths().size(), c.paths);
        EXPECT_EQ(t.builder.GetPaths()[0].kind, kOutlineOuter);
        if (c.paths == 2)
        {
            // The outer contour comes first in the list, so the hole is at index 1.
            const OutlinePath& hole = t.builder.GetPaths()[1];
            EXPECT_EQ(hole.kind, kOutlineHole);
            EXPECT_FLOAT_EQ(hole.area, 36.0f) << "the 8 x 8 gap left by the dilation, through its corners";
            // The saved points are the simplified contour before decimation, so this checks the
            // winding that the non-zero rule depends on, independent of the detail in the case.
            EXPECT_LT(SignedArea(hole.savedPoints), 0.0) << "holes run clockwise";
            // The hole's middle stays uncovered, the ring around it is covered.
            EXPECT_FALSE(Covered(t.points, t.indices, Vector2f(20.0f, 20.0f)));
            // This point is 1.5 pixels left of the first clear column, 15, and so well inside the
            // opaque ring.
            EXPECT_TRUE(Covered(t.points, t.indices, Vector2f(13.5f, 20.0f)));
        }
        else
            EXPECT_TRUE(Covered(t.points, t.indices, Vector2f(20.0f, 20.0f)));
        EXPECT_GT(SignedArea(t.builder.GetPaths()[0].savedPoints), 0.0)
            << "outer contours run counter-clockwise";
    }
}

TEST(SpriteMeshGeneration, IslandsGiveOnePathEachAndDisjointTriangles)
{
    {
        SpriteOutlineBuilder builder;
        const std::vector<ColorRGBA32> pixels = Block(9, 9, [](int x, int y) { return x == 4 && y == 4; });
        builder.BuildMasks(pixels.data(), 9, 9, 0, 1);
        std::vector<Vector2f> traced;
        int32_t kind = 0;
        float area = 0.0f;
        ASSERT_TRUE(builder.TraceNextContour(traced, kind, area));
        // The walk through the cross's corners cuts its four inner corners diagonally.
        EXPECT_FLOAT_EQ(area, 7.0f) << "the pixel grown into a five-pixel cross";
        // These are the outer tips of the cross, two on each of its four arms. Joining them
        // diagonally adds four half-pixel triangles to the five pixels, 5 + 4 * 0.5 = 7.
        EXPECT_EQ(traced.size(), 8u);
        EXPECT_FALSE(builder.TraceNextContour(traced, kind, area));
    }
    // The islands fill columns 4 to 19 and 40 to 59. Growing and pushing by a pixel each leaves x
    // = 30 well inside the gap, so it can serve as the dividing line.
    Traced t;
    Trace(
        t, 64, 32,
        [](int x, int y)
        { return (x >= 4 && x < 20 && y >= 4 && y < 28) || (x >= 40 && x < 60 && y >= 8 && y < 20); },
        0.5f);
    ASSERT_EQ(t.builder.GetPaths().size(), 2u);
    for (const OutlinePath& path : t.builder.GetPaths())
        EXPECT_EQ(path.kind, kOutlineOuter);
    // Every triangle lies wholly left or wholly right of the gap between the islands.
    for (size_t i = 0; i + 2 < t.indices.size(); i += 3)
    {
        const float a = t.points[size_t(t.indices[i])].x, b = t.points[size_t(t.indices[i + 1])].x,
                    c = t.points[size_t(t.indices[i + 2])].x;
        EXPECT_TRUE((a <= 30 && b <= 30 && c <= 30) || (a >= 30 && b >= 30 && c >= 30)) << i;
    }
    // Both islands span the height y = 14, so triangles bridging them would be likely to cover
    // this point.
    EXPECT_FALSE(Covered(t.points, t.indices, Vector2f(30.0f, 14.0f)));
}

// Traced shapes the decimation runs over.
struct Shape
{
    const char* name;
    int w, h;
    Opaque opaque;
};
// Order matters: the detail test takes the star by its index, 3. The set mixes convex and concave
// outlines, a hole, thin teeth and ragged edges, which give the removal step different ways to
// fail.
std::vector<Shape> TracedShapes()
{
    return {
        {"disc", 96, 96, Disc(48, 48, 40)},
        {"ring", 96, 96, [](int x, int y) { return Disc(48, 48, 44)(x, y) && !Disc(48, 48, 30)(x, y); }},
        {"L", 80, 80, [](int x, int y) { return (x < 20 && y < 76) || (y < 20 && x < 76); }},
        {"star", 128, 128,
         [](int x, int y)
         {
             const float dx = float(x) - 64.0f, dy = float(y) - 64.0f;
             const float r = std::sqrt(dx * dx + dy * dy), angle = std::atan2(dy, dx);
             // The radius swings between 2 and 58 over five lobes, so the star stays connected at
             // its centre and clear of the block's border at 64.
             return r < 30.0f + 28.0f * std::cos(5.0f * angle);
         }},
        {"comb", 100, 60, [](int x, int y) { return y < 12 || (y < 56 && x % 14 < 6); }},
        {"noise blob", 64, 64,
         [](int x, int y)
         { return Disc(32, 32, 26)(x, y) && ((x * 7 + y * 13) % 11 != 0 || (x + y) % 3 != 0); }},
    };
}

TEST(SpriteMeshGeneration, DecimationNeverShrinksTheCoveredAreaNorCrossesAPath)
{
    for (const Shape& shape : TracedShapes())
        for (float s : {0.0f, 0.5f, 0.9f, 1.0f})
        {
            SCOPED_TRACE(std::string(shape.name) + " s " + std::to_string(s));
            const std::vector<ColorRGBA32> pixels = Block(shape.w, shape.h, shape.opaque);
            SpriteOutlineBuilder builder;
            // This run supplies the traced contours. Its own simplification of 0 doesn't carry
            // over, since DecimatePath restarts from the saved points.
            builder.GenerateOutlines(pixels.data(), shape.w, shape.h, 0.0f, 0, true, 1, 1.0f);
            for (const OutlinePath& traced : builder.GetPaths())
            {
                // Decimation rewrites the path in place, so it works on a copy and leaves the
                // builder's path usable as the baseline.
                OutlinePath path = traced;
                SpriteOutlineBuilder::DecimatePath(path, s);
                const double before = SignedArea(path.savedPoints), after = SignedArea(path.points);
                if (path.kind == kOutlineOuter)
                {
                    // Clipping to the bounds may trim what the push-out moved past the block.
                    OutlinePath clipped = traced;
                    // GenerateOutlines has already decimated and clipped the points, so the full
                    // contour is put back first. Clipping it without any removals gives the area
                    // that the decimated path must at least match.
                    clipped.points = clipped.savedPoints;
                    SpriteOutlineBuilder::ClipPathToBounds(clipped);
                    EXPECT_GE(after, SignedArea(clipped.points) - 1e-3);
                }
                else
                    EXPECT_LE(-after, -before + 1e-3) << "a hole only shrinks";
                // Checked on unrounded positions, straight after decimation; the rounding to whole
                // pixels belongs to the tessellation step.
                EXPECT_FALSE(SelfCrosses(path.points));
            }
            // The whole pipeline's mesh covers every opaque pixel.
            Traced t;
            // Repeats the shape through tessellation as well, so rounding and triangulation are
            // covered along with decimation. Sampling pixel centres avoids ambiguity on shared
            // edges.
            Trace(t, shape.w, shape.h, shape.opaque, s);
            for (int y = 0; y < shape.h; ++y)
                for (int x = 0; x < shape.w; ++x)
                    if (shape.opaque(x, y) &&
                        !Covered(t.points, t.indices, Vector2f(float(x) + 0.5f, float(y) + 0.5f)))
                        ADD_FAILURE() << "pixel " << x << "," << y << " uncovered";
        }
}

TEST(SpriteMeshGeneration, DecimationTargetsFollowTheDetail)
{
    // A 20-point zigzag at s = 0 (detail 1): the single pass still removes one vertex.
    OutlinePath path;
    path.blockWidth = path.blockHeight = 64;
    // The lower zigzag runs left to right and the upper one, 36 higher, right to left. Together
    // they form a counter-clockwise path of 20 points, as an outer contour must be.
    for (int i = 0; i < 10; ++i)
        path.savedPoints.push_back(OutlineVertex{Vector2f(float(i) * 6.0f, i % 2 ? 4.0f : 0.0f)});
    for (int i = 9; i >= 0; --i)
        path.savedPoints.push_back(OutlineVertex{Vector2f(float(i) * 6.0f, i % 2 ? 40.0f : 36.0f)});
    ASSERT_GT(SignedArea(path.savedPoints), 0.0);
    // The path was never traced, so its points and bounds are filled in by hand; the bounds are
    // needed because an outer path is clipped after the removals.
    path.points = path.savedPoints;
    SpriteOutlineBuilder::ComputePathBounds(path);
    SpriteOutlineBuilder::DecimatePath(path, 0.0f);
    EXPECT_EQ(path.points.size(), 19u);
    // The same path is reused on purpose: the call restores the 20 saved points first, so the
    // target is 20 * 0.5 = 10, not half of the 19 left by the previous call.
    SpriteOutlineBuilder::DecimatePath(path, 0.5f);
    EXPECT_EQ(path.points.size(), 9u) << "one below the target of 10";
    SpriteOutlineBuilder::DecimatePath(path, 1.0f);
    EXPECT_GE(path.points.size(), 4u) << "the target never goes below 5";

    // Automatic detail: the budget of 1000 vertices per 2457600 square pixels over the counts.
    const Shape shape = TracedShapes()[3];
    const std::vector<ColorRGBA32> pixels = Block(shape.w, shape.h, shape.opaque);
    SpriteOutlineBuilder automatic;
    automatic.GenerateOutlines(pixels.data(), shape.w, shape.h, -1.0f, 0, true, 1, 1.0f);
    // Rebuilds the automatic setting from the traced paths. Holes subtract their area and add 2 to
    // the count, while an outer path adds its points minus 2.
    double areaSum = 0.0, count = 0.0;
    for (const OutlinePath& p : automatic.GetPaths())
    {
        areaSum += p.kind == kOutlineOuter ? p.area : -p.area;
        count += p.kind == kOutlineHole ? 2.0 : double(p.savedPoints.size()) - 2.0;
    }
    // For example, an area of 4915.2 has a budget of 4915.2 * 1000 / 2457600 = 2, and over a count
    // of 40 that gives s = 1 - 2 / 40 = 0.95. The clamp keeps s in range when the budget exceeds
    // the count.
    const float s = std::clamp(float(1.0 - (1000.0 / 2457600.0) * areaSum / count), 0.0f, 1.0f);
    EXPECT_GT(s, 0.9f);
    SpriteOutlineBuilder given;
    // Passing the derived value explicitly must reproduce the automatic run vertex by vertex.
    // Positions are compared exactly because both runs do the same arithmetic on the same pixels.
    given.GenerateOutlines(pixels.data(), shape.w, shape.h, s, 0, true, 1, 1.0f);
    ASSERT_EQ(given.GetPaths().size(), automatic.GetPaths().size());
    for (size_t i = 0; i < given.GetPaths().size(); ++i)
    {
        ASSERT_EQ(given.GetPaths()[i].points.size(), automatic.GetPaths()[i].points.size());
        for (size_t k = 0; k < given.GetPaths()[i].points.size(); ++k)
            EXPECT_EQ(given.GetPaths()[i].points[k].position, automatic.GetPaths()[i].points[k].position);
    }
}

TEST(SpriteMeshGeneration, UtilitiesWrapCompareAndDropCollinearPoints)
{
    // Past the end, 7 % 5 = 2. Below zero, -1 gives 5 - 0 - 1 = 4, and -6 gives 5 - (5 % 5) - 1 =
    // 4, so a full extra turn backwards lands on the same slot.
    EXPECT_EQ(WrapIndex(5, 7), 2);
    EXPECT_EQ(WrapIndex(5, -1), 4);
    EXPECT_EQ(WrapIndex(5, -6), 4);
    EXPECT_EQ(WrapIndex(5, 3), 3);
    EXPECT_TRUE(AlmostEqualUlps(1.0f, std::nextafter(1.0f, 2.0f), 10));
    // Near 1 a float step is about 1.2e-7, so a difference of 0.001 is thousands of steps, far
    // past the limit of 10.
    EXPECT_FALSE(AlmostEqualUlps(1.0f, 1.001f, 10));
    EXPECT_TRUE(AlmostEqualUlps(0.0f, -0.0f, 10));
    EXPECT_FALSE(AlmostEqualUlps(1e-40f, -1e-40f, 10)) << "different signs compare exactly";
    EXPECT_EQ(TwiceTriangleArea(Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 3)), 6.0f);

    // The square's corners plus the midpoints (5, 0) and (10, 5). One midpoint is placed first so
    // that its neighbours are the last point and the second, which exercises the wrap; once it is
    // gone the list starts at (10, 0).
    std::vector<OutlineVertex> points;
    for (const Vector2f& p : {Vector2f(5, 0), Vector2f(10, 0), Vector2f(10, 5), Vector2f(10, 10),
                              Vector2f(0, 10), Vector2f(0, 0)})
        points.push_back(OutlineVertex{p});
    RemoveCollinearPoints(points);
    ASSERT_EQ(points.size(), 4u) << "the midpoints of two sides, the first tested last";
    EXPECT_EQ(points[0].position, Vector2f(10, 0));
}

// Adds real textures and sprites to the device fixture, for the calls that read a Texture2D
// instead of a raw pixel block.
class SpriteMeshTextureTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_OutlineClassesAdded);
        TextureDeviceTest::SetUp();
        EnsureObjectModelInitialized();
    }
    void TearDown() override
    {
        // Sprites come straight from Object::Produce and are recorded in m_Sprites, so they are
        // destroyed here, before the base fixture is torn down.
        for (Object* object : m_Sprites)
            DestroyObjectChecked(object, false);
        TextureDeviceTest::TearDown();
    }
    Texture2D* MakeTexture(int w, int h, const Opaque& opaque)
    {
        Texture2D* texture = Make<Texture2D>("alpha");
        // EXPECT rather than ASSERT, because the fatal form returns without a value and can't be
        // used in a function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1, 0));
        const std::vector<ColorRGBA32> pixels = Block(w, h, opaque);
        texture->SetAllPixels32(0, pixels.data(), w * h);
        return texture;
    }
    // Creates a sprite with a centred pivot and 100 pixels per unit; meshShape 1 asks for the
    // tight mesh and 0 for the quad. Reset comes before Initialize and AwakeFromLoad last, so the
    // tests see a sprite that is ready for use.
    Sprite* MakeSprite(Texture2D* texture, const Rectf& rect, int meshShape)
    {
        Sprite* sprite = static_cast<Sprite*>(
            Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        sprite->Reset();
        m_Sprites.push_back(sprite);
        sprite->Initialize(texture, rect, Vector2f(0.5f, 0.5f), 100.0f, 0, meshShape, Vector4f(0, 0, 0, 0),
                           -1.0f);
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        return sprite;
    }
    std::vector<Object*> m_Sprites;
};

TEST_F(SpriteMeshTextureTest, OpaqueBlockGivesTwoTrianglesOnWholePixelsAndItsRectangle)
{
    Texture2D* texture = MakeTexture(64, 64, [](int, int) { return true; });
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // Starts from values that the call can't produce for this block, so the comparison below
    // proves that the rectangle was written.
    Rectf rectangle(9, 9, 9, 9);
    Vector4f uv(0, 0, 0, 0);
    std::vector<std::vector<Vector2f>> outlines;
    GenerateSpriteMesh(texture, 100.0f, Rectf(0, 0, 64, 64), Vector2f(0, 0), -1.0f, 0, true, 0, &outlines,
                       &vertices, &indices, &rectangle, &uv);
    EXPECT_TRUE(SameRect(rectangle, Rectf(0, 0, 64, 64)));
    // The transform holds the scale and the pivot position in pixels for each axis: 100 pixels per
    // unit, and half of 64 plus a zero offset.
    EXPECT_EQ(uv, Vector4f(100.0f, 32.0f, 100.0f, 32.0f));
    ASSERT_EQ(vertices.size(), 4u);
    ASSERT_EQ(indices.size(), 6u);
    double area = 0.0;
    for (size_t t = 0; t < 6; t += 3)
    {
        const Vector3f& a = vertices[indices[t]].pos;
        const Vector3f& b = vertices[indices[t + 1]].pos;
        const Vector3f& c = vertices[indices[t + 2]].pos;
        const float twice = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        EXPECT_LT(twice, 0.0f) << "clockwise, as the quad winds";
        area += std::fabs(twice) * 0.5;
    }
    EXPECT_NEAR(area, 0.64 * 0.64, 1e-6);
    for (const SpriteVertex& v : vertices)
    {
        // Undoes the conversion to local units: -0.32 * 100 + 32 = 0 and 0.32 * 100 + 32 = 64. The
        // tolerance absorbs the float error of the round trip.
        const float px = v.pos.x * 100.0f + 32.0f, py = v.pos.y * 100.0f + 32.0f;
        EXPECT_NEAR(px, std::round(px), 1e-4f);
        EXPECT_NEAR(py, std::round(py), 1e-4f);
        EXPECT_TRUE(std::round(px) == 0.0f || std::round(px) == 64.0f);
    }
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0].size(), 4u);
    // Unlike the vertices, the outlines aren't divided by pixels per unit, so the corners are at
    // ±32 rather than ±0.32.
    for (const Vector2f& p : outlines[0])
        EXPECT_EQ(std::fabs(p.x), 32.0f) << "pixels around the pivot";
}

TEST_F(SpriteMeshTextureTest, DetailAboveOneActsAsOne)
{
    Texture2D* texture = MakeTexture(64, 64, Disc(32, 32, 27));
    // Flattens positions and then indices into one list, so a single comparison covers both. A
    // simple outline of n vertices gives 2n floats and 3(n - 2) indices, so a larger list means
    // more vertices.
    const auto mesh = [&](float detail) {
        dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        GenerateSpriteMesh(texture, 1.0f, Rectf(0, 0, 64, 64), Vector2f(0, 0), detail, 0, true, 1, nullptr,
                           &vertices, &indices, nullptr, nullptr);
        std::vector<float> flat;
        for (const SpriteVertex& v : vertices)
            flat.insert(flat.end(), {v.pos.x, v.pos.y});
        flat.insert(flat.end(), indices.begin(), indices.end());
        return flat;
    };
    // Detail runs opposite to the builder's simplification: detail 1 is s = 0, the fullest
    // outline.
    const std::vector<float> one = mesh(1.0f);
    EXPECT_EQ(mesh(2.0f), one);
    EXPECT_GT(one.size(), mesh(0.5f).size()) << "lower detail, fewer vertices";
    EXPECT_GT(mesh(0.5f).size(), mesh(-1.0f).size()) << "the automatic budget is small here";
}

TEST_F(SpriteMeshTextureTest, TextureRefusalsLeaveTheOutputsAsTheyWere)
{
    Texture2D* texture = MakeTexture(48, 48, [](int x, int) { return x < 24; });
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // A marker vertex: a refused call must leave the count at 1.
    vertices.push_back(SpriteVertex{Vector3f(7, 7, 7), Vector2f(0, 0)});
    const Rectf untouched(1, 2, 3, 4);
    Rectf rectangle = untouched;
    Vector4f uv(0, 0, 0, 0);
    const auto run = [&](Texture2D* t, const Rectf& rect)
    {
        GenerateSpriteMesh(t, 1.0f, rect, Vector2f(0, 0), -1.0f, 0, true, 1, nullptr, &vertices, &indices,
                           &rectangle, &uv);
    };
    // Past the texture by 1.5 pixels: silent, nothing written.
    {
        LogCapture log;
        run(texture, Rectf(0, 0, 49.5f, 48));
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_TRUE(SameRect(rectangle, untouched));
        EXPECT_EQ(uv, Vector4f(0, 0, 0, 0));
        EXPECT_EQ(vertices.size(), 1u);
    }
    // By one pixel: clamped to the texture.
    run(texture, Rectf(0, 0, 49, 48));
    EXPECT_EQ(rectangle.x, 0.0f);
    EXPECT_EQ(rectangle.height, 48.0f);
    // The 24 opaque columns grow to 25, and the push moves the right corners a further 0.7071 to
    // about 25.71. The left side is held at the block's edge, 0.
    EXPECT_GT(rectangle.width, 25.0f) << "the opaque half, grown and pushed out";
    EXPECT_LT(rectangle.width, 27.0f);
    EXPECT_GT(indices.size(), 0u);

    // Fully transparent: no path, no mesh change, the whole block as the rectangle.
    Texture2D* clear = MakeTexture(40, 36, [](int, int) { return false; });
    // The successful run above replaced the marker, so the count is taken again before the calls
    // that must not touch the mesh.
    const size_t before = vertices.size();
    run(clear, Rectf(0, 0, 40, 36));
    EXPECT_TRUE(SameRect(rectangle, Rectf(0, 0, 40, 36)));
    EXPECT_EQ(vertices.size(), before);

    // Without CPU pixels: the error, and only the uv transform written.
    texture->SetIsReadable(false);
    // Apply is what drops the CPU copy once the texture is marked unreadable; the assertion below
    // confirms it, since otherwise the error path wouldn't be reached.
    texture->Apply(false, false);
    ASSERT_EQ(texture->GetTextureData(), nullptr);
    rectangle = untouched;
    uv = Vector4f(0, 0, 0, 0);
    LogCapture log;
    // Keeps the expected error out of the test output; the captured text is discarded because the
    // message is checked through the log.
    testing::internal::CaptureStdout();
    run(texture, Rectf(0, 0, 48, 48));
    testing::internal::GetCapturedStdout();
    // Fatal on purpose, as the next check indexes the first entry.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Sprite outline generation failed - could not read texture pixel data. Did you "
              "forget to make the texture readable?");
    EXPECT_TRUE(SameRect(rectangle, untouched));
    // The transform depends on the rectangle, offset and scale alone, so it is written before the
    // pixels are needed: 1 pixel per unit and a centre of 48 / 2 = 24.
    EXPECT_EQ(uv, Vector4f(1.0f, 24.0f, 1.0f, 24.0f));
    EXPECT_EQ(vertices.size(), before);
}

TEST_F(SpriteMeshTextureTest, TightSpritesTraceTheirMeshAndEverySpriteGivesOutlines)
{
    Texture2D* texture = MakeTexture(64, 64, Disc(32, 32, 24));
    Sprite* tight = MakeSprite(texture, Rectf(0, 0, 64, 64), 1);
    const SpriteMeshData& mesh = *tight->GetMeshDataIfAny();
    EXPECT_GT(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.indices.size() % 3, 0u);
    EXPECT_TRUE(tight->GetRenderData().IsTightMeshShape());
    const Rectf& traced = tight->GetRenderData().textureRect;
    // The disc covers columns 8 to 55, so even after the push the traced rectangle stays inside
    // the 64-pixel sprite on both sides.
    EXPECT_GT(traced.x, 0.0f);
    EXPECT_LT(traced.width, 64.0f);
    // The sprite's rectangle starts at (0, 0), so the offset of the traced rectangle within it
    // equals its position in the texture.
    EXPECT_EQ(tight->GetRenderData().textureRectOffset, Vector2f(traced.x, traced.y));

    // Below 32 pixels a side the quad stays.
    Sprite* small = MakeSprite(texture, Rectf(16, 16, 31, 40), 1);
    // The rectangle is 31 x 40, so one short side is enough to keep the quad, while the tight flag
    // still reports the shape that was asked for.
    EXPECT_EQ(small->GetMeshDataIfAny()->vertices.size(), 4u);
    EXPECT_TRUE(small->GetRenderData().IsTightMeshShape());

    // A quad sprite stores no traced mesh, so GenerateOutline has to trace the texture's alpha at
    // the time of the call.
    Sprite* quad = MakeSprite(texture, Rectf(0, 0, 64, 64), 0);
    std::vector<std::vector<Vector2f>> outlines;
    quad->GenerateOutline(0.25f, 0, true, outlines, 0);
    ASSERT_EQ(outlines.size(), 1u);
    for (const Vector2f& p : outlines[0])
    {
        const float r = std::sqrt(p.x * p.x + p.y * p.y);
        // A radius of 24 pixels at 100 pixels per unit is 0.24. The upper limit leaves room for
        // the push and for the corners that a low detail moves outward.
        EXPECT_GT(r, 0.2f);
        EXPECT_LT(r, 0.32f) << "local units, around the pivot";
    }

    // The 2D paths of the sprite, moved by the offset.
    Polygon2D paths;
    // The pixels have alpha 0 or 255, so a tolerance of 200 selects the same ones as 0 did above,
    // and the two results can be compared point by point.
    paths.GenerateFromSprite(*quad, Vector2f(1, 0), 0.25f, 200, true);
    ASSERT_EQ(paths.GetPathCount(), 1u);
    ASSERT_EQ(paths.GetPath(0).size(), outlines[0].size());
    EXPECT_FLOAT_EQ(paths.GetPath(0)[0].x, outlines[0][0].x + 1.0f);
}
} // namespace
