/*
 * Tests object duplication, from the id table and the block-based memory writer up to whole cloned
 * subtrees and the calls made from managed code. The fixture installs its own message handler,
 * whose callback appends to a list at file scope, so a test can check who was told of changed
 * children and what state the clone was in at that moment. A typical test links a tree with Node,
 * wakes it with Build, duplicates part of it and hands the result to Adopt before asserting
 * anything. That order matters: a failed ASSERT returns from the test at once, and a clone not yet
 * adopted would be missing from the objects TearDown deletes.
 */
#include "Runtime/Objects/CloneObject.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/ComponentStubsTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Receiver of each "OnTransformChildrenChanged", and what the probe saw when it arrived.
struct ChildrenChanged
{
    Object* receiver;
    // Answer of s_Probe at delivery time, or -1 when the test set no probe.
    int probe;
};
// At file scope because the callback is registered as a plain function with no object of its own.
// It outlives a single test, so SetUp clears it.
std::vector<ChildrenChanged> s_ChildrenChanged;
// Evaluated inside the message callback. The lambda stored here may capture a test's locals by
// reference, so it must be dropped before another test runs.
std::function<int()> s_Probe;

void RecordChildrenChanged(Object* receiver, int, MessageData&)
{
    // The probe runs while the message is being delivered, so it sees the state between the steps
    // of a duplication, which can't be read once the call has returned.
    s_ChildrenChanged.push_back({receiver, s_Probe ? s_Probe() : -1});
}

bool Near(const Vector3f& a, const Vector3f& b)
{
    // The tolerance is absolute and applies per axis, which suits the small coordinates used here.
    // A NaN on any axis makes the comparison false.
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}
// Either sign of the same rotation.
bool Near(const Quaternionf& a, const Quaternionf& b)
{
    // For unit quaternions the dot product is the cosine of half the angle between them, and q
    // against -q gives -1, hence the absolute value. The 1e-4 tolerance on that cosine lets
    // rotations up to about 1.6 degrees apart pass. Inputs must be of unit length for the result
    // to mean anything.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(dot) - 1.0f) < 1e-4f;
}

class AbstractRendererSource : public Component
{
public:
    using Component::Component;
    // The C++ class can be instantiated, but it reports the type record of class 25. Code that
    // creates a copy from the type record therefore meets a class it can't produce, although the
    // source object is real.
    const TypeRecord* GetTypeRecord() const override { return GetStubComponentType(25); }
};

class CloneObjectTest : public ::testing::Test, public TransformTestObjectOwner
{
protected:
    void SetUp() override
    {
        UseRealTransforms();
        CreateSceneManager();
        s_ChildrenChanged.clear();
        s_Probe = nullptr;
        // The handler is initialized first, then receives its callbacks, and is resolved after the
        // last registration and before it is installed.
        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnTransformChildrenChanged,
                                          &RecordChildrenChanged, nullptr);
        RectTransform::RegisterMessageCallbacks(m_Handler);
        m_Handler.ResolveCallbacks();
        // The previous handler is kept because the installed one is a member of this fixture and
        // dies with it.
        m_Previous = SetMessageHandlerForTests(&m_Handler);
    }
    void TearDown() override
    {
        // Objects go first, while the handler and the scene manager they were created under are
        // still in place.
        DeleteTestObjects();
        SetMessageHandlerForTests(m_Previous);
        DestroySceneManager();
        // Drops captured references to locals of the test body, which has already ended.
        s_Probe = nullptr;
    }

    // Adds one node, marked active but not yet awake. Finish linking the tree with further calls,
    // then call Build once on its root.
    Transform* Node(Transform* father, const char* name, Vector3f position = {0, 0, 0})
    {
        Transform* t = AddTransform(father, name, position);
        t->GetGameObject().SetSelfActiveInternal(true);
        return t;
    }
    // Gives the node a component that holds one object reference. The field accepts any Object, so
    // a test can point it at a game object or a component, inside or outside the subtree to be
    // cloned, and see what the copy refers to.
    MeshFilterStub* AddReferrer(Transform* t, Object* target)
    {
        MeshFilterStub* c = MakeStub<MeshFilterStub>(33);
        t->GetGameObject().AttachComponentSilently(*c);
        c->m_Mesh = PPtr<Object>(target);
        return c;
    }
    template <typename T>
    T* MakeStub(int32_t classID)
    {
        // The cast is unchecked: classID must name a stub class whose factory really creates a T.
        T* object = static_cast<T*>(Object::Produce(GetStubComponentType(classID), 0, kMemBaseObject,
                                                    ObjectCreationMode::RegisterLocked));
        // Listing the object here is what gets it deleted in TearDown; attaching it to a game
        // object later needs no further bookkeeping.
        m_Objects.push_back(object);
        return object;
    }
    // Call it when the tree is complete. The awake is given to the root alone and covers the
    // linked nodes, whose shared block is sized for the tree as it then stands: three nodes give a
    // capacity of 3.
    void Build(Transform* root) { root->AwakeFromLoad(kDidLoadFromCode); }

    // The clone and everything of its game-object subtree go with the test's objects.
    void Adopt(Object* clone)
    {
        // Accepting null lets a test adopt the result first and assert that it isn't null
        // afterwards.
        if (clone == nullptr)
            return;
        // Null for an object without a game object, such as an asset or a detached component; such
        // a clone is listed by itself.
        Transform* t = static_cast<Transform*>(GetTransformOfObject(clone));
        if (t == nullptr)
        {
            m_Objects.push_back(clone);
            return;
        }
        // Starts at the transform of the clone's own game object, so a clone that is a component
        // in the middle of a component list still brings in its siblings and descendants.
        std::vector<Transform*> order;
        PreOrderTransforms(t, order);
        for (Transform* member : order)
        {
            GameObject& go = member->GetGameObject();
            // The transform is one of the components, and so is the clone itself when a component
            // was duplicated. Neither is pushed separately, as that would list it twice; for the
            // same reason a clone must be adopted just once.
            for (int i = 0; i < go.GetComponentCount(); ++i)
                m_Objects.push_back(&go.GetComponentAtIndex(i));
            m_Objects.push_back(&go);
        }
    }
    // Finds the copy of a component made by AddReferrer, using the same stub class id. Callers
    // check for null before reading through it.
    static MeshFilterStub* ReferrerOf(GameObject& go)
    {
        return static_cast<MeshFilterStub*>(go.QueryComponentByType(*GetStubComponentType(33)));
    }

    MessageHandler m_Handler;
    MessageHandler* m_Previous = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Table and block writer

