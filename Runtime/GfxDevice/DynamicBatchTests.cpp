/*
 * Checks how meshes are merged into one dynamic batch and how their vertices are transformed and
 * packed on the way. The batch tests drive a recording device through begin, mesh and end calls,
 * then read back the draws, the call log and the frame counters. The transform tests skip the
 * device: they pass small hand-made vertices to the strided, separate and from-source functions
 * and compare chosen floats, words and offsets of the packed output. Vertex offsets are written
 * out as numbers, so the structs here and those numbers must change together.
 */
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData/TransformVertices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// Position and one float2 texture coordinate: 20 bytes.
struct MeshVertex
{
    float x, y, z, u, v;
};

TransformVerticesSource SourceOf(const std::vector<MeshVertex>& vertices)
{
    TransformVerticesSource source;
    source.data = vertices.data();
    source.stride = sizeof(MeshVertex);
    // The second value is the byte offset and the last the component count: texture coordinates
    // start at 12, after three position floats.
    source.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    source.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
    return source;
}

// The mesh record DynamicBatchMesh takes, kept alive for the test.
const TransformVerticesSource* Keep(const TransformVerticesSource& source)
{
    // Holding pointers keeps the returned addresses valid when the vector grows. Only the record
    // is copied: its data pointer still refers to the test's vertices, which must outlive the
    // batch.
    static std::vector<std::unique_ptr<TransformVerticesSource>> kept;
    kept.push_back(std::make_unique<TransformVerticesSource>(source));
    return kept.back().get();
}

// The four corners share one u, so a vertex in the merged output can be traced back to its mesh.
std::vector<MeshVertex> Square(float u)
{
    return {{0, 0, 0, u, 0}, {1, 0, 0, u, 0}, {1, 1, 0, u, 0}, {0, 1, 0, u, 0}};
}

Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    // Elements run column by column, so 12 is the x of the translation column.
    m[12] = x;
    return m;
}

constexpr uint32_t kMask = 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0;
// Must equal the size of MeshVertex: 12 bytes of position plus 8 of texture coordinate.
constexpr uint32_t kStride = 20;
// No declaration lives at this address; the tests only compare the pointer.
VertexDeclaration* const kDeclaration = reinterpret_cast<VertexDeclaration*>(uintptr_t(0x2000));

class DynamicBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadID(GetCurrentThreadID());
        AdvanceDynamicGeometryFrame();
    }
    // The capabilities are global, unlike the device, which is new for each test, so they are put
    // back to defaults before the next test runs.
    void TearDown() override { GetGraphicsCaps() = GraphicsCaps(); }

    // The vertex and index counts are the room the batch reserves, with indices counted in the
    // source topology. The mask goes in by address from a local copy, so a change to it would not
    // reach the caller.
    bool Begin(int vertices, int indices, GfxPrimitiveType topology)
    {
        uint32_t mask = kMask;
        return device.BeginDynamicBatch(&mask, kMask, kStride, kDeclaration, vertices, indices, topology);
    }

    MemoryGeometryDevice device;
};
} // namespace

