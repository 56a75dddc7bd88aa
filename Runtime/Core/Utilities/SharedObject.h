#pragma once
// Base of reference-counted engine objects shared between threads: the count starts at 1 (the
// creator's reference), every holder releases once, and the last release runs the virtual
// destructor and frees the block with the object's label, or with the label the releaser names.
// Objects must come from NIMBO_NEW with that label. AddRef and Release may be called from any
// thread.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <atomic>

class SharedObject
{
public:
    explicit SharedObject(MemoryLabel label) : m_Label(label), m_RefCount(1) {}
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() { Release(m_Label); }
    void Release(MemoryLabel label)
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // The block starts at the most derived object, which need not be this base.
        void* block = dynamic_cast<void*>(this);
        this->~SharedObject();
        FreeWithLabel(block, label);
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

protected:
    virtual ~SharedObject() = default;

private:
    MemoryLabel m_Label;
    std::atomic<int> m_RefCount;
};

// Copy on write for the holder of object: nothing when it holds the only reference (only its
// own thread could add one), else a private copy made with the label replaces its reference.
template <typename T>
void MakeSharedObjectUnique(T*& object, MemoryLabel label)
{
    if (object->GetRefCount() == 1)
        return;
    T* copy = NIMBO_NEW(T, label, *object);
    object->Release();
    object = copy;
}