TEST(CloneIdTable, SortsBySourceAndRemapsOnlyItsSources)
{
    // The pairs go in out of order and with a negative source among them, so the order checked
    // below has to come from Sort.
    CloneIdTable table;
    table.Add(30, -3);
    table.Add(-7, -9);
    table.Add(10, -5);
    table.Sort();
    std::vector<InstanceID> sources;
    for (const CloneIdPair& pair : table)
        sources.push_back(pair.source);
    EXPECT_EQ(sources, (std::vector<InstanceID>{-7, 10, 30}));

    CloneIdRemapFunctor functor(table);
    // The first three are sources in the table. The others must come back unchanged: 20 falls
    // between two sources, 99 lies past the last one, and 0 is the null id.
    const std::pair<InstanceID, InstanceID> cases[] = {{-7, -9}, {10, -5}, {30, -3},
                                                       {20, 20}, {0, 0},   {99, 99}};
    for (const auto& [from, to] : cases)
        EXPECT_EQ(functor.RemapInstanceID(from, 0), to) << from;
    EXPECT_EQ(table.Find(11), nullptr);
}

TEST(BlockMemoryCacheWriter, GrowsOnLockAndKeepsExactlyTheBlocksOfTheFinalSize)
{
    BlockMemoryCacheWriter writer;
    EXPECT_EQ(writer.GetCacheSize(), 256u);
    EXPECT_STREQ(writer.GetPathName(), "MemoryStream");
    unsigned char* begin = nullptr;
    unsigned char* end = nullptr;
    // Locking block 4 of a new writer has to create blocks 0 to 4, hence the count of 5 below.
    writer.LockCacheBlock(4, &begin, &end);
    EXPECT_EQ(writer.GetBlockCount(), 5u);
    // A lock hands out the whole block, from a 16-byte aligned start, and is counted until the
    // matching unlock.
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(begin) % 16, 0u);
    EXPECT_EQ(writer.GetLockCount(), 1);
    writer.UnlockCacheBlock(4);
    EXPECT_EQ(writer.GetLockCount(), 0);

    // The block count is size / 256 + 1, not the size rounded up: 300 gives 2, 0 still keeps 1,
    // 255 gives 1, and an exact 512 gives 3. The sequence shrinks the list, grows it again and
    // shrinks it once more, so both directions are covered.
    const size_t sizes[][2] = {{300, 2}, {0, 1}, {512, 3}, {255, 1}};
    for (const auto& [size, blocks] : sizes)
    {
        EXPECT_TRUE(writer.CompleteWriting(size));
        EXPECT_EQ(writer.GetBlockCount(), blocks) << size;
        EXPECT_EQ(writer.GetSize(), size);
    }

    LogCapture log;
    // The data is spread over separate blocks, so there is no single address to return. The call
    // answers null and logs exactly one message.
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "GetAddressOfMemory called on CacheWriterBase which does not support it");
}

