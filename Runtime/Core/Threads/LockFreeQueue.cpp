#include "Runtime/Core/Threads/LockFreeQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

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

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    TaggedWord<LockFreeQueueNode> head = GuessTaggedWord(m_Head);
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
        if (CompareExchangeTaggedWord(m_Head, head, {next, head.counter + 1}))
        {
            for (int i = 0; i < 3; ++i)
                __atomic_store_n(&dummy->data[i], payload[i], __ATOMIC_RELAXED);
            return dummy;
        }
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
