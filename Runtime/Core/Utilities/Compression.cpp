/*
 * Maps a compression type number to a codec object and implements the codecs on top of LZ4 and
 * liblzma. LZ4 work is one-shot and stateless: sizes are checked, narrowed to int and handed to
 * the library. Both LZMA paths read a five-byte properties header through InitLzmaDecoder and then
 * pump data through RunLzmaDecoder. The one-shot path keeps its decoder on the stack; the
 * streaming path keeps it in a heap state that the caller carries from StartStreaming through
 * repeated DecompressStreaming calls to EndStreaming.
 */
#include "Runtime/Core/Utilities/Compression.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

#include <lz4.h>
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// The LZ4 entry points take int sizes.
constexpr size_t kMaxLz4Size = 0x7FFFFFFF;

class Lz4Compressor final : public Compressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    size_t GetMaxCompressedSize(size_t sourceSize) const override
    {
        // Zero stands for a size that cannot be compressed; the test comes first because the cast
        // to int could not hold it. For 1000 bytes LZ4 answers 1000 + 1000/255 + 16 = 1019.
        return sourceSize >= kMaxLz4Size
                   ? 0
                   : static_cast<size_t>(LZ4_compressBound(static_cast<int>(sourceSize)));
    }
    bool Compress(const void* source, size_t sourceSize, void* destination, size_t* destinationSize) override
    {
        // Both sizes are narrowed to int below, so even a destination with too much room is
        // refused. *destinationSize keeps its value on this path.
        if (sourceSize >= kMaxLz4Size || *destinationSize >= kMaxLz4Size)
            return false;
        // LZ4 would write a one-byte block for nothing; an empty block stays empty.
        if (sourceSize == 0)
        {
            *destinationSize = 0;
            return true;
        }
        // LZ4 returns 0 when the block does not fit the room, so a failure here reports a size of
        // 0 along with false.
        const int written =
            LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                 static_cast<int>(sourceSize), static_cast<int>(*destinationSize));
        *destinationSize = written > 0 ? static_cast<size_t>(written) : 0;
        return written > 0;
    }
};

class Lz4Decompressor final : public Decompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    bool Decompress(const void* source, size_t* sourceSize, void* destination,
                    size_t* destinationSize) override
    {
        if (*sourceSize >= kMaxLz4Size || *destinationSize >= kMaxLz4Size)
            return false;
        if (*sourceSize == 0)
        {
            *destinationSize = 0;
            return true;
        }
        // The destination size is a capacity, not the expected length; a block that would exceed
        // it gives a negative result, as malformed data does. Success means the whole source was
        // used, so *sourceSize stays as passed.
        const int produced =
            LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                static_cast<int>(*sourceSize), static_cast<int>(*destinationSize));
        // Zero is a valid result: the block LZ4 itself writes for empty input.
        if (produced < 0)
            return false;
        *destinationSize = static_cast<size_t>(produced);
        return true;
    }
    bool StartStreaming(void**) override { return false; }
    void EndStreaming(void*) override {}
    bool DecompressStreaming(void*, const void*, size_t*, void*, size_t*, bool) override { return false; }
};

// The LZMA properties header: lc/lp/pb in one byte, then the 32-bit dictionary size.
constexpr size_t kLzmaPropertiesSize = 5;

void* LzmaAlloc(void*, size_t count, size_t size)
{
    // The product must not wrap to a small number, or liblzma would write past the block it got.
    // The size test avoids a division by zero.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return NIMBO_MALLOC_NULL(kMemFile, count * size);
}

void LzmaFree(void*, void* ptr)
{
    NIMBO_FREE(kMemFile, ptr);
}

const lzma_allocator kLzmaFileAllocator = {&LzmaAlloc, &LzmaFree, nullptr};

