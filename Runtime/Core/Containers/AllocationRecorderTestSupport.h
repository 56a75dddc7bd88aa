#pragma once
// Records the allocation requests made while it lives (on every thread), so tests can assert
// labels, sizes and alignments. One recorder at a time.
#include "Runtime/Core/Allocator/MemoryTestHooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

class AllocationRecorder
{
public:
    AllocationRecorder() { m_Previous = SetMemoryTestObserver(&AllocationRecorder::Observe, this); }
    ~AllocationRecorder() { SetMemoryTestObserver(m_Previous, nullptr); }
    AllocationRecorder(const AllocationRecorder&) = delete;
    AllocationRecorder& operator=(const AllocationRecorder&) = delete;

    std::vector<MemoryTestEvent> Events() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Events;
    }
    std::vector<MemoryTestEvent> Events(MemoryTestEvent::Kind kind) const
    {
        std::vector<MemoryTestEvent> out;
        for (const MemoryTestEvent& e : Events())
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    size_t CountFreesOf(const void* ptr) const
    {
        const auto frees = Events(MemoryTestEvent::kFree);
        return std::count_if(frees.begin(), frees.end(),
                             [ptr](const MemoryTestEvent& e) { return e.ptr == ptr; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Events.clear();
    }

private:
    static void Observe(void* userData, const MemoryTestEvent& event)
    {
        auto* self = static_cast<AllocationRecorder*>(userData);
        std::lock_guard<std::mutex> lock(self->m_Lock);
        self->m_Events.push_back(event);
    }

    MemoryTestObserver m_Previous = nullptr;
    mutable std::mutex m_Lock;
    std::vector<MemoryTestEvent> m_Events;
};
