/*
 * Drives b2DynamicTree through its public calls and compares the answers with hand-worked boxes, a
 * brute-force scan and simple stack walks written out here. Callbacks record the leaves they are
 * handed, and for rays the fraction offered with each, so whole sequences can be compared and not
 * just sets. A change to the tree's Query or RayCast therefore has to keep the order of its calls
 * as well as their content. The random inputs come from fixed seeds, so a failing case can be run
 * again.
 */
#include "Runtime/Physics2D/Engine/Collision/b2DynamicTree.h"

#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace
{
// Compares with gtest's tolerance of a few units in the last place, because edges such as -0.1 and
// 2.6 come from rounded sums in the tree and would not always equal the literals bit for bit.
void ExpectBox(const b2AABB& box, float x0, float y0, float x1, float y1)
{
    EXPECT_FLOAT_EQ(box.lowerBound.x, x0);
    EXPECT_FLOAT_EQ(box.lowerBound.y, y0);
    EXPECT_FLOAT_EQ(box.upperBound.x, x1);
    EXPECT_FLOAT_EQ(box.upperBound.y, y1);
}

// Answers true to each call so the walk runs to its end, and keeps ids in arrival order with
// repeats, which lets a test catch a wrong order or a leaf reported twice.
struct Collector
{
    bool QueryCallback(int32 id)
    {
        ids.push_back(id);
        return true;
    }
    std::vector<int32> ids;
};

// Walks the tree checking links, heights, boxes and balance; returns the number of leaves.
int32 CheckSubtree(const b2DynamicTree& tree, int32 index, int32 parent)
{
    // The index must name a real node, so an empty tree cannot be passed in. The checks are EXPECT
    // macros because an ASSERT needs a function returning void.
    const b2TreeNode& node = tree.GetNode(index);
    EXPECT_EQ(node.parent, parent);
    if (node.IsLeaf())
    {
        EXPECT_EQ(node.height, 0);
        EXPECT_EQ(node.child2, b2_nullNode);
        return 1;
    }
    // Inner nodes come from the same pool as leaves, so a user pointer left over from a former
    // leaf would show here.
    EXPECT_EQ(tree.GetUserData(index), nullptr);
    const b2TreeNode& c1 = tree.GetNode(node.child1);
    const b2TreeNode& c2 = tree.GetNode(node.child2);
    EXPECT_EQ(node.height, 1 + std::max(c1.height, c2.height));
    // Sibling heights may differ by one at most; this is the promise the rotations keep and what
    // bounds the depth of the walks.
    EXPECT_LE(std::abs(c1.height - c2.height), 1);
    b2AABB combined;
    combined.Combine(c1.aabb, c2.aabb);
    // Exact equality is right here: a union takes minima and maxima without arithmetic, so a
    // parent's box has no rounding and any difference means a missed refit.
    EXPECT_EQ(node.aabb.lowerBound, combined.lowerBound);
    EXPECT_EQ(node.aabb.upperBound, combined.upperBound);
    return CheckSubtree(tree, node.child1, index) + CheckSubtree(tree, node.child2, index);
}

// The leaves overlapping query in the order of the plain depth-first walk: push both children of
// each overlapping node, pop the last pushed. Callers see query results in this order.
std::vector<int32> PlainWalk(const b2DynamicTree& tree, const b2AABB& query)
{
    std::vector<int32> found;
    // An empty tree puts b2_nullNode here, which the loop discards, giving an empty result.
    std::vector<int32> pending{tree.GetRoot()};
    while (!pending.empty())
    {
        const int32 index = pending.back();
        pending.pop_back();
        if (index == b2_nullNode || !b2TestOverlap(tree.GetNode(index).aabb, query))
            continue;
        if (tree.GetNode(index).IsLeaf())
            found.push_back(index);
        else
            pending.insert(pending.end(), {tree.GetNode(index).child1, tree.GetNode(index).child2});
    }
    return found;
}

// A small repeatable generator. The state wraps modulo 2^32, which is well defined for unsigned
// integers. The shift keeps the upper 24 bits, which a float holds exactly, and dividing by 2^24
// gives a fraction from 0 to 16777215/16777216, then scaled to lo..hi.
struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};
} // namespace

