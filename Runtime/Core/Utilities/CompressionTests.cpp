/*
 * Exercises the codecs through the two factory functions, never naming the codec classes. LZ4 data
 * comes from the factory's own compressor and is read back; LZMA blocks are built here with
 * liblzma's encoder, as the factory offers no LZMA compressor. The size arguments are both input
 * and output, so they carry values from one call to the next unless set again. Inputs come from
 * fixed seeds, and objects are deleted with the kMemFile label they were created with.
 */
#include "Runtime/Core/Utilities/Compression.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Yields values from 0 to alphabet - 1; a smaller alphabet makes the data easier to compress. The
// sequence of mt19937 is fixed by the C++ standard, so a seed gives the same bytes on every
// platform.
Bytes RandomBytes(size_t size, uint32_t seed, int alphabet)
{
    std::mt19937 rng(seed);
    Bytes data(size);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(rng() % alphabet);
    return data;
}

// The block format archives store: the 5 properties bytes, then the raw LZMA1 stream, with or
// without the end mark.
Bytes LzmaBlock(const Bytes& data, bool endMark)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 16;
    // With ext_flags at 0 the LZMA1EXT encoder writes no end mark and needs the exact uncompressed
    // size up front instead.
    if (!endMark)
    {
        options.ext_flags = 0;
        options.ext_size_low = static_cast<uint32_t>(data.size());
        options.ext_size_high = 0;
    }
    lzma_filter filters[2] = {{endMark ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    // Sized once with slack, because the stream points into the vector while encoding: 30000 bytes
    // of data get 5 + 30000 + 15000 + 1024 = 46029.
    Bytes block(5 + data.size() + data.size() / 2 + 1024);
    // The header carries only lc/lp/pb and the dictionary size, so it is the same for both
    // variants and is encoded under the plain LZMA1 id.
    lzma_filter propertyFilter = {LZMA_FILTER_LZMA1, &options};
    EXPECT_EQ(lzma_properties_encode(&propertyFilter, block.data()), LZMA_OK);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = block.data() + 5;
    stream.avail_out = block.size() - 5;
    lzma_ret ret;
    // All input is present, so every call passes LZMA_FINISH. The loop ends on an error too: a
    // full buffer makes lzma_code answer LZMA_BUF_ERROR.
    do
        ret = lzma_code(&stream, LZMA_FINISH);
    while (ret == LZMA_OK);
    EXPECT_EQ(ret, LZMA_STREAM_END);
    block.resize(5 + stream.total_out);
    lzma_end(&stream);
    return block;
}
} // namespace

TEST(Compression, DispatchCreatesOnlyWhatThePlayerSupports)
{
    struct Case
    {
        int type;
        bool compressor;     // else decompressor
        int expectedType;    // -1: null
        const char* message; // logged, or null
    };
    const Case cases[] = {
        {0, true, -1, nullptr},
        {1, true, -1, "Compressing this format (1) is not supported on this platform."},
        {2, true, 2, nullptr},
        {3, true, -1, "Compressing this format (3) is not supported on this platform."},
        {0, false, -1, nullptr},
        {1, false, 1, nullptr},
        {2, false, 2, nullptr},
        {3, false, 2, nullptr},
        {4, false, -1, "Decompressing this format (4) is not supported on this platform."},
        {7, false, -1, "Decompressing this format (7) is not supported on this platform."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << (c.compressor ? " compressor" : " decompressor"));
        LogCapture log;
        // Stays -1 when the factory returns null; no real type has that number.
        int type = -1;
        if (c.compressor)
        {
            Compressor* compressor = CreateCompressor(c.type, kMemFile);
            if (compressor != nullptr)
                type = compressor->GetCompressionType();
            NIMBO_DELETE(compressor, kMemFile);
        }
        else
        {
            Decompressor* decompressor = CreateDecompressor(c.type, kMemFile);
            if (decompressor != nullptr)
                type = decompressor->GetCompressionType();
            NIMBO_DELETE(decompressor, kMemFile);
        }
        EXPECT_EQ(type, c.expectedType);
        if (c.message == nullptr)
            EXPECT_EQ(log.Count(), 0u);
        else
        {
            ASSERT_EQ(log.Count(), 1u);
            EXPECT_EQ(log.Entries()[0].text, c.message);
            EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        }
    }
}

