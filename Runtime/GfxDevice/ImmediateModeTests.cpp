/*
 * Runs immediate-mode calls against a device that records its draws and logs its buffer writes,
 * then reads vertices back by byte offset. The tests cover how long primitives split over chunks,
 * when attributes take effect, the built-in shapes, and what happens when no chunk can be had. The
 * fixture prepares global state first (main thread, geometry frame, caps and vertex format hooks)
 * and puts the hooks and caps back afterwards.
 */
#include "Runtime/GfxDevice/ImmediateMode.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Byte offsets into the 88-byte vertex: 12 bytes of position, 12 of normal, 16 of colour, then
// four texture coordinates of 12 bytes each, 40 + 48 = 88.
constexpr uint32_t kPositionOffset = 0, kNormal = 12, kColor = 24, kTexCoord0 = 40;

// Makes a recognisable handle out of a channel mask, for comparison only: there is no object
// behind it, so it must not be dereferenced. Mask 0x7F gives 0x107F, and the base keeps even mask
// 0 from being null.
VertexDeclaration* DeclarationOfMask(uint32_t mask)
{
    return reinterpret_cast<VertexDeclaration*>(uintptr_t(0x1000) + mask);
}
// The device's answer for a declared channel list: a handle of its channel mask.
VertexDeclaration* DeclarationOfChannels(const ChannelInfo (&channels)[kShaderChannelCount], bool)
{
    // A channel counts as declared when its dimension is not zero. Channels 0 and 1 give 0x3, so
    // comparing handles later tells which channels the vertex format asked for.
    uint32_t mask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (channels[c].dimension != 0)
            mask |= 1u << c;
    return DeclarationOfMask(mask);
}

class ImmediateMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadID(GetCurrentThreadID());
        AdvanceDynamicGeometryFrame();
        // The quad and cube tests expect their draws to be recorded as quads, so the device is
        // said to draw them natively.
        GetGraphicsCaps().hasNativeQuad = true;
        // The whole hook table is copied before one entry is replaced, so TearDown can restore it
        // in one assignment.
        m_SavedHooks = GetVertexFormatDeviceHooks();
        GetVertexFormatDeviceHooks().getVertexDeclaration = &DeclarationOfChannels;
    }
    void TearDown() override
    {
        GetVertexFormatDeviceHooks() = m_SavedHooks;
        // The global caps go back to constructor defaults, not to a saved copy.
        GetGraphicsCaps() = GraphicsCaps();
    }

    // Vertices 0..count-1 at x = their number.
    void EmitNumbered(GfxPrimitiveType mode, int count)
    {
        device.ImmediateBegin(mode, nullptr);
        for (int i = 0; i < count; ++i)
            device.ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
        device.ImmediateEnd();
    }

    static float X(const RecordedDraw& draw, uint32_t vertex)
    {
        return draw.VertexAt<float>(vertex, kPositionOffset);
    }

    // The fixture is built anew for each test, so draws and log start empty; a test that draws
    // more than once clears them itself or looks at the last entry.
    MemoryGeometryDevice device;
    VertexFormatDeviceHooks m_SavedHooks;
};
} // namespace

