/*
 * Records rendering commands into a byte stream, reads such streams back, and keeps lists of
 * command buffers by event. A command is a 4-byte id followed by a fixed record, and for global
 * arrays by the elements themselves; RenderCommandStreamReader walks that layout using the size
 * table below. Captured property sheets and plugin callbacks live in arrays beside the stream, and
 * records refer to them by index, so stream and arrays must be copied and cleared together.
 * CommandBufferEventLists owns a reference for each entry it holds.
 */
#include "Runtime/Shaders/RenderingCommandBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
// Indexed by command id, so the order must match the command enum; a misplaced row would make the
// reader step to the wrong place. The three array commands share one head struct, and only that
// head is counted here.
constexpr size_t kRecordSizes[kRenderCommandCount] = {
    sizeof(RenderCommandDrawRenderer),
    sizeof(RenderCommandDrawMesh),
    sizeof(RenderCommandDrawProcedural),
    sizeof(RenderCommandDrawProceduralIndirect),
    sizeof(RenderCommandDrawMeshInstanced),
    sizeof(RenderCommandSetRenderTarget),
    sizeof(RenderCommandSetRenderTargetMultiple),
    sizeof(RenderCommandBlit),
    sizeof(RenderCommandClearRenderTarget),
    sizeof(RenderCommandGetTemporaryRT),
    sizeof(RenderCommandReleaseTemporaryRT),
    sizeof(RenderCommandSetGlobalFloat),
    sizeof(RenderCommandSetGlobalVector),
    sizeof(RenderCommandSetGlobalMatrix),
    sizeof(RenderCommandSetGlobalTexture),
    sizeof(RenderCommandSetGlobalBuffer),
    sizeof(RenderCommandSetGlobalArray),
    sizeof(RenderCommandSetGlobalArray),
    sizeof(RenderCommandSetGlobalArray),
    sizeof(RenderCommandSetShadowSamplingMode),
    sizeof(RenderCommandIssuePluginEvent),
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
constexpr size_t AlignTo4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Taking the destination as a reference to an array keeps its length in the type, so sizeof gives
// the size of 16 floats and not of a pointer.
void CopyMatrix(float (&destination)[16], const Matrix4x4f& matrix)
{
    std::memcpy(destination, matrix.GetPtr(), sizeof(destination));
}

// The fields both procedural draws share.
template <typename Record>
void FillProcedural(Record& record, const Matrix4x4f& matrix, int32_t materialID, int shaderPass,
                    int topology, int32_t sheet)
{
    CopyMatrix(record.matrix, matrix);
    record.materialInstanceID = materialID;
    record.shaderPass = shaderPass;
    record.topology = topology;
    record.propertySheetIndex = sheet;
}

// The narrowing is unchecked, so callers must stay within -32768 to 32767; -1 passes through
// unchanged.
int16_t ToInt16(int value)
{
    return static_cast<int16_t>(value);
}
} // namespace

// Gives the fixed part only; the elements of an array command come on top. An unknown id gives 0.
size_t GetRenderCommandRecordSize(uint32_t command)
{
    return command < kRenderCommandCount ? kRecordSizes[command] : 0;
}

// Zero means that no elements follow the record, which is how Next tells array commands from the
// rest.
size_t GetRenderCommandArrayElementSize(uint32_t command)
{
    switch (command)
    {
    case kRenderCommandSetGlobalFloatArray:
        return sizeof(float);
    case kRenderCommandSetGlobalVectorArray:
        return sizeof(Vector4f);
    case kRenderCommandSetGlobalMatrixArray:
        return sizeof(Matrix4x4f);
    default:
        return 0;
    }
}

