#pragma once
// The preload manager's queue of operations, as far as the object model uses it: operations
// are queued from the main thread and performed there, in order, by UpdatePreloading; an
// operation reports its progress. The queue holds a reference on each queued operation, so a
// caller that drops its own reference early does not cut the operation short. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class PreloadManagerOperation
{
public:
    PreloadManagerOperation() = default;
    PreloadManagerOperation(const PreloadManagerOperation&) = delete;
    PreloadManagerOperation& operator=(const PreloadManagerOperation&) = delete;

    virtual void Perform() = 0;
    virtual float GetProgress() const = 0;
    virtual const char* GetDebugName() const = 0;

    void Retain() { ++m_RefCount; }
    // Deletes the operation with its last reference.
    void Release()
    {
        if (--m_RefCount == 0)
            delete this;
    }

protected:
    virtual ~PreloadManagerOperation() = default;

private:
    int32_t m_RefCount = 1;
};

class PreloadManager
{
public:
    ~PreloadManager();
    // Takes a reference of its own; a null operation is ignored.
    void AddToQueue(PreloadManagerOperation* operation);
    // Performs every queued operation, operations queued meanwhile included, and drops them.
    void UpdatePreloading();
    int32_t GetQueuedCount() const { return static_cast<int32_t>(m_Queue.size() - m_Next); }

private:
    dynamic_array<PreloadManagerOperation*> m_Queue;
    size_t m_Next = 0;
};

PreloadManager& GetPreloadManager();