TEST(BlockMemoryCacheWriter, AStreamCrossingBlocksReadsBackThroughTheBlockList)
{
    BlockMemoryCacheWriter writer;
    for (int round = 0; round < 2; ++round) // the second write reuses the blocks of the first
    {
        // 300 values take 1200 bytes and run into a fifth block; 150 values take 600 bytes and end
        // in the third. The second stream is thus shorter than what the first left behind.
        const int count = round == 0 ? 300 : 150;
        StreamWriteTransfer write;
        write.SetupWrite(writer);
        for (int32_t i = 0; i < count; ++i)
        {
            // Adding the round makes each value differ from the one at the same position in the
            // first round, so stale bytes would be noticed: position 10 holds 30 and then 31.
            int32_t value = i * 3 + round;
            write.Transfer(value, "v");
        }
        write.CompleteWriting();
        ASSERT_EQ(writer.GetSize(), static_cast<size_t>(count) * 4);

        // The reader works from the writer's block list, so reading has to finish before the next
        // round writes into those blocks. The last argument is the block size and must match the
        // writer's.
        BlockListCacheReader reader(writer.GetBlocks(), writer.GetBlockCount(), writer.GetSize(), 256);
        StreamReadTransfer read;
        read.SetupRead(reader, 0, writer.GetSize());
        for (int32_t i = 0; i < count; ++i)
        {
            // No written value is negative, so a read that stored nothing would show up.
            int32_t value = -1;
            read.Transfer(value, "v");
            ASSERT_EQ(value, i * 3 + round) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Clone sets

TEST_F(CloneObjectTest, ACloneOfAComponentCopiesItsWholeSubtreeAndRemapsReferencesInsideIt)
{
    // A separate tree, so that a reference to it leaves the set of cloned objects.
    Transform* outside = Node(nullptr, "Outside");
    Build(outside);
    Transform* root = Node(nullptr, "Root", {1, 2, 3});
    Transform* child = Node(root, "Child", {4, 0, 0});
    Transform* leaf = Node(child, "Leaf");
    Build(root);
    // The three references cover different directions: down to a game object deeper in the tree,
    // out of the tree, and from the leaf back up to a component on the root.
    MeshFilterStub* rootRef = AddReferrer(root, &child->GetGameObject());
    MeshFilterStub* childRef = AddReferrer(child, &outside->GetGameObject());
    MeshFilterStub* leafRef = AddReferrer(leaf, rootRef);
    // Becomes the leaf's third component, after the transform and the referrer, and is disabled to
    // show that the enabled state is copied too.
    Behaviour* disabled = MakeStub<Behaviour>(75);
    leaf->GetGameObject().AttachComponentSilently(*disabled);
    disabled->SetEnabled(false);
    root->GetGameObject().SetHideFlags(5);

    // The argument is a component on the root, yet its game object is copied with everything below
    // it. The answer is the counterpart of that component, not the new game object.
    Object* result = DuplicateObject(*rootRef);
    Adopt(result);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetTypeRecord(), GetStubComponentType(33));
    MeshFilterStub& clone = *static_cast<MeshFilterStub*>(result);
    ASSERT_NE(&clone, rootRef);
    GameObject& cloneRoot = clone.GetGameObject();
    // The suffix goes on the top game object alone; the names below it are checked unchanged
    // further down.
    EXPECT_STREQ(cloneRoot.GetName(), "Root(Clone)");
    EXPECT_STREQ(root->GetGameObject().GetName(), "Root");

    Transform* cloneRootT = static_cast<Transform*>(GetTransformOfObject(&cloneRoot));
    ASSERT_EQ(cloneRootT->GetChildrenCount(), 1);
    Transform& cloneChild = cloneRootT->GetChild(0);
    ASSERT_EQ(cloneChild.GetChildrenCount(), 1);
    Transform& cloneLeaf = cloneChild.GetChild(0);
    EXPECT_STREQ(cloneChild.GetGameObject().GetName(), "Child");
    EXPECT_STREQ(cloneLeaf.GetGameObject().GetName(), "Leaf");
    EXPECT_NE(&cloneChild, child);

    // Inside the set: to the clone; outside: unchanged; values copied.
    EXPECT_EQ(clone.m_Mesh.GetInstanceID(), cloneChild.GetGameObject().GetInstanceID());
    MeshFilterStub* cloneChildRef = ReferrerOf(cloneChild.GetGameObject());
    MeshFilterStub* cloneLeafRef = ReferrerOf(cloneLeaf.GetGameObject());
    ASSERT_NE(cloneChildRef, nullptr);
    ASSERT_NE(cloneLeafRef, nullptr);
    EXPECT_EQ(cloneChildRef->m_Mesh.GetInstanceID(), outside->GetGameObject().GetInstanceID());
    EXPECT_EQ(cloneLeafRef->m_Mesh.GetInstanceID(), clone.GetInstanceID());
    ASSERT_EQ(cloneLeaf.GetGameObject().GetComponentCount(), 3);
    EXPECT_FALSE(cloneLeaf.GetGameObject().GetComponentAtIndex(2).GetEnabled());
    // The sources are only read.
    EXPECT_EQ(rootRef->m_Mesh.GetInstanceID(), child->GetGameObject().GetInstanceID());
    EXPECT_EQ(leafRef->m_Mesh.GetInstanceID(), rootRef->GetInstanceID());
    EXPECT_EQ(childRef->m_Mesh.GetInstanceID(), outside->GetGameObject().GetInstanceID());

    // Every clone: a negative id, label BaseObject, hide flags 0 though the sources have 5, owned
    // by its cloned game object, awake and active.
    std::vector<Transform*> members;
    PreOrderTransforms(cloneRootT, members);
    ASSERT_EQ(members.size(), 3u);
    for (Transform* member : members)
    {
        GameObject& go = member->GetGameObject();
        EXPECT_LT(go.GetInstanceID(), 0);
        EXPECT_EQ(go.GetHideFlags(), 0u);
        EXPECT_EQ(go.GetMemoryLabel(), kMemBaseObject);
        EXPECT_TRUE(go.IsInActiveList());
        // At least the transform and one referrer; the leaf has three components.
        ASSERT_GE(go.GetComponentCount(), 2);
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Component& c = go.GetComponentAtIndex(i);
            EXPECT_LT(c.GetInstanceID(), 0);
            EXPECT_EQ(c.GetHideFlags(), 0u);
            EXPECT_EQ(c.GetGameObjectPtr(), &go);
            // The game object stores a type index next to each component, and this must agree with
            // the component it lists.
            EXPECT_EQ(go.GetComponentTypeIndexAtIndex(i), c.GetRuntimeTypeIndex());
        }
        EXPECT_TRUE(member->GetHasChanged());
    }
    EXPECT_EQ(root->GetGameObject().GetHideFlags(), 5u);
    // The clone was made without a parent, so it must not have joined the source's tree as a
    // further child.
    EXPECT_EQ(root->GetChildrenCount(), 1);
}

TEST_F(CloneObjectTest, WithoutAParentAChildsSubtreeBecomesARootInABlockOfExactlyItsSize)
{
    Transform* root = Node(nullptr, "Root", {1, 0, 0});
    Transform* child = Node(root, "Child", {0, 2, 0});
    // The whole tree has five nodes, but the part to be cloned has three: Child, A and B.
    Transform* a = Node(child, "A", {0, 0, 3});
    Node(child, "B", {5, 0, 0});
    Node(root, "Other");
    Build(root);
    a->SetLocalScale(Vector3f(2, 3, 4));
    // A quarter turn around z: for 90 degrees both the sine and the cosine of the half angle are
    // the square root of 0.5.
    const Quaternionf turn(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    child->SetLocalRotation(turn);

    Object* result = DuplicateObject(child->GetGameObject());
    Adopt(result);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetTypeRecord(), TypeOf<GameObject>());
    Transform* clone = static_cast<Transform*>(GetTransformOfObject(result));
    EXPECT_STREQ(result->GetName(), "Child(Clone)");
    EXPECT_EQ(clone->GetParent(), nullptr);
    const TransformHierarchy* h = clone->GetTransformAccess().hierarchy;
    ASSERT_NE(h, nullptr);
    // The clone has a block of its own and doesn't share the one its source lives in.
    EXPECT_NE(h, root->GetTransformAccess().hierarchy);
    // Sized by the cloned subtree, not by the five nodes of the source tree; with three nodes
    // placed, no free slot remains.
    EXPECT_EQ(h->capacity, 3u);
    EXPECT_EQ(h->firstFree, -1);
    ExpectHierarchyMirrorsLinks(clone);
    ASSERT_EQ(clone->GetChildrenCount(), 2);
    EXPECT_STREQ(clone->GetChild(0).GetGameObject().GetName(), "A");
    EXPECT_STREQ(clone->GetChild(1).GetGameObject().GetName(), "B");

    // Local values as the source's, which is where the clone root now stands.
    EXPECT_TRUE(Near(clone->GetLocalPosition(), Vector3f(0, 2, 0)));
    EXPECT_TRUE(Near(clone->GetLocalRotation(), turn));
    EXPECT_TRUE(Near(clone->GetChild(0).GetLocalScale(), Vector3f(2, 3, 4)));
    EXPECT_TRUE(Near(clone->GetChild(1).GetLocalPosition(), Vector3f(5, 0, 0)));
    // Root's offset is gone along with the parent: the source stands at (1, 2, 0) in the world,
    // while its clone stands at its bare local position (0, 2, 0).
    EXPECT_TRUE(Near(clone->GetPosition(), Vector3f(0, 2, 0)));
    EXPECT_EQ(clone->GetScene(), root->GetScene());

    // The source tree is untouched.
    ExpectHierarchyMirrorsLinks(root);
    EXPECT_EQ(child->GetChildrenCount(), 2);
}

TEST_F(CloneObjectTest, UnderAParentTheCloneIsItsLastChildAndTheParentHearsAfterTheAwake)
{
    Transform* source = Node(nullptr, "Source", {0, 0, 0});
    Transform* sourceChild = Node(source, "SourceChild", {1, 0, 0});
    Build(source);
    MeshFilterStub* probe = AddReferrer(sourceChild, &source->GetGameObject());
    // The pose is set after Build and so differs from the one the nodes were created with; the
    // clone must take these current values.
    source->SetLocalScale(Vector3f(2, 2, 2));
    source->SetLocalPosition(Vector3f(5, 1, 0));
    source->SetLocalRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));

    Transform* parent = Node(nullptr, "Parent", {0, 10, 0});
    Transform* existing = Node(parent, "Existing");
    Node(existing, "Grandchild");
    Build(parent);
    // Scale and rotation of the parent make the two modes give different results. Keeping the
    // world pose needs a local scale of 2 / 4 = 0.5 on the clone, while copying local values
    // leaves it at 2. The uniform scale keeps the world scale exact despite the rotations.
    parent->SetLocalScale(Vector3f(4, 4, 4));
    parent->SetLocalRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));

    // Both passes use the same parent, so the second clone has to be placed after the first one.
    for (bool keepWorldPose : {true, false})
    {
        // Leaves just the messages of this pass to be counted.
        s_ChildrenChanged.clear();
        // The parent is the root of its block, so entry 0 counts for the whole tree. It must rise
        // by 2, for Source and SourceChild. The check fetches the block again, because growing may
        // have replaced it.
        const uint32_t countBefore = parent->GetTransformAccess().hierarchy->deepChildCounts[0];
        Object* result = DuplicateObjectUnderParent(source->GetGameObject(), parent, keepWorldPose);
        Adopt(result);
        ASSERT_NE(result, nullptr);
        Transform* clone = static_cast<Transform*>(GetTransformOfObject(result));
        MeshFilterStub* cloneProbe = ReferrerOf(clone->GetChild(0).GetGameObject());
        ASSERT_NE(cloneProbe, nullptr);
        EXPECT_NE(cloneProbe, probe);

        EXPECT_EQ(clone->GetParent(), parent);
        EXPECT_EQ(&parent->GetChild(parent->GetChildrenCount() - 1), clone);
        EXPECT_EQ(parent->GetTransformAccess().hierarchy->deepChildCounts[0], countBefore + 2);
        ExpectHierarchyMirrorsLinks(parent);
        if (keepWorldPose)
        {
            EXPECT_TRUE(Near(clone->GetPosition(), source->GetPosition()));
            EXPECT_TRUE(Near(clone->GetRotation(), source->GetRotation()));
            EXPECT_TRUE(Near(clone->GetLossyScale(), Vector3f(2, 2, 2)));
            EXPECT_TRUE(Near(clone->GetChild(0).GetPosition(), sourceChild->GetPosition()));
        }
        else
        {
            // The local values are the source's own, so the clone's place in the world now depends
            // on the parent.
            EXPECT_TRUE(Near(clone->GetLocalPosition(), Vector3f(5, 1, 0)));
            EXPECT_TRUE(Near(clone->GetLocalScale(), Vector3f(2, 2, 2)));
        }

        // The source's child refers to its own root, so the copied child must refer to the cloned
        // root.
        EXPECT_EQ(cloneProbe->m_Mesh.GetInstanceID(), result->GetInstanceID());
        // One message per call, although two transforms were added below the parent.
        ASSERT_EQ(s_ChildrenChanged.size(), 1u);
        EXPECT_EQ(s_ChildrenChanged[0].receiver, parent);
    }
}

