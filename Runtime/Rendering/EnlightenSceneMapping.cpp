/*
 * Keeps the realtime GI records of several scenes in shared flat arrays of renderers, systems,
 * atlases and terrain chunks that refer to each other by index. AppendScene copies another
 * mapping's records to the end and shifts their indices; RemoveScene cuts one scene's block out
 * and shifts back what follows, guided by ranges that tell which systems belong to which scene.
 * Queries by renderer use a lookup sorted by instance ID, which must be updated whenever the
 * renderer array changes. Queries by system hash or terrain scan the arrays, and indices stored in
 * the records are checked against the array sizes before use.
 */
#include "Runtime/Rendering/EnlightenSceneMapping.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GI/Enlighten/GIInterface.h"

#include <algorithm>
#include <cstring>

namespace
{
// Indices read from a file may sit anywhere in the int range: re-basing them wraps instead of
// overflowing, and the lookups reject what then lies outside the arrays.
int32_t ShiftedMappingIndex(int32_t value, int32_t shift)
{
    // The sum is taken in uint32_t, where wrapping is defined: 5 shifted by -3 gives 2, and
    // 2147483647 shifted by 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(shift));
}

// Copies raw bytes, so T must be trivially copyable. The source must be a different array, because
// its size is read again after the target has grown.
template <typename T>
void AppendMappingRecords(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    const size_t first = to.size();
    to.resize_uninitialized(first + from.size());
    // An empty array may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!from.empty())
        std::memcpy(static_cast<void*>(to.data() + first), from.data(), from.size() * sizeof(T));
}
} // namespace

// Makes one entry per renderer record, sorts by instance ID and drops repeats. Records with IDs 7,
// 4, 7 sort to (4, 1), (7, 0), (7, 2); the last pair goes, so 7 leads to record 0. Any change to
// m_Renderers that does not update the lookup itself must be followed by this call.
void EnlightenSceneMapping::BuildRendererLookup()
{
    m_RendererLookup.resize_uninitialized(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup[i] = {m_Renderers[i].renderer.GetInstanceID(), static_cast<int32_t>(i)};
    // Stable, so of several records naming one renderer the first stays.
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const RendererLookupEntry& a, const RendererLookupEntry& b)
                     { return a.instanceID < b.instanceID; });
    // std::unique compares neighbours only, so it depends on the sort above.
    RendererLookupEntry* last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                                            [](const RendererLookupEntry& a, const RendererLookupEntry& b)
                                            { return a.instanceID == b.instanceID; });
    m_RendererLookup.resize_uninitialized(static_cast<size_t>(last - m_RendererLookup.begin()));
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_SceneRanges.clear();
    // Entries left behind would index into the renderer array just emptied.
    m_RendererLookup.clear();
}

// Binary search over the sorted lookup, null for an unknown renderer. The pointer leads into
// m_Renderers, so do not hold it across an append, a removal or a clear.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(InstanceID renderer) const
{
    const RendererLookupEntry* found = std::lower_bound(
        m_RendererLookup.begin(), m_RendererLookup.end(), renderer,
        [](const RendererLookupEntry& entry, InstanceID id) { return entry.instanceID < id; });
    if (found == m_RendererLookup.end() || found->instanceID != renderer)
        return nullptr;
    // Needs no range check: the lookup is built from positions in m_Renderers and shifted along
    // with them.
    return &m_Renderers[static_cast<size_t>(found->rendererIndex)];
}

Hash128 EnlightenSceneMapping::GetInstanceHash(InstanceID renderer) const
{
    const EnlightenRendererInformation* info = GetRendererInformation(renderer);
    return info != nullptr ? info->instanceHash : Hash128();
}

