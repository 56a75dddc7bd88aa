/*
 * Stores an asset bundle's table of contents and answers questions about it by path, file name or
 * object id. m_Container, ordered by path, is the source; m_NameIndex and m_AssetIndex are derived
 * from it, and Transfer ends by calling RebuildLookups on every path through it. Code that changes
 * the container elsewhere must rebuild them too. An AssetInfo also names a range of
 * m_PreloadTable, the objects to load ahead of that asset, which the preload methods turn into
 * ids.
 */
#include "Runtime/Loading/AssetBundles/AssetBundle.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <algorithm>
#include <type_traits>

namespace
{
constexpr uint32_t kAssetBundleHideFlags = 61;
constexpr InstanceID kAssetIndexEmptyKey = 0;
constexpr InstanceID kAssetIndexDeletedKey = -1;

// One container entry as stored.
struct ContainerPair
{
    core::string first;
    AssetInfo second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first", kMetaFlagAlignBytes);
        transfer.Transfer(second, "second");
    }
};
// The smallest stored entry: an empty path, two ints and a pointer (file id, path id).
constexpr size_t kMinContainerPairBytes = 4 + 4 + 4 + 4 + 8;

// A container entry of the first layout: the path and the asset alone.
struct Version1ContainerPair
{
    core::string first;
    PPtr<Object> second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first", kMetaFlagAlignBytes);
        transfer.Transfer(second, "second");
    }
};

// Changes 'A' to 'Z' alone, whatever the locale; bytes outside ASCII pass through unchanged.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Both texts must have at least length characters; the caller compares the sizes first.
bool EqualsIgnoringAsciiCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}
} // namespace

// Cuts the directory first, so a dot in a folder name does not count, then cuts from the last dot
// on: "assets/ui/icon.tga.bytes" gives "icon.tga". A name without a dot stays whole.
core::string GetAssetBaseName(const core::string& path)
{
    const size_t slash = path.rfind('/');
    core::string name = slash == core::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != core::string::npos)
        name.resize(dot);
    return name;
}

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PreloadTable(kMemDynamicArray)
{
    SetHideFlags(kAssetBundleHideFlags);
    // Lookups may come before any data is read, so the index needs its marker keys from the start.
    ResetAssetIndex();
}

AssetBundle::~AssetBundle() = default;

void AssetBundle::ResetAssetIndex()
{
    // A fresh table is the smallest one.
    m_AssetIndex = AssetIndex();
    // The new table has no marker keys, and they must be set before anything is inserted.
    m_AssetIndex.set_empty_key(kAssetIndexEmptyKey);
    m_AssetIndex.set_deleted_key(kAssetIndexDeletedKey);
}

// The first layout has no preload ranges, so index and size become 0, an empty range:
// GetPreloadObjects still answers true for such an asset but adds nothing.
void AssetBundle::ReadVersion1(SafeReadTransfer& transfer)
{
    std::vector<Version1ContainerPair> pairs;
    // The smallest entry here is 4 bytes for an empty path, 4 for the file id and 8 for the path
    // id, 16 in all; the two ints that bring ContainerPair to 24 are not stored in this layout.
    if (TransferStdVector<4 + 4 + 8>(transfer, pairs, "m_Container", "map"))
    {
        m_Container.clear();
        for (Version1ContainerPair& pair : pairs)
            m_Container.emplace(std::move(pair.first), AssetInfo{0, 0, pair.second});
    }
    // Starts from the current value, so the asset stays the same if the transfer leaves the
    // variable untouched.
    PPtr<Object> mainAsset = m_MainAsset.asset;
    transfer.Transfer(mainAsset, "m_MainAsset");
    m_MainAsset = AssetInfo{0, 0, mainAsset};
}

template <typename TransferFunction>
void AssetBundle::TransferContainer(TransferFunction& transfer)
{
    // Remapping changes object ids alone and the keys stay as they are, so it can work in place.
    // The other transfers go through a vector of pairs, because the keys inside the container are
    // const and cannot be read into.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        for (auto& entry : m_Container)
            transfer.Transfer(entry.second.asset, "asset");
    }
    else
    {
        std::vector<ContainerPair> pairs;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& entry : m_Container)
                pairs.push_back({entry.first, entry.second});
        const bool stored = TransferStdVector<kMinContainerPairBytes>(transfer, pairs, "m_Container", "map");
        // The container is emptied only once stored pairs have arrived; otherwise the earlier
        // entries are kept.
        if constexpr (TransferFunction::IsReading())
            if (stored)
            {
                m_Container.clear();
                for (ContainerPair& pair : pairs)
                    m_Container.emplace(std::move(pair.first), pair.second);
            }
    }
}