TEST(b2DynamicTree, ProxyBoxesAreFatAndMoveOnlyWhenTheyLeaveIt)
{
    b2DynamicTree tree;
    int userData = 7;
    const int32 id = tree.CreateProxy(MakeAABB(0, 0, 1, 1), &userData);
    ExpectBox(tree.GetFatAABB(id), -0.1f, -0.1f, 1.1f, 1.1f);
    EXPECT_EQ(tree.GetUserData(id), &userData);

    // The moved box spans x 0.05 to 1.05, still inside the fat -0.1 to 1.1, so the call answers
    // false and the displacement has no effect.
    EXPECT_FALSE(tree.MoveProxy(id, MakeAABB(0.05f, 0, 1.05f, 1), b2Vec2(0.05f, 0)));
    ExpectBox(tree.GetFatAABB(id), -0.1f, -0.1f, 1.1f, 1.1f);

    // Now x reaches 1.5, past 1.1. The new upper x is 1.5 + 0.1 for the margin + 2 x 0.5 for the
    // motion = 2.6, while the lower x is just 0.5 - 0.1 = 0.4, since motion stretches the leading
    // side alone.
    EXPECT_TRUE(tree.MoveProxy(id, MakeAABB(0.5f, 0, 1.5f, 1), b2Vec2(0.5f, 0)));
    ExpectBox(tree.GetFatAABB(id), 0.4f, -0.1f, 2.6f, 1.1f);
    EXPECT_EQ(tree.GetUserData(id), &userData);
}

TEST(b2DynamicTree, NegativeDisplacementStretchesTheLowerBound)
{
    // Each axis is stretched on its own, by twice the displacement and on the side its sign points
    // to. For (-0.5, 0.25) the lower x goes from -1.1 to -2.1 and the upper y from 0.1 to 0.6,
    // with the other two edges unmoved.
    struct Case
    {
        b2Vec2 displacement;
        float x0, y0, x1, y1;
    };
    // The moved box is (-1,-1)-(0,0) in every case; its fat box is (-1.1,-1.1)-(0.1,0.1).
    const Case cases[] = {
        {b2Vec2(-1, 0), -3.1f, -1.1f, 0.1f, 0.1f},
        {b2Vec2(0, -1), -1.1f, -3.1f, 0.1f, 0.1f},
        {b2Vec2(1, 1), -1.1f, -1.1f, 2.1f, 2.1f},
        {b2Vec2(-0.5f, 0.25f), -2.1f, -1.1f, 0.1f, 0.6f},
    };
    for (const Case& c : cases)
    {
        b2DynamicTree tree;
        const int32 id = tree.CreateProxy(MakeAABB(0, 0, 1, 1), nullptr);
        EXPECT_TRUE(tree.MoveProxy(id, MakeAABB(-1, -1, 0, 0), c.displacement));
        ExpectBox(tree.GetFatAABB(id), c.x0, c.y0, c.x1, c.y1);
    }
}

TEST(b2DynamicTree, NodePoolDoublesWhenTheNinthProxyArrives)
{
    b2DynamicTree tree;
    EXPECT_EQ(tree.GetNodeCapacity(), 16);
    for (int32 i = 0; i < 8; ++i)
        tree.CreateProxy(MakeAABB(2.0f * i, 0, 2.0f * i + 1, 1), nullptr);
    // A tree of n leaves has n - 1 inner nodes, so 8 proxies take 15 of the 16 nodes.
    EXPECT_EQ(tree.GetNodeCount(), 15);
    EXPECT_EQ(tree.GetNodeCapacity(), 16);

    // This proxy needs a leaf and a new parent, 17 nodes in all, so the pool must grow in the
    // middle of an insertion. The subtree check then shows that links and boxes survived it.
    tree.CreateProxy(MakeAABB(20, 0, 21, 1), nullptr);
    EXPECT_EQ(tree.GetNodeCount(), 17);
    EXPECT_EQ(tree.GetNodeCapacity(), 32);
    EXPECT_EQ(CheckSubtree(tree, tree.GetRoot(), b2_nullNode), 9);
}

