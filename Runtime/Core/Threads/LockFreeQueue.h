#pragma once
// Intrusive lock-free FIFO with a dummy node. Nodes carry a next pointer and three payload
// words; they must stay readable while the queue is in use (nodes come from pools). Dequeue
// hands back a different node than the one enqueued: the old dummy, carrying the payload of
// the dequeued message, while that message's node becomes the new dummy. So the queue's own
// node wanders into the caller's hands, and one of the caller's stays behind: every node must
// be a block of label "Thread" (16-byte aligned), like the dummy, because destroying the queue
// frees whichever node is its dummy then. Any number of threads may enqueue and dequeue;
// nothing here allocates or blocks.
#include "Runtime/Core/Threads/TaggedWord.h"

#include <atomic>

struct alignas(16) LockFreeQueueNode
{
    LockFreeQueueNode* next;
    void* data[3];
};
static_assert(sizeof(LockFreeQueueNode) == 4 * sizeof(void*));

class alignas(64) LockFreeQueue
{
public:
    // The queue takes the dummy node and owns it from then on.
    explicit LockFreeQueue(LockFreeQueueNode* dummy);
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    void Enqueue(LockFreeQueueNode* node) { EnqueueAll(node, node); }
    // Appends the chain first..last (linked through next) in one step.
    void EnqueueAll(LockFreeQueueNode* first, LockFreeQueueNode* last);
    // Null when empty; the dummy stays in place.
    LockFreeQueueNode* Dequeue() { return DequeueFront(nullptr, false); }
    // Dequeues the front message only when its first payload word is payload0; null otherwise.
    // A hint when it fails: the front may have changed meanwhile.
    LockFreeQueueNode* DequeueIfFront(const void* payload0) { return DequeueFront(payload0, true); }

    // A hint: no message was linked behind the dummy when looked at. Never a reason to skip a
    // Dequeue that must see every message; callers use it to decide whether to keep spinning.
    bool LooksEmpty() const
    {
        const LockFreeQueueNode* dummy = __atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE);
        return __atomic_load_n(&dummy->next, __ATOMIC_ACQUIRE) == nullptr;
    }

    // The node the queue holds as its dummy right now (freed with the queue).
    LockFreeQueueNode* GetDummy() const { return LoadTaggedWord(m_Head).pointer; }

private:
    LockFreeQueueNode* DequeueFront(const void* payload0, bool onlyThat);

    TaggedWord<LockFreeQueueNode> m_Head;
    alignas(64) std::atomic<LockFreeQueueNode*> m_Tail;
};

// A queue of its own block with its dummy (label "Thread"); null when memory is exhausted.
LockFreeQueue* CreateLockFreeQueue();
void DestroyLockFreeQueue(LockFreeQueue* queue);
