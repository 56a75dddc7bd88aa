/*
 * Checks what pixel views and owning images do: which formats carry pixel data, how rows are laid
 * out, and how clipping, blitting, clearing, flipping, padding and reformatting behave at their
 * limits. Each test builds its own small images, so none relies on another or on the order they
 * run in. Several fill an image with values derived from the row and byte position, or with one
 * constant byte, and then read single bytes back. A moved byte therefore shows where it came from,
 * and an untouched one still holds the constant.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/Formats/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
// A width x height image of one-byte-per-channel pixels numbered 0, 1, 2... in memory order.
void FillCounting(ImageReference& image)
{
    // Rows start at y * 16 whatever their width, so row 1 of a 2 x 2 RGBA32 image begins at 16,
    // although only 8 bytes precede it in memory. Values stay distinct only while a row has at
    // most 16 bytes and y stays below 16.
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t i = 0; i < image.GetWidth() * image.GetPixelSize(); ++i)
            image.GetRowPtr(y)[i] = static_cast<uint8_t>(y * 16 + i);
}

TEST(ImageReference, KeepsDataOnlyForFormatsItCanHold)
{
    uint8_t pixels[64] = {};
    // The description survives for a format that cannot be held as plain pixels; only the data
    // pointer is dropped, so callers must test the pointer and not the size.
    const ImageReference compressed(4, 4, 16, kTexFormatDXT1, pixels);
    EXPECT_EQ(compressed.GetWidth(), 4);
    EXPECT_EQ(compressed.GetHeight(), 4);
    EXPECT_EQ(compressed.GetFormat(), kTexFormatDXT1);
    EXPECT_EQ(compressed.GetImageData(), nullptr);
    // 22 is refused although 21 and 23 are accepted below, so the accepted formats are not one
    // continuous range. Zero and negative values are refused as well.
    for (int32_t format : {9, 22, 24, 1001, 0, -3})
        EXPECT_EQ(ImageReference(4, 4, 16, format, pixels).GetImageData(), nullptr) << format;
    EXPECT_EQ(ImageReference(0, 4, 16, kTexFormatRGBA32, pixels).GetImageData(), nullptr);
    EXPECT_EQ(ImageReference(4, -1, 16, kTexFormatRGBA32, pixels).GetImageData(), nullptr);
    // Only the pointer is compared and no pixel is read, so the same 16-byte rows can serve
    // formats of different pixel sizes.
    for (int32_t format : {1, 8, 13, 21, 23, 1000})
        EXPECT_EQ(ImageReference(4, 4, 16, format, pixels).GetImageData(), pixels) << format;
}

TEST(Image, OwnsRowsWithAZeroedGuard)
{
    Image image(3, 2, kTexFormatRGB24);
    ASSERT_NE(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetRowBytes(), 9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);
    // Two rows of 3 * 3 = 9 bytes follow each other without padding, so the guard starts at byte
    // 18.
    const uint8_t* guard = image.GetImageData() + 18;
    EXPECT_TRUE(std::all_of(guard, guard + kImageGuardBytes, [](uint8_t b) { return b == 0; }));

    EXPECT_EQ(Image(3, 2, kTexFormatDXT5).GetImageData(), nullptr);
    EXPECT_EQ(Image(0, 2, kTexFormatRGB24).GetImageData(), nullptr);
    // A row wider than the 32-bit row field holds no pixels instead of wrapping.
    EXPECT_EQ(Image(0x7fffffff, 1, kTexFormatRGBAFloat).GetImageData(), nullptr);
}

TEST(Image, CopiesItsSourceRowsOnConstruction)
{
    uint8_t source[2 * 8] = {};
    // The bytes run from 1 to 16, so row 1, which starts at byte 8, begins with 9. Reading 3 there
    // instead would mean the source's row stride had been ignored.
    std::iota(source, source + 16, 1);
    const Image image(2, 2, 8, kTexFormatAlpha8, source); // rows 8 bytes apart, 2 used
    ASSERT_NE(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetRowPtr(0)[0], 1);
    EXPECT_EQ(image.GetRowPtr(0)[1], 2);
    EXPECT_EQ(image.GetRowPtr(1)[0], 9);
    EXPECT_EQ(image.GetRowPtr(1)[1], 10);
}

TEST(ImageReference, ClipsRectanglesToTheImage)
{
    Image image(4, 4, kTexFormatRGBA32);
    // Columns 2 to 3 and rows 1 to 3 remain of the 5 x 10 request. The view points into the
    // parent's buffer at 2 * 4 + 1 * 16 = 24 and keeps the parent's 16-byte rows, so it is usable
    // only as long as that buffer lives.
    const ImageReference inside = image.ClipImage(2, 1, 5, 10);
    EXPECT_EQ(inside.GetWidth(), 2);
    EXPECT_EQ(inside.GetHeight(), 3);
    EXPECT_EQ(inside.GetImageData(), image.GetImageData() + 2 * 4 + 1 * 16);
    EXPECT_EQ(inside.GetRowBytes(), 16);

    // A negative x moves the left edge to 0 without shortening the request: 5 columns counted from
    // 0 are cut to 4, while the columns -2 to 2 would overlap the image in only 3.
    const ImageReference leftOut = image.ClipImage(-2, 1, 5, 10);
    EXPECT_EQ(leftOut.GetWidth(), 4);
    EXPECT_EQ(leftOut.GetHeight(), 3);
    EXPECT_EQ(leftOut.GetImageData(), image.GetImageData() + 16);

    const ImageReference outside = image.ClipImage(9, 9, 2, 2);
    EXPECT_EQ(outside.GetWidth(), 0);
    EXPECT_EQ(outside.GetImageData(), nullptr);
    // Sizes near the int limit do not wrap into a view.
    EXPECT_EQ(image.ClipImage(1, 1, 0x7fffffff, 0x7fffffff).GetWidth(), 3);

    // Clipping an image without pixels keeps the format and yields no data.
    const ImageReference empty = ImageReference(0, 0, 0, kTexFormatRGB24, nullptr).ClipImage(0, 0, 1, 1);
    EXPECT_EQ(empty.GetFormat(), kTexFormatRGB24);
    EXPECT_EQ(empty.GetImageData(), nullptr);
}

TEST(ImageReference, BlitAtClipsAgainstEveryEdge)
{
    Image source(3, 3, kTexFormatAlpha8);
    FillCounting(source); // row y holds y * 16 + x
    Image destination(4, 4, kTexFormatAlpha8);
    std::memset(destination.GetImageData(), 0xEE, 16);
    // Source pixel (1, 1) lands on (0, 0), so the source's row 0 and column 0 fall outside.
    // Destination pixel (0, 0) receives 1 * 16 + 1 = 17.
    destination.BlitImageAt(-1, -1, source);
    // The source's upper-right 2 x 2 lands in the destination's lower-left 2 x 2.
    EXPECT_EQ(destination.GetRowPtr(0)[0], 16 + 1);
    EXPECT_EQ(destination.GetRowPtr(0)[1], 16 + 2);
    EXPECT_EQ(destination.GetRowPtr(1)[0], 32 + 1);
    EXPECT_EQ(destination.GetRowPtr(1)[1], 32 + 2);
    EXPECT_EQ(destination.GetRowPtr(0)[2], 0xEE);
    EXPECT_EQ(destination.GetRowPtr(2)[0], 0xEE);

    Image untouched(4, 4, kTexFormatAlpha8);
    std::memset(untouched.GetImageData(), 0xEE, 16);
    // Offset 4 starts just past the right edge, and -3 ends just before the left one because the
    // source is 3 wide. The largest int would wrap if the source size were added to it in 32 bits.
    untouched.BlitImageAt(4, 0, source);
    untouched.BlitImageAt(-3, 0, source);
    untouched.BlitImageAt(0x7fffffff, 0x7fffffff, source);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(untouched.GetImageData()[i], 0xEE);
}

TEST(Image, ReformatKeepsTheBufferWhenItIsLargeEnough)
{
    for (bool exact : {true, false})
    {
        Image image(4, 4, kTexFormatRGBA32);
        FillCounting(image);
        const uint8_t* before = image.GetImageData();
        // Both formats use 4 bytes a pixel, so the 64 bytes needed equal the 64 held and the exact
        // flag makes no difference.
        image.ReformatImage(4, 4, kTexFormatARGB32, exact);
        EXPECT_EQ(image.GetImageData(), before) << exact;
        EXPECT_EQ(image.GetRowPtr(3)[15], 3 * 16 + 15) << "the bytes are not converted";
        EXPECT_EQ(image.GetFormat(), kTexFormatARGB32);
    }
    Image exact(4, 4, kTexFormatRGBA32);
    const uint8_t* exactBefore = exact.GetImageData();
    // Only 16 of the 64 bytes are needed now, and rows shrink from 16 to 8 bytes.
    exact.ReformatImage(2, 2, kTexFormatRGBA32, true);
    EXPECT_NE(exact.GetImageData(), nullptr);
    EXPECT_EQ(exact.GetRowBytes(), 8);
    Image loose(4, 4, kTexFormatRGBA32);
    const uint8_t* looseBefore = loose.GetImageData();
    // Without the exact flag the larger buffer stays in place, so the pointer must not change.
    loose.ReformatImage(2, 2, kTexFormatRGBA32, false);
    EXPECT_EQ(loose.GetImageData(), looseBefore);
    (void)exactBefore;

    // A description without pixels needs no bytes: only an exact reformat gives the buffer up.
    Image toCompressed(4, 4, kTexFormatRGBA32);
    toCompressed.ReformatImage(8, 8, kTexFormatDXT1, true);
    EXPECT_EQ(toCompressed.GetImageData(), nullptr);
    EXPECT_EQ(toCompressed.GetWidth(), 8);
}

TEST(Image, SetImageAndResampleCopyTheContent)
{
    Image source(2, 2, kTexFormatRGBA32);
    FillCounting(source);
    Image copy;
    // The target starts out default-constructed and must take its size and format from the source
    // before the bytes can match.
    copy.SetImage(source, false);
    ASSERT_NE(copy.GetImageData(), nullptr);
    EXPECT_EQ(std::memcmp(copy.GetImageData(), source.GetImageData(), 16), 0);
    copy.SetImage(copy, true); // itself: nothing

    Image grown(2, 2, kTexFormatRGBA32);
    FillCounting(grown);
    // The content is copied and not stretched: the first 8 bytes of the 12-byte row 1 are the old
    // row. The separate source image holds the same pattern and serves as reference, since the
    // resample replaces the original.
    grown.Resample(3, 2, kTexFormatRGBA32, kImageBlitConvert);
    ASSERT_NE(grown.GetImageData(), nullptr);
    EXPECT_EQ(grown.GetRowBytes(), 12);
    EXPECT_EQ(std::memcmp(grown.GetRowPtr(1), source.GetRowPtr(1), 8), 0);
    const uint8_t* kept = grown.GetImageData();
    grown.ResampleIfChanged(3, 2, kTexFormatRGBA32, kImageBlitConvert);
    EXPECT_EQ(grown.GetImageData(), kept);
    // Resampling to a format without plain pixels leaves no data behind.
    grown.Resample(3, 2, kTexFormatDXT1, kImageBlitConvert);
    EXPECT_EQ(grown.GetImageData(), nullptr);
}

TEST(ImageReference, FlipSwapsRowsAroundTheMiddle)
{
    Image one(3, 1, kTexFormatRGB24);
    FillCounting(one);
    one.FlipImageY();
    EXPECT_EQ(one.GetRowPtr(0)[0], 0);

    Image three(2, 3, kTexFormatRGB24);
    FillCounting(three);
    three.FlipImageY();
    // The three rows start with 0, 16 and 32, so after the flip the outer two have changed places
    // and the middle one has stayed. Checking byte 5 shows that whole 6-byte rows move.
    EXPECT_EQ(three.GetRowPtr(0)[0], 32);
    EXPECT_EQ(three.GetRowPtr(0)[5], 32 + 5);
    EXPECT_EQ(three.GetRowPtr(1)[0], 16);
    EXPECT_EQ(three.GetRowPtr(2)[5], 5);
}

TEST(ImageReference, ClearWritesTheSelectedChannels)
{
    Image image(2, 2, kTexFormatRGB565);
    std::memset(image.GetImageData(), 0x5A, 8);
    image.ClearImage(ColorRGBA32(255, 128, 0, 255), kClearImageAlpha); // RGB565 has no alpha
    EXPECT_EQ(image.GetRowPtr(1)[3], 0x5A);
    image.ClearImage(ColorRGBA32(255, 128, 0, 255), kClearImageAll);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            uint16_t pixel;
            std::memcpy(&pixel, image.GetRowPtr(y) + 2 * x, 2);
            // Red 255 gives 31 in the top 5 bits and green 128 gives 32 in the middle 6: 0xF800 |
            // 0x0400 = 0xFC00.
            EXPECT_EQ(pixel, 0xFC00);
        }

    Image argb(1, 1, kTexFormatARGB4444);
    std::memset(argb.GetImageData(), 0, 2);
    // Of the alpha 0xC0 the upper four bits, 0xC, go into the top nibble; the colour nibbles keep
    // their zeros although the colour passed is not black.
    argb.ClearImage(ColorRGBA32(0xFF, 0x10, 0x20, 0xC0), kClearImageAlpha);
    uint16_t pixel;
    std::memcpy(&pixel, argb.GetImageData(), 2);
    EXPECT_EQ(pixel, 0xC000) << "only the alpha nibble is written";

    Image rgba(1, 1, kTexFormatRGBA32);
    std::memset(rgba.GetImageData(), 7, 4);
    rgba.ClearImage(ColorRGBA32(1, 2, 3, 4), kClearImageColor);
    EXPECT_EQ(rgba.GetImageData()[0], 1);
    EXPECT_EQ(rgba.GetImageData()[2], 3);
    EXPECT_EQ(rgba.GetImageData()[3], 7);
}

TEST(ImageReference, ClearRefusesFloatImages)
{
    Image image(1, 1, kTexFormatRGBAFloat);
    std::memset(image.GetImageData(), 0x11, 16);
    // The capture must exist before the clear, or the error would not be recorded.
    LogCapture log;
    image.ClearImage(ColorRGBA32(255, 255, 255, 255), kClearImageAll);
    EXPECT_EQ(log.CountContaining("Clearing float images not supported in player"), 1u);
    EXPECT_EQ(log.Entries().at(0).type, LogType_Error);
    EXPECT_EQ(image.GetImageData()[15], 0x11);
}

TEST(ImageReference, BlitCopiesTheOverlapAndIgnoresUnknownModes)
{
    Image source(4, 4, kTexFormatRGBA32);
    FillCounting(source);
    Image destination(2, 3, kTexFormatRGBA32);
    std::memset(destination.GetImageData(), 0, 24);
    for (int mode : {4, -1, 99})
    {
        destination.BlitImage(source, mode);
        // This is the destination's last byte. The source holds 2 * 16 + 7 = 39 there, so a zero
        // shows that the mode copied nothing to it.
        EXPECT_EQ(destination.GetRowPtr(2)[7], 0) << mode;
    }
    destination.BlitImage(source, kImageBlitConvert);
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(destination.GetRowPtr(y), source.GetRowPtr(y), 8), 0) << y;
}

TEST(ImageReference, PadsEdgesByReplication)
{
    Image image(3, 3, kTexFormatAlpha8);
    std::memset(image.GetImageData(), 0, 9);
    image.GetRowPtr(0)[0] = 1;
    image.GetRowPtr(0)[1] = 2;
    image.GetRowPtr(1)[0] = 3;
    image.GetRowPtr(1)[1] = 4;
    // Only the 2 x 2 corner counts as content. Column 2 repeats column 1 and row 2 repeats row 1,
    // so the far corner receives 4 from both directions.
    PadImageEdges(image, 2, 2);
    const uint8_t expected[9] = {1, 2, 2, 3, 4, 4, 3, 4, 4};
    EXPECT_EQ(std::memcmp(image.GetImageData(), expected, 9), 0);
    PadImageEdges(image, 0, 2); // out of range: nothing
    PadImageEdges(image, 4, 2);
    EXPECT_EQ(std::memcmp(image.GetImageData(), expected, 9), 0);
}

TEST(ImageReference, ConvertPixelRowCopiesEqualFormats)
{
    const uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    uint8_t destination[6] = {};
    // The count is in pixels: 2 of them at 3 bytes each make the 6 bytes compared.
    ConvertPixelRow(source, kTexFormatRGB24, destination, kTexFormatRGB24, 2);
    EXPECT_EQ(std::memcmp(source, destination, 6), 0);
}
} // namespace
