#pragma once
// The compute shader asset: compiled variants for several back-ends, of which AwakeFromLoad takes
// the one that fits the current device and builds its runtime: one device program per kernel, one
// device constant buffer per declared buffer with CPU copies in one block, and fixed binding
// tables of 16 entries per kernel, so a dispatch passes them as they are. Parameter values land
// in the CPU copies and a dirty mask sends only changed buffers that the dispatched kernel uses.
//
// Data that does not fit the tables (more than 16 records of one kind in a kernel, more than 16
// constant buffers in a variant, or one above 64 KiB) is refused with an error naming the shader: the kernel, or every
// kernel of the variant, gets no program. Parameter copies never leave their buffer.
//
// The variant is chosen again by every operation; nothing keeps a pointer to it. Main thread only;
// device calls go to the thread's current device.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/GfxDevice/ComputeShaderData.h"

#include <cstdint>
#include <vector>

constexpr int kMaxComputeTableEntries = 16;
// The largest constant buffer any back-end binds (4096 registers of 16 bytes); a stored size above
// it is refused rather than allocated.
constexpr int kMaxComputeConstantBufferBytes = 65536;

struct ComputeKernelRuntime
{
    ComputeProgramHandle program;
    int32_t cbBindPoints[kMaxComputeTableEntries];
    uint32_t textureBindPoints[kMaxComputeTableEntries];
    TextureID textureIds[kMaxComputeTableEntries];
    TextureDimension textureDimensions[kMaxComputeTableEntries];
    uint32_t samplerCodes[kMaxComputeTableEntries];
    uint32_t inBindPoints[kMaxComputeTableEntries];
    uint32_t inCounters[kMaxComputeTableEntries * 2]; // (bind point, offset) per entry
    ComputeBufferID inBuffers[kMaxComputeTableEntries];
    uint32_t outBindPoints[kMaxComputeTableEntries]; // bit 31: a texture for random writes
    uint32_t outCounters[kMaxComputeTableEntries * 2];
    ComputeBufferID outBuffers[kMaxComputeTableEntries];
    TextureID outTextureIds[kMaxComputeTableEntries];
    TextureDimension outTextureDimensions[kMaxComputeTableEntries];
    std::vector<ComputeShaderParam> uniforms; // the device's plain uniform records

    ComputeKernelRuntime();
};

class ComputeShader : public NamedObject
{
public:
    ComputeShader(MemoryLabel label, ObjectCreationMode mode);
    ~ComputeShader() override;

    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    ComputeShaderVariant& GetCompatibleVariant();
    int FindKernel(FastPropertyName name);
    bool HasKernel(FastPropertyName name);
    bool GetKernelThreadGroupSizes(uint32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z);
    bool SetValueParam(FastPropertyName name, uint32_t byteCount, const void* bytes);
    bool SetTexture(uint32_t kernel, FastPropertyName name, TextureID texture, TextureDimension dimension);
    bool SetBuffer(uint32_t kernel, FastPropertyName name, ComputeBufferID buffer);
    bool Dispatch(uint32_t kernel, int groupsX, int groupsY, int groupsZ);
    bool DispatchIndirect(uint32_t kernel, ComputeBufferID arguments, uint32_t argumentsOffset);

    void CreateRuntimeData();
    void DestroyRuntimeData();
    void ReleaseGpuResources();

    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    uint32_t GetKernelCount() const { return m_KernelCount; }
    const ComputeKernelRuntime* GetKernelRuntime(uint32_t kernel) const
    {
        return kernel < m_KernelCount ? &m_Kernels[kernel] : nullptr;
    }
    uint32_t GetConstantBufferCount() const { return m_ConstantBufferCount; }
    uint32_t GetConstantBufferBytes() const { return m_ConstantBufferBytes; }
    const uint8_t* GetConstantBufferData() const { return m_ConstantBufferData.data(); }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const uint32_t* GetConstantBufferOffsets() const { return m_ConstantBufferOffsets; }
    const uint32_t* GetConstantBufferSizes() const { return m_ConstantBufferSizes; }
    const ConstantBufferHandle* GetConstantBufferHandles() const { return m_ConstantBufferHandles; }

    static TypeRecord s_TypeRecord;

private:
    bool SetupDispatch(uint32_t kernel);
    void ClearUploadedConstantBuffers(uint32_t kernel);
    // The active variant's kernel record, or null when the runtime and the variant disagree.
    ComputeShaderKernel* KernelRecord(ComputeShaderVariant& variant, uint32_t kernel);
    void BuildKernel(ComputeShaderVariant& variant, ComputeShaderKernel& record, ComputeKernelRuntime& runtime);

    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<ComputeKernelRuntime> m_Kernels;
    uint32_t m_KernelCount = 0;
    dynamic_array<uint8_t> m_ConstantBufferData{kMemShader};
    uint32_t m_ConstantBufferCount = 0; // buffers the runtime holds: the variant's, when they fit
    uint32_t m_ConstantBufferBytes = 0;
    uint32_t m_DirtyMask = 0;
    uint32_t m_ConstantBufferOffsets[kMaxComputeTableEntries] = {};
    uint32_t m_ConstantBufferSizes[kMaxComputeTableEntries] = {};
    ConstantBufferHandle m_ConstantBufferHandles[kMaxComputeTableEntries] = {};
};
