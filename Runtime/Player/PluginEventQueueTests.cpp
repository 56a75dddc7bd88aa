// The plug-in event queue: delivery through the player loop's slot-30 step, the built-in add and
// remove events from other threads, refused events and the full ring.
#include "Runtime/Player/PluginEventQueue.h"

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Player/PlayerLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr PluginEventId kIdA = {1, 2, 3, 4};
constexpr PluginEventId kIdB = {5, 6, 7, 8};
// Default handlers cannot be taken back: the test that sets one has an id of its own.
constexpr PluginEventId kIdWithDefault = {9, 10, 11, 12};

std::vector<std::string> s_Log;

class RecordingHandler : public IPluginEventHandler
{
public:
    RecordingHandler(const char* name, PluginEventId id, IPluginEventHandler* defaultHandler = nullptr)
        : m_Name(name), m_Id(id), m_Default(defaultHandler)
    {
    }
    void HandleEvent(const PluginEventId&, const void* payload) override
    {
        int value = 0;
        std::memcpy(&value, payload, sizeof(value));
        s_Log.push_back(m_Name + ":" + std::to_string(value));
        if (m_RemoveSelfFrom != nullptr)
            m_RemoveSelfFrom->RemoveHandler(this);
    }
    void GetEventId(PluginEventId& id) override { id = m_Id; }
    IPluginEventHandler* GetDefaultHandler() override { return m_Default; }

    PluginEventQueue* m_RemoveSelfFrom = nullptr;

private:
    std::string m_Name;
    PluginEventId m_Id;
    IPluginEventHandler* m_Default;
};

// Slot 30 of the table the player fills, as a frame calls it.
void RunPluginEventSlot()
{
    RegisterPlayerLoopHooks();
    GetPlayerLoopHooks()[30]();
}

bool Send(PluginEventQueue& queue, PluginEventId id, int value)
{
    return queue.SendEvent({id, &value, sizeof(value)});
}

// The global queue, as start-up makes it; every test begins with nothing queued.
struct PluginEventQueueTest : testing::Test
{
    void SetUp() override
    {
        queue = CreatePluginEventQueue(kMemPermanent);
        ASSERT_NE(queue, nullptr);
        queue->ProcessEvents();
        s_Log.clear();
    }
    PluginEventQueue* queue = nullptr;
};

TEST_F(PluginEventQueueTest, SlotThirtyDeliversInCommitOrderAndDropsEventsWithoutHandlers)
{
    RecordingHandler a("a", kIdA);
    EXPECT_TRUE(Send(*queue, kIdB, 1)) << "no handler yet: dropped at delivery";
    EXPECT_TRUE(Send(*queue, kIdA, 2));
    // Added while its event waits in the ring: it gets it at the next delivery.
    queue->AddHandler(&a);
    EXPECT_TRUE(Send(*queue, kIdA, 3));
    EXPECT_TRUE(s_Log.empty()) << "nothing is delivered while sending";
    RunPluginEventSlot();
    EXPECT_EQ(s_Log, (std::vector<std::string>{"a:2", "a:3"}));
    s_Log.clear();
    RunPluginEventSlot();
    EXPECT_TRUE(s_Log.empty());
    queue->RemoveHandler(&a);
}

TEST_F(PluginEventQueueTest, NewestHandlerFirstSelfRemovalAndTheDefaultHandlerLast)
{
    RecordingHandler fallback("default", kIdWithDefault);
    RecordingHandler older("older", kIdWithDefault, &fallback);
    RecordingHandler newer("newer", kIdWithDefault);
    newer.m_RemoveSelfFrom = queue;
    queue->AddHandler(&older); // also installs its default handler
    queue->AddHandler(&newer);
    Send(*queue, kIdWithDefault, 1);
    Send(*queue, kIdWithDefault, 2);
    RunPluginEventSlot();
    EXPECT_EQ(s_Log, (std::vector<std::string>{"newer:1", "older:1", "default:1", "older:2", "default:2"}));
    // Removing a handler that is not listed only clears its link.
    queue->RemoveHandler(&newer);
    queue->RemoveHandler(&older);
}

