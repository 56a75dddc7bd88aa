// Tags, layers and sorting layers: the defaults, loading from the stored form in both byte
// orders and through the tolerant reader, and the lookups.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Stream bytes written by hand, optionally in the other byte order.
struct TagBytes
{
    // Set this before the first append: numbers are swapped as they are written, and bytes already
    // in data stay as they are.
    bool swapped = false;
    std::vector<uint8_t> data;

    void U32(uint32_t value)
    {
        // Only the 4-byte numbers depend on byte order. Characters and padding are single bytes,
        // so of a string just the length is swapped.
        if (swapped)
            value = __builtin_bswap32(value);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), p, p + 4);
    }
    // Writes the length, the characters, then zeros up to the next multiple of 4. "Enemy" takes 4
    // + 5 bytes and 3 zeros, 12 in all; an empty string is its 4-byte length alone. Padding counts
    // from the start of data, which works because every other append is 4 bytes long.
    void Str(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        while (data.size() % 4 != 0)
            data.push_back(0);
    }
    void Strings(const std::vector<std::string>& list)
    {
        U32(static_cast<uint32_t>(list.size()));
        for (const std::string& s : list)
            Str(s);
    }
    // An entry is its padded name followed by its id, so {"Default", 0} takes 4 + 7 + 1 + 4 = 16
    // bytes after the 4-byte count.
    void Sorting(const std::vector<std::pair<std::string, uint32_t>>& entries)
    {
        U32(static_cast<uint32_t>(entries.size()));
        for (const auto& [name, id] : entries)
        {
            Str(name);
            U32(id);
        }
    }
    dynamic_array<uint8_t> Array() const
    {
        dynamic_array<uint8_t> array(kMemSerialization);
        array.assign(data.data(), data.data() + data.size());
        return array;
    }
};

// The layer list that agrees with the built-in names. The size must match kLayerCount; slots 3, 6,
// 7 and all user slots from 8 on stay empty.
std::vector<std::string> DefaultLayerNames()
{
    std::vector<std::string> layers(32);
    layers[0] = "Default";
    layers[1] = "TransparentFX";
    layers[2] = "Ignore Raycast";
    layers[4] = "Water";
    layers[5] = "UI";
    return layers;
}

// Each test gets its own fixture object, so it starts from a newly produced manager and never sees
// names registered by another test.
class TagManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        manager = static_cast<TagManager*>(
            Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    }
    void TearDown() override { DeleteObjectImmediate(manager); }

    // TransferType chooses the byte order that is expected: StreamReadTransfer for plain bytes,
    // SwappedStreamReadTransfer for bytes built with swapped set.
    template <typename TransferType>
    void Read(const TagBytes& bytes)
    {
        const dynamic_array<uint8_t> memory = bytes.Array();
        MemoryCacheReader source(memory);
        TransferType transfer;
        transfer.SetupRead(source, 0, memory.size());
        manager->VirtualTransfer(transfer);
        // The read must end exactly at the end of the data. A field skipped or read twice fails
        // here even if the lookups checked later happen to pass.
        EXPECT_EQ(transfer.EndRead(), memory.size());
    }
    // Answers the manager's stored form in native byte order, so it compares only with TagBytes
    // whose swapped is false. The bytes are copied out after CompleteWriting, when the output is
    // finished.
    std::vector<uint8_t> Write(uint32_t flags = 0)
    {
        dynamic_array<uint8_t> memory(kMemSerialization);
        MemoryCacheWriter sink(memory);
        StreamWriteTransfer transfer(flags);
        transfer.SetupWrite(sink);
        manager->VirtualTransfer(transfer);
        transfer.CompleteWriting();
        return std::vector<uint8_t>(memory.begin(), memory.end());
    }

    TagManager* manager = nullptr;
};

