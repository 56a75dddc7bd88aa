#pragma once
// Stand-in of the mesh as the device layer's transient renderers use it, until the meshes
// subsystem exists: local bounds, pending device changes and their upload, the list of
// listeners told when the mesh goes away, and the rendering payload a render node carries.
// Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Math/AABB.h"

#include <cstdint>

class Mesh;

// Something that keeps a mesh pointer: told once when the mesh is destroyed.
class MeshListener : public IntrusiveListNode
{
public:
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;

protected:
    ~MeshListener() = default;
};

class Mesh
{
public:
    Mesh() { m_Listeners.InitializeAsListHead(); }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh()
    {
        while (m_Listeners.GetNext() != &m_Listeners)
        {
            MeshListener* listener = static_cast<MeshListener*>(m_Listeners.GetNext());
            listener->Unlink();
            listener->OnMeshDestroyed(*this);
        }
    }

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
