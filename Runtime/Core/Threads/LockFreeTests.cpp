/*
 * Exercises the lock-free stack, queue and message ring, first on one thread with exact expected
 * pointers and bytes, then under contention. The stack and queue stress tests circulate a fixed
 * set of nodes among eight threads, flag each one while it is held, and count everything once the
 * threads have joined. The ring tests cover capacity limits, wrapping, dropped messages and
 * reservation order with several writers and a single reader. Queue nodes change owner on a
 * dequeue, so their tests track payloads for identity and free nodes through a helper.
 */
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/LockFreeMessageRing.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int kStressThreads = 8;
constexpr int kStressOperations = 1000000; // pops (or dequeues) over all threads
// The four chain-taking stack threads hold at most three nodes each and the other four one each,
// 16 in all, so 1024 nodes leave plenty for a waiting popper.
constexpr int kStressNodes = 1024;

// The link sits at offset 0, so a node pointer from the stack casts straight back to its item. The
// flag is true only while a thread holds the item.
struct StackItem
{
    LockFreeStackNode node; // first: the stack links through it
    std::atomic<bool> taken{false};
    int id = 0;
};

TEST(LockFreeStack, PopsInLastInFirstOutOrderAndPushAllKeepsTheChain)
{
    LockFreeStack* stack = CreateLockFreeStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->PopAll(), nullptr);

    LockFreeStackNode n[5] = {};
    stack->Push(&n[0]);
    n[1].next = &n[2];
    n[2].next = &n[3];
    stack->PushAll(&n[1], &n[3]); // 1 2 3 above 0
    stack->Push(&n[4]);
    const LockFreeStackNode* expected[] = {&n[4], &n[1], &n[2]};
    for (const LockFreeStackNode* e : expected)
        EXPECT_EQ(stack->Pop(), e);
    // Node 3 is left above node 0: PushAll had pointed the chain's last link at the old top.
    LockFreeStackNode* rest = stack->PopAll();
    ASSERT_EQ(rest, &n[3]);
    EXPECT_EQ(rest->next, &n[0]);
    EXPECT_EQ(rest->next->next, nullptr);
    EXPECT_TRUE(stack->IsEmpty());

    // A chain comes off the top as it lies, cut to the asked length and ended in null.
    int count = 0;
    LockFreeStackNode* last = nullptr;
    EXPECT_EQ(stack->PopChain(4, count, last), nullptr);
    // Popped nodes keep whatever link they had last, so the chain is linked afresh before it is
    // pushed again.
    n[2].next = &n[3];
    n[3].next = &n[4];
    stack->PushAll(&n[2], &n[4]);
    stack->Push(&n[1]); // 1 2 3 4
    ASSERT_EQ(stack->PopChain(2, count, last), &n[1]);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(last, &n[2]);
    EXPECT_EQ(n[2].next, nullptr);
    // Asking for 8 with two nodes left stops at the null link, and count reports the 2 really
    // taken.
    ASSERT_EQ(stack->PopChain(8, count, last), &n[3]);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(last, &n[4]);
    EXPECT_EQ(n[4].next, nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    DestroyLockFreeStack(stack);
}

