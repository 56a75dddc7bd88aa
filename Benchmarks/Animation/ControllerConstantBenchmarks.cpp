// Reading a controller constant of 20 layers x 50 states x 4 transitions (each transition with
// one condition, each state a one-clip blend tree) the way its owner does: the recorded size
// reserved in one chunk, then the stream read of the blob and its validation. Beside it, the
// same bytes read with the stream reader as plain 32-bit arrays (a count, then the words: one
// block copy per array, the fastest any reader of that data can be), and as the same 32-bit
// values read one by one, the floor of any reader that visits the data field by field as the
// blob's rules do (structures and counts are read element by element). The ratios of the blob
// read to both are reported as counters; the goal is 3 times the plain 32-bit arrays (the peer
// the read was asked to stand beside), printed with whether it is met. Outside the timing each
// side's values are summed and the sums must agree; the blob read is also written back and must
// give the stored bytes.
#include "Runtime/Animation/Blobs/BlobTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
constexpr uint32_t kLayers = 20;
constexpr uint32_t kStates = 50;
constexpr uint32_t kTransitions = 4;

struct ControllerConstantStored
{
    dynamic_array<uint8_t> blob{kMemSerialization};  // the owner's fields, as the writer gives them
    dynamic_array<uint8_t> words{kMemSerialization}; // the same bytes as counted 32-bit arrays
    uint32_t recordedSize = 0;
};

const ControllerConstantStored& StoredController()
{
    static const ControllerConstantStored stored = []
    {
        ControllerConstantStored s;
        ControllerConstantHolder holder;
        holder.constant = BuildLargeTestController(holder.arena, kLayers, kStates, kTransitions);
        {
            BlobAllocator measure;
            measure.Reserve(64 << 20);
            ControllerConstant* read = nullptr;
            StreamReadBlob<StreamReadTransfer>(WriteBlob(*holder.constant), measure, read);
            s.recordedSize = static_cast<uint32_t>(measure.GetUsedBytes());
        }
        holder.recordedSize = s.recordedSize;
        holder.clipCount = 1;
        s.blob = WriteBlob(holder);
        // One counted array per layer's share of the bytes, as many words in all.
        const uint32_t wordCount = static_cast<uint32_t>(s.blob.size() / 4);
        MemoryCacheWriter sink(s.words);
        StreamWriteTransfer writer;
        writer.SetupWrite(sink);
        const uint32_t perArray = wordCount / kLayers;
        for (uint32_t l = 0; l < kLayers; ++l)
        {
            const uint32_t count = l + 1 < kLayers ? perArray : wordCount - perArray * (kLayers - 1);
            WriteCountedArray32(writer, count,
                                reinterpret_cast<const uint32_t*>(s.blob.data()) + perArray * l);
        }
        writer.CompleteWriting();
        return s;
    }();
    return stored;
}

// The stored blob read into holder, as a load reads it.
void ReadBlobInto(const ControllerConstantStored& stored, ControllerConstantHolder& holder)
{
    MemoryCacheReader source(stored.blob);
    StreamReadTransfer reader;
    reader.SetupRead(source, 0, stored.blob.size());
    reader.Transfer(holder, "Base");
    reader.EndRead();
}

void ReadBlobOnce(const ControllerConstantStored& stored)
{
    ControllerConstantHolder holder;
    ReadBlobInto(stored, holder);
    benchmark::DoNotOptimize(holder.constant);
    if (holder.constant == nullptr || holder.arena.GetChunkCount() != 1)
        std::abort();
}

// The sum of the 32-bit words of bytes: what each side's values add up to.
uint32_t WordSum(const uint8_t* bytes, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= size; i += 4)
    {
        uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        sum += word;
    }
    return sum;
}

// The blob read once more, outside the timing: written back it must give the stored bytes, so
// every value it read is the stored one; returns their sum.
uint32_t CheckedBlobValueSum(const ControllerConstantStored& stored)
{
    ControllerConstantHolder holder;
    ReadBlobInto(stored, holder);
    const dynamic_array<uint8_t> written = WriteBlob(holder);
    if (holder.constant == nullptr || written.size() != stored.blob.size() ||
        std::memcmp(written.data(), stored.blob.data(), written.size()) != 0)
        std::abort();
    return WordSum(written.data(), written.size());
}

