/*
 * Creates, fills, reads and releases buffers on the graphics device and keeps the live ones in a
 * process-wide list. Init links the buffer, takes a handle from the executing device and creates
 * the storage on the current one; Release undoes this. The data calls go to the current device and
 * depend on the handle being valid, which ends with Release.
 */
#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <algorithm>

namespace
{
// The list is a ring through its head: when empty, the head points at itself. Linking and
// unlinking therefore need no special case for the first or last buffer.
struct ComputeBufferList
{
    ComputeBufferListNode head;
    Mutex mutex;

    ComputeBufferList()
    {
        head.next = &head;
        head.previous = &head;
    }
    // Buffers still alive at exit keep no pointer into a head that is gone.
    ~ComputeBufferList()
    {
        ComputeBufferListNode* node = head.next;
        while (node != &head)
        {
            ComputeBufferListNode* next = node->next;
            node->next = nullptr;
            node->previous = nullptr;
            node = next;
        }
        head.next = &head;
        head.previous = &head;
    }
};

ComputeBufferList& GetList()
{
    static ComputeBufferList list;
    return list;
}

// A null next marks a node as outside the list, so the destructor may follow Release without harm
// to the neighbours. The test is made under the lock because the links may be changing on another
// thread.
void Unlink(ComputeBufferListNode& node)
{
    ComputeBufferList& list = GetList();
    Mutex::AutoLock lock(list.mutex);
    if (node.next == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.next = nullptr;
    node.previous = nullptr;
}
} // namespace

const ComputeBufferListNode& GetComputeBufferListHead()
{
    return GetList().head;
}

ComputeBuffer::~ComputeBuffer()
{
    Unlink(m_ListNode);
}

// With no executing device the handle stays 0.
void ComputeBuffer::Init(int count, int stride, uint32_t type)
{
    m_Count = count;
    m_Stride = stride;
    m_Type = type;
    m_Handle = ComputeBufferID();
    {
        ComputeBufferList& list = GetList();
        Mutex::AutoLock lock(list.mutex);
        // A second Init must not link the buffer twice.
        if (m_ListNode.next == nullptr)
        {
            m_ListNode.owner = this;
            m_ListNode.previous = &list.head;
            m_ListNode.next = list.head.next;
            // The old first node is reached through head.next, so this must run before head.next
            // is overwritten.
            list.head.next->previous = &m_ListNode;
            list.head.next = &m_ListNode;
        }
    }
    if (GfxDevice* executing = GetExecutingGfxDevice())
        m_Handle = executing->CreateComputeBufferId();
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->CreateComputeBuffer(m_Handle, size_t(count), size_t(stride), type);
}

// Both device calls need the handle, so it is cleared after them, and the storage is destroyed
// before its id is given back. A second call passes handle 0 on.
void ComputeBuffer::Release()
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->DestroyComputeBuffer(m_Handle);
    if (GfxDevice* executing = GetExecutingGfxDevice())
        executing->ReleaseComputeBufferId(m_Handle);
    m_Handle = ComputeBufferID();
    Unlink(m_ListNode);
}

// Example: 8 elements of 4 bytes make 32; for 10 bytes the smaller value is 10, and 10 / 4 * 4
// gives 8. The early return for stride 0 avoids a division by zero.
uint32_t ComputeBuffer::TransferSize(uint32_t byteCount) const
{
    const uint32_t stride = uint32_t(m_Stride);
    if (stride == 0)
        return 0;
    // The product wraps as the unsigned 32-bit value it is; the size never exceeds byteCount,
    // so the device never reads or writes past the caller's memory.
    const uint32_t total = uint32_t(m_Count) * stride;
    return std::min(total, byteCount) / stride * stride;
}

// A byte count below one stride still reaches the device, with size 0.
void ComputeBuffer::SetData(const void* source, uint32_t byteCount)
{
    if (source == nullptr || byteCount == 0 || !m_Handle.IsValid())
        return;
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetComputeBufferData(m_Handle, source, TransferSize(byteCount));
}

void ComputeBuffer::GetData(void* destination, uint32_t byteCount)
{
    if (destination == nullptr || byteCount == 0 || !m_Handle.IsValid())
        return;
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->GetComputeBufferData(m_Handle, destination, TransferSize(byteCount));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (!m_Handle.IsValid() || !HasCounter())
        return;
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetComputeBufferCounterValue(m_Handle, value);
}

// The source must have a counter, the destination need not. The offset is passed on unchecked.
void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || !source->m_Handle.IsValid() ||
        !destination->m_Handle.IsValid() || !source->HasCounter())
        return;
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->CopyComputeBufferCount(source->m_Handle, destination->m_Handle, destinationOffset);
}
