// The stored forms of GameObject and Component through every transfer class, and the repair
// pass after loading.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Records every id it is shown and adds 1000 to it.
class ShiftingFunctor : public IdRemapFunctor
{
public:
    // Returns the id that shift maps the old one to, or the old id itself when there is no entry.
    // Both cases are recorded in call order, so tests can count the references a pass visits.
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t metaFlags) override
    {
        seen.emplace_back(oldID, metaFlags);
        return shift.count(oldID) != 0 ? shift[oldID] : oldID;
    }
    std::vector<std::pair<InstanceID, uint32_t>> seen;
    // Filled by the test before the pass; mapping an id to 0 turns that reference into null.
    std::map<InstanceID, InstanceID> shift;
};

// Holds the sample object shared by the tests. SampleBytes(true) reads the ids of transform and
// behaviour, so MakeSample has to run first; SampleBytes(false) uses neither.
class GameObjectSerializeTest : public ::testing::Test, public TestObjectOwner
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override { DeleteTestObjects(); }

    GameObject* MakeGameObject(const char* name = "") { return MakeNamedGameObject(name); }
    // "Go" on layer 3 with tag 7, active, holding a Transform and a Behaviour.
    GameObject* MakeSample()
    {
        GameObject* go = MakeGameObject("Go");
        transform = Make<Transform>();
        behaviour = Make<PlainBehaviour>();
        // The order of these two calls is the list order that SampleBytes and ExpectSampleRead
        // rely on.
        go->AttachComponentSilently(*transform);
        go->AttachComponentSilently(*behaviour);
        go->SetLayer(3);
        go->SetTag(7);
        go->SetSelfActiveInternal(true);
        return go;
    }
    // The sample's bytes: count, two (file id, path id) pointers with bare instance ids, layer,
    // name padded to 4, tag, active flag.
    std::vector<uint8_t> SampleBytes(bool withComponents) const
    {
        std::vector<uint8_t> bytes;
        if (withComponents)
        {
            Put<int32_t>(bytes, 2);
            for (const Component* c :
                 {static_cast<const Component*>(transform), static_cast<const Component*>(behaviour)})
            {
                // The instance id fills the file id slot and the path id is 0, which makes 12
                // bytes for each pointer.
                Put<int32_t>(bytes, c->GetInstanceID());
                Put<int64_t>(bytes, 0);
            }
        }
        Put<uint32_t>(bytes, 3);
        // The length counts only the two letters; the two zeros after them are padding. With
        // components the text starts at offset 36 and ends at 38, so the tag begins at 40.
        Put<int32_t>(bytes, 2);
        bytes.insert(bytes.end(), {'G', 'o', 0, 0});
        Put<uint16_t>(bytes, 7);
        // No padding follows the flag, so the full sample is 43 bytes.
        Put<uint8_t>(bytes, 1);
        return bytes;
    }

    static void ExpectSampleRead(const GameObject& go, const Transform* transform, const Behaviour* behaviour)
    {
        // A fatal failure leaves only this helper, not the calling test, but it does keep the
        // index accesses below within the list.
        ASSERT_EQ(go.GetComponentCount(), 2);
        EXPECT_EQ(&go.GetComponentAtIndex(0), transform);
        EXPECT_EQ(&go.GetComponentAtIndex(1), behaviour);
        EXPECT_EQ(go.GetComponentTypeIndexAtIndex(0), TypeOf<Transform>()->runtimeTypeIndex);
        // The object made is a PlainBehaviour, yet its type record is the one of Behaviour, so
        // that index is expected.
        EXPECT_EQ(go.GetComponentTypeIndexAtIndex(1), TypeOf<Behaviour>()->runtimeTypeIndex);
        EXPECT_EQ(go.GetLayer(), 3u);
        EXPECT_STREQ(go.GetName(), "Go");
        EXPECT_EQ(go.GetTag(), 7);
        EXPECT_TRUE(go.IsSelfActive());
    }

    // Set by MakeSample, or directly by tests that write their own bytes; null until then.
    Transform* transform = nullptr;
    Behaviour* behaviour = nullptr;
};

