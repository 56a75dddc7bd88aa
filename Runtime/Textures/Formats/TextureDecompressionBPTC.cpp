// The two 16-byte block formats with partitions and per-block modes: BC7 (8-bit colour with
// alpha) and BC6H (unsigned half-float colour). Both read a 128-bit little-endian bit stream.
#include "Runtime/Textures/Formats/TextureDecompression.h"

#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Textures/Formats/Blitter.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
// Cursor over the 128 bits of one block, lowest bit of each byte first. Fields have no positions
// of their own, so callers must read them in stream order and with exact widths; one wrong width
// shifts everything after it. The block is borrowed and must outlive the reader.
class BlockBits
{
public:
    explicit BlockBits(const uint8_t* block) : m_Block(block) {}

    // The first bit read becomes the lowest bit of the result. A count of 0 returns 0 and moves
    // nothing, which lets modes lacking a field read it with width 0.
    uint32_t Read(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= ReadBit() << i;
        return value;
    }
    uint32_t ReadBit()
    {
        // Reading bit 128 or later yields zeros and sets the flag without touching memory past the
        // block. Using up exactly 128 bits does not set it.
        if (m_Position >= 128)
        {
            m_Overrun = true;
            return 0;
        }
        const uint32_t bit = (m_Block[m_Position >> 3] >> (m_Position & 7)) & 1u;
        ++m_Position;
        return bit;
    }
    bool Overrun() const { return m_Overrun; }

private:
    const uint8_t* m_Block;
    int m_Position = 0;
    bool m_Overrun = false;
};

// Subset of each pixel for two subsets, one bit per pixel; BC6H uses the first 32.
constexpr uint16_t kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};

// Subset 0, 1 or 2 of each pixel in row order, one line of sixteen for each partition number.
constexpr uint8_t kPartitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0}};

// Anchor pixel (stored with one index bit less) of subset 1 of two, and subsets 1 and 2 of three.
constexpr uint8_t kAnchor2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                  15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
                                  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
                                  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
constexpr uint8_t kAnchor3Second[64] = {3,  3,  15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
                                        3,  3,  8,  15, 3, 3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
                                        8,  15, 3,  5,  6, 10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
                                        3,  15, 5,  5,  5, 8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3};
constexpr uint8_t kAnchor3Third[64] = {15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
                                       15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
                                       15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
                                       15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

// Interpolation weights in 64ths for 2-, 3- and 4-bit indices. They run from 0 to 64, so the first
// and last index give the endpoints exactly, and mirrored entries add up to 64 (21 + 43).
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const uint8_t* WeightsOf(int indexBits)
{
    return indexBits == 2 ? kWeights2 : indexBits == 3 ? kWeights3 : kWeights4;
}

// Bit n of a two-subset mask belongs to pixel n. Partition 1 is 0x8888, with bits 3, 7, 11 and 15
// set, so the right column is subset 1. With one subset the partition is not looked at.
int SubsetOf(int subsets, int partition, int pixel)
{
    if (subsets == 2)
        return (kPartitions2[partition] >> pixel) & 1;
    if (subsets == 3)
        return kPartitions3[partition][pixel];
    return 0;
}

// Each subset has one anchor pixel whose top index bit is not stored and reads as 0. Pixel 0 is
// the anchor of subset 0; the tables give the others. A wrong answer here would misalign all later
// indices, not just spoil one pixel.
bool IsAnchor(int subsets, int partition, int pixel)
{
    if (pixel == 0)
        return true;
    if (subsets == 2)
        return pixel == kAnchor2[partition];
    if (subsets == 3)
        return pixel == kAnchor3Second[partition] || pixel == kAnchor3Third[partition];
    return false;
}

// ---- BC7

struct BC7Mode
{
    // Field widths in bits, apart from subsets, which is a count; a width of 0 means that the mode
    // lacks the field. The P bit entries act as flags: one extra low bit per endpoint, or one
    // shared by both endpoints of a subset.
    int subsets, partitionBits, rotationBits, indexSelectionBits, colorBits, alphaBits, endpointPBits,
        sharedPBits, indexBits, secondaryIndexBits;
};
// Indexed by mode number. The widths of each row use up the 128 bits exactly: mode 6 takes 7 mode
// bits, 42 of colour, 14 of alpha, 2 P bits and 63 of indices, the anchor saving one.
constexpr BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

// Shifts the value to the top of the byte and repeats its high bits below: with 5 bits, 16 becomes
// 128 | 4 = 132 and 31 becomes 255. Needs 4 to 8 bits, since one repetition cannot fill the byte
// from fewer; 8 bits pass unchanged.
uint8_t Expand(uint32_t value, int bits)
{
    value <<= 8 - bits;
    return static_cast<uint8_t>(value | (value >> bits));
}

// Rounded blend in 64ths: 0 and 255 at weight 21 give (5355 + 32) >> 6 = 84. Weights 0 and 64
// return e0 and e1 unchanged.
uint8_t Interpolate8(uint8_t e0, uint8_t e1, int weight)
{
    return static_cast<uint8_t>(((64 - weight) * e0 + weight * e1 + 32) >> 6);
}

// Output rule of the 8-bit block formats: through a float, with a nudge so decoded bytes round-trip.
uint8_t UnitFloatToByte(float value)
{
    // The cast truncates, so a product that lands just below a whole number would lose one without
    // the small addition. The clamp comes first because converting a float outside the byte's
    // range is undefined.
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.001f);
}

