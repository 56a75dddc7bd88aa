/*
 * Keeps proxies in a binary tree of bounding boxes, with leaves for the proxies and inner nodes
 * that enclose their two children. Nodes live in one pool that grows by doubling and is addressed
 * by index; a parallel array holds the user data, and unused nodes form a free list. Creating or
 * moving a proxy inserts its leaf beside the cheapest sibling, and removing a leaf also removes
 * its parent. Both then walk up through Refit, which balances and recomputes the ancestors. Growth
 * moves the pool, so indices survive an allocation but node pointers do not.
 */
#include "Runtime/Physics2D/Engine/Collision/b2DynamicTree.h"

#include <cstring>

namespace
{
// A cache line: with 32-byte nodes, none straddles two.
constexpr int32 kPoolAlignment = 64;

// Links the nodes from first to capacity - 1 into a list ending in b2_nullNode, and marks them
// free with height -1. With first 16 and capacity 32 the list runs 16, 17, up to 31. Needs first <
// capacity, since the last node is written unconditionally.
void ChainFreeNodes(b2TreeNode* nodes, int32 first, int32 capacity)
{
    for (int32 i = first; i < capacity - 1; ++i)
    {
        nodes[i].next = i + 1;
        nodes[i].height = -1;
    }
    nodes[capacity - 1].next = b2_nullNode;
    nodes[capacity - 1].height = -1;
}

// The margin lets a proxy move a little without leaving its stored box, which is what allows
// MoveProxy to return early.
b2AABB Fatten(const b2AABB& aabb)
{
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    b2AABB fat;
    fat.lowerBound = aabb.lowerBound - r;
    fat.upperBound = aabb.upperBound + r;
    return fat;
}
} // namespace

b2DynamicTree::b2DynamicTree()
{
    m_root = b2_nullNode;
    m_nodeCapacity = kInitialCapacity;
    m_nodeCount = 0;
    m_nodes = static_cast<b2TreeNode*>(
        b2Alloc(m_nodeCapacity * static_cast<int32>(sizeof(b2TreeNode)), kPoolAlignment));
    memset(static_cast<void*>(m_nodes), 0, m_nodeCapacity * sizeof(b2TreeNode));
    m_userData = static_cast<void**>(b2Alloc(m_nodeCapacity * static_cast<int32>(sizeof(void*))));
    memset(static_cast<void*>(m_userData), 0, m_nodeCapacity * sizeof(void*));
    ChainFreeNodes(m_nodes, 0, m_nodeCapacity);
    m_freeList = 0;
}

b2DynamicTree::~b2DynamicTree()
{
    b2Free(m_nodes);
    b2Free(m_userData);
}

// Takes the head of the free list, doubling the pool first if the list is empty. Callers must not
// hold a node pointer or reference across this call.
int32 b2DynamicTree::AllocateNode()
{
    if (m_freeList == b2_nullNode)
    {
        b2TreeNode* oldNodes = m_nodes;
        void** oldUserData = m_userData;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<b2TreeNode*>(
            b2Alloc(m_nodeCapacity * static_cast<int32>(sizeof(b2TreeNode)), kPoolAlignment));
        // An empty free list means every node is in use, so m_nodeCount equals the old capacity:
        // this copies the whole old pool, and the new free nodes start at index m_nodeCount.
        memcpy(static_cast<void*>(m_nodes), oldNodes, m_nodeCount * sizeof(b2TreeNode));
        memset(static_cast<void*>(m_nodes + m_nodeCount), 0,
               (m_nodeCapacity - m_nodeCount) * sizeof(b2TreeNode));
        b2Free(oldNodes);
        m_userData = static_cast<void**>(b2Alloc(m_nodeCapacity * static_cast<int32>(sizeof(void*))));
        memcpy(static_cast<void*>(m_userData), oldUserData, m_nodeCount * sizeof(void*));
        memset(static_cast<void*>(m_userData + m_nodeCount), 0,
               (m_nodeCapacity - m_nodeCount) * sizeof(void*));
        b2Free(oldUserData);
        ChainFreeNodes(m_nodes, m_nodeCount, m_nodeCapacity);
        m_freeList = m_nodeCount;
    }

    const int32 nodeId = m_freeList;
    b2TreeNode& node = m_nodes[nodeId];
    m_freeList = node.next;
    node.parent = b2_nullNode;
    node.child1 = b2_nullNode;
    node.child2 = b2_nullNode;
    node.height = 0;
    m_userData[nodeId] = nullptr;
    ++m_nodeCount;
    return nodeId;
}