TEST_F(GameObjectSerializeTest, StreamBytesRoundTripAndOtherByteOrder)
{
    GameObject* go = MakeSample();
    const std::vector<uint8_t> bytes = SampleBytes(true);
    // Count, two 12-byte pointers, layer, name length, padded text, tag and flag: 43 bytes. A
    // failure here means the expected bytes are wrong, not the writer.
    ASSERT_EQ(bytes.size(), 4u + 2 * 12 + 4 + 4 + 4 + 2 + 1);
    EXPECT_EQ(Bytes(WriteObject(*go)), bytes);

    GameObject* back = MakeGameObject();
    // The number of bytes consumed has to equal the input size, which would reveal a field that is
    // skipped or read twice.
    EXPECT_EQ(ReadObject<StreamReadTransfer>(ToMemory(bytes), *back), bytes.size());
    ExpectSampleRead(*back, transform, behaviour);

    // Each stored value reversed on its own.
    std::vector<uint8_t> other = bytes;
    size_t at = 0;
    // Widths in stream order: the count, two pointers of 4 and 8, the layer, the name length, four
    // single characters that have no byte order, the tag and the flag. They add up to 43.
    for (size_t width : {4, 4, 8, 4, 8, 4, 4, 1, 1, 1, 1, 2, 1})
    {
        std::reverse(other.begin() + at, other.begin() + at + width);
        at += width;
    }
    // Shows that the width list covers the whole buffer, so no value is left in the original
    // order.
    ASSERT_EQ(at, other.size());
    GameObject* swapped = MakeGameObject();
    EXPECT_EQ(ReadObject<SwappedStreamReadTransfer>(ToMemory(other), *swapped, kSwapEndianess), bytes.size());
    ExpectSampleRead(*swapped, transform, behaviour);
}

// Reading alone doesn't repair the list: an unresolved pointer keeps its slot and later entries
// keep their positions. Removing such entries is left to CheckConsistency.
TEST_F(GameObjectSerializeTest, ReadPointersThatResolveToNothingKeepNullEntries)
{
    MakeSample();
    std::vector<uint8_t> bytes = SampleBytes(true);
    const InstanceID missing = 0x7ffffff0;
    // Offset 4 is just past the count, which is the file id of the first pointer; the second
    // pointer stays valid.
    std::memcpy(bytes.data() + 4, &missing, 4);
    GameObject* back = MakeGameObject();
    ReadObject<StreamReadTransfer>(ToMemory(bytes), *back);
    ASSERT_EQ(back->GetComponentCount(), 2);
    // Goes through the container because GetComponentAtIndex dereferences the pointer to return a
    // reference, which a null entry doesn't allow.
    EXPECT_EQ(back->GetComponentContainer()[0].component, nullptr);
    EXPECT_EQ(back->GetComponentTypeIndexAtIndex(0), 0u);
    EXPECT_EQ(&back->GetComponentAtIndex(1), behaviour);
}