TEST_F(PluginEventQueueTest, BuiltinEventsAddAndRemoveHandlersOnTheOwnerThread)
{
    RecordingHandler a("a", kIdA);
    IPluginEventHandler* pointer = &a;
    std::thread sender(
        [&]
        {
            EXPECT_TRUE(queue->SendEvent({kPluginEventAddHandler, &pointer, sizeof(pointer)}));
            int value = 7;
            EXPECT_TRUE(queue->SendEvent({kIdA, &value, sizeof(value)}));
            // Shorter than a pointer: names no handler, so nothing is removed.
            EXPECT_TRUE(queue->SendEvent({kPluginEventRemoveHandler, &pointer, 4}));
            value = 8;
            EXPECT_TRUE(queue->SendEvent({kIdA, &value, sizeof(value)}));
            EXPECT_TRUE(queue->SendEvent({kPluginEventRemoveHandler, &pointer, sizeof(pointer)}));
            value = 9;
            EXPECT_TRUE(queue->SendEvent({kIdA, &value, sizeof(value)}));
        });
    sender.join();
    EXPECT_TRUE(s_Log.empty()) << "another thread's events wait for the owner";
    RunPluginEventSlot();
    EXPECT_EQ(s_Log, (std::vector<std::string>{"a:7", "a:8"}));

    // A too-short add names no handler either.
    s_Log.clear();
    queue->SendEvent({kPluginEventAddHandler, &pointer, 7});
    Send(*queue, kIdA, 10);
    RunPluginEventSlot();
    EXPECT_TRUE(s_Log.empty());
}

TEST_F(PluginEventQueueTest, OversizedAndMalformedEventsAreRefusedWithNothingStored)
{
    RecordingHandler a("a", kIdA);
    queue->AddHandler(&a);
    std::vector<uint8_t> payload(kPluginEventMaxPayload + 1, 0);
    EXPECT_FALSE(queue->SendEvent({kIdA, payload.data(), static_cast<uint32_t>(payload.size())}));
    EXPECT_FALSE(queue->SendEvent({kIdA, nullptr, 4}));
    // The largest payload still travels whole.
    payload.resize(kPluginEventMaxPayload);
    payload[0] = 5;
    payload.back() = 0xAB;
    EXPECT_TRUE(queue->SendEvent({kIdA, payload.data(), static_cast<uint32_t>(payload.size())}));
    RunPluginEventSlot();
    EXPECT_EQ(s_Log, (std::vector<std::string>{"a:5"}));
    queue->RemoveHandler(&a);
}