TEST_F(CloneObjectTest, TheParentGetsChildrenChangedOnceAfterTheClonesAreAwake)
{
    Transform* source = Node(nullptr, "Source");
    Build(source);
    Transform* parent = Node(nullptr, "Parent");
    Build(parent);

    // Whether the clone had joined the active list when the message came.
    s_Probe = [&] {
        // Answers 1 if the clone is already listed by the parent and also in the active list; a
        // message sent between linking and awakening would record 0.
        return parent->GetChildrenCount() == 1 && parent->GetChild(0).GetGameObject().IsInActiveList() ? 1
                                                                                                       : 0;
    };
    Object* result = DuplicateObjectUnderParent(source->GetGameObject(), parent, true);
    Adopt(result);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(s_ChildrenChanged.size(), 1u);
    EXPECT_EQ(s_ChildrenChanged[0].receiver, parent);
    EXPECT_EQ(s_ChildrenChanged[0].probe, 1) << "sent before the clone was awake";

    // The probe stays installed but expects a single child, so its answer is not checked for the
    // second clone.
    s_ChildrenChanged.clear();
    const Quaternionf turn(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    Adopt(DuplicateObjectUnderParentAt(source->GetGameObject(), parent, Vector3f(3, 4, 5), turn));
    ASSERT_EQ(s_ChildrenChanged.size(), 1u);
    EXPECT_EQ(s_ChildrenChanged[0].receiver, parent);
    ASSERT_EQ(parent->GetChildrenCount(), 2);
    EXPECT_TRUE(Near(parent->GetChild(1).GetPosition(), Vector3f(3, 4, 5)));
    EXPECT_TRUE(Near(parent->GetChild(1).GetRotation(), turn));
}

TEST_F(CloneObjectTest, CloningIntoTheSourcesOwnTreeGrowsItsBlockOnceAndCopiesTheSubtreeAsItWas)
{
    Transform* root = Node(nullptr, "Root");
    Transform* child = Node(root, "Child", {1, 0, 0});
    Node(child, "Leaf", {0, 1, 0});
    Build(root);
    ASSERT_EQ(root->GetTransformAccess().hierarchy->capacity, 3u);

    // Under its own parent, then under itself: the source's block is reallocated under it.
    Object* sibling = DuplicateObjectUnderParent(child->GetGameObject(), root, false);
    Adopt(sibling);
    ASSERT_NE(sibling, nullptr);
    // The tree of three needs room for two more, five in total, and the block grows to 10. The
    // nested copy then brings it to seven nodes, which still fit, so the capacity checked after it
    // is the same.
    EXPECT_EQ(root->GetTransformAccess().hierarchy->capacity, 10u);
    Object* nested = DuplicateObjectUnderParent(child->GetGameObject(), child, false);
    Adopt(nested);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(root->GetTransformAccess().hierarchy->capacity, 10u);

    ExpectHierarchyMirrorsLinks(root);
    ASSERT_EQ(root->GetChildrenCount(), 2);
    Transform& siblingT = root->GetChild(1);
    EXPECT_EQ(&siblingT, GetTransformOfObject(sibling));
    ASSERT_EQ(siblingT.GetChildrenCount(), 1);
    EXPECT_STREQ(siblingT.GetChild(0).GetGameObject().GetName(), "Leaf");
    EXPECT_TRUE(Near(siblingT.GetChild(0).GetLocalPosition(), Vector3f(0, 1, 0)));
    // The copy under itself holds only what the source had before: one leaf.
    ASSERT_EQ(child->GetChildrenCount(), 2);
    Transform& nestedT = child->GetChild(1);
    EXPECT_STREQ(nestedT.GetGameObject().GetName(), "Child(Clone)");
    ASSERT_EQ(nestedT.GetChildrenCount(), 1);
    // Had the subtree been read while the clone was being linked below it, the copy could have
    // contained a copy of itself.
    EXPECT_EQ(nestedT.GetChild(0).GetChildrenCount(), 0);
    // The local offset (1, 0, 0) is copied and now counts from Child, which itself stands at (1,
    // 0, 0).
    EXPECT_TRUE(Near(nestedT.GetPosition(), Vector3f(2, 0, 0)));
}

TEST_F(CloneObjectTest, AtAWorldPoseTheRootTakesItAndKeepsItsLocalScale)
{
    Transform* source = Node(nullptr, "Source", {1, 1, 1});
    Transform* child = Node(source, "Child", {0, 1, 0});
    Build(source);
    // Gives the child a world scale of 3 while its local scale stays 1, so the last check can tell
    // which of the two the clone receives.
    source->SetLocalScale(Vector3f(3, 3, 3));
    const Quaternionf turn(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));

    // A Transform goes in, so the cloned Transform comes back, not its game object.
    Object* result = DuplicateObjectAt(*child, Vector3f(-2, 0, 7), turn);
    Adopt(result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetTypeRecord(), TypeOf<Transform>());
    Transform* clone = static_cast<Transform*>(result);
    EXPECT_STREQ(clone->GetGameObject().GetName(), "Child(Clone)");
    EXPECT_EQ(clone->GetParent(), nullptr);
    EXPECT_TRUE(Near(clone->GetPosition(), Vector3f(-2, 0, 7)));
    EXPECT_TRUE(Near(clone->GetRotation(), turn));
    EXPECT_TRUE(Near(clone->GetLocalScale(), Vector3f(1, 1, 1)));
}

