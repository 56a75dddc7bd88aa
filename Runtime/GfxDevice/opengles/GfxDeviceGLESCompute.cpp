// The OpenGL device's compute side: compute programs and their reflected resources, compute
// buffers with their atomic counters, compute constant buffers, dispatches, the random-write
// targets bound for draws and the indirect null-geometry draws. Every GPU write is stamped and
// every use goes through the barrier rules of MemoryBarriersGLES.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/GfxDevice/ComputeShaderData.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// GL enum values are spelled out here under their own names. The work group size one is a program
// query, and the two access values decide how BindImageForWrites opens an image: read-write for
// dispatches, write-only for draws.
constexpr GLenum kGLComputeWorkGroupSize = 0x8267;
constexpr GLenum kGLWriteOnly = 0x88B9;
constexpr GLenum kGLReadWrite = 0x88BA;
constexpr GLenum kGLRGBA8 = 0x8058;
constexpr int kComputeShaderStage = 5;
// Set in an output bind point, this bit says the slot is an image and not a storage buffer, and
// the remaining bits are the image unit. For example, 0x80000002 means image unit 2, while
// 0x00000002 means storage buffer binding 2.
constexpr uint32_t kOutputIsTextureBit = 0x80000000u;
// Each slot of the shared counter buffer is one 32-bit counter, so slot n lives at byte n * 4.
constexpr size_t kSharedCounterBytes = kSharedCounterSlotsGLES * 4;

bool HasCompute()
{
    return GetGraphicsCaps().supportsComputeShaders;
}

// The handle carries a pointer to the heap-allocated holder from CreateComputeProgram. An empty
// handle gives null, which callers test before touching the GL name.
ComputeProgramGLES* ProgramOf(ComputeProgramHandle handle)
{
    return static_cast<ComputeProgramGLES*>(handle.object);
}

// Constant buffer handles carry an integer id packed into the pointer field, not an address. It
// must not be dereferenced. The id is the key into m_Compute.constantBuffers, so a buffer can be
// swapped for another one without changing the caller's handle.
uint32_t ConstantBufferIdOf(ConstantBufferHandle handle)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle.object));
}

FastPropertyName NameOf(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

// The counter word of a reflected storage buffer: binding in the low 16 bits (0xFFFF none), offset
// in the high 16.
void SplitCounterWord(int32_t word, int32_t& binding, int32_t& offset)
{
    // The word is made unsigned first so that the shift fills with zeros; an offset of 0x8000 or
    // more would otherwise come out negative. For example, 0x00080002 gives binding 2 and offset
    // 8, which BindComputeBuffer turns into slot 2.
    const uint32_t bits = static_cast<uint32_t>(word);
    if ((bits & 0xFFFFu) == 0xFFFFu)
    {
        binding = -1;
        offset = -1;
        return;
    }
    binding = static_cast<int32_t>(bits & 0xFFFFu);
    offset = static_cast<int32_t>(bits >> 16);
}

// Linear search by name id; the first match wins. The pointer goes into the vector, so it must not
// be kept across a push_back or erase on the same list.
ComputeShaderResource* FindResource(std::vector<ComputeShaderResource>& list, int32_t nameId)
{
    for (ComputeShaderResource& entry : list)
        if (entry.name.index == nameId)
            return &entry;
    return nullptr;
}

// The reflected index lands in offset. For uniforms outside blocks, SetComputeUniform later passes
// that offset to GL as the uniform location.
ComputeShaderParam MakeParam(const ValueParameter& value)
{
    ComputeShaderParam param;
    param.name = NameOf(value.nameId);
    param.type = value.dataType;
    param.offset = value.index;
    param.arraySize = value.arraySize;
    param.rowCount = value.rowCount;
    param.colCount = value.columnCount;
    return param;
}

// A texture bound as image for random writes: it waits for earlier writes and is written itself.
void BindImageForWrites(ApiGLES& api, DeviceStateGLES& state, TextureGLES& record, int unit, GLenum access)
{
    // The wait must be noted against the old write mark, before the new mark is stored at the end.
    // Stamping first would lose the dependency on the earlier write.
    DeferredResourceUseGLES(state, record.writeMark, kBarrierShaderImageAccess);
    const int row = GetTextureFormatRowGLES(record.format, record.sRGB);
    const GLenum internalFormat = row > 0 ? api.GetFormatDesc(row).internalFormat : kGLRGBA8;
    // Binds mip level 0 with layered access on, so all layers of an array, cube or 3D texture are
    // reachable from the shader. A format without a positive table row falls back to RGBA8.
    CallGLES<void(GLuint, GLuint, GLint, GLboolean, GLint, GLenum, GLenum)>(
        api.glBindImageTexture, GLuint(unit), record.texture, 0, GLboolean(1), 0, access, internalFormat);
    record.writeMark = NextWriteMarkGLES(state);
}

// False, after the warning, for an index outside the eight slots.
bool TakeRandomWriteSlot(ComputeStateGLES& compute, int index)
{
    if (index < 0 || index >= kRandomWriteTargetCountGLES)
    {
        WarningString("Random write target index out of bounds");
        return false;
    }
    // Tracks the highest slot used since the last clear, so binding and clearing can stop there.
    // With slots 0 and 3 set it is 3, and the loops visit 0 to 3, including the empty ones
    // between.
    compute.randomWriteHighest = std::max(compute.randomWriteHighest, index);
    return true;
}

// Keeps one entry per name: an existing entry is overwritten in place, so its position in the list
// does not change, and a new name goes to the end.
void UpdateOrAppend(std::vector<ComputeShaderParam>& list, const ComputeShaderParam& param)
{
    for (ComputeShaderParam& entry : list)
        if (entry.name.index == param.name.index)
        {
            entry = param;
            return;
        }
    list.push_back(param);
}
} // namespace

