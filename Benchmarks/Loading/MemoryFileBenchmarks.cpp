// Memory files beside a plain byte vector: 64 MB written in 64 KB pieces then read back, and the
// streamed producer-to-consumer queue between two threads. Each case checks what it read.
#include "Runtime/Loading/MemoryFileData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Measures memory-backed file data against a growing byte vector, and a bounded queue passed
// between two threads. Every case moves the same total in equal pieces and adds up the last byte
// of each piece it reads, a check cheap enough to leave in the timed loop. Containers are created
// anew in each iteration, so growing and releasing them is part of the result.
constexpr size_t kTotal = 64u << 20;
// Must divide kTotal exactly, here into 1,024 pieces, as the loops have no handling for a shorter
// last piece.
constexpr size_t kPiece = 64u << 10;

// Each byte is i * 31 + 7 cut to 8 bits: 7, 38, 69 and so on, ending in 232. The last one is not
// zero, so a missing piece changes the sum.
std::vector<uint8_t> MakePiece()
{
    std::vector<uint8_t> piece(kPiece);
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<uint8_t>(i * 31 + 7);
    return piece;
}

void ChunkedWriteThenRead(benchmark::State& state)
{
    const std::vector<uint8_t> piece = MakePiece();
    std::vector<uint8_t> out(kPiece);
    for (auto _ : state)
    {
        ChunkedMemoryFileData* data =
            NIMBO_NEW(ChunkedMemoryFileData, kMemFile, kMemFile, ChunkedMemoryFileData::kMemoryFileBlockSize);
        for (size_t at = 0; at < kTotal; at += kPiece)
            data->Write(at, kPiece, piece.data());
        uint64_t sum = 0;
        for (size_t at = 0; at < kTotal; at += kPiece)
        {
            data->Read(at, kPiece, out.data());
            sum += out[kPiece - 1];
        }
        // Expected is 232 * 1,024 = 237,568. Only piece ends are looked at, so damage inside a
        // piece would pass.
        if (sum != piece[kPiece - 1] * (kTotal / kPiece))
            state.SkipWithError("chunked data read back wrong bytes");
        data->Release();
    }
    // Doubled because each byte is written once and read once.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal * 2));
}
BENCHMARK(ChunkedWriteThenRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void VectorWriteThenRead(benchmark::State& state)
{
    const std::vector<uint8_t> piece = MakePiece();
    std::vector<uint8_t> out(kPiece);
    for (auto _ : state)
    {
        // No space is reserved, so the regrowth and copying of a vector of unknown final size
        // count in its time.
        std::vector<uint8_t> data;
        for (size_t at = 0; at < kTotal; at += kPiece)
            data.insert(data.end(), piece.begin(), piece.end());
        uint64_t sum = 0;
        for (size_t at = 0; at < kTotal; at += kPiece)
        {
            std::memcpy(out.data(), data.data() + at, kPiece);
            sum += out[kPiece - 1];
        }
        if (sum != piece[kPiece - 1] * (kTotal / kPiece))
            state.SkipWithError("vector read back wrong bytes");
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal * 2));
}
BENCHMARK(VectorWriteThenRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// One producer thread writes 64 MB; the consumer reads it in order and releases what it read,
// with the queue limited to its 4 blocks.
void StreamedProducerToConsumer(benchmark::State& state)
{
    const std::vector<uint8_t> piece = MakePiece();
    for (auto _ : state)
    {
        StreamedMemoryFileData* data = NIMBO_NEW(StreamedMemoryFileData, kMemFile, kMemFile);
        // Set before the producer thread starts, so the limit holds from the first write.
        data->SetUnlimited(false);
        std::thread producer([&] {
            // The offset passed is 0 for every piece; the consumer nevertheless counts on the
            // pieces following one another in the stream.
            for (size_t at = 0; at < kTotal; at += kPiece)
                data->Write(0, kPiece, piece.data());
            data->Finish();
        });
        std::vector<uint8_t> out(kPiece);
        uint64_t position = 0;
        uint64_t sum = 0;
        while (position < kTotal)
        {
            // Progress follows the returned count, not the requested one. The sum adds one byte
            // per read, so it matches only when each read ends at a piece's end.
            const uint64_t got = data->Read(position, kPiece, out.data());
            if (got == 0)
                break;
            sum += out[got - 1];
            position += got;
            // Done inside the loop because the queue is bounded: data held until the end would
            // leave the producer no room.
            data->ReleaseBefore(position);
        }
        // The thread uses data and piece by reference, so it has to end before either goes away.
        producer.join();
        if (position != kTotal || sum != piece[kPiece - 1] * (kTotal / kPiece))
            state.SkipWithError("streamed data lost bytes");
        data->Release();
    }
    // Not doubled, unlike the other two cases: a byte's write and read count as one passage
    // through the queue.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(StreamedProducerToConsumer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
