#pragma once
// The component that names the mesh of a game object. It owns no geometry: it holds one mesh
// reference and pushes it to the MeshRenderer of the same game object whenever it changes or a
// component is added, and tells the other components by "OnMeshFilterChanged". Scripts see the
// reference two ways: the shared mesh, and the instance, a private copy made the first time it is
// asked for (its m_Owner is the filter's instance id). Main thread only.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class MeshRenderer;

class MeshFilter : public Component
{
public:
    MeshFilter(MemoryLabel label, ObjectCreationMode mode);
    ~MeshFilter() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void WillDestroyComponent() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    Mesh* GetSharedMesh() const { return m_Mesh; }
    InstanceID GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    void SetSharedMesh(InstanceID mesh);
    // Stores the mesh as it is: nothing is copied.
    void SetInstantiatedMesh(Mesh* mesh);
    // The filter's own instance, made on first use (see InstantiateMeshForOwner).
    Mesh* GetInstantiatedMesh();
    void AssignMeshToRenderer();

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    MeshRenderer* FindMeshRenderer() const;
    void NotifyMeshChanged();
    void SendMeshFilterChanged();

    PPtr<Mesh> m_Mesh;
};

// The copy-on-first-access rule of MeshFilter.mesh: shared itself when it is already the owner's
// instance; else a copy named "<name> Instance" when shared holds vertex data; else (no mesh, or
// one without vertex data) a new mesh, or shared itself, reset and named after the owner. Every
// result is marked as the owner's.
Mesh* InstantiateMeshForOwner(Mesh* shared, Object* owner);
