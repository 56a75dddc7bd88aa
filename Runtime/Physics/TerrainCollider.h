#pragma once
// The collision shape of a terrain: one kit height-field shape made from its TerrainData's
// heightmap (the field itself is the heightmap's, reached through the terrain module), plus, with
// tree colliders on, static shapes for the trees, grouped into one static actor per cell of the
// tree grid and taken from the box, sphere and capsule colliders of each prototype's prefab. A
// terrain is axis aligned and sized by its data: the transform's rotation and scale are ignored,
// only its position moves the field and the trees. Never a trigger. Tree shapes carry this
// collider as user data, so hits on trees report the terrain collider. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Terrain/TerrainData.h"

// One usable collider of a tree prototype's prefab.
struct TreeColliderRecord
{
    const TypeRecord* type = nullptr; // exactly BoxCollider, SphereCollider or CapsuleCollider
    Collider* collider = nullptr;
    PxTransform localPose;            // relative to the prefab's root transform
    int32_t layer = 0;
};

class TerrainCollider final : public Collider
{
public:
    TerrainCollider(MemoryLabel label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    bool SupportsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    void CreateShape(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override {}
    void ReleaseShape() override;
    ColliderFrame GetShapeFrame(const Transform& transform) const override;
    void TransformChanged(int flags) override;
    void UpdateStaticActorPose() override;

    // A different data is stored and the shape made again (none when the collider cannot have one).
    void SetTerrainData(TerrainData* data);
    TerrainData* GetTerrainData() const { return m_TerrainData; }
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    const Vector3f& GetInverseTerrainSize() const { return m_InverseTerrainSize; }
    const dynamic_array<PxRigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    // The records of every prototype, in prototype order (one warning per unsupported collider):
    // prototype p's records are records[first[p]] up to records[first[p + 1]].
    static void CollectTreeColliderRecords(const TerrainData& data, dynamic_array<TreeColliderRecord>& records,
                                           dynamic_array<uint32_t>& first);

private:
    void CreateTrees();
    void ReleaseTreeActors();

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    TerrainDataUserLink m_HeightmapLink;
    dynamic_array<PxRigidStatic*> m_TreeActors;
    Vector3f m_InverseTerrainSize{1.0f, 1.0f, 1.0f};
};
