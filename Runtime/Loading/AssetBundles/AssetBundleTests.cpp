/*
 * Checks AssetBundle from construction through storage to queries: its type tree, the exact bytes
 * it writes, how older layouts read, and how names, preload ranges, id remapping and the script
 * calls behave. Small helpers turn ranges and engine containers into std vectors, so one EXPECT_EQ
 * compares contents and order together, or build an expected stream piece by piece. Tests that
 * fill the container by hand call RebuildLookups before they query by name or asset, since those
 * queries answer from lookups derived from the container. Transfers that read or remap a bundle
 * rebuild the lookups themselves, and the tests rely on that by querying straight afterwards.
 */
#include "Runtime/Loading/AssetBundles/AssetBundleTestSupport.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/ScriptingAPI/AssetBundleBindings.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
// Copies the stored container keys, so a query by file name can be seen to yield full paths. An
// empty range, where first equals second, gives an empty vector.
std::vector<std::string> Keys(AssetBundle::range found)
{
    std::vector<std::string> keys;
    for (auto it = found.first; it != found.second; ++it)
        keys.push_back(it->first.c_str());
    return keys;
}

// Keeps the order of the range, which lets the tests tell insertion order from id order.
std::vector<InstanceID> Assets(AssetBundle::range found)
{
    std::vector<InstanceID> ids;
    for (auto it = found.first; it != found.second; ++it)
        ids.push_back(it->second.asset.GetInstanceID());
    return ids;
}

std::vector<InstanceID> Ids(const dynamic_array<InstanceID>& ids)
{
    return std::vector<InstanceID>(ids.begin(), ids.end());
}

std::vector<std::string> Strings(const std::vector<core::string>& texts)
{
    return std::vector<std::string>(texts.begin(), texts.end());
}

// The padding goes by the length of the whole buffer, not of the text, so it matches the stream
// only if out starts where the stream starts. From an aligned position "b" takes 4 + 1 + 3 = 8
// bytes and "bundle-one" takes 4 + 10 + 2 = 16.
void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    Put<int32_t>(out, static_cast<int32_t>(text.size()));
    Put(out, text.data(), text.size());
    while (out.size() % 4 != 0)
        out.push_back(0);
}
// A pointer as a transfer without file data stores it: the instance id, then a 64-bit 0.
void PutPointer(std::vector<uint8_t>& out, InstanceID id)
{
    Put<int32_t>(out, id);
    Put<int64_t>(out, 0);
}
// One AssetInfo is 4 + 4 + 12 = 20 bytes, so it keeps the stream aligned without padding.
void PutInfo(std::vector<uint8_t>& out, int32_t index, int32_t size, InstanceID asset)
{
    Put<int32_t>(out, index);
    Put<int32_t>(out, size);
    PutPointer(out, asset);
}

// Fixes the values a bundle has before anything is read into it. Later tests lean on them: a
// compatibility of 1 here is what makes the 0 after reading an old layout visible.
TEST(AssetBundle, ANewBundleIsAHiddenCompatibleNamedObjectOfClass142)
{
    AssetBundlePtr bundle = MakeAssetBundle();
    const TypeRecord* type = TypeOf<AssetBundle>();
    EXPECT_EQ(type->persistentTypeID, 142);
    EXPECT_STREQ(type->className, "AssetBundle");
    EXPECT_EQ(type->baseType, TypeOf<NamedObject>());
    EXPECT_EQ(bundle->GetTypeRecord(), type);
    EXPECT_EQ(bundle->GetHideFlags(), 61u);
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 1u);
    EXPECT_EQ(bundle->m_MainAsset.asset.GetInstanceID(), 0);
    EXPECT_TRUE(bundle->m_Container.empty());
    EXPECT_EQ(bundle->GetArchiveStorageReader(), nullptr);
    dynamic_array<InstanceID> out(kMemTempAlloc);
    // With no main asset the result is instance id 0 and nothing is appended.
    EXPECT_EQ(bundle->AppendMainAssetPreloadData(out), 0);
    EXPECT_TRUE(out.empty());
}