void FillBlock(uint8_t* destination, int32_t pitchInPixels, const uint8_t (&pixel)[4])
{
    for (int i = 0; i < 16; ++i)
        std::memcpy(destination + (static_cast<int64_t>(i / 4) * pitchInPixels + i % 4) * 4, pixel, 4);
}
} // namespace

// Reads the fields strictly in stream order (mode, partition, rotation, index selection,
// endpoints, P bits, indices), then widens the endpoints to 8 bits and blends a pair of them for
// each pixel. The mode table drives the widths, so one path serves all eight modes.
void DecodeBC7Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels)
{
    // The mode number is the count of zero bits below the first set one. An all-zero first byte
    // names no mode and gives transparent black; it must be caught here because __builtin_ctz is
    // undefined for 0.
    if (block[0] == 0)
    {
        FillBlock(destination, pitchInPixels, {0, 0, 0, 0});
        return;
    }
    const int modeIndex = __builtin_ctz(block[0]);
    const BC7Mode& mode = kBC7Modes[modeIndex];
    BlockBits bits(block);
    // Skips the mode prefix, its zeros and the closing one: a first byte of 0x40 means mode 6 and
    // 7 bits.
    bits.Read(modeIndex + 1);
    const int partition = static_cast<int>(bits.Read(mode.partitionBits));
    const int rotation = static_cast<int>(bits.Read(mode.rotationBits));
    const int indexSelection = static_cast<int>(bits.Read(mode.indexSelectionBits));

    const int endpoints = mode.subsets * 2;
    uint32_t raw[6][4] = {};
    // Endpoints are stored channel by channel: the reds of all endpoints, then the greens, then
    // the blues, and alpha last. Swapping the two loops would mix channels up.
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < endpoints; ++e)
            raw[e][c] = bits.Read(mode.colorBits);
    for (int e = 0; e < endpoints; ++e)
        raw[e][3] = bits.Read(mode.alphaBits);

    int colorPrecision = mode.colorBits;
    int alphaPrecision = mode.alphaBits;
    // P bits follow all endpoint values in the stream, so they are collected first and then
    // appended as the lowest bit of every channel. In mode 6 a 7-bit 127 becomes 255 with a P bit
    // of 1 and 254 with 0.
    if (mode.endpointPBits != 0 || mode.sharedPBits != 0)
    {
        uint32_t pBits[6] = {};
        if (mode.endpointPBits != 0)
            for (int e = 0; e < endpoints; ++e)
                pBits[e] = bits.ReadBit();
        else
            for (int s = 0; s < mode.subsets; ++s)
                pBits[2 * s] = pBits[2 * s + 1] = bits.ReadBit();
        for (int e = 0; e < endpoints; ++e)
            for (int c = 0; c < 4; ++c)
                raw[e][c] = (raw[e][c] << 1) | pBits[e];
        ++colorPrecision;
        // A mode without alpha keeps precision 0, which makes its endpoints opaque below whatever
        // the P bit put into raw.
        if (alphaPrecision != 0)
            ++alphaPrecision;
    }
    uint8_t endpoint[6][4];
    for (int e = 0; e < endpoints; ++e)
    {
        for (int c = 0; c < 3; ++c)
            endpoint[e][c] = Expand(raw[e][c], colorPrecision);
        endpoint[e][3] = alphaPrecision != 0 ? Expand(raw[e][3], alphaPrecision) : 255;
    }

    uint32_t primary[16];
    // All primary indices come before any secondary one. Anchors are read one bit shorter, which
    // leaves their top bit 0.
    for (int i = 0; i < 16; ++i)
        primary[i] = bits.Read(IsAnchor(mode.subsets, partition, i) ? mode.indexBits - 1 : mode.indexBits);
    uint32_t secondary[16] = {};
    // Just the two single-subset modes 4 and 5 have a second index set, so pixel 0 is its sole
    // anchor.
    if (mode.secondaryIndexBits != 0)
        for (int i = 0; i < 16; ++i)
            secondary[i] = bits.Read(i == 0 ? mode.secondaryIndexBits - 1 : mode.secondaryIndexBits);
    // Reached if the widths of a mode add up to more than 128 bits; the block then becomes opaque
    // black instead of being built from padding zeros.
    if (bits.Overrun())
    {
        FillBlock(destination, pitchInPixels, {0, 0, 0, 255});
        return;
    }

    const uint8_t* colorWeights = WeightsOf(mode.indexBits);
    const uint8_t* alphaWeights = colorWeights;
    const uint32_t* colorIndices = primary;
    const uint32_t* alphaIndices = primary;
    // With two index sets, colour uses the primary and alpha the secondary. The selection bit
    // exchanges them, and weights and indices must move together: in mode 4 colour then gets the
    // 3-bit set and alpha the 2-bit one.
    if (mode.secondaryIndexBits != 0)
    {
        alphaWeights = WeightsOf(mode.secondaryIndexBits);
        alphaIndices = secondary;
        if (indexSelection != 0)
        {
            std::swap(colorWeights, alphaWeights);
            std::swap(colorIndices, alphaIndices);
        }
    }
    for (int i = 0; i < 16; ++i)
    {
        const int subset = SubsetOf(mode.subsets, partition, i);
        const uint8_t* e0 = endpoint[2 * subset];
        const uint8_t* e1 = endpoint[2 * subset + 1];
        uint8_t pixel[4];
        for (int c = 0; c < 3; ++c)
            pixel[c] = Interpolate8(e0[c], e1[c], colorWeights[colorIndices[i]]);
        pixel[3] = Interpolate8(e0[3], e1[3], alphaWeights[alphaIndices[i]]);
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It has to follow the
        // blending, because the channel stored as alpha was blended with the alpha weights and
        // indices.
        if (rotation != 0)
            std::swap(pixel[3], pixel[rotation - 1]);
        uint8_t* out = destination + (static_cast<int64_t>(i / 4) * pitchInPixels + i % 4) * 4;
        for (int c = 0; c < 4; ++c)
            out[c] = UnitFloatToByte(pixel[c] / 255.0f);
    }
}

