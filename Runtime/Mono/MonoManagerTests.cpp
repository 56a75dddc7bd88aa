// The manager's stored form, without a runtime: a manager made while none is bound only keeps
// its lists.
#include "Runtime/Objects/Scripting/MonoManager.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/RemapTransfer.h"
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
// Every object a test uses comes from Make or MakeScript, which record it in made, so tests never
// delete objects themselves. A fresh fixture is built for each test, so no manager carries
// registered scripts or names into the next one.
class MonoManagerTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        manager = Make();
    }
    void TearDown() override
    {
        // Deletion follows creation order, so the manager from SetUp goes before any script
        // registered with it.
        for (Object* object : made)
            DeleteObjectImmediate(object);
    }
    MonoManager* Make()
    {
        MonoManager* m = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made.push_back(m);
        return m;
    }
    // Returns only the field bytes, with no type tree beside them, so a reader must already know
    // the layout. The sink fills memory by reference, which is why CompleteWriting has to run
    // before the buffer is returned.
    dynamic_array<uint8_t> Write(MonoManager& m)
    {
        dynamic_array<uint8_t> memory(kMemSerialization);
        MemoryCacheWriter sink(memory);
        StreamWriteTransfer transfer(0);
        transfer.SetupWrite(sink);
        m.VirtualTransfer(transfer);
        transfer.CompleteWriting();
        return memory;
    }
    MonoScript* MakeScript()
    {
        // The script is given no class or name; the tests rely only on its instance ID.
        MonoScript* script = static_cast<MonoScript*>(
            Object::Produce(TypeOf<MonoScript>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made.push_back(script);
        return script;
    }

    MonoManager* manager = nullptr;
    std::vector<Object*> made;
};

TEST_F(MonoManagerTransferTest, VersionTwoStoresTheScriptSetThenTheNameVector)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, manager, sizeof(MonoManager));
    manager->VirtualTransfer(generate);
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "MonoManager");
    // The stored version is what lets a tolerant read tell this layout from the version 1 tree
    // built further down.
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
    TypeTreeIterator scripts = root.Children();
    ASSERT_FALSE(scripts.IsNull());
    EXPECT_STREQ(scripts.Name(), "m_Scripts");
    EXPECT_STREQ(scripts.Type(), "set");
    EXPECT_STREQ(root.FindChildByPath("m_Scripts.Array.data").Type(), "PPtr<MonoScript>");
    TypeTreeIterator names = scripts.Next();
    ASSERT_FALSE(names.IsNull());
    EXPECT_STREQ(names.Name(), "m_AssemblyNames");
    EXPECT_STREQ(names.Type(), "vector");
    EXPECT_STREQ(root.FindChildByPath("m_AssemblyNames.Array.data").Type(), "string");
    // No sibling may follow the names, so adding a stored field fails here and calls for a look at
    // the version too.
    EXPECT_TRUE(names.Next().IsNull());
}

TEST_F(MonoManagerTransferTest, ScriptsAreASortedSetAndTheStreamRoundTrips)
{
    MonoScript* a = MakeScript();
    MonoScript* b = MakeScript();
    manager->RegisterScript(*a);
    manager->RegisterScript(*b);
    // Registering a second time must not add an entry: three calls leave two scripts.
    manager->RegisterScript(*a);
    ASSERT_EQ(manager->GetScripts().size(), 2u);
    EXPECT_LT(manager->GetScripts()[0].GetInstanceID(), manager->GetScripts()[1].GetInstanceID());
    // The blank middle entry checks that an empty name keeps its slot, so that later names do not
    // shift down.
    manager->SetAssemblyNames({"NimboEngine.dll", "", "Game.dll"});

    const dynamic_array<uint8_t> memory = Write(*manager);
    MonoManager* back = Make();
    MemoryCacheReader source(memory);
    StreamReadTransfer transfer(0);
    transfer.SetupRead(source, 0, memory.size());
    back->VirtualTransfer(transfer);
    // Reading must end exactly at the last byte written; a field skipped or read with the wrong
    // size would show up here even if the lists happened to match.
    EXPECT_EQ(transfer.EndRead(), memory.size());
    EXPECT_EQ(back->GetScripts(), manager->GetScripts());
    EXPECT_EQ(back->GetAssemblyNames(), manager->GetAssemblyNames());
}

