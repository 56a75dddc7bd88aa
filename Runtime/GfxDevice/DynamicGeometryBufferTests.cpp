/*
 * Runs the buffer-backed geometry buffer against a device that keeps its buffers in plain memory
 * and logs the calls it receives. Tests request, release and draw chunks through the device's
 * geometry buffer, then check the logged sizes, offsets and ranges along with the chunk records.
 * The fixture makes the test thread the main thread and advances the frame before each test, which
 * the expected ids depend on. A test that ends a frame calls AdvanceDynamicGeometryFrame first and
 * hands the result to the device, in the order the player loop uses.
 */
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Its bytes stand for device memory. UpdateBuffer keeps their length and m_Size equal, and
// AllocMemory goes by m_Size.
class MemoryBuffer : public GfxBuffer
{
public:
    void UnloadFromGfxDevice() override {}
    std::vector<uint8_t> bytes;
};

// One logged UpdateBuffer call with its arguments as they came, so tests can check that a resize
// passes no data.
struct UpdateCall
{
    GfxBuffer* buffer;
    int mode;
    int word2;
    size_t size;
    const void* data;
    uint32_t flags;
};

// Streams and ranges are copied, because the arrays passed to DrawBuffers are locals of the
// drawing methods and are gone once the draw returns.
struct DrawCall
{
    GfxBuffer* indexBuffer;
    std::vector<VertexStreamSource> streams;
    std::vector<DrawBuffersRange> ranges;
    uint32_t channels;
};

// A device whose buffers are plain memory; it records what the geometry buffer asks of it.
class MemoryBufferDevice : public DeviceOnlyTestDevice
{
public:
    MemoryBufferDevice(int mode, size_t minVertex, size_t minIndex)
        : m_Mode(mode), m_MinVertex(minVertex), m_MinIndex(minIndex)
    {
    }
    // The geometry buffer has to go here and not in the base destructor: its own destructor calls
    // DeleteBuffer, which reaches the override below only while this class is still alive.
    ~MemoryBufferDevice() override
    {
        DestroyDynamicGeometryBuffer();
        ReleaseSharedResources();
    }

    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        ++created;
        return NIMBO_NEW(BufferBackedDynamicGeometryBuffer, kMemGfxDevice, *this, m_Mode, m_MinVertex,
                         m_MinIndex);
    }
    // The downcast holds because CreateDynamicGeometryBuffer makes no other type.
    BufferBackedDynamicGeometryBuffer& Geometry()
    {
        return static_cast<BufferBackedDynamicGeometryBuffer&>(*GetDynamicGeometryBuffer());
    }

    GfxBuffer* CreateVertexBuffer() override { return Create(kGfxBufferKindVertex); }
    GfxBuffer* CreateIndexBuffer() override { return Create(kGfxBufferKindIndex); }
    // Replaces the contents with zeros, so nothing written earlier survives a resize. Without the
    // new m_Size, AllocMemory would take the update for a failure and return null.
    void UpdateBuffer(GfxBuffer* buffer, int mode, int word2, size_t size, const void* data,
                      uint32_t flags) override
    {
        updates.push_back({buffer, mode, word2, size, data, flags});
        MemoryBuffer& b = static_cast<MemoryBuffer&>(*buffer);
        b.bytes.assign(size, 0);
        if (data != nullptr)
            std::memcpy(b.bytes.data(), data, size);
        b.m_Size = size;
    }
    // Gives null for a write past the end, so a wrong offset or size makes GetChunk fail in the
    // test instead of corrupting memory.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        writes.push_back({buffer, offset, size});
        MemoryBuffer& b = static_cast<MemoryBuffer&>(*buffer);
        return offset + size <= b.bytes.size() ? b.bytes.data() + offset : nullptr;
    }
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
    {
        ends.push_back({buffer, bytesWritten});
    }
    // Logs the pointer before the erase frees the buffer. Entries in deleted may therefore be
    // counted or compared, but not followed.
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        deleted.push_back(buffer);
        for (auto it = buffers.begin(); it != buffers.end(); ++it)
            if (it->get() == buffer)
            {
                buffers.erase(it);
                break;
            }
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*,
                     uint32_t channels) override
    {
        draws.push_back({indexBuffer, std::vector<VertexStreamSource>(streams, streams + streamCount),
                         std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), channels});
    }

    // Reads back what was written to an index buffer. byteOffset is in bytes, like the offsets in
    // the chunk records.
    const uint16_t* Indices(GfxBuffer* buffer, size_t byteOffset = 0)
    {
        return reinterpret_cast<const uint16_t*>(static_cast<MemoryBuffer*>(buffer)->bytes.data() +
                                                 byteOffset);
    }

    struct Write
    {
        GfxBuffer* buffer;
        size_t offset;
        size_t size;
    };
    struct End
    {
        GfxBuffer* buffer;
        size_t bytes;
    };
    // Makes creation fail from now on; buffers that exist already stay usable, so a test can let
    // vertex memory succeed and index memory fail.
    bool failCreate = false;
    // Counts the geometry buffers made for this device, which shows whether one is kept across
    // frames.
    int created = 0;
    std::vector<std::unique_ptr<MemoryBuffer>> buffers;
    std::vector<UpdateCall> updates;
    std::vector<Write> writes;
    std::vector<End> ends;
    std::vector<GfxBuffer*> deleted;
    std::vector<DrawCall> draws;

