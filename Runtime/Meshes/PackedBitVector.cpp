/*
 * Quantizes floats, unsigned integers, rotations and key times into one bit stream and decodes
 * them again. A packer sets the item count, has ResizeForBits zero the stream at its final size,
 * then ORs its fields in at rising bit positions through WriteBits. The decoders walk the stream
 * with a reader, so they must ask for the same widths in the same order. Key times are a layer
 * over the integer form: packing stores differences and unpacking sums them.
 */
#include "Runtime/Meshes/PackedBitVector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The largest value of a width, which is also its mask: 3 bits give 7, and 32 or more give all 32
// bits set.
inline uint64_t MaxValueFor(uint32_t bitSize)
{
    return bitSize >= 32 ? 0xFFFFFFFFull : (1ull << bitSize) - 1;
}

// Position of the highest set bit counted from 1: 5 gives 3, 255 gives 8, 256 gives 9. Zero gives
// 0, which lets an all-zero integer vector take no data.
uint32_t BitLength(uint32_t value)
{
    uint32_t bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}
} // namespace

void PackedBitVector::Clear()
{
    m_NumItems = 0;
    m_Range = 0.0f;
    m_Start = 0.0f;
    m_BitSize = 0;
    m_Data.clear();
}

void PackedBitVector::ResizeForBits(uint64_t totalBits)
{
    // The values are OR-ed in, so the stream starts as zeros.
    m_Data.clear();
    m_Data.resize_initialized(size_t((totalBits + 7) / 8), 0);
}

void PackedBitVector::WriteBits(uint64_t bitPosition, uint32_t value, uint32_t bitSize)
{
    // Bits above the width would be OR-ed into the next value's place, so they are masked off
    // first.
    uint64_t bits = uint64_t(value) & MaxValueFor(bitSize);
    uint64_t byte = bitPosition >> 3;
    uint32_t shift = uint32_t(bitPosition & 7);
    int32_t left = int32_t(bitSize);
    // Each turn fills the rest of one byte. Nine bits at position 10 start in byte 1 at shift 2:
    // six go there, and the other three into the low end of byte 2.
    while (left > 0)
    {
        m_Data[size_t(byte)] |= uint8_t((bits << shift) & 0xFF);
        const int32_t written = 8 - int32_t(shift);
        bits >>= written;
        left -= written;
        shift = 0;
        ++byte;
    }
}

uint32_t PackedBitVector::ReadBits(uint64_t bitPosition, uint32_t bitSize) const
{
    PackedBitReader reader(*this, bitPosition, bitSize);
    return reader.Next();
}

// Works in two passes: the first finds the smallest and largest value, which fix start, range and
// width, and the second stores each value as a fraction of the range. Chunks are chunkStride bytes
// apart, so one attribute of interleaved data can be packed in place.
void PackedBitVector::PackFloats(const float* source, int valuesPerChunk, int chunkStride, int chunkCount,
                                 int bitSize, bool adjustBitSize)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source);
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(bytes + size_t(c) * size_t(chunkStride));
        for (int i = 0; i < valuesPerChunk; ++i)
        {
            smallest = std::min(smallest, chunk[i]);
            largest = std::max(largest, chunk[i]);
        }
    }
    m_Range = largest - smallest;
    // With 16 bits asked for, a range of 0.25 has logarithm -2 and gives 14 bits; a range of 5 has
    // about 2.32, rounded up to 3, and gives 19. A zero range has no finite logarithm and is left
    // out.
    if (adjustBitSize && m_Range > 0.0f && std::isfinite(m_Range))
    {
        // The logarithm and the quotient are single precision, as the stored files were made.
        const float logRange = std::log(m_Range);
        const float bits = logRange / 0.6931471824645996f;
        bitSize += int(std::ceil(bits));
    }
    bitSize = std::clamp(bitSize, 0, 32);
    // Equal values need no bits: the start alone holds them, and decoding returns it for each
    // item. An empty source also lands here, as smallest is still above largest.
    if (!(smallest < largest))
        bitSize = 0;
    m_NumItems = uint32_t(valuesPerChunk) * uint32_t(std::max(chunkCount, 0));
    // Without items the two limits are still infinite, so start and range are stored as 0 instead.
    m_Start = m_NumItems != 0 ? smallest : 0.0f;
    if (m_NumItems == 0)
        m_Range = 0.0f;
    m_BitSize = uint8_t(bitSize);
    ResizeForBits(uint64_t(m_NumItems) * uint64_t(bitSize));
    if (bitSize == 0)
        return;

    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const uint64_t maxValue = MaxValueFor(uint32_t(bitSize));
    const float maxFloat = float(maxValue);
    uint64_t position = 0;
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(bytes + size_t(c) * size_t(chunkStride));
        for (int i = 0; i < valuesPerChunk; ++i, position += uint64_t(bitSize))
        {
            const float t = SaturateForPacking((chunk[i] - m_Start) * scale);
            const float rounded = maxFloat * t + 0.5f;
            // Adding 0.5 makes the conversion round to nearest: at 8 bits a fraction of 0.5 gives
            // 128. At 32 bits maxFloat itself rounds up to 2^32, so the result is capped to what
            // the width holds.
            const uint64_t q = std::min<uint64_t>(uint64_t(rounded), maxValue);
            WriteBits(position, uint32_t(q), uint32_t(bitSize));
        }
    }
}

