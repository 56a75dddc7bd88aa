#pragma once
// The allocator interface of all blob code: blob readers, writers and builders receive one
// from their caller (through the transfer's allocator reference) and make every allocation of
// a blob through it. Implementations may answer null (a fixed block that is full, a bounded
// clip block); the blob transfers then keep nothing and read on in step.
//
// A read that finds its data damaged (a count the bytes left cannot back, an allocation refused)
// notes the first failure here, naming the field; the blob's owner looks at it after the read
// and refuses the blob. While a failure is noted the blob transfers allocate nothing more.
#include <cstddef>
#include <cstdint>

class RuntimeAllocator
{
public:
    virtual ~RuntimeAllocator() = default;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* block) = 0;

    // Allocate, served inline when the implementation keeps a bump range and the request fits
    // it (the blob readers allocate every element through here).
    [[gnu::always_inline]] void* AllocateInline(size_t size, size_t alignment)
    {
        const uintptr_t p = (reinterpret_cast<uintptr_t>(m_BumpPosition) + alignment - 1) & ~(uintptr_t(alignment) - 1);
        if (m_BumpPosition != nullptr && p <= reinterpret_cast<uintptr_t>(m_BumpEnd) &&
            size <= reinterpret_cast<uintptr_t>(m_BumpEnd) - p)
        {
            m_BumpPosition = reinterpret_cast<char*>(p + size);
            return reinterpret_cast<void*>(p);
        }
        return Allocate(size, alignment);
    }

    void Fail(const char* reason, const char* field = nullptr)
    {
        if (m_Failure == nullptr)
        {
            m_Failure = reason;
            m_FailedField = field;
        }
    }
    // The first failure noted since the last ClearFailure, or null.
    const char* GetFailure() const { return m_Failure; }
    // The field it was noted at, or null.
    const char* GetFailedField() const { return m_FailedField; }
    void ClearFailure()
    {
        m_Failure = nullptr;
        m_FailedField = nullptr;
    }

protected:
    // The free range of a bump allocator, kept here so AllocateInline can serve it; null for
    // allocators that have none.
    char* m_BumpPosition = nullptr;
    char* m_BumpEnd = nullptr;

    RuntimeAllocator() = default;
    RuntimeAllocator(const RuntimeAllocator&) = default;
    RuntimeAllocator& operator=(const RuntimeAllocator&) = default;

private:
    const char* m_Failure = nullptr;
    const char* m_FailedField = nullptr;
};
