#include "Runtime/Core/Threads/LockFreeQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"

#include <new>

LockFreeQueue::LockFreeQueue(LockFreeQueueNode* dummy) : m_Head{dummy, 0}, m_Tail(dummy)
{
    dummy->next = nullptr;
}

void LockFreeQueue::EnqueueAll(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    __atomic_store_n(&last->next, nullptr, __ATOMIC_RELAXED);
    LockFreeQueueNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
    // Until this link lands, dequeuers see the queue end at previous.
    __atomic_store_n(&previous->next, first, __ATOMIC_RELEASE);
}

namespace
{
// The longest step back after a run of lost swaps, in pauses: some microseconds.
constexpr int kMaxDequeueBackoff = 256;
} // namespace

LockFreeQueueNode* LockFreeQueue::DequeueFront(const void* payload0, bool onlyThat)
{
    TaggedWord<LockFreeQueueNode> head = GuessTaggedWord(m_Head);
    int backoff = 1;
    for (;;)
    {
        LockFreeQueueNode* const dummy = head.pointer;
        LockFreeQueueNode* const next = __atomic_load_n(&dummy->next, __ATOMIC_ACQUIRE);
        if (next == nullptr)
        {
            // A stale snapshot may name a dummy already recycled (its next cleared): only an
            // unchanged head proves the queue empty.
            const TaggedWord<LockFreeQueueNode> again = GuessTaggedWord(m_Head);
            if (again.pointer == head.pointer && again.counter == head.counter)
                return nullptr;
            head = again;
            continue;
        }
        // The payload is read before the swap: once next is the dummy, another dequeuer may
        // write into it.
        void* payload[3];
        for (int i = 0; i < 3; ++i)
            payload[i] = __atomic_load_n(&next->data[i], __ATOMIC_RELAXED);
        // Another message in front, or a stale snapshot's: either way not the one asked for
        // now, and the swap below proves a match.
        if (onlyThat && payload[0] != payload0)
            return nullptr;
        if (CompareExchangeTaggedWord(m_Head, head, {next, head.counter + 1}))
        {
            for (int i = 0; i < 3; ++i)
                __atomic_store_n(&dummy->data[i], payload[i], __ATOMIC_RELAXED);
            return dummy;
        }
        // Lost to another dequeuer: stepping back lets the winner keep the head's line for its
        // next dequeue instead of every dequeuer moving it once per message. One who asked for
        // a given message looks again at once: it is most likely gone.
        if (onlyThat)
            continue;
        for (int i = 0; i < backoff; ++i)
            CpuPause();
        if (backoff < kMaxDequeueBackoff)
            backoff *= 2;
        head = GuessTaggedWord(m_Head);
    }
}

LockFreeQueue* CreateLockFreeQueue()
{
    void* queueMemory = AllocateWithLabelAndOptions(sizeof(LockFreeQueue), alignof(LockFreeQueue), kMemThread,
                                                    kAllocateOptionMayFail, __FILE__, __LINE__);
    if (queueMemory == nullptr)
        return nullptr;
    void* dummyMemory = AllocateWithLabelAndOptions(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode),
                                                    kMemThread, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (dummyMemory == nullptr)
    {
        NIMBO_FREE(kMemThread, queueMemory);
        return nullptr;
    }
    return new (queueMemory) LockFreeQueue(new (dummyMemory) LockFreeQueueNode{});
}

void DestroyLockFreeQueue(LockFreeQueue* queue)
{
    if (queue == nullptr)
        return;
    NIMBO_FREE(kMemThread, queue->GetDummy());
    queue->~LockFreeQueue();
    NIMBO_FREE(kMemThread, queue);
}
