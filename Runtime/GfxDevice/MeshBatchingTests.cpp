// Batched drawing of mesh render nodes on a device whose buffers are memory: the draws each way
// of batching makes, compared call by call with the vertices and indices they read, with the
// dynamic-batch jobs on the real job system.
#include "Runtime/GfxDevice/MeshBatching.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceClientTestSupport.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <gtest/gtest.h>

#include <map>

#include <vector>

namespace
{
constexpr uint32_t kPosition = 1u << kShaderChannelVertex;
// Assumes the texture-coordinate channels are numbered consecutively from kShaderChannelTexCoord0,
// so set n is n bits above the first. The tests use n from 0 to 3.
constexpr uint32_t kTexCoord(int n)
{
    return 1u << (kShaderChannelTexCoord0 + n);
}

// Keeps every range of every draw.
class BatchingDevice : public MemoryGeometryDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channels) override
    {
        MemoryGeometryDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        // The ranges are copied because the array belongs to the caller and need not outlive the
        // call.
        rangesOfDraws.emplace_back(ranges, ranges + rangeCount);
    }
    void SetFrontFaceFlipped(bool flipped) override
    {
        MemoryGeometryDevice::SetFrontFaceFlipped(flipped);
        flips.push_back(flipped);
    }
    // One entry per DrawBuffers call, in call order, holding that call's ranges. A test that draws
    // in several rounds has to clear it between them.
    std::vector<std::vector<DrawBuffersRange>> rangesOfDraws;
    // The states in the order they were set, so back() is the one in force after the last draw.
    std::vector<bool> flips;
};

// The draw callback is a plain function with no pointer to the fixture, so the nodes it sees are
// collected in this static list. It outlives each test, which is why SetUp empties it. The entries
// point into the queue's nodes: read them before the queue is replaced.
std::vector<const RenderNode*>& SingleDraws()
{
    static std::vector<const RenderNode*> draws;
    return draws;
}
// Stands in for a node's own draw. It records the node and issues nothing to the device, so a node
// drawn alone shows up in SingleDraws() and not in device.draws.
void DrawSingle(RenderNodeQueue& queue, int nodeIndex, const uint32_t*, int)
{
    SingleDraws().push_back(&queue.GetNode(nodeIndex));
}

