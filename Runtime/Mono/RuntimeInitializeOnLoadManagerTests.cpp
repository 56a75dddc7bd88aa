// The runtime-initialize-on-load manager's stored form and its guards on stored indices. Running
// the methods with the real runtime is covered by the player's live start-up tests.
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The objects come from Object::Produce, so the smart pointer gives them back through the engine's
// own deletion instead of a plain delete.
struct Destroy
{
    void operator()(Object* object) const { DeleteObjectImmediate(object); }
};
using ManagerPtr = std::unique_ptr<RuntimeInitializeOnLoadManager, Destroy>;

ManagerPtr MakeManager()
{
    // The player's classes must be set up before the type is looked up and an object of it is
    // produced.
    EnsurePlayerClassesInitialized();
    return ManagerPtr(static_cast<RuntimeInitializeOnLoadManager*>(Object::Produce(
        TypeOf<RuntimeInitializeOnLoadManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
}

// Lists the direct children only, in tree order, so a comparison with it checks order as well as
// names.
std::vector<std::string> ChildNames(TypeTreeIterator node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        names.push_back(child.Name());
    return names;
}

// The first direct child of that name, or an empty iterator that tests false, which is why callers
// assert on the result before they use it.
TypeTreeIterator Child(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        if (std::string(child.Name()) == name)
            return child;
    return {};
}

TEST(RuntimeInitializeOnLoadManager, TheTypeTreeHoldsTheEightFieldsAndBothRecordsInStoredOrder)
{
    ManagerPtr manager = MakeManager();
    TypeTree tree;
    // The transfer records the shape of the object into the tree, so an empty manager is enough to
    // describe all the fields.
    TypeTreeTransfer generate(tree, 0, manager.get(), sizeof(RuntimeInitializeOnLoadManager));
    manager->VirtualTransfer(generate);
    EXPECT_STREQ(tree.Root().Type(), "RuntimeInitializeOnLoadManager");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 1);
    EXPECT_EQ(ChildNames(tree.Root()),
              (std::vector<std::string>{"m_AssemblyNames", "m_NamespaceNames", "m_ClassInfos", "m_ClassMethodInfos",
                                        "m_BeforeNimboMethodExecutionOrders", "m_AfterNimboMethodExecutionOrders",
                                        "m_BeforeMethodExecutionOrders", "m_AfterMethodExecutionOrders"}));
    struct Record
    {
        const char* field;
        const char* type;
        std::vector<std::string> children;
        // Runs parallel to children: entry i tells whether child i is expected to carry alignment.
        std::vector<bool> aligned;
    };
    const Record records[] = {
        {"m_ClassInfos", "ClassInfo",
         {"m_AssemblyNameIndex", "m_NamespaceIndex", "m_ClassName", "m_NumOfMethods", "m_MethodIndex", "m_IsNimboClass"},
         {false, true, true, false, true, true}},
        {"m_ClassMethodInfos", "ClassMethodInfo", {"m_ClassIndex", "m_MethodName", "m_OrderNumber"}, {false, true, true}},
    };
    for (const Record& record : records)
    {
        SCOPED_TRACE(record.field);
        TypeTreeIterator vector = Child(tree.Root(), record.field);
        ASSERT_TRUE(vector);
        EXPECT_STREQ(vector.Type(), "vector");
        // A stored vector is nested as vector, then Array, then data, and the fields of the record
        // hang below data.
        TypeTreeIterator array = vector.Children();
        EXPECT_STREQ(array.Type(), "Array");
        TypeTreeIterator data = Child(array, "data");
        ASSERT_TRUE(data);
        EXPECT_STREQ(data.Type(), record.type);
        EXPECT_EQ(ChildNames(data), record.children);
        size_t i = 0;
        // The iterator and i advance together, so each field meets its own expected flag. Either
        // flag counts as aligned, the field's own or the one that reports an aligned child.
        for (TypeTreeIterator field = data.Children(); field; field = field.Next(), ++i)
            // A string carries its alignment on its own character array.
            EXPECT_EQ((field.GetNode().m_MetaFlags & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns)) != 0,
                      record.aligned[i])
                << field.Name();
    }
    TypeTreeIterator order = Child(tree.Root(), "m_AfterMethodExecutionOrders");
    EXPECT_STREQ(Child(order.Children(), "data").Type(), "int");
}

TEST(RuntimeInitializeOnLoadManager, TheListsSurviveAStreamWriteAndRead)
{
    ManagerPtr written = MakeManager();
    written->m_AssemblyNames = {"Assembly - Scripts.dll", "NimboEngine.dll"};
    written->m_NamespaceNames = {"", "Game"};
    // The values are assembly index, namespace index, name, number of methods, first method index
    // and the Nimbo flag. Boot owns two methods from index 0, which are First and Second;
    // EngineBoot owns one from index 2, which is Engine.
    written->m_ClassInfos = {{0, 1, "Boot", 2, 0, false}, {1, 0, "EngineBoot", 1, 2, true}};
    // Second has a negative order number, so the round trip also covers the sign.
    written->m_ClassMethodInfos = {{0, "First", 3}, {0, "Second", -1}, {1, "Engine", 0}};
    written->m_BeforeNimboMethodExecutionOrders = {2};
    // The list is a sequence and not a set: the repeated 1 and the descending step must come back
    // exactly as written.
    written->m_BeforeMethodExecutionOrders = {1, 0, 1};
    written->m_AfterMethodExecutionOrders = {0};
    const dynamic_array<uint8_t> bytes = WriteObject(*written);
    ManagerPtr read = MakeManager();
    // The read must consume exactly the bytes written; a field left out or padded differently on
    // one side would show up here.
    EXPECT_EQ(ReadObject<StreamReadTransfer>(bytes, *read), bytes.size());
    EXPECT_EQ(read->m_AssemblyNames, written->m_AssemblyNames);
    EXPECT_EQ(read->m_NamespaceNames, written->m_NamespaceNames);
    ASSERT_EQ(read->m_ClassInfos.size(), 2u);
    EXPECT_EQ(read->m_ClassInfos[1].m_ClassName, "EngineBoot");
    EXPECT_EQ(read->m_ClassInfos[1].m_MethodIndex, 2);
    EXPECT_TRUE(read->m_ClassInfos[1].m_IsNimboClass);
    ASSERT_EQ(read->m_ClassMethodInfos.size(), 3u);
    EXPECT_EQ(read->m_ClassMethodInfos[1].m_MethodName, "Second");
    EXPECT_EQ(read->m_ClassMethodInfos[1].m_OrderNumber, -1);
    EXPECT_EQ(read->m_BeforeNimboMethodExecutionOrders, written->m_BeforeNimboMethodExecutionOrders);
    // This list was never filled, so it checks that an empty one stays empty and takes nothing
    // from its neighbours.
    EXPECT_TRUE(read->m_AfterNimboMethodExecutionOrders.empty());
    EXPECT_EQ(read->m_BeforeMethodExecutionOrders, written->m_BeforeMethodExecutionOrders);
    EXPECT_EQ(read->m_AfterMethodExecutionOrders, written->m_AfterMethodExecutionOrders);
}

TEST(RuntimeInitializeOnLoadManager, ACountBeyondTheBytesPresentReadsNoMore)
{
    // The first list claims two billion names in a 12-byte object.
    std::vector<uint8_t> bytes;
    // The count is the largest int32, 2147483647, while only eight bytes follow it.
    Put<int32_t>(bytes, 0x7fffffff);
    Put<int32_t>(bytes, 0);
    Put<int32_t>(bytes, 0);
    ManagerPtr read = MakeManager();
    ReadObject<StreamReadTransfer>(ToMemory(bytes), *read);
    // At four bytes or more for each string, twelve bytes cannot hold more than three entries, so
    // a larger vector would mean the stored count was believed.
    EXPECT_LE(read->m_AssemblyNames.size(), 3u);
}

TEST(RuntimeInitializeOnLoadManager, IndicesOutOfRangeAreSkippedWhenTheListsRun)
{
    ManagerPtr manager = MakeManager();
    manager->m_AssemblyNames = {"Assembly - Scripts.dll"};
    manager->m_NamespaceNames = {""};
    // The first class points at assembly 5 of a list of one, the second at namespace -1.
    manager->m_ClassInfos = {{5, 0, "BadAssembly", 1, 0, false}, {0, -1, "BadNamespace", 1, 1, false}};
    // Methods 0 and 1 lead to the two broken classes, while methods 2 and 3 hold the class indices
    // 7 and -2, which do not exist.
    manager->m_ClassMethodInfos = {{0, "A", 0}, {1, "B", 0}, {7, "BadClass", 0}, {-2, "Negative", 0}};
    // Every entry is broken one way or another; none may be touched out of range.
    manager->m_BeforeNimboMethodExecutionOrders = {-1, 4, 1000000};
    // These are valid method indices, so the lookup fails further along: entry 0 at the assembly,
    // 1 at the namespace, 2 and 3 at the class.
    manager->m_BeforeMethodExecutionOrders = {0, 1, 2, 3};
    // The largest and the smallest int32. The smallest is written as a subtraction because
    // 2147483648 does not fit an int literal.
    manager->m_AfterMethodExecutionOrders = {2147483647, -2147483647 - 1};
    GetManagerContext().SetManager(kManagerRuntimeInitializeOnLoadManager, manager.get());
    // Modes 0, 1 and 3 return at the load mode test; 2 and 4 go on to walk the lists.
    for (intptr_t mode : {0, 1, 2, 3, 4})
    {
        OnBeforeSceneObjectsAwake(nullptr, nullptr, reinterpret_cast<void*>(mode));
        OnAfterSceneObjectsAwake(nullptr, nullptr, reinterpret_cast<void*>(mode));
    }
    // The slot holds a raw pointer, so it is emptied before the smart pointer destroys the manager
    // at the end of the test.
    GetManagerContext().SetManager(kManagerRuntimeInitializeOnLoadManager, nullptr);
    // Without a manager both events do nothing.
    OnBeforeSceneObjectsAwake(nullptr, nullptr, reinterpret_cast<void*>(2));
    OnAfterSceneObjectsAwake(nullptr, nullptr, reinterpret_cast<void*>(2));
}
} // namespace