TEST(b2DynamicTree, QueryCountsTouchingBoxesAndStopsWhenAsked)
{
    b2DynamicTree tree;
    const int32 a = tree.CreateProxy(MakeAABB(0, 0, 1, 1), nullptr); // fat up to x = 1.1
    tree.CreateProxy(MakeAABB(5, 0, 6, 1), nullptr);

    Collector touching;
    // The query starts exactly on the fat edge. The overlap test rejects a gap above zero, and
    // this gap is zero, so the leaf is reported.
    tree.Query(&touching, MakeAABB(1.1f, 0, 2, 1));
    EXPECT_EQ(touching.ids, std::vector<int32>{a});

    Collector apart;
    tree.Query(&apart, MakeAABB(1.2f, 0, 2, 1));
    EXPECT_TRUE(apart.ids.empty());

    struct StopAtFirst
    {
        // The comma operator counts the visit and then yields false, so a second visit would mean
        // the walk ignored the answer.
        bool QueryCallback(int32) { return ++visits, false; }
        int visits = 0;
    } stop;
    tree.Query(&stop, MakeAABB(-10, -10, 10, 10));
    EXPECT_EQ(stop.visits, 1);
}

TEST(b2DynamicTree, StaysBalancedAndAnswersLikeABruteForceScan)
{
    b2DynamicTree tree;
    Lcg random{12345u};
    std::vector<int32> ids;
    std::vector<b2AABB> boxes(2000);
    auto randomBox = [&]
    {
        const float x = random.Next(-50, 50);
        const float y = random.Next(-50, 50);
        return MakeAABB(x, y, x + random.Next(0.1f, 3), y + random.Next(0.1f, 3));
    };

    for (int32 i = 0; i < 500; ++i)
    {
        const int32 id = tree.CreateProxy(randomBox(), nullptr);
        ids.push_back(id);
    }
    for (int32 round = 0; round < 2000; ++round)
    {
        // Taking 0.01 off the size keeps the truncated index inside the list: with 500 ids the
        // draw ends at 499.99, which gives 499. The list must not be empty here.
        const int32 pick = static_cast<int32>(random.Next(0, static_cast<float>(ids.size()) - 0.01f));
        const float action = random.Next(0, 1);
        // About 60 percent of the rounds move a proxy, 20 percent destroy one and 20 percent
        // create one, so the size hovers around its start while nodes keep being freed and taken
        // again.
        if (action < 0.6f)
        {
            const b2AABB box = randomBox();
            tree.MoveProxy(ids[pick], box, b2Vec2(random.Next(-1, 1), random.Next(-1, 1)));
        }
        else if (action < 0.8f)
        {
            tree.DestroyProxy(ids[pick]);
            // The id has to leave the list with its proxy, as a later creation may hand out the
            // same node index again.
            ids.erase(ids.begin() + pick);
        }
        else
        {
            ids.push_back(tree.CreateProxy(randomBox(), nullptr));
        }
    }

    ASSERT_EQ(CheckSubtree(tree, tree.GetRoot(), b2_nullNode), static_cast<int32>(ids.size()));
    // Two nodes per leaf less the root's missing sibling. A removal that failed to free the old
    // parent would make this count too high.
    EXPECT_EQ(tree.GetNodeCount(), 2 * static_cast<int32>(ids.size()) - 1);

    for (int32 q = 0; q < 50; ++q)
    {
        const b2AABB query = randomBox();
        Collector found;
        tree.Query(&found, query);
        std::set<int32> expected;
        for (int32 id : ids)
            if (b2TestOverlap(tree.GetFatAABB(id), query))
                expected.insert(id);
        EXPECT_EQ(std::set<int32>(found.ids.begin(), found.ids.end()), expected);
        // The set comparison hides repeats; equal sizes rule them out.
        EXPECT_EQ(found.ids.size(), expected.size());
        EXPECT_EQ(found.ids, PlainWalk(tree, query));
    }
    Collector all;
    // Boxes reach at most 50 + 3 + 0.1 + 2 = 55.1 from the origin on an axis, counting margin and
    // motion, so this query takes in the whole tree and checks the order of all leaves.
    tree.Query(&all, MakeAABB(-60, -60, 60, 60));
    EXPECT_EQ(all.ids, PlainWalk(tree, MakeAABB(-60, -60, 60, 60)));
    EXPECT_EQ(all.ids.size(), ids.size());
}

