// Batched drawing of mesh render nodes.
#include "Runtime/GfxDevice/MeshBatching.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VersionedHandlePool.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/VertexData/TransformVertices.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
// Bits 2 to 6, the channels whose gaps WidenChannelMask closes.
constexpr uint32_t kColorAndTexCoordMask = 0x7C;

// The job's view of one mesh.
struct DynamicBatchMeshEntry
{
    // The transform flags shared by the run, plus the inverse transpose for a mesh whose normals
    // need it.
    uint32_t channelFlags;
    TransformVerticesSource source;
    Matrix4x4f matrix;
    // Points into the shared mesh data at the sub-mesh's first index. The entry does not own it;
    // BuildDynamicBatch holds a reference to the data until its passes are done.
    const uint16_t* indices;
    uint32_t indexCount; // source indices
    // The lowest source vertex of the sub-mesh, subtracted when its indices are moved to the
    // shared buffer.
    uint32_t firstVertex;
    uint32_t vertexCount;
    // Position within the whole draw, not within the job. Zero also marks the mesh that starts the
    // draw and so needs no joining indices.
    uint32_t destFirstVertex;
    uint16_t joinIndex; // the index written last before a strip that does not start the draw
};

// One job: consecutive meshes of the pass.
struct DynamicBatchJobRecord
{
    int firstMesh;
    int meshCount;
    GfxPrimitiveType topology;
    uint32_t destFirstVertex;
    uint32_t destChannelMask;
    uint32_t stride;
};

// The one job-temporary allocation of a pass.
struct DynamicBatchPass
{
    DynamicGeometryJobHeader header;
    // Shares its index with records: entry i holds the output memory and counts of job i. Both
    // arrays have room for one job per node, the largest number a pass can need.
    DynamicGeometryJobEntry outputs[kDynamicBatchNodesPerPass];
    DynamicBatchJobRecord records[kDynamicBatchNodesPerPass];
    DynamicBatchMeshEntry meshes[kDynamicBatchNodesPerPass];
};

// Returns the payload as a mesh, or null if the node has none or its kind does not carry one. The
// additional stream is reported for the plain mesh kind alone; for the other accepted kinds the
// flag stays false.
const MeshRenderingData* MeshOf(const RenderNode& node, bool* hasAdditionalStream)
{
    *hasAdditionalStream = false;
    if (node.payload == nullptr)
        return nullptr;
    const auto* mesh = static_cast<const MeshRenderingData*>(node.payload);
    if (node.payloadKind == kRenderNodePayloadMesh)
    {
        *hasAdditionalStream = mesh->additionalSharedMeshData != nullptr;
        return mesh;
    }
    return node.payloadKind > 8 ? mesh : nullptr;
}

// Clamps an index outside the list to its nearest end, so index 7 of three sub-meshes gives the
// last one. The list must not be empty, since there would be no valid range to clamp to.
const SubMesh& SubMeshOf(const SharedMeshData& data, int index)
{
    const int last = static_cast<int>(data.m_SubMeshes.size()) - 1;
    return data.m_SubMeshes[size_t(std::clamp(index, 0, last))];
}

// Compares the masked channels from color up to, but not including, tangent. A batch is written in
// the first mesh's formats, so a mesh that stores such a channel differently cannot join it.
bool SameFormats(const VertexData& a, const VertexData& b, uint32_t mask)
{
    for (int c = kShaderChannelColor; c < kShaderChannelTangent; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        if (a.GetChannel(c).format != b.GetChannel(c).format || a.GetChannel(c).dimension != b.GetChannel(c).dimension)
            return false;
    }
    return true;
}

// Describes the first vertex stream alone, which is why CanDynamicBatchMesh turns down a mesh that
// keeps a wanted channel in another stream. The result points into the mesh's own memory.
TransformVerticesSource StreamZeroSource(const SharedMeshData& data)
{
    TransformVerticesSource source;
    source.data = data.m_VertexData.GetDataPtr() + data.m_VertexData.GetStream(0).offset;
    source.stride = data.m_VertexData.GetStream(0).stride;
    memcpy(source.channels, data.m_VertexData.GetChannels(), sizeof(source.channels));
    return source;
}