// ---- BC6H (unsigned)

namespace
{
// One run of bits of an endpoint value in the stream: value `field` gets bits high..low (read
// from the lowest stream position up), or low..high when `reversed`.
struct BitRun
{
    uint8_t field; // 0..11: r0 g0 b0 r1 g1 b1 r2 g2 b2 r3 g3 b3
    uint8_t high;
    uint8_t low;
    bool reversed = false;
};
// The number is endpoint * 3 + channel, and DecodeBC6HBlock finds its values by that formula, so
// the order must not change.
enum : uint8_t
{
    R0, G0, B0, R1, G1, B1, R2, G2, B2, R3, G3, B3
};

struct BC6HMode
{
    uint8_t modeBits;   // 2 or 5
    uint8_t modeValue;
    bool twoRegions;
    // When set, the endpoints after the first are signed differences from it; otherwise they are
    // full values.
    bool transformed;
    uint8_t endpointBits;
    // Widths of the red, green and blue differences, used for sign extension; not consulted when
    // transformed is false.
    uint8_t deltaBits[3];
    // Runs follow stream order, after the mode bits. The longest lists have 23 entries, so a zero
    // entry remains as the end mark. That mark reads as R0 with high 0, so no real run may look
    // like that.
    BitRun runs[24]; // ends at the first empty run
};

#define RUNS(...) {__VA_ARGS__}

// The scattered single-bit runs are part of the format: an endpoint value may arrive in several
// pieces. Mode bits and runs add up to 77 with two regions and 65 with one, which leaves room for
// the partition and the indices in 128 bits.
const BC6HMode kBC6HModes[14] = {
    {2, 0x00, true, true, 10, {5, 5, 5},
     RUNS({G2, 4, 4}, {B2, 4, 4}, {B3, 4, 4}, {R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 4, 0}, {G3, 4, 4},
          {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0},
          {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3})},
    {2, 0x01, true, true, 7, {6, 6, 6},
     RUNS({G2, 5, 5}, {G3, 4, 4}, {G3, 5, 5}, {R0, 6, 0}, {B3, 0, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 6, 0},
          {B2, 5, 5}, {B3, 2, 2}, {G2, 4, 4}, {B0, 6, 0}, {B3, 3, 3}, {B3, 5, 5}, {B3, 4, 4}, {R1, 5, 0},
          {G2, 3, 0}, {G1, 5, 0}, {G3, 3, 0}, {B1, 5, 0}, {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0})},
    {5, 0x02, true, true, 11, {5, 4, 4},
     RUNS({R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 4, 0}, {R0, 10, 10}, {G2, 3, 0}, {G1, 3, 0}, {G0, 10, 10},
          {B3, 0, 0}, {G3, 3, 0}, {B1, 3, 0}, {B0, 10, 10}, {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2},
          {R3, 4, 0}, {B3, 3, 3})},
    {5, 0x06, true, true, 11, {4, 5, 4},
     RUNS({R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 3, 0}, {R0, 10, 10}, {G3, 4, 4}, {G2, 3, 0}, {G1, 4, 0},
          {G0, 10, 10}, {G3, 3, 0}, {B1, 3, 0}, {B0, 10, 10}, {B3, 1, 1}, {B2, 3, 0}, {R2, 3, 0}, {B3, 0, 0},
          {B3, 2, 2}, {R3, 3, 0}, {G2, 4, 4}, {B3, 3, 3})},
    {5, 0x0A, true, true, 11, {4, 4, 5},
     RUNS({R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 3, 0}, {R0, 10, 10}, {B2, 4, 4}, {G2, 3, 0}, {G1, 3, 0},
          {G0, 10, 10}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B0, 10, 10}, {B2, 3, 0}, {R2, 3, 0}, {B3, 1, 1},
          {B3, 2, 2}, {R3, 3, 0}, {B3, 4, 4}, {B3, 3, 3})},
    {5, 0x0E, true, true, 9, {5, 5, 5},
     RUNS({R0, 8, 0}, {B2, 4, 4}, {G0, 8, 0}, {G2, 4, 4}, {B0, 8, 0}, {B3, 4, 4}, {R1, 4, 0}, {G3, 4, 4},
          {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0},
          {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3})},
    {5, 0x12, true, true, 8, {6, 5, 5},
     RUNS({R0, 7, 0}, {G3, 4, 4}, {B2, 4, 4}, {G0, 7, 0}, {B3, 2, 2}, {G2, 4, 4}, {B0, 7, 0}, {B3, 3, 3},
          {B3, 4, 4}, {R1, 5, 0}, {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1},
          {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0})},
    {5, 0x16, true, true, 8, {5, 6, 5},
     RUNS({R0, 7, 0}, {B3, 0, 0}, {B2, 4, 4}, {G0, 7, 0}, {G2, 5, 5}, {G2, 4, 4}, {B0, 7, 0}, {G3, 5, 5},
          {B3, 4, 4}, {R1, 4, 0}, {G3, 4, 4}, {G2, 3, 0}, {G1, 5, 0}, {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1},
          {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3})},
    {5, 0x1A, true, true, 8, {5, 5, 6},
     RUNS({R0, 7, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 7, 0}, {B2, 5, 5}, {G2, 4, 4}, {B0, 7, 0}, {B3, 5, 5},
          {B3, 4, 4}, {R1, 4, 0}, {G3, 4, 4}, {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 5, 0},
          {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3})},
    {5, 0x1E, true, false, 6, {6, 6, 6},
     RUNS({R0, 5, 0}, {G3, 4, 4}, {B3, 0, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 5, 0}, {G2, 5, 5}, {B2, 5, 5},
          {B3, 2, 2}, {G2, 4, 4}, {B0, 5, 0}, {G3, 5, 5}, {B3, 3, 3}, {B3, 5, 5}, {B3, 4, 4}, {R1, 5, 0},
          {G2, 3, 0}, {G1, 5, 0}, {G3, 3, 0}, {B1, 5, 0}, {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0})},
    {5, 0x03, false, false, 10, {10, 10, 10},
     RUNS({R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 9, 0}, {G1, 9, 0}, {B1, 9, 0})},
    {5, 0x07, false, true, 11, {9, 9, 9},
     RUNS({R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 8, 0}, {R0, 10, 10}, {G1, 8, 0}, {G0, 10, 10}, {B1, 8, 0},
          {B0, 10, 10})},
    {5, 0x0B, false, true, 12, {8, 8, 8},
     RUNS({R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 7, 0}, {R0, 11, 10, true}, {G1, 7, 0},
          {G0, 11, 10, true}, {B1, 7, 0}, {B0, 11, 10, true})},
    {5, 0x0F, false, true, 16, {4, 4, 4},
     RUNS({R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 3, 0}, {R0, 15, 10, true}, {G1, 3, 0},
          {G0, 15, 10, true}, {B1, 3, 0}, {B0, 15, 10, true})},
};
#undef RUNS

