#pragma once
// A bounding-volume hierarchy of fat boxes. Leaves are proxies; a proxy's box is its owner's box
// widened by b2_aabbExtension and stretched along its last motion, so a proxy that moves a little
// stays inside its box and costs no tree update. Insertion picks the sibling by the perimeter
// cost of the new parent plus the growth of its ancestors; every change rebalances by rotations
// on the way up. Nodes live in one pool that only grows, and the walks keep their pending nodes
// on a stack of 256 inline entries, so steady use allocates nothing.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Engine/Common/b2GrowableStack.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <xmmintrin.h>

constexpr int32 b2_nullNode = -1;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    b2AABB aabb;
    // The parent while in the tree, the next free node while on the free list.
    union
    {
        int32 parent;
        int32 next;
    };
    int32 child1;
    int32 child2;
    // 0 for a leaf, -1 for a free node.
    int32 height;
};
// The ray walk loads a node's box as four floats. Two nodes fill a cache line of the pool (aligned
// to one), so a walk's every node read touches one line; the leaves' user data lies apart.
static_assert(offsetof(b2TreeNode, aabb) == 0 && sizeof(b2AABB) == 4 * sizeof(float));
static_assert(sizeof(b2TreeNode) == 32);

// Asks for a node the walk reads soon. A leaf's child index (-1) asks for the bytes before the
// pool, harmlessly: a prefetch never faults, and the address is made as an integer.
inline void b2PrefetchTreeNode(const b2TreeNode* nodes, int32 index)
{
    const intptr_t offset = static_cast<intptr_t>(index) * static_cast<intptr_t>(sizeof(b2TreeNode));
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(nodes) + static_cast<uintptr_t>(offset)));
}

// A visited node's two children for the walks: their boxes with lanes 0-1 the first child's x
// and y and lanes 2-3 the second's, and their own children, whose boxes are the next a kept
// child needs: asked for now, they are on their way while the step finishes.
struct b2ChildPair
{
    __m128 lower;
    __m128 upper;
    int32 grand11, grand12, grand21, grand22;
};

inline b2ChildPair b2LoadChildPair(const b2TreeNode* nodes, int32 first, int32 second)
{
    const b2TreeNode& node1 = nodes[first];
    const b2TreeNode& node2 = nodes[second];
    const __m128 box1 = _mm_loadu_ps(&node1.aabb.lowerBound.x);
    const __m128 box2 = _mm_loadu_ps(&node2.aabb.lowerBound.x);
    b2ChildPair pair;
    pair.grand11 = node1.child1, pair.grand12 = node1.child2;
    pair.grand21 = node2.child1, pair.grand22 = node2.child2;
    b2PrefetchTreeNode(nodes, pair.grand21);
    b2PrefetchTreeNode(nodes, pair.grand22);
    b2PrefetchTreeNode(nodes, pair.grand11);
    b2PrefetchTreeNode(nodes, pair.grand12);
    pair.lower = _mm_shuffle_ps(box1, box2, _MM_SHUFFLE(1, 0, 1, 0));
    pair.upper = _mm_shuffle_ps(box1, box2, _MM_SHUFFLE(3, 2, 3, 2));
    return pair;
}

// The box of a ray's segment from p1 to its point at maxFraction, which the ray casts test boxes
// against (and shorten as their callbacks clip the ray).
inline b2AABB b2RaySegmentBox(const b2Vec2& p1, const b2Vec2& p2, float maxFraction)
{
    const b2Vec2 t = p1 + maxFraction * (p2 - p1);
    b2AABB box;
    box.lowerBound = b2Min(p1, t);
    box.upperBound = b2Max(p1, t);
    return box;
}