private:
    // The device owns the buffer and callers get a bare pointer, which stays valid when the vector
    // grows because each buffer has its own allocation.
    GfxBuffer* Create(GfxBufferKind kind)
    {
        if (failCreate)
            return nullptr;
        buffers.push_back(std::make_unique<MemoryBuffer>());
        buffers.back()->m_Kind = kind;
        return buffers.back().get();
    }

    int m_Mode;
    size_t m_MinVertex;
    size_t m_MinIndex;
};

class DynamicGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before a test makes its device: geometry buffers compare their thread with
        // this one when they are constructed.
        SetMainThreadID(GetCurrentThreadID());
        // Each test starts a fresh frame, so chunk ids count from 0.
        AdvanceDynamicGeometryFrame();
    }
    // The caps are global, so a test that turns off native quads or sets the channel mask would
    // otherwise affect the ones after it.
    void TearDown() override { GetGraphicsCaps() = GraphicsCaps(); }
};

constexpr size_t kOneMB = 1048576;
constexpr size_t kIndexMin = 65536;
} // namespace

// Advances the frame without calling NewFrame, which shows that the frame number alone ends the
// validity of a main-thread chunk.
TEST_F(DynamicGeometry, AdvancingTheFrameEndsItsChunksAndRestartsIds)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    DynamicGeometryBuffer& geometry = device.Geometry();
    EXPECT_FALSE(geometry.IsOffMainThread());

    DynamicGeometryChunk a, b;
    EXPECT_FALSE(geometry.IsChunkValid(a));
    ASSERT_TRUE(geometry.GetChunk(16, 4, 6, kPrimitiveTriangles, a));
    geometry.ReleaseChunk(a, 4, 6);
    ASSERT_TRUE(geometry.GetChunk(16, 4, 6, kPrimitiveTriangles, b));
    geometry.ReleaseChunk(b, 4, 6);
    // Read after both requests and before advancing, so it is the frame that both handles carry.
    const uint32_t frame = GetDynamicGeometryFrame();
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(a.frame, frame);
    EXPECT_TRUE(geometry.IsChunkValid(a));

    EXPECT_EQ(AdvanceDynamicGeometryFrame(), static_cast<int>(frame));
    EXPECT_EQ(GetDynamicGeometryFrame(), frame + 1);
    EXPECT_FALSE(geometry.IsChunkValid(b));

    // A stale handle gets a new id of the new frame.
    ASSERT_TRUE(geometry.GetChunk(16, 4, 6, kPrimitiveTriangles, b));
    EXPECT_EQ(b.id, 0);
    EXPECT_EQ(b.frame, frame + 1);
    geometry.ReleaseChunk(b, 4, 6);
}

