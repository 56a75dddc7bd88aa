/*
 * Serves fixed-size elements by popping a free list, and takes a new bubble only when that list is
 * empty. A fresh bubble is threaded into the list in address order, and freed elements are pushed
 * on the front, so single elements never go back to the memory manager. A global list owns the
 * registered pools; the runtime-static registrar or the first registration creates it, whichever
 * comes first, and the cleanup destroys pools and list together.
 */
#include "Runtime/Core/Allocator/MemoryPool.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>

// Rounds the bubble size up to whole granules: 5000 gives (5000 + 4095) / 4096 * 4096 = 8192. The
// element count uses both adjusted sizes, so those members must stay declared before it. No bubble
// is taken until the first Allocate.
MemoryPool::MemoryPool(int elementSize, int bubbleSize, MemoryLabel label, int alignment, const char*)
    : m_ElementSize(elementSize < kMinElementSize ? kMinElementSize : elementSize),
      m_BubbleSize((bubbleSize + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity),
      m_ElementsPerBubble(m_BubbleSize / m_ElementSize), m_Bubbles(label), m_FreeHead(nullptr),
      m_AllowGrowing(true), m_Alignment(alignment), m_Label(label)
{
}

MemoryPool::~MemoryPool()
{
    ReleaseAllBubbles();
    m_Bubbles.clear_dealloc();
}

void* MemoryPool::Allocate(size_t requestedSize)
{
    if (requestedSize > static_cast<size_t>(m_ElementSize))
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "requested larger amount than block size! requested: %d, blocksize: %d",
                      static_cast<int>(requestedSize), m_ElementSize);
        ErrorString(message);
        return nullptr;
    }
    if (m_FreeHead == nullptr)
        AddBubble();
    // AddBubble leaves the head null when growing is off, when no element fits a bubble or when
    // memory ran out, so the head is tested once more.
    Element* element = m_FreeHead;
    if (element == nullptr)
        return nullptr;
    m_FreeHead = element->next;
    return element;
}

void MemoryPool::Deallocate(void* element)
{
    if (element == nullptr)
        return;
    Element* e = static_cast<Element*>(element);
    // The link overwrites the element's first bytes, so its content is lost from here on.
    e->next = m_FreeHead;
    m_FreeHead = e;
}

void MemoryPool::AddBubble()
{
    // An element larger than a bubble would make an empty bubble: nothing could ever be served.
    if (!m_AllowGrowing || m_ElementsPerBubble == 0)
        return;
    uint8_t* bubble = static_cast<uint8_t*>(AllocateWithLabelAndOptions(
        m_BubbleSize, m_Alignment, m_Label, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);
    // With 16-byte elements in 8192 bytes, offset 0 links to 16, 16 to 32 and so on up to 8176,
    // which takes the old head.
    for (int i = 0; i < m_ElementsPerBubble - 1; ++i)
        reinterpret_cast<Element*>(bubble + i * m_ElementSize)->next =
            reinterpret_cast<Element*>(bubble + (i + 1) * m_ElementSize);
    reinterpret_cast<Element*>(bubble + (m_ElementsPerBubble - 1) * m_ElementSize)->next = m_FreeHead;
    m_FreeHead = reinterpret_cast<Element*>(bubble);
}

void MemoryPool::ReleaseAllBubbles()
{
    for (void* bubble : m_Bubbles)
        NIMBO_FREE(m_Label, bubble);
    m_Bubbles.clear();
    // The list points into the bubbles just freed, so it must be emptied with them. Elements still
    // held by callers are invalid now, but the pool can grow again.
    m_FreeHead = nullptr;
}

namespace
{
struct MemoryPoolList
{
    dynamic_array<MemoryPool*> pools{kMemPoolAlloc};
};
MemoryPoolList* s_MemoryPoolList = nullptr;

void CreateMemoryPoolList(void*)
{
    // Runs from the registrar and from every registration, so an existing list must be kept along
    // with its pools.
    if (s_MemoryPoolList == nullptr)
        s_MemoryPoolList = NIMBO_NEW(MemoryPoolList, kMemPoolAlloc);
}

void DestroyMemoryPoolList(void*)
{
    if (s_MemoryPoolList == nullptr)
        return;
    for (MemoryPool* pool : s_MemoryPoolList->pools)
        NIMBO_DELETE(pool, kMemPoolAlloc); // releases the bubbles and the bubble array
    NIMBO_DELETE(s_MemoryPoolList, kMemPoolAlloc);
    // Null makes a second cleanup do nothing and lets a later registration build a new list.
    s_MemoryPoolList = nullptr;
}

RuntimeStaticRegistrar s_MemoryPoolListStatic =
    RegisterRuntimeStaticUnnamed(CreateMemoryPoolList, DestroyMemoryPoolList, 0, nullptr);
} // namespace

void RegisterMemoryPool(MemoryPool* pool)
{
    // A pool registered before the runtime statics ran still has an owner.
    CreateMemoryPoolList(nullptr);
    s_MemoryPoolList->pools.push_back(pool);
}
