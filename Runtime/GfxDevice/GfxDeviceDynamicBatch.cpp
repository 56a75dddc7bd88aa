// Dynamic batching of the device base: small meshes are transformed on the processor into one
// chunk of the dynamic geometry buffer and drawn with one call.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexData/TransformVertices.h"

namespace
{
// Packs the meshes of one batch behind each other and draws them together. BeginDynamicBatch
// resets the shared state in m_DynamicBatch and reserves a chunk for the whole batch,
// DynamicBatchMesh appends transformed vertices and rebased indices at the write pointers, and
// EndDynamicBatch releases the chunk, draws it and updates the statistics. The calls must come in
// that order: the open flag, set by a successful begin, gates the other two. Quads become triangle
// lists on the way, so the index counts in the state are those of the triangles.
int QuadIndicesAsTriangles(int indexCount)
{
    return indexCount / 4 * 6;
}

// Primitives of n batched indices; quads were written as triangles.
int BatchedPrimitiveCount(GfxPrimitiveType topology, int n)
{
    // For a joined strip the result includes the zero-area triangles of the joint: two strips of 4
    // indices take 4 + 2 + 4 = 10, counted as 8 primitives, of which 4 are visible.
    switch (topology)
    {
    case kPrimitiveTriangles:
    case kPrimitiveQuads:
        return n / 3;
    case kPrimitiveTriangleStrip:
        return n - 2;
    case kPrimitiveLines:
        return n / 2;
    case kPrimitiveLineStrip:
        return n - 1;
    case kPrimitivePoints:
        return n;
    default:
        return 0;
    }
}
} // namespace