TEST_F(ImmediateMode, TriangleStripOfThousandVerticesContinuesUnbrokenIntoTheSecondChunk)
{
    EmitNumbered(kPrimitiveTriangleStrip, 1000);
    ASSERT_EQ(device.draws.size(), 2u);
    const RecordedDraw& first = device.draws[0];
    const RecordedDraw& second = device.draws[1];
    EXPECT_EQ(first.topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(first.stride, 88u);
    ASSERT_EQ(first.VertexCount(), 768u);
    EXPECT_EQ(X(first, 767), 767.0f);
    // The second chunk repeats the 767th and 768th vertices, so every triangle of the strip is drawn
    // and keeps its winding (766 triangles before the break, an even number).
    ASSERT_EQ(second.VertexCount(), 2u + 232u);
    // Index i of the second chunk is vertex 766 + i: the two carried vertices come first, new ones
    // start at index 2, and index 233 is the last one, 999.
    EXPECT_EQ(X(second, 0), 766.0f);
    EXPECT_EQ(X(second, 1), 767.0f);
    EXPECT_EQ(X(second, 2), 768.0f);
    EXPECT_EQ(X(second, 233), 999.0f);
    // EmitNumbered passes no mask, which selects the default one, 0x7F.
    EXPECT_EQ(first.declaration, DeclarationOfMask(0x7F));
    EXPECT_EQ(first.channels, 0x7Fu);
}

TEST_F(ImmediateMode, OtherModesStartTheSecondChunkEmptyAtAWholePrimitive)
{
    // The line strip loses the segment from vertex 767 to 768: old content draws that way.
    for (GfxPrimitiveType mode :
         {kPrimitiveTriangles, kPrimitiveQuads, kPrimitiveLines, kPrimitiveLineStrip, kPrimitivePoints})
    {
        SCOPED_TRACE(mode);
        device.draws.clear();
        EmitNumbered(mode, 1000);
        // 768 divides by 2, 3 and 4, so a full chunk holds 384 lines, 256 triangles or 192 quads
        // with nothing left over. That is why these modes need no carried vertices. The rest is
        // 1000 - 768 = 232; as triangles that is 77 and one spare vertex, which still counts in
        // the draw's vertices.
        ASSERT_EQ(device.draws.size(), 2u);
        ASSERT_EQ(device.draws[0].VertexCount(), 768u);
        ASSERT_EQ(device.draws[1].VertexCount(), 232u);
        EXPECT_EQ(X(device.draws[0], 767), 767.0f);
        EXPECT_EQ(X(device.draws[1], 0), 768.0f);
        EXPECT_EQ(device.draws[1].topology, mode);
    }
}

TEST_F(ImmediateMode, PrimitiveCountsDecideWhetherAChunkIsDrawnButItIsAlwaysReleased)
{
    struct Case
    {
        GfxPrimitiveType mode;
        int vertices;
        int primitives;
    };
    // Leftover vertices are rounded away: 7 / 3 gives 2 triangles and 9 / 4 gives 2 quads. A strip
    // of one vertex gives 1 - 2 = -1, so a caller has to test for more than zero, not for
    // non-zero. The mode 9 stands for one the function does not know.
    const Case cases[] = {
        {kPrimitiveTriangles, 7, 2},
        {kPrimitiveTriangleStrip, 7, 5},
        {kPrimitiveQuads, 9, 2},
        {kPrimitiveLines, 5, 2},
        {kPrimitiveLineStrip, 5, 4},
        {kPrimitivePoints, 3, 3},
        {kPrimitiveTriangles, 2, 0},
        {kPrimitiveTriangleStrip, 1, -1},
        {static_cast<GfxPrimitiveType>(9), 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImmediatePrimitiveCount(c.mode, c.vertices), c.primitives) << c.mode << " " << c.vertices;

    // Two vertices of triangles: nothing is drawn, and the chunk is released with both vertices.
    EmitNumbered(kPrimitiveTriangles, 2);
    EXPECT_TRUE(device.draws.empty());
    // The write is still ended exactly once, with the bytes of both vertices: 2 x 88 = 176.
    ASSERT_EQ(device.LogOf("EndBufferWrite").size(), 1u);
    EXPECT_EQ(device.LogOf("EndBufferWrite")[0], "EndBufferWrite 0 176");
    EXPECT_EQ(device.GetImmediateModeState()->writePointer, nullptr);
    EXPECT_FALSE(device.GetDynamicGeometryBuffer()->IsChunkOpen());
}

TEST_F(ImmediateMode, AttributesApplyOnlyInsideTheOpenPrimitive)
{
    device.ImmediateColor(1.0f, 0.0f, 0.0f, 1.0f); // lost: Begin resets the current vertex
    device.ImmediateBegin(kPrimitivePoints, nullptr);
    // Emitted before any attribute is set, so this vertex must carry the reset values, while the
    // one after the attribute calls carries the new ones.
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateNormal(0.0f, 1.0f, 0.0f);
    device.ImmediateColor(0.5f, 0.25f, 0.125f, 0.0f);
    // Sets all four units; the next call then replaces unit 2 alone, and the indices 4 and -1 must
    // change nothing.
    device.ImmediateTexCoordAll(1.0f, 2.0f, 3.0f);
    device.ImmediateTexCoord(2, 7.0f, 8.0f, 9.0f);
    device.ImmediateTexCoord(4, 5.0f, 5.0f, 5.0f); // no such unit
    device.ImmediateTexCoord(-1, 5.0f, 5.0f, 5.0f);
    const uint32_t mask = 0x3;
    device.ImmediateBegin(kPrimitiveLines, &mask); // ignored, mode and mask included
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateEnd();

    ASSERT_EQ(device.draws.size(), 1u);
    const RecordedDraw& draw = device.draws[0];
    // Still points with the full mask, and both vertices in one draw: the second Begin neither
    // restarted the primitive nor changed it.
    EXPECT_EQ(draw.topology, kPrimitivePoints);
    EXPECT_EQ(draw.channels, 0x7Fu);
    ASSERT_EQ(draw.VertexCount(), 2u);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(draw.VertexAt<float>(0, kColor + 4 * c), 1.0f) << "white " << c;
    EXPECT_EQ(draw.VertexAt<float>(0, kNormal + 4), 0.0f);
    EXPECT_EQ(draw.VertexAt<float>(1, kNormal + 4), 1.0f);
    EXPECT_EQ(draw.VertexAt<float>(1, kColor + 4), 0.25f);
    EXPECT_EQ(draw.VertexAt<float>(1, kColor + 12), 0.0f);
    // One row per unit. Unit 2 starts at byte 40 + 12 x 2 = 64 of the vertex.
    const float expected[4][3] = {{1, 2, 3}, {1, 2, 3}, {7, 8, 9}, {1, 2, 3}};
    for (int unit = 0; unit < 4; ++unit)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(draw.VertexAt<float>(1, kTexCoord0 + 12 * unit + 4 * k), expected[unit][k])
                << unit << " " << k;

    // A given mask reaches the draw and its declaration.
    device.draws.clear();
    // The same mask that was ignored above is taken now, because no primitive is open.
    device.ImmediateBegin(kPrimitivePoints, &mask);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].channels, 0x3u);
    EXPECT_EQ(device.draws[0].declaration, DeclarationOfMask(0x3));

    // InvalidateState resets the current vertex.
    device.ImmediateBegin(kPrimitivePoints, nullptr);
    device.ImmediateColor(0, 0, 0, 0);
    // Called with the primitive still open: the colour goes back to white, but the vertex that
    // follows is still written and drawn.
    device.InvalidateState();
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(device.draws.back().VertexAt<float>(0, kColor), 1.0f);
}