// Returns null for an unknown id, which callers use as their validity test. The pointer refers to
// the map's own record and is good until that entry is erased.
ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id)
{
    auto found = m_Compute.buffers.find(id.m_ID);
    return found != m_Compute.buffers.end() ? &found->second : nullptr;
}

// ---- Programs

void GfxDeviceGLES::CreateComputeProgram(ComputeProgramHandle& outProgram, const uint8_t* code,
                                         size_t codeSize)
{
    // The handle is emptied before anything can fail, so each early return leaves the caller with
    // a null program that the other methods ignore.
    outProgram = ComputeProgramHandle{};
    if (!HasCompute() || code == nullptr)
        return;
    // The copy adds the terminating zero that c_str() needs; the incoming code is described by its
    // length and need not end in one.
    const std::string source(reinterpret_cast<const char*>(code), codeSize);
    GLuint shader = m_Api.CreateShader(kComputeShaderStage, source.c_str());
    // Both 0 and the all-ones value count as a failed compile. Nothing further is created in that
    // case and the handle stays empty.
    if (shader == 0 || shader == static_cast<GLuint>(-1))
        return;
    GLuint program = m_Api.CreateComputeProgram(shader);
    // The shader object is no longer needed once CreateComputeProgram has returned, because a
    // linked GL program keeps its own executable.
    m_Api.DeleteShader(shader);
    if (!m_Api.CheckProgram(program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        return;
    }
    ComputeProgramGLES* holder = NIMBO_NEW(ComputeProgramGLES, kMemGfxDevice);
    holder->program = program;
    outProgram.object = holder;
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramGLES* holder = ProgramOf(program);
    if (holder == nullptr)
        return;
    // GL may hand out a deleted program name again. Forgetting the name here keeps a later program
    // with the same number from being mistaken for one that is already applied.
    if (m_State.appliedProgram == holder->program)
        m_State.appliedProgram = static_cast<GLuint>(-1);
    m_Api.DeleteProgram(holder->program);
    NIMBO_DELETE(holder, kMemGfxDevice);
    program = ComputeProgramHandle{};
}

// Reflects the linked program into the kernel's resource lists. Without preserveLayout, newly
// found resources are added. With it, the resource lists keep their known names and get fresh bind
// points, and unknown names are skipped. The two void pointers must be null or point to vectors of
// ComputeShaderCB and ComputeShaderParam, since they are cast without a check.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                   void* constantBuffers, void* uniforms, bool preserveLayout)
{
    ComputeProgramGLES* holder = ProgramOf(program);
    if (holder == nullptr || !HasCompute())
        return;
    SetGpuProgramGLES(m_State, holder->program, false, 0);
    GpuProgramParams params;
    ReflectGlslProgram(m_Api, holder->program, params, nullptr);
    // The work group query writes three integers. They start at zero because a GL query that fails
    // leaves its output untouched, and the clamp below keeps negative values from turning into
    // huge unsigned sizes.
    GLint sizes[3] = {0, 0, 0};
    CallGLES<void(GLuint, GLenum, GLint*)>(m_Api.glGetProgramiv, holder->program, kGLComputeWorkGroupSize,
                                           sizes);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = static_cast<uint32_t>(std::max(sizes[i], 0));

    const bool firstTime = !preserveLayout;
    auto* variantBuffers = static_cast<std::vector<ComputeShaderCB>*>(constantBuffers);
    for (const ConstantBufferParameter& reflected : params.GetConstantBuffers())
    {
        if (variantBuffers != nullptr)
        {
            auto same =
                std::find_if(variantBuffers->begin(), variantBuffers->end(),
                             [&](const ComputeShaderCB& cb) { return cb.name.index == reflected.nameId; });
            // Kernels of one variant share their buffers: each is listed once.
            if (same == variantBuffers->end() && firstTime)
            {
                ComputeShaderCB cb;
                cb.name = NameOf(reflected.nameId);
                cb.byteSize = reflected.size;
                for (const ValueParameter& member : reflected.values.params)
                    cb.params.push_back(MakeParam(member));
                variantBuffers->push_back(std::move(cb));
            }
        }
        // The kernel's own list is separate from the variant's: the variant holds the layout and
        // size of each buffer, the kernel holds where this program binds it. The bind point is
        // refreshed even when the layout is preserved.
        if (ComputeShaderResource* entry = FindResource(kernel.cbs, reflected.nameId))
            entry->bindPoint = reflected.bindPoint;
        else if (firstTime)
        {
            ComputeShaderResource resource;
            resource.name = NameOf(reflected.nameId);
            resource.bindPoint = reflected.bindPoint;
            resource.counter = ComputeBufferCounter{-1, -1};
            kernel.cbs.push_back(resource);
        }
    }

    // Textures: the unit with no sampler slot; textures the program lost leave the list.
    const auto& textures = params.GetTextureParams();
    // Packs the unit into the low 16 bits and 0xFFFF into the high 16, where
    // UpdateComputeResources looks for the sampler slot. Unit 3 becomes 0xFFFF0003.
    auto textureBindPoint = [](int unit)
    { return static_cast<int32_t>(0xFFFF0000u | (uint32_t(unit) & 0xFFFFu)); };
    if (!firstTime)
        kernel.textures.erase(std::remove_if(kernel.textures.begin(), kernel.textures.end(),
                                             [&](const ComputeShaderResource& entry)
                                             {
                                                 return std::none_of(textures.begin(), textures.end(),
                                                                     [&](const TextureParameter& t) {
                                                                         return t.nameId == entry.name.index;
                                                                     });
                                             }),
                              kernel.textures.end());
    for (const TextureParameter& texture : textures)
    {
        if (ComputeShaderResource* entry = FindResource(kernel.textures, texture.nameId))
            entry->bindPoint = textureBindPoint(texture.index);
        else if (firstTime)
        {
            ComputeShaderResource resource;
            resource.name = NameOf(texture.nameId);
            resource.bindPoint = textureBindPoint(texture.index);
            resource.counter = ComputeBufferCounter{-1, -1};
            kernel.textures.push_back(resource);
        }
    }

    // Storage buffers: GLSL cannot tell read-only ones apart, so new ones are listed as written.
    for (const BufferParameter& buffer : params.GetBufferParams())
    {
        int32_t counterBinding = -1, counterOffset = -1;
        SplitCounterWord(buffer.word, counterBinding, counterOffset);
        const bool bound = buffer.index >= 0;
        // The input list is searched first, so a buffer already listed there is updated in place
        // and is not added again as an output.
        ComputeShaderResource* entry = FindResource(kernel.inBuffers, buffer.nameId);
        if (entry == nullptr)
            entry = FindResource(kernel.outBuffers, buffer.nameId);
        if (entry == nullptr)
        {
            if (!firstTime)
                continue;
            // The entry pointer is taken after the emplace, because growing the vector can move
            // its elements.
            kernel.outBuffers.emplace_back();
            entry = &kernel.outBuffers.back();
            entry->name = NameOf(buffer.nameId);
        }
        // A negative index means the program has no binding for the buffer. Bind point and counter
        // are then both set to -1, so a counter is not kept for a buffer without a binding.
        entry->bindPoint = bound ? buffer.index : -1;
        entry->counter =
            bound ? ComputeBufferCounter{counterBinding, counterOffset} : ComputeBufferCounter{-1, -1};
    }
    // Images share the output list with storage buffers. Their index is stored as it comes, and
    // they have no counter.
    for (const RandomWriteParameter& image : params.GetRandomWriteParams())
    {
        ComputeShaderResource* entry = FindResource(kernel.outBuffers, image.nameId);
        if (entry == nullptr)
        {
            if (!firstTime)
                continue;
            kernel.outBuffers.emplace_back();
            entry = &kernel.outBuffers.back();
            entry->name = NameOf(image.nameId);
        }
        entry->bindPoint = image.index;
        entry->counter = ComputeBufferCounter{-1, -1};
    }

    // Uniforms outside blocks are set straight into the program by location.
    if (auto* plain = static_cast<std::vector<ComputeShaderParam>*>(uniforms))
        for (const ValueParameter& value : params.GetValueParams().params)
            UpdateOrAppend(*plain, MakeParam(value));
}

// Writes one uniform straight into the program object through the glProgramUniform family, so the
// program does not have to be current. Too much data is cut with a warning, while too little stops
// the call, since GL would read past the end of the caller's data.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& param,
                                      size_t size, const void* data)
{
    ComputeProgramGLES* holder = ProgramOf(program);
    if (holder == nullptr || data == nullptr || !HasCompute())
        return;
    // Zero or negative dimensions count as 1, so a plain scalar with an array size of 0 still
    // expects one element.
    const int rows = std::max(param.rowCount, 1);
    const int columns = std::max(param.colCount, 1);
    const int count = std::max(param.arraySize, 1);
    // Counted in 4-byte elements and in 64 bits, so large arrays do not overflow an int. A 4x4
    // matrix array of length 2 expects 32 elements, which is 128 bytes of data.
    const long long expected = static_cast<long long>(rows) * columns * count;
    const long long given = static_cast<long long>(size / 4);
    if (given > expected)
        WarningString(
            Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. "
                   "The excess data is being discarded.",
                   static_cast<int>(given), static_cast<int>(expected)));
    else if (given < expected)
    {
        ErrorString(Format(
            "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not "
            "set uniform.",
            static_cast<int>(given), static_cast<int>(expected)));
        return;
    }
    const GLuint name = holder->program;
    const GLint location = param.offset;
    using FloatFn = void(GLuint, GLint, GLsizei, const float*);
    using IntFn = void(GLuint, GLint, GLsizei, const GLint*);
    using UintFn = void(GLuint, GLint, GLsizei, const GLuint*);
    using MatrixFn = void(GLuint, GLint, GLsizei, GLboolean, const float*);
    if (rows > 1)
    {
        // GL's matCxR has C columns and R rows.
        void* matrices[3][3] = {
            {m_Api.glProgramUniformMatrix2fv, m_Api.glProgramUniformMatrix2x3fv,
             m_Api.glProgramUniformMatrix2x4fv},
            {m_Api.glProgramUniformMatrix3x2fv, m_Api.glProgramUniformMatrix3fv,
             m_Api.glProgramUniformMatrix3x4fv},
            {m_Api.glProgramUniformMatrix4x2fv, m_Api.glProgramUniformMatrix4x3fv,
             m_Api.glProgramUniformMatrix4fv},
        };
        if (rows > 4 || columns < 2 || columns > 4)
            return;
        // The table is indexed by columns first, then rows, both starting at 2. Three rows and
        // four columns pick matrices[2][1], the 4x3 function. Transpose is off, so the data must
        // be column by column.
        CallGLES<MatrixFn>(matrices[columns - 2][rows - 2], name, location, count, GLboolean(0),
                           static_cast<const float*>(data));
        return;
    }
    if (columns > 4)
        return;
    // One row means a scalar or vector, and the column count picks the function: 3 columns give
    // index 2, the three-component call. Types 1 and 2 are sent as signed integers, 5 as unsigned,
    // and the rest as floats.
    const int width = columns - 1;
    switch (param.type)
    {
    case 1:
    case 2:
    {
        void* fns[4] = {m_Api.glProgramUniform1iv, m_Api.glProgramUniform2iv, m_Api.glProgramUniform3iv,
                        m_Api.glProgramUniform4iv};
        CallGLES<IntFn>(fns[width], name, location, count, static_cast<const GLint*>(data));
        break;
    }
    case 5:
    {
        void* fns[4] = {m_Api.glProgramUniform1uiv, m_Api.glProgramUniform2uiv, m_Api.glProgramUniform3uiv,
                        m_Api.glProgramUniform4uiv};
        CallGLES<UintFn>(fns[width], name, location, count, static_cast<const GLuint*>(data));
        break;
    }
    default:
    {
        void* fns[4] = {m_Api.glProgramUniform1fv, m_Api.glProgramUniform2fv, m_Api.glProgramUniform3fv,
                        m_Api.glProgramUniform4fv};
        CallGLES<FloatFn>(fns[width], name, location, count, static_cast<const float*>(data));
        break;
    }
    }
}

