// The stored forms of scripts and text assets, without a runtime: a script made while none is
// bound keeps its names and has no record.
#include "Runtime/Objects/Scripting/MonoScript.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Shared helpers for writing an object to memory, reading it back and listing its stored fields.
// Objects come from Make, which notes them in m_Made so that TearDown can delete them even when an
// ASSERT has ended the test early. A test must therefore not delete them itself.
class ScriptAssetTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsurePlayerClassesInitialized(); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DeleteObjectImmediate(object);
    }
    template <typename T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Made.push_back(object);
        return object;
    }
    // Serializes through VirtualTransfer into a growing memory block, the same entry point that
    // Read and Fields use. The bytes are complete only after CompleteWriting, so the block is
    // returned after that call.
    static dynamic_array<uint8_t> Write(Object& object)
    {
        dynamic_array<uint8_t> memory(kMemSerialization);
        MemoryCacheWriter sink(memory);
        StreamWriteTransfer transfer(0);
        transfer.SetupWrite(sink);
        object.VirtualTransfer(transfer);
        transfer.CompleteWriting();
        return memory;
    }
    static void Read(Object& object, const dynamic_array<uint8_t>& memory)
    {
        MemoryCacheReader source(memory);
        StreamReadTransfer transfer(0);
        transfer.SetupRead(source, 0, memory.size());
        object.VirtualTransfer(transfer);
        // The read has to end exactly at the end of the data. A field that is written but not
        // read, or read with another size, shows up here even if the values look right.
        EXPECT_EQ(transfer.EndRead(), memory.size());
    }
    struct Field
    {
        std::string name;
        std::string type;
        uint32_t meta;
    };
    // Lists only the direct children of the root, in stored order; the nodes inside a string are
    // not included. The tree belongs to the caller and remains usable afterwards, which the
    // version 1 test relies on when it changes the tree.
    static std::vector<Field> Fields(Object& object, TypeTree& tree)
    {
        TypeTreeTransfer generate(tree, 0, &object, 0);
        object.VirtualTransfer(generate);
        std::vector<Field> fields;
        for (TypeTreeIterator field = TypeTreeIterator(&tree, 0).Children(); !field.IsNull(); field = field.Next())
            fields.push_back({field.Name(), field.Type(), tree.GetNode(field.GetIndex()).m_MetaFlags});
        return fields;
    }

    std::vector<Object*> m_Made;
};

TEST_F(ScriptAssetTest, TextAssetsStoreTheirTextThenTheirPath)
{
    TextAsset* text = Make<TextAsset>();
    text->SetName("Notes");
    // The length is passed because the text holds a zero byte: 3 letters, the zero, 5 letters and
    // 0xff make 10 bytes. Taken as a plain C string it would end after "any", and the round trip
    // below would no longer show that later bytes survive.
    text->SetScript(core::string("any\0bytes\xff", 10), true);
    text->SetPathName("Assets/Notes.txt");
    TypeTree tree;
    const std::vector<Field> fields = Fields(*text, tree);
    // ASSERT rather than EXPECT, since the lines below index the vector and must not run with
    // fewer fields.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name, "m_Name");
    EXPECT_EQ(fields[1].name, "m_Script");
    EXPECT_EQ(fields[1].type, "string");
    // Each string's text is followed by the alignment.
    EXPECT_EQ(fields[1].meta, 0x4000001u | kMetaFlagAnyChildAligns);
    EXPECT_EQ(fields[2].name, "m_PathName");
    EXPECT_EQ(fields[2].meta, 1u | kMetaFlagAnyChildAligns);

    // A runtime-less read keeps every byte.
    TextAsset* back = Make<TextAsset>();
    Read(*back, Write(*text));
    EXPECT_STREQ(back->GetName(), "Notes");
    EXPECT_EQ(back->GetScript(), core::string("any\0bytes\xff", 10));
    EXPECT_EQ(back->GetPathName(), "Assets/Notes.txt");
}

