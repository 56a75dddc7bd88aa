// PNG and JPEG coding of in-memory images: our encoders and decoders beside the libraries used
// directly in the same run, so the figures show our overhead over the library. PNG's peer is
// libpng's simplified API (at our zlib level 1 for encoding); JPEG's peers are libjpeg's jpeg6b
// API in a plain loop and the TurboJPEG API, all at quality 75. Bytes per second count the
// uncompressed pixels.
#include "Runtime/Textures/Formats/ImageConversion.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// A smooth picture with some noise, so neither codec meets a trivial case.
Image& Picture(int side, int32_t format)
{
    // The images sit behind unique_ptr, so references returned earlier stay valid when the vector
    // grows. The pictures are square, so the width alone identifies the size.
    static std::vector<std::unique_ptr<Image>> cache;
    for (auto& image : cache)
        if (image->GetWidth() == side && image->GetFormat() == format)
            return *image;
    cache.push_back(std::make_unique<Image>(side, side, format));
    Image& image = *cache.back();
    // The fixed seed gives the same noise in each run, and so the same input for the codecs being
    // compared.
    uint32_t state = 7;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < image.GetRowBytes(); ++x)
        {
            state = state * 1664525u + 1013904223u;
            // Averages a horizontal and a vertical ramp and adds noise of 0 to 7 from the top
            // three bits. The horizontal ramp runs over bytes, not pixels, so the channels of a
            // pixel are nearly equal. The cast wraps at the bright corner: 254 + 7 = 261 is stored
            // as 5.
            image.GetRowPtr(y)[x] = uint8_t((x * 255 / image.GetRowBytes() + y * 255 / side) / 2 + (state >> 29));
        }
    return image;
}

// Our encoding of the picture, made once a run per side and format: the decoders' input and the
// PNG peer's check. Encoding the largest picture takes seconds, many times its decode, and
// Google Benchmark calls a function more than once.
const std::vector<uint8_t>& OurEncoding(int side, bool png)
{
    // References to map values survive later insertions, so callers may hold the result while
    // other sizes are encoded.
    static std::map<std::pair<int, bool>, std::vector<uint8_t>> cache;
    const auto found = cache.find({side, png});
    if (found != cache.end())
        return found->second;
    dynamic_array<uint8_t> out;
    // The PNG is made from four-channel pixels and the JPEG from three-channel ones, the same
    // layouts the decode benchmarks ask for.
    if (png)
        ConvertAndEncodeToPNG(Picture(side, kTexFormatRGBA32), out);
    else
        ConvertAndEncodeToJPEG(Picture(side, kTexFormatRGB24), out, 75);
    return cache[{side, png}] = std::vector<uint8_t>(out.begin(), out.end());
}

const std::vector<uint8_t>& OurPNG(int side)
{
    return OurEncoding(side, true);
}

const std::vector<uint8_t>& OurJPEG(int side)
{
    return OurEncoding(side, false);
}

void SetPixelBytes(benchmark::State& state, int side, int channels)
{
    // The cast comes first so that the whole product is 64-bit: at side 4096 with 4 channels one
    // iteration is 67,108,864 bytes, and 32 of them already exceed an int.
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * channels);
}