// A test makes meshes with MakeMesh, queues them with AddNode and calls Draw once; it then
// compares device.draws, the combined draws, with SingleDraws(), the nodes left to their own
// callback. payloads and pairs run in parallel: entry i of both belongs to the i-th node added.
struct MeshBatching : testing::Test
{
    void SetUp() override
    {
        SetMainThreadID(GetCurrentThreadID());
        AdvanceDynamicGeometryFrame();
        SingleDraws().clear();
        GetGraphicsCaps().vertexChannelMask = 0;
    }
    void TearDown() override
    {
        // The queue goes first because its nodes point at the payloads. After that each holder
        // gives back its own references: the payloads those taken in Draw, then the lists the ones
        // from creation. Of the containers, just deviceBuffers is emptied, so a test that calls
        // this by hand must clear meshes and payloads itself.
        queue.reset();
        for (MeshRenderingData& payload : payloads)
            payload.Release();
        for (SharedMeshData* data : meshes)
            data->Release();
        for (auto& entry : deviceBuffers)
            entry.second->Release();
        deviceBuffers.clear();
        // The capabilities are global, so the mask set in SetUp is undone for whatever test runs
        // next.
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A mesh of the given channels (float3 position, float2 texture coordinates) whose vertex
    // v has position (v, 0, 0) and every texture coordinate (v, v).
    SharedMeshData* MakeMesh(int vertices, std::vector<uint16_t> indices, GfxPrimitiveType topology,
                             uint32_t channels = kPosition | kTexCoord(0))
    {
        auto* data = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemGfxDevice);
        ChannelFormats formats{};
        for (int c = 0; c < kShaderChannelCount; ++c)
            formats[c] = c == kShaderChannelVertex  ? ChannelFormat{kChannelFormatFloat, 3}
                         : c == kShaderChannelColor ? ChannelFormat{kChannelFormatColor, 4}
                                                    : ChannelFormat{kChannelFormatFloat, 2};
        // One stream for all channels, as the processor transform requires. With the default
        // channels a vertex takes 12 bytes of position and 8 of texture coordinates, a stride of
        // 20.
        data->m_VertexData.Resize(uint32_t(vertices), channels, 0, kSingleStreamLayout, formats);
        for (int v = 0; v < vertices; ++v)
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                // Colours are left unwritten; no test here reads them from a mesh.
                if (!data->m_VertexData.HasChannel(c) || c == kShaderChannelColor)
                    continue;
                // The copy below takes the channel's own size: 12 bytes for a position, giving (v,
                // 0, 0), and 8 for texture coordinates, giving (v, v) and leaving out the third
                // float.
                const float value[3] = {float(v), c == kShaderChannelVertex ? 0.0f : float(v), 0.0f};
                memcpy(data->m_VertexData.GetChannelDataPtr(c) + size_t(v) * data->m_VertexData.GetChannelStride(c), value,
                       data->m_VertexData.GetChannel(c).GetByteSize());
            }
        SubMesh sub;
        sub.indexCount = uint32_t(indices.size());
        sub.topology = topology;
        sub.vertexCount = uint32_t(vertices);
        // The index buffer is held as bytes, and each index takes two.
        data->m_IndexBuffer.resize(indices.size() * 2);
        memcpy(data->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
        data->m_SubMeshes = {sub};
        MemoryGeometryBuffer* vb = device.Create(kGfxBufferKindVertex);
        device.UpdateBuffer(vb, 0, 0, data->m_VertexData.GetDataSize(), data->m_VertexData.GetDataPtr(), 0);
        MemoryGeometryBuffer* ib = device.Create(kGfxBufferKindIndex);
        device.UpdateBuffer(ib, 0, 0, data->m_IndexBuffer.size(), data->m_IndexBuffer.data(), 0);
        // The map keeps the creation reference until TearDown, and Draw takes a further one for
        // each payload.
        deviceBuffers[data] = MakeTestDeviceBuffers(*data, vb, ib);
        meshes.push_back(data);
        return data;
    }
    // Six faces of four vertices, two triangles each: 24 vertices and 36 indices. Face f uses
    // vertices 4f to 4f + 3, so the last face ends with 20, 22, 23. The positions lie on a line as
    // in any MakeMesh mesh; the tests depend on the counts and indices, not on the shape.
    SharedMeshData* Cube()
    {
        std::vector<uint16_t> indices;
        for (int f = 0; f < 6; ++f)
            for (int i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(f * 4 + i));
        return MakeMesh(24, indices, kPrimitiveTriangles);
    }

