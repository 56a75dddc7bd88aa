#pragma once
// The native base of every asynchronous load: an atomic reference count that starts at 1, a
// completion callback with its clean-up callback and user data, and the instance id of the
// script object that owns the request. Completion and cancellation run on the main thread.
#include "Runtime/Objects/BaseObject.h"

#include <atomic>
#include <cstdint>

class AsyncOperation
{
public:
    using CompletionCallback = void (*)(Object* owner, void* userData);
    using CleanupCallback = void (*)(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void SetCompletionCallback(CompletionCallback completion, CleanupCallback cleanup, void* userData,
                               InstanceID owner)
    {
        m_Completion = completion;
        m_Cleanup = cleanup;
        m_UserData = userData;
        m_Owner = owner;
    }

    // Resumes whoever waits: the completion callback with the owner, when the owner still lives,
    // then the clean-up callback. The completion callback runs at most once.
    void InvokeCompletionCallbacks()
    {
        if (m_Completion != nullptr)
            if (Object* owner = Object::IDToPointer(m_Owner))
                m_Completion(owner, m_UserData);
        if (m_Cleanup != nullptr)
            m_Cleanup(m_UserData);
        m_Completion = nullptr;
    }
    // Releases what the callbacks hold without resuming anyone.
    void InvokeCancellationCallbacks()
    {
        if (m_Cleanup != nullptr)
            m_Cleanup(m_UserData);
        m_Completion = nullptr;
    }

protected:
    virtual ~AsyncOperation() = default;
    // True for the release that dropped the last reference.
    bool DropReference() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    std::atomic<int32_t> m_RefCount{1};
    CompletionCallback m_Completion = nullptr;
    CleanupCallback m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    InstanceID m_Owner = 0;
};