// The field names, types and order are what a tolerant read matches stored data against, so a
// rename or a reorder in the transfer shows up here.
TEST(AssetBundle, TheTypeTreeIsVersion3WithTheStoredFieldsInOrder)
{
    AssetBundlePtr bundle = MakeAssetBundle();
    TypeTree tree;
    // Generating the tree runs the same VirtualTransfer as reading and writing, so the tree can't
    // drift from the stream without the transfer itself changing.
    TypeTreeTransfer generate(tree, 0, bundle.get(), sizeof(AssetBundle));
    bundle->VirtualTransfer(generate);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);

    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_PreloadTable:vector", "m_Container:map",
                                                "m_MainAsset:AssetInfo", "m_RuntimeCompatibility:unsigned int",
                                                "m_AssetBundleName:string", "m_Dependencies:vector",
                                                "m_IsStreamedSceneAssetBundle:bool"}));

    // A vector or map node has one child that describes its array, and the second child of that is
    // the element. Hence Children().Children().Next() here, for the map's pair and for the
    // dependencies.
    const TypeTreeIterator preload = tree.Root().FindChildByPath("m_PreloadTable");
    EXPECT_STREQ(preload.Children().Children().Next().Type(), "PPtr<Object>");
    const TypeTreeIterator pair = tree.Root().FindChildByPath("m_Container").Children().Children().Next();
    EXPECT_STREQ(pair.Type(), "pair");
    EXPECT_STREQ(pair.Children().Type(), "string");
    const TypeTreeIterator info = pair.Children().Next();
    EXPECT_STREQ(info.Type(), "AssetInfo");
    std::vector<std::string> infoFields;
    for (TypeTreeIterator child = info.Children(); child; child = child.Next())
        infoFields.push_back(std::string(child.Name()) + ":" + child.Type() + ":" +
                             std::to_string(child.GetNode().m_ByteSize));
    // The pointer's 12 bytes are a 4-byte id and an 8-byte number, the same sizes that PutPointer
    // writes.
    EXPECT_EQ(infoFields, (std::vector<std::string>{"preloadIndex:int:4", "preloadSize:int:4", "asset:PPtr<Object>:12"}));
    EXPECT_EQ(tree.Root().FindChildByPath("m_RuntimeCompatibility").GetNode().m_ByteSize, 4);
    EXPECT_EQ(tree.Root().FindChildByPath("m_IsStreamedSceneAssetBundle").GetNode().m_ByteSize, 1);
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Dependencies").Children().Children().Next().Type(), "string");
}

