#include "Runtime/Physics2D/Engine/Collision/b2BroadPhase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

b2BroadPhase::b2BroadPhase()
{
    m_proxyCount = 0;

    m_moveCapacity = kInitialBufferCapacity;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32*>(b2Alloc(m_moveCapacity * static_cast<int32>(sizeof(int32))));

    m_pairCapacity = kInitialBufferCapacity;
    m_pairCount = 0;
    m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * static_cast<int32>(sizeof(b2Pair))));

    m_queryProxyId = b2_nullNode;
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
}

int32 b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32 proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32 proxyId)
{
    for (int32 i = 0; i < m_moveCount; ++i)
    {
        if (m_moveBuffer[i] == proxyId)
            m_moveBuffer[i] = b2_nullNode;
    }
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::TouchProxy(int32 proxyId)
{
    BufferMove(proxyId);
}

void b2BroadPhase::BufferMove(int32 proxyId)
{
    if (m_moveCount == m_moveCapacity)
    {
        int32* oldBuffer = m_moveBuffer;
        m_moveCapacity *= 2;
        m_moveBuffer = static_cast<int32*>(b2Alloc(m_moveCapacity * static_cast<int32>(sizeof(int32))));
        memcpy(m_moveBuffer, oldBuffer, m_moveCount * sizeof(int32));
        b2Free(oldBuffer);
    }
    m_moveBuffer[m_moveCount] = proxyId;
    ++m_moveCount;
}

bool b2BroadPhase::QueryCallback(int32 proxyId)
{
    if (proxyId != m_queryProxyId)
        BufferPair(proxyId);
    return true;
}

void b2BroadPhase::BufferPair(int32 proxyId)
{
    if (m_pairCount == m_pairCapacity)
    {
        // The byte count is formed in 64 bits: doubling past 2^28 pairs overflowed the 32-bit
        // product and handed back a buffer smaller than the pairs already in it.
        constexpr int64_t kMaxPairs = std::numeric_limits<int32>::max() / static_cast<int32>(sizeof(b2Pair));
        if (m_pairCapacity >= kMaxPairs)
            return; // beyond this the pair buffer cannot be addressed; further pairs wait for the next step
        const int32 newCapacity = static_cast<int32>(std::min<int64_t>(int64_t(m_pairCapacity) * 2, kMaxPairs));
        b2Pair* oldBuffer = m_pairBuffer;
        m_pairBuffer = static_cast<b2Pair*>(b2Alloc(static_cast<int32>(int64_t(newCapacity) * int64_t(sizeof(b2Pair)))));
        memcpy(m_pairBuffer, oldBuffer, size_t(m_pairCount) * sizeof(b2Pair));
        b2Free(oldBuffer);
        m_pairCapacity = newCapacity;
    }
    m_pairBuffer[m_pairCount].proxyIdA = b2Min(proxyId, m_queryProxyId);
    m_pairBuffer[m_pairCount].proxyIdB = b2Max(proxyId, m_queryProxyId);
    ++m_pairCount;
}

void b2BroadPhase::SortPairs()
{
    // A lambda, not the function itself: the sort then compares inline rather than through a pointer.
    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount,
              [](const b2Pair& a, const b2Pair& b) { return b2PairLessThan(a, b); });
}
