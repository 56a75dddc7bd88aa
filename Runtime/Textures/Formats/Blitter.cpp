/*
 * Copies one image into another, converting the pixel format and scaling by point or bilinear
 * sampling where needed. BlitImageInternal picks the path: plain row copies for equal formats
 * without scaling, the float path when either side is a float or half format, and the integer path
 * otherwise. Scaled integer blits sample in one working format and convert source rows before
 * sampling or output rows after it. Sample positions are 16.16 fixed point throughout. The
 * luminance table is the only shared state and has to be built before a pixel is encoded as
 * luminance.
 */
#include "Runtime/Textures/Formats/Blitter.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/Image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// Integer formats convert through one channel rule (widening replicates the top bits, narrowing
// keeps them, a missing alpha is opaque), so converting through ARGB32 gives exactly what a
// direct converter gives; the blitter converts every integer pair that way. Float and half
// formats convert channel by channel through four floats, a missing channel reading as 1.

namespace
{
// Alpha comes first, unlike in FloatPixel where it is last, so brace initialisers of the two types
// list their values in a different order.
struct ARGB
{
    uint8_t a, r, g, b;
};

struct FloatPixel
{
    float r, g, b, a;
};

// The shares that one byte value adds to luminance when it appears as red, green or blue.
struct LuminanceEntry
{
    uint8_t r, g, b;
};

LuminanceEntry s_LuminanceTable[256];
std::atomic<bool> s_LuminanceTableBuilt{false};

// Every thread writes the same values, so a race on the first call is harmless.
void BuildLuminanceTable()
{
    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // finished table.
    if (s_LuminanceTableBuilt.load(std::memory_order_acquire))
        return;
    // Each product is truncated on its own. White gives 76 + 149 + 29 = 254, so the sum of three
    // entries cannot overflow a byte.
    for (int v = 0; v < 256; ++v)
        s_LuminanceTable[v] = {static_cast<uint8_t>(static_cast<int>(v * 0.299f)),
                               static_cast<uint8_t>(static_cast<int>(v * 0.587f)),
                               static_cast<uint8_t>(static_cast<int>(v * 0.114f))};
    s_LuminanceTableBuilt.store(true, std::memory_order_release);
}

// ConvertRow treats whatever is not a float format as an integer one, so callers have to check a
// format against this list before they convert. A format missing from both lists must not reach
// it.
bool IsIntegerBlitFormat(int32_t format)
{
    switch (format)
    {
    case kTexFormatLuminance8Image:
    case 1:
    case 7:
    case 3:
    case 2:
    case 5:
    case 8:
    case kTexFormatABGR32Image:
    case 13:
    case 14:
    case 4:
        return true;
    default:
        return false;
    }
}

bool IsFloatBlitFormat(int32_t format)
{
    switch (format)
    {
    case 18:
    case 19:
    case 23:
    case 20:
    case 6:
    case 15:
    case 16:
    case 17:
        return true;
    default:
        return false;
    }
}

// Assembles the pixel byte by byte with the lowest byte first, so bytes 34 12 in hex read as
// 0x1234 on any host. Nothing past size is read, which matters for a 3-byte pixel at the end of a
// row, and no alignment is needed. A size above 4 would not fit the word.
uint32_t ReadWord(const uint8_t* p, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

// The inverse of ReadWord; bytes beyond size are left alone, so a 3-byte pixel does not touch its
// neighbour.
void WriteWord(uint8_t* p, int size, uint32_t value)
{
    for (int i = 0; i < size; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Repeating the top bits in the low ones stretches the full range: 5-bit 31 becomes 248 | 7 = 255
// and 16 becomes 128 | 4 = 132. Multiplying a 4-bit value by 17 does the same, as 15 * 17 = 255.
// The value must already be masked to its width.
uint8_t Widen(uint32_t value, uint32_t bits)
{
    switch (bits)
    {
    case 4:
        return static_cast<uint8_t>(value * 17);
    case 5:
        return static_cast<uint8_t>((value << 3) | (value >> 2));
    case 6:
        return static_cast<uint8_t>((value << 2) | (value >> 4));
    default:
        return static_cast<uint8_t>(value);
    }
}

// Keeps the top bits without rounding, so 206 in 5 bits is 206 >> 3 = 25. Widening 25 gives 206
// again, which is why a trip through ARGB does not change a packed value. The channel may have at
// most 8 bits, or the shift count would be negative.
uint32_t Narrow(uint8_t value, const PixelFormatChannel& channel)
{
    return (static_cast<uint32_t>(value) >> (8 - channel.bits)) << channel.shift;
}

uint8_t Extract(uint32_t pixel, const PixelFormatChannel& channel)
{
    return Widen((pixel & channel.mask) >> channel.shift, channel.bits);
}

ARGB DecodeInteger(int32_t format, const uint8_t* p)
{
    // This format is handled before the descriptor is looked up, and spreads its single byte over
    // the three colours.
    if (format == kTexFormatLuminance8Image)
        return {255, p[0], p[0], p[0]};
    const PixelFormatDesc& desc = *GetPixelFormatDesc(format);
    const uint32_t pixel = ReadWord(p, static_cast<int>(desc.bytesPerPixel));
    ARGB out;
    // A missing alpha reads as opaque but a missing colour reads as 0, so a pixel with alpha alone
    // decodes to black with that alpha.
    out.a = desc.alpha.mask != 0 ? Extract(pixel, desc.alpha) : 255;
    out.r = desc.red.mask != 0 ? Extract(pixel, desc.red) : 0;
    out.g = desc.green.mask != 0 ? Extract(pixel, desc.green) : 0;
    out.b = desc.blue.mask != 0 ? Extract(pixel, desc.blue) : 0;
    return out;
}

void EncodeInteger(int32_t format, const ARGB& c, uint8_t* p)
{
    if (format == kTexFormatLuminance8Image)
    {
        // Needs BuildLuminanceTable to have run. Grey 100 gives 29 + 58 + 11 = 98, because each
        // share was truncated in the table.
        p[0] =
            static_cast<uint8_t>(s_LuminanceTable[c.r].r + s_LuminanceTable[c.g].g + s_LuminanceTable[c.b].b);
        return;
    }
    const PixelFormatDesc& desc = *GetPixelFormatDesc(format);
    // Starting from zero leaves bits that belong to no channel at 0; channels the format lacks are
    // dropped.
    uint32_t pixel = 0;
    if (desc.alpha.mask != 0)
        pixel |= Narrow(c.a, desc.alpha);
    if (desc.red.mask != 0)
        pixel |= Narrow(c.r, desc.red);
    if (desc.green.mask != 0)
        pixel |= Narrow(c.g, desc.green);
    if (desc.blue.mask != 0)
        pixel |= Narrow(c.b, desc.blue);
    WriteWord(p, static_cast<int>(desc.bytesPerPixel), pixel);
}

// The lane counts components, not bytes: lane 2 starts at byte 4 of a half pixel and at byte 8 of
// a float pixel. Going through memcpy avoids any need for alignment.
float ReadLane(const uint8_t* p, bool half, uint32_t lane)
{
    if (half)
    {
        uint16_t value;
        std::memcpy(&value, p + lane * 2, 2);
        return HalfToFloat(value);
    }
    float value;
    std::memcpy(&value, p + lane * 4, 4);
    return value;
}

void WriteLane(uint8_t* p, bool half, uint32_t lane, float value)
{
    if (half)
    {
        // Rounds, whereas the bilinear sampler stores its halves through FloatToHalf.
        const uint16_t bits = FloatToHalfRounded(value);
        std::memcpy(p + lane * 2, &bits, 2);
    }
    else
        std::memcpy(p + lane * 4, &value, 4);
}

FloatPixel DecodeFloat(int32_t format, const uint8_t* p)
{
    const PixelFormatDesc& desc = *GetPixelFormatDesc(format);
    const bool half = desc.isHalf != 0;
    // In the float and half descriptors the shift field is used as a lane index, not as a bit
    // count. Zero bits marks a channel the format does not have.
    const auto read = [&](const PixelFormatChannel& c)
    { return c.bits != 0 ? ReadLane(p, half, c.shift) : 1.0f; };
    return {read(desc.red), read(desc.green), read(desc.blue), read(desc.alpha)};
}

void EncodeFloat(int32_t format, const FloatPixel& c, uint8_t* p)
{
    const PixelFormatDesc& desc = *GetPixelFormatDesc(format);
    const bool half = desc.isHalf != 0;
    const auto write = [&](const PixelFormatChannel& channel, float value)
    {
        // Channels without bits are skipped because their lane index refers to nothing in the
        // pixel.
        if (channel.bits != 0)
            WriteLane(p, half, channel.shift, value);
    };
    write(desc.red, c.r);
    write(desc.green, c.g);
    write(desc.blue, c.b);
    write(desc.alpha, c.a);
}

constexpr float kByteToFloat = 0.003921569f;

uint8_t FloatToByte(float value)
{
    // Clamping first keeps the result within a byte, and adding 0.5 before the cast rounds to
    // nearest: 0.5 gives 128, 1.0 gives 255, and -3.0 gives 0.
    return static_cast<uint8_t>(static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f));
}

// One row of count pixels from one format into another of either family.
void ConvertRow(const uint8_t* source, int32_t sourceFormat, uint8_t* destination, int32_t destinationFormat,
                int32_t count)
{
    const int sourceSize = GetImagePixelSize(sourceFormat);
    const int destinationSize = GetImagePixelSize(destinationFormat);
    const bool sourceFloat = IsFloatBlitFormat(sourceFormat);
    const bool destinationFloat = IsFloatBlitFormat(destinationFormat);
    for (int32_t x = 0; x < count; ++x, source += sourceSize, destination += destinationSize)
    {
        // The family pair is the same for the whole row; both formats must belong to one of the
        // two lists.
        if (sourceFloat && destinationFloat)
            EncodeFloat(destinationFormat, DecodeFloat(sourceFormat, source), destination);
        else if (!sourceFloat && !destinationFloat)
            EncodeInteger(destinationFormat, DecodeInteger(sourceFormat, source), destination);
        else if (destinationFloat)
        {
            // An integer source without some colour gives 0.0 in that channel and one without
            // alpha gives 1.0, following DecodeInteger.
            const ARGB c = DecodeInteger(sourceFormat, source);
            EncodeFloat(destinationFormat,
                        {c.r * kByteToFloat, c.g * kByteToFloat, c.b * kByteToFloat, c.a * kByteToFloat},
                        destination);
        }
        else
        {
            const PixelFormatDesc& desc = *GetPixelFormatDesc(sourceFormat);
            const FloatPixel f = DecodeFloat(sourceFormat, source);
            // A colour the float source lacks becomes 255 here, while one missing from an integer
            // source becomes 0. A source holding only red at 0.5 therefore arrives as 128, 255,
            // 255 with opaque alpha.
            const ARGB c{desc.alpha.bits != 0 ? FloatToByte(f.a) : uint8_t(255),
                         desc.red.bits != 0 ? FloatToByte(f.r) : uint8_t(255),
                         desc.green.bits != 0 ? FloatToByte(f.g) : uint8_t(255),
                         desc.blue.bits != 0 ? FloatToByte(f.b) : uint8_t(255)};
            EncodeInteger(destinationFormat, c, destination);
        }
    }
}

// The overlapping lower-left rectangle, converted row by row.
void ConvertOverlap(const ImageReference& source, ImageReference& destination)
{
    // Taking the smaller extent on each axis keeps both images within bounds. From 8 x 8 into 4 x
    // 16, four columns of eight rows are written and the rest of the destination keeps its
    // contents.
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    const int32_t columns = std::min(source.GetWidth(), destination.GetWidth());
    for (int32_t y = 0; y < rows; ++y)
        ConvertRow(source.GetRowPtr(y), source.GetFormat(), destination.GetRowPtr(y), destination.GetFormat(),
                   columns);
}

// Positions along one source axis in 16.16 fixed point: the high 16 bits are the texel index and
// the low 16 the fraction towards the next texel. Start belongs to the first output pixel and step
// separates two neighbours.
struct Steps
{
    uint32_t start;
    uint32_t step;
};

// Both extents must be above zero, since d is a divisor; BlitImageInternal returns early for empty
// images. The 64-bit shifts keep large extents from overflowing before the division.
Steps ComputeSteps(int32_t s, int32_t d, int mode)
{
    if (mode == kImageBlitBilinear)
    {
        if (d < s)
        {
            const uint32_t step =
                static_cast<uint32_t>((static_cast<uint64_t>(s) << 16) / static_cast<uint64_t>(d));
            // Shrinking samples around the centre of each output pixel, less half a texel because
            // texel values sit at their centres. For 8 to 4 the step is 2.0 and the start 1.0 -
            // 0.5 = 0.5, so the first output mixes texels 0 and 1 equally. The step is above 1.0
            // here, so the start cannot go negative.
            return {step / 2 - 32768, step};
        }
        // Enlarging pins the first output to the first texel and the last output to the last
        // texel, so 4 to 8 steps by 3/7 of a texel. Equal extents above one give a step of exactly
        // 1.0, which leaves that axis unfiltered when only the other is scaled. The max avoids a
        // division by zero for a single output pixel.
        return {0, static_cast<uint32_t>((static_cast<uint64_t>(s - 1) << 16) /
                                         static_cast<uint64_t>(std::max(d - 1, 1)))};
    }
    const uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(s) << 16) / static_cast<uint64_t>(d));
    // Point sampling takes the texel under the centre of the output pixel: 8 to 4 reads texels 1,
    // 3, 5 and 7, and 4 to 8 reads 0, 0, 1, 1 and so on.
    return {step / 2, step};
}

// Channels of an integer format as the bilinear sampler weighs them.
struct BilinearLayout
{
    int channelCount;
    uint32_t shifts[4];
    uint32_t masks[4];
    uint32_t bits; // b: the weights sum to 1 << bits
};

BilinearLayout GetBilinearLayout(int32_t format)
{
    BilinearLayout layout{};
    const int size = GetImagePixelSize(format);
    // These three formats pack channels into fewer than 8 bits, so the channels have to be
    // separated by mask before weighing. The other formats are treated as plain bytes below.
    if (format == kTexFormatRGB565 || format == kTexFormatARGB4444 || format == kTexFormatRGBA4444)
    {
        const PixelFormatDesc& desc = *GetPixelFormatDesc(format);
        // One weight precision serves the whole pixel, so the 6-bit green of RGB565 is also mixed
        // with 5-bit weights.
        layout.bits = format == kTexFormatRGB565 ? 5 : 4;
        for (const PixelFormatChannel* c : {&desc.alpha, &desc.red, &desc.green, &desc.blue})
            if (c->mask != 0)
            {
                layout.shifts[layout.channelCount] = c->shift;
                layout.masks[layout.channelCount] = c->mask >> c->shift;
                ++layout.channelCount;
            }
        return layout;
    }
    layout.bits = 8;
    // The weights are the same for all channels, so it does not matter which byte holds which
    // colour. The arrays have four entries, which limits a pixel to 4 bytes.
    for (int i = 0; i < size; ++i)
    {
        layout.shifts[i] = 8 * i;
        layout.masks[i] = 0xFF;
    }
    layout.channelCount = size;
    return layout;
}

// Mixes four neighbours in whole numbers: first along the two rows, then between them, truncating
// after each step. With b = 8 and a position of 0x18000, hx is 1 and fx is 128, so texel values
// 100 and 200 give (100 * 128 + 200 * 128) >> 8 = 150. The fraction is the low 16 bits of the
// vertical position.
void BilinearSampleRow(const BilinearLayout& layout, int size, const uint8_t* row0, const uint8_t* row1,
                       int32_t sourceWidth, uint8_t* out, int32_t count, uint32_t start, uint32_t step,
                       uint32_t fraction)
{
    const uint32_t b = layout.bits;
    const uint32_t w = 1u << b;
    const uint32_t fy = fraction >> (16 - b);
    uint32_t p = start;
    for (int32_t x = 0; x < count; ++x, p += step, out += size)
    {
        // Both columns are held at the last texel, so samples at the right edge repeat it instead
        // of reading past the row.
        const int32_t hx = std::min(static_cast<int32_t>(p >> 16), sourceWidth - 1);
        const int32_t hx1 = std::min(hx + 1, sourceWidth - 1);
        const uint32_t fx = (p >> (16 - b)) & (w - 1);
        const uint32_t a0 = ReadWord(row0 + hx * size, size), a1 = ReadWord(row0 + hx1 * size, size);
        const uint32_t b0 = ReadWord(row1 + hx * size, size), b1 = ReadWord(row1 + hx1 * size, size);
        uint32_t pixel = 0;
        for (int c = 0; c < layout.channelCount; ++c)
        {
            const uint32_t shift = layout.shifts[c], mask = layout.masks[c];
            const uint32_t top = (((a0 >> shift) & mask) * (w - fx) + ((a1 >> shift) & mask) * fx) >> b;
            const uint32_t bottom = (((b0 >> shift) & mask) * (w - fx) + ((b1 >> shift) & mask) * fx) >> b;
            // The two weights add up to w, so a mix of masked values cannot exceed the mask and
            // spill into the next channel.
            pixel |= (((top * (w - fy) + bottom * fy) >> b) & mask) << shift;
        }
        WriteWord(out, size, pixel);
    }
}

// Copies whole pixels without looking inside them, so it only needs the right pixel size for the
// working format. The index is held at the last column.
void PointSampleRow(int size, const uint8_t* row0, int32_t sourceWidth, uint8_t* out, int32_t count,
                    uint32_t start, uint32_t step)
{
    uint32_t p = start;
    for (int32_t x = 0; x < count; ++x, p += step, out += size)
        std::memcpy(out, row0 + std::min(static_cast<int32_t>(p >> 16), sourceWidth - 1) * size, size);
}

int32_t ChooseWorkingFormat(int32_t sourceFormat, int32_t destinationFormat, int32_t sourceWidth,
                            int32_t destinationWidth, int mode)
{
    // Nothing is mixed here, so the choice only affects how many pixels are converted. Going from
    // 16 to 64 columns converts the 16 source pixels first; going from 64 to 16 samples in the
    // source format and converts the 16 results.
    if (mode == kImageBlitPointSample || sourceFormat == destinationFormat)
        return sourceFormat != destinationFormat && destinationWidth >= sourceWidth ? destinationFormat
                                                                                    : sourceFormat;
    // The first entry that matches either side wins, so at most one side needs converting. Between
    // formats 3 and 4 the match is 4 whichever is the source. If neither is in the list, both
    // sides are converted through ARGB32.
    for (int32_t candidate : {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, 1001})
        if (candidate == sourceFormat || candidate == destinationFormat)
            return candidate;
    return kTexFormatARGB32;
}

void BlitIntegerScaled(const ImageReference& source, ImageReference& destination, int mode)
{
    const int32_t sourceFormat = source.GetFormat();
    const int32_t destinationFormat = destination.GetFormat();
    const int32_t m =
        ChooseWorkingFormat(sourceFormat, destinationFormat, source.GetWidth(), destination.GetWidth(), mode);
    const bool convertSource = m != sourceFormat;
    const bool convertDestination = m != destinationFormat;
    const int size = GetImagePixelSize(m);
    const Steps xs = ComputeSteps(source.GetWidth(), destination.GetWidth(), mode);
    const Steps ys = ComputeSteps(source.GetHeight(), destination.GetHeight(), mode);
    const BilinearLayout layout = GetBilinearLayout(m);

    // One size fits both uses: the wider of the rows that need converting, plus one spare pixel. A
    // side that needs no conversion counts as 0 and gets an empty buffer.
    const size_t rowBytes = static_cast<size_t>(std::max(convertSource ? source.GetWidth() : 0,
                                                         convertDestination ? destination.GetWidth() : 0) +
                                                1) *
                            size;
    std::vector<uint8_t> slotA(convertSource ? rowBytes : 0), slotB(convertSource ? rowBytes : 0),
        destinationRow(convertDestination ? rowBytes : 0);
    // No source row has index -1, so the first request for each slot converts.
    int32_t slotARow = -1, slotBRow = -1;
    // Converts a source row into the slot unless the slot already holds it. This matters when
    // enlarging, where several output rows read the same source rows.
    const auto convertedRow = [&](int32_t row, std::vector<uint8_t>& slot, int32_t& slotRow)
    {
        if (slotRow != row)
        {
            ConvertRow(source.GetRowPtr(row), sourceFormat, slot.data(), m, source.GetWidth());
            slotRow = row;
        }
        return slot.data();
    };

    uint32_t p = ys.start;
    for (int32_t y = 0; y < destination.GetHeight(); ++y, p += ys.step)
    {
        const int32_t sy = std::min(static_cast<int32_t>(p >> 16), source.GetHeight() - 1);
        // The last source row is paired with itself, which repeats the bottom edge.
        const int32_t sy1 = sy + 1 < source.GetHeight() ? sy + 1 : sy;
        const uint8_t* row0 = source.GetRowPtr(sy);
        const uint8_t* row1 = source.GetRowPtr(sy1);
        if (convertSource)
        {
            // Moving down one row turns the former second row into the first. After rows 0 and 1,
            // the pair 1 and 2 finds row 1 in slot B; swapping the buffers together with their row
            // numbers leaves only row 2 to convert.
            if (slotARow != sy && slotBRow == sy)
            {
                std::swap(slotA, slotB);
                std::swap(slotARow, slotBRow);
            }
            row0 = convertedRow(sy, slotA, slotARow);
            // Point sampling never uses the second row, so converting it would be wasted work.
            row1 = mode == kImageBlitBilinear ? convertedRow(sy1, slotB, slotBRow) : row0;
        }
        // Without conversion the sampler writes straight into the destination; otherwise it fills
        // a scratch row that is converted below.
        uint8_t* out = convertDestination ? destinationRow.data() : destination.GetRowPtr(y);
        if (mode == kImageBlitBilinear)
            BilinearSampleRow(layout, size, row0, row1, source.GetWidth(), out, destination.GetWidth(),
                              xs.start, xs.step, p & 0xFFFF);
        else
            PointSampleRow(size, row0, source.GetWidth(), out, destination.GetWidth(), xs.start, xs.step);
        if (convertDestination)
            ConvertRow(out, m, destination.GetRowPtr(y), destinationFormat, destination.GetWidth());
    }
}

// Source and destination in one float or half format.
void BlitFloatBilinear(const ImageReference& source, ImageReference& destination)
{
    // Sampling uses a single pixel size and decoder for both images, so differing formats are
    // reported and nothing is written. Scaling from one float format to a different one through
    // BlitFloatPath ends here.
    if (source.GetFormat() != destination.GetFormat())
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    const int32_t format = source.GetFormat();
    const int size = GetImagePixelSize(format);
    const Steps xs = ComputeSteps(source.GetWidth(), destination.GetWidth(), kImageBlitBilinear);
    const Steps ys = ComputeSteps(source.GetHeight(), destination.GetHeight(), kImageBlitBilinear);
    const int32_t sourceWidth = source.GetWidth();
    uint32_t p = ys.start;
    for (int32_t y = 0; y < destination.GetHeight(); ++y, p += ys.step)
    {
        const int32_t sy = std::min(static_cast<int32_t>(p >> 16), source.GetHeight() - 1);
        const int32_t sy1 = std::min(sy + 1, source.GetHeight() - 1);
        const uint8_t* row0 = source.GetRowPtr(sy);
        const uint8_t* row1 = source.GetRowPtr(sy1);
        // All 16 bits of the fraction go into the weight, unlike the integer sampler, which keeps
        // only its top bits.
        const float fy = static_cast<float>(p & 0xFFFF) / 65536.0f;
        uint8_t* out = destination.GetRowPtr(y);
        uint32_t px = xs.start;
        for (int32_t x = 0; x < destination.GetWidth(); ++x, px += xs.step, out += size)
        {
            const int32_t hx = std::min(static_cast<int32_t>(px >> 16), sourceWidth - 1);
            const int32_t hx1 = std::min(hx + 1, sourceWidth - 1);
            const float fx = static_cast<float>(px & 0xFFFF) / 65536.0f;
            // A channel the format lacks decodes as 1 in all four texels; its mixed value is
            // simply not stored.
            const FloatPixel a0 = DecodeFloat(format, row0 + hx * size),
                             a1 = DecodeFloat(format, row0 + hx1 * size);
            const FloatPixel b0 = DecodeFloat(format, row1 + hx * size),
                             b1 = DecodeFloat(format, row1 + hx1 * size);
            // Blends along the upper and lower row by fx, then between the two results by fy; c00
            // and c01 come from the upper row.
            const auto mix = [&](float c00, float c01, float c10, float c11)
            {
                const float top = c00 * (1.0f - fx) + c01 * fx;
                const float bottom = c10 * (1.0f - fx) + c11 * fx;
                return top * (1.0f - fy) + bottom * fy;
            };
            const FloatPixel result{mix(a0.r, a1.r, b0.r, b1.r), mix(a0.g, a1.g, b0.g, b1.g),
                                    mix(a0.b, a1.b, b0.b, b1.b), mix(a0.a, a1.a, b0.a, b1.a)};
            // Half destinations of the sampler truncate.
            const PixelFormatDesc& desc = *GetPixelFormatDesc(format);
            // EncodeFloat would round through WriteLane, so half formats are stored separately
            // here and can differ in the last bit from an unscaled conversion.
            if (desc.isHalf != 0)
            {
                const auto put = [&](const PixelFormatChannel& c, float v)
                {
                    if (c.bits != 0)
                    {
                        const uint16_t bits = FloatToHalf(v);
                        std::memcpy(out + c.shift * 2, &bits, 2);
                    }
                };
                put(desc.red, result.r);
                put(desc.green, result.g);
                put(desc.blue, result.b);
                put(desc.alpha, result.a);
            }
            else
                EncodeFloat(format, result, out);
        }
    }
}

void BlitFloatPath(const ImageReference& source, ImageReference& destination, bool filtered)
{
    const bool sourceFloat = IsFloatBlitFormat(source.GetFormat());
    const bool destinationFloat = IsFloatBlitFormat(destination.GetFormat());
    // The caller guarantees that one side is a float format. The other must be in one of the two
    // lists, or the destination is left untouched.
    if ((!sourceFloat && !IsIntegerBlitFormat(source.GetFormat())) ||
        (!destinationFloat && !IsIntegerBlitFormat(destination.GetFormat())))
        return;
    if (sourceFloat && destinationFloat)
    {
        if (filtered)
            BlitFloatBilinear(source, destination);
        else
            ConvertOverlap(source, destination);
    }
    else if (sourceFloat)
    {
        if (!filtered)
            return ConvertOverlap(source, destination);
        // The sampler needs one format on both sides, so the image is scaled in the source's float
        // format first and reduced to bytes once at the end, which keeps rounding out of the
        // filter.
        Image scaled(destination.GetWidth(), destination.GetHeight(), source.GetFormat());
        // Without pixel memory for the temporary image the blit ends with the destination
        // unchanged.
        if (scaled.GetImageData() == nullptr)
            return;
        BlitFloatBilinear(source, scaled);
        ConvertOverlap(scaled, destination);
    }
    else
    {
        if (!filtered)
            return ConvertOverlap(source, destination);
        // Here the order is reversed: the integer source is first converted at its own size into
        // the destination's float format, so the filter still works on floats and writes straight
        // into the destination.
        Image converted(source.GetWidth(), source.GetHeight(), destination.GetFormat());
        if (converted.GetImageData() == nullptr)
            return;
        ConvertOverlap(source, converted);
        BlitFloatBilinear(converted, destination);
    }
}
} // namespace