// Builds the stream by hand and compares it byte for byte, then reads the same bytes into a fresh
// bundle. The first half catches a format change that writer and reader would make together and so
// hide from a plain round trip.
TEST(AssetBundle, TheStreamLayoutIsWrittenInOrderAndReadsBackWithItsLookups)
{
    AssetBundlePtr written = MakeAssetBundle("b", "bundle-one");
    AddAsset(*written, "a", 10, {12});
    // The main asset is a copy of the container entry, which is why the same info appears twice in
    // a row in the expected bytes.
    written->m_MainAsset = written->m_Container.begin()->second;
    SetDependencies(*written, {"dep"});
    written->m_IsStreamedSceneAssetBundle = true;

    // The pieces add up to 112 bytes: name 8, preload table 4 + 12, container 4 + 8 + 20, main
    // asset 20, compatibility 4, bundle name 16, dependencies 4 + 8, and the flag with its padding
    // 4.
    std::vector<uint8_t> expected;
    PutString(expected, "b");
    Put<int32_t>(expected, 1);
    PutPointer(expected, 12);
    Put<int32_t>(expected, 1);
    PutString(expected, "a");
    PutInfo(expected, 0, 1, 10);
    PutInfo(expected, 0, 1, 10);
    Put<uint32_t>(expected, 1);
    PutString(expected, "bundle-one");
    Put<int32_t>(expected, 1);
    PutString(expected, "dep");
    // The bool takes one byte, and three zeros bring the stream back to a multiple of four.
    expected.insert(expected.end(), {1, 0, 0, 0});
    const dynamic_array<uint8_t> memory = WriteObject(*written);
    EXPECT_EQ(Bytes(memory), expected);

    AssetBundlePtr read = MakeAssetBundle();
    // The result is compared with the full size, so a read that stops early or leaves bytes behind
    // fails.
    EXPECT_EQ(ReadObject<StreamReadTransfer>(memory, *read), memory.size());
    EXPECT_STREQ(read->GetName(), "b");
    EXPECT_STREQ(read->m_AssetBundleName.c_str(), "bundle-one");
    ASSERT_EQ(read->m_Dependencies.size(), 1u);
    EXPECT_STREQ(read->m_Dependencies[0].c_str(), "dep");
    EXPECT_TRUE(read->m_IsStreamedSceneAssetBundle);
    EXPECT_EQ(read->m_RuntimeCompatibility, 1u);
    EXPECT_EQ(read->m_MainAsset.asset.GetInstanceID(), 10);
    // The read rebuilt both lookups.
    dynamic_array<InstanceID> preload(kMemTempAlloc);
    EXPECT_TRUE(read->GetPreloadObjects(10, preload));
    EXPECT_EQ(Ids(preload), std::vector<InstanceID>{12});
    // The stored path is lower case, and the query with a capital still finds it.
    EXPECT_EQ(Keys(read->FindAssetsByName("A")), std::vector<std::string>{"a"});

    // A second read replaces the container rather than adding to it.
    EXPECT_EQ(ReadObject<StreamReadTransfer>(memory, *read), memory.size());
    EXPECT_EQ(read->m_Container.size(), 1u);
}

// The first stored layout: the container maps paths to bare pointers, the main asset is a
// bare pointer, and nothing follows.
struct Version1Bundle
{
    // Mirrors one map entry as a plain struct. The type string "pair" and the names "first" and
    // "second" have to match what the current container's tree uses, or the tolerant reader would
    // not pair them up. The path is aligned because the pointer follows it.
    struct Pair
    {
        core::string first;
        PPtr<Object> second;
        static const char* GetTypeString() { return "pair"; }
        template <typename T>
        void Transfer(T& transfer)
        {
            transfer.Transfer(first, "first", kMetaFlagAlignBytes);
            transfer.Transfer(second, "second");
        }
    };
    core::string m_Name = "old";
    dynamic_array<PPtr<Object>> m_PreloadTable{kMemDynamicArray};
    std::vector<Pair> m_Container;
    PPtr<Object> m_MainAsset;

    static const char* GetTypeString() { return "AssetBundle"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        // The version goes into the generated tree, and from there the reading bundle can tell
        // which layout it is given.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name", kMetaFlagAlignBytes);
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        // Stored under the type name "map", the vector of pairs has the same outer shape as the
        // current container, so what differs is the entry's value: a bare pointer instead of an
        // AssetInfo.
        TransferStdVector<16>(transfer, m_Container, "m_Container", "map");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
    }
};

// The second layout: the current one without the compatibility field.
struct Version2Bundle
{
    core::string m_Name = "two";
    dynamic_array<PPtr<Object>> m_PreloadTable{kMemDynamicArray};
    AssetInfo m_MainAsset;
    core::string m_AssetBundleName = "second";
    std::vector<core::string> m_Dependencies{"x"};
    bool m_IsStreamedSceneAssetBundle = false;

