#pragma once
// OffsetPtr: a pointer kept as the signed distance in bytes from the pointer field itself to its
// target, 0 meaning null. Data that holds only such pointers can be copied or mapped anywhere in
// one piece without fix-ups. In memory it is as wide as a native pointer; the blob writer stores
// it in 4 or 8 bytes according to the build target.
#include <cstddef>
#include <cstdint>

// Aligned to 4 like every other blob field, so a structure of 4-byte fields and OffsetPtrs has
// the same layout in memory as in a blob of this platform.
#pragma pack(push, 4)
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
        return reinterpret_cast<T*>(const_cast<char*>(reinterpret_cast<const char*>(this)) + m_Offset);
    }
    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : reinterpret_cast<char*>(target) - reinterpret_cast<char*>(this);
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }
    std::ptrdiff_t GetOffset() const { return m_Offset; }

private:
    std::ptrdiff_t m_Offset = 0;
};
#pragma pack(pop)

static_assert(sizeof(OffsetPtr<int>) == sizeof(void*), "an OffsetPtr is as wide as a native pointer");
static_assert(alignof(OffsetPtr<int>) == 4);

template <typename T>
inline constexpr bool kIsOffsetPtr = false;
template <typename T>
inline constexpr bool kIsOffsetPtr<OffsetPtr<T>> = true;
