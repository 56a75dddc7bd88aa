/*
 * Merges duplicate vertices through a chained hash table keyed on position. Both public functions
 * run the same pass, which moves the unique vertices to the front of the arrays, fills remap and
 * rewrites the indices; they then cut the arrays to the unique count. Positions must compare equal
 * exactly, while skin weights may differ by a small tolerance. The first vertex of a group is the
 * one kept, so the order of first appearance survives.
 */
#include "Runtime/Core/Math/VertexWelding.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kWeightTolerance = 0.000001f;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t HashPosition(const Vector3f& p, uint32_t bucketMask)
{
    uint32_t h = (FloatBits(p.y) * 11u - FloatBits(p.z) * 17u + FloatBits(p.x)) & 0x7fffffffu;
    h = ((((h >> 10) ^ h) >> 12) ^ h) & bucketMask;
    return h;
}

// Influences are compared slot by slot, so the same bones listed in another order do not match.
bool SkinMatches(const WeldSkinRecord& a, const WeldSkinRecord& b)
{
    for (int k = 0; k < 4; ++k)
        if (std::fabs(a.weight[k] - b.weight[k]) > kWeightTolerance || a.boneIndex[k] != b.boneIndex[k])
            return false;
    return true;
}

bool Weld(dynamic_array<Vector3f>& positions, WeldSkinRecord* skin, dynamic_array<uint16_t>& indices,
          dynamic_array<uint16_t>& remap, size_t& uniqueCount)
{
    const size_t n = positions.size();
    size_t buckets = 1;
    // A power of two lets mask pick the bucket: 5 positions get 8 buckets and mask 7, and none get
    // 1 bucket and mask 0.
    while (buckets < n)
        buckets <<= 1;
    const uint32_t mask = static_cast<uint32_t>(buckets - 1);
    // Bucket heads, then one chain link per unique vertex.
    dynamic_array<int32_t> table(kMemTempAlloc);
    table.resize_uninitialized(buckets + n);
    int32_t* heads = table.data();
    int32_t* next = table.data() + buckets;
    for (size_t b = 0; b < buckets; ++b)
        heads[b] = -1;
    remap.resize_uninitialized(n);

    // Unique vertex i is copied to slot i <= j in place: slot i was visited already, so nothing
    // unread is overwritten, and with nothing merged every copy is onto itself.
    size_t unique = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Vector3f p = positions[j];
        const WeldSkinRecord* s = skin != nullptr ? &skin[j] : nullptr;
        const uint32_t h = HashPosition(p, mask);
        int32_t found = -1;
        for (int32_t u = heads[h]; u != -1; u = next[u])
        {
            const Vector3f& q = positions[u];
            if (q.x == p.x && q.y == p.y && q.z == p.z && (s == nullptr || SkinMatches(skin[u], *s)))
            {
                found = u;
                break;
            }
        }
        if (found != -1)
        {
            remap[j] = static_cast<uint16_t>(found);
            continue;
        }
        // Positions A, B, A, C give remap 0, 1, 0, 2 and three unique vertices.
        remap[j] = static_cast<uint16_t>(unique);
        positions[unique] = p;
        if (skin != nullptr)
        {
            const WeldSkinRecord record = *s;
            skin[unique] = record;
        }
        // The link is written before the head changes, or the rest of the chain would be lost.
        next[unique] = heads[h];
        heads[h] = static_cast<int32_t>(unique);
        ++unique;
    }
    uniqueCount = unique;
    if (unique == n)
        return false;
    // Indices of n or more have no remap entry and stay as they are.
    for (uint16_t& index : indices)
        if (index < n)
            index = remap[index];
    return true;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldSkinRecord>& skin,
                  dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    // A skin array whose size differs from positions is ignored and left untouched, and merging
    // goes by position alone.
    const bool withSkin = !skin.empty() && skin.size() == positions.size();
    size_t unique = 0;
    if (!Weld(positions, withSkin ? skin.data() : nullptr, indices, remap, unique))
        return false;
    positions.resize_uninitialized(unique);
    if (withSkin)
        skin.resize_uninitialized(unique);
    return true;
}

bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                         dynamic_array<uint16_t>& remap)
{
    size_t unique = 0;
    if (!Weld(positions, nullptr, indices, remap, unique))
        return false;
    positions.resize_uninitialized(unique);
    return true;
}
