/*
 * Strings are stored as a 32-bit length followed by their characters, and raw blocks as bare bytes
 * padded at the end. Both string readers pass the stored length through ReadCheckedCount before
 * they size the string.
 */
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

uint32_t ReadCheckedCount(CachedStreamReader& reader, bool swapped, size_t elementBytes)
{
    uint32_t count = 0;
    reader.Read(&count, sizeof(count));
    if (swapped)
        SwapEndianBytes(count);
    // Multiplied in 64 bits so that a large count does not wrap: 0x7FFFFFFF elements of 4 bytes
    // stay above any small remainder and are refused.
    const uint64_t bytes = static_cast<uint64_t>(count) * elementBytes;
    if (bytes > reader.GetRemainingBytes())
    {
        // A count that cannot be backed by the data is corruption, not a request for memory.
        reader.CheckRange(reader.GetPosition(), static_cast<size_t>(bytes));
        return 0;
    }
    return count;
}

void TransferString_Read(core::string& data, CachedStreamReader& reader)
{
    const uint32_t length = ReadCheckedCount(reader, false, 1);
    data.resize(length);
    if (length != 0)
        reader.ReadDirect(data.data(), length);
}

void TransferString_ReadSwapped(core::string& data, CachedStreamReader& reader)
{
    // Only the length is reversed; the characters are bytes.
    const uint32_t length = ReadCheckedCount(reader, true, 1);
    data.resize(length);
    if (length != 0)
        reader.ReadDirect(data.data(), length);
}

void TransferString_Write(const char* data, size_t length, CachedStreamWriter& writer)
{
    const int32_t stored = static_cast<int32_t>(length);
    writer.WriteValue(&stored, sizeof(stored));
    if (length != 0)
        writer.Write(data, length);
}

void StreamWriteTransfer::TransferTypelessData(uint32_t size, const void* data)
{
    // Returns before Align, so an empty block leaves the write position where it was.
    if (size == 0)
        return;
    if (data != nullptr)
        m_Cache.Write(data, size);
    else
    {
        // Null data stands for size zero bytes, written in pieces: 600 bytes go out as 256, 256
        // and 88.
        static const unsigned char kZeros[256] = {};
        for (uint32_t left = size; left != 0;)
        {
            const uint32_t piece = left < sizeof(kZeros) ? left : static_cast<uint32_t>(sizeof(kZeros));
            m_Cache.Write(kZeros, piece);
            left -= piece;
        }
    }
    m_Cache.Align();
}