// Must give exactly the number of indices DynamicBatchJob writes, because the output memory is
// sized from it. Quads turn four indices into six and drop an incomplete quad, so 10 become 12. A
// strip of 5 that does not start the draw needs 5 + 2 + 1 = 8: two to join it and one to make its
// length even.
uint32_t IndicesInDraw(GfxPrimitiveType topology, uint32_t count, bool startsDraw)
{
    if (topology == kPrimitiveQuads)
        return count / 4 * 6;
    if (topology == kPrimitiveTriangleStrip && count > 0)
        return count + (startsDraw ? 0 : 2) + (count & 1);
    return count;
}

// Writes the vertices and indices of one job's meshes one after the other into the memory of its
// entry. The pass is only read, and each job has its own entry and its own run of meshes, so jobs
// need no order among themselves.
void DynamicBatchJob(void* data, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    const auto* pass = static_cast<const DynamicBatchPass*>(header->userData);
    const DynamicBatchJobRecord& record = pass->records[index];
    const DynamicGeometryJobEntry& output = header->entries[index];
    uint8_t* vertices = static_cast<uint8_t*>(output.vertexData);
    uint16_t* out = output.indexData;
    // Without vertex memory the job writes nothing, indices included.
    if (vertices == nullptr)
        return;
    for (int m = 0; m < record.meshCount; ++m)
    {
        const DynamicBatchMeshEntry& mesh = pass->meshes[record.firstMesh + m];
        // The difference may be negative and then wraps in 16 bits, which the additions below
        // undo. For a source start of 100 and a destination of 10 it is 65446, and index 105
        // becomes 65551, which is 15 after the cast.
        const uint16_t rebase = static_cast<uint16_t>(mesh.destFirstVertex - mesh.firstVertex);
        if (out != nullptr && mesh.indexCount > 0)
        {
            const uint16_t* in = mesh.indices;
            if (record.topology == kPrimitiveQuads)
            {
                // Splits quad a b c d into triangles a b c and a c d. The bound leaves out one to
                // three trailing indices, as the count in IndicesInDraw does.
                for (uint32_t q = 0; q + 4 <= mesh.indexCount; q += 4)
                {
                    const uint16_t a = in[q] + rebase, b = in[q + 1] + rebase, c = in[q + 2] + rebase,
                                   d = in[q + 3] + rebase;
                    *out++ = a;
                    *out++ = b;
                    *out++ = c;
                    *out++ = a;
                    *out++ = c;
                    *out++ = d;
                }
            }
            else
            {
                const bool strip = record.topology == kPrimitiveTriangleStrip;
                // Repeating the last index written and the first one of this strip links the two
                // through triangles without area. Strips 0 1 2 and 3 4 5 become 0 1 2 2, then 2 3
                // 3 4 5 5, so the second strip starts at an even position and keeps its facing.
                if (strip && mesh.destFirstVertex != 0)
                {
                    *out++ = mesh.joinIndex;
                    *out++ = static_cast<uint16_t>(in[0] + rebase);
                }
                for (uint32_t i = 0; i < mesh.indexCount; ++i)
                    *out++ = static_cast<uint16_t>(in[i] + rebase);
                // An odd strip repeats its last index so the next one keeps its winding.
                if (strip && (mesh.indexCount & 1) != 0)
                    *out++ = static_cast<uint16_t>(in[mesh.indexCount - 1] + rebase);
            }
        }
        TransformVerticesFromSource(vertices, mesh.matrix, mesh.source, static_cast<int>(mesh.firstVertex),
                                    static_cast<int>(mesh.vertexCount), record.destChannelMask, mesh.channelFlags);
        // Meshes are packed without gaps, so the next one starts right behind this one's vertices,
        // in step with its destFirstVertex.
        vertices += size_t(mesh.vertexCount) * record.stride;
    }
}
} // namespace

