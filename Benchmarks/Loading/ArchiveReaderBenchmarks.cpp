// Archive reading beside the libraries it decodes with: LZ4 blocks through
// ArchiveStorageReader::Read beside raw LZ4_decompress_safe, a streamed LZMA block read in 64 KB
// windows beside liblzma decoding the same stream directly, and 8 threads copying from one shared
// cached block beside 8 threads copying from a plain buffer. Each case checks what it read.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/MemoryFileStream.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>

#include <cstring>

using namespace archivetest;

namespace
{
// One pass over the stream is exactly 64 windows (4,194,304 / 65,536). The window loop relies on
// that, since a read counts as good only when it returns a full window.
constexpr uint32_t kBlockSize = 512u << 10;
constexpr size_t kStreamSize = 4u << 20;
constexpr size_t kWindow = 64u << 10;

// One file system and the containers, made once for the whole run.
struct Fixture
{
    Fixture()
    {
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        // Two blocks of data give the reader a second block to switch to. The raw LZ4 case decodes
        // only the first, which is all that lz4Block holds.
        data = PatternBytes(2 * kBlockSize, 11);
        Options lz4;
        lz4.blockSize = kBlockSize;
        lz4Container = BuildArchive({{"node", data}}, lz4);
        lz4Reader = Open(lz4Container);
        lz4Block = Lz4Encode(data.data(), kBlockSize);

        stream = PatternBytes(kStreamSize, 12);
        Options lzma;
        lzma.blockType = kCompressionLzma;
        lzma.streamed = true;
        lzmaContainer = BuildArchive({{"node", stream}}, lzma);
        lzmaReader = Open(lzmaContainer);
        // liblzma's input is the container's one block, the last bytes: the same encoding of the
        // same stream, which takes seconds to make a second time.
        const ArchiveBlockTable& blocks = lzmaReader->GetBlocks();
        // The copy below steps back from the container's end by this block's compressed size. With
        // a second block the tail would be the wrong bytes, and a size above the container's would
        // step before its beginning.
        if (blocks.blocks.size() != 1 || blocks.blocks[0].compressedSize > lzmaContainer.size())
            std::abort();
        lzmaStream.assign(lzmaContainer.end() - blocks.blocks[0].compressedSize, lzmaContainer.end());
    }

    // Passes on the buffer's address and size, so the fixture hands in members that it leaves
    // unchanged afterwards. A nonzero result from Initialize aborts, so no benchmark runs on a
    // reader that failed to open.
    ArchiveStorageReader* Open(Bytes& bytes)
    {
        FileEntry entry;
        MakeMemoryFileEntry(entry, kMemFile, kFileRead, bytes.data(), bytes.size(), false);
        ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        if (reader->Initialize(entry, 0) != 0)
            std::abort();
        return reader;
    }

    Bytes data, lz4Container, lz4Block;
    Bytes stream, lzmaContainer, lzmaStream;
    ArchiveStorageReader* lz4Reader;
    ArchiveStorageReader* lzmaReader;
};

// Builds the fixture on the first call. The benchmarks call this ahead of their timed loops, so
// the building is not measured, and when eight threads arrive together one constructs while the
// rest wait.
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void Lz4BlockThroughReader(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Bytes out(kBlockSize);
    int block = 0;
    for (auto _ : state)
    {
        // Alternating blocks: the one-entry cache decodes every read.
        uint64_t got = 0;
        if (!f.lz4Reader->Read(uint64_t(block) * kBlockSize, kBlockSize, out.data(), &got) || got != kBlockSize ||
            out[100] != f.data[uint64_t(block) * kBlockSize + 100])
            state.SkipWithError("wrong bytes");
        // Flips between 0 and 1, so reads start at 0, then 524,288, then 0 again.
        block ^= 1;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlockSize);
}
BENCHMARK(Lz4BlockThroughReader);

void Lz4BlockRawLz4(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Bytes out(kBlockSize);
    for (auto _ : state)
    {
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(f.lz4Block.data()),
                                                 reinterpret_cast<char*>(out.data()), int(f.lz4Block.size()),
                                                 int(out.size()));
        // LZ4 returns the decoded size, or a negative number for malformed input, so one
        // comparison catches both a failure and a short block.
        if (produced != int(kBlockSize) || out[100] != f.data[100])
            state.SkipWithError("wrong bytes");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlockSize);
}
BENCHMARK(Lz4BlockRawLz4);

