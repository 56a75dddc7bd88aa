/*
 * Checks batched deletion from the outside: an observer records the slot count and destroyed
 * number of each batch, and per-object logs show which components were cleaned up and destroyed.
 * With the thread running, batch records are written there, so the tests stop it before reading
 * them; the join completes every batch and makes its writes visible. The fixture starts no thread
 * itself, which lets one test run the same steps with and without it.
 */
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/BatchDeleteObjects.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace
{
struct BatchRecord
{
    int32_t count;
    int32_t objectCount;
};
std::mutex s_RecordMutex;
std::vector<BatchRecord> s_Batches;
char s_ThreadName[32];
std::vector<int> s_PriorityLevels;

// Runs on whichever thread destroys the batch, so the name captured is that of the deleting
// thread.
void RecordBatch(int32_t count, int32_t objectCount)
{
    std::lock_guard<std::mutex> lock(s_RecordMutex);
    s_Batches.push_back({count, objectCount});
    pthread_getname_np(pthread_self(), s_ThreadName, sizeof(s_ThreadName));
}

void RecordPriority(uint32_t, int level)
{
    std::lock_guard<std::mutex> lock(s_RecordMutex);
    s_PriorityLevels.push_back(level);
}

class BatchDeleteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        s_Batches.clear();
        s_PriorityLevels.clear();
        s_ThreadName[0] = '\0';
        SetBatchDeleteObserverForTests(&RecordBatch);
    }
    void TearDown() override
    {
        // Does nothing when the test has already stopped the thread. The observer goes last, so
        // batches still queued at this point are recorded too.
        StopBatchDeleteThread();
        SetBatchDeleteObserverForTests(nullptr);
    }

    // Logs live in a deque so that their addresses stay put while objects are made.
    std::vector<InstanceID> MakeObjects(int count)
    {
        std::vector<InstanceID> ids;
        for (int i = 0; i < count; ++i)
        {
            m_Logs.emplace_back();
            ids.push_back(RecordingComponent::Create(&m_Logs.back())->GetInstanceID());
        }
        return ids;
    }
    int DestroyedCount() const
    {
        int destroyed = 0;
        for (const RecordingComponent::Log& log : m_Logs)
            destroyed += log.destroyed ? 1 : 0;
        return destroyed;
    }

    std::deque<RecordingComponent::Log> m_Logs;
};

TEST_F(BatchDeleteTest, ThreadIsNamedAndRunsBelowNormalPriority)
{
    // Installed before the start so that the priority set for the new thread is captured.
    const ThreadPrioritySetter previous = SetThreadPrioritySetterForTests(&RecordPriority);
    StartBatchDeleteThread();
    ASSERT_NE(GetBatchDeleteThread(), nullptr);
    EXPECT_STREQ(GetBatchDeleteThread()->GetName(), "BatchDeleteObjects");
    EXPECT_EQ(GetBatchDeleteThread()->GetPriority(), kBelowNormalPriority);
    // The temporary vector lives until the end of this full expression, so data() stays valid
    // during the call. One batch is enough for the observer to capture the thread name.
    BatchDeleteObjectsByInstanceID(MakeObjects(1).data(), 1);
    StopBatchDeleteThread();
    SetThreadPrioritySetterForTests(previous);
    EXPECT_EQ(GetBatchDeleteThread(), nullptr);
    // Linux limits a thread name to 15 characters plus the terminator, so the 18-character name is
    // cut here while GetName returns it whole.
    EXPECT_STREQ(s_ThreadName, "BatchDeleteObje");
    EXPECT_EQ(s_PriorityLevels, std::vector<int>{kThreadPriorityBelowNormal});
}

TEST_F(BatchDeleteTest, IdsGoInBatchesOfAtMost256AndAllAreFreedByStop)
{
    StartBatchDeleteThread();
    const std::vector<InstanceID> ids = MakeObjects(600);
    BatchDeleteObjectsByInstanceID(ids.data(), static_cast<int32_t>(ids.size()));
    // Unreachable at once; destroyed only by the thread.
    for (InstanceID id : ids)
        ASSERT_EQ(Object::IDToPointer(id), nullptr);
    StopBatchDeleteThread();

    ASSERT_EQ(s_Batches.size(), 3u);
    const int32_t expected[] = {256, 256, 88};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(s_Batches[i].count, expected[i]);
        EXPECT_EQ(s_Batches[i].objectCount, expected[i]);
    }
    EXPECT_EQ(DestroyedCount(), 600);
    for (const RecordingComponent::Log& log : m_Logs)
        ASSERT_EQ(log.cleanupCalls, 1);
}