TEST_F(GameObjectSerializeTest, SkipOwnerReferencesLeavesOutTheComponentListAndTheOwner)
{
    GameObject* go = MakeSample();
    // Without the count and the two pointers, 28 bytes fewer, 15 remain: layer, name length,
    // padded text, tag and flag.
    EXPECT_EQ(Bytes(WriteObject(*go, kSkipOwnerReferences)), SampleBytes(false));

    // A read under the flag keeps the list it has.
    GameObject* back = MakeGameObject();
    // A transform other than the sample's, so a list replaced by the read would be noticed.
    Transform* own = Make<Transform>();
    back->AttachComponentSilently(*own);
    ReadObject<StreamReadTransfer>(ToMemory(SampleBytes(false)), *back, kSkipOwnerReferences);
    ASSERT_EQ(back->GetComponentCount(), 1);
    EXPECT_EQ(&back->GetComponentAtIndex(0), own);
    EXPECT_STREQ(back->GetName(), "Go");

    // Component's own part, on a plain component (a Transform adds fields of its own).
    Component* component = Make<Component>();
    // Sets only the back pointer. The component doesn't join the list of go, which still has two
    // entries when the remap pass below counts references.
    component->SetGameObjectInternal(go);
    std::vector<uint8_t> owner;
    Put<int32_t>(owner, go->GetInstanceID());
    Put<int64_t>(owner, 0);
    // The owner pointer is all a plain component stores: 12 bytes, or none under the flag.
    EXPECT_EQ(Bytes(WriteObject(*component)), owner);
    EXPECT_TRUE(WriteObject(*component, kSkipOwnerReferences).empty());

    Component* detached = Make<Component>();
    ReadObject<StreamReadTransfer>(ToMemory(owner), *detached);
    EXPECT_EQ(detached->GetGameObjectPtr(), go);

    // The remap pass skips both too.
    for (const uint32_t flags : {0u, static_cast<uint32_t>(kSkipOwnerReferences)})
    {
        // No shifts are set, so the ids come back unchanged and both rounds see the same objects.
        ShiftingFunctor functor;
        RemapTransfer remap(flags, false);
        remap.SetFunctor(&functor);
        go->VirtualTransfer(remap);
        component->VirtualTransfer(remap);
        // Without the flag the three ids are the two list entries of go and the owner of the plain
        // component.
        EXPECT_EQ(functor.seen.size(), flags != 0 ? 0u : 3u) << flags;
    }
}

// Each node is flattened to "depth name type size" so that the whole tree can be compared as one
// list of strings. A size of -1 marks a node of variable length, such as the string, the vector
// and the root that contains them.
TEST_F(GameObjectSerializeTest, TypeTreeNamesTypesAndFlags)
{
    GameObject* go = MakeSample();
    for (const uint32_t flags : {0u, static_cast<uint32_t>(kSkipOwnerReferences)})
    {
        SCOPED_TRACE(flags);
        TypeTree tree;
        TypeTreeTransfer transfer(tree, flags, go, sizeof(GameObject));
        go->VirtualTransfer(transfer);
        std::vector<std::string> nodes;
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeIterator node(&tree, i);
            nodes.push_back(std::to_string(node.GetNode().m_Depth) + " " + node.Name() + " " + node.Type() +
                            " " + std::to_string(node.GetNode().m_ByteSize));
        }
        std::vector<std::string> expected = {"0 Base GameObject -1"};
        // These nodes belong between the root and m_Layer, as the tree lists a node's children
        // straight after it. ComponentPair has size 12, the 4 and 8 of the pointer alone, because
        // the type index isn't stored.
        if (flags == 0)
            expected.insert(expected.end(), {"1 m_Component vector -1", "2 Array Array -1", "3 size int 4",
                                             "3 data ComponentPair 12", "4 component PPtr<Component> 12",
                                             "5 m_FileID int 4", "5 m_PathID SInt64 8"});
        expected.insert(expected.end(),
                        {"1 m_Layer unsigned int 4", "1 m_Name string -1", "2 Array Array -1", "3 size int 4",
                         "3 data char 1", "1 m_Tag UInt16 2", "1 m_IsActive bool 1"});
        EXPECT_EQ(nodes, expected);
        // The version is set before the flag is looked at, so both rounds expect it on the root.
        EXPECT_EQ(tree.GetNode(0).m_Version, 5);
        // Node 1 is m_Component only when the list is included; under the flag it is m_Layer,
        // which has no owner-reference flags to check.
        if (flags == 0)
        {
            EXPECT_EQ(tree.GetNode(1).m_MetaFlags, kOwnerReferenceMetaFlags);
        }
    }

    TypeTree componentTree;
    TypeTreeTransfer transfer(componentTree, 0);
    Make<Component>()->VirtualTransfer(transfer);
    // The root, the owner pointer and its two id fields.
    ASSERT_EQ(componentTree.GetNodeCount(), 4u);
    EXPECT_STREQ(componentTree.Root().Type(), "Component");
    EXPECT_STREQ(TypeTreeIterator(&componentTree, 1).Name(), "m_GameObject");
    EXPECT_STREQ(TypeTreeIterator(&componentTree, 1).Type(), "PPtr<GameObject>");
    EXPECT_EQ(componentTree.GetNode(1).m_MetaFlags, kOwnerReferenceMetaFlags);
}