TEST_F(ImmediateMode, CubeIsTwentyFourWhiteQuadCornersAroundTheCentre)
{
    device.ImmediateBegin(kPrimitivePoints, nullptr);
    device.ImmediateTexCoordAll(5, 5, 5);
    device.ImmediateEnd(); // nothing drawn; the shape starts from a reset vertex anyway
    // Centre (1, 2, 3), half edge 0.5, shape 0, the cube.
    device.ImmediateShape(1.0f, 2.0f, 3.0f, 0.5f, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(draw.topology, kPrimitiveQuads);
    ASSERT_EQ(draw.VertexCount(), 24u);
    // Four rows make one face, in the order -z, +z, -x, +x, -y, +y. The order within a face
    // matters as well, since it sets the quad's winding.
    const int signs[24][3] = {{+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}, {+1, +1, -1}, {-1, -1, +1},
                              {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1}, {-1, +1, -1}, {-1, -1, -1},
                              {-1, -1, +1}, {-1, +1, +1}, {+1, -1, -1}, {+1, +1, -1}, {+1, +1, +1},
                              {+1, -1, +1}, {-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}, {-1, -1, +1},
                              {+1, +1, -1}, {-1, +1, -1}, {-1, +1, +1}, {+1, +1, +1}};
    const float centre[3] = {1.0f, 2.0f, 3.0f};
    for (uint32_t v = 0; v < 24; ++v)
    {
        for (int k = 0; k < 3; ++k)
        {
            // The first corner is (1.5, 1.5, 2.5). Halves are exact in a float, so plain equality
            // holds.
            EXPECT_EQ(draw.VertexAt<float>(v, kPositionOffset + 4 * k), centre[k] + 0.5f * signs[v][k]) << v;
            EXPECT_EQ(draw.VertexAt<float>(v, kNormal + 4 * k), 0.0f);
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(draw.VertexAt<float>(v, kColor + 4 * k), 1.0f);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(draw.VertexAt<float>(v, kTexCoord0 + 4 * k), 0.0f);
    }
}

TEST_F(ImmediateMode, DodecahedronIsOneHundredEightTriangleCornersOnTheScaledUnitCorners)
{
    // Shape 1 has 12 five-cornered faces, each fanned into 3 triangles: 12 x 3 x 3 = 108 vertices.
    device.ImmediateShape(0.0f, 1.0f, 0.0f, 2.0f, 1);
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(draw.topology, kPrimitiveTriangles);
    ASSERT_EQ(draw.VertexCount(), 108u);
    // The corner table has unit length, so each corner lies 2 x 1.2584, about 2.517, from the
    // centre.
    const float radius = 2.0f * 1.2584079504013062f;
    // The first face (0, 1, 2, 3, 4) fans from corner 0: (0, 1, 2), (0, 2, 3), (0, 3, 4).
    const float corners[5][3] = {{0.607f, 0.0f, 0.795f},
                                 {0.188f, 0.577f, 0.795f},
                                 {-0.491f, 0.357f, 0.795f},
                                 {-0.491f, -0.357f, 0.795f},
                                 {0.188f, -0.577f, 0.795f}};
    const int fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (uint32_t v = 0; v < 9; ++v)
    {
        EXPECT_FLOAT_EQ(draw.VertexAt<float>(v, kPositionOffset), radius * corners[fan[v]][0]) << v;
        EXPECT_FLOAT_EQ(draw.VertexAt<float>(v, kPositionOffset + 4), 1.0f + radius * corners[fan[v]][1])
            << v;
        EXPECT_FLOAT_EQ(draw.VertexAt<float>(v, kPositionOffset + 8), radius * corners[fan[v]][2]) << v;
    }
    for (uint32_t v = 0; v < 108; ++v)
    {
        // The centre is (0, 1, 0), so only y has to be shifted back before measuring.
        const float x = draw.VertexAt<float>(v, kPositionOffset),
                    y = draw.VertexAt<float>(v, kPositionOffset + 4) - 1.0f,
                    z = draw.VertexAt<float>(v, kPositionOffset + 8);
        // The corners have three decimals, so their length is only nearly one: (0.607, 0, 0.795)
        // gives about 1.0002. The tolerance absorbs that after scaling.
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), radius, 0.01f) << v;
        EXPECT_EQ(draw.VertexAt<float>(v, kColor), 1.0f);
        EXPECT_EQ(draw.VertexAt<float>(v, kTexCoord0), 0.0f);
    }
}

