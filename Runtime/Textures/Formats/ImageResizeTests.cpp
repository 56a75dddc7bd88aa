/*
 * Covers the choice of filter per axis, the shape of filter 6, agreement with the packaged
 * resampler, and which format pairs are resampled at all. The fixture installs an observer that
 * records the filters of each resample in a static list, so tests can tell which path ran and how
 * often. Calls made directly to ResizeImageSeparable bypass the observer and leave no record.
 */
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/ImageResize.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>
#include <stb_image_resize.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace
{
// Static because the observer is a plain function pointer and its lambda can't capture.
std::vector<std::tuple<int, int, bool>> s_Filters;

class ImageResize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives a single test, so leftovers from the previous one have to go.
        s_Filters.clear();
        SetResizeFilterObserverForTests([](int h, int v, bool separable)
                                        { s_Filters.emplace_back(h, v, separable); });
    }
    // Removes the observer so that later resizes outside this fixture aren't recorded.
    void TearDown() override { SetResizeFilterObserverForTests(nullptr); }
};

// Steps of 37 modulo a prime visit every remainder before repeating, so neighbours differ. Floats
// run 0, 0.37, 0.74, 0.10 and stay within 0 to 1, which the tolerance of the comparison test
// relies on.
void Fill(Image& image)
{
    const size_t bytes = static_cast<size_t>(image.GetRowBytes()) * image.GetHeight();
    if (IsFloatTextureFormat(image.GetFormat()))
    {
        for (size_t i = 0; i < bytes / 4; ++i)
        {
            const float value = static_cast<float>((i * 37) % 101) / 100.0f;
            std::memcpy(image.GetImageData() + i * 4, &value, 4);
        }
    }
    else
        for (size_t i = 0; i < bytes; ++i)
            image.GetImageData()[i] = static_cast<uint8_t>((i * 37) % 251);
}

TEST_F(ImageResize, FiltersFollowDirectionAndDataType)
{
    Image small(4, 4, kTexFormatRGBA32), large(8, 8, kTexFormatRGBA32);
    Fill(small);
    large.BlitImage(small, kImageBlitHighQuality);
    Image floatsLarge(8, 8, kTexFormatRGBAFloat), floatsSmall(4, 4, kTexFormatRGBAFloat);
    Fill(floatsLarge);
    floatsSmall.BlitImage(floatsLarge, kImageBlitHighQuality);
    // Width shrinks from 4 to 2 while height grows from 2 to 4, so a single call must report two
    // different filters, horizontal first.
    Image wide(4, 2, kTexFormatRGBA32), tall(2, 4, kTexFormatRGBA32);
    Fill(wide);
    tall.BlitImage(wide, kImageBlitHighQuality);
    const std::vector<std::tuple<int, int, bool>> expected = {
        {kImageResizeFilterCubicBSpline, kImageResizeFilterCubicBSpline, false},
        {kImageResizeFilter6, kImageResizeFilter6, true},
        {kImageResizeFilterMitchell, kImageResizeFilterCubicBSpline, false},
    };
    EXPECT_EQ(s_Filters, expected);
}

TEST_F(ImageResize, Filter6KernelIntegratesToOne)
{
    double integral = 0.0;
    const int steps = 40000;
    for (int i = 0; i < steps; ++i)
    {
        // Midpoint rule over the support from -2 to 2 in steps of 0.0001.
        const double x = -2.0 + (i + 0.5) * 4.0 / steps;
        integral += EvaluateResizeKernel(kImageResizeFilter6, static_cast<float>(x)) * 4.0 / steps;
    }
    EXPECT_NEAR(integral, 1.0, 1e-5);
    // The support is open at its ends: exactly 2 gives 0, while 1.99 still gives roughly 2/35.
    EXPECT_EQ(EvaluateResizeKernel(kImageResizeFilter6, 2.0f), 0.0f);
    EXPECT_EQ(EvaluateResizeKernel(kImageResizeFilter6, -3.5f), 0.0f);
    EXPECT_GT(EvaluateResizeKernel(kImageResizeFilter6, 1.99f), 0.0f);
}

