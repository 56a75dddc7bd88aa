#pragma once
// The serial chain of asynchronous speech steps an owner runs: at most one step is in flight,
// and steps start in the order they were queued. A step starts one engine operation; the
// operation's completion (an engine thread) marks the completion as seen and posts an event whose
// handler (main thread) calls Advance with completed set, which starts the next step. A step that
// cannot start reports its failure and advances itself, so a failed step never blocks the chain.
//
// The steps run on the main thread; any thread may queue. The state word changes by
// compare-exchange where two threads may meet; the pending queue and the free records are
// lock-free.
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

#include <atomic>
#include <cstdint>

using SpeechStepFunction = void (*)(void* owner, intptr_t argument);

struct SpeechStepRecord : LockFreeStackNode
{
    void* owner;
    SpeechStepFunction function;
    intptr_t argument;
};

class SpeechOperationQueue
{
public:
    static constexpr uintptr_t kIdle = 0;
    static constexpr uintptr_t kClaimed = 0xE0DDF00D;
    static constexpr uintptr_t kClosed = ~uintptr_t(0);

    explicit SpeechOperationQueue(void* owner);
    ~SpeechOperationQueue();
    SpeechOperationQueue(const SpeechOperationQueue&) = delete;
    SpeechOperationQueue& operator=(const SpeechOperationQueue&) = delete;

    void Enqueue(SpeechStepFunction function, intptr_t argument = 0);
    void Advance(bool completed);
    // Reopens the chain; steps still queued stay queued.
    void Open();
    // Blocks until the running step's completion has been seen (checking once a second); an
    // idle chain closes at once. Queued steps stay unstarted.
    void CloseAndWait();
    // Marks the completion of the running step as seen (any thread).
    void SetCompletionSeen() { m_CompletionSeen.store(true, std::memory_order_release); }
    void SetClosed(bool closed) { m_Closed.store(closed, std::memory_order_release); }

    // Whether a step is running (or the chain is closed): the state is not idle.
    bool IsStepRunning() const { return m_State.load(std::memory_order_acquire) != kIdle; }
    // The running step's function; null when none runs.
    SpeechStepFunction GetRunningStep() const;
    bool IsClosed() const { return m_Closed.load(std::memory_order_acquire); }

private:
    void ReturnRecord(uintptr_t state);
    void DiscardPending();
    SpeechStepRecord* NewRecord();

    void* m_Owner;
    LockFreeQueue* m_Pending;
    LockFreeStack* m_FreeRecords;
    std::atomic<uintptr_t> m_State{kIdle};
    std::atomic<bool> m_Closed{false};
    std::atomic<bool> m_CompletionSeen{false};
};