void BlitImageInternal(const ImageReference& source, ImageReference& destination, int mode)
{
    // Runs before any path is chosen because both the integer and the float path can end in a
    // luminance destination. Once the table exists this costs a single atomic load.
    BuildLuminanceTable();
    // Also protects the divisions in ComputeSteps and the clamps to the last row and column, which
    // need at least one texel.
    if (destination.GetWidth() == 0 || destination.GetHeight() == 0 ||
        destination.GetImageData() == nullptr || source.GetWidth() == 0 || source.GetHeight() == 0 ||
        source.GetImageData() == nullptr)
        return;
    const bool scaled =
        source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight();
    // With equal sizes the mode has no effect. With different sizes, a mode other than point or
    // bilinear copies the common rectangle without scaling.
    const bool filtered = scaled && (mode == kImageBlitPointSample || mode == kImageBlitBilinear);
    const int32_t sourceFormat = source.GetFormat();
    const int32_t destinationFormat = destination.GetFormat();
    // Comes before the family checks, so a format without a converter can still be copied onto
    // itself as raw bytes.
    if (sourceFormat == destinationFormat && !filtered)
    {
        // The overlapping lower-left rectangle, row by row.
        const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
        const size_t rowSize =
            static_cast<size_t>(std::min(source.GetWidth(), destination.GetWidth())) * source.GetPixelSize();
        for (int32_t y = 0; y < rows; ++y)
            std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), rowSize);
        return;
    }
    if (IsFloatBlitFormat(sourceFormat) || IsFloatBlitFormat(destinationFormat))
        return BlitFloatPath(source, destination, filtered);
    // Format 21 and anything outside both families have no converter: nothing is written.
    if (!IsIntegerBlitFormat(sourceFormat) || !IsIntegerBlitFormat(destinationFormat))
        return;
    if (!filtered)
        return ConvertOverlap(source, destination);
    // Both formats are known to be integer ones here, both images have pixels, and the mode is
    // either point or bilinear.
    BlitIntegerScaled(source, destination, mode);
}
