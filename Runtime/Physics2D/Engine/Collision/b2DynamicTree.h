#pragma once
// A bounding-volume hierarchy of fat boxes. Leaves are proxies; a proxy's box is its owner's box
// widened by b2_aabbExtension and stretched along its last motion, so a proxy that moves a little
// stays inside its box and costs no tree update. Insertion picks the sibling by the perimeter
// cost of the new parent plus the growth of its ancestors; every change rebalances by rotations
// on the way up. Nodes live in one pool that only grows, and the walks keep their pending nodes
// on a stack of 256 inline entries, so steady use allocates nothing.
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Engine/Common/b2GrowableStack.h"

constexpr int32 b2_nullNode = -1;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    b2AABB aabb;
    void* userData;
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

    void* GetUserData(int32 proxyId) const { return m_nodes[proxyId].userData; }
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
    int32 AllocateNode();
    void FreeNode(int32 node);
    void InsertLeaf(int32 leaf);
    void RemoveLeaf(int32 leaf);
    // Refits and rebalances every node from index up to the root.
    void Refit(int32 index);
    int32 Balance(int32 index);

    int32 m_root;
    b2TreeNode* m_nodes;
    int32 m_nodeCount;
    int32 m_nodeCapacity;
    int32 m_freeList;
};

template <typename T>
void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    b2GrowableStack stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32 nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode& node = m_nodes[nodeId];
        if (!b2TestOverlap(node.aabb, aabb))
            continue;
        if (node.IsLeaf())
        {
            if (!callback->QueryCallback(nodeId))
                return;
        }
        else
        {
            stack.Push(node.child1);
            stack.Push(node.child2);
        }
    }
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
    b2AABB segmentAABB;
    {
        const b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }

    b2GrowableStack stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32 nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode& node = m_nodes[nodeId];
        if (!b2TestOverlap(node.aabb, segmentAABB))
            continue;

        const b2Vec2 c = node.aabb.GetCenter();
        const b2Vec2 h = node.aabb.GetExtents();
        const float separation = b2Abs(b2Dot(v, p1 - c)) - b2Dot(absV, h);
        if (separation > 0.0f)
            continue;

        if (node.IsLeaf())
        {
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
                const b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentAABB.lowerBound = b2Min(p1, t);
                segmentAABB.upperBound = b2Max(p1, t);
            }
        }
        else
        {
            stack.Push(node.child1);
            stack.Push(node.child2);
        }
    }
}