// Only the construction happens on the other thread. The calls that follow come from the main
// thread and still use the off-main-thread ids, since the choice was made in the constructor.
TEST_F(DynamicGeometry, BufferMadeOffTheMainThreadUsesItsOwnIdsUntilItsNextFrame)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    std::unique_ptr<BufferBackedDynamicGeometryBuffer> geometry;
    std::thread(
        [&] { geometry = std::make_unique<BufferBackedDynamicGeometryBuffer>(device, 2, kOneMB, kIndexMin); })
        .join();
    ASSERT_TRUE(geometry->IsOffMainThread());
    geometry->NewFrame(0);

    // Main-thread ids run on their own counter.
    DynamicGeometryChunk mainChunk;
    // Takes id 0 from the main-thread counter. If both kinds of buffer shared one counter, the
    // first chunk below would get 1.
    ASSERT_TRUE(device.Geometry().GetChunk(8, 3, 0, kPrimitiveTriangles, mainChunk));
    device.Geometry().ReleaseChunk(mainChunk, 3, 0);

    DynamicGeometryChunk a, b;
    ASSERT_TRUE(geometry->GetChunk(8, 3, 0, kPrimitiveTriangles, a));
    geometry->ReleaseChunk(a, 3, 0);
    ASSERT_TRUE(geometry->GetChunk(8, 3, 0, kPrimitiveTriangles, b));
    geometry->ReleaseChunk(b, 3, 0);
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(a.frame, kDynamicChunkOffMainThreadFrame);

    // Ends the main thread's frame, which leaves these chunks alone; their record goes only when
    // NewFrame empties the third array.
    AdvanceDynamicGeometryFrame();
    EXPECT_TRUE(geometry->IsChunkValid(a));
    ASSERT_NE(geometry->GetChunkRecord(a, false), nullptr);
    geometry->NewFrame(1);
    EXPECT_EQ(geometry->GetChunkRecord(a, false), nullptr);
    // Deletes its device buffers through the device, so it has to go while the device is alive.
    geometry.reset();
}

// With zero bytes on both sides neither allocation is tried. The record then has no buffers, so
// release ends no write, and the vertex count of 0 stops the draw.
TEST_F(DynamicGeometry, EmptyRequestSucceedsWithoutMemory)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(device.Geometry().GetChunk(16, 0, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertexData, nullptr);
    EXPECT_EQ(chunk.indexData, nullptr);
    EXPECT_TRUE(device.Geometry().IsChunkOpen());
    device.Geometry().ReleaseChunk(chunk, 0, 0);
    EXPECT_TRUE(device.buffers.empty());
    EXPECT_TRUE(device.ends.empty());
    device.Geometry().DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

// Covers both ways to fail: no memory at all, and index memory missing after the vertex write was
// opened.
TEST_F(DynamicGeometry, ChunkWithoutDeviceMemoryFailsWithBothPointersNull)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    device.failCreate = true;
    DynamicGeometryChunk chunk;
    EXPECT_FALSE(device.Geometry().GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertexData, nullptr);
    EXPECT_EQ(chunk.indexData, nullptr);
    EXPECT_FALSE(device.Geometry().IsChunkOpen());

    // Vertex memory came, index memory did not: the vertex write is ended empty.
    device.failCreate = false;
    // Leaves one vertex buffer in the ring, so that the next request gets vertex memory although
    // creation fails again.
    ASSERT_TRUE(device.Geometry().GetChunk(16, 4, 0, kPrimitiveTriangles, chunk));
    device.Geometry().ReleaseChunk(chunk, 4, 0);
    device.ends.clear();
    device.failCreate = true;
    EXPECT_FALSE(device.Geometry().GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertexData, nullptr);
    // The single entry belongs to the vertex buffer. There is none for indices, because the record
    // never received an index buffer.
    ASSERT_EQ(device.ends.size(), 1u);
    EXPECT_EQ(device.ends[0].bytes, 0u);
}