TEST(b2DynamicTree, RayCastCallbackSteersTheWalk)
{
    // Ten unit boxes in a row along the ray; the callback answers each box's entry fraction.
    b2DynamicTree tree;
    std::vector<int32> ids;
    for (int32 i = 0; i < 10; ++i)
        ids.push_back(tree.CreateProxy(MakeAABB(2.0f * i, 0, 2.0f * i + 1, 1), nullptr));

    b2RayCastInput input;
    input.p1.Set(-1, 0.5f);
    input.p2.Set(21, 0.5f);
    input.maxFraction = 1.0f;

    struct Caster
    {
        float RayCastCallback(const b2RayCastInput& in, int32 id)
        {
            visited.push_back(id);
            seenMax.push_back(in.maxFraction);
            const float entry = (tree->GetFatAABB(id).lowerBound.x - in.p1.x) / (in.p2.x - in.p1.x);
            // Mode 0 skips each leaf and leaves the segment whole, mode 1 stops at once, and mode
            // 2 clips the ray to the box's entry. The first box's fat edge is at -0.1, so its
            // entry is 0.9 / 22, about 0.041, and stays above the 0 that would mean stop.
            return mode == 0 ? -1.0f : mode == 1 ? 0.0f : entry;
        }
        const b2DynamicTree* tree;
        int mode;
        std::vector<int32> visited;
        std::vector<float> seenMax;
    };

    Caster all{&tree, 0, {}, {}};
    tree.RayCast(&all, input);
    EXPECT_EQ(std::set<int32>(all.visited.begin(), all.visited.end()),
              std::set<int32>(ids.begin(), ids.end()));
    EXPECT_EQ(all.visited.size(), ids.size());
    for (float m : all.seenMax)
        EXPECT_EQ(m, 1.0f);

    Caster first{&tree, 1, {}, {}};
    tree.RayCast(&first, input);
    EXPECT_EQ(first.visited.size(), 1u);

    // Clipping: each visit sees the nearest entry so far, and once the nearest box is reached
    // nothing beyond it is visited.
    Caster clip{&tree, 2, {}, {}};
    tree.RayCast(&clip, input);
    ASSERT_FALSE(clip.visited.empty());
    // Clipping at the first box ends the segment at x = -0.1, and the next fat box starts at 1.9,
    // so no pending node can still pass the box test.
    EXPECT_EQ(clip.visited.back(), ids[0]);
    float nearest = 1.0f;
    for (size_t i = 0; i < clip.visited.size(); ++i)
    {
        // Exact equality holds because the entry below repeats the callback's arithmetic: the
        // start is -1 and the length 21 - (-1) = 22.
        EXPECT_EQ(clip.seenMax[i], nearest);
        const float entry = (tree.GetFatAABB(clip.visited[i]).lowerBound.x + 1.0f) / 22.0f;
        EXPECT_LT(entry, nearest + 1e-6f);
        nearest = std::min(nearest, entry);
    }
}

