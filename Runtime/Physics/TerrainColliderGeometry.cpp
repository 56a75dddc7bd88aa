#include "Runtime/Physics/TerrainColliderGeometry.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cmath>

namespace
{
float InverseOrZero(float size)
{
    return std::isfinite(size) && size != 0.0f ? 1.0f / size : 0.0f;
}
} // namespace

bool MakeTerrainColliderGeometry(PxHeightField* field, const Vector3f& heightmapScale, const Vector3f& terrainSize,
                                 PxHeightFieldGeometry& geometry, Vector3f& inverseSize)
{
    if (field == nullptr)
        return false;
    inverseSize = Vector3f(InverseOrZero(terrainSize.x), InverseOrZero(terrainSize.y), InverseOrZero(terrainSize.z));
    // The kit also wants finite, positive scales.
    const float heightScale = heightmapScale.y / 32766.0f;
    const bool usable = inverseSize.x != 0.0f && inverseSize.y != 0.0f && inverseSize.z != 0.0f && heightScale > 0.0f &&
                        heightmapScale.x > 0.0f && heightmapScale.z > 0.0f && std::isfinite(heightScale) &&
                        std::isfinite(heightmapScale.x) && std::isfinite(heightmapScale.z);
    if (!usable)
    {
        WarningString("TerrainCollider: the terrain data has a size of 0 on an axis, so the terrain has no collision shape.");
        return false;
    }
    geometry = PxHeightFieldGeometry(field, 0, heightScale, heightmapScale.x, heightmapScale.z);
    return true;
}
