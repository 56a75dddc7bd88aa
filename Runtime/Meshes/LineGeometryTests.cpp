// Line geometry written into plain memory: vertex counts, the shape of joins, corners and caps,
// texture coordinates, colours and widths, and degenerate segments.
#include "Runtime/Meshes/LineGeometry.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/LineParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Holds one reference to its parameters and releases it on destruction, so it must not be copied.
// Identity matrices leave the results in the coordinates of the input points.
struct Line
{
    Line() : parameters(NIMBO_NEW(LineParameters, kMemRenderer, kMemRenderer))
    {
        build.SetIdentity();
        output.SetIdentity();
    }
    ~Line() { parameters->Release(); }

    // Builds into a buffer with guard vertices behind it; returns the vertices written.
    std::vector<LineVertex> Build(const std::vector<Vector3f>& points)
    {
        const size_t expected = GetLineVertexCount(int(points.size()), parameters->numCornerVertices,
                                                   parameters->numCapVertices);
        // The four spare vertices keep a small overrun inside the buffer, where it shows up as a
        // wrong count.
        std::vector<LineVertex> buffer(expected + 4);
        LineVertex* cursor = buffer.data();
        BuildLineGeometry(cursor, *parameters, build, output, points.data(), int(points.size()));
        // Measured from the cursor, not taken from the prediction, so the tests can compare the
        // two.
        written = size_t(cursor - buffer.data());
        buffer.resize(written);
        return buffer;
    }

    LineParameters* parameters;
    Matrix4x4f build, output;
    size_t written = 0;
};

float Distance(const Vector3f& a, const Vector3f& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Alternates y between 0 and 1.5, so every interior point turns and no segment is degenerate.
std::vector<Vector3f> Zigzag(int count)
{
    std::vector<Vector3f> points;
    for (int i = 0; i < count; ++i)
        points.push_back(Vector3f(float(i), (i % 2) * 1.5f, 0.0f));
    return points;
}
} // namespace

TEST(LineGeometry, WritesExactlyTheReservedVertexCount)
{
    struct Case
    {
        int points, corners, caps;
    };
    // Covers lines without interior points, the limit of 90 and negative counts, which must behave
    // like zero. The largest case comes to 32 + 2520 + 368 = 2920 vertices.
    for (const Case& c : {Case{2, 0, 0}, Case{5, 0, 0}, Case{2, 0, 1}, Case{5, 0, 1}, Case{3, 4, 0},
                          Case{6, 4, 3}, Case{16, 90, 90}, Case{4, -2, -1}})
    {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.corners << " corners, " << c.caps << " caps");
        Line line;
        line.parameters->numCornerVertices = c.corners;
        line.parameters->numCapVertices = c.caps;
        line.Build(Zigzag(c.points));
        // Worked out separately, so that both the builder and GetLineVertexCount are checked
        // against it.
        size_t formula = 2 * c.points + 2 * (c.points - 2) * std::max(c.corners, 0);
        if (c.caps > 0)
            formula += 4 * c.caps + 8;
        EXPECT_EQ(line.written, formula);
        EXPECT_EQ(GetLineVertexCount(c.points, c.corners, c.caps), formula);
    }
    Line plain;
    plain.Build(Zigzag(7));
    EXPECT_EQ(plain.written, 14u);
    Line capped;
    capped.parameters->numCapVertices = 1;
    capped.Build(Zigzag(7));
    // One cap vertex adds 4 + 8 = 12: three pairs at each end.
    EXPECT_EQ(capped.written, 14u + 12u);
}

// The first axis is the substitute segment direction, not the normal. At (1, 2, 3) it crosses to
// (0, 3), so the expected normal is (0, 1); the second point copies it from the first.
TEST(LineGeometry, CoincidentPointsFallBackToTheFirstAxis)
{
    const Vector3f points[2] = {Vector3f(1, 2, 3), Vector3f(1, 2, 3)};
    Matrix4x4f identity;
    identity.SetIdentity();
    LineBuildData data;
    ASSERT_TRUE(AllocateLineBuildData(data, 2, 0, 0));
    PrepareLinePoints(data, identity, points);
    EXPECT_EQ(data.totalLength, 1e-6f);
    const Vector2f expected = CalculateLineNormal(data.positions[0], Vector4f(1, 0, 0, 0));
    EXPECT_EQ(data.normals[0], expected);
    EXPECT_EQ(data.normals[1], expected);
    FreeLineBuildData(data);

    Line line;
    line.parameters->textureMode = 1;
    // Tiled u is distance along the line, which stays 0 here despite the floor on the total
    // length.
    for (const LineVertex& v : line.Build({points[0], points[1]}))
        EXPECT_EQ(v.uv.x, 0.0f);
}