// Steps to the next command. The record pointer and size are reset first and set again only on
// kCommand, so after any other result they are null and 0.
RenderCommandStreamReader::Result RenderCommandStreamReader::Next()
{
    m_Record = nullptr;
    m_RecordSize = 0;
    // Remembers the last valid command. The check keeps out an unknown id left in m_Command by an
    // earlier call.
    if (m_Command < kRenderCommandCount)
        m_Previous = m_Command;
    const size_t idStart = AlignTo4(m_Position);
    if (idStart >= m_Size)
        return kEnd;
    if (m_Size - idStart < sizeof(uint32_t))
        return kTruncated;
    std::memcpy(&m_Command, m_Data + idStart, sizeof(uint32_t));
    if (m_Command >= kRenderCommandCount)
    {
        // An unknown id has no known size, so there is no way to find the command after it. Moving
        // to the end makes the next call return kEnd.
        m_Position = m_Size;
        return kInvalidCommand;
    }
    const size_t recordStart = AlignTo4(idStart + sizeof(uint32_t));
    size_t recordSize = kRecordSizes[m_Command];
    // The first comparison guards the second: with recordStart past the end, the unsigned
    // subtraction would wrap to a huge number and the record would seem to fit.
    if (recordStart > m_Size || m_Size - recordStart < recordSize)
    {
        m_Position = m_Size;
        return kTruncated;
    }
    if (const size_t element = GetRenderCommandArrayElementSize(m_Command))
    {
        // The head can be read before the element type matters, as the three array commands begin
        // with the same struct, and the check above has shown that it fits.
        const auto& head = *reinterpret_cast<const RenderCommandSetGlobalArray*>(m_Data + recordStart);
        const size_t room = m_Size - recordStart - recordSize;
        // A negative count is refused before the cast could turn it into a huge one, and dividing
        // the room avoids an overflowing product. With 10 bytes left and 4-byte elements, a count
        // of 2 passes and 3 is truncated.
        if (head.count < 0 || size_t(head.count) > room / element)
        {
            m_Position = m_Size;
            return kTruncated;
        }
        recordSize += size_t(head.count) * element;
    }
    m_Record = m_Data + recordStart;
    m_RecordSize = recordSize;
    m_Position = recordStart + recordSize;
    return kCommand;
}

RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label)
    : SharedObject(label), m_Label(label), m_Stream(label, kInitialStreamCapacity, kStreamGrowthStep),
      m_PropertySheets(label), m_Temporaries(label), m_KeptMaterialData(label),
      m_Name("Unnamed command buffer"), m_PluginCallbacks(label), m_PreparedShaders(label),
      m_PreparedTextures(label)
{
}

// Copies what was recorded, but not the state of a run: temporaries, kept material data and
// prepared shaders and textures start empty, so the two buffers don't both give back the same
// resources.
RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label, const RenderingCommandBuffer& other)
    : SharedObject(label), m_Label(other.m_Label), m_Stream(other.m_Stream),
      m_DrawNodeCount(other.m_DrawNodeCount), m_ChangesGlobalState(other.m_ChangesGlobalState),
      m_PropertySheets(other.m_Label), m_Temporaries(other.m_Label), m_KeptMaterialData(other.m_Label),
      m_Name(other.m_Name), m_PluginCallbacks(other.m_PluginCallbacks), m_PreparedShaders(other.m_Label),
      m_PreparedTextures(other.m_Label)
{
    m_PropertySheets.reserve(other.m_PropertySheets.size());
    // The sheets are copied in order, so the indexes inside the copied stream bytes still find the
    // matching sheet. Each buffer releases its own copies.
    for (ShaderPropertySheet* sheet : other.m_PropertySheets)
        m_PropertySheets.push_back(NIMBO_NEW(ShaderPropertySheet, kMemShader, m_Label, *sheet));
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    // A buffer dropped between preparation and release (a script removed it mid-render) still
    // returns its temporaries and material references.
    ReleaseExecutionResources();
    Clear();
}

// Empties the recording for reuse. Sheet and callback indexes start again from the beginning
// afterwards, so old records must not outlive their arrays. Temporaries and other execution
// resources are left to ReleaseExecutionResources.
void RenderingCommandBuffer::Clear()
{
    m_Stream.SetSize(0);
    m_DrawNodeCount = 0;
    m_ChangesGlobalState = false;
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        sheet->Release();
    m_PropertySheets.clear_dealloc();
    m_PluginCallbacks.clear_dealloc();
}