// ---- Constant buffers

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                 ConstantBufferHandle* outBuffers)
{
    if (outBuffers == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        // Each output is emptied first, so a skipped entry does not leave a stale handle in the
        // caller's array.
        outBuffers[i] = ConstantBufferHandle{};
        if (!HasCompute() || sizes == nullptr)
            continue;
        const ComputeBufferID id = CreateComputeBufferId();
        // The size is raised to at least one byte, so a zero-sized request still yields a real
        // buffer with a GL name to bind.
        m_Compute.constantBuffers[id.m_ID] = GetBufferManagerGLES().AcquireBuffer(
            std::max<size_t>(sizes[i], 1), kComputeConstantBufferUsageGLES, false);
        outBuffers[i].object = reinterpret_cast<void*>(static_cast<uintptr_t>(id.m_ID));
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    if (buffers == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        auto found = m_Compute.constantBuffers.find(ConstantBufferIdOf(buffers[i]));
        if (found != m_Compute.constantBuffers.end())
        {
            found->second->Release();
            m_Compute.constantBuffers.erase(found);
        }
        // The caller's handle is cleared whether or not it was found, so destroying the same array
        // twice does nothing the second time.
        buffers[i] = ConstantBufferHandle{};
    }
}

// The data for all buffers lies back to back in one block, in array order. Dirty buffers are
// uploaded and bound; the others are bound with the contents they already have.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers,
                                                 const int* bindings, const uint32_t* sizes,
                                                 const uint8_t* data, uint32_t dirtyMask, uint32_t, uint32_t)
{
    if (!HasCompute() || buffers == nullptr || bindings == nullptr || sizes == nullptr)
        return;
    size_t offset = 0;
    for (int i = 0; i < count; ++i)
    {
        const size_t size = sizes[i];
        const size_t start = offset;
        // The offset moves on before any skip, so an unbound or unknown buffer still takes up its
        // share of the block. With sizes 64, 16 and 32 the third buffer reads from byte 80 even if
        // the second is skipped.
        offset += size;
        auto found = m_Compute.constantBuffers.find(ConstantBufferIdOf(buffers[i]));
        if (bindings[i] < 0 || found == m_Compute.constantBuffers.end())
            continue;
        // Held as a reference to the map's pointer, so a replacement buffer below is stored in the
        // map and the handle keeps working.
        DataBufferGLES*& buffer = found->second;
        // The remainder keeps the shift below 32, as a larger shift of a 32-bit value is
        // undefined. Index 5 tests bit 5, and index 33 tests bit 1.
        if ((dirtyMask >> (i % 32) & 1u) != 0 && data != nullptr)
        {
            // A buffer the GPU may still be reading must not be overwritten, so it is given back
            // and another one is taken. The same path replaces a buffer that is too small.
            if (buffer->IsInFlight() || buffer->GetSize() < size)
            {
                buffer->Release();
                buffer = GetBufferManagerGLES().AcquireBuffer(std::max<size_t>(size, 1),
                                                              kComputeConstantBufferUsageGLES, false);
            }
            buffer->Upload(0, size, data + start);
        }
        m_Api.BindUniformBuffer(bindings[i], buffer->GetBuffer());
        buffer->MarkUsed();
    }
}

