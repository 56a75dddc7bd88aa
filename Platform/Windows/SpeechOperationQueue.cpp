/*
 * Runs queued steps one at a time around a single atomic state word, which holds idle, claimed,
 * closed or the address of the running step's record. Enqueue puts a record on the lock-free
 * pending queue and tries to start it; Advance moves the state on, either from idle or, after a
 * completion, from the step that just ended. A record displaced from the state word goes back to a
 * free list, and whoever exchanges it out is the one that returns it.
 */
#include "Platform/Windows/SpeechOperationQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"

#include <new>

namespace
{
// Wait of a closing chain between two looks at its running step.
constexpr double kCloseWaitSeconds = 1.0;

bool IsRecord(uintptr_t state)
{
    return state != SpeechOperationQueue::kIdle && state != SpeechOperationQueue::kClaimed &&
           state != SpeechOperationQueue::kClosed;
}
} // namespace

SpeechOperationQueue::SpeechOperationQueue(void* owner)
    : m_Owner(owner), m_Pending(CreateLockFreeQueue()), m_FreeRecords(CreateLockFreeStack())
{
}

SpeechOperationQueue::~SpeechOperationQueue()
{
    DiscardPending();
    // The running step's record must join the free list before the loop below empties it, or its
    // memory would leak.
    ReturnRecord(m_State.exchange(kIdle));
    while (LockFreeStackNode* node = m_FreeRecords->Pop())
        NIMBO_FREE(kMemThread, node);
    DestroyLockFreeStack(m_FreeRecords);
    DestroyLockFreeQueue(m_Pending);
}

SpeechStepRecord* SpeechOperationQueue::NewRecord()
{
    if (LockFreeStackNode* node = m_FreeRecords->Pop())
        return static_cast<SpeechStepRecord*>(node);
    void* memory = NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(SpeechStepRecord), 16);
    return new (memory) SpeechStepRecord();
}

void SpeechOperationQueue::ReturnRecord(uintptr_t state)
{
    if (IsRecord(state))
        m_FreeRecords->Push(reinterpret_cast<SpeechStepRecord*>(state));
}

void SpeechOperationQueue::Enqueue(SpeechStepFunction function, intptr_t argument)
{
    SpeechStepRecord* record = NewRecord();
    record->owner = m_Owner;
    record->function = function;
    record->argument = argument;
    // The queue's nodes are blocks of label "Thread", as it frees whichever one it keeps.
    void* memory = NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16);
    LockFreeQueueNode* node = new (memory) LockFreeQueueNode();
    node->next = nullptr;
    node->data[0] = record;
    m_Pending->Enqueue(node);
    Advance(false);
}

void SpeechOperationQueue::Advance(bool completed)
{
    if (m_Closed.load(std::memory_order_acquire))
    {
        // Without a completion only an idle chain may be marked closed; a running step keeps its
        // record until its own completion arrives.
        if (!completed)
        {
            uintptr_t expected = kIdle;
            if (!m_State.compare_exchange_strong(expected, kClosed))
                return;
        }
        ReturnRecord(m_State.exchange(kClosed));
        return;
    }
    if (!completed)
    {
        // Of several threads queuing at once, one wins the exchange from idle; the others leave
        // their steps pending behind it.
        uintptr_t expected = kIdle;
        if (!m_State.compare_exchange_strong(expected, kClaimed))
            return;
    }
    // Cleared before the step starts, so that a completion left from the previous step cannot
    // satisfy CloseAndWait for this one.
    m_CompletionSeen.store(false, std::memory_order_release);
    LockFreeQueueNode* node = m_Pending->Dequeue();
    if (node == nullptr)
    {
        ReturnRecord(m_State.exchange(kIdle));
        return;
    }
    SpeechStepRecord* record = static_cast<SpeechStepRecord*>(node->data[0]);
    NIMBO_FREE(kMemThread, node);
    // Stored before the call, because a step that fails calls Advance(true) from inside its
    // function and must find itself as the one to retire.
    ReturnRecord(m_State.exchange(reinterpret_cast<uintptr_t>(record)));
    record->function(record->owner, record->argument);
}

void SpeechOperationQueue::Open()
{
    m_Closed.store(false, std::memory_order_release);
    m_CompletionSeen.store(false, std::memory_order_release);
    ReturnRecord(m_State.exchange(kIdle));
}

void SpeechOperationQueue::CloseAndWait()
{
    m_Closed.store(true, std::memory_order_release);
    uintptr_t expected = kIdle;
    m_State.compare_exchange_strong(expected, kClosed);
    while (m_State.load(std::memory_order_acquire) != kClosed)
    {
        // The completed step's event may be waiting for the very thread that sleeps here, so the
        // flag alone is enough to close.
        if (m_CompletionSeen.load(std::memory_order_acquire))
        {
            ReturnRecord(m_State.exchange(kClosed));
            return;
        }
        Thread::SleepSeconds(kCloseWaitSeconds);
    }
}

void SpeechOperationQueue::DiscardPending()
{
    while (LockFreeQueueNode* node = m_Pending->Dequeue())
    {
        m_FreeRecords->Push(static_cast<SpeechStepRecord*>(node->data[0]));
        NIMBO_FREE(kMemThread, node);
    }
}

SpeechStepFunction SpeechOperationQueue::GetRunningStep() const
{
    const uintptr_t state = m_State.load(std::memory_order_acquire);
    return IsRecord(state) ? reinterpret_cast<const SpeechStepRecord*>(state)->function : nullptr;
}
