// The OpenGL device's geometry: vertex and index buffers over the buffer pool, vertex
// declarations, vertex streams bound to GLSL attribute locations, the per-draw built-in matrices
// and the draw calls with their statistics.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESDraw.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"

#include <algorithm>
#include <bit>
#include <cstring>

// ---- Buffers

GfxBufferGLES::GfxBufferGLES(GfxBufferKind kind)
{
    // A new buffer has usage 0, which gives pool class 0 for vertex data and 4 for index data. No
    // storage is acquired until data is written.
    m_Kind = kind;
    m_PoolClass = GetPoolClass(kind, 0);
}

GfxBufferGLES::~GfxBufferGLES()
{
    ReleaseStorage();
}

// Gives up only the GL storage. The size and usage stay, and the next write acquires new storage;
// the old contents are gone.
void GfxBufferGLES::UnloadFromGfxDevice()
{
    ReleaseStorage();
}

// Vertex classes are 0 to 3 and index classes 4 to 6, so the two kinds never share pool storage.
// Usage 3 has a class of its own only for vertex buffers; for index data it falls into class 5
// with usage 1.
int GfxBufferGLES::GetPoolClass(GfxBufferKind kind, int usage)
{
    if (kind == kGfxBufferKindVertex)
        return usage == 0 || usage == 2 || usage == 3 ? usage : 1;
    return usage == 0 ? 4 : usage == 2 ? 6 : 5;
}

// Can be called repeatedly. A buffer that is still mapped is unmapped before it is released.
void GfxBufferGLES::ReleaseStorage()
{
    if (m_Buffer == nullptr)
        return;
    if (m_Mapped)
        m_Buffer->Unmap();
    m_Mapped = false;
    m_Buffer->Release();
    m_Buffer = nullptr;
}

// Leaves storage of at least `size` bytes that the GPU is not reading, or none if the pool gives
// none. The GL name can change and old contents can be lost, so take the name afterwards.
void GfxBufferGLES::EnsureStorage(size_t size)
{
    // Storage the GPU may still read is never written in place.
    if (m_Buffer != nullptr && (m_Buffer->GetSize() < size || m_Buffer->IsInFlight()))
        ReleaseStorage();
    if (m_Buffer != nullptr)
        return;
    m_Buffer = GetBufferManagerGLES().AcquireBuffer(size, m_PoolClass, false);
    // The pool may hand out a larger buffer than asked for. Class 3 wants the exact size, so fresh
    // storage of that class is reallocated to fit.
    if (m_PoolClass == 3 && m_Buffer != nullptr && m_Buffer->GetSize() != size)
        m_Buffer->Reallocate(size);
}

void GfxBufferGLES::MarkUsed()
{
    if (m_Buffer != nullptr)
        m_Buffer->MarkUsed();
}

// Returns 0 for a null buffer and for one without storage, so callers can pass the result straight
// to a bind.
GLuint GetGLBufferName(const GfxBuffer* buffer)
{
    const GfxBufferGLES* own = static_cast<const GfxBufferGLES*>(buffer);
    return own != nullptr && own->GetStorage() != nullptr ? own->GetStorage()->GetBuffer() : 0;
}

GfxBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    GfxBuffer* buffer = NIMBO_NEW(GfxBufferGLES, kMemGfxDevice, kGfxBufferKindIndex);
    // Links the buffer to the device; DeleteBuffer takes it out again.
    LinkBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    GfxBuffer* buffer = NIMBO_NEW(GfxBufferGLES, kMemGfxDevice, kGfxBufferKindVertex);
    LinkBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinked before it is freed, so that the device's list never points at a dead buffer.
    buffer->Unlink();
    NIMBO_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const GLuint glName = GetGLBufferName(buffer);
    // Without storage there is no GL object to label, and the name is not kept for later.
    if (glName != 0)
        m_Api.ObjectLabel(0, glName, name);
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* target, int usage, int engineValue, size_t size, const void* data,
                                 uint32_t)
{
    GfxBufferGLES* buffer = static_cast<GfxBufferGLES*>(target);
    if (buffer == nullptr)
        return;
    buffer->m_EngineValue = engineValue;
    if (usage != buffer->m_Usage)
    {
        // Another usage can mean another pool class, so storage acquired under the old one is
        // given back.
        buffer->m_Usage = usage;
        buffer->m_PoolClass = GfxBufferGLES::GetPoolClass(buffer->m_Kind, usage);
        buffer->ReleaseStorage();
    }
    // Recorded before the early return, because BeginBufferWrite checks offsets against it even
    // when nothing has been uploaded.
    buffer->m_Size = size;
    if (size == 0)
        return;
    buffer->EnsureStorage(size);
    // With null data the storage is only reserved, for a later BeginBufferWrite to fill.
    if (buffer->m_Buffer != nullptr && data != nullptr)
        buffer->m_Buffer->Upload(0, size, data);
}