TEST(Compression, Lz4RoundTripsRandomAndRepetitiveData)
{
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemFile);
    // Created for LZ4HC but fed plain LZ4 blocks, which checks that both types share one decoder.
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemFile);
    ASSERT_TRUE(compressor && decompressor);
    EXPECT_EQ(compressor->GetReservedQuery(), 0);
    const Bytes inputs[] = {Bytes{}, Bytes{42}, RandomBytes(100000, 1, 256), RandomBytes(100000, 2, 4)};
    for (const Bytes& input : inputs)
    {
        SCOPED_TRACE(input.size());
        // One byte beyond the bound, so an oversized result can show up in the check below instead
        // of being stopped by the room.
        Bytes packed(compressor->GetMaxCompressedSize(input.size()) + 1);
        size_t packedSize = packed.size();
        ASSERT_TRUE(compressor->Compress(input.data(), input.size(), packed.data(), &packedSize));
        EXPECT_LE(packedSize, compressor->GetMaxCompressedSize(input.size()));
        // LZ4 would encode empty input as one byte; this pins the empty block instead.
        EXPECT_EQ(packedSize == 0, input.empty());

        // Room for 16 bytes too many: Decompress must treat it as capacity and lower outputSize to
        // the real length.
        Bytes output(input.size() + 16, 0xEE);
        size_t sourceSize = packedSize;
        size_t outputSize = output.size();
        ASSERT_TRUE(decompressor->Decompress(packed.data(), &sourceSize, output.data(), &outputSize));
        ASSERT_EQ(outputSize, input.size());
        output.resize(outputSize);
        EXPECT_EQ(output, input);
    }
    NIMBO_DELETE(compressor, kMemFile);
    NIMBO_DELETE(decompressor, kMemFile);
}

TEST(Compression, Lz4RefusesShortRoomCorruptDataAndStreaming)
{
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemFile);
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4, kMemFile);
    const Bytes input = RandomBytes(4096, 3, 256);
    Bytes packed(compressor->GetMaxCompressedSize(input.size()));

    // 4096 random bytes cannot shrink to 100. The failed call sets tooSmall to 0.
    size_t tooSmall = 100;
    EXPECT_FALSE(compressor->Compress(input.data(), input.size(), packed.data(), &tooSmall));
    // 2^31 is past the int range LZ4 takes. The refusal comes before the source is read, so the
    // 4096-byte buffer is enough.
    size_t huge = size_t(1) << 31;
    EXPECT_FALSE(compressor->Compress(input.data(), huge, packed.data(), &tooSmall));

    size_t packedSize = packed.size();
    ASSERT_TRUE(compressor->Compress(input.data(), input.size(), packed.data(), &packedSize));
    Bytes output(input.size());
    size_t sourceSize = packedSize;
    // LZ4 treats short room as an error, unlike the LZMA decoder, which stops at a full output and
    // reports success.
    size_t outputSize = input.size() - 1; // one byte short
    EXPECT_FALSE(decompressor->Decompress(packed.data(), &sourceSize, output.data(), &outputSize));
    sourceSize = packedSize / 2; // cut off
    outputSize = output.size();
    EXPECT_FALSE(decompressor->Decompress(packed.data(), &sourceSize, output.data(), &outputSize));

    void* state = nullptr;
    EXPECT_FALSE(decompressor->StartStreaming(&state));
    sourceSize = packedSize;
    outputSize = output.size();
    EXPECT_FALSE(decompressor->DecompressStreaming(state, packed.data(), &sourceSize, output.data(),
                                                   &outputSize, true));
    decompressor->EndStreaming(state);
    NIMBO_DELETE(compressor, kMemFile);
    NIMBO_DELETE(decompressor, kMemFile);
}

TEST(Compression, LzmaDecodesPropertiesThenRawStreamWithOrWithoutEndMark)
{
    Decompressor* decompressor = CreateDecompressor(kCompressionLzma, kMemFile);
    const Bytes input = RandomBytes(50000, 4, 16);
    for (bool endMark : {true, false})
    {
        SCOPED_TRACE(endMark ? "end mark" : "no end mark");
        const Bytes block = LzmaBlock(input, endMark);
        Bytes output(input.size());
        size_t sourceSize = block.size();
        // Exactly the decoded size: without an end mark the decoder stops on spent buffers, not on
        // a signal in the data.
        size_t outputSize = output.size();
        ASSERT_TRUE(decompressor->Decompress(block.data(), &sourceSize, output.data(), &outputSize));
        EXPECT_EQ(sourceSize, block.size());
        EXPECT_EQ(outputSize, input.size());
        EXPECT_EQ(output, input);
    }

    // An empty block is an empty result; a block shorter than its header, bad properties or
    // damaged data are refused.
    Bytes output(16);
    size_t sourceSize = 0;
    size_t outputSize = output.size();
    EXPECT_TRUE(decompressor->Decompress(nullptr, &sourceSize, output.data(), &outputSize));
    EXPECT_EQ(outputSize, 0u);
    Bytes block = LzmaBlock(input, true);
    sourceSize = 4;
    outputSize = output.size();
    EXPECT_FALSE(decompressor->Decompress(block.data(), &sourceSize, output.data(), &outputSize));
    Bytes badProperties = block;
    // The byte packs (pb * 5 + lp) * 9 + lc, at most 224, so 255 is invalid.
    badProperties[0] = 0xFF;
    sourceSize = badProperties.size();
    EXPECT_FALSE(decompressor->Decompress(badProperties.data(), &sourceSize, output.data(), &outputSize));
    Bytes damaged = block;
    damaged[5] = 0xFF; // the range coder's first byte must be 0
    // Full room for the output, so the refusal can come only from the damaged byte.
    output.resize(input.size());
    sourceSize = damaged.size();
    outputSize = output.size();
    EXPECT_FALSE(decompressor->Decompress(damaged.data(), &sourceSize, output.data(), &outputSize));
    NIMBO_DELETE(decompressor, kMemFile);
}