// Writes the id and a zeroed record, and returns the record for the caller to fill. Fill it before
// anything else is appended, since a growing stream may move.
void* RenderingCommandBuffer::AppendCommand(uint32_t command, size_t recordBytes)
{
    void* id = m_Stream.AllocateRecord(sizeof(uint32_t), 4);
    // The id is stored before the second allocation, after which this pointer may no longer be
    // valid.
    std::memcpy(id, &command, sizeof(command));
    void* record = m_Stream.AllocateRecord(recordBytes, 4);
    // Fields a caller leaves out read as zero, and padding bytes have a fixed value too.
    std::memset(record, 0, recordBytes);
    // Keeps two summaries up to date while recording. Renderer, mesh and instanced mesh draws add
    // to the node count; procedural draws don't. One global-setting command raises the flag until
    // Clear.
    switch (command)
    {
    case kRenderCommandDrawRenderer:
    case kRenderCommandDrawMesh:
    case kRenderCommandDrawMeshInstanced:
        ++m_DrawNodeCount;
        break;
    case kRenderCommandSetGlobalFloat:
    case kRenderCommandSetGlobalVector:
    case kRenderCommandSetGlobalMatrix:
    case kRenderCommandSetGlobalTexture:
    case kRenderCommandSetGlobalBuffer:
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
        m_ChangesGlobalState = true;
        break;
    default:
        break;
    }
    return record;
}

void RenderingCommandBuffer::AppendArray(uint32_t command, int32_t nameID, const void* values,
                                         size_t elementBytes, int count)
{
    // A negative count is recorded as an empty array, so the head's count agrees with the bytes
    // written and Next accepts the record.
    count = std::max(count, 0);
    auto& head = Append<RenderCommandSetGlobalArray>(command);
    head.nameID = nameID;
    head.count = count;
    const size_t bytes = size_t(count) * elementBytes;
    // The head is complete before this allocation, because the reference to it may not survive the
    // stream growing.
    void* payload = m_Stream.AllocateRecord(bytes, 4);
    // With a count of zero the values are not touched, so they may be null.
    if (bytes != 0)
        std::memcpy(payload, values, bytes);
}

// Writes an id alone, with no record, draw count or global-state flag. For an id outside the enum,
// Next reports kInvalidCommand; for a known one it would take the bytes that follow as the record.
void RenderingCommandBuffer::AppendRawCommand(uint32_t command)
{
    void* id = m_Stream.AllocateRecord(sizeof(uint32_t), 4);
    std::memcpy(id, &command, sizeof(command));
}

// Takes a private copy, so the caller may change or free its block after recording. The index
// returned is what the record stores, with -1 for no block. The same block passed twice is
// captured twice, under two indexes.
int32_t RenderingCommandBuffer::CaptureSheet(const ShaderPropertySheet* block)
{
    if (block == nullptr)
        return -1;
    m_PropertySheets.push_back(NIMBO_NEW(ShaderPropertySheet, kMemShader, m_Label, *block));
    return static_cast<int32_t>(m_PropertySheets.size() - 1);
}

void RenderingCommandBuffer::DrawRenderer(int32_t rendererID, int32_t materialID, int subMeshIndex,
                                          int shaderPass)
{
    auto& record = Append<RenderCommandDrawRenderer>(kRenderCommandDrawRenderer);
    record.rendererInstanceID = rendererID;
    record.materialInstanceID = materialID;
    record.subMeshIndex = ToInt16(subMeshIndex);
    record.shaderPass = ToInt16(shaderPass);
}

void RenderingCommandBuffer::DrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID,
                                      int subMeshIndex, int shaderPass, const ShaderPropertySheet* block)
{
    // Capture first: the record must be the last thing appended while it is filled in.
    const int32_t sheet = CaptureSheet(block);
    auto& record = Append<RenderCommandDrawMesh>(kRenderCommandDrawMesh);
    CopyMatrix(record.matrix, matrix);
    record.meshInstanceID = meshID;
    record.materialInstanceID = materialID;
    record.subMeshIndex = ToInt16(subMeshIndex);
    record.shaderPass = ToInt16(shaderPass);
    record.propertySheetIndex = sheet;
}

