#include "Runtime/Core/Containers/SharedConstString.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/CommonStringTable.h"
#include "Runtime/Core/Containers/CommonStrings.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
constexpr size_t kStringHeaderSize = 8;
static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);

// The empty string at the end of the common buffer.
const char* EmptyCommonString()
{
    return GetCommonStringsEnd() - 1;
}

std::atomic<int32_t>& CountOf(const char* text)
{
    return *reinterpret_cast<std::atomic<int32_t>*>(const_cast<char*>(text) - kStringHeaderSize);
}

MemoryLabel LabelOf(const char* text)
{
    int32_t label;
    std::memcpy(&label, text - kStringHeaderSize + 4, sizeof(label));
    return static_cast<MemoryLabel>(label);
}

bool IsCounted(const char* text)
{
    return text != nullptr && !IsInCommonStrings(text);
}
} // namespace

SharedConstString::SharedConstString() : m_Text(EmptyCommonString()) {}

SharedConstString::SharedConstString(const SharedConstString& other) : m_Text(other.m_Text)
{
    if (IsCounted(m_Text))
        CountOf(m_Text).fetch_add(1, std::memory_order_relaxed);
}

SharedConstString& SharedConstString::operator=(const SharedConstString& other)
{
    if (this == &other)
        return *this;
    // Take the new reference first: other may be the last holder of our own block's text.
    if (IsCounted(other.m_Text))
        CountOf(other.m_Text).fetch_add(1, std::memory_order_relaxed);
    Release();
    m_Text = other.m_Text;
    return *this;
}

SharedConstString::~SharedConstString()
{
    Release();
}

void SharedConstString::Release()
{
    if (IsCounted(m_Text) && CountOf(m_Text).fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeWithLabel(const_cast<char*>(m_Text) - kStringHeaderSize, LabelOf(m_Text));
    m_Text = nullptr;
}

void SharedConstString::clear()
{
    Release();
    m_Text = EmptyCommonString();
}

void SharedConstString::assign(const char* text, MemoryLabel label)
{
    if (text == nullptr)
        text = "";
    if (const char* common = CommonStringTable::Find(text))
    {
        Release();
        m_Text = common;
        return;
    }
    // Build the new block before releasing: text may be our own characters.
    const size_t length = std::strlen(text);
    char* block = static_cast<char*>(NIMBO_MALLOC_ALIGNED(label, length + kStringHeaderSize + 1, 16));
    new (block) std::atomic<int32_t>(1);
    const int32_t storedLabel = label;
    std::memcpy(block + 4, &storedLabel, sizeof(storedLabel));
    std::memcpy(block + kStringHeaderSize, text, length + 1);
    Release();
    m_Text = block + kStringHeaderSize;
}

bool SharedConstString::IsCommon() const
{
    return IsInCommonStrings(m_Text);
}
