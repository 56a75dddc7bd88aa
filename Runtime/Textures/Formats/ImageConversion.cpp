/*
 * Decodes PNG and JPEG input into pixel memory supplied by the caller, and encodes pixel rows into
 * either format, through libpng and libjpeg. Giving a decoder its source reads the header at once,
 * which fixes the width and height the caller needs to size the pixels for `Decode`; the library
 * objects live on between the two steps. A failure in either step goes through `Fail`, and the
 * error flag it sets turns later calls into no-ops. Encoders hand finished bytes to a write
 * function along with the output array. They send rows last to first, because images keep the
 * bottom row first while the files start at the top.
 */
#include "Runtime/Textures/Formats/ImageConversion.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/FileUtilities.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

// libpng and libjpeg report errors by long-jumping out of library calls. The functions that set
// the jump points below hold no object with a destructor, so nothing is skipped when they jump.

namespace
{
// The version text both sides are built against; libpng accepts any 1.6 release.
constexpr char kPNGVersion[] = "1.6.10";
// libjpeg compares this number, and the struct size passed beside it, with its own and raises an
// error on a mismatch. Both create calls therefore come after the jump point is set.
constexpr int kJPEGVersion = 62;
} // namespace

// The header is read before this returns, so size and error state are known to the caller straight
// away. `Decode` pulls the rest from the same source, which has to stay alive until then. An
// earlier failure is not cleared here: `ReadHeader` returns at once while the error flag is set.
void ImageDecoder::SetSource(void* source, ReadFunction read)
{
    m_Source = source;
    m_Read = read;
    ReadHeader();
}

// The bytes are not copied, so the block must outlive decoding. `remaining` counts down as bytes
// are read while `size` keeps the full length.
void ImageDecoder::SetMemorySource(const void* data, size_t size)
{
    if (data == nullptr)
    {
        Fail();
        return;
    }
    m_Memory.data = static_cast<const uint8_t*>(data);
    m_Memory.remaining = size;
    m_Memory.size = size;
    SetSource(&m_Memory, &ReadMemory);
}

// Hands out at most what is left and reports the end of input by a short count. With 10 bytes
// remaining and 16 asked for, it copies 10 and returns 10, and the next call returns 0. The PNG
// reader treats a short count as an error; the JPEG reader closes the stream with an end marker.
size_t ImageDecoder::ReadMemory(void* source, void* destination, size_t count)
{
    MemoryReader& reader = *static_cast<MemoryReader*>(source);
    const size_t n = std::min(count, reader.remaining);
    if (n != 0)
        std::memcpy(destination, reader.data, n);
    reader.data += n;
    reader.remaining -= n;
    return n;
}

// Leaves the decoder permanently failed with a size of 0 x 0. The flag matters as much as the
// release: it is what stops a later `Decode` from using library objects that no longer exist.
void ImageDecoder::Fail()
{
    m_Error = true;
    m_Width = 0;
    m_Height = 0;
    ReleaseLibraryObjects();
}

// ---------------------------------------------------------------------------------------------
// PNG decoding

struct PNGImageDecoder::Library
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    // One pointer per image row, held here so that the vector is outside the function that sets
    // the jump point.
    std::vector<png_bytep> rows;
};

namespace
{
void IgnorePNGWarning(png_structp, png_const_charp) {}

// `png_error` does not return. It jumps to the point set by whichever of `ReadPNGInfo` or
// `DecodePNGRows` is running.
void ReadPNGBytes(png_structp png, png_bytep data, png_size_t length)
{
    if (static_cast<ImageDecoder*>(png_get_io_ptr(png))->Read(data, length) < length)
        png_error(png, "Read Error");
}
} // namespace

PNGImageDecoder::PNGImageDecoder() : m_Library(new Library) {}

// `Library` holds plain libpng pointers that its own destructor would not free, so they are
// released before it is deleted.
PNGImageDecoder::~PNGImageDecoder()
{
    ReleaseLibraryObjects();
    delete m_Library;
}