// ---- Compute buffers

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (!HasCompute() || !id.IsValid())
        return;
    // An id in use is fully destroyed first. Writing over the record instead would lose its
    // buffers without releasing them and leave its counter slot claimed.
    if (m_Compute.buffers.count(id.m_ID) != 0)
        DestroyComputeBuffer(id);
    ComputeBufferGLES& record = m_Compute.buffers[id.m_ID];
    record.count = count;
    record.stride = stride;
    record.flags = flags;
    BufferManagerGLES& pool = GetBufferManagerGLES();
    record.buffer = pool.AcquireBuffer(std::max<size_t>(count * stride, 1), kComputeBufferUsageGLES, true);
    // Append and counter buffers get a private 4-byte counter. It holds the value while the buffer
    // has no slot in the shared counter buffer.
    if ((flags & (kComputeBufferFlagAppendGLES | kComputeBufferFlagCounterGLES)) != 0)
        record.counter = pool.AcquireBuffer(4, kComputeCounterUsageGLES, true);
}

void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = m_Compute.buffers.find(id.m_ID);
    if (found == m_Compute.buffers.end())
        return;
    ComputeBufferGLES& record = found->second;
    // The slot is freed only if this id still owns it. A claim left behind would mislead
    // BindComputeBuffer if the id were created again: it would take the old slot value for the new
    // buffer's counter and skip the copy.
    if (record.sharedSlot >= 0 && m_Compute.counterSlots[record.sharedSlot] == id.m_ID)
        m_Compute.counterSlots[record.sharedSlot] = 0;
    // Slots naming this buffer are emptied so that draws do not look it up. The highest used slot
    // stays as it is until ClearRandomWriteTargets.
    for (ComputeBufferID& slot : m_Compute.randomWriteBuffers)
        if (slot == id)
            slot = ComputeBufferID();
    if (record.buffer != nullptr)
        record.buffer->Release();
    if (record.counter != nullptr)
        record.counter->Release();
    m_Compute.buffers.erase(found);
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || data == nullptr || size == 0)
        return;
    // A busy or too small buffer is swapped for another, whose capacity does not drop below the
    // old one. A new buffer has no earlier GPU writes to wait for, so the immediate barrier is
    // needed only when the old one is reused.
    if (record->buffer->GetSize() < size || record->buffer->IsInFlight())
    {
        const size_t capacity = std::max(size, record->buffer->GetSize());
        record->buffer->Release();
        record->buffer = GetBufferManagerGLES().AcquireBuffer(capacity, kComputeBufferUsageGLES, false);
    }
    else
        ImmediateResourceUseGLES(m_Api, m_State, record->writeMark, kBarrierBufferUpdate);
    record->buffer->Upload(0, size, data);
    record->writeMark = m_State.barriers.operation;
    DeferredResourceUseGLES(m_State, record->writeMark, kBarrierBufferUpdate);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || destination == nullptr || size == 0)
        return;
    // Earlier shader writes have to be made visible before the CPU maps the buffer, so this
    // barrier cannot be left to a later dispatch or draw.
    ImmediateResourceUseGLES(m_Api, m_State, record->writeMark, kBarrierBufferUpdate);
    // Reads no more than the buffer holds. If the caller asks for more, the rest of the
    // destination is left untouched.
    const size_t bytes = std::min(size, record->buffer->GetSize());
    const void* mapped = record->buffer->Map(0, bytes, GL_MAP_READ_BIT);
    if (mapped != nullptr)
        std::memcpy(destination, mapped, bytes);
    record->buffer->Unmap();
}