void ReadWordsOnce(const ControllerConstantStored& stored)
{
    MemoryCacheReader source(stored.words);
    StreamReadTransfer reader;
    reader.SetupRead(source, 0, stored.words.size());
    for (uint32_t l = 0; l < kLayers; ++l)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        reader.Transfer(words, "data");
        benchmark::DoNotOptimize(words.data());
    }
    reader.EndRead();
}

// The plain arrays read once more, outside the timing; returns the sum of their values.
uint32_t WordsValueSum(const ControllerConstantStored& stored)
{
    MemoryCacheReader source(stored.words);
    StreamReadTransfer reader;
    reader.SetupRead(source, 0, stored.words.size());
    uint32_t sum = 0;
    for (uint32_t l = 0; l < kLayers; ++l)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        reader.Transfer(words, "data");
        sum += WordSum(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
    }
    reader.EndRead();
    return sum;
}

uint32_t ReadValuesOnce(const ControllerConstantStored& stored)
{
    MemoryCacheReader source(stored.blob);
    StreamReadTransfer reader;
    reader.SetupRead(source, 0, stored.blob.size());
    const size_t count = stored.blob.size() / 4;
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t value;
        reader.TransferBasicData(value);
        sum += value;
    }
    benchmark::DoNotOptimize(sum);
    reader.EndRead();
    return sum;
}

void BM_ControllerConstantRead_Blob(benchmark::State& state)
{
    const ControllerConstantStored& stored = StoredController();
    for (auto _ : state)
        ReadBlobOnce(stored);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.blob.size()));
    state.counters["recordedBytes"] = stored.recordedSize;
    state.counters["valueSum"] = CheckedBlobValueSum(stored);
}
BENCHMARK(BM_ControllerConstantRead_Blob)->Unit(benchmark::kMicrosecond);

void BM_ControllerConstantRead_Plain32BitArrays(benchmark::State& state)
{
    const ControllerConstantStored& stored = StoredController();
    for (auto _ : state)
        ReadWordsOnce(stored);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.words.size()));
    state.counters["valueSum"] = WordsValueSum(stored);
}
BENCHMARK(BM_ControllerConstantRead_Plain32BitArrays)->Unit(benchmark::kMicrosecond);

void BM_ControllerConstantRead_Plain32BitValuesOneByOne(benchmark::State& state)
{
    const ControllerConstantStored& stored = StoredController();
    for (auto _ : state)
        ReadValuesOnce(stored);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.blob.size()));
    state.counters["valueSum"] = ReadValuesOnce(stored);
}
BENCHMARK(BM_ControllerConstantRead_Plain32BitValuesOneByOne)->Unit(benchmark::kMicrosecond);

// The reads in one benchmark, the fastest of several rounds each, as ratios.
void BM_ControllerConstantRead_RatioToPlainReads(benchmark::State& state)
{
    const ControllerConstantStored& stored = StoredController();
    // The thread's own processor time: rounds in which the thread was preempted do not count.
    auto now = []
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    auto seconds = [&](auto&& read)
    {
        const double start = now();
        for (int i = 0; i < 4; ++i)
            read();
        return now() - start;
    };
    // Interleaved rounds, the fastest of each kind: a busy machine slows some rounds, not all.
    double blob = 1e30, values = 1e30, arrays = 1e30;
    for (auto _ : state)
        for (int round = 0; round < 40; ++round)
        {
            blob = std::min(blob, seconds([&] { ReadBlobOnce(stored); }));
            values = std::min(values, seconds([&] { ReadValuesOnce(stored); }));
            arrays = std::min(arrays, seconds([&] { ReadWordsOnce(stored); }));
        }
    // Both sides read the same values: the blob's (checked against the stored bytes) and the
    // plain arrays' add up to the same sum.
    const uint32_t blobSum = CheckedBlobValueSum(stored);
    const uint32_t arraysSum = WordsValueSum(stored);
    if (blobSum != arraysSum || blobSum != ReadValuesOnce(stored))
        std::abort();
    state.counters["valueSum"] = blobSum;
    state.counters["blobOverValues"] = blob / values;
    state.counters["blobOverArrays"] = blob / arrays;
    std::printf("controller constant read: %.1f us, plain 32-bit arrays %.1f us, ratio %.1f (goal 3.0: %s); "
                "one value at a time %.1f us, ratio %.2f; value sum %08x on both sides\n",
                1e6 * blob / 4, 1e6 * arrays / 4, blob / arrays, blob <= 3.0 * arrays ? "met" : "not met",
                1e6 * values / 4, blob / values, blobSum);
}
BENCHMARK(BM_ControllerConstantRead_RatioToPlainReads)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