void StreamedLzmaWindowsThroughReader(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Bytes out(kWindow);
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (size_t at = 0; at < kStreamSize; at += kWindow)
        {
            uint64_t got = 0;
            if (!f.lzmaReader->Read(at, kWindow, out.data(), &got) || got != kWindow)
                state.SkipWithError("short read");
            // Uses one byte of each window to keep the reads live. The check after the loop sees
            // only the final window, whose last byte is the last of the stream.
            sum += out[kWindow - 1];
        }
        benchmark::DoNotOptimize(sum);
        if (out[kWindow - 1] != f.stream[kStreamSize - 1])
            state.SkipWithError("wrong bytes");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamSize);
}
BENCHMARK(StreamedLzmaWindowsThroughReader)->Unit(benchmark::kMillisecond);

void StreamedLzmaWindowsRawLiblzma(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Bytes out(kWindow);
    for (auto _ : state)
    {
        // LZMA_VLI_UNKNOWN ends the filter list. The block's first 5 bytes are the LZMA
        // properties, from which liblzma allocates the options; the compressed data follows them.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream stream = LZMA_STREAM_INIT;
        const bool ready = lzma_properties_decode(&filters[0], nullptr, f.lzmaStream.data(), 5) == LZMA_OK &&
                           lzma_raw_decoder(&stream, filters) == LZMA_OK;
        // The options are needed only while the decoder is set up. If the properties were refused
        // the pointer is null, which free accepts.
        free(filters[0].options);
        if (!ready)
        {
            state.SkipWithError("liblzma refused the stream's properties");
            return;
        }
        stream.next_in = f.lzmaStream.data() + 5;
        stream.avail_in = f.lzmaStream.size() - 5;
        size_t total = 0;
        // Stops on the count of bytes produced. Each turn offers the same buffer again, so a call
        // that leaves avail_out at 0 adds 65,536 to total, and 64 such turns finish the stream.
        while (total < kStreamSize)
        {
            stream.next_out = out.data();
            stream.avail_out = out.size();
            const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
            total += out.size() - stream.avail_out;
            if (ret != LZMA_OK && ret != LZMA_STREAM_END)
                break;
        }
        lzma_end(&stream);
        if (total != kStreamSize || out[kWindow - 1] != f.stream[kStreamSize - 1])
            state.SkipWithError("wrong bytes");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamSize);
}
BENCHMARK(StreamedLzmaWindowsRawLiblzma)->Unit(benchmark::kMillisecond);

void SharedCachedBlockThroughReader(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Bytes out(4096);
    // Threads start 4,096 bytes apart, thread 0 at 0 and thread 7 at 28,672. Each has its own
    // buffer and offset; the reader is shared.
    uint64_t at = uint64_t(state.thread_index()) * 4096;
    for (auto _ : state)
    {
        uint64_t got = 0;
        if (!f.lz4Reader->Read(at, out.size(), out.data(), &got) || out[0] != f.data[at])
            state.SkipWithError("wrong bytes");
        // The modulus is 524,288 - 4,096 = 520,192, so a read always ends inside the first block
        // and no thread asks for the second. From 458,752 the next step gives 524,288, which wraps
        // to 4,096.
        at = (at + 65536) % (kBlockSize - out.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
// Wall time makes the threads' waiting on one another count toward the rate, which CPU time would
// leave out.
BENCHMARK(SharedCachedBlockThroughReader)->Threads(8)->UseRealTime();

void SharedCachedBlockPlainMemcpy(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Bytes out(4096);
    uint64_t at = uint64_t(state.thread_index()) * 4096;
    for (auto _ : state)
    {
        std::memcpy(out.data(), f.data.data() + at, out.size());
        benchmark::DoNotOptimize(out.data());
        // Must step exactly as the reader case does, so that both copy the same ranges.
        at = (at + 65536) % (kBlockSize - out.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(SharedCachedBlockPlainMemcpy)->Threads(8)->UseRealTime();
} // namespace
