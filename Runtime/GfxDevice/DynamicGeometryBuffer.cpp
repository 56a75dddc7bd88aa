/*
 * Hands out vertex and index memory that lives for one frame and draws from it. GetChunk gives a
 * handle its id and record and opens writes at the current ring offsets; ReleaseChunk ends them,
 * stores the chunk's offsets and moves the rings on by what was written; DrawChunk shifts ranges
 * that count from the chunk to places in the device buffers. Since offsets advance at release,
 * release one chunk before requesting the next from the same buffer. NewFrame expects the number
 * AdvanceDynamicGeometryFrame returned, because that frame's parity picks the records to empty.
 */
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr size_t kReservedChunkRecords = 64;

// Kept within 31 bits, which leaves the top bit of a chunk's frame free for
// kDynamicChunkOffMainThreadFrame.
std::atomic<uint32_t> s_FrameNumber{0};
std::atomic<uint32_t> s_MainThreadChunkId{0};
// A plain integer, unlike the two above, so off-main-thread handles must be taken by one thread at
// a time.
uint32_t s_OffMainThreadChunkId = 0;

// [0] and [1] by frame parity, [2] for chunks of buffers made off the main thread. Never
// destroyed: a device that is itself a static goes during exit after them and still empties them.
dynamic_array<DynamicGeometryChunkRecord>& ChunkRecords(int which)
{
    static dynamic_array<DynamicGeometryChunkRecord>* const records = new dynamic_array<DynamicGeometryChunkRecord>[3]{
        dynamic_array<DynamicGeometryChunkRecord>(kMemRenderer),
        dynamic_array<DynamicGeometryChunkRecord>(kMemRenderer),
        dynamic_array<DynamicGeometryChunkRecord>(kMemRenderer)};
    return records[which];
}

constexpr int kOffMainThreadRecords = 2;

// The handle alone picks the array: frame 6 gives 0, frame 7 gives 1, and a frame with the top bit
// set gives 2.
int RecordArrayOf(const DynamicGeometryChunk& chunk)
{
    return (chunk.frame & kDynamicChunkOffMainThreadFrame) != 0 ? kOffMainThreadRecords
                                                                : static_cast<int>(chunk.frame & 1);
}

// GetChunk and ReleaseChunk both ask this and need the same answer: the first decides where the
// user writes indices, the second whether they get converted.
bool IsNonNativeQuads(int32_t topology)
{
    return topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad;
}

// 80,000 gives 131,072; an exact power of two comes back unchanged, and 0 gives 1.
size_t NextPowerOfTwoNotBelow(size_t value)
{
    size_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}
} // namespace

// The id counter and the frame number are two separate stores, so no thread may be taking a handle
// meanwhile: it could pair a restarted id with the old frame.
int AdvanceDynamicGeometryFrame()
{
    const uint32_t ending = s_FrameNumber.load(std::memory_order_relaxed);
    s_MainThreadChunkId.store(0, std::memory_order_relaxed);
    // After 0x7FFFFFFF comes 0. That goes from odd to even, so the record arrays keep alternating
    // across the wrap.
    s_FrameNumber.store((ending + 1) & 0x7FFFFFFFu, std::memory_order_relaxed);
    return static_cast<int>(ending);
}

uint32_t GetDynamicGeometryFrame()
{
    return s_FrameNumber.load(std::memory_order_relaxed);
}

// The constructing thread settles for good which counter and record array this buffer uses; the
// threads that call it later don't matter.
DynamicGeometryBuffer::DynamicGeometryBuffer() : m_OffMainThread(!CurrentThreadIsMainThread())
{
    for (int i = 0; i < 3; ++i)
        if (ChunkRecords(i).capacity() == 0)
            ChunkRecords(i).reserve(kReservedChunkRecords);
}

// Gives back the storage of the shared record arrays too. The next constructor finds capacity 0
// and reserves it again.
DynamicGeometryBuffer::~DynamicGeometryBuffer()
{
    FreeQuadScratch();
    for (int i = 0; i < 3; ++i)
        ChunkRecords(i).clear_dealloc();
}

bool DynamicGeometryBuffer::IsChunkValid(const DynamicGeometryChunk& chunk) const
{
    if (chunk.id == -1)
        return false;
    // Only main-thread chunks expire by frame number. Off-main-thread chunks all carry the same
    // flag value, so there is no frame to compare.
    if (!m_OffMainThread && (chunk.frame & kDynamicChunkOffMainThreadFrame) == 0 &&
        chunk.frame != (s_FrameNumber.load(std::memory_order_relaxed) & 0x7FFFFFFFu))
        return false;
    return true;
}

