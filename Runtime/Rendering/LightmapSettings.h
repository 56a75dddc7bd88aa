#pragma once
// The per-scene manager of the baked and realtime lightmaps (manager slot 26): the lightmaps, the
// lightmaps mode, the realtime GI settings, the baked light probes and the scene mapping of the
// realtime GI data. The active scene's instance carries the merged state of every loaded scene:
// a scene added without becoming active appends its lightmaps and mapping and has its renderers'
// indices shifted, unloading a scene cuts its share out, and an active-scene change moves the
// merged state to the new active scene's instance.
//
// The render loops read the textures through LightmapRenderData, a reference-counted snapshot
// copied on write: a render holds the record it started with while the main thread changes a
// fresh copy. Everything else is main thread only.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/EnlightenSceneMapping.h"
#include "Runtime/Rendering/GISettings.h"

#include <atomic>
#include <cstdint>

class LightProbes;
class Texture2D;

enum LightmapsMode : int32_t
{
    kLightmapsModeNonDirectional = 0,
    kLightmapsModeCombinedDirectional = 1,
    kLightmapsModeSeparateDirectional = 2,
};
// "Non-Directional", "Directional", "Directional Specular"; "" for other values.
const char* GetLightmapsModeName(int mode);

// At most this many lightmaps are held: 0xFFFE and 0xFFFF are the no-lightmap markers.
inline constexpr int kMaxLightmaps = 0xFFFD;

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    // The second texture of the directional modes.
    PPtr<Texture2D> m_IndirectLightmap;

    static constexpr const char* GetTypeString() { return "LightmapData"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

// What draws read of the lightmaps. Made with a count of 1; the last Release deletes it.
class LightmapRenderData
{
public:
    struct StaticLightmap
    {
        TextureID lightmap;
        TextureID indirect;
    };
    struct RealtimeLightmap
    {
        TextureID lightmap;
        TextureID directionality;
        TextureID normal;
    };

    // 2 makes the draws drop the directional keywords.
    int32_t legacyMode = 1;
    int32_t lightmapsMode = kLightmapsModeCombinedDirectional;
    dynamic_array<StaticLightmap> lightmaps{kMemDynamicArray};
    dynamic_array<RealtimeLightmap> realtimeLightmaps{kMemDynamicArray};

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_RefCount{1};
};

// What removing a scene's lightmaps asks of the static indices left: indices at or above start
// move by shift; {-1, 0} when nothing needs moving.
struct LightmapRemoveResult
{
    int32_t start = -1;
    int32_t shift = 0;

    bool operator==(const LightmapRemoveResult&) const = default;
};

class LightmapSettings final : public LevelGameManager
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("LightmapSettings");
    static constexpr int kVersion = 7;
    static constexpr int kDefaultRuntimeCPUUsage = 25;

    LightmapSettings(MemoryLabel label, ObjectCreationMode mode);
    ~LightmapSettings() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Registers the scene handlers; the cleanup removes them.
    static void InitializeClass();
    static void CleanupClass();

    // The render data, made when missing.
    LightmapRenderData& GetRenderData();
    // The render data with one more reference; the reader releases it when done.
    LightmapRenderData* AcquireRenderData();
    // Replaces a record some reader still holds by a deep copy.
    void MakeRenderDataUnique();
    // Rebuilds the static pairs from the lightmaps; a missing texture is the built-in black one.
    void UpdateRenderData();

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Replaces the lightmaps and forgets the scene ranges.
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    void SetRealtimeLightmaps(const LightmapRenderData::RealtimeLightmap* lightmaps, size_t count);

    // Appends a scene's lightmaps with its range; refused (error, nothing changed) past the limit.
    bool AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    LightmapRemoveResult RemoveLightmaps(int32_t sceneHandle);
    const dynamic_array<LightmapSceneRange>& GetSceneRanges() const { return m_SceneRanges; }

    int GetLightmapsMode() const;
    // Callers check the value (0 to 2).
    void SetLightmapsMode(int mode);

    // The decode vector of the first lightmap, neutral without one.
    Vector4f GetLightmapDecodeValues() const;
    static Vector4f GetRealtimeLightmapDecodeValues();

    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);
    // A referenced asset with at least one probe.
    bool HasLightProbes() const;
    // ... whose tetrahedralization has cells and passed the load checks.
    bool HasLightProbeTetrahedra() const;

    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }

    // The scene handlers' bodies, reachable for tests.
    void MergeLoadedSceneLightmaps(int32_t sceneHandle, Object* const* loaded, int count);
    void OnSceneUnloaded(int32_t sceneHandle);
    void OnBecameActiveScene(int32_t sceneHandle);
    // Takes the merged state of the previous active scene's settings.
    void TakeMergedStateFrom(LightmapSettings& previous);

    static TypeRecord s_TypeRecord;

private:
    EnlightenSceneMapping m_EnlightenSceneMapping;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps{kMemDynamicArray};
    GISettings m_GISettings;
    int32_t m_RuntimeCPUUsage = kDefaultRuntimeCPUUsage;

    dynamic_array<LightmapSceneRange> m_SceneRanges{kMemDynamicArray};
    LightmapRenderData* m_RenderData = nullptr;
};

// The active scene's lightmap settings (manager slot 26), or null while no scene has them.
LightmapSettings* GetLightmapSettings();
// The "m_GISettings" record of the active scene's lightmap settings, or null.
GISettings* GetGISettings();

// Static then realtime: indices at or above a start and below 0xFFFE move by its shift, on every
// live renderer of the scenes and, through the terrain module, on terrains.
void OffsetLightmapIndices(int staticStart, int staticShift, int realtimeStart, int realtimeShift);
// The same on the renderers among a loaded scene's objects, every index below 0xFFFE.
void OffsetLoadedSceneLightmapIndices(Object* const* loaded, int count, int staticShift, int realtimeShift);

// The scene handlers of the engine event arrays.
void LightmapSettingsOnSceneLoaded(int32_t sceneHandle, Object* const* loaded, int count, int loadMode);
void LightmapSettingsOnSceneUnloaded(int32_t sceneHandle);
void LightmapSettingsOnActiveSceneChanged(LightmapSettings* previous, LightmapSettings* current);