// Fills the gaps between the lowest and highest requested color and texture coordinate channels.
// Mask 0x25 has bits 2 and 5 in that group, so bits 3 and 4 are added and the result is 0x3D.
// Other channels pass through unchanged.
uint32_t WidenChannelMask(uint32_t channelMask)
{
    const uint32_t bits = channelMask & kColorAndTexCoordMask;
    // With no bit set the shift counts below would be out of range, so this case has to leave
    // early.
    if (bits == 0)
        return channelMask;
    const int low = std::countr_zero(bits);
    const int high = 31 - std::countl_zero(bits);
    const uint32_t span = ((2u << high) - 1) & ~((1u << low) - 1);
    return channelMask | span;
}

// Shares 32000 vertices among the workers but stays at 4000 or more, so that small jobs are not
// split further. Four workers give 8000, sixteen give 4000, and a count of zero is treated as one
// worker.
int DynamicBatchVerticesPerJob(int workerCount)
{
    return std::max(32000 / std::max(workerCount, 1), 4000);
}

// Tells whether the CPU can copy this mesh into a shared buffer: it needs readable indices and
// vertices, a size within both limits and its wanted channels in stream 0. A wanted channel the
// mesh lacks altogether does not rule it out here. The data pointer is tested ahead of
// StreamZeroSource, which adds an offset to it.
bool CanDynamicBatchMesh(uint32_t channelMask, uint32_t vertexCount, const SharedMeshData& mesh)
{
    return mesh.HasCPUIndices() && vertexCount <= uint32_t(kDynamicBatchMaxMeshVertices) &&
           vertexCount * uint32_t(std::popcount(channelMask)) <= uint32_t(kDynamicBatchMaxMeshAttributes) &&
           mesh.m_VertexData.GetBatchableLayout() != 0 && mesh.m_VertexData.GetDataPtr() != nullptr &&
           (mesh.m_VertexData.GetChannelMask() & channelMask & ~mesh.m_VertexData.GetStream(0).channelMask) == 0 &&
           CanTransformVerticesStrided(StreamZeroSource(mesh), channelMask);
}

// Draws sub-meshes of one shared mesh with a single matrix and a single device call. Neighbours
// whose source indices follow each other directly are merged into one range, so the order of the
// pairs decides how many ranges remain.
void DrawStaticBatchRange(GfxDevice& device, const Matrix4x4f& matrix, const SubMesh* subMeshes, int subMeshCount,
                          const MeshBuffers& buffers, const BatchPair* pairs, int count, uint32_t channelMask)
{
    if (subMeshCount <= 0 || count <= 0)
        return;
    device.SetWorldMatrixAndType(matrix, 0);
    const bool tessellation = device.IsShaderStageActive(kShaderHull) || device.IsShaderStageActive(kShaderDomain);
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    bool asTriangles = false; // the current range is the triangle-list form
    uint32_t previousEnd = 0;
    GfxPrimitiveType previousTopology = kPrimitiveTriangles;
    for (int i = 0; i < count; ++i)
    {
        const SubMesh& sub = subMeshes[std::clamp(pairs[i].subMeshIndex, 0, subMeshCount - 1)];
        const bool mergeable = sub.topology == kPrimitiveTriangles || sub.topology == kPrimitiveQuads;
        // Only lists of triangles or quads can simply be run together; strips would form unwanted
        // triangles at the seam. Equal topology also means the triangle-list choice made for the
        // open range holds for this sub-mesh.
        if (!ranges.empty() && sub.firstByte == previousEnd && sub.topology == previousTopology && mergeable)
        {
            DrawBuffersRange& range = ranges[ranges.size() - 1];
            range.indexCount += asTriangles ? sub.triangulatedIndexCount : sub.indexCount;
            // The end is taken before firstVertex moves. Merging vertices 120 to 180 with 100 to
            // 150 gives end 180, start 100 and 80 vertices; with the start lowered first, the end
            // would come out as 160.
            const uint32_t end = std::max(range.firstVertex + range.vertexCount, sub.firstVertex + sub.vertexCount);
            range.firstVertex = std::min(range.firstVertex, sub.firstVertex);
            range.vertexCount = end - range.firstVertex;
        }
        else
        {
            DrawBuffersRange range;
            // Quads are drawn from their triangulated indices unless tessellation is active, and
            // triangle strips switch to theirs when it is.
            asTriangles = (sub.topology == kPrimitiveQuads && !tessellation) ||
                          (sub.topology == kPrimitiveTriangleStrip && tessellation);
            range.topology = asTriangles ? kPrimitiveTriangles : sub.topology;
            range.firstIndexByte = asTriangles ? sub.triangulatedFirstByte : sub.firstByte;
            range.indexCount = asTriangles ? sub.triangulatedIndexCount : sub.indexCount;
            range.firstVertex = sub.firstVertex;
            range.vertexCount = sub.vertexCount;
            ranges.push_back(range);
        }
        // Measured in the source indices, two bytes apiece, even if the range uses the
        // triangulated ones: 300 indices from byte 600 end at 1200.
        previousEnd = sub.firstByte + sub.indexCount * 2;
        previousTopology = sub.topology;
    }
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, ranges.data(),
                       static_cast<int>(ranges.size()), buffers.declaration, channelMask);
}