TEST_F(GameObjectSerializeTest, SafeReadOfTheCurrentLayout)
{
    GameObject* go = MakeSample();
    TypeTree tree;
    // The tree comes from the same object as the bytes, so it carries version 5 and the read takes
    // the current list layout, not the old pairs.
    TypeTreeTransfer generate(tree, 0, go, sizeof(GameObject));
    go->VirtualTransfer(generate);
    const dynamic_array<uint8_t> bytes = WriteObject(*go);

    GameObject* back = MakeGameObject();
    MemoryCacheReader source(bytes);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    back->VirtualTransfer(transfer);
    // An empty field stack shows that each field entered during the read was also left.
    EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
    ExpectSampleRead(*back, transform, behaviour);
}

// Data of version 4 and older, tree and bytes written by hand.
class OldGameObjectData : public GameObjectSerializeTest
{
protected:
    // Returns the index of the new node, so calls can be nested: the inner call makes a container
    // and the outer one its Array child.
    size_t Add(size_t parent, const char* name, const char* type, int32_t size, uint32_t meta = 0)
    {
        const size_t node = tree.AddChildNode(parent);
        TypeTreeNode& n = tree.GetNode(node);
        n.m_NameOffset = tree.FindOrAddString(name);
        n.m_TypeOffset = tree.FindOrAddString(type);
        n.m_ByteSize = size;
        n.m_MetaFlags = meta;
        // The array mark is derived from the type name, so the inner node of a container has to be
        // given the type "Array".
        n.m_IsArray = std::strcmp(type, "Array") == 0;
        return node;
    }
    // Appends to tree and bytes, so both have to be empty, and transform and behaviour have to be
    // set, as their ids go into the pairs.
    void Build(int version)
    {
        tree.GetNode(0).m_NameOffset = tree.FindOrAddString("Base");
        tree.GetNode(0).m_TypeOffset = tree.FindOrAddString("GameObject");
        // This number alone selects the reading path: 4 and below use the pairs, 3 and below also
        // apply the active-flag rule.
        tree.GetNode(0).m_Version = static_cast<int16_t>(version);
        const size_t list = Add(Add(0, "m_Component", "vector", -1), "Array", "Array", -1);
        Add(list, "size", "int", 4);
        // 16 bytes for each pair: the 4-byte class id and the 12-byte pointer.
        const size_t pair = Add(list, "data", "pair", 16);
        Add(pair, "first", "int", 4);
        const size_t second = Add(pair, "second", "PPtr<Component>", 12);
        Add(second, "m_FileID", "int", 4);
        Add(second, "m_PathID", "SInt64", 8);
        Add(0, "m_Layer", "unsigned int", 4);
        // The alignment flag sits on the Array node, so the reader skips the zero that follows the
        // three letters of "Old".
        const size_t name = Add(Add(0, "m_Name", "string", -1), "Array", "Array", -1, kMetaFlagAlignBytes);
        Add(name, "size", "int", 4);
        Add(name, "data", "char", 1);
        Add(0, "m_Tag", "UInt16", 2);
        Add(0, "m_IsActive", "bool", 1);

        // Three pairs: the transform, a null pointer, the behaviour; the old class ids are ignored.
        Put<int32_t>(bytes, 3);
        for (const auto& [classID, id] : {std::pair{4, transform->GetInstanceID()}, std::pair{0, 0},
                                          std::pair{114, behaviour->GetInstanceID()}})
        {
            Put<int32_t>(bytes, classID);
            Put<int32_t>(bytes, id);
            Put<int64_t>(bytes, 0);
        }
        Put<uint32_t>(bytes, 9);
        Put<int32_t>(bytes, 3);
        bytes.insert(bytes.end(), {'O', 'l', 'd', 0});
        Put<uint16_t>(bytes, 2);
        // Stored as inactive, so an object that reads as active can only have become so through
        // the version rule.
        Put<uint8_t>(bytes, 0);
    }
    void Read(GameObject& go)
    {
        const dynamic_array<uint8_t> memory = ToMemory(bytes);
        MemoryCacheReader source(memory);
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
        go.VirtualTransfer(transfer);
        // Both stacks have to be empty again, which checks that the Begin and End calls in
        // TransferOldComponents match, also for the pair with the null pointer.
        EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
        EXPECT_EQ(transfer.GetArrayStackDepth(), 0u);
    }

