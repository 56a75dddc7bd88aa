#include "Runtime/Physics2D/Engine/Collision/b2BroadPhase.h"

#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace
{
// The user data of every proxy is its slot in `tags`; pairs are recorded by tag.
struct PairRecorder
{
    void AddPair(void* a, void* b) { pairs.emplace_back(*static_cast<int*>(a), *static_cast<int*>(b)); }
    std::vector<std::pair<int, int>> pairs;
};

struct Proxies
{
    explicit Proxies(b2BroadPhase& bp) : broadPhase(bp) { tags.reserve(512); }
    int32 Add(const b2AABB& box)
    {
        tags.push_back(0);
        const int32 id = broadPhase.CreateProxy(box, &tags.back());
        tags.back() = id;
        return id;
    }
    b2BroadPhase& broadPhase;
    std::vector<int> tags;
};

void ExpectPairsOnceInAscendingOrder(int32 count)
{
    b2BroadPhase bp;
    Proxies proxies(bp);
    // A row of overlapping boxes: every neighbour pair overlaps, and all of them moved.
    for (int32 i = 0; i < count; ++i)
        proxies.Add(MakeAABB(0.5f * i, 0, 0.5f * i + 1, 1));
    // A box that overlaps nothing.
    proxies.Add(MakeAABB(100, 100, 101, 101));

    PairRecorder recorder;
    bp.UpdatePairs(&recorder);

    std::set<std::pair<int, int>> expected;
    for (int a : proxies.tags)
        for (int b : proxies.tags)
            if (a < b && bp.TestOverlap(a, b))
                expected.insert({a, b});
    ASSERT_FALSE(expected.empty());
    const std::vector<std::pair<int, int>> expectedInOrder(expected.begin(), expected.end());
    EXPECT_EQ(recorder.pairs, expectedInOrder);
    EXPECT_EQ(bp.GetMoveCount(), 0);

    // Nothing moved since: no pairs.
    PairRecorder again;
    bp.UpdatePairs(&again);
    EXPECT_TRUE(again.pairs.empty());

    // Touching one proxy offers its pairs again, once each.
    const int touchedId = proxies.tags[5];
    bp.TouchProxy(touchedId);
    bp.TouchProxy(touchedId);
    PairRecorder touched;
    bp.UpdatePairs(&touched);
    std::vector<std::pair<int, int>> expectedTouched;
    for (const auto& p : expected)
        if (p.first == touchedId || p.second == touchedId)
            expectedTouched.push_back(p);
    EXPECT_EQ(touched.pairs, expectedTouched);
}
} // namespace

TEST(b2BroadPhase, PairsOfMovedProxiesComeOnceInAscendingOrder)
{
    // 20 boxes buffer fewer pairs than the byte sort takes; 300 more, with ids of two bytes.
    for (const int32 count : {20, 300})
    {
        SCOPED_TRACE(count);
        ExpectPairsOnceInAscendingOrder(count);
    }
}

TEST(b2BroadPhase, DestroyedProxyInTheMoveBufferIsSkipped)
{
    b2BroadPhase bp;
    Proxies proxies(bp);
    const int32 a = proxies.Add(MakeAABB(0, 0, 1, 1));
    const int32 b = proxies.Add(MakeAABB(0.5f, 0, 1.5f, 1));
    bp.DestroyProxy(b);
    EXPECT_EQ(bp.GetProxyCount(), 1);

    PairRecorder recorder;
    bp.UpdatePairs(&recorder);
    EXPECT_TRUE(recorder.pairs.empty());
    (void)a;
}

TEST(b2BroadPhase, MovesWithinTheFatBoxAreNotBuffered)
{
    b2BroadPhase bp;
    Proxies proxies(bp);
    const int32 a = proxies.Add(MakeAABB(0, 0, 1, 1));
    PairRecorder recorder;
    bp.UpdatePairs(&recorder);

    bp.MoveProxy(a, MakeAABB(0.05f, 0, 1.05f, 1), b2Vec2(0.05f, 0));
    EXPECT_EQ(bp.GetMoveCount(), 0);
    bp.MoveProxy(a, MakeAABB(0.5f, 0, 1.5f, 1), b2Vec2(0.5f, 0));
    EXPECT_EQ(bp.GetMoveCount(), 1);
}

TEST(b2BroadPhase, SteadyUpdatesDoNotAllocate)
{
    b2BroadPhase bp;
    Proxies proxies(bp);
    for (int32 i = 0; i < 40; ++i)
        proxies.Add(MakeAABB(0.5f * i, 0, 0.5f * i + 1, 1));
    PairRecorder recorder;
    recorder.pairs.reserve(4096);
    bp.UpdatePairs(&recorder);
    const int32 moveCapacity = bp.GetMoveCapacity();
    const int32 pairCapacity = bp.GetPairCapacity();
    EXPECT_GE(moveCapacity, 40);

    AllocationRecorder allocations;
    for (int32 round = 0; round < 3; ++round)
    {
        for (int id : proxies.tags)
            bp.TouchProxy(id);
        recorder.pairs.clear();
        bp.UpdatePairs(&recorder);
    }
    EXPECT_TRUE(allocations.Events().empty());
    EXPECT_EQ(bp.GetMoveCapacity(), moveCapacity);
    EXPECT_EQ(bp.GetPairCapacity(), pairCapacity);
}

// The pieces of one body overlap each other in every pair; a callback that refuses such pairs
// keeps them out of the buffer, so it never grows for them (a many-piece polygon once needed
// hundreds of millions of pair slots here).
TEST(b2BroadPhase, PairsACallbackRefusesAreNeverBuffered)
{
    // Proxy ids interleave with the tree's inner nodes, so parity is taken of the proxy's slot.
    struct SameParityRefused : PairRecorder
    {
        const int* first;
        bool ShouldPair(void* a, void* b) const
        {
            return (static_cast<int*>(a) - first) % 2 != (static_cast<int*>(b) - first) % 2;
        }
    };
    b2BroadPhase bp;
    Proxies proxies(bp);
    for (int32 i = 0; i < 60; ++i)
        proxies.Add(MakeAABB(0, 0, 1, 1));

    SameParityRefused recorder;
    recorder.first = proxies.tags.data();
    bp.UpdatePairs(&recorder);
    EXPECT_EQ(recorder.pairs.size(), 30u * 30u);
    for (const auto& [a, b] : recorder.pairs)
    {
        const auto slot = [&](int id) { return std::find(proxies.tags.begin(), proxies.tags.end(), id) - proxies.tags.begin(); };
        EXPECT_NE(slot(a) % 2, slot(b) % 2);
    }
    // Each of the 900 pairs is found from both sides: 1800 slots, against 3540 unrefused.
    EXPECT_LT(bp.GetPairCapacity(), 2 * 60 * 59);
}