TEST_F(TagManagerTest, Defaults)
{
    EXPECT_EQ(manager->TagFromName("Player"), 6);
    EXPECT_EQ(manager->TagFromName("GameController"), 7);
    EXPECT_EQ(manager->TagFromName("Nothing"), -1);
    EXPECT_EQ(manager->NameFromTag(4), "");
    EXPECT_EQ(manager->NameFromTag(5), "MainCamera");
    EXPECT_EQ(manager->NameToLayer("Ignore Raycast"), 2);
    // Layer 3 has no name, yet the empty string is not entered as a layer name until a read
    // registers user layers.
    EXPECT_EQ(manager->NameToLayer(""), -1);
    EXPECT_EQ(manager->LayerToName(3), "");
    EXPECT_EQ(manager->LayerToName(5), "UI");
    EXPECT_EQ(manager->GetSortingLayerCount(), 1);
    EXPECT_EQ(manager->SortingLayerNameToID("Default"), 0u);
    EXPECT_STREQ(manager->GetName(), "TagManager");

    // The nearest invalid index on either side of 0-31. The capture is made anew in each pass, so
    // one error is expected each time.
    for (int32_t index : {32, -1})
    {
        LogCapture log;
        EXPECT_EQ(manager->LayerToName(index), "");
        // Must stop the test on failure, because the next lines index the first entry.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Layer index out of bounds");
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    }
}

// Custom tags get kFirstCustomTag plus their position in the list. Writing must then give the same
// bytes, so built-in tags such as Player must not appear in the stored list.
TEST_F(TagManagerTest, CustomTagsLoadInOrderAndWriteBackIdentically)
{
    TagBytes stored;
    stored.Strings({"Enemy", "Boss"});
    stored.Strings(DefaultLayerNames());
    stored.Sorting({{"Default", 0}});
    Read<StreamReadTransfer>(stored);
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_EQ(manager->TagFromName("Boss"), 20001);
    EXPECT_EQ(manager->NameFromTag(20001), "Boss");
    EXPECT_EQ(Write(), stored.data);

    // Option bit 1 leaves empty custom names out.
    manager->RegisterTag(20002, "");
    TagBytes expected;
    expected.Strings({"Enemy", "Boss"});
    expected.Strings(DefaultLayerNames());
    expected.Sorting({{"Default", 0}});
    EXPECT_EQ(Write(1), expected.data);
    // With the option bit clear, the empty third name still takes part in the output, so the bytes
    // differ from the list of two.
    EXPECT_NE(Write(0), expected.data);
}

TEST_F(TagManagerTest, StoredNamesNeverDisplaceBuiltInOnes)
{
    std::vector<std::string> layers = DefaultLayerNames();
    // Slot 0 lies below kFirstUserLayer, so its stored name is ignored. Slot 9 is a user layer
    // whose name clashes with built-in layer 4.
    layers[0] = "Renamed";
    layers[9] = "Water";
    TagBytes stored;
    stored.swapped = true;
    stored.Strings({"Player"});
    stored.Strings(layers);
    stored.Sorting({{"Default", 0}});

    LogCapture log;
    Read<SwappedStreamReadTransfer>(stored);
    EXPECT_TRUE(log.Contains("Default GameObject Tag: Player already registered"));
    EXPECT_TRUE(log.Contains("Default GameObject BitMask: Water already registered"));
    // Duplicates are reported as plain log messages, not as errors or warnings.
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.type, LogType_Log);
    EXPECT_EQ(manager->TagFromName("Player"), 6);
    // The two directions are separate maps, and the duplicate loses in only one of them. Id 20000
    // answers "Player", but "Player" still answers 6, so going from id to name and back need not
    // return the same id. Layer 9 and "Water" behave likewise below.
    EXPECT_EQ(manager->NameFromTag(20000), "Player");
    EXPECT_EQ(manager->LayerToName(0), "Default");
    EXPECT_EQ(manager->LayerToName(9), "Water");
    EXPECT_EQ(manager->NameToLayer("Water"), 4);
    // The empty user layers: the first one answers for the empty name.
    EXPECT_EQ(manager->NameToLayer(""), 8);

    // Reset drops what the read added, in both directions, and leaves the built-in names.
    manager->Reset();
    EXPECT_EQ(manager->NameToLayer(""), -1);
    EXPECT_EQ(manager->NameFromTag(20000), "");
}