void DynamicGeometryBuffer::NewChunkHandle(DynamicGeometryChunk& chunk)
{
    if (m_OffMainThread)
    {
        chunk.id = static_cast<int32_t>(s_OffMainThreadChunkId++);
        chunk.frame = kDynamicChunkOffMainThreadFrame;
    }
    else
    {
        // The atomic increment gives each concurrent caller its own id, and so its own record
        // slot.
        chunk.id = static_cast<int32_t>(s_MainThreadChunkId.fetch_add(1, std::memory_order_relaxed));
        chunk.frame = s_FrameNumber.load(std::memory_order_relaxed) & 0x7FFFFFFFu;
    }
    chunk.vertexData = nullptr;
    chunk.indexData = nullptr;
}

// The id is the index into the array. Creating a record may resize the array and move its
// contents, so don't hold the returned pointer across another creating call.
DynamicGeometryChunkRecord* DynamicGeometryBuffer::GetChunkRecord(const DynamicGeometryChunk& chunk,
                                                                  bool create)
{
    if (chunk.id < 0)
        return nullptr;
    dynamic_array<DynamicGeometryChunkRecord>& records = ChunkRecords(RecordArrayOf(chunk));
    const size_t index = static_cast<size_t>(chunk.id);
    if (index >= records.size())
    {
        if (!create)
            return nullptr;
        // Ids can reach the device thread out of order, so this may add several default records at
        // once: id 5 in an empty array makes six.
        records.resize_initialized(index + 1);
    }
    return &records[index];
}

// Growing frees the old block first, so earlier contents are lost. If the allocation fails,
// pointer and capacity are left at null and 0, in step with each other.
uint16_t* DynamicGeometryBuffer::GetQuadScratch(size_t count)
{
    if (count <= m_QuadScratchCapacity)
        return m_QuadScratch;
    FreeQuadScratch();
    m_QuadScratch = static_cast<uint16_t*>(NIMBO_MALLOC_NULL(kMemRenderer, count * sizeof(uint16_t)));
    if (m_QuadScratch != nullptr)
        m_QuadScratchCapacity = count;
    return m_QuadScratch;
}

void DynamicGeometryBuffer::FreeQuadScratch()
{
    NIMBO_FREE(kMemRenderer, m_QuadScratch);
    m_QuadScratch = nullptr;
    m_QuadScratchCapacity = 0;
}

bool DynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices,
                                     GfxPrimitiveType topology, DynamicGeometryChunk& chunk)
{
    // A handle still valid in this frame keeps its id, and its record is overwritten below; an
    // empty or stale one gets a new id.
    if (!IsChunkValid(chunk))
        NewChunkHandle(chunk);
    chunk.vertexData = nullptr;
    chunk.indexData = nullptr;

    DynamicGeometryChunkRecord* record = GetChunkRecord(chunk, true);
    *record = DynamicGeometryChunkRecord();
    record->topology = topology;
    // Remembers that indices were asked for, even if none get written. DrawChunk relies on this to
    // skip such a chunk instead of drawing it unindexed.
    record->hasIndices = maxIndices != 0;
    record->stride = stride;
    record->vertexCount = maxVertices;
    record->indexCount = maxIndices;

    size_t indexBytes = size_t(maxIndices) * 2;
    if (IsNonNativeQuads(topology))
    {
        // The user writes quad indices here; they become triangles at release.
        chunk.indexData = GetQuadScratch(maxIndices);
        if (maxIndices != 0 && chunk.indexData == nullptr)
        {
            // No device memory has been taken yet, so this ends no write and leaves both offsets
            // where they are.
            ReleaseChunkInternal(*record, 0, 0);
            chunk.vertexData = nullptr;
            chunk.indexData = nullptr;
            m_ChunkOpen = false;
            return false;
        }
        // Keeps the device index ring untouched for now; ConvertQuadsToTriangles allocates from it
        // once the real number of quads is known.
        indexBytes = 0;
    }

    // Widened before multiplying, so that large strides and counts don't overflow 32 bits.
    const size_t vertexBytes = size_t(stride) * maxVertices;
    bool failed = false;
    if (vertexBytes > 0)
    {
        chunk.vertexData = AllocVertexMemory(*record, vertexBytes);
        failed = chunk.vertexData == nullptr;
    }
    if (!failed && indexBytes > 0)
    {
        chunk.indexData = static_cast<uint16_t*>(AllocIndexMemory(*record, indexBytes));
        failed = chunk.indexData == nullptr;
    }
    if (failed)
    {
        // Vertex memory may have been opened before index memory failed. Releasing with zero
        // counts ends that write and doesn't advance the ring.
        ReleaseChunkInternal(*record, 0, 0);
        chunk.vertexData = nullptr;
        chunk.indexData = nullptr;
        m_ChunkOpen = false;
        return false;
    }
    m_ChunkOpen = true;
    return true;
}

void DynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten,
                                         uint32_t indicesWritten)
{
    DynamicGeometryChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr)
        return;
    record->vertexCount = verticesWritten;
    record->indexCount = indicesWritten;
    if (IsNonNativeQuads(record->topology))
    {
        // Conversion has to come before the internal release: it opens the index write that the
        // release ends, and sets the index count by which the ring advances. It also reads the
        // scratch indices, which are freed right after.
        ConvertQuadsToTriangles(chunk, *record);
        FreeQuadScratch();
    }
    ReleaseChunkInternal(*record, record->vertexCount, record->indexCount);
    m_ChunkOpen = false;
}

void DynamicGeometryBuffer::ConvertQuadsToTriangles(DynamicGeometryChunk& chunk,
                                                    DynamicGeometryChunkRecord& record)
{
    const bool fromScratch = record.hasIndices;
    size_t corners = fromScratch ? record.indexCount : record.vertexCount;
    // Never read past the quad indices the user had room for.
    if (fromScratch)
        corners = std::min(corners, m_QuadScratchCapacity);
    if (corners <= 3)
        return;
    // Leftover corners are dropped: 10 vertices make 2 quads, which need 2 * 12 = 24 bytes for 12
    // indices.
    const size_t quads = corners / 4;
    uint16_t* out = static_cast<uint16_t*>(AllocIndexMemory(record, quads * 12));
    chunk.indexData = out;
    // Set before the null check, so that a failed allocation leaves an indexed record with 0
    // indices, which DrawChunk skips.
    record.hasIndices = true;
    record.topology = kPrimitiveTriangles;
    if (out == nullptr)
    {
        // Nothing to draw rather than a write through a null pointer.
        record.indexCount = 0;
        return;
    }
    for (size_t k = 0; k < quads; ++k)
    {
        uint16_t q[4];
        for (int c = 0; c < 4; ++c)
            q[c] = fromScratch ? m_QuadScratch[k * 4 + c] : static_cast<uint16_t>(k * 4 + c);
        // Both triangles share the diagonal from corner 0 to corner 2 and keep the quad's winding:
        // 4, 5, 6, 7 becomes 4, 5, 6 and 4, 6, 7.
        out[0] = q[0];
        out[1] = q[1];
        out[2] = q[2];
        out[3] = q[0];
        out[4] = q[2];
        out[5] = q[3];
        out += 6;
    }
    record.indexCount = static_cast<uint32_t>(quads * 6);
}

void DynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channels,
                                      uint32_t presentChannels, VertexDeclaration* declaration,
                                      const DrawBuffersRange* ranges, int rangeCount)
{
    const DynamicGeometryChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr || (record->hasIndices && record->indexCount == 0) || record->vertexCount == 0)
        return;

    DrawBuffersRange whole;
    // Null ranges mean the whole chunk, whatever rangeCount says.
    if (ranges == nullptr)
    {
        whole.firstIndexByte = 0;
        whole.indexCount = record->indexCount;
        whole.firstVertex = 0;
        whole.vertexCount = record->vertexCount;
        ranges = &whole;
        rangeCount = 1;
    }
    if (rangeCount <= 0)
        return;

    // Works on copies because DrawChunkInternal shifts the ranges in place, and the caller's must
    // stay as they are. Topology comes from the record, since quads may have become triangles, and
    // a base vertex set in the caller's range is not taken over.
    const auto fill = [record](DrawBuffersRange& draw, const DrawBuffersRange& range)
    {
        draw.topology = static_cast<GfxPrimitiveType>(record->topology);
        if (record->hasIndices)
        {
            draw.firstIndexByte = range.firstIndexByte;
            draw.indexCount = range.indexCount;
        }
        draw.firstVertex = range.firstVertex;
        draw.vertexCount = range.vertexCount;
    };
    // Nearly every chunk draws one range: it alone is built, on the stack (clearing a whole local
    // array of ranges on every draw costs more than the draw's own bookkeeping).
    if (rangeCount == 1)
    {
        DrawBuffersRange draw;
        fill(draw, ranges[0]);
        DrawChunkInternal(*record, channels, presentChannels, declaration, &draw, 1);
        return;
    }
    // A few more stay on the stack too, off the allocator.
    constexpr int kLocalRanges = 4;
    DrawBuffersRange local[kLocalRanges];
    dynamic_array<DrawBuffersRange> heap(kMemTempAlloc);
    DrawBuffersRange* draws = local;
    if (rangeCount > kLocalRanges)
    {
        heap.resize_initialized(static_cast<size_t>(rangeCount));
        draws = heap.data();
    }
    for (int i = 0; i < rangeCount; ++i)
        fill(draws[i], ranges[i]);
    DrawChunkInternal(*record, channels, presentChannels, declaration, draws, rangeCount);
}

