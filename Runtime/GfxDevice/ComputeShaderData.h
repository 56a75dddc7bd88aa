#pragma once
// The stored records of a ComputeShader: its compiled variants, each with kernels (program bytes
// plus what each kernel binds and where) and the layout of its constant buffers. Every record has
// one Transfer for the type-tree, tolerant, stream, swapped and writing transfers; none holds an
// object reference. Devices that reflect their programs (OpenGL) fill and rewrite these same
// records, so the header sits in the device layer, is self-contained and defines nothing out of
// line; the ComputeShader class above reads and writes them.
//
// Counts read from a stream are bounded by the fewest bytes an element can take. Values are not
// judged here: the runtime build refuses what does not fit its tables.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/PropertyNameTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ComputeShaderDataDetail
{
template <typename TransferFunction, typename E>
void TransferList(TransferFunction& transfer, std::vector<E>& items, const char* name)
{
    TransferStdVector<E::kMinStoredBytes>(transfer, items, name, "vector");
}

// "threadGroupSize": a "staticvector" of three unsigned ints. A stored count below 3 leaves the
// remaining values as they are; values past the third are skipped, so what follows still reads
// from its own place.
template <typename TransferFunction>
void TransferThreadGroupSize(TransferFunction& transfer, uint32_t (&values)[3])
{
    constexpr const char* kName = "threadGroupSize";
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.BeginTransfer(kName, "staticvector", nullptr, kNoTransferMetaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        transfer.Transfer(values[0], "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
    {
        int32_t count = 3;
        transfer.Transfer(count, "size");
        for (uint32_t& value : values)
            transfer.Transfer(value, "data");
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.BeginTransfer(kName, "staticvector", nullptr, false) == SafeReadTransfer::kFieldAbsent)
            return;
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            for (int32_t i = 0; i < std::min(count, 3); ++i)
                transfer.Transfer(values[i], "data");
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else
    {
        const uint32_t count = ReadCheckedCount(transfer.GetCachedReader(),
                                                std::is_same_v<TransferFunction, SwappedStreamReadTransfer>, 4);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t value = 0;
            transfer.Transfer(value, "data");
            if (i < 3)
                values[i] = value;
        }
    }
}
} // namespace ComputeShaderDataDetail

// The hidden counter of an append or counter buffer. Note the lower-case stored "bindpoint".
struct ComputeBufferCounter
{
    int32_t bindpoint = 0;
    int32_t offset = 0;

    static constexpr size_t kMinStoredBytes = 8;
    static constexpr const char* GetTypeString() { return "ComputeBufferCounter"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bindpoint, "bindpoint");
        transfer.Transfer(offset, "offset");
    }
};

// A constant buffer, texture or buffer a kernel binds. A texture's bindPoint packs the texture
// slot (low 16 bits) and its sampler slot (high 16 bits, 0xFFFF none).
struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;

    static constexpr size_t kMinStoredBytes = 20;
    static constexpr const char* GetTypeString() { return "ComputeShaderResource"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferPropertyName(transfer, name, "name");
        SerializedShaderDetail::TransferPropertyName(transfer, generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(counter, "counter");
    }
};

// Samplers: 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat.
struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;

    static constexpr size_t kMinStoredBytes = 8;
    static constexpr const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

// One parameter of a constant buffer. Devices that keep parameters outside constant buffers use
// the same record as their plain uniform: its first field is the property id.
struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0; // the back-end's value type code
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;

    static constexpr size_t kMinStoredBytes = 24;
    static constexpr const char* GetTypeString() { return "ComputeShaderParam"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferPropertyName(transfer, name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;

    static constexpr size_t kMinStoredBytes = 12;
    static constexpr const char* GetTypeString() { return "ComputeShaderCB"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferPropertyName(transfer, name, "name");
        transfer.Transfer(byteSize, "byteSize");
        ComputeShaderDataDetail::TransferList(transfer, params, "params");
    }
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    dynamic_array<uint8_t> code{kMemDynamicArray}; // passed to the device unchanged
    uint32_t threadGroupSize[3] = {0, 0, 0};

    static constexpr size_t kMinStoredBytes = 32;
    static constexpr const char* GetTypeString() { return "ComputeShaderKernel"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace ComputeShaderDataDetail;
        SerializedShaderDetail::TransferPropertyName(transfer, name, "name");
        TransferList(transfer, cbs, "cbs");
        TransferList(transfer, textures, "textures");
        TransferList(transfer, builtinSamplers, "builtinSamplers");
        TransferList(transfer, inBuffers, "inBuffers");
        TransferList(transfer, outBuffers, "outBuffers");
        transfer.Transfer(code, "code", kMetaFlagAlignBytes);
        TransferThreadGroupSize(transfer, threadGroupSize);
    }
};

// Compiled for one renderer kind and, in the OpenGL family, one GL level.
struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;

    static constexpr size_t kMinStoredBytes = 20;
    static constexpr const char* GetTypeString() { return "ComputeShaderVariant"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(targetLevel, "targetLevel");
        ComputeShaderDataDetail::TransferList(transfer, kernels, "kernels");
        ComputeShaderDataDetail::TransferList(transfer, constantBuffers, "constantBuffers");
        transfer.Transfer(resourcesResolved, "resourcesResolved", kMetaFlagAlignBytes);
    }
};

// The stored fields after the name, for the class and for tests and fuzzers that read the
// record without an object.
template <typename TransferFunction>
void TransferComputeShaderVariants(TransferFunction& transfer, std::vector<ComputeShaderVariant>& variants)
{
    ComputeShaderDataDetail::TransferList(transfer, variants, "variants");
}