// Mesh indices are rebased by subtracting the mesh's first vertex and adding the vertices already
// in the batch. For the second quad, 2, 3, 4, 5 minus 2 plus 4 gives 4, 5, 6, 7, which splits into
// triangles 4, 5, 6 and 4, 6, 7.
TEST_F(DynamicBatch, TwoQuadMeshesBecomeTwelveRebasedTriangleIndicesAndCountWhileRecorded)
{
    const std::vector<MeshVertex> a = Square(0.25f);
    std::vector<MeshVertex> b = Square(0.75f);
    // If the first vertex were ignored, these fillers would show up in the output: x would be 9 +
    // 20 = 29 where 20 is expected.
    b.insert(b.begin(), 2, MeshVertex{9, 9, 9, 9, 9}); // drawn from its first vertex 2
    const uint16_t quadA[4] = {0, 1, 2, 3};
    const uint16_t quadB[4] = {2, 3, 4, 5};

    device.BeginFrameStats();
    // Room is asked for 8 quad indices, although 12 triangle indices come out.
    ASSERT_TRUE(Begin(8, 8, kPrimitiveQuads));
    device.DynamicBatchMesh(Translation(10.0f), Keep(SourceOf(a)), 0, 4, quadA, 4, 0);
    device.DynamicBatchMesh(Translation(20.0f), Keep(SourceOf(b)), 2, 4, quadB, 4, 0);
    device.EndDynamicBatch(0);

    ASSERT_EQ(device.draws.size(), 1u);
    const RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(draw.topology, kPrimitiveTriangles);
    EXPECT_EQ(draw.channels, kMask);
    EXPECT_EQ(draw.declaration, kDeclaration);
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    ASSERT_EQ(draw.VertexCount(), 8u);
    // VertexAt takes a vertex number and a byte offset: 0 is x, 4 is y and 12 is u. Vertex 1 is
    // the first mesh's corner at x 1, moved by 10.
    EXPECT_EQ(draw.VertexAt<float>(1, 0), 11.0f);
    EXPECT_EQ(draw.VertexAt<float>(4, 0), 20.0f);
    EXPECT_EQ(draw.VertexAt<float>(6, 4), 1.0f);
    EXPECT_EQ(draw.VertexAt<float>(3, 12), 0.25f);
    EXPECT_EQ(draw.VertexAt<float>(5, 12), 0.75f);

    // A reference, not a copy, so the checks after EndFrameStats read the device's current
    // counters.
    const GfxFrameStats::Counters& counters = device.GetFrameStats().counters;
    EXPECT_EQ(counters.batches, 1);
    EXPECT_EQ(counters.batchedMeshes, 2);
    // Counted after the conversion: 12 indices make 4 triangles, not 2 quads.
    EXPECT_EQ(counters.batchedPrimitives, 4);
    EXPECT_EQ(counters.batchedVertices, 8);

    // From here on a batch is still drawn, but the counters must stay at the values of the first
    // one.
    device.EndFrameStats();
    ASSERT_TRUE(Begin(4, 4, kPrimitiveQuads));
    device.DynamicBatchMesh(Translation(0.0f), Keep(SourceOf(a)), 0, 4, quadA, 4, 0);
    device.EndDynamicBatch(0);
    EXPECT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(counters.batches, 1);
    EXPECT_EQ(counters.batchedVertices, 8);
}

// Strips are joined by repeating the last index of one and the first of the next, which gives
// triangles without area. Winding alternates with the position in the strip, so the next strip
// must start at an even position: in both cases its 4 is first met as a real corner at position 6.
// The second mesh is rebased by 4, the vertices passed for the first mesh, even when that strip
// uses only three of them.
TEST_F(DynamicBatch, StripsAreJoinedByRepeatedIndicesAndPaddedToKeepTheirWinding)
{
    struct Case
    {
        std::vector<uint16_t> first;
        std::vector<uint16_t> joined;
    };
    const Case cases[] = {
        // An odd strip gets its last index once more, so the next one starts at an even position.
        {{0, 1, 2}, {0, 1, 2, 2, 2, 4, 4, 5, 6, 7}},
        {{0, 1, 2, 3}, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}},
    };
    const std::vector<MeshVertex> square = Square(0.0f);
    const uint16_t strip[4] = {0, 1, 2, 3};
    for (const Case& c : cases)
    {
        // Both cases share one device, and draws[0] must be the draw of the current case.
        device.draws.clear();
        // The join adds at most 3 indices: one of padding and two repeats. The odd case fills its
        // room exactly, 3 + 4 + 3 = 10; the even one leaves one index unused.
        const int indices = static_cast<int>(c.first.size()) + 4 + 3;
        ASSERT_TRUE(Begin(8, indices, kPrimitiveTriangleStrip));
        device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, c.first.data(),
                                static_cast<int>(c.first.size()), 0);
        device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, strip, 4, 0);
        device.EndDynamicBatch(0);
        ASSERT_EQ(device.draws.size(), 1u);
        EXPECT_EQ(device.draws[0].topology, kPrimitiveTriangleStrip);
        EXPECT_EQ(device.draws[0].indices, c.joined);
    }
    // Strip primitives are n - 2 of the indices written.
    device.BeginFrameStats();
    ASSERT_TRUE(Begin(4, 4, kPrimitiveTriangleStrip));
    device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, strip, 4, 0);
    device.EndDynamicBatch(0);
    EXPECT_EQ(device.GetFrameStats().counters.batchedPrimitives, 2);
}

