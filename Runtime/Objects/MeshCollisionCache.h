#pragma once
// The physics engine's cooked shapes of one mesh, held by value in the Mesh: made on first
// demand through the physics module and released when the mesh changes or dies. With no
// physics module no shape is made. The cache passes the mesh to the module and reads nothing of
// it but its usage flags. Main thread only.
#include "Runtime/Objects/PhysicsModuleInterface.h"

#include <cstdint>

class Mesh;
class Object;

enum MeshUsageFlags : uint32_t
{
    kMeshUsageShapeKind1 = 2, // cook the convex collision shape when loaded
    kMeshUsageShapeKind0 = 4, // cook the triangle collision shape when loaded
};

// The mesh class sits above this library: the meshes library installs what the cache asks of a
// mesh when its classes register. Until then no shape is made.
struct MeshCollisionHooks
{
    Object* (*asObject)(Mesh& mesh) = nullptr;
    uint32_t (*usageFlags)(const Mesh& mesh) = nullptr;
};
inline MeshCollisionHooks& GetMeshCollisionHooks()
{
    static constinit MeshCollisionHooks hooks{};
    return hooks;
}

class MeshCollisionCache
{
public:
    MeshCollisionCache() { Clear(); }

    void Clear();
    // Gives both shapes back to the physics module: kind 0 through its first release, kind 1
    // through its second.
    void Release();
    void MarkDirtyIfShaped();
    PhysicsShapeHandle GetShapeKind0(Mesh& mesh);
    PhysicsShapeHandle GetShapeKind1(Mesh& mesh);
    // Makes the missing shapes the mesh's usage flags ask for (4: kind 0, 2: kind 1).
    void CreateRequestedShapes(Mesh& mesh);
    // Takes a shape made from baked data (kind 0 or 1), giving back the one it replaces.
    void AdoptShape(int kind, PhysicsShapeHandle shape);

    bool IsDirty() const { return m_Dirty != 0; }
    PhysicsShapeHandle PeekShapeKind0() const { return m_ShapeKind0; }
    PhysicsShapeHandle PeekShapeKind1() const { return m_ShapeKind1; }

    // Owned by the Mesh; cleared with the rest.
    uint32_t m_MeshWords[2];

private:
    PhysicsShapeHandle GetShape(Mesh& mesh, int kind, PhysicsShapeHandle& slot);

    PhysicsShapeHandle m_ShapeKind1;
    PhysicsShapeHandle m_ShapeKind0;
    uint8_t m_Dirty;
};