// Clearing both pointers makes repeated calls harmless, which is needed because the destructor
// runs this again after a failure. The info struct may be missing when its creation was what
// failed.
void PNGImageDecoder::ReleaseLibraryObjects()
{
    if (m_Library->png != nullptr)
        png_destroy_read_struct(&m_Library->png, m_Library->info != nullptr ? &m_Library->info : nullptr, nullptr);
    m_Library->png = nullptr;
    m_Library->info = nullptr;
}

namespace
{
// The libpng side of the header read, apart from the decoder so the jump crosses only C frames.
bool ReadPNGInfo(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    return true;
}

// Sets its own jump point, since the one from the header read belonged to a frame that has already
// returned. `rows` must hold `rowCount` pointers, each to at least width x 4 writable bytes.
bool DecodePNGRows(png_structp png, png_infop info, int32_t format, bool strictCRC, png_bytep* rows,
                   png_uint_32 rowCount)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
    case kTexFormatRGBA32:
        if (!hasAlpha)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        break;
    // An image without alpha gets 0xff put in front of its colours, and one with alpha has it
    // moved from the back to the front. Both end as A, R, G, B.
    case kTexFormatARGB32:
        if (!hasAlpha)
            png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
        break;
    case kTexFormatBGRA32:
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        break;
    // Only the three four-byte layouts above are produced; a request for any other format fails
    // the decode.
    default:
        return false;
    }
    // 16-bit samples are cut to 8 bits, and samples of 1, 2 or 4 bits are spread to one per byte,
    // so each channel takes exactly one byte.
    png_set_strip_16(png);
    png_set_packing(png);
    // Lenient mode uses chunk data despite a checksum mismatch. It applies to chunks read from
    // here on; those before the pixel data were already read under the library's default rule.
    if (!strictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Transparency stored in a separate chunk does not show in the colour type, so `hasAlpha` is
    // false for such files and a filler was requested above. The alpha made here takes the
    // filler's place, and the pixel still has four bytes.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double gamma = 0.0;
    // Corrects only files that state a gamma, for a display exponent of 2.0. A file gamma of 0.5
    // gives 2.0 x 0.5 = 1, which leaves the samples as they are.
    if (png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, 2.0, gamma);
    const int passes = png_set_interlace_handling(png);
    // Brings the info struct up to date with the requested transforms, so the row size tested next
    // is that of the output and not of the file. All transforms have to be requested before this
    // call.
    png_read_update_info(png, info);
    // Every transform above ends in four bytes a pixel; anything else would overrun the rows.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;
    // A plain image takes one pass and an interlaced one seven. Each pass goes over the same row
    // pointers, so later passes fill in what earlier ones left.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows, nullptr, rowCount);
    // Reads the chunks after the pixels. An error here still fails the decode, although the rows
    // are already filled.
    png_read_end(png, nullptr);
    return true;
}
} // namespace

void PNGImageDecoder::ReadHeader()
{
    if (m_Error)
        return;
    m_Library->png = png_create_read_struct(kPNGVersion, nullptr, nullptr, &IgnorePNGWarning);
    m_Library->info = m_Library->png != nullptr ? png_create_info_struct(m_Library->png) : nullptr;
    // Covers both creation failures, because `info` is left null when the read struct could not be
    // made.
    if (m_Library->info == nullptr)
    {
        Fail();
        return;
    }
    png_set_read_fn(m_Library->png, this, &ReadPNGBytes);
    png_uint_32 width = 0, height = 0;
    // The sizes are unsigned 32-bit here and signed in the decoder, so anything above 0x7fffffff
    // is refused before the casts below.
    if (!ReadPNGInfo(m_Library->png, m_Library->info, width, height) || width > 0x7fffffff ||
        height > 0x7fffffff)
    {
        Fail();
        return;
    }
    m_Width = int32_t(width);
    m_Height = int32_t(height);
}