namespace
{
// The walk a ray cast must match, call for call: a stack of both children of every visited
// node, a popped node visited when its box overlaps the segment's box and the axis does not
// separate it from the line.
template <typename T>
void PlainRayWalk(const b2DynamicTree& tree, T* callback, const b2RayCastInput& input)
{
    b2Vec2 r = input.p2 - input.p1;
    r.Normalize();
    // v is perpendicular to the ray. A box is off the line when its centre lies farther along v
    // than its half-size reaches. For a ray at y = 0.5 and a box from -0.1 to 1.1 that is 0 - 0.6,
    // so it is kept; at y = 3 it is 2.5 - 0.6 = 1.9, so it is dropped.
    const b2Vec2 v = b2Cross(1.0f, r);
    const b2Vec2 absV = b2Abs(v);
    float maxFraction = input.maxFraction;
    b2AABB segment;
    // Rebuilds the box from the start point and the current fraction, so a callback's longer
    // fraction widens it again. It must run after each change of maxFraction.
    const auto clip = [&]
    {
        const b2Vec2 t = input.p1 + maxFraction * (input.p2 - input.p1);
        segment.lowerBound = b2Min(input.p1, t);
        segment.upperBound = b2Max(input.p1, t);
    };
    clip();
    std::vector<int32> stack{tree.GetRoot()};
    while (!stack.empty())
    {
        const int32 id = stack.back();
        stack.pop_back();
        if (id == b2_nullNode)
            continue;
        const b2TreeNode& node = tree.GetNode(id);
        // These are the scalar forms of the tests, and boxes that just touch depend on their
        // rounding, so rearranging the arithmetic could change which leaves are visited. A NaN
        // axis term compares false and does not separate the node.
        if (!b2TestOverlap(node.aabb, segment) ||
            b2Abs(b2Dot(v, input.p1 - node.aabb.GetCenter())) - b2Dot(absV, node.aabb.GetExtents()) > 0.0f)
            continue;
        if (!node.IsLeaf())
        {
            // Pushed first, child1 is popped after the whole subtree of child2.
            stack.push_back(node.child1);
            stack.push_back(node.child2);
            continue;
        }
        b2RayCastInput sub = input;
        sub.maxFraction = maxFraction;
        const float value = callback->RayCastCallback(sub, id);
        if (value == 0.0f)
            return;
        if (value > 0.0f)
        {
            maxFraction = value;
            clip();
        }
    }
}

// Answers each visit from the leaf's box and the call count: the box's entry fraction (the
// nearest hit), a skip, the whole ray again (lengthening a clipped segment), a longer fraction
// than the one it was given, or a stop; it records what it was asked.
struct ScriptedCaster
{
    float RayCastCallback(const b2RayCastInput& in, int32 id)
    {
        calls.push_back({id, in.maxFraction});
        const b2AABB& box = tree->GetFatAABB(id);
        const b2Vec2 d = in.p2 - in.p1;
        // A vertical ray has no x extent, so the divisor becomes 1 to avoid dividing by zero. The
        // result is then no true entry, but both walks get the same answer for the same box, which
        // is all the comparison needs.
        const float entry =
            b2Max(0.0f, b2Min((box.lowerBound.x - in.p1.x) / (d.x != 0.0f ? d.x : 1.0f), 1.0f));
        // The count includes the present call, so it starts at 1. Answers depend on it, so each
        // walk needs a caster of its own.
        const int n = static_cast<int>(calls.size());
        switch (script)
        {
        case 0:
            // An entry of 0 would be read as a stop, so a ray starting at or past the box's left
            // edge hands back its present fraction, which changes nothing.
            return entry > 0.0f ? entry : in.maxFraction;
        case 1:
            return n % 2 ? -1.0f : (entry > 0.0f ? entry : in.maxFraction);
        case 2:
            // From a full ray the answers run 0.5, 0.25, 1: the third call brings back nodes
            // dropped while the segment was short, which makes RayCast rebuild its pending nodes.
            return n % 3 == 0 ? 1.0f : 0.5f * in.maxFraction;
        case 3:
            // Shrinks and grows in turn: from 1 the answers are 1 (capped), 0.25, 0.375, 0.09375.
            // The growth is partial, so a rebuilt node may still fail the box test.
            return n % 2 ? b2Min(1.0f, in.maxFraction * 1.5f) : 0.25f * in.maxFraction;
        default:
            // Asks for the full ray until the fifth call, then stops, so pending work is abandoned
            // in the middle of larger trees.
            return n == 5 ? 0.0f : 1.0f;
        }
    }
    const b2DynamicTree* tree;
    int script;
    std::vector<std::pair<int32, float>> calls;
};
} // namespace