// The low two bits decide the prefix length: 0 and 1 are complete 2-bit modes, while 2 and 3 mean
// that five bits count. 0x13 ends in 3, and its five bits match no entry, so the result is null.
const BC6HMode* FindBC6HMode(const uint8_t* block)
{
    const uint8_t low2 = block[0] & 3;
    const uint8_t low5 = block[0] & 31;
    for (const BC6HMode& mode : kBC6HModes)
        if ((mode.modeBits == 2 && low2 < 2 && mode.modeValue == low2) ||
            (mode.modeBits == 5 && low2 >= 2 && mode.modeValue == low5))
            return &mode;
    return nullptr;
}

// Flipping the sign bit and subtracting it carries the sign upwards: with 5 bits, 31 becomes 15 -
// 16 = -1 and 15 stays 15. The value must have no bits above the given width.
int32_t SignExtend(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

// Stretches an endpoint to 0..0xFFFF. With 10 bits, 512 becomes (512 * 65536 + 32768) >> 10 =
// 32800; 0 and the maximum 1023 are set apart so that they hit the ends exactly. From 15 bits up
// the value is used as it is.
int32_t UnquantizeUnsigned(int32_t value, int bits)
{
    if (bits >= 15 || value == 0)
        return value;
    if (value == (1 << bits) - 1)
        return 0xFFFF;
    return ((value << 16) + 0x8000) >> bits;
}
} // namespace

