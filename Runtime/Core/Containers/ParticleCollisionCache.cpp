#include "Runtime/Core/Containers/ParticleCollisionCache.h"

#include <climits>
#include <cmath>

namespace
{
constexpr uint64_t kCellKeySeed = 0xDEADBEEF186726FEull;
constexpr float kEmptyCoordinate = 3.4028235e38f;
constexpr float kDeletedCoordinate = 1.1754944e-38f;
} // namespace

int32_t FloatToInt32Saturating(float value)
{
    // The cast is only defined inside the range; outside it (and for NaN) answer what cvttss2si does.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT_MIN;
    return static_cast<int32_t>(value);
}

uint64_t ParticleCollisionCache::ComputeCellKey(const Vector3f& position, const Vector3f& direction,
                                                float cellSize)
{
    const int32_t cell[3] = {FloatToInt32Saturating(std::floor(position.x / cellSize)),
                             FloatToInt32Saturating(std::floor(position.y / (4.0f * cellSize))),
                             FloatToInt32Saturating(std::floor(position.z / cellSize))};
    uint64_t key = MurmurHash64A(cell, sizeof(cell), kCellKeySeed);

    const float ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    uint32_t axis;
    if (ax >= ay && ax >= az)
        axis = direction.x > 0.0f ? 0 : 1;
    else if (ay >= az)
        axis = direction.y > 0.0f ? 2 : 3;
    else
        axis = direction.z > 0.0f ? 4 : 5;
    return key ^ axis;
}

ParticleCollisionCache::ParticleCollisionCache() : m_Map(0, kMemSTL)
{
    const Vector3f empty(kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate);
    const Vector3f deleted(kDeletedCoordinate, kDeletedCoordinate, kDeletedCoordinate);
    m_Map.set_empty_key(ComputeCellKey(empty, empty, 1.0f));
    m_Map.set_deleted_key(ComputeCellKey(deleted, deleted, 1.0f));
}

bool ParticleCollisionCache::Find(const Vector3f& position, const Vector3f& direction, float cellSize,
                                  Vector3f& first, Vector3f& second, int32_t& third, int32_t& fourth) const
{
    const Map::const_iterator found = m_Map.find(ComputeCellKey(position, direction, cellSize));
    if (found == m_Map.end())
        return false;
    const ParticleCollisionCacheValue& value = found->second;
    first = value.first;
    second = value.second;
    third = value.third;
    fourth = value.fourth;
    return true;
}

bool ParticleCollisionCache::Store(const Vector3f& position, const Vector3f& direction, const Vector3f& first,
                                   const Vector3f& second, int32_t third, int32_t fourth, float cellSize)
{
    const ParticleCollisionCacheValue value = {first, second, third, fourth};
    m_Map.resize_delta(1);
    const std::pair<Map::iterator, bool> inserted =
        m_Map.insert(Map::value_type(ComputeCellKey(position, direction, cellSize), value));
    if (inserted.first == m_Map.end())
        return false;
    if (!inserted.second)
        inserted.first->second = value;
    return true;
}