TEST_F(BatchDeleteTest, StaleOrRepeatedIdLeavesANullSlotAndTheRestAreDestroyed)
{
    StartBatchDeleteThread();
    std::vector<InstanceID> ids = MakeObjects(3);
    DeleteObjectImmediate(Object::IDToPointer(ids[1]));
    ids.push_back(0);
    ids.push_back(ids[2]); // listed twice: destroyed once
    BatchDeleteObjectsByInstanceID(ids.data(), static_cast<int32_t>(ids.size()));
    StopBatchDeleteThread();

    ASSERT_EQ(s_Batches.size(), 1u);
    // The slots for ids[1], the 0 and the second ids[2] are null, so 5 slots destroy 2 objects.
    // DestroyedCount gives 3 because the immediate deletion counts too.
    EXPECT_EQ(s_Batches[0].count, 5);
    EXPECT_EQ(s_Batches[0].objectCount, 2);
    EXPECT_EQ(DestroyedCount(), 3);
    EXPECT_EQ(m_Logs[1].cleanupCalls, 1);
}

TEST_F(BatchDeleteTest, CommitPreparesOnlyFilledSlotsAndClearsTheRest)
{
    for (bool threaded : {true, false})
    {
        SCOPED_TRACE(threaded ? "threaded" : "no thread");
        s_Batches.clear();
        // The components log into these entries, so the previous round must have destroyed all of
        // its objects before they are cleared.
        m_Logs.clear();
        if (threaded)
            StartBatchDeleteThread();
        const std::vector<InstanceID> ids = MakeObjects(3);
        DeleteBatch batch = ReserveDeleteBatch(5);
        ASSERT_EQ(batch.capacity, 5);
        EXPECT_EQ(batch.filled, 0);
        // Stale pointers in the unfilled slots must not be touched.
        std::memset(static_cast<void*>(batch.objects), 0xCD, 5 * sizeof(Object*));
        batch.objects[0] = Object::IDToPointer(ids[0]);
        batch.objects[1] = nullptr;
        batch.objects[2] = Object::IDToPointer(ids[2]);
        batch.filled = 3;
        CommitDeleteBatch(batch);
        EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
        EXPECT_NE(Object::IDToPointer(ids[1]), nullptr);
        // Without a thread the commit has already destroyed the batch, and this returns at once.
        StopBatchDeleteThread();

        ASSERT_EQ(s_Batches.size(), 1u);
        EXPECT_EQ(s_Batches[0].count, 5);
        EXPECT_EQ(s_Batches[0].objectCount, 2);
        EXPECT_TRUE(m_Logs[0].destroyed && m_Logs[2].destroyed);
        EXPECT_FALSE(m_Logs[1].destroyed);
        // ids[1] was never put in the batch; deleting it here leaves no live object tied to a log
        // that the next round clears.
        DeleteObjectImmediate(Object::IDToPointer(ids[1]));
    }
}

TEST_F(BatchDeleteTest, RequestsAreCappedAndEmptyRequestsGiveNoBatch)
{
    StartBatchDeleteThread();
    for (int32_t requested : {0, -3})
    {
        DeleteBatch batch = ReserveDeleteBatch(requested);
        EXPECT_EQ(batch.capacity, 0);
        EXPECT_EQ(batch.objects, nullptr);
        CommitDeleteBatch(batch);
    }
    DeleteBatch batch = ReserveDeleteBatch(1000);
    EXPECT_EQ(batch.capacity, kMaxDeleteBatchObjects);
    // filled is still 0, so the commit nulls all 256 slots and the batch arrives with nothing to
    // destroy. The two empty requests publish nothing, hence the single record below.
    CommitDeleteBatch(batch);
    StopBatchDeleteThread();
    ASSERT_EQ(s_Batches.size(), 1u);
    EXPECT_EQ(s_Batches[0].objectCount, 0);
}

// Far more than the ring holds at once: the writer waits for room and the records wrap.
TEST_F(BatchDeleteTest, WrappingTheRingLosesNoObject)
{
    StartBatchDeleteThread();
    // With 8-byte pointers the slots alone take 640000 bytes, more than the stream's 524288.
    const int kObjects = 80000;
    const std::vector<InstanceID> ids = MakeObjects(kObjects);
    BatchDeleteObjectsByInstanceID(ids.data(), kObjects);
    StopBatchDeleteThread();
    // Rounds up: 80255 / 256 gives 313, that is 312 full batches and one of 128.
    EXPECT_EQ(s_Batches.size(), static_cast<size_t>((kObjects + 255) / 256));
    EXPECT_EQ(DestroyedCount(), kObjects);
}
} // namespace
