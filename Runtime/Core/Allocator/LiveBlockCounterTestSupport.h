#pragma once
// Counts the bytes of the blocks the calling thread takes through the allocation entry points
// while it lives and has not given back by the time it is asked: what a code path leaves behind
// (a binding that raises past the destructors of what it allocated). Tests only.
#include "Runtime/Core/Allocator/MemoryTestHooks.h"

#include <cstddef>
#include <thread>
#include <unordered_map>

class LiveBlockCounter
{
public:
    LiveBlockCounter() : m_Thread(std::this_thread::get_id())
    {
        m_Previous = SetMemoryTestObserver(&Observe, this);
    }
    ~LiveBlockCounter() { SetMemoryTestObserver(m_Previous, nullptr); }
    LiveBlockCounter(const LiveBlockCounter&) = delete;
    LiveBlockCounter& operator=(const LiveBlockCounter&) = delete;

    size_t LiveBytes() const
    {
        size_t total = 0;
        for (const auto& [block, size] : m_Blocks)
            total += size;
        return total;
    }

private:
    static void Observe(void* userData, const MemoryTestEvent& event)
    {
        auto& self = *static_cast<LiveBlockCounter*>(userData);
        if (std::this_thread::get_id() != self.m_Thread)
            return;
        if (event.kind != MemoryTestEvent::kAllocate)
            self.m_Blocks.erase(event.kind == MemoryTestEvent::kFree ? event.ptr : event.oldPtr);
        if (event.kind != MemoryTestEvent::kFree && event.ptr != nullptr)
            self.m_Blocks[event.ptr] = event.size;
    }

    std::thread::id m_Thread;
    MemoryTestObserver m_Previous = nullptr;
    std::unordered_map<void*, size_t> m_Blocks;
};