TEST_F(ScriptAssetTest, ScriptsStoreTheirNamesButNotTheirText)
{
    MonoScript* script = Make<MonoScript>();
    // The text passed here is the value that must not be stored: no field in the expected list
    // holds it, and the script read back has an empty one.
    script->Init("never stored", "Player", "Game", "Assembly - Scripts.dll", true);
    script->SetExecutionOrder(-5);
    TypeTree tree;
    const std::vector<Field> fields = Fields(*script, tree);
    EXPECT_EQ(tree.GetNode(0).m_Version, 4);
    // The order counts as much as the names. Read uses a StreamReadTransfer that is given no type
    // tree, so it depends on the fields being transferred in the order in which they were written.
    const std::vector<std::string> expected = {"m_Name",      "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName",
                                               "m_Namespace", "m_AssemblyName",   "m_IsEditorScript"};
    ASSERT_EQ(fields.size(), expected.size());
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i].name, expected[i]);
    EXPECT_EQ(fields[1].type, "int");
    EXPECT_EQ(fields[1].meta, 0x10u);
    EXPECT_EQ(fields[2].type, "Hash128");
    // Indexes 3 to 5 are the three strings: m_ClassName, m_Namespace and m_AssemblyName.
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(fields[i].meta, 0x10u | kMetaFlagAnyChildAligns) << fields[i].name;
    EXPECT_EQ(fields[6].type, "bool");
    EXPECT_EQ(fields[6].meta, 1u);

    MonoScript* back = Make<MonoScript>();
    Read(*back, Write(*script));
    EXPECT_EQ(back->GetClassName(), "Player");
    EXPECT_EQ(back->GetNamespace(), "Game");
    EXPECT_EQ(back->GetAssemblyName(), "Assembly - Scripts.dll");
    EXPECT_EQ(back->GetExecutionOrder(), -5);
    EXPECT_TRUE(back->IsEditorScript());
    EXPECT_TRUE(back->GetScript().empty());
    EXPECT_EQ(back->GetScriptFullClassName(), "Game.Player");
    back->Init("", "Player", "", "", false);
    EXPECT_EQ(back->GetScriptFullClassName(), "Player");
    // Nothing resolved the class: no record.
    EXPECT_EQ(back->GetScriptType(), -1);
    EXPECT_EQ(back->GetScriptClass(), nullptr);
}

// The oldest data named the assembly by an identifier after the other fields.
TEST_F(ScriptAssetTest, TolerantReadOfVersionOneConvertsTheAssemblyIdentifier)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* classNamespace;
    } cases[] = {
        {"Nimbo Engine Special", "NimboEngine.dll", "NimboEngine"},
        {"Nimbo Editor Special", "NimboEditor.dll", "NimboEditor"},
        {"Scripts", "Assembly - Scripts.dll", "Kept"},
    };
    for (const Case& c : cases)
    {
        MonoScript* script = Make<MonoScript>();
        script->Init("", "Thing", "Kept", "", false);
        TypeTree tree;
        Fields(*script, tree);
        // The tree starts as a description of the current layout. Lowering the root's version to 1
        // makes IsFileVersionAtMost(1) hold, which turns on the branch in MonoScript::Transfer
        // that reads m_AssemblyIdentifier.
        tree.GetNode(0).m_Version = 1;
        auto add = [&](size_t parent, const char* name, const char* type, int32_t size, uint32_t meta = 0)
        {
            // The node is added before its reference is fetched, and the lambda returns the index,
            // which the nested calls below use as the next parent.
            const size_t node = tree.AddChildNode(parent);
            TypeTreeNode& n = tree.GetNode(node);
            n.m_NameOffset = tree.FindOrAddString(name);
            n.m_TypeOffset = tree.FindOrAddString(type);
            n.m_ByteSize = size;
            n.m_MetaFlags = meta;
            n.m_IsArray = std::strcmp(type, "Array") == 0;
            return node;
        };
        // Describes a string as the tree expects it: a string node, an Array below it, and in that
        // a 4-byte size and 1-byte characters. The byte size -1 marks the two nodes whose length
        // varies.
        const size_t text = add(add(0, "m_AssemblyIdentifier", "string", -1, kMetaFlagAlignBytes), "Array", "Array", -1);
        add(text, "size", "int", 4);
        add(text, "data", "char", 1);

        const dynamic_array<uint8_t> written = Write(*script);
        std::vector<uint8_t> bytes(written.begin(), written.end());
        // The bytes added have to follow the nodes above: a 4-byte length in the machine's byte
        // order, then the characters without a closing zero. "Scripts" gives the length 7 and 11
        // bytes in all. The padding is then worked out from the size of the whole block, not from
        // the identifier alone.
        const uint32_t length = static_cast<uint32_t>(std::strlen(c.identifier));
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&length);
        bytes.insert(bytes.end(), p, p + 4);
        bytes.insert(bytes.end(), c.identifier, c.identifier + length);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        dynamic_array<uint8_t> memory(kMemSerialization);
        memory.assign(bytes.data(), bytes.data() + bytes.size());

        MonoScript* back = Make<MonoScript>();
        MemoryCacheReader source(memory);
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
        back->VirtualTransfer(transfer);
        // A depth of 0 shows that each field the reader entered was also left, including the added
        // one.
        EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
        EXPECT_EQ(back->GetAssemblyName(), c.assembly) << c.identifier;
        // The stored namespace is "Kept" in all three cases. The special identifiers must
        // overwrite it, while "Scripts" must leave it alone.
        EXPECT_EQ(back->GetNamespace(), c.classNamespace) << c.identifier;
        EXPECT_EQ(back->GetClassName(), "Thing");
    }
}
} // namespace
