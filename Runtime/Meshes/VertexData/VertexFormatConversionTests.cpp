// Vertex format conversion: the per-component rules of every supported pair, the component-count
// adaptation with its fill value, and the refusal of the other pairs.
#include "Runtime/Meshes/VertexData/VertexFormatConversion.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// One component of the source format in its stored bytes.
std::vector<uint8_t> Stored(uint8_t format, double value)
{
    // The size comes from the format, so a caller that copies one.size() bytes stays within one
    // component and leaves the gap between vertices alone.
    std::vector<uint8_t> bytes(GetChannelFormatSize(format));
    switch (format)
    {
    case kChannelFormatFloat:
    {
        const float f = float(value);
        std::memcpy(bytes.data(), &f, 4);
        break;
    }
    case kChannelFormatFloat16:
    case kChannelFormatUInt32:
    {
        // Float16 input is a bit pattern held as a number, not a value to convert: 0x3C00 is
        // stored as the bytes 00 3C. Copying bytes.size() bytes takes the low 16 bits, which come
        // first in little-endian memory.
        const uint32_t u = uint32_t(value);
        std::memcpy(bytes.data(), &u, bytes.size());
        break;
    }
    default:
        // Going through int keeps negative input defined: -128 becomes 0x80, whereas converting a
        // negative double straight to an unsigned type is undefined behaviour.
        bytes[0] = uint8_t(int(value));
        break;
    }
    return bytes;
}
} // namespace

// Each row runs as a one-component conversion of two vertices and is compared exactly, so a change
// in rounding, clamping or scale fails at the row that pins it.
TEST(ConvertVertexChannel, ConvertsEachComponentByThePairsRule)
{
    struct Case
    {
        uint8_t from, to;
        double in;  // Float: the value; Float16: the bits; Color, Byte: the stored byte
        double out; // the value written (Float destinations) or the stored integer
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Normalised integers are scaled, then rounded with these halves going up: 0.5 * 255 = 127.5
    // gives 128 and 0.5 * 127 = 63.5 gives 64, but -63.5 gives -63, not -64. Out-of-range input
    // saturates, so 1.7 gives 255 and 2.0 gives 127. The half rows sit on the edges of the format:
    // 1e6 is above the largest finite half, 65504, and becomes infinity, while 0x0001 and 0x03FF
    // are the smallest and largest subnormals, 1 and 1023 units of 2^-24.
    const Case cases[] = {
        {kChannelFormatFloat, kChannelFormatColor, 1.0, 255},
        {kChannelFormatFloat, kChannelFormatColor, 0.5, 128},
        {kChannelFormatFloat, kChannelFormatColor, -0.2, 0},
        {kChannelFormatFloat, kChannelFormatColor, 1.7, 255},
        {kChannelFormatFloat, kChannelFormatColor, std::nan(""), 0},
        {kChannelFormatFloat, kChannelFormatByte, -1.0, -127},
        {kChannelFormatFloat, kChannelFormatByte, 0.5, 64},
        {kChannelFormatFloat, kChannelFormatByte, -0.5, -63},
        {kChannelFormatFloat, kChannelFormatByte, 2.0, 127},
        {kChannelFormatFloat, kChannelFormatFloat16, 1.0, 0x3C00},
        {kChannelFormatFloat, kChannelFormatFloat16, -2.0, 0xC000},
        {kChannelFormatFloat, kChannelFormatFloat16, 1.0 + 1.0 / 4096, 0x3C00}, // truncated, not rounded
        {kChannelFormatFloat, kChannelFormatFloat16, 1e6, 0x7C00},
        {kChannelFormatByte, kChannelFormatFloat, -128, -128 * double(1.0f / 127.0f)},
        {kChannelFormatByte, kChannelFormatFloat, 127, 1.0},
        {kChannelFormatColor, kChannelFormatFloat, 255, 1.0},
        {kChannelFormatColor, kChannelFormatFloat, 0, 0.0},
        {kChannelFormatColor, kChannelFormatFloat, 51, 0.2},
        {kChannelFormatFloat16, kChannelFormatFloat, 0x3C00, 1.0},
        {kChannelFormatFloat16, kChannelFormatFloat, 0x0001, std::ldexp(1.0, -24)},
        {kChannelFormatFloat16, kChannelFormatFloat, 0x03FF, std::ldexp(1023.0, -24)},
        {kChannelFormatFloat16, kChannelFormatFloat, 0x7BFF, 65504.0},
        {kChannelFormatFloat16, kChannelFormatFloat, 0x7C00, inf},
        {kChannelFormatFloat16, kChannelFormatFloat, 0xFC00, -inf},
        {kChannelFormatFloat16, kChannelFormatFloat, 0x8000, -0.0},
    };
    for (const Case& c : cases)
    {
        // Two vertices of one component, strides apart, so both pointers must advance.
        const uint8_t sourceStride = 8, destStride = 12;
        // The filler lies in the gaps of both buffers: a read beyond a source component brings in
        // wrong bits, and a write beyond a destination component replaces a byte that is checked
        // below.
        std::vector<uint8_t> source(2 * sourceStride, 0xEE), dest(2 * destStride, 0xEE);
        const std::vector<uint8_t> one = Stored(c.from, c.in);
        for (int v = 0; v < 2; ++v)
            std::memcpy(source.data() + v * sourceStride, one.data(), one.size());
        ConvertVertexChannel(c.from, c.to, 2, source.data(), sourceStride, 1, dest.data(), destStride, 1, 0.0f);
        for (int v = 0; v < 2; ++v)
        {
            // Vertex 1 is read from byte 8 of the source and written at byte 12 of the
            // destination, so mixing up the two strides spoils its result.
            const uint8_t* out = dest.data() + v * destStride;
            SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to) << " of " << c.in << ", vertex " << v);
            if (c.to == kChannelFormatFloat)
            {
                float f;
                std::memcpy(&f, out, 4);
                // Comparing bits tells -0.0 from 0.0, which == treats as equal, and demands the
                // exact float. That is why the -128 row multiplies by the single-precision 1/127
                // instead of dividing; -128 is a power of two, so the product adds no rounding of
                // its own.
                EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(float(c.out)));
            }
            else if (c.to == kChannelFormatFloat16)
            {
                uint16_t h;
                std::memcpy(&h, out, 2);
                EXPECT_EQ(h, uint16_t(c.out));
            }
            else if (c.to == kChannelFormatByte)
                EXPECT_EQ(int8_t(out[0]), int(c.out));
            else
                EXPECT_EQ(out[0], int(c.out));
            // The index is the component's size: 1 for Color and Byte, 2 for Float16, 4 for Float,
            // each still inside the 12-byte stride.
            EXPECT_EQ(out[GetChannelFormatSize(c.to)], 0xEE) << "nothing past the component";
        }
    }
    // Byte -128 is about -1.00787: no clamping on the way back.
    const int8_t lowest = -128;
    float f = 0;
    ConvertVertexChannel(kChannelFormatByte, kChannelFormatFloat, 1, reinterpret_cast<const uint8_t*>(&lowest), 1, 1,
                         reinterpret_cast<uint8_t*>(&f), 4, 1, 0.0f);
    EXPECT_NEAR(f, -1.00787, 1e-5);
}