void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int shaderPass,
                                            int topology, int vertexCount, int instanceCount,
                                            const ShaderPropertySheet* block)
{
    const int32_t sheet = CaptureSheet(block);
    auto& record = Append<RenderCommandDrawProcedural>(kRenderCommandDrawProcedural);
    FillProcedural(record, matrix, materialID, shaderPass, topology, sheet);
    record.vertexCount = vertexCount;
    record.instanceCount = instanceCount;
}

void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID,
                                                    int shaderPass, int topology, uint32_t argumentsBuffer,
                                                    int argumentsOffset, const ShaderPropertySheet* block)
{
    // No vertex or instance count is recorded here; the record names the buffer and the offset
    // that hold the draw's arguments.
    const int32_t sheet = CaptureSheet(block);
    auto& record = Append<RenderCommandDrawProceduralIndirect>(kRenderCommandDrawProceduralIndirect);
    FillProcedural(record, matrix, materialID, shaderPass, topology, sheet);
    record.argumentsBuffer = argumentsBuffer;
    record.argumentsOffset = argumentsOffset;
}

void RenderingCommandBuffer::DrawMeshInstanced(int32_t meshID, int subMeshIndex, int32_t materialID,
                                               int shaderPass, const Matrix4x4f* matrices, int count,
                                               const ShaderPropertySheet* block)
{
    // A sheet is made even when the block is null, because it carries the matrices. That keeps the
    // record at a fixed size whatever the count, and its sheet index is not -1 here as it can be
    // in the other draws.
    auto* sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, m_Label);
    FillInstancedPropertySheet(*sheet, matrices, count, block);
    m_PropertySheets.push_back(sheet);

    auto& record = Append<RenderCommandDrawMeshInstanced>(kRenderCommandDrawMeshInstanced);
    record.meshInstanceID = meshID;
    record.materialInstanceID = materialID;
    record.subMeshIndex = ToInt16(subMeshIndex);
    record.shaderPass = ToInt16(shaderPass);
    // The sheet was pushed just above, so it is the last one.
    record.propertySheetIndex = static_cast<int32_t>(m_PropertySheets.size() - 1);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace,
                                             int depthSlice)
{
    auto& record = Append<RenderCommandSetRenderTarget>(kRenderCommandSetRenderTarget);
    record.target = MakeRenderCommandTarget(target);
    record.mipLevel = mipLevel;
    record.cubeFace = cubeFace;
    record.depthSlice = depthSlice;
}

// Unlike the other recording methods, this one can refuse: a color count outside 1 to
// kMaxCommandBufferColorTargets logs an error, returns false and leaves the stream as it was.
bool RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier* colors, int colorCount,
                                             const RenderTargetIdentifier& depth, int mipLevel, int cubeFace,
                                             int depthSlice)
{
    if (colorCount < 1 || colorCount > kMaxCommandBufferColorTargets)
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return false;
    }
    auto& record = Append<RenderCommandSetRenderTargetMultiple>(kRenderCommandSetRenderTargetMultiple);
    record.colorCount = colorCount;
    // Walks the record's full width, but reads colors only below colorCount. The slots left over
    // need an explicit name of -1, since the zeroed record would otherwise hold name id 0. With
    // two colors, slots 0 and 1 are copied and the others are marked unused.
    for (int i = 0; i < kMaxCommandBufferColorTargets; ++i)
    {
        const bool used = i < colorCount;
        record.colorInstanceIDs[i] = used ? colors[i].instanceID : 0;
        record.colorTypes[i] = used ? colors[i].type : 0;
        record.colorNameIDs[i] = used ? colors[i].nameID : -1;
    }
    record.depth = MakeRenderCommandTarget(depth);
    record.mipLevel = mipLevel;
    record.cubeFace = cubeFace;
    record.depthSlice = depthSlice;
    return true;
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source,
                                  const RenderTargetIdentifier& destination, int32_t materialID,
                                  int shaderPass)
{
    auto& record = Append<RenderCommandBlit>(kRenderCommandBlit);
    record.source = MakeRenderCommandTarget(source);
    record.destination = MakeRenderCommandTarget(destination);
    record.materialInstanceID = materialID;
    record.shaderPass = ToInt16(shaderPass);
}

void RenderingCommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBAf& color,
                                               float depth)
{
    auto& record = Append<RenderCommandClearRenderTarget>(kRenderCommandClearRenderTarget);
    record.color[0] = color.r;
    record.color[1] = color.g;
    record.color[2] = color.b;
    record.color[3] = color.a;
    // Clearing depth clears stencil with it, to the value 0 set below. Color and depth values are
    // stored even when their flags are off.
    record.flags = (clearColor ? kRenderCommandClearColor : 0) |
                   (clearDepth ? kRenderCommandClearDepth | kRenderCommandClearStencil : 0);
    record.depth = depth;
    record.stencil = 0;
}

void RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, int width, int height, int depthBits,
                                            int filterMode, int colorFormat, int readWriteMode,
                                            int antiAliasing)
{
    auto& record = Append<RenderCommandGetTemporaryRT>(kRenderCommandGetTemporaryRT);
    record.nameID = nameID;
    record.width = width;
    record.height = height;
    record.colorFormat = colorFormat;
    // Reduces the requested bits to three codes: none for zero or less, 1 for up to 16 bits, 2 for
    // more. So 16 gives 1 and 24 gives 2.
    record.depthBufferCode = depthBits <= 0 ? 0 : depthBits <= 16 ? 1 : 2;
    record.filterMode = filterMode;
    record.readWriteMode = readWriteMode;
    record.antiAliasing = antiAliasing;
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int32_t nameID)
{
    Append<RenderCommandReleaseTemporaryRT>(kRenderCommandReleaseTemporaryRT).nameID = nameID;
}

void RenderingCommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    auto& record = Append<RenderCommandSetGlobalFloat>(kRenderCommandSetGlobalFloat);
    record.nameID = nameID;
    record.value = value;
}

void RenderingCommandBuffer::SetGlobalVector(int32_t nameID, const Vector4f& value)
{
    auto& record = Append<RenderCommandSetGlobalVector>(kRenderCommandSetGlobalVector);
    record.nameID = nameID;
    std::memcpy(record.value, &value, sizeof(record.value));
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    auto& record = Append<RenderCommandSetGlobalMatrix>(kRenderCommandSetGlobalMatrix);
    record.nameID = nameID;
    CopyMatrix(record.value, value);
}

void RenderingCommandBuffer::SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture)
{
    auto& record = Append<RenderCommandSetGlobalTexture>(kRenderCommandSetGlobalTexture);
    record.nameID = nameID;
    record.texture = MakeRenderCommandTarget(texture);
}

void RenderingCommandBuffer::SetGlobalBuffer(int32_t nameID, uint32_t buffer)
{
    auto& record = Append<RenderCommandSetGlobalBuffer>(kRenderCommandSetGlobalBuffer);
    record.nameID = nameID;
    record.buffer = buffer;
}

void RenderingCommandBuffer::SetGlobalFloatArray(int32_t nameID, const float* values, int count)
{
    // The element size must equal what GetRenderCommandArrayElementSize answers for this command,
    // because the reader works out the length of the elements from that. The same holds for the
    // vector and matrix arrays below.
    AppendArray(kRenderCommandSetGlobalFloatArray, nameID, values, sizeof(float), count);
}

void RenderingCommandBuffer::SetGlobalVectorArray(int32_t nameID, const Vector4f* values, int count)
{
    AppendArray(kRenderCommandSetGlobalVectorArray, nameID, values, sizeof(Vector4f), count);
}

void RenderingCommandBuffer::SetGlobalMatrixArray(int32_t nameID, const Matrix4x4f* values, int count)
{
    AppendArray(kRenderCommandSetGlobalMatrixArray, nameID, values, sizeof(Matrix4x4f), count);
}

void RenderingCommandBuffer::SetShadowSamplingMode(const RenderTargetIdentifier& shadowMap, int mode)
{
    auto& record = Append<RenderCommandSetShadowSamplingMode>(kRenderCommandSetShadowSamplingMode);
    record.shadowMap = MakeRenderCommandTarget(shadowMap);
    record.mode = mode;
}

