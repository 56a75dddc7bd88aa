#pragma once
// The allocator locks the memory manager holds across a fork. Each lock is taken as it is
// added, so the order of the calls is the order of taking (the allocators' lock order, see
// MemoryManager.h); afterwards the parent releases them in reverse and the child, whose only
// thread is the one that took them all, makes each anew. Fixed room: it never allocates.
#include "Runtime/Core/Threads/Mutex.h"

#include <cstdio>
#include <cstdlib>

class AllocatorForkLocks
{
public:
    static constexpr int kCapacity = 64;

    void Take(Mutex& mutex)
    {
        if (m_Count == kCapacity)
        {
            // A lock left free here would be the hang this exists to prevent.
            std::fputs("Allocator fork locks exhausted\n", stderr);
            std::abort();
        }
        mutex.Lock();
        m_Locks[m_Count++] = &mutex;
    }

    void ReleaseInParent()
    {
        while (m_Count > 0)
            m_Locks[--m_Count]->Unlock();
    }

    void ResetInChild()
    {
        while (m_Count > 0)
            m_Locks[--m_Count]->ResetInForkedChild();
    }

private:
    Mutex* m_Locks[kCapacity] = {};
    int m_Count = 0;
};
