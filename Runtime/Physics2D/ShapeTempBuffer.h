#pragma once
// Scratch points of one shape build: on the stack while they fit in about 2000 bytes, else in a
// temporary allocation freed with the buffer. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>

template <typename T>
class ShapeTempBuffer
{
public:
    explicit ShapeTempBuffer(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count * sizeof(T) < kStackBytes)
            m_Data = m_Stack;
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    ShapeTempBuffer(const ShapeTempBuffer&) = delete;
    ShapeTempBuffer& operator=(const ShapeTempBuffer&) = delete;

    T* data() { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }

private:
    static constexpr size_t kStackBytes = 2000;
    T m_Stack[kStackBytes / sizeof(T)];
    dynamic_array<T> m_Heap;
    T* m_Data = nullptr;
};