TEST_F(DynamicGeometry, RingMovesToTheNextBufferWhenAChunkExactlyFillsTheRest)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();
    // 524,288 bytes at stride 16 are 32,768 vertices, so two such chunks add up to exactly one
    // minimum-sized buffer.
    const uint32_t halfVertices = static_cast<uint32_t>(kOneMB / 2 / 16);

    DynamicGeometryChunk a, b, c;
    ASSERT_TRUE(geometry.GetChunk(16, halfVertices, 0, kPrimitiveTriangles, a));
    geometry.ReleaseChunk(a, halfVertices, 0);
    ASSERT_TRUE(geometry.GetChunk(16, halfVertices, 0, kPrimitiveTriangles, b));
    geometry.ReleaseChunk(b, halfVertices, 0);

    // Both writes start at 0 in different buffers: 524,288 + 524,288 reaches the buffer size, and
    // the fit test needs the sum to stay below it.
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.writes[0].offset, 0u);
    EXPECT_EQ(device.writes[1].offset, 0u);
    EXPECT_NE(device.writes[0].buffer, device.writes[1].buffer);
    EXPECT_EQ(geometry.GetVertexBufferCount(), 2u);

    // One byte less than the rest stays in the buffer.
    ASSERT_TRUE(geometry.GetChunk(16, halfVertices - 1, 0, kPrimitiveTriangles, c));
    geometry.ReleaseChunk(c, halfVertices - 1, 0);
    // 32,767 vertices take 524,272 bytes. The chunk ends at 1,048,560, which is 16 bytes short of
    // the end, so it stays behind the second chunk.
    EXPECT_EQ(device.writes[2].buffer, device.writes[1].buffer);
    EXPECT_EQ(device.writes[2].offset, kOneMB / 2);
}

// Changing the stride from 12 to 16 between chunks leaves both offsets off the new stride, so each
// has to be rounded up.
TEST_F(DynamicGeometry, RingAlignsBothOffsetsToTheChunkStride)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();

    DynamicGeometryChunk a, b;
    ASSERT_TRUE(geometry.GetChunk(12, 1, 3, kPrimitiveTriangles, a));
    geometry.ReleaseChunk(a, 1, 3);
    // The offsets stand just behind the written data, 1 * 12 and 3 * 2 bytes; rounding waits until
    // the next chunk brings its stride.
    EXPECT_EQ(geometry.GetCurrentVertexOffset(), 12u);
    EXPECT_EQ(geometry.GetCurrentIndexOffset(), 6u);

    ASSERT_TRUE(geometry.GetChunk(16, 2, 3, kPrimitiveTriangles, b));
    geometry.ReleaseChunk(b, 2, 3);
    // Each chunk writes vertices first and indices second, so entries 2 and 3 belong to the second
    // chunk.
    ASSERT_EQ(device.writes.size(), 4u);
    EXPECT_EQ(device.writes[2].offset, 16u); // vertices
    EXPECT_EQ(device.writes[3].offset, 16u); // indices align to the vertex stride too
    const DynamicGeometryChunkRecord* record = geometry.GetChunkRecord(b, false);
    ASSERT_NE(record, nullptr);
    // The record must hold the rounded offsets, because drawing derives its base vertex and first
    // index byte from them.
    EXPECT_EQ(record->vertexByteOffset, 16u);
    EXPECT_EQ(record->indexByteOffset, 16u);
}

