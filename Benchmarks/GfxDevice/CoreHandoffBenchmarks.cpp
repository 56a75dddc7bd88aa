// What moving the threaded device client's bytes from one core to another costs with no device
// work at all: the floor under DeviceClientFrame/mode:1 on the cores it is pinned to.
// - CoreHandoffPingPong: one cache line passed back and forth between two threads; the time of
//   one hand-off (half a round trip).
// - CoreHandoffStream: the client's frame as bytes only. 1,000 draws of 10 records of the sizes
//   the device client writes (58 bytes a command on average, 582 a draw) through a ring of the
//   client's size, the write position published once a draw and the read position released once
//   a draw, both with the same fenced stores as the command stream. The writer copies each
//   record's bytes in and the reader reads a word of every line of each record; the reader's sum
//   is checked. range(0): 0 the reader on a second thread, 1 one thread writing a draw and reading
//   it back (the same bytes and stores without crossing cores), 2 the same as 0 through the
//   engine's CrossThreadStream, 3 the same as 0 with plain release stores instead of the fenced
//   ones the stream's protocol needs (what the fences cost), 4 the same as 0 with the reader kept
//   4 KB behind the published position (what sharing the lines being filled costs). range(1): the
//   ring's size in KB, the client's 8 MB or 256 KB, which stays in a core's own cache.
#include "Runtime/Core/Threads/CrossThreadStream.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceCommandStream.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
namespace handoff
{
using Clock = std::chrono::steady_clock;

constexpr int kDraws = 1000;
constexpr int kRecordsPerDraw = 10;
// A draw's records as the client writes them: three state objects, a stencil state, the world
// matrix, a built-in vector, three texture bindings, the program sheet, its serialized properties
// and the draw itself (582 bytes, as the benchmark's ring wraps give).
constexpr uint32_t kRecordBytes[kRecordsPerDraw] = {12, 12, 12, 16, 68, 24, 48, 12, 310, 68};

// The pair of positions each side publishes, a line each, as in the command stream.
struct Shared
{
    alignas(64) std::atomic<uint64_t> written{0};
    alignas(64) std::atomic<uint64_t> read{0};
    alignas(64) std::atomic<bool> finished{false};
};

// What a record's bytes hold: its id and then words that change from draw to draw.
struct Source
{
    alignas(8) uint8_t bytes[512];
};

void FillRecord(uint8_t* to, const Source& source, uint32_t size, uint64_t stamp)
{
    std::memcpy(to, source.bytes, size);
    std::memcpy(to, &stamp, 4);
}

// One word of each line a record covers and its last word: the reader pulls in every line the
// writer filled, with as little work of its own as the bytes allow.
uint64_t SumRecord(const uint8_t* from, uint32_t size)
{
    uint64_t sum = 0;
    for (uint32_t i = 0; i + 8 <= size; i += 64)
    {
        uint64_t word;
        std::memcpy(&word, from + i, 8);
        sum += word;
    }
    uint64_t last;
    std::memcpy(&last, from + size - 8, 8);
    return sum + last;
}

// Spin-waits give the processor away now and then: where both threads share one core (a
// one-core runner), a pure spin would cost a scheduler time slice a hand-off.
inline void SpinOnce(uint32_t& spins)
{
    if ((++spins & 16383u) == 0)
        std::this_thread::yield();
}

// A record that would pass the ring's end starts at its beginning; both sides skip alike.
// Ring sizes are powers of two, so an offset is a mask and not a division.
uint64_t PlaceRecord(uint64_t position, uint32_t size, uint32_t ringSize)
{
    const uint64_t offset = position & (ringSize - 1);
    return offset + size > ringSize ? position + (ringSize - offset) : position;
}

class RawRing
{
public:
    explicit RawRing(uint32_t size)
        : m_Buffer(static_cast<uint8_t*>(std::aligned_alloc(64, size))), m_Size(size)
    {
        std::memset(m_Buffer, 0, size);
        for (uint32_t i = 0; i < sizeof(m_Source.bytes); ++i)
            m_Source.bytes[i] = uint8_t(i * 7 + 1);
    }
    ~RawRing() { std::free(m_Buffer); }
    // Plain release stores instead of the stream's fenced ones: what the fences cost.
    void PublishWithoutFence() { m_Order = std::memory_order_release; }
    // The reader stays this many bytes behind the published position until the writer has
    // finished, so that neither it nor its prefetches touch a line the writer is still filling.
    void KeepReaderBehind(uint32_t bytes) { m_Lag = bytes; }
    void Finish() { m_Shared.finished.store(true, std::memory_order_release); }