// Collects the scattered endpoint bits, undoes the differences, stretches the endpoints to 16 bits
// and blends them per pixel. On false, nothing has been written to rgb.
bool DecodeBC6HBlock(const uint8_t* block, float (&rgb)[16][3])
{
    const BC6HMode* mode = FindBC6HMode(block);
    if (mode == nullptr)
        return false;
    BlockBits bits(block);
    bits.Read(mode->modeBits);
    // Must start at zero, because the runs merge their bits in with OR.
    uint32_t fields[12] = {};
    for (const BitRun& run : mode->runs)
    {
        if (run.field == R0 && run.high == 0)
            break;
        const int count = run.high - run.low + 1;
        for (int i = 0; i < count; ++i)
        {
            // A reversed run fills from the top: in the 12-bit mode, the first bit read for {R0,
            // 11, 10} goes to bit 11 and the second to bit 10.
            const int bit = run.reversed ? run.high - i : run.low + i;
            fields[run.field] |= bits.ReadBit() << bit;
        }
    }
    const int regions = mode->twoRegions ? 2 : 1;
    // Lies between the endpoint bits and the indices, so it is read exactly here; five bits reach
    // partitions 0 to 31.
    const int partition = mode->twoRegions ? static_cast<int>(bits.Read(5)) : 0;

    int32_t endpoint[4][3];
    // Sums wrap at the endpoint width: with 10 bits, 1020 + 5 gives 1025 & 1023 = 1, and 2 - 3
    // gives 1023.
    const int32_t mask = (1 << mode->endpointBits) - 1;
    for (int c = 0; c < 3; ++c)
    {
        endpoint[0][c] = static_cast<int32_t>(fields[c]);
        for (int e = 1; e < regions * 2; ++e)
        {
            const uint32_t value = fields[e * 3 + c];
            endpoint[e][c] = mode->transformed
                                 ? (endpoint[0][c] + SignExtend(value, mode->deltaBits[c])) & mask
                                 : static_cast<int32_t>(value);
        }
    }
    // Has to wait until all differences are applied, since they are relative to the stored
    // endpoint, not the stretched one.
    for (int e = 0; e < regions * 2; ++e)
        for (int c = 0; c < 3; ++c)
            endpoint[e][c] = UnquantizeUnsigned(endpoint[e][c], mode->endpointBits);

    const int indexBits = mode->twoRegions ? 3 : 4;
    const uint8_t* weights = WeightsOf(indexBits);
    const int subsets = mode->twoRegions ? 2 : 1;
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t index = bits.Read(IsAnchor(subsets, partition, i) ? indexBits - 1 : indexBits);
        const int subset = SubsetOf(subsets, partition, i);
        const int32_t* e0 = endpoint[2 * subset];
        const int32_t* e1 = endpoint[2 * subset + 1];
        for (int c = 0; c < 3; ++c)
        {
            // The endpoints reach 0xFFFF, and 65 thousand times 64 still fits in 32 bits.
            const int32_t value = ((64 - weights[index]) * e0[c] + weights[index] * e1[c] + 32) >> 6;
            // Scaling by 31/64 turns the 16-bit range into half-float bit patterns: 0xFFFF becomes
            // 31743, or 0x7BFF, the largest finite half, so infinity and NaN cannot arise.
            rgb[i][c] = HalfToFloatExact(static_cast<uint16_t>((value * 31) >> 6));
        }
    }
    return true;
}