class b2DynamicTree
{
public:
    static constexpr int32 kInitialCapacity = 16;

    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    // Stores aabb widened by b2_aabbExtension; the id stays valid until DestroyProxy.
    int32 CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32 proxyId);
    // False, changing nothing, while the fat box still contains aabb; otherwise re-inserts the
    // proxy with a new fat box stretched by b2_aabbMultiplier x displacement and answers true.
    bool MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement);

    // Null for an inner node.
    void* GetUserData(int32 proxyId) const { return m_userData[proxyId]; }
    const b2AABB& GetFatAABB(int32 proxyId) const { return m_nodes[proxyId].aabb; }

    // callback->QueryCallback(proxyId) -> bool for every leaf whose fat box overlaps aabb
    // (touching counts); false ends the walk.
    template <typename T>
    void Query(T* callback, const b2AABB& aabb) const;

    // callback->RayCastCallback(input, proxyId) -> float for every leaf the segment may cross:
    // 0 ends the walk, a negative value skips the leaf, a positive one clips the segment to it.
    template <typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

    int32 GetRoot() const { return m_root; }
    int32 GetNodeCount() const { return m_nodeCount; }
    int32 GetNodeCapacity() const { return m_nodeCapacity; }
    // Height of the whole tree; 0 when empty.
    int32 GetHeight() const { return m_root == b2_nullNode ? 0 : m_nodes[m_root].height; }
    const b2TreeNode& GetNode(int32 index) const { return m_nodes[index]; }

private:
    // The ray cast as written: push both children, pop, test, one node at a time. RayCast gives
    // it the rays whose child tests it cannot make in its doubled form with the same answers.
    template <typename T>
    [[gnu::noinline]] void PlainRayCast(T* callback, const b2RayCastInput& input) const;

    int32 AllocateNode();
    void FreeNode(int32 node);
    void InsertLeaf(int32 leaf);
    void RemoveLeaf(int32 leaf);
    // Refits and rebalances every node from index up to the root.
    void Refit(int32 index);
    int32 Balance(int32 index);

    int32 m_root;
    b2TreeNode* m_nodes;
    // Beside the pool, index for index.
    void** m_userData;
    int32 m_nodeCount;
    int32 m_nodeCapacity;
    int32 m_freeList;
};

template <typename T>
void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    if (m_root == b2_nullNode || !b2TestOverlap(m_nodes[m_root].aabb, aabb))
        return;

    // The leaves are reported in the order of the plain depth-first walk (push both children of
    // an overlapping node, pop, test). Here both children are tested as their parent is visited
    // and only those that overlap are kept: the second is visited at once, as the plain walk pops
    // it next, and a first one that overlaps waits on the stack. The query box never changes, so
    // a test made early answers as it would at the pop. The pushes are branch-free; the next node
    // is chosen by a branch, which lets its loads start before the tests finish.
    const __m128 zero = _mm_setzero_ps();
    // Lanes 0-1 the query's x and y, lanes 2-3 again, as each child pair is laid out below.
    const __m128 queryLower =
        _mm_setr_ps(aabb.lowerBound.x, aabb.lowerBound.y, aabb.lowerBound.x, aabb.lowerBound.y);
    const __m128 queryUpper =
        _mm_setr_ps(aabb.upperBound.x, aabb.upperBound.y, aabb.upperBound.x, aabb.upperBound.y);

    // The pending nodes in locals (a b2GrowableStack keeps its count in memory that each pushed
    // entry might alias), above a null entry that ends the walk.
    int32 inlineStack[b2GrowableStack::kInlineCapacity];
    int32* stack = inlineStack;
    int32 capacity = b2GrowableStack::kInlineCapacity;
    int32 count = 0;
    stack[count++] = b2_nullNode;
    // The node being visited and its children (b2_nullNode for a leaf's), read where it was chosen.
    int32 current = m_root;
    int32 first = m_nodes[m_root].child1;
    int32 second = m_nodes[m_root].child2;
    while (current != b2_nullNode)
    {
        if (first == b2_nullNode)
        {
            if (!callback->QueryCallback(current))
                break;
            current = stack[--count];
            if (current != b2_nullNode)
            {
                // m_nodes read again after the callback.
                first = m_nodes[current].child1;
                second = m_nodes[current].child2;
            }
            continue;
        }
        const b2ChildPair pair = b2LoadChildPair(m_nodes, first, second);
        const __m128 lower = pair.lower, upper = pair.upper;
        // b2TestOverlap's differences, none above zero.
        const __m128 apart = _mm_or_ps(_mm_cmpgt_ps(_mm_sub_ps(queryLower, upper), zero),
                                       _mm_cmpgt_ps(_mm_sub_ps(lower, queryUpper), zero));
        const int fails = _mm_movemask_ps(apart);
        const int32 keep1 = (fails & 3) == 0 ? 1 : 0;
        const int32 keep2 = (fails & 12) == 0 ? 1 : 0;
        if (count == capacity)
        {
            stack = b2GrowableStack::Grow(stack, count, capacity, inlineStack);
            capacity *= 2;
        }
        // Both kept: the first waits. One kept: it is next. None: the top of the stack.
        stack[count] = first;
        count += keep1 & keep2;
        if (keep2 != 0)
        {
            current = second;
            first = pair.grand21;
            second = pair.grand22;
        }
        else if (keep1 != 0)
        {
            current = first;
            first = pair.grand11;
            second = pair.grand12;
        }
        else
        {
            current = stack[--count];
            if (current != b2_nullNode)
            {
                first = m_nodes[current].child1;
                second = m_nodes[current].child2;
            }
        }
    }
    if (stack != inlineStack)
        b2Free(stack);
}

