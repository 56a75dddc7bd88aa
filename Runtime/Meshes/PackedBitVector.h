#pragma once
// Bit-packed vectors: a sequence of values at a fixed number of bits each, in a byte stream that
// is defined byte by byte (value i at stream bits i * bitSize onwards, least significant bit
// first, stream bit k being bit k % 8 of byte k / 8), so nothing depends on the host's byte order.
// Three forms share the record: floats quantized over their range, unsigned integers, and
// rotations at 32 bits each. They store compressed meshes and compressed rotation curves.
//
// The vectors come from files: every unpacking reads only within m_Data, and IsBacked tells
// whether m_Data holds the bits m_NumItems values need (callers check it before trusting a
// count). No locks; a vector belongs to its owner's thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Serialization/TransferBase.h"

#include <bit>
#include <cstdint>
#include <cstring>

// t within [0, 1], NaN as 0: what may be converted to an integer whatever a file held.
inline float SaturateForPacking(float t)
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

class PackedBitVector
{
public:
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
    uint8_t m_BitSize = 0;

    // Counts, range, start and bit size 0; no data.
    void Clear();
    // The bytes m_NumItems values of bitSize bits take.
    static uint64_t BytesFor(uint64_t items, uint32_t bitSize) { return (items * bitSize + 7) / 8; }
    // Whether the bit size is one the format has and m_Data holds every value's bits.
    bool IsBacked() const { return m_BitSize <= 32 && m_Data.size() >= BytesFor(m_NumItems, m_BitSize); }
    bool IsBackedAsQuaternions() const { return m_Data.size() >= uint64_t(m_NumItems) * 4; }

    // Float form. chunkStride is in bytes; adjustBitSize lowers the bit size for ranges below 1
    // (raises it above), by the base-2 logarithm of the range rounded up.
    void PackFloats(const float* source, int valuesPerChunk, int chunkStride, int chunkCount, int bitSize,
                    bool adjustBitSize);
    // chunkCount -1: every chunk. Values past m_NumItems or past the data are not read; their
    // destinations are left as they are.
    void UnpackFloats(float* destination, int valuesPerChunk, int chunkStride, int firstValue = 0,
                      int chunkCount = -1) const;

    // Integer form: the bit size is the bit length of the largest value.
    void PackInts(const uint16_t* values, uint32_t count);
    void PackInts(const uint32_t* values, uint32_t count);
    // Writes m_NumItems values (the 16-bit variant keeps their low 16 bits); a value whose bits
    // lie past the data decodes as 0.
    void UnpackInts(uint16_t* destination) const;
    void UnpackInts(uint32_t* destination) const;

    // Quaternion form: 32 bits per rotation, the largest component dropped.
    void PackQuaternions(const Quaternionf* values, uint32_t count);
    void UnpackQuaternions(Quaternionf* destination) const;

    // Key times of a rotation curve in hundredths of a second, delta-coded, as integers.
    void PackKeyTimes(const AnimationCurveQuat& curve);
    // The curve gets keyCount keys (at most m_NumItems) with zero values and slopes and the
    // decoded times. The base that packing subtracted for negative times is not stored, so such
    // curves decode shifted to start at 0.
    void UnpackKeyTimes(AnimationCurveQuat& curve, uint32_t keyCount) const;

    // Value i of the integer stream (bits past the data read as 0).
    uint32_t ReadBits(uint64_t bitPosition, uint32_t bitSize) const;

private:
    void ResizeForBits(uint64_t totalBits);
    void WriteBits(uint64_t bitPosition, uint32_t value, uint32_t bitSize);
    template <typename T>
    void PackIntsOf(const T* values, uint32_t count);
    template <typename T>
    void UnpackIntsTo(T* destination) const;
};

