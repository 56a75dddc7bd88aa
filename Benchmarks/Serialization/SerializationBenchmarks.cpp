// Read throughput of StreamReadTransfer over a file-backed CachedStreamReader (7168-byte blocks
// read ahead by the asynchronous read thread), beside memcpy of the same bytes and plain fread.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Serialization/FileCacheReader.h"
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
        char pattern[] = "/tmp/nimbo-bench-XXXXXX";
        const int fd = mkstemp(pattern);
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

void BM_StreamReadTransferFromFile(benchmark::State& state)
{
    BenchmarkFile& file = SharedFile();
    uint32_t sum = 0;
    for (auto _ : state)
    {
        FileCacheReader source(file.path.c_str(), kBlockSize);
        StreamReadTransfer transfer;
        transfer.SetupRead(source, 0, kFileBytes);
        for (size_t i = 0; i < kFileBytes / 4; ++i)
        {
            uint32_t value;
            transfer.Transfer(value, "value");
            sum += value;
        }
        transfer.EndRead();
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_StreamReadTransferFromFile)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_FreadSameFile)->Unit(benchmark::kMillisecond);
} // namespace
