/*
 * Joins the lightmaps of the loaded scenes into one array on the active scene's settings and keeps
 * the renderers' lightmap indices in step with it. Scene events arrive through the callbacks
 * registered by InitializeClass, which unpack their arguments and pass them to the
 * LightmapSettingsOn... functions. A load shifts the new renderers' indices before its lightmaps
 * are appended; an unload cuts out the scene's recorded range and then moves the indices behind it
 * down. m_SceneRanges remembers which slots belong to which scene, and UpdateRenderData has to run
 * after m_Lightmaps changes, because draws see only the texture IDs copied into the render data.
 */
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/LightProbes.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/ClusterInterface.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/TransferNamedPPtr.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdint>
#include <type_traits>

TypeRecord LightmapSettings::s_TypeRecord{};

namespace
{
// Indices from here up are markers and are never shifted. AppendLightmaps uses the same bound, so
// a real index can't grow into a marker.
constexpr uint16_t kLightmapShiftLimit = 0xFFFE;
// Multiplier 1 and exponent 1, which leave a sampled value as it is.
const Vector4f kNeutralLightmapDecode(1.0f, 1.0f, 0.0f, 0.0f);

// The black texture stands in both for an unset reference and for one that yields no texture, so
// every pair in the render data has an ID to bind.
TextureID LightmapTextureIdOrBlack(const PPtr<Texture2D>& reference)
{
    const Texture2D* texture = reference;
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}

// One 16-bit index moved by shift when it is at least start and not a marker.
uint16_t ShiftedLightmapIndex(uint16_t index, int start, int shift)
{
    // Markers are tested first: they are large numbers, so they would pass the start test and be
    // turned into real indices.
    if (index >= kLightmapShiftLimit || static_cast<int>(index) < start)
        return index;
    // The sum is taken as int because shift may be negative. With start 5 and shift -2, index 5
    // becomes 3, index 4 stays 4 and 0xFFFF stays 0xFFFF.
    return static_cast<uint16_t>(static_cast<int>(index) + shift);
}

// Null for a null scene, for a scene without this manager, and for a manager of another type; the
// type check is what makes the downcast valid.
LightmapSettings* LightmapSettingsOfScene(const Scene* scene)
{
    Object* manager = scene != nullptr ? scene->GetLevelManager(kManagerLightmapSettings) : nullptr;
    return manager != nullptr && manager->IsDerivedFrom(LightmapSettings::s_TypeRecord)
               ? static_cast<LightmapSettings*>(manager)
               : nullptr;
}

// The scene manager's load notification: (scene handle, awake queue, load mode). The handle and
// the mode are integers carried in pointer-sized arguments, not addresses.
void OnLightmapSceneLoaded(EngineEventArg handle, EngineEventArg queue, EngineEventArg mode)
{
    // The queue keeps its objects in buckets, while the merge wants one plain array. The list is
    // temporary and lives only for this call; a null queue gives an empty one.
    dynamic_array<Object*> loaded(kMemTempAlloc);
    if (const auto* objects = static_cast<const AwakeFromLoadQueue*>(queue))
        for (int bucket = 0; bucket < kAwakeFromLoadQueueBucketCount; ++bucket)
            for (const AwakeFromLoadQueue::Item& item : objects->GetItems(bucket))
                if (item.object != nullptr)
                    loaded.push_back(item.object);
    LightmapSettingsOnSceneLoaded(static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)), loaded.data(),
                                  static_cast<int>(loaded.size()),
                                  static_cast<int>(reinterpret_cast<intptr_t>(mode)));
}

// The scene manager's unload notification: (scene handle, unused).
void OnLightmapSceneUnloaded(EngineEventArg handle, EngineEventArg)
{
    LightmapSettingsOnSceneUnloaded(static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)));
}

// The arguments are the scenes themselves here, not handles as in the load and unload
// notifications. Either may be null.
void OnLightmapActiveSceneChanged(EngineEventArg previous, EngineEventArg current)
{
    LightmapSettingsOnActiveSceneChanged(LightmapSettingsOfScene(static_cast<const Scene*>(previous)),
                                         LightmapSettingsOfScene(static_cast<const Scene*>(current)));
}

bool s_LightmapCallbacksRegistered = false;
} // namespace

const char* GetLightmapsModeName(int mode)
{
    switch (mode)
    {
    case kLightmapsModeNonDirectional:
        return "Non-Directional";
    case kLightmapsModeCombinedDirectional:
        return "Directional";
    case kLightmapsModeSeparateDirectional:
        return "Directional Specular";
    default:
        return "";
    }
}

