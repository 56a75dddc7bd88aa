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

    m_sortBuffer = nullptr;
    m_sortCapacity = 0;

    m_queryProxyId = b2_nullNode;
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
    if (m_sortBuffer != nullptr)
        b2Free(m_sortBuffer);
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
    // A buffer of thousands of pairs is sorted by its ids' bytes (their order is b2PairLessThan's,
    // ids being never negative), a few passes without a data-dependent branch, where a comparison
    // sort mispredicts about one compare in two. Equal pairs are equal bit for bit, so either sort
    // leaves the same buffer.
    if (m_pairCount < kRadixSortMinPairs || m_pairCount > kRadixSortMaxPairs)
    {
        // A lambda, not the function itself: the sort compares inline rather than through a pointer.
        std::sort(m_pairBuffer, m_pairBuffer + m_pairCount,
                  [](const b2Pair& a, const b2Pair& b) { return b2PairLessThan(a, b); });
        return;
    }
    if (m_sortCapacity < m_pairCount)
    {
        if (m_sortBuffer != nullptr)
            b2Free(m_sortBuffer);
        m_sortCapacity = std::min(m_pairCapacity, kRadixSortMaxPairs);
        m_sortBuffer = static_cast<b2Pair*>(b2Alloc(m_sortCapacity * static_cast<int32>(sizeof(b2Pair))));
    }
    // Every id lies below the tree's capacity: that many low bits, a byte a pass.
    int32 idBits = 0;
    while (idBits < 31 && (int32(1) << idBits) < m_tree.GetNodeCapacity())
        ++idBits;
    b2Pair* from = m_pairBuffer;
    b2Pair* to = m_sortBuffer;
    // Least significant first: proxyIdB's bytes, then proxyIdA's; each pass keeps the order of the
    // last among equal bytes.
    for (int32 field = 0; field < 2; ++field)
    {
        for (int32 shift = 0; shift < idBits; shift += 8)
        {
            int32 offsets[256] = {};
            const auto digit = [field, shift](const b2Pair& p)
            { return (static_cast<uint32_t>(field == 0 ? p.proxyIdB : p.proxyIdA) >> shift) & 0xffu; };
            for (int32 i = 0; i < m_pairCount; ++i)
                ++offsets[digit(from[i])];
            int32 sum = 0;
            for (int32& offset : offsets)
            {
                const int32 n = offset;
                offset = sum;
                sum += n;
            }
            for (int32 i = 0; i < m_pairCount; ++i)
                to[offsets[digit(from[i])]++] = from[i];
            std::swap(from, to);
        }
    }
    if (from != m_pairBuffer)
        memcpy(m_pairBuffer, from, size_t(m_pairCount) * sizeof(b2Pair));
}