// `pixels` needs room for height x `rowBytes`, with `rowBytes` at least width x 4. When decoding
// fails, some rows may already have been overwritten and the decoder's size becomes 0 x 0.
void PNGImageDecoder::Decode(uint8_t* pixels, int32_t rowBytes, bool flipRows, int32_t format)
{
    if (m_Error)
        return;
    const png_uint_32 height = png_uint_32(m_Height);
    m_Library->rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i)
    {
        // The file's first row is the top one. With a height of 4 and `flipRows` set, file row 0
        // goes to memory row 3 and file row 3 to memory row 0, giving the bottom-first order that
        // images use.
        const ptrdiff_t row = flipRows ? ptrdiff_t(height - 1 - i) : ptrdiff_t(i);
        m_Library->rows[i] = pixels + row * rowBytes;
    }
    if (!DecodePNGRows(m_Library->png, m_Library->info, format, m_StrictCRC, m_Library->rows.data(), height))
        Fail();
}

// ---------------------------------------------------------------------------------------------
// JPEG decoding

namespace
{
// `library` must stay the first member: libjpeg passes back a pointer to it, and the exit
// functions cast that pointer to the whole struct to reach `jump`. The jump point has to be set
// before any call that can fail.
struct JPEGErrorManager
{
    jpeg_error_mgr library;
    jmp_buf jump;
};

// The library's message first, then back into the caller instead of ending the process.
void ExitJPEGError(j_common_ptr info)
{
    info->err->output_message(info);
    longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

void ExitJPEGErrorQuietly(j_common_ptr info)
{
    longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

// `library` comes first here too, so that `info->src` can be cast back to this struct.
struct JPEGSource
{
    jpeg_source_mgr library;
    ImageDecoder* decoder;
    // Room for the end-of-image marker after a full buffer that was still a short read.
    JOCTET buffer[JPEGImageDecoder::kSourceBufferSize + 2];
};

// A short read gets an end-of-image marker appended, so a truncated file finishes decoding instead
// of asking for input without end. A read of 10 bytes leaves 12 in the buffer, and a read of 0
// leaves just the 2 marker bytes.
boolean FillJPEGSource(j_decompress_ptr info)
{
    JPEGSource& source = *reinterpret_cast<JPEGSource*>(info->src);
    size_t n = source.decoder->Read(source.buffer, JPEGImageDecoder::kSourceBufferSize);
    if (n < JPEGImageDecoder::kSourceBufferSize)
    {
        source.buffer[n++] = 0xFF;
        source.buffer[n++] = JPEG_EOI;
    }
    source.library.next_input_byte = source.buffer;
    source.library.bytes_in_buffer = n;
    return TRUE;
}

void InitJPEGSource(j_decompress_ptr) {}
void TermJPEGSource(j_decompress_ptr) {}

// Skips may reach past the buffered bytes. With 30 buffered and 100 to skip, the buffer is
// dropped, 70 remain and a refill follows. Each refill yields at least the 2 marker bytes, so the
// loop ends even when the skip runs beyond the input.
void SkipJPEGInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *info->src;
    while (count > long(source.bytes_in_buffer))
    {
        count -= long(source.bytes_in_buffer);
        FillJPEGSource(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= size_t(count);
}
} // namespace

struct JPEGImageDecoder::Library
{
    jpeg_decompress_struct info;
    JPEGErrorManager error;
    JPEGSource source;
    // Tells whether `info` may be destroyed. Until `ReadJPEGHeader` runs, its memory is
    // uninitialised.
    bool created = false;
};

JPEGImageDecoder::JPEGImageDecoder() : m_Library(new Library) {}

JPEGImageDecoder::~JPEGImageDecoder()
{
    ReleaseLibraryObjects();
    delete m_Library;
}

void JPEGImageDecoder::ReleaseLibraryObjects()
{
    if (m_Library->created)
        jpeg_destroy_decompress(&m_Library->info);
    m_Library->created = false;
}

namespace
{
bool ReadJPEGHeader(jpeg_decompress_struct& info, JPEGErrorManager& error, JPEGSource& source,
                    ImageDecoder* decoder, bool& created)
{
    // The error manager has to be in place before the create call, which reports its own failures
    // through it.
    std::memset(&info, 0, sizeof(info));
    std::memset(&error, 0, sizeof(error));
    info.err = jpeg_std_error(&error.library);
    error.library.error_exit = &ExitJPEGError;
    if (setjmp(error.jump) != 0)
        return false;
    jpeg_CreateDecompress(&info, kJPEGVersion, sizeof(info));
    // Set only after creation succeeded, so a version mismatch leaves nothing to destroy. It
    // refers to the decoder's own flag and thus keeps its value across a jump.
    created = true;
    source.decoder = decoder;
    source.library.init_source = &InitJPEGSource;
    source.library.fill_input_buffer = &FillJPEGSource;
    source.library.skip_input_data = &SkipJPEGInput;
    source.library.resync_to_restart = &jpeg_resync_to_restart;
    source.library.term_source = &TermJPEGSource;
    info.src = &source.library;
    // The first fill is done by hand, because the init callback is empty and the buffer fields
    // have no values yet. Later fills are requested by the library.
    FillJPEGSource(&info);
    return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.image_height != 0;
}

bool DecodeJPEGRows(jpeg_decompress_struct& info, JPEGErrorManager& error, uint8_t* pixels, int32_t rowBytes,
                    bool flipRows, J_COLOR_SPACE space)
{
    if (setjmp(error.jump) != 0)
        return false;
    info.out_color_space = space;
    if (!jpeg_start_decompress(&info))
        return false;
    const JDIMENSION height = info.output_height;
    // libjpeg advances `output_scanline` with each row it delivers, and that drives the loop.
    // `line` is taken before the read because it selects the destination row.
    while (info.output_scanline < height)
    {
        const JDIMENSION line = info.output_scanline;
        const ptrdiff_t row = flipRows ? ptrdiff_t(height - 1 - line) : ptrdiff_t(line);
        JSAMPROW rowPointer = pixels + row * rowBytes;
        jpeg_read_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}
} // namespace

void JPEGImageDecoder::ReadHeader()
{
    if (m_Error)
        return;
    // Refused before anything is sized by them: sides beyond a texture's, or more pixels than
    // the input's bytes can code.
    const jpeg_decompress_struct& info = m_Library->info;
    const size_t known = KnownSourceSize();
    // The order of the tests matters: the image sizes in `info` mean something only once the
    // header read has succeeded. A known size of 0 switches the pixel limit off, and the product
    // is formed in 64 bits so that it cannot wrap.
    if (!ReadJPEGHeader(m_Library->info, m_Library->error, m_Library->source, this, m_Library->created) ||
        info.image_width > uint32_t(kMaxTextureSide) || info.image_height > uint32_t(kMaxTextureSide) ||
        (known != 0 && uint64_t(info.image_width) * info.image_height > uint64_t(known) * kMostPixelsPerByte))
    {
        Fail();
        return;
    }
    m_Width = int32_t(m_Library->info.image_width);
    m_Height = int32_t(m_Library->info.image_height);
}

// `rowBytes` must cover three or four bytes a pixel, depending on the format. Success destroys the
// library object, so decoding again takes a new call to set the source.
void JPEGImageDecoder::Decode(uint8_t* pixels, int32_t rowBytes, bool flipRows, int32_t format)
{
    if (m_Error)
        return;
    J_COLOR_SPACE space;
    switch (format)
    {
    case kTexFormatRGB24: space = JCS_RGB; break;
    case kTexFormatRGBA32: space = JCS_EXT_RGBA; break;
    case kTexFormatARGB32: space = JCS_EXT_ARGB; break;
    case kTexFormatBGR24: space = JCS_EXT_BGR; break;
    case kTexFormatBGRA32: space = JCS_EXT_BGRA; break;
    default: Fail(); return;
    }
    // The rows written are counted by the library's output height while the caller sized its
    // memory by `m_Height`, so a difference between them counts as a failure.
    if (!DecodeJPEGRows(m_Library->info, m_Library->error, pixels, rowBytes, flipRows, space) ||
        int64_t(m_Library->info.output_height) != m_Height)
    {
        Fail();
        return;
    }
    ReleaseLibraryObjects();
}

// ---------------------------------------------------------------------------------------------
// Encoding

void AppendImageBytes(dynamic_array<uint8_t>& output, const uint8_t* data, size_t size)
{
    const size_t needed = output.size() + size;
    if (needed > output.capacity())
        output.reserve(std::max(output.capacity() + output.capacity() / 2, needed));
    const size_t start = output.size();
    output.resize_uninitialized(needed);
    if (size != 0)
        std::memcpy(output.data() + start, data, size);
}

namespace
{
// Pairs the array with its write function, because a libpng callback can recover only one user
// pointer.
struct ImageOutput
{
    dynamic_array<uint8_t>* output;
    ImageWriteFunction write;
};

void WritePNGBytes(png_structp png, png_bytep data, png_size_t length)
{
    ImageOutput& out = *static_cast<ImageOutput*>(png_get_io_ptr(png));
    out.write(*out.output, data, length);
}

// Has nothing to flush, but must exist: given a null flush function, libpng falls back to one that
// treats the user pointer as a `FILE`.
void FlushPNG(png_structp) {}

bool WritePNGRows(png_structp png, png_infop info, const uint8_t* pixels, int32_t width, int32_t height,
                  int32_t rowBytes, int32_t format, ImageOutput* out)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, out, &WritePNGBytes, &FlushPNG);
    // Level 1 favours speed over file size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = height - 1; y >= 0; --y)
        png_write_row(png, pixels + ptrdiff_t(y) * rowBytes);
    png_write_end(png, nullptr);
    return true;
}
} // namespace

// Takes RGB24 or RGBA32 rows only, and any other format returns false before a byte is written.
// Bytes passed to `write` before a later failure are not taken back.
bool EncodeImageToPNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t format,
                      dynamic_array<uint8_t>& output, ImageWriteFunction write)
{
    if (format != kTexFormatRGB24 && format != kTexFormatRGBA32)
        return false;
    png_structp png = png_create_write_struct(kPNGVersion, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    ImageOutput out{&output, write};
    const bool ok = info != nullptr && WritePNGRows(png, info, pixels, width, height, rowBytes, format, &out);
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    return ok;
}

namespace
{
// source in the given format, converted through temporary when it differs.
const ImageReference& ConvertedImage(const ImageReference& source, int32_t format, Image& temporary)
{
    if (source.GetFormat() == format)
        return source;
    temporary.ReformatImage(source.GetWidth(), source.GetHeight(), format, true);
    temporary.BlitImage(source, kImageBlitConvert);
    return temporary;
}
} // namespace

bool ConvertAndEncodeToPNG(const ImageReference& image, dynamic_array<uint8_t>& output)
{
    // Formats without alpha go out as three bytes a pixel, so no constant alpha channel is stored.
    const int32_t format = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    Image temporary;
    const ImageReference& source = ConvertedImage(image, format, temporary);
    // An image with a side of 0 carries no data and is turned away here, before `output` is
    // touched.
    if (source.GetImageData() == nullptr)
        return false;
    output.reserve(4096);
    EncodeImageToPNG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), format,
                     output);
    return !output.empty();
}