// Hands out memory to write to, either mapped GL storage or a CPU copy. A non-null result must be
// closed with EndBufferWrite. A size of 0 means the rest of the buffer: offset 100 in 256 bytes
// gives 156.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* target, size_t offset, size_t size)
{
    GfxBufferGLES* buffer = static_cast<GfxBufferGLES*>(target);
    if (buffer == nullptr || offset > buffer->m_Size)
        return nullptr;
    if (size == 0)
        size = buffer->m_Size - offset;
    // Only the CPU path needs this later; in a mapped range the flush offset counts from the start
    // of the mapping.
    buffer->m_WriteOffset = offset;
    if (!GetGraphicsCaps().gles.hasMapBufferRange)
    {
        // The copy only grows here, so bytes written earlier at other offsets survive. Growing can
        // move it, which ends the life of a pointer handed out before.
        if (buffer->m_CpuCopy.size() < std::max(buffer->m_Size, offset + size))
            buffer->m_CpuCopy.resize(std::max(buffer->m_Size, offset + size));
        return buffer->m_CpuCopy.data() + offset;
    }
    // Unsynchronized mapping means that GL does not wait for the GPU, so it is the in-flight check
    // in EnsureStorage that keeps data being read from being overwritten. With explicit flushing,
    // only the range flushed in EndBufferWrite counts as written.
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    if (buffer->m_Usage == 1)
    {
        buffer->EnsureStorage(offset + size);
        // The whole buffer may be discarded, so earlier contents do not survive a write with usage
        // 1.
        access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    }
    else if (buffer->m_Usage == 2)
    {
        // Appends after offset 0 write into the storage of the first write.
        if (offset == 0 || buffer->m_Buffer == nullptr)
            buffer->EnsureStorage(std::max(buffer->m_Size, offset + size));
        // Only the mapped range is discarded. With 1000 bytes, a write of 400 at offset 0 followed
        // by 300 at offset 400 leaves the first 400 intact.
        access |= GL_MAP_INVALIDATE_RANGE_BIT;
    }
    else
        return nullptr;
    if (buffer->m_Buffer == nullptr)
        return nullptr;
    void* mapped = buffer->m_Buffer->Map(offset, size, access);
    // Tells EndBufferWrite which path was taken. A failed map leaves it false.
    buffer->m_Mapped = mapped != nullptr;
    return mapped;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* target, size_t bytesWritten)
{
    GfxBufferGLES* buffer = static_cast<GfxBufferGLES*>(target);
    if (buffer == nullptr)
        return;
    if (buffer->m_Mapped)
    {
        // The offset is relative to the mapped range, hence 0 even when the write began further
        // into the buffer.
        buffer->m_Buffer->FlushMappedRange(0, bytesWritten);
        buffer->m_Buffer->Unmap();
        buffer->m_Mapped = false;
        return;
    }
    const size_t offset = buffer->m_WriteOffset;
    if (buffer->m_CpuCopy.size() < offset + bytesWritten)
        return; // nothing was handed out for this range
    buffer->EnsureStorage(offset + bytesWritten);
    if (buffer->m_Buffer != nullptr && bytesWritten > 0)
        buffer->m_Buffer->Upload(offset, bytesWritten, buffer->m_CpuCopy.data() + offset);
    // Usage 0 frees the copy after the upload; clear alone would keep the memory. Other usages
    // keep it for the next write.
    if (buffer->m_Usage == 0)
    {
        buffer->m_CpuCopy.clear();
        buffer->m_CpuCopy.shrink_to_fit();
    }
}

void* GfxDeviceGLES::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    // The GL name is carried in the pointer's bits and is not an address. It is null while the
    // buffer has no storage.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(GetGLBufferName(buffer)));
}