void DynamicGeometryBuffer::NewFrame(int)
{
    // The derived NewFrame empties the off-main-thread records in the same call, so restarted ids
    // don't meet old records.
    s_OffMainThreadChunkId = 0;
}

// ---------------------------------------------------------------------------------------------

BufferBackedDynamicGeometryBuffer::BufferBackedDynamicGeometryBuffer(GfxDevice& device, int mode,
                                                                     size_t minVertexBufferSize,
                                                                     size_t minIndexBufferSize)
    : m_Device(device), m_Mode(mode), m_VertexBuffers(kMemRenderer), m_IndexBuffers(kMemRenderer),
      m_MinVertexBufferSize(minVertexBufferSize), m_MinIndexBufferSize(minIndexBufferSize)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
}

// Runs before the base destructor and calls into the device, which must therefore still be alive.
BufferBackedDynamicGeometryBuffer::~BufferBackedDynamicGeometryBuffer()
{
    for (GfxBuffer* buffer : m_VertexBuffers)
        m_Device.DeleteBuffer(buffer);
    for (GfxBuffer* buffer : m_IndexBuffers)
        m_Device.DeleteBuffer(buffer);
}

// Device buffers are kept with their sizes and refilled from offset 0. The frame passed in is the
// one that ended, so the records of the frame now starting, in the other array, are left alone.
void BufferBackedDynamicGeometryBuffer::NewFrame(int frame)
{
    DynamicGeometryBuffer::NewFrame(frame);
    ChunkRecords(frame & 1).clear();
    ChunkRecords(kOffMainThreadRecords).clear();
    m_VertexOffset = 0;
    m_IndexOffset = 0;
    // -1 means no buffer was used yet, and AllocMemory depends on seeing it for the first chunk.
    if (m_CurrentVertexBuffer != -1)
        m_CurrentVertexBuffer = 0;
    if (m_CurrentIndexBuffer != -1)
        m_CurrentIndexBuffer = 0;
}

// Ring is passed by value but holds references, so changes to offset and current land in the
// members. The offset is only aligned or reset here; ReleaseChunkInternal advances it.
void* BufferBackedDynamicGeometryBuffer::AllocMemory(Ring ring, DynamicGeometryChunkRecord& record,
                                                     size_t bytes)
{
    if (m_Mode == 2)
    {
        if (ring.current == -1)
        {
            ring.current = 0;
            ring.offset = 0;
        }
        else
        {
            // Draws address a chunk's vertices in whole records; the index side keeps the same rule.
            if (record.stride > 0)
                ring.offset = (ring.offset + record.stride - 1) / record.stride * record.stride;
            const GfxBuffer* buffer = static_cast<size_t>(ring.current) < ring.buffers.size()
                                          ? ring.buffers[ring.current]
                                          : nullptr;
            // An exact fit also moves on: in a 1,048,576-byte buffer, a 524,288-byte chunk at
            // offset 524,288 goes to the next buffer.
            if (buffer != nullptr && ring.offset + bytes >= buffer->m_Size)
            {
                ++ring.current;
                ring.offset = 0;
            }
        }
    }
    else
    {
        ++ring.current;
        ring.offset = 0;
    }

    if (static_cast<size_t>(ring.current) >= ring.buffers.size())
    {
        GfxBuffer* created = ring.index ? m_Device.CreateIndexBuffer() : m_Device.CreateVertexBuffer();
        if (created == nullptr)
            return nullptr;
        ring.buffers.push_back(created);
        // In the per-chunk modes, failed creations leave current beyond the end of the array; this
        // brings it back to the buffer just added.
        ring.current = static_cast<int>(ring.buffers.size()) - 1;
    }
    GfxBuffer* buffer = ring.buffers[ring.current];

    const size_t request = std::max(bytes, ring.minimumSize);
    size_t newSize = 0;
    if (m_Mode == 2)
    {
        // Mode 2 only ever grows a buffer, so 1,500,000 bytes give 2,097,152. One that already
        // holds chunks of this frame passed the fit test above and is not resized under them.
        if (buffer->m_Size < request)
            newSize = NextPowerOfTwoNotBelow(request);
    }
    else if (buffer->m_Size != request)
        newSize = request;
    if (newSize != 0)
        m_Device.UpdateBuffer(buffer, m_Mode, 1, newSize, nullptr, 0);

    // A failed resize shows only in the size. Returning before the record gets the buffer keeps
    // the release from ending a write that never began.
    if (buffer->m_Size < request)
        return nullptr;
    (ring.index ? record.indexBuffer : record.vertexBuffer) = buffer;
    return m_Device.BeginBufferWrite(buffer, ring.offset, bytes);
}