// Pushes the node on the front of the list, so the next AllocateNode returns it again. The user
// data slot keeps its value until then.
void b2DynamicTree::FreeNode(int32 nodeId)
{
    m_nodes[nodeId].next = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

// The returned id is the leaf's pool index. It stays valid through growth, rotations and moves
// until DestroyProxy.
int32 b2DynamicTree::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32 proxyId = AllocateNode();
    m_nodes[proxyId].aabb = Fatten(aabb);
    m_userData[proxyId] = userData;
    m_nodes[proxyId].height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

void b2DynamicTree::DestroyProxy(int32 proxyId)
{
    // Unlinking comes first because it needs the leaf's parent link. It frees the inner parent
    // node, but not the leaf.
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

bool b2DynamicTree::MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;

    // The leaf keeps its index and is only unlinked. If it had a parent, that node is now at the
    // head of the free list, so the insertion below reuses it and the pool does not grow.
    RemoveLeaf(proxyId);

    b2AABB fat = Fatten(aabb);
    const b2Vec2 d = b2_aabbMultiplier * displacement;
    // The box is stretched just on the side the proxy is heading to: d = (-3, 2) lowers
    // lowerBound.x by 3 and raises upperBound.y by 2.
    if (d.x < 0.0f)
        fat.lowerBound.x += d.x;
    else
        fat.upperBound.x += d.x;
    if (d.y < 0.0f)
        fat.lowerBound.y += d.y;
    else
        fat.upperBound.y += d.y;
    m_nodes[proxyId].aabb = fat;

    InsertLeaf(proxyId);
    return true;
}

void b2DynamicTree::InsertLeaf(int32 leaf)
{
    if (m_root == b2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = b2_nullNode;
        return;
    }

    // Descend to the sibling whose pairing with the leaf costs least.
    const b2AABB leafAABB = m_nodes[leaf].aabb;
    int32 index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        const int32 child1 = m_nodes[index].child1;
        const int32 child2 = m_nodes[index].child2;
        // The chosen child's children are read next: asked for now, they load while the costs are
        // worked out.
        b2PrefetchTreeNode(m_nodes, m_nodes[child1].child1);
        b2PrefetchTreeNode(m_nodes, m_nodes[child1].child2);
        b2PrefetchTreeNode(m_nodes, m_nodes[child2].child1);
        b2PrefetchTreeNode(m_nodes, m_nodes[child2].child2);

        const float area = m_nodes[index].aabb.GetPerimeter();
        b2AABB combined;
        combined.Combine(m_nodes[index].aabb, leafAABB);
        const float combinedArea = combined.GetPerimeter();

        // Cost of stopping here, and the growth that going deeper would still cause in this node.
        // With a perimeter of 20 growing to 24, stopping costs 48 and descending inherits 8.
        const float cost = 2.0f * combinedArea;
        const float inheritance = 2.0f * (combinedArea - area);

        auto descendCost = [&](int32 child)
        {
            b2AABB aabb;
            aabb.Combine(leafAABB, m_nodes[child].aabb);
            // A leaf child would need a new parent around the pair, so the whole combined
            // perimeter counts; an inner child already exists, so only its growth does. With 8
            // inherited, a leaf pair of perimeter 14 costs 22, and an inner child growing from 12
            // to 15 costs 11, so the descent takes the inner child.
            if (m_nodes[child].IsLeaf())
                return aabb.GetPerimeter() + inheritance;
            return aabb.GetPerimeter() - m_nodes[child].aabb.GetPerimeter() + inheritance;
        };
        const float cost1 = descendCost(child1);
        const float cost2 = descendCost(child2);

        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }

    const int32 sibling = index;
    const int32 oldParent = m_nodes[sibling].parent;
    // This may move the pool, which is why just indices and the copied leafAABB are held across
    // it.
    const int32 newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_userData[newParent] = nullptr;
    m_nodes[newParent].aabb.Combine(leafAABB, m_nodes[sibling].aabb);
    m_nodes[newParent].height = m_nodes[sibling].height + 1;
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;

    if (oldParent != b2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_root = newParent;
    }

    // Starts at the new parent, since the ancestors' boxes and heights do not include the leaf
    // yet.
    Refit(m_nodes[leaf].parent);
}