// The vertices are already multiplied by their mesh's matrix when written, so drawing under the
// device's earlier world matrix would transform them twice.
TEST_F(DynamicBatch, EndDrawsWithAnIdentityWorldOfTheGivenTransformType)
{
    // A leftover translation that the end of the batch has to replace.
    device.SetWorldMatrix(Translation(5.0f));
    const std::vector<MeshVertex> square = Square(0.0f);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(Begin(4, 6, kPrimitiveTriangles));
    device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, triangles, 6, 0);
    // Cleared so that the entries looked up below come from EndDynamicBatch alone.
    device.log.clear();
    device.EndDynamicBatch(4); // bit 2: a mirroring transform
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_TRUE(device.draws[0].world.IsIdentity(0.0f));
    EXPECT_TRUE(device.frontFaceFlipped);
    // With at(0), a missing log entry throws and fails the test instead of reading past the end.
    const std::vector<std::string> order = {device.LogOf("SetWorldMatrixAndType").at(0),
                                            device.LogOf("DrawBuffers").at(0)};
    EXPECT_EQ(order[0], "SetWorldMatrixAndType -1 4");
    // Gives the index of the first equal entry, so the matrix is shown to be set before the draw.
    const auto position = [&](const std::string& entry)
    { return std::find(device.log.begin(), device.log.end(), entry) - device.log.begin(); };
    EXPECT_LT(position(order[0]), position(order[1]));
    EXPECT_EQ(GfxDevice::GetStaticBatchIndexLimit(), 64000);
}

// After a refused begin, the mesh and end calls are made anyway: they must reach neither the log
// nor the counters, and the batch must not stay open.
TEST_F(DynamicBatch, WithoutAChunkTheMeshesAndTheEndDoNothing)
{
    const std::vector<MeshVertex> square = Square(0.0f);
    const uint16_t quad[4] = {0, 1, 2, 3};
    device.BeginFrameStats();
    device.refuseWrites = true;
    EXPECT_FALSE(Begin(4, 4, kPrimitiveQuads));
    device.log.clear();
    device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, quad, 4, 0);
    device.EndDynamicBatch(0);
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(device.GetFrameStats().counters.batches, 0);
    EXPECT_FALSE(device.GetDynamicBatchState().open);

    // A mesh beyond the room the batch asked for is left out rather than written past the chunk.
    device.refuseWrites = false;
    ASSERT_TRUE(Begin(4, 4, kPrimitiveQuads));
    device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, quad, 4, 0);
    // The first mesh has used the 4 vertices and 4 indices reserved. Leaving this one out must not
    // lose the first, which is still drawn and counted.
    device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, quad, 4, 0);
    device.EndDynamicBatch(0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].VertexCount(), 4u);
    EXPECT_EQ(device.GetFrameStats().counters.batchedMeshes, 1);
}

namespace
{
Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// A vertex of position, normal and tangent, and a block of two further words.
struct LitVertex
{
    // Normal at byte 12 and tangent at byte 24, the offsets passed to the strided function below.
    float position[3], normal[3], tangent[4];
};
} // namespace

