#pragma once
// Growable array of trivially copyable elements whose memory always carries a label.
// Elements move as raw bytes; push_back doubles the capacity (0 becomes 1). An array may point
// at a buffer it does not own (bit 31 of the capacity word): it never frees that buffer and copies
// the elements into a block of its own label before its first growth. Not synchronised: one
// thread owns an array at a time.
// A growth the heap refuses (the memory manager has logged why), or one past the 2^31 - 1
// elements the array can count, leaves the array as it was: reserve and the resizes answer
// false, push_back and insert add nothing. Sizes from outside data or scripts are safe to ask for.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <type_traits>

template <typename T>
class dynamic_array
{
    static_assert(std::is_trivially_copyable_v<T>, "dynamic_array moves its elements as raw bytes");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = uint32_t;

    dynamic_array() : dynamic_array(kMemDynamicArray) {}
    explicit dynamic_array(MemoryLabel label) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    dynamic_array(size_t count, MemoryLabel label) : dynamic_array(label) { resize_initialized(count); }
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label)
    {
        assign(other.begin(), other.end());
    }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { deallocate(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            deallocate();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    // Points the array at memory it does not own; the elements in [begin, end) are its contents.
    void assign_external(T* begin, T* end)
    {
        deallocate();
        m_Data = begin;
        m_Size = static_cast<uint32_t>(end - begin);
        m_Capacity = m_Size | kNotOwnedBit;
    }

    void assign(const T* first, const T* last)
    {
        const size_t count = static_cast<size_t>(last - first);
        if (count > capacity() || !owns_data())
        {
            // The source may live inside our own buffer: copy before releasing it.
            dynamic_array fresh(m_Label);
            if (!fresh.reserve(count))
                return;
            if (count != 0)
                std::memcpy(static_cast<void*>(fresh.m_Data), first, count * sizeof(T));
            fresh.m_Size = static_cast<uint32_t>(count);
            *this = static_cast<dynamic_array&&>(fresh);
            return;
        }
        if (count != 0)
            std::memmove(static_cast<void*>(m_Data), first, count * sizeof(T));
        m_Size = static_cast<uint32_t>(count);
    }

    bool reserve(size_t n)
    {
        if (capacity() >= n)
            return true;
        // A count the array cannot hold asks for a size the memory manager refuses with its
        // overflow message, so that every refusal reads the same.
        const size_t bytes = n <= kCapacityMask ? n * sizeof(T) : SIZE_MAX;
        T* block;
        if (owns_data() && m_Data != nullptr)
            block = static_cast<T*>(NIMBO_REALLOC_ALIGNED(m_Label, m_Data, bytes, alignof(T)));
        else
        {
            block = static_cast<T*>(NIMBO_MALLOC_ALIGNED(m_Label, bytes, alignof(T)));
            if (block != nullptr && m_Size != 0)
                std::memcpy(static_cast<void*>(block), m_Data, m_Size * sizeof(T));
        }
        if (block == nullptr)
            return false;
        m_Data = block;
        m_Capacity = static_cast<uint32_t>(n);
        return true;
    }

    // Gives the block back to exactly size() elements (nothing for a not-owning array).
    void shrink_to_fit()
    {
        if (!owns_data() || capacity() == m_Size)
            return;
        if (m_Size == 0)
        {
            deallocate();
            return;
        }
        m_Data = static_cast<T*>(NIMBO_REALLOC_ALIGNED(m_Label, m_Data, m_Size * sizeof(T), alignof(T)));
        m_Capacity = m_Size;
    }

    bool resize_uninitialized(size_t n)
    {
        if (n > capacity() && !reserve(n))
            return false;
        m_Size = static_cast<uint32_t>(n);
        return true;
    }
    // As resize_uninitialized, but a request the array cannot hold or the heap cannot serve
    // leaves the array as it was and answers false instead of reporting out of memory.
    bool try_resize_uninitialized(size_t n)
    {
        if (n > capacity())
        {
            if (n > kCapacityMask / sizeof(T) || (m_Size != 0 && !owns_data()))
                return false;
            T* block = static_cast<T*>(
                owns_data() && m_Data != nullptr
                    ? ReallocateWithLabel(m_Data, n * sizeof(T), alignof(T), m_Label, kAllocateOptionMayFail,
                                          __FILE__, __LINE__)
                    : AllocateWithLabelAndOptions(n * sizeof(T), alignof(T), m_Label, kAllocateOptionMayFail,
                                                  __FILE__, __LINE__));
            if (block == nullptr)
                return false;
            m_Data = block;
            m_Capacity = static_cast<uint32_t>(n);
        }
        m_Size = static_cast<uint32_t>(n);
        return true;
    }
    bool resize_initialized(size_t n, const T& value = T())
    {
        const size_t old = m_Size;
        // The value may live inside our own buffer.
        const T copy = value;
        if (!resize_uninitialized(n))
            return false;
        for (size_t i = old; i < n; ++i)
            m_Data[i] = copy;
        return true;
    }
    // New elements are zero-filled unless asked otherwise.
    bool resize(size_t n, bool zeroFill = true)
    {
        const size_t old = m_Size;
        if (!resize_uninitialized(n))
            return false;
        if (zeroFill && n > old)
            std::memset(static_cast<void*>(m_Data + old), 0, (n - old) * sizeof(T));
        return true;
    }

    void push_back(const T& value)
    {
        if (m_Size == capacity())
        {
            // The value may live inside our own buffer.
            const T copy = value;
            if (grow())
                m_Data[m_Size++] = copy;
            return;
        }
        m_Data[m_Size++] = value;
    }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        push_back(T{static_cast<Args&&>(args)...});
        return back();
    }
    void pop_back() { --m_Size; }

    iterator erase(iterator position) { return erase(position, position + 1); }
    iterator erase(iterator first, iterator last)
    {
        const size_t tail = static_cast<size_t>(end() - last);
        if (tail != 0)
            std::memmove(static_cast<void*>(first), last, tail * sizeof(T));
        m_Size -= static_cast<uint32_t>(last - first);
        return first;
    }
    iterator insert(iterator position, const T& value)
    {
        const size_t index = static_cast<size_t>(position - begin());
        const T copy = value;
        if (m_Size == capacity() && !grow())
            return end();
        std::memmove(static_cast<void*>(m_Data + index + 1), m_Data + index, (m_Size - index) * sizeof(T));
        m_Data[index] = copy;
        ++m_Size;
        return m_Data + index;
    }

    void clear() { m_Size = 0; }
    // Empties the array and releases an owned buffer.
    void clear_dealloc() { deallocate(); }
    void swap(dynamic_array& other) noexcept
    {
        dynamic_array tmp(static_cast<dynamic_array&&>(other));
        other = static_cast<dynamic_array&&>(*this);
        *this = static_cast<dynamic_array&&>(tmp);
    }

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & kCapacityMask; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemoryLabel get_memory_label() const { return m_Label; }
    // Only meaningful while the array holds no owned block.
    void set_memory_label(MemoryLabel label) { m_Label = label; }

private:
    static constexpr uint32_t kNotOwnedBit = 0x80000000u;
    static constexpr uint32_t kCapacityMask = 0x7FFFFFFFu;

    bool grow()
    {
        const size_t cap = capacity();
        // Doubling stops at the count's limit; at the limit the request is one past it, refused.
        const size_t wanted = cap == 0               ? 1
                              : cap >= kCapacityMask ? cap + 1
                              : cap > kCapacityMask / 2 ? size_t(kCapacityMask)
                                                        : cap * 2;
        return reserve(wanted);
    }
    void deallocate()
    {
        if (owns_data() && m_Data != nullptr)
            NIMBO_FREE(m_Label, m_Data);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    T* m_Data;
    MemoryLabel m_Label;
    uint32_t m_Size;
    uint32_t m_Capacity;
};