// Our resampler and the packaged one share their conventions (pixel centres, support stretched
// when shrinking, clamped edges): with the same kernel they agree to within float rounding of
// their different summation orders, 1e-4 on values in [0, 1].
TEST_F(ImageResize, OurResamplerMatchesThePackagedOneWithTheSameKernel)
{
    // Every axis shrinks or keeps its size. The last case keeps the width at 6 and shrinks only
    // the height.
    for (auto [sw, sh, dw, dh] : {std::tuple{16, 12, 5, 7}, std::tuple{9, 9, 4, 3}, std::tuple{6, 5, 6, 2}})
    {
        Image source(sw, sh, kTexFormatRGBAFloat);
        Fill(source);
        Image ours(dw, dh, kTexFormatRGBAFloat), theirs(dw, dh, kTexFormatRGBAFloat);
        ResizeImageSeparable(source, ours, kImageResizeFilterMitchell, kImageResizeFilterMitchell);
        // The premultiplied flag and the linear colour space make the library filter stored
        // channel values independently, as the separable resampler does; without them the results
        // would not be comparable.
        stbir_resize(source.GetImageData(), sw, sh, source.GetRowBytes(), theirs.GetImageData(), dw, dh,
                     theirs.GetRowBytes(), STBIR_TYPE_FLOAT, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED,
                     STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL,
                     STBIR_COLORSPACE_LINEAR, nullptr);
        for (int i = 0; i < dw * dh * 4; ++i)
        {
            float a, b;
            std::memcpy(&a, ours.GetImageData() + i * 4, 4);
            std::memcpy(&b, theirs.GetImageData() + i * 4, 4);
            ASSERT_NEAR(a, b, 1e-4f) << sw << "x" << sh << " -> " << dw << "x" << dh << " value " << i;
        }
    }
}

TEST_F(ImageResize, WorkingFormatsDecideTheTemporaries)
{
    // 4-bit pixels resample through RGBA32 and come back written.
    Image source(4, 4, kTexFormatRGBA4444), destination(2, 2, kTexFormatRGBA4444);
    // 16 pixels of 2 bytes. A flat source must stay flat, so all bits set should come back as all
    // bits set, and the zeroed destination shows that it was written.
    std::memset(source.GetImageData(), 0xFF, 32);
    std::memset(destination.GetImageData(), 0, 8);
    destination.BlitImage(source, kImageBlitHighQuality);
    EXPECT_EQ(destination.GetImageData()[0], 0xFF);
    EXPECT_EQ(destination.GetImageData()[7], 0xFF);

    Image halfSource(4, 4, kTexFormatRHalf), halfDestination(2, 2, kTexFormatRGBAHalf);
    std::memset(halfSource.GetImageData(), 0x3C, 32);
    // Both images hold 32 bytes here: 16 pixels of 2 and 4 pixels of 8. An untouched last byte
    // shows that the blit returned without writing it.
    std::memset(halfDestination.GetImageData(), 0x11, 32);
    halfDestination.BlitImage(halfSource, kImageBlitHighQuality);
    EXPECT_EQ(halfDestination.GetImageData()[31], 0x11) << "half pairs are not resampled";

    Image alpha(4, 4, kTexFormatAlpha8), alphaSmall(2, 2, kTexFormatAlpha8);
    std::memset(alpha.GetImageData(), 200, 16);
    std::memset(alphaSmall.GetImageData(), 0, 4);
    alphaSmall.BlitImage(alpha, kImageBlitHighQuality);
    EXPECT_EQ(alphaSmall.GetImageData()[3], 200);

    Image same(4, 4, kTexFormatRGB24);
    Image copy(4, 4, kTexFormatRGB24);
    Fill(same);
    copy.BlitImage(same, kImageBlitHighQuality);
    EXPECT_EQ(std::memcmp(copy.GetImageData(), same.GetImageData(), 48), 0) << "equal sizes are a plain copy";
    // Only the RGBA4444 and Alpha8 blits resample; the half pair and the equal sizes return before
    // a filter is chosen.
    EXPECT_TRUE(s_Filters.size() == 2u);
}
} // namespace