// An offset of -1 says the source has no such attribute; it is then left out of the output unless
// a flag asks for a generated one.
TEST(TransformVerticesStrided, WritesOnlyTheAttributesTheSourceAndFlagsGiveInTheirOrder)
{
    const LitVertex in[2] = {{{1, 2, 3}, {0, 0, 1}, {1, 0, 0, -1}}, {{4, 5, 6}, {0, 1, 0}, {0, 1, 0, 1}}};
    const uint32_t extra[2][2] = {{0x11111111u, 0x22222222u}, {0x33333333u, 0x44444444u}};
    Matrix4x4f m = Translation(10.0f);

    // Position alone: exactly three floats a vertex, nothing past them.
    float out[64];
    // The -7 marks floats that were not written, so output running past the last vertex is
    // noticed.
    std::fill(std::begin(out), std::end(out), -7.0f);
    TransformVerticesStrided(out, m, 2, in, -1, -1, sizeof(LitVertex), nullptr, 0, 0, 0);
    EXPECT_EQ(out[0], 11.0f);
    EXPECT_EQ(out[3], 14.0f);
    EXPECT_EQ(out[5], 6.0f);
    EXPECT_EQ(out[6], -7.0f);

    // Every block: position, normal, generated colour and texture coordinate, extra, tangent.
    std::fill(std::begin(out), std::end(out), -7.0f);
    TransformVerticesStrided(out, m, 2, in, 12, 24, sizeof(LitVertex), extra, 8, 8,
                             kTransformDefaultColor | kTransformDefaultTexCoord0);
    // 15 floats a vertex: normal at 3, colour at 6, texture coordinate at 7, extra at 9, tangent
    // at 11. So stride + 10 is the second extra word of the second vertex.
    const int stride = 3 + 3 + 1 + 2 + 2 + 4;
    uint32_t word;
    // Copied as bits because this colour read as a float is a NaN, which compares unequal even to
    // itself.
    memcpy(&word, &out[6], 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(out[7], 0.0f);
    EXPECT_EQ(out[8], 0.0f);
    memcpy(&word, &out[stride + 10], 4);
    EXPECT_EQ(word, 0x44444444u);
    EXPECT_EQ(out[5], 1.0f) << "normal";
    EXPECT_EQ(out[14], -1.0f) << "a source tangent keeps its w";
    EXPECT_EQ(out[stride + 14], 1.0f);
    EXPECT_EQ(out[2 * stride], -7.0f);

    // Generated normal and tangent: N's third column, (M's first column, 1).
    const Matrix4x4f scale = Scale(2.0f, 3.0f, 4.0f);
    // The output is now position, normal at 3 and tangent at 6. Generated vectors are not
    // normalized: the scale (2, 3, 4) gives normal (0, 0, 4) and tangent (2, 0, 0, 1).
    TransformVerticesStrided(out, scale, 1, in, -1, -1, sizeof(LitVertex), nullptr, 0, 0,
                             kTransformDefaultNormal | kTransformDefaultTangent);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[5], 4.0f);
    EXPECT_EQ(out[6], 2.0f);
    EXPECT_EQ(out[9], 1.0f) << "a generated tangent has w 1";
}

TEST(TransformVerticesStrided, UnderANonUniformScaleTheInverseTransposeKeepsNormalsPerpendicular)
{
    // A face along the diagonal x = y: its normal (1, -1, 0) / sqrt 2, its edge (1, 1, 0).
    const float s = 1.0f / std::sqrt(2.0f);
    const LitVertex in[1] = {{{0, 0, 0}, {s, -s, 0}, {1, 0, 0, 1}}};
    const Matrix4x4f scale = Scale(4.0f, 1.0f, 1.0f);
    float plain[6], inverse[6];
    TransformVerticesStrided(plain, scale, 1, in, 12, -1, sizeof(LitVertex), nullptr, 0, 0, 0);
    TransformVerticesStrided(inverse, scale, 1, in, 12, -1, sizeof(LitVertex), nullptr, 0, 0,
                             kTransformInverseTranspose);
    EXPECT_NE(plain[3], inverse[3]);
    // The scaled edge is (4, 1, 0): only the inverse transpose stays perpendicular to it.
    EXPECT_NEAR(inverse[3] * 4.0f + inverse[4] * 1.0f, 0.0f, 1e-6f);
    // With the plain matrix the normal becomes (4s, -s, 0), and its dot product with the edge is
    // 16s - s = 15s, about 10.6.
    EXPECT_GT(std::fabs(plain[3] * 4.0f + plain[4] * 1.0f), 1.0f);
}

