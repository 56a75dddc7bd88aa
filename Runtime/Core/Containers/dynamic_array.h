#pragma once
// Growable array of trivially copyable elements whose memory carries a label. A small stand-in
// of the engine container: one owner thread, no internal locking. Growth that cannot be
// served leaves the array as it was.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

template <typename T>
class dynamic_array
{
    static_assert(std::is_trivially_copyable_v<T>, "dynamic_array holds trivially copyable elements");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    dynamic_array() = default;
    explicit dynamic_array(MemoryLabel label) : m_Label(label) {}
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label) { *this = other; }
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
        {
            m_Size = 0;
            if (reserve(other.m_Size) && other.m_Size != 0)
            {
                std::memcpy(m_Data, other.m_Data, other.m_Size * sizeof(T));
                m_Size = other.m_Size;
            }
        }
        return *this;
    }
    ~dynamic_array() { NIMBO_FREE(m_Label, m_Data); }

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    void clear() { m_Size = 0; }
    void pop_back()
    {
        if (m_Size != 0)
            --m_Size;
    }

    bool reserve(size_t n)
    {
        if (n <= m_Capacity)
            return true;
        if (n > kMaxElements)
            return false;
        void* p = NIMBO_REALLOC_ALIGNED(m_Label, m_Data, n * sizeof(T), kAlignment);
        if (p == nullptr)
            return false;
        m_Data = static_cast<T*>(p);
        m_Capacity = n;
        return true;
    }

    bool resize_uninitialized(size_t n)
    {
        if (!Grow(n))
            return false;
        m_Size = n;
        return true;
    }

    bool resize(size_t n, bool zeroFill = false)
    {
        size_t old = m_Size;
        if (!resize_uninitialized(n))
            return false;
        if (n > old)
        {
            if (zeroFill)
                std::memset(static_cast<void*>(m_Data + old), 0, (n - old) * sizeof(T));
            else
                for (size_t i = old; i < n; ++i)
                    new (m_Data + i) T();
        }
        return true;
    }

    void push_back(const T& value)
    {
        T copy = value; // value may live inside the block that growth moves
        if (Grow(m_Size + 1))
            m_Data[m_Size++] = copy;
    }

    iterator erase(iterator pos)
    {
        size_t index = static_cast<size_t>(pos - m_Data);
        if (index >= m_Size)
            return end();
        std::memmove(static_cast<void*>(m_Data + index), m_Data + index + 1,
                     (m_Size - index - 1) * sizeof(T));
        --m_Size;
        return m_Data + index;
    }

    iterator insert(iterator pos, const T& value)
    {
        size_t index = static_cast<size_t>(pos - m_Data);
        if (index > m_Size)
            return end();
        T copy = value;
        if (!Grow(m_Size + 1))
            return end();
        std::memmove(static_cast<void*>(m_Data + index + 1), m_Data + index, (m_Size - index) * sizeof(T));
        m_Data[index] = copy;
        ++m_Size;
        return m_Data + index;
    }

private:
    static constexpr int kAlignment = alignof(T) > kDefaultMemoryAlignment ? alignof(T)
                                                                           : kDefaultMemoryAlignment;
    static constexpr size_t kMaxElements = 0x7FFFFFFFu / sizeof(T);

    bool Grow(size_t n)
    {
        if (n <= m_Capacity)
            return true;
        size_t grown = m_Capacity * 2;
        return reserve(grown > n && grown <= kMaxElements ? grown : n);
    }

    T* m_Data = nullptr;
    MemoryLabel m_Label = kMemDynamicArray;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