TEST_F(TagManagerTest, SortingLayerValues)
{
    TagBytes stored;
    stored.Strings({});
    stored.Strings(DefaultLayerNames());
    // A layer's value is its position minus that of the entry with id 0. Here that entry is at 1,
    // so Back is 0 - 1 = -1, Ground is 0 and Front is 2 - 1 = 1.
    stored.Sorting({{"Back", 7}, {"Ground", 0}, {"Front", 9}});
    Read<StreamReadTransfer>(stored);
    EXPECT_EQ(manager->GetDefaultSortingIndex(), 1);
    EXPECT_EQ(manager->GetSortingLayerValueFromID(7), -1);
    EXPECT_EQ(manager->GetSortingLayerValueFromID(9), 1);
    EXPECT_EQ(manager->GetSortingLayerValueFromID(0), 0);
    // An unknown id answers 0, the same as the default layer; only IsValidSortingLayerID tells
    // them apart.
    EXPECT_EQ(manager->GetSortingLayerValueFromID(5), 0);
    EXPECT_EQ(manager->GetSortingLayerValueFromName("Front"), 1);
    EXPECT_EQ(manager->GetSortingLayerValueFromName(""), 0);
    EXPECT_EQ(manager->GetSortingLayerValueFromName("None"), 0);
    EXPECT_EQ(manager->SortingLayerIDToName(0), "Default"); // whatever the stored name
    EXPECT_EQ(manager->SortingLayerIDToName(9), "Front");
    EXPECT_EQ(manager->SortingLayerIDToName(5), "<unknown layer>");
    EXPECT_EQ(manager->SortingLayerNameToID("Back"), 7u);
    // An unknown name answers the default layer's id, so 0 does not prove that the name exists.
    EXPECT_EQ(manager->SortingLayerNameToID("None"), 0u);
    EXPECT_TRUE(manager->IsValidSortingLayerID(0));
    EXPECT_TRUE(manager->IsValidSortingLayerID(9));
    EXPECT_FALSE(manager->IsValidSortingLayerID(5));
    // Takes a position in the list, not a value relative to the default: position 2 is Front, and
    // 3 is one past the end.
    EXPECT_EQ(manager->GetSortingLayerUniqueID(2), 9u);
    EXPECT_EQ(manager->GetSortingLayerUniqueID(3), 0u);
    EXPECT_EQ(manager->GetSortingLayerUniqueID(-1), 0u);

    // Without a default entry one is put in front and the others shift by one.
    TagBytes noDefault;
    noDefault.Strings({});
    noDefault.Strings(DefaultLayerNames());
    noDefault.Sorting({{"Back", 7}, {"Front", 9}});
    Read<StreamReadTransfer>(noDefault);
    // The second read replaces the earlier list instead of adding to it: one inserted default plus
    // the two stored entries.
    ASSERT_EQ(manager->GetSortingLayerCount(), 3);
    EXPECT_EQ(manager->GetSortingLayerUniqueID(0), 0u);
    EXPECT_EQ(manager->SortingLayerNameToID("Default"), 0u);
    EXPECT_EQ(manager->GetDefaultSortingIndex(), 0);
    EXPECT_EQ(manager->GetSortingLayerValueFromID(7), 1);
    EXPECT_EQ(manager->GetSortingLayerValueFromID(9), 2);
}

TEST_F(TagManagerTest, CountsBeyondTheDataAreRefused)
{
    TagBytes stored;
    // Even empty strings take 4 bytes each, so this count would need at least 1 GiB, while 8 bytes
    // follow.
    stored.U32(0x10000000); // a tag count far beyond the bytes that follow
    stored.Str("x");
    const dynamic_array<uint8_t> memory = stored.Array();
    MemoryCacheReader source(memory);
    StreamReadTransfer transfer;
    transfer.SetupRead(source, 0, memory.size());
    LogCapture log;
    // Called directly instead of through Read, whose check that all bytes were consumed does not
    // suit a refused count. The manager must stay usable afterwards, with its built-in tags and a
    // default sorting layer.
    manager->VirtualTransfer(transfer);
    EXPECT_EQ(manager->TagFromName("x"), -1);
    EXPECT_EQ(manager->TagFromName("Player"), 6);
    EXPECT_EQ(manager->GetSortingLayerCount(), 1);
}

