// The realtime GI scene mapping as a scene file carries it: fuzzed bytes read by the stream
// reader, the byte-swapping reader and the tolerant reader, then merged into a mapping of our own
// as a scene added without becoming active, its lookups asked, and every scene's share cut out
// again in a fuzzed order. Records name systems, renderers and atlases by index; none of them
// may be trusted.
//
// The first input byte chooses: bits 0-1 stream, swapped, tolerant; bit 2 marks the data
// byte-swapped for the tolerant reader; bits 3-7 pick which range goes first on removal. The
// rest is the data.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/GI/Enlighten/GIInterface.h"
#include "Runtime/Rendering/EnlightenSceneMapping.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdlib>
#include <vector>

namespace
{
Hash128 SceneMappingFuzzHash(uint8_t tag)
{
    Hash128 hash;
    hash.bytes[0] = tag;
    hash.bytes[1] = 0x5A;
    return hash;
}

// One scene's share: `systems` systems of two renderers and one atlas each, renderers from
// firstRenderer, and a terrain over the last two systems.
EnlightenSceneMapping SceneMappingFuzzShare(int systems, InstanceID firstRenderer, uint8_t tag)
{
    EnlightenSceneMapping mapping;
    for (int s = 0; s < systems; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = static_cast<uint32_t>(mapping.GetRenderers().size());
        system.rendererSize = 2;
        system.atlasIndex = s;
        system.atlasOffsetX = 8 * s;
        system.inputSystemHash = SceneMappingFuzzHash(tag++);
        system.radiositySystemHash = SceneMappingFuzzHash(tag++);
        mapping.GetSystems().push_back(system);
        for (int r = 0; r < 2; ++r)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = PPtr<Object>::FromInstanceID(firstRenderer++);
            renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.5f * r, 0.0f);
            renderer.systemId = s;
            renderer.instanceHash = SceneMappingFuzzHash(tag++);
            mapping.GetRenderers().push_back(renderer);
        }
        mapping.GetSystemAtlases().push_back({64, SceneMappingFuzzHash(tag++), s});
    }
    if (systems >= 2)
        mapping.GetTerrainChunksInformation().push_back({systems - 2, 2, 1});
    mapping.GetProbesets().push_back(SceneMappingFuzzHash(tag));
    mapping.BuildRendererLookup();
    return mapping;
}

const TypeTree& SceneMappingTree()
{
    static TypeTree* tree = []
    {
        auto* made = new TypeTree();
        EnlightenSceneMapping value;
        TypeTreeTransfer transfer(*made, 0);
        transfer.Transfer(value, "Base");
        return made;
    }();
    return *tree;
}

std::vector<uint8_t> SceneMappingWritten(uint8_t mode, EnlightenSceneMapping& mapping)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    transfer.Transfer(mapping, "Base");
    transfer.CompleteWriting();
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), memory.begin(), memory.end());
    return bytes;
}

template <typename Reader>
void SceneMappingStreamRead(const dynamic_array<uint8_t>& memory, EnlightenSceneMapping& mapping)
{
    MemoryCacheReader source(memory);
    Reader transfer;
    transfer.SetupRead(source, 0, memory.size());
    transfer.Transfer(mapping, "Base");
    transfer.EndRead();
}

void SceneMappingSafeRead(const dynamic_array<uint8_t>& memory, uint32_t flags,
                          EnlightenSceneMapping& mapping)
{
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(SceneMappingTree().Root(), 0, memory.size(), flags, kMemSerialization)
        .InitRead(source, 0, memory.size());
    transfer.Transfer(mapping, "Base");
    if (transfer.GetFieldStackDepth() != 0 || transfer.GetArrayStackDepth() != 0)
        std::abort(); // a field was left open
}

struct SceneMappingFuzzSystem : GISystem
{
    bool IsOutputReady() const override { return true; }
    GISystemPlacement GetLightmapPlacement() const override { return {2.0f, 2.0f, 0.25f, 0.5f}; }
};