    // Writes one draw's records, stamped from stamp on, and publishes them.
    void WriteDraw(uint64_t stamp)
    {
        // Unrolled, so each record's size is a constant, as in the client's records.
#pragma GCC unroll 16
        for (uint32_t size : kRecordBytes)
        {
            const uint64_t at = PlaceRecord(m_WritePos, size, m_Size);
            if (at + size - m_KnownRead > m_Size)
            {
                uint32_t spins = 0;
                do
                {
                    m_KnownRead = m_Shared.read.load(std::memory_order_acquire);
                    if (at + size - m_KnownRead > m_Size)
                    {
                        CpuPause();
                        SpinOnce(spins);
                    }
                } while (at + size - m_KnownRead > m_Size);
            }
            uint8_t* to = m_Buffer + (at & (m_Size - 1));
            FillRecord(to, m_Source, size, stamp++);
            m_WritePos = at + size;
        }
        m_Shared.written.store(m_WritePos, m_Order);
    }

    // Reads one draw's records once they are published, then releases them; the sum of their
    // bytes, and the first record's stamp.
    uint64_t ReadDraw(uint32_t& firstStamp)
    {
        uint64_t sum = 0;
        bool first = true;
        // Unrolled, so each record's size is a constant, as in the client's records.
#pragma GCC unroll 16
        for (uint32_t size : kRecordBytes)
        {
            const uint64_t at = PlaceRecord(m_ReadPos, size, m_Size);
            uint32_t spins = 0;
            while (at + size + m_Lag > m_KnownWritten)
            {
                m_KnownWritten = m_Shared.written.load(std::memory_order_acquire);
                if (at + size + m_Lag > m_KnownWritten)
                {
                    if (m_Lag != 0 && m_Shared.finished.load(std::memory_order_acquire))
                    {
                        m_Lag = 0;
                        continue;
                    }
                    CpuPause();
                    SpinOnce(spins);
                }
            }
            const uint8_t* from = m_Buffer + (at & (m_Size - 1));
            if (first)
                std::memcpy(&firstStamp, from, 4);
            first = false;
            sum += SumRecord(from, size);
            m_ReadPos = at + size;
        }
        m_Shared.read.store(m_ReadPos, m_Order);
        return sum;
    }

    Shared m_Shared;

private:
    uint8_t* m_Buffer;
    uint32_t m_Size;
    std::memory_order m_Order = std::memory_order_seq_cst;
    uint32_t m_Lag = 0;
    Source m_Source;
    alignas(64) uint64_t m_WritePos = 0;
    uint64_t m_KnownRead = 0;
    alignas(64) uint64_t m_ReadPos = 0;
    uint64_t m_KnownWritten = 0;
};

// The same draw through the engine's stream (requests of the same sizes, 4-byte aligned).
class EngineRing
{
public:
    EngineRing()
    {
        m_Stream.Create(CrossThreadStream::kModeThreaded, kGfxCommandRingSize);
        for (uint32_t i = 0; i < sizeof(m_Source.bytes); ++i)
            m_Source.bytes[i] = uint8_t(i * 7 + 1);
    }
    bool Valid() const { return m_Stream.GetSize() == kGfxCommandRingSize; }
    void Finish() {}

    void WriteDraw(uint64_t stamp)
    {
        // Unrolled, so each record's size is a constant, as in the client's records.
#pragma GCC unroll 16
        for (uint32_t size : kRecordBytes)
        {
            auto* to = static_cast<uint8_t*>(m_Stream.WriteBytes(size));
            if (to == nullptr)
                return;
            FillRecord(to, m_Source, size, stamp++);
        }
        m_Stream.PublishWritten();
    }