void* GfxDeviceGLES::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    return GetNativeVertexBufferPointer(buffer);
}

// ---- Vertex declarations

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    // Callers see an opaque type. ReleaseVertexDeclaration has to cast back to the real one before
    // deleting.
    return reinterpret_cast<VertexDeclaration*>(NIMBO_NEW(VertexDeclarationGLES, kMemGfxDevice, VertexDeclarationGLES{layout}));
}

void VertexDeclarationCacheGLES::ReleaseVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration != nullptr)
        NIMBO_DELETE(reinterpret_cast<VertexDeclarationGLES*>(declaration), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

// ---- Vertex input

void GfxDeviceGLES::SetVertexInput(uint32_t channelMask, const VertexChannelsLayout& layout,
                                   const VertexStreamSource* streams, uint32_t baseVertex, int streamCount,
                                   int defaultStreamVertices)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The call layer caches no more locations than its own table holds.
    const int maxAttribs = std::min(caps.gles.maxVertexAttribs, ApiGLES::kMaxVertexAttribs);
    // One bit for each attribute location fed in this call; the loop at the end disables the
    // others.
    uint32_t used = 0;
    for (int channel = 0; channel < kVertexLayoutChannelCount; ++channel)
    {
        const uint32_t bit = 1u << channel;
        const ChannelInfo& info = layout.channels[channel];
        if ((channelMask & bit) == 0 || info.dimension == 0)
            continue;
        // Locations are packed by the channels set in the mask. With mask 0b1011, channel 3 has
        // two set bits below it and gets location 2. A channel in the mask with dimension 0 is
        // skipped but still uses up its number.
        const int location = std::popcount(channelMask & (bit - 1));
        VertexStreamSource source;
        // A stream index equal to streamCount refers to the device's default stream, which stands
        // in for channels the mesh does not supply. Higher indices are skipped.
        if (info.stream < streamCount)
            source = streams[info.stream];
        else if (info.stream == streamCount && defaultStreamVertices > 0)
            source = GetDefaultVertexStream(channel == 1 || channel == 7 ? 1 : 0, defaultStreamVertices);
        else
            continue;
        if (location >= maxAttribs)
        {
            PrintToConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n",
                           location + 1, caps.gles.maxVertexAttribs);
            continue;
        }
        used |= 1u << location;
        const int kind = info.format == 2 ? 1 : info.format == 4 ? 2 : 0;
        // Format 2 always passes four components, whatever dimension the channel states.
        const int components = info.format == 2 ? 4 : info.dimension;
        // The base vertex goes into the pointer: offset 12, base vertex 100 and stride 32 give
        // 3212. Widening before the multiplication keeps large products from wrapping at 32 bits
        // where pointers are 64 bits wide.
        m_Api.VertexAttribPointer(location, GetGLBufferName(source.buffer), kind, components, info.format,
                                  static_cast<GLsizei>(source.stride),
                                  static_cast<uintptr_t>(info.offset) +
                                      static_cast<uintptr_t>(baseVertex) * source.stride);
        static_cast<GfxBufferGLES*>(source.buffer)->MarkUsed();
    }
    // Arrays left enabled by an earlier draw would still be fetched from their old buffers. The
    // loop starts at 1, so location 0 is never disabled here.
    for (int location = 1; location < maxAttribs; ++location)
        if ((used & (1u << location)) == 0)
            m_Api.DisableVertexAttribArray(location);
}

// ---- Per-draw work

namespace
{
// Sends one matrix by the route its slot describes: constant buffer, four vec4 uniforms or a mat4
// uniform. A negative location means the program does not use it.
void SendMatrix(DeviceStateGLES& state, ApiGLES& api, const BuiltinPerDrawMatrixSlot& slot, const Matrix4x4f& matrix)
{
    if (slot.location < 0)
        return;
    if (slot.constantBufferBinding != 0)
    {
        ConstantBufferSetGLES& buffers = state.constantBuffers;
        for (size_t i = 0; i < buffers.GetCount(); ++i)
            if (buffers.GetEntry(static_cast<int>(i)).binding == slot.constantBufferBinding)
            {
                // For a matrix in a constant buffer, `location` is the byte offset inside that
                // buffer. BeforeDrawCall uploads the buffers after the matrices are sent.
                buffers.SetData(static_cast<int>(i), static_cast<size_t>(slot.location), matrix.GetPtr(), 64);
                return;
            }
        return;
    }
    // Both calls send the same 16 floats; the flag says whether the shader declares them as four
    // vectors or as a matrix.
    if (slot.flag != 0)
        CallGLES<void(GLint, GLsizei, const float*)>(api.glUniform4fv, slot.location, 4, matrix.GetPtr());
    else
        CallGLES<void(GLint, GLsizei, GLboolean, const float*)>(api.glUniformMatrix4fv, slot.location, 1, 0,
                                                                matrix.GetPtr());
}
} // namespace