void LightmapRenderData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier use of the record happen before the
    // delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        NIMBO_DELETE(this, kMemRenderer);
}

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

LightmapSettings::~LightmapSettings()
{
    // Gives up only this object's own reference. A render that still holds the record keeps it
    // alive and deletes it with its own Release.
    if (m_RenderData != nullptr)
        m_RenderData->Release();
}

void LightmapSettings::Reset()
{
    // Only the GI settings and the CPU usage go back to defaults here; the lightmaps, probes,
    // scene mapping and render data are left alone.
    LevelGameManager::Reset();
    m_GISettings.Reset();
    m_RuntimeCPUUsage = kDefaultRuntimeCPUUsage;
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    LevelGameManager::AwakeFromLoad(mode);
    // Loading fills m_Lightmaps with references only. The texture IDs the draws use are looked up
    // here, after the transfer.
    UpdateRenderData();
}

template <typename TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    // Stored under the probes' class name even where a test registers no probes class.
    PPtr<Object> lightProbes = PPtr<Object>::FromInstanceID(m_LightProbes.GetInstanceID());
    // The probes go through a PPtr<Object> with the same instance ID. The line after copies the ID
    // back, so one that was read or remapped reaches m_LightProbes.
    TransferNamedPPtr(transfer, lightProbes, "m_LightProbes", "PPtr<LightProbes>");
    m_LightProbes = PPtr<LightProbes>::FromInstanceID(lightProbes.GetInstanceID());
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    bool legacyFile = false;
    // A remap transfer skips the plain values below, so it neither reads nor writes the mode in
    // the render data.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // Reading writes straight into the record, so one that a render still holds must be
        // replaced by a copy first.
        if constexpr (TransferFunction::IsReading())
            MakeRenderDataUnique();
        // The mode lives in the render data, which the draws read.
        LightmapRenderData& data = GetRenderData();
        transfer.Transfer(data.lightmapsMode, "m_LightmapsMode", kMetaFlagAlignBytes);
        transfer.Transfer(m_GISettings, "m_GISettings");
        transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Runs after the fields are read, so files of version 3 or lower end up directional
            // whatever mode was read from them.
            if (transfer.IsFileVersionAtMost(3))
                data.lightmapsMode = kLightmapsModeCombinedDirectional;
            legacyFile = transfer.IsFileVersionAtMost(1);
        }
    }
    // Whatever the transfer, the legacy mode word 2 is the old baked-only setting.
    if (legacyFile || GetRenderData().legacyMode == 2)
    {
        // Setting the word back to 1 makes the conversion run once; otherwise each later transfer
        // would overwrite the baked and realtime switches again.
        MakeRenderDataUnique();
        GetRenderData().legacyMode = 1;
        m_GISettings.m_EnableBakedLightmaps = true;
        m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(LightmapSettings, "LightmapSettings")

void LightmapSettings::InitializeClass()
{
    // Without the flag a second call would register the handlers twice, and each scene event would
    // then be handled twice.
    if (s_LightmapCallbacksRegistered)
        return;
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.sceneLoadedAfterAwake.Register(&OnLightmapSceneLoaded);
    events.sceneManagerChanged.Register(&OnLightmapSceneUnloaded);
    events.activeSceneChanged.Register(&OnLightmapActiveSceneChanged);
    s_LightmapCallbacksRegistered = true;
}

// Must unregister the same function pointers from the same events as InitializeClass. Clearing the
// flag lets the class be initialized again.
void LightmapSettings::CleanupClass()
{
    if (!s_LightmapCallbacksRegistered)
        return;
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.sceneLoadedAfterAwake.Unregister(&OnLightmapSceneLoaded);
    events.sceneManagerChanged.Unregister(&OnLightmapSceneUnloaded);
    events.activeSceneChanged.Unregister(&OnLightmapActiveSceneChanged);
    s_LightmapCallbacksRegistered = false;
}

LightmapRenderData& LightmapSettings::GetRenderData()
{
    if (m_RenderData == nullptr)
        m_RenderData = NIMBO_NEW(LightmapRenderData, kMemRenderer);
    return *m_RenderData;
}

LightmapRenderData* LightmapSettings::AcquireRenderData()
{
    // The extra reference raises the count above 1, and that is what makes the next
    // MakeRenderDataUnique copy the record instead of changing it under the reader.
    LightmapRenderData& data = GetRenderData();
    data.Retain();
    return &data;
}

void LightmapSettings::MakeRenderDataUnique()
{
    LightmapRenderData& data = GetRenderData();
    // A count of 1 means only this object holds the record, so it can be changed in place. New
    // references are handed out on the main thread, so none can appear between this test and the
    // change.
    if (data.GetRefCount() == 1)
        return;
    LightmapRenderData* copy = NIMBO_NEW(LightmapRenderData, kMemRenderer);
    copy->legacyMode = data.legacyMode;
    copy->lightmapsMode = data.lightmapsMode;
    copy->lightmaps = data.lightmaps;
    copy->realtimeLightmaps = data.realtimeLightmaps;
    // Released only after the copy is complete: if the reader has let go in the meantime, this
    // call deletes the old record.
    data.Release();
    m_RenderData = copy;
}

void LightmapSettings::UpdateRenderData()
{
    // Readers keep the old IDs until they release their record. The mode and the realtime
    // lightmaps carry over unchanged; only the static pairs are rebuilt.
    MakeRenderDataUnique();
    LightmapRenderData& data = GetRenderData();
    // The new entries hold no defined value until the loop has written both IDs of each pair.
    data.lightmaps.resize_uninitialized(m_Lightmaps.size());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        data.lightmaps[i].lightmap = LightmapTextureIdOrBlack(m_Lightmaps[i].m_Lightmap);
        data.lightmaps[i].indirect = LightmapTextureIdOrBlack(m_Lightmaps[i].m_IndirectLightmap);
    }
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    // The old ranges describe slots of the replaced array. With them gone, a later scene unload
    // finds no range and leaves the new lightmaps alone.
    m_SceneRanges.clear();
    UpdateRenderData();
}

