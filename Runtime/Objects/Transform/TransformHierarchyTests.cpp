/*
 * Links small trees of fake transforms, builds array-based hierarchies from them and checks what
 * lands in the arrays: the used chain, parents, subtree counts, scale types and per-system change
 * bits. The fixture keeps the change dispatch alive around each test and owns the fakes, so a test
 * links nodes first, builds, and then reads the block directly. Later tests run the copy, link,
 * count and rebind steps by hand, in an order that reparenting also uses. Hierarchies allocated
 * straight from a test are destroyed by that test.
 */
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// The tree is a member, so it is destroyed with the fixture, after TearDown has already cleaned up
// the dispatch. Whatever its destructor does has to work without a dispatch.
class TransformHierarchyTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeTransformChangeDispatch(); }
    void TearDown() override { CleanupTransformChangeDispatch(); }
    FakeTransformTree tree;
};

TEST_F(TransformHierarchyTest, BuildLaysTheTreeOutInPreOrderInOneDefaultBlock)
{
    FakeTransform* root = tree.Add(nullptr, {1, 2, 3});
    FakeTransform* a = tree.Add(root);
    FakeTransform* a1 = tree.Add(a, {0, 0, 0}, {2, 2, 2});
    FakeTransform* b = tree.Add(root);
    b->handler = true;

    TransformHierarchy* h;
    {
        AllocationRecorder recorder;
        // The build is started from a grandchild, yet the root ends up at index 0: the father
        // links are climbed first, then the layout runs downwards.
        h = BuildHierarchyFromRoot(AsTransform(a1));
        const auto allocations = recorder.Events(MemoryTestEvent::kAllocate);
        // A single allocation whose address equals the hierarchy pointer shows that the header and
        // its arrays share one block, so they also go away together.
        ASSERT_EQ(allocations.size(), 1u);
        EXPECT_EQ(allocations[0].label, kMemDefault);
        EXPECT_EQ(allocations[0].ptr, static_cast<void*>(h));
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h->localTransforms) % 16, 0u);
    // The first build reserves no spare room: four transforms give a capacity of four, and with no
    // index left over the free chain is empty, which is written as -1.
    EXPECT_EQ(h->capacity, 4u);
    EXPECT_EQ(h->firstFree, -1);

    const std::vector<FakeTransform*> order = {root, a, a1, b};
    // A count includes the transform itself. The root has 4 for itself and three descendants, the
    // second entry has 2 for itself and one child, and a leaf has 1.
    const std::vector<uint32_t> counts = {4, 2, 1, 1};
    ASSERT_EQ(UsedChain(*h), (std::vector<int32_t>{0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(h->transforms[i], AsTransform(order[i]));
        EXPECT_EQ(order[i]->access.hierarchy, h);
        EXPECT_EQ(order[i]->access.index, i);
        EXPECT_EQ(h->deepChildCounts[i], counts[i]);
        // Every new transform starts watched and changed for hasChanged only.
        EXPECT_EQ(h->systemChanged[i], GetHasChangedSystemBit());
        EXPECT_EQ(h->systemInterested[i], GetHasChangedSystemBit());
    }
    EXPECT_EQ(h->parentIndices[0], -1);
    EXPECT_EQ(h->parentIndices[a1->access.index], a->access.index);
    EXPECT_EQ(h->parentIndices[b->access.index], 0);
    EXPECT_EQ(h->localTransforms[0].t, Vector4f(1, 2, 3, 0));
    EXPECT_EQ(h->transformTypes[2], kUniformScaleTransform);
    EXPECT_TRUE(h->GetChangeHandlerBit(3));
    EXPECT_FALSE(h->GetChangeHandlerBit(1));

    // Rebuilding keeps values and bits from the old block, which is freed.
    h->localTransforms[1].t = Vector4f(5, 0, 0, 0);
    // A newly added transform starts with this bit set, so clearing it first tells the two cases
    // apart: a 0 after the rebuild can only have come from the old block.
    h->SetSystemChanged(1, GetHasChangedSystemBit(), false);
    TransformHierarchy* rebuilt = BuildHierarchyFromRoot(AsTransform(root));
    EXPECT_EQ(rebuilt->localTransforms[1].t, Vector4f(5, 0, 0, 0));
    EXPECT_EQ(rebuilt->systemChanged[1], 0u);
    EXPECT_TRUE(rebuilt->GetChangeHandlerBit(3));

    // Releasing through one leaf unbinds the whole hierarchy and writes the local values back to
    // the transforms. The 5 that was stored only in the array therefore shows up in the fake's own
    // position.
    ReleaseHierarchy(AsTransform(b));
    EXPECT_EQ(a->access.hierarchy, nullptr);
    EXPECT_EQ(a->t, Vector3f(5, 0, 0));
    EXPECT_EQ(a1->s, Vector3f(2, 2, 2));
}

TEST_F(TransformHierarchyTest, TypeOfScale)
{
    struct Case
    {
        Vector4f scale;
        uint32_t type;
    };
    // Unit scale gives 0, equal axes give 1 and unequal axes give 2. An odd number of negative
    // signs gives 6, even when the axes are equal, while two negatives cancel and leave 2. The
    // value 1.00005 is close enough to 1 to count as unit scale.
    const Case cases[] = {
        {{1, 1, 1, 0}, 0},        {{2, 2, 2, 0}, 1},           {{1, 2, 1, 0}, 2},
        {{-1, 1, 1, 0}, 6},       {{-1, -1, 1, 0}, 2},         {{-2, -2, -2, 0}, 6},
        {{1.00005f, 1, 1, 0}, 0}, {{-0.0f, 0.0f, 0.0f, 0}, 6}, // a negative zero mirrors
        {{2, 2, 1, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransformTypeOfScale(c.scale), c.type)
            << c.scale.x << ", " << c.scale.y << ", " << c.scale.z;
}

TEST_F(TransformHierarchyTest, CombinedTypeTogglesMirroringPerAncestorAndPrefersNonUniform)
{
    FakeTransform* root = tree.Add(nullptr, {0, 0, 0}, {-1, 1, 1});
    FakeTransform* mid = tree.Add(root, {0, 0, 0}, {1, -1, 1});
    FakeTransform* leaf = tree.Add(mid, {0, 0, 0}, {3, 3, 3});
    TransformHierarchy* h = BuildHierarchyFromRoot(AsTransform(root));
    // Both the root and the middle node have one negative axis, so walking up toggles mirroring
    // twice and it cancels, leaving plain non-uniform. The leaf's own uniform scale does not
    // override the non-uniform ancestors.
    EXPECT_EQ(ComputeTransformType(*h, mid->access.index), kNonUniformScaleTransform);
    EXPECT_EQ(ComputeTransformType(*h, leaf->access.index), kNonUniformScaleTransform);
    EXPECT_EQ(ComputeTransformType(*h, root->access.index), 6u);

    h->SetLocalTRS(mid->access.index, {0, 0, 0, 0}, {0, 0, 0, 1}, {2, 2, 2, 0});
    // With the middle node now uniform and positive, the root is the one mirroring level left, so
    // the leaf reports 6.
    EXPECT_EQ(ComputeTransformType(*h, leaf->access.index), 6u);
}

TEST_F(TransformHierarchyTest, CapacityGrowsToTwiceTheNeedAndCompacts)
{
    FakeTransform* root = tree.Add(nullptr);
    FakeTransform* c1 = tree.Add(root, {1, 0, 0});
    FakeTransform* c2 = tree.Add(root, {2, 0, 0});
    TransformHierarchy* first = BuildHierarchyFromRoot(AsTransform(root));
    ASSERT_EQ(GetHierarchyCapacity(AsTransform(c1)), 3u);

    // Three used entries plus two requested make a need of 5, and the new block gets twice that,
    // 10. Growing replaces the block, so a hierarchy pointer taken earlier must be read again from
    // a transform.
    EnsureHierarchyCapacity(AsTransform(c2), 2);
    TransformHierarchy* grown = root->access.hierarchy;
    EXPECT_NE(grown, first);
    EXPECT_EQ(GetHierarchyCapacity(AsTransform(root)), 10u);
    EXPECT_EQ(GetHierarchyCount(AsTransform(root)), 3u);
    EXPECT_EQ(UsedChain(*grown), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(grown->firstFree, 3);
    EXPECT_EQ(c2->access.hierarchy, grown);
    EXPECT_EQ(grown->parentIndices[c2->access.index], 0);
    EXPECT_EQ(grown->localTransforms[c2->access.index].t, Vector4f(2, 0, 0, 0));

    {
        AllocationRecorder recorder;
        SetHierarchyCapacity(AsTransform(root), 10);
        // Neither call has work to do: 10 is already the capacity, and 3 used plus 7 requested
        // fits it exactly. The recorder would see even a temporary allocation.
        EnsureHierarchyCapacity(AsTransform(root), 7);
        EXPECT_TRUE(recorder.Events().empty());
    }
    EXPECT_EQ(root->access.hierarchy, grown);
}

// Capacities past 4 GB of arrays, whether every array or only the later ones overflow, are
// refused with the planner's error and leave the hierarchy's block in place.
TEST_F(TransformHierarchyTest, ACapacityWhoseBlockPassesFourGigabytesIsRefusedAndKeepsTheHierarchy)
{
    FakeTransform* root = tree.Add(nullptr);
    tree.Add(root);
    BuildHierarchyFromRoot(AsTransform(root));
    TransformHierarchy* kept = root->access.hierarchy;
    for (const uint32_t capacity : {uint32_t(INT32_MAX), 60000000u, 0xFFFFFFFFu})
    {
        LogCapture log;
        // The refusal shows up as a false result and one log entry, with the old block and its
        // capacity of 2 untouched. Asking the allocator directly for the same capacity gives null.
        EXPECT_FALSE(SetHierarchyCapacity(AsTransform(root), capacity)) << capacity;
        ASSERT_EQ(log.Count(), 1u) << capacity;
        EXPECT_EQ(log.Entries()[0].text, "ArrayBlockPlanner: planned block exceeds 4 GB") << capacity;
        EXPECT_EQ(root->access.hierarchy, kept) << capacity;
        EXPECT_EQ(GetHierarchyCapacity(AsTransform(root)), 2u) << capacity;
        EXPECT_EQ(AllocateTransformHierarchy(capacity), nullptr) << capacity;
    }
    // An ordinary capacity still works after the refusals, so they leave no lasting state behind.
    EXPECT_TRUE(SetHierarchyCapacity(AsTransform(root), 16));
    EXPECT_EQ(GetHierarchyCount(AsTransform(root)), 2u);
}

// Indices released out of order make the free chain non-ascending; a subtree copied into them
// must still get correct parents and counts.
TEST_F(TransformHierarchyTest, SubtreeMovedIntoShuffledFreeIndicesRebindsCorrectly)
{
    FakeTransform* rb = tree.Add(nullptr);
    FakeTransform* c1 = tree.Add(rb);
    FakeTransform* c2 = tree.Add(rb);
    FakeTransform* c3 = tree.Add(rb);
    BuildHierarchyFromRoot(AsTransform(rb));
    SetHierarchyCapacity(AsTransform(rb), 8);
    TransformHierarchy& b = *rb->access.hierarchy;
    // Each removed node is a leaf, so its chain segment starts and ends at the same index. It
    // leaves the used chain before it is released, because used and free entries are linked
    // through the same next indices.
    for (FakeTransform* gone : {c1, c3})
    {
        const int32_t i = gone->access.index;
        b.UnlinkChain(i, i);
        b.AddToDeepChildCounts(0, -1);
        b.ReleaseChain(i, i);
        gone->father = nullptr;
        gone->access = {nullptr, -1};
    }
    rb->children = {c2};
    // Released entries go to the front of the free chain. Releasing 1 and then 3 in front of 4 to
    // 7 gives 3, 1, 4, 5, 6, 7.
    ASSERT_EQ(b.firstFree, 3);
    ASSERT_EQ(b.nextIndices[3], 1);

    FakeTransform* ra = tree.Add(nullptr);
    FakeTransform* x = tree.Add(ra, {0, 0, 0}, {-1, 1, 1});
    FakeTransform* y = tree.Add(x);
    FakeTransform* z = tree.Add(x, {0, 0, 0}, {1, -1, 1});
    TransformHierarchy& a = *BuildHierarchyFromRoot(AsTransform(ra));

    int32_t first = -1, last = -1;
    // The three copied entries take free indices in chain order: 3, then 1, then 4. Index order
    // therefore no longer matches tree order, and code that needs tree order must follow the
    // chain.
    TransformHierarchy::CopySubtreeToFreeIndices(a, x->access.index, b, first, last, 0, false);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(b.firstFree, 5);
    const int32_t after = c2->access.index;
    b.LinkChainAfter(after, first, last);
    ra->children.clear();
    x->father = c2;
    c2->children.push_back(x);
    b.parentIndices[first] = after;
    // The copied top entry already holds its subtree count of 3, and adding that from the new
    // father upwards turns 1 into 4 there and 2 into 5 at the root.
    b.AddToDeepChildCounts(after, static_cast<int>(b.deepChildCounts[first]));
    b.RebindSubtree(first);

    EXPECT_EQ(x->access.index, 3);
    EXPECT_EQ(y->access.index, 1);
    EXPECT_EQ(z->access.index, 4);
    EXPECT_EQ(UsedChain(b), (std::vector<int32_t>{0, 2, 3, 1, 4}));
    EXPECT_EQ(b.parentIndices[3], 2);
    EXPECT_EQ(b.parentIndices[1], 3);
    EXPECT_EQ(b.parentIndices[4], 3);
    EXPECT_EQ(b.deepChildCounts[0], 5u);
    EXPECT_EQ(b.deepChildCounts[2], 4u);
    // Two mirroring levels cancel on z.
    EXPECT_EQ(ComputeTransformType(b, 4), kNonUniformScaleTransform);
    // This child has unit scale, so it reports the single mirroring of its father.
    EXPECT_EQ(ComputeTransformType(b, 1), 6u);
}

TEST_F(TransformHierarchyTest, CopyBitsWithAndWithoutReplace)
{
    FakeTransform* root = tree.Add(nullptr);
    tree.Add(root);
    TransformHierarchy& s = *BuildHierarchyFromRoot(AsTransform(root));
    s.systemInterested[0] = s.systemInterested[1] = 0b0110;
    s.systemChanged[0] = s.systemChanged[1] = 0;

    TransformHierarchy* kept = AllocateTransformHierarchy(2);
    // Without replace the interest bits are kept, and a mask bit is marked as changed only where
    // the entry is interested: 0011 and 0110 leave 0010.
    TransformHierarchy::CopySubtreeToNewHierarchy(s, 0, *kept, 0b0011, false);
    EXPECT_EQ(kept->systemInterested[1], 0b0110u);
    EXPECT_EQ(kept->systemChanged[1], 0b0010u);
    EXPECT_EQ(kept->combinedSystemChanged, 0b0010u);
    EXPECT_EQ(kept->firstFree, -1);

    TransformHierarchy* replaced = AllocateTransformHierarchy(3);
    // With replace the mask becomes both the interest and the changed bits, while the combined
    // bits stay 0. The spare third entry heads the free chain, so its previous index is -1.
    TransformHierarchy::CopySubtreeToNewHierarchy(s, 0, *replaced, 0b1000, true);
    EXPECT_EQ(replaced->systemInterested[1], 0b1000u);
    EXPECT_EQ(replaced->systemChanged[1], 0b1000u);
    EXPECT_EQ(replaced->combinedSystemChanged, 0u);
    EXPECT_EQ(replaced->firstFree, 2);
    EXPECT_EQ(replaced->prevIndices[2], -1);

    // Marks only reach the watching systems.
    kept->MarkSubtreeChanged(0, 0b1100);
    // Of the mask 1100, the interest 0110 lets 0100 through, which joins the 0010 already set.
    EXPECT_EQ(kept->systemChanged[1], 0b0110u);
    // Parent indices are the rebinding's job, not the copy's.
    replaced->parentIndices[0] = -1;
    replaced->parentIndices[1] = 0;
    // The ancestor marking climbs the parent indices, so they had to be filled in first. Interest
    // 1000 filters the mask 1001 down to 1000.
    replaced->MarkAncestorsChanged(1, 0b1001);
    EXPECT_EQ(replaced->combinedSystemChanged, 0b1000u);
    DestroyTransformHierarchy(kept);
    DestroyTransformHierarchy(replaced);
    // Destroying a null hierarchy is accepted and does nothing.
    DestroyTransformHierarchy(nullptr);
}

// Links that make no tree end the walk instead of looping, and a chain deeper than the walk's
// own frames still lays out in pre-order: a father cycle stops where it closes, a child naming
// another father or a null child is left out.
TEST_F(TransformHierarchyTest, BuildingStopsAtLinksThatMakeNoTreeAndTakesDeepChains)
{
    std::vector<FakeTransform*> chain{tree.Add(nullptr)};
    for (int i = 1; i < 300; ++i)
        chain.push_back(tree.Add(chain.back()));
    // Starting at the deepest node makes the climb pass 299 fathers before the layout begins.
    TransformHierarchy* deep = BuildHierarchyFromRoot(AsTransform(chain.back()));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->deepChildCounts[0], 300u);
    for (int i = 0; i < 300; ++i)
    {
        EXPECT_EQ(chain[i]->access.index, i);
        EXPECT_EQ(deep->parentIndices[i], i - 1);
    }
    // The chain's root would otherwise hand the freed block to the tree's clean-up a second time.
    DestroyTransformHierarchy(deep);
    for (FakeTransform* t : chain)
        t->access = TransformAccess{};

    FakeTransform* a = tree.Add(nullptr);
    FakeTransform* b = tree.Add(a);
    a->father = b; // each the other's father and child
    b->children.push_back(a);
    FakeTransform* stranger = tree.Add(nullptr);
    b->children.push_back(stranger);
    b->children.push_back(nullptr);
    // Climbing from this node reaches its father and then itself again, so it becomes the top.
    // Going down, its first child is taken, the stranger has no father and is left out, as is the
    // null, and the child's link back to the top adds nothing: two entries remain.
    TransformHierarchy* cyclic = BuildHierarchyFromRoot(AsTransform(b));
    ASSERT_NE(cyclic, nullptr);
    EXPECT_EQ(cyclic->deepChildCounts[0], 2u);
    EXPECT_EQ(cyclic->transforms[0], AsTransform(b));
    EXPECT_EQ(cyclic->transforms[1], AsTransform(a));
    DestroyTransformHierarchy(cyclic);
}
} // namespace