    BatchPair AddNode(SharedMeshData* data, float x, uint32_t transformType = 0, int subMesh = 0)
    {
        payloads.emplace_back();
        const int index = queue->Add();
        RenderNode& node = queue->GetNode(index);
        node.rendererData.worldMatrix.SetIdentity();
        // Element 12 is the x translation, so vertex v of the mesh ends up at x + v in world
        // space. The tests also use this element to tell nodes apart.
        node.rendererData.worldMatrix[12] = x;
        node.rendererData.transformType = transformType;
        node.payloadKind = kRenderNodePayloadMesh;
        // The key also carries the mesh pointer to Draw, which casts it back to fill in the
        // payload.
        node.meshKey = reinterpret_cast<uintptr_t>(data);
        node.drawCallback = &DrawSingle;
        pairs.push_back({index, subMesh});
        return pairs.back();
    }
    // Payload pointers are taken once every node is added: the list no longer moves.
    // On the memory device, or through the given one (a client of it).
    void Draw(uint32_t mask = kPosition | kTexCoord(0), bool dynamic = true, GfxDevice* through = nullptr)
    {
        // Each payload takes one reference on its mesh and one on its buffers. Call Draw once per
        // set of pairs: a second call would take new references over pointers that already hold
        // theirs.
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            RenderNode& node = queue->GetNode(pairs[i].nodeIndex);
            payloads[i].sharedMeshData = reinterpret_cast<SharedMeshData*>(node.meshKey);
            payloads[i].sharedMeshData->AddRef();
            // The mesh must come from MakeMesh. For an unknown one the map lookup would insert a
            // null entry, and the AddRef below would go through it.
            payloads[i].deviceBuffers = deviceBuffers[payloads[i].sharedMeshData];
            payloads[i].deviceBuffers->AddRef();
            node.payload = &payloads[i];
        }
        // DrawMeshNodesBatched takes no device and draws on the thread's current one, so it is set
        // for the length of the call.
        ScopedCurrentGfxDeviceForTest current(through != nullptr ? *through : device);
        MeshNodeBatch batch;
        batch.pairs = pairs.data();
        batch.count = int(pairs.size());
        batch.allowDynamicBatching = dynamic;
        DrawMeshNodesBatched(*queue, batch, mask);
    }

    // Makes a device current on this thread and puts the former one back on leaving the scope,
    // even when a failed ASSERT returns early.
    struct ScopedCurrentGfxDeviceForTest
    {
        explicit ScopedCurrentGfxDeviceForTest(GfxDevice& d) : previous(GetCurrentGfxDevice())
        {
            SetCurrentGfxDeviceForThread(&d);
        }
        ~ScopedCurrentGfxDeviceForTest() { SetCurrentGfxDeviceForThread(previous); }
        GfxDevice* previous;
    };

    BatchingDevice device;
    std::unique_ptr<RenderNodeQueue> queue = std::make_unique<RenderNodeQueue>();
    std::vector<SharedMeshData*> meshes;
    std::map<SharedMeshData*, MeshDeviceBuffers*> deviceBuffers;
    std::vector<MeshRenderingData> payloads = std::vector<MeshRenderingData>();
    std::vector<BatchPair> pairs;
};
} // namespace

TEST_F(MeshBatching, TwoCubesDrawInOneCallOnAnyWorkerCountAndAMirroredThirdDrawsAlone)
{
    for (const int workers : {0, 1, 3})
    {
        SCOPED_TRACE(workers);
        InitializeJobSystem(workers);
        payloads.reserve(8);
        SharedMeshData* cube = Cube();
        AddNode(cube, 0.0f);
        AddNode(cube, 10.0f);
        AddNode(cube, 20.0f, kTransformMirror);
        Draw();
        // The workers are stopped before the checks, since a failing ASSERT returns from the test
        // at once and would leave them running.
        ShutdownJobSystem();

        ASSERT_EQ(device.draws.size(), 1u);
        const RecordedDraw& draw = device.draws[0];
        EXPECT_EQ(draw.VertexCount(), 48u);
        ASSERT_EQ(draw.indices.size(), 72u);
        // The first cube fills indices 0 to 35 and vertices 0 to 23, so the second starts at index
        // 36 with 0 + 24 and ends at index 71 with 23 + 24 = 47.
        EXPECT_EQ(draw.indices[36], 24) << "the second cube's indices are rebased";
        EXPECT_EQ(draw.indices[71], 47);
        // Vertex 5 of the second cube: local x 5 plus the translation 10. Its texture coordinates
        // start at byte 12, after the position, and stay 5.
        EXPECT_EQ(draw.VertexAt<float>(24 + 5, 0), 15.0f) << "positions are in world space";
        EXPECT_EQ(draw.VertexAt<float>(24 + 5, 12), 5.0f) << "texture coordinates are copied";
        EXPECT_EQ(draw.stride, 20u);
        ASSERT_EQ(SingleDraws().size(), 1u);
        EXPECT_EQ(SingleDraws()[0]->rendererData.worldMatrix[12], 20.0f);
        EXPECT_TRUE(device.flips.back()) << "the mirrored cube flips its front faces";
        // One reference from creation and one for each of the three payloads.
        EXPECT_EQ(cube->GetRefCount(), 4) << "the batch dropped every reference it took";

        // Next round on a fresh queue.
        TearDown();
        // gtest runs TearDown again at the end of the test. Without these clears it would release
        // the same meshes and payloads a second time.
        meshes.clear();
        payloads.clear();
        pairs.clear();
        queue = std::make_unique<RenderNodeQueue>();
        device.draws.clear();
        SetUp();
    }
    // With three workers 32000 / 3 is rounded down to 10666. With sixteen the division would give
    // 2000, but the result does not go below 4000.
    EXPECT_EQ(DynamicBatchVerticesPerJob(0), 32000);
    EXPECT_EQ(DynamicBatchVerticesPerJob(3), 10666);
    EXPECT_EQ(DynamicBatchVerticesPerJob(16), 4000);
}

