#pragma once
// What the object model keeps of meshes, until the meshes subsystem exists: the usage flags
// that ask for cooked physics shapes and the collision cache of those shapes, released with
// the mesh. Main thread only.
#include "Runtime/Objects/MeshCollisionCache.h"
#include "Runtime/Objects/NamedObject.h"

#include <cstdint>

enum MeshUsageFlags : uint32_t
{
    kMeshUsageShapeKind1 = 2, // a collider wants the kind-1 cooked shape
    kMeshUsageShapeKind0 = 4, // a collider wants the kind-0 cooked shape
};

class Mesh : public NamedObject
{
public:
    Mesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~Mesh() override { m_CollisionCache.Release(); }

    uint32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(uint32_t flags) { m_MeshUsageFlags = flags; }
    MeshCollisionCache& GetCollisionCache() { return m_CollisionCache; }

private:
    uint32_t m_MeshUsageFlags = 0;
    MeshCollisionCache m_CollisionCache;
};
