/*
 * Cooks a mesh's collision shapes on demand and keeps one handle per kind until it is given back.
 * Both getters and the usage-flag path go through GetShape, which calls the physics module only
 * for an empty slot. Release returns the handles, while Clear just forgets them, so shapes still
 * owned must be released before Clear.
 */
#include "Runtime/Objects/MeshCollisionCache.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

void MeshCollisionCache::Clear()
{
    m_MeshWords[0] = 0;
    m_MeshWords[1] = 0;
    m_ShapeKind1 = nullptr;
    m_ShapeKind0 = nullptr;
    m_Dirty = 0;
}

void MeshCollisionCache::Release()
{
    // Shapes exist only through a running module, so without one there is nothing to give back.
    IPhysics* physics = GetPhysicsModule();
    if (physics != nullptr && m_ShapeKind0 != nullptr)
        physics->ReleaseKitObject(static_cast<PxTriangleMesh*>(m_ShapeKind0));
    // The cast selects the overload, so each handle must sit in the slot of its own kind.
    if (physics != nullptr && m_ShapeKind1 != nullptr)
        physics->ReleaseKitObject(static_cast<PxConvexMesh*>(m_ShapeKind1));
    // Nulling both handles makes a second Release do nothing; the dirty flag and mesh words stay
    // as they were.
    m_ShapeKind0 = nullptr;
    m_ShapeKind1 = nullptr;
}

void MeshCollisionCache::MarkDirtyIfShaped()
{
    if (m_ShapeKind0 != nullptr || m_ShapeKind1 != nullptr)
        m_Dirty = 1;
}

PhysicsShapeHandle MeshCollisionCache::GetShape(Mesh& mesh, int kind, PhysicsShapeHandle& slot)
{
    Object* (*asObject)(Mesh&) = GetMeshCollisionHooks().asObject;
    // A slot left null, for want of a hook or module, is tried again on the next call.
    if (slot == nullptr && asObject != nullptr)
        if (IPhysics* physics = GetPhysicsModule())
        {
            Matrix4x4f identity;
            identity.SetIdentity();
            slot = physics->CreateKitMeshFromMesh(*asObject(mesh), kind, 0, identity, 0, 0.0f);
        }
    return slot;
}

void MeshCollisionCache::AdoptShape(int kind, PhysicsShapeHandle shape)
{
    PhysicsShapeHandle& slot = kind == 0 ? m_ShapeKind0 : m_ShapeKind1;
    // Adopting the handle already held must not release it, or the slot would keep a dead shape.
    if (slot != nullptr && slot != shape)
        if (IPhysics* physics = GetPhysicsModule())
        {
            if (kind == 0)
                physics->ReleaseKitObject(static_cast<PxTriangleMesh*>(slot));
            else
                physics->ReleaseKitObject(static_cast<PxConvexMesh*>(slot));
        }
    slot = shape;
}

PhysicsShapeHandle MeshCollisionCache::GetShapeKind0(Mesh& mesh)
{
    return GetShape(mesh, 0, m_ShapeKind0);
}

PhysicsShapeHandle MeshCollisionCache::GetShapeKind1(Mesh& mesh)
{
    return GetShape(mesh, 1, m_ShapeKind1);
}

void MeshCollisionCache::CreateRequestedShapes(Mesh& mesh)
{
    uint32_t (*usageFlags)(const Mesh&) = GetMeshCollisionHooks().usageFlags;
    const uint32_t flags = usageFlags != nullptr ? usageFlags(mesh) : 0u;
    // The getters are called for their effect on the slots: flags 6 holds both 4 and 2, so kind 0
    // is made, then kind 1.
    if ((flags & kMeshUsageShapeKind0) != 0)
        GetShapeKind0(mesh);
    if ((flags & kMeshUsageShapeKind1) != 0)
        GetShapeKind1(mesh);
}