void PackedBitVector::UnpackFloats(float* destination, int valuesPerChunk, int chunkStride, int firstValue,
                                   int chunkCount) const
{
    if (valuesPerChunk <= 0 || firstValue < 0 || m_BitSize > 32)
        return;
    if (chunkCount < 0)
        chunkCount = int(m_NumItems / uint32_t(valuesPerChunk));
    // Never past the values the vector holds.
    const uint64_t available = m_NumItems > uint32_t(firstValue) ? m_NumItems - uint32_t(firstValue) : 0;
    // Only whole chunks are written: with 10 items, firstValue 4 and 4 values per chunk, 6 remain
    // and one chunk is decoded. This also corrects the default count above, which ignores
    // firstValue.
    chunkCount = int(std::min<uint64_t>(uint64_t(chunkCount), available / uint64_t(valuesPerChunk)));
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    PackedFloatReader reader(*this, uint64_t(firstValue));
    for (int c = 0; c < chunkCount; ++c)
    {
        float* chunk = reinterpret_cast<float*>(out + size_t(c) * size_t(chunkStride));
        for (int i = 0; i < valuesPerChunk; ++i)
            chunk[i] = reader.Next();
    }
}

template <typename T>
void PackedBitVector::PackIntsOf(const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    // The width follows the largest value, so one outlier widens every item: 3, 7 and 200 take 8
    // bits each.
    const uint32_t bitSize = BitLength(largest);
    m_NumItems = count;
    m_BitSize = uint8_t(bitSize);
    ResizeForBits(uint64_t(count) * bitSize);
    if (bitSize == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
        WriteBits(uint64_t(i) * bitSize, values[i], bitSize);
}

void PackedBitVector::PackInts(const uint16_t* values, uint32_t count)
{
    PackIntsOf(values, count);
}

void PackedBitVector::PackInts(const uint32_t* values, uint32_t count)
{
    PackIntsOf(values, count);
}

template <typename T>
void PackedBitVector::UnpackIntsTo(T* destination) const
{
    // Packing all zeros leaves width 0 and no stream, so the zeros are written out here. The
    // destination needs room for m_NumItems values in either case.
    if (m_BitSize == 0 || m_BitSize > 32)
    {
        std::fill(destination, destination + m_NumItems, T(0));
        return;
    }
    PackedBitReader reader(*this, 0, m_BitSize);
    for (uint32_t i = 0; i < m_NumItems; ++i)
        destination[i] = T(reader.Next());
}

void PackedBitVector::UnpackInts(uint16_t* destination) const
{
    UnpackIntsTo(destination);
}

void PackedBitVector::UnpackInts(uint32_t* destination) const
{
    UnpackIntsTo(destination);
}

// A unit rotation's largest component follows from the other three, so only its index and sign are
// kept. The fields are 3 flag bits, one component of 9 bits and two of 10, 32 in all.
void PackedBitVector::PackQuaternions(const Quaternionf* values, uint32_t count)
{
    m_NumItems = count;
    ResizeForBits(uint64_t(count) * 32);
    uint64_t position = 0;
    for (uint32_t q = 0; q < count; ++q)
    {
        const Quaternionf& value = values[q];
        uint32_t dropped = 0;
        float largest = std::fabs(value[0]);
        for (uint32_t i = 1; i < 4; ++i)
            if (std::fabs(value[int(i)]) > largest)
            {
                largest = std::fabs(value[int(i)]);
                dropped = i;
            }
        // The low two bits are the dropped index and bit 2 its sign: a negative component 3 gives
        // 7.
        const uint32_t flags = dropped | (value[int(dropped)] < 0.0f ? 4u : 0u);
        WriteBits(position, flags, 3);
        position += 3;
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (i == dropped)
                continue;
            // The component after the dropped one, wrapping from 3 to 0, gets the 9 bits. The
            // decoder repeats this choice from the flags alone.
            const uint32_t bits = i == ((dropped + 1) & 3) ? 9 : 10;
            const float t = SaturateForPacking((value[int(i)] + 1.0f) * 0.5f);
            const uint32_t stored = uint32_t(float((1u << bits) - 1) * t);
            WriteBits(position, stored, bits);
            position += bits;
        }
    }
}