void* BufferBackedDynamicGeometryBuffer::AllocVertexMemory(DynamicGeometryChunkRecord& record, size_t bytes)
{
    return AllocMemory(
        Ring{m_VertexBuffers, m_VertexOffset, m_CurrentVertexBuffer, m_MinVertexBufferSize, false}, record,
        bytes);
}

void* BufferBackedDynamicGeometryBuffer::AllocIndexMemory(DynamicGeometryChunkRecord& record, size_t bytes)
{
    return AllocMemory(Ring{m_IndexBuffers, m_IndexOffset, m_CurrentIndexBuffer, m_MinIndexBufferSize, true},
                       record, bytes);
}

// At this point the offsets are still the chunk's start, so they are stored before being advanced.
// Advancing by the written bytes instead of the requested ones lets the next chunk use the
// unwritten tail.
void BufferBackedDynamicGeometryBuffer::ReleaseChunkInternal(DynamicGeometryChunkRecord& record,
                                                             uint32_t vertices, uint32_t indices)
{
    const size_t vertexBytes = size_t(vertices) * record.stride;
    const size_t indexBytes = size_t(indices) * 2;
    record.vertexByteOffset = m_VertexOffset;
    m_VertexOffset += vertexBytes;
    record.indexByteOffset = m_IndexOffset;
    m_IndexOffset += indexBytes;
    if (record.vertexBuffer != nullptr)
        m_Device.EndBufferWrite(record.vertexBuffer, vertexBytes);
    if (record.indexBuffer != nullptr)
        m_Device.EndBufferWrite(record.indexBuffer, indexBytes);
}

// Changes the ranges it is given. With stride 16 and byte offset 48 the base vertex is 3, so a
// range starting at vertex 2 of the chunk starts at vertex 5 of the buffer.
void BufferBackedDynamicGeometryBuffer::DrawChunkInternal(const DynamicGeometryChunkRecord& record,
                                                          uint32_t channels, uint32_t presentChannels,
                                                          VertexDeclaration* declaration,
                                                          DrawBuffersRange* ranges, int rangeCount)
{
    VertexStreamSource streams[3];
    streams[0].buffer = record.vertexBuffer;
    streams[0].stride = record.stride;

    // The chunk's vertices start at its byte offset, rounded up to whole vertices.
    const uint32_t baseVertex =
        record.stride > 0
            ? static_cast<uint32_t>((record.vertexByteOffset + record.stride - 1) / record.stride)
            : 0;
    // One past the highest vertex in use, counted from the start of the buffer: a 6-vertex chunk
    // at base vertex 3 gives 9.
    uint32_t lastVertex = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        // The chunk's indices count from its first vertex.
        if (record.hasIndices)
        {
            ranges[i].firstIndexByte += static_cast<uint32_t>(record.indexByteOffset);
            ranges[i].baseVertex += baseVertex;
        }
        ranges[i].firstVertex += baseVertex;
        lastVertex = std::max(lastVertex, ranges[i].firstVertex + ranges[i].vertexCount);
    }
    lastVertex = std::max(lastVertex, baseVertex + record.vertexCount);

    // One stream is filled and the array has room for three, so at most two default streams can
    // join it.
    const int streamCount = BindDefaultVertexStreams(m_Device, streams, 1, 3, static_cast<int>(lastVertex),
                                                     channels, presentChannels);
    m_Device.DrawBuffers(record.hasIndices ? record.indexBuffer : nullptr, streams, streamCount, ranges,
                         rangeCount, declaration, channels);
}