void LightmapSettings::SetRealtimeLightmaps(const LightmapRenderData::RealtimeLightmap* lightmaps, size_t count)
{
    // Realtime lightmaps are stored only in the render data, with no member to rebuild them from,
    // so MakeRenderDataUnique has to copy them. A count of 0 empties the list.
    MakeRenderDataUnique();
    LightmapRenderData& data = GetRenderData();
    data.realtimeLightmaps.assign(lightmaps, lightmaps + count);
}

bool LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int added = static_cast<int>(lightmaps.size());
    // An empty list succeeds but records no range, so unloading that scene later removes no
    // lightmaps.
    if (added <= 0)
        return true;
    const int existing = static_cast<int>(m_Lightmaps.size());
    // The sum may reach 65533 but not 65534: with 65530 held, 3 more fit and 4 are refused. The
    // highest index is then 65532, below both markers.
    if (existing + added >= static_cast<int>(kLightmapShiftLimit))
    {
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", added,
                           kMaxLightmaps));
        return false;
    }
    m_Lightmaps.reserve(m_Lightmaps.size() + lightmaps.size());
    for (const LightmapData& lightmap : lightmaps)
        m_Lightmaps.push_back(lightmap);
    // The first index is the size before the append, the same number the merge shifts the scene's
    // renderers by.
    m_SceneRanges.push_back(LightmapSceneRange{sceneHandle, existing, added});
    UpdateRenderData();
    return true;
}

// Cuts the scene's slots out and tells the caller how to move the indices behind them. With ranges
// at 0 (3 maps), 3 (2 maps) and 5 (4 maps), removing the middle one moves the last range to 3 and
// returns {5, -2}, so index 5 becomes 3 and 8 becomes 6.
LightmapRemoveResult LightmapSettings::RemoveLightmaps(int32_t sceneHandle)
{
    size_t rangeIndex = 0;
    while (rangeIndex < m_SceneRanges.size() && m_SceneRanges[rangeIndex].sceneHandle != sceneHandle)
        ++rangeIndex;
    if (rangeIndex == m_SceneRanges.size())
        return {};
    const LightmapSceneRange range = m_SceneRanges[rangeIndex];
    // The ranges are ours, but the lightmaps may have been replaced by a script since.
    if (range.firstIndex < 0 || range.count < 0 ||
        static_cast<size_t>(range.firstIndex) + static_cast<size_t>(range.count) > m_Lightmaps.size())
    {
        // Nothing is changed in this case, and the empty result makes the caller shift no static
        // indices.
        ErrorString(Format("The lightmaps of scene %d do not lie inside the lightmap array", sceneHandle));
        return {};
    }
    m_Lightmaps.erase(m_Lightmaps.begin() + range.firstIndex, m_Lightmaps.begin() + range.firstIndex + range.count);
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    // Ranges are kept in append order, so after the erase this position holds the next scene's
    // range, if there is one. Each range behind the gap moves down by the removed count.
    const bool followed = rangeIndex < m_SceneRanges.size();
    for (size_t i = rangeIndex; i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].firstIndex -= range.count;
    UpdateRenderData();
    if (!followed)
        return {};
    return LightmapRemoveResult{range.firstIndex + range.count, -range.count};
}

