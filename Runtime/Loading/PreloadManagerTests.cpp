/*
 * Drives a real preload manager and its thread with scripted operations and a hand-moved clock.
 * FakeOperation records its steps in a shared Journal and moves the clock forward with every
 * slice, so budgets give exact counts independent of the machine's speed. The fixture owns one
 * reference to each operation it queues and stops the manager before giving those up. Tests
 * usually hold an operation back, step until the loading thread has performed it, then let go and
 * check what a single frame integrates.
 */
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Loading/PreloadManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Atomic because the loading thread reads this clock around Perform while slices on the main
// thread advance it.
std::atomic<uint64_t> s_FakeTicks{0};
uint64_t FakeClock()
{
    return s_FakeTicks.load();
}
void AdvanceMs(int ms)
{
    // Counts a million ticks to the millisecond, that is, one tick as one nanosecond.
    s_FakeTicks.fetch_add(static_cast<uint64_t>(ms) * 1000000u);
}

// What the operations of one test did, in order.
struct Journal
{
    // Perform is logged on the loading thread and the other steps on the main thread, hence the
    // lock. Events returns a copy, so the caller can walk it without holding that lock.
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

class FakeOperation : public PreloadManagerOperation
{
public:
    FakeOperation(Journal& journal, std::string name, int32_t priority = 0)
        : m_Journal(journal), m_Name(std::move(name))
    {
        SetPriority(priority);
        // The clean-up runs on completion as well as on cancellation, so a "cleanup" entry alone
        // does not prove that an operation was integrated.
        SetCompletionCallback(&FakeOperation::Complete, nullptr, this, &FakeOperation::Cleanup);
    }

    void Perform() override
    {
        pthread_attr_t attributes;
        // Asks for the attributes of the running thread itself, so the test sees the stack size
        // actually in force. The main thread may read these results once the status says
        // performed.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        threadName = name;
        m_Journal.Add("perform " + m_Name);
    }
    bool IntegrateTimeSliced(int32_t budgetMs) override
    {
        budgets.push_back(budgetMs);
        AdvanceMs(sliceCostMs);
        // A held slice still records its budget and costs its time, but uses up none of
        // slicesLeft. Steps made while waiting for the loading thread therefore do not shorten the
        // scripted work.
        if (hold.load())
            return false;
        // With slicesLeft at 3 the results are false, false, true. Further calls stay true, as the
        // count just falls below zero.
        return --slicesLeft <= 0;
    }
    void IntegrateMainThread() override { m_Journal.Add("integrate " + m_Name); }
    bool GetAllowSceneActivation() const override { return allowActivation; }
    bool MustCompleteNextFrame() const override { return mustComplete; }
    bool CanContinueBeforeIntegration() const override { return canContinue; }
    core::string GetDebugName() const override { return m_Name.c_str(); }

    // The waiter has no object, so completion only runs the clean-up.
    static void Complete(Object*, void*) {}
    static void Cleanup(void* self)
    {
        FakeOperation* operation = static_cast<FakeOperation*>(self);
        operation->m_Journal.Add("cleanup " + operation->m_Name);
    }

    std::atomic<bool> hold{false};
    int slicesLeft = 1;
    int sliceCostMs = 0;
    bool allowActivation = true;
    bool mustComplete = false;
    bool canContinue = true;
    std::vector<int32_t> budgets;
    size_t stackSize = 0;
    std::string threadName;

protected:
    ~FakeOperation() override { m_Journal.Add("destroy " + m_Name); }

private:
    Journal& m_Journal;
    std::string m_Name;
};

class PreloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLoadingInitialized();
        s_FakeTicks = 0;
        PreloadManager::SetClockForTests(&FakeClock);
    }
    void TearDown() override
    {
        // Stopping first ends the thread and drops the manager's references while the journal
        // still exists. A test must clear hold before it finishes: a slice that returns false
        // blocks integration in every mode, so Stop would keep stepping.
        m_Manager.Stop();
        for (FakeOperation* operation : m_Operations)
            operation->Release();
        // Restored after the stop, since the loading thread and Stop's own steps read the clock
        // until then.
        PreloadManager::SetClockForTests(nullptr);
    }

    FakeOperation* Queue(const std::string& name, int32_t priority = 0)
    {
        FakeOperation* operation = new FakeOperation(m_Journal, name, priority);
        m_Operations.push_back(operation);
        m_Manager.AddToQueue(operation);
        return operation;
    }
    // Steps (which starts the thread) until every operation given was performed.
    void StepUntilPerformed(const std::vector<FakeOperation*>& operations)
    {
        // Uses real time, because the fake clock stands still unless a slice advances it. A stuck
        // thread then fails the assertions below instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;)
        {
            bool all = true;
            // At least performed, not exactly: these steps may also integrate an operation that
            // nothing holds back.
            for (FakeOperation* operation : operations)
                all = all && operation->GetStatus() >= kPreloadOperationPerformed;
            if (all || std::chrono::steady_clock::now() > deadline)
                break;
            // A budget of 0 does not prevent slicing here, as the fake operation merely records
            // the number.
            m_Manager.UpdateStep(0, 0);
            std::this_thread::yield();
        }
        for (FakeOperation* operation : operations)
            ASSERT_GE(operation->GetStatus(), kPreloadOperationPerformed);
    }
    int Integrated()
    {
        int count = 0;
        // Searching backwards from position 0 matches at the very start or not at all, so this
        // counts entries with that prefix.
        for (const std::string& event : m_Journal.Events())
            count += event.rfind("integrate ", 0) == 0;
        return count;
    }

    Journal m_Journal;
    PreloadManager m_Manager;
    std::vector<FakeOperation*> m_Operations; // the creator's references
};

