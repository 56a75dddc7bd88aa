#pragma once
// The collision shape of a Mesh: its convex hull (usable on moving bodies and as a trigger) or its
// triangles (static or kinematic only). The shape uses the mesh's shared cooked meshes with the
// transform's scale as the mesh scale, or a private cook with the transform baked into the vertices
// (skewed or mirrored non-uniform scales, inflation, or a mesh that asks for it). Concave refusals
// (a non-kinematic body, a trigger) are queued as cooking reports and leave the collider without a
// shape. A private kit mesh is owned by the collider and released exactly once: when replaced or
// when the shape goes. Main thread only.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Rigidbody.h"

class MeshCollider : public Collider
{
public:
    MeshCollider(MemoryLabel label, ObjectCreationMode mode);
    ~MeshCollider() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    void SetIsTrigger(bool trigger) override;
    void CreateShape(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void ReleaseShape() override;
    void TransformChanged(int flags) override;

    Mesh* GetMesh() const { return m_Mesh; }
    InstanceID GetMeshInstanceID() const { return m_Mesh.GetInstanceID(); }
    void SetMesh(Mesh* mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool GetInflateMesh() const { return m_InflateMesh; }
    void SetInflateMesh(bool inflate);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);

    // The cooked mesh for the current transform (a PxConvexMesh or PxTriangleMesh) and its scale;
    // null without a mesh, vertices or primitives, or when the private cook fails.
    void* GetKitMesh(PxVec3& meshScale);
    bool UsesSharedKitMesh() const { return m_UsesSharedKitMesh; }
    bool IsDirty() const { return m_Dirty; }
    void MarkDirty() { m_Dirty = true; }
    const PhysicsColliderReport& GetReport() const { return m_Report; }

private:
    void UnlinkAll();
    void RecreateIfLive();
    void ReleasePrivateKitMesh();

    bool m_Convex = false;
    bool m_UsesSharedKitMesh = false;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_MeshInUse;
    MeshObjectUser m_MeshUser;
    RigidbodyConcaveLink m_BodyLink;
    PhysicsColliderReport m_Report;
    bool m_Dirty = true;
    bool m_InflateMesh = false;
    bool m_InflateInUse = false;
    float m_SkinWidth = 0.01f;
    float m_SkinWidthInUse = 0.0f;
    // The private cook's creation reference (the shape holds one more while it uses it).
    void* m_PrivateKitMesh = nullptr;
    bool m_PrivateKitMeshConvex = false;
};

// The bounds the skin width is clamped to: at least 1e-20, at most the largest float below the maximum.
inline constexpr float kMeshColliderMinSkinWidth = 1e-20f;
inline constexpr float kMeshColliderMaxSkinWidth = 3.4028233e38f;