void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->counter == nullptr)
        return;
    // The private counter is written in each case. When the buffer currently owns a shared slot,
    // that slot is the copy shaders count in, so it must get the value as well or the next
    // dispatch would go on from the old count.
    record->counter->Upload(0, 4, &value);
    if (record->sharedSlot >= 0 && m_Compute.counterSlots[record->sharedSlot] == id.m_ID &&
        m_Compute.sharedCounters != nullptr)
        m_Compute.sharedCounters->Upload(static_cast<size_t>(record->sharedSlot) * 4, 4, &value);
}

// Copies the 4-byte counter into another buffer on the GPU, for instance as an indirect argument.
// Nothing happens unless the source has a recorded counter binding and the four bytes fit in the
// destination.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                           uint32_t destinationOffset)
{
    ComputeBufferGLES* from = FindComputeBuffer(source);
    ComputeBufferGLES* to = FindComputeBuffer(destination);
    if (from == nullptr || to == nullptr || from->counter == nullptr || from->counterBinding < 0 ||
        m_Compute.sharedCounters == nullptr || size_t(destinationOffset) + 4 > to->buffer->GetSize())
        return;
    // The copy is issued right here, so the source's writes, its counter and the destination's
    // earlier writes are all settled first.
    ImmediateResourceUseGLES(m_Api, m_State, from->writeMark, kBarrierBufferUpdate);
    ImmediateResourceUseGLES(m_Api, m_State, from->counterMark, kBarrierAtomicCounter);
    ImmediateResourceUseGLES(m_Api, m_State, to->writeMark, kBarrierBufferUpdate);
    // The current value is in the shared buffer if the source still owns the slot it was last
    // bound to, otherwise in its private counter. With a counter offset of 12 the slot is 3, and
    // bytes 12 to 15 are copied.
    const int lastSlot = from->counterOffset >= 0 ? from->counterOffset / 4 : -1;
    if (lastSlot >= 0 && lastSlot < kSharedCounterSlotsGLES && from->sharedSlot == lastSlot &&
        m_Compute.counterSlots[lastSlot] == source.m_ID)
        to->buffer->CopyFrom(*m_Compute.sharedCounters, static_cast<size_t>(lastSlot) * 4, destinationOffset,
                             4);
    else
        to->buffer->CopyFrom(*from->counter, 0, destinationOffset, 4);
}