bool GfxDevice::BeginDynamicBatch(uint32_t* channelMask, uint32_t channelFlags, uint32_t stride,
                                  VertexDeclaration* declaration, int vertexCount, int indexCount,
                                  GfxPrimitiveType topology)
{
    DynamicBatchState& batch = m_DynamicBatch;
    batch.startTicks = GetTimeSinceStartupTicks();
    batch.channelMask = channelMask != nullptr ? *channelMask : 0;
    batch.channelFlags = channelFlags;
    batch.stride = stride;
    batch.declaration = declaration;
    // Negative counts become 0 here, because the casts to unsigned below would turn them into huge
    // requests.
    batch.vertexCount = vertexCount > 0 ? vertexCount : 0;
    batch.topology = topology;
    indexCount = indexCount > 0 ? indexCount : 0;
    batch.indexCount = topology == kPrimitiveQuads ? QuadIndicesAsTriangles(indexCount) : indexCount;
    batch.verticesWritten = 0;
    batch.indicesWritten = 0;
    batch.meshes = 0;
    batch.chunk = DynamicGeometryChunk();
    batch.vertexWritePointer = nullptr;
    batch.indexWritePointer = nullptr;

    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    // The chunk is asked for as triangles, while batch.topology stays quads, which is how
    // DynamicBatchMesh knows it has to convert.
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    batch.open = buffer != nullptr &&
                 buffer->GetChunk(stride, static_cast<uint32_t>(batch.vertexCount),
                                  static_cast<uint32_t>(batch.indexCount), chunkTopology, batch.chunk);
    if (batch.open)
    {
        batch.vertexWritePointer = static_cast<uint8_t*>(batch.chunk.vertexData);
        batch.indexWritePointer = batch.chunk.indexData;
    }
    return batch.open;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, int firstVertex,
                                 int vertexCount, const uint16_t* indices, int indexCount,
                                 uint32_t transformFlags)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.open || vertexData == nullptr || vertexCount < 0 || indexCount < 0 ||
        (indexCount > 0 && indices == nullptr))
        return;

    dynamic_array<uint16_t> quadIndices(kMemTempAlloc);
    const uint16_t* source = indices;
    int sourceCount = indexCount;
    if (batch.topology == kPrimitiveQuads)
    {
        // Indices beyond the last whole quad are dropped, as in the reservation: 10 indices give 2
        // quads and 12 triangle indices.
        const int quads = indexCount / 4;
        quadIndices.resize_uninitialized(size_t(quads) * 6);
        for (int q = 0; q < quads; ++q)
        {
            const uint16_t* corner = indices + q * 4;
            uint16_t* out = quadIndices.data() + q * 6;
            // The quad is split along the diagonal from corner 0 to corner 2; both halves run in
            // the quad's own winding.
            out[0] = corner[0];
            out[1] = corner[1];
            out[2] = corner[2];
            out[3] = corner[0];
            out[4] = corner[2];
            out[5] = corner[3];
        }
        source = quadIndices.data();
        sourceCount = quads * 6;
    }

    // A strip after another is joined by the last index written and its own first one; when the
    // indices so far are odd in number the last one goes in once more, so the strip keeps its
    // winding.
    const bool joinStrip =
        batch.topology == kPrimitiveTriangleStrip && batch.indicesWritten > 0 && sourceCount > 0;
    // With 5 indices written the padding is 3 (last, last, first) and the new strip starts at
    // position 8; with 4 it is 2 and the start is 6. The start is even both times.
    const int padding = joinStrip ? 2 + (batch.indicesWritten & 1) : 0;
    // Memory beyond what the batch asked for belongs to other chunks: a mesh that does not fit
    // is left out.
    if (batch.verticesWritten + vertexCount > batch.vertexCount ||
        batch.indicesWritten + padding + sourceCount > batch.indexCount ||
        (vertexCount > 0 && batch.vertexWritePointer == nullptr) ||
        (sourceCount + padding > 0 && batch.indexWritePointer == nullptr))
        return;

    // Works modulo 65536, so a negative difference is fine: with 10 vertices written and
    // firstVertex 100 it is 65446, and index 103 becomes 65549 - 65536 = 13, the fourth vertex of
    // this mesh.
    const uint16_t rebase = static_cast<uint16_t>(batch.verticesWritten - firstVertex);
    uint16_t* out = batch.indexWritePointer;
    if (joinStrip)
    {
        for (int i = 0; i < padding - 1; ++i)
            *out++ = batch.lastIndex;
        *out++ = static_cast<uint16_t>(source[0] + rebase);
    }
    for (int i = 0; i < sourceCount; ++i)
        *out++ = static_cast<uint16_t>(source[i] + rebase);
    const int indicesCopied = static_cast<int>(out - batch.indexWritePointer);
    // Kept in rebased form, so the next joint can repeat it without knowing this mesh's offset.
    if (sourceCount > 0)
        batch.lastIndex = static_cast<uint16_t>(source[sourceCount - 1] + rebase);

    // The untyped vertexData must point to a TransformVerticesSource, not to raw vertices.
    const int written = TransformVerticesFromSource(batch.vertexWritePointer, matrix,
                                                    *static_cast<const TransformVerticesSource*>(vertexData),
                                                    firstVertex, vertexCount, batch.channelFlags, transformFlags);

    batch.indicesWritten += indicesCopied;
    batch.indexWritePointer += indicesCopied;
    // Pointer and count advance by what the transform reports, and must stay in step: the next
    // mesh's rebase is taken from verticesWritten.
    batch.vertexWritePointer += size_t(written) * batch.stride;
    batch.verticesWritten += written;
    ++batch.meshes;
}

void GfxDevice::EndDynamicBatch(uint32_t transformType)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.open)
        return;
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    // Passes the counts really written, which are below the reserved ones when a mesh was left
    // out.
    buffer->ReleaseChunk(batch.chunk, static_cast<uint32_t>(batch.verticesWritten),
                         static_cast<uint32_t>(batch.indicesWritten));
    Matrix4x4f identity;
    // The vertices already went through their own mesh's matrix, so any other world matrix would
    // move them a second time.
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    buffer->DrawChunk(batch.chunk, batch.channelMask, batch.channelFlags, batch.declaration, nullptr, 0);
    batch.chunk = DynamicGeometryChunk();

    if (m_Stats.timing.recording)
    {
        GfxFrameStats::Counters& counters = m_Stats.counters;
        ++counters.batches;
        counters.batchedMeshes += batch.meshes;
        counters.batchTicks += GetTimeSinceStartupTicks() - batch.startTicks;
        counters.batchedVertices += batch.verticesWritten;
        counters.batchedPrimitives += BatchedPrimitiveCount(batch.topology, batch.indicesWritten);
    }
    // Ends the batch, so a repeated call cannot release or draw it again.
    batch.open = false;
}