// A stride of 0 repeats one value for both vertices, and a null input takes no room in the output.
// Unlike the strided function, this one divides the scale out of normals, judged by the length of
// the matrix's first column.
TEST(TransformVerticesSeparate, NormalsKeepDirectionUnderTranslationAndLengthUnderUniformScale)
{
    const float positions[2][3] = {{1, 0, 0}, {0, 1, 0}};
    const float normal[3] = {0.0f, 0.6f, 0.8f};
    const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    const uint32_t color = 0x80402010u;
    struct Out
    {
        float position[3], normal[3];
        uint32_t color;
        float tangent[4];
    } out[2];
    // 12 + 12 + 4 + 16 bytes: without padding, the struct matches the packed output.
    static_assert(sizeof(Out) == 44);

    struct Case
    {
        const char* name;
        Matrix4x4f matrix;
        float normalScale;
    };
    Matrix4x4f uniform = Scale(2.0f, 2.0f, 2.0f);
    uniform[12] = 5.0f;
    // The first column is too short to divide by, so the factor 3 stays in the normal: 0.6 becomes
    // 1.8. The normal has no x, so the tiny column adds nothing to it.
    Matrix4x4f collapsed = Scale(1e-7f, 3.0f, 3.0f);
    const Case cases[] = {{"translation", Translation(5.0f), 1.0f},
                          {"uniform scale 2", uniform, 1.0f},
                          {"first column below 1e-6 keeps R = M3", collapsed, 3.0f}};
    for (const Case& c : cases)
    {
        uint8_t* cursor = reinterpret_cast<uint8_t*>(out);
        TransformVerticesSeparate(cursor, c.matrix, 2, positions, 12, normal, 0, &color, 0, nullptr, 0, nullptr, 0,
                                  tangent, 0);
        // The cursor is advanced by the call and must end just past the second vertex.
        EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out + 2)) << c.name;
        EXPECT_FLOAT_EQ(out[1].normal[1], 0.6f * c.normalScale) << c.name;
        EXPECT_FLOAT_EQ(out[1].normal[2], 0.8f * c.normalScale) << c.name;
        EXPECT_EQ(out[1].color, color) << c.name;
        EXPECT_EQ(out[1].tangent[3], -1.0f) << c.name;
        EXPECT_FLOAT_EQ(out[0].position[0], c.matrix[0] + c.matrix[12]) << c.name;
    }
}

TEST(TransformVerticesFromSource, TheBatcherTakesTheRequestedChannelsOfOneStreamAsTheLayoutSays)
{
    struct Vertex
    {
        float position[3], normal[3], uv[2];
    };
    const Vertex in[2] = {{{1, 2, 3}, {0, 1, 0}, {0.5f, 0.25f}}, {{0, 0, 0}, {1, 0, 0}, {1, 1}}};
    TransformVerticesSource source;
    source.data = in;
    source.stride = sizeof(Vertex);
    source.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    source.channels[kShaderChannelNormal] = {0, 12, 0, 3};
    source.channels[kShaderChannelTexCoord0] = {0, 24, 0, 2};
    // Five channels are requested; the source has three of them, and the flags generate the
    // missing colour and tangent.
    const uint32_t mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x80;
    const uint32_t flags = kTransformDefaultColor | kTransformDefaultTangent;
    ChannelInfo layout[kShaderChannelCount];
    // The call returns the packed stride, 52, and fills in the layout. Offsets follow from the
    // sizes before them: colour at 12 + 12 = 24, texture coordinate at 28, tangent at 36.
    ASSERT_EQ(TransformVerticesStridedLayout(source, mask, flags, layout), 12u + 12u + 4u + 8u + 16u);
    EXPECT_EQ(layout[kShaderChannelColor], (ChannelInfo{0, 24, kChannelFormatColor, 4}));
    EXPECT_EQ(layout[kShaderChannelTexCoord0], (ChannelInfo{0, 28, kChannelFormatFloat, 2}));
    EXPECT_EQ(layout[kShaderChannelTangent], (ChannelInfo{0, 36, kChannelFormatFloat, 4}));

    struct Out
    {
        float position[3], normal[3];
        uint8_t color[4];
        float uv[2], tangent[4];
    } out[2];
    EXPECT_EQ(TransformVerticesFromSource(out, Scale(2, 2, 2), source, 0, 2, mask, flags), 2);
    EXPECT_EQ(out[0].position[2], 6.0f);
    // The source normal keeps the scale of 2 here, since this path does not normalize.
    EXPECT_EQ(out[0].normal[1], 2.0f);
    EXPECT_EQ(out[0].color[0], 255);
    EXPECT_EQ(out[0].uv[1], 0.25f);
    EXPECT_EQ(out[1].tangent[0], 2.0f);
    EXPECT_EQ(out[1].tangent[3], 1.0f);
    // A source without data yields 0 vertices.
    EXPECT_EQ(TransformVerticesFromSource(out, Scale(2, 2, 2), TransformVerticesSource(), 0, 1, mask, 0), 0);

    // Requested texture coordinates apart from each other cannot be copied as one block.
    source.channels[kShaderChannelTexCoord1] = {0, 0, 0, 2};
    // The second set sits at byte 0, while the first ends at 32, so they are not adjacent. Only
    // requested channels matter: without the extra bit the same source passes.
    EXPECT_FALSE(CanTransformVerticesStrided(source, mask | 0x10));
    EXPECT_TRUE(CanTransformVerticesStrided(source, mask));
}