    TypeTree tree;
    std::vector<uint8_t> bytes;
};

// Reads the same three pairs under different versions and persistence. The list result is the same
// each time and only the active flag varies.
TEST_F(OldGameObjectData, PairsAppendEveryNonNullSecond)
{
    // Assigned without MakeSample because only the ids are needed; neither component is attached
    // to a game object.
    transform = Make<Transform>();
    behaviour = Make<PlainBehaviour>();
    struct Case
    {
        int version;
        bool persistent;
        bool expectedActive;
    };
    // Version 4 keeps the stored 0 even when persistent, version 3 keeps it when not persistent,
    // and only version 3 together with persistent turns it into active.
    for (const Case& c : {Case{4, true, false}, Case{3, false, false}, Case{3, true, true}})
    {
        // Gives each case its own number in a failure message: 41, 30 and 31.
        SCOPED_TRACE(c.version * 10 + c.persistent);
        // Build appends, so leftovers from the previous case would corrupt the tree and the bytes.
        tree = TypeTree();
        bytes.clear();
        Build(c.version);
        GameObject* go = MakeGameObject();
        // Has to come before the read, which checks persistence while it transfers the active
        // flag.
        go->SetIsPersistent(c.persistent);
        Read(*go);
        // Three pairs are stored; the null one in the middle is dropped and the behaviour moves up
        // to index 1.
        ASSERT_EQ(go->GetComponentCount(), 2);
        EXPECT_EQ(&go->GetComponentAtIndex(0), transform);
        EXPECT_EQ(&go->GetComponentAtIndex(1), behaviour);
        EXPECT_EQ(go->GetComponentTypeIndexAtIndex(0), TypeOf<Transform>()->runtimeTypeIndex);
        EXPECT_EQ(go->GetComponentTypeIndexAtIndex(1), TypeOf<Behaviour>()->runtimeTypeIndex);
        EXPECT_EQ(go->GetLayer(), 9u);
        EXPECT_STREQ(go->GetName(), "Old");
        EXPECT_EQ(go->GetTag(), 2);
        EXPECT_EQ(go->IsSelfActive(), c.expectedActive);
    }
}

TEST_F(GameObjectSerializeTest, RemapPassRewritesComponentsAndRefreshesTypeIndices)
{
    GameObject* go = MakeSample();
    Behaviour* replacement = Make<PlainBehaviour>();
    ShiftingFunctor functor;
    // One id becomes null and the other moves to a new object, so both ways of refreshing the type
    // index are covered.
    functor.shift[transform->GetInstanceID()] = 0;
    functor.shift[behaviour->GetInstanceID()] = replacement->GetInstanceID();
    // The second argument makes the pass write remapped pointers back, which the list checks below
    // depend on.
    RemapTransfer remap(kNoTransferFlags, true);
    remap.SetFunctor(&functor);
    go->VirtualTransfer(remap);
    // Only the two list pointers reach the functor; the layer, name, tag and active flag carry no
    // ids.
    ASSERT_EQ(functor.seen.size(), 2u);
    for (const auto& [id, meta] : functor.seen)
        EXPECT_EQ(meta, kOwnerReferenceMetaFlags) << id;
    ASSERT_EQ(go->GetComponentCount(), 2);
    // The nulled entry stays in the list with type index 0, just as after a read that finds no
    // object.
    EXPECT_EQ(go->GetComponentContainer()[0].component, nullptr);
    EXPECT_EQ(go->GetComponentTypeIndexAtIndex(0), 0u);
    EXPECT_EQ(&go->GetComponentAtIndex(1), replacement);
    EXPECT_EQ(remap.GetMetaFlagDepth(), 1u);
}