void BM_PNGEncode_Ours(benchmark::State& state)
{
    const int side = int(state.range(0));
    Image& image = Picture(side, kTexFormatRGBA32);
    for (auto _ : state)
    {
        // A new array per iteration, so the growth of the output is part of the measured cost.
        dynamic_array<uint8_t> out;
        EncodeImageToPNG(image.GetImageData(), side, side, image.GetRowBytes(), kTexFormatRGBA32, out);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixelBytes(state, side, 4);
}

// libpng's simplified writer on the picture, bottom row first as ours writes it: a negative
// stride with the start of the pixels, from which libpng finds the last row itself. The size
// written, 0 when libpng failed or out was too small.
size_t LibPNGEncode(Image& image, int side, std::vector<uint8_t>& out)
{
    // libpng requires the structure to be zeroed before use, its opaque pointer included.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(side);
    png.height = png_uint_32(side);
    png.format = PNG_FORMAT_RGBA;
    png.flags = PNG_IMAGE_FLAG_FAST;
    // Goes in as the capacity of out and comes back as the size of the PNG.
    png_alloc_size_t size = out.size();
    // libpng counts the stride in components, which for 8-bit RGBA are bytes, so the row size can
    // be passed as it is.
    if (png_image_write_to_memory(&png, out.data(), &size, 0, image.GetRowPtr(0), -image.GetRowBytes(), nullptr) == 0)
        return 0;
    return size <= out.size() ? size_t(size) : 0;
}

// The pixels of a PNG, top row first, as libpng reads them; empty when it cannot.
std::vector<uint8_t> PixelsOf(const uint8_t* bytes, size_t size)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes, size) == 0)
        return {};
    // Set after the header has been read, because that call fills in the file's own format.
    // PNG_IMAGE_SIZE depends on the format, so the buffer is sized after this line.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    // A stride of 0 means tightly packed rows, top row first.
    if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0)
        return {};
    return pixels;
}