// The result is the GL buffer name carried in a pointer, not a memory address. The name can change
// when SetComputeBufferData replaces the buffer, so callers should not hold on to it across
// uploads.
void* GfxDeviceGLES::GetNativeComputeBufferPointer(ComputeBufferID id)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    return record != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(record->buffer->GetBuffer()))
                             : nullptr;
}

// Binds a storage buffer and, if the shader declares a counter for it, moves that counter into the
// slot the shader expects. Counters of all buffers share one GL buffer. The counterSlots array
// says which buffer id owns each slot, with 0 for a free one, and record.sharedSlot points back to
// it.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferGLES& record, uint32_t id, int binding, int counterBinding,
                                      int counterOffset, bool markUsed, bool write)
{
    m_Api.BindShaderStorageBuffer(binding, record.buffer->GetBuffer());
    if (markUsed)
        record.buffer->MarkUsed();
    // The waits are recorded against the previous write before the mark is renewed below. Indirect
    // argument buffers also wait as commands, because their contents may feed a draw or dispatch.
    DeferredResourceUseGLES(m_State, record.writeMark, kBarrierShaderStorage);
    if ((record.flags & kComputeBufferFlagIndirectArgsGLES) != 0)
        DeferredResourceUseGLES(m_State, record.writeMark, kBarrierCommand);
    if (write)
    {
        record.writeMark = NextWriteMarkGLES(m_State);
        record.buffer->MarkWritten();
    }
    // Without a counter binding, an offset or a private counter, the storage binding above is all
    // there is to do.
    if (counterBinding < 0 || counterOffset < 0 || record.counter == nullptr)
        return;
    // Counter offsets are in bytes and slots are four bytes wide, so offset 8 is slot 2. Slots
    // beyond the shared buffer are refused before any state changes.
    const int slot = counterOffset / 4;
    if (slot >= kSharedCounterSlotsGLES)
        return;
    record.counterBinding = counterBinding;
    record.counterOffset = counterOffset;
    if (m_Compute.sharedCounters == nullptr)
        m_Compute.sharedCounters =
            GetBufferManagerGLES().AcquireBuffer(kSharedCounterBytes, kComputeCounterUsageGLES, true);
    DataBufferGLES& shared = *m_Compute.sharedCounters;
    const size_t slotOffset = static_cast<size_t>(slot) * 4;

    const uint32_t occupant = m_Compute.counterSlots[slot];
    if (occupant != 0 && occupant != id)
    {
        // The other buffer's counter goes home before this one moves in.
        if (ComputeBufferGLES* other = FindComputeBuffer(ComputeBufferID(occupant)))
        {
            // This copy runs at once, ahead of the flush that precedes the dispatch or draw, so
            // the shader increments of the other buffer's counter must be visible now.
            ImmediateResourceUseGLES(m_Api, m_State, other->counterMark, kBarrierAtomicCounter);
            if (other->counter != nullptr)
                other->counter->CopyFrom(shared, slotOffset, 0, 4);
            // The evicted buffer gives up its slot, so its next bind loads the value from its
            // private counter again.
            other->sharedSlot = -1;
        }
        m_Compute.counterSlots[slot] = 0;
    }
    // The counter is already in place, so no copy is needed and the barrier can wait for the next
    // flush. Copying here would overwrite the live count with the older private value.
    if (m_Compute.counterSlots[slot] == id)
        DeferredResourceUseGLES(m_State, record.counterMark, kBarrierAtomicCounter);
    else
    {
        ImmediateResourceUseGLES(m_Api, m_State, record.counterMark, kBarrierAtomicCounter);
        // The counter may sit in a different shared slot from an earlier shader, and then that
        // slot has the latest value. Moving from slot 2 to slot 3 copies bytes 8 to 11 onto 12 to
        // 15. The two slots always differ here, so the ranges do not overlap.
        const bool holdsPrevious = record.sharedSlot >= 0 && m_Compute.counterSlots[record.sharedSlot] == id;
        if (holdsPrevious)
            shared.CopyFrom(shared, static_cast<size_t>(record.sharedSlot) * 4, slotOffset, 4);
        else
            shared.CopyFrom(*record.counter, 0, slotOffset, 4);
    }
    // The counter is stamped as written even for input buffers, as a shader can change an atomic
    // counter however the storage buffer itself is used.
    record.counterMark = NextWriteMarkGLES(m_State);
    // The old slot is released only after its value has been copied out, and only if this id still
    // owns it. Each id thus holds at most one slot.
    if (record.sharedSlot >= 0 && record.sharedSlot != slot &&
        m_Compute.counterSlots[record.sharedSlot] == id)
        m_Compute.counterSlots[record.sharedSlot] = 0;
    record.sharedSlot = slot;
    m_Compute.counterSlots[slot] = id;
    // The whole shared buffer is bound, so several counters can use one binding and are told apart
    // by their offsets.
    m_Api.BindAtomicCounterBuffer(counterBinding, shared.GetBuffer());
}

// ---- Dispatch