TEST(LineGeometry, JoinsOfStraightRunsReversalsAndSharpTurns)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    struct Case
    {
        const char* name;
        Vector3f points[3];
    };
    // In both cases the two normals have the same slope, so CalculateLineMiter returns its first
    // argument unchanged and exact comparison works.
    for (const Case& c : {Case{"straight", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)}},
                          Case{"reversal", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0.5f, 0, 0)}}})
    {
        SCOPED_TRACE(c.name);
        LineBuildData data;
        ASSERT_TRUE(AllocateLineBuildData(data, 3, 0, 0));
        PrepareLinePoints(data, identity, c.points);
        EXPECT_EQ(data.joins[0], data.normals[1] * -1.0f);
        FreeLineBuildData(data);
    }

    // Almost a reversal: the miter point lies about 20 half widths out, the blend weight of about
    // 0.5 brings that to 10, and the limit cuts it to 4.
    const Vector3f sharp[3] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 1, 0)};
    LineBuildData data;
    ASSERT_TRUE(AllocateLineBuildData(data, 3, 0, 0));
    PrepareLinePoints(data, identity, sharp);
    EXPECT_NEAR(std::sqrt(data.joins[0].x * data.joins[0].x + data.joins[0].y * data.joins[0].y), 4.0f, 1e-4f);
    FreeLineBuildData(data);

    // A right angle gives the plain miter of length sqrt(2).
    const Vector2f miter = CalculateLineMiter(Vector2f(0, -1), Vector2f(1, 0));
    EXPECT_NEAR(miter.x, 1.0f, 1e-4f);
    EXPECT_NEAR(miter.y, -1.0f, 1e-4f);
}

TEST(LineGeometry, TextureModeTilesOrStretches)
{
    for (int mode : {0, 1})
    {
        Line line;
        line.parameters->textureMode = mode;
        // The running distances are 0, 4 and 10 of 10, so the middle point has t = 0.4. Without
        // corners or caps each point owns two vertices, which makes v[2] the first vertex of the
        // middle point.
        const std::vector<LineVertex> v = line.Build({Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(10, 0, 0)});
        EXPECT_EQ(v.back().uv.x, mode == 1 ? 10.0f : 1.0f);
        EXPECT_FLOAT_EQ(v[2].uv.x, mode == 1 ? 4.0f : 0.4f);
        EXPECT_EQ(v[0].uv.x, 0.0f);
        EXPECT_EQ(v[0].uv.y, 1.0f);
        EXPECT_EQ(v[1].uv.y, 0.0f);
    }
}

TEST(LineGeometry, ColoursAndWidthsFollowGradientAndCurve)
{
    Line line;
    line.parameters->widthMultiplier = 2.0f;
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f)};
    line.parameters->widthCurve.Assign(keys, keys + 2);
    const Gradient::ColorKey colours[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    line.parameters->colorGradient.SetColorKeys(colours, 2);
    // Segments of 1, 2 and 1 place the points at t = 0, 0.25, 0.75 and 1, unevenly, so using the
    // point index in place of distance would fail.
    const std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0)};
    const std::vector<LineVertex> v = line.Build(points);
    const float ts[] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const float times[4] = {ts[i], ts[i], ts[i], ts[i]};
        ColorRGBA32 expected[4];
        // Evaluated with four equal times just as the builder does, so the colours can be compared
        // exactly.
        line.parameters->colorGradient.EvaluateBlend(times, expected);
        EXPECT_EQ(v[2 * i].color, expected[0]);
        EXPECT_EQ(v[2 * i + 1].color, expected[0]);
        const float width = line.parameters->widthCurve.Evaluate(ts[i]) * 2.0f;
        // The line is straight, so its joins have unit length and each pair lies one full width
        // apart, from 1 * 2 at the start to 3 * 2 at the end.
        EXPECT_NEAR(Distance(v[2 * i].position, v[2 * i + 1].position), width, 1e-4f);
    }

    // Devices that take B, G, R, A get the red and blue bytes swapped.
    GetGraphicsCaps().vertexColorsBGRA = true;
    const std::vector<LineVertex> bgra = line.Build(points);
    // The capabilities are shared state; resetting the flag keeps later tests on R, G, B, A order.
    GetGraphicsCaps().vertexColorsBGRA = false;
    EXPECT_EQ(bgra[0].color, ColorRGBA32(v[0].color.b, v[0].color.g, v[0].color.r, v[0].color.a));
}