TEST_F(TagManagerTest, TolerantReadOfTheCurrentLayout)
{
    manager->RegisterTag(20000, "Enemy");
    // A duplicate on purpose: slot 12 keeps the text while the name still resolves to layer 4, and
    // both must survive the round trip.
    manager->RegisterLayer(12, "Water");
    manager->RegisterLayer(13, "Glass");
    TypeTree tree;
    // The layout is generated from the same manager that writes the bytes, so the tolerant reader
    // is given a matching description of them.
    TypeTreeTransfer generate(tree, 0, manager, sizeof(TagManager));
    manager->VirtualTransfer(generate);
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Type(), "TagManager");
    const std::vector<uint8_t> bytes = Write();
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(bytes.data(), bytes.data() + bytes.size());

    // A second object, so the expected names can only have come from the bytes. The fixture does
    // not own it, hence the delete at the end.
    TagManager* back = static_cast<TagManager*>(
        Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    {
        MemoryCacheReader source(memory);
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
        back->VirtualTransfer(transfer);
        // Depth 0 means that every field entered during the read was also left.
        EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
    }
    EXPECT_EQ(back->TagFromName("Enemy"), 20000);
    EXPECT_EQ(back->LayerToName(13), "Glass");
    EXPECT_EQ(back->LayerToName(12), "Water");
    EXPECT_EQ(back->NameToLayer("Water"), 4);
    EXPECT_EQ(back->GetSortingLayerCount(), 1);
    DeleteObjectImmediate(back);
}

// Version 1 data: one string field per layer and no sorting layers.
TEST_F(TagManagerTest, TolerantReadOfSeparateLayerFields)
{
    TypeTree tree;
    // Appends one node under parent and answers its index, so that calls can be nested to build a
    // chain of children.
    auto add = [&](size_t parent, const char* name, const char* type, int32_t size, uint32_t meta = 0)
    {
        const size_t node = tree.AddChildNode(parent);
        TypeTreeNode& n = tree.GetNode(node);
        n.m_NameOffset = tree.FindOrAddString(name);
        n.m_TypeOffset = tree.FindOrAddString(type);
        n.m_ByteSize = size;
        n.m_MetaFlags = meta;
        n.m_IsArray = std::strcmp(type, "Array") == 0;
        return node;
    };
    tree.GetNode(0).m_NameOffset = tree.FindOrAddString("Base");
    tree.GetNode(0).m_TypeOffset = tree.FindOrAddString("TagManager");
    // The version and the absence of a "layers" field mark this as the older layout.
    tree.GetNode(0).m_Version = 1;
    TagBytes stored;
    std::vector<std::string> fieldNames;
    // The prefix changes at index 8, giving "Builtin Layer 7" and then "User Layer 8".
    for (int i = 0; i < 32; ++i)
        fieldNames.push_back((i < 8 ? "Builtin Layer " : "User Layer ") + std::to_string(i));
    for (int i = 0; i < 32; ++i)
    {
        // A string is described as a node holding an Array of a size and chars. The align flag
        // matches the padding TagBytes::Str adds: "Renamed" ends at byte 11 and the next field
        // starts at 12.
        const size_t text =
            add(add(0, fieldNames[i].c_str(), "string", -1), "Array", "Array", -1, kMetaFlagAlignBytes);
        add(text, "size", "int", 4);
        add(text, "data", "char", 1);
        stored.Str(i == 0 ? "Renamed" : i == 10 ? "Glass" : i == 11 ? "UI" : "");
    }
    const dynamic_array<uint8_t> memory = stored.Array();
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
    LogCapture log;
    manager->VirtualTransfer(transfer);
    EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
    EXPECT_EQ(manager->LayerToName(0), "Default");
    EXPECT_EQ(manager->LayerToName(10), "Glass");
    EXPECT_EQ(manager->NameToLayer("Glass"), 10);
    EXPECT_EQ(manager->LayerToName(11), "UI");
    EXPECT_EQ(manager->NameToLayer("UI"), 5);
    EXPECT_TRUE(log.Contains("Default GameObject BitMask: UI already registered"));
    // The data has no sorting layers at all, yet the default one must be present after the read.
    EXPECT_EQ(manager->GetSortingLayerCount(), 1);
}
} // namespace