int LightmapSettings::GetLightmapsMode() const
{
    // Answers with the default of a new record rather than making one, since the method is const.
    return m_RenderData != nullptr ? m_RenderData->lightmapsMode : kLightmapsModeCombinedDirectional;
}

void LightmapSettings::SetLightmapsMode(int mode)
{
    MakeRenderDataUnique();
    GetRenderData().lightmapsMode = mode;
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap speaks for the whole array: one decode vector is returned whatever
    // formats the others have.
    const Texture2D* texture = m_Lightmaps.empty() ? nullptr : static_cast<const Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (texture == nullptr)
        return kNeutralLightmapDecode;
    const bool linear = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
    return GetTextureDecodeValues(texture->GetLightmapFormat(), linear);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues()
{
    // Realtime lightmaps are RGBM in linear space; gamma space reads them through 1 / 2.2.
    return GetActiveColorSpace() == 0 ? Vector4f(5.0f, 1.0f / 2.2f, 0.0f, 0.0f) : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes;
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes = PPtr<LightProbes>(probes);
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = m_LightProbes;
    return probes != nullptr && probes->GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = m_LightProbes;
    return probes != nullptr && probes->GetTetrahedraCount() > 0;
}

void LightmapSettings::MergeLoadedSceneLightmaps(int32_t sceneHandle, Object* const* loaded, int count)
{
    // The first settings object among the loaded ones is taken as the scene's own. Without one, or
    // when it is this very object, there is nothing to merge.
    LightmapSettings* other = nullptr;
    for (int i = 0; i < count && other == nullptr; ++i)
        if (loaded[i] != nullptr && loaded[i]->IsDerivedFrom(s_TypeRecord))
            other = static_cast<LightmapSettings*>(loaded[i]);
    if (other == nullptr || other == this)
        return;
    const EnlightenSceneMapping& otherMapping = other->GetEnlightenSceneMapping();
    if (!other->m_Lightmaps.empty() || otherMapping.HasSystems())
    {
        // Only a warning: the merge goes on, and the current mode stays in force for the added
        // lightmaps too.
        if (other->GetLightmapsMode() != GetLightmapsMode())
            WarningString(Format("The loaded level has a different lightmaps mode than the current one. Current: %s. "
                                 "Loaded: %s. Will use: %s.",
                                 GetLightmapsModeName(GetLightmapsMode()),
                                 GetLightmapsModeName(other->GetLightmapsMode()),
                                 GetLightmapsModeName(GetLightmapsMode())));
        // The limit is checked before any renderer moves: a refused scene's renderers keep their
        // indices instead of pointing past the array.
        const int staticShift = static_cast<int>(m_Lightmaps.size());
        if (staticShift + static_cast<int>(other->m_Lightmaps.size()) >= static_cast<int>(kLightmapShiftLimit))
            AppendLightmaps(sceneHandle, other->m_Lightmaps); // logs the refusal
        else
        {
            // Both shifts are the counts held before anything is appended, so this must come
            // before the two appends. With 4 lightmaps held, the new scene's index 0 becomes 4 and
            // its index 1 becomes 5.
            OffsetLoadedSceneLightmapIndices(loaded, count, staticShift,
                                             m_EnlightenSceneMapping.GetSystemAtlasCount());
            AppendLightmaps(sceneHandle, other->m_Lightmaps);
            if (otherMapping.HasSystems())
                m_EnlightenSceneMapping.AppendScene(sceneHandle, otherMapping);
        }
    }
    // A scene that brings probes replaces the current reference; one without probes leaves it as
    // it was.
    if (other->HasLightProbes())
        m_LightProbes = other->m_LightProbes;
}

void LightmapSettings::OnSceneUnloaded(int32_t sceneHandle)
{
    EnlightenRemoveResult realtime;
    const int range = m_EnlightenSceneMapping.FindSceneRange(sceneHandle);
    if (range >= 0)
    {
        realtime = m_EnlightenSceneMapping.RemoveScene(range);
        NotifyClusterSceneGIMappingRemoved(sceneHandle);
    }
    const LightmapRemoveResult baked = RemoveLightmaps(sceneHandle);
    // Both removals are finished first, so the renderers are walked once with the two shifts
    // together.
    OffsetLightmapIndices(baked.start, baked.shift, realtime.realtimeStart, realtime.realtimeShift);
}

void LightmapSettings::OnBecameActiveScene(int32_t sceneHandle)
{
    // The active scene owns everything this instance holds at this point, so its range covers the
    // whole array from 0 and earlier ranges are dropped.
    m_EnlightenSceneMapping.AssignToScene(sceneHandle);
    m_SceneRanges.clear();
    if (!m_Lightmaps.empty())
        m_SceneRanges.push_back(LightmapSceneRange{sceneHandle, 0, static_cast<int32_t>(m_Lightmaps.size())});
}

void LightmapSettings::TakeMergedStateFrom(LightmapSettings& previous)
{
    // Merging with itself would assign the realtime list from its own storage.
    if (&previous == this)
        return;
    m_LightProbes = previous.m_LightProbes;
    m_Lightmaps = previous.m_Lightmaps;
    m_SceneRanges = previous.m_SceneRanges;
    m_EnlightenSceneMapping = previous.m_EnlightenSceneMapping;
    // Needs the copied lightmaps. The realtime ones follow separately from the previous record,
    // while the mode, the GI settings and the CPU usage remain this scene's own.
    UpdateRenderData();
    const LightmapRenderData& realtime = previous.GetRenderData();
    SetRealtimeLightmaps(realtime.realtimeLightmaps.data(), realtime.realtimeLightmaps.size());
}

LightmapSettings* GetLightmapSettings()
{
    Object* manager = GetManagerFromContext(kManagerLightmapSettings);
    return manager != nullptr && manager->IsDerivedFrom(LightmapSettings::s_TypeRecord)
               ? static_cast<LightmapSettings*>(manager)
               : nullptr;
}

// The pointer leads into the manager object, so it is valid only as long as that object lives, and
// another scene becoming active means another record.
GISettings* GetGISettings()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

void OffsetLightmapIndices(int staticStart, int staticShift, int realtimeStart, int realtimeShift)
{
    if (staticShift == 0 && realtimeShift == 0)
        return;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Renderer>(), renderers);
    for (Object* object : renderers)
    {
        // Persistent renderers belong to assets, not to a loaded scene, so their indices do not
        // refer to the merged array.
        if (object->IsPersistent())
            continue;
        RendererData& data = static_cast<Renderer*>(object)->GetRendererDataWritable();
        if (staticShift != 0)
            data.lightmapIndex[0] = ShiftedLightmapIndex(data.lightmapIndex[0], staticStart, staticShift);
        if (realtimeShift != 0)
            data.lightmapIndex[1] = ShiftedLightmapIndex(data.lightmapIndex[1], realtimeStart, realtimeShift);
    }
    if (TerrainModuleInterface* terrain = GetTerrainModule())
        terrain->ShiftLightmapIndices(staticStart, staticShift, realtimeStart, realtimeShift);
}

