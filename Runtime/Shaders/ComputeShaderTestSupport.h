/*
 * Each device override first forwards to the recording base, which logs the call, and then hands
 * out handles or copies the arguments into public fields for the test to inspect. The handles
 * point into arrays inside the device, so they serve for null checks and comparison and last only
 * as long as the device. A test sets onResolve before the shader awakes; the callback then plays
 * the part of shader reflection by editing the kernel, buffer list and uniform list in place.
 */
#pragma once
// Compute shader tests and the fuzz target: the stored record without the object, and a recording
// device that hands out real-looking program and constant-buffer handles and keeps what each
// dispatch was given.
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/ComputeShaderData.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"

#include <functional>
#include <vector>

struct ComputeShaderRecordHost
{
    core::string name;
    std::vector<ComputeShaderVariant> variants;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The name comes before the variants, and the byte offsets in the format tests count on
        // that. It is padded to 4 bytes, so "cs" takes 4 + 2 + 2 = 8.
        transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
        TransferComputeShaderVariants(transfer, variants);
    }
};

class ComputeTestDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;

    struct ConstantBufferUpdate
    {
        int count;
        std::vector<int> bindings;
        std::vector<uint8_t> data;
        uint32_t dirtyMask;
        uint32_t totalBytes;
    };

    // Programs are distinct non-null handles; code starting with 0xFF cannot be created.
    void CreateComputeProgram(ComputeProgramHandle& outProgram, const uint8_t* code, size_t codeSize) override
    {
        RecordingGfxDevice::CreateComputeProgram(outProgram, code, codeSize);
        // The size is tested first so that empty code is not read. A refused program takes no
        // slot, and after 64 programs the handles repeat.
        outProgram.object = codeSize > 0 && code[0] == 0xFF ? nullptr : &m_Programs[m_NextProgram++ % 64];
    }
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        void* constantBuffers, void* uniforms, bool resolved) override
    {
        RecordingGfxDevice::ResolveComputeProgramResources(program, kernel, constantBuffers, uniforms, resolved);
        if (onResolve)
            onResolve(kernel, *static_cast<std::vector<ComputeShaderCB>*>(constantBuffers),
                      *static_cast<std::vector<ComputeShaderParam>*>(uniforms));
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outBuffers) override
    {
        RecordingGfxDevice::CreateComputeConstantBuffers(count, sizes, outBuffers);
        createdSizes.emplace_back(sizes, sizes + count);
        // Every call starts again at the first slot, so a rebuilt set gets the same handles as the
        // one before it; count must not exceed 64.
        for (int i = 0; i < count; ++i)
            outBuffers[i].object = &m_Buffers[i];
    }
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, const int* bindings,
                                      const uint32_t* sizes, const uint8_t* data, uint32_t dirtyMask,
                                      uint32_t totalBytes, uint32_t word7) override
    {
        RecordingGfxDevice::UpdateComputeConstantBuffers(count, buffers, bindings, sizes, data, dirtyMask,
                                                         totalBytes, word7);
        // Copied, because the shader goes on changing its own data after the call. All 16 bindings
        // are read whatever count is, so the caller must pass a full table.
        cbUpdates.push_back({count, std::vector<int>(bindings, bindings + 16),
                             std::vector<uint8_t>(data, data + totalBytes), dirtyMask, totalBytes});
    }
    void UpdateComputeResources(const ComputeResources& resources) override
    {
        RecordingGfxDevice::UpdateComputeResources(resources);
        lastResources = resources;
        outputBindPoints.assign(resources.outputBindPoints, resources.outputBindPoints + 16);
    }
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& param, size_t size,
                           const void* data) override
    {
        RecordingGfxDevice::SetComputeUniform(program, param, size, data);
        // Keeps the name and the size, not the value.
        uniformSets.push_back({param.name.index, size});
    }

    std::function<void(ComputeShaderKernel&, std::vector<ComputeShaderCB>&, std::vector<ComputeShaderParam>&)>
        onResolve;
    std::vector<std::vector<uint32_t>> createdSizes;
    std::vector<ConstantBufferUpdate> cbUpdates;
    ComputeResources lastResources;
    std::vector<uint32_t> outputBindPoints;
    std::vector<std::pair<int32_t, size_t>> uniformSets;

private:
    int m_Programs[64] = {};
    int m_Buffers[64] = {};
    int m_NextProgram = 0;
};