    static const char* GetTypeString() { return "AssetBundle"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        // This form writes no m_Container, so the test that reads it looks at the main asset, the
        // bundle name, the dependencies and the compatibility.
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name", kMetaFlagAlignBytes);
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName", kMetaFlagAlignBytes);
        TransferStdVector<4>(transfer, m_Dependencies, "m_Dependencies", "vector");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        // Pads after the one-byte bool, as the current layout does.
        transfer.Align();
    }
};

// Stores old as a type tree plus bytes, then reads it into bundle guided by that tree rather than
// by the current layout. The reader works on source, and source on stored.bytes, so both are
// declared before the transfer and outlive it. InitRead has to come before the transfer and End
// after it.
template <typename Old>
void SafeReadInto(Old& old, AssetBundle& bundle)
{
    StoredForm stored;
    MakeStoredForm(old, stored);
    MemoryCacheReader source(stored.bytes);
    SafeReadTransfer transfer;
    transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemSerialization)
        .InitRead(source, 0, stored.bytes.size());
    bundle.VirtualTransfer(transfer);
    transfer.GetCachedReader().End();
}

// Reads versions 1 and 2 and then the current layout through the same tolerant reader, so that the
// upgrade steps are seen to apply to the old versions alone.
TEST(AssetBundle, OldLayoutsReadWithoutPreloadRangesOrCompatibility)
{
    Version1Bundle v1;
    v1.m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(30));
    v1.m_Container = {{"assets/x.prefab", PPtr<Object>::FromInstanceID(20)},
                      {"assets/y.prefab", PPtr<Object>::FromInstanceID(22)}};
    v1.m_MainAsset = PPtr<Object>::FromInstanceID(20);
    // The bundle name is set beforehand because version 1 doesn't store it: a reader that cleared
    // missing fields would lose "kept".
    AssetBundlePtr fromV1 = MakeAssetBundle("", "kept");
    SafeReadInto(v1, *fromV1);
    EXPECT_STREQ(fromV1->GetName(), "old");
    // A new bundle starts at 1, so the 0 shows that reading an old layout changes this field,
    // unlike the other missing ones.
    EXPECT_EQ(fromV1->m_RuntimeCompatibility, 0u);
    ASSERT_EQ(fromV1->m_Container.size(), 2u);
    for (const auto& [path, info] : fromV1->m_Container)
    {
        // A bare pointer carries no range, so both numbers come out as 0.
        EXPECT_EQ(info.preloadIndex, 0) << path;
        EXPECT_EQ(info.preloadSize, 0) << path;
    }
    EXPECT_EQ(fromV1->m_Container.begin()->second.asset.GetInstanceID(), 20);
    EXPECT_EQ(fromV1->m_MainAsset.asset.GetInstanceID(), 20);
    EXPECT_EQ(fromV1->m_MainAsset.preloadSize, 0);
    // Fields added later keep their values; the lookups know the assets.
    EXPECT_STREQ(fromV1->m_AssetBundleName.c_str(), "kept");
    EXPECT_EQ(Assets(fromV1->FindAssetsByName("y")), std::vector<InstanceID>{22});
    dynamic_array<InstanceID> preload(kMemTempAlloc);
    // Asset 22 is known, so the answer is true, yet its range is empty. The table holds id 30,
    // which would turn up here if a range had been made up for it.
    EXPECT_TRUE(fromV1->GetPreloadObjects(22, preload));
    EXPECT_TRUE(preload.empty());

    Version2Bundle v2;
    v2.m_MainAsset = AssetInfo{0, 0, PPtr<Object>::FromInstanceID(8)};
    AssetBundlePtr fromV2 = MakeAssetBundle();
    SafeReadInto(v2, *fromV2);
    EXPECT_EQ(fromV2->m_RuntimeCompatibility, 0u);
    EXPECT_STREQ(fromV2->m_AssetBundleName.c_str(), "second");
    ASSERT_EQ(fromV2->m_Dependencies.size(), 1u);
    EXPECT_EQ(fromV2->m_MainAsset.asset.GetInstanceID(), 8);

    // The current layout through the tolerant reader keeps its stored compatibility.
    AssetBundlePtr current = MakeAssetBundle("now");
    // 5 differs from the 1 of a new bundle and the 0 of an old layout, so it can have come from
    // the stored data alone.
    current->m_RuntimeCompatibility = 5;
    StoredForm stored;
    // The tree and the bytes have to describe the same bundle layout, since the reader finds each
    // field in the bytes by way of the tree.
    TypeTreeTransfer generate(stored.tree, 0, current.get(), sizeof(AssetBundle));
    current->VirtualTransfer(generate);
    stored.bytes = WriteObject(*current);
    AssetBundlePtr fromCurrent = MakeAssetBundle();
    MemoryCacheReader source(stored.bytes);
    SafeReadTransfer transfer;
    transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemSerialization)
        .InitRead(source, 0, stored.bytes.size());
    fromCurrent->VirtualTransfer(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(fromCurrent->m_RuntimeCompatibility, 5u);
    EXPECT_STREQ(fromCurrent->GetName(), "now");
}