TEST(LockFreeStack, EightThreadsLoseAndDuplicateNoNode)
{
    LockFreeStack stack;
    std::vector<StackItem> items(kStressNodes);
    for (int i = 0; i < kStressNodes; ++i)
    {
        items[i].id = i;
        stack.Push(&items[i].node);
    }
    std::atomic<int> remaining{kStressOperations};
    std::atomic<int> duplicates{0};
    std::vector<std::thread> threads;
    // Odd threads take runs of up to three nodes and push them back whole.
    for (int t = 0; t < kStressThreads; ++t)
        threads.emplace_back(
            [&, chains = t % 2 == 1]
            {
                // fetch_sub returns the old value, so exactly kStressOperations passes run however
                // the threads share them. Taking a run of three nodes counts as one pass.
                while (remaining.fetch_sub(1, std::memory_order_relaxed) > 0)
                {
                    LockFreeStackNode* node;
                    LockFreeStackNode* last = nullptr;
                    // Pop does not set count, so the 1 given here makes the loops below handle a
                    // single node.
                    int count = 1;
                    while ((node = chains ? stack.PopChain(3, count, last) : stack.Pop()) == nullptr)
                    {
                    }
                    // Read the run before the flags change: once a node goes back, it is not ours.
                    StackItem* held[3];
                    // Popped nodes belong to this thread, so plain reads of their links are fine.
                    // After a single Pop the link is loaded once but never followed, since the
                    // loop ends at count.
                    LockFreeStackNode* n = node;
                    for (int i = 0; i < count; ++i, n = n->next)
                        held[i] = reinterpret_cast<StackItem*>(n);
                    // Two threads holding one node at once is exactly what ABA would cause.
                    for (int i = 0; i < count; ++i)
                        if (held[i]->taken.exchange(true))
                            duplicates.fetch_add(1);
                    // A holder's data lies where the link was: a popper that followed a taken
                    // node's link would read from nowhere.
                    for (int i = 0; i < count; ++i)
                        __atomic_store_n(&held[i]->node.next, reinterpret_cast<LockFreeStackNode*>(16),
                                         __ATOMIC_RELAXED);
                    // The flags must be cleared before the push: afterwards another thread may
                    // take the node and would find its flag still set, which counts as a
                    // duplicate.
                    for (int i = 0; i < count; ++i)
                        held[i]->taken.store(false);
                    // The inner links were overwritten above and must be restored before the run
                    // goes back. The last node's link is left alone, because PushAll sets it to
                    // the current top.
                    for (int i = 0; i + 1 < count; ++i)
                        __atomic_store_n(&held[i]->node.next, &held[i + 1]->node, __ATOMIC_RELAXED);
                    if (chains)
                        stack.PushAll(node, last);
                    else
                        stack.Push(node);
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(duplicates.load(), 0);
    // The total alone could hide one node lost and another seen twice, so each id is counted as
    // well.
    std::vector<int> seen(kStressNodes, 0);
    int count = 0;
    for (LockFreeStackNode* n = stack.PopAll(); n != nullptr; n = n->next, ++count)
        ++seen[reinterpret_cast<StackItem*>(n)->id];
    EXPECT_EQ(count, kStressNodes);
    for (int i = 0; i < kStressNodes; ++i)
        ASSERT_EQ(seen[i], 1) << i;
}

// Nodes are blocks of the queue's own kind, since the queue frees whichever node is its dummy
// when it is destroyed; the test frees every node it holds at the end.
class QueueNodes
{
public:
    // Frees only the nodes given to Hold. Nodes still in a queue are not known here, so a test has
    // to drain its queue and hold what comes out.
    ~QueueNodes()
    {
        for (LockFreeQueueNode* node : m_Held)
            NIMBO_FREE(kMemThread, node);
    }
    // The payload words are p, 2p and 3p, so a reader can tell when words of different messages
    // were mixed.
    LockFreeQueueNode* Make(intptr_t payload)
    {
        // Label and alignment match the queue's own dummy, because DestroyLockFreeQueue may end up
        // freeing this node with kMemThread.
        auto* node =
            static_cast<LockFreeQueueNode*>(NIMBO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
        node->next = nullptr;
        node->data[0] = reinterpret_cast<void*>(payload);
        node->data[1] = reinterpret_cast<void*>(payload * 2);
        node->data[2] = reinterpret_cast<void*>(payload * 3);
        return node;
    }
    // A node the queue handed back for good.
    void Hold(LockFreeQueueNode* node) { m_Held.push_back(node); }

private:
    // Not guarded by a lock: the tests call Hold only from their main thread, after any workers
    // have joined.
    std::vector<LockFreeQueueNode*> m_Held;
};

TEST(LockFreeQueue, EmptyQueueDequeuesNullAndKeepsItsDummy)
{
    LockFreeQueue* queue = CreateLockFreeQueue();
    ASSERT_NE(queue, nullptr);
    LockFreeQueueNode* dummy = queue->GetDummy();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(queue->GetDummy(), dummy);
    DestroyLockFreeQueue(queue);
}

TEST(LockFreeQueue, KeepsOrderAndHandsBackTheOldDummyWithThePayload)
{
    LockFreeQueue* queue = CreateLockFreeQueue();
    ASSERT_NE(queue, nullptr);
    QueueNodes nodes;
    LockFreeQueueNode* const dummy = queue->GetDummy();
    LockFreeQueueNode* first = nodes.Make(1);
    queue->Enqueue(first);
    LockFreeQueueNode* a = nodes.Make(2);
    LockFreeQueueNode* b = nodes.Make(3);
    // Only the inner link is needed; EnqueueAll ends the chain at b itself.
    a->next = b;
    queue->EnqueueAll(a, b);

    LockFreeQueueNode* got = queue->Dequeue();
    EXPECT_EQ(got, dummy); // the old dummy carries the first payload
    EXPECT_EQ(queue->GetDummy(), first);
    // Payloads 1, 2 and 3 arrive in the original dummy, first and a, in that order. Each dequeue
    // moves the payload one node back, which is why b is left over as the dummy.
    for (intptr_t expected = 1; expected <= 3; ++expected)
    {
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->data[0], reinterpret_cast<void*>(expected));
        EXPECT_EQ(got->data[1], reinterpret_cast<void*>(expected * 2));
        EXPECT_EQ(got->data[2], reinterpret_cast<void*>(expected * 3));
        nodes.Hold(got);
        got = queue->Dequeue();
    }
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(queue->GetDummy(), b); // the last node enqueued stays as the dummy
    // This frees b, and the helper then frees the three held nodes, so each of the four is freed
    // once.
    DestroyLockFreeQueue(queue);
}

TEST(LockFreeQueue, EightThreadsLoseAndDuplicateNoPayload)
{
    LockFreeQueue* queue = CreateLockFreeQueue();
    ASSERT_NE(queue, nullptr);
    QueueNodes nodes;
    for (int i = 0; i < kStressNodes; ++i)
        queue->Enqueue(nodes.Make(i));
    // Indexed by payload, not by node: a message comes back in a different node than the one that
    // carried it in.
    std::vector<std::atomic<bool>> taken(kStressNodes);
    std::atomic<int> remaining{kStressOperations};
    std::atomic<int> duplicates{0};
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kStressThreads; ++t)
        threads.emplace_back(
            [&]
            {
                while (remaining.fetch_sub(1, std::memory_order_relaxed) > 0)
                {
                    LockFreeQueueNode* node;
                    while ((node = queue->Dequeue()) == nullptr)
                    {
                    }
                    const intptr_t id = reinterpret_cast<intptr_t>(node->data[0]);
                    // The range check comes first because id indexes the flags below. The third
                    // word must be three times the first, or the payload was put together from two
                    // messages.
                    if (id < 0 || id >= kStressNodes || node->data[2] != reinterpret_cast<void*>(id * 3))
                    {
                        corrupt.fetch_add(1);
                        continue;
                    }
                    if (taken[id].exchange(true))
                        duplicates.fetch_add(1);
                    taken[id].store(false);
                    // The returned node still carries the payload just read, so it goes back as
                    // the same message without a new allocation.
                    queue->Enqueue(node);
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(duplicates.load(), 0);
    // Stops the test here, since the drain below uses each payload as an index into seen.
    ASSERT_EQ(corrupt.load(), 0);
    std::vector<int> seen(kStressNodes, 0);
    int count = 0;
    // There are 1025 nodes counting the original dummy: 1024 come out and are held, and the last
    // one is freed with the queue.
    for (LockFreeQueueNode* n; (n = queue->Dequeue()) != nullptr; ++count)
    {
        ++seen[reinterpret_cast<intptr_t>(n->data[0])];
        nodes.Hold(n);
    }
    EXPECT_EQ(count, kStressNodes);
    for (int i = 0; i < kStressNodes; ++i)
        ASSERT_EQ(seen[i], 1) << i;
    DestroyLockFreeQueue(queue);
}

// The ring and its buffer are separate labelled blocks, so plain delete would not do. With this
// deleter a failed ASSERT that returns early still releases both.
struct RingDeleter
{
    void operator()(LockFreeMessageRing* ring) const { DestroyLockFreeMessageRing(ring); }
};
using RingPtr = std::unique_ptr<LockFreeMessageRing, RingDeleter>;

TEST(LockFreeMessageRing, RingOf16AcceptsOneFourByteMessageUntilItIsRead)
{
    RingPtr ring(CreateLockFreeMessageRing(16));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring->GetBuffer()) % 16, 0u);
    const uint32_t first = 0x11223344, second = 0x55667788;
    void* slot = ring->Reserve(4);
    ASSERT_NE(slot, nullptr);
    ring->Commit(slot, &first, 4);
    // A four-byte message takes 8 bytes with its header. A second would make 8 + 8 = 16, the whole
    // ring, and one slot must stay free.
    EXPECT_EQ(ring->Reserve(4), nullptr);
    uint32_t out = 0;
    ASSERT_TRUE(ring->Read(&out, sizeof(out)));
    EXPECT_EQ(out, first);
    EXPECT_FALSE(ring->Read(&out, sizeof(out)));
    slot = ring->Reserve(4);
    ASSERT_NE(slot, nullptr);
    ring->Commit(slot, &second, 4);
    ASSERT_TRUE(ring->Read(&out, sizeof(out)));
    EXPECT_EQ(out, second);
}

TEST(LockFreeMessageRing, MessagesWrapAroundTheBufferEndAndADrainedRingReadsNothing)
{
    RingPtr ring(CreateLockFreeMessageRing(32));
    ASSERT_NE(ring, nullptr);
    // Read compares the padded size with the buffer, so a 10-byte message needs 12 bytes of room
    // here or it would be dropped.
    uint8_t out[16];
    // Sizes 10 and 6 in turn move the headers over earlier payload bytes, which have their top
    // bit set: a consumed byte left behind would read as a committed header.
    for (uint32_t round = 0; round < 12; ++round)
    {
        // With headers and padding the rounds take 16 and 12 bytes in turn, so headers fall at 0,
        // 16, 28, 12, 24 and so on. In round 4 the payload starts at 28 and is split: 4 bytes at
        // the end, 6 at the start.
        const uint32_t size = round % 2 == 0 ? 10 : 6;
        uint8_t payload[10];
        std::memset(payload, 0xF0 + round, sizeof(payload));
        void* slot = ring->Reserve(size);
        ASSERT_NE(slot, nullptr) << round;
        EXPECT_FALSE(ring->Read(out, sizeof(out))) << "reserved is not committed, " << round;
        // Filling and committing are separate here: with null data, Commit copies nothing and only
        // sets the ready mark.
        ring->Write(slot, payload, size);
        ring->Commit(slot, nullptr, size);
        std::memset(out, 0, sizeof(out));
        uint32_t messageSize = 0;
        ASSERT_TRUE(ring->Read(out, sizeof(out), &messageSize)) << round;
        EXPECT_EQ(messageSize, size) << round;
        EXPECT_EQ(std::memcmp(out, payload, size), 0) << round;
        EXPECT_FALSE(ring->Read(out, sizeof(out))) << round;
    }
}

TEST(LockFreeMessageRing, RefusesWhatCanNeverFit)
{
    LogCapture log;
    EXPECT_EQ(CreateLockFreeMessageRing(24), nullptr);
    EXPECT_EQ(CreateLockFreeMessageRing(4), nullptr);
    EXPECT_EQ(log.CountContaining("is not a power of two"), 2u);

    RingPtr ring(CreateLockFreeMessageRing(16));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->Reserve(12), nullptr);          // header + payload = the whole ring
    EXPECT_EQ(ring->Reserve(100), nullptr);         // longer than the ring
    // Padding this size would wrap round to 0 and make it look like an empty message, so Reserve
    // tests the raw size before padding it.
    EXPECT_EQ(ring->Reserve(0xFFFFFFFFu), nullptr); // padding would overflow
    // The longest payload a ring of 16 takes: 4 + 8 = 12 stays below 16, while 9 bytes would pad
    // to 12 and fill it.
    void* slot = ring->Reserve(8);
    ASSERT_NE(slot, nullptr);
    const char payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ring->Commit(slot, payload, 8);
    char small[4];
    EXPECT_FALSE(ring->Read(small, sizeof(small))); // dropped, reported
    EXPECT_TRUE(log.Contains("does not fit the 4-byte read buffer"));
    EXPECT_FALSE(ring->Read(small, sizeof(small))); // and gone
    // The dropped message gave back its 12 bytes; had it stayed in the ring, this reservation
    // would be refused.
    EXPECT_NE(ring->Reserve(8), nullptr);
}

TEST(LockFreeMessageRing, ManyWritersReachTheReaderInReservationOrderPerWriter)
{
    constexpr int kWriters = 4;
    constexpr int kMessagesPerWriter = 5000;
    // Each message takes 12 bytes, so at most 21 are in the ring at once out of 20000 sent.
    // Writers therefore meet a full ring, and messages wrap across its end.
    RingPtr ring(CreateLockFreeMessageRing(256));
    ASSERT_NE(ring, nullptr);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back(
            [&, w]
            {
                for (uint32_t seq = 0; seq < kMessagesPerWriter; ++seq)
                {
                    const uint32_t message[2] = {static_cast<uint32_t>(w), seq};
                    void* slot;
                    // Null means the ring is full for now; yielding gives the reader a chance to
                    // free room before the next try.
                    while ((slot = ring->Reserve(sizeof(message))) == nullptr)
                        std::this_thread::yield();
                    ring->Commit(slot, message, sizeof(message));
                }
            });
    std::vector<uint32_t> next(kWriters, 0);
    int received = 0;
    bool ordered = true;
    while (received < kWriters * kMessagesPerWriter)
    {
        uint32_t message[2];
        if (!ring->Read(message, sizeof(message)))
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_LT(message[0], static_cast<uint32_t>(kWriters));
        // Only the order within one writer is checked, since the writers' messages may interleave
        // freely. One gap or repeat leaves the result false for good.
        ordered &= message[1] == next[message[0]];
        next[message[0]] = message[1] + 1;
        ++received;
    }
    for (std::thread& t : writers)
        t.join();
    EXPECT_TRUE(ordered);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(next[w], static_cast<uint32_t>(kMessagesPerWriter));
}

// A writer paused between Reserve and Commit holds back only the messages after its own: the
// later writers commit and return at once, and the reader gets everything in reservation order
// once the first commits.
TEST(LockFreeMessageRing, LaterWritersCommitWithoutWaitingForAnEarlierReservation)
{
    constexpr uint32_t kLaterWriters = 3;
    RingPtr ring(CreateLockFreeMessageRing(256));
    ASSERT_NE(ring, nullptr);
    void* first = ring->Reserve(sizeof(uint32_t));
    ASSERT_NE(first, nullptr);
    std::atomic<uint32_t> returned{0};
    std::vector<std::thread> writers;
    for (uint32_t w = 1; w <= kLaterWriters; ++w)
    {
        // One at a time, so the reservation order is the writers' order.
        writers.emplace_back(
            [&ring, &returned, w]
            {
                void* slot = ring->Reserve(sizeof(w));
                // No ASSERT here: a null slot is skipped and the thread still counts as returned,
                // so the missing message shows up in the reads at the end.
                if (slot != nullptr)
                    ring->Commit(slot, &w, sizeof(w));
                returned.fetch_add(1, std::memory_order_release);
            });
        // The time limit turns a Commit that blocks into a failed check instead of a hung test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (returned.load(std::memory_order_acquire) < w && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A writer still inside Commit is released by the first commit below and then joined.
        EXPECT_EQ(returned.load(std::memory_order_acquire), w) << "writer " << w << " waited for the first reservation";
        // Starts no further writers after a failure but carries on to the first commit, so the
        // threads can be joined.
        if (returned.load(std::memory_order_acquire) < w)
            break;
        uint32_t out = 0;
        // Later messages are already committed, yet the header at the read position is still the
        // first one's, and the reader may not skip it.
        EXPECT_FALSE(ring->Read(&out, sizeof(out))) << "read past an uncommitted message, writer " << w;
    }
    // The first reservation carries 0 and the writers carry 1 to 3, so the payloads read below
    // must simply count upwards.
    const uint32_t zero = 0;
    ring->Commit(first, &zero, sizeof(zero));
    for (std::thread& t : writers)
        t.join();
    for (uint32_t expected = 0; expected <= kLaterWriters; ++expected)
    {
        // Starts at a value no message carries, so a Read that left it untouched could not pass
        // for the expected 0.
        uint32_t out = ~0u;
        ASSERT_TRUE(ring->Read(&out, sizeof(out))) << expected;
        EXPECT_EQ(out, expected);
    }
    uint32_t out = 0;
    EXPECT_FALSE(ring->Read(&out, sizeof(out)));
}
} // namespace