// One list carries a duplicate, a null, a component owned by another object and one without an
// owner, so a single call runs through each repair in turn.
TEST_F(GameObjectSerializeTest, CheckConsistencyRepairsTheComponentList)
{
    GameObject* go = MakeGameObject("Broken");
    GameObject* other = MakeGameObject("Other");
    Transform* kept = Make<Transform>();
    Behaviour* foreign = Make<PlainBehaviour>();
    Behaviour* unowned = Make<PlainBehaviour>();
    go->AttachComponentSilently(*kept);
    other->AttachComponentSilently(*foreign);

    dynamic_array<ComponentPair>& list = go->GetComponentContainerInternal();
    // The second entry for kept; the first one stays, at index 0.
    list.push_back({TypeOf<Transform>()->runtimeTypeIndex, kept});
    list.push_back({TypeOf<Behaviour>()->runtimeTypeIndex, nullptr});
    // Still owned by other, so it is removed from this list only.
    list.push_back({TypeOf<Behaviour>()->runtimeTypeIndex, foreign});
    // A stale type index is replaced from the class.
    list.push_back({TypeOf<Transform>()->runtimeTypeIndex, unowned});

    LogCapture capture;
    // The list goes from kept, kept, null, foreign, unowned to kept, unowned: the duplicate pass
    // drops the second kept, the next pass the null, and the owner pass drops foreign and adopts
    // unowned.
    go->CheckConsistency();
    EXPECT_EQ(capture.CountContaining(
                  "Object GameObject (named 'Broken') has multiple entries of the same Transform component. "
                  "Removing it!"),
              1u);
    EXPECT_EQ(capture.CountContaining("Component could not be loaded when loading game object. Cleaning up!"),
              1u);
    EXPECT_EQ(capture.CountContaining("Failed to load component (Behaviour)! Removing it!"), 1u);
    EXPECT_EQ(capture.CountContaining("Component (Behaviour) has a broken GameObject reference. Fixing!"),
              1u);
    for (const auto& entry : capture.Entries())
        EXPECT_EQ(entry.type, LogTypeFromMode(kLogModeError)) << entry.text;

    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(&go->GetComponentAtIndex(0), kept);
    EXPECT_EQ(&go->GetComponentAtIndex(1), unowned);
    // Left at the stale Transform index, this entry would count as a second transform in the check
    // that ends the repair.
    EXPECT_EQ(go->GetComponentTypeIndexAtIndex(1), TypeOf<Behaviour>()->runtimeTypeIndex);
    EXPECT_EQ(unowned->GetGameObjectPtr(), go);
    // Losing the entry in go doesn't change who owns the component; only its hide flags change.
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
    EXPECT_EQ(foreign->GetHideFlags(), 61u);

    // Two null entries are duplicates of each other before they are unloadable.
    capture.Clear();
    // Both have id 0: the first takes the slot, the second is logged as a duplicate, and the first
    // is then removed as unloadable, which gives one message of each kind.
    list.push_back({0, nullptr});
    list.push_back({0, nullptr});
    go->CheckConsistency();
    EXPECT_EQ(capture.CountContaining("has multiple entries of the same"), 1u);
    EXPECT_EQ(capture.CountContaining("Component could not be loaded"), 1u);
    // The two entries repaired earlier come through a second run unchanged in number.
    EXPECT_EQ(go->GetComponentCount(), 2);
}
} // namespace