// Merges a run of small meshes on the CPU. It fixes one vertex layout for the run, then works in
// passes: collect meshes into jobs, let the jobs transform them to world space, wait, and draw the
// result in one call. The caller has checked that the meshes share topology, formats and available
// channels, since these are taken from the arguments for the whole run.
void BuildDynamicBatch(GfxDevice& device, RenderNodeQueue& queue, const BatchPair* pairs, int count,
                       uint32_t channelMask, uint32_t availableMask,
                       const ChannelFormats& formats, GfxPrimitiveType topology)
{
    if (count <= 0)
        return;
    const uint64_t startTicks = GetTimeSinceStartupTicks();
    // Channels the shader asks for and the device supports but the meshes do not have; the flags
    // below request default values for them.
    const uint32_t missing = channelMask & GetGraphicsCaps().vertexChannelMask & ~availableMask;
    uint32_t commonFlags = 0;
    if ((missing & (1u << kShaderChannelNormal)) != 0)
        commonFlags |= kTransformDefaultNormal;
    if ((missing & (1u << kShaderChannelColor)) != 0)
        commonFlags |= kTransformDefaultColor;
    if ((missing & (1u << kShaderChannelTexCoord0)) != 0)
        commonFlags |= kTransformDefaultTexCoord0;
    if ((missing & (1u << kShaderChannelTangent)) != 0)
        commonFlags |= kTransformDefaultTangent;

    // The layout the strided transform writes: the run's channels in the first mesh's formats,
    // with the generated ones in their places.
    TransformVerticesSource shape;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((availableMask & (1u << c)) != 0)
            shape.channels[c] = ChannelInfo{0, 0, formats[size_t(c)].format, formats[size_t(c)].dimension};
    // The vertices hold what the meshes supply plus the generated channels, and stride,
    // declaration and jobs all use this same mask.
    const uint32_t destMask = availableMask | missing;
    ChannelInfo layout[kShaderChannelCount] = {};
    const uint32_t stride = TransformVerticesStridedLayout(shape, destMask, commonFlags, layout);
    VertexDeclaration* declaration = VertexFormatCache::GetVertexFormat(layout)->GetVertexDeclaration(destMask, nullptr);
    const uint32_t verticesPerJob = static_cast<uint32_t>(DynamicBatchVerticesPerJob(GetWorkerThreadCount()));
    // The jobs write quads out as triangles, so the draw has to be issued as triangles too.
    const GfxPrimitiveType drawTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    const bool normalsRequested = (channelMask & (1u << kShaderChannelNormal)) != 0;
    const RenderNode& firstNode = queue.GetNode(pairs[0].nodeIndex);

    // Keeps the mesh data alive while jobs read its vertices and indices through plain pointers. A
    // mesh that occurs twice is referenced and released twice.
    dynamic_array<SharedMeshData*> references(kMemTempAlloc);
    int next = 0;
    while (next < count)
    {
        auto* pass = static_cast<DynamicBatchPass*>(
            AllocateWithLabel(sizeof(DynamicBatchPass), kMemTempJobAlloc, 16, __FILE__, __LINE__));
        // The nodes left over are not drawn, but the references taken by earlier passes are still
        // released after the loop.
        if (pass == nullptr)
            break;
        pass->header.entries = pass->outputs;
        pass->header.userData = pass;
        // Waited on after the jobs are scheduled, or returned to the pool if the pass collected no
        // mesh.
        pass->header.fence = device.GetGeometryJobFencePool().Allocate();

        int records = 0;
        int meshes = 0;
        uint32_t destVertex = 0;
        uint32_t drawIndices = 0;
        uint16_t lastIndex = 0;
        const int passEnd = std::min(count, next + kDynamicBatchNodesPerPass);
        for (; next < passEnd; ++next)
        {
            const RenderNode& node = queue.GetNode(pairs[next].nodeIndex);
            bool additional = false;
            const MeshRenderingData* payload = MeshOf(node, &additional);
            if (payload == nullptr || payload->sharedMeshData == nullptr || payload->sharedMeshData->m_SubMeshes.empty())
                continue;
            SharedMeshData& data = *payload->sharedMeshData;
            const SubMesh& sub = SubMeshOf(data, pairs[next].subMeshIndex);
            const uint32_t indices = IndicesInDraw(topology, sub.indexCount, destVertex == 0);
            const bool recordOpen = records > 0 && pass->records[records - 1].meshCount > 0;
            // The mesh that would go over the limit is left for the next pass, because the break
            // skips the increment. At 31990 indices, 12 more start a new pass. The limit is
            // ignored for the first mesh of a pass; otherwise a larger one would never be consumed
            // and the outer loop would not end.
            if (recordOpen && drawIndices + indices > 31999)
                break;
            data.AddRef();
            references.push_back(&data);

            DynamicBatchJobRecord* record = records > 0 ? &pass->records[records - 1] : nullptr;
            // The size is tested before the mesh is added, so a job can go past its target by one
            // mesh: with a target of 4000, a job at 3900 still takes 300 vertices and the mesh
            // after that opens a new job.
            if (record == nullptr || record->meshCount == kDynamicBatchMeshesPerJob ||
                pass->outputs[records - 1].vertexCount >= verticesPerJob)
            {
                record = &pass->records[records];
                *record = DynamicBatchJobRecord{meshes, 0, topology, destVertex, destMask, stride};
                // The pointers start out null and the counts at zero; the counts grow with the
                // meshes added below and have to be complete before scheduling.
                pass->outputs[records] = DynamicGeometryJobEntry{nullptr, nullptr, 0, 0, stride};
                ++records;
            }
            DynamicBatchMeshEntry& mesh = pass->meshes[meshes++];
            mesh.channelFlags = commonFlags;
            // Under non-uniform scale a normal transformed like a position no longer stands
            // upright on its surface, so the inverse transpose is used. Without requested normals
            // that work is left out.
            if (normalsRequested && (node.rendererData.transformType & kTransformNonUniformScale) != 0)
                mesh.channelFlags |= kTransformInverseTranspose;
            mesh.source = StreamZeroSource(data);
            mesh.matrix = node.rendererData.worldMatrix;
            // The offset is in bytes and indices are 16 bits wide, hence the division.
            mesh.indices = data.GetIndices() + sub.firstByte / 2;
            mesh.indexCount = sub.indexCount;
            mesh.firstVertex = sub.firstVertex;
            mesh.vertexCount = sub.vertexCount;
            mesh.destFirstVertex = destVertex;
            // Has to be read before lastIndex is replaced below, since it must name the end of the
            // preceding strip.
            mesh.joinIndex = lastIndex;
            // Stored in destination numbering, as the job would write it. An empty sub-mesh leaves
            // the value alone, so the next strip still joins to the last index really written.
            if (sub.indexCount > 0)
                lastIndex = static_cast<uint16_t>(mesh.indices[sub.indexCount - 1] + (destVertex - sub.firstVertex));
            ++record->meshCount;
            DynamicGeometryJobEntry& output = pass->outputs[records - 1];
            output.vertexCount += sub.vertexCount;
            output.indexCount += indices;
            destVertex += sub.vertexCount;
            drawIndices += indices;
        }

        if (records > 0)
        {
            DynamicGeometryChunk chunk;
            device.ScheduleDynamicGeometryJobs(&DynamicBatchJob, nullptr, &pass->header, records, drawTopology, chunk);
            // The jobs read the pass record and fill the chunk, so they have to finish before the
            // draw and before the record is freed.
            device.WaitOnGeometryJobFence(pass->header.fence);
            if (firstNode.sharedProperties != nullptr)
                device.SetShaderPrograms(firstNode.sharedProperties);
            Matrix4x4f identity;
            // The jobs have already applied the node matrices, and a world matrix left on the
            // device would move the vertices a second time.
            identity.SetIdentity();
            device.SetWorldMatrixAndType(identity, 0);
            if (DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
                buffer != nullptr && (chunk.vertexData != nullptr || chunk.indexData != nullptr))
                buffer->DrawChunk(chunk, channelMask, destMask, declaration, nullptr, 0);

            GfxFrameStats& stats = device.GetFrameStats();
            if (stats.timing.recording)
            {
                GfxFrameStats::Counters& counters = stats.counters;
                ++counters.batches;
                counters.batchedMeshes += meshes;
                counters.batchedVertices += static_cast<int>(destVertex);
                // A strip of n indices counts as n - 2 triangles, with the joining ones included.
                counters.batchedPrimitives += drawTopology == kPrimitiveTriangleStrip ? static_cast<int>(drawIndices) - 2
                                                                                       : static_cast<int>(drawIndices) / 3;
                counters.batchTicks += GetTimeSinceStartupTicks() - startTicks;
            }
        }
        else
            device.GetGeometryJobFencePool().Free(pass->header.fence);
        FreeWithLabel(pass, kMemTempJobAlloc);
    }
    // Comes after the last wait, when no job can still be reading the meshes.
    for (SharedMeshData* data : references)
        device.ReleaseSharedDataA(data);
}