// A node's batched-draw callback combines the run only as the batch renderer's current pass
// allows it on this thread; outside a pass it draws node by node.
TEST_F(MeshBatching, TheNodeCallbackDynamicBatchesOnlyWhenTheCurrentPassAllowsIt)
{
    InitializeJobSystem(0);
    payloads.reserve(4);
    SharedMeshData* cube = Cube();
    AddNode(cube, 0.0f);
    AddNode(cube, 10.0f);
    // This first draw also fills in the payloads that the direct calls below rely on.
    Draw(kPosition | kTexCoord(0), false);
    EXPECT_EQ(SingleDraws().size(), 2u);
    EXPECT_TRUE(device.draws.empty());

    const uint32_t mask = kPosition | kTexCoord(0);
    // Reading the pairs as batch entries relies on both structs having the same layout: node
    // index, then sub-mesh index.
    const auto* entries = reinterpret_cast<const RenderNodeBatchEntry*>(pairs.data());
    {
        ScopedCurrentGfxDeviceForTest current(device);
        SingleDraws().clear();
        DrawMeshNodesBatched(*queue, entries, 2, &mask);
        EXPECT_EQ(SingleDraws().size(), 2u) << "no current pass: node by node";
        EXPECT_TRUE(device.draws.empty());

        SingleDraws().clear();
        GetCurrentBatchRendererPass().allowDynamicBatching = true;
        DrawMeshNodesBatched(*queue, entries, 2, &mask);
        // The pass state outlives the test, so it is set back to its default before anything else
        // draws on this thread.
        GetCurrentBatchRendererPass() = BatchRendererPass();
    }
    ShutdownJobSystem();
    EXPECT_TRUE(SingleDraws().empty());
    ASSERT_EQ(device.draws.size(), 1u) << "one dynamic batch";
    EXPECT_EQ(device.draws[0].VertexCount(), 48u);
}

// A threaded client gives no geometry chunk back on the recording thread, and its worker would
// read the batch's job records after they are freed: the run draws node by node through it.
TEST_F(MeshBatching, ThroughAThreadedClientARunDrawsNodeByNode)
{
    InitializeJobSystem(1);
    payloads.reserve(4);
    SharedMeshData* cube = Cube();
    AddNode(cube, 0.0f);
    AddNode(cube, 10.0f);
    {
        ThreadedTestClient client(device);
        Draw(kPosition | kTexCoord(0), true, &client.Client());
        // Finish comes before the checks, which read what the client's worker has done on the
        // device.
        client.Finish();
    }
    ShutdownJobSystem();
    EXPECT_EQ(SingleDraws().size(), 2u);
    EXPECT_TRUE(device.draws.empty()) << "no dynamic batch was built";
}

