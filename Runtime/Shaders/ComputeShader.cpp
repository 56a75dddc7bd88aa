/*
 * Picks the kernels that fit the current graphics device, turns them into device programs, and
 * feeds them constants, textures and buffers until a dispatch. Loading fixes one variant from the
 * stored list and builds two things from it: a table per kernel and a single CPU block holding the
 * constant buffers back to back. The setters then write only to those tables and that block,
 * except for loose uniforms, which go straight to the device. A dispatch hands the block and the
 * tables to the device and clears dirty bits afterwards. Kernel indices match between the stored
 * records and the runtime tables, so both must come from the same variant.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectTransfer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Top bit of an output's stored bind point, set while a texture rather than a buffer is assigned
// there. An output at bind point 3 is kept as 0x80000003 with a texture and as 3 with a buffer.
constexpr uint32_t kOutputIsTexture = 0x80000000u;

// The file and line passed on are those of this helper for every error, so the message text and
// the context object have to identify the source.
void ReportComputeError(const core::string& message, InstanceID context)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, context, 0, 0);
}

bool IsOpenGLFamily(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Levels 1 to 4 form one family and 5 to 12 the other, and the reference decides which range
// applies. Level 3 against reference 4 matches; level 4 against reference 5 does not, although it
// is lower.
bool SameGLFamily(int level, int reference)
{
    const bool esReference = reference >= 1 && reference <= 4;
    return esReference ? (level >= 1 && level <= 4) : (level >= 5 && level <= 12);
}

// Without a device this yields the null renderer, so variant lookup still has a value to compare
// with.
GfxDeviceRenderer CurrentRenderer()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

// The bytes one parameter may take. No buffer holds more than kMaxComputeConstantBufferBytes, so
// stored counts are clamped to that before they are multiplied.
int64_t ParamCapacity(const ComputeShaderParam& param)
{
    // The lower bound matters too: a negative stored count becomes 0 instead of giving a negative
    // capacity.
    const int64_t columns = std::clamp(param.colCount, 0, kMaxComputeConstantBufferBytes);
    const int64_t arraySize = std::clamp(param.arraySize, 0, kMaxComputeConstantBufferBytes);
    // Matrices take 16 bytes per column and element, and a non-array counts as one element. Four
    // columns give 64 bytes; an array of 10 such matrices gives 640.
    if (param.rowCount > 1)
        return 16 * columns * (arraySize > 0 ? arraySize : 1);
    // Array elements take 16 bytes each whatever their column count, so an array of 8 single
    // floats has a capacity of 128 bytes, not 32.
    if (arraySize > 0)
        return 16 * arraySize;
    // A lone scalar or vector is packed at 4 bytes a column: three columns give 12 bytes.
    return 4 * columns;
}

// A list of exactly kMaxComputeTableEntries still fits, since the runtime tables are indexed from
// 0 to one below that.
template <typename T>
bool Fits(const std::vector<T>& list)
{
    return list.size() <= size_t(kMaxComputeTableEntries);
}
} // namespace

ComputeKernelRuntime::ComputeKernelRuntime()
{
    for (int i = 0; i < kMaxComputeTableEntries; ++i)
    {
        // -1 marks a constant buffer the kernel does not bind. BuildKernel overwrites only the
        // slots it can match by name, and ClearUploadedConstantBuffers relies on the sign.
        cbBindPoints[i] = -1;
        textureBindPoints[i] = 0;
        textureDimensions[i] = kTexDim2D;
        samplerCodes[i] = 0;
        inBindPoints[i] = 0;
        outBindPoints[i] = 0;
        outTextureDimensions[i] = kTexDim2D;
    }
    std::memset(inCounters, 0, sizeof(inCounters));
    std::memset(outCounters, 0, sizeof(outCounters));
}

TypeRecord ComputeShader::s_TypeRecord{};

ComputeShader::ComputeShader(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// No device release is written here; CleanupOnMainThread does that earlier.
ComputeShader::~ComputeShader() = default;

template <typename TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // A RemapTransfer pass gets only the base class data; the variants are left out of it.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
        TransferComputeShaderVariants(transfer, m_Variants);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ComputeShader, "ComputeShader")

void ComputeShader::CleanupOnMainThread()
{
    // Must come before the base class cleanup, while this object's handles are still held.
    ReleaseGpuResources();
    NamedObject::CleanupOnMainThread();
}

// Also handles a repeated load. The GPU release has to run first, because it walks m_Kernels and
// uses m_ConstantBufferCount, both of which DestroyRuntimeData empties.
void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    ReleaseGpuResources();
    DestroyRuntimeData();
    CreateRuntimeData();
}

// Outside the OpenGL renderers the first variant for the renderer wins. On OpenGL an exact level
// wins at once, otherwise the highest lower level of the same family: at level 8 with variants 5,
// 7 and 9, the result is 7. The returned reference points into m_Variants, and a call that appends
// can invalidate references obtained earlier.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant()
{
    const int renderer = CurrentRenderer();
    const bool openGL = IsOpenGLFamily(renderer);
    const int level = openGL ? GetGraphicsCaps().gles.glLevel : 0;
    ComputeShaderVariant* best = nullptr;
    for (ComputeShaderVariant& variant : m_Variants)
    {
        if (variant.targetRenderer != renderer)
            continue;
        if (!openGL)
            return variant;
        if (variant.targetLevel == level)
            return variant;
        // The -1 start lets the first candidate in; after that only a higher level replaces it, so
        // the order of the stored variants does not matter.
        if (SameGLFamily(variant.targetLevel, level) && variant.targetLevel < level &&
            variant.targetLevel > (best != nullptr ? best->targetLevel : -1))
            best = &variant;
    }
    if (best != nullptr)
        return *best;
    // With no match, a variant without kernels is added under the current renderer and level.
    // Callers thus always get a reference, and the next lookup finds this entry instead of adding
    // another.
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(std::move(empty));
    return m_Variants.back();
}

// Checks the index against both arrays, so a non-null result means that m_Kernels[kernel] exists
// as well as the record. A -1 from FindKernel, converted to uint32_t, becomes 4294967295 and is
// refused here.
ComputeShaderKernel* ComputeShader::KernelRecord(ComputeShaderVariant& variant, uint32_t kernel)
{
    return kernel < m_KernelCount && kernel < variant.kernels.size() ? &variant.kernels[kernel] : nullptr;
}

// Compares name indices, not text. The result is the index the setters and dispatch calls expect;
// a miss is logged, so HasKernel is the one to use for a silent test.
int ComputeShader::FindKernel(FastPropertyName name)
{
    ComputeShaderVariant& variant = GetCompatibleVariant();
    for (size_t i = 0; i < variant.kernels.size(); ++i)
        if (variant.kernels[i].name.index == name.index)
            return static_cast<int>(i);
    ReportComputeError(Format("Kernel '%s' not found", name.GetName()), GetInstanceID());
    return -1;
}

bool ComputeShader::HasKernel(FastPropertyName name)
{
    for (const ComputeShaderKernel& kernel : GetCompatibleVariant().kernels)
        if (kernel.name.index == name.index)
            return true;
    return false;
}

// Reads only the stored record, so it does not depend on the kernel having been built. On false
// the three outputs are left untouched.
bool ComputeShader::GetKernelThreadGroupSizes(uint32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z)
{
    ComputeShaderVariant& variant = GetCompatibleVariant();
    if (kernel >= variant.kernels.size())
        return false;
    const uint32_t* sizes = variant.kernels[kernel].threadGroupSize;
    x = sizes[0];
    y = sizes[1];
    z = sizes[2];
    return true;
}

// Creates the program, lets the device resolve its resources, then fills the runtime tables from
// the record. Slot j in a table belongs to entry j of the matching record list, which is how the
// setters find it again. An invalid program handle on return marks the kernel as unusable.
void ComputeShader::BuildKernel(ComputeShaderVariant& variant, ComputeShaderKernel& record,
                                ComputeKernelRuntime& runtime)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device != nullptr)
    {
        device->CreateComputeProgram(runtime.program, record.code.data(), record.code.size());
        device->ResolveComputeProgramResources(runtime.program, record, &variant.constantBuffers,
                                               &runtime.uniforms, variant.resourcesResolved);
    }
    // The loops below write into fixed arrays by list index without a check of their own, and
    // SetupDispatch passes the list sizes on as counts. Both depend on oversized kernels being
    // turned away here.
    const bool fits = Fits(record.cbs) && Fits(record.textures) && Fits(record.builtinSamplers) &&
                      Fits(record.inBuffers) && Fits(record.outBuffers);
    if (!fits)
        ReportComputeError(Format("Compute shader '%s': kernel '%s' binds more than %d resources of one kind; "
                                  "the kernel cannot be used",
                                  GetName(), record.name.GetName(), kMaxComputeTableEntries),
                           GetInstanceID());
    if (!fits)
    {
        if (device != nullptr)
            device->DestroyComputeProgram(runtime.program);
        // The reset handle is what makes SetupDispatch refuse this kernel, and it keeps
        // ReleaseGpuResources from passing on the handle just destroyed.
        runtime.program = ComputeProgramHandle{};
        return;
    }

    for (const ComputeShaderResource& cb : record.cbs)
    {
        // Capped because CreateRuntimeData checks the variant's buffer count only after all
        // kernels are built. The search comes after resolving, which may have added the buffers it
        // looks for.
        const size_t count = std::min(variant.constantBuffers.size(), size_t(kMaxComputeTableEntries));
        for (size_t i = 0; i < count; ++i)
            if (variant.constantBuffers[i].name.index == cb.name.index)
            {
                // Indexed by the buffer's position in the variant, not in the kernel's own list,
                // so it lines up with m_ConstantBufferSizes, the handles and the dirty bits.
                runtime.cbBindPoints[i] = cb.bindPoint;
                break;
            }
    }
    for (size_t j = 0; j < record.textures.size(); ++j)
    {
        runtime.textureBindPoints[j] = static_cast<uint32_t>(record.textures[j].bindPoint);
        runtime.textureIds[j] = TextureID();
        runtime.textureDimensions[j] = kTexDim2D;
    }
    // Packs the sampler into the high half and the bind point into the low half: sampler 2 at bind
    // point 5 becomes 0x00020005.
    for (size_t j = 0; j < record.builtinSamplers.size(); ++j)
        runtime.samplerCodes[j] = (static_cast<uint32_t>(record.builtinSamplers[j].sampler) << 16) |
                                  static_cast<uint32_t>(record.builtinSamplers[j].bindPoint);
    // Buffers: bind point, counter (bind point, offset) and no handle yet.
    auto bindBuffers = [](const std::vector<ComputeShaderResource>& records, uint32_t* bindPoints, uint32_t* counters,
                          ComputeBufferID* handles)
    {
        for (size_t j = 0; j < records.size(); ++j)
        {
            bindPoints[j] = static_cast<uint32_t>(records[j].bindPoint);
            // Counters are stored in pairs, so entry 3 uses elements 6 and 7.
            counters[2 * j] = static_cast<uint32_t>(records[j].counter.bindpoint);
            counters[2 * j + 1] = static_cast<uint32_t>(records[j].counter.offset);
            handles[j] = ComputeBufferID();
        }
    };
    bindBuffers(record.inBuffers, runtime.inBindPoints, runtime.inCounters, runtime.inBuffers);
    bindBuffers(record.outBuffers, runtime.outBindPoints, runtime.outCounters, runtime.outBuffers);
    // An output can hold a buffer or a texture, so each one also gets a texture slot beside its
    // buffer slot.
    for (size_t j = 0; j < record.outBuffers.size(); ++j)
    {
        runtime.outTextureIds[j] = TextureID();
        runtime.outTextureDimensions[j] = kTexDim2D;
    }
}

// Expects earlier runtime data to have been released, since it overwrites the kernel list and the
// buffer handles. Kernels come first, then the constant buffer layout, because resolving kernels
// can change the buffer list.
void ComputeShader::CreateRuntimeData()
{
    ComputeShaderVariant& variant = GetCompatibleVariant();
    // These devices rebuild the list while they resolve the kernels.
    if (IsOpenGLFamily(CurrentRenderer()))
        variant.constantBuffers.clear();

    m_KernelCount = static_cast<uint32_t>(variant.kernels.size());
    m_Kernels.clear();
    m_Kernels.resize(m_KernelCount);
    for (uint32_t k = 0; k < m_KernelCount; ++k)
        BuildKernel(variant, variant.kernels[k], m_Kernels[k]);

    // Judged after every kernel was resolved, since resolving may append buffers.
    bool variantFits = Fits(variant.constantBuffers);
    for (const ComputeShaderCB& cb : variant.constantBuffers)
        variantFits = variantFits && cb.byteSize <= kMaxComputeConstantBufferBytes;
    // Buffers are shared by the kernels of the variant, so one bad list disables them all. The
    // kernel entries stay in place with invalid programs, and the buffer count below becomes 0.
    if (!variantFits)
    {
        ReportComputeError(Format("Compute shader '%s' declares %u constant buffers, more than %d or larger than "
                                  "%d bytes; its kernels cannot be used",
                                  GetName(), static_cast<unsigned>(variant.constantBuffers.size()),
                                  kMaxComputeTableEntries, kMaxComputeConstantBufferBytes),
                           GetInstanceID());
        GfxDevice* device = GetCurrentGfxDevice();
        for (ComputeKernelRuntime& runtime : m_Kernels)
        {
            if (device != nullptr)
                device->DestroyComputeProgram(runtime.program);
            runtime.program = ComputeProgramHandle{};
        }
    }

    m_DirtyMask = 0;
    m_ConstantBufferCount = variantFits ? static_cast<uint32_t>(variant.constantBuffers.size()) : 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < m_ConstantBufferCount; ++i)
    {
        // A negative stored size becomes 0. Such a buffer takes no room, and SetValueParam finds
        // every offset outside it.
        const uint32_t size = static_cast<uint32_t>(std::max(variant.constantBuffers[i].byteSize, 0));
        m_ConstantBufferSizes[i] = size;
        // Offsets are running sums: sizes 16, 64 and 32 give offsets 0, 16 and 80 and a block of
        // 112 bytes.
        m_ConstantBufferOffsets[i] = total;
        total += size;
    }
    m_ConstantBufferBytes = static_cast<uint32_t>(total);
    // Constants that are never set read as zero.
    m_ConstantBufferData.resize_initialized(m_ConstantBufferBytes, 0);
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->CreateComputeConstantBuffers(static_cast<int>(m_ConstantBufferCount), m_ConstantBufferSizes,
                                             m_ConstantBufferHandles);
}

// Needs m_Kernels and m_ConstantBufferCount as they were when the resources were created. Handles
// are reset even without a device, so no stale one remains; the CPU tables and constant data are
// kept.
void ComputeShader::ReleaseGpuResources()
{
    GfxDevice* device = GetCurrentGfxDevice();
    for (ComputeKernelRuntime& runtime : m_Kernels)
    {
        if (device != nullptr)
            device->DestroyComputeProgram(runtime.program);
        runtime.program = ComputeProgramHandle{};
        runtime.uniforms.clear();
    }
    if (device != nullptr)
        device->DestroyComputeConstantBuffers(static_cast<int>(m_ConstantBufferCount), m_ConstantBufferHandles);
    for (ConstantBufferHandle& handle : m_ConstantBufferHandles)
        handle = ConstantBufferHandle{};
}

// Drops CPU data only. Run ReleaseGpuResources first, or the program handles are lost along with
// m_Kernels.
void ComputeShader::DestroyRuntimeData()
{
    m_Kernels.clear();
    m_Kernels.shrink_to_fit();
    m_ConstantBufferData.clear_dealloc();
    m_KernelCount = 0;
    m_ConstantBufferCount = 0;
    m_ConstantBufferBytes = 0;
    m_DirtyMask = 0;
}

// Looks for the name in the constant buffers first and stops at the first match, which changes
// only CPU memory until a dispatch. Names found in no buffer are tried as loose uniforms of each
// kernel. The result is true even when nothing matched, so it does not tell whether the name
// exists.
bool ComputeShader::SetValueParam(FastPropertyName name, uint32_t byteCount, const void* bytes)
{
    ComputeShaderVariant& variant = GetCompatibleVariant();
    const uint32_t buffers = std::min(m_ConstantBufferCount, static_cast<uint32_t>(variant.constantBuffers.size()));
    for (uint32_t i = 0; i < buffers; ++i)
        for (const ComputeShaderParam& param : variant.constantBuffers[i].params)
        {
            if (param.name.index != name.index)
                continue;
            // Only inside the parameter's own buffer, whatever the stored offset and size claim.
            const int64_t size = m_ConstantBufferSizes[i];
            const int64_t offset = param.offset;
            if (offset < 0 || offset >= size || bytes == nullptr)
                return true;
            // The smallest of three limits: what the parameter may take, what the caller supplied
            // and what is left in the buffer. For a four-column vector at offset 8 of a 16-byte
            // buffer, 16 supplied bytes are cut to 8. This keeps a write from spilling into the
            // next buffer in the shared block.
            const int64_t copy = std::min({ParamCapacity(param), int64_t(byteCount), size - offset});
            if (copy > 0)
                std::memcpy(m_ConstantBufferData.data() + m_ConstantBufferOffsets[i] + offset, bytes, size_t(copy));
            m_DirtyMask |= 1u << (i % 32);
            return true;
        }
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return true;
    // Uniforms belong to a program, so the value goes to every kernel that declares the name.
    for (ComputeKernelRuntime& runtime : m_Kernels)
        for (const ComputeShaderParam& uniform : runtime.uniforms)
            if (uniform.name.index == name.index)
                device->SetComputeUniform(runtime.program, uniform, byteCount, bytes);
    return true;
}

// Fills both sampled textures and outputs of that name. Every matching texture entry is set, while
// the output search ends at the first match. An unknown name still returns true; only a bad kernel
// index gives false.
bool ComputeShader::SetTexture(uint32_t kernel, FastPropertyName name, TextureID texture, TextureDimension dimension)
{
    ComputeShaderKernel* record = KernelRecord(GetCompatibleVariant(), kernel);
    if (record == nullptr)
        return false;
    ComputeKernelRuntime& runtime = m_Kernels[kernel];
    for (size_t j = 0; j < record->textures.size() && j < size_t(kMaxComputeTableEntries); ++j)
        if (record->textures[j].name.index == name.index)
        {
            runtime.textureIds[j] = texture;
            runtime.textureDimensions[j] = dimension;
        }
    for (size_t j = 0; j < record->outBuffers.size() && j < size_t(kMaxComputeTableEntries); ++j)
        if (record->outBuffers[j].name.index == name.index)
        {
            runtime.outTextureIds[j] = texture;
            runtime.outTextureDimensions[j] = dimension;
            // Changes just the flag bit and keeps the bind point. A buffer set earlier stays in
            // its own slot, and the flag tells which of the two is current.
            runtime.outBindPoints[j] |= kOutputIsTexture;
            break;
        }
    return true;
}

// The name is looked up among inputs and outputs separately, so a buffer declared in both lists is
// set in both.
bool ComputeShader::SetBuffer(uint32_t kernel, FastPropertyName name, ComputeBufferID buffer)
{
    ComputeShaderKernel* record = KernelRecord(GetCompatibleVariant(), kernel);
    if (record == nullptr)
    {
        ReportComputeError(Format("Kernel index (%i) out of range", static_cast<int>(kernel)), GetInstanceID());
        return false;
    }
    ComputeKernelRuntime& runtime = m_Kernels[kernel];
    for (size_t j = 0; j < record->inBuffers.size() && j < size_t(kMaxComputeTableEntries); ++j)
        if (record->inBuffers[j].name.index == name.index)
        {
            runtime.inBuffers[j] = buffer;
            break;
        }
    for (size_t j = 0; j < record->outBuffers.size() && j < size_t(kMaxComputeTableEntries); ++j)
        if (record->outBuffers[j].name.index == name.index)
        {
            runtime.outBuffers[j] = buffer;
            // Undoes the mark left by SetTexture, so the last setter called decides what the
            // output is.
            runtime.outBindPoints[j] &= ~kOutputIsTexture;
            break;
        }
    return true;
}

// Shared first half of both dispatch calls. On true, the index is valid, the program is usable and
// a device exists, which is why the callers use all three without checking again.
bool ComputeShader::SetupDispatch(uint32_t kernel)
{
    if (!GetGraphicsCaps().supportsComputeShaders)
    {
        ReportComputeError("Platform does not support compute shaders", GetInstanceID());
        return false;
    }
    ComputeShaderKernel* record = KernelRecord(GetCompatibleVariant(), kernel);
    if (record == nullptr)
    {
        ReportComputeError(Format("Kernel index (%i) out of range", static_cast<int>(kernel)), GetInstanceID());
        return false;
    }
    ComputeKernelRuntime& runtime = m_Kernels[kernel];
    GfxDevice* device = GetCurrentGfxDevice();
    // Catches kernels rejected while building as well as those whose GPU resources have been
    // released.
    if (!runtime.program.IsValid() || device == nullptr)
    {
        ReportComputeError(Format("Kernel at index (%i) is invalid", static_cast<int>(kernel)), GetInstanceID());
        return false;
    }
    device->ReservedNoOp203(runtime.program);
    device->UpdateComputeConstantBuffers(static_cast<int>(m_ConstantBufferCount), m_ConstantBufferHandles,
                                         runtime.cbBindPoints, m_ConstantBufferSizes, m_ConstantBufferData.data(),
                                         m_DirtyMask, m_ConstantBufferBytes, 0);
    // Holds pointers into the kernel's runtime tables rather than copies. The counts come from the
    // record, and a valid program implies they fit those tables.
    ComputeResources resources;
    resources.textureCount = static_cast<int32_t>(record->textures.size());
    resources.textures = runtime.textureIds;
    resources.textureDimensions = runtime.textureDimensions;
    resources.textureBindPoints = runtime.textureBindPoints;
    resources.samplerCount = static_cast<int32_t>(record->builtinSamplers.size());
    resources.samplers = runtime.samplerCodes;
    resources.inputCount = static_cast<int32_t>(record->inBuffers.size());
    resources.inputBuffers = runtime.inBuffers;
    resources.inputBindPoints = runtime.inBindPoints;
    resources.inputCounters = runtime.inCounters;
    resources.outputCount = static_cast<int32_t>(record->outBuffers.size());
    resources.outputBuffers = runtime.outBuffers;
    resources.outputTextures = runtime.outTextureIds;
    resources.outputDimensions = runtime.outTextureDimensions;
    resources.outputBindPoints = runtime.outBindPoints;
    resources.outputCounters = runtime.outCounters;
    device->UpdateComputeResources(resources);
    return true;
}

// Clears only the buffers this kernel binds. With buffers 0 and 1 dirty and a kernel binding just
// 0, the mask goes from 3 to 2, so buffer 1 is still pending for a kernel that uses it.
void ComputeShader::ClearUploadedConstantBuffers(uint32_t kernel)
{
    const ComputeKernelRuntime& runtime = m_Kernels[kernel];
    for (uint32_t i = 0; i < m_ConstantBufferCount; ++i)
        if (runtime.cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
}

// Dirty bits are cleared only after a successful setup, so a refused dispatch keeps pending
// constant changes.
bool ComputeShader::Dispatch(uint32_t kernel, int groupsX, int groupsY, int groupsZ)
{
    if (!SetupDispatch(kernel))
        return false;
    GetCurrentGfxDevice()->DispatchCompute(m_Kernels[kernel].program, groupsX, groupsY, groupsZ);
    ClearUploadedConstantBuffers(kernel);
    return true;
}

// Same sequence as Dispatch, but the group counts come from the arguments buffer at the given
// offset instead of from the caller.
bool ComputeShader::DispatchIndirect(uint32_t kernel, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    if (!SetupDispatch(kernel))
        return false;
    GetCurrentGfxDevice()->DispatchComputeIndirect(m_Kernels[kernel].program, arguments, argumentsOffset);
    ClearUploadedConstantBuffers(kernel);
    return true;
}
