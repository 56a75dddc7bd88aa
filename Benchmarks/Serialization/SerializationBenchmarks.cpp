// Read throughput of StreamReadTransfer over a file-backed reader (7168-byte blocks, filled from
// windows the asynchronous read thread reads ahead) and over memory blocks (256-byte blocks),
// beside memcpy of the same bytes and plain fread. Bandwidth is wall-clock (real) time: the
// reads happen on another thread, so the reading thread's CPU time would overstate it. The
// objects are fixed-size plain data read field by field, as a class's Transfer reads them;
// each run checks the sum of what it read.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kFileBytes = 8 << 20;
constexpr size_t kBlockSize = 7168;

// One data file and the services that read it, for the whole run.
struct BenchmarkFile
{
    BenchmarkFile()
    {
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        CreateAsyncReadManager();
        std::string pattern = TemporaryPath("nimbo-bench-XXXXXX");
        const int fd = mkstemp(pattern.data());
        path = pattern;
        bytes.resize(kFileBytes);
        for (size_t i = 0; i < kFileBytes; ++i)
            bytes[i] = static_cast<unsigned char>(i * 31 + 7);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        close(fd);
    }
    ~BenchmarkFile()
    {
        DestroyAsyncReadManager();
        unlink(path.c_str());
        FileSystem* fileSystem = GetFileSystem();
        SetFileSystem(nullptr);
        NIMBO_DELETE(fileSystem, kMemFile);
    }

    std::string path;
    std::vector<unsigned char> bytes;
};

BenchmarkFile& SharedFile()
{
    static BenchmarkFile file;
    return file;
}

// 64 bytes of plain data: what a transform, a bounds record or a keyframe looks like on disk.
struct PlainRecord
{
    float position[3];
    float rotation[4];
    float scale[3];
    int32_t parent;
    int32_t flags;
    uint32_t hash[4];

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (float& f : position)
            transfer.Transfer(f, "position");
        for (float& f : rotation)
            transfer.Transfer(f, "rotation");
        for (float& f : scale)
            transfer.Transfer(f, "scale");
        transfer.Transfer(parent, "parent");
        transfer.Transfer(flags, "flags");
        for (uint32_t& h : hash)
            transfer.Transfer(h, "hash");
    }
};
static_assert(sizeof(PlainRecord) == 64);
constexpr size_t kRecords = kFileBytes / sizeof(PlainRecord);

uint32_t ExpectedSum(const std::vector<unsigned char>& bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < kRecords; ++i)
    {
        int32_t flags;
        std::memcpy(&flags, bytes.data() + i * sizeof(PlainRecord) + 44, 4);
        sum += static_cast<uint32_t>(flags);
    }
    return sum;
}

void ReadRecords(benchmark::State& state, CacheReaderBase& source, uint32_t expected)
{
    bool wrong = false;
    for (auto _ : state)
    {
        StreamReadTransfer transfer;
        transfer.SetupRead(source, 0, kFileBytes);
        uint32_t sum = 0;
        PlainRecord record;
        for (size_t i = 0; i < kRecords; ++i)
        {
            transfer.Transfer(record, "record");
            sum += static_cast<uint32_t>(record.flags);
        }
        transfer.EndRead();
        wrong |= sum != expected;
    }
    if (wrong)
        state.SkipWithError("the records read back differ from the file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}

void BM_StreamReadTransferFromFile(benchmark::State& state)
{
    BenchmarkFile& file = SharedFile();
    const uint32_t expected = ExpectedSum(file.bytes);
    // A reader per pass, as a serialized file gets one when it is opened.
    for (auto _ : state)
    {
        state.PauseTiming();
        FileCacheReader source(file.path.c_str(), kBlockSize);
        state.ResumeTiming();
        StreamReadTransfer transfer;
        transfer.SetupRead(source, 0, kFileBytes);
        uint32_t sum = 0;
        PlainRecord record;
        for (size_t i = 0; i < kRecords; ++i)
        {
            transfer.Transfer(record, "record");
            sum += static_cast<uint32_t>(record.flags);
        }
        transfer.EndRead();
        if (sum != expected)
            state.SkipWithError("the records read back differ from the file");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_StreamReadTransferFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamReadTransferFromMemoryBlocks(benchmark::State& state)
{
    BenchmarkFile& file = SharedFile();
    dynamic_array<uint8_t> memory(kMemFile);
    memory.resize_uninitialized(kFileBytes);
    std::memcpy(memory.data(), file.bytes.data(), kFileBytes);
    MemoryCacheReader source(memory);
    ReadRecords(state, source, ExpectedSum(file.bytes));
}
BENCHMARK(BM_StreamReadTransferFromMemoryBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state)
{
    BenchmarkFile& file = SharedFile();
    std::vector<unsigned char> destination(kFileBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), file.bytes.data(), kFileBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreadSameFile(benchmark::State& state)
{
    BenchmarkFile& file = SharedFile();
    std::vector<unsigned char> block(kBlockSize);
    uint32_t sum = 0;
    for (auto _ : state)
    {
        FILE* f = std::fopen(file.path.c_str(), "rb");
        size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), f)) != 0)
            sum += block[n - 1];
        std::fclose(f);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_FreadSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