TEST_F(MeshBatching, MeshesPastTheVertexOrAttributeLimitsAndSingleNodesDrawAlone)
{
    struct Case
    {
        int vertices;
        uint32_t mask;
        bool batchable;
    };
    // All the meshes below have these five channels, but the limit counts the requested ones: 300
    // vertices with two make 600 attributes and pass, though all five would make 1500. 180 * 5 =
    // 900 is exactly the limit and passes; 200 * 5 = 1000 does not. 301 vertices fail on the
    // vertex limit alone.
    const uint32_t five = kPosition | kTexCoord(0) | kTexCoord(1) | kTexCoord(2) | kTexCoord(3);
    const Case cases[] = {
        {300, kPosition | kTexCoord(0), true},
        {301, kPosition | kTexCoord(0), false},
        {180, five, true},
        {200, five, false},
    };
    for (const Case& c : cases)
    {
        SharedMeshData* mesh = MakeMesh(c.vertices, {0, 1, 2}, kPrimitiveTriangles, five);
        EXPECT_EQ(CanDynamicBatchMesh(c.mask, uint32_t(c.vertices), *mesh), c.batchable) << c.vertices;
    }
    // The processor transform reads one stream: a requested channel in another keeps a mesh out.
    SharedMeshData* split = MakeMesh(4, {0, 1, 2}, kPrimitiveTriangles);
    split->m_VertexData.Resize(4, 0, 0, kSkinnedStreamLayout, kDefaultVertexChannelFormats);
    // Position alone still passes because it stays in stream 0; adding the texture coordinates,
    // which this layout puts in another stream, keeps the same mesh out.
    EXPECT_TRUE(CanDynamicBatchMesh(kPosition, 4, *split));
    EXPECT_FALSE(CanDynamicBatchMesh(kPosition | kTexCoord(0), 4, *split));
    payloads.reserve(8);
    SharedMeshData* big = MakeMesh(301, {0, 1, 2}, kPrimitiveTriangles);
    AddNode(big, 0.0f);
    AddNode(big, 1.0f);
    SharedMeshData* small = MakeMesh(4, {0, 1, 2}, kPrimitiveTriangles);
    AddNode(small, 2.0f);
    Draw();
    EXPECT_EQ(SingleDraws().size(), 3u) << "two too big, and a run of one";
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(MeshBatching, WidenedTextureCoordinatesDecideWhichMeshesBatchTogether)
{
    EXPECT_EQ(WidenChannelMask(kPosition | kTexCoord(0) | kTexCoord(2)),
              kPosition | kTexCoord(0) | kTexCoord(1) | kTexCoord(2));
    EXPECT_EQ(WidenChannelMask(kPosition), kPosition);
    payloads.reserve(8);
    // The request skips set 1 and widening adds it. Meshes a and b then have sets 0 and 2 of the
    // widened mask while c has all three, so the run ends before c. Compared by the requested
    // channels alone, the three would look alike.
    const uint32_t withoutOne = kPosition | kTexCoord(0) | kTexCoord(2);
    SharedMeshData* a = MakeMesh(4, {0, 1, 2}, kPrimitiveTriangles, withoutOne);
    SharedMeshData* b = MakeMesh(4, {0, 1, 2}, kPrimitiveTriangles, withoutOne);
    SharedMeshData* c = MakeMesh(4, {0, 1, 2}, kPrimitiveTriangles, withoutOne | kTexCoord(1));
    AddNode(a, 0.0f);
    AddNode(b, 1.0f);
    AddNode(c, 2.0f);
    Draw(withoutOne);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].VertexCount(), 8u);
    ASSERT_EQ(SingleDraws().size(), 1u);
    EXPECT_EQ(SingleDraws()[0]->rendererData.worldMatrix[12], 2.0f);
}

