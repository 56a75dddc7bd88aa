/*
 * Converts a heightmap's scale and size into PhysX height-field geometry, and sorts trees into a
 * square grid of cells. The grid functions belong together: a cell index is valid only for the
 * side length computed from the same tree count.
 */
#include "Runtime/Physics/TerrainColliderGeometry.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cmath>

namespace
{
// 100 gives 0.01; 0, infinity and NaN give 0, which the caller takes as unusable.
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
    // Written before the checks, so a rejected terrain has fresh values too.
    inverseSize = Vector3f(InverseOrZero(terrainSize.x), InverseOrZero(terrainSize.y), InverseOrZero(terrainSize.z));
    // The kit also wants finite, positive scales.
    const float heightScale = heightmapScale.y / 32766.0f;
    // Comparisons with NaN are false, so "> 0" rejects NaN as well as zero and negatives; isfinite
    // is left to catch infinity.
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

int32_t TreeGridCellsPerSide(size_t treeCount)
{
    if (treeCount == 0)
        return 0;
    // The smallest g with g² × 64 ≥ n, in integers so that 64 and 65 trees fall exactly.
    int32_t g = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(treeCount) / 64.0)));
    // The square root is only an estimate; these loops correct rounding either way. 64 trees give
    // 1, 65 give 2.
    while (g > 1 && static_cast<size_t>(g - 1) * static_cast<size_t>(g - 1) * 64u >= treeCount)
        --g;
    while (static_cast<size_t>(g) * static_cast<size_t>(g) * 64u < treeCount)
        ++g;
    return g;
}

int32_t TreeGridCell(int32_t cellsPerSide, const Vector3f& normalizedPosition)
{
    if (cellsPerSide <= 0)
        return 0;
    const double g = cellsPerSide;
    const double cell = g * std::floor(g * normalizedPosition.z) + std::floor(g * normalizedPosition.x);
    const double last = g * g - 1.0;
    // Written negated so that NaN also ends here, since converting NaN to an integer is undefined.
    if (!(cell > 0.0))
        return 0;
    // Clamped before the cast, while still a double. With g = 2, x = z = 0.9 gives 2 × 1 + 1 = 3.
    return static_cast<int32_t>(cell < last ? cell : last);
}