template <typename TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    // The order of the calls below is the order of the stored fields, so moving or inserting one
    // changes the layout.
    transfer.SetVersion(kAssetBundleVersion);
    NamedObject::Transfer(transfer);

    [[maybe_unused]] bool readRuntimeCompatibility = true;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Data of another layout is compatible only when it says so.
        m_RuntimeCompatibility = 0;
        // The first layout has its own reader and returns early, so the lookups must be rebuilt
        // here as well.
        if (transfer.IsFileVersion(1))
        {
            ReadVersion1(transfer);
            RebuildLookups();
            return;
        }
        // Version 2 lacks the compatibility field; skipping it keeps the 0 set above.
        readRuntimeCompatibility = !transfer.IsFileVersion(2);
    }

    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    TransferContainer(transfer);
    // A remap needs nothing but the object pointer of the main asset; names, dependencies and
    // flags hold no ids and are passed over.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        transfer.Transfer(m_MainAsset.asset, "asset");
    else
    {
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        if (readRuntimeCompatibility)
            transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");

        // The name, like the dependencies below, is kept as a shared string, so a plain copy is
        // transferred and assigned back when reading.
        core::string name(m_AssetBundleName.c_str());
        transfer.Transfer(name, "m_AssetBundleName", kMetaFlagAlignBytes);

        std::vector<core::string> dependencies;
        if constexpr (TransferFunction::IsWriting())
            for (const SharedConstString& dependency : m_Dependencies)
                dependencies.emplace_back(dependency.c_str());
        const bool dependenciesStored = TransferStdVector<4>(transfer, dependencies, "m_Dependencies", "vector");

        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();

        if constexpr (TransferFunction::IsReading())
        {
            m_AssetBundleName.assign(name.c_str(), kMemString);
            if (dependenciesStored)
            {
                m_Dependencies.clear();
                m_Dependencies.resize(dependencies.size());
                for (size_t i = 0; i < dependencies.size(); ++i)
                    m_Dependencies[i].assign(dependencies[i].c_str(), kMemString);
            }
        }
    }
    RebuildLookups();
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AssetBundle, "AssetBundle")

void AssetBundle::RebuildLookups()
{
    // The asset index holds addresses of values inside m_Container, which are stale once that
    // container has been refilled, so both lookups are built anew. Inserting into the container
    // does not move existing entries, but erasing one invalidates its address.
    m_NameIndex.clear();
    ResetAssetIndex();
    for (const auto& entry : m_Container)
    {
        // Files the entry under its bare name: "assets/ui/icon.png" is found as "icon". The info
        // is copied here, while the asset index below points at the container's own.
        m_NameIndex.emplace(GetAssetBaseName(entry.first), entry.second);
        const InstanceID id = entry.second.asset.GetInstanceID();
        if (m_AssetIndex.find(id) != m_AssetIndex.end())
            continue; // the entry whose path sorts first keeps the asset
        m_AssetIndex.resize_delta(1);
        m_AssetIndex.insert({id, &entry.second});
    }
}

// Tries three forms in turn. With "assets/ui/icon.png" stored, "Assets\UI\Icon.png" matches as a
// full path after lowering and slash conversion, "Icon" matches in the name index, and "Icon.png"
// matches in the final scan. The range may belong to m_Container or to m_NameIndex, so callers
// must compare its two ends with each other and not with the end of one container.
AssetBundle::range AssetBundle::FindAssetsByName(const core::string& name) const
{
    core::string separated = name;
    ConvertBackslashesToSlashes(separated);
    core::string key = ToLower(separated);

    range found = m_Container.equal_range(key);
    if (found.first != found.second)
        return found;

    if (key.find('/') == core::string::npos)
    {
        found = m_NameIndex.equal_range(key);
        if (found.first != found.second)
            return found;
    }

    const size_t slash = key.rfind('/');
    const size_t lastStart = slash == core::string::npos ? 0 : slash + 1;
    const size_t dot = key.rfind('.');
    // The scan needs a real extension. "icon" has no dot, "icon." ends in one, and in "v1.2/icon"
    // the dot at 2 lies before the last part, which starts at 5; these give an empty range.
    if (dot == core::string::npos || dot < lastStart || dot + 1 == key.size())
        return {m_Container.end(), m_Container.end()};

    // A file name with its extension in any letter case.
    for (const auto& entry : m_Container)
    {
        const size_t entrySlash = entry.first.rfind('/');
        const size_t start = entrySlash == core::string::npos ? 0 : entrySlash + 1;
        // For "assets/ui/icon.png" the file name starts at 10, and 18 - 10 = 8 equals the length
        // of "Icon.png". A name with a '/' cannot match here, because the part compared has none.
        if (entry.first.size() - start != separated.size())
            continue;
        if (EqualsIgnoringAsciiCase(entry.first.c_str() + start, separated.c_str(), separated.size()))
            return m_Container.equal_range(ToLower(entry.first));
    }
    return {m_Container.end(), m_Container.end()};
}