// The fill value is given as a float whatever the destination format and is converted like any
// component, which is why 1.0 must arrive as 0x3C00 in a half.
TEST(ConvertVertexChannel, AdaptsComponentCountsWithTheFillValueFourth)
{
    // Float x 3 -> Float16 x 4, fill 1.0: the fourth half is 0x3C00.
    const float positions[2][3] = {{1, 2, -2}, {0.5f, 0, 1}};
    // Both sides are tightly packed: three floats make the source stride of 12, four halves the
    // destination stride of 8.
    uint16_t halves[2][4] = {};
    ConvertVertexChannel(kChannelFormatFloat, kChannelFormatFloat16, 2, reinterpret_cast<const uint8_t*>(positions), 12,
                         3, reinterpret_cast<uint8_t*>(halves), 8, 4, 1.0f);
    EXPECT_EQ(halves[0][0], 0x3C00);
    EXPECT_EQ(halves[0][2], 0xC000);
    EXPECT_EQ(halves[0][3], 0x3C00);
    // The second vertex holds other values than the first, so a result repeated from vertex 0
    // would show: 0.5 is 0x3800 as a half.
    EXPECT_EQ(halves[1][0], 0x3800);
    EXPECT_EQ(halves[1][3], 0x3C00);

    // Float x 4 -> Color x 2: only the first two components; the rest of the vertex untouched.
    const float colours[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    // The destination stride is 4 but only 2 components are written, so bytes 2 and 3 count as
    // other data of the same vertex and must survive.
    uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ConvertVertexChannel(kChannelFormatFloat, kChannelFormatColor, 1, reinterpret_cast<const uint8_t*>(colours), 16, 4,
                         bytes, 4, 2, 0.0f);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 128);
    EXPECT_EQ(bytes[2], 0xEE);
    EXPECT_EQ(bytes[3], 0xEE);

    // Color x 1 -> Float x 4: components past the source are 0, the fourth the fill.
    const uint8_t grey = 51;
    // Starting from 9 makes a written zero distinguishable from a component that was skipped.
    float wide[4] = {9, 9, 9, 9};
    ConvertVertexChannel(kChannelFormatColor, kChannelFormatFloat, 1, &grey, 1, 1, reinterpret_cast<uint8_t*>(wide), 16,
                         4, 0.5f);
    // 51 / 255 is 0.2. The fill value 0.5 may reach component 3 alone, so components 1 and 2 must
    // read zero.
    EXPECT_FLOAT_EQ(wide[0], 0.2f);
    EXPECT_EQ(wide[1], 0.0f);
    EXPECT_EQ(wide[2], 0.0f);
    EXPECT_EQ(wide[3], 0.5f);
}

