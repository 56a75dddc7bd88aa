#pragma once
// The serialized side of baked occlusion: the data object that owns the runtime's blob and the
// per-scene ranges of static renderers and portals, the per-scene settings manager (slot 24) that
// names the data and lists the scene's static renderers and portals in baked order, the portal
// component that opens and closes a baked portal, and the bake-region component (no run-time
// behaviour). The renderer scene rebuilds its static nodes from these; main thread only.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

class Renderer;

// Serialized as "GUID": four unsigned 32-bit words.
struct OcclusionGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool operator==(const OcclusionGUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
               data[3] == other.data[3];
    }
    static const char* GetTypeString() { return "GUID"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

struct OcclusionScene
{
    int32_t indexRenderers = 0;
    int32_t sizeRenderers = 0;
    int32_t indexPortals = 0;
    int32_t sizePortals = 0;
    OcclusionGUID scene;

    static const char* GetTypeString() { return "OcclusionScene"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(indexRenderers, "indexRenderers");
        transfer.Transfer(sizeRenderers, "sizeRenderers");
        transfer.Transfer(indexPortals, "indexPortals");
        transfer.Transfer(sizePortals, "sizePortals");
        transfer.Transfer(scene, "scene");
    }
};

class OcclusionArea : public Component
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("OcclusionArea");
    OcclusionArea(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;

    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    bool m_IsViewVolume = true;
    static TypeRecord s_TypeRecord;
};

class OcclusionPortal : public Component
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("OcclusionPortal");
    OcclusionPortal(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int mode) override;

    // m_Open with an active game object; a missing or inactive portal never blocks visibility.
    bool IsOpenForCulling() const;
    // Stores the state; a bound portal also pushes its effective state to the renderer scene.
    void SetOpen(bool open);
    bool GetOpen() const { return m_Open; }

    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    // Not serialized: -1 until the renderer scene binds the portal.
    int portalIndex = -1;
    static TypeRecord s_TypeRecord;

private:
    bool m_Open = true;
};

class OcclusionCullingData : public NamedObject
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("OcclusionCullingData");
    OcclusionCullingData(MemoryLabel label, ObjectCreationMode mode);
    ~OcclusionCullingData() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CleanupOnMainThread() override;

    // Replaces the blob with one loaded from bytes (null for none or invalid data).
    void SetData(const void* bytes, size_t size);
    const void* GetBlob() const { return m_Blob; }
    const OcclusionScene* FindScene(const OcclusionGUID& guid) const;
    int GetStaticRendererTotal() const;

    dynamic_array<OcclusionScene> m_Scenes{kMemDynamicArray};
    static TypeRecord s_TypeRecord;

private:
    void FreeBlob();
    void* m_Blob = nullptr;
};

class OcclusionCullingSettings : public LevelGameManager
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("OcclusionCullingSettings");
    static constexpr int kVersion = 2;
    OcclusionCullingSettings(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;

    PPtr<OcclusionCullingData> m_OcclusionCullingData;
    dynamic_array<PPtr<Renderer>> m_StaticRenderers{kMemDynamicArray};
    dynamic_array<PPtr<OcclusionPortal>> m_Portals{kMemDynamicArray};
    OcclusionGUID m_SceneGUID;
    static TypeRecord s_TypeRecord;
};

// The active scene's occlusion settings, or null.
OcclusionCullingSettings* GetOcclusionCullingSettings();
// Binds the loaded portals of every scene whose settings use the data with this blob and writes
// their open states into the buffer (null when the data has no portals).
void BindLoadedOcclusionPortals(const void* blob, uint8_t* portalStates);
// The registration of the occlusion module: the interface at initialization, gone at clean-up.
void RegisterModule_OcclusionCulling();
