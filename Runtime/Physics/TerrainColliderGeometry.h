#pragma once
// The height-field geometry a terrain collider builds from its heightmap's kit field: height scale
// "m_Scale".y / 32766 (the full height of a 16-bit sample), rows "m_Scale".x, columns "m_Scale".z,
// and 1 / terrain size per axis for hit texture coordinates. A terrain with a size of 0 (or a
// non-finite size) on an axis gives no geometry and one warning, and its inverse size stays 0 on
// that axis instead of becoming infinite. Main thread only.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Kit/PxKit.h"

// False without a field (no message) or for an unusable size (one warning); inverseSize is
// written in both cases where the size allows it.
bool MakeTerrainColliderGeometry(PxHeightField* field, const Vector3f& heightmapScale, const Vector3f& terrainSize,
                                 PxHeightFieldGeometry& geometry, Vector3f& inverseSize);
