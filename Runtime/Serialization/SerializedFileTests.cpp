/*
 * Builds serialized files in memory with HandMadeFile, writes them to disk and checks what
 * SerializedFile::Init answers and what the opened file then reports. Most tests start from the
 * small valid file of MakeFile, change a field of the description or a byte of the built image,
 * and pass it to Open or OpenResult. Because one thing is changed at a time, a failure can be tied
 * to that change. Several tests also count log entries, since some failures must log one exact
 * message and others must stay silent. The fixture's SetUp has to run before a file is opened, and
 * files are released before TearDown.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedFileTestSupport.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Source of the type tree that the hand-made type entries store. It is not the layout of the class
// id they carry, which does no harm because these tests never read an object into an instance.
struct Sample
{
    int32_t m_Value = 0;
    float m_Scale = 0;
    core::string m_Name;

    static const char* GetTypeString() { return "Sample"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Scale, "m_Scale");
        // The align flag goes into the node's meta flags, so the tree comparisons after reading
        // also cover a flag that is not zero.
        transfer.Transfer(m_Name, "m_Name", kMetaFlagAlignBytes);
    }
};

// The hand-made types keep a bare pointer to this tree, so it must outlive them. The
// function-local static gives one tree at one address for the whole run, built on first use.
const TypeTree& SampleTree()
{
    static TypeTree tree = []
    {
        TypeTree generated;
        Sample sample;
        TypeTreeTransfer transfer(generated, 0);
        transfer.Transfer(sample, "Base");
        return generated;
    }();
    return tree;
}

struct SerializedFileDeleter
{
    // The file starts with a reference count of 1, so this single Release takes it to zero and
    // destroys it. A plain delete would bypass the allocator that NIMBO_NEW used.
    void operator()(SerializedFile* file) const { file->Release(); }
};
using SerializedFilePtr = std::unique_ptr<SerializedFile, SerializedFileDeleter>;

// Gives each test the object model, a scratch folder and the async read manager, along with
// helpers to build, open and patch files.
class SerializedFileTest : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        FileSystemFixture::SetUp();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of setup. Files held by smart pointers in a test body
        // are already gone by now, because the body returns before TearDown is called.
        DestroyAsyncReadManager();
        FileSystemFixture::TearDown();
    }

    // Writes the bytes to a file and opens it; result receives what Init answered.
    SerializedFilePtr Open(const std::vector<uint8_t>& bytes, int& result, uint32_t options = 0,
                           const char* name = "file")
    {
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
        // The pointer is returned even when Init fails, so a failed file is released the same way
        // as a good one. Callers must look at result before using the tables.
        SerializedFilePtr file(NIMBO_NEW(SerializedFile, kMemSerialization));
        // Start offset 0 and size -1 make the whole file on disk the serialized file.
        result = file->Init(PathIn(name).c_str(), ResourceImageGroup(), 7168, options, 0, -1);
        return file;
    }
    int OpenResult(const std::vector<uint8_t>& bytes, uint32_t options = 0, const char* name = "file")
    {
        int result = 0;
        // The returned pointer is a temporary, so the file is released at the end of this
        // statement and the same name can be written again by the next call.
        Open(bytes, result, options, name);
        return result;
    }

    // A small well-formed file: one type entry with its tree, two objects.
    static HandMadeFile MakeFile(uint32_t version = 17, bool bigEndian = false)
    {
        HandMadeFile file;
        file.version = version;
        file.bigEndian = bigEndian;
        HandMadeType type;
        type.classID = 4;
        // Only the address is stored, so a test that replaces the tree must keep its own one alive
        // until the file is built.
        type.tree = &SampleTree();
        file.types.push_back(type);
        // The objects cover bytes 0 to 16 and 16 to 40, which leaves 24 spare bytes. A range that
        // ends past 64 also ends past the file from version 9 on, because there the data comes
        // last.
        file.data.assign(64, 0);
        HandMadeObject first;
        first.localIdentifier = 1;
        first.start = 0;
        first.size = 16;
        // From version 16 an object names its type by index, here entry 0. Below that it names the
        // class id of an entry, here 4.
        first.type = version >= 16 ? 0 : 4;
        first.classID = 4;
        HandMadeObject second = first;
        second.localIdentifier = 7;
        second.start = 16;
        second.size = 24;
        file.objects = {first, second};
        return file;
    }

    // Header numbers are big-endian whatever byte order the metadata uses, so this works on both
    // kinds of file. The value 18 is stored as 00 00 00 12 in hex.
    static void PatchBE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
};

TEST_F(SerializedFileTest, HeaderProblemsFailAndANewerVersionIsReported)
{
    const std::vector<uint8_t> good = MakeFile().Build();
    ASSERT_EQ(OpenResult(good), kSerializedFileOK);

    struct Case
    {
        const char* what;
        size_t at; // header byte to patch (SIZE_MAX: truncate to 19 bytes)
        uint32_t value;
        int expected;
    };
    // The header fields sit at byte 0 (metadata size), 4 (file size), 8 (version) and 12 (data
    // offset). Version 18 is one above the newest known, so it gets its own answer instead of a
    // plain failure.
    const Case cases[] = {
        {"19-byte file", SIZE_MAX, 0, kSerializedFileFailed},
        {"metadata size 0xFFFFFFFF", 0, 0xFFFFFFFFu, kSerializedFileFailed},
        {"version 1", 8, 1, kSerializedFileFailed},
        {"version 18", 8, 18, kSerializedFileNewer},
        {"file size past the end", 4, static_cast<uint32_t>(good.size() + 1), kSerializedFileFailed},
        {"file size 0", 4, 0, kSerializedFileFailed},
        {"file size below the data offset", 12, static_cast<uint32_t>(good.size() + 4),
         kSerializedFileFailed},
        {"metadata past the file", 0, static_cast<uint32_t>(good.size()), kSerializedFileFailed},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        if (c.at == SIZE_MAX)
            bytes.resize(19);
        else
            PatchBE32(bytes, c.at, c.value);
        // A new capture for each case keeps the count to that case alone. Header problems are
        // reported through the result only, so no entry may appear.
        LogCapture log;
        EXPECT_EQ(OpenResult(bytes), c.expected) << c.what;
        EXPECT_EQ(log.Count(), 0u) << c.what;
    }

    std::vector<uint8_t> endianness = good;
    // Byte 16 is the endianness flag, which the builder writes as 0 or 1. Another value fails the
    // file rather than being taken as true.
    endianness[16] = 2;
    EXPECT_EQ(OpenResult(endianness), kSerializedFileFailed);

    // Cut at every header field, and cut anywhere before the end of the data.
    for (size_t length : {size_t(0), size_t(4), size_t(8), size_t(12), size_t(16), size_t(17), size_t(20),
                          good.size() / 2, good.size() - 1})
    {
        // From length 20 on the header is whole, but the file size it states is larger than the
        // bytes present, and that is what fails.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + length);
        EXPECT_EQ(OpenResult(cut), kSerializedFileFailed) << length;
    }

    SerializedFilePtr missing(NIMBO_NEW(SerializedFile, kMemSerialization));
    EXPECT_EQ(missing->Init(PathIn("absent").c_str(), ResourceImageGroup(), 7168, 0, 0, -1),
              kSerializedFileFailed);
}

TEST_F(SerializedFileTest, EveryFormatVersionReadsItsOwnLayoutInBothByteOrders)
{
    for (uint32_t version : {5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u})
        for (bool bigEndian : {false, true})
        {
            HandMadeFile made = MakeFile(version, bigEndian);
            // The guid words 1, 2, 3, 4 all differ, so a wrong word order or byte order would show
            // in the check of guid[2].
            made.externals.push_back({"library/other.assets", {1, 2, 3, 4}, 3});
            int result;
            SerializedFilePtr file = Open(made.Build(), result);
            ASSERT_EQ(result, kSerializedFileOK) << version << " " << bigEndian;
            EXPECT_EQ(file->IsBigEndian(), bigEndian);
            // The engine version is stored from version 7 and the build target from version 8.
            // Older files must leave both at their defaults.
            EXPECT_EQ(file->GetEngineVersion(), version >= 7 ? "5.5.0f3" : "");
            EXPECT_EQ(file->GetBuildTarget(), version >= 8 ? 19 : kBuildTargetUnknown);
            ASSERT_EQ(file->GetObjects().size(), 2u);
            // From version 9 the data closes the file, so its start is the total size less the
            // data size. Before that it follows the 20-byte header directly. The reader must give
            // byteStart from the start of the file in both cases, although the stored offset is
            // relative to the data only in the newer one.
            const uint64_t dataStart = version >= 9 ? made.Build().size() - made.data.size() : 20;
            EXPECT_EQ(file->GetObjects()[1].localIdentifier, 7);
            EXPECT_EQ(file->GetObjects()[1].byteStart, dataStart + 16);
            EXPECT_EQ(file->GetObjects()[1].byteSize, 24u);
            EXPECT_TRUE(file->HasObject(1));
            EXPECT_FALSE(file->HasObject(2));
            EXPECT_EQ(file->GetTypeRecordOfObject(7), TypeOf<Transform>());
            EXPECT_EQ(file->GetHighestLocalIdentifier(), 7);
            ASSERT_EQ(file->GetTypes().size(), 1u);
            ASSERT_NE(file->GetTypes()[0].m_OldType, nullptr);
            // Versions 10 and 12 upwards store the tree as a blob, the others in this list in the
            // recursive form. Both must rebuild the same tree.
            EXPECT_TRUE(IsTypeTreeEqual(*file->GetTypes()[0].m_OldType, SampleTree()));
            ASSERT_EQ(file->GetExternals().size(), 1u);
            EXPECT_EQ(file->GetExternals()[0].pathName, "library/other.assets");
            if (version >= 5)
            {
                EXPECT_EQ(file->GetExternals()[0].guid[2], 3u);
                EXPECT_EQ(file->GetExternals()[0].type, 3);
            }
        }
}

TEST_F(SerializedFileTest, BelowVersionNineTheMetadataClosesTheFileLedByTheEndiannessByte)
{
    HandMadeFile made = MakeFile(8, true);
    std::vector<uint8_t> bytes = made.Build();
    // Counting back from the end skips the metadata and lands on the byte in front of it. The
    // header's metadata size includes that byte, so it is one more than Metadata().size().
    const size_t endiannessAt = bytes.size() - made.Metadata().size() - 1;
    ASSERT_EQ(bytes[endiannessAt], 1);
    EXPECT_EQ(OpenResult(bytes), kSerializedFileOK);
    bytes[endiannessAt] = 2;
    EXPECT_EQ(OpenResult(bytes), kSerializedFileFailed);
    PatchBE32(bytes, 0, 0); // metadata size 0
    EXPECT_EQ(OpenResult(bytes), kSerializedFileFailed);
}

TEST_F(SerializedFileTest, OnlyTheAcceptedBuildTargetsOpen)
{
    for (int32_t target : {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27})
    {
        HandMadeFile made = MakeFile();
        made.buildTarget = target;
        EXPECT_EQ(OpenResult(made.Build()), kSerializedFileOK) << target;
    }
    HandMadeFile made = MakeFile();
    made.buildTarget = 8;
    // Created after the loop of accepted targets, so the single entry expected below can come only
    // from target 8.
    LogCapture log;
    EXPECT_EQ(OpenResult(made.Build()), kSerializedFileFailed);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(
        log.Entries()[0].text,
        "The file can not be loaded because it was created for another build target that is not compatible "
        "with this platform.\nPlease make sure to build AssetBundles using the build target platform that it "
        "is used by.\nFile's Build target is: 8\n");
}

// The engine version matters only when the file has no type trees, holds at least one object and
// is opened without kIgnoreEngineVersionCheck. The steps below lift these conditions one at a
// time.
TEST_F(SerializedFileTest, WithoutTypeTreesTheEngineVersionMustMatchWhenThereAreObjects)
{
    HandMadeFile made = MakeFile();
    made.typeTrees = false;
    made.engineVersion = "5.4.0f1";
    {
        LogCapture log;
        EXPECT_EQ(OpenResult(made.Build()), kSerializedFileFailed);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Invalid serialized file version. File: \"" + PathIn("file") +
                                             "\". Expected version: 5.5.0f3. Actual version: 5.4.0f1.");
    }
    EXPECT_EQ(OpenResult(made.Build(), kIgnoreEngineVersionCheck), kSerializedFileOK);

    // The number after the newline outweighs the version text before it: with 2 a differing
    // version opens, while with 3 even the expected version is refused.
    made.engineVersion = "5.4.0f1\n2";
    EXPECT_EQ(OpenResult(made.Build()), kSerializedFileOK);
    made.engineVersion = "5.5.0f3\n3";
    EXPECT_EQ(OpenResult(made.Build()), kSerializedFileFailed);

    made.engineVersion = "5.4.0f1";
    made.objects.clear();
    EXPECT_EQ(OpenResult(made.Build()), kSerializedFileOK);
    made = MakeFile();
    made.engineVersion = "5.4.0f1"; // with type trees the version is not checked
    EXPECT_EQ(OpenResult(made.Build()), kSerializedFileOK);
}

TEST_F(SerializedFileTest, FromVersionFourteenLocalIdentifiersAreFourAligned)
{
    // The version string's length moves the object table through every misalignment.
    for (const char* engineVersion : {"5.5.0f3", "5.5.0f3\n2", "5.5.0f3\n22", "5.5.0f3\n222"})
    {
        HandMadeFile made = MakeFile(14);
        made.engineVersion = engineVersion;
        // This identifier needs more than 32 bits. A reader that took only the low four bytes
        // would answer 0x23456789. An entry is 24 bytes long in version 14, so padding can occur
        // only before the first one, and a missed pad would shift both.
        made.objects[1].localIdentifier = 0x123456789LL;
        int result;
        SerializedFilePtr file = Open(made.Build(), result);
        ASSERT_EQ(result, kSerializedFileOK) << engineVersion;
        EXPECT_EQ(file->GetObjects()[1].localIdentifier, 0x123456789LL);
        EXPECT_EQ(file->GetObjects()[1].byteSize, 24u);
    }
}

TEST_F(SerializedFileTest, ObjectsOfOneEntryWithDifferentStrippedBytesFailTheFile)
{
    HandMadeFile made = MakeFile(16);
    // Version 16 stores the stripped byte with each object, yet both objects use type entry 0,
    // which has room for one value. The first says 0 and the second 1, so the entry can't satisfy
    // both.
    made.objects[1].stripped = 1;
    LogCapture log;
    EXPECT_EQ(OpenResult(made.Build()), kSerializedFileFailed);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Invalid serialized file. File: \"" + PathIn("file") + "\"");
}

TEST_F(SerializedFileTest, BadObjectEntriesFailTheMetadataWithoutAMessage)
{
    struct Case
    {
        const char* what;
        uint32_t version;
        uint32_t start, size, type;
    };
    // The first case ends at 68 of 64 data bytes. In the second, 0xFFFFFFF0 + 0x20 wraps to 0x10
    // in 32 bits and would look in range, so the sum has to be checked without wrapping. The last
    // two name a type that the one-entry table lacks.
    const Case cases[] = {
        {"past the file size", 17, 60, 8, 0},
        {"start + size overflows", 17, 0xFFFFFFF0u, 0x20, 0},
        {"type index past the table", 17, 0, 8, 1},
        {"below 16, a class id of no type entry", 15, 0, 8, 5},
    };
    for (const Case& c : cases)
    {
        HandMadeFile made = MakeFile(c.version);
        made.objects[1].start = c.start;
        made.objects[1].size = c.size;
        made.objects[1].type = c.type;
        LogCapture log;
        EXPECT_EQ(OpenResult(made.Build()), kSerializedFileFailed) << c.what;
        EXPECT_EQ(log.Count(), 0u) << c.what;
    }
}

TEST_F(SerializedFileTest, MetadataCutAtAnyBoundaryFails)
{
    for (uint32_t version : {8u, 10u, 13u, 15u, 17u})
        for (bool typeTrees : {true, false})
        {
            HandMadeFile made = MakeFile(version);
            // Below version 13 there is no type-tree byte and the builder writes the trees
            // regardless, so the flag changes nothing there. Without trees the file still opens
            // uncut, because the default engine version is the expected one.
            made.typeTrees = typeTrees;
            made.scripts.push_back({1, 5});
            made.externals.push_back({"library/other.assets", {1, 2, 3, 4}, 3});
            made.userInformation = "info";
            // This call also fills metadataBoundaries, so it must come before the copy of the cuts
            // is taken.
            const std::vector<uint8_t> metadata = made.Metadata();
            ASSERT_EQ(OpenResult(made.BuildWithMetadata(metadata)), kSerializedFileOK) << version;
            std::vector<size_t> cuts = made.metadataBoundaries;
            cuts.push_back(0);
            for (size_t cut : cuts)
            {
                // The last boundary is the end of the metadata. Cutting there removes nothing, and
                // the file would open.
                if (cut >= metadata.size())
                    continue;
                // One byte short of each boundary too: inside the field before it.
                for (size_t length : {cut, cut > 0 ? cut - 1 : 0})
                {
                    const std::vector<uint8_t> shortened(metadata.begin(), metadata.begin() + length);
                    // The header is built for the shortened metadata, so its sizes agree with the
                    // file. The failure therefore has to come from reading the metadata, not from
                    // the header checks.
                    EXPECT_EQ(OpenResult(made.BuildWithMetadata(shortened)), kSerializedFileFailed)
                        << "version " << version << " cut at " << length;
                }
            }
        }
}

TEST_F(SerializedFileTest, ACountLargerThanTheMetadataFails)
{
    HandMadeFile made = MakeFile();
    std::vector<uint8_t> metadata = made.Metadata();
    // The type count follows the version string, the build target and the type-tree byte.
    const size_t at = made.engineVersion.size() + 1 + 4 + 1;
    // The metadata is little-endian, so byte 13 + 3 = 16 is the top byte of the count. It turns 1
    // into 0x7F000001, far more entries than the remaining bytes could hold.
    metadata[at + 3] = 0x7F;
    EXPECT_EQ(OpenResult(made.BuildWithMetadata(metadata)), kSerializedFileFailed);
}

TEST_F(SerializedFileTest,
       BelowVersionSixteenAScriptEntryTakesItsObjectsClassAndMismatchesGetEntriesOfTheirOwn)
{
    HandMadeFile made = MakeFile(15);
    made.types[0].classID = -3; // a script type, stored raw
    // A hash that is not all zero makes the later comparison meaningful, since a new entry with a
    // default hash would differ from it.
    made.types[0].typeHash.bytes[3] = 9;
    made.objects[0].type = static_cast<uint32_t>(-3);
    made.objects[0].classID = 114;
    made.objects[1].type = static_cast<uint32_t>(-3);
    // Object 1 has already turned the entry into class 114, so class 115 no longer matches and
    // this object must move to a new entry at index 1.
    made.objects[1].classID = 115; // a second class on the same entry
    int result;
    SerializedFilePtr file = Open(made.Build(), result);
    ASSERT_EQ(result, kSerializedFileOK);
    ASSERT_EQ(file->GetTypes().size(), 2u);
    EXPECT_EQ(file->GetTypes()[0].m_ClassID, 114);
    EXPECT_EQ(file->GetTypes()[0].m_CompareAllowed, 0);
    EXPECT_EQ(file->GetTypes()[1].m_ClassID, 115);
    EXPECT_EQ(file->GetObjects()[1].typeIndex, 1u);
    // The new entry inherits the stored layout and hash of the entry it came from.
    EXPECT_EQ(file->GetTypes()[1].m_TypeHash, file->GetTypes()[0].m_TypeHash);
    ASSERT_NE(file->GetTypes()[1].m_OldType, nullptr);
    EXPECT_TRUE(IsTypeTreeEqual(*file->GetTypes()[1].m_OldType, SampleTree()));
}

TEST_F(SerializedFileTest, LegacyClassesAreRemappedToTheirCurrentIds)
{
    struct Case
    {
        int32_t from, to;
    };
    for (const Case& c : {Case{241, 240}, Case{243, 273}, Case{245, 272}, Case{1012, 1011}})
    {
        HandMadeFile made = MakeFile();
        made.types[0].classID = c.from;
        int result;
        SerializedFilePtr file = Open(made.Build(), result);
        ASSERT_EQ(result, kSerializedFileOK);
        int32_t classID = 0, attribute = 0;
        LocalSerializedObjectIdentifier script;
        ASSERT_TRUE(file->GetObjectTypeInfo(7, classID, script, attribute));
        EXPECT_EQ(classID, c.to) << c.from;
        // The type has script index -1, and a file index of -1 is how GetObjectTypeInfo says that
        // there is no script.
        EXPECT_EQ(script.localSerializedFileIndex, -1);
    }
}

TEST_F(SerializedFileTest, ABehaviourOfTheBuiltinTerrainScriptBecomesATerrain)
{
    struct Case
    {
        const char* path;
        uint32_t guid[4];
        int64_t identifier;
        int32_t expected;
    };
    // The external file is recognised either by its path or by its guid, as the first two rows
    // show with only one of them matching. The identifier must be 12000 as well: row three has the
    // right path but 12001, row four the right identifier but neither path nor guid, so both stay
    // class 114.
    const Case cases[] = {
        {"library/nimbo default resources", {9, 9, 9, 9}, 12000, 218},
        {"elsewhere", {0, 0, 14, 0}, 12000, 218},
        {"library/nimbo default resources", {0, 0, 0, 0}, 12001, 114},
        {"elsewhere", {0, 0, 15, 0}, 12000, 114},
    };
    for (const Case& c : cases)
    {
        HandMadeFile made = MakeFile();
        made.types[0].classID = 114;
        made.types[0].scriptTypeIndex = 0;
        // File index 1 refers to the first entry of the externals, so the external added below is
        // the one the script is looked up in. The type reaches this script through its script type
        // index 0.
        made.scripts.push_back({1, c.identifier});
        HandMadeExternal external;
        external.path = c.path;
        std::memcpy(external.guid, c.guid, sizeof(c.guid));
        made.externals.push_back(external);
        int result;
        SerializedFilePtr file = Open(made.Build(), result);
        ASSERT_EQ(result, kSerializedFileOK);
        int32_t classID = 0, attribute = 0;
        LocalSerializedObjectIdentifier script;
        ASSERT_TRUE(file->GetObjectTypeInfo(1, classID, script, attribute));
        EXPECT_EQ(classID, c.expected) << c.path << " " << c.identifier;
        EXPECT_EQ(attribute, 50);
    }
}

TEST_F(SerializedFileTest, BelowVersionElevenTheScriptOfABehaviourIsTakenFromItsData)
{
    // m_Value (4 bytes), then the script reference.
    TypeTree tree;
    {
        struct Behaviour
        {
            int32_t m_Value = 0;
            int32_t m_FileID = 0;
            static const char* GetTypeString() { return "MonoBehaviour"; }
        } behaviour;
        TypeTreeTransfer transfer(tree, 0);
        transfer.BeginTransfer("Base", "MonoBehaviour", &behaviour, 0);
        transfer.Transfer(behaviour.m_Value, "m_Value");
        transfer.BeginTransfer("m_Script", "PPtr<MonoScript>", &behaviour.m_FileID, 0);
        transfer.Transfer(behaviour.m_FileID, "m_FileID");
        // Both parts of the reference are 4-byte integers in this tree, so it takes 8 bytes and
        // ends at byte 12 of the object. The tree needs only the field's type and name, so one
        // member can serve for both.
        transfer.Transfer(behaviour.m_FileID, "m_PathID");
        transfer.EndTransfer();
        transfer.EndTransfer();
    }
    for (bool bigEndian : {false, true})
    {
        HandMadeFile made = MakeFile(10, bigEndian);
        made.types[0].classID = 114;
        made.types[0].tree = &tree;
        // Version 10 refers to types by class id, so the type field has to follow the entry's
        // change to 114 or the object would match no entry.
        for (HandMadeObject& object : made.objects)
            object.type = object.classID = 114;
        ByteBuilder data(bigEndian);
        data.U32(0).U32(1).U32(33).U32(0);                        // object 1: file 1, id 33
        data.U32(0).U32(0).U32(static_cast<uint32_t>(-4)).U32(0); // object 7: file 0, id -4
        made.data = data.bytes;
        made.data.resize(64);
        made.objects[1].start = 16;
        // Twelve bytes are exactly the value and the reference, the smallest object from which the
        // script can be taken.
        made.objects[1].size = 12;
        int result;
        SerializedFilePtr file = Open(made.Build(), result);
        ASSERT_EQ(result, kSerializedFileOK);
        ASSERT_EQ(file->GetScriptTypes().size(), 2u);
        EXPECT_EQ(file->GetScriptTypes()[0].localSerializedFileIndex, 1);
        EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 33);
        // The stored word is 0xFFFFFFFC, so it must be sign-extended to 64 bits. Widened without
        // its sign it would become 4294967292.
        EXPECT_EQ(file->GetScriptTypes()[1].localIdentifierInFile, -4);
        // Different scripts: the second object moved to an entry of its own.
        EXPECT_NE(file->GetObjects()[0].typeIndex, file->GetObjects()[1].typeIndex);
        int32_t classID, attribute;
        LocalSerializedObjectIdentifier script;
        ASSERT_TRUE(file->GetObjectTypeInfo(7, classID, script, attribute));
        EXPECT_EQ(script.localIdentifierInFile, -4);

        // An object too short to hold its script reference fails the file.
        made.objects[1].size = 6;
        LogCapture log;
        // The file opened above is still in use, so the short one is written under another name.
        EXPECT_EQ(OpenResult(made.Build(), 0, "short"), kSerializedFileFailed);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Script extraction failure");
    }
}

TEST_F(SerializedFileTest, RegisteredTypesAreListedAndTheFileCanStartInsideALargerOne)
{
    HandMadeFile made = MakeFile();
    HandMadeType unknown;
    unknown.classID = 100999; // no class has it
    unknown.tree = &SampleTree();
    made.types.push_back(unknown);
    made.objects[1].type = 1;
    // The filler is not zero, so a read that ignores the start offset meets bytes that form no
    // valid header.
    std::vector<uint8_t> bytes(100, 0xEE);
    const std::vector<uint8_t> inner = made.Build();
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    WriteFile("outer", std::string(bytes.begin(), bytes.end()));
    SerializedFilePtr file(NIMBO_NEW(SerializedFile, kMemSerialization));
    // With size -1 the serialized file runs from byte 100 to the end of the outer file. An
    // unregistered class does not fail Init: its type record is null and its object is left out of
    // the list below.
    ASSERT_EQ(file->Init(PathIn("outer").c_str(), ResourceImageGroup(), 7168, 0, 100, -1), kSerializedFileOK);
    dynamic_array<int64_t> ids(kMemTempAlloc);
    file->GetAllLocalIdentifiersWithRegisteredType(ids);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(file->GetTypeRecordOfObject(7), nullptr);

    // A size smaller than the file it holds fails.
    SerializedFilePtr cut(NIMBO_NEW(SerializedFile, kMemSerialization));
    // The header states inner.size() bytes but one less is allowed, so it fails even though the
    // bytes are there on disk.
    EXPECT_EQ(cut->Init(PathIn("outer").c_str(), ResourceImageGroup(), 7168, 0, 100, inner.size() - 1),
              kSerializedFileFailed);
}
} // namespace
