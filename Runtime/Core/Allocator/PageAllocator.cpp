/*
 * Hands out pages by claiming an index atomically and storing the block in that slot, so two
 * producers never write the same slot. A PageChain takes its pages from here and starts each one
 * with a used count of zero.
 */
#include "Runtime/Core/Allocator/PageAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

#include <cstdio>

PageAllocator::PageAllocator(const char* name, MemoryLabel label) : m_Label(label), m_Name(name) {}

void* PageAllocator::AllocatePage(size_t size)
{
    // Refused calls count as well, so the counter can pass kMaxPages; ReleaseAll and GetPageCount
    // therefore cap it.
    const int index = m_PageCount.fetch_add(1);
    if (index < kMaxPages)
    {
        void* page = NIMBO_MALLOC_ALIGNED(m_Label, size, 128);
        m_Pages[index] = page;
        return page;
    }
    char message[256];
    std::snprintf(
        message, sizeof(message), "%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name,
        FormatBytes(static_cast<int64_t>(kMaxPages) * static_cast<int64_t>(kDefaultPageSize)).c_str());
    NIMBO_LOG_WITH_MODE(message, kLogModeError | 0x10);
    return nullptr;
}

void PageAllocator::ReleaseAll()
{
    const int count = m_PageCount.load();
    for (int i = 0; i < count && i < kMaxPages; ++i)
    {
        NIMBO_FREE(m_Label, m_Pages[i]);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0);
}

int PageAllocator::GetPageCount() const
{
    const int count = m_PageCount.load();
    return count < kMaxPages ? count : kMaxPages;
}

bool PageChain::Initialize(PageAllocator& pageAllocator)
{
    allocator = &pageAllocator;
    return StartNewPage(PageAllocator::kDefaultPageSize);
}

bool PageChain::StartNewPage(size_t size)
{
    page = allocator->AllocatePage(size);
    // Without a page the size is 0, so the chain shows no room.
    pageSize = page ? size : 0;
    used = 0;
    return page != nullptr;
}