TEST_F(PreloadManagerTest, AFrameIntegratesOperationsUntilThePriorityBudgetIsSpent)
{
    struct Case
    {
        int priority;
        int32_t budget;
        int integratedInOneFrame; // operations costing 3 ms each
    };
    // An operation is started as long as time remains. For 10 ms, three operations reach 9 ms and
    // a fourth ends at 12, giving 4; for 50 ms, sixteen reach 48 and the seventeenth ends at 51.
    // The value 3 names no priority and gets the default budget.
    const Case cases[] = {{0, 2, 1}, {1, 4, 2}, {2, 10, 4}, {4, 50, 17}, {3, 4, 2}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(PreloadManager::GetBudgetMs(c.priority), c.budget);
        m_Journal.events.clear();
        std::vector<FakeOperation*> queued;
        for (int i = 0; i < 20; ++i)
        {
            queued.push_back(Queue("op" + std::to_string(i)));
            // Setting this after queuing is early enough even with the thread already running,
            // because slices happen in main-thread steps and none runs in between.
            queued.back()->hold = true;
            queued.back()->sliceCostMs = 3;
        }
        StepUntilPerformed(queued);
        for (FakeOperation* operation : queued)
        {
            operation->hold = false;
            // Forgets the zero budgets recorded while waiting for the loading thread, leaving
            // those of the measured frame.
            operation->budgets.clear();
        }

        m_Manager.SetThreadPriority(c.priority);
        EXPECT_EQ(m_Manager.GetThreadPriority(), c.priority);
        m_Manager.UpdatePreloading();
        EXPECT_EQ(Integrated(), c.integratedInOneFrame) << "priority " << c.priority;
        // Each slice gets what is left of the frame.
        EXPECT_EQ(queued[0]->budgets, std::vector<int32_t>{c.budget});
        if (c.integratedInOneFrame > 1)
        {
            // One operation of 3 ms has been paid for by then, so a budget of 10 leaves 7 for the
            // second.
            EXPECT_EQ(queued[1]->budgets, std::vector<int32_t>{c.budget - 3});
        }
        m_Manager.WaitForAll();
        EXPECT_EQ(m_Manager.GetThreadPriority(), c.priority) << "restored after waiting";
    }
}

TEST_F(PreloadManagerTest, AnOperationThatNeedsMoreThanTheBudgetSpreadsOverFrames)
{
    FakeOperation* slow = Queue("slow");
    slow->slicesLeft = 3;
    slow->sliceCostMs = 10;
    // Held so that the waiting steps below cannot use up any of the three slices.
    slow->hold = true;
    FakeOperation* next = Queue("next");
    StepUntilPerformed({slow, next});
    slow->hold = false;
    slow->budgets.clear();

    // A slice that returns false ends the frame, so each of these two calls makes one slice and
    // integrates nothing.
    m_Manager.UpdatePreloading();
    m_Manager.UpdatePreloading();
    EXPECT_EQ(Integrated(), 0);
    m_Manager.UpdatePreloading(); // the third slice finishes it; the 4 ms are spent
    EXPECT_EQ(slow->budgets, (std::vector<int32_t>{4, 4, 4}));
    // The test still holds a reference, so no "destroy" entry follows, and the next operation has
    // to wait for another frame.
    EXPECT_EQ(m_Journal.Events().back(), "cleanup slow");
    EXPECT_EQ(slow->GetStatus(), kPreloadOperationDone);
    EXPECT_TRUE(slow->IsDone());
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(next->IsDone());
}

TEST_F(PreloadManagerTest, TheHighestPriorityIsTakenFirstAndTiesKeepQueueOrder)
{
    Queue("first5", 5);
    Queue("second5", 5);
    Queue("later6", 6);
    // The thread starts within this call, after all three are queued, so its first choice is made
    // among all of them.
    m_Manager.WaitForAll();
    std::vector<std::string> performed, integrated;
    for (const std::string& event : m_Journal.Events())
    {
        if (event.rfind("perform ", 0) == 0)
            performed.push_back(event.substr(8));
        if (event.rfind("integrate ", 0) == 0)
            integrated.push_back(event.substr(10));
    }
    const std::vector<std::string> expected{"later6", "first5", "second5"};
    EXPECT_EQ(performed, expected);
    EXPECT_EQ(integrated, expected);
}

