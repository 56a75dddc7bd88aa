/*
 * Bytes written through BeginBufferWrite land straight in a buffer's vector, and DrawBuffers
 * copies the drawn range out at the moment of the call, so a later overwrite of the same memory
 * leaves earlier records intact. Buffers belong to the device's buffers list, and everyone else
 * holds plain pointers into it. UpdateBuffer has to size a buffer before a nonempty write can be
 * mapped. The text log has its own mutex, and the recordDraws switch turns off both the log and
 * the draw copies.
 */
#pragma once
// A device whose buffers are plain memory behind the real dynamic geometry buffer ring. It logs
// the buffer, matrix and draw operations it is asked for, keeps a copy of what each draw reads
// (vertices and indices), and can be told to refuse mapping. Used by the immediate-mode,
// batching and geometry-job tests and benchmarks.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MemoryGeometryBuffer : public GfxBuffer
{
public:
    // Nothing to release here: the storage is a vector that goes away with the object.
    void UnloadFromGfxDevice() override {}
    std::vector<uint8_t> bytes;
};

struct RecordedDraw
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t channels = 0;
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
    bool indexed = false;
    std::vector<uint8_t> vertices; // the range's vertices
    std::vector<uint16_t> indices; // relative to the range's first vertex
    Matrix4x4f world;

    // A record with stride 0 counts as empty instead of dividing by zero. With stride 24, 96
    // recorded bytes give 4 vertices.
    uint32_t VertexCount() const { return stride != 0 ? static_cast<uint32_t>(vertices.size() / stride) : 0; }
    template <typename T>
    T VertexAt(uint32_t vertex, uint32_t byteOffset) const
    {
        T value;
        // Copying bytes avoids an unaligned read through a T pointer, so T must be trivially
        // copyable. Vertex 2 at stride 24 and offset 12 reads from byte 60, and the caller keeps
        // that range inside vertices.
        memcpy(&value, vertices.data() + size_t(vertex) * stride + byteOffset, sizeof(T));
        return value;
    }
};

