#pragma once
// An object's stored form in memory for transfer tests: written through its virtual write
// transfer, read back through any reading transfer class, and bytes laid out by hand.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& memory)
{
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

inline dynamic_array<uint8_t> ToMemory(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array(kMemSerialization);
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

inline void Put(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}
template <typename T>
void Put(std::vector<uint8_t>& out, T value)
{
    Put(out, &value, sizeof(T));
}

inline dynamic_array<uint8_t> WriteObject(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer(flags);
    transfer.SetupWrite(sink);
    object.VirtualTransfer(transfer);
    transfer.CompleteWriting();
    return memory;
}

// Answers where the transfer ended.
template <typename TransferType>
size_t ReadObject(const dynamic_array<uint8_t>& memory, Object& object, uint32_t flags = 0)
{
    MemoryCacheReader source(memory);
    TransferType transfer(flags);
    transfer.SetupRead(source, 0, memory.size());
    object.VirtualTransfer(transfer);
    return transfer.EndRead();
}