namespace
{
struct JPEGDestination
{
    jpeg_destination_mgr library;
    ImageOutput out;
    JOCTET* buffer;
};

void InitJPEGDestination(j_compress_ptr) {}
void TermJPEGDestination(j_compress_ptr) {}

// libjpeg calls this when the buffer is full. The whole buffer is written whatever
// `free_in_buffer` says, since the library does not keep that field current at this point.
boolean EmptyJPEGDestination(j_compress_ptr info)
{
    JPEGDestination& destination = *reinterpret_cast<JPEGDestination*>(info->dest);
    destination.out.write(*destination.out.output, destination.buffer, kJPEGOutputBufferSize);
    destination.library.next_output_byte = destination.buffer;
    destination.library.free_in_buffer = kJPEGOutputBufferSize;
    return TRUE;
}

bool CompressJPEGRows(jpeg_compress_struct& info, JPEGErrorManager& error, JPEGDestination& destination,
                      const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int quality,
                      bool& created)
{
    if (setjmp(error.jump) != 0)
        return false;
    // As in decoding, `created` is set only once there is something to destroy, and the caller
    // still sees it after a jump.
    jpeg_CreateCompress(&info, kJPEGVersion, sizeof(info));
    created = true;
    destination.library.init_destination = &InitJPEGDestination;
    destination.library.empty_output_buffer = &EmptyJPEGDestination;
    destination.library.term_destination = &TermJPEGDestination;
    destination.library.next_output_byte = destination.buffer;
    destination.library.free_in_buffer = kJPEGOutputBufferSize;
    info.dest = &destination.library;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also load standard
    // quality tables, so the quality has to follow them.
    jpeg_set_defaults(&info);
    // The library limits quality to 1 to 100. FALSE lets table entries exceed 255: at quality 1
    // entries are scaled by 50, so a base entry of 16 becomes 800.
    jpeg_set_quality(&info, quality, FALSE);
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = height - 1; y >= 0; --y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + ptrdiff_t(y) * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Writes the last, partly filled buffer, which the empty terminate callback leaves alone. The
    // used part is the buffer size less the bytes still free.
    destination.out.write(*destination.out.output, destination.buffer,
                          kJPEGOutputBufferSize - destination.library.free_in_buffer);
    return true;
}
} // namespace

