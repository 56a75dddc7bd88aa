#pragma once
// The broad phase: one tree proxy per fixture child, a buffer of the proxies that moved since the
// last update, and the pair search that offers each newly overlapping pair to the contact
// manager once, in ascending (proxyIdA, proxyIdB) order. Both buffers only grow.
#include "Runtime/Physics2D/Engine/Collision/b2DynamicTree.h"

struct b2Pair
{
    int32 proxyIdA;
    int32 proxyIdB;
};

// The order pairs are offered in: by proxyIdA, then proxyIdB.
inline bool b2PairLessThan(const b2Pair& a, const b2Pair& b)
{
    return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
}

class b2BroadPhase
{
public:
    static constexpr int32 kInitialBufferCapacity = 16;
    // Pair counts sorted by bytes rather than by comparisons: below the range a comparison sort is
    // as quick; above it the byte sort's second buffer (as large as the pairs) is not worth its memory.
    static constexpr int32 kRadixSortMinPairs = 256;
    static constexpr int32 kRadixSortMaxPairs = 1 << 22;

    b2BroadPhase();
    ~b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    int32 CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32 proxyId);
    void MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    // Looks for the proxy's pairs again at the next update without touching the tree.
    void TouchProxy(int32 proxyId);

    void* GetUserData(int32 proxyId) const { return m_tree.GetUserData(proxyId); }
    const b2AABB& GetFatAABB(int32 proxyId) const { return m_tree.GetFatAABB(proxyId); }
    bool TestOverlap(int32 proxyIdA, int32 proxyIdB) const
    {
        return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
    }
    int32 GetProxyCount() const { return m_proxyCount; }
    int32 GetMoveCount() const { return m_moveCount; }
    int32 GetMoveCapacity() const { return m_moveCapacity; }
    int32 GetPairCapacity() const { return m_pairCapacity; }
    const b2DynamicTree& GetTree() const { return m_tree; }

    // callback->AddPair(userDataA, userDataB) once per new pair. A callback that also has
    // ShouldPair(userDataA, userDataB) refuses pairs before they are buffered: the pieces of one
    // body can overlap each other by the hundred million, and none of them would ever collide.
    template <typename T>
    void UpdatePairs(T* callback);

    template <typename T>
    void Query(T* callback, const b2AABB& aabb) const
    {
        m_tree.Query(callback, aabb);
    }
    template <typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const
    {
        m_tree.RayCast(callback, input);
    }

    // The tree query's callback while pairs are gathered.
    bool QueryCallback(int32 proxyId);

private:
    template <typename T>
    struct FilteredQuery
    {
        b2BroadPhase* owner;
        T* callback;
        // The moved proxy's id and user data, held here: the pair buffer's stores might alias them.
        int32 queryProxyId;
        void* queryUserData;
        bool QueryCallback(int32 proxyId)
        {
            if (proxyId == queryProxyId)
                return true;
            if (!callback->ShouldPair(owner->m_tree.GetUserData(proxyId), queryUserData))
                return true;
            owner->BufferPair(proxyId);
            return true;
        }
    };

    void BufferMove(int32 proxyId);
    void BufferPair(int32 proxyId);
    template <typename T>
    void FindPairs(T* callback);
    void SortPairs();

    b2DynamicTree m_tree;
    int32 m_proxyCount;

    int32* m_moveBuffer;
    int32 m_moveCapacity;
    int32 m_moveCount;

    b2Pair* m_pairBuffer;
    int32 m_pairCapacity;
    int32 m_pairCount;

    // The byte sort's second buffer, made when first needed as large as the pair buffer.
    b2Pair* m_sortBuffer;
    int32 m_sortCapacity;

    int32 m_queryProxyId;
};

template <typename T>
void b2BroadPhase::FindPairs(T* callback)
{
    m_pairCount = 0;
    for (int32 i = 0; i < m_moveCount; ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == b2_nullNode)
            continue;
        if constexpr (requires(void* a) { callback->ShouldPair(a, a); })
        {
            FilteredQuery<T> query{this, callback, m_queryProxyId, m_tree.GetUserData(m_queryProxyId)};
            m_tree.Query(&query, m_tree.GetFatAABB(m_queryProxyId));
        }
        else
        {
            m_tree.Query(this, m_tree.GetFatAABB(m_queryProxyId));
        }
    }
    m_moveCount = 0;
    SortPairs();
}

template <typename T>
void b2BroadPhase::UpdatePairs(T* callback)
{
    FindPairs(callback);
    for (int32 i = 0; i < m_pairCount;)
    {
        const b2Pair& primary = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(primary.proxyIdA), m_tree.GetUserData(primary.proxyIdB));
        ++i;
        while (i < m_pairCount && m_pairBuffer[i].proxyIdA == primary.proxyIdA &&
               m_pairBuffer[i].proxyIdB == primary.proxyIdB)
            ++i;
    }
}
