// Lock-free stack and queue: every thread pops (dequeues) a node and pushes (enqueues) it back,
// beside a header-only concurrent queue (concurrentqueue, Debian's libconcurrentqueue-dev) and a
// mutex + condition-variable queue doing the same round trip. Run with --benchmark_filter and
// compare items_per_second at equal thread counts.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

#include <benchmark/benchmark.h>
#include <concurrentqueue/concurrentqueue.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace
{
// Keeps a fixed set of items in circulation: each timed round trip takes one out and puts one
// back, so the container's size doesn't drift. In each benchmark thread 0 builds the shared object
// before its loop and deletes it afterwards. The library holds all threads at a barrier on
// entering and on leaving the loop, so the other threads may use the global pointer only inside
// it. With up to 8 threads each holding at most one item, at least 1,016 of the 1,024 stay in.
constexpr int kNodes = 1024;

struct StackFixture
{
    LockFreeStack stack;
    // The stack is given the addresses of these elements, so the vector must keep its size while
    // they are in use.
    std::vector<LockFreeStackNode> nodes{kNodes};
    StackFixture()
    {
        for (LockFreeStackNode& n : nodes)
            stack.Push(&n);
    }
};
StackFixture* s_Stack;

void BM_LockFreeStackPopPush(benchmark::State& state)
{
    if (state.thread_index() == 0)
        s_Stack = new StackFixture;
    for (auto _ : state)
    {
        LockFreeStackNode* n;
        // A null result is retried, so every counted iteration is a completed pop and push.
        while ((n = s_Stack->stack.Pop()) == nullptr)
        {
        }
        s_Stack->stack.Push(n);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete s_Stack;
        s_Stack = nullptr;
    }
}
BENCHMARK(BM_LockFreeStackPopPush)->ThreadRange(1, 8)->UseRealTime();

struct QueueFixture
{
    LockFreeQueue* queue = CreateLockFreeQueue();
    std::vector<LockFreeQueueNode*> nodes;
    QueueFixture()
    {
        for (int i = 0; i < kNodes; ++i)
        {
            // Every node is an allocation of its own, which the destructor releases one by one
            // under the same label.
            auto* n = static_cast<LockFreeQueueNode*>(
                NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
            n->data[0] = n->data[1] = n->data[2] = nullptr;
            queue->Enqueue(n);
        }
    }
    ~QueueFixture()
    {
        // By now the threads have left the loop and put their nodes back. The drain has to come
        // before DestroyLockFreeQueue, because Dequeue still needs the queue.
        while (LockFreeQueueNode* n = queue->Dequeue())
            NIMBO_FREE(kMemThread, n);
        DestroyLockFreeQueue(queue);
    }
};
QueueFixture* s_Queue;

void BM_LockFreeQueueDequeueEnqueue(benchmark::State& state)
{
    if (state.thread_index() == 0)
        s_Queue = new QueueFixture;
    for (auto _ : state)
    {
        LockFreeQueueNode* n;
        while ((n = s_Queue->queue->Dequeue()) == nullptr)
        {
        }
        s_Queue->queue->Enqueue(n);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete s_Queue;
        s_Queue = nullptr;
    }
}
BENCHMARK(BM_LockFreeQueueDequeueEnqueue)->ThreadRange(1, 8)->UseRealTime();

moodycamel::ConcurrentQueue<void*>* s_Peer;

void BM_PeerConcurrentQueueDequeueEnqueue(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        s_Peer = new moodycamel::ConcurrentQueue<void*>(kNodes * 2);
        // Counting from 1 keeps null out of the queue; the values are mere tokens and are never
        // dereferenced.
        for (intptr_t i = 1; i <= kNodes; ++i)
            s_Peer->enqueue(reinterpret_cast<void*>(i));
    }
    for (auto _ : state)
    {
        void* item;
        while (!s_Peer->try_dequeue(item))
        {
        }
        s_Peer->enqueue(item);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete s_Peer;
        s_Peer = nullptr;
    }
}
BENCHMARK(BM_PeerConcurrentQueueDequeueEnqueue)->ThreadRange(1, 8)->UseRealTime();

struct MutexQueue
{
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<void*> items;
};
MutexQueue* s_MutexQueue;

void BM_MutexConditionQueueDequeueEnqueue(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        s_MutexQueue = new MutexQueue;
        for (intptr_t i = 1; i <= kNodes; ++i)
            s_MutexQueue->items.push_back(reinterpret_cast<void*>(i));
    }
    for (auto _ : state)
    {
        void* item;
        {
            std::unique_lock<std::mutex> lock(s_MutexQueue->mutex);
            // The predicate is tested before any sleep, and with at most 8 threads the deque still
            // holds over 1,000 items, so this row times the locking and signalling, not sleeps on
            // the condition.
            s_MutexQueue->ready.wait(lock, [] { return !s_MutexQueue->items.empty(); });
            item = s_MutexQueue->items.front();
            s_MutexQueue->items.pop_front();
        }
        {
            std::lock_guard<std::mutex> lock(s_MutexQueue->mutex);
            s_MutexQueue->items.push_back(item);
        }
        s_MutexQueue->ready.notify_one();
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete s_MutexQueue;
        s_MutexQueue = nullptr;
    }
}
BENCHMARK(BM_MutexConditionQueueDequeueEnqueue)->ThreadRange(1, 8)->UseRealTime();
} // namespace