// An unknown renderer and a systemId outside the system array both give a default hash.
Hash128 EnlightenSceneMapping::GetSystemHash(InstanceID renderer) const
{
    const EnlightenRendererInformation* info = GetRendererInformation(renderer);
    if (info == nullptr || info->systemId < 0 || info->systemId >= GetSystemCount())
        return Hash128();
    return m_Systems[static_cast<size_t>(info->systemId)].inputSystemHash;
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderer(int systemIndex) const
{
    if (systemIndex < 0 || systemIndex >= GetSystemCount())
        return nullptr;
    const uint32_t first = m_Systems[static_cast<size_t>(systemIndex)].rendererIndex;
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int EnlightenSceneMapping::GetSystemRendererCount(int systemIndex) const
{
    if (systemIndex < 0 || systemIndex >= GetSystemCount())
        return 0;
    return static_cast<int>(m_Systems[static_cast<size_t>(systemIndex)].rendererSize);
}

// A terrain is recognised by the renderer of its first chunk's system. A returned entry therefore
// has a firstSystemId for which GetSystemRenderer is not null.
const EnlightenTerrainChunksInformation*
EnlightenSceneMapping::FindTerrainChunksEntry(InstanceID terrain) const
{
    for (const EnlightenTerrainChunksInformation& entry : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetSystemRenderer(entry.firstSystemId);
        if (first != nullptr && first->renderer.GetInstanceID() == terrain)
            return &entry;
    }
    return nullptr;
}

Hash128 EnlightenSceneMapping::GetTerrainInstanceHash(InstanceID terrain) const
{
    // Dereferenced without a test, relying on what FindTerrainChunksEntry guarantees about the
    // entries it returns.
    if (const EnlightenTerrainChunksInformation* entry = FindTerrainChunksEntry(terrain))
        return GetSystemRenderer(entry->firstSystemId)->instanceHash;
    // A terrain without a chunk entry is looked up like an ordinary renderer.
    return GetInstanceHash(terrain);
}

// Linear scan: of several systems with the same hash the lowest index wins, and -1 means none
// matched.
int EnlightenSceneMapping::GetSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return static_cast<int>(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int index = GetSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[static_cast<size_t>(index)] : nullptr;
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    // Null is accepted so that a failed FindSystem can be passed straight in.
    if (system == nullptr || system->atlasIndex < 0 || system->atlasIndex >= GetSystemAtlasCount())
        return nullptr;
    return &m_SystemAtlases[static_cast<size_t>(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlasForHash(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

// The three outputs are written only on success.
bool EnlightenSceneMapping::GetTerrainChunks(InstanceID terrain, int& firstSystemId, int& numChunksInX,
                                             int& numChunksInY) const
{
    const EnlightenTerrainChunksInformation* entry = FindTerrainChunksEntry(terrain);
    if (entry == nullptr)
        return false;
    firstSystemId = entry->firstSystemId;
    numChunksInX = entry->numChunksInX;
    numChunksInY = entry->numChunksInY;
    return true;
}

// Finds the terrain's chunk whose system has the given hash and returns its scale in x, y and
// offset in z, w. Chunks are numbered along X first: in a grid of 2 by 3, chunk 3 is column 1, row
// 1, which gives (1/2, 1/3, 1/2, 1/3).
bool EnlightenSceneMapping::GetTerrainChunkUVST(Vector4f& uvST, InstanceID terrain,
                                                const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& entry : m_TerrainChunks)
    {
        // Keeps zero out of the divisions below.
        if (entry.numChunksInX <= 0 || entry.numChunksInY <= 0)
            continue;
        const EnlightenRendererInformation* first = GetSystemRenderer(entry.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != terrain)
            continue;
        // Only chunks whose systems exist can match; a count from the file bounds nothing else.
        const int64_t chunks = int64_t(entry.numChunksInX) * entry.numChunksInY;
        // firstSystemId is in range here, since GetSystemRenderer found a record for it, so at
        // least one system is left. With 6 chunks starting at system 4 of 7, only 3 are searched.
        const int64_t present = std::min<int64_t>(chunks, int64_t(GetSystemCount()) - entry.firstSystemId);
        for (int64_t j = 0; j < present; ++j)
        {
            if (m_Systems[static_cast<size_t>(entry.firstSystemId + j)].inputSystemHash != inputSystemHash)
                continue;
            const float nx = static_cast<float>(entry.numChunksInX);
            const float ny = static_cast<float>(entry.numChunksInY);
            uvST = Vector4f(1.0f / nx, 1.0f / ny, static_cast<float>(j % entry.numChunksInX) / nx,
                            static_cast<float>(j / entry.numChunksInX) / ny);
            return true;
        }
    }
    return false;
}

// The hash is compared with the system of each entry's first chunk only.
bool EnlightenSceneMapping::GetTerrainChunkCounts(int& numChunksInX, int& numChunksInY,
                                                  const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& entry : m_TerrainChunks)
    {
        if (entry.firstSystemId < 0 || entry.firstSystemId >= GetSystemCount() ||
            m_Systems[static_cast<size_t>(entry.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        numChunksInX = entry.numChunksInX;
        numChunksInY = entry.numChunksInY;
        return true;
    }
    return false;
}

// The result runs parallel to m_Systems: hashes[i] belongs to system i.
void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const
{
    hashes.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        hashes[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbeSetHashes(dynamic_array<Hash128>& hashes) const
{
    hashes.assign(m_Probesets.begin(), m_Probesets.end());
}

int EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return static_cast<int>(i);
    return -1;
}

// Replaces all ranges by a single one over every system. Without systems none is stored, as
// IsSceneRangeValid rejects a count below 1.
void EnlightenSceneMapping::AssignToScene(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (HasSystems())
        m_SceneRanges.push_back({sceneHandle, 0, GetSystemCount()});
}

// Indices inside the other mapping are relative to its own arrays, so the copies are shifted by
// the sizes ours had before the append: with 4 systems present, an appended systemId of 1 becomes
// 5. Both lookups must be up to date, because they are merged and not rebuilt.
void EnlightenSceneMapping::AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    if (&other == this)
    {
        // Appending a mapping to itself would read sizes and data that change during the append,
        // so it works from a copy.
        const EnlightenSceneMapping copy(other);
        AppendScene(sceneHandle, copy);
        return;
    }
    // Taken before anything is appended: these mark where the copies begin and serve as the
    // shifts.
    const size_t renderers = m_Renderers.size();
    const size_t systems = m_Systems.size();
    const size_t atlases = m_SystemAtlases.size();
    const size_t terrains = m_TerrainChunks.size();
    const int32_t systemBase = static_cast<int32_t>(systems);

    m_SceneRanges.push_back({sceneHandle, systemBase, other.GetSystemCount()});
    AppendMappingRecords(m_Renderers, other.m_Renderers);
    AppendMappingRecords(m_Systems, other.m_Systems);
    AppendMappingRecords(m_SystemAtlases, other.m_SystemAtlases);
    AppendMappingRecords(m_TerrainChunks, other.m_TerrainChunks);

    for (size_t i = renderers; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId = ShiftedMappingIndex(m_Renderers[i].systemId, systemBase);
    for (size_t i = systems; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += static_cast<uint32_t>(renderers);
        m_Systems[i].atlasIndex = ShiftedMappingIndex(m_Systems[i].atlasIndex, static_cast<int32_t>(atlases));
    }
    for (size_t i = atlases; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId = ShiftedMappingIndex(m_SystemAtlases[i].firstSystemId, systemBase);
    for (size_t i = terrains; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId = ShiftedMappingIndex(m_TerrainChunks[i].firstSystemId, systemBase);

    // The other lookup is sorted already: merging it in from the back rebuilds ours in one pass.
    // Of two equal ids ours (the lower index) goes first and stays, as a full rebuild keeps it.
    const size_t mineCount = m_RendererLookup.size();
    const size_t theirsCount = other.m_RendererLookup.size();
    m_RendererLookup.resize_uninitialized(mineCount + theirsCount);
    RendererLookupEntry* lookup = m_RendererLookup.data();
    const RendererLookupEntry* theirs = other.m_RendererLookup.data();
    // out equals mine + taken throughout, so a write lands past our unread entries, and once taken
    // is 0 the rest of ours is already in place. Merging IDs 2, 5 with 5, 9 puts 9 in slot 3 and
    // their 5 in slot 2, while our 2 and 5 stay in slots 0 and 1.
    size_t mine = mineCount, taken = theirsCount, out = mineCount + theirsCount;
    bool equalIds = false;
    // Selects instead of branches: the ids of two loaded files interleave.
    while (taken > 0)
    {
        const RendererLookupEntry next = {theirs[taken - 1].instanceID,
                                          theirs[taken - 1].rendererIndex + static_cast<int32_t>(renderers)};
        // With ours used up this reads slot 0 merely to stay inside the array; the mine > 0 tests
        // below discard the value.
        const RendererLookupEntry ours = lookup[mine > 0 ? mine - 1 : 0];
        // Strictly greater: on equal IDs theirs is written first, from the back, and so ends up
        // behind ours.
        const bool takeOurs = mine > 0 && ours.instanceID > next.instanceID;
        equalIds |= mine > 0 && ours.instanceID == next.instanceID;
        lookup[--out] = takeOurs ? ours : next;
        mine -= takeOurs ? 1 : 0;
        taken -= takeOurs ? 0 : 1;
    }
    if (equalIds)
    {
        RendererLookupEntry* last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                                                [](const RendererLookupEntry& a, const RendererLookupEntry& b)
                                                { return a.instanceID == b.instanceID; });
        m_RendererLookup.resize_uninitialized(static_cast<size_t>(last - m_RendererLookup.begin()));
    }
}

// Expects m_Renderers to be cut already, which is why the size test adds removedCount back. With
// firstRemoved 2 and removedCount 3, index 1 stays, 3 is dropped and 5 becomes 2.
void EnlightenSceneMapping::RebaseRendererLookupAfterRemoval(uint32_t firstRemoved, uint32_t removedCount)
{
    // With one entry per record no id was named twice: dropping the removed records' entries keeps
    // the order and is what a rebuild would give. Otherwise a removed record may have hidden a
    // later one naming the same renderer, which a rebuild finds.
    if (m_RendererLookup.size() != size_t(m_Renderers.size()) + removedCount)
    {
        BuildRendererLookup();
        return;
    }
    // Written whether kept or not, so the scan does not branch on the interleaved indices.
    RendererLookupEntry* lookup = m_RendererLookup.data();
    size_t kept = 0;
    for (size_t i = 0; i < m_RendererLookup.size(); ++i)
    {
        RendererLookupEntry entry = lookup[i];
        const uint32_t index = static_cast<uint32_t>(entry.rendererIndex);
        const bool after = index >= firstRemoved;
        const bool removed = after && index - firstRemoved < removedCount;
        // For a removed entry the subtraction may wrap, but kept does not advance then, so the
        // slot is overwritten or cut off.
        entry.rendererIndex = static_cast<int32_t>(index - (after ? removedCount : 0u));
        lookup[kept] = entry;
        kept += removed ? 0 : 1;
    }
    m_RendererLookup.resize_uninitialized(kept);
}

// RemoveScene relies on this before it erases. The systems must lie inside their array, the span
// from the first system's renderers to the end of the last one's must fit m_Renderers, and each
// system needs an atlas index in range.
bool EnlightenSceneMapping::IsSceneRangeValid(const LightmapSceneRange& range) const
{
    // Widened to 64 bits so that large values cannot overflow in the sums and slip through the
    // comparisons.
    const int64_t firstSystem = range.firstIndex;
    const int64_t systemCount = range.count;
    if (firstSystem < 0 || systemCount < 1 || firstSystem + systemCount > int64_t(m_Systems.size()))
        return false;
    const EnlightenSystemInformation& first = m_Systems[static_cast<size_t>(firstSystem)];
    const EnlightenSystemInformation& last = m_Systems[static_cast<size_t>(firstSystem + systemCount - 1)];
    const uint64_t rendererBegin = first.rendererIndex;
    const uint64_t rendererEnd = uint64_t(last.rendererIndex) + last.rendererSize;
    if (rendererBegin > rendererEnd || rendererEnd > m_Renderers.size())
        return false;
    for (int64_t i = firstSystem; i < firstSystem + systemCount; ++i)
    {
        const int32_t atlas = m_Systems[static_cast<size_t>(i)].atlasIndex;
        if (atlas < 0 || atlas >= GetSystemAtlasCount())
            return false;
    }
    return true;
}

// Gathers the bounds of the scene's block, erases it from each array, then lowers the indices that
// pointed past it. The default result is returned when nothing was removed, and also when the last
// range was, since no later range shifts then.
EnlightenRemoveResult EnlightenSceneMapping::RemoveScene(int rangeIndex)
{
    if (rangeIndex < 0 || rangeIndex >= static_cast<int>(m_SceneRanges.size()))
        return {};
    // A copy, because the entry itself is erased further down.
    const LightmapSceneRange range = m_SceneRanges[static_cast<size_t>(rangeIndex)];
    // The ranges and the records they name come from scene files: a range that does not fit the
    // arrays would cut out another scene's share, so it removes nothing.
    if (!IsSceneRangeValid(range))
    {
        ErrorString(Format("The realtime GI data of scene %d does not fit the scene mapping (%d systems from "
                           "system %d, of %d); it is left in place.",
                           range.sceneHandle, range.count, range.firstIndex, GetSystemCount()));
        return {};
    }
    const bool wasLast = rangeIndex == static_cast<int>(m_SceneRanges.size()) - 1;
    const int32_t a = range.firstIndex;
    const int32_t n = range.count;

    // The bounds are read before the first erase, which would move other records under the
    // lastSystem reference.
    const uint32_t rendererBegin = m_Systems[static_cast<size_t>(a)].rendererIndex;
    const EnlightenSystemInformation& lastSystem = m_Systems[static_cast<size_t>(a + n - 1)];
    const uint32_t rendererEnd = lastSystem.rendererIndex + lastSystem.rendererSize;
    int32_t lo = m_Systems[static_cast<size_t>(a)].atlasIndex;
    int32_t hi = lo;
    for (int32_t i = a; i < a + n; ++i)
    {
        // Systems need not be in atlas order: indices 4, 2, 3 give the span 2 to 4. The whole span
        // is removed, so it has to belong to this scene alone.
        lo = std::min(lo, m_Systems[static_cast<size_t>(i)].atlasIndex);
        hi = std::max(hi, m_Systems[static_cast<size_t>(i)].atlasIndex);
    }
    const uint32_t removedRenderers = rendererEnd - rendererBegin;
    const int32_t removedAtlases = hi - lo + 1;

    m_Renderers.erase(m_Renderers.begin() + rendererBegin, m_Renderers.begin() + rendererEnd);
    m_Systems.erase(m_Systems.begin() + a, m_Systems.begin() + a + n);
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    m_SystemAtlases.erase(m_SystemAtlases.begin() + lo, m_SystemAtlases.begin() + hi + 1);

    // After the erase, rendererBegin is the position of the first record that followed the block.
    for (size_t i = rendererBegin; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId = ShiftedMappingIndex(m_Renderers[i].systemId, -n);
    for (size_t i = static_cast<size_t>(a); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= removedRenderers;
        m_Systems[i].atlasIndex = ShiftedMappingIndex(m_Systems[i].atlasIndex, -removedAtlases);
    }
    // Relies on the ranges being stored in system order, which is how AppendScene adds them.
    for (size_t i = static_cast<size_t>(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].firstIndex -= n;
    for (size_t i = static_cast<size_t>(lo); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId = ShiftedMappingIndex(m_SystemAtlases[i].firstSystemId, -n);
    // Compacts in place, as kept never passes i. With a = 2 and n = 3, entries starting at systems
    // 2 to 4 go, one at 5 moves to 2 and one at 1 stays.
    size_t kept = 0;
    for (size_t i = 0; i < m_TerrainChunks.size(); ++i)
    {
        EnlightenTerrainChunksInformation entry = m_TerrainChunks[i];
        if (entry.firstSystemId >= a && entry.firstSystemId < a + n)
            continue;
        if (entry.firstSystemId >= a + n)
            entry.firstSystemId -= n;
        m_TerrainChunks[kept++] = entry;
    }
    m_TerrainChunks.resize_uninitialized(kept);
    RebaseRendererLookupAfterRemoval(rendererBegin, removedRenderers);

    if (wasLast)
        return {};
    // hi still counts in the old numbering: with lo 2 and hi 4 the result is {5, -3}, so the
    // former atlas 5 is now atlas 2.
    return {hi + 1, -removedAtlases};
}

// Undoes the system's placement before applying the renderer's own scale and offset, so u maps to
// st.x * (u - uOffset) / uScale + st.z. With st.x 0.5, st.z 0.25, uScale 0.5 and uOffset 0.1 the
// result has x 1 and z 0.15, and u 0.6 lands on 0.75.
Vector4f CalculateRealtimeLightmapST(const GISystem* system, const EnlightenRendererInformation& renderer)
{
    const Vector4f st = renderer.dynamicLightmapSTInSystem;
    // Without a system whose output is ready there is no placement to undo, and the stored value
    // is returned unchanged.
    if (system == nullptr || !system->IsOutputReady())
        return st;
    const GISystemPlacement placement = system->GetLightmapPlacement();
    return Vector4f(st.x / placement.uScale, st.y / placement.vScale,
                    st.z - st.x * placement.uOffset / placement.uScale,
                    st.w - st.y * placement.vOffset / placement.vScale);
}