void GfxDeviceGLES::UpdateComputeResources(const ComputeResources& resources)
{
    if (!HasCompute())
        return;
    for (int i = 0; i < resources.textureCount && resources.textures != nullptr; ++i)
    {
        const uint32_t bindPoint =
            resources.textureBindPoints != nullptr ? resources.textureBindPoints[i] : 0;
        const int unit = static_cast<int>(bindPoint & 0xFFFFu);
        const uint32_t samplerSlot = bindPoint >> 16;
        // The value 4 stands for no inline sampler override and also caps what is read. Each
        // sampler word has its slot in the low 16 bits and the sampler in the high 16, so
        // 0x00020001 gives sampler 2 to textures with slot 1. If several match, the last one wins.
        int inlineSampler = 4;
        for (int s = 0; s < resources.samplerCount && resources.samplers != nullptr; ++s)
            if ((resources.samplers[s] & 0xFFFFu) == samplerSlot)
                inlineSampler = std::min(static_cast<int>(resources.samplers[s] >> 16), 4);
        if (unit >= ApiGLES::kMaxTextureUnits)
            continue;
        const TextureGLES* record = FindTexture(resources.textures[i]);
        if (record != nullptr)
        {
            DeferredResourceUseGLES(m_State, record->writeMark, kBarrierTextureFetch);
            SetTextureOnUnit(m_State, record->texture, record->dimension, unit, inlineSampler);
        }
        else
            SetTextureOnUnit(m_State, 0, kTexDim2D, unit, inlineSampler);
    }
    // Counters come as pairs, binding first and then offset: entry 2 is at positions 4 and 5.
    // Without an array both are -1, which makes BindComputeBuffer skip the counter.
    auto counterOf = [](const uint32_t* counters, int i, int& binding, int& offset)
    {
        binding = counters != nullptr ? static_cast<int32_t>(counters[2 * i]) : -1;
        offset = counters != nullptr ? static_cast<int32_t>(counters[2 * i + 1]) : -1;
    };
    for (int i = 0; i < resources.inputCount && resources.inputBuffers != nullptr; ++i)
    {
        ComputeBufferGLES* record = FindComputeBuffer(resources.inputBuffers[i]);
        const int binding =
            resources.inputBindPoints != nullptr ? static_cast<int>(resources.inputBindPoints[i]) : -1;
        if (record == nullptr || binding < 0)
            continue;
        int counterBinding, counterOffset;
        counterOf(resources.inputCounters, i, counterBinding, counterOffset);
        // Inputs are bound without the write flag, so their write mark stays as it was and later
        // uses do not wait for this dispatch.
        BindComputeBuffer(*record, resources.inputBuffers[i].m_ID, binding, counterBinding, counterOffset,
                          true, false);
    }
    for (int i = 0; i < resources.outputCount && resources.outputBindPoints != nullptr; ++i)
    {
        const uint32_t bindPoint = resources.outputBindPoints[i];
        if ((bindPoint & kOutputIsTextureBit) != 0)
        {
            // Clearing the top bit leaves the image unit. Kernels may read the image as well as
            // write it, hence the read-write access.
            const int unit = static_cast<int>(bindPoint & ~kOutputIsTextureBit);
            TextureGLES* record =
                resources.outputTextures != nullptr ? FindTexture(resources.outputTextures[i]) : nullptr;
            if (record != nullptr)
                BindImageForWrites(m_Api, m_State, *record, unit, kGLReadWrite);
            continue;
        }
        if (resources.outputBuffers == nullptr || static_cast<int32_t>(bindPoint) < 0)
            continue;
        ComputeBufferGLES* record = FindComputeBuffer(resources.outputBuffers[i]);
        if (record == nullptr)
            continue;
        int counterBinding, counterOffset;
        counterOf(resources.outputCounters, i, counterBinding, counterOffset);
        BindComputeBuffer(*record, resources.outputBuffers[i].m_ID, static_cast<int>(bindPoint),
                          counterBinding, counterOffset, true, true);
    }
}

void GfxDeviceGLES::DispatchCompute(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ)
{
    ComputeProgramGLES* holder = ProgramOf(program);
    if (holder == nullptr || !HasCompute())
        return;
    SetGpuProgramGLES(m_State, holder->program, false, 0);
    // The mask has to be set before the flush, which takes it from the shared barrier state. The
    // flush in turn has to come before the dispatch, so that the kernel sees earlier writes.
    m_State.barriers.mask = kBarrierMaskDispatchGLES;
    FlushMemoryBarriersGLES(m_Api, m_State);
    // Negative group counts become 0, which GL accepts as a dispatch that does no work. Cast
    // directly, -1 would ask for over four billion groups.
    m_Api.DispatchCompute(GLuint(std::max(groupsX, 0)), GLuint(std::max(groupsY, 0)),
                          GLuint(std::max(groupsZ, 0)));
}

void GfxDeviceGLES::DispatchComputeIndirect(ComputeProgramHandle program, ComputeBufferID arguments,
                                            uint32_t argumentsOffset)
{
    ComputeProgramGLES* holder = ProgramOf(program);
    ComputeBufferGLES* record = FindComputeBuffer(arguments);
    if (holder == nullptr || record == nullptr || !HasCompute())
        return;
    SetGpuProgramGLES(m_State, holder->program, false, 0);
    // The arguments are read as a command.
    DeferredResourceUseGLES(m_State, record->writeMark, kBarrierCommand);
    // The command barrier is added to the usual dispatch mask, because the group counts themselves
    // may have been written by an earlier kernel.
    m_State.barriers.mask = kBarrierMaskDispatchGLES | kMemoryBarrierBitsGLES[kBarrierCommand];
    FlushMemoryBarriersGLES(m_Api, m_State);
    m_Api.DispatchComputeIndirect(record->buffer->GetBuffer(), static_cast<intptr_t>(argumentsOffset));
    record->buffer->MarkUsed();
}