TEST(LineGeometry, CornersAndCapsStayOnTheirArcs)
{
    Line line;
    line.parameters->numCornerVertices = 6;
    line.parameters->numCapVertices = 4;
    line.parameters->widthMultiplier = 0.5f;
    const std::vector<LineVertex> v = line.Build({Vector3f(0, 0, 0), Vector3f(5, 0, 0), Vector3f(5, 5, 0)});
    // Start cap: rim vertices at half width around the first point, centre at the point.
    for (int k = 0; k <= 5; ++k)
    {
        EXPECT_NEAR(Distance(v[2 * k].position, Vector3f(0, 0, 0)), 0.25f, 1e-4f) << k;
        EXPECT_EQ(v[2 * k + 1].position, Vector3f(0, 0, 0));
        EXPECT_EQ(v[2 * k + 1].uv.y, 0.5f);
    }
    // Corner: every outer vertex one full width from the inner point.
    const size_t corner = 12 + 2;
    // The corner starts after the cap's 12 vertices and the first point's 2, and has 6 + 1 pairs.
    // Which vertex of a pair is the inner one depends on the turn, so only their distance is
    // checked.
    for (int k = 0; k <= 6; ++k)
    {
        const LineVertex& a = v[corner + 2 * k];
        const LineVertex& b = v[corner + 2 * k + 1];
        EXPECT_NEAR(Distance(a.position, b.position), 0.5f, 1e-3f) << k;
    }
    for (const LineVertex& x : v)
        EXPECT_TRUE(std::isfinite(x.position.x) && std::isfinite(x.position.y) && std::isfinite(x.position.z));
}

TEST(LineGeometry, SegmentAlongTheViewRayStaysFinite)
{
    // Points on one ray from the build-space origin: the crossed vector has no x or y.
    EXPECT_EQ(CalculateLineNormal(Vector4f(1, 1, 1, 1), Vector4f(-1, -1, -1, 0)), Vector2f(1, 0));
    Line line;
    line.parameters->numCapVertices = 2;
    line.parameters->numCornerVertices = 2;
    // All normals fall back to (1, 0), whose y of zero gives infinite slopes. The clamp in
    // CalculateLineMiter makes these equal and finite, so the joins do not turn into NaN.
    for (const LineVertex& v : line.Build({Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3)}))
    {
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
        EXPECT_TRUE(std::isfinite(v.uv.x) && std::isfinite(v.uv.y));
    }
}

TEST(LineGeometry, PolynomialTrigonometry)
{
    // The range exceeds a full turn in both directions, so the angle reduction is tested along
    // with the polynomials.
    for (float a = -7.0f; a <= 7.0f; a += 0.01f)
    {
        EXPECT_NEAR(LineSin(a), std::sin(a), 1e-5f) << a;
        EXPECT_NEAR(LineCos(a), std::cos(a), 1e-5f) << a;
        const float y = std::sin(a), x = std::cos(a);
        // Near a half turn the result may be pi or -pi for almost the same direction; the
        // tolerance of 6.3 admits that difference of 2 pi.
        EXPECT_NEAR(LineAtan2(y, x), std::atan2(y, x), 2e-6f + (std::fabs(std::fabs(a) - 3.14159f) < 0.02f ? 6.3f : 0.0f))
            << a;
    }
    EXPECT_EQ(LineAtan2(0.0f, 0.0f), 0.0f);
    const Vector2f r = RotateVector2(Vector2f(1, 0), 3.14159265f / 2);
    EXPECT_NEAR(r.x, 0.0f, 1e-5f);
    EXPECT_NEAR(r.y, 1.0f, 1e-5f);
}
