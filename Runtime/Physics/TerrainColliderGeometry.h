#pragma once
// The height-field geometry a terrain collider builds from its heightmap's kit field: height scale
// "m_Scale".y / 32766 (the full height of a 16-bit sample), rows "m_Scale".x, columns "m_Scale".z,
// and 1 / terrain size per axis for hit texture coordinates. A terrain with a size of 0 (or a
// non-finite size) on an axis gives no geometry and one warning, and its inverse size stays 0 on
// that axis instead of becoming infinite. Main thread only.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Kit/PxKit.h"

#include <cstddef>
#include <cstdint>

// False without a field (no message) or for an unusable size (one warning); inverseSize is
// written whenever there is a field, 0 on each unusable axis.
bool MakeTerrainColliderGeometry(PxHeightField* field, const Vector3f& heightmapScale, const Vector3f& terrainSize,
                                 PxHeightFieldGeometry& geometry, Vector3f& inverseSize);

// The tree grid: trees are grouped into g × g cells of one static actor each, g = ⌈√(n / 64)⌉
// (0 without trees), about 64 trees a cell.
int32_t TreeGridCellsPerSide(size_t treeCount);
// The cell of a tree at a normalized terrain position: g × ⌊g × z⌋ + ⌊g × x⌋, clamped to
// [0, g × g − 1]. A tree at x = 1 lands in the first cell of the next row (or the last cell):
// harmless, as every cell actor has the same pose. Non-finite positions give cell 0.
int32_t TreeGridCell(int32_t cellsPerSide, const Vector3f& normalizedPosition);