TEST_F(ImmediateMode, UnknownShapeLogsAnErrorAndOpensNoPrimitive)
{
    LogCapture log;
    // Shapes 0 and 1 exist, so 2 is the first unknown number. The checks below show it is turned
    // away before a buffer write begins.
    device.ImmediateShape(0, 0, 0, 1, 2);
    EXPECT_EQ(log.CountContaining("Unknown ImmediateShape"), 1u);
    EXPECT_EQ(device.GetImmediateModeState()->writePointer, nullptr);
    EXPECT_TRUE(device.LogOf("BeginBufferWrite").empty());
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(ImmediateMode, WithoutAChunkTheVerticesAreDroppedUntilTheNextBegin)
{
    device.refuseWrites = true;
    // More than the 768 vertices of a chunk, so the dropping is also tried past the point where a
    // new chunk would be opened.
    EmitNumbered(kPrimitiveTriangles, 900);
    EXPECT_TRUE(device.draws.empty());
    // The last field of the log line is the number of bytes written.
    for (const std::string& end : device.LogOf("EndBufferWrite"))
        EXPECT_EQ(end.substr(end.rfind(' ') + 1), "0") << "nothing was written";

    device.refuseWrites = false;
    // The same device draws again once writes are allowed, so a refused chunk leaves nothing
    // behind that blocks the next Begin.
    EmitNumbered(kPrimitiveTriangles, 3);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].VertexCount(), 3u);

    // A device without a dynamic geometry buffer, and one whose shared resources are gone.
    DeviceOnlyTestDevice bare;
    bare.ImmediateBegin(kPrimitiveTriangles, nullptr);
    bare.ImmediateVertex(0, 0, 0);
    bare.ImmediateEnd();
    EXPECT_EQ(bare.GetImmediateModeState()->writePointer, nullptr);
    // From here on the device has no immediate-mode state at all. The two calls after the check
    // have no expectation of their own; they only have to return without touching the missing
    // state.
    bare.ReleaseSharedResources();
    EXPECT_EQ(bare.GetImmediateModeState(), nullptr);
    bare.ImmediateShape(0, 0, 0, 1, 0);
    bare.InvalidateState();
}