// Checks that the minimum sets the first size and that a larger chunk opens a second buffer
// instead of resizing the first.
TEST_F(DynamicGeometry, RingBuffersGrowToPowersOfTwoFromTheirMinimums)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();

    DynamicGeometryChunk small, large;
    ASSERT_TRUE(geometry.GetChunk(16, 4, 6, kPrimitiveTriangles, small));
    geometry.ReleaseChunk(small, 4, 6);
    // 64 bytes of vertices and 12 of indices are far below the minimums, so the minimums decide
    // both sizes.
    ASSERT_EQ(device.updates.size(), 2u);
    EXPECT_EQ(device.updates[0].size, kOneMB);
    EXPECT_EQ(device.updates[1].size, kIndexMin);

    // 1,500,000 bytes of vertices and 40,000 indices (80,000 bytes).
    ASSERT_TRUE(geometry.GetChunk(20, 75000, 40000, kPrimitiveTriangles, large));
    geometry.ReleaseChunk(large, 75000, 40000);
    // Neither chunk part fits behind the first: 64 rounds up to 80 and 80 + 1,500,000 passes
    // 1,048,576, while 12 rounds up to 20 and 20 + 80,000 passes 65,536.
    ASSERT_EQ(device.updates.size(), 4u);
    EXPECT_EQ(device.updates[2].size, 2097152u);
    EXPECT_EQ(device.updates[3].size, 131072u);
    for (const UpdateCall& call : device.updates)
    {
        EXPECT_EQ(call.mode, 2);
        EXPECT_EQ(call.word2, 1);
        EXPECT_EQ(call.data, nullptr);
        EXPECT_EQ(call.flags, 0u);
    }
}

// Minimums of 0 make each request equal the chunk's own bytes. A smaller second chunk therefore
// resizes the buffer just as a larger one does.
TEST_F(DynamicGeometry, PerChunkModesResizeOnlyWhenTheSizeDiffers)
{
    struct Case
    {
        int mode;
        uint32_t secondFrameVertices;
        bool resizes;
    };
    // Against the 4 * 16 = 64 bytes of the first frame, 8 vertices need 128 bytes and 2 need 32;
    // only 4 vertices match the existing size.
    const Case cases[] = {
        {1, 4, false}, {1, 8, true}, {1, 2, true}, {4, 4, false}, {4, 8, true}, {4, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.secondFrameVertices << " vertices");
        MemoryBufferDevice device(c.mode, 0, 0);
        BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();
        DynamicGeometryChunk chunk;
        for (int i = 0; i < 2; ++i)
        {
            // An empty handle makes each round a chunk of its own with a new id.
            chunk = DynamicGeometryChunk();
            ASSERT_TRUE(geometry.GetChunk(16, 4, 0, kPrimitiveTriangles, chunk));
            geometry.ReleaseChunk(chunk, 4, 0);
        }
        ASSERT_EQ(geometry.GetVertexBufferCount(), 2u);
        // The returned number is the frame that ended. The device needs exactly this one, since
        // its parity selects the records to empty.
        const int frame = AdvanceDynamicGeometryFrame();
        device.AdvanceDynamicBufferFrame(frame);
        // Drops the two updates of the first frame, so the count below covers only the chunk of
        // the second.
        device.updates.clear();

        // After a new frame the next chunk moves on to the second buffer, sized for 4 vertices.
        chunk = DynamicGeometryChunk();
        ASSERT_TRUE(geometry.GetChunk(16, c.secondFrameVertices, 0, kPrimitiveTriangles, chunk));
        geometry.ReleaseChunk(chunk, c.secondFrameVertices, 0);
        // NewFrame sets the current buffer to 0 and the per-chunk modes step forward before use,
        // so the request lands on buffer 1 and none is created.
        EXPECT_EQ(geometry.GetVertexBufferCount(), 2u);
        ASSERT_EQ(device.updates.size(), c.resizes ? 1u : 0u);
        if (c.resizes)
        {
            const UpdateCall& call = device.updates[0];
            EXPECT_EQ(call.buffer, device.writes.back().buffer);
            EXPECT_EQ(call.mode, c.mode);
            EXPECT_EQ(call.word2, 1);
            EXPECT_EQ(call.size, c.secondFrameVertices * 16u);
            EXPECT_EQ(call.data, nullptr);
            EXPECT_EQ(call.flags, 0u);
        }
    }
}