// Puts the sibling in the parent's place, as an inner node must have two children. The leaf's own
// parent link is left stale; InsertLeaf overwrites it.
void b2DynamicTree::RemoveLeaf(int32 leaf)
{
    if (leaf == m_root)
    {
        m_root = b2_nullNode;
        return;
    }

    const int32 parent = m_nodes[leaf].parent;
    const int32 grandParent = m_nodes[parent].parent;
    const int32 sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;

    if (grandParent != b2_nullNode)
    {
        if (m_nodes[grandParent].child1 == parent)
            m_nodes[grandParent].child1 = sibling;
        else
            m_nodes[grandParent].child2 = sibling;
        m_nodes[sibling].parent = grandParent;
        FreeNode(parent);
        Refit(grandParent);
    }
    else
    {
        // The parent was the root, so no ancestor is left to refit.
        m_root = sibling;
        m_nodes[sibling].parent = b2_nullNode;
        FreeNode(parent);
    }
}

// Walks from an inner node to the root; index must not be a leaf, because both children are read.
// Balancing comes first at each step, as it can put another node in this place, and the box and
// height are then computed for that node.
void b2DynamicTree::Refit(int32 index)
{
    while (index != b2_nullNode)
    {
        // The parent is the same after a rotation here (the lifted child takes the node's place):
        // its load starts now rather than after the balance.
        b2PrefetchTreeNode(m_nodes, m_nodes[index].parent);
        index = Balance(index);
        b2TreeNode& node = m_nodes[index];
        const b2TreeNode& child1 = m_nodes[node.child1];
        const b2TreeNode& child2 = m_nodes[node.child2];
        node.height = 1 + b2Max(child1.height, child2.height);
        node.aabb.Combine(child1.aabb, child2.aabb);
        index = node.parent;
    }
}

// Rotates when the children's heights differ by more than 1 and returns the index of the node now
// in A's place. With B of height 0 and C of height 2, C is lifted. If C's children have heights 1
// and 0, the taller stays with C and the shorter goes to A, so the subtree's height drops from 3
// to 2.
int32 b2DynamicTree::Balance(int32 iA)
{
    b2TreeNode* A = m_nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;

    const int32 iB = A->child1;
    const int32 iC = A->child2;
    b2TreeNode* B = m_nodes + iB;
    b2TreeNode* C = m_nodes + iC;
    const int32 balance = C->height - B->height;

    // Lifts the taller child `up` (at A's `upSlot`) into A's place; `stay` is A's other child.
    auto rotate = [&](int32 iUp, b2TreeNode* up, b2TreeNode* stay, bool upWasChild2)
    {
        // The lifted node is at least 2 higher than its sibling, so it is no leaf and both
        // grandchildren exist.
        const int32 iF = up->child1;
        const int32 iG = up->child2;
        b2TreeNode* F = m_nodes + iF;
        b2TreeNode* G = m_nodes + iG;

        up->child1 = iA;
        // A's parent must be read before the next line replaces it.
        up->parent = A->parent;
        A->parent = iUp;

        if (up->parent != b2_nullNode)
        {
            if (m_nodes[up->parent].child1 == iA)
                m_nodes[up->parent].child1 = iUp;
            else
                m_nodes[up->parent].child2 = iUp;
        }
        else
        {
            m_root = iUp;
        }

        // The taller grandchild stays with `up`; the shorter one goes to A in up's old slot.
        int32 iKeep = iF, iGive = iG;
        b2TreeNode* keep = F;
        b2TreeNode* give = G;
        if (F->height <= G->height)
        {
            iKeep = iG;
            iGive = iF;
            keep = G;
            give = F;
        }
        up->child2 = iKeep;
        if (upWasChild2)
            A->child2 = iGive;
        else
            A->child1 = iGive;
        give->parent = iA;

        // A is now below the lifted node, so its box and height must be ready before the lifted
        // node's are derived from them.
        A->aabb.Combine(stay->aabb, give->aabb);
        A->height = 1 + b2Max(stay->height, give->height);
        up->aabb.Combine(A->aabb, keep->aabb);
        up->height = 1 + b2Max(A->height, keep->height);
        (void)iGive;
    };

    if (balance > 1)
    {
        rotate(iC, C, B, true);
        return iC;
    }
    if (balance < -1)
    {
        rotate(iB, B, C, false);
        return iB;
    }
    return iA;
}
