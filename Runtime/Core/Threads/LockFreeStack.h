#pragma once
// Intrusive lock-free LIFO. Nodes begin with a next pointer and must stay readable for as
// long as the stack is in use (a popper may read a node another thread just took). The head
// is a tagged {pointer, change counter} word; every successful change increments the counter,
// which defeats ABA. Any thread may push and pop; nothing here allocates or blocks.
#include "Runtime/Core/Threads/TaggedWord.h"

struct LockFreeStackNode
{
    LockFreeStackNode* next;
};

class alignas(16) LockFreeStack
{
public:
    LockFreeStack() = default;
    LockFreeStack(const LockFreeStack&) = delete;
    LockFreeStack& operator=(const LockFreeStack&) = delete;

    void Push(LockFreeStackNode* node) { PushAll(node, node); }

    // Pushes the chain first..last (linked through next) in one step.
    void PushAll(LockFreeStackNode* first, LockFreeStackNode* last)
    {
        TaggedWord<LockFreeStackNode> expected = GuessTaggedWord(m_Head);
        for (;;)
        {
            __atomic_store_n(&last->next, expected.pointer, __ATOMIC_RELAXED);
            if (CompareExchangeTaggedWord(m_Head, expected, {first, expected.counter + 1}))
                return;
        }
    }

    // Null when empty.
    // A popper may read the next link of a node another thread has just taken: the link is
    // read atomically, and the compare-and-swap refuses the stale value, since the head's
    // counter has moved on. Only a popped node's owner touches it non-atomically.
    LockFreeStackNode* Pop()
    {
        // An idle thread polls here: "empty" costs no locked instruction.
        TaggedWord<LockFreeStackNode> expected = GuessTaggedWord(m_Head);
        while (expected.pointer != nullptr)
        {
            LockFreeStackNode* next = __atomic_load_n(&expected.pointer->next, __ATOMIC_RELAXED);
            if (CompareExchangeTaggedWord(m_Head, expected, {next, expected.counter + 1}))
                return expected.pointer;
        }
        return nullptr;
    }

    // Detaches up to maxCount nodes from the top in one step, so a batch comes off as the run it
    // was pushed as (not interleaved with another popper's); null when empty. The chain is
    // linked through next and ends in null; count and last are set for a non-null result.
    LockFreeStackNode* PopChain(int maxCount, int& count, LockFreeStackNode*& last)
    {
        TaggedWord<LockFreeStackNode> expected = GuessTaggedWord(m_Head);
        while (expected.pointer != nullptr)
        {
            // A link is followed only while the head's counter is unchanged: every node walked
            // so far is then still on the stack and its link real. A node another thread took
            // holds that thread's data, which must never be followed as a pointer.
            LockFreeStackNode* end = expected.pointer;
            LockFreeStackNode* next = __atomic_load_n(&end->next, __ATOMIC_ACQUIRE);
            int taken = 1;
            bool changed = false;
            for (; taken < maxCount && next != nullptr; ++taken)
            {
                if (__atomic_load_n(&m_Head.counter, __ATOMIC_ACQUIRE) != expected.counter)
                {
                    changed = true;
                    break;
                }
                end = next;
                next = __atomic_load_n(&end->next, __ATOMIC_ACQUIRE);
            }
            if (changed)
            {
                expected = GuessTaggedWord(m_Head);
                continue;
            }
            if (CompareExchangeTaggedWord(m_Head, expected, {next, expected.counter + 1}))
            {
                __atomic_store_n(&end->next, nullptr, __ATOMIC_RELAXED);
                count = taken;
                last = end;
                return expected.pointer;
            }
        }
        return nullptr;
    }

    // Detaches the whole chain; null when empty.
    LockFreeStackNode* PopAll()
    {
        TaggedWord<LockFreeStackNode> expected = GuessTaggedWord(m_Head);
        for (;;)
        {
            if (CompareExchangeTaggedWord(m_Head, expected, {nullptr, expected.counter + 1}))
                return expected.pointer;
        }
    }

    bool IsEmpty() const { return __atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE) == nullptr; }

private:
    TaggedWord<LockFreeStackNode> m_Head{nullptr, 0};
};

// A stack of its own block (label "Thread"); null when memory is exhausted. Embedded stacks
// (the small-block allocator's buckets) are plain members instead.
LockFreeStack* CreateLockFreeStack();
void DestroyLockFreeStack(LockFreeStack* stack);
