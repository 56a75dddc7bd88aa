/*
 * Drives real transforms through their setters and checks the stored values, the change messages
 * sent to handlers and the repair of loaded data. The fixture installs its own message handler,
 * which appends each message to the shared list s_Changes, so a test builds a tree, clears the
 * list, writes through a setter and then inspects what arrived. Setters that notify fill the list
 * at once, while the NoNotify ones leave it empty until SendPendingChanges runs. Hierarchies exist
 * only after AwakeFromLoad on the root, which Build calls; the CheckConsistency tests skip it and
 * work on the serialized values and links.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Messages in the order they were sent, as receiver and flags. It outlives a single test, so SetUp
// clears it before each one.
std::vector<std::pair<Object*, int>> s_Changes;

void RecordChange(Object* receiver, int, MessageData& data)
{
    s_Changes.push_back({receiver, data.GetData<int>()});
}

// Real transforms on game objects, each one a handler of "OnTransformChanged".
class TransformTest : public ::testing::Test, public TransformTestObjectOwner
{
protected:
    // The order matters: UseRealTransforms initializes the object model before the type registry
    // is handed to the handler, and the callback is registered before ResolveCallbacks runs. The
    // finished handler is installed last.
    void SetUp() override
    {
        UseRealTransforms();
        s_Changes.clear();
        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnTransformChanged, &RecordChange,
                                          kOnTransformChanged.parameterType);
        m_Handler.ResolveCallbacks();
        m_Previous = SetMessageHandlerForTests(&m_Handler);
    }
    void TearDown() override
    {
        // The objects go while this fixture's handler is still installed. The previous handler
        // must be back before the fixture ends, because m_Handler is destroyed with it.
        DeleteTestObjects();
        SetMessageHandlerForTests(m_Previous);
    }

    Transform* Add(Transform* father, Vector3f position = {0, 0, 0})
    {
        return AddTransform(father, "Node", position);
    }
    // Builds the hierarchy and marks every member a handler.
    void Build(Transform* root, std::initializer_list<Transform*> members)
    {
        root->AwakeFromLoad(kDidLoadFromCode);
        for (Transform* t : members)
            t->OnComponentFlagsChanged(8);
        // Drops anything sent while the tree was being built, so a test sees only the messages its
        // own writes cause.
        s_Changes.clear();
    }
    // Returns the flags of the first message to t, or -1 if there was none. A second message to
    // the same transform stays hidden here, so tests that care about duplicates also check the
    // size of s_Changes.
    int ChangeOf(Transform* t) const
    {
        for (const auto& [receiver, flags] : s_Changes)
            if (receiver == t)
                return flags;
        return -1;
    }

    MessageHandler m_Handler;
    MessageHandler* m_Previous = nullptr;
};

TEST_F(TransformTest, LocalAndWorldValuesComeFromTheHierarchy)
{
    Transform* root = Add(nullptr, {1, 2, 3});
    Transform* child = Add(root, {10, 0, 0});
    Build(root, {});
    ASSERT_NE(child->GetTransformAccess().hierarchy, nullptr);
    EXPECT_EQ(child->GetTransformAccess().hierarchy, root->GetTransformAccess().hierarchy);
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(10, 0, 0));

    root->SetLocalScale({2, 2, 2});
    // The root sits at (1, 2, 3) with scale 2, so the child's local x of 10 lands at 1 + 2 * 10 =
    // 21.
    EXPECT_EQ(child->GetPosition(), Vector3f(21, 2, 3));
    EXPECT_EQ(child->GetLossyScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(child->InverseTransformPoint({21, 2, 3}), Vector3f(0, 0, 0));

    // The world position equals the root's own, so the local position must come back as zero.
    child->SetPosition({1, 2, 3});
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(0, 0, 0));
}

TEST_F(TransformTest, NotifyingSettersSendTheirFlagsToTheSubtree)
{
    Transform* root = Add(nullptr);
    Transform* child = Add(root);
    Transform* grandchild = Add(child);
    Build(root, {root, child, grandchild});

    // Storing the value that is already there counts as no change and must send nothing.
    root->SetLocalPosition({0, 0, 0});
    EXPECT_TRUE(s_Changes.empty());

    root->SetLocalPosition({1, 0, 0});
    EXPECT_EQ(ChangeOf(root), 1);
    // The root's own position change is 1; those below it get the same bit plus 0x10, giving 0x11.
    EXPECT_EQ(ChangeOf(child), 0x11);
    EXPECT_EQ(ChangeOf(grandchild), 0x11);

    s_Changes.clear();
    child->SetLocalScale({2, 1, 1});
    EXPECT_EQ(ChangeOf(root), -1);
    // This 11 is decimal, 0x0B in hex. The grandchild's 0x1B is the same set of bits plus 0x10,
    // and the root above the written node hears nothing.
    EXPECT_EQ(ChangeOf(child), 11);
    EXPECT_EQ(ChangeOf(grandchild), 0x1B);
    EXPECT_EQ(root->GetTransformAccess().hierarchy->pendingChangeFlags[2], 0);
}

// Uses 301 handlers, the root and 300 children, and compares the message total with the member
// count, so a dropped or repeated message shows up as a wrong size.
TEST_F(TransformTest, LargeSubtreeReachesEveryHandlerOnce)
{
    // Past the stack buffer of receivers.
    Transform* root = Add(nullptr);
    std::vector<Transform*> members{root};
    for (int i = 0; i < 300; ++i)
        members.push_back(Add(root));
    root->AwakeFromLoad(kDidLoadFromCode);
    for (Transform* t : members)
        t->OnComponentFlagsChanged(8);
    s_Changes.clear();
    root->SetLocalTRS({1, 0, 0}, Quaternionf(0, 0, 0, 2), {1, 1, 1});
    ASSERT_EQ(s_Changes.size(), members.size());
    // 3 is position (1) and rotation (2) together, and 0x13 adds 0x10 for a child. The scale
    // passed in equals the stored one and adds no bit.
    EXPECT_EQ(s_Changes.front().second, 3);
    EXPECT_EQ(s_Changes.back().second, 0x13);
    // The rotation was passed with w = 2 and must be stored normalized.
    EXPECT_EQ(root->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
}

TEST_F(TransformTest, PendingChangesAreSentOnceWithAncestorFlagsMerged)
{
    Transform* parent = Add(nullptr);
    Transform* child = Add(parent);
    Build(parent, {parent, child});

    child->SetLocalPositionNoNotify({1, 0, 0});
    parent->SetLocalRotationNoNotify(Quaternionf(0, 1, 0, 0));
    EXPECT_TRUE(s_Changes.empty());
    parent->SendPendingChanges();
    ASSERT_EQ(s_Changes.size(), 2u);
    // The parent has only its rotation bit 2. The child's position bit 1 is merged with it into 3
    // and goes out as one message, not two.
    EXPECT_EQ(ChangeOf(parent), 2);
    EXPECT_EQ(ChangeOf(child), 3);

    s_Changes.clear();
    // The first send consumed the pending flags, so a repeat has nothing left to report.
    parent->SendPendingChanges();
    EXPECT_TRUE(s_Changes.empty());
}

TEST_F(TransformTest, PendingChangesOfLeavesReachOnlyTheirHandlersAndAreAllCleared)
{
    // Animated bones: leaves written one by one, only some of them handling changes.
    Transform* parent = Add(nullptr);
    Transform* plain = Add(parent);
    Transform* handler = Add(parent);
    Transform* last = Add(parent);
    Build(parent, {handler});
    // Flags of 0 turn these three into non-handlers, which leaves one receiver in the tree.
    for (Transform* t : {parent, plain, last})
        t->OnComponentFlagsChanged(0);

    for (Transform* leaf : {plain, handler, last})
        leaf->SetLocalPositionNoNotify({1, 0, 0});
    last->SetLocalScaleNoNotify({2, 2, 2});
    parent->SendPendingChanges();
    ASSERT_EQ(s_Changes.size(), 1u);
    EXPECT_EQ(ChangeOf(handler), 1);
    const TransformHierarchy& h = *parent->GetTransformAccess().hierarchy;
    // Flags must be cleared for members without a handler too; bits left behind there could
    // surface in a later send.
    for (Transform* t : {parent, plain, handler, last})
        EXPECT_EQ(h.pendingChangeFlags[t->GetTransformAccess().index], 0);

    s_Changes.clear();
    parent->SendPendingChanges();
    EXPECT_TRUE(s_Changes.empty());
}

TEST_F(TransformTest, CombinedPositionAndRotationStoreMatchesTheTwoSeparateStores)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
    };
    // Each starts from position (1, 2, 3) and rotation (0, 0, 0, 1).
    const Case cases[] = {
        {"both change", {4, 5, 6}, Quaternionf(0, 1, 0, 1)},
        {"only the position", {4, 5, 6}, Quaternionf(0, 0, 0, 1)},
        {"only the rotation", {1, 2, 3}, Quaternionf(0, 0, 0.6f, 0.8f)},
        {"neither", {1, 2, 3}, Quaternionf(0, 0, 0, 2)},
        {"a degenerate rotation", {1, 2, 3}, Quaternionf(0, 0, 0, 0)},
    };
    // What a run leaves behind, in a form that can be compared between two different trees.
    struct Outcome
    {
        std::vector<uint32_t> words; // local values as bits, then system marks and pending flags
        std::vector<std::pair<int, int>> changes; // (member, flags) sent by the dispatch
    };
    // Builds a fresh parent and child for every run, so no flags or values carry over from the
    // previous one. The stores go to the parent; the child shows what is passed down.
    auto run = [&](const Case& c, bool combined)
    {
        Transform* parent = Add(nullptr, {1, 2, 3});
        Transform* child = Add(parent);
        Build(parent, {parent, child});
        TransformHierarchy& h = *parent->GetTransformAccess().hierarchy;
        // Distinct bits for position, rotation and scale let the system marks show which kind of
        // change was recorded. Both nodes are interested in all of them, and the marks are zeroed
        // after Build so that only the stores under test set them.
        h.positionInterest = 1;
        h.rotationInterest = 2;
        h.scaleInterest = 4;
        for (int i = 0; i < 2; ++i)
        {
            h.systemInterested[i] = 0xff;
            h.systemChanged[i] = 0;
        }
        h.combinedSystemChanged = 0;
        if (combined)
            parent->SetLocalPositionAndRotationNoNotify(c.position, c.rotation);
        else
        {
            parent->SetLocalPositionNoNotify(c.position);
            parent->SetLocalRotationNoNotify(c.rotation);
        }
        Outcome out;
        const Vector3f p = parent->GetLocalPosition();
        const Quaternionf q = parent->GetLocalRotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
        {
            uint32_t word;
            // Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ here, and
            // identical NaNs match.
            std::memcpy(&word, &f, sizeof word);
            out.words.push_back(word);
        }
        // The pending flags have to be read before SendPendingChanges below clears them.
        out.words.insert(out.words.end(), {h.systemChanged[0], h.systemChanged[1], h.combinedSystemChanged,
                                           uint32_t(h.pendingChangeFlags[0]), uint32_t(h.pendingChangeFlags[1])});
        s_Changes.clear();
        parent->SendPendingChanges();
        // Pointers differ between runs, so receivers become 0 for the parent, 1 for the child and
        // -1 for anything else.
        for (const auto& [receiver, flags] : s_Changes)
            out.changes.push_back({receiver == parent ? 0 : receiver == child ? 1 : -1, flags});
        return out;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome separate = run(c, false);
        const Outcome combined = run(c, true);
        EXPECT_EQ(combined.words, separate.words);
        EXPECT_EQ(combined.changes, separate.changes);
    }
    // The table reaches every kind of change: the separate stores gave these.
    const Outcome both = run(cases[0], false);
    // Fixed values guard against both store paths being wrong in the same way. Position and
    // rotation give the parent 1 + 2 = 3 and the child 0x13.
    EXPECT_EQ(both.changes, (std::vector<std::pair<int, int>>{{0, 3}, {1, 0x13}}));
    EXPECT_EQ(run(cases[1], false).changes, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0x11}}));
    // A rotation of the parent alone reaches the child as 0x13, with the position bit set as well
    // as the rotation bit.
    EXPECT_EQ(run(cases[2], false).changes, (std::vector<std::pair<int, int>>{{0, 2}, {1, 0x13}}));
    // The rotation (0, 0, 0, 2) normalizes to the identity already stored, so nothing counts as
    // changed.
    EXPECT_TRUE(run(cases[3], false).changes.empty());
}

TEST_F(TransformTest, HasChangedFollowsOwnAndAncestorChanges)
{
    Transform* root = Add(nullptr);
    Transform* child = Add(root);
    // No member is marked as a handler: the has-changed state is tracked without any message being
    // delivered.
    Build(root, {});
    // A newly built transform starts out as changed, and the state stays set until it is reset
    // explicitly.
    EXPECT_TRUE(child->GetHasChanged());
    child->SetHasChanged(false);
    EXPECT_FALSE(child->GetHasChanged());
    root->SetLocalRotation(Quaternionf(0, 0, 1, 0));
    EXPECT_TRUE(child->GetHasChanged());
}

TEST_F(TransformTest, CheckConsistencyRepairsLoadedValues)
{
    Transform* t = Add(nullptr);
    t->SetSerializedTRS({std::nanf(""), 1, 2}, Quaternionf(0, 0, 0, 0), {1, 1, 1});
    t->CheckConsistency();
    Vector3f p, s;
    Quaternionf q;
    t->GetSerializedTRS(p, q, s);
    // Only the NaN component is replaced by 0; the valid 1 and 2 survive. The zero quaternion,
    // which has no direction to normalize, becomes the identity.
    EXPECT_EQ(p, Vector3f(0, 1, 2));
    EXPECT_EQ(q, Quaternionf(0, 0, 0, 1));
}

TEST_F(TransformTest, CheckConsistencyRepairsTheChildList)
{
    Transform* parent = Add(nullptr);
    Transform* child = Add(parent);
    Transform* stranger = Add(nullptr);
    Transform* strangerChild = Add(stranger);
    dynamic_array<Transform*>& children = parent->GetChildrenInternal();
    // Add has already linked child once, so the list becomes child, child, null, strangerChild:
    // one entry to keep and three faults, each with its own message.
    children.push_back(child);
    children.push_back(nullptr);
    children.push_back(strangerChild);
    LogCapture capture;
    parent->CheckConsistency();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], child);
    EXPECT_EQ(capture.CountContaining("CheckConsistency: Transform child is linked multiple times to parent; "
                                      "removed extraneous links from parent"),
              1u);
    EXPECT_EQ(capture.CountContaining("CheckConsistency: Transform child can't be loaded"), 1u);
    EXPECT_EQ(capture.CountContaining("CheckConsistency: Transform child has another parent"), 1u);

    // A child missing from its parent's list is put back.
    stranger->GetChildrenInternal().clear();
    // Clearing the list left strangerChild's own link to its father intact, and the repair works
    // from that link.
    strangerChild->CheckConsistency();
    ASSERT_EQ(stranger->GetChildrenCount(), 1);
    EXPECT_EQ(&stranger->GetChild(0), strangerChild);
}
} // namespace
