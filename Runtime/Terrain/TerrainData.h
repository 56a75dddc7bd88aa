#pragma once
// Least form of the terrain data asset until terrain lands: its heightmap, its tree instances and
// tree prototypes (prefabs), and the list of terrain colliders that hold a shape made from it. A
// change is told to those colliders' game objects as "OnTerrainChanged" with the change flags;
// 256 (the data is about to go) makes them release their shapes. Stored with the fields the full
// asset keeps for these parts, in its order: "m_Heightmap" ("m_Heights", "m_Width", "m_Height",
// "m_Scale"), then "m_TreeInstances" and "m_TreePrototypes" inside "m_DetailDatabase". The least
// heightmap is square: a stored width and height that differ read as no resolution. Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainClassIDs.h"

#include <cstddef>
#include <cstdint>

// The change flags of "OnTerrainChanged" this least form sends.
enum TerrainChangedFlags : int32_t
{
    kTerrainChangedHeightmap = 1,
    kTerrainChangedTreeInstances = 2,
    kTerrainChangedFlushImmediately = 8,
    kTerrainChangedWillBeDestroyed = 256,
};

// A packed colour stored as one 32-bit "rgba".
struct TreeInstanceColor
{
    uint32_t rgba = 0xffffffffu;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba", kMetaFlagHideInEditor);
    }
};

struct TreeInstance
{
    Vector3f position{0.0f, 0.0f, 0.0f}; // normalized terrain coordinates, each 0..1
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    TreeInstanceColor color;
    TreeInstanceColor lightmapColor;
    int32_t index = 0; // the prototype
    float cameraDistanceSq = 0.0f; // not stored

    static const char* GetTypeString() { return "TreeInstance"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(widthScale, "widthScale");
        transfer.Transfer(heightScale, "heightScale");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(color, "color");
        transfer.Transfer(lightmapColor, "lightmapColor");
        transfer.Transfer(index, "index");
    }
};

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

// The stored heightmap record around the least Heightmap.
struct StoredHeightmap
{
    Heightmap* heightmap = nullptr;
    static const char* GetTypeString() { return "Heightmap"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        int32_t width = heightmap->m_Resolution;
        int32_t height = heightmap->m_Resolution;
        transfer.Transfer(heightmap->m_Heights, "m_Heights", kMetaFlagAlignBytes);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(heightmap->m_Scale, "m_Scale");
        if constexpr (TransferFunction::IsReading())
            heightmap->m_Resolution = width == height ? width : 0;
    }
};

// The stored tree part of the detail record.
struct StoredTreeDatabase
{
    dynamic_array<TreeInstance>* instances = nullptr;
    dynamic_array<TreePrototype>* prototypes = nullptr;
    static const char* GetTypeString() { return "DetailDatabase"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(*instances, "m_TreeInstances");
        transfer.Transfer(*prototypes, "m_TreePrototypes");
    }
};

// A list link that knows its user; the node comes first so a link converts back to its record.
struct TerrainDataUserLink
{
    IntrusiveListNode node;
    Object* owner = nullptr;
};

class TerrainData final : public NamedObject
{
public:
    static constexpr int32_t kPersistentID = TerrainClassPersistentID("TerrainData");

    TerrainData(MemoryLabel label, ObjectCreationMode mode)
        : NamedObject(label, mode), m_TreeInstances(kMemTerrain), m_TreePrototypes(kMemTerrain)
    {
        m_Colliders.InitializeAsListHead();
    }
    ~TerrainData() override
    {
        // Each collider's link is left unlinked, not in a list without its head.
        while (m_Colliders.GetNext() != &m_Colliders)
            m_Colliders.GetNext()->Unlink();
        m_Colliders.Unlink();
    }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void VirtualTransfer(SafeReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "TerrainData"); }
    void VirtualTransfer(SwappedStreamReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "TerrainData"); }
    void VirtualTransfer(TypeTreeTransfer& transfer) override { TransferObjectRoot(transfer, *this, "TerrainData"); }
    void VirtualTransfer(RemapTransfer& transfer) override { TransferObjectRoot(transfer, *this, "TerrainData"); }
    void VirtualTransfer(StreamReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "TerrainData"); }
    void VirtualTransfer(StreamWriteTransfer& transfer) override { TransferObjectRoot(transfer, *this, "TerrainData"); }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        StoredTreeDatabase trees{&m_TreeInstances, &m_TreePrototypes};
        transfer.Transfer(trees, "m_DetailDatabase", kMetaFlagHideInEditor);
        StoredHeightmap heightmap{&m_Heightmap};
        transfer.Transfer(heightmap, "m_Heightmap", kMetaFlagHideInEditor);
    }

    // The colliders' shapes go before the data does.
    void CleanupOnMainThread() override
    {
        UpdateUsers(kTerrainChangedWillBeDestroyed);
        NamedObject::CleanupOnMainThread();
    }

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }
    dynamic_array<TreeInstance>& GetTreeInstances() { return m_TreeInstances; }
    const dynamic_array<TreeInstance>& GetTreeInstances() const { return m_TreeInstances; }
    dynamic_array<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const dynamic_array<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }

    // The colliders with a shape from this data link themselves here (and unlink on release).
    void AddCollider(TerrainDataUserLink& link)
    {
        link.node.Unlink();
        link.node.InsertBefore(m_Colliders);
    }
    size_t GetColliderCount() const
    {
        size_t count = 0;
        for (const IntrusiveListNode* at = m_Colliders.GetNext(); at != &m_Colliders; at = at->GetNext())
            ++count;
        return count;
    }

    // Sends "OnTerrainChanged" (flags) to every linked collider's game object. The list is copied
    // first: a collider that releases its shape unlinks itself while it is told.
    void UpdateUsers(int32_t flags)
    {
        dynamic_array<InstanceID> users(kMemTempAlloc);
        for (const IntrusiveListNode* at = m_Colliders.GetNext(); at != &m_Colliders; at = at->GetNext())
        {
            static_assert(offsetof(TerrainDataUserLink, node) == 0);
            const Object* owner = reinterpret_cast<const TerrainDataUserLink*>(at)->owner;
            if (owner != nullptr)
                users.push_back(owner->GetInstanceID());
        }
        for (InstanceID id : users)
        {
            Component* user = dynamic_cast<Component*>(Object::IDToPointer(id));
            GameObject* gameObject = user != nullptr ? user->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            MessageData data;
            data.SetData<int32_t>(flags, kOnTerrainChanged.parameterType);
            gameObject->SendMessageAny(kOnTerrainChanged, data);
        }
    }

    inline static TypeRecord s_TypeRecord{};

private:
    Heightmap m_Heightmap;
    dynamic_array<TreeInstance> m_TreeInstances;
    dynamic_array<TreePrototype> m_TreePrototypes;
    IntrusiveListNode m_Colliders;
};