TEST(b2DynamicTree, RayCastCallsBackAsThePlainWalkWhateverTheCallbackAnswers)
{
    // Every callback answer (clip, skip, lengthen back to the whole ray, stop) on trees of 1 to
    // 600 boxes, some moved after insertion: the same leaves, in the same order, offered the
    // same fractions as the plain walk.
    uint32_t seed = 77u;
    const auto next = [&seed](float lo, float hi)
    {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int boxes : {1, 2, 7, 60, 600})
    {
        b2DynamicTree tree;
        std::vector<int32> ids;
        for (int i = 0; i < boxes; ++i)
        {
            const float x = next(0, 50), y = next(0, 50);
            ids.push_back(
                tree.CreateProxy(MakeAABB(x, y, x + next(0.1f, 3.0f), y + next(0.1f, 3.0f)), nullptr));
        }
        // Moving a third of the boxes takes leaves out and puts them back, so the rays also meet
        // trees shaped by removal and rotation.
        for (size_t i = 0; i < ids.size(); i += 3)
        {
            const float x = next(0, 50), y = next(0, 50);
            tree.MoveProxy(ids[i], MakeAABB(x, y, x + 1.0f, y + 1.0f), b2Vec2(next(-2, 2), next(-2, 2)));
        }
        for (int ray = 0; ray < 200; ++ray)
        {
            b2RayCastInput input;
            input.p1.Set(next(-5, 55), next(-5, 55));
            // One ray in 40 has no length and so no direction.
            input.p2 = ray % 40 == 0 ? input.p1 : input.p1 + b2Vec2(next(-60, 60), next(-60, 60));
            // Some rays start already shortened, so an answer of 1 lengthens them beyond what the
            // caller gave.
            input.maxFraction = ray % 7 == 0 ? next(0.1f, 1.0f) : 1.0f;
            for (int script = 0; script < 5; ++script)
            {
                ScriptedCaster walked{&tree, script, {}};
                ScriptedCaster plain{&tree, script, {}};
                tree.RayCast(&walked, input);
                PlainRayWalk(tree, &plain, input);
                // Compares ids, order and fractions exactly; the first mismatch ends the test.
                ASSERT_EQ(walked.calls, plain.calls)
                    << boxes << " boxes, ray " << ray << ", script " << script;
            }
        }
    }
}

