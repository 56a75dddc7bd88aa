#pragma once
// DynamicGeometryBuffer: per-device memory for geometry that lives one frame. A user asks for a
// chunk (stride, upper bounds of vertices and indices, topology), writes through the CPU
// pointers it gets, releases the chunk with the counts actually written, and may then draw it
// any number of times until the end of the frame.
//
// Contract:
// - A chunk of a buffer made on the main thread is valid until AdvanceDynamicGeometryFrame ends
//   its frame; a chunk of a buffer made on another thread until that buffer's next NewFrame.
//   Drawing a chunk after that is not allowed.
// - Chunk ids of main-thread buffers come from an atomic counter, so jobs may take handles
//   concurrently; the device buffers, offsets and records are touched only by the thread that
//   owns the device.
// - A chunk that cannot get memory fails GetChunk with both pointers null; the caller must not
//   write. A request without vertices and indices succeeds without memory.
// - Chunk records live in process-wide arrays (one per frame parity, one for the chunks of
//   buffers made off the main thread), shared by every buffer.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

// The user's handle. A handle with id -1 is empty.
struct DynamicGeometryChunk
{
    void* vertexData = nullptr;
    uint16_t* indexData = nullptr;
    int32_t id = -1;
    // The frame number masked to 31 bits, or kDynamicChunkOffMainThreadFrame. A threaded client's
    // chunk has no handle (id -1) and numbers its chunks here instead, so that the device worker
    // draws each from the data released for it.
    uint32_t frame = 0;
};

inline constexpr uint32_t kDynamicChunkOffMainThreadFrame = 0x80000000u;

struct DynamicGeometryChunkRecord
{
    bool hasIndices = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    size_t vertexByteOffset = 0;
    size_t indexByteOffset = 0;
};

class DynamicGeometryBuffer
{
public:
    DynamicGeometryBuffer();
    DynamicGeometryBuffer(const DynamicGeometryBuffer&) = delete;
    DynamicGeometryBuffer& operator=(const DynamicGeometryBuffer&) = delete;
    virtual ~DynamicGeometryBuffer();

    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices,
                          GfxPrimitiveType topology, DynamicGeometryChunk& chunk);
    virtual void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten);
    // channels: what the shader reads; presentChannels: what the chunk's vertices hold. Without
    // ranges one range covers the whole chunk; range indices and vertices count from the chunk.
    virtual void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channels, uint32_t presentChannels,
                           VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount);
    virtual void NewFrame(int frame);
    // Null for an empty handle, or, unless create is set, for an id without a record.
    virtual DynamicGeometryChunkRecord* GetChunkRecord(const DynamicGeometryChunk& chunk, bool create);
    virtual void* AllocVertexMemory(DynamicGeometryChunkRecord& record, size_t bytes) = 0;
    virtual void* AllocIndexMemory(DynamicGeometryChunkRecord& record, size_t bytes) = 0;
    virtual void DrawChunkInternal(const DynamicGeometryChunkRecord& record, uint32_t channels,
                                   uint32_t presentChannels, VertexDeclaration* declaration,
                                   DrawBuffersRange* ranges, int rangeCount) = 0;
    virtual void ReleaseChunkInternal(DynamicGeometryChunkRecord& record, uint32_t vertices,
                                      uint32_t indices) = 0;

    bool IsChunkValid(const DynamicGeometryChunk& chunk) const;
    void NewChunkHandle(DynamicGeometryChunk& chunk);

    bool IsChunkOpen() const { return m_ChunkOpen; }
    bool IsOffMainThread() const { return m_OffMainThread; }

protected:
    // Room for count 16-bit indices; null when the memory cannot be had.
    uint16_t* GetQuadScratch(size_t count);
    void FreeQuadScratch();

private:
    void ConvertQuadsToTriangles(DynamicGeometryChunk& chunk, DynamicGeometryChunkRecord& record);

    uint16_t* m_QuadScratch = nullptr;
    size_t m_QuadScratchCapacity = 0;
    bool m_ChunkOpen = false;
    bool m_OffMainThread = false;
};

// Reuses device buffers as rings. Modes: 1 a buffer per chunk sized exactly; 2 chunks follow
// each other in one buffer while they fit, buffers grow in powers of two; 4 a buffer per chunk,
// resized to exactly the request whenever the size differs.
class BufferBackedDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    BufferBackedDynamicGeometryBuffer(GfxDevice& device, int mode, size_t minVertexBufferSize,
                                      size_t minIndexBufferSize);
    ~BufferBackedDynamicGeometryBuffer() override;

    void NewFrame(int frame) override;
    void* AllocVertexMemory(DynamicGeometryChunkRecord& record, size_t bytes) override;
    void* AllocIndexMemory(DynamicGeometryChunkRecord& record, size_t bytes) override;
    void DrawChunkInternal(const DynamicGeometryChunkRecord& record, uint32_t channels,
                           uint32_t presentChannels, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                           int rangeCount) override;
    void ReleaseChunkInternal(DynamicGeometryChunkRecord& record, uint32_t vertices,
                              uint32_t indices) override;

    int GetMode() const { return m_Mode; }
    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.size(); }
    size_t GetCurrentVertexOffset() const { return m_VertexOffset; }
    size_t GetCurrentIndexOffset() const { return m_IndexOffset; }

private:
    struct Ring
    {
        dynamic_array<GfxBuffer*>& buffers;
        size_t& offset;
        int& current;
        size_t minimumSize;
        bool index;
    };
    void* AllocMemory(Ring ring, DynamicGeometryChunkRecord& record, size_t bytes);

    GfxDevice& m_Device;
    int m_Mode;
    dynamic_array<GfxBuffer*> m_VertexBuffers;
    dynamic_array<GfxBuffer*> m_IndexBuffers;
    size_t m_VertexOffset = 0;
    size_t m_IndexOffset = 0;
    int m_CurrentVertexBuffer = -1;
    int m_CurrentIndexBuffer = -1;
    size_t m_MinVertexBufferSize;
    size_t m_MinIndexBufferSize;
};

// Ends the main thread's frame: answers the frame number that ends, restarts the main thread's
// chunk ids at 0 and moves to the next frame. The player loop calls it at the end of each frame
// and hands the answer to GfxDevice::AdvanceDynamicBufferFrame of the current device.
int AdvanceDynamicGeometryFrame();
// The current frame number (31 bits).
uint32_t GetDynamicGeometryFrame();
