#pragma once
// The native base of every asynchronous operation (loads queued to the loading thread, web and
// user-authorization requests): an atomic reference count that starts at 1 and the record of
// the one waiter to tell on completion (usually a suspended coroutine). The waiter's object is
// kept as an instance id and resolved when the operation completes, through the persistent
// pointer dereference, which may load the object. Class registration installs that dereference;
// until then no object resolves and completion only runs the clean-up. Completion and cancellation run on the main thread.
#include "Runtime/Objects/BaseObject.h"

#include <atomic>
#include <cstdint>

// A base whose only virtual operation is its destructor.
class VirtualDestructorBase
{
public:
    virtual ~VirtualDestructorBase() {}
};

// Resolves the waiter's instance id to its object, loading it when needed; null when it is gone.
using AsyncOperationObjectResolver = Object* (*)(InstanceID id);
void SetAsyncOperationObjectResolver(AsyncOperationObjectResolver resolver);

class AsyncOperation : public VirtualDestructorBase
{
public:
    using CompletionCallback = void (*)(Object* object, void* userData);
    using CleanupCallback = void (*)(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    virtual bool IsDone() const = 0;
    // What scripts read and set through the managed operation; an operation without loading
    // stages answers done or not, a fixed priority and activation always allowed.
    virtual float GetProgress() const { return IsDone() ? 1.0f : 0.0f; }
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // The last release destroys the operation.
    virtual void Release()
    {
        if (DropReference())
            delete this;
    }
    // A waiter is registered: a second one would replace it unheard.
    bool HasCompletionCallback() const { return m_Callback != nullptr; }

    // A non-null callback registers the waiter; all four null detach it.
    void SetCompletionCallback(CompletionCallback callback, Object* object, void* userData, CleanupCallback cleanup)
    {
        m_Callback = callback;
        m_Cleanup = cleanup;
        m_UserData = userData;
        m_Object = GetInstanceIDSafe(object);
    }
    // Tells the waiter once: the callback when its object still exists, then the clean-up.
    void InvokeCompletionCallback();
    // Drops the waiter without telling it: only the clean-up runs, once.
    void CancelCompletionCallback();

protected:
    ~AsyncOperation() override = default;
    // True for the release that dropped the last reference.
    bool DropReference() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    std::atomic<int32_t> m_RefCount{1};
    CompletionCallback m_Callback = nullptr;
    CleanupCallback m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    InstanceID m_Object = 0;
};