// Log of the reparent hooks at file scope, where hooks that capture nothing can reach it. The
// pointers are kept for comparing identities.
struct RectHookCalls
{
    std::vector<const Transform*> recorded;
    std::vector<const Transform*> restored;
    // The width carried by the state at the time of the restore, taken before the real hook runs.
    std::vector<float> restoredWidths;
};
RectHookCalls s_RectCalls;

TEST_F(CloneObjectTest, ARectTransformKeepsItsRectThroughTheReparentHooksAndIsCopiedAsData)
{
    // Records each call and forwards it to RectTransform's own hooks.
    static const RectTransformReparentHooks* s_Real = nullptr;
    // Lambdas without captures convert to the function pointers the table holds, which is why they
    // reach the real hooks through a static. That static must be set before this table is
    // installed.
    static const RectTransformReparentHooks hooks = {
        [](const Transform& t, RectTransformReparentState& state)
        {
            s_RectCalls.recorded.push_back(&t);
            s_Real->record(t, state);
        },
        [](Transform& t, const RectTransformReparentState& state)
        {
            s_RectCalls.restored.push_back(&t);
            s_RectCalls.restoredWidths.push_back(state.size[0]);
            s_Real->restore(t, state);
        },
    };
    // Static storage survives a repeated run of the test, so the log starts empty here.
    s_RectCalls = {};
    // Puts the previous hooks back on every way out of the test, including the early return of a
    // failed ASSERT. The previous table is read when the scope is constructed, before the
    // recording one replaces it.
    struct HooksScope
    {
        const RectTransformReparentHooks* previous = GetRectTransformReparentHooks();
        ~HooksScope() { SetRectTransformReparentHooks(previous); }
    } scope;
    s_Real = scope.previous;
    ASSERT_NE(s_Real, nullptr);
    SetRectTransformReparentHooks(&hooks);

    Transform* canvas = Node(nullptr, "Canvas", {0, 5, 0});
    Transform* panel = Make<RectTransform>();
    GameObject* panelGO = MakeNamedGameObject("Panel");
    panelGO->SetSelfActiveInternal(true);
    panelGO->AttachComponentSilently(*panel);
    panel->SetSerializedTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    // A parent link has two halves: the child's pointer to its parent and the entry in the
    // parent's child list. Both are set by hand here and must be in place before Build.
    panel->SetParentInternal(canvas);
    canvas->GetChildrenInternal().push_back(panel);
    Build(canvas);
    panelGO->UpdateComponentFlags(); // the rect handles "OnTransformChanged", as after AddComponent
    Transform* other = Node(nullptr, "Other", {10, 0, 0});
    Build(other);

    Object* placed = DuplicateObjectUnderParent(*panelGO, other, true);
    Adopt(placed);
    ASSERT_NE(placed, nullptr);
    Transform* placedT = static_cast<Transform*>(GetTransformOfObject(placed));
    EXPECT_EQ(placedT->GetTypeRecord(), TypeOf<RectTransform>());
    EXPECT_TRUE(Near(placedT->GetPosition(), panel->GetPosition()));
    // The state is recorded from the source and restored on the clone, which is how the rect
    // crosses over to a different parent.
    EXPECT_EQ(s_RectCalls.recorded, (std::vector<const Transform*>{panel}));
    EXPECT_EQ(s_RectCalls.restored, (std::vector<const Transform*>{placedT}));
    EXPECT_EQ(s_RectCalls.restoredWidths,
              (std::vector<float>{static_cast<RectTransform*>(panel)->GetRect().width}));
    EXPECT_EQ(static_cast<RectTransform*>(placedT)->GetRect().width,
              static_cast<RectTransform*>(panel)->GetRect().width);

    const Quaternionf turn(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    Object* posed = DuplicateObjectAt(*panel, Vector3f(7, 8, 9), turn);
    Adopt(posed);
    ASSERT_NE(posed, nullptr);
    Transform* posedT = static_cast<Transform*>(posed);
    EXPECT_EQ(posedT->GetTypeRecord(), TypeOf<RectTransform>());
    EXPECT_TRUE(Near(posedT->GetPosition(), Vector3f(7, 8, 9)));
    EXPECT_TRUE(Near(posedT->GetRotation(), turn));
    EXPECT_TRUE(Near(posedT->GetLocalScale(), Vector3f(2, 2, 2)));
    // Still the one call from the first duplication: placing a clone at a given pose does not
    // record anything.
    EXPECT_EQ(s_RectCalls.recorded.size(), 1u) << "no world pose to keep";
}

TEST_F(CloneObjectTest, ANonSceneObjectOrADetachedComponentIsCopiedAlone)
{
    // An object that belongs to no game object, so there is no subtree to collect and no transform
    // to place.
    Object* asset = Object::Produce(GetStubComponentType(kAssetBundleClassID), 0, kMemBaseObject,
                                    ObjectCreationMode::RegisterLocked);
    m_Objects.push_back(asset);
    asset->SetName("Bundle");
    Transform* parent = Node(nullptr, "Parent");
    Build(parent);

    Object* plain = DuplicateObject(*asset);
    Adopt(plain);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetTypeRecord(), asset->GetTypeRecord());
    EXPECT_STREQ(plain->GetName(), "Bundle(Clone)");
    EXPECT_LT(plain->GetInstanceID(), 0);

    // The parent is not used for placing, but still hears of it.
    Object* placed = DuplicateObjectUnderParent(*asset, parent, true);
    Adopt(placed);
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(placed->GetName(), "Bundle(Clone)");
    EXPECT_EQ(parent->GetChildrenCount(), 0);
    ASSERT_EQ(s_ChildrenChanged.size(), 1u);
    EXPECT_EQ(s_ChildrenChanged[0].receiver, parent);

    // A component without an owner is copied without one: the clone's game object pointer stays
    // null, and its reference to the asset, which is not part of the set, is unchanged.
    MeshFilterStub* detached = MakeStub<MeshFilterStub>(33);
    detached->m_Mesh = PPtr<Object>(asset);
    Object* single = DuplicateObject(*detached);
    Adopt(single);
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->GetTypeRecord(), GetStubComponentType(33));
    EXPECT_EQ(static_cast<MeshFilterStub*>(single)->m_Mesh.GetInstanceID(), asset->GetInstanceID());
    EXPECT_EQ(static_cast<MeshFilterStub*>(single)->GetGameObjectPtr(), nullptr);
}