TEST(ConvertVertexChannel, RefusesOtherPairsWithAnErrorAndWritesNothing)
{
    const uint32_t source[2] = {7, 9};
    // The pairs cover UInt32 on either side, a pair without Float, and Float to itself.
    for (const auto& [from, to] : {std::pair{kChannelFormatUInt32, kChannelFormatFloat},
                                   std::pair{kChannelFormatFloat, kChannelFormatUInt32},
                                   std::pair{kChannelFormatFloat16, kChannelFormatColor},
                                   std::pair{kChannelFormatFloat, kChannelFormatFloat}})
    {
        // A new capture for each pair keeps the expected count at 1 instead of a sum over the
        // loop.
        LogCapture log;
        uint8_t dest[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        ConvertVertexChannel(from, to, 2, reinterpret_cast<const uint8_t*>(source), 4, 1, dest, 4, 1, 1.0f);
        // This has to be an ASSERT: the checks below index Entries()[0], which needs an entry to
        // exist.
        ASSERT_EQ(log.Count(), 1u) << int(from) << " -> " << int(to);
        EXPECT_EQ(log.Entries()[0].text, "Unsupported conversion of vertex formats");
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        for (uint8_t b : dest)
            EXPECT_EQ(b, 0xEE);
    }
    // Refused even for an empty run; nothing is logged for a supported empty run.
    LogCapture log;
    // With no vertices there is nothing to read or write, so null pointers will do. The single
    // message counted below belongs to this call, which shows that the pair is judged even when
    // the loop would not run.
    ConvertVertexChannel(kChannelFormatUInt32, kChannelFormatFloat, 0, nullptr, 4, 1, nullptr, 4, 1, 0.0f);
    ConvertVertexChannel(kChannelFormatFloat16, kChannelFormatFloat, 0, nullptr, 4, 1, nullptr, 4, 1, 0.0f);
    EXPECT_EQ(log.Count(), 1u);
}

TEST(ConvertVertexChannel, CopyGoesOnPastARefusedChannel)
{
    // A UInt32 texture coordinate copied to a Float one is refused; the position beside it is
    // still copied and the refused channel keeps its bytes.
    ChannelFormats sourceFormats = kDefaultVertexChannelFormats;
    // Two UInt32 components are as wide as two Float ones, so in each destination vertex the
    // position fills bytes 0 to 11 and the texture coordinate bytes 12 to 19.
    sourceFormats[kShaderChannelTexCoord0] = {kChannelFormatUInt32, 2};
    const uint32_t mask = 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0;
    VertexData source, dest;
    source.Resize(2, mask, 0, kSingleStreamLayout, sourceFormats);
    dest.Resize(2, mask, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    // Two different patterns tell the outcomes apart: 0x3F in the destination was copied, 0xEE was
    // there before.
    std::memset(source.GetDataPtr(), 0x3F, source.GetDataSize());
    std::memset(dest.GetDataPtr(), 0xEE, dest.GetDataSize());
    {
        LogCapture log;
        CopyVertexDataChannels(2, mask, source, dest);
        // The refusal is reported once for the channel, not once for each of the two vertices.
        EXPECT_EQ(log.CountContaining("Unsupported conversion of vertex formats"), 1u);
    }
    for (uint32_t v = 0; v < 2; ++v)
    {
        const uint8_t* vertex = dest.GetDataPtr() + v * dest.GetStream(0).stride;
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(vertex[b], 0x3F) << "position copied";
        for (int b = 12; b < 20; ++b)
            EXPECT_EQ(vertex[b], 0xEE) << "refused channel untouched";
    }
    source.Deallocate();
    dest.Deallocate();
}

TEST(ConvertVertexChannel, PackedAndInterleavedRunsAgreeOnEveryValue)
{
    // Every half pattern, once as a packed run and once one per 4-byte vertex.
    std::vector<uint16_t> packed(65536), interleaved(2 * 65536, 0);
    // The odd 16-bit slots of the interleaved buffer stay 0, so a conversion that ignored the
    // 4-byte stride would pick up zeros between the patterns.
    for (uint32_t h = 0; h < 65536; ++h)
        packed[h] = interleaved[2 * h] = uint16_t(h);
    std::vector<float> fromPacked(65536), fromInterleaved(65536);
    ConvertVertexChannel(kChannelFormatFloat16, kChannelFormatFloat, 65536, reinterpret_cast<const uint8_t*>(packed.data()),
                         2, 1, reinterpret_cast<uint8_t*>(fromPacked.data()), 4, 1, 0.0f);
    ConvertVertexChannel(kChannelFormatFloat16, kChannelFormatFloat, 65536,
                         reinterpret_cast<const uint8_t*>(interleaved.data()), 4, 1,
                         reinterpret_cast<uint8_t*>(fromInterleaved.data()), 4, 1, 0.0f);
    // NaN patterns are among the 65536 and a NaN never equals itself, so the comparison is on
    // bits.
    for (uint32_t h = 0; h < 65536; ++h)
        ASSERT_EQ(std::bit_cast<uint32_t>(fromPacked[h]), std::bit_cast<uint32_t>(fromInterleaved[h])) << std::hex << h;
    // Float to half over a sweep of bit patterns: the packed run against one value per vertex.
    std::vector<uint32_t> floats;
    // The counter is 64 bits wide because a 32-bit one could never exceed 0xFFFFFFFF and the loop
    // would not end. The odd step of 4099 gives about a million samples over both signs and all
    // exponents, with changing low mantissa bits.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099)
        floats.push_back(uint32_t(bits));
    const uint32_t count = uint32_t(floats.size());
    std::vector<uint32_t> spread(2 * floats.size(), 0);
    for (size_t i = 0; i < floats.size(); ++i)
        spread[2 * i] = floats[i];
    std::vector<uint16_t> halvesPacked(count), halvesSpread(count);
    ConvertVertexChannel(kChannelFormatFloat, kChannelFormatFloat16, count,
                         reinterpret_cast<const uint8_t*>(floats.data()), 4, 1,
                         reinterpret_cast<uint8_t*>(halvesPacked.data()), 2, 1, 0.0f);
    // A source stride of 8 skips the zero stored after each float, while the destination stays
    // packed, so the two results can be compared index by index.
    ConvertVertexChannel(kChannelFormatFloat, kChannelFormatFloat16, count,
                         reinterpret_cast<const uint8_t*>(spread.data()), 8, 1,
                         reinterpret_cast<uint8_t*>(halvesSpread.data()), 2, 1, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(halvesPacked[i], halvesSpread[i]) << std::hex << floats[i];
    // Back to half, the round trip is exact for every value but NaN payloads.
    std::vector<uint16_t> back(65536);
    // Every finite half is exactly representable as a float, so narrowing it again loses nothing
    // even though the conversion truncates.
    ConvertVertexChannel(kChannelFormatFloat, kChannelFormatFloat16, 65536,
                         reinterpret_cast<const uint8_t*>(fromPacked.data()), 4, 1,
                         reinterpret_cast<uint8_t*>(back.data()), 2, 1, 0.0f);
    for (uint32_t h = 0; h < 65536; ++h)
    {
        // All exponent bits set with a non-zero mantissa means NaN, and those 2046 patterns are
        // left out. 0x7C00 and 0xFC00 have a zero mantissa, so both infinities are still checked,
        // as are the subnormals and -0.
        if ((h & 0x7C00) != 0x7C00 || (h & 0x03FF) == 0)
        {
            ASSERT_EQ(back[h], h) << std::hex << h;
        }
    }
}
