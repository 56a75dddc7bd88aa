/*
 * Checks the manifest's type record, its stored layout, reading through several transfers, and the
 * answers of its queries. Most tests start from MakeCycle, three bundles that depend on each other
 * in a ring, and some write it out, read it back and compare the tables. Others build their bytes
 * by hand to control byte order or to store a count that the data cannot hold. The tables are
 * filled directly through AddBundle, which does not sort, so the order of those calls decides
 * whether a manifest can be queried as it stands.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Objects made through Object::Produce are released with DeleteObjectLocked here, where a plain
// unique_ptr would use delete.
struct ObjectDeleter
{
    void operator()(Object* object) const { DeleteObjectLocked(object); }
};
using ManifestPtr = std::unique_ptr<AssetBundleManifest, ObjectDeleter>;

ManifestPtr MakeManifest()
{
    EnsureLoadingInitialized();
    return ManifestPtr(static_cast<AssetBundleManifest*>(
        Object::Produce(TypeOf<AssetBundleManifest>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
}

// Sixteen consecutive byte values, wrapping after 255. As all of them differ, a reversed or
// shifted read is noticed; HashOf(16) holds 16 to 31.
Hash128 HashOf(uint8_t first)
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(first + i);
    return hash;
}

// Appends to both tables without sorting, so indices must be added in ascending order if the
// manifest is queried directly. The hash starts at index * 16: index 1 gets the bytes 16 to 31,
// and indices 0 to 15 share no byte value.
void AddBundle(AssetBundleManifest& manifest, int32_t index, const char* name, std::vector<int32_t> dependencies)
{
    SharedConstString stored;
    stored.assign(name, kMemString);
    manifest.m_AssetBundleNames.emplace_back(index, stored);
    AssetBundleInfo info;
    info.AssetBundleHash = HashOf(static_cast<uint8_t>(index * 16));
    for (int32_t dependency : dependencies)
        info.AssetBundleDependencies.push_back(dependency);
    manifest.m_AssetBundleInfos.emplace_back(index, std::move(info));
}

// a (0) on 1, b (1) on 2, c (2) on 0; b and c have variants.
ManifestPtr MakeCycle()
{
    ManifestPtr manifest = MakeManifest();
    manifest->SetName("build");
    AddBundle(*manifest, 0, "a", {1});
    AddBundle(*manifest, 1, "b", {2});
    AddBundle(*manifest, 2, "c", {0});
    // Stored as 2, then 1, so the stored order differs from the order of the names b and c that
    // the query has to return.
    manifest->m_AssetBundlesWithVariant.push_back(2);
    manifest->m_AssetBundlesWithVariant.push_back(1);
    return manifest;
}

// The tree comes from the manifest's own Transfer and not from a handwritten list, so it follows
// each change of the layout.
TypeTree TreeOf(AssetBundleManifest& manifest)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &manifest, sizeof(AssetBundleManifest));
    manifest.VirtualTransfer(generate);
    return tree;
}

// Reads the bytes as the given tree describes them. The source is declared before the transfer and
// so outlives it.
void SafeRead(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, AssetBundleManifest& read)
{
    MemoryCacheReader source(bytes);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    read.VirtualTransfer(transfer);
    transfer.GetCachedReader().End();
}

// Compares entries by position, so a different order counts as a difference. A failed ASSERT on a
// size leaves only this helper, before the loop could index past the shorter table; the calling
// test goes on.
void ExpectSameTables(const AssetBundleManifest& read, const AssetBundleManifest& written)
{
    ASSERT_EQ(read.m_AssetBundleNames.size(), written.m_AssetBundleNames.size());
    for (size_t i = 0; i < read.m_AssetBundleNames.size(); ++i)
    {
        EXPECT_EQ(read.m_AssetBundleNames[i].first, written.m_AssetBundleNames[i].first);
        EXPECT_STREQ(read.m_AssetBundleNames[i].second.c_str(), written.m_AssetBundleNames[i].second.c_str());
    }
    ASSERT_EQ(read.m_AssetBundleInfos.size(), written.m_AssetBundleInfos.size());
    for (size_t i = 0; i < read.m_AssetBundleInfos.size(); ++i)
    {
        EXPECT_EQ(read.m_AssetBundleInfos[i].first, written.m_AssetBundleInfos[i].first);
        EXPECT_EQ(read.m_AssetBundleInfos[i].second.AssetBundleHash, written.m_AssetBundleInfos[i].second.AssetBundleHash);
        const auto& a = read.m_AssetBundleInfos[i].second.AssetBundleDependencies;
        const auto& b = written.m_AssetBundleInfos[i].second.AssetBundleDependencies;
        EXPECT_EQ(std::vector<int32_t>(a.begin(), a.end()), std::vector<int32_t>(b.begin(), b.end()));
    }
    EXPECT_EQ(std::vector<int32_t>(read.m_AssetBundlesWithVariant.begin(), read.m_AssetBundlesWithVariant.end()),
              std::vector<int32_t>(written.m_AssetBundlesWithVariant.begin(), written.m_AssetBundlesWithVariant.end()));
}

// Big-endian words as a swapped stream stores them.
void PutBig(std::vector<uint8_t>& out, uint32_t value)
{
    // The highest byte goes first: 1000 is stored as 0, 0, 3, 232.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}
// Stores the length, the characters, and zeros up to the next multiple of 4. The padding is
// measured on the whole buffer, so "m" at its start takes 4 + 1 + 3 = 8 bytes.
void PutBigString(std::vector<uint8_t>& out, const std::string& text)
{
    PutBig(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

TEST(AssetBundleManifest, IsClass290WithHideFlags61AndARemapThatVisitsNothing)
{
    ManifestPtr manifest = MakeCycle();
    const TypeRecord* type = TypeOf<AssetBundleManifest>();
    EXPECT_EQ(type->persistentTypeID, 290);
    EXPECT_STREQ(type->className, "AssetBundleManifest");
    EXPECT_EQ(type->baseType, TypeOf<NamedObject>());
    // Checked on a new object, so the flags come from construction and not from filling the
    // tables.
    EXPECT_EQ(MakeManifest()->GetHideFlags(), 61u);

    // Counts the ids offered for remapping and returns them unchanged.
    struct Counting : IdRemapFunctor
    {
        int calls = 0;
        InstanceID RemapInstanceID(InstanceID id, uint32_t) override
        {
            ++calls;
            return id;
        }
    } functor;
    RemapTransfer remap(0, false);
    remap.SetFunctor(&functor);
    manifest->VirtualTransfer(remap);
    // The tables hold plain indices, not object references, so there is nothing to remap.
    EXPECT_EQ(functor.calls, 0);
}

TEST(AssetBundleManifest, TheTypeTreeStoresSetsAndMapsUnderTheirOwnNames)
{
    ManifestPtr manifest = MakeCycle();
    TypeTree tree = TreeOf(*manifest);
    EXPECT_STREQ(tree.Root().Type(), "AssetBundleManifest");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 1);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    // Compared as an ordered list, because the children follow the order of the calls in Transfer.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name", "AssetBundleNames", "AssetBundlesWithVariant", "AssetBundleInfos"}));

    struct Node
    {
        const char* path;
        const char* type;
    };
    const Node nodes[] = {
        {"AssetBundleNames", "map"},
        {"AssetBundleNames.Array.data", "pair"},
        {"AssetBundleNames.Array.data.first", "int"},
        {"AssetBundleNames.Array.data.second", "string"},
        {"AssetBundlesWithVariant", "set"},
        {"AssetBundlesWithVariant.Array.data", "int"},
        {"AssetBundleInfos", "map"},
        {"AssetBundleInfos.Array.data.first", "int"},
        {"AssetBundleInfos.Array.data.second", "AssetBundleInfo"},
        {"AssetBundleInfos.Array.data.second.AssetBundleHash", "Hash128"},
        {"AssetBundleInfos.Array.data.second.AssetBundleHash.bytes[15]", "UInt8"},
        {"AssetBundleInfos.Array.data.second.AssetBundleDependencies", "set"},
        {"AssetBundleInfos.Array.data.second.AssetBundleDependencies.Array.data", "int"},
    };
    for (const Node& node : nodes)
    {
        const TypeTreeIterator found = tree.Root().FindChildByPath(node.path);
        // The node's type is read next, so a path that is not found has to stop the test here.
        ASSERT_FALSE(found.IsNull()) << node.path;
        EXPECT_STREQ(found.Type(), node.type) << node.path;
    }
}

TEST(AssetBundleManifest, EveryReaderKeepsEveryTable)
{
    ManifestPtr written = MakeCycle();
    const dynamic_array<uint8_t> bytes = WriteObject(*written);

    ManifestPtr streamed = MakeManifest();
    // A returned count equal to the size shows that the reader used up all that was written.
    EXPECT_EQ(ReadObject<StreamReadTransfer>(bytes, *streamed), bytes.size());
    ExpectSameTables(*streamed, *written);

    // The tolerant reader over the stored tree, whose lists are "set"s.
    ManifestPtr safe = MakeManifest();
    SafeRead(TreeOf(*written), bytes, *safe);
    ExpectSameTables(*safe, *written);
    EXPECT_EQ(safe->GetName(), std::string("build"));

    // A big-endian manifest: "m", names (0 "a"), variants {0}, infos (0, hash, deps {0, 7}).
    std::vector<uint8_t> big;
    // The parts add up to 68 bytes: 8 for the name, 4 + 4 + 8 for the names table, 4 + 4 for the
    // variants, and 4 + 4 + 16 + 4 + 8 for the infos.
    PutBigString(big, "m");
    PutBig(big, 1);
    PutBig(big, 0);
    PutBigString(big, "a");
    PutBig(big, 1);
    PutBig(big, 0);
    PutBig(big, 1);
    PutBig(big, 0);
    const Hash128 hash = HashOf(0);
    big.insert(big.end(), hash.bytes, hash.bytes + 16);
    PutBig(big, 2);
    PutBig(big, 0);
    // No entry has index 7; reading keeps a dependency without checking that it exists.
    PutBig(big, 7);
    ManifestPtr swapped = MakeManifest();
    EXPECT_EQ(ReadObject<SwappedStreamReadTransfer>(ToMemory(big), *swapped), big.size());
    ASSERT_EQ(swapped->m_AssetBundleInfos.size(), 1u);
    EXPECT_EQ(swapped->m_AssetBundleInfos[0].second.AssetBundleHash, hash) << "hash bytes are never swapped";
    const auto& dependencies = swapped->m_AssetBundleInfos[0].second.AssetBundleDependencies;
    EXPECT_EQ(std::vector<int32_t>(dependencies.begin(), dependencies.end()), (std::vector<int32_t>{0, 7}));
    // The request is lowered before comparing, so "A" finds the stored "a".
    EXPECT_EQ(swapped->GetAssetBundleIndex("A"), 0);
    EXPECT_EQ(swapped->m_AssetBundlesWithVariant.size(), 1u);
}

TEST(AssetBundleManifest, AStoredCountBeyondTheDataReadsNothing)
{
    // Names claim a billion entries in a few bytes.
    std::vector<uint8_t> bytes;
    // An empty object name, so the next word is taken as the count of the names table.
    Put(bytes, uint32_t{0});
    // At 8 bytes or more per entry this count would need 8 GB, yet no byte follows it.
    Put(bytes, uint32_t{1000000000});
    ManifestPtr manifest = MakeManifest();
    ReadObject<StreamReadTransfer>(ToMemory(bytes), *manifest);
    EXPECT_TRUE(manifest->m_AssetBundleNames.empty());
    EXPECT_TRUE(manifest->m_AssetBundleInfos.empty());
}

TEST(AssetBundleManifest, QueriesFollowNamesHashesAndDependencies)
{
    ManifestPtr manifest = MakeCycle();
    // Depends on itself and on 9, an index with neither a name nor an info.
    AddBundle(*manifest, 3, "textures/hd", {3, 9});
    std::vector<core::string> out;
    manifest->GetAllDependencies("a", out);
    // The ring leads back to a, but the start is left out of its own result.
    EXPECT_EQ(out, (std::vector<core::string>{"b", "c"}));
    manifest->GetDirectDependencies("A", out);
    EXPECT_EQ(out, std::vector<core::string>{"b"});
    EXPECT_EQ(manifest->GetAssetBundleIndex("Textures\\HD"), 3);
    EXPECT_EQ(manifest->GetAssetBundleIndex("textures/hd"), 3);
    // A self-reference and an index that points nowhere end the walk; the missing name is "".
    manifest->GetAllDependencies("textures/hd", out);
    // The walk finds 3 and 9. The start, 3, is erased, and looking up 9 adds an empty name, which
    // is the one result.
    EXPECT_EQ(out, std::vector<core::string>{""});
    // The walk's default name for index 9 stays in the manifest.
    manifest->GetAllAssetBundles(out);
    EXPECT_EQ(out, (std::vector<core::string>{"", "a", "b", "c", "textures/hd"}));
    manifest->GetAllAssetBundlesWithVariant(out);
    EXPECT_EQ(out, (std::vector<core::string>{"b", "c"}));

    LogCapture log;
    // b has index 1, so its hash starts at 1 * 16.
    EXPECT_EQ(manifest->GetAssetBundleHash("B"), HashOf(16));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(manifest->GetAssetBundleHash("Missing"), Hash128());
    EXPECT_EQ(manifest->GetAssetBundleHash("Missing"), Hash128());
    // Each failed hash query warns anew; a repeated name is not suppressed.
    EXPECT_EQ(log.CountContaining("AssetBundle with name \"Missing\" doesn't exist in the AssetBundleManifest."), 2u);
    manifest->GetDirectDependencies("Missing", out);
    EXPECT_TRUE(out.empty());
    manifest->GetAllDependencies("Missing", out);
    EXPECT_TRUE(out.empty());
    // Still two: the dependency queries return an empty list for an unknown name without a
    // warning.
    EXPECT_EQ(log.Count(), 2u);
}

TEST(AssetBundleManifest, AManifestStoredOutOfOrderAnswersAsASortedOneAndStopsGrowing)
{
    ManifestPtr sorted = MakeCycle();
    ManifestPtr shuffled = MakeManifest();
    // Added as 2, 0, 1, so both tables are out of order.
    AddBundle(*shuffled, 2, "c", {0});
    AddBundle(*shuffled, 0, "a", {1});
    AddBundle(*shuffled, 1, "b", {2});
    shuffled->m_AssetBundlesWithVariant.push_back(2);
    shuffled->m_AssetBundlesWithVariant.push_back(1);
    ManifestPtr read = MakeManifest();
    // Only reading sorts the tables, so the shuffled manifest is just written, and the queries go
    // to the copy read back.
    ReadObject<StreamReadTransfer>(WriteObject(*shuffled), *read);

    std::vector<core::string> expected, out;
    for (const char* name : {"a", "b", "c"})
    {
        sorted->GetAllDependencies(name, expected);
        read->GetAllDependencies(name, out);
        EXPECT_EQ(out, expected) << name;
        sorted->GetDirectDependencies(name, expected);
        read->GetDirectDependencies(name, out);
        EXPECT_EQ(out, expected) << name;
        EXPECT_EQ(read->GetAssetBundleHash(name), sorted->GetAssetBundleHash(name)) << name;
    }
    read->GetAllAssetBundlesWithVariant(out);
    EXPECT_EQ(out, (std::vector<core::string>{"b", "c"}));
    // In an unsorted table a bisection can miss an index that is present and insert a default
    // entry for it. Three entries after all queries show that this did not happen.
    EXPECT_EQ(read->m_AssetBundleInfos.size(), 3u);
    EXPECT_EQ(read->m_AssetBundleNames.size(), 3u);

    // An index used by the infos but missing from the names comes out as "" and is then kept.
    ManifestPtr broken = MakeCycle();
    // Removes the name of index 2 but keeps its info, so the dependency of b has no name any more.
    broken->m_AssetBundleNames.erase(broken->m_AssetBundleNames.begin() + 2);
    broken->GetDirectDependencies("b", out);
    EXPECT_EQ(out, std::vector<core::string>{""});
    EXPECT_EQ(broken->m_AssetBundleNames.size(), 3u);
    broken->GetDirectDependencies("b", out);
    // The second query finds the entry that the first one added, so the table does not grow again.
    EXPECT_EQ(broken->m_AssetBundleNames.size(), 3u);
}
} // namespace
