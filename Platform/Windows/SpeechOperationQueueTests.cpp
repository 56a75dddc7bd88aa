// The serial chain of speech steps, driven by the scripted engine's answers from its own thread
// and delivered through the real plug-in event queue.
#include "Platform/Windows/SpeechOperationQueue.h"

#include "Platform/Host/ScriptedSpeechEngine.h"
#include "Platform/Windows/SpeechEvents.h"
#include "Platform/Windows/WinRTLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr PluginEventId kTestStepFinished = {0x7e570001, 0x11112222, 0x33334444, 0x55556666};

// An owner whose steps start session actions; completions mark the chain and post an event.
struct ChainOwner;

class OwnerCallbacks final : public host::SpeechCallbacks
{
public:
    explicit OwnerCallbacks(ChainOwner& owner) : m_Owner(owner) {}
    void OnActionCompleted(int32_t result) override;

private:
    ChainOwner& m_Owner;
};

// Bundles a scripted session, a chain and the handler that advances it. Steps and Finished append
// to trace, so its order shows which step started or ended when.
struct ChainOwner
{
    ChainOwner()
    {
        EXPECT_GE(engine.ActivateRecognizer(kSpeechRecognizerClassName, &recognizer), 0);
        EXPECT_GE(recognizer->GetContinuousSession(&session), 0);
        callbacks = host::NewSpeechObject<OwnerCallbacks>(*this);
        CreatePluginEventQueue(kMemPermanent);
        handler.Register(this);
    }
    ~ChainOwner()
    {
        // Unregistered first, so a late completion event no longer reaches Finished and cannot
        // start another step. The held answers are then let out and the engine waited for, because
        // its thread still uses the callbacks and the chain; the last pass empties the queue
        // before the references go.
        handler.Unregister();
        engine.ReleaseHeldAnswers();
        EXPECT_TRUE(engine.WaitUntilIdle(std::chrono::seconds(10)));
        ProcessPluginEventQueueEvents();
        callbacks->Release();
        session->Release();
        recognizer->Release();
    }

    static void Finished(void* owner, const void*)
    {
        auto& self = *static_cast<ChainOwner*>(owner);
        // Recorded before Advance, which may run the next step within the call and add that step's
        // name.
        self.trace.push_back("done");
        self.chain.Advance(true);
    }

    template <int Which>
    static void Step(void* owner, intptr_t)
    {
        auto& self = *static_cast<ChainOwner*>(owner);
        static const char* const kNames[] = {"start", "pause", "stop"};
        self.trace.push_back(kNames[Which]);
        host::SpeechSession* session = self.session;
        const int32_t result = Which == 0   ? session->StartAsync(self.callbacks)
                               : Which == 1 ? session->PauseAsync(self.callbacks)
                                            : session->StopAsync(self.callbacks);
        if (result < 0)
        {
            self.trace.push_back("failed");
            self.chain.Advance(true);
        }
    }

