// Archive writing beside the libraries it builds on: 100 MB re-encoded into LZ4 blocks of 128 KB
// through ArchiveStorageWriter (into a memory file, so the disk does not count) beside raw
// LZ4_compress_default over the same blocks, and the writer's CRC-32 beside zlib's crc32. Each
// case checks what it produced.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Loading/Archive/ArchiveStorageWriter.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/MemoryFileSystemHandler.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdlib>

using namespace archivetest;

namespace
{
// 100 MB makes 800 blocks of 131,072 bytes. The checksum cases read only the first 16 MB of the
// same data, so kChecksumSize must not exceed kDataSize.
constexpr size_t kDataSize = 100u << 20;
constexpr uint32_t kArchiveWriterBlockSize = 128u << 10;
constexpr size_t kChecksumSize = 16u << 20;

struct ArchiveWriterFixture
{
    ArchiveWriterFixture()
    {
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        // The writer case opens a path under mem:/, so the memory file system is acquired here,
        // before any timing starts.
        GetFileSystem()->AcquireMemoryFileSystem();
        data = PatternBytes(kDataSize, 21);
    }
    Bytes data;
};

ArchiveWriterFixture& ArchiveWriterGetFixture()
{
    static ArchiveWriterFixture fixture;
    return fixture;
}

void Lz4ReencodeThroughWriter(benchmark::State& state)
{
    const Bytes& data = ArchiveWriterGetFixture().data;
    uint64_t written = 0;
    for (auto _ : state)
    {
        // A new writer for each iteration puts opening, compressing, adding the node and finishing
        // all inside the measured time.
        ArchiveStorageWriter writer;
        // Pieces of 64 KB, as the converter hands them over.
        if (!writer.Open("mem:/benchmark.bundle", false) || !writer.BeginBlock(kCompressionLz4, 1, kArchiveWriterBlockSize))
            std::abort();
        // Two pieces fill one 128 KB block, and 1,600 pieces cover the data. The min trims the
        // last piece if the data size stops being a multiple of 65,536.
        for (size_t at = 0; at < data.size(); at += 65536)
            writer.AddData(data.data() + at, static_cast<uint32_t>(std::min<size_t>(65536, data.size() - at)));
        // One node spans the whole data, from offset 0 to its full size.
        writer.AddNode("node", 0, 0, data.size());
        if (!writer.Finish(nullptr) || writer.GetUncompressedTotal() != data.size())
            std::abort();
        written = writer.GetCompressedTotal();
    }
    state.counters["compressed"] = static_cast<double>(written);
    // The rate counts uncompressed bytes here and in the raw LZ4 case, so the two compare directly
    // however well the data compresses.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(Lz4ReencodeThroughWriter)->Unit(benchmark::kMillisecond);

void Lz4RawLiblz4(benchmark::State& state)
{
    const Bytes& data = ArchiveWriterGetFixture().data;
    // At the bound, 131,602 bytes for a 131,072-byte block, LZ4 has room even for data that does
    // not shrink, so a result of 0 or less below is a real failure.
    Bytes out(LZ4_compressBound(kArchiveWriterBlockSize));
    uint64_t written = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter reports one pass over the data and not the sum of all
        // iterations.
        written = 0;
        for (size_t at = 0; at < data.size(); at += kArchiveWriterBlockSize)
        {
            const int size = static_cast<int>(std::min<size_t>(kArchiveWriterBlockSize, data.size() - at));
            const int produced = LZ4_compress_default(reinterpret_cast<const char*>(data.data() + at),
                                                      reinterpret_cast<char*>(out.data()), size,
                                                      static_cast<int>(out.size()));
            if (produced <= 0)
                std::abort();
            // A block that grew counts at its original size, as if stored uncompressed: 131,602
            // produced adds 131,072.
            written += static_cast<uint64_t>(std::min(produced, size));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["compressed"] = static_cast<double>(written);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(Lz4RawLiblz4)->Unit(benchmark::kMillisecond);

void Crc32OfTheWriter(benchmark::State& state)
{
    const Bytes& data = ArchiveWriterGetFixture().data;
    uint32_t crc = 0;
    for (auto _ : state)
        crc = CRC32Finalize(CRC32Update(0xFFFFFFFFu, data.data(), kChecksumSize));
    // The writer's functions take the all-ones start value and the final step from the caller,
    // while zlib's crc32 does both internally and starts from 0. The finished values must still be
    // equal.
    if (crc != crc32(crc32(0, nullptr, 0), data.data(), kChecksumSize))
        std::abort();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChecksumSize));
}
BENCHMARK(Crc32OfTheWriter)->Unit(benchmark::kMillisecond);

void Crc32OfZlib(benchmark::State& state)
{
    const Bytes& data = ArchiveWriterGetFixture().data;
    uLong crc = 0;
    for (auto _ : state)
        crc = crc32(crc32(0, nullptr, 0), data.data(), kChecksumSize);
    // Nothing else reads the result, so this keeps the checksum from being optimised away. The
    // writer's case already compares the two values.
    benchmark::DoNotOptimize(crc);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChecksumSize));
}
BENCHMARK(Crc32OfZlib)->Unit(benchmark::kMillisecond);
} // namespace
