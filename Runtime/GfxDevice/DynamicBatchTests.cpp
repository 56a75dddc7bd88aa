#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData/TransformVertices.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    source.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    source.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
    return source;
}

// The mesh record DynamicBatchMesh takes, kept alive for the test.
const TransformVerticesSource* Keep(const TransformVerticesSource& source)
{
    static std::vector<std::unique_ptr<TransformVerticesSource>> kept;
    kept.push_back(std::make_unique<TransformVerticesSource>(source));
    return kept.back().get();
}

std::vector<MeshVertex> Square(float u)
{
    return {{0, 0, 0, u, 0}, {1, 0, 0, u, 0}, {1, 1, 0, u, 0}, {0, 1, 0, u, 0}};
}

Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[12] = x;
    return m;
}

constexpr uint32_t kMask = 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0;
constexpr uint32_t kStride = 20;
VertexDeclaration* const kDeclaration = reinterpret_cast<VertexDeclaration*>(uintptr_t(0x2000));

class DynamicBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadID(GetCurrentThreadID());
        AdvanceDynamicGeometryFrame();
    }
    void TearDown() override { GetGraphicsCaps() = GraphicsCaps(); }

    bool Begin(int vertices, int indices, GfxPrimitiveType topology)
    {
        uint32_t mask = kMask;
        return device.BeginDynamicBatch(&mask, kMask, kStride, kDeclaration, vertices, indices, topology);
    }

    MemoryGeometryDevice device;
};
} // namespace

TEST_F(DynamicBatch, TwoQuadMeshesBecomeTwelveRebasedTriangleIndicesAndCountWhileRecorded)
{
    const std::vector<MeshVertex> a = Square(0.25f);
    std::vector<MeshVertex> b = Square(0.75f);
    b.insert(b.begin(), 2, MeshVertex{9, 9, 9, 9, 9}); // drawn from its first vertex 2
    const uint16_t quadA[4] = {0, 1, 2, 3};
    const uint16_t quadB[4] = {2, 3, 4, 5};

    device.BeginFrameStats();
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
    EXPECT_EQ(draw.VertexAt<float>(1, 0), 11.0f);
    EXPECT_EQ(draw.VertexAt<float>(4, 0), 20.0f);
    EXPECT_EQ(draw.VertexAt<float>(6, 4), 1.0f);
    EXPECT_EQ(draw.VertexAt<float>(3, 12), 0.25f);
    EXPECT_EQ(draw.VertexAt<float>(5, 12), 0.75f);

    const GfxFrameStats::Counters& counters = device.GetFrameStats().counters;
    EXPECT_EQ(counters.batches, 1);
    EXPECT_EQ(counters.batchedMeshes, 2);
    EXPECT_EQ(counters.batchedPrimitives, 4);
    EXPECT_EQ(counters.batchedVertices, 8);

    device.EndFrameStats();
    ASSERT_TRUE(Begin(4, 4, kPrimitiveQuads));
    device.DynamicBatchMesh(Translation(0.0f), Keep(SourceOf(a)), 0, 4, quadA, 4, 0);
    device.EndDynamicBatch(0);
    EXPECT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(counters.batches, 1);
    EXPECT_EQ(counters.batchedVertices, 8);
}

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
        device.draws.clear();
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

TEST_F(DynamicBatch, EndDrawsWithAnIdentityWorldOfTheGivenTransformType)
{
    device.SetWorldMatrix(Translation(5.0f));
    const std::vector<MeshVertex> square = Square(0.0f);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(Begin(4, 6, kPrimitiveTriangles));
    device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, triangles, 6, 0);
    device.log.clear();
    device.EndDynamicBatch(4); // bit 2: a mirroring transform
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_TRUE(device.draws[0].world.IsIdentity(0.0f));
    EXPECT_TRUE(device.frontFaceFlipped);
    const std::vector<std::string> order = {device.LogOf("SetWorldMatrixAndType").at(0),
                                            device.LogOf("DrawBuffers").at(0)};
    EXPECT_EQ(order[0], "SetWorldMatrixAndType -1 4");
    const auto position = [&](const std::string& entry)
    { return std::find(device.log.begin(), device.log.end(), entry) - device.log.begin(); };
    EXPECT_LT(position(order[0]), position(order[1]));
    EXPECT_EQ(GfxDevice::GetStaticBatchIndexLimit(), 64000);
}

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
    device.DynamicBatchMesh(Translation(0), Keep(SourceOf(square)), 0, 4, quad, 4, 0);
    device.EndDynamicBatch(0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].VertexCount(), 4u);
    EXPECT_EQ(device.GetFrameStats().counters.batchedMeshes, 1);
}

TEST(TransformVerticesStandIn, TransformsPositionsNormalsAndTangentsCopiesTheRestAndWritesAskedDefaults)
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
    Matrix4x4f scale;
    scale.SetIdentity();
    scale[0] = scale[5] = scale[10] = 2.0f;
    scale[12] = 1.0f;
    const uint32_t mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x80;
    ASSERT_EQ(source.GetChannelMask(), 0x1u | 0x2u | 0x8u);
    ASSERT_EQ(TransformedVertexStride(source, mask), 12u + 12u + 4u + 8u + 16u);

    struct Out
    {
        float position[3], normal[3];
        uint8_t color[4];
        float uv[2], tangent[4];
    } out[2];
    static_assert(sizeof(Out) == 52);
    EXPECT_EQ(
        TransformVertices(out, scale, source, 0, 2, mask,
                          kTransformDefaultColor | kTransformDefaultTangent | kTransformRenormalizeNormals),
        2);
    EXPECT_EQ(out[0].position[0], 3.0f);
    EXPECT_EQ(out[0].position[2], 6.0f);
    EXPECT_EQ(out[0].normal[1], 1.0f); // renormalised after the scale
    EXPECT_EQ(out[1].normal[0], 1.0f);
    EXPECT_EQ(out[0].color[0], 255);
    EXPECT_EQ(out[0].uv[1], 0.25f);
    EXPECT_EQ(out[1].tangent[0], 1.0f);
    EXPECT_EQ(out[1].tangent[3], 1.0f);

    // Without the flags the missing channels are zero, and normals keep the scale.
    EXPECT_EQ(TransformVertices(out, scale, source, 1, 1, mask, 0), 1);
    EXPECT_EQ(out[0].normal[0], 2.0f);
    EXPECT_EQ(out[0].color[0], 0);
    EXPECT_EQ(out[0].tangent[3], 0.0f);
    EXPECT_EQ(TransformVertices(out, scale, TransformVerticesSource(), 0, 1, mask, 0), 0);
}