TEST_F(MeshBatching, QuadsBecomeTrianglesAndStripsAreJoinedKeepingTheirWinding)
{
    struct Case
    {
        const char* name;
        GfxPrimitiveType topology;
        std::vector<uint16_t> first;
        std::vector<uint16_t> second;
        GfxPrimitiveType drawn;
        std::vector<uint16_t> indices;
    };
    // Both meshes have four vertices, so the second one's indices are raised by 4 even when the
    // first uses just three. Strips are joined by repeating the last index of the first and the
    // first index of the second. After an odd strip the last index is repeated once more: in both
    // strip cases the second strip then starts at position 6, an even one, which keeps its
    // winding.
    const Case cases[] = {
        {"quads", kPrimitiveQuads, {0, 1, 2, 3}, {0, 1, 2, 3}, kPrimitiveTriangles,
         {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"odd strip first", kPrimitiveTriangleStrip, {0, 1, 2}, {0, 1, 2, 3}, kPrimitiveTriangleStrip,
         {0, 1, 2, 2, 2, 4, 4, 5, 6, 7}},
        {"even strip first", kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 3}, kPrimitiveTriangleStrip,
         {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        payloads.clear();
        payloads.reserve(4);
        pairs.clear();
        queue = std::make_unique<RenderNodeQueue>();
        device.draws.clear();
        AddNode(MakeMesh(4, c.first, c.topology), 0.0f);
        AddNode(MakeMesh(4, c.second, c.topology), 1.0f);
        Draw();
        ASSERT_EQ(device.draws.size(), 1u);
        EXPECT_EQ(device.draws[0].topology, c.drawn);
        EXPECT_EQ(device.draws[0].indices, c.indices);
        // Each round gives back its references before the next one empties the list. The meshes
        // stay until TearDown.
        for (MeshRenderingData& payload : payloads)
            payload.Release();
    }
}

TEST_F(MeshBatching, AdjacentStaticBatchTrianglesMergeAndALineOrTheIndexLimitSplits)
{
    // The index values do not matter here, since the test compares range sizes. 96000 leaves room
    // for the last sub-mesh, which ends at 60022 + 30000 = 90022.
    std::vector<uint16_t> indices(96000, 0);
    SharedMeshData* combined = MakeMesh(4, indices, kPrimitiveTriangles);
    auto sub = [](uint32_t first, uint32_t count, GfxPrimitiveType topology)
    {
        SubMesh s;
        // The start is given in indices and stored in bytes, two per index.
        s.firstByte = first * 2;
        s.indexCount = count;
        s.topology = topology;
        s.vertexCount = 4;
        return s;
    };
    combined->m_SubMeshes = {sub(0, 6, kPrimitiveTriangles), sub(6, 6, kPrimitiveTriangles), sub(12, 4, kPrimitiveLines),
                           sub(16, 6, kPrimitiveTriangles), sub(22, 30000, kPrimitiveTriangles),
                           sub(30022, 30000, kPrimitiveTriangles), sub(60022, 30000, kPrimitiveTriangles)};
    struct Case
    {
        std::vector<int> subMeshes;
        std::vector<std::vector<uint32_t>> draws; // index counts of each draw's ranges
    };
    // Sub-meshes 0 and 1 touch and become one range of 6 + 6 = 12. The lines of sub-mesh 2 end
    // that draw, and the triangles after them start another. In the last case 30000 + 30000 fits
    // the limit of 64000, but a third 30000 would make 90000, so it gets its own draw.
    const Case cases[] = {
        {{0, 1}, {{12}}},
        {{0, 1, 2, 3}, {{12}, {4}, {6}}},
        {{4, 5, 6}, {{60000}, {30000}}},
    };
    for (const Case& c : cases)
    {
        payloads.clear();
        payloads.reserve(8);
        pairs.clear();
        queue = std::make_unique<RenderNodeQueue>();
        device.rangesOfDraws.clear();
        // The nodes share one static batch index and one matrix, so they differ just in the
        // sub-mesh they draw.
        for (int s : c.subMeshes)
            queue->GetNode(AddNode(combined, 0.0f, 0, s).nodeIndex).staticBatchIndex = 1;
        Draw();
        std::vector<std::vector<uint32_t>> drawn;
        for (const auto& ranges : device.rangesOfDraws)
        {
            drawn.emplace_back();
            for (const DrawBuffersRange& range : ranges)
                drawn.back().push_back(range.indexCount);
        }
        EXPECT_EQ(drawn, c.draws);
        for (MeshRenderingData& payload : payloads)
            payload.Release();
    }
}

TEST(SpriteGeometry, WritesTransformedVerticesWithOptionalNormalAndTangentAndRebasedIndices)
{
    const float source[2][5] = {{1, 2, 3, 0.25f, 0.5f}, {4, 5, 6, 0.75f, 1.0f}};
    const uint16_t indices[3] = {0, 1, 1};
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix[12] = 10;
    // Room for two full vertices of 52 bytes: position 12, normal 12, colour 4, texture
    // coordinates 8, tangent 16. The spare index in the next buffer must keep its fill value,
    // which shows that nothing is written past the third index.
    std::vector<uint8_t> vertices(2 * 52 + 8, 0xEE);
    std::vector<uint16_t> written(4, 0xEEEE);
    uint8_t* v = vertices.data();
    uint16_t* i = written.data();
    const ColorRGBA32 color(1, 2, 3, 4);
    WriteSpriteGeometry(v, i, kPosition | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent), matrix, source,
                        2, indices, 3, color, 4);
    EXPECT_EQ(v - vertices.data(), 2 * 52);
    EXPECT_EQ(i - written.data(), 3);
    // The second vertex read as floats: 0 to 2 position, 3 to 5 normal, 6 the four colour bytes, 7
    // and 8 texture coordinates, 9 to 12 tangent. Its x is 4 + 10 = 14, and the colour starts at
    // byte 24.
    float f[13];
    memcpy(f, vertices.data() + 52, sizeof(f));
    EXPECT_EQ(f[0], 14.0f);
    EXPECT_EQ(f[5], -1.0f) << "normal z";
    EXPECT_EQ(f[7], 0.75f);
    EXPECT_EQ(f[12], -1.0f) << "tangent w";
    EXPECT_EQ(vertices[52 + 24], 1);
    EXPECT_EQ(written, (std::vector<uint16_t>{4, 5, 5, 0xEEEE}));

    // The first call advanced both pointers, so they are set back to the start. Without normal and
    // tangent a vertex takes 12 + 4 + 8 = 24 bytes: colour and texture coordinates are written
    // although the mask does not ask for them.
    v = vertices.data();
    i = written.data();
    WriteSpriteGeometry(v, i, kPosition, matrix, source, 2, indices, 3, color, 0);
    EXPECT_EQ(v - vertices.data(), 2 * 24);
    EXPECT_EQ(written[1], 1);
}

TEST_F(MeshBatching, LongRunsDrawInPassesOfEightyEightNodes)
{
    InitializeJobSystem(3);
    payloads.reserve(128);
    SharedMeshData* triangle = MakeMesh(3, {0, 1, 2}, kPrimitiveTriangles);
    for (int i = 0; i < 100; ++i)
        AddNode(triangle, float(i));
    // Turned on before the draw because the batch counters are checked below, and off again at the
    // end.
    device.GetFrameStats().timing.recording = true;
    Draw();
    ShutdownJobSystem();
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].VertexCount(), 88u * 3);
    EXPECT_EQ(device.draws[1].VertexCount(), 12u * 3);
    // Base vertices start again at zero in each pass. The second pass holds nodes 88 to 99, so its
    // last index is 11 * 3 + 2 = 35, and that vertex is local x 2 of node 99, moved to 101.
    EXPECT_EQ(device.draws[1].indices.back(), 35);
    EXPECT_EQ(device.draws[1].VertexAt<float>(35, 0), 99.0f + 2.0f);
    // The counters add up over both passes: two batches, 88 + 12 meshes and 100 * 3 vertices.
    EXPECT_EQ(device.GetFrameStats().counters.batches, 2);
    EXPECT_EQ(device.GetFrameStats().counters.batchedMeshes, 100);
    EXPECT_EQ(device.GetFrameStats().counters.batchedVertices, 300);
    device.GetFrameStats().timing.recording = false;
}
