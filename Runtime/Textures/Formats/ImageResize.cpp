/*
 * Resamples an image by converting it, when needed, to a working format, filtering it there and
 * converting the result to the destination's format. ResizeImageHighQuality picks the path and the
 * temporaries, and ResizeImageStb picks a filter per axis and hands the work to stb_image_resize
 * or to ResizeImageSeparable. The separable path first computes normalized weights for each axis,
 * then filters rows into a float buffer and columns from there into the destination. The filter
 * observer is the one piece of state shared between calls.
 */
#include "Runtime/Textures/Formats/ImageResize.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/Formats/Blitter.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/MipMaps.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
void* ResizeAllocate(size_t size)
{
    return AllocateWithLabel(size, kMemTempAlloc, 16, __FILE__, __LINE__);
}
// The label has to match the one ResizeAllocate used.
void ResizeFree(void* pointer)
{
    FreeWithLabel(pointer, kMemTempAlloc);
}
} // namespace

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
// Both macros must be defined before stb_image_resize.h is included, since its implementation
// picks them up there. The cast to void uses the context argument without needing it.
#define STBIR_MALLOC(size, context) ((void)(context), ResizeAllocate(size))
#define STBIR_FREE(pointer, context) ((void)(context), ResizeFree(pointer))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace
{
// Null unless a test installs one; ResizeImageStb checks it on every resample.
ResizeFilterObserver s_FilterObserver = nullptr;

struct ResizeSettings
{
    int channels;
    int alphaChannel; // STBIR_ALPHA_CHANNEL_NONE for none
    bool isFloat;
};

// Describes the pixel layout of a working format. An unlisted number falls into the default and
// would be read as four floats, 16 bytes per pixel, so callers must pass working formats only.
// Alpha comes first in 5 and 6 and last in 4, 14 and 20.
ResizeSettings SettingsOf(int32_t format)
{
    switch (format)
    {
    case 1:
        return {1, 0, false};
    case 3:
    case 8:
        return {3, STBIR_ALPHA_CHANNEL_NONE, false};
    case 23:
        return {3, STBIR_ALPHA_CHANNEL_NONE, true};
    case 4:
    case 14:
        return {4, 3, false};
    case 20:
        return {4, 3, true};
    case 5:
        return {4, 0, false};
    default: // 6
        return {4, 0, true};
    }
}

// The Mitchell-Netravali cubic with B = C = 1/3. It is 8/9 at 0 and both pieces meet at 1/18 at x
// = 1. Between 1 and 2 it dips below zero, to about -0.036, so results can overshoot the input
// range.
float Mitchell(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (21.0f * x * x * x - 36.0f * x * x + 16.0f) / 18.0f;
    if (x < 2.0f)
        return (-7.0f * x * x * x + 36.0f * x * x - 60.0f * x + 32.0f) / 18.0f;
    return 0.0f;
}

// Never negative, so it can't overshoot, but it smooths even at unchanged size: the weights at
// distances 0 and 1 are 4/6 and 1/6.
float CubicBSpline(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (3.0f * x * x * x - 6.0f * x * x + 4.0f) / 6.0f;
    if (x < 2.0f)
        return (-x * x * x + 6.0f * x * x - 12.0f * x + 8.0f) / 6.0f;
    return 0.0f;
}

// One axis of the separable resampler: the normalized weights of every output sample.
struct AxisWeights
{
    // The first source index may be negative and the window may run past the last pixel; the
    // reader clamps each index.
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    // Row i of the table starts at i * stride.
    std::vector<float> weights;
    int32_t stride = 0;
};

// Worked example for 8 to 4: scale is 0.5, stretch 2, support 4 and stride 10. Output 0 has its
// center at 0.5 / 0.5 = 1, so its window starts at floor(1 - 4) = -3 and runs to source index 6.
AxisWeights ComputeAxisWeights(int32_t sourceSize, int32_t destinationSize, int filter)
{
    AxisWeights axis;
    const float scale = static_cast<float>(destinationSize) / static_cast<float>(sourceSize);
    // Shrinking stretches the kernel over the source pixels one output pixel covers.
    const float stretch = scale < 1.0f ? 1.0f / scale : 1.0f;
    const float support = 2.0f * stretch;
    // The window starts at a rounded-down index, so the two spare entries keep its far end inside
    // the row; entries beyond the support simply get weight 0.
    axis.stride = static_cast<int32_t>(std::ceil(support * 2.0f)) + 2;
    axis.first.resize(destinationSize);
    axis.count.resize(destinationSize);
    axis.weights.assign(static_cast<size_t>(destinationSize) * axis.stride, 0.0f);
    for (int32_t i = 0; i < destinationSize; ++i)
    {
        const float center = (static_cast<float>(i) + 0.5f) / scale;
        const int32_t first = static_cast<int32_t>(std::floor(center - support));
        float total = 0.0f;
        int32_t n = 0;
        for (int32_t j = first; j < first + axis.stride && n < axis.stride; ++j, ++n)
        {
            // Pixel centers lie at j + 0.5. Dividing by stretch maps the widened window back onto
            // the kernel's own range of -2 to 2.
            const float w = EvaluateResizeKernel(filter, (static_cast<float>(j) + 0.5f - center) / stretch);
            axis.weights[static_cast<size_t>(i) * axis.stride + n] = w;
            total += w;
        }
        // Sampled weights rarely add up to exactly 1; dividing by their sum keeps a flat image
        // flat. The test avoids dividing by zero.
        if (total != 0.0f)
            for (int32_t k = 0; k < n; ++k)
                axis.weights[static_cast<size_t>(i) * axis.stride + k] /= total;
        axis.first[i] = first;
        axis.count[i] = n;
    }
    return axis;
}

float ReadChannel(const uint8_t* row, int32_t x, int channel, int channels, bool isFloat)
{
    if (isFloat)
    {
        float value;
        // Copied bytewise, so the row needs no float alignment.
        std::memcpy(&value, row + (static_cast<size_t>(x) * channels + channel) * 4, 4);
        return value;
    }
    return row[static_cast<size_t>(x) * channels + channel] / 255.0f;
}

// Integer output is clamped first, because negative kernel lobes can push a sum outside 0 to 1 and
// the cast would then be out of range. Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 =
// 128. Floats are stored unclamped, which keeps HDR values above 1.
void WriteChannel(uint8_t* row, int32_t x, int channel, int channels, bool isFloat, float value)
{
    if (isFloat)
        std::memcpy(row + (static_cast<size_t>(x) * channels + channel) * 4, &value, 4);
    else
        row[static_cast<size_t>(x) * channels + channel] =
            static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

void SetResizeFilterObserverForTests(ResizeFilterObserver observer)
{
    s_FilterObserver = observer;
}

float EvaluateResizeKernel(int filter, float x)
{
    switch (filter)
    {
    case kImageResizeFilterCubicBSpline:
        return CubicBSpline(x);
    // Mitchell raised by 2/27 adds 4 * 2/27 = 8/27 to its integral of 1, and the factor 27/35
    // brings 35/27 back to 1. The lift exceeds the deepest dip, so the kernel is positive
    // throughout its support. It doesn't fade to zero at the edge but drops from about 2/35, hence
    // the explicit range check.
    case kImageResizeFilter6:
        return std::fabs(x) < 2.0f ? (Mitchell(x) + 2.0f / 27.0f) * 27.0f / 35.0f : 0.0f;
    default:
        return Mitchell(x);
    }
}

int ChooseResizeFilter(int32_t sourceSize, int32_t destinationSize, int32_t workingFormat)
{
    if (destinationSize >= sourceSize)
        return kImageResizeFilterCubicBSpline;
    return IsHDRTextureFormat(workingFormat) ? kImageResizeFilter6 : kImageResizeFilterMitchell;
}

// Both images must share one format, since the layout is taken from the source alone. Channels are
// filtered independently on their stored values, with no alpha weighting and no colour space
// conversion.
void ResizeImageSeparable(const ImageReference& source, ImageReference& destination, int horizontalFilter,
                          int verticalFilter)
{
    const ResizeSettings settings = SettingsOf(source.GetFormat());
    const int channels = settings.channels;
    const int32_t sw = source.GetWidth(), sh = source.GetHeight();
    const int32_t dw = destination.GetWidth(), dh = destination.GetHeight();
    const AxisWeights horizontal = ComputeAxisWeights(sw, dw, horizontalFilter);
    const AxisWeights vertical = ComputeAxisWeights(sh, dh, verticalFilter);
    // Horizontal pass into a float buffer of dw x sh, then vertical into the destination.
    std::vector<float> middle(static_cast<size_t>(dw) * sh * channels);
    for (int32_t y = 0; y < sh; ++y)
    {
        const uint8_t* row = source.GetRowPtr(y);
        for (int32_t x = 0; x < dw; ++x)
            for (int c = 0; c < channels; ++c)
            {
                float sum = 0.0f;
                for (int32_t k = 0; k < horizontal.count[x]; ++k)
                {
                    // Indices outside the row repeat the edge pixel, matching STBIR_EDGE_CLAMP in
                    // the packaged resampler.
                    const int32_t sx = std::clamp(horizontal.first[x] + k, 0, sw - 1);
                    sum += horizontal.weights[static_cast<size_t>(x) * horizontal.stride + k] *
                           ReadChannel(row, sx, c, channels, settings.isFloat);
                }
                middle[(static_cast<size_t>(y) * dw + x) * channels + c] = sum;
            }
    }
    for (int32_t y = 0; y < dh; ++y)
    {
        uint8_t* row = destination.GetRowPtr(y);
        for (int32_t x = 0; x < dw; ++x)
            for (int c = 0; c < channels; ++c)
            {
                // The middle buffer already has the destination's width, so only the row index
                // needs clamping here. Its values stay unrounded floats until WriteChannel.
                float sum = 0.0f;
                for (int32_t k = 0; k < vertical.count[y]; ++k)
                {
                    const int32_t sy = std::clamp(vertical.first[y] + k, 0, sh - 1);
                    sum += vertical.weights[static_cast<size_t>(y) * vertical.stride + k] *
                           middle[(static_cast<size_t>(sy) * dw + x) * channels + c];
                }
                WriteChannel(row, x, c, channels, settings.isFloat, sum);
            }
    }
}

void ResizeImageStb(const ImageReference& source, ImageReference& destination, bool sRGB)
{
    const int32_t format = source.GetFormat();
    const int horizontal = ChooseResizeFilter(source.GetWidth(), destination.GetWidth(), format);
    const int vertical = ChooseResizeFilter(source.GetHeight(), destination.GetHeight(), format);
    // One axis with filter 6 is enough: an HDR image that shrinks in width and grows in height
    // gets filters 6 and 3 and goes through the separable path for both.
    const bool separable = horizontal == kImageResizeFilter6 || vertical == kImageResizeFilter6;
    if (s_FilterObserver != nullptr)
        s_FilterObserver(horizontal, vertical, separable);
    if (separable)
        return ResizeImageSeparable(source, destination, horizontal, vertical);
    const ResizeSettings settings = SettingsOf(format);
    // The premultiplied flag stops the library from weighting colour by alpha, so each channel is
    // filtered on its own. The two filter numbers that can arrive here, 3 and 5, are the library's
    // own values, which makes the casts valid.
    stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                 destination.GetImageData(), destination.GetWidth(), destination.GetHeight(),
                 destination.GetRowBytes(), settings.isFloat ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8,
                 settings.channels, settings.alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                 STBIR_EDGE_CLAMP, static_cast<stbir_filter>(horizontal), static_cast<stbir_filter>(vertical),
                 sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr);
}

void ResizeImageHighQuality(const ImageReference& source, ImageReference& destination, bool sRGB)
{
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    // Filtering at equal size would blur, because ChooseResizeFilter gives the B-spline for an
    // unchanged size. Returning here also means that the observer sees nothing.
    if (source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight())
        return BlitImageInternal(source, destination, kImageBlitConvert);
    // A result of 0 means that the pair has no working format; the destination keeps its old
    // contents.
    const int32_t working = ChooseResizeFormat(source.GetFormat(), destination.GetFormat());
    if (working == 0)
        return;
    const bool sourceWorks = working == source.GetFormat();
    const bool destinationWorks = working == destination.GetFormat();
    if (sourceWorks && destinationWorks)
        return ResizeImageStb(source, destination, sRGB);
    // Only the source needs converting, so the resample can write straight into the destination.
    if (destinationWorks)
    {
        Image converted(source.GetWidth(), source.GetHeight(), working);
        converted.BlitImage(source, kImageBlitConvert);
        return ResizeImageStb(converted, destination, sRGB);
    }
    // The destination's format can't be resampled into directly, so both remaining paths end in
    // this temporary and a converting blit.
    Image resized(destination.GetWidth(), destination.GetHeight(), working);
    if (sourceWorks)
    {
        ResizeImageStb(source, resized, sRGB);
    }
    else
    {
        Image converted(source.GetWidth(), source.GetHeight(), working);
        converted.BlitImage(source, kImageBlitConvert);
        ResizeImageStb(converted, resized, sRGB);
    }
    BlitImageInternal(resized, destination, kImageBlitConvert);
}