// Keeps the callback's address in a side array and only a number in the record. A null callback is
// still recorded, with number 0.
void RenderingCommandBuffer::IssuePluginEvent(RenderingPluginEventCallback callback, int eventID)
{
    uint32_t index = 0;
    if (callback != nullptr)
    {
        m_PluginCallbacks.push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(callback)));
        // Read after the push, so numbers start at 1: the first callback is number 1 and lies in
        // slot 0. A reader has to subtract one, and treat 0 as no callback.
        index = static_cast<uint32_t>(m_PluginCallbacks.size());
    }
    auto& record = Append<RenderCommandIssuePluginEvent>(kRenderCommandIssuePluginEvent);
    record.callback = index;
    record.eventID = eventID;
}

// --- Event lists

CommandBufferEventLists::CommandBufferEventLists(int eventCount, MemoryLabel label)
    : m_EventCount(std::max(eventCount, 0)), m_Label(label), m_Empty(label)
{
    // One list per event is made here and the number stays fixed, so valid events run from 0 to
    // m_EventCount - 1. A negative count has already become 0, leaving no valid event.
    m_Lists.reserve(size_t(m_EventCount));
    for (int i = 0; i < m_EventCount; ++i)
        m_Lists.emplace_back(label);
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    ClearAll();
}

// Takes one reference per entry, so a buffer added twice to an event is listed twice and holds two
// references. A null buffer or an event out of range is ignored.
void CommandBufferEventLists::Add(int event, RenderingCommandBuffer* buffer)
{
    if (!InRange(event) || buffer == nullptr)
        return;
    buffer->AddRef();
    m_Lists[size_t(event)].push_back(buffer);
}

// Removes every occurrence of the buffer from the event and keeps the others in order. Taking A
// out of A, B, A, C leaves B, C and releases A twice, once for each Add.
void CommandBufferEventLists::Remove(int event, RenderingCommandBuffer* buffer)
{
    if (!InRange(event) || buffer == nullptr)
        return;
    dynamic_array<RenderingCommandBuffer*>& list = m_Lists[size_t(event)];
    size_t kept = 0;
    size_t removed = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == buffer)
            ++removed;
        else
            list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
    // Release after the list is consistent: the last release destroys the buffer.
    for (size_t i = 0; i < removed; ++i)
        buffer->Release();
}

void CommandBufferEventLists::RemoveAll(int event)
{
    if (!InRange(event))
        return;
    // The list is moved out and an empty one put in its place before any release, so a buffer
    // destroyed by its last release is no longer listed under this event.
    dynamic_array<RenderingCommandBuffer*> list(std::move(m_Lists[size_t(event)]));
    m_Lists[size_t(event)] = dynamic_array<RenderingCommandBuffer*>(m_Label);
    for (RenderingCommandBuffer* buffer : list)
        buffer->Release();
}

void CommandBufferEventLists::ClearAll()
{
    for (int event = 0; event < m_EventCount; ++event)
        RemoveAll(event);
}

// Replaces the contents with copies of the source's buffers, so later recording on either side
// doesn't show on the other. A buffer listed twice in the source becomes two separate copies.
void CommandBufferEventLists::CopyFrom(const CommandBufferEventLists& source)
{
    // Without this check, ClearAll would empty the source before it was read.
    if (&source == this)
        return;
    ClearAll();
    // Events that only the source has are dropped, and those that only this object has stay empty.
    const int events = std::min(m_EventCount, source.m_EventCount);
    for (int event = 0; event < events; ++event)
    {
        for (RenderingCommandBuffer* buffer : source.m_Lists[size_t(event)])
            m_Lists[size_t(event)].push_back(
                NIMBO_NEW(RenderingCommandBuffer, buffer->GetLabel(), buffer->GetLabel(), *buffer));
    }
}

// Counts entries, so a buffer listed under two events counts twice.
size_t CommandBufferEventLists::GetTotalCount() const
{
    size_t total = 0;
    for (const auto& list : m_Lists)
        total += list.size();
    return total;
}

// An event out of range gives the empty member list, so the reference returned is valid for as
// long as this object lives. It is the live list, and later Add and Remove calls change it.
const dynamic_array<RenderingCommandBuffer*>& CommandBufferEventLists::Get(int event) const
{
    return InRange(event) ? m_Lists[size_t(event)] : m_Empty;
}