void DecodeBC6HBlockTo(const uint8_t* block, int32_t outputFormat, uint8_t* destination, int32_t pitchInPixels)
{
    float rgb[16][3];
    const bool valid = DecodeBC6HBlock(block, rgb);
    for (int i = 0; i < 16; ++i)
    {
        // After a reserved mode rgb is uninitialized, so each channel is chosen through valid
        // instead of being read.
        const float pixel[4] = {valid ? rgb[i][0] : 0.0f, valid ? rgb[i][1] : 0.0f, valid ? rgb[i][2] : 0.0f,
                                1.0f};
        // Counted in pixels; each branch multiplies it by its own pixel size of 16, 8 or 4 bytes.
        const int64_t offset = static_cast<int64_t>(i / 4) * pitchInPixels + i % 4;
        if (outputFormat == kTexFormatRGBAFloat)
        {
            std::memcpy(destination + offset * 16, pixel, 16);
        }
        else if (outputFormat == kTexFormatRGBAHalf)
        {
            uint16_t half[4];
            for (int c = 0; c < 4; ++c)
                half[c] = FloatToHalf(pixel[c]);
            std::memcpy(destination + offset * 8, half, 8);
        }
        else
        {
            // Colours above 1 are cut off at 255 here, while the two float formats keep the wider
            // range.
            for (int c = 0; c < 4; ++c)
                destination[offset * 4 + c] = UnitFloatToByte(pixel[c]);
        }
    }
}