// The function below reinterprets the entry array in place instead of copying it.
static_assert(sizeof(BatchPair) == sizeof(RenderNodeBatchEntry) && offsetof(BatchPair, subMeshIndex) ==
                                                                     offsetof(RenderNodeBatchEntry, subMeshIndex),
              "a node's batch entries are read as batch pairs");

// Wraps the entries in a batch and passes it to the overload below. A null channel pointer is
// taken as an empty mask.
void DrawMeshNodesBatched(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                          const uint32_t* channels)
{
    // The batch renderer's current pass says how the run may be combined; outside one, neither way.
    const BatchRendererPass& pass = GetCurrentBatchRendererPass();
    MeshNodeBatch batch;
    batch.pairs = reinterpret_cast<const BatchPair*>(entries);
    batch.count = count;
    batch.allowDynamicBatching = pass.allowDynamicBatching;
    batch.instancedLayout = pass.instancedLayout;
    DrawMeshNodesBatched(queue, batch, channels != nullptr ? *channels : 0);
}

// Chooses how a batch is drawn. With an instanced layout the whole batch goes to it. Otherwise the
// pairs are walked in order, and from each position the longest fitting static run is drawn, or a
// dynamic run of at least two, or else the single node. Runs consist of neighbouring pairs, so the
// drawing order is kept.
void DrawMeshNodesBatched(RenderNodeQueue& queue, const MeshNodeBatch& batch, uint32_t channelMask)
{
    GfxDevice* current = GetCurrentGfxDevice();
    if (current == nullptr || batch.count <= 0 || batch.pairs == nullptr)
        return;
    GfxDevice& device = *current;
    const BatchPair* pairs = batch.pairs;
    if (batch.instancedLayout != nullptr)
    {
        // The layout gets the start of the node array and picks nodes from it by the index in each
        // pair.
        batch.instancedLayout->DrawNodesInstanced(&queue.GetNode(0), pairs, batch.count, &channelMask);
        return;
    }
    const RenderNode& first = queue.GetNode(pairs[0].nodeIndex);
    if (first.sharedProperties != nullptr)
        device.SetShaderPrograms(first.sharedProperties);
    const uint32_t widened = WidenChannelMask(channelMask);
    // A threaded client only records the geometry jobs for its worker: no chunk comes back to
    // draw here, and the jobs' records would be freed before the worker reads them. Its runs
    // draw node by node.
    const auto* client = dynamic_cast<const GfxDeviceClient*>(&device);
    const bool dynamicBatching = batch.allowDynamicBatching && (client == nullptr || !client->IsThreadedClient());

    int i = 0;
    while (i < batch.count)
    {
        const RenderNode& node = queue.GetNode(pairs[i].nodeIndex);
        bool additional = false;
        const MeshRenderingData* mesh = MeshOf(node, &additional);
        MeshBuffers buffers;
        // A node without a mesh or usable buffers is skipped and does not end the batch.
        if (mesh == nullptr || !mesh->GetMeshBuffers(channelMask, buffers, false, false))
        {
            ++i;
            continue;
        }
        const SharedMeshData& data = *mesh->sharedMeshData;
        const SubMesh& sub = SubMeshOf(data, pairs[i].subMeshIndex);
        const bool strip = sub.topology == kPrimitiveTriangleStrip;
        const uint32_t indexCount = sub.indexCount + (strip ? 1 : 0);
        // A mirrored transform reverses the facing of triangles, which one draw with an identity
        // matrix cannot express per mesh, so such nodes stay out of dynamic batches.
        const bool mirrored = (node.rendererData.transformType & kTransformMirror) != 0;
        const uint32_t available = data.m_VertexData.GetChannelMask();

        // The run grows while the nodes share the static batch, mesh data, topology and first
        // vertex buffer, because it is drawn with the first node's matrix and buffers. A run of
        // one takes this path as well.
        if (node.staticBatchIndex != 0)
        {
            uint32_t indices = sub.indexCount + (strip ? 3 : 0);
            int j = i + 1;
            for (; j < batch.count; ++j)
            {
                const RenderNode& other = queue.GetNode(pairs[j].nodeIndex);
                bool otherAdditional = false;
                const MeshRenderingData* otherMesh = MeshOf(other, &otherAdditional);
                if (otherMesh == nullptr || other.staticBatchIndex != node.staticBatchIndex ||
                    otherMesh->sharedMeshData != mesh->sharedMeshData)
                    break;
                const SubMesh& otherSub = SubMeshOf(*otherMesh->sharedMeshData, pairs[j].subMeshIndex);
                if (otherSub.topology != sub.topology || otherMesh->deviceBuffers->streams[0].buffer != mesh->deviceBuffers->streams[0].buffer ||
                    (otherMesh->sharedMeshData->m_VertexData.GetChannelMask() & channelMask) != (available & channelMask))
                    break;
                const uint32_t more = otherSub.indexCount + (otherSub.topology == kPrimitiveTriangleStrip ? 3 : 0);
                // The node that would exceed the limit starts the next run, since i is set to j
                // after the draw.
                if (indices + more > uint32_t(kStaticBatchMaxIndices))
                    break;
                indices += more;
            }
            DrawStaticBatchRange(device, node.rendererData.worldMatrix, data.m_SubMeshes.data(), static_cast<int>(data.m_SubMeshes.size()),
                                 buffers, pairs + i, j - i, channelMask);
            i = j;
            continue;
        }

        // Line strips are excluded because the job can join triangle strips only. A mesh with an
        // additional stream is excluded because the job reads nothing but stream 0 of the shared
        // data.
        if (mesh->deviceBuffers->streams[0].buffer != nullptr && dynamicBatching && indexCount < uint32_t(kDynamicBatchMaxIndices) &&
            sub.topology != kPrimitiveLineStrip && !additional && !mirrored &&
            CanDynamicBatchMesh(widened, sub.vertexCount, data))
        {
            uint32_t vertices = sub.vertexCount;
            // Three is the most a strip can grow by: two joining indices and one for an odd
            // length. The total is therefore an upper bound on what IndicesInDraw later returns.
            uint32_t indices = sub.indexCount + (strip ? 3 : 0);
            int j = i + 1;
            for (; j < batch.count; ++j)
            {
                const RenderNode& other = queue.GetNode(pairs[j].nodeIndex);
                bool otherAdditional = false;
                const MeshRenderingData* otherMesh = MeshOf(other, &otherAdditional);
                if (other.staticBatchIndex != 0 || (other.rendererData.transformType & kTransformMirror) != 0 ||
                    otherMesh == nullptr || otherMesh->sharedMeshData == nullptr || otherAdditional)
                    break;
                const SharedMeshData& otherData = *otherMesh->sharedMeshData;
                if (otherData.m_SubMeshes.empty())
                    break;
                const SubMesh& otherSub = SubMeshOf(otherData, pairs[j].subMeshIndex);
                const uint32_t more = otherSub.indexCount + (otherSub.topology == kPrimitiveTriangleStrip ? 3 : 0);
                // The run has a single output layout and draw, so a mesh has to match the first
                // one in topology, formats and available channels as well as fit the remaining
                // room.
                if (otherSub.topology != sub.topology || !CanDynamicBatchMesh(widened, otherSub.vertexCount, otherData) ||
                    vertices + otherSub.vertexCount > uint32_t(kDynamicBatchMaxVertices) ||
                    indices + more > uint32_t(kDynamicBatchMaxIndices) || otherMesh->deviceBuffers == nullptr || otherMesh->deviceBuffers->streams[0].buffer == nullptr ||
                    !SameFormats(data.m_VertexData, otherData.m_VertexData, widened) ||
                    (otherData.m_VertexData.GetChannelMask() & widened) != (available & widened))
                    break;
                vertices += otherSub.vertexCount;
                indices += more;
            }
            // There is nothing to draw in such a run, so it is passed over whole.
            if (vertices == 0 || indices == 0)
            {
                i = j;
                continue;
            }
            // A single mesh gains nothing from being copied and falls through to the ordinary draw
            // below.
            if (j - i >= 2)
            {
                BuildDynamicBatch(device, queue, pairs + i, j - i, channelMask, available & widened,
                                  data.m_VertexData.GetChannelFormats(), sub.topology);
                i = j;
                continue;
            }
        }

        // The node's own callback draws it with the unwidened mask. Without a callback nothing is
        // drawn, but the walk still moves on.
        SetDeviceWorldMatrix(device, node);
        if (node.drawCallback != nullptr)
            node.drawCallback(queue, pairs[i].nodeIndex, &channelMask, pairs[i].subMeshIndex);
        ++i;
    }
}

