#pragma once
// High-quality resampling of CPU images (blit mode 3): through stb_image_resize in a working
// format chosen so that alpha is kept, with the filter chosen per axis by direction and data
// type. The engine's extra kernel (filter 6, a raised Mitchell-Netravali kernel for shrinking
// HDR images) has no place in the packaged resampler, so a call that uses it on either axis runs
// through a separable resampler of our own for both axes. Working memory is "TempAlloc". Any
// thread.
#include <cstdint>

class ImageReference;

enum ImageResizeFilter : int
{
    kImageResizeFilterCubicBSpline = 3,
    kImageResizeFilterMitchell = 5,
    kImageResizeFilter6 = 6,
};

// Blit mode 3. Equal sizes are a plain blit; a pair without a working format is left alone.
void ResizeImageHighQuality(const ImageReference& source, ImageReference& destination, bool sRGB);
// One resample, both images in the same working format.
void ResizeImageStb(const ImageReference& source, ImageReference& destination, bool sRGB);

// The filter of one axis: the cubic B-spline when enlarging (or keeping the size), else filter 6
// for HDR working formats and Mitchell otherwise.
int ChooseResizeFilter(int32_t sourceSize, int32_t destinationSize, int32_t workingFormat);
// The kernels our own resampler knows, at x (support 2).
float EvaluateResizeKernel(int filter, float x);
// Our separable resampler with a filter per axis, for the working formats of the resampler.
void ResizeImageSeparable(const ImageReference& source, ImageReference& destination, int horizontalFilter,
                          int verticalFilter);

// Test seam: sees the filters of every resample and whether our resampler ran.
using ResizeFilterObserver = void (*)(int horizontalFilter, int verticalFilter, bool separable);
void SetResizeFilterObserverForTests(ResizeFilterObserver observer);
