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

private:
    int32 m_array[kInlineCapacity];
    int32* m_stack = m_array;
    int32 m_count = 0;
    int32 m_capacity = kInlineCapacity;
};
