/*
 * Turns a record into bytes and back in memory, so a test can check exact stream layouts without a
 * real object. WriteRecord and BuildRecordTypeTree run the same value through different transfers,
 * one giving the bytes and the other their description. ReadRecord needs only the bytes, while
 * SafeReadRecord needs both. The type name passed in becomes the type of the root node.
 */
#pragma once
// Helpers of the serialized shader tests: a Shader record host (the record's fields without the
// object), and one-call write, type tree, and read of any record through each transfer.
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Shaders/ShaderRecord.h"

#include <cstring>
#include <vector>

struct ShaderRecordHost
{
    core::string name;
    SerializedShader parsedForm;
    dynamic_array<uint8_t> programBlob{kMemShader};
    dynamic_array<PPtr<Object>> dependencies{kMemShader};
    bool isBaked = false;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferShaderRecord(transfer, name, &parsedForm, programBlob, dependencies, isBaked);
    }
};

// The value is not const because writing can change it: a SerializedPass fills its m_NameIndices
// while it is written.
template <typename T>
std::vector<uint8_t> WriteRecord(T& value, const char* typeName = "Shader")
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    TransferObjectRoot(transfer, value, typeName);
    transfer.CompleteWriting();
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

template <typename T>
void BuildRecordTypeTree(T& value, TypeTree& tree, const char* typeName = "Shader")
{
    TypeTreeTransfer transfer(tree, 0, &value, sizeof(T));
    TransferObjectRoot(transfer, value, typeName);
}

// Returns where the reader ended.
template <typename Reader, typename T>
size_t ReadRecord(const std::vector<uint8_t>& bytes, T& value, const char* typeName = "Shader")
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(memory);
    // Swapping follows from the reader type alone, so the flag and the template argument cannot
    // disagree.
    Reader transfer(std::is_same_v<Reader, SwappedStreamReadTransfer> ? kSwapEndianess : kNoTransferFlags);
    transfer.SetupRead(source, 0, memory.size());
    TransferObjectRoot(transfer, value, typeName);
    return transfer.EndRead();
}

// The stored tree must describe these bytes, but it may come from a struct other than T, which is
// how older layouts are tested.
template <typename T>
void SafeReadRecord(const TypeTree& stored, const std::vector<uint8_t>& bytes, T& value,
                    const char* typeName = "Shader")
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(stored.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
    TransferObjectRoot(transfer, value, typeName);
    transfer.GetCachedReader().End();
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // Copying avoids an unaligned access and gives host byte order; the caller must leave four
    // bytes from this offset.
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