// Covers both sources of corners: counted vertices when there are no indices, and the user's
// indices when there are.
TEST_F(DynamicGeometry, QuadsWithoutNativeSupportBecomeTriangles)
{
    // Has to be off for the request as well as the release, because both look at it to treat the
    // chunk as quads.
    GetGraphicsCaps().hasNativeQuad = false;
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();

    // Ten vertices without indices: two quads; the last two vertices are not drawn.
    DynamicGeometryChunk plain;
    ASSERT_TRUE(geometry.GetChunk(16, 10, 0, kPrimitiveQuads, plain));
    EXPECT_EQ(device.buffers.size(), 1u); // no index buffer yet
    geometry.ReleaseChunk(plain, 10, 0);
    const DynamicGeometryChunkRecord* record = geometry.GetChunkRecord(plain, false);
    ASSERT_NE(record, nullptr);
    // The chunk was requested without indices; the conversion made it an indexed one.
    EXPECT_TRUE(record->hasIndices);
    EXPECT_EQ(record->indexCount, 12u);
    EXPECT_EQ(record->topology, kPrimitiveTriangles);
    const std::vector<uint16_t> expectedPlain = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    const uint16_t* written = device.Indices(record->indexBuffer, record->indexByteOffset);
    EXPECT_EQ(std::vector<uint16_t>(written, written + 12), expectedPlain);

    geometry.DrawChunk(plain, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].indexBuffer, record->indexBuffer);
    ASSERT_EQ(device.draws[0].ranges.size(), 1u);
    // The draw takes its topology from the record, so it sees the triangles and not the quads that
    // were requested.
    EXPECT_EQ(device.draws[0].ranges[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(device.draws[0].ranges[0].indexCount, 12u);

    // With indices the user writes quad indices into scratch memory, not into a device buffer.
    DynamicGeometryChunk indexed;
    const size_t writesBefore = device.writes.size();
    ASSERT_TRUE(geometry.GetChunk(16, 8, 8, kPrimitiveQuads, indexed));
    EXPECT_EQ(device.writes.size(), writesBefore + 1); // vertices only
    ASSERT_NE(indexed.indexData, nullptr);
    // The quads come in reverse order, so output built from counted vertices instead of these
    // indices would not match.
    const uint16_t quadIndices[8] = {4, 5, 6, 7, 0, 1, 2, 3};
    std::memcpy(indexed.indexData, quadIndices, sizeof(quadIndices));
    geometry.ReleaseChunk(indexed, 8, 8);
    // Looked up again because the request for the second chunk may have moved the records.
    record = geometry.GetChunkRecord(indexed, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->indexCount, 12u);
    const std::vector<uint16_t> expectedIndexed = {4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3};
    // The first chunk left the index offset at 24, which stride 16 rounds up to 32, so the
    // record's offset is needed to find these indices.
    written = device.Indices(record->indexBuffer, record->indexByteOffset);
    EXPECT_EQ(std::vector<uint16_t>(written, written + 12), expectedIndexed);
    // Release ends the vertex write first and the index write last; 12 indices of 2 bytes make 24.
    EXPECT_EQ(device.ends.back().bytes, 24u);
}

// Each chunk meets a different part of the check in DrawChunk: the first has vertices but wrote
// none of the indices it asked for, the second is unindexed and wrote no vertices.
TEST_F(DynamicGeometry, DrawingSkipsChunksWithNothingToDraw)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();
    DynamicGeometryChunk noIndices, noVertices;
    ASSERT_TRUE(geometry.GetChunk(16, 4, 6, kPrimitiveTriangles, noIndices));
    geometry.ReleaseChunk(noIndices, 4, 0);
    ASSERT_TRUE(geometry.GetChunk(16, 4, 0, kPrimitiveTriangles, noVertices));
    geometry.ReleaseChunk(noVertices, 0, 0);
    geometry.DrawChunk(noIndices, 1, 1, nullptr, nullptr, 0);
    geometry.DrawChunk(noVertices, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

// Places a chunk behind another one, because at offset 0 a missing shift would go unnoticed.
TEST_F(DynamicGeometry, DrawRangesStartAtTheChunkInItsBuffers)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();

    // A first chunk puts the second one at vertex byte 48 and index byte 16.
    DynamicGeometryChunk first, chunk;
    ASSERT_TRUE(geometry.GetChunk(16, 3, 3, kPrimitiveTriangles, first));
    geometry.ReleaseChunk(first, 3, 3);
    ASSERT_TRUE(geometry.GetChunk(16, 6, 12, kPrimitiveTriangles, chunk));
    geometry.ReleaseChunk(chunk, 6, 12);
    const DynamicGeometryChunkRecord* record = geometry.GetChunkRecord(chunk, false);
    ASSERT_NE(record, nullptr);
    // The first chunk wrote 3 * 16 = 48 bytes of vertices and 3 * 2 = 6 bytes of indices, and
    // stride 16 rounds the 6 up to 16.
    ASSERT_EQ(record->vertexByteOffset, 48u);
    ASSERT_EQ(record->indexByteOffset, 16u);

    geometry.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    const DrawCall& whole = device.draws[0];
    EXPECT_EQ(whole.indexBuffer, record->indexBuffer);
    ASSERT_EQ(whole.streams.size(), 1u);
    EXPECT_EQ(whole.streams[0].buffer, record->vertexBuffer);
    EXPECT_EQ(whole.streams[0].stride, 16u);
    ASSERT_EQ(whole.ranges.size(), 1u);
    EXPECT_EQ(whole.ranges[0].firstIndexByte, 16u);
    EXPECT_EQ(whole.ranges[0].indexCount, 12u);
    // 48 / 16 = 3, the number of whole vertices in front of the chunk.
    EXPECT_EQ(whole.ranges[0].firstVertex, 3u);
    EXPECT_EQ(whole.ranges[0].vertexCount, 6u);
    // Its indices count from its own first vertex, so indexed draws start there.
    EXPECT_EQ(whole.ranges[0].baseVertex, 3u);

    // Ranges count from the chunk: a range starting at vertex 2 starts at vertex 3 + 2 of the
    // buffer, and one starting at index byte 12 at 16 + 12.
    DrawBuffersRange ranges[2];
    ranges[0].firstIndexByte = 0;
    ranges[0].indexCount = 6;
    ranges[0].firstVertex = 0;
    ranges[0].vertexCount = 6;
    ranges[1].firstIndexByte = 12;
    ranges[1].indexCount = 6;
    ranges[1].firstVertex = 2;
    ranges[1].vertexCount = 4;
    geometry.DrawChunk(chunk, 1, 1, nullptr, ranges, 2);
    ASSERT_EQ(device.draws.size(), 2u);
    ASSERT_EQ(device.draws[1].ranges.size(), 2u);
    // A range that starts at the chunk's first index is moved to byte 16 as well; each range gets
    // the shift once.
    EXPECT_EQ(device.draws[1].ranges[0].firstIndexByte, 16u);
    EXPECT_EQ(device.draws[1].ranges[1].firstIndexByte, 28u);
    EXPECT_EQ(device.draws[1].ranges[1].firstVertex, 5u);
    EXPECT_EQ(ranges[1].firstVertex, 2u); // the caller's ranges stay as they were

    // Unindexed: no index buffer is bound.
    DynamicGeometryChunk strip;
    ASSERT_TRUE(geometry.GetChunk(16, 4, 0, kPrimitiveTriangleStrip, strip));
    geometry.ReleaseChunk(strip, 4, 0);
    geometry.DrawChunk(strip, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 3u);
    // The first two chunks left an index buffer current in the ring. The draw goes by the record's
    // hasIndices and passes null all the same.
    EXPECT_EQ(device.draws[2].indexBuffer, nullptr);
    EXPECT_EQ(device.draws[2].ranges[0].topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(device.draws[2].ranges[0].vertexCount, 4u);
}

// The chunk fills one stream, and each channel that the shader reads and the chunk lacks gets a
// default stream.
TEST_F(DynamicGeometry, DrawingAddsDefaultStreamsForChannelsTheChunkLacks)
{
    GetGraphicsCaps().vertexChannelMask = 0xFF;
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(geometry.GetChunk(12, 3, 0, kPrimitiveTriangles, chunk));
    geometry.ReleaseChunk(chunk, 3, 0);

    // Position present; the shader also reads normals (1) and colors (2).
    geometry.DrawChunk(chunk, 0x7, 0x1, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    ASSERT_EQ(device.draws[0].streams.size(), 3u);
    EXPECT_EQ(device.draws[0].streams[1].stride, 8u);
    EXPECT_EQ(device.draws[0].channels, 0x7u);
}

// Goes through the whole end of a frame and then reuses the old handle, which is stale by now and
// gets a new id and record.
TEST_F(DynamicGeometry, NewFrameEmptiesItsParityAndRewindsTheRing)
{
    MemoryBufferDevice device(2, kOneMB, kIndexMin);
    BufferBackedDynamicGeometryBuffer& geometry = device.Geometry();
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(geometry.GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
    geometry.ReleaseChunk(chunk, 4, 6);
    ASSERT_NE(geometry.GetChunkRecord(chunk, false), nullptr);

    const int frame = AdvanceDynamicGeometryFrame();
    device.AdvanceDynamicBufferFrame(frame);
    // The lookup fails because the array for this parity was emptied; the handle itself still has
    // its old id and frame.
    EXPECT_EQ(geometry.GetChunkRecord(chunk, false), nullptr);
    EXPECT_EQ(geometry.GetCurrentVertexOffset(), 0u);
    EXPECT_EQ(geometry.GetCurrentIndexOffset(), 0u);

    // The next chunk writes from the start of the first buffers again.
    device.writes.clear();
    ASSERT_TRUE(geometry.GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
    geometry.ReleaseChunk(chunk, 4, 6);
    // The buffer from the previous frame is used again, so the count stays at 1 although a second
    // chunk was written.
    EXPECT_EQ(geometry.GetVertexBufferCount(), 1u);
    EXPECT_EQ(device.writes[0].offset, 0u);
    // The device kept its geometry buffer over the frame change and made no second one.
    EXPECT_EQ(device.created, 1);
}

// Uses a per-chunk mode, so that several buffers of both kinds exist when the geometry buffer is
// destroyed.
TEST_F(DynamicGeometry, DestroyingTheBufferDeletesEveryDeviceBuffer)
{
    MemoryBufferDevice device(1, 0, 0);
    DynamicGeometryChunk chunk;
    for (int i = 0; i < 3; ++i)
    {
        chunk = DynamicGeometryChunk();
        ASSERT_TRUE(device.Geometry().GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
        device.Geometry().ReleaseChunk(chunk, 4, 6);
    }
    std::vector<GfxBuffer*> made;
    for (const auto& buffer : device.buffers)
        made.push_back(buffer.get());
    // Three chunks with one vertex and one index buffer each.
    ASSERT_EQ(made.size(), 6u);
    device.DestroyDynamicGeometryBuffer();
    EXPECT_EQ(device.deleted.size(), 6u);
    EXPECT_TRUE(device.buffers.empty());

    // A device without a buffer of its own just makes none.
    DeviceOnlyTestDevice plain;
    // Ending a frame has to work on a device that has no geometry buffer to pass it on to.
    plain.AdvanceDynamicBufferFrame(0);
    EXPECT_EQ(plain.GetDynamicGeometryBuffer(), nullptr);
}
