/*
 * Runs real transforms, game objects and scenes through reparenting, sibling moves, lookups and
 * activation. Tests link nodes with Add, turn them into a hierarchy with Build and then call the
 * operation under test. A message handler installed by the fixture writes transform messages into
 * one shared list, and probe components log their awake and deactivate calls in another, so tests
 * can check both the final structure and who was told. Where the structure matters, the arrays are
 * compared with the links after each step.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// One received message. Flags are filled for kOnTransformChanged and are 0 for the others.
struct ParentingDelivery
{
    Object* receiver;
    const MessageIdentifier* message;
    int flags;
};
// Shared and static because the recording callbacks are plain functions without access to the
// fixture. SetUp empties it, as tests run in one process.
std::vector<ParentingDelivery> s_ParentingDeliveries;

// The callback is not told which message it serves, so each message gets its own instance carrying
// the identifier as a template argument. The payload is read as an int for kOnTransformChanged
// alone, since the other three are registered without a parameter type.
template <const MessageIdentifier& Message>
void RecordParenting(Object* receiver, int, MessageData& data)
{
    s_ParentingDeliveries.push_back(
        {receiver, &Message, &Message == &kOnTransformChanged ? data.GetData<int>() : 0});
}

// Records its awake and deactivate calls in one shared order; may act from inside Deactivate.
class ProbeComponent : public Component
{
public:
    ProbeComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode) override { s_Events.push_back({this, 'A'}); }
    void Deactivate(int) override
    {
        // Logged before the callback runs, so events caused from inside it come later in the list.
        s_Events.push_back({this, 'D'});
        if (onDeactivate)
            onDeactivate();
    }
    std::function<void()> onDeactivate;

    static inline std::vector<std::pair<ProbeComponent*, char>> s_Events;
};

// Real transforms and a scene manager are set up before the test objects, and the recording
// handler is installed last, once its callbacks are registered and resolved. The handler is a
// member, so the previous one must be put back before the fixture goes away.
class TransformParentingTest : public ::testing::Test, public TransformTestObjectOwner
{
protected:
    void SetUp() override
    {
        UseRealTransforms();
        CreateSceneManager();
        s_ParentingDeliveries.clear();
        ProbeComponent::s_Events.clear();
        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        const TypeRecord& type = *TypeOf<Transform>();
        m_Handler.RegisterMessageCallback(type, kOnTransformChanged, &RecordParenting<kOnTransformChanged>,
                                          kOnTransformChanged.parameterType);
        m_Handler.RegisterMessageCallback(type, kOnBeforeTransformParentChanged,
                                          &RecordParenting<kOnBeforeTransformParentChanged>, nullptr);
        m_Handler.RegisterMessageCallback(type, kOnTransformParentChanged,
                                          &RecordParenting<kOnTransformParentChanged>, nullptr);
        m_Handler.RegisterMessageCallback(type, kOnTransformChildrenChanged,
                                          &RecordParenting<kOnTransformChildrenChanged>, nullptr);
        m_Handler.ResolveCallbacks();
        m_Previous = SetMessageHandlerForTests(&m_Handler);
    }
    void TearDown() override
    {
        // The objects go first, while the scene manager whose lists may hold them and the handler
        // that receives their messages still exist.
        DeleteTestObjects();
        SetMessageHandlerForTests(m_Previous);
        DestroySceneManager();
    }

    // Linked only; Build makes the hierarchy.
    Transform* Add(Transform* father, const char* name = "Node", Vector3f position = {0, 0, 0})
    {
        return AddTransform(father, name, position);
    }
    void Build(Transform* root)
    {
        // Waking the root builds the hierarchy for the linked tree. The list is cleared
        // afterwards, so a test sees just the messages of its own calls.
        root->AwakeFromLoad(kDidLoadFromCode);
        s_ParentingDeliveries.clear();
    }
    int Count(const Transform* receiver, const MessageIdentifier& message) const
    {
        int n = 0;
        for (const ParentingDelivery& d : s_ParentingDeliveries)
            n += d.receiver == receiver && d.message == &message;
        return n;
    }
    int CountOf(const MessageIdentifier& message) const
    {
        int n = 0;
        for (const ParentingDelivery& d : s_ParentingDeliveries)
            n += d.message == &message;
        return n;
    }

    MessageHandler m_Handler;
    MessageHandler* m_Previous = nullptr;
};

TEST_F(TransformParentingTest, RefusedReparentingChangesNothing)
{
    Transform* root = Add(nullptr);
    Transform* child = Add(root);
    Transform* grandchild = Add(child);
    Build(root);

    // The first call would close a cycle through a descendant and the second is the shortest
    // cycle, a transform under itself. Both are refused before the first message is sent, which is
    // why the list stays empty.
    EXPECT_FALSE(root->SetParent(grandchild, Transform::kWorldPositionStays));
    EXPECT_FALSE(child->SetParent(child, Transform::kWorldPositionStays));
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent(), root);
    ExpectHierarchyMirrorsLinks(root);
    EXPECT_TRUE(s_ParentingDeliveries.empty());
    // The current parent again is accepted and does nothing.
    EXPECT_TRUE(grandchild->SetParent(child, 0));
    EXPECT_TRUE(s_ParentingDeliveries.empty());

    Transform* other = Add(nullptr);
    Build(other);
    // An object marked as being destroyed takes no children. Unlike the activation case, this
    // refusal is silent, so the log must stay empty.
    other->GetGameObjectPtr()->WillDestroyGameObject();
    LogCapture log;
    EXPECT_FALSE(grandchild->SetParent(other, 0));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(grandchild->GetParent(), child);
}

TEST_F(TransformParentingTest, ReparentingIntoAnObjectBeingActivatedIsRefused)
{
    Transform* target = Add(nullptr);
    Transform* mover = Add(nullptr);
    Build(target);
    Build(mover);
    GameObject* go = target->GetGameObjectPtr();
    ProbeComponent* probe = Make<ProbeComponent>();
    go->AttachComponentSilently(*probe);
    go->Activate();
    // Starts as true, so the false at the end proves both that the callback ran and that the move
    // was refused.
    bool result = true;
    // Installed after activation, so it runs while the target is being deactivated, with its
    // in-progress flag set. The mover itself is idle: the state of the new parent is what blocks
    // the move.
    probe->onDeactivate = [&] { result = mover->SetParent(target, Transform::kWorldPositionStays); };
    LogCapture log;
    go->Deactivate(0);
    EXPECT_FALSE(result);
    EXPECT_EQ(log.CountContaining(
                  "Cannot change GameObject hierarchy while activating or deactivating the parent."),
              1u);
    EXPECT_EQ(mover->GetParent(), nullptr);
    EXPECT_EQ(target->GetChildrenCount(), 0);
}

TEST_F(TransformParentingTest, KeepWorldPoseOrKeepLocalValues)
{
    Transform* a = Add(nullptr, "A", {1, 2, 3});
    Transform* b = Add(nullptr, "B", {-4, 8, 0.5f});
    Transform* t = Add(a, "T", {2, 0, 0});
    Build(a);
    Build(b);
    // A half turn about z with scale 2, so exact comparison works. The world position (3, 2, 3)
    // lies at (7, -6, 2.5) from the new parent; turned back that is (-7, 6, 2.5), and halved it is
    // (-3.5, 3, 1.25), all exact in binary.
    b->SetLocalRotation(Quaternionf(0, 0, 1, 0));
    b->SetLocalScale({2, 2, 2});

    const Vector3f worldPosition = t->GetPosition();
    const Quaternionf worldRotation = t->GetRotation();
    ASSERT_TRUE(t->SetParent(b, Transform::kWorldPositionStays));
    EXPECT_EQ(t->GetPosition(), worldPosition);
    EXPECT_EQ(t->GetRotation(), worldRotation);
    // The kept world scale of 1 under a parent of scale 2 means the local scale was changed to
    // make up for it.
    EXPECT_EQ(t->GetLossyScale(), Vector3f(1, 1, 1));

    const Vector3f local = t->GetLocalPosition();
    ASSERT_TRUE(t->SetParent(a, Transform::kLocalPositionStays));
    // With the local value kept, the same (-3.5, 3, 1.25) now counts from (1, 2, 3), so the world
    // position becomes (-2.5, 5, 4.25).
    EXPECT_EQ(t->GetLocalPosition(), local);
    EXPECT_EQ(t->GetPosition(), Vector3f(1 + local.x, 2 + local.y, 3 + local.z));
}

// Takes the four ways a subtree can move: between two hierarchies, within one, a root joining a
// tree and a child becoming a root. The mirror check after each step compares chain, parents and
// counts with the links.
TEST_F(TransformParentingTest, EveryKindOfMoveKeepsChainsAndCountsRight)
{
    Transform* a = Add(nullptr, "A");
    Transform* a1 = Add(a, "A1");
    Add(a1, "A2");
    Transform* a3 = Add(a, "A3");
    Transform* b = Add(nullptr, "B");
    Transform* b1 = Add(b, "B1");
    Add(b1, "B2");
    Transform* c = Add(nullptr, "C");
    Add(c, "C1");
    Build(a);
    Build(b);
    Build(c);

    // Into another tree: every new ancestor grows by the subtree size (2).
    const uint32_t aCount = a->GetTransformAccess().hierarchy->deepChildCounts[0];
    ASSERT_TRUE(b1->SetParent(a1, Transform::kWorldPositionStays));
    ExpectHierarchyMirrorsLinks(a);
    ExpectHierarchyMirrorsLinks(b);
    EXPECT_EQ(a->GetTransformAccess().hierarchy->deepChildCounts[0], aCount + 2);
    // The moved pair joins a node that already counted itself and one child, so 2 becomes 4. The
    // root grows from 4 to 6.
    EXPECT_EQ(a1->GetTransformAccess().hierarchy->deepChildCounts[a1->GetTransformAccess().index], 4u);

    // Within one tree, to a later sibling.
    ASSERT_TRUE(a1->SetParent(a3, 0));
    ExpectHierarchyMirrorsLinks(a);

    // A root joins a tree.
    ASSERT_TRUE(c->SetParent(a, 0));
    ExpectHierarchyMirrorsLinks(a);
    // The tree held 6 entries after the first move, and moving within it changed nothing. The
    // joining root brings 2, giving 8.
    EXPECT_EQ(a->GetTransformAccess().hierarchy->deepChildCounts[0], 8u);

    // And leaves it again with its subtree.
    ASSERT_TRUE(c->SetParent(nullptr, 0));
    ExpectHierarchyMirrorsLinks(a);
    ExpectHierarchyMirrorsLinks(c);
}

TEST_F(TransformParentingTest, DetachGetsItsOwnHierarchyAndJoinsTheFormerScene)
{
    SceneManager& scenes = *GetSceneManager();
    Scene* first = scenes.CreateScene();
    Scene* active = scenes.CreateScene();
    ASSERT_TRUE(scenes.SetActiveScene(active));
    Transform* root = Add(nullptr, "Root");
    Transform* child = Add(root, "Child");
    Transform* grandchild = Add(child, "Grandchild");
    Add(root, "Sibling");
    // Awake links a root into the last scene of the list.
    Build(root);
    EXPECT_EQ(root->GetScene(), active);
    // Moves the root out of the active scene, so the two possible answers differ: a detached child
    // must join its old parent's scene, not the active one.
    RemoveRootFromScene(*root);
    first->AddRootTransform(*root);
    EXPECT_EQ(child->GetScene(), first);

    ASSERT_TRUE(child->SetParent(nullptr, Transform::kWorldPositionStays));
    const TransformAccess access = child->GetTransformAccess();
    EXPECT_EQ(access.index, 0);
    // The new block is sized for exactly the detached subtree, the child and its own child, and
    // the child becomes entry 0.
    EXPECT_EQ(access.hierarchy->capacity, 2u);
    EXPECT_EQ(grandchild->GetTransformAccess().hierarchy, access.hierarchy);
    ExpectHierarchyMirrorsLinks(child);
    ExpectHierarchyMirrorsLinks(root);
    EXPECT_EQ(child->GetScene(), first);
    EXPECT_EQ(first->GetRootCount(), 2);
    // The root list is circular, so the entry before the head is the last one. A detached child is
    // appended behind the existing roots.
    EXPECT_EQ(first->GetRootsHead().prev->owner, child);

    // A detach has no new parent, so the old parent is the single receiver of this message. The
    // parent messages, by contrast, reach the whole moved subtree.
    EXPECT_EQ(CountOf(kOnTransformChildrenChanged), 1);
    EXPECT_EQ(Count(root, kOnTransformChildrenChanged), 1);
    EXPECT_EQ(Count(child, kOnTransformParentChanged), 1);
    EXPECT_EQ(Count(grandchild, kOnTransformParentChanged), 1);
    EXPECT_EQ(Count(grandchild, kOnBeforeTransformParentChanged), 1);

    // Becoming a child again leaves the root list.
    ASSERT_TRUE(child->SetParent(root, 0));
    EXPECT_EQ(first->GetRootCount(), 1);
    // As a child it stores no scene of its own, yet GetScene still answers by way of its root.
    EXPECT_EQ(child->GetSceneInternal(), nullptr);
    EXPECT_EQ(child->GetScene(), first);
}

TEST_F(TransformParentingTest, RelinkOnlyLeavesHierarchiesAndMessagesAlone)
{
    Transform* a = Add(nullptr, "A");
    Transform* b = Add(nullptr, "B");
    Build(a);
    Build(b);
    TransformHierarchy* hb = b->GetTransformAccess().hierarchy;
    // Only the father link and the child lists change. Both hierarchies stay as they were and
    // still describe two separate roots, so the links and arrays disagree until the caller settles
    // it.
    ASSERT_TRUE(b->SetParent(a, Transform::kRelinkOnly));
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(a->GetChildrenCount(), 1);
    EXPECT_EQ(b->GetTransformAccess().hierarchy, hb);
    EXPECT_TRUE(s_ParentingDeliveries.empty());
    // Put it back so both hierarchies are freed as roots.
    ASSERT_TRUE(b->SetParent(nullptr, Transform::kRelinkOnly));
}

TEST_F(TransformParentingTest, SiblingIndexClampsAndKeepsTheChainInChildOrder)
{
    Transform* root = Add(nullptr);
    Transform* first = Add(root, "First");
    Add(first, "FirstChild");
    Transform* second = Add(root, "Second");
    Transform* third = Add(root, "Third");
    Build(root);

    // Both values lie far beyond the three children, and one also has the top bit set. They must
    // clamp to position 2 and not be taken for negative numbers.
    for (uint32_t index : {0xFFFFFFFFu, 0x7FFFFFFFu})
    {
        // Puts the transform back in front so that the next call has a real move to make; in the
        // first round it is already there and nothing happens.
        first->SetSiblingIndex(0, true);
        s_ParentingDeliveries.clear();
        first->SetSiblingIndex(index, true);
        EXPECT_EQ(first->GetSiblingIndex(), 2);
        EXPECT_EQ(&root->GetChild(2), first);
        ExpectHierarchyMirrorsLinks(root);
        EXPECT_EQ(Count(root, kOnTransformChildrenChanged), 1);
    }
    s_ParentingDeliveries.clear();
    // A position the transform already has returns before any work, so nothing is sent even though
    // notifying was asked for.
    first->SetSiblingIndex(2, true);
    EXPECT_TRUE(s_ParentingDeliveries.empty());

    first->SetSiblingIndex(1, true);
    ASSERT_EQ(Count(first, kOnTransformChanged), 1);
    // The transform hears of its new order before its father does, so its message is the first in
    // the list.
    EXPECT_EQ(s_ParentingDeliveries[0].flags, 0x100);
    EXPECT_EQ(Count(root, kOnTransformChildrenChanged), 1);
    s_ParentingDeliveries.clear();
    // Called directly with the sibling flag alone, this takes the branch that tells the father. No
    // parent message goes out and activation is not refreshed.
    first->NotifyHierarchyChanged(kSiblingOrderChanged);
    EXPECT_EQ(Count(first, kOnTransformChanged), 1);
    EXPECT_EQ(Count(root, kOnTransformChildrenChanged), 1);
    EXPECT_EQ(CountOf(kOnTransformParentChanged), 0);

    // The order before this call is second, first, third. Moving the last to the front shifts the
    // other two back by one, so the second child ends at 1.
    third->SetSiblingIndex(0, true);
    EXPECT_EQ(third->GetSiblingIndex(), 0);
    EXPECT_EQ(second->GetSiblingIndex(), 1);
    ExpectHierarchyMirrorsLinks(root);
    EXPECT_EQ(root->GetSiblingIndex(), 0);
}

TEST_F(TransformParentingTest, RemoveFromParentReleasesTheSubtreeIndices)
{
    Transform* root = Add(nullptr);
    Transform* child = Add(root);
    Add(child);
    Transform* other = Add(root);
    Build(root);
    TransformHierarchy& h = *root->GetTransformAccess().hierarchy;
    // Indices follow pre-order: root 0, this child 1, its own child 2 and the other child 3. The
    // index is read before the removal returns it to the free chain.
    const int32_t freeIndex = child->GetTransformAccess().index;

    child->RemoveFromParent(1);
    // The father link stays in place after the removal, while the father's child list has already
    // lost the entry.
    EXPECT_EQ(child->GetParent(), root);
    EXPECT_EQ(root->GetChildrenCount(), 1);
    EXPECT_EQ(h.firstFree, freeIndex);
    EXPECT_EQ(Count(root, kOnTransformChildrenChanged), 1);
    // The root drops from 4 to 2, because the child takes its own child along. The chain now leads
    // from 0 straight to 3.
    EXPECT_EQ(h.deepChildCounts[0], 2u);
    EXPECT_EQ(h.nextIndices[0], other->GetTransformAccess().index);
}

TEST_F(TransformParentingTest, QueriesOverTheLinks)
{
    Transform* root = Add(nullptr, "Root");
    Transform* child = Add(root, "Child");
    Transform* t = Add(child, "t");
    Transform* leaf = Add(root, "Leaf");
    Build(root);

    EXPECT_EQ(t->GetRoot(), root);
    EXPECT_EQ(root->GetRoot(), root);
    EXPECT_EQ(t->GetDepth(), 2);
    EXPECT_TRUE(Transform::IsChildOf(t, root));
    // A transform counts as its own child here, and SetParent relies on that to refuse a move
    // under itself.
    EXPECT_TRUE(Transform::IsChildOf(t, t));
    EXPECT_FALSE(Transform::IsChildOf(root, t));
    EXPECT_FALSE(Transform::IsChildOf(nullptr, root));
    EXPECT_EQ(root->GetLastDescendantIndex(), leaf->GetTransformAccess().index);
    EXPECT_EQ(*root->FindChild(leaf), leaf);
    // A grandchild is not a direct child, so the end of the child list comes back instead of null.
    EXPECT_EQ(root->FindChild(t), root->GetChildrenInternal().end());
    EXPECT_TRUE(root->IsSceneRootCandidate());
    EXPECT_FALSE(child->IsSceneRootCandidate());

    EXPECT_EQ(Transform::CalculateTransformPath(t, nullptr), "Root/Child/t");
    EXPECT_EQ(Transform::CalculateTransformPath(t, root), "Child/t");
    EXPECT_EQ(root->FindDescendantByName("t"), t);
    EXPECT_EQ(root->FindDescendantByName("Root"), root);
    // The whole name is compared, so a trailing space is enough to miss.
    EXPECT_EQ(root->FindDescendantByName("t "), nullptr);
    core::string s;
    AppendPathComponent(s, "a");
    AppendPathComponent(s, "b");
    EXPECT_EQ(s, "a/b");
}

TEST_F(TransformParentingTest, FindFollowsNamesAndParents)
{
    Transform* s = Add(nullptr, "S");
    Transform* a = Add(s, "a");
    Transform* b = Add(s, "b");
    // The name starts with two dots but is longer, so lookups must treat it as a plain name and
    // not as a step to the father.
    Transform* deep = Add(a, "..x");
    // A second child with the same name as the first. The "c" below it is reachable only if a
    // lookup goes on after failing under the first.
    Transform* twin = Add(s, "a");
    Transform* inTwin = Add(twin, "c");
    Build(s);

    struct Case
    {
        Transform* start;
        const char* path;
        Transform* expected;
    };
    // A step above the root gives null: "a/../.." goes down to the child, back to the start and
    // then to a father that does not exist. A trailing slash leaves an empty rest, which returns
    // the child itself. Names are case-sensitive and must match in full, so "A" and "ab" find
    // nothing.
    const Case cases[] = {
        {s, "", s},         {s, "..", nullptr}, {a, "..", s},       {a, "../b", b}, {s, "a/../b", b},
        {s, "a/..x", deep}, {s, "ab", nullptr}, {s, "a/c", inTwin}, {s, "b/", b},   {s, "a/../..", nullptr},
        {s, "a", a},        {s, "A", nullptr},  {deep, "../..", s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Transform::Find(c.start, c.path, false), c.expected) << c.path;
}

TEST_F(TransformParentingTest, FindStopsBeyondTwoThousandLevels)
{
    Transform* s = Add(nullptr, "S");
    Transform* a = Add(s, "a");
    Build(s);
    // The path alternates between going down and coming back, so two objects are enough to produce
    // thousands of components. Each component costs one nested call: 2000 are still accepted, and
    // one more makes the lookup give up with null.
    std::string path = "a";
    for (int i = 1; i < 2000; ++i)
        path += i % 2 ? "/.." : "/a";
    // 2000 components end on "..": back at s.
    EXPECT_EQ(Transform::Find(s, path.c_str(), false), s);
    path += "/a";
    EXPECT_EQ(Transform::Find(s, path.c_str(), false), nullptr);
    // The shared counter is back to zero.
    EXPECT_EQ(Transform::Find(s, "a", false), a);
}

TEST_F(TransformParentingTest, RootPathsMatchWholeNamesOfActiveObjects)
{
    Transform* foo = Add(nullptr, "Foo");
    Transform* fooBar = Add(nullptr, "FooBar");
    Transform* child = Add(fooBar, "Child");
    Transform* inactive = Add(fooBar, "Hidden");
    Transform* fooChild = Add(foo, "Bar");
    Add(fooChild, "Child");
    // The "Hidden" child is left out of this list, so it remains inactive when its root is
    // activated.
    for (Transform* t : {child, fooChild, &fooChild->GetChild(0)})
        t->GetGameObjectPtr()->SetSelfActiveInternal(true);
    Build(foo);
    Build(fooBar);
    foo->GetGameObjectPtr()->Activate();
    fooBar->GetGameObjectPtr()->Activate();

    EXPECT_EQ(FindTransformByRootPath("FooBar/Child"), child);
    EXPECT_EQ(FindTransformByRootPath("/FooBar/Child"), child);
    // A leading '/' makes the lookup ignore its start, so a path into another tree works from
    // here.
    EXPECT_EQ(Transform::Find(foo, "/FooBar/Child", false), child);
    EXPECT_EQ(FindTransformByRootPath("Foo"), foo);
    // The level directly below the starting object is searched for active children only, so the
    // inactive child is not found although its name fits.
    EXPECT_EQ(FindTransformByRootPath("FooBar/Hidden"), nullptr);
    EXPECT_EQ(FindTransformByRootPath("Fo"), nullptr);
    EXPECT_EQ(FindTransformByRootPath("/"), nullptr);
    // Without a leading '/', an active child object may start the path; with one, only roots.
    EXPECT_EQ(FindTransformByRootPath("Bar/Child"), &fooChild->GetChild(0));
    EXPECT_EQ(FindTransformByRootPath("/Bar/Child"), nullptr);
    (void)inactive;
}

TEST_F(TransformParentingTest, RebuildLinksFromHierarchyWiresClonesByIndex)
{
    Transform* root = Add(nullptr);
    Transform* child = Add(root);
    Transform* grandchild = Add(child);
    Build(root);
    const TransformHierarchy& source = *root->GetTransformAccess().hierarchy;

    // The clones begin without links. Their fathers, children, hierarchy and index all come from
    // the rebuild.
    Transform* clones[] = {Make<Transform>(), Make<Transform>(), Make<Transform>()};
    TransformHierarchy* h = AllocateTransformHierarchy(3);
    // The copy packs the entries into indices 0 to 2, just as the source has them, which is why
    // the map can be the identity.
    TransformHierarchy::CopySubtreeToNewHierarchy(source, 0, *h, 0, false);
    Transform* sources[3];
    int32_t map[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        sources[i] = source.transforms[i];
        map[i] = i;
        // Replaces the copied source pointer with the clone, and the parent index is filled in by
        // hand. Both must be done for all entries before the rebuild, which looks fathers and
        // children up through them.
        h->transforms[i] = clones[i];
        h->parentIndices[i] = source.parentIndices[i];
    }
    Transform::RebuildLinksFromHierarchy(*h, sources, map, 0);
    EXPECT_EQ(clones[0]->GetParent(), nullptr);
    ASSERT_EQ(clones[0]->GetChildrenCount(), 1);
    EXPECT_EQ(&clones[0]->GetChild(0), clones[child->GetTransformAccess().index]);
    EXPECT_EQ(clones[grandchild->GetTransformAccess().index]->GetParent(),
              clones[child->GetTransformAccess().index]);
    EXPECT_EQ(clones[2]->GetTransformAccess().hierarchy, h);
    EXPECT_EQ(clones[2]->GetTransformAccess().index, 2);
}

TEST_F(TransformParentingTest, SceneRootListsAppendAndUnlink)
{
    SceneManager& scenes = *GetSceneManager();
    // Creating a scene does not make it active. While a scene is pushed as integrating, it is the
    // one reported.
    EXPECT_EQ(scenes.GetActiveScene(), nullptr);
    Scene* scene = scenes.CreateScene();
    EXPECT_EQ(scenes.GetActiveScene(), nullptr);
    scenes.PushIntegratingScene(scene);
    EXPECT_EQ(scenes.GetActiveScene(), scene);
    scenes.PopIntegratingScene();

    Transform* a = Add(nullptr, "A");
    Transform* b = Add(nullptr, "B");
    scene->AddRootTransform(*a);
    scene->AddRootTransform(*b);
    // Adding a root that is already listed changes nothing: the count stays 2 and it keeps its
    // place at the front.
    scene->AddRootTransform(*a);
    EXPECT_EQ(scene->GetRootCount(), 2);
    EXPECT_EQ(scene->GetRootsHead().next->owner, a);
    EXPECT_EQ(scene->GetRootsHead().prev->owner, b);
    RemoveRootFromScene(*a);
    EXPECT_EQ(scene->GetRootCount(), 1);
    EXPECT_EQ(a->GetSceneInternal(), nullptr);
    // A persistent root is never listed.
    Transform* asset = Add(nullptr, "Asset");
    asset->SetIsPersistent(true);
    asset->AwakeFromLoad(kDidLoadFromCode);
    EXPECT_EQ(asset->GetSceneInternal(), nullptr);
    // Removing a scene leaves no transform pointing at it.
    scenes.RemoveScene(scene);
    EXPECT_EQ(b->GetSceneInternal(), nullptr);
    EXPECT_FALSE(b->GetSceneRootNodeInternal().IsInList());
}

// ---- activation through the Transform children

TEST_F(TransformParentingTest, DeactivationReachesTheDeepestComponentsFirst)
{
    Transform* root = Add(nullptr);
    Transform* child = Add(root);
    Transform* grandchild = Add(child);
    Build(root);
    ProbeComponent* probes[3];
    Transform* members[] = {root, child, grandchild};
    for (int i = 0; i < 3; ++i)
    {
        probes[i] = Make<ProbeComponent>();
        members[i]->GetGameObjectPtr()->AttachComponentSilently(*probes[i]);
        members[i]->GetGameObjectPtr()->SetSelfActiveInternal(true);
    }
    GameObject* top = root->GetGameObjectPtr();
    // The root's own flag is switched off again before the call to Activate, while the two below
    // it keep theirs on, so one call at the top wakes the whole line.
    top->SetSelfActiveInternal(false);
    top->Activate();
    EXPECT_TRUE(grandchild->GetGameObjectPtr()->IsActive());
    // Drops the awake events, leaving just the deactivation order to be checked.
    ProbeComponent::s_Events.clear();

    top->Deactivate(0);
    ASSERT_EQ(ProbeComponent::s_Events.size(), 3u);
    EXPECT_EQ(ProbeComponent::s_Events[0].first, probes[2]);
    EXPECT_EQ(ProbeComponent::s_Events[1].first, probes[1]);
    EXPECT_EQ(ProbeComponent::s_Events[2].first, probes[0]);
    EXPECT_FALSE(grandchild->GetGameObjectPtr()->IsActive());
    // Deactivating an ancestor does not touch a child's own flag. The child is inactive because of
    // the root, and the uncached check, which works the state out anew, agrees.
    EXPECT_TRUE(grandchild->GetGameObjectPtr()->IsSelfActive());
    EXPECT_FALSE(grandchild->GetGameObjectPtr()->IsActiveUncached());
}

TEST_F(TransformParentingTest, ActivationSkipsSelfInactiveChildrenButRecomputesThem)
{
    Transform* root = Add(nullptr);
    Transform* off = Add(root);
    Transform* fresh = Add(root);
    Build(root);
    ProbeComponent* offProbe = Make<ProbeComponent>();
    ProbeComponent* freshProbe = Make<ProbeComponent>();
    GameObject* offGo = off->GetGameObjectPtr();
    GameObject* freshGo = fresh->GetGameObjectPtr();
    offGo->AttachComponentSilently(*offProbe);
    freshGo->AttachComponentSilently(*freshProbe);
    GameObject* top = root->GetGameObjectPtr();
    EXPECT_FALSE(offGo->IsActive());

    top->Activate();
    EXPECT_TRUE(top->IsActive());
    // The child switched off by its own flag gets no awake call when its parent is activated.
    for (const auto& [probe, event] : ProbeComponent::s_Events)
        EXPECT_NE(probe, offProbe);
    ProbeComponent::s_Events.clear();
    // Queues nothing when already active.
    top->SetActive(true);
    EXPECT_TRUE(ProbeComponent::s_Events.empty());

    // The parent's pass computed the never-asked child's cache too: a refresh, which only
    // propagates from a computed cache, now picks up its own flag.
    freshGo->SetSelfActiveInternal(true);
    freshGo->RefreshActivation();
    // Exactly one awake event, from the child that was just switched on; the refresh does not wake
    // the sibling that is still off.
    ASSERT_EQ(ProbeComponent::s_Events.size(), 1u);
    EXPECT_EQ(ProbeComponent::s_Events[0].first, freshProbe);
    EXPECT_EQ(ProbeComponent::s_Events[0].second, 'A');

    // Unlike a plain deactivation, this also clears the own flags of the objects below, so they
    // would stay off when the root comes back.
    top->SetActiveRecursively(false);
    EXPECT_FALSE(freshGo->IsSelfActive());
    EXPECT_FALSE(top->IsSelfActive());
    EXPECT_FALSE(freshGo->IsActive());
}

TEST_F(TransformParentingTest, NestedPropagationIsRefused)
{
    Transform* root = Add(nullptr);
    Build(root);
    GameObject* go = root->GetGameObjectPtr();
    ProbeComponent* probe = Make<ProbeComponent>();
    go->AttachComponentSilently(*probe);
    go->Activate();
    // Asks for a second pass while the first is still running on the same object. The inner
    // request is refused with a log entry, and the outer one still finishes, leaving the object
    // inactive.
    probe->onDeactivate = [&] { go->RefreshActivation(); };
    LogCapture log;
    go->Deactivate(0);
    EXPECT_EQ(log.CountContaining("GameObject is already being activated or deactivated."), 1u);
    EXPECT_FALSE(go->IsActive());
}

TEST_F(TransformParentingTest, ReparentingRefreshesActivation)
{
    Transform* inactiveRoot = Add(nullptr, "Off");
    Transform* t = Add(nullptr, "T");
    Build(inactiveRoot);
    Build(t);
    ProbeComponent* probe = Make<ProbeComponent>();
    t->GetGameObjectPtr()->AttachComponentSilently(*probe);
    // Only the moving object is activated. The future parent stays inactive, so the move itself
    // has to switch the object off.
    t->GetGameObjectPtr()->Activate();
    ProbeComponent::s_Events.clear();

    ASSERT_TRUE(t->SetParent(inactiveRoot, Transform::kWorldPositionStays));
    EXPECT_FALSE(t->GetGameObjectPtr()->IsActive());
    // The refresh made during the move runs the component's deactivation exactly once.
    ASSERT_EQ(ProbeComponent::s_Events.size(), 1u);
    EXPECT_EQ(ProbeComponent::s_Events[0].second, 'D');
    // One changed message in total, although the move also writes back the world pose that was
    // kept.
    ASSERT_EQ(Count(t, kOnTransformChanged), 1);
    for (const ParentingDelivery& d : s_ParentingDeliveries)
    {
        if (d.message == &kOnTransformChanged)
        {
            EXPECT_EQ(d.flags, 0x4B);
        }
    }
    EXPECT_EQ(Count(t, kOnTransformParentChanged), 1);
}
} // namespace
