#pragma once
// Pixel reads and writes of CPU images for the texture classes' script calls: single pixels and
// rectangles as float or byte colours, the texture's wrap mode applied to coordinates outside
// the image (0 repeat, otherwise clamp), DXT and BC blocks decoded on the fly for reading, and
// rectangles checked with fixed messages. Row bytes are width x bytes per pixel. A refusal logs
// an error and returns false (white for single-pixel reads); nothing is written then. Arrays
// run row by row from row y: element j x blockWidth + i is pixel (x + i, y + j). Any thread.
#include "Runtime/Core/Math/Color.h"

#include <cstdint>

class ImageReference;

bool IsBlockDecodableFormat(int32_t format);

ColorRGBAf UnpackPixelToColor(const uint8_t* pixel, int32_t format);
void PackColorToPixel(uint8_t* pixel, const ColorRGBAf& color, int32_t format);

ColorRGBAf GetImagePixel(const uint8_t* data, int32_t width, int32_t height, int32_t format, int wrap,
                         int32_t x, int32_t y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int32_t width, int32_t height, int32_t format, int wrap,
                                 float u, float v);
void SetImagePixel(ImageReference& image, int32_t x, int32_t y, int wrap, const ColorRGBAf& color);

bool GetImagePixels(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
                    int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out);
bool GetImagePixels32(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x,
                      int32_t y, int32_t blockWidth, int32_t blockHeight, ColorRGBA32* out);
bool SetImagePixels(uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
                    int32_t blockWidth, int32_t blockHeight, int64_t arrayLength, const ColorRGBAf* colors);

// A decoded copy of the 4 x 4-aligned region around a rectangle of a block-compressed image.
// Empty (null buffer) when the format has no decoder.
struct DecodedImageRegion
{
    uint8_t* buffer = nullptr; // label "TempAlloc"
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t regionWidth = 0;
    int32_t regionHeight = 0;
    bool isFloat = false; // RGBAFloat pixels, else RGBA32

    DecodedImageRegion() = default;
    DecodedImageRegion(const DecodedImageRegion&) = delete;
    DecodedImageRegion& operator=(const DecodedImageRegion&) = delete;
    ~DecodedImageRegion();
};
// The caller has checked that the rectangle lies inside the image.
void DecompressImageRegion(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t x,
                           int32_t y, int32_t blockWidth, int32_t blockHeight, DecodedImageRegion& region);
