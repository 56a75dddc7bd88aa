#pragma once
// Deleting objects in two halves: the main thread prepares each object (events, id map,
// managed wrapper) under the ObjectLock, which makes it unreachable, and hands the prepared
// objects in batches through a stream to the "BatchDeleteObjects" thread, which runs their
// destructors and frees their memory. The main thread never waits for destructors, only for
// room in the stream.
//
// Threads: Start/Stop and every batch call belong to the main thread, the stream's only
// writer. While the thread is not running (before start-up, after shutdown, in tools) a
// batch is destroyed on the calling thread at commit, so callers need not care.
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

class Thread;

// The writer's handle on a batch being filled: the caller stores up to capacity objects in
// objects[0 .. filled) and commits.
struct DeleteBatch
{
    int32_t capacity = 0;
    int32_t filled = 0;
    Object** objects = nullptr;
};

inline constexpr int32_t kMaxDeleteBatchObjects = 256;
inline constexpr uint32_t kBatchDeleteStreamSize = 0x80000;

void StartBatchDeleteThread();
// Queues an end mark behind every batch and joins: everything handed over is destroyed.
void StopBatchDeleteThread();

// Reserves min(requested, 256) slots; waits only when the stream is full. A request below 1
// gives an empty batch.
DeleteBatch ReserveDeleteBatch(int32_t requestedCount);
// Prepares the filled, non-null slots under the ObjectLock, clears the unfilled ones and
// hands the batch to the thread.
void CommitDeleteBatch(DeleteBatch& batch);
// Deletes the live objects among the ids in batches; ids no longer live are skipped.
void BatchDeleteObjectsByInstanceID(const InstanceID* ids, int32_t count);

// The running deletion thread, or null.
const Thread* GetBatchDeleteThread();

// Test seam: called on the deleting thread for every batch it takes, with the batch's count
// and the number of objects it destroys; null removes it.
using BatchDeleteObserver = void (*)(int32_t count, int32_t objectCount);
void SetBatchDeleteObserverForTests(BatchDeleteObserver observer);
