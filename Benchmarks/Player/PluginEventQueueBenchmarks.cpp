// The plug-in event queue: events of a 16-byte id and a 64-byte payload sent by 1, 2, 4 and 8
// producer threads while the owner delivers, the owner sending alone into a full ring, and the
// latency from a send to its delivery. Beside it, moodycamel's ConcurrentQueue and
// boost::lockfree::queue move the same 80-byte records between the same threads.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Player/PluginEventQueue.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/queue.hpp>
#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Sends and CountingHandler::GetEventId both use this one id, so the events sent and the handler
// registered for them match; changing it in one place alone would leave the producer loop waiting
// for a count that never comes.
constexpr PluginEventId kId = {0x1, 0x2, 0x3, 0x4};
// With 8 producers this makes 160000 events, at 84 bytes each about 13 MB, over three times the 4
// MB ring, so delivery has to go on while they send.
constexpr int kEventsPerProducer = 20000;

// Must stay trivially copyable and destructible, which boost::lockfree::queue demands of its
// elements.
struct Record
{
    PluginEventId id;
    uint8_t payload[64];
};

// The totals are plain integers without a lock: this relies on delivery running on the benchmark
// thread, which also reads them.
struct CountingHandler : IPluginEventHandler
{
    void HandleEvent(const PluginEventId&, const void* payload) override
    {
        int64_t stamp;
        // The payload arrives as untyped bytes, so the stamp is copied out rather than read
        // through a cast pointer.
        std::memcpy(&stamp, payload, sizeof(stamp));
        // A zero stamp means an untimed event: the full-ring benchmark sends zeroed payloads and
        // so skips this clock read.
        if (stamp != 0)
            latencyTotal += std::chrono::steady_clock::now().time_since_epoch().count() - stamp;
        ++count;
    }
    void GetEventId(PluginEventId& id) override { id = kId; }
    IPluginEventHandler* GetDefaultHandler() override { return nullptr; }
    int64_t count = 0;
    int64_t latencyTotal = 0;
};

// One queue serves both benchmarks and is not destroyed here, so a handler left registered would
// carry over into the next benchmark.
PluginEventQueue& Queue()
{
    static PluginEventQueue* queue = CreatePluginEventQueue(kMemPermanent);
    return *queue;
}

// Producers send while the owner (this thread) delivers until every event arrived.
void BM_PluginEventQueue_Producers(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    PluginEventQueue& queue = Queue();
    CountingHandler handler;
    queue.AddHandler(&handler);
    for (auto _ : state)
    {
        // The wait below counts up from zero to this iteration's total. Since the latency restarts
        // too, the counter reported at the end is the mean of the last iteration.
        handler.count = 0;
        handler.latencyTotal = 0;
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back(
                [&queue]
                {
                    uint8_t payload[64] = {};
                    for (int i = 0; i < kEventsPerProducer; ++i)
                    {
                        // Stamped before the send, so time spent inside SendEvent counts as
                        // latency.
                        const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
                        std::memcpy(payload, &now, sizeof(now));
                        queue.SendEvent({kId, payload, sizeof(payload)});
                    }
                });
        const int64_t total = static_cast<int64_t>(producers) * kEventsPerProducer;
        // Delivers before joining and ends on the exact count; a lost event would keep it
        // spinning.
        while (handler.count < total)
            queue.ProcessEvents();
        for (std::thread& thread : threads)
            thread.join();
    }
    // The handler lives on this stack frame, so it has to leave the shared queue before the
    // function returns.
    queue.RemoveHandler(&handler);
    state.SetItemsProcessed(state.iterations() * producers * kEventsPerProducer);
    state.counters["latency_ns"] =
        handler.count != 0 ? static_cast<double>(handler.latencyTotal) / static_cast<double>(handler.count) : 0.0;
}
// Wall time is the base of the rates; by default it would be the CPU time of the benchmark thread
// alone, without the producers.
BENCHMARK(BM_PluginEventQueue_Producers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The owner alone sends more than the ring holds: each full ring is delivered inside a send.
void BM_PluginEventQueue_OwnerIntoFullRing(benchmark::State& state)
{
    PluginEventQueue& queue = Queue();
    CountingHandler handler;
    queue.AddHandler(&handler);
    uint8_t payload[64] = {};
    // An event is counted as 4 + 16 + 64 = 84 bytes. A ring of 4194304 bytes would hold 49932 of
    // them, giving 149796 sends per iteration.
    const int events = static_cast<int>(kPluginEventRingBytes / (4 + 16 + sizeof(payload))) * 3;
    for (auto _ : state)
    {
        for (int i = 0; i < events; ++i)
            queue.SendEvent({kId, payload, sizeof(payload)});
        // Delivers what the last sends left behind, so that the next iteration starts with an
        // empty ring.
        queue.ProcessEvents();
    }
    queue.RemoveHandler(&handler);
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(BM_PluginEventQueue_OwnerIntoFullRing)->Unit(benchmark::kMillisecond);

// Mirrors the producer benchmark for a queue given as two callables. Push is called by all
// producers at once, pop by this thread alone; both return false when they could not move a
// record.
template <typename Push, typename Pop>
void RunPeer(benchmark::State& state, Push push, Pop pop)
{
    const int producers = static_cast<int>(state.range(0));
    int64_t latencyTotal = 0;
    int64_t delivered = 0;
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back(
                [&push]
                {
                    Record record{kId, {}};
                    for (int i = 0; i < kEventsPerProducer; ++i)
                    {
                        const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
                        std::memcpy(record.payload, &now, sizeof(now));
                        // Retries with the old stamp, so waiting for room in a full queue counts
                        // as latency.
                        while (!push(record))
                        {
                        }
                    }
                });
        const int64_t total = static_cast<int64_t>(producers) * kEventsPerProducer;
        int64_t count = 0;
        Record record;
        while (count < total)
        {
            // An empty queue is no end: producers may still be sending, and only the count
            // finishes the loop.
            if (!pop(record))
                continue;
            int64_t stamp;
            std::memcpy(&stamp, record.payload, sizeof(stamp));
            latencyTotal += std::chrono::steady_clock::now().time_since_epoch().count() - stamp;
            ++count;
        }
        // Latency and deliveries add up over all iterations, so the mean covers the whole run.
        delivered += count;
        for (std::thread& thread : threads)
            thread.join();
    }
    state.SetItemsProcessed(state.iterations() * producers * kEventsPerProducer);
    state.counters["latency_ns"] = delivered != 0 ? static_cast<double>(latencyTotal) / static_cast<double>(delivered) : 0.0;
}

void BM_MoodycamelConcurrentQueue_Producers(benchmark::State& state)
{
    moodycamel::ConcurrentQueue<Record> queue;
    RunPeer(state, [&](const Record& r) { return queue.enqueue(r); }, [&](Record& r) { return queue.try_dequeue(r); });
}
BENCHMARK(BM_MoodycamelConcurrentQueue_Producers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BoostLockfreeQueue_Producers(benchmark::State& state)
{
    // Fixed-size nodes, as preallocated as the ring: about as many records as the 4 MB ring holds.
    boost::lockfree::queue<Record, boost::lockfree::capacity<60000>> queue;
    // With 4 or 8 producers (80000 or 160000 records) more is sent than the nodes can hold, so
    // push may fail and RunPeer's retry is needed.
    RunPeer(state, [&](const Record& r) { return queue.push(r); }, [&](Record& r) { return queue.pop(r); });
}
BENCHMARK(BM_BoostLockfreeQueue_Producers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
