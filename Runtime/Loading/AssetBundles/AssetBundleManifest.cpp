/*
 * Moves the manifest's tables between memory and their stored form, and answers name, hash and
 * dependency queries from them. Reading fills the tables through temporary pair vectors and then
 * sorts them, because InfoAt, NameAt and the dependency walk find entries by bisection. A query
 * turns a name into an index, follows indices through the info table, and returns names sorted as
 * text. InfoAt and NameAt may insert, so a query can change the manifest and move its entries.
 */
#include "Runtime/Loading/AssetBundles/AssetBundleManifest.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/TransferArrayOfType.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <algorithm>
#include <set>
#include <type_traits>

namespace
{
constexpr uint32_t kManifestHideFlags = 61;
constexpr int kManifestVersion = 1;

// One entry of each table as stored.
struct NamePair
{
    int32_t first = 0;
    core::string second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second", kMetaFlagAlignBytes);
    }
};
struct InfoPair
{
    int32_t first = 0;
    AssetBundleInfo second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
// The smallest stored entries: an index and an empty name; an index, a hash and no dependencies.
constexpr size_t kMinNamePairBytes = 4 + 4;
constexpr size_t kMinInfoPairBytes = 4 + 16 + 4;

// Equal neighbours count as sorted, so duplicate indices alone do not cause a sort.
template <typename Table>
bool IsSortedByIndex(const Table& table)
{
    return std::is_sorted(table.begin(), table.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Finds the first entry whose index is not below the key. That may be the end or an entry of
// another index, so callers compare before using it. With indices 0, 2, 5 a key of 3 yields the
// entry 5, which is also the place where 3 belongs.
template <typename Table>
auto FindIndex(Table& table, int32_t index)
{
    return std::lower_bound(table.begin(), table.end(), index,
                            [](const auto& entry, int32_t key) { return entry.first < key; });
}
} // namespace

// The order of the calls is the stored layout: the hash, then the dependency list.
template <typename TransferFunction>
void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(AssetBundleHash, "AssetBundleHash");
    TransferArrayOfType(transfer, AssetBundleDependencies, "AssetBundleDependencies", "set");
}

AssetBundleManifest::AssetBundleManifest(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_AssetBundlesWithVariant(kMemDynamicArray)
{
    SetHideFlags(kManifestHideFlags);
}

AssetBundleManifest::~AssetBundleManifest() = default;

void AssetBundleManifest::SortTablesByIndex()
{
    // Lookups bisect both tables; a stored order is kept among equal indices.
    const auto byIndex = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Testing first spares an ordered table the stable sort, which may allocate a buffer.
    if (!IsSortedByIndex(m_AssetBundleInfos))
        std::stable_sort(m_AssetBundleInfos.begin(), m_AssetBundleInfos.end(), byIndex);
    if (!IsSortedByIndex(m_AssetBundleNames))
        std::stable_sort(m_AssetBundleNames.begin(), m_AssetBundleNames.end(), byIndex);
}

template <typename TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kManifestVersion);
    // The rest sits in the else branch so that it is not instantiated for RemapTransfer; after a
    // plain return it would still have to compile.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return; // no references
    else
    {
        NamedObject::Transfer(transfer);

        // Names pass through core::string pairs because the member table holds SharedConstString.
        // Only a writing transfer fills the vector beforehand.
        std::vector<NamePair> names;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& [index, name] : m_AssetBundleNames)
                names.push_back({index, core::string(name.c_str())});
        // When this yields false, the member table keeps what it held.
        const bool namesStored = TransferStdVector<kMinNamePairBytes>(transfer, names, "AssetBundleNames", "map");
        if constexpr (TransferFunction::IsReading())
            if (namesStored)
            {
                m_AssetBundleNames.clear();
                for (const NamePair& pair : names)
                {
                    SharedConstString name;
                    name.assign(pair.second.c_str(), kMemString);
                    m_AssetBundleNames.emplace_back(pair.first, name);
                }
            }

        TransferArrayOfType(transfer, m_AssetBundlesWithVariant, "AssetBundlesWithVariant", "set");

        std::vector<InfoPair> infos;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& [index, info] : m_AssetBundleInfos)
                infos.push_back({index, info});
        const bool infosStored = TransferStdVector<kMinInfoPairBytes>(transfer, infos, "AssetBundleInfos", "map");
        if constexpr (TransferFunction::IsReading())
        {
            if (infosStored)
            {
                m_AssetBundleInfos.clear();
                // The temporary vector is dropped afterwards, so each info is moved out instead of
                // copying its dependency array.
                for (InfoPair& pair : infos)
                    m_AssetBundleInfos.emplace_back(pair.first, std::move(pair.second));
            }
            // Runs even when no infos were stored, since the names may have been replaced on their
            // own.
            SortTablesByIndex();
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AssetBundleManifest, "AssetBundleManifest")

