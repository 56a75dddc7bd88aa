#pragma once
// A spatial cache of particle collision results: values are stored per grid cell (cells are
// four times taller than wide) and per dominant direction of travel. A key that happens to equal
// one of the map's two reserved keys cannot be cached: Store answers false and Find misses.
// Owned by one thread at a time.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

struct ParticleCollisionCacheValue
{
    Vector3f first;
    Vector3f second;
    int32_t third;
    int32_t fourth;
};
static_assert(sizeof(ParticleCollisionCacheValue) == 32);

// Converts a float to int32 the way the processor's truncating conversion does: values out of
// range (and NaN) become INT_MIN.
int32_t FloatToInt32Saturating(float value);

class ParticleCollisionCache
{
public:
    using Map = HashMap<uint64_t, ParticleCollisionCacheValue, HashedKey64Hasher>;

    ParticleCollisionCache();

    static uint64_t ComputeCellKey(const Vector3f& position, const Vector3f& direction, float cellSize);

    bool Find(const Vector3f& position, const Vector3f& direction, float cellSize, Vector3f& first,
              Vector3f& second, int32_t& third, int32_t& fourth) const;
    bool Store(const Vector3f& position, const Vector3f& direction, const Vector3f& first,
               const Vector3f& second, int32_t third, int32_t fourth, float cellSize);

    const Map& GetMap() const { return m_Map; }

private:
    Map m_Map;
};
