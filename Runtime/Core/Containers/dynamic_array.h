#pragma once
// Small labelled growable array for trivially copyable elements; memory comes from the
// memory manager under the array's label. Not thread-safe.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

template <typename T>
class dynamic_array
{
    static_assert(std::is_trivially_copyable_v<T>, "this array moves elements with memcpy");

public:
    explicit dynamic_array(MemoryLabel label) : m_Label(label) {}
    ~dynamic_array() { NIMBO_FREE(m_Label, m_Data); }
    dynamic_array(const dynamic_array&) = delete;
    dynamic_array& operator=(const dynamic_array&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& back() { return m_Data[m_Size - 1]; }
    void clear() { m_Size = 0; }
    void pop_back() { --m_Size; }

    void push_back(const T& value)
    {
        if (m_Size == m_Capacity)
            reserve(m_Capacity ? m_Capacity * 2 : 4);
        m_Data[m_Size++] = value;
    }

    void reserve(size_t capacity)
    {
        if (capacity <= m_Capacity)
            return;
        constexpr int alignment = alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment;
        m_Data = static_cast<T*>(NIMBO_REALLOC_ALIGNED(m_Label, m_Data, capacity * sizeof(T), alignment));
        m_Capacity = capacity;
    }

    void resize_uninitialized(size_t size)
    {
        reserve(size);
        m_Size = size;
    }

    void erase(T* position)
    {
        std::memmove(position, position + 1, (end() - position - 1) * sizeof(T));
        --m_Size;
    }

private:
    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    MemoryLabel m_Label;
};
