#pragma once
// Intrusive lock-free LIFO. Nodes begin with a next pointer and must stay readable for as
// long as the stack is in use (a popper may read a node another thread just took). The head
// is a {pointer, change counter} pair swapped with one 16-byte compare-and-swap; the counter
// grows with every change, which defeats ABA. Any thread may push and pop.
#include <atomic>
#include <cstdint>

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
        Word expected = Load();
        for (;;)
        {
            last->next = expected.head;
            if (CompareExchange(expected, Word{first, expected.counter + 1}))
                return;
        }
    }

    LockFreeStackNode* Pop()
    {
        Word expected = Load();
        while (expected.head != nullptr)
        {
            LockFreeStackNode* next = __atomic_load_n(&expected.head->next, __ATOMIC_RELAXED);
            if (CompareExchange(expected, Word{next, expected.counter + 1}))
                return expected.head;
        }
        return nullptr;
    }

    // Detaches the whole chain; null when empty.
    LockFreeStackNode* PopAll()
    {
        Word expected = Load();
        for (;;)
        {
            if (CompareExchange(expected, Word{nullptr, expected.counter + 1}))
                return expected.head;
        }
    }

    bool IsEmpty() const { return __atomic_load_n(&m_Word.head, __ATOMIC_ACQUIRE) == nullptr; }

private:
    struct alignas(16) Word
    {
        LockFreeStackNode* head;
        uint64_t counter;
    };

    // Two plain halves may tear; the compare-and-swap then fails and retries with the fresh word.
    Word Load() const
    {
        Word w;
        w.counter = __atomic_load_n(&m_Word.counter, __ATOMIC_ACQUIRE);
        w.head = __atomic_load_n(&m_Word.head, __ATOMIC_ACQUIRE);
        return w;
    }

    bool CompareExchange(Word& expected, Word desired)
    {
        unsigned __int128 exp;
        unsigned __int128 des;
        __builtin_memcpy(&exp, &expected, sizeof(exp));
        __builtin_memcpy(&des, &desired, sizeof(des));
        const unsigned __int128 old =
            __sync_val_compare_and_swap(reinterpret_cast<unsigned __int128*>(&m_Word), exp, des);
        if (old == exp)
            return true;
        __builtin_memcpy(&expected, &old, sizeof(old));
        return false;
    }

    Word m_Word{nullptr, 0};
};