class MemoryGeometryDevice : public DeviceOnlyTestDevice
{
public:
    explicit MemoryGeometryDevice(int mode = 2, size_t minVertexBytes = 1 << 20,
                                  size_t minIndexBytes = 1 << 16)
        : m_Mode(mode), m_MinVertex(minVertexBytes), m_MinIndex(minIndexBytes)
    {
    }
    ~MemoryGeometryDevice() override
    {
        // Unmapping dispatches to this device only while it still exists.
        WaitOnAllGeometryJobs();
        // This must run in the body, while the buffers member is still alive, because members are
        // destroyed before the base destructor starts.
        DestroyDynamicGeometryBuffer();
        ReleaseSharedResources();
    }

    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return NIMBO_NEW(BufferBackedDynamicGeometryBuffer, kMemGfxDevice, *this, m_Mode, m_MinVertex,
                         m_MinIndex);
    }

    GfxBuffer* CreateVertexBuffer() override { return Create(kGfxBufferKindVertex); }
    GfxBuffer* CreateIndexBuffer() override { return Create(kGfxBufferKindIndex); }
    MemoryGeometryBuffer* Create(GfxBufferKind kind)
    {
        // Each buffer is its own heap object, so growth of the list never moves it and the
        // returned pointer holds until DeleteBuffer or the end of the device.
        buffers.push_back(std::make_unique<MemoryGeometryBuffer>());
        buffers.back()->m_Kind = kind;
        return buffers.back().get();
    }
    void UpdateBuffer(GfxBuffer* buffer, int mode, int, size_t size, const void* data, uint32_t) override
    {
        MemoryGeometryBuffer& b = static_cast<MemoryGeometryBuffer&>(*buffer);
        // Old contents are dropped, and a null data pointer leaves size zero bytes. The vector may
        // reallocate, so a pointer from an earlier BeginBufferWrite must not be used after this.
        b.bytes.assign(size, 0);
        if (data != nullptr)
            memcpy(b.bytes.data(), data, size);
        b.m_Size = size;
        b.m_Usage = mode;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        // Logged before the checks, so a refused mapping also shows up in the log.
        Log("BeginBufferWrite", buffer, size);
        if (refuseWrites || buffer == nullptr)
            return nullptr;
        MemoryGeometryBuffer& b = static_cast<MemoryGeometryBuffer&>(*buffer);
        // A range may end exactly at the buffer's end: in 64 bytes, offset 48 with size 16 maps,
        // while size 17 gives null.
        return offset + size <= b.bytes.size() ? b.bytes.data() + offset : nullptr;
    }
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
    {
        Log("EndBufferWrite", buffer, bytesWritten);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        for (auto it = buffers.begin(); it != buffers.end(); ++it)
            if (it->get() == buffer)
            {
                // Erasing invalidates the iterator, hence the break. Buffers created later move
                // down one place, and with them the ids that later log entries show.
                buffers.erase(it);
                break;
            }
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType) override
    {
        Log("SetWorldMatrixAndType", nullptr, transformType);
        // The base sets the matrix and then calls SetFrontFaceFlipped virtually, which ends in the
        // override below.
        GfxDevice::SetWorldMatrixAndType(matrix, transformType);
    }
    void SetFrontFaceFlipped(bool flipped) override { frontFaceFlipped = flipped; }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channels) override
    {
        // Counts calls, not ranges, and does so even with recording off, so benchmarks can count
        // without paying for copies.
        ++drawCalls;
        Log("DrawBuffers", indexBuffer, static_cast<size_t>(rangeCount));
        if (!recordDraws || streamCount < 1 || rangeCount < 1)
            return;
        // Only the first range and the first stream are kept; the log entry still carries the full
        // range count.
        const DrawBuffersRange& range = ranges[0];
        RecordedDraw draw;
        draw.topology = range.topology;
        draw.channels = channels;
        draw.stride = streams[0].stride;
        draw.declaration = declaration;
        draw.world = GetWorldMatrix();
        const auto& vertexBytes = static_cast<const MemoryGeometryBuffer*>(streams[0].buffer)->bytes;
        // Vertex positions turn into byte positions: firstVertex 4 at stride 24 starts at byte 96.
        const size_t first = size_t(range.firstVertex) * draw.stride;
        draw.vertices.assign(vertexBytes.begin() + first,
                             vertexBytes.begin() + first + size_t(range.vertexCount) * draw.stride);
        if (indexBuffer != nullptr)
        {
            draw.indexed = true;
            const auto& indexBytes = static_cast<const MemoryGeometryBuffer*>(indexBuffer)->bytes;
            draw.indices.resize(range.indexCount);
            // Indices are 16-bit, two bytes each, while firstIndexByte is already a byte offset
            // and is not scaled.
            memcpy(draw.indices.data(), indexBytes.data() + range.firstIndexByte, range.indexCount * 2);
        }
        draws.push_back(std::move(draw));
    }

    // Entries of the log that start with the given operation name.
    std::vector<std::string> LogOf(const std::string& operation) const
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        std::vector<std::string> out;
        // This is a prefix match, so a shorter name also collects longer operations that begin
        // with it.
        for (const std::string& entry : log)
            if (entry.compare(0, operation.size(), operation) == 0)
                out.push_back(entry);
        return out;
    }
    // The id a buffer has in log entries: its position in creation order.
    int BufferId(const GfxBuffer* buffer) const
    {
        for (size_t i = 0; i < buffers.size(); ++i)
            if (buffers[i].get() == buffer)
                return static_cast<int>(i);
        return -1;
    }

    bool refuseWrites = false;
    bool recordDraws = true;
    bool frontFaceFlipped = false;
    int drawCalls = 0;
    std::vector<std::unique_ptr<MemoryGeometryBuffer>> buffers;
    std::vector<RecordedDraw> draws;
    std::vector<std::string> log;

private:
    void Log(const char* operation, const GfxBuffer* buffer, size_t value)
    {
        if (!recordDraws)
            return;
        std::lock_guard<std::mutex> lock(m_LogMutex);
        // An entry reads operation, buffer id, value, as in "DrawBuffers 1 1". A null buffer gets
        // id -1.
        log.push_back(std::string(operation) + " " + std::to_string(BufferId(buffer)) + " " +
                      std::to_string(value));
    }

    int m_Mode;
    size_t m_MinVertex;
    size_t m_MinIndex;
    // Mutable so that the const LogOf can lock it.
    mutable std::mutex m_LogMutex;
};