void GfxDeviceGLES::BeforeDrawCall()
{
    // Pending framebuffer changes are applied first, so the draw lands in the target that was last
    // asked for.
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->ApplyPending();
    const Matrix4x4f& worldView = GetWorldViewMatrix();
    // Each matrix is sent only if something it is built from has changed, and the flags are
    // cleared further down.
    const bool world = m_State.worldMatrixChanged, view = m_State.viewMatrixChanged,
               projection = m_State.projectionMatrixChanged;
    if (m_CurrentParams != nullptr && m_CurrentProgram != nullptr && (world || view || projection))
    {
        const BuiltinPerDrawMatrixSlots& slots = m_CurrentParams->GetPerDrawMatrixSlots();
        auto slot = [&](int index) -> const BuiltinPerDrawMatrixSlot& {
            return slots.GetSlot(static_cast<BuiltinShaderPerDrawMatrixParam>(index));
        };
        // The uniforms belong to the current program.
        m_Api.UseProgram(m_CurrentProgram->GetGLProgram(), m_CurrentProgram->HasStage(kGlslSlotHull));
        // This product depends on all three matrices, so any change sends it again. The
        // multiplication is skipped if the program has no such slot.
        if (slot(0).location >= 0)
        {
            Matrix4x4f mvp;
            MultiplyMatrices4x4(GetDeviceProjectionMatrix(), worldView, mvp);
            SendMatrix(m_State, m_Api, slot(0), mvp);
        }
        // None of these contain the projection, so a change of projection alone does not send
        // them.
        if (world || view)
        {
            SendMatrix(m_State, m_Api, slot(1), worldView);
            if (slot(4).location >= 0)
            {
                Matrix4x4f transposed = worldView;
                transposed.Transpose();
                SendMatrix(m_State, m_Api, slot(4), transposed);
            }
            if (slot(5).location >= 0)
            {
                Matrix4x4f inverse;
                // Slot 5 gets the transposed inverse of the world-view matrix, while slot 4 gets
                // its plain transpose.
                InvertMatrix4x4Affine(worldView, inverse);
                inverse.Transpose();
                SendMatrix(m_State, m_Api, slot(5), inverse);
            }
        }
        if (world)
        {
            SendMatrix(m_State, m_Api, slot(2), m_WorldMatrix);
            if (slot(3).location >= 0)
            {
                Matrix4x4f inverse;
                InvertMatrix4x4Affine(m_WorldMatrix, inverse);
                SendMatrix(m_State, m_Api, slot(3), inverse);
            }
        }
    }
    m_State.worldMatrixChanged = m_State.viewMatrixChanged = m_State.projectionMatrixChanged = false;
    // Must follow the matrix sends, since SendMatrix may just have written into these buffers.
    m_State.constantBuffers.UploadAndBind();
    if (GetGraphicsCaps().supportsComputeShaders)
        BindRandomWriteTargetsAndFlushBarriers();
}

// ---- Draws

