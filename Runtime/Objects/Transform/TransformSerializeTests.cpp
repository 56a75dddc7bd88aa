// The stored form of Transform through every transfer class: layout, stream bytes in both byte
// orders, file identifiers, tolerant reads, the remap pass, and the flag that leaves out links.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Checks Transform::Transfer against byte vectors, type tree listings and id lists spelled out by
// hand, so a change in field order, width or meta flags shows up as a mismatch. The fixture links
// a parent and two children in both directions, then gives them local values. The tests push those
// objects through a write, read, type tree or remap transfer, and reads go into separate
// transforms that start with no links of their own. Pointers are compared by resolving stored ids
// back to the fixture's live objects, so these must outlive every read.
void PutPointer(std::vector<uint8_t>& out, int32_t fileID, int64_t pathID = 0)
{
    // Twelve bytes without padding: a 32-bit file id, then a 64-bit path id. Bare instance ids
    // travel in the first field with a path id of 0, so a null pointer is twelve zero bytes.
    Put(out, fileID);
    Put(out, pathID);
}

std::vector<Transform*> ChildrenOf(Transform& t)
{
    return std::vector<Transform*>(t.GetChildrenInternal().begin(), t.GetChildrenInternal().end());
}

struct SerializedTRS
{
    Vector3f t;
    Quaternionf q;
    Vector3f s;
};

SerializedTRS SerializedOf(const Transform& transform)
{
    SerializedTRS trs;
    transform.GetSerializedTRS(trs.t, trs.q, trs.s);
    return trs;
}

void ExpectTRS(const Transform& transform, Vector3f t, Quaternionf q, Vector3f s)
{
    const SerializedTRS trs = SerializedOf(transform);
    // Exact comparison holds because the values are only stored and loaded, never computed on.
    EXPECT_TRUE(trs.t.x == t.x && trs.t.y == t.y && trs.t.z == t.z);
    EXPECT_TRUE(trs.q.x == q.x && trs.q.y == q.y && trs.q.z == q.z && trs.q.w == q.w);
    EXPECT_TRUE(trs.s.x == s.x && trs.s.y == s.y && trs.s.z == s.z);
}

// Records every id it is shown with its meta flags and answers from a table.
class RecordingFunctor : public IdRemapFunctor
{
public:
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t metaFlags) override
    {
        seen.emplace_back(oldID, metaFlags);
        // The count test keeps operator[] from inserting a 0 for an unknown id, which would turn
        // that reference into null. An id without an answer comes back unchanged, while a stored
        // answer of 0 clears the pointer.
        return answer.count(oldID) != 0 ? answer[oldID] : oldID;
    }
    std::vector<std::pair<InstanceID, uint32_t>> seen;
    std::map<InstanceID, InstanceID> answer;
};

// Unit length (0.36 + 0.64 = 1) but not the identity, with two different non-zero components, so a
// skipped or reordered rotation shows.
const Quaternionf kRotation(0, 0.6f, 0, 0.8f);

// A parent with two children on game objects; the hierarchy holds values that differ from the
// serialized copies, so every write shows whether it refreshed them first.
class TransformSerializeTest : public ::testing::Test, public TestObjectOwner
{
protected:
    void SetUp() override
    {
        // The order matters: links first, then AwakeFromLoad on the parent, then the setters, so
        // the values land in the hierarchy and not just in the fields that Transfer stores.
        UseRealTransforms();
        go = MakeNamedGameObject("Parent");
        parent = Attached(go);
        first = Attached(MakeNamedGameObject("A"));
        second = Attached(MakeNamedGameObject("B"));
        for (Transform* child : {first, second})
        {
            // Both directions are set by hand, as SetParentInternal leaves the parent's child list
            // alone. With either call missing, the stored child list or the stored father would be
            // incomplete.
            child->SetParentInternal(parent);
            parent->GetChildrenInternal().push_back(child);
        }
        parent->AwakeFromLoad(kDidLoadFromCode);
        parent->SetLocalPosition({1, 2, 3});
        parent->SetLocalRotation(kRotation);
        parent->SetLocalScale({4, 5, 6});
        first->SetLocalPosition({7, 0, 0});
    }
    void TearDown() override { DeleteTestObjects(); }

