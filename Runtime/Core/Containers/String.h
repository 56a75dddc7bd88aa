#pragma once
// The engine string: the standard character string over an allocator bound to the memory
// manager. Up to 15 characters live inline and never allocate; longer texts take 16-byte
// aligned blocks with the allocator's label ("String" by default) and give them back with the
// same label. TempString takes its blocks with "TempAlloc" and lives within one function on one
// thread. Strings are not synchronised.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>
#include <new>
#include <string>

namespace core
{
template <MemoryLabel DefaultLabel>
class StringStorageAllocator
{
public:
    using value_type = char;
    template <typename U>
    struct rebind
    {
        static_assert(sizeof(U) == 1, "engine strings hold bytes");
        using other = StringStorageAllocator;
    };

    StringStorageAllocator() noexcept = default;
    explicit StringStorageAllocator(MemoryLabel label) noexcept : m_Label(label) {}
    template <MemoryLabel Other>
    StringStorageAllocator(const StringStorageAllocator<Other>& other) noexcept : m_Label(other.GetLabel())
    {
    }

    // A refusal (logged by the memory manager) is the standard allocator's bad_alloc: the string
    // never writes through null, whatever length a script or a file asked for.
    char* allocate(size_t n)
    {
        char* p = static_cast<char*>(AllocateWithLabel(n, m_Label, kDefaultMemoryAlignment, __FILE__, __LINE__));
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    void deallocate(char* p, size_t) noexcept { FreeWithLabel(p, m_Label); }

    MemoryLabel GetLabel() const { return m_Label; }

    template <MemoryLabel Other>
    bool operator==(const StringStorageAllocator<Other>& other) const
    {
        return m_Label == other.GetLabel();
    }

private:
    MemoryLabel m_Label = DefaultLabel;
};

using string = std::basic_string<char, std::char_traits<char>, StringStorageAllocator<kMemString>>;
} // namespace core

using TempString =
    std::basic_string<char, std::char_traits<char>, core::StringStorageAllocator<kMemTempAlloc>>;

// In-place separator conversions.
void ConvertBackslashesToSlashes(core::string& path);
void ConvertBackslashesToSlashesInPlace(char* path);
void ConvertSlashesToBackslashes(core::string& path);
