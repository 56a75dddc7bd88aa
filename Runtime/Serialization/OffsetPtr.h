#pragma once
// OffsetPtr: a pointer kept as the signed 32-bit distance in bytes from the pointer field itself
// to its target, 0 meaning null. Data that holds only such pointers can be copied or mapped
// anywhere in one piece without fix-ups, and its records have the same size on every target.
// The blob writer stores it in 4 or 8 bytes according to the build target.
//
// Blob memory is kept close together (the "Animation" label's region, single-chunk reads), so a
// distance that does not fit 32 bits is a layout fault of ours, never of data: the setter ends
// the process naming both addresses, in every build type.
#include <cstddef>
#include <cstdint>

// Ends the process: field cannot reach target with a 32-bit offset.
[[noreturn]] void OffsetPtrDistanceFault(const void* field, const void* target);

template <typename T>
class OffsetPtr
{
public:
    using element_type = T;

    OffsetPtr() = default;
    // A copy would point somewhere else: the distance belongs to the field's own address.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        // Integer arithmetic: the target is not inside this field, which pointer arithmetic on
        // `this` would tell the compiler's bounds analysis.
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + static_cast<intptr_t>(m_Offset));
    }
    void Set(T* target)
    {
        if (target == nullptr)
        {
            m_Offset = 0;
            return;
        }
        const intptr_t distance =
            static_cast<intptr_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this));
        if (distance < INT32_MIN || distance > INT32_MAX) [[unlikely]]
            OffsetPtrDistanceFault(this, target);
        m_Offset = static_cast<int32_t>(distance);
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }
    int32_t GetOffset() const { return m_Offset; }

private:
    int32_t m_Offset = 0;
};

static_assert(sizeof(OffsetPtr<int>) == 4 && alignof(OffsetPtr<int>) == 4,
              "an OffsetPtr is one 32-bit word on every target");

template <typename T>
inline constexpr bool kIsOffsetPtr = false;
template <typename T>
inline constexpr bool kIsOffsetPtr<OffsetPtr<T>> = true;