TEST_F(CloneObjectTest, AnUnproducibleClassYieldsNull)
{
    // A detached component of the abstract Renderer class: its factory produces nothing.
    Object* abstractSource = Make<AbstractRendererSource>();
    CloneIdTable table;
    // Calls the core directly to look at the table as well: a failed copy must leave no id pair
    // behind for a clone that doesn't exist.
    EXPECT_EQ(DuplicateCore(nullptr, *abstractSource, table), nullptr);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(DuplicateObject(*abstractSource), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Scripts and managed calls

class CloneScriptTest : public CloneObjectTest
{
protected:
    // Creates a behaviour with neither script nor class; the test sets one of them afterwards. It
    // is listed for deletion like the stubs.
    MonoBehaviour* AddBehaviour(Transform* t)
    {
        MonoBehaviour* b = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Objects.push_back(b);
        t->GetGameObject().AttachComponentSilently(*b);
        return b;
    }
    // As members, both fakes exist before SetUp and until after TearDown, so they are still there
    // when the test's objects are deleted. The runtime is constructed before the host and
    // destroyed after it.
    FakeScriptingGCRuntime m_GC;
    FakeScriptingHost m_Host;
};

TEST_F(CloneScriptTest, AClonedBehaviourTakesTheScriptOrElseTheClassOfItsSource)
{
    ScriptingClass* scripted = m_Host.MakeScriptClass("Mover");
    ScriptingClass* classOnly = m_Host.MakeScriptClass("Floater", nullptr, false);
    Transform* root = Node(nullptr, "Root");
    Build(root);
    MonoBehaviour* withScript = AddBehaviour(root);
    // One behaviour is given a script by its id, the other a class directly and no script. The
    // clones must reproduce that difference.
    withScript->SetScript(GetScriptForClass(scripted)->GetInstanceID());
    MonoBehaviour* withClass = AddBehaviour(root);
    withClass->SetScriptingClass(classOnly);

    // Duplicating the second behaviour copies its whole game object, so the first comes along. The
    // order is kept: transform at 0, the scripted one at 1, this one at 2.
    Object* result = DuplicateObject(*withClass);
    Adopt(result);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->IsDerivedFrom(*TypeOf<MonoBehaviour>()));
    MonoBehaviour* cloneWithClass = static_cast<MonoBehaviour*>(result);
    EXPECT_EQ(cloneWithClass->GetScriptingClass(), classOnly);
    EXPECT_EQ(cloneWithClass->GetScript(), nullptr);
    GameObject& go = cloneWithClass->GetGameObject();
    ASSERT_EQ(go.GetComponentCount(), 3);
    MonoBehaviour& cloneWithScript = static_cast<MonoBehaviour&>(go.GetComponentAtIndex(1));
    // The script object lies outside the cloned set, so the clone shares it with its source, and
    // its class matches that script's.
    EXPECT_EQ(cloneWithScript.GetScript(), GetScriptForClass(scripted));
    EXPECT_EQ(cloneWithScript.GetScriptingClass(), scripted);
    EXPECT_EQ(&go.GetComponentAtIndex(2), cloneWithClass);
}

TEST_F(CloneScriptTest, TheManagedCallsCheckTheParentFirstAndAnswerTheClonesWrapper)
{
    using namespace CloneObjectBindings;
    Transform* source = Node(nullptr, "Source");
    Build(source);
    Transform* parent = Node(nullptr, "Parent");
    Build(parent);
    ScriptingObjectPtr data = ScriptingWrapperFor(&source->GetGameObject());
    ScriptingObjectPtr parentWrapper = ScriptingWrapperFor(parent);
    const Vector3f at(1, 2, 3);
    const Quaternionf identity(0, 0, 0, 1);

    // Leaves out each required object in turn, with the others valid, so that a missing check for
    // one argument can't hide behind another.
    const std::function<ScriptingObjectPtr()> refused[] = {
        [&] { return Internal_CloneSingle(nullptr); },
        [&] { return Internal_CloneSingleWithParent(nullptr, parentWrapper, true); },
        [&] { return Internal_CloneSingleWithParent(data, nullptr, true); },
        [&] { return INTERNAL_CALL_Internal_InstantiateSingle(nullptr, at, identity); },
        [&]
        { return INTERNAL_CALL_Internal_InstantiateSingleWithParent(nullptr, parentWrapper, at, identity); },
        [&] { return INTERNAL_CALL_Internal_InstantiateSingleWithParent(data, nullptr, at, identity); },
    };
    for (size_t i = 0; i < std::size(refused); ++i)
    {
        try
        {
            refused[i]();
            // Records a failure without leaving the loop, so the remaining calls are still tried.
            ADD_FAILURE() << "no exception raised by call " << i;
        }
        catch (const ScriptingExceptionRaised& raised)
        {
            EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference) << i;
        }
    }
    // Refused before anything was cloned.
    EXPECT_EQ(parent->GetChildrenCount(), 0);
    EXPECT_TRUE(s_ChildrenChanged.empty());

    const std::function<ScriptingObjectPtr()> calls[] = {
        [&] { return Internal_CloneSingle(data); },
        [&] { return Internal_CloneSingleWithParent(data, parentWrapper, false); },
        [&] { return INTERNAL_CALL_Internal_InstantiateSingle(data, at, identity); },
        [&] { return INTERNAL_CALL_Internal_InstantiateSingleWithParent(data, parentWrapper, at, identity); },
    };
    for (size_t i = 0; i < std::size(calls); ++i)
    {
        // The calls answer a managed wrapper, which is turned back into the native object before
        // it can be adopted.
        Object* clone = ScriptingObjectToNative<Object>(calls[i]());
        Adopt(clone);
        ASSERT_NE(clone, nullptr) << i;
        EXPECT_STREQ(clone->GetName(), "Source(Clone)") << i;
    }
    // Two of the four calls pass the parent, so it gains two children and hears two messages.
    EXPECT_EQ(parent->GetChildrenCount(), 2);
    EXPECT_EQ(s_ChildrenChanged.size(), 2u);

    size_t count = 0;
    const ScriptingInternalCall* table = GetCloneObjectInternalCalls(count);
    // Must hold before the entries are indexed: the last check reads entry 3.
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(table[0].name, "NimboEngine.Object::Internal_CloneSingle");
    EXPECT_STREQ(table[3].name, "NimboEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent");
}
} // namespace