void OffsetLoadedSceneLightmapIndices(Object* const* loaded, int count, int staticShift, int realtimeShift)
{
    if (staticShift == 0 && realtimeShift == 0)
        return;
    // Only the new scene's objects are touched, because renderers of scenes loaded earlier already
    // point at their final slots. The start is 0, so every index that is not a marker moves.
    for (int i = 0; i < count; ++i)
    {
        if (loaded[i] == nullptr || !loaded[i]->IsDerivedFrom(*TypeOf<Renderer>()))
            continue;
        RendererData& data = static_cast<Renderer*>(loaded[i])->GetRendererDataWritable();
        data.lightmapIndex[0] = ShiftedLightmapIndex(data.lightmapIndex[0], 0, staticShift);
        data.lightmapIndex[1] = ShiftedLightmapIndex(data.lightmapIndex[1], 0, realtimeShift);
    }
    if (TerrainModuleInterface* terrain = GetTerrainModule())
        terrain->ShiftSceneLightmapIndices(loaded, count, staticShift, realtimeShift);
}

void LightmapSettingsOnSceneLoaded(int32_t sceneHandle, Object* const* loaded, int count, int loadMode)
{
    if (LightmapSettings* current = GetLightmapSettings())
    {
        // Modes 1 and 5 add the scene without making it active.
        if (loadMode == 1 || loadMode == 5)
            current->MergeLoadedSceneLightmaps(sceneHandle, loaded, count);
        else
            current->OnBecameActiveScene(sceneHandle);
    }
    // The cluster side is told of the load even when there are no lightmap settings, and only
    // after the merge or takeover is done.
    NotifyClusterSceneLoaded(sceneHandle);
}

void LightmapSettingsOnSceneUnloaded(int32_t sceneHandle)
{
    if (LightmapSettings* current = GetLightmapSettings())
        current->OnSceneUnloaded(sceneHandle);
}

void LightmapSettingsOnActiveSceneChanged(LightmapSettings* previous, LightmapSettings* current)
{
    // When either scene lacks settings nothing is moved, and the new one keeps what it has.
    if (previous != nullptr && current != nullptr)
        current->TakeMergedStateFrom(*previous);
}
