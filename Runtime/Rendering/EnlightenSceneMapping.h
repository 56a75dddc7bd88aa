#pragma once
// The table that ties the renderers and terrains of the loaded scenes to the realtime GI data:
// which GI system each renderer belongs to and where its realtime lightmap lies inside it, which
// systems share one realtime lightmap (a system atlas), which systems cover a terrain in chunks,
// and the probe sets. Stored inside LightmapSettings; each scene added without becoming active
// appends its share and unloading cuts it out again. A renderer's realtime lightmap index is the
// index of its system's atlas here.
//
// Lookups tolerate absent entries and indices out of range (null, -1, false, 0 or a zero hash,
// nothing logged). Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/RemapTransfer.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class GISystem;

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;                          // the renderer or terrain
    Vector4f dynamicLightmapSTInSystem{1, 1, 0, 0}; // scale and offset inside its system
    int32_t systemId = -1;                          // index into the systems
    Hash128 instanceHash;

    static constexpr const char* GetTypeString() { return "EnlightenRendererInformation"; }
    static constexpr size_t kStoredBytesAtLeast = 4 + 8 + 16 + 4 + 16;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0; // first of the system's renderers
    uint32_t rendererSize = 0;  // how many consecutive renderers
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static constexpr const char* GetTypeString() { return "EnlightenSystemInformation"; }
    static constexpr size_t kStoredBytesAtLeast = 4 * 5 + 16 + 16;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static constexpr const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    static constexpr size_t kStoredBytesAtLeast = 4 + 16 + 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

// numChunksInX * numChunksInY consecutive systems from firstSystemId; chunk j lies in column
// j % numChunksInX and row j / numChunksInX.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static constexpr const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    static constexpr size_t kStoredBytesAtLeast = 4 * 3;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// One scene's share of a merged array: the mapping's systems, or LightmapSettings's lightmaps.
struct LightmapSceneRange
{
    int32_t sceneHandle = -1;
    int32_t firstIndex = 0;
    int32_t count = 0;

    bool operator==(const LightmapSceneRange&) const = default;
};

// What removing a scene's share asks of the realtime lightmap indices of the renderers left:
// indices at or above start move by shift. {-1, 0} when nothing needs moving.
struct EnlightenRemoveResult
{
    int32_t realtimeStart = -1;
    int32_t realtimeShift = 0;

    bool operator==(const EnlightenRemoveResult&) const = default;
};

class EnlightenSceneMapping
{
public:
    struct RendererLookupEntry
    {
        InstanceID instanceID;
        int32_t rendererIndex;
    };

    EnlightenSceneMapping() = default;

    static constexpr const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Lookups.
    const EnlightenRendererInformation* GetRendererInformation(InstanceID renderer) const;
    Hash128 GetInstanceHash(InstanceID renderer) const;
    Hash128 GetSystemHash(InstanceID renderer) const;
    Hash128 GetTerrainInstanceHash(InstanceID terrain) const;
    const EnlightenRendererInformation* GetSystemRenderer(int systemIndex) const;
    int GetSystemRendererCount(int systemIndex) const;
    int GetSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlasForHash(const Hash128& inputSystemHash) const;
    bool GetTerrainChunks(InstanceID terrain, int& firstSystemId, int& numChunksInX, int& numChunksInY) const;
    bool GetTerrainChunkUVST(Vector4f& uvST, InstanceID terrain, const Hash128& inputSystemHash) const;
    bool GetTerrainChunkCounts(int& numChunksInX, int& numChunksInY, const Hash128& inputSystemHash) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const;
    void GetProbeSetHashes(dynamic_array<Hash128>& hashes) const;
    int FindSceneRange(int32_t sceneHandle) const;

    // Changes, by LightmapSettings as scenes come and go.
    void AssignToScene(int32_t sceneHandle);
    // The other mapping's lookup must be current (it is after a read or BuildRendererLookup).
    void AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // A range whose systems, renderers or atlases do not lie inside the arrays logs an error and
    // removes nothing ({-1, 0}).
    EnlightenRemoveResult RemoveScene(int rangeIndex);
    void BuildRendererLookup();
    void Clear();

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunksInformation() const
    {
        return m_TerrainChunks;
    }
    const dynamic_array<LightmapSceneRange>& GetSceneRanges() const { return m_SceneRanges; }
    const dynamic_array<RendererLookupEntry>& GetRendererLookup() const { return m_RendererLookup; }

    // The writers of the data (the builder, tests); BuildRendererLookup after changing renderers.
    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunksInformation()
    {
        return m_TerrainChunks;
    }

    int GetSystemCount() const { return static_cast<int>(m_Systems.size()); }
    int GetSystemAtlasCount() const { return static_cast<int>(m_SystemAtlases.size()); }
    bool HasSystems() const { return !m_Systems.empty(); }

private:
    // First terrain-chunk entry whose first system's first renderer is the terrain.
    const EnlightenTerrainChunksInformation* FindTerrainChunksEntry(InstanceID terrain) const;
    // The lookup after the records [firstRemoved, firstRemoved + removedCount) were erased.
    void RebaseRendererLookupAfterRemoval(uint32_t firstRemoved, uint32_t removedCount);
    // Whether a range's systems and the renderers and atlases they name lie inside the arrays.
    bool IsSceneRangeValid(const LightmapSceneRange& range) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers{kMemDynamicArray};
    dynamic_array<EnlightenSystemInformation> m_Systems{kMemDynamicArray};
    dynamic_array<Hash128> m_Probesets{kMemDynamicArray};
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases{kMemDynamicArray};
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks{kMemDynamicArray};

    dynamic_array<LightmapSceneRange> m_SceneRanges{kMemDynamicArray};
    dynamic_array<RendererLookupEntry> m_RendererLookup{kMemDynamicArray};
};

// A renderer's realtime lightmap scale and offset: its value inside its system, turned into the
// realtime lightmap's space by the system's placement once the system's output exists.
Vector4f CalculateRealtimeLightmapST(const GISystem* system, const EnlightenRendererInformation& renderer);

template <typename TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    // Only the renderer references need remapping.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Transfer(m_Probesets, "m_Probesets");
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    }
    // A remap that writes back changes the ids the lookup is sorted by.
    if constexpr (TransferFunction::IsReading() || std::is_same_v<TransferFunction, RemapTransfer>)
        BuildRendererLookup();
}