TEST_F(PreloadManagerTest, ADisallowedActivationHoldsBackEveryLaterOperation)
{
    FakeOperation* scene = Queue("scene");
    scene->allowActivation = false;
    FakeOperation* behind = Queue("behind");
    // A refused activation does not stop the loading thread. The second operation is performed too
    // and then waits for its turn to integrate.
    StepUntilPerformed({scene, behind});
    for (int frame = 0; frame < 3; ++frame)
        m_Manager.UpdatePreloading();
    EXPECT_EQ(Integrated(), 0);
    EXPECT_TRUE(m_Manager.IsLoadingOrQueued());

    scene->allowActivation = true;
    // Both fit into one frame because their slices cost no time on the fake clock.
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(scene->IsDone());
    EXPECT_TRUE(behind->IsDone());

    // Waiting for everything forces a disallowed activation.
    FakeOperation* forced = Queue("forced");
    forced->allowActivation = false;
    m_Manager.WaitForAll();
    EXPECT_TRUE(forced->IsDone());
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, AnOperationThatMustCompleteNextFrameFinishesTheWholeQueueInThatFrame)
{
    FakeOperation* held = Queue("held");
    held->allowActivation = false;
    Queue("plain");
    FakeOperation* urgent = Queue("urgent");
    urgent->mustComplete = true;
    // The urgent operation is still queued behind the others and the thread has not started. This
    // single call starts it, performs all three and overrides the refused activation of the first.
    m_Manager.UpdatePreloading();
    EXPECT_EQ(Integrated(), 3);
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, StopIntegratesTakenOperationsAndCancelsQueuedOnesWithoutPerformingThem)
{
    // The thread waits for this one's integration, so nothing else is taken meanwhile.
    FakeOperation* taken = Queue("taken");
    taken->canContinue = false;
    taken->allowActivation = false;
    FakeOperation* queuedA = Queue("queuedA");
    FakeOperation* queuedB = Queue("queuedB");
    StepUntilPerformed({taken});
    // Giving up the creator's references now makes the manager the last owner, so the "destroy"
    // entries appear during Stop. The list is cleared to keep TearDown from releasing them again.
    for (FakeOperation* operation : m_Operations)
        operation->Release();
    m_Operations.clear();

    m_Manager.Stop();
    EXPECT_FALSE(m_Manager.IsRunning());
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
    // Stop requests the quit before it integrates the first operation. The freed loading thread
    // therefore leaves without taking another, and the two queued ones show a clean-up but no
    // perform entry.
    const std::vector<std::string> expected{"perform taken",   "integrate taken", "cleanup taken",
                                            "destroy taken",   "cleanup queuedA", "destroy queuedA",
                                            "cleanup queuedB", "destroy queuedB"};
    EXPECT_EQ(m_Journal.Events(), expected);
    (void)queuedA;
    (void)queuedB;

    // A later step starts the thread again.
    FakeOperation* again = Queue("again");
    m_Manager.WaitForAll();
    EXPECT_TRUE(again->IsDone());
}

TEST_F(PreloadManagerTest, TheThreadStartsOnTheFirstStepAfterQueuingAndLoadingLastsUntilTheLastIntegration)
{
    m_Manager.UpdatePreloading();
    EXPECT_FALSE(m_Manager.IsRunning());
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
    EXPECT_EQ(m_Manager.GetThreadPriority(), kBelowNormalPriority);
    EXPECT_STREQ(m_Manager.GetName(), "NimboPreload");

    FakeOperation* operation = Queue("op");
    operation->hold = true;
    EXPECT_TRUE(m_Manager.IsLoadingOrQueued());
    // Queuing alone does not start the thread; that takes a step on the main thread.
    EXPECT_FALSE(m_Manager.IsRunning());
    StepUntilPerformed({operation});
    EXPECT_TRUE(m_Manager.IsRunning());
    EXPECT_EQ(m_Manager.GetTempAllocatorSize(), 0x40000u);
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PRELOAD_TESTS_UNDER_TSAN 1
#endif
#endif
#ifdef PRELOAD_TESTS_UNDER_TSAN
    // The thread sanitizer adds its own reserve to every thread's stack.
    EXPECT_GE(operation->stackSize, 0x20000u);
#else
    EXPECT_EQ(operation->stackSize, 0x20000u);
#endif
    EXPECT_EQ(operation->threadName, "NimboPreload");
    EXPECT_TRUE(m_Manager.IsLoadingOrQueued());

    operation->hold = false;
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
    EXPECT_EQ(operation->GetRefCount(), 1) << "the manager released its reference";
}

TEST_F(PreloadManagerTest, AnOperationCompletedImmediatelyIsDoneWithFullProgress)
{
    FakeOperation* operation = new FakeOperation(m_Journal, "nothing");
    // Not handed to the manager, but listed so that TearDown releases the creator's reference.
    m_Operations.push_back(operation);
    EXPECT_FALSE(operation->IsDone());
    operation->CompleteImmediately();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
}
} // namespace