// A query is lowered and its backslashes become slashes before it is matched, while stored paths
// stay as they are. A file name without extension may match several entries; one with an extension
// must match that too.
TEST(AssetBundle, NamesFindContainerEntriesByPathByFileNameAndByFileNameWithExtension)
{
    AssetBundlePtr bundle = MakeAssetBundle();
    AddAsset(*bundle, "assets/a/cube.prefab", 2);
    AddAsset(*bundle, "assets/b/cube.fbx", 4);
    // Capitals in a stored path cannot be matched by path.
    AddAsset(*bundle, "Assets/C/Sphere.mat", 6);
    bundle->RebuildLookups();

    const struct
    {
        const char* name;
        std::vector<InstanceID> assets;
    } cases[] = {
        {"Cube", {2, 4}}, // through the file names, in their order
        {"assets/a/cube.prefab", {2}},
        {"ASSETS\\A\\CUBE.PREFAB", {2}},
        {"CUBE.fbx", {4}},
        {"cube.mat", {}},
        {"assets/a/cube", {}},
        {"", {}},
        {"Assets/C/Sphere.mat", {}},
        {"sphere", {}},
        {"SPHERE.MAT", {}}, // matched by file name, then looked up lowered
    };
    // "cube.mat" fails because no cube has that extension, and "assets/a/cube" because a path has
    // to be complete. The empty name finds nothing.
    for (const auto& c : cases)
        EXPECT_EQ(Assets(bundle->FindAssetsByName(c.name)), c.assets) << c.name;
    EXPECT_EQ(Keys(bundle->FindAssetsByName("CUBE.fbx")), std::vector<std::string>{"assets/b/cube.fbx"});
    EXPECT_TRUE(bundle->Contains("CUBE"));
    EXPECT_FALSE(bundle->Contains("cube.mat"));
}

// Several entries may share one path, and they come back as they were added: 10, 14, 12, not
// sorted by id.
TEST(AssetBundle, SubAssetsKeepInsertionOrderAndAnAssetUnderTwoPathsBelongsToTheFirst)
{
    AssetBundlePtr bundle = MakeAssetBundle();
    AddAsset(*bundle, "assets/hero.prefab", 10, {100});
    AddAsset(*bundle, "assets/hero.prefab", 14, {140});
    AddAsset(*bundle, "assets/hero.prefab", 12, {120});
    AddAsset(*bundle, "assets/z.prefab", 20, {200});
    AddAsset(*bundle, "assets/a.prefab", 20, {201, 202});
    bundle->RebuildLookups();

    EXPECT_EQ(Assets(bundle->FindAssetsByName("assets/hero.prefab")), (std::vector<InstanceID>{10, 14, 12}));
    dynamic_array<InstanceID> out(kMemTempAlloc);
    EXPECT_TRUE(bundle->GetPreloadObjects(20, out));
    // Asset 20 went in under z first, but the container is ordered by path, so the entry under a
    // is the first one met and its range {201, 202} is the one kept.
    EXPECT_EQ(Ids(out), (std::vector<InstanceID>{201, 202}));
    // The addresses are compared: the info points into the container itself, so it is not to be
    // used after the clear below.
    EXPECT_EQ(bundle->FindAssetInfo(20), &bundle->FindAssetsByName("assets/a.prefab").first->second);

    // Rebuilding forgets assets that left the container.
    bundle->m_Container.clear();
    bundle->RebuildLookups();
    out.clear();
    EXPECT_FALSE(bundle->GetPreloadObjects(20, out));
    EXPECT_TRUE(bundle->FindAssetsByName("hero").first == bundle->FindAssetsByName("hero").second);
}

