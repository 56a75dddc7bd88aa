#pragma once
// A billboard asset: the flat stand-in of a complex object seen from afar. Its size, 2D shape and
// the atlas rectangles of the images rendered around the object live in a reference-counted
// BillboardAssetData that render nodes and geometry jobs hold, so every writer first makes it
// unique (MakeUniqueData) and a node keeps drawing the block it took. The BillboardRenderers that
// show the asset are linked in its user list: a size change marks their bounds dirty, the asset's
// clean-up makes them forget it. Main thread, apart from the atomic counts of the data block.
#include "Runtime/Meshes/MeshClassIDs.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class BillboardRenderer;
class Material;
class ShaderPropertySheet;

class BillboardAssetData : public SharedObject
{
public:
    explicit BillboardAssetData(MemoryLabel label)
        : SharedObject(label), imageTexCoords(label), vertices(label), indices(label)
    {
    }
    BillboardAssetData(const BillboardAssetData& other);

    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f;
    // Per image its atlas rectangle (x, y, z, w); a rotated image has negative z and w.
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
};

// What a renderer showing the asset hears from it.
class BillboardAssetListener
{
public:
    virtual void OnAssetDestroyed() = 0;
    virtual void OnAssetChanged() = 0;

protected:
    ~BillboardAssetListener() = default;
};

// A renderer's membership in the user list of the asset it caches.
struct BillboardUserNode : IntrusiveListNode
{
    BillboardAssetListener* owner = nullptr;
};

class BillboardAsset : public NamedObject
{
public:
    static constexpr int32_t kPersistentTypeID = MeshClassPersistentID("BillboardAsset");
    static constexpr int kStoredVersion = 2;

    BillboardAsset(MemoryLabel label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    const BillboardAssetData& GetData() const { return *m_Data; }
    // The payload with one more reference, for a render node or a job.
    BillboardAssetData* AcquireData() const
    {
        m_Data->AddRef();
        return m_Data;
    }
    BillboardAssetData& MakeUniqueData();

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    // Nothing when equal; else the users hear that the asset changed (their bounds are dirty).
    void SetWidth(float value);
    void SetHeight(float value);
    void SetBottom(float value);
    int GetImageCount() const { return int(m_Data->imageTexCoords.size()); }
    int GetVertexCount() const { return int(m_Data->vertices.size()); }
    int GetIndexCount() const { return int(m_Data->indices.size()); }
    // The arrays change without telling the users: the bounds follow the size only.
    void SetImageTexCoords(const Vector4f* values, size_t count);
    void SetVertices(const Vector2f* values, size_t count);
    void SetIndices(const uint16_t* values, size_t count);

    PPtr<Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }

    AABB GetBounds() const;
    void AddUser(BillboardUserNode& node);
    int GetUserCount() const;

    static TypeRecord s_TypeRecord;

private:
    void NotifyUsersChanged();
    void ForgetUsers();

    BillboardAssetData* m_Data = nullptr;
    PPtr<Material> m_Material;
    IntrusiveListNode m_Users;
};

// Centre (0, bottom + height / 2, 0), extent (width / 2, height / 2, width / 2).
AABB GetBillboardBounds(const BillboardAssetData& data);
// "nimbo_BillboardInfo", "nimbo_BillboardSize" and the "nimbo_BillboardImageTexCoords" array.
void SetBillboardMaterialProperties(const BillboardAssetData& data, ShaderPropertySheet& sheet);