    // Delivers events until the trace has count entries; false when the time ran out.
    bool PumpUntil(size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The answers come from another thread, so the queue is polled; Finished and the steps it
        // starts run inside this call, on the test's thread.
        while (trace.size() < count && std::chrono::steady_clock::now() < end)
        {
            ProcessPluginEventQueueEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return trace.size() >= count;
    }

    host::ScriptedSpeechEngine engine;
    host::SpeechRecognizer* recognizer = nullptr;
    host::SpeechSession* session = nullptr;
    OwnerCallbacks* callbacks = nullptr;
    std::atomic<bool> completed{false};
    SpeechOperationQueue chain{this};
    SpeechEventHandler handler{kTestStepFinished, &Finished};
    std::vector<std::string> trace;
};

void OwnerCallbacks::OnActionCompleted(int32_t)
{
    // Stored before the completion is marked seen, so a CloseAndWait released by that mark finds
    // completed already true. The trace is left alone here, since this runs on the engine's thread
    // while the main thread reads it.
    m_Owner.completed.store(true);
    m_Owner.chain.SetCompletionSeen();
    PostSpeechEvent(kTestStepFinished, &m_Owner, sizeof(void*), nullptr);
}

TEST(SpeechOperationQueue, QueuedStepsRunOneAtATimeInQueueOrder)
{
    ChainOwner owner;
    // Held answers keep the first step in flight, which makes the check that nothing else started
    // independent of timing.
    owner.engine.HoldAnswers(true);
    owner.chain.Enqueue(&ChainOwner::Step<0>);
    owner.chain.Enqueue(&ChainOwner::Step<1>);
    owner.chain.Enqueue(&ChainOwner::Step<2>);
    // The first starts at once; the others wait for its completion.
    EXPECT_EQ(owner.trace, (std::vector<std::string>{"start"}));
    EXPECT_TRUE(owner.chain.IsStepRunning());

    owner.engine.ReleaseHeldAnswers();
    // Three steps with one completion each make six entries.
    ASSERT_TRUE(owner.PumpUntil(6));
    EXPECT_EQ(owner.trace, (std::vector<std::string>{"start", "done", "pause", "done", "stop", "done"}));
    EXPECT_EQ(owner.engine.GetOperations(),
              (std::vector<std::string>{"activate", "session", "start", "pause", "stop"}));
    EXPECT_FALSE(owner.chain.IsStepRunning());
}

TEST(SpeechOperationQueue, CloseAndWaitReturnsOnlyAfterTheRunningStepsCompletion)
{
    ChainOwner owner;
    owner.engine.HoldAnswers(true);
    owner.chain.Enqueue(&ChainOwner::Step<0>);
    owner.chain.Enqueue(&ChainOwner::Step<1>);

    std::future<bool> closing = std::async(std::launch::async, [&owner] {
        owner.chain.CloseAndWait();
        return owner.completed.load();
    });
    // Gives the closing thread time to enter its wait; with the answer held it has to be waiting
    // still.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    owner.engine.ReleaseHeldAnswers();
    // CloseAndWait looks once a second, so the return may come up to about a second after the
    // answer.
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(closing.get());

    // The completion's event finds the chain closed: the queued step never starts.
    ASSERT_TRUE(owner.PumpUntil(2));
    EXPECT_EQ(owner.trace, (std::vector<std::string>{"start", "done"}));
    EXPECT_TRUE(owner.chain.IsClosed());
}

TEST(SpeechOperationQueue, AClosedIdleChainStartsNoQueuedStep)
{
    ChainOwner owner;
    const auto before = std::chrono::steady_clock::now();
    owner.chain.CloseAndWait();
    // Half a second is less than the one-second sleep of the wait, so passing shows that the chain
    // closed without sleeping.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));

    owner.chain.Enqueue(&ChainOwner::Step<0>);
    // Neither call starts the step: Advance(false) finds the state closed rather than idle and
    // returns, and Advance(true) exchanges closed for closed. The step's record stays pending
    // until the chain's destructor takes it.
    owner.chain.Advance(false);
    owner.chain.Advance(true);
    EXPECT_TRUE(owner.trace.empty());
    EXPECT_EQ(owner.engine.GetOperations(), (std::vector<std::string>{"activate", "session"}));
}

TEST(SpeechOperationQueue, AStepThatCannotStartLetsTheNextOneRun)
{
    ChainOwner owner;
    owner.engine.FailCall("start", host::kSpeechFail);
    // The failing step runs inside this Enqueue and its own Advance(true) finds nothing pending,
    // so the chain is idle again when the second step is queued.
    owner.chain.Enqueue(&ChainOwner::Step<0>);
    owner.chain.Enqueue(&ChainOwner::Step<1>);
    ASSERT_TRUE(owner.PumpUntil(4));
    EXPECT_EQ(owner.trace, (std::vector<std::string>{"start", "failed", "pause", "done"}));
}
} // namespace