void PackedBitVector::UnpackQuaternions(Quaternionf* destination) const
{
    PackedBitReader reader(*this, 0, 3);
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        const uint32_t flags = reader.Next(3);
        const uint32_t dropped = flags & 3;
        Quaternionf& value = destination[q];
        float sum = 0.0f;
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (i == dropped)
                continue;
            const uint32_t bits = i == ((dropped + 1) & 3) ? 9 : 10;
            // Maps the stored integer back to -1 to 1: at 10 bits 0 gives -1 and 1023 gives 1.
            const float component = float(reader.Next(bits)) / (float((1u << bits) - 1) * 0.5f) - 1.0f;
            value[int(i)] = component;
            sum += component * component;
        }
        // A stored rotation that is not of unit length must not give NaN: its dropped
        // component is then 0.
        const float rest = std::sqrt(std::max(0.0f, 1.0f - sum));
        value[int(dropped)] = (flags & 4) != 0 ? -rest : rest;
    }
}

void PackedBitVector::PackKeyTimes(const AnimationCurveQuat& curve)
{
    const int keyCount = curve.GetKeyCount();
    // Starting from 0 means only negative times move the base: -0.5 and 0.25 become 0 and 75
    // hundredths, while 1.0 and 2.0 stay 100 and 200.
    float base = 0.0f;
    for (int i = 0; i < keyCount; ++i)
        base = std::min(base, curve.GetKey(i).time);
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_uninitialized(size_t(keyCount));
    int64_t previous = 0;
    for (int i = 0; i < keyCount; ++i)
    {
        // Times past what 32-bit hundredths hold (or not numbers at all) are kept in range.
        const float scaled = (curve.GetKey(i).time - base) * 100.0f;
        const int64_t hundredths = scaled > 0.0f ? int64_t(std::min(scaled, 4294967295.0f)) : 0;
        // Differences are taken between times already cut to hundredths, so the cut does not add
        // up along the curve. A time earlier than its predecessor wraps modulo 2^32, and the
        // decoder's 32-bit sum wraps back.
        deltas[size_t(i)] = uint32_t(hundredths - previous);
        previous = hundredths;
    }
    PackInts(deltas.data(), uint32_t(keyCount));
}

void PackedBitVector::UnpackKeyTimes(AnimationCurveQuat& curve, uint32_t keyCount) const
{
    keyCount = std::min(keyCount, m_NumItems);
    dynamic_array<AnimationCurveQuat::Keyframe> keys(kMemTempAlloc);
    const Quaternionf zero(0, 0, 0, 0);
    keys.resize_initialized(keyCount, AnimationCurveQuat::Keyframe(0.0f, zero));
    if (m_BitSize != 0 && m_BitSize <= 32)
    {
        PackedBitReader reader(*this, 0, m_BitSize);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < keyCount; ++i)
        {
            // Summing integers and scaling afterwards keeps rounding errors from building up over
            // many keys. With width 0 the loop is skipped and the keys keep time 0.
            sum += reader.Next();
            keys[i].time = float(double(sum) * 0.01);
        }
    }
    curve.Assign(keys.begin(), keys.end());
}