TEST(AssetBundle, PreloadRangesOutsideTheTableAppendOnlyWhatLiesInside)
{
    AssetBundlePtr bundle = MakeAssetBundle();
    for (InstanceID id : {2, 4, 6})
        bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id));
    // The range from index up to index + count is cut to the table's positions 0 to 2. For {-1, 2}
    // that covers -1 and 0, which leaves id 2; {2, 5} leaves id 6; {-2, INT_MAX} covers the whole
    // table. With {INT_MAX, INT_MAX} the sum doesn't fit in 32 bits, and nothing may be appended.
    const struct
    {
        int32_t index;
        int32_t count;
        std::vector<InstanceID> ids;
    } cases[] = {
        {0, 3, {2, 4, 6}}, {1, 1, {4}},          {-1, 2, {2}},      {2, 5, {6}},           {3, 1, {}},
        {0, 0, {}},        {1, -4, {}},          {INT_MAX, INT_MAX, {}}, {INT_MIN, INT_MAX, {}}, {-2, INT_MAX, {2, 4, 6}},
    };
    for (const auto& c : cases)
    {
        dynamic_array<InstanceID> out(kMemTempAlloc);
        // The 99 shows that the range is added behind what the caller already has, not put in its
        // place.
        out.push_back(99);
        bundle->AppendPreloadRange(c.index, out, c.count);
        std::vector<InstanceID> expected{99};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(Ids(out), expected) << c.index << " " << c.count;
    }

    // Through the asset index: an unknown asset answers false; a non-positive size appends nothing.
    AssetInfo negative{1, -1, PPtr<Object>::FromInstanceID(8)};
    bundle->m_Container.emplace("assets/n", negative);
    AssetInfo outside{-5, 7, PPtr<Object>::FromInstanceID(10)};
    bundle->m_Container.emplace("assets/o", outside);
    bundle->RebuildLookups();
    dynamic_array<InstanceID> out(kMemTempAlloc);
    EXPECT_FALSE(bundle->GetPreloadObjects(3, out));
    // Id 0 means no object, and it is unknown like any id that isn't in the container.
    EXPECT_FALSE(bundle->GetPreloadObjects(0, out));
    EXPECT_TRUE(bundle->GetPreloadObjects(8, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(bundle->GetPreloadObjects(10, out));
    // Index -5 with size 7 covers -5 to 1, so positions 0 and 1 remain.
    EXPECT_EQ(Ids(out), (std::vector<InstanceID>{2, 4}));
    bundle->m_MainAsset = outside;
    out.clear();
    // Appends the main asset's range by the same cutting and returns that asset's id, 10.
    EXPECT_EQ(bundle->AppendMainAssetPreloadData(out), 10);
    EXPECT_EQ(Ids(out), (std::vector<InstanceID>{2, 4}));
}

// Adds 1000 to every reference it is shown, and lists them.
class ShiftingRemapper final : public IdRemapFunctor
{
public:
    // Records the id before shifting it, so seen shows the order of the visit in old ids. The
    // returned id replaces the one in the visited pointer.
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t) override
    {
        seen.push_back(oldID);
        return oldID + 1000;
    }
    std::vector<InstanceID> seen;
};

