#pragma once
// Records the allocation requests made while it lives (on every thread), so tests can assert
// labels, sizes and alignments. One recorder at a time. The recorder's own bookkeeping
// allocates through operator new, which the observer also sees: those requests, made while a
// thread is inside the recorder, are not recorded (and cannot deadlock on the recorder's lock).
// Plain operator new/delete traffic (label NewDelete) is left out too: the test's own standard
// containers make it, and engine code under test always names its own label.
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
        InsideGuard inside;
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Events;
    }
    std::vector<MemoryTestEvent> Events(MemoryTestEvent::Kind kind) const
    {
        InsideGuard inside;
        std::vector<MemoryTestEvent> out;
        for (const MemoryTestEvent& e : Events())
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    size_t CountFreesOf(const void* ptr) const
    {
        InsideGuard inside;
        const auto frees = Events(MemoryTestEvent::kFree);
        return std::count_if(frees.begin(), frees.end(),
                             [ptr](const MemoryTestEvent& e) { return e.ptr == ptr; });
    }
    void Clear()
    {
        InsideGuard inside;
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Events.clear();
    }

private:
    static void Observe(void* userData, const MemoryTestEvent& event)
    {
        if (Inside() || event.label == kMemNewDelete)
            return;
        InsideGuard inside;
        auto* self = static_cast<AllocationRecorder*>(userData);
        std::lock_guard<std::mutex> lock(self->m_Lock);
        self->m_Events.push_back(event);
    }

    static bool& Inside()
    {
        thread_local bool inside = false;
        return inside;
    }
    struct InsideGuard
    {
        bool previous = Inside();
        InsideGuard() { Inside() = true; }
        ~InsideGuard() { Inside() = previous; }
    };

    MemoryTestObserver m_Previous = nullptr;
    mutable std::mutex m_Lock;
    std::vector<MemoryTestEvent> m_Events;
};