    uint64_t ReadDraw(uint32_t& firstStamp)
    {
        uint64_t sum = 0;
        bool first = true;
        // Unrolled, so each record's size is a constant, as in the client's records.
#pragma GCC unroll 16
        for (uint32_t size : kRecordBytes)
        {
            const auto* from = static_cast<const uint8_t*>(m_Stream.ReadBytes(size));
            if (from == nullptr)
                return 0;
            if (first)
                std::memcpy(&firstStamp, from, 4);
            first = false;
            sum += SumRecord(from, size);
        }
        m_Stream.ReleaseRead();
        return sum;
    }

private:
    CrossThreadStream m_Stream;
    Source m_Source;
};

uint64_t SourceSum(uint32_t size)
{
    // What SumRecord gives for a record of this size apart from its stamp word (every record is
    // longer than 8 bytes, so the stamp is read once, in the first word).
    Source source;
    for (uint32_t i = 0; i < sizeof(source.bytes); ++i)
        source.bytes[i] = uint8_t(i * 7 + 1);
    std::memset(source.bytes, 0, 4);
    return SumRecord(source.bytes, size);
}

// The stamp that tells the reader the writer has finished; no draw of a run reaches it.
constexpr uint32_t kLastDraw = 0xffffffffu;

template <class Ring>
void RunStream(benchmark::State& state, Ring& ring, bool crossCores)
{
    uint64_t readerSum = 0;
    uint64_t readerDraws = 0;
    std::thread reader;
    if (crossCores)
    {
        reader = std::thread(
            [&]
            {
                for (;;)
                {
                    uint32_t firstStamp = 0;
                    const uint64_t sum = ring.ReadDraw(firstStamp);
                    if (firstStamp == kLastDraw)
                        return;
                    readerSum += sum;
                    ++readerDraws;
                }
            });
    }
    uint64_t stamp = 0;
    uint64_t draws = 0;
    double writerSeconds = 0.0;
    const auto runStart = Clock::now();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int draw = 0; draw < kDraws; ++draw)
        {
            ring.WriteDraw(stamp);
            stamp += kRecordsPerDraw;
            if (!crossCores)
            {
                uint32_t firstStamp = 0;
                readerSum += ring.ReadDraw(firstStamp);
                ++readerDraws;
            }
        }
        draws += kDraws;
        writerSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (crossCores)
    {
        ring.WriteDraw(kLastDraw);
        ring.Finish();
        reader.join();
    }
    const double runSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();
    // Each record sums to its fixed bytes plus its stamp's low 32 bits.
    uint64_t expected = 0;
    for (uint32_t size : kRecordBytes)
        expected += SourceSum(size) * draws;
    for (uint64_t i = 0; i < stamp; ++i)
        expected += i & 0xffffffffu;
    const double commands = double(draws) * kRecordsPerDraw;
    state.counters["ns_per_command"] = writerSeconds * 1e9 / commands;
    state.counters["ns_per_command_read"] = runSeconds * 1e9 / commands;
    state.counters["sum"] = double(readerSum & 0xffffffffu);
    if (readerDraws != draws || readerSum != expected)
        state.SkipWithError("the reader did not read the bytes written");
}

void CoreHandoffStream(benchmark::State& state)
{
    const int mode = int(state.range(0));
    if (mode == 2)
    {
        EngineRing ring;
        if (!ring.Valid())
        {
            state.SkipWithError("no stream");
            return;
        }
        RunStream(state, ring, true);
        return;
    }
    RawRing ring(uint32_t(state.range(1)) * 1024u);
    if (mode == 3)
        ring.PublishWithoutFence();
    if (mode == 4)
        ring.KeepReaderBehind(4096);
    RunStream(state, ring, mode != 1);
}

// One line passed back and forth: each side waits for the other's value and answers with its own.
void CoreHandoffPingPong(benchmark::State& state)
{
    struct alignas(64) Line
    {
        std::atomic<uint64_t> value{0};
    } line;
    constexpr uint64_t kRoundTrips = 20000;
    std::atomic<bool> quit{false};
    std::thread partner(
        [&]
        {
            uint64_t expect = 1;
            uint32_t spins = 0;
            while (!quit.load(std::memory_order_relaxed))
            {
                if (line.value.load(std::memory_order_acquire) == expect)
                {
                    line.value.store(expect + 1, std::memory_order_release);
                    expect += 2;
                }
                else
                    SpinOnce(spins);
            }
        });
    uint64_t next = 1;
    uint64_t handoffs = 0;
    for (auto _ : state)
    {
        for (uint64_t i = 0; i < kRoundTrips; ++i)
        {
            line.value.store(next, std::memory_order_release);
            uint32_t spins = 0;
            while (line.value.load(std::memory_order_acquire) != next + 1)
                SpinOnce(spins);
            next += 2;
        }
        handoffs += 2 * kRoundTrips;
    }
    quit.store(true, std::memory_order_relaxed);
    partner.join();
    state.counters["ns_per_handoff"] =
        benchmark::Counter(double(handoffs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["value"] = double(line.value.load());
    if (line.value.load() != next - 1)
        state.SkipWithError("the partner missed a hand-off");
}
} // namespace handoff
} // namespace

BENCHMARK(handoff::CoreHandoffPingPong)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(handoff::CoreHandoffStream)
    ->Args({0, kGfxCommandRingSize / 1024})
    ->Args({1, kGfxCommandRingSize / 1024})
    ->Args({2, kGfxCommandRingSize / 1024})
    ->Args({3, kGfxCommandRingSize / 1024})
    ->Args({4, kGfxCommandRingSize / 1024})
    ->Args({0, 256})
    ->Args({1, 256})
    ->ArgNames({"mode", "ring_kb"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
