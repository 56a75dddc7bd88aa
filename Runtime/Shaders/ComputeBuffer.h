#pragma once
// ComputeBuffer: the native side of a script's compute buffer, count elements of stride bytes
// on the graphics device, named there by its handle (0 = none). Its operations validate
// silently: a call that cannot apply (no data, no handle, no counter) does nothing and reports
// nothing. Data goes through the calling thread's current device; handles come from the
// executing device.
//
// Every live buffer is linked into one process-wide list. Creation and release may run on any
// thread: the list is changed under a lock; the data operations take none.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

enum ComputeBufferType : uint32_t
{
    kComputeBufferDefault = 0,
    kComputeBufferRaw = 1,
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4,
    kComputeBufferDrawIndirect = 0x100,
};

class ComputeBuffer;

struct ComputeBufferListNode
{
    ComputeBufferListNode* next = nullptr;
    ComputeBufferListNode* previous = nullptr;
    ComputeBuffer* owner = nullptr;
};

class ComputeBuffer
{
public:
    ComputeBuffer() = default;
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;
    // A buffer freed without Release still leaves the list.
    ~ComputeBuffer();

    void Init(int count, int stride, uint32_t type);
    // Destroys the device buffer and leaves the list; count, stride and type stay.
    void Release();

    // The leading whole elements that fit in byteCount, from the buffer's first element.
    void SetData(const void* source, uint32_t byteCount);
    void GetData(void* destination, uint32_t byteCount);
    void SetCounterValue(uint32_t value);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    int GetCount() const { return m_Count; }
    int GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetBufferHandle() const { return m_Handle; }
    bool HasCounter() const { return (m_Type & (kComputeBufferAppend | kComputeBufferCounter)) != 0; }
    bool IsLinked() const { return m_ListNode.next != nullptr; }
    const ComputeBufferListNode& GetListNode() const { return m_ListNode; }

private:
    uint32_t TransferSize(uint32_t byteCount) const;

    int m_Count = 0;
    int m_Stride = 0;
    uint32_t m_Type = 0;
    ComputeBufferID m_Handle;
    ComputeBufferListNode m_ListNode;
};

// The head of the list of live buffers; creation links right behind it. Walk it only while no
// buffer is created or released.
const ComputeBufferListNode& GetComputeBufferListHead();
