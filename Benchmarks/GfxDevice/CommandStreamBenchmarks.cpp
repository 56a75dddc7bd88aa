// Payload transport through the device client's 8 MB command ring between two threads, in its
// three forms (inline up to half the ring, blocks of 4,096-byte pieces, the pointer form), beside
// a single-producer queue of the reader-writer queue library moving the same bytes in 4,096-byte
// pieces between the same two threads, in the same run. The block form also reports its reader's
// longest stall per piece (a payload's wait over its piece count, the worst payload of the run).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/CrossThreadStream.h"
#include "Runtime/GfxDevice/GfxDeviceCommandStream.h"

#include <benchmark/benchmark.h>
#include <readerwriterqueue/readerwritercircularbuffer.h>

#include <array>
#include <iterator>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
enum Form
{
    kInline = 0,
    kBlock = 1,
    kPointer = 2,
};

const size_t kSizes[] = {64, 4096, 1u << 20, 4194304, 4194305, 20u << 20};

void StreamTransport(benchmark::State& state)
{
    const size_t size = kSizes[state.range(0)];
    const int form = static_cast<int>(state.range(1));
    std::vector<uint8_t> source(size, 0x5A);
    CrossThreadStream stream;
    stream.Create(CrossThreadStream::kModeThreaded, kGfxCommandRingSize);
    GfxCommandWriter writer;
    writer.SetStream(&stream, false);
    GfxCommandReader reader;
    reader.SetStream(&stream, false);

    std::atomic<bool> done{false};
    std::atomic<uint64_t> received{0};
    double longestStall = 0.0;
    std::thread consumer(
        [&]
        {
            dynamic_array<uint8_t> scratch(kMemTempAlloc);
            for (;;)
            {
                const uint32_t id = reader.ReadCommand();
                if (id == 0)
                    break;
                const auto start = std::chrono::steady_clock::now();
                const void* data = form == kBlock ? reader.ReadBlockPayload(size, scratch)
                                                  : reader.ReadPayload(size, form == kPointer, scratch);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // The per-piece stall of a block: its wait divided by its pieces.
                const double pieces = double((size + kGfxCommandBlockPiece - 1) / kGfxCommandBlockPiece);
                if (form == kBlock && seconds / pieces > longestStall)
                    longestStall = seconds / pieces;
                benchmark::DoNotOptimize(data);
                reader.Release();
                received.fetch_add(1, std::memory_order_relaxed);
            }
            done.store(true);
        });

    for (auto _ : state)
    {
        writer.WriteCommand(1);
        if (form == kBlock)
            writer.WriteBlockPayload(source.data(), size);
        else
            writer.WritePayload(source.data(), size, form == kPointer);
        writer.Publish();
    }
    writer.WriteCommand(0);
    writer.Publish();
    consumer.join();
    if (received.load() != uint64_t(state.iterations()))
        state.SkipWithError("the reader did not get every payload");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    if (form == kBlock)
        state.counters["longest_piece_stall_us"] = longestStall * 1e6;
}

// The same bytes in 4,096-byte pieces through a bounded single-producer single-consumer ring of the same
// capacity.
void QueueTransport(benchmark::State& state)
{
    const size_t size = kSizes[state.range(0)];
    using Piece = std::array<uint8_t, kGfxCommandBlockPiece>;
    moodycamel::BlockingReaderWriterCircularBuffer<Piece> queue(kGfxCommandRingSize / sizeof(Piece));
    std::vector<uint8_t> source(size, 0x5A);
    const size_t pieces = (size + sizeof(Piece) - 1) / sizeof(Piece);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> payloads{0};
    std::thread consumer(
        [&]
        {
            Piece piece;
            std::vector<uint8_t> destination(size);
            while (!stop.load(std::memory_order_acquire))
            {
                for (size_t i = 0; i < pieces; ++i)
                {
                    while (!queue.wait_dequeue_timed(piece, std::chrono::milliseconds(10)))
                        if (stop.load(std::memory_order_acquire))
                            return;
                    const size_t at = i * sizeof(Piece);
                    std::memcpy(destination.data() + at, piece.data(), std::min(sizeof(Piece), size - at));
                }
                payloads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    Piece piece{};
    for (auto _ : state)
    {
        for (size_t i = 0; i < pieces; ++i)
        {
            const size_t at = i * sizeof(Piece);
            std::memcpy(piece.data(), source.data() + at, std::min(sizeof(Piece), size - at));
            queue.wait_enqueue(piece);
        }
    }
    // Let the consumer drain what this run sent before it stops.
    while (queue.size_approx() != 0)
        std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    consumer.join();
    if (payloads.load() != uint64_t(state.iterations()))
        state.SkipWithError("the consumer did not get every payload");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Inline payloads stop at half the ring: larger sizes are registered for the other forms only.
void StreamTransportArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t size = 0; size < int64_t(std::size(kSizes)); ++size)
        for (int64_t form : {kInline, kBlock, kPointer})
            if (form != kInline || kSizes[size] <= kGfxCommandRingSize / 2)
                benchmark->Args({size, form});
}
} // namespace

BENCHMARK(StreamTransport)->Apply(StreamTransportArguments)->ArgNames({"size", "form"})->UseRealTime();
BENCHMARK(QueueTransport)->DenseRange(0, 5)->ArgName("size")->UseRealTime();