class RecordingRemapper : public IdRemapFunctor
{
public:
    // Handing back the same ID leaves the manager's references unchanged while recording each
    // visit in order, repeats included.
    InstanceID RemapInstanceID(InstanceID id, uint32_t) override
    {
        seen.push_back(id);
        return id;
    }
    std::vector<InstanceID> seen;
};

TEST_F(MonoManagerTransferTest, RemappingVisitsOnlyTheScripts)
{
    MonoScript* script = MakeScript();
    manager->RegisterScript(*script);
    manager->SetAssemblyNames({"NimboEngine.dll", "", "Game.dll"});
    RecordingRemapper remapper;
    RemapTransfer transfer(kNoTransferFlags, false);
    transfer.SetFunctor(&remapper);
    manager->VirtualTransfer(transfer);
    // Comparing the whole vector also fails if the one script is visited twice.
    EXPECT_EQ(remapper.seen, std::vector<InstanceID>{script->GetInstanceID()});
}

// Version 1 kept the project's extra assemblies in "m_CustomDlls" after the two fields.
TEST_F(MonoManagerTransferTest, TolerantReadOfVersionOneMovesTheCustomDllsIntoTheNames)
{
    manager->SetAssemblyNames({"A.dll", "B.dll", "C.dll"});
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, manager, sizeof(MonoManager));
    manager->VirtualTransfer(generate);
    // The current layout is relabelled as version 1 and then extended, so the tree and the bytes
    // appended below must describe the same extra field in the same order.
    tree.GetNode(0).m_Version = 1;
    // Returns the new node's index so that calls can nest, parent first. A size of -1 marks
    // variable-length data.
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
    const size_t customArray = add(add(0, "m_CustomDlls", "set", -1), "Array", "Array", -1);
    add(customArray, "size", "int", 4);
    // The align flag on the character array must agree with the zero padding written after each
    // string below.
    const size_t text = add(add(customArray, "data", "string", -1), "Array", "Array", -1, kMetaFlagAlignBytes);
    add(text, "size", "int", 4);
    add(text, "data", "char", 1);

    const dynamic_array<uint8_t> written = Write(*manager);
    std::vector<uint8_t> bytes(written.begin(), written.end());
    auto u32 = [&](uint32_t v)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
    };
    // The element count comes first, then each string as length, characters and padding: "C.dll"
    // takes 4 + 5 bytes and 3 zeros, 12 in all.
    u32(2);
    for (const std::string name : {"C.dll", "D.dll"})
    {
        u32(static_cast<uint32_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(bytes.data(), bytes.data() + bytes.size());

    MonoManager* back = Make();
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
    back->VirtualTransfer(transfer);
    // Depth zero shows that every field entered during the conversion was also left.
    EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
    // A.dll and B.dll are gone, C.dll appears once although both lists held it, and D.dll comes
    // last.
    EXPECT_EQ(back->GetAssemblyNames(), (std::vector<core::string>{"NimboEngine.dll", "", "C.dll", "D.dll"}));
}
// A manager read where no runtime is bound (a tool, a fuzzer) reloads without touching one.
TEST_F(MonoManagerTransferTest, AReloadWithoutARuntimeLoadsNothingAndKeepsItsTablesEmpty)
{
    struct Case
    {
        std::vector<core::string> names;
        int result;
    } cases[] = {{{}, 0}, {{"NimboEngine.dll"}, 2}, {{"NimboEngine.dll", "", "Game.dll"}, 2}};
    // One manager serves all the cases, so each reload after the first starts from the state the
    // previous one left.
    for (const Case& c : cases)
    {
        manager->SetAssemblyNames(c.names);
        testing::internal::CaptureStdout();
        // EXPECT does not leave the function on failure, so the capture is still ended on the next
        // line; googletest allows only one stdout capture at a time.
        EXPECT_EQ(manager->ReloadAssembly(), c.result) << c.names.size();
        testing::internal::GetCapturedStdout();
        // The tables must stay empty whichever result the reload gave.
        EXPECT_EQ(manager->GetAssemblyImage(0), nullptr);
        EXPECT_EQ(manager->GetCoreClasses().int32, nullptr);
        EXPECT_EQ(manager->GetSortedNativeTypeCount(), 0u);
    }
}
} // namespace