void AskEveryLookup(const EnlightenSceneMapping& mapping)
{
    // The lookup a merge or removal kept in step equals a full rebuild.
    EnlightenSceneMapping rebuilt = mapping;
    rebuilt.BuildRendererLookup();
    const auto& kept = mapping.GetRendererLookup();
    const auto& fresh = rebuilt.GetRendererLookup();
    if (kept.size() != fresh.size())
        std::abort();
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].instanceID != fresh[i].instanceID || kept[i].rendererIndex != fresh[i].rendererIndex)
            std::abort();

    const SceneMappingFuzzSystem system;
    for (const EnlightenRendererInformation& renderer : mapping.GetRenderers())
    {
        const InstanceID id = renderer.renderer.GetInstanceID();
        const EnlightenRendererInformation* found = mapping.GetRendererInformation(id);
        if (found == nullptr || found->renderer.GetInstanceID() != id)
            std::abort(); // every record's renderer is found
        (void)mapping.GetSystemHash(id);
        (void)mapping.GetTerrainInstanceHash(id);
        (void)CalculateRealtimeLightmapST(&system, *found);
        int first = 0, x = 0, y = 0;
        mapping.GetTerrainChunks(id, first, x, y);
    }
    for (int s = -1; s <= mapping.GetSystemCount(); ++s)
    {
        (void)mapping.GetSystemRenderer(s);
        (void)mapping.GetSystemRendererCount(s);
        if (s < 0 || s == mapping.GetSystemCount())
            continue;
        const Hash128 hash = mapping.GetSystems()[static_cast<size_t>(s)].inputSystemHash;
        (void)mapping.GetSystemAtlasForHash(hash);
        int x = 0, y = 0;
        mapping.GetTerrainChunkCounts(x, y, hash);
        Vector4f st;
        for (const EnlightenRendererInformation& renderer : mapping.GetRenderers())
            mapping.GetTerrainChunkUVST(st, renderer.renderer.GetInstanceID(), hash);
    }
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    mapping.GetProbeSetHashes(hashes);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    EnlightenSceneMapping share = SceneMappingFuzzShare(3, 5000, 40);
    WriteSeedFile(folder, "stream", SceneMappingWritten(0, share));
    WriteSeedFile(folder, "tolerant", SceneMappingWritten(2, share));
    WriteSeedFile(folder, "tolerant-last-first", SceneMappingWritten(2 | (1 << 3), share));
    EnlightenSceneMapping empty;
    WriteSeedFile(folder, "empty-stream", SceneMappingWritten(0, empty));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data + 1, data + size);
    EnlightenSceneMapping loaded;
    switch (mode & 3)
    {
    case 0:
        SceneMappingStreamRead<StreamReadTransfer>(memory, loaded);
        break;
    case 1:
        SceneMappingStreamRead<SwappedStreamReadTransfer>(memory, loaded);
        break;
    default:
        SceneMappingSafeRead(memory, (mode & 4) != 0 ? uint32_t(kSwapEndianess) : 0u, loaded);
        break;
    }
    AskEveryLookup(loaded);

    // The active scene's own share, the loaded one as an added scene, and a third after it.
    EnlightenSceneMapping current = SceneMappingFuzzShare(2, 100, 1);
    current.AssignToScene(1);
    current.AppendScene(2, loaded);
    current.AppendScene(3, SceneMappingFuzzShare(2, 200, 80));
    AskEveryLookup(current);
    // Cut out the scenes from a fuzzed first range on, wrapping round.
    int next = (mode >> 3) % 3;
    for (int attempt = 0; attempt < 3 && !current.GetSceneRanges().empty(); ++attempt)
    {
        const int index = next % static_cast<int>(current.GetSceneRanges().size());
        const size_t rangesBefore = current.GetSceneRanges().size();
        const EnlightenRemoveResult result = current.RemoveScene(index);
        if (current.GetSceneRanges().size() == rangesBefore)
            ++next; // refused: its share stays, try the next
        else if (result.realtimeShift > 0)
            std::abort(); // removal only ever moves indices down
        AskEveryLookup(current);
    }
    return 0;
}