// A raw LZMA1 decoder for the header's properties. The dictionary may be capped: data that
// fits in the output never reaches further back than the output's size.
bool InitLzmaDecoder(lzma_stream& stream, const uint8_t* properties, size_t dictionaryCap,
                     uint64_t refusedAbove = 0)
{
    // LZMA_VLI_UNKNOWN ends the filter chain. lzma_properties_decode allocates the options, which
    // must be freed on each path after it succeeds.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], &kLzmaFileAllocator, properties, kLzmaPropertiesSize) != LZMA_OK)
        return false;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // Refusing has to come before lzma_raw_decoder, which allocates the dictionary. A limit of 0
    // turns the check off; a dictionary exactly at the limit passes.
    if (refusedAbove != 0 && options->dict_size > refusedAbove)
    {
        kLzmaFileAllocator.free(nullptr, options);
        return false;
    }
    // A header asking for 4 GiB with a cap of 50000 gets 50000. The cast loses nothing: a cap that
    // reaches it is below the 32-bit dict_size.
    if (dictionaryCap != 0 && options->dict_size > dictionaryCap)
        options->dict_size =
            dictionaryCap < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(dictionaryCap);
    stream = LZMA_STREAM_INIT;
    stream.allocator = &kLzmaFileAllocator;
    const lzma_ret ret = lzma_raw_decoder(&stream, filters);
    // The decoder keeps its own copy of the options.
    kLzmaFileAllocator.free(nullptr, options);
    if (ret != LZMA_OK)
    {
        // Releases what a half-built decoder holds, so callers owe lzma_end only after a true
        // result.
        lzma_end(&stream);
        return false;
    }
    return true;
}

// Decodes until the stream ends, the input runs out or the output is full. Raw LZMA1 without
// an end mark never says it ended, and a call that can make no progress answers LZMA_BUF_ERROR:
// neither is a fault of the data.
bool RunLzmaDecoder(lzma_stream& stream, lzma_action action)
{
    for (;;)
    {
        const size_t inBefore = stream.avail_in;
        const size_t outBefore = stream.avail_out;
        const lzma_ret ret = lzma_code(&stream, action);
        if (ret == LZMA_STREAM_END || ret == LZMA_BUF_ERROR)
            return true;
        if (ret != LZMA_OK)
            return false;
        // True means no fault, not a finished stream: decoding also stops when either buffer is
        // used up, and the caller learns from the stream's counters how far it got.
        if (stream.avail_in == 0 || stream.avail_out == 0 ||
            (stream.avail_in == inBefore && stream.avail_out == outBefore))
            return true;
    }
}

// Allocated as raw memory without a constructor, so StartStreaming must assign both fields before
// anything reads them.
struct LzmaStreamingState
{
    lzma_stream stream;
    // True while stream holds a live decoder: it tells both whether the header is still due and
    // whether lzma_end is owed.
    bool headerRead;
};

class LzmaDecompressor final : public Decompressor
{
public:
    int GetCompressionType() const override { return kCompressionLzma; }

    bool Decompress(const void* source, size_t* sourceSize, void* destination,
                    size_t* destinationSize) override
    {
        if (*sourceSize == 0)
        {
            *destinationSize = 0;
            return true;
        }
        if (*sourceSize < kLzmaPropertiesSize)
            return false;
        lzma_stream stream;
        // A one-shot output of fewer than 4 GiB bounds the dictionary a header may ask for.
        const size_t cap =
            *destinationSize < UINT32_MAX ? std::max<size_t>(*destinationSize, LZMA_DICT_SIZE_MIN) : 0;
        if (!InitLzmaDecoder(stream, static_cast<const uint8_t*>(source), cap))
            return false;
        stream.next_in = static_cast<const uint8_t*>(source) + kLzmaPropertiesSize;
        stream.avail_in = *sourceSize - kLzmaPropertiesSize;
        stream.next_out = static_cast<uint8_t*>(destination);
        stream.avail_out = *destinationSize;
        // total_in counts from behind the header, so the header size is added back below. On a
        // fault both sizes keep the caller's values.
        const bool ok = RunLzmaDecoder(stream, LZMA_RUN);
        if (ok)
        {
            *sourceSize = static_cast<size_t>(stream.total_in) + kLzmaPropertiesSize;
            *destinationSize = static_cast<size_t>(stream.total_out);
        }
        lzma_end(&stream);
        return ok;
    }