// Clips the range to the table: with 10 entries, index 8 and count 5 end at min(13, 10) = 10 and
// add two ids, while index -2 and count 5 add entries 0 to 2. The sums use 64 bits, so large
// stored values do not overflow.
void AssetBundle::AppendPreloadRange(int32_t index, dynamic_array<InstanceID>& out, int32_t count) const
{
    const int64_t tableSize = static_cast<int64_t>(m_PreloadTable.size());
    const int64_t begin = std::max<int64_t>(index, 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(index) + count, tableSize);
    for (int64_t i = begin; i < end; ++i)
        out.push_back(m_PreloadTable[static_cast<size_t>(i)].GetInstanceID());
}

// The pointer leads into m_Container and is valid until the container is next changed, for example
// by a reading transfer.
const AssetInfo* AssetBundle::FindAssetInfo(InstanceID asset) const
{
    const auto it = m_AssetIndex.find(asset);
    return it == m_AssetIndex.end() ? nullptr : it->second;
}

// True means that the bundle lists the asset, even if nothing is preloaded for it. Ids are
// appended, so what out already holds stays; on false it is untouched.
bool AssetBundle::GetPreloadObjects(InstanceID asset, dynamic_array<InstanceID>& out) const
{
    const AssetInfo* info = FindAssetInfo(asset);
    if (info == nullptr)
        return false;
    if (info->preloadSize > 0)
        AppendPreloadRange(info->preloadIndex, out, info->preloadSize);
    return true;
}

InstanceID AssetBundle::AppendMainAssetPreloadData(dynamic_array<InstanceID>& out) const
{
    const InstanceID id = m_MainAsset.asset.GetInstanceID();
    // With no asset but a preload size, the range is still added and the result is 0, so a 0 does
    // not mean that out is unchanged.
    if (id == 0 && m_MainAsset.preloadSize == 0)
        return 0;
    AppendPreloadRange(m_MainAsset.preloadIndex, out, m_MainAsset.preloadSize);
    return id;
}

std::vector<core::string> AssetBundle::GetAllAssetNames() const
{
    std::vector<core::string> names;
    if (m_IsStreamedSceneAssetBundle)
        return names;
    // The entries are ordered by path, so equal paths are neighbours and comparing with the last
    // name added is enough to list each once.
    for (const auto& entry : m_Container)
        if (names.empty() || names.back() != entry.first)
            names.push_back(entry.first);
    return names;
}

// The counterpart of GetAllAssetNames: a streamed scene bundle lists its container paths here and
// nothing there, and other bundles the reverse.
std::vector<core::string> AssetBundle::GetAllScenePaths() const
{
    std::vector<core::string> paths;
    if (!m_IsStreamedSceneAssetBundle)
        return paths;
    for (const auto& entry : m_Container)
        paths.push_back(entry.first);
    return paths;
}

bool AssetBundle::Contains(const core::string& name) const
{
    const range found = FindAssetsByName(ToLower(name));
    return found.first != found.second;
}

Object* AssetBundle::GetMainAsset()
{
    // A main asset that is already in memory is returned at once, without going through its
    // preload list again.
    if (Object* loaded = Object::IDToPointer(m_MainAsset.asset.GetInstanceID()))
        return loaded;

    LoadAssetPreloadData(*this, m_MainAsset, true);
    dynamic_array<InstanceID> preload(kMemTempAlloc);
    const InstanceID mainAsset = AppendMainAssetPreloadData(preload);
    // Without a main asset the ids gathered above are dropped, and the loop below does not load
    // them.
    if (mainAsset == 0)
        return nullptr;
    // The listed objects are brought in before the main asset itself, so they are looked up first
    // and the asset comes last.
    for (InstanceID id : preload)
        InstanceIDToObject(id);
    return InstanceIDToObject(mainAsset);
}
