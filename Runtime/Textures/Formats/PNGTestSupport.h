/*
 * Builds a PNG in memory from a small description. WritePNGTestImage sets up libpng's writer,
 * sends its output through AppendPNGTestBytes into a vector, and fills the rows from the
 * PNGTestSample formula, so a decoder test can compute the expected samples with the same
 * function. Header, palette, transparency and gamma must be set before png_write_info, because
 * that call writes them out ahead of the pixels.
 */
#pragma once
// PNG files of the kinds our own encoder never writes (grey with tRNS, palette, 16-bit,
// interlaced, with gAMA), written through libpng's writer for the decoder tests and fuzz seeds.
#include <png.h>

#include <cstdint>
#include <vector>

// The defaults give a plain 4 x 3 RGB image with 8 bits per sample.
struct PNGTestImage
{
    int width = 4;
    int height = 3;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    double gamma = 0.0;     // a gAMA chunk when not 0
    int transparentGrey = -1; // a grey tRNS entry when not negative
};

inline void AppendPNGTestBytes(png_structp png, png_bytep data, png_size_t size)
{
    // The I/O pointer is the output vector that WritePNGTestImage registered with
    // png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A vector needs no flush, but the function must still be passed: with a null one libpng falls
// back to its stdio flush, which takes the I/O pointer for a FILE.
inline void FlushPNGTestBytes(png_structp) {}

// Sample value of pixel (x, y), channel c, in file order (row 0 the top): x * 40 + y * 70 + c * 20.
inline int PNGTestSample(int x, int y, int c, int maxValue)
{
    // Values wrap at the sample range: pixel (3, 2), channel 0 is 260, which is stored as 4 in 8
    // bits but stays 260 in 16 bits.
    return (x * 40 + y * 70 + c * 20) % (maxValue + 1);
}

inline std::vector<uint8_t> WritePNGTestImage(const PNGTestImage& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a combination it rejects ends as an empty
    // vector.
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &AppendPNGTestBytes, &FlushPNGTestBytes);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    int channels = 1;
    if (spec.colorType == PNG_COLOR_TYPE_RGB)
        channels = 3;
    else if (spec.colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        channels = 4;
    else if (spec.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        channels = 2;
    png_color palette[16];
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE)
    {
        for (int i = 0; i < 16; ++i)
            palette[i] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 8)};
        png_set_PLTE(png, info, palette, 16);
    }
    // 0 is a valid transparent grey, which is why a negative value means none.
    if (spec.transparentGrey >= 0)
    {
        png_color_16 grey{};
        grey.gray = png_uint_16(spec.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    if (spec.gamma != 0.0)
        png_set_gAMA(png, info, spec.gamma);
    png_write_info(png, info);
    // Palette samples are indices and stop at 15, the last of the 16 entries set above, even when
    // the depth is 8.
    const int maxValue = spec.colorType == PNG_COLOR_TYPE_PALETTE ? 15 : (1 << spec.bitDepth) - 1;
    const int bytesPerSample = spec.bitDepth == 16 ? 2 : 1;
    std::vector<std::vector<uint8_t>> rows(spec.height);
    for (int y = 0; y < spec.height; ++y)
    {
        // Sub-byte samples packed most significant first.
        std::vector<uint8_t>& row = rows[y];
        // Two bytes per sample cover the widest depth. The zero fill matters because sub-byte
        // samples are ORed in.
        row.assign(size_t(spec.width) * channels * 2 + 8, 0);
        int bit = 0;
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const int value = PNGTestSample(x, y, c, maxValue);
                if (spec.bitDepth >= 8)
                {
                    uint8_t* sample = &row[(size_t(x) * channels + c) * bytesPerSample];
                    // PNG stores 16-bit samples high byte first, whatever the host's byte order:
                    // 260 becomes 1, 4.
                    if (bytesPerSample == 2)
                    {
                        sample[0] = uint8_t(value >> 8);
                        sample[1] = uint8_t(value);
                    }
                    else
                        sample[0] = uint8_t(value);
                }
                else
                {
                    // At 4 bits the first sample shifts by 4 into the high half and the second by
                    // 0 into the low half. Depths 1, 2 and 4 divide 8, so a sample stays within
                    // one byte.
                    row[bit / 8] |= uint8_t(value << (8 - spec.bitDepth - bit % 8));
                    bit += spec.bitDepth;
                }
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    // Taking the whole image at once lets libpng run the seven Adam7 passes itself when
    // interlacing is on.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