// Reads a vector's values in order from a bit position on, for decoders that walk several
// vectors side by side. A value whose bits reach past the data reads only the bits there are
// (the rest 0), so no read leaves m_Data.
class PackedBitReader
{
public:
    PackedBitReader(const PackedBitVector& vector, uint64_t bitPosition, uint32_t bitSize)
        : m_Data(vector.m_Data.data()), m_Size(vector.m_Data.size()), m_Byte(bitPosition >> 3),
          m_BitSize(bitSize), m_Mask(MaskFor(bitSize))
    {
        const uint32_t skip = uint32_t(bitPosition & 7);
        if (skip != 0)
        {
            Refill();
            m_Buffer >>= skip;
            m_Count -= skip;
        }
    }
    // Inlined: a decode loop reads several streams side by side, one value at a time.
    [[gnu::always_inline]] uint32_t Next() { return Take(m_BitSize, m_Mask); }
    // A field of its own width (rotations mix widths).
    uint32_t Next(uint32_t bitSize) { return Take(bitSize, MaskFor(bitSize)); }
    // The next count values at once (count x the width at most 32 bits), value k at bits k x
    // width: the same values as count calls of Next, with one look at the buffer.
    [[gnu::always_inline]] uint32_t NextValues(uint32_t count)
    {
        const uint32_t bits = count * m_BitSize;
        return Take(bits, MaskFor(bits));
    }
    uint32_t BitSize() const { return m_BitSize; }
    uint32_t Mask() const { return m_Mask; }
    static uint32_t MaskFor(uint32_t bitSize) { return bitSize >= 32 ? 0xFFFFFFFFu : (1u << bitSize) - 1; }

private:
    [[gnu::always_inline]] uint32_t Take(uint32_t bitSize, uint32_t mask)
    {
        if (m_Count < bitSize)
            Refill();
        const uint32_t v = uint32_t(m_Buffer) & mask;
        m_Buffer >>= bitSize;
        m_Count -= bitSize;
        return v;
    }
    // 32 more bits above the ones held: four stream bytes as a little-endian word whatever the
    // host's order (one load where it is little-endian); zeros past the data.
    [[gnu::always_inline]] void Refill()
    {
        uint32_t word = 0;
        if (m_Byte + 4 <= m_Size)
        {
            if constexpr (std::endian::native == std::endian::little)
                std::memcpy(&word, m_Data + m_Byte, sizeof(word));
            else
                for (int i = 0; i < 4; ++i)
                    word |= uint32_t(m_Data[m_Byte + uint64_t(i)]) << (8 * i);
        }
        else
            for (uint64_t i = 0; i < 4 && m_Byte + i < m_Size; ++i)
                word |= uint32_t(m_Data[m_Byte + i]) << (8 * i);
        m_Byte += 4;
        m_Buffer |= uint64_t(word) << m_Count;
        m_Count += 32;
    }

    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Byte;
    uint64_t m_Buffer = 0;
    uint32_t m_Count = 0;
    uint32_t m_BitSize;
    uint32_t m_Mask;
};

// The floats of a float-form vector in order: start + scale x value, in double precision. A
// vector of narrow values with many items decodes through a table of every value it can hold.
class PackedFloatReader
{
public:
    PackedFloatReader(const PackedBitVector& vector, uint64_t firstValue)
        : m_Bits(vector, firstValue * vector.m_BitSize, vector.m_BitSize), m_Start(vector.m_Start),
          m_Scale(vector.m_BitSize > 0 ? double(vector.m_Range) / double(PackedBitReader::MaskFor(vector.m_BitSize))
                                       : double(vector.m_Range))
    {
        constexpr uint32_t kTableBits = 12;
        if (vector.m_BitSize <= kTableBits && vector.m_NumItems >= (4u << vector.m_BitSize))
        {
            m_Table.resize_uninitialized(size_t(1) << vector.m_BitSize);
            for (size_t x = 0; x < m_Table.size(); ++x)
                m_Table[x] = Value(uint32_t(x));
        }
    }
    [[gnu::always_inline]] float Next()
    {
        const uint32_t x = m_Bits.Next();
        return m_Table.empty() ? Value(x) : m_Table[x];
    }
    // The float a stored value x stands for.
    float Value(uint32_t x) const { return float(m_Start + m_Scale * double(x)); }

    // The reading position as a plain value a hot loop keeps in registers (the table stays with
    // the reader, which must outlive it); Resume continues the reader from where it got to.
    struct Cursor
    {
        PackedBitReader bits;
        const float* table;
        double start;
        double scale;
        [[gnu::always_inline]] float Next()
        {
            const uint32_t x = bits.Next();
            return table == nullptr ? float(start + scale * double(x)) : table[x];
        }
    };
    Cursor Save() const { return Cursor{m_Bits, m_Table.empty() ? nullptr : m_Table.data(), m_Start, m_Scale}; }
    void Resume(const Cursor& cursor) { m_Bits = cursor.bits; }

private:

    PackedBitReader m_Bits;
    double m_Start;
    double m_Scale;
    dynamic_array<float> m_Table{kMemTempAlloc};
};

// The stored forms: one record type name, the fields following from the form.
struct PackedFloatVector : PackedBitVector
{
    static constexpr const char* GetTypeString() { return "PackedBitVector"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data", kMetaFlagAlignBytes);
        transfer.Transfer(m_BitSize, "m_BitSize", kMetaFlagAlignBytes);
    }
};

struct PackedIntVector : PackedBitVector
{
    static constexpr const char* GetTypeString() { return "PackedBitVector"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data", kMetaFlagAlignBytes);
        transfer.Transfer(m_BitSize, "m_BitSize", kMetaFlagAlignBytes);
    }
};

struct PackedQuatVector : PackedBitVector
{
    static constexpr const char* GetTypeString() { return "PackedBitVector"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data", kMetaFlagAlignBytes);
    }
};
