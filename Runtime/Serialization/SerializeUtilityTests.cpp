/*
 * Checks which transfer SerializedFile::ReadObject picks for a stored object, and how the
 * single-object functions write, read, describe and copy one. SampleObject notes the kind of
 * transfer that read it and counts the loader's calls, so a test can assert the path taken as well
 * as the values. ReadObjectTest writes small hand-made files and opens them, with a type tree
 * generated in SetUp from a SampleObject without m_Extra; switching m_Extra on makes the class
 * differ from that tree. LogCapture shows which mismatches are reported.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingSerialization.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedFileTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TypeRecord s_SampleRecord = []
{
    TypeRecord record{};
    record.className = "Sample";
    // The same ID that MakeFile stores as the class ID. Mismatch messages look the name up by
    // class ID, which is why the tests expect 'Transform' there and not "Sample".
    record.persistentTypeID = 4;
    record.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    return record;
}();

// Records which transfer read it and what the loader called.
class SampleObject : public Object
{
public:
    explicit SampleObject(const TypeRecord* type = &s_SampleRecord, bool withExtra = false)
        : Object(kMemBaseObject, ObjectCreationMode::RegisterLater), m_Type(type), m_WithExtra(withExtra)
    {
        // Called in this body, after m_Type is set, because a virtual call made from Object's own
        // constructor could not reach the GetTypeRecord override below.
        CacheRuntimeTypeIndex();
    }
    const TypeRecord* GetTypeRecord() const override { return m_Type; }
    bool HasPerInstanceTypeTree() const override { return perInstanceTree; }
    void Reset() override { ++resets; }
    void CheckConsistency() override { ++checks; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { awakes.push_back(mode); }

    template <typename T>
    void Transfer(T& transfer)
    {
        // The call order is the stored order: m_Value at byte 0, m_Scale at 4, the length of
        // m_Name at 8 and its characters from 12. m_Extra comes last, so switching it on appends 4
        // bytes and moves nothing else.
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Name, "m_Name", kMetaFlagAlignBytes);
        if (m_WithExtra)
            transfer.Transfer(m_Extra, "m_Extra");
    }
    void VirtualTransfer(SafeReadTransfer& t) override { Run(t, "safe"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { Run(t, "swapped"); }
    void VirtualTransfer(TypeTreeTransfer& t) override
    {
        // Counted apart from readBy, since building a tree reads no values. The count tells a test
        // whether a layout comparison took place.
        ++treeGenerations, TransferObjectRoot(t, *this, "Sample");
    }
    void VirtualTransfer(StreamReadTransfer& t) override { Run(t, "stream"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "Sample"); }

    int32_t m_Value = 0;
    float m_Scale = 0;
    core::string m_Name;
    int32_t m_Extra = 0;
    // Stays empty until one of the three reading transfers runs, so an empty string proves that
    // nothing was read.
    const char* readBy = "";
    int resets = 0, checks = 0, treeGenerations = 0;
    // Makes CopySerialized compare generated trees when this object is the source.
    bool perInstanceTree = false;
    std::vector<AwakeFromLoadMode> awakes;

private:
    template <typename T>
    void Run(T& transfer, const char* kind)
    {
        readBy = kind;
        TransferObjectRoot(transfer, *this, "Sample");
    }
    const TypeRecord* m_Type;
    bool m_WithExtra;
};

// Sets the values that FilledBytes encodes and ExpectFilled checks; the three must change
// together. The four bytes of 0x01020304 all differ, so a wrong byte order shows up in the
// comparison.
void Fill(SampleObject& object)
{
    object.m_Value = 0x01020304;
    object.m_Scale = 2.5f;
    object.m_Name = "hero";
}

// The stream bytes of MakeFilled, written by hand.
std::vector<uint8_t> FilledBytes(bool bigEndian)
{
    ByteBuilder bytes(bigEndian);
    uint32_t scale;
    const float value = 2.5f;
    // Takes the float's bit pattern as an integer, so that U32 can write it in the chosen byte
    // order.
    std::memcpy(&scale, &value, 4);
    // The second 4 is the length of "hero". The name ends at byte 16, already a multiple of 4, so
    // the alignment flag on m_Name adds no padding and the object takes exactly 16 bytes.
    bytes.U32(0x01020304).U32(scale).U32(4).Raw("hero", 4);
    return bytes.bytes;
}

// Lets unique_ptr give a file up through Release instead of delete.
struct FileDeleter
{
    void operator()(SerializedFile* file) const { file->Release(); }
};
using FilePtr = std::unique_ptr<SerializedFile, FileDeleter>;

class ReadObjectTest : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        FileSystemFixture::SetUp();
        CreateAsyncReadManager();
        // Has no m_Extra, so m_Tree describes just the three fields that FilledBytes stores. It is
        // created after the object model has been initialized.
        SampleObject prototype;
        GenerateTypeTree(prototype, m_Tree, 0);
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        FileSystemFixture::TearDown();
    }

    // Two objects (ids 1 and 2) of one type entry carrying the stored bytes.
    HandMadeFile MakeFile(const std::vector<uint8_t>& objectBytes, bool bigEndian = false,
                          const TypeTree* tree = nullptr)
    {
        HandMadeFile made;
        made.bigEndian = bigEndian;
        HandMadeType type;
        type.classID = 4;
        // Only the pointer is kept, so a tree passed in must live until Open has built the file.
        type.tree = tree != nullptr ? tree : &m_Tree;
        made.types.push_back(type);
        made.data = objectBytes;
        // The same bytes are stored twice, back to back: with 16 bytes per object, id 1 starts at
        // 0 and id 2 at 16.
        made.data.insert(made.data.end(), objectBytes.begin(), objectBytes.end());
        const uint32_t size = static_cast<uint32_t>(objectBytes.size());
        made.objects = {HandMadeObject{1, 0, size, 0}, HandMadeObject{2, size, size, 0}};
        return made;
    }
    FilePtr Open(const HandMadeFile& made, uint32_t options = 0)
    {
        const std::vector<uint8_t> bytes = made.Build();
        // The running number gives each file of a test its own name, so a second Open does not
        // overwrite the first file.
        const std::string name = "file" + std::to_string(m_Files++);
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
        FilePtr file(NIMBO_NEW(SerializedFile, kMemSerialization));
        // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_EQ(file->Init(PathIn(name).c_str(), ResourceImageGroup(), 7168, options, 0, -1),
                  kSerializedFileOK);
        return file;
    }
    static void ExpectFilled(const SampleObject& object)
    {
        EXPECT_EQ(object.m_Value, 0x01020304);
        EXPECT_EQ(object.m_Scale, 2.5f);
        EXPECT_EQ(object.m_Name, "hero");
    }

    TypeTree m_Tree;
    int m_Files = 0;
};

TEST_F(ReadObjectTest, AnEqualLayoutIsStreamReadAndComparedOncePerTypeEntry)
{
    for (bool bigEndian : {false, true})
    {
        FilePtr file = Open(MakeFile(FilledBytes(bigEndian), bigEndian));
        LogCapture log;
        for (int64_t id : {1, 2})
        {
            SampleObject object;
            const TypeTree* stored = nullptr;
            // Starts with the opposite of the expected result, so the check below fails if
            // ReadObject leaves it unwritten.
            bool didSafeRead = true;
            file->ReadObject(id, 1, true, &stored, &didSafeRead, object);
            EXPECT_STREQ(object.readBy, bigEndian ? "swapped" : "stream");
            EXPECT_FALSE(didSafeRead);
            EXPECT_EQ(stored, file->GetTypes()[0].m_OldType);
            EXPECT_TRUE(object.IsPersistent());
            EXPECT_EQ(object.resets, 0);
            // Id 1 generates the class's tree and the outcome is kept in the type entry's
            // m_LayoutDiffers; id 2 reuses it and generates none.
            EXPECT_EQ(object.treeGenerations, id == 1 ? 1 : 0);
            ExpectFilled(object);
        }
        EXPECT_EQ(file->GetTypes()[0].m_LayoutDiffers, 0);
        EXPECT_EQ(log.Count(), 0u);
    }
}

TEST_F(ReadObjectTest, ADifferentLayoutIsSafeReadAndOnlyReadingPastTheStoredSizeIsReported)
{
    for (bool bigEndian : {false, true})
    {
        // The class now has m_Extra, which the file does not store: the rest is found by name.
        FilePtr file = Open(MakeFile(FilledBytes(bigEndian), bigEndian));
        SampleObject object(&s_SampleRecord, true);
        // Must survive the read: the stored tree has no m_Extra node to read from, and this
        // class's Reset only counts.
        object.m_Extra = 77;
        bool didSafeRead = false;
        LogCapture log;
        file->ReadObject(1, 1, false, nullptr, &didSafeRead, object);
        EXPECT_STREQ(object.readBy, "safe");
        EXPECT_TRUE(didSafeRead);
        EXPECT_EQ(object.resets, 1);
        EXPECT_EQ(file->GetTypes()[0].m_LayoutDiffers, 1);
        ExpectFilled(object);
        EXPECT_EQ(object.m_Extra, 77);
        EXPECT_EQ(log.Count(), 0u);
    }

    // A stored tree that describes more than the stored bytes: the read runs past them.
    HandMadeFile made = MakeFile(FilledBytes(false));
    // Object 1 now claims 6 bytes, while the stored tree still describes m_Value in bytes 0 to 4
    // and m_Scale in 4 to 8, so the read passes the claimed end. Object 2 is moved to byte 6 to
    // start where object 1 ends.
    made.objects[0].size = 6;
    made.objects[1].start = 6;
    FilePtr file = Open(made);
    SampleObject object(&s_SampleRecord, true);
    LogCapture log;
    file->ReadObject(1, 1, false, nullptr, nullptr, object);
    EXPECT_EQ(log.CountContaining("Mismatched serialization in the builtin class 'Transform'. (Read "), 1u);
    EXPECT_EQ(log.CountContaining("but expected 6 bytes)"), 1u);
}

TEST_F(ReadObjectTest, AStoredObjectShorterThanTheClassReadsIsReported)
{
    HandMadeFile made = MakeFile(FilledBytes(false));
    // Without stored trees there is no layout to compare, so the object is stream read exactly as
    // the class declares its fields.
    made.typeTrees = false;
    FilePtr file = Open(made);
    // The class now reads m_Extra too: 4 bytes more than the file stores.
    SampleObject longer(&s_SampleRecord, true);
    LogCapture log;
    file->ReadObject(1, 1, false, nullptr, nullptr, longer);
    EXPECT_STREQ(longer.readBy, "stream");
    EXPECT_EQ(
        log.CountContaining("Mismatched serialization in the builtin class 'Transform'. (Read 20 bytes but "
                            "expected 16 bytes)"),
        1u);

    // The same object read by the stored layout: nothing to report, and no tree was generated
    // for a file without trees.
    SampleObject whole;
    LogCapture quiet;
    file->ReadObject(2, 1, false, nullptr, nullptr, whole);
    ExpectFilled(whole);
    EXPECT_EQ(whole.treeGenerations, 0);
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(ReadObjectTest, AbsentObjectsReadNothingAndTheNoVersionCheckOptionHidesWhatIsRead)
{
    FilePtr file = Open(MakeFile(FilledBytes(false)), kIgnoreEngineVersionCheck);
    SampleObject absent;
    // Starts as true to show that ReadObject clears it even when the id does not exist.
    bool didSafeRead = true;
    file->ReadObject(3, 1, true, nullptr, &didSafeRead, absent);
    EXPECT_FALSE(didSafeRead);
    EXPECT_STREQ(absent.readBy, "");
    EXPECT_FALSE(absent.IsPersistent());

    // Both ids are read because the second takes the path where the layout comparison is already
    // settled; the flags must be set there too.
    for (int64_t id : {1, 2})
    {
        SampleObject object;
        file->ReadObject(id, 1, true, nullptr, nullptr, object);
        EXPECT_EQ(object.GetHideFlags(), 0x3Fu);
    }
    // The same file opened without the option shows that the flags come from the option and not
    // from the data.
    FilePtr plain = Open(MakeFile(FilledBytes(false)));
    SampleObject object;
    plain->ReadObject(1, 1, true, nullptr, nullptr, object);
    EXPECT_EQ(object.GetHideFlags(), 0u);
}

TEST_F(ReadObjectTest, EntriesReassignedFromOldObjectTablesAreNeverCompared)
{
    HandMadeFile made = MakeFile(FilledBytes(false));
    made.version = 15;
    made.types[0].classID = -2;
    for (HandMadeObject& object : made.objects)
    {
        // As an unsigned value -2 becomes 0xFFFFFFFE, which ties the object to the entry with
        // class ID -2. The class itself, 4, is given per object.
        object.type = static_cast<uint32_t>(-2);
        object.classID = 4;
    }
    FilePtr file = Open(made);
    SampleObject object;
    bool didSafeRead = false;
    file->ReadObject(1, 1, false, nullptr, &didSafeRead, object);
    EXPECT_EQ(object.treeGenerations, 0);
    EXPECT_TRUE(didSafeRead); // the mark stays unknown, so the stored tree decides
    ExpectFilled(object);
}

TEST_F(ReadObjectTest, ScriptBehavioursNameTheirScriptWhenItResolves)
{
    SampleObject behaviour;
    {
        LogCapture log;
        // The class ID argument alone selects the script wording; the object's own type record has
        // ID 4. Stored 12 and read 8 appear in the text in the opposite order.
        ReportSerializationLayoutMismatch(114, 12, 8, behaviour);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(
            log.Entries()[0].text,
            "A script behaviour (script unknown or not yet loaded) has a different serialization layout when "
            "loading. (Read 8 bytes but expected 12 bytes)\nDid you #ifdef NIMBO_EDITOR a section of your "
            "serialized properties in any of your scripts?");
    }
    ScriptingSerializationRuntime& runtime = GetScriptingSerializationRuntime();
    // A copy, not a reference: the runtime is shared, so the replaced function has to be put back
    // before other tests run.
    const ScriptingSerializationRuntime saved = runtime;
    runtime.scriptClassName = [](const Object*) -> const char* { return "PlayerController"; };
    {
        LogCapture log;
        ReportSerializationLayoutMismatch(114, 12, 8, behaviour);
        EXPECT_EQ(log.CountContaining("A script behaviour (probably PlayerController?) has"), 1u);
    }
    runtime = saved;
    LogCapture log;
    // This ID has no class name, so the message is still logged, with an empty name between the
    // quotes.
    ReportSerializationLayoutMismatch(100999, 4, 8, behaviour);
    EXPECT_EQ(
        log.CountContaining("Mismatched serialization in the builtin class ''. (Read 8 bytes but expected 4 "
                            "bytes)"),
        1u);
}

class SerializeUtilityTest : public ::testing::Test, protected TestObjectOwner
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override { DeleteTestObjects(); }
};

TEST_F(SerializeUtilityTest, AWrittenBufferReadsBackToTheSameSerializedBytes)
{
    SampleObject source;
    Fill(source);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.push_back(0xAA); // emptied first
    WriteObjectToBuffer(buffer, source, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end()), FilledBytes(false));

    SampleObject copy;
    ReadObjectFromBuffer(copy, buffer, 0);
    EXPECT_STREQ(copy.readBy, "stream");
    // Writing the copy again compares every serialized field at once, without naming them one by
    // one.
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(again, copy, 0);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), FilledBytes(false));

    // A buffer cut inside m_Scale: the read runs past it.
    dynamic_array<uint8_t> shortBuffer(kMemTempAlloc);
    // Six bytes hold all of m_Value but only half of m_Scale, which needs bytes 4 to 8.
    shortBuffer.assign(buffer.begin(), buffer.begin() + 6);
    LogCapture log;
    SampleObject cut;
    ReadObjectFromBuffer(cut, shortBuffer, 0);
    EXPECT_EQ(log.CountContaining("Error while reading serialized data."), 1u);
}

TEST_F(SerializeUtilityTest, GenerateTypeTreeStartsFromAFreshRoot)
{
    SampleObject object;
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    // The second run goes into the tree already filled. If the root were not reset, the fields
    // would be added again and the node count below would exceed 7.
    GenerateTypeTree(object, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "Sample");
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_NE(tree.Root().FindChildByPath("m_Name"), TypeTreeIterator());
    EXPECT_EQ(tree.Root().Children().Last().Next(), TypeTreeIterator());
    EXPECT_EQ(tree.GetNodeCount(), 7u); // Base, m_Value, m_Scale, m_Name, Array, size, data
}

TEST_F(SerializeUtilityTest, CopySerializedCopiesOnlyBetweenObjectsOfOneClassAndLayout)
{
    Transform* transform = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Handed to the fixture at once, so TearDown deletes it even if an ASSERT below ends the test
    // early.
    m_Objects.push_back(transform);
    const TypeRecord* behaviourType = FindTypeByPersistentID(114);
    ASSERT_NE(behaviourType, nullptr);
    SampleObject behaviour(behaviourType);
    // A value other than the default, so an unwanted copy from the Transform or a reset would be
    // noticed.
    behaviour.m_Value = 5;
    {
        LogCapture log;
        CopySerialized(*transform, behaviour);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Source and Destination Types do not match");
        EXPECT_EQ(behaviour.m_Value, 5);
        EXPECT_STREQ(behaviour.readBy, "");
        EXPECT_TRUE(behaviour.awakes.empty());
    }

    SampleObject source;
    Fill(source);
    SampleObject destination;
    CopySerialized(source, destination);
    EXPECT_EQ(destination.m_Name, "hero");
    EXPECT_EQ(destination.m_Scale, 2.5f);
    EXPECT_EQ(destination.checks, 1);
    EXPECT_EQ(destination.awakes, std::vector<AwakeFromLoadMode>{kDefaultAwakeFromLoad});

    // Script components compare their per-instance layouts first.
    SampleObject scripted;
    Fill(scripted);
    scripted.perInstanceTree = true;
    // Shares its type record with scripted, so the type index check passes and only the tree
    // comparison, which finds the additional m_Extra, can refuse the copy.
    SampleObject otherLayout(&s_SampleRecord, true);
    LogCapture log;
    CopySerialized(scripted, otherLayout);
    EXPECT_EQ(log.CountContaining("Source and Destination Types do not match"), 1u);
    EXPECT_EQ(otherLayout.m_Value, 0);
    // The counterpart: with equal trees the same source is copied, so perInstanceTree alone does
    // not block it.
    SampleObject sameLayout;
    CopySerialized(scripted, sameLayout);
    EXPECT_EQ(sameLayout.m_Value, 0x01020304);
}
} // namespace