TEST(Compression, LzmaStreamsInPiecesAndRestarts)
{
    Decompressor* decompressor = CreateDecompressor(kCompressionLzma, kMemFile);
    const Bytes input = RandomBytes(30000, 5, 8);
    const Bytes block = LzmaBlock(input, true);
    void* state = nullptr;
    ASSERT_TRUE(decompressor->StartStreaming(&state));
    ASSERT_NE(state, nullptr);

    // Four bytes cannot hold the header: nothing is consumed.
    uint8_t scratch[8];
    size_t sourceSize = 4;
    size_t outputSize = sizeof(scratch);
    EXPECT_FALSE(
        decompressor->DecompressStreaming(state, block.data(), &sourceSize, scratch, &outputSize, false));
    EXPECT_EQ(sourceSize, 0u);
    EXPECT_EQ(outputSize, 0u);
    // The refused short call left the state waiting for a header, so the same state can be offered
    // another one.
    Bytes badHeader = LzmaBlock(input, true);
    badHeader[0] = 0xFF;
    sourceSize = badHeader.size();
    outputSize = sizeof(scratch);
    EXPECT_FALSE(
        decompressor->DecompressStreaming(state, badHeader.data(), &sourceSize, scratch, &outputSize, true));
    EXPECT_EQ(sourceSize, 0u);

    // Small pieces both ways; the same state serves a second block after a restart.
    for (bool endMark : {true, false})
    {
        SCOPED_TRACE(endMark ? "end mark" : "no end mark");
        const Bytes block = LzmaBlock(input, endMark);
        // The first round finds a state without a decoder; the second has the first round's
        // decoder to release.
        ASSERT_TRUE(decompressor->StartStreaming(&state));
        Bytes output;
        size_t consumed = 0;
        for (;;)
        {
            // Eight symbols need about 3 bits each, so 777 packed bytes hold roughly 2000 decoded
            // ones. The 1000-byte chunk fills first, and the unread rest of the piece is offered
            // again next time.
            const size_t piece = std::min<size_t>(block.size() - consumed, 777);
            uint8_t chunk[1000];
            sourceSize = piece;
            outputSize = sizeof(chunk);
            // The final flag turns true once a piece reaches the block's end and stays true,
            // because the rest is then offered whole.
            ASSERT_TRUE(decompressor->DecompressStreaming(state, block.data() + consumed, &sourceSize, chunk,
                                                          &outputSize, consumed + piece == block.size()));
            ASSERT_LE(sourceSize, piece);
            consumed += sourceSize;
            output.insert(output.end(), chunk, chunk + outputSize);
            // Spent input alone is no reason to stop, as the decoder may still hold output that
            // did not fit the chunk.
            if (sourceSize == 0 && outputSize == 0)
                break;
        }
        EXPECT_EQ(consumed, block.size());
        EXPECT_EQ(output, input);
    }
    decompressor->EndStreaming(state);
    NIMBO_DELETE(decompressor, kMemFile);
}

// A header may ask for a dictionary of 4 GiB for a few bytes of data: the known output size
// bounds it, and without one the stream is refused before anything is allocated.
TEST(Compression, LzmaStreamingBoundsTheDictionaryAHeaderAsksFor)
{
    Decompressor* decompressor = CreateDecompressor(kCompressionLzma, kMemFile);
    const Bytes input = RandomBytes(3000, 6, 8);
    Bytes block = LzmaBlock(input, true);
    // Bytes 1 to 4 are the dictionary size; byte 0 stays valid, so the header still decodes.
    for (int i = 1; i <= 4; ++i)
        block[i] = 0xFF;
    // With 0 the request exceeds the 64 MiB limit and is refused; with 3000 the dictionary is cut
    // to 4096, LZMA_DICT_SIZE_MIN, which still covers all the data.
    for (const uint64_t known : {uint64_t{0}, uint64_t{input.size()}})
    {
        SCOPED_TRACE(known);
        // Must be set before the first DecompressStreaming call, which reads it together with the
        // header.
        decompressor->SetStreamingOutputSize(known);
        void* state = nullptr;
        ASSERT_TRUE(decompressor->StartStreaming(&state));
        Bytes output(input.size());
        size_t sourceSize = block.size();
        size_t outputSize = output.size();
        const bool ok = decompressor->DecompressStreaming(state, block.data(), &sourceSize, output.data(),
                                                          &outputSize, true);
        if (known == 0)
        {
            EXPECT_FALSE(ok);
            EXPECT_EQ(outputSize, 0u);
        }
        else
        {
            ASSERT_TRUE(ok);
            EXPECT_EQ(output, input);
        }
        decompressor->EndStreaming(state);
    }
    NIMBO_DELETE(decompressor, kMemFile);
}
