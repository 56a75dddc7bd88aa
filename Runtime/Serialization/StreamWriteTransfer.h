#pragma once
// The binary writer of the transfer framework: fields in the machine's byte order through a
// CachedStreamWriter, in the layout StreamReadTransfer reads. A transfer object lives on its
// caller's stack and belongs to one thread.
#include "Runtime/Serialization/CachedWriter.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

// Shared routine: a 32-bit length, then the bytes.
void TransferString_Write(const char* data, size_t length, CachedStreamWriter& writer);

class StreamWriteTransfer final : public TransferBase
{
public:
    explicit StreamWriteTransfer(uint32_t flags = kNoTransferFlags, MemoryLabel label = kMemSerialization)
        : TransferBase(flags, label)
    {
    }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }

    void SetupWrite(CacheWriterBase& sink) { m_Cache.InitWrite(sink); }
    bool CompleteWriting() { return m_Cache.CompleteWriting(); }
    CachedStreamWriter& GetCachedWriter() { return m_Cache; }

    template <typename T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    template <typename T>
    void TransferBasicData(const T& data)
    {
        m_Cache.WriteValue(&data, sizeof(T));
    }
    void Align() { m_Cache.Align(); }
    void WriteDirect(const void* data, size_t size) { m_Cache.Write(data, size); }

    void TransferTypelessDataHeader(uint32_t size) { TransferBasicData(size); }
    // The bytes (zeros when data is null), then Align unless size is 0.
    void TransferTypelessData(uint32_t size, const void* data);

private:
    template <int kCount>
    void Transfer32BitFields(const void* fields)
    {
        const uint32_t* values = static_cast<const uint32_t*>(fields);
        for (int i = 0; i < kCount; ++i)
            TransferBasicData(values[i]);
    }

    CachedStreamWriter m_Cache;
};

template <typename T>
void StreamWriteTransfer::Transfer(T& data, const char*, uint32_t metaFlags)
{
    if constexpr (SerializeTraits::kIsScalar<T>)
        TransferBasicData(data);
    else if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        Transfer32BitFields<SerializeTraits::k32BitFieldCount<T>>(&data);
    else if constexpr (SerializeTraits::kIsString<T>)
        TransferString_Write(data.data(), data.size(), m_Cache);
    else if constexpr (SerializeTraits::kIsArray<T>)
    {
        using E = typename SerializeTraits::ArrayElement<T>::type;
        const int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        if constexpr (SerializeTraits::kIsScalar<E>)
            m_Cache.Write(data.data(), data.size() * sizeof(E));
        else
            for (E& element : data)
                Transfer(element, "data");
    }
    else
        data.Transfer(*this);
    if (metaFlags & kMetaFlagAlignBytes)
        Align();
}