// The order is that of the stored fields: the table as filled (40, 42, 20), the container by path
// (2 for a, 4 for b), then the main asset. 4 comes twice because the main asset is a copy with a
// pointer of its own.
TEST(AssetBundle, RemappingVisitsThePreloadTableEveryContainerAssetAndTheMainAsset)
{
    AssetBundlePtr bundle = MakeAssetBundle();
    AddAsset(*bundle, "assets/b", 4, {40, 42});
    AddAsset(*bundle, "assets/a", 2, {20});
    bundle->m_MainAsset = bundle->m_Container.find("assets/b")->second;
    bundle->RebuildLookups();

    ShiftingRemapper remapper;
    RemapTransfer remap(0, true);
    remap.SetFunctor(&remapper);
    bundle->VirtualTransfer(remap);
    EXPECT_EQ(remapper.seen, (std::vector<InstanceID>{40, 42, 20, 2, 4, 4}));
    EXPECT_EQ(bundle->m_MainAsset.asset.GetInstanceID(), 1004);
    // The lookups follow the new ids.
    dynamic_array<InstanceID> out(kMemTempAlloc);
    EXPECT_FALSE(bundle->GetPreloadObjects(4, out));
    EXPECT_TRUE(bundle->GetPreloadObjects(1004, out));
    // A range is a position and a size in the table, so remapping leaves it valid and the ids
    // found there are the new ones.
    EXPECT_EQ(Ids(out), (std::vector<InstanceID>{1040, 1042}));
}

// Asset names list a path once even when several entries share it; scene paths list one line per
// entry, so a path can repeat. Both come out in container order.
TEST(AssetBundle, ScriptQueriesListAssetNamesOrScenePathsByKindOfBundle)
{
    AssetBundlePtr assets = MakeAssetBundle();
    AddAsset(*assets, "assets/b.prefab", 2);
    AddAsset(*assets, "assets/a.prefab", 4);
    AddAsset(*assets, "assets/a.prefab", 6);
    assets->RebuildLookups();
    EXPECT_EQ(Strings(AssetBundle_GetAllAssetNames(assets.get())),
              (std::vector<std::string>{"assets/a.prefab", "assets/b.prefab"}));
    EXPECT_TRUE(AssetBundle_GetAllScenePaths(assets.get()).empty());
    EXPECT_TRUE(AssetBundle_Contains(assets.get(), "A"));

    // The last argument makes this a bundle of streamed scenes, which swaps the two answers: no
    // asset names, but scene paths with their capitals kept. Listing walks the container, so no
    // lookups are built here.
    AssetBundlePtr scenes = MakeAssetBundle("scenes", "", true);
    AddAsset(*scenes, "Assets/Two.nimbo", 0);
    AddAsset(*scenes, "Assets/One.nimbo", 0);
    AddAsset(*scenes, "Assets/One.nimbo", 0);
    EXPECT_TRUE(AssetBundle_GetAllAssetNames(scenes.get()).empty());
    EXPECT_EQ(Strings(AssetBundle_GetAllScenePaths(scenes.get())),
              (std::vector<std::string>{"Assets/One.nimbo", "Assets/One.nimbo", "Assets/Two.nimbo"}));

    // The script calls accept a null bundle and answer as for one that holds nothing.
    EXPECT_FALSE(AssetBundle_Contains(nullptr, "a"));
    EXPECT_TRUE(AssetBundle_GetAllAssetNames(nullptr).empty());
    EXPECT_EQ(AssetBundle_Get_MainAsset(nullptr), nullptr);
    // A bundle without main asset has none to load.
    EXPECT_EQ(AssetBundle_Get_MainAsset(assets.get()), nullptr);
}
} // namespace
