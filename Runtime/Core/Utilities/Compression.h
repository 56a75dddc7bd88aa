#pragma once
// Block compression behind one dispatch: archive and bundle readers ask for a compressor or a
// decompressor by CompressionType and never learn which library does the work (LZ4 for both LZ4
// types, LZMA through a raw LZMA1 decoder). This player compresses with LZ4 only. An empty block
// compresses and decompresses to an empty block. Objects are created with a memory label and
// freed by their owner with the same label (NIMBO_DELETE); one object serves one thread at a time.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
};

class Compressor
{
public:
    virtual ~Compressor() = default;
    virtual int GetCompressionType() const = 0;
    virtual size_t GetMaxCompressedSize(size_t sourceSize) const = 0;
    // destinationSize: in, the room at destination; out, the compressed size.
    virtual bool Compress(const void* source, size_t sourceSize, void* destination,
                          size_t* destinationSize) = 0;
    // Kept for the interface's slot order; no compressor of this player uses them.
    virtual int GetReservedQuery() const { return 0; }
    virtual void ReservedOperation() {}
};

class Decompressor
{
public:
    virtual ~Decompressor() = default;
    virtual int GetCompressionType() const = 0;
    // sourceSize: in, the bytes at source; out, the bytes consumed. destinationSize: in, the
    // room at destination; out, the bytes produced.
    virtual bool Decompress(const void* source, size_t* sourceSize, void* destination,
                            size_t* destinationSize) = 0;
    // Streaming: StartStreaming prepares (or resets) the state held in *stateSlot, which the
    // caller keeps null before the first call; EndStreaming frees it.
    virtual bool StartStreaming(void** stateSlot) = 0;
    virtual void EndStreaming(void* state) = 0;
    virtual bool DecompressStreaming(void* state, const void* source, size_t* sourceSize, void* destination,
                                     size_t* destinationSize, bool final) = 0;

    // The whole output of the streams started from now on, when the caller knows it (0: not
    // known). A stream's header may ask for any dictionary; the known size bounds what it gets,
    // and without one a dictionary above kMaxUnboundedStreamingDictionary is refused.
    void SetStreamingOutputSize(uint64_t size) { m_StreamingOutputSize = size; }
    uint64_t GetStreamingOutputSize() const { return m_StreamingOutputSize; }

private:
    uint64_t m_StreamingOutputSize = 0;
};

inline constexpr uint64_t kMaxUnboundedStreamingDictionary = 64ull << 20;

// The most bytes compressedSize bytes of a stream of the type can decode to, so that a reader
// can check a stated size before it allocates it. LZ4 expands at most 255 to 1. LZMA at best
// spends about 0.3 bits on a 273-byte repeat (fourteen coder decisions at its most certain
// probability), a little over 7,000 to 1; 8,192 leaves room. Unknown types: the size itself.
inline constexpr uint64_t kLzmaMaxExpansion = 8192;
inline constexpr uint64_t MaxDecompressedSize(int type, uint64_t compressedSize)
{
    switch (type)
    {
    case kCompressionLzma:
        return compressedSize * kLzmaMaxExpansion + 4096;
    case kCompressionLz4:
    case kCompressionLz4HC:
        return compressedSize * 255 + 16;
    default:
        return compressedSize;
    }
}

// Null for kCompressionNone and for types this player cannot compress (logged).
Compressor* CreateCompressor(int type, MemoryLabel label);
// Null for kCompressionNone and unknown types (logged).
Decompressor* CreateDecompressor(int type, MemoryLabel label);