// Appends one sprite to shared vertex and index memory. Source vertices are 20 bytes: a position
// of three floats, then the texture coordinates at byte 12. Color, normal and tangent are the same
// for the whole sprite and are passed with stride 0, so one value serves all its vertices; normal
// and tangent are left null if the mask does not ask for them.
void WriteSpriteGeometry(uint8_t*& vertexOut, uint16_t*& indexOut, uint32_t channelMask, const Matrix4x4f& matrix,
                         const void* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                         ColorRGBA32 color, int baseVertex)
{
    static const float kNormal[3] = {0.0f, 0.0f, -1.0f};
    static const float kTangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    const bool normal = (channelMask & (1u << kShaderChannelNormal)) != 0;
    const bool tangent = (channelMask & (1u << kShaderChannelTangent)) != 0;
    const uint8_t* in = static_cast<const uint8_t*>(vertices);
    if (vertexCount > 0)
        TransformVerticesSeparate(vertexOut, matrix, vertexCount, in, 20, normal ? kNormal : nullptr, 0, &color, 0,
                                  in + 12, 20, nullptr, 0, tangent ? kTangent : nullptr, 0);
    // Indices that already start at vertex 0 are copied as they are; otherwise they are shifted,
    // so index 3 with base vertex 40 becomes 43. The maximum keeps a negative count from turning
    // into a huge size.
    if (baseVertex == 0)
        memcpy(indexOut, indices, size_t(std::max(indexCount, 0)) * 2);
    else
        for (int i = 0; i < indexCount; ++i)
            indexOut[i] = static_cast<uint16_t>(indices[i] + baseVertex);
    // Leaves the caller's pointer behind the indices just written, ready for the next sprite.
    indexOut += std::max(indexCount, 0);
}