int GetPrimitiveCountGLES(GfxPrimitiveType topology, int count)
{
    // Incomplete primitives are dropped: 7 triangle vertices give 2. A strip of 5 gives 3, and
    // strips too short for one primitive give 0 instead of a negative count. Quads count as two
    // triangles each, so 8 vertices give 4.
    switch (topology)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return std::max(count - 2, 0);
    case kPrimitiveQuads: return count / 4 * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return std::max(count - 1, 0);
    case kPrimitivePoints: return count;
    default: return 0;
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                uint32_t channelMask)
{
    if (declaration == nullptr)
        return;
    const VertexChannelsLayout& layout = reinterpret_cast<const VertexDeclarationGLES*>(declaration)->layout;
    // The largest vertex count over all ranges sizes the default stream once for the whole call.
    int maxVertices = 0;
    for (int i = 0; i < rangeCount; ++i)
        maxVertices = std::max(maxVertices, static_cast<int>(ranges[i].vertexCount));

    const GraphicsCaps& caps = GetGraphicsCaps();
    // With base-vertex draws the streams are bound once and each draw passes its own base. Without
    // them the base is folded into the attribute pointers, which are set again only when it
    // differs from the previous range.
    const bool baseVertexDraws = caps.gles.hasDrawBaseVertex;
    if (baseVertexDraws)
        SetVertexInput(channelMask, layout, streams, 0, streamCount, maxVertices);
    GfxBufferGLES* indices = static_cast<GfxBufferGLES*>(indexBuffer);
    GfxFrameStats::Counters& counters = m_Stats.counters;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        if (!baseVertexDraws && (i == 0 || range.baseVertex != ranges[i - 1].baseVertex))
            SetVertexInput(channelMask, layout, streams, range.baseVertex, streamCount, maxVertices);
        // Once per call, since all ranges share the same matrices, buffers and targets.
        if (i == 0)
            BeforeDrawCall();
        if (m_CurrentProgram != nullptr && m_CurrentProgram->HasStage(kGlslSlotGeometry) &&
            m_CurrentProgram->GetExpectedTopology() != range.topology && !m_TopologyMismatchLogged)
        {
            // Set before reporting, so the mismatch is logged only once for this device.
            m_TopologyMismatchLogged = true;
            ReportLogMessageOnce("The given primitive topology does not match with the topology expected by the "
                                 "geometry shader",
                                 kLogModeError, 0);
        }
        const bool pointSize = range.topology == kPrimitivePoints && caps.gles.hasProgramPointSizeEnable;
        if (pointSize)
            m_Api.Enable(kGLCapProgramPointSize);
        // An instance count of 0 or 1 gives one instance.
        const GLsizei instances = range.instanceCount > 1 ? static_cast<GLsizei>(range.instanceCount) : 1;
        if (indices != nullptr)
        {
            m_Api.BindElementArrayBuffer(GetGLBufferName(indices));
            // The base vertex is 0 when the pointers already contain it; passing it again would
            // apply it twice.
            m_Api.DrawElements(range.topology, static_cast<uintptr_t>(range.firstIndexByte),
                               static_cast<GLsizei>(range.indexCount),
                               baseVertexDraws ? static_cast<GLint>(range.baseVertex) : 0, instances);
        }
        else
            m_Api.DrawArrays(range.topology, static_cast<GLint>(range.firstVertex),
                             static_cast<GLsizei>(range.vertexCount), instances);
        if (pointSize)
            m_Api.Disable(kGLCapProgramPointSize);

        if (!m_Stats.timing.recording)
            continue;
        // Counter 0 goes up once per call and counter 1 once per range. Two instances of 36
        // triangle indices add 2 * 12 = 24 to counters 2 and 3.
        if (i == 0)
            ++counters.drawCounters[0];
        const int primitives =
            GetPrimitiveCountGLES(range.topology, static_cast<int>(indices != nullptr ? range.indexCount : range.vertexCount));
        ++counters.drawCounters[1];
        counters.drawCounters[2] += instances * primitives;
        counters.drawCounters[3] += instances * primitives;
        counters.drawCounters[4] += instances * static_cast<int>(range.vertexCount);
    }
    // Buffers are marked after the draws, so that a later write sees them as in use and goes to
    // other storage.
    if (indices != nullptr)
        indices->MarkUsed();
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer != nullptr)
            static_cast<GfxBufferGLES*>(streams[i].buffer)->MarkUsed();
    m_State.constantBuffers.MarkUsed();
}

void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // No vertex streams are set here; the vertex shader has to work from its vertex and instance
    // numbers.
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                            int instanceCount, int firstIndex)
{
    if (indexBuffer == nullptr)
        return;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(GetGLBufferName(indexBuffer));
    // The first index is scaled by 2 bytes, so index 6 starts at byte 12.
    m_Api.DrawElements(topology, static_cast<uintptr_t>(firstIndex) * 2u, indexCount, 0, instanceCount);
    static_cast<GfxBufferGLES*>(indexBuffer)->MarkUsed();
}