// `pixels` must be RGB24 rows; there is no format argument to check.
bool EncodeImageToJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int quality,
                       dynamic_array<uint8_t>& output, ImageWriteFunction write)
{
    // Heap-held so that nothing with a destructor lives in the frame that sets the jump.
    jpeg_compress_struct* info = static_cast<jpeg_compress_struct*>(
        NIMBO_MALLOC(kMemMallocFree, sizeof(jpeg_compress_struct) + sizeof(JPEGErrorManager) + sizeof(JPEGDestination)));
    // The error manager and destination lie behind `info` in one block, so freeing `info` frees
    // all three. Only the output buffer is a separate allocation.
    JPEGErrorManager* error = reinterpret_cast<JPEGErrorManager*>(info + 1);
    JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(error + 1);
    std::memset(info, 0, sizeof(*info) + sizeof(*error) + sizeof(*destination));
    info->err = jpeg_std_error(&error->library);
    // The library's standard manager would end the process; a failure returns false instead.
    error->library.error_exit = &ExitJPEGErrorQuietly;
    destination->out = {&output, write};
    destination->buffer = static_cast<JOCTET*>(NIMBO_MALLOC(kMemMallocFree, kJPEGOutputBufferSize));
    bool created = false;
    const bool ok = CompressJPEGRows(*info, *error, *destination, pixels, width, height, rowBytes, quality, created);
    // Has to come before the frees, because the library reaches its state through structs in that
    // block.
    if (created)
        jpeg_destroy_compress(info);
    NIMBO_FREE(kMemMallocFree, destination->buffer);
    NIMBO_FREE(kMemMallocFree, info);
    return ok;
}

// JPEG has no alpha channel, so every image goes through RGB24 and its alpha is dropped.
bool ConvertAndEncodeToJPEG(const ImageReference& image, dynamic_array<uint8_t>& output, int quality)
{
    Image temporary;
    const ImageReference& source = ConvertedImage(image, kTexFormatRGB24, temporary);
    if (source.GetImageData() == nullptr)
        return false;
    EncodeImageToJPEG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), quality,
                      output);
    return !output.empty();
}

// The whole PNG is built in a temporary array before the file is written.
bool WriteImageAsPNGFile(const ImageReference& image, const core::string& path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ConvertAndEncodeToPNG(image, bytes);
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