void BM_PNGEncode_LibPNGSimplified(benchmark::State& state)
{
    const int side = int(state.range(0));
    Image& image = Picture(side, kTexFormatRGBA32);
    // Five bytes a pixel plus 4096 leaves room above the raw four: at side 256 that is 331,776
    // bytes for 262,144 bytes of pixels.
    std::vector<uint8_t> out(size_t(side) * side * 5 + 4096);
    {
        // The peer must encode the picture ours encodes, row for row.
        const size_t size = LibPNGEncode(image, side, out);
        const std::vector<uint8_t>& ours = OurPNG(side);
        const std::vector<uint8_t> expected = PixelsOf(ours.data(), ours.size());
        // Decoded pixels are compared, since two encoders may pick different filters and matches
        // for the same picture. The test for an empty result keeps two failed decodes from
        // counting as equal.
        if (size == 0 || expected.empty() || PixelsOf(out.data(), size) != expected)
        {
            state.SkipWithError("libpng did not encode the picture ours encodes");
            return;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(LibPNGEncode(image, side, out));
    SetPixelBytes(state, side, 4);
}

void BM_PNGDecode_Ours(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t>& bytes = OurPNG(side);
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (auto _ : state)
    {
        // The decoder is constructed inside the loop, so its setup and teardown are timed with the
        // decode.
        PNGImageDecoder decoder;
        decoder.SetMemorySource(bytes.data(), bytes.size());
        decoder.Decode(pixels.data(), side * 4, true, kTexFormatRGBA32);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetPixelBytes(state, side, 4);
}

void BM_PNGDecode_LibPNGSimplified(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t>& bytes = OurPNG(side);
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (auto _ : state)
    {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&png, bytes.data(), bytes.size());
        png.format = PNG_FORMAT_RGBA;
        // With a negative stride libpng puts the first row of the file at the end of the buffer:
        // at side 256 it starts at byte 261,120 and later rows move down by 1024.
        png_image_finish_read(&png, nullptr, pixels.data(), -side * 4, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetPixelBytes(state, side, 4);
}

void BM_JPEGEncode_Ours(benchmark::State& state)
{
    const int side = int(state.range(0));
    Image& image = Picture(side, kTexFormatRGB24);
    for (auto _ : state)
    {
        dynamic_array<uint8_t> out;
        EncodeImageToJPEG(image.GetImageData(), side, side, image.GetRowBytes(), 75, out);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixelBytes(state, side, 3);
}

void BM_JPEGEncode_Jpeg6bLoop(benchmark::State& state)
{
    const int side = int(state.range(0));
    Image& image = Picture(side, kTexFormatRGB24);
    for (auto _ : state)
    {
        jpeg_compress_struct info{};
        jpeg_error_mgr error{};
        // The error manager has to be in place before jpeg_create_compress, which already reports
        // failures through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0 the library allocates the output and grows it as needed.
        // It stores the final pointer and size when compression finishes, so both variables must
        // live until then.
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = JDIMENSION(side);
        info.image_height = JDIMENSION(side);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Reads in_color_space to choose the coding parameters, so the input description comes
        // before it and any override, such as the quality, after it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 75, FALSE);
        jpeg_start_compress(&info, TRUE);
        // libjpeg takes rows from the top of the file down, so starting at side - 1 makes the last
        // row in memory the top row of the JPEG.
        for (int y = side - 1; y >= 0; --y)
        {
            JSAMPROW row = image.GetRowPtr(y);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        benchmark::DoNotOptimize(size);
        // Destroying the compressor does not free the memory destination's buffer; it belongs to
        // the caller and came from malloc.
        std::free(out);
    }
    SetPixelBytes(state, side, 3);
}

void BM_JPEGEncode_TurboJPEG(benchmark::State& state)
{
    const int side = int(state.range(0));
    Image& image = Picture(side, kTexFormatRGB24);
    // One handle serves the whole run, so its creation is not timed, unlike the compressor that
    // the plain libjpeg loop creates for each image.
    tjhandle handle = tjInitCompress();
    for (auto _ : state)
    {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // The null pointer makes TurboJPEG allocate the output, which tjFree releases. 4:2:0 is
        // also the subsampling libjpeg's defaults choose for RGB input, so both peers code the
        // same amount of chroma.
        tjCompress2(handle, image.GetImageData(), side, image.GetRowBytes(), side, TJPF_RGB, &out, &size, TJSAMP_420,
                    75, TJFLAG_BOTTOMUP);
        benchmark::DoNotOptimize(size);
        tjFree(out);
    }
    tjDestroy(handle);
    SetPixelBytes(state, side, 3);
}

void BM_JPEGDecode_Ours(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t>& bytes = OurJPEG(side);
    std::vector<uint8_t> pixels(size_t(side) * side * 3);
    for (auto _ : state)
    {
        JPEGImageDecoder decoder;
        decoder.SetMemorySource(bytes.data(), bytes.size());
        decoder.Decode(pixels.data(), side * 3, true, kTexFormatRGB24);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetPixelBytes(state, side, 3);
}

void BM_JPEGDecode_Jpeg6bLoop(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t>& bytes = OurJPEG(side);
    std::vector<uint8_t> pixels(size_t(side) * side * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info{};
        jpeg_error_mgr error{};
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
        jpeg_read_header(&info, TRUE);
        // Must stand between reading the header, which sets a default output colour space, and
        // starting the decompressor, which fixes it.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            // Places scanline 0 in the last row of the buffer: at side 256 it starts at byte 255 *
            // 256 * 3 = 195,840. jpeg_read_scanlines advances output_scanline, which also ends the
            // loop.
            JSAMPROW row = pixels.data() + size_t(side - 1 - int(info.output_scanline)) * side * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        // Legal only once the scanlines have all been read; libjpeg treats an earlier call as an
        // error.
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetPixelBytes(state, side, 3);
}

void BM_JPEGDecode_TurboJPEG(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t>& bytes = OurJPEG(side);
    std::vector<uint8_t> pixels(size_t(side) * side * 3);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state)
    {
        // The flag makes TurboJPEG fill the buffer from its last row, the same layout the libjpeg
        // loop produces by choosing row pointers.
        tjDecompress2(handle, bytes.data(), (unsigned long)bytes.size(), pixels.data(), side, side * 3, side, TJPF_RGB,
                      TJFLAG_BOTTOMUP);
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(handle);
    SetPixelBytes(state, side, 3);
}
} // namespace

// Each step multiplies the side by 4 and the pixels by 16, from 65,536 to 16,777,216. Peers use
// the same sides, so they share the cached pictures and encodings.
BENCHMARK(BM_PNGEncode_Ours)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGEncode_LibPNGSimplified)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGDecode_Ours)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGDecode_LibPNGSimplified)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGEncode_Ours)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGEncode_Jpeg6bLoop)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGEncode_TurboJPEG)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGDecode_Ours)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGDecode_Jpeg6bLoop)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGDecode_TurboJPEG)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