template <typename T>
void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    const b2Vec2 p1 = input.p1;
    const b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();

    // A separating axis perpendicular to the segment.
    const b2Vec2 v = b2Cross(1.0f, r);
    const b2Vec2 absV = b2Abs(v);

    float maxFraction = input.maxFraction;
    b2AABB segmentAABB = b2RaySegmentBox(p1, p2, maxFraction);
    if (m_root == b2_nullNode)
        return;

    // The nodes visited and the calls back are those of the plain depth-first walk: push both
    // children of each visited node, pop, and visit a popped node when its box overlaps the
    // segment's box and the axis does not separate it from the line. Here both tests of the
    // children are made as their parent is visited and only the children that pass are kept: the
    // second one (or the first, alone) is visited at once, as the plain walk would pop it next
    // with nothing between, and a first one that waits is pushed and takes the box test again
    // when popped. A child that failed its box test at its push would fail at its pop, since the
    // segment's box only shrinks while the callbacks clip it (a smaller fraction gives a box
    // inside the old one, even rounded), and the axis test never changes. A callback that
    // lengthens the segment breaks that, so the pending nodes are then rebuilt as the plain walk
    // holds them: the first child of each ancestor whose second child leads to the node just
    // reported. The pushes are branch-free (each test is a coin toss); the next node is chosen by
    // a branch, which lets its loads start before the tests finish.
    const auto separated = [&](const b2AABB& box)
    {
        const b2Vec2 c = box.GetCenter();
        const b2Vec2 h = box.GetExtents();
        return b2Abs(b2Dot(v, p1 - c)) - b2Dot(absV, h) > 0.0f;
    };
    const auto outsideSegmentBox = [&](const b2AABB& box)
    {
        const b2Vec2 d1 = segmentAABB.lowerBound - box.upperBound;
        const b2Vec2 d2 = box.lowerBound - segmentAABB.upperBound;
        return (d1.x > 0.0f) | (d1.y > 0.0f) | (d2.x > 0.0f) | (d2.y > 0.0f);
    };
    const b2AABB& rootBox = m_nodes[m_root].aabb;
    if (outsideSegmentBox(rootBox) || separated(rootBox))
        return;

    // The child tests run the scalar operations of the two tests in their order, but for two
    // changes that shorten each step's dependent chain. a - b > 0 is tested as a > b, which
    // answers alike for every pair of floats (with gradual underflow a difference is zero only when
    // a equals b; infinities of one sign give NaN and false both ways). And the axis test works
    // with 2 p1, l + u and u - l, leaving out the halvings of the centre and the half-extents:
    // each of its terms is then exactly twice the scalar one as long as no product rounds below
    // the normal range and no sum overflows. That holds when the start's and the perpendicular's
    // components are 0 or within [2^-60, 2^60] and the root's box (so every box) lies within
    // +-2^124: a fat box is widened by 0.1 on each side, so its l + u is 0 or at least 2^-28 in
    // size, and every difference and product stays 0 or at least 2^-121 in size. Other rays take
    // the plain walk.
    // The absolute value differs from b2Abs only in the sign of a zero or a NaN, which the
    // comparison does not see.
    const auto doublesExactly = [](float x)
    {
        const float a = b2Abs(x);
        return a == 0.0f || (a >= 0x1p-60f && a <= 0x1p60f);
    };
    const auto withinBoxRange = [](float x) { return b2Abs(x) <= 0x1p124f; };
    if (!(doublesExactly(p1.x) && doublesExactly(p1.y) && doublesExactly(v.x) && doublesExactly(v.y) &&
          withinBoxRange(rootBox.lowerBound.x) && withinBoxRange(rootBox.lowerBound.y) &&
          withinBoxRange(rootBox.upperBound.x) && withinBoxRange(rootBox.upperBound.y)))
    {
        PlainRayCast(callback, input);
        return;
    }
    const __m128 twiceP1 = _mm_setr_ps(2.0f * p1.x, 2.0f * p1.y, 2.0f * p1.x, 2.0f * p1.y);
    const __m128 v4 = _mm_setr_ps(v.x, v.y, v.x, v.y);
    const __m128 absV4 = _mm_setr_ps(absV.x, absV.y, absV.x, absV.y);
    const __m128 signBits = _mm_set1_ps(-0.0f);
    __m128 segmentLower = _mm_setr_ps(segmentAABB.lowerBound.x, segmentAABB.lowerBound.y,
                                      segmentAABB.lowerBound.x, segmentAABB.lowerBound.y);
    __m128 segmentUpper = _mm_setr_ps(segmentAABB.upperBound.x, segmentAABB.upperBound.y,
                                      segmentAABB.upperBound.x, segmentAABB.upperBound.y);

    // The pending nodes in locals (a b2GrowableStack keeps its count in memory that each pushed
    // entry might alias), above a null entry, so that the top can always be read.
    int32 inlineStack[b2GrowableStack::kInlineCapacity];
    int32* stack = inlineStack;
    int32 capacity = b2GrowableStack::kInlineCapacity;
    int32 count = 0;
    stack[count++] = b2_nullNode;
    // The node being visited and its children (b2_nullNode for a leaf's), carried from the step
    // that chose it: the children's indices were read there already.
    int32 current = m_root;
    int32 first = m_nodes[m_root].child1;
    int32 second = m_nodes[m_root].child2;
    // The pending entries are first children of the visited node's ancestors, at most one a
    // level, so the end marker, a tree's height of them and a push fit in height + 2 entries. The
    // stack is sized for that here and again after each callback (which must not change the tree,
    // but might grow it), so the step through inner nodes has no check and no call.
    const auto reserve = [&](int32 needed)
    {
        while (capacity < needed)
        {
            stack = b2GrowableStack::Grow(stack, count, capacity, inlineStack);
            capacity *= 2;
        }
    };
    reserve(m_nodes[m_root].height + 2);
    while (current != b2_nullNode)
    {
        if (first == b2_nullNode)
        {
            b2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;

            const float value = callback->RayCastCallback(subInput, current);
            if (value == 0.0f)
                break;
            // A callback that emptied the tree leaves nothing to report.
            if (m_root == b2_nullNode)
                break;
            reserve(count + m_nodes[m_root].height + 2);
            if (value > 0.0f)
            {
                const bool lengthened = value > maxFraction;
                maxFraction = value;
                segmentAABB = b2RaySegmentBox(p1, p2, maxFraction);
                segmentLower = _mm_setr_ps(segmentAABB.lowerBound.x, segmentAABB.lowerBound.y,
                                           segmentAABB.lowerBound.x, segmentAABB.lowerBound.y);
                segmentUpper = _mm_setr_ps(segmentAABB.upperBound.x, segmentAABB.upperBound.y,
                                           segmentAABB.upperBound.x, segmentAABB.upperBound.y);
                if (lengthened)
                {
                    count = 1;
                    // m_nodes read again: the callback may have grown the pool.
                    for (int32 child = current, parent = m_nodes[current].parent; parent != b2_nullNode;
                         child = parent, parent = m_nodes[parent].parent)
                    {
                        const int32 waiting = m_nodes[parent].child1;
                        if (m_nodes[parent].child2 != child || separated(m_nodes[waiting].aabb))
                            continue;
                        if (count == capacity)
                        {
                            stack = b2GrowableStack::Grow(stack, count, capacity, inlineStack);
                            capacity *= 2;
                        }
                        stack[count++] = waiting;
                    }
                    std::reverse(stack + 1, stack + count);
                }
            }
            current = stack[--count];
        }
        else
        {
            const int32 child1 = first;
            const int32 child2 = second;
            const b2ChildPair pair = b2LoadChildPair(m_nodes, child1, child2);
            const __m128 lower = pair.lower, upper = pair.upper;
            // The box tests of b2TestOverlap: seg.lower - child.upper and child.lower - seg.upper,
            // none above zero.
            const __m128 boxOut =
                _mm_or_ps(_mm_cmpgt_ps(segmentLower, upper), _mm_cmpgt_ps(lower, segmentUpper));
            // The axis tests: the x product plus the y product (in that order in the even lanes;
            // the odd lanes add the same two the other way round, which gives the same sum).
            const __m128 twiceC = _mm_add_ps(lower, upper);
            const __m128 twiceH = _mm_sub_ps(upper, lower);
            const __m128 along = _mm_mul_ps(v4, _mm_sub_ps(twiceP1, twiceC));
            const __m128 reach = _mm_mul_ps(absV4, twiceH);
            const __m128 alongSum = _mm_add_ps(along, _mm_shuffle_ps(along, along, _MM_SHUFFLE(2, 3, 0, 1)));
            const __m128 reachSum = _mm_add_ps(reach, _mm_shuffle_ps(reach, reach, _MM_SHUFFLE(2, 3, 0, 1)));
            const __m128 axisOut = _mm_cmpgt_ps(_mm_andnot_ps(signBits, alongSum), reachSum);
            const int fails = _mm_movemask_ps(_mm_or_ps(boxOut, axisOut));
            const int32 keep1 = (fails & 3) == 0 ? 1 : 0;
            const int32 keep2 = (fails & 12) == 0 ? 1 : 0;
            // Both kept: the first waits. One kept: it is next. None: the top of the stack.
            stack[count] = child1;
            count += keep1 & keep2;
            if (keep2 != 0)
            {
                current = child2;
                first = pair.grand21;
                second = pair.grand22;
                continue;
            }
            if (keep1 != 0)
            {
                current = child1;
                first = pair.grand11;
                second = pair.grand12;
                continue;
            }
            current = stack[--count];
        }
        // A node from the stack takes the box test again, in one compare: seg.lower against its
        // upper bounds in lanes 0-1, its lower bounds against seg.upper in lanes 2-3.
        while (current != b2_nullNode)
        {
            const __m128 box = _mm_loadu_ps(&m_nodes[current].aabb.lowerBound.x);
            if (_mm_movemask_ps(
                    _mm_cmpgt_ps(_mm_movelh_ps(segmentLower, box), _mm_movehl_ps(segmentUpper, box))) == 0)
                break;
            current = stack[--count];
        }
        if (current != b2_nullNode)
        {
            first = m_nodes[current].child1;
            second = m_nodes[current].child2;
        }
    }
    if (stack != inlineStack)
        b2Free(stack);
}

