/*
 * Builds a chain of mip levels in the memory behind the base image and picks a working format for
 * resizing. Each level is made from the one before it: flat levels with one bilinear blit, levels
 * with depth by shrinking two neighbouring slices and averaging them. The buffer must already have
 * room for the whole chain, because the levels are packed one after another and no size is passed
 * in.
 */
#include "Runtime/Textures/Formats/MipMaps.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/Blitter.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Averages the second slice into the first, value by value.
void AverageSlices(uint8_t* target, const uint8_t* other, size_t bytes, int32_t format)
{
    // The half test comes before the float test, so a format that passed both would still be read
    // as 2-byte values.
    if (IsHalfTextureFormat(format))
    {
        for (size_t i = 0; i + 1 < bytes; i += 2)
        {
            uint16_t a, b;
            std::memcpy(&a, target + i, 2);
            std::memcpy(&b, other + i, 2);
            // The sum is made in double precision, and halving it there leaves a single rounding
            // on the way back to a half.
            const uint16_t mean = FloatToHalf(static_cast<float>(
                (static_cast<double>(HalfToFloat(a)) + static_cast<double>(HalfToFloat(b))) * 0.5));
            std::memcpy(target + i, &mean, 2);
        }
    }
    else if (IsFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 3 < bytes; i += 4)
        {
            float a, b;
            std::memcpy(&a, target + i, 4);
            std::memcpy(&b, other + i, 4);
            // Two values near the float limit would overflow if added as floats; in double the sum
            // fits and its half is a valid float again.
            const float mean = static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) * 0.5);
            std::memcpy(target + i, &mean, 4);
        }
    }
    else
    {
        // The bytes are added as int, so 255 + 254 = 509 does not wrap, and the shift rounds down
        // to 254.
        for (size_t i = 0; i < bytes; ++i)
            target[i] = static_cast<uint8_t>((target[i] + other[i]) >> 1);
    }
}
} // namespace

void CreateMipMaps(uint8_t* data, int32_t width, int32_t height, int32_t depth, int32_t format)
{
    // A zero size is reported, while missing data or a negative size ends the call quietly further
    // down.
    if (width == 0 || height == 0)
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        WarningString(message);
        return;
    }
    if (data == nullptr || width < 0 || height < 0)
        return;
    const int32_t pixelSize = GetImagePixelSize(format);
    const int32_t levels = CalculateMipMapCount3D(width, height, std::max(depth, 1));
    // A depth of 0 or less counts as one slice, so flat textures take the same path.
    int32_t w = width, h = height, d = std::max(depth, 1);
    uint8_t* level = data;
    uint8_t* temporary = nullptr;
    for (int32_t i = 1; i < levels; ++i)
    {
        // No side falls below 1: 8 x 2 goes to 4 x 1, then 2 x 1, then 1 x 1.
        const int32_t w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1), d2 = std::max(d / 2, 1);
        const size_t sliceBytes = static_cast<size_t>(w) * h * pixelSize;
        const size_t newSliceBytes = static_cast<size_t>(w2) * h2 * pixelSize;
        // The next level starts after all d slices of this one, so the step uses the old sizes and
        // must come before they are updated.
        uint8_t* next = level + sliceBytes * d;
        if (d < 2)
        {
            const ImageReference source(w, h, w * pixelSize, format, level);
            ImageReference destination(w2, h2, w2 * pixelSize, format, next);
            BlitImageInternal(source, destination, kImageBlitBilinear);
        }
        else
        {
            // Sized for the first 3D level, the largest.
            if (temporary == nullptr)
                temporary = static_cast<uint8_t*>(AllocateWithLabel(
                    (newSliceBytes + pixelSize), kMemTempAlloc, kDefaultMemoryAlignment, __FILE__, __LINE__));
            for (int32_t j = 0; j < d2; ++j)
            {
                // Slices 2j and 2j + 1 make slice j: with a depth of 4, slices 2 and 3 become
                // slice 1. The first is shrunk straight into its final place and the second into
                // the scratch buffer, because the averaging needs both at the new size.
                const ImageReference first(w, h, w * pixelSize, format, level + sliceBytes * (2 * j));
                const ImageReference second(w, h, w * pixelSize, format, level + sliceBytes * (2 * j + 1));
                ImageReference target(w2, h2, w2 * pixelSize, format, next + newSliceBytes * j);
                ImageReference scratch(w2, h2, w2 * pixelSize, format, temporary);
                BlitImageInternal(first, target, kImageBlitBilinear);
                BlitImageInternal(second, scratch, kImageBlitBilinear);
                AverageSlices(next + newSliceBytes * j, temporary, newSliceBytes, format);
            }
        }
        level = next;
        w = w2;
        h = h2;
        d = d2;
    }
    // Allocated only if some level had depth, and released under the same label it was allocated
    // with.
    if (temporary != nullptr)
        FreeWithLabel(temporary, kMemTempAlloc);
}

int32_t ChooseResizeFormat(int32_t sourceFormat, int32_t destinationFormat)
{
    // False only when the source has alpha and the destination lacks it; choosing the
    // destination's format would then lose the alpha.
    const bool considerDestination =
        !HasAlphaTextureFormat(sourceFormat) || HasAlphaTextureFormat(destinationFormat);
    // The order of the list is the preference: for source 5 and destination 4, with both
    // considered, the answer is 4 because it comes first.
    for (int32_t candidate : {1, 3, 8, 4, 14, 5, 23, 6, 20})
        if (candidate == sourceFormat || (considerDestination && candidate == destinationFormat))
            return candidate;
    // Reached only when no listed format matched. The packed 16-bit formats are widened to 8 bits
    // a channel, those with alpha before RGB565, so a 4444 and 565 pair gets a format with alpha.
    if (sourceFormat == kTexFormatARGB4444 || destinationFormat == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (sourceFormat == kTexFormatRGBA4444 || destinationFormat == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (sourceFormat == kTexFormatRGB565 || destinationFormat == kTexFormatRGB565)
        return kTexFormatRGB24;
    // Zero tells the caller that no working format was found.
    return 0;
}