int AssetBundleManifest::GetAssetBundleIndex(const core::string& name) const
{
    // The leading :: selects the free function; without it the name would resolve to this member,
    // which takes one argument.
    return ::GetAssetBundleIndex(m_AssetBundleNames, name);
}

// The returned reference holds only until the next insertion, which may shift or reallocate the
// entries.
AssetBundleInfo& AssetBundleManifest::InfoAt(int32_t index)
{
    auto it = FindIndex(m_AssetBundleInfos, index);
    // The bisection result doubles as the insertion point, so the table stays ordered without a
    // sort. The insertion invalidates the iterator, hence the reassignment.
    if (it == m_AssetBundleInfos.end() || it->first != index)
        it = m_AssetBundleInfos.insert(it, {index, AssetBundleInfo()});
    return it->second;
}

SharedConstString& AssetBundleManifest::NameAt(int32_t index)
{
    auto it = FindIndex(m_AssetBundleNames, index);
    if (it == m_AssetBundleNames.end() || it->first != index)
        it = m_AssetBundleNames.insert(it, {index, SharedConstString()});
    return it->second;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const core::string& name)
{
    const int index = GetAssetBundleIndex(name);
    // Leaving before InfoAt keeps unknown names from adding entries. A listed name without an info
    // gets a default entry and no warning.
    if (index == -1)
    {
        WarningString(Format("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.", name.c_str()));
        return Hash128();
    }
    return InfoAt(index).AssetBundleHash;
}

void AssetBundleManifest::GetAllAssetBundles(std::vector<core::string>& out) const
{
    out.clear();
    // Duplicates are kept, and names that NameAt added as placeholders are listed as empty
    // strings.
    for (const auto& entry : m_AssetBundleNames)
        out.emplace_back(entry.second.c_str());
    std::sort(out.begin(), out.end());
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(std::vector<core::string>& out)
{
    out.clear();
    // NameAt may insert; the variant list itself never changes here.
    const dynamic_array<int32_t> variants = m_AssetBundlesWithVariant;
    // Each name becomes a string of its own before the next NameAt call can move the table.
    for (int32_t index : variants)
        out.emplace_back(NameAt(index).c_str());
    std::sort(out.begin(), out.end());
}

void AssetBundleManifest::GetDirectDependencies(const core::string& name, std::vector<core::string>& out)
{
    out.clear();
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    // For a listed name without an info, InfoAt adds an empty one and the result stays empty. An
    // index stored twice gives its name twice.
    const dynamic_array<int32_t> dependencies = InfoAt(index).AssetBundleDependencies;
    for (int32_t dependency : dependencies)
        out.emplace_back(NameAt(dependency).c_str());
    std::sort(out.begin(), out.end());
}

void AssetBundleManifest::GetAllDependencies(const core::string& name, std::vector<core::string>& out)
{
    out.clear();
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    // Depth first over the stored graph; each index enters the set once, so cycles and
    // self-references end the walk, and indices without an info contribute nothing.
    struct Frame
    {
        // Points into m_AssetBundleInfos, so nothing may be inserted there during the walk. This
        // is why enter must look up with FindIndex and not with InfoAt.
        const AssetBundleInfo* info;
        size_t next;
    };
    std::set<int32_t> found;
    std::vector<Frame> frames;
    const auto enter = [&](int32_t current)
    {
        auto it = FindIndex(m_AssetBundleInfos, current);
        if (it != m_AssetBundleInfos.end() && it->first == current)
            frames.push_back({&it->second, 0});
    };
    enter(index);
    while (!frames.empty())
    {
        Frame& frame = frames.back();
        if (frame.next == frame.info->AssetBundleDependencies.size())
        {
            frames.pop_back();
            continue;
        }
        // The position is advanced before enter, whose push_back may reallocate the frames and
        // leave this reference dangling.
        const int32_t dependency = frame.info->AssetBundleDependencies[frame.next++];
        if (found.insert(dependency).second)
            enter(dependency);
    }
    // A cycle brings the start into its own result. With 0 on 1, 1 on 2 and 2 on 0, the walk from
    // 0 finds 0, 1 and 2, and the erase leaves 1 and 2.
    found.erase(index);
    for (int32_t dependency : found)
        out.emplace_back(NameAt(dependency).c_str());
    std::sort(out.begin(), out.end());
}