namespace
{
void ExpectRayCastsAsThePlainWalk(const b2DynamicTree& tree, int32 touched)
{
    const b2AABB box = tree.GetFatAABB(touched);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        b2Vec2 p1, p2;
        // False means just that a visit is not demanded, as where rounding in the axis test may
        // settle a tie; the comparison with the plain walk applies to these rays too.
        bool touchesBox;
    };
    // The literals 4.5 and 0.5 run through the middle of the touched box, whose fat box spans 3.9
    // to 5.1 and -0.1 to 1.1. Going up 1.5 from its top ends at 2.6, short of the upper row's 2.9.
    // The x extent of the ray across the float range overflows to infinity, and the two tiny cases
    // have components below 2^-60, which RayCast's doubled tests do not accept.
    const Case cases[] = {
        {"leaving the left edge", b2Vec2(box.lowerBound.x, 0.5f), b2Vec2(box.lowerBound.x - 5.0f, 0.5f),
         true},
        {"leaving the right edge", b2Vec2(box.upperBound.x, 0.5f), b2Vec2(box.upperBound.x + 5.0f, 0.5f),
         true},
        {"leaving the bottom edge", b2Vec2(4.5f, box.lowerBound.y), b2Vec2(4.5f, box.lowerBound.y - 5.0f),
         true},
        {"leaving the top edge", b2Vec2(4.5f, box.upperBound.y), b2Vec2(4.5f, box.upperBound.y + 1.5f), true},
        {"along the top edge", b2Vec2(-3.0f, box.upperBound.y), b2Vec2(13.0f, box.upperBound.y), false},
        {"along the left edge", b2Vec2(box.lowerBound.x, -2.0f), b2Vec2(box.lowerBound.x, 6.0f), false},
        {"zero length on a corner", box.upperBound, box.upperBound, true},
        {"through two corners", b2Vec2(box.lowerBound.x - 2.0f, box.lowerBound.y - 2.0f), box.lowerBound,
         false},
        {"to infinity", b2Vec2(-1.0f, 0.5f), b2Vec2(inf, 0.5f), false},
        {"from infinity", b2Vec2(-inf, 3.5f), b2Vec2(20.0f, 3.5f), false},
        {"across the float range", b2Vec2(-3e38f, 0.5f), b2Vec2(3e38f, 3.5f), false},
        {"NaN start", b2Vec2(nan, 0.5f), b2Vec2(5.0f, 0.5f), false},
        {"NaN end", b2Vec2(-1.0f, 0.5f), b2Vec2(5.0f, nan), false},
        {"from a tiny start", b2Vec2(1e-30f, 0.5f), b2Vec2(9.0f, 0.5f), false},
        {"a hair off the axis", b2Vec2(-3.0f, 1e-25f), b2Vec2(13.0f, 2e-25f), false},
    };
    for (const Case& c : cases)
    {
        b2RayCastInput input;
        input.p1 = c.p1;
        input.p2 = c.p2;
        input.maxFraction = 1.0f;
        for (int script = 0; script < 5; ++script)
        {
            ScriptedCaster walked{&tree, script, {}};
            ScriptedCaster plain{&tree, script, {}};
            tree.RayCast(&walked, input);
            PlainRayWalk(tree, &plain, input);
            ASSERT_EQ(walked.calls, plain.calls) << c.name << ", script " << script;
        }
        if (c.touchesBox)
        {
            // Script 4 stops at its fifth call, but the rays marked as touching meet at most four
            // leaves, so the stop cannot hide the touched box.
            ScriptedCaster every{&tree, 4, {}};
            tree.RayCast(&every, input);
            EXPECT_TRUE(std::any_of(every.calls.begin(), every.calls.end(),
                                    [&](const std::pair<int32, float>& call)
                                    { return call.first == touched; }))
                << c.name;
        }
    }
}
} // namespace

TEST(b2DynamicTree, RayCastTiesAndExtremeRaysAsThePlainWalk)
{
    // Rays that touch a fat box exactly (the segment's box sharing an edge, a ray along an edge, a
    // zero-length ray on a corner), rays with infinite, NaN, huge or tiny coordinates and a
    // direction a hair off an axis, in a tree of boxes near the origin and in the same tree with a
    // box far out: the same calls as the plain walk under every callback answer, and a touched box
    // is visited.
    for (const bool farBox : {false, true})
    {
        b2DynamicTree tree;
        std::vector<int32> ids;
        for (int32 i = 0; i < 6; ++i)
        {
            ids.push_back(tree.CreateProxy(MakeAABB(2.0f * i, 0, 2.0f * i + 1, 1), nullptr));
            ids.push_back(tree.CreateProxy(MakeAABB(2.0f * i, 3, 2.0f * i + 1, 4), nullptr));
        }
        // This box pushes the root's bounds past 2^124, so rays that get beyond the root tests are
        // handed to PlainRayCast; without it, ordinary rays take the paired tests.
        if (farBox)
            tree.CreateProxy(MakeAABB(1e38f, 1e38f, 1.1e38f, 1.1e38f), nullptr);
        // Adds the tree's kind to failures reported inside the helper, whose own messages name
        // just the ray and the script.
        SCOPED_TRACE(farBox ? "with a far box" : "near the origin");
        // Two boxes are added per step, so ids[4] is the lower-row box from (4, 0) to (5, 1), the
        // one the helper's fixed coordinates are written for.
        ExpectRayCastsAsThePlainWalk(tree, ids[4]);
    }
}
