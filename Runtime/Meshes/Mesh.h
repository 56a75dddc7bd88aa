#pragma once
// Stand-in of the mesh until the meshes subsystem exists: what the object model keeps (the usage
// flags that ask for cooked physics shapes and the collision cache of those shapes, released with
// the mesh) and what the device layer's transient renderers use (local bounds, pending device
// changes and their upload, the listeners told when the mesh goes away, and the rendering payload
// a render node carries). Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/MeshCollisionCache.h"
#include "Runtime/Objects/NamedObject.h"

#include <cstdint>

class Mesh;

enum MeshUsageFlags : uint32_t
{
    kMeshUsageShapeKind1 = 2, // a collider wants the kind-1 cooked shape
    kMeshUsageShapeKind0 = 4, // a collider wants the kind-0 cooked shape
};

// Something that keeps a mesh pointer: told once when the mesh is destroyed.
class MeshListener : public IntrusiveListNode
{
public:
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;

protected:
    ~MeshListener() = default;
};

class Mesh : public NamedObject
{
public:
    Mesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) { m_Listeners.InitializeAsListHead(); }
    Mesh() : Mesh(kMemBaseObject, ObjectCreationMode::RegisterLocked) {}
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() override
    {
        while (m_Listeners.GetNext() != &m_Listeners)
        {
            MeshListener* listener = static_cast<MeshListener*>(m_Listeners.GetNext());
            listener->Unlink();
            listener->OnMeshDestroyed(*this);
        }
        m_CollisionCache.Release();
    }

    uint32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(uint32_t flags) { m_MeshUsageFlags = flags; }
    MeshCollisionCache& GetCollisionCache() { return m_CollisionCache; }

    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }

    void AddListener(MeshListener& listener) { listener.InsertBefore(m_Listeners); }

    bool HasPendingDeviceChanges() const { return m_PendingDeviceChanges; }
    void MarkChanged() { m_PendingDeviceChanges = true; }
    void UpdateDeviceBuffers()
    {
        m_PendingDeviceChanges = false;
        ++m_DeviceUploads;
    }
    int GetDeviceUploadCount() const { return m_DeviceUploads; }

    // References held by render payloads.
    int GetRenderingReferenceCount() const { return m_RenderingReferences; }
    void RetainForRendering() { ++m_RenderingReferences; }
    void ReleaseFromRendering() { --m_RenderingReferences; }

private:
    uint32_t m_MeshUsageFlags = 0;
    MeshCollisionCache m_CollisionCache;
    AABB m_LocalAABB{};
    IntrusiveListNode m_Listeners;
    bool m_PendingDeviceChanges = false;
    int m_DeviceUploads = 0;
    int m_RenderingReferences = 0;
};

// A render node's mesh payload: the mesh with a reference taken.
struct MeshRenderingData
{
    Mesh* mesh = nullptr;

    void Init(Mesh& source)
    {
        mesh = &source;
        source.RetainForRendering();
    }
    void Release()
    {
        if (mesh != nullptr)
            mesh->ReleaseFromRendering();
        mesh = nullptr;
    }
    // The mesh's buffers and the draw range of one sub-mesh; false when there is nothing to draw.
    bool PrepareDraw(uint32_t channelMask, int subMeshIndex) const
    {
        (void)channelMask;
        (void)subMeshIndex;
        return mesh != nullptr;
    }
};