template <typename T>
void b2DynamicTree::PlainRayCast(T* callback, const b2RayCastInput& input) const
{
    const b2Vec2 p1 = input.p1;
    const b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    const b2Vec2 v = b2Cross(1.0f, r);
    const b2Vec2 absV = b2Abs(v);
    float maxFraction = input.maxFraction;
    b2AABB segmentAABB = b2RaySegmentBox(p1, p2, maxFraction);
    b2GrowableStack stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32 nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        // m_nodes read again each time: a callback may have grown the pool.
        const b2TreeNode& node = m_nodes[nodeId];
        if (!b2TestOverlap(node.aabb, segmentAABB))
            continue;
        const b2Vec2 c = node.aabb.GetCenter();
        const b2Vec2 h = node.aabb.GetExtents();
        if (b2Abs(b2Dot(v, p1 - c)) - b2Dot(absV, h) > 0.0f)
            continue;
        if (!node.IsLeaf())
        {
            const int32 child1 = node.child1, child2 = node.child2;
            stack.Push(child1);
            stack.Push(child2);
            continue;
        }
        b2RayCastInput subInput;
        subInput.p1 = input.p1;
        subInput.p2 = input.p2;
        subInput.maxFraction = maxFraction;
        const float value = callback->RayCastCallback(subInput, nodeId);
        if (value == 0.0f)
            return;
        if (value > 0.0f)
        {
            maxFraction = value;
            segmentAABB = b2RaySegmentBox(p1, p2, maxFraction);
        }
    }
}
