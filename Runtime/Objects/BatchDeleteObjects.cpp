/*
 * Hands prepared objects to a deletion thread as stream records, each an int32 count, padding to
 * pointer alignment and that many pointers. A batch is reserved in place inside the stream, filled
 * by the caller, prepared under the ObjectLock and then published. The thread destroys a record's
 * non-null objects and only then releases its space. A null s_Stream selects the other path: slots
 * come from the heap and are destroyed and freed on the calling thread at publish. Preparation has
 * to precede publishing, because destruction may start at once.
 */
#include "Runtime/Objects/BatchDeleteObjects.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/CrossThreadStream.h"
#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <cstring>

namespace
{
Thread* s_Thread = nullptr;
CrossThreadStream* s_Stream = nullptr;
std::atomic<BatchDeleteObserver> s_Observer{nullptr};

// A count of 0 ends the thread.
bool WriteCount(int32_t count)
{
    void* record = s_Stream->WriteBytes(sizeof(int32_t));
    if (record == nullptr)
        return false;
    std::memcpy(record, &count, sizeof(int32_t));
    // The slots that follow hold pointers; both sides align alike.
    s_Stream->AlignWriter(alignof(Object*));
    return true;
}

// The observer hears of the batch after its objects are gone; null slots are included in count but
// not in destroyed.
int32_t DestroyBatchObjects(Object* const* objects, int32_t count)
{
    int32_t destroyed = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (objects[i] == nullptr)
            continue;
        DestroyObjectMemory(objects[i]);
        ++destroyed;
    }
    if (BatchDeleteObserver observer = s_Observer.load(std::memory_order_acquire))
        observer(count, destroyed);
    return destroyed;
}

void* BatchDeleteThreadMain(void*)
{
    CrossThreadStream& stream = *s_Stream;
    for (;;)
    {
        const void* record = stream.ReadBytes(sizeof(int32_t));
        if (record == nullptr)
            return nullptr;
        int32_t count = 0;
        std::memcpy(&count, record, sizeof(int32_t));
        if (count <= 0)
            return nullptr;
        stream.AlignReader(alignof(Object*));
        Object* const* objects = static_cast<Object* const*>(stream.ReadBytes(count * sizeof(Object*)));
        if (objects == nullptr)
            return nullptr;
        DestroyBatchObjects(objects, count);
        // objects points into the stream, so the space goes back to the writer only after the last
        // slot has been read.
        stream.ReleaseRead();
    }
}

void PrepareBatch(Object** objects, int32_t filled)
{
    Mutex::AutoLock lock(GetObjectLock());
    for (int32_t i = 0; i < filled; ++i)
        if (objects[i] != nullptr)
            PrepareObjectForDeletion(objects[i]);
}

// Destroying here walks the full capacity, so every slot must hold a prepared object or null by
// now.
void Publish(DeleteBatch& batch)
{
    if (s_Stream != nullptr)
    {
        s_Stream->PublishWritten();
        return;
    }
    // No thread to hand the batch to: destroy it here.
    DestroyBatchObjects(batch.objects, batch.capacity);
    NIMBO_FREE(kMemGarbageCollector, batch.objects);
}
} // namespace

void StartBatchDeleteThread()
{
    if (s_Thread != nullptr)
        return;
    CrossThreadStream* stream = NIMBO_NEW(CrossThreadStream, kMemGarbageCollector);
    if (stream == nullptr || !stream->Create(CrossThreadStream::kModeThreaded, kBatchDeleteStreamSize))
    {
        NIMBO_DELETE(stream, kMemGarbageCollector);
        return;
    }
    Thread* thread = NIMBO_NEW(Thread, kMemGarbageCollector);
    if (thread == nullptr)
    {
        NIMBO_DELETE(stream, kMemGarbageCollector);
        return;
    }
    // The thread reads s_Stream as soon as it runs, so it is set before Start. The early returns
    // above leave both globals null, and batches keep being destroyed on the calling thread.
    s_Stream = stream;
    s_Thread = thread;
    thread->SetName("BatchDeleteObjects");
    thread->SetPriority(kBelowNormalPriority);
    thread->Start(&BatchDeleteThreadMain, nullptr);
}

void StopBatchDeleteThread()
{
    if (s_Thread == nullptr)
        return;
    WriteCount(0);
    s_Stream->PublishWritten();
    s_Thread->StopAndJoin(true);
    // Joined first, since the thread reads the stream until it meets the end mark. The null
    // pointers afterwards put later batches on the heap path and let the thread be started again.
    NIMBO_DELETE(s_Stream, kMemGarbageCollector);
    NIMBO_DELETE(s_Thread, kMemGarbageCollector);
    s_Stream = nullptr;
    s_Thread = nullptr;
}

DeleteBatch ReserveDeleteBatch(int32_t requestedCount)
{
    DeleteBatch batch;
    if (requestedCount <= 0)
        return batch;
    const int32_t count = requestedCount < kMaxDeleteBatchObjects ? requestedCount : kMaxDeleteBatchObjects;
    const size_t bytes = count * sizeof(Object*);
    void* slots = nullptr;
    // The count enters the stream before the slots and is fixed from here on; a batch filled with
    // fewer objects still travels as count slots.
    if (s_Stream != nullptr)
    {
        if (WriteCount(count))
            slots = s_Stream->WriteBytes(static_cast<uint32_t>(bytes));
    }
    else
    {
        slots = NIMBO_MALLOC(kMemGarbageCollector, bytes);
    }
    if (slots == nullptr)
        return batch;
    batch.capacity = count;
    batch.objects = static_cast<Object**>(slots);
    return batch;
}

void CommitDeleteBatch(DeleteBatch& batch)
{
    if (batch.objects == nullptr)
        return;
    // With a capacity of 256, a filled of 300 becomes 256 and -1 becomes 0, so the loops below
    // stay inside the slots.
    if (batch.filled < 0 || batch.filled > batch.capacity)
        batch.filled = batch.filled < 0 ? 0 : batch.capacity;
    PrepareBatch(batch.objects, batch.filled);
    for (int32_t i = batch.filled; i < batch.capacity; ++i)
        batch.objects[i] = nullptr;
    Publish(batch);
    batch = DeleteBatch();
}

void BatchDeleteObjectsByInstanceID(const InstanceID* ids, int32_t count)
{
    if (ids == nullptr)
        return;
    // 600 ids go out as 256, 256 and 88. An id repeated in a later batch resolves to null, as the
    // earlier batch was already prepared.
    for (int32_t done = 0; done < count;)
    {
        DeleteBatch batch = ReserveDeleteBatch(count - done);
        if (batch.objects == nullptr)
            return;
        for (int32_t i = 0; i < batch.capacity; ++i)
            batch.objects[i] = Object::IDToPointer(ids[done + i]);
        done += batch.capacity;
        {
            // The inner scope ends the lock before Publish, which may run destructors on this
            // thread.
            Mutex::AutoLock lock(GetObjectLock());
            for (int32_t i = 0; i < batch.capacity; ++i)
            {
                Object* object = batch.objects[i];
                if (object == nullptr)
                    continue;
                // An id listed twice: preparing zeroed it, and a second slot would free it twice.
                if (object->GetInstanceID() == 0)
                    batch.objects[i] = nullptr;
                else
                    PrepareObjectForDeletion(object);
            }
        }
        Publish(batch);
    }
}

const Thread* GetBatchDeleteThread()
{
    return s_Thread;
}

void SetBatchDeleteObserverForTests(BatchDeleteObserver observer)
{
    s_Observer.store(observer, std::memory_order_release);
}