TEST_F(PluginEventQueueTest, TheOwnerSendingIntoAFullRingDeliversFirstAndAnotherThreadWaits)
{
    RecordingHandler a("a", kIdA);
    queue->AddHandler(&a);
    std::vector<uint8_t> payload(kPluginEventMaxPayload, 0);
    const auto sendBig = [&](int value)
    {
        std::memcpy(payload.data(), &value, sizeof(value));
        return queue->SendEvent({kIdA, payload.data(), static_cast<uint32_t>(payload.size())});
    };
    // Each message takes 4 + 16 + 8196 bytes; this many always overfills the 4 MB ring.
    const int total = static_cast<int>(kPluginEventRingBytes / (4 + 16 + kPluginEventMaxPayload)) + 10;
    for (int i = 0; i < total; ++i)
        ASSERT_TRUE(sendBig(i));
    ASSERT_FALSE(s_Log.empty()) << "the full ring was delivered by the owner's own send";
    const size_t deliveredWhileSending = s_Log.size();
    RunPluginEventSlot();
    ASSERT_EQ(s_Log.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(s_Log[static_cast<size_t>(i)], "a:" + std::to_string(i)) << "in commit order";
    EXPECT_LT(deliveredWhileSending, static_cast<size_t>(total));

    // Fill the ring again from the owner, without a delivery.
    s_Log.clear();
    int filled = 0;
    while (s_Log.empty())
        ASSERT_TRUE(sendBig(filled++));
    // The last send delivered and stored its own; refill until the next message cannot fit.
    s_Log.clear();
    const int room = static_cast<int>(kPluginEventRingBytes / (4 + 16 + kPluginEventMaxPayload)) - 1;
    for (int i = 0; i < room; ++i)
        ASSERT_TRUE(sendBig(1000 + i));
    ASSERT_TRUE(s_Log.empty());
    std::atomic<bool> sent{false};
    bool stored = false;
    std::thread sender(
        [&]
        {
            std::vector<uint8_t> own(kPluginEventMaxPayload, 0);
            const int value = -1;
            std::memcpy(own.data(), &value, sizeof(value));
            stored = queue->SendEvent({kIdA, own.data(), static_cast<uint32_t>(own.size())});
            sent = true;
        });
    // Until the owner reads, the ring has no room for the other thread's event: it cannot be done.
    // The owner waits on the clock, far inside the sender's give-up time: a count of yields is no
    // time at all on a loaded core, where each one can hand a whole time slice to another process.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool sentBeforeDelivery = sent;
    RunPluginEventSlot();
    sender.join();
    RunPluginEventSlot();
    EXPECT_FALSE(sentBeforeDelivery);
    EXPECT_TRUE(stored) << "the sender got room once the owner read";
    ASSERT_FALSE(s_Log.empty());
    EXPECT_EQ(s_Log.back(), "a:-1");
    queue->RemoveHandler(&a);
}

TEST_F(PluginEventQueueTest, ASenderTheOwnerWaitsOnGivesUpOnAFullRingAndNamesTheEvent)
{
    RecordingHandler a("a", kIdA);
    queue->AddHandler(&a);
    std::vector<uint8_t> payload(kPluginEventMaxPayload, 0);
    const auto sendBig = [&](int value)
    {
        std::memcpy(payload.data(), &value, sizeof(value));
        return queue->SendEvent({kIdA, payload.data(), static_cast<uint32_t>(payload.size())});
    };
    // Fill the ring from the owner until a send delivers (it then stores its own), then until
    // the next message cannot fit.
    int value = 0;
    while (s_Log.empty())
        ASSERT_TRUE(sendBig(value++));
    s_Log.clear();
    const int room = static_cast<int>(kPluginEventRingBytes / (4 + 16 + kPluginEventMaxPayload)) - 1;
    for (int i = 0; i < room; ++i)
        ASSERT_TRUE(sendBig(1000 + i));
    ASSERT_TRUE(s_Log.empty());

    queue->SetSendWaitForTests(0.2);
    LogCapture log;
    bool sent = true;
    // The owner waits on the sender and so never delivers: before, both waited forever.
    std::thread sender([&] { sent = queue->SendEvent({kIdB, payload.data(), static_cast<uint32_t>(payload.size())}); });
    sender.join();
    queue->SetSendWaitForTests(kPluginEventSendWaitSeconds);
    EXPECT_FALSE(sent);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Plug-in event {0x00000005, 0x00000006, 0x00000007, 0x00000008} of 8196 bytes dropped: "
                             "the event queue stayed full for 0.2 s"));
    RunPluginEventSlot();
    EXPECT_EQ(s_Log.size(), static_cast<size_t>(room + 1)) << "what was stored is delivered";
    queue->RemoveHandler(&a);
}

TEST(PluginEventQueueGlobal, IsRegisteredInThePluginInterfaceRegistryAndDestroyedOnce)
{
    PluginEventQueue* queue = CreatePluginEventQueue(kMemPermanent);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(CreatePluginEventQueue(kMemPermanent), queue) << "one global queue";
    EXPECT_EQ(GetPluginEventQueue(), queue);
    const PluginInterfaceGUID id = MakePluginInterfaceGUID(0xf5ae374d, 0x9959c347, 0x8ef49e7f, 0x9bade6fc);
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(id), queue);
    DestroyPluginEventQueue();
    EXPECT_EQ(GetPluginEventQueue(), nullptr);
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(id), nullptr) << "plug-ins never get the freed queue";
    DestroyPluginEventQueue();
    RunPluginEventSlot(); // without a queue the step does nothing

    // A queue made again is the one plug-ins find.
    PluginEventQueue* again = CreatePluginEventQueue(kMemPermanent);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(id), again);
}
} // namespace
