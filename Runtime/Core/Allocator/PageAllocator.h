#pragma once
// Pages for per-thread producers (such as the render node queue): up to 8,192 pages under one
// label, handed out from any thread with one atomic increment and released all at once.
// A PageChain is one producing thread's cursor over its current page.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <atomic>
#include <cstddef>

class PageAllocator
{
public:
    static constexpr int kMaxPages = 8192;
    static constexpr size_t kDefaultPageSize = 32768;

    PageAllocator(const char* name, MemoryLabel label);
    ~PageAllocator() { ReleaseAll(); }
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // Null, with an error logged, once all pages are handed out.
    void* AllocatePage(size_t size);
    // Not thread-safe: no producer may be taking pages meanwhile.
    void ReleaseAll();
    int GetPageCount() const;

private:
    MemoryLabel m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages] = {};
    std::atomic<int> m_PageCount{0};
};

struct PageChain
{
    void* page = nullptr;
    size_t used = 0;
    size_t pageSize = 0;
    PageAllocator* allocator = nullptr;

    // Takes a first page of the default size; false when none could be had.
    bool Initialize(PageAllocator& pageAllocator);
    // Takes a fresh page of the given size and resets the used count.
    bool StartNewPage(size_t size);
};