// ---- Random-write targets

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (!TakeRandomWriteSlot(m_Compute, index))
        return;
    // A slot holds either a texture or a buffer. Setting one clears the other, which lets the
    // clear and bind loops decide by testing the texture alone.
    m_Compute.randomWriteTextures[index] = texture;
    m_Compute.randomWriteBuffers[index] = ComputeBufferID();
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!TakeRandomWriteSlot(m_Compute, index))
        return;
    m_Compute.randomWriteBuffers[index] = buffer;
    m_Compute.randomWriteTextures[index] = TextureID();
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_Compute.randomWriteHighest; ++i)
    {
        if (m_Compute.randomWriteTextures[i].IsValid())
            m_Compute.randomWriteTextures[i] = TextureID();
        else
            m_Compute.randomWriteBuffers[i] = ComputeBufferID();
    }
    // Back to -1, the value HasRandomWriteTargets reads as no targets. The loop above then covers
    // no slots until one is set again.
    m_Compute.randomWriteHighest = -1;
}

// Tells whether a slot has been set since the last clear. It stays true if the buffer in that slot
// is destroyed meanwhile.
bool GfxDeviceGLES::HasRandomWriteTargets()
{
    return m_Compute.randomWriteHighest != -1;
}

// Binds the targets for the current draw and then flushes. The order matters: binding records the
// waits for earlier writes, and the flush has to include them.
void GfxDeviceGLES::BindRandomWriteTargetsAndFlushBarriers()
{
    for (int i = 0; i <= m_Compute.randomWriteHighest; ++i)
    {
        if (m_Compute.randomWriteTextures[i].IsValid())
        {
            if (TextureGLES* record = FindTexture(m_Compute.randomWriteTextures[i]))
                BindImageForWrites(m_Api, m_State, *record, i, kGLWriteOnly);
            continue;
        }
        ComputeBufferGLES* record = FindComputeBuffer(m_Compute.randomWriteBuffers[i]);
        if (record == nullptr || m_CurrentParams == nullptr)
            continue;
        // The slot index is matched against the bindings the current program declares. A buffer
        // the program does not use is left unbound and is not stamped as written. The declaration
        // also supplies the counter word.
        for (const BufferParameter& declared : m_CurrentParams->GetBufferParams())
            if (declared.index == i)
            {
                int32_t counterBinding = -1, counterOffset = -1;
                SplitCounterWord(declared.word, counterBinding, counterOffset);
                BindComputeBuffer(*record, m_Compute.randomWriteBuffers[i].m_ID, i, counterBinding,
                                  counterOffset, true, true);
                break;
            }
    }
    // The flush runs even with no targets set, since other resources of the draw may have recorded
    // waits.
    FlushMemoryBarriersGLES(m_Api, m_State);
}

// ---- Indirect draws

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments,
                                             uint32_t argumentsOffset)
{
    ComputeBufferGLES* record = FindComputeBuffer(arguments);
    if (record == nullptr)
        return;
    DeferredResourceUseGLES(m_State, record->writeMark, kBarrierCommand);
    // The mask is chosen before BeforeDrawCall, so a flush made during the draw setup already
    // covers the indirect arguments.
    m_State.barriers.mask = kBarrierMaskIndirectDrawGLES;
    BeforeDrawCall();
    m_Api.DrawArraysIndirect(topology, record->buffer->GetBuffer(), argumentsOffset);
    // Marked after the draw is issued, so that a later upload can see the buffer is in flight and
    // take another one instead of overwriting the arguments.
    record->buffer->MarkUsed();
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                    ComputeBufferID arguments, uint32_t argumentsOffset)
{
    ComputeBufferGLES* record = FindComputeBuffer(arguments);
    if (record == nullptr || indexBuffer == nullptr)
        return;
    DeferredResourceUseGLES(m_State, record->writeMark, kBarrierCommand);
    m_State.barriers.mask = kBarrierMaskIndirectDrawGLES;
    BeforeDrawCall();
    // Bound after BeforeDrawCall, because in GL the index buffer binding belongs to the current
    // vertex array object, which the draw setup may change.
    m_Api.BindElementArrayBuffer(GetGLBufferName(indexBuffer));
    m_Api.DrawElementsIndirect(topology, record->buffer->GetBuffer(), argumentsOffset);
    record->buffer->MarkUsed();
    // The cast is unchecked, so the index buffer must be one created by this device's own buffer
    // class.
    static_cast<GfxBufferGLES*>(indexBuffer)->MarkUsed();
}

// ---- Device destruction

void GfxDeviceGLES::ReleaseComputeResources()
{
    for (auto& [id, record] : m_Compute.buffers)
    {
        if (record.buffer != nullptr)
            record.buffer->Release();
        if (record.counter != nullptr)
            record.counter->Release();
    }
    m_Compute.buffers.clear();
    for (auto& [id, buffer] : m_Compute.constantBuffers)
        buffer->Release();
    m_Compute.constantBuffers.clear();
    if (m_Compute.sharedCounters != nullptr)
        m_Compute.sharedCounters->Release();
    // With the pointer null, a later counter bind would acquire a new shared buffer. The slots are
    // zeroed along with it, because their owners' values went with the old one.
    m_Compute.sharedCounters = nullptr;
    std::fill(std::begin(m_Compute.counterSlots), std::end(m_Compute.counterSlots), 0u);
}