    Transform* Attached(GameObject* owner)
    {
        Transform* t = Make<Transform>();
        // Attaching gives the transform an owner, which becomes the first pointer of its record.
        owner->AttachComponentSilently(*t);
        return t;
    }
    // A transform that is in no hierarchy, to read into.
    Transform* Fresh() { return Make<Transform>(); }

    // The parent's bytes with bare instance ids.
    std::vector<uint8_t> ParentBytes(bool withLinks) const
    {
        // With links the record is 92 bytes: owner 12, local values 40, child count 4, two
        // children 24, father 12.
        std::vector<uint8_t> bytes;
        PutPointer(bytes, go->GetInstanceID());
        // Rotation x, y, z, w comes first, then position, then scale, in the order in which
        // Transfer visits them.
        for (float f : {0.0f, 0.6f, 0.0f, 0.8f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
            Put(bytes, f);
        if (withLinks)
        {
            Put<int32_t>(bytes, 2);
            PutPointer(bytes, first->GetInstanceID());
            PutPointer(bytes, second->GetInstanceID());
            // The parent is a root, so its father is stored as a null pointer and not left out.
            PutPointer(bytes, 0);
        }
        return bytes;
    }
    void ExpectParentRead(Transform& back) const
    {
        // The ids resolve to the fixture's own objects, so pointer equality is the right test. The
        // link is one-way: the children still name the original parent as their father.
        EXPECT_EQ(back.GetGameObjectPtr(), go);
        ExpectTRS(back, {1, 2, 3}, kRotation, {4, 5, 6});
        EXPECT_EQ(ChildrenOf(back), (std::vector<Transform*>{first, second}));
        EXPECT_EQ(back.GetParent(), nullptr);
    }

    GameObject* go = nullptr;
    Transform* parent = nullptr;
    Transform* first = nullptr;
    Transform* second = nullptr;
};

TEST_F(TransformSerializeTest, TypeTreeNamesTypesAndMetaFlags)
{
    for (const uint32_t flags : {0u, static_cast<uint32_t>(kSkipOwnerReferences)})
    {
        // Names the flag value in a failure message, since both rounds share the same checks.
        SCOPED_TRACE(flags);
        TypeTree tree;
        TypeTreeTransfer transfer(tree, flags, parent, sizeof(Transform));
        parent->VirtualTransfer(transfer);
        std::vector<std::string> nodes;
        std::map<std::string, uint32_t> metaOfTopFields;
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeIterator node(&tree, i);
            // One line per node: depth, name, type, byte size. A size of -1 marks a node whose
            // length varies, and its ancestors inherit that.
            nodes.push_back(std::to_string(node.GetNode().m_Depth) + " " + node.Name() + " " + node.Type() +
                            " " + std::to_string(node.GetNode().m_ByteSize));
            // Only top-level names are unique. Names such as x or m_FileID repeat further down and
            // would overwrite each other in the map.
            if (node.GetNode().m_Depth == 1)
                metaOfTopFields[node.Name()] = node.GetNode().m_MetaFlags;
        }
        // Without the variable-length child list the whole record has a fixed size.
        std::vector<std::string> expected = {flags == 0 ? "0 Base Transform -1" : "0 Base Transform 40"};
        if (flags == 0)
            expected.insert(expected.end(), {"1 m_GameObject PPtr<GameObject> 12", "2 m_FileID int 4",
                                             "2 m_PathID SInt64 8"});
        // 16 + 12 + 12 gives the 40 bytes expected of the root when the links are skipped. The
        // owner pointer is absent then too, not just the children and the father.
        expected.insert(expected.end(),
                        {"1 m_LocalRotation Quaternionf 16", "2 x float 4", "2 y float 4", "2 z float 4",
                         "2 w float 4", "1 m_LocalPosition Vector3f 12", "2 x float 4", "2 y float 4",
                         "2 z float 4", "1 m_LocalScale Vector3f 12", "2 x float 4", "2 y float 4",
                         "2 z float 4"});
        if (flags == 0)
            expected.insert(expected.end(),
                            {"1 m_Children vector -1", "2 Array Array -1", "3 size int 4",
                             "3 data PPtr<Transform> 12", "4 m_FileID int 4", "4 m_PathID SInt64 8",
                             "1 m_Father PPtr<Transform> 12", "2 m_FileID int 4", "2 m_PathID SInt64 8"});
        EXPECT_EQ(nodes, expected);
        if (flags == 0)
        {
            // 65 is the value of kOwnerReferenceMetaFlags and 1 that of kMetaFlagHideInEditor, the
            // flags Transfer passes for these two fields.
            EXPECT_EQ(metaOfTopFields["m_Children"], 65u);
            EXPECT_EQ(metaOfTopFields["m_Father"], 1u);
        }
    }
}

TEST_F(TransformSerializeTest, WriteStoresTheHierarchyValuesAndReadsBackInBothByteOrders)
{
    const std::vector<uint8_t> bytes = ParentBytes(true);
    ASSERT_EQ(bytes.size(), 12u + 40 + 4 + 3 * 12);
    EXPECT_EQ(Bytes(WriteObject(*parent)), bytes);

    Transform* back = Fresh();
    // The returned count must equal the input size, which proves that the read consumed the whole
    // record and stopped at its end.
    EXPECT_EQ(ReadObject<StreamReadTransfer>(ToMemory(bytes), *back), bytes.size());
    ExpectParentRead(*back);

    // The child names its father; its serialized copy came from the hierarchy too.
    Transform* child = Fresh();
    ReadObject<StreamReadTransfer>(WriteObject(*first), *child);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_TRUE(child->GetChildrenInternal().empty());
    ExpectTRS(*child, {7, 0, 0}, Quaternionf(0, 0, 0, 1), {1, 1, 1});

    // Every 32-bit value reversed on its own, the count included; path ids as a whole.
    std::vector<uint8_t> other = bytes;
    // Field widths in stream order: the owner's two ids, ten floats, the child count, then two ids
    // each for two children and the father. They add up to 12 + 40 + 4 + 36 = 92, and the
    // assertion after the loop guards this table against drifting from the layout.
    std::vector<size_t> widths = {4, 8};
    widths.insert(widths.end(), 10, 4);
    widths.insert(widths.end(), {4, 4, 8, 4, 8, 4, 8});
    size_t at = 0;
    for (size_t width : widths)
    {
        std::reverse(other.begin() + at, other.begin() + at + width);
        at += width;
    }
    ASSERT_EQ(at, other.size());
    Transform* swapped = Fresh();
    EXPECT_EQ(ReadObject<SwappedStreamReadTransfer>(ToMemory(other), *swapped, kSwapEndianess), bytes.size());
    ExpectParentRead(*swapped);
}

TEST_F(TransformSerializeTest, ReadReplacesTheChildListAndKeepsUnresolvedEntriesNull)
{
    std::vector<uint8_t> bytes;
    PutPointer(bytes, go->GetInstanceID());
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
        Put(bytes, f);
    // The stored count is smaller than the four entries the target holds beforehand, so the read
    // has to shrink the list as well as overwrite it.
    Put<int32_t>(bytes, 3);
    PutPointer(bytes, second->GetInstanceID());
    PutPointer(bytes, 0x7ffffff0);          // no such object
    PutPointer(bytes, go->GetInstanceID()); // not a transform
    PutPointer(bytes, parent->GetInstanceID());

    Transform* back = Fresh();
    back->GetChildrenInternal().push_back(first);
    back->GetChildrenInternal().push_back(first);
    back->GetChildrenInternal().push_back(first);
    back->GetChildrenInternal().push_back(first);
    ReadObject<StreamReadTransfer>(ToMemory(bytes), *back);
    // Unresolved entries keep their slots: three stored pointers give three children. The game
    // object's id does find an object, but the type check in ResolveTransform turns it into null
    // instead of casting it wrongly.
    EXPECT_EQ(ChildrenOf(*back), (std::vector<Transform*>{second, nullptr, nullptr}));
    EXPECT_EQ(back->GetParent(), parent);
}

TEST_F(TransformSerializeTest, FileIdentifiersMapToInstanceIDsOnlyUnderTheFileFlag)
{
    CountingPersistentManager manager;
    // Each entry pairs an instance id with the file id and path id it is stored as. One child gets
    // file id 2 so that a non-zero file id is covered as well.
    manager.identifiers[go->GetInstanceID()] = {0, 1};
    manager.identifiers[first->GetInstanceID()] = {0, 10};
    manager.identifiers[second->GetInstanceID()] = {2, 11};
    manager.identifiers[parent->GetInstanceID()] = {0, 12};

    const dynamic_array<uint8_t> stored = WriteObject(*parent, kReadWriteFromSerializedFile);
    std::vector<uint8_t> expected;
    PutPointer(expected, 0, 1);
    for (float f : {0.0f, 0.6f, 0.0f, 0.8f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        Put(expected, f);
    Put<int32_t>(expected, 2);
    PutPointer(expected, 0, 10);
    PutPointer(expected, 2, 11);
    PutPointer(expected, 0, 0);
    EXPECT_EQ(Bytes(stored), expected);

    Transform* back = Fresh();
    // The read needs the same flag as the write. Without it the first child, stored as file id 0
    // and path id 10, would be taken for instance id 0 and become null.
    ReadObject<StreamReadTransfer>(stored, *back, kReadWriteFromSerializedFile);
    ExpectParentRead(*back);

    // A loader thread reaches the objects through the persistent manager.
    Transform* threaded = Fresh();
    // Reset here so that calls made by the earlier write and read don't count.
    manager.threadSafeCalls = 0;
    ReadObject<StreamReadTransfer>(ToMemory(Bytes(WriteObject(*first, kReadWriteFromSerializedFile))),
                                   *threaded, kReadWriteFromSerializedFile | kLoadedByPersistentManager);
    EXPECT_EQ(threaded->GetParent(), parent);
    // A lower bound, as the father need not be the only pointer resolved this way.
    EXPECT_GE(manager.threadSafeCalls, 1);

    // Without the flag the file id field is the instance id itself.
    Transform* bare = Fresh();
    ReadObject<StreamReadTransfer>(ToMemory(ParentBytes(true)), *bare);
    ExpectParentRead(*bare);
}

TEST_F(TransformSerializeTest, SafeReadOfTheCurrentLayoutAndOfOneWithoutTheLinks)
{
    TypeTree tree;
    // The tree describes the layout of the stored bytes, so it has to be generated with the same
    // flags as the write that follows.
    TypeTreeTransfer generate(tree, 0, parent, sizeof(Transform));
    parent->VirtualTransfer(generate);
    const dynamic_array<uint8_t> bytes = WriteObject(*parent);
    {
        Transform* back = Fresh();
        MemoryCacheReader source(bytes);
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
        back->VirtualTransfer(transfer);
        // Both stacks must be empty again, meaning that every field and array entered was also
        // left.
        EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
        EXPECT_EQ(transfer.GetArrayStackDepth(), 0u);
        ExpectParentRead(*back);
    }

    // Data stored without the child list and the father: those keep what the reader had.
    TypeTree shortTree;
    TypeTreeTransfer generateShort(shortTree, kSkipOwnerReferences, parent, sizeof(Transform));
    parent->VirtualTransfer(generateShort);
    const dynamic_array<uint8_t> shortBytes = WriteObject(*parent, kSkipOwnerReferences);
    Transform* back = Fresh();
    // These links differ from the parent's real ones (two children, no father), so keeping them
    // can't be confused with reading them.
    back->GetChildrenInternal().push_back(second);
    back->SetParentInternal(first);
    MemoryCacheReader source(shortBytes);
    SafeReadTransfer transfer;
    // The reader's own flags are 0, so Transfer does not return early. It asks for both link
    // fields, finds neither in the tree, and resolves the ids it had filled in from the current
    // links back to the same objects.
    transfer.Init(shortTree.Root(), 0, shortBytes.size(), 0, kMemSerialization)
        .InitRead(source, 0, shortBytes.size());
    back->VirtualTransfer(transfer);
    EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
    ExpectTRS(*back, {1, 2, 3}, kRotation, {4, 5, 6});
    EXPECT_EQ(ChildrenOf(*back), (std::vector<Transform*>{second}));
    EXPECT_EQ(back->GetParent(), first);
}

TEST_F(TransformSerializeTest, RemapVisitsChildrenAndFatherWithTheirMetaFlags)
{
    // Has to be a real transform, because Transfer resolves the remapped id again and would store
    // null for anything else.
    Transform* replacement = Attached(MakeNamedGameObject("C"));
    RecordingFunctor functor;
    functor.answer[first->GetInstanceID()] = replacement->GetInstanceID();
    functor.answer[parent->GetInstanceID()] = 0;

    // Without write-back nothing changes.
    RemapTransfer look(kNoTransferFlags, false);
    look.SetFunctor(&functor);
    first->VirtualTransfer(look);
    EXPECT_EQ(first->GetParent(), parent);

    // Drops what the first pass recorded, so the list below covers only the two calls that write
    // back.
    functor.seen.clear();
    RemapTransfer remap(kNoTransferFlags, true);
    remap.SetFunctor(&functor);
    parent->VirtualTransfer(remap);
    first->VirtualTransfer(remap);
    // Ids arrive in field order: owner, children, father. The parent's null father is shown as 0,
    // while the empty child list of the first child adds nothing. That child still reports its old
    // father, since remapping the parent changed only the parent's own list.
    const std::vector<std::pair<InstanceID, uint32_t>> expected = {
        {go->GetInstanceID(), 65},
        {first->GetInstanceID(), 65},
        {second->GetInstanceID(), 65},
        {0, 1},
        {first->GetGameObjectPtr()->GetInstanceID(), 65},
        {parent->GetInstanceID(), 1},
    };
    EXPECT_EQ(functor.seen, expected);
    // The second child has no entry in the answers and stays as it was.
    EXPECT_EQ(ChildrenOf(*parent), (std::vector<Transform*>{replacement, second}));
    EXPECT_EQ(first->GetParent(), nullptr);
    // One level remains after two objects, so the levels pushed for single fields were popped
    // again.
    EXPECT_EQ(remap.GetMetaFlagDepth(), 1u);
}

TEST_F(TransformSerializeTest, SkipOwnerReferencesLeavesOutTheLinks)
{
    const std::vector<uint8_t> full = ParentBytes(true);
    // Cuts out the 40 bytes of local values, leaving behind the 12-byte owner pointer in front and
    // the links after them.
    const std::vector<uint8_t> bytes(full.begin() + 12, full.begin() + 12 + 40);
    EXPECT_EQ(Bytes(WriteObject(*parent, kSkipOwnerReferences)), bytes);

    Transform* back = Fresh();
    back->GetChildrenInternal().push_back(second);
    back->SetParentInternal(first);
    EXPECT_EQ(ReadObject<StreamReadTransfer>(ToMemory(bytes), *back, kSkipOwnerReferences), bytes.size());
    ExpectTRS(*back, {1, 2, 3}, kRotation, {4, 5, 6});
    EXPECT_EQ(ChildrenOf(*back), (std::vector<Transform*>{second}));
    EXPECT_EQ(back->GetParent(), first);
    // The owner is not in this stream, and the fresh transform was never attached, so it stays
    // null.
    EXPECT_EQ(back->GetGameObjectPtr(), nullptr);

    RecordingFunctor functor;
    RemapTransfer remap(kSkipOwnerReferences, true);
    remap.SetFunctor(&functor);
    parent->VirtualTransfer(remap);
    // With this flag no pointer reaches the functor at all, so a remap pass leaves the object's
    // references untouched.
    EXPECT_TRUE(functor.seen.empty());
}
} // namespace