    bool StartStreaming(void** stateSlot) override
    {
        LzmaStreamingState* state = static_cast<LzmaStreamingState*>(*stateSlot);
        if (state == nullptr)
        {
            state = static_cast<LzmaStreamingState*>(NIMBO_MALLOC_NULL(kMemFile, sizeof(LzmaStreamingState)));
            if (state == nullptr)
                return false;
            *stateSlot = state;
        }
        else if (state->headerRead)
            lzma_end(&state->stream);
        // Reached for new and reused states alike; a reused decoder was ended first, since
        // overwriting its stream would leak it. The next piece must begin with a header again.
        state->stream = LZMA_STREAM_INIT;
        state->headerRead = false;
        return true;
    }

    void EndStreaming(void* opaque) override
    {
        LzmaStreamingState* state = static_cast<LzmaStreamingState*>(opaque);
        if (state == nullptr)
            return;
        if (state->headerRead)
            lzma_end(&state->stream);
        NIMBO_FREE(kMemFile, state);
    }

    bool DecompressStreaming(void* opaque, const void* source, size_t* sourceSize, void* destination,
                             size_t* destinationSize, bool final) override
    {
        LzmaStreamingState* state = static_cast<LzmaStreamingState*>(opaque);
        // The amounts are saved and both counts zeroed before any check, so an early refusal
        // reports nothing consumed and nothing produced.
        const size_t sourceAvailable = *sourceSize;
        const size_t destinationAvailable = *destinationSize;
        *sourceSize = 0;
        *destinationSize = 0;
        if (state == nullptr)
            return false;
        const uint8_t* input = static_cast<const uint8_t*>(source);
        size_t headerBytes = 0;
        if (!state->headerRead)
        {
            // A few header bytes must not buy gigabytes: the output bounds the dictionary.
            const uint64_t outputSize = GetStreamingOutputSize();
            // An output of 3000 bytes gives a cap of 4096, one of 50000 gives 50000. An unknown
            // size gives no cap, but the limit below then applies.
            const size_t cap = outputSize != 0 && outputSize < UINT32_MAX
                                   ? std::max<size_t>(static_cast<size_t>(outputSize), LZMA_DICT_SIZE_MIN)
                                   : 0;
            const uint64_t refusedAbove = outputSize == 0 ? kMaxUnboundedStreamingDictionary : 0;
            // The header is not gathered across calls: the first piece must hold all five bytes.
            // After a refusal headerRead is still false, so the caller may offer the header again.
            if (sourceAvailable < kLzmaPropertiesSize ||
                !InitLzmaDecoder(state->stream, input, cap, refusedAbove))
                return false;
            state->headerRead = true;
            headerBytes = kLzmaPropertiesSize;
        }
        lzma_stream& stream = state->stream;
        stream.next_in = input + headerBytes;
        stream.avail_in = sourceAvailable - headerBytes;
        stream.next_out = static_cast<uint8_t*>(destination);
        stream.avail_out = destinationAvailable;
        // Once final has been passed, liblzma expects later calls to keep it and to offer exactly
        // the input left over.
        const bool ok = RunLzmaDecoder(stream, final ? LZMA_FINISH : LZMA_RUN);
        *sourceSize = sourceAvailable - stream.avail_in;
        *destinationSize = destinationAvailable - stream.avail_out;
        return ok;
    }
};
} // namespace

Compressor* CreateCompressor(int type, MemoryLabel label)
{
    switch (type)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLz4:
        return NIMBO_NEW(Lz4Compressor, label);
    default:
        ErrorString(Format("Compressing this format (%d) is not supported on this platform.", type));
        return nullptr;
    }
}

Decompressor* CreateDecompressor(int type, MemoryLabel label)
{
    switch (type)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLzma:
        return NIMBO_NEW(LzmaDecompressor, label);
    // LZ4HC differs only in how the encoder searches; its blocks have the plain LZ4 format, so one
    // decoder serves both and reports kCompressionLz4.
    case kCompressionLz4:
    case kCompressionLz4HC:
        return NIMBO_NEW(Lz4Decompressor, label);
    default:
        ErrorString(Format("Decompressing this format (%d) is not supported on this platform.", type));
        return nullptr;
    }
}
