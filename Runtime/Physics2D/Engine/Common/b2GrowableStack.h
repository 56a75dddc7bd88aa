#pragma once
// A stack of int32 for the tree walks: 256 entries inside the object, then doubling into
// b2Alloc memory. Walks of any depth therefore cost no heap traffic until they outgrow the
// inline storage.
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"

#include <cstring>

class b2GrowableStack
{
public:
    static constexpr int32 kInlineCapacity = 256;

    b2GrowableStack() = default;
    ~b2GrowableStack()
    {
        if (m_stack != m_array)
            b2Free(m_stack);
    }
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    void Push(int32 element)
    {
        if (m_count == m_capacity)
        {
            int32* old = m_stack;
            m_capacity *= 2;
            m_stack = static_cast<int32*>(b2Alloc(m_capacity * static_cast<int32>(sizeof(int32))));
            memcpy(m_stack, old, m_count * sizeof(int32));
            if (old != m_array)
                b2Free(old);
        }
        m_stack[m_count] = element;
        ++m_count;
    }

    // The caller pops only what it pushed.
    int32 Pop()
    {
        --m_count;
        return m_stack[m_count];
    }

    int32 GetCount() const { return m_count; }
    int32 GetCapacity() const { return m_capacity; }

    // For a walk that keeps its stack in locals (a pointer and a count the compiler holds in
    // registers): stack holds count of its capacity entries; returns a copy with twice the room in
    // b2Alloc memory, freeing the old one unless it is inlineArray, the walk's own array.
    static int32* Grow(int32* stack, int32 count, int32 capacity, const int32* inlineArray)
    {
        int32* grown = static_cast<int32*>(b2Alloc(2 * capacity * static_cast<int32>(sizeof(int32))));
        memcpy(grown, stack, count * sizeof(int32));
        if (stack != inlineArray)
            b2Free(stack);
        return grown;
    }

private:
    int32 m_array[kInlineCapacity];
    int32* m_stack = m_array;
    int32 m_count = 0;
    int32 m_capacity = kInlineCapacity;
};
