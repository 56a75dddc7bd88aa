#pragma once
// The binary readers of the transfer framework: StreamReadTransfer reads fields in the
// machine's byte order, SwappedStreamReadTransfer in the opposite one (every scalar reversed).
// A read never fails a field: bytes past the readable range read as zeros and are reported
// once by the cursor; the caller compares End with the size it expected. Counts and lengths
// read from the stream are checked against the bytes that remain before anything is resized.
//
// A transfer object lives on its caller's stack and belongs to one thread.
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

// Shared routines: one compiled body serves every field of its kind.
void TransferString_Read(core::string& data, CachedStreamReader& reader);
void TransferString_ReadSwapped(core::string& data, CachedStreamReader& reader);
// The byte count of a variable-length field, or 0 (reported) when it overruns the readable range.
uint32_t ReadCheckedCount(CachedStreamReader& reader, bool swapped, size_t elementBytes);

template <typename Derived, bool kSwapped>
class BasicStreamReadTransfer : public TransferBase
{
public:
    BasicStreamReadTransfer(uint32_t flags, MemoryLabel label) : TransferBase(flags, label) {}

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    // Whether scalars come back byte-reversed (for data kept byte for byte, such as colours).
    static constexpr bool ReadsSwappedScalars() { return kSwapped; }

    void SetupRead(CacheReaderBase& source, size_t position, size_t size)
    {
        m_Cache.InitRead(source, position, size);
    }
    size_t EndRead() { return m_Cache.End(); }
    CachedStreamReader& GetCachedReader() { return m_Cache; }

    template <typename T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    // Inlined at every field: with a constant size the read is a bounds test and one move.
    template <typename T>
    [[gnu::always_inline]] void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A stored bool is any byte; only 0 and 1 may live in a C++ bool.
            uint8_t byte = 0;
            m_Cache.Read(&byte, 1);
            data = byte != 0;
        }
        else
        {
            m_Cache.Read(&data, sizeof(T));
            if constexpr (kSwapped)
                SwapEndianBytes(data);
        }
    }
    void Align() { m_Cache.Align(); }
    void ReadDirect(void* data, size_t size) { m_Cache.ReadDirect(data, size); }

    // A 32-bit byte count; 0 (reported) when it reaches past the readable range.
    void TransferTypelessDataHeader(uint32_t& size) { size = ReadCheckedCount(m_Cache, kSwapped, 1); }
    // The bytes, or a skip of them when data is null; then Align unless size is 0.
    void TransferTypelessData(uint32_t size, void* data)
    {
        if (size == 0)
            return;
        if (data != nullptr)
            m_Cache.ReadDirect(data, size);
        else
            m_Cache.Skip(size);
        m_Cache.Align();
    }

    // An array of records made only of 32-bit fields, stored as they lie in memory (curve keys):
    // resized to the stored count, checked against the bytes present, and filled in one piece.
    template <typename E>
    void TransferArrayOf32BitRecords(dynamic_array<E>& data)
    {
        static_assert(sizeof(E) % 4 == 0 && std::is_trivially_copyable_v<E>);
        const uint32_t count = ReadCheckedCount(m_Cache, kSwapped, sizeof(E));
        data.resize_initialized(count);
        m_Cache.ReadDirect(data.data(), size_t(count) * sizeof(E));
        if constexpr (kSwapped)
        {
            uint32_t* words = reinterpret_cast<uint32_t*>(data.data());
            for (size_t i = 0; i < size_t(count) * sizeof(E) / 4; ++i)
                SwapEndianBytes(words[i]);
        }
    }

protected:
    template <int kCount>
    void Transfer32BitFields(void* fields)
    {
        uint32_t* values = static_cast<uint32_t*>(fields);
        for (int i = 0; i < kCount; ++i)
            TransferBasicData(values[i]);
    }
    template <typename E>
    void TransferArray(dynamic_array<E>& data);

    Derived& Self() { return static_cast<Derived&>(*this); }

    CachedStreamReader m_Cache;
};

class StreamReadTransfer final : public BasicStreamReadTransfer<StreamReadTransfer, false>
{
public:
    explicit StreamReadTransfer(uint32_t flags = kNoTransferFlags, MemoryLabel label = kMemSerialization)
        : BasicStreamReadTransfer(flags, label)
    {
    }
};

class SwappedStreamReadTransfer final : public BasicStreamReadTransfer<SwappedStreamReadTransfer, true>
{
public:
    explicit SwappedStreamReadTransfer(uint32_t flags = kSwapEndianess, MemoryLabel label = kMemSerialization)
        : BasicStreamReadTransfer(flags, label)
    {
    }
    // 8 bytes at the cursor, always reversed as a whole.
    void Read8Bytes(void* out)
    {
        m_Cache.Read(out, 8);
        uint64_t value;
        std::memcpy(&value, out, 8);
        value = __builtin_bswap64(value);
        std::memcpy(out, &value, 8);
    }
};

template <typename Derived, bool kSwapped>
template <typename T>
void BasicStreamReadTransfer<Derived, kSwapped>::Transfer(T& data, const char*, uint32_t metaFlags)
{
    if constexpr (SerializeTraits::kIsScalar<T>)
        TransferBasicData(data);
    else if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        Transfer32BitFields<SerializeTraits::k32BitFieldCount<T>>(&data);
    else if constexpr (SerializeTraits::kIsString<T>)
    {
        core::string text;
        if constexpr (kSwapped)
            TransferString_ReadSwapped(text, m_Cache);
        else
            TransferString_Read(text, m_Cache);
        if constexpr (std::is_same_v<T, core::string>)
            data.swap(text);
        else
            data.assign(text.data(), text.size());
    }
    else if constexpr (SerializeTraits::kIsArray<T>)
        TransferArray(data);
    else
        data.Transfer(Self());
    if (metaFlags & kMetaFlagAlignBytes)
        Align();
}

template <typename Derived, bool kSwapped>
template <typename E>
void BasicStreamReadTransfer<Derived, kSwapped>::TransferArray(dynamic_array<E>& data)
{
    const uint32_t count = ReadCheckedCount(m_Cache, kSwapped, SerializeTraits::kMinimumStoredBytes<E>);
    if constexpr (SerializeTraits::kIsScalar<E>)
    {
        data.resize(count);
        if constexpr (std::is_same_v<E, bool>)
        {
            uint8_t* bytes = reinterpret_cast<uint8_t*>(data.data());
            m_Cache.ReadDirect(bytes, count);
            for (uint32_t i = 0; i < count; ++i)
                bytes[i] = bytes[i] != 0;
        }
        else
            m_Cache.ReadDirect(data.data(), count * sizeof(E));
        if constexpr (kSwapped && sizeof(E) > 1)
            for (E& element : data)
                SwapEndianBytes(element);
    }
    else
    {
        // Grown as elements are read, so a count the bytes only seem to back costs memory in
        // proportion to the data actually there, not to the element's size in memory.
        data.clear();
        for (uint32_t i = 0; i < count && !m_Cache.IsOutOfBounds(); ++i)
        {
            data.push_back(E());
            Transfer(data.back(), "data");
        }
    }
}
