/*
 * Checks the blend tree evaluator and its weight rules, partly on whole trees and partly by
 * calling a rule directly on hand-made blend data. A tree test adds nodes parent first, sets
 * parameter values and evaluates; the first evaluation gathers the nodes into the tree, so later
 * ones may change values but not add nodes. Records made for a direct rule call belong to no tree
 * and are freed by the test that made them. When a test ends, the fixture frees the rest and
 * compares the allocation count with the one taken at the start, so a leak in a test body fails
 * too.
 */
#include "Runtime/Animation/Controller/BlendTree.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
// Stands for "no parameter": as a direct child's id it matches none of the fixture's values, so
// that child weighs 0.
constexpr uint32_t kNone = 0xFFFFFFFF;

// T is deduced from both the array and the list, so literals must have the exact element type, as
// in {1u} for an index list. The elements come from the allocator and must be freed by whoever
// owns the array.
template <typename T>
void Fill(BlobArray<T>& array, RuntimeAllocator& allocator, std::initializer_list<T> values)
{
    T* elements = array.Resize(allocator, static_cast<uint32_t>(values.size()));
    for (const T& value : values)
        *elements++ = value;
}

// A tree built at run time node by node, freed by DestroyRuntimeBlendTree; parameters are the
// floats of a hand-made constant (ids 100, 101, …).
struct BlendTreeFixture : ::testing::Test
{
    // Members are initialised in declaration order: the allocator comes first because later
    // members use it, and the count is read before any of them allocates.
    LabelAllocator allocator{kMemAnimation};
    // Counted once the classes are up: their initialization makes singletons of this label
    // (the legacy animation's manager) that live until shutdown.
    int allocationsBefore = (EnsureAnimationTestClasses(), AnimationLabelAllocations());
    // Creation order is the node index that child lists refer to.
    std::vector<BlendTreeNodeConstant*> nodes;
    // Null until Finish runs; Evaluate and the destructor test it so that the tree is built once.
    BlendTreeConstant* tree = nullptr;
    // Ids 100, 101 and 102 map to m_FloatValues[0], [1] and [2].
    ValueArrayConstant* constant = MakeValueConstant(allocator, {kValueTypeFloat, kValueTypeFloat, kValueTypeFloat});
    ValueArray* values = CreateValueArray(*constant, allocator);
    BlendTreeInput input{constant, values};
    BlendTreeOutput* output = CreateBlendTreeOutput(8, allocator);
    // Room for 8 nodes; the largest tree here has 5, and a bigger one needs larger numbers here
    // and for the output.
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(8, allocator);

    ~BlendTreeFixture() override
    {
        // Nodes are freed through the tree, so one is built even for a test that never evaluated;
        // without nodes it is simply empty.
        if (tree == nullptr)
            Finish();
        DestroyRuntimeBlendTree(tree, allocator);
        DestroyBlendTreeOutput(output, allocator);
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyValueRecord(values, allocator);
        DestroyValueRecord(constant, allocator);
        // Must stay after all the frees above, or the fixture's own memory would count as leaked.
        EXPECT_EQ(AnimationLabelAllocations(), allocationsBefore);
    }

    // Children are indices and may name nodes not added yet. The returned reference stays valid as
    // more nodes are added, because the vector holds pointers.
    BlendTreeNodeConstant& Node(uint32_t blendType, std::initializer_list<uint32_t> children, uint32_t eventID = kNone,
                                uint32_t eventYID = kNone)
    {
        auto* node = new (allocator.Allocate(sizeof(BlendTreeNodeConstant), 4)) BlendTreeNodeConstant();
        node->m_BlendType = blendType;
        node->m_BlendEventID = eventID;
        node->m_BlendEventYID = eventYID;
        Fill(node->m_ChildIndices, allocator, children);
        nodes.push_back(node);
        return *node;
    }
    BlendTreeNodeConstant& Leaf(uint32_t clipID, float duration = 1.0f)
    {
        BlendTreeNodeConstant& node = Node(0, {});
        node.m_ClipID = clipID;
        node.m_Duration = duration;
        return node;
    }
    // Takes one threshold per child, in child order. The data now hangs off the node and is freed
    // with the tree.
    void Thresholds(BlendTreeNodeConstant& node, std::initializer_list<float> thresholds)
    {
        auto* data = new (allocator.Allocate(sizeof(Blend1dDataConstant), 4)) Blend1dDataConstant();
        Fill(data->m_ChildThresholdArray, allocator, thresholds);
        node.m_Blend1dData.Set(data);
    }
    void Positions(BlendTreeNodeConstant& node, std::initializer_list<Vector2f> positions)
    {
        auto* data = new (allocator.Allocate(sizeof(Blend2dDataConstant), 4)) Blend2dDataConstant();
        Fill(data->m_ChildPositionArray, allocator, positions);
        node.m_Blend2dData.Set(data);
    }
    void Direct(BlendTreeNodeConstant& node, std::initializer_list<uint32_t> ids, bool normalised)
    {
        auto* data = new (allocator.Allocate(sizeof(BlendDirectDataConstant), 4)) BlendDirectDataConstant();
        Fill(data->m_ChildBlendEventIDArray, allocator, ids);
        data->m_NormalizedBlendValues = normalised;
        node.m_BlendDirectData.Set(data);
    }
    // Blob records hold OffsetPtrs: they live in the allocator's memory, not on the stack.
    template <typename T>
    T& New()
    {
        // Memory from here is not reached by the destructor: the test frees the record's arrays
        // and then the record.
        return *new (allocator.Allocate(sizeof(T), alignof(T))) T();
    }
    void Finish()
    {
        tree = new (allocator.Allocate(sizeof(BlendTreeConstant), 4)) BlendTreeConstant();
        OffsetPtr<BlendTreeNodeConstant>* entries = tree->m_NodeArray.Resize(allocator, static_cast<uint32_t>(nodes.size()));
        for (BlendTreeNodeConstant* node : nodes)
            (entries++)->Set(node);
    }
    // Returns the weights of the emitted leaves only, so a leaf of weight 0 is missing from the
    // result instead of appearing as 0.
    std::vector<float> Evaluate(const AnimationSet* set = nullptr)
    {
        if (tree == nullptr)
            Finish();
        EvaluateBlendTree(*tree, input, *output, *workspace, set);
        std::vector<float> weights;
        // The capacity check ends the loop when the list is full and has no -1 entry.
        for (uint32_t k = 0; k < output->m_Capacity && output->m_Leaves[k].m_ClipID != -1; ++k)
            weights.push_back(output->m_Leaves[k].m_Weight);
        return weights;
    }
};

TEST_F(BlendTreeFixture, OneDimensionalRuleSharesBetweenTheTwoThresholdsAroundTheValue)
{
    Blend1dDataConstant& data = New<Blend1dDataConstant>();
    Fill(data.m_ChildThresholdArray, allocator, {0.0f, 1.0f, 2.0f});
    struct Case
    {
        float value;
        float expected[3];
    };
    // 1.5 lies halfway from 1 to 2, so those children get 0.5 each. Values past either end go
    // wholly to the end child, and a value on a threshold wholly to its child.
    for (const Case c : {Case{1.5f, {0, 0.5f, 0.5f}}, Case{5.0f, {0, 0, 1}}, Case{-3.0f, {1, 0, 0}}, Case{1.0f, {0, 1, 0}}})
    {
        float weights[3];
        ComputeBlend1dWeights(data, c.value, weights, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(weights[i], c.expected[i]) << "value " << c.value << " child " << i;
    }
    allocator.Deallocate(data.m_ChildThresholdArray.begin());
    allocator.Deallocate(&data);
}

TEST_F(BlendTreeFixture, OneDimensionalRootWeighsLeavesAndTheirDuration)
{
    EnsureAnimationTestClasses();
    BlendTreeNodeConstant& root = Node(kBlendTreeSimple1D, {1, 2}, 100);
    Thresholds(root, {0.0f, 1.0f});
    Leaf(0, 2.0f);
    Leaf(1, 2.0f);
    values->m_FloatValues[0] = 0.25f;

    // Clip 0 lasts 1 s and clip 1 2 s: with m_Duration 2 their weighted lengths are 2 s and 4 s.
    ClipMuscleConstant muscles[2];
    muscles[0].m_StartTime = 0.0f;
    muscles[0].m_StopTime = 1.0f;
    // A start time other than 0 shows that the length is stop minus start: 3 - 1 = 2 s.
    muscles[1].m_StartTime = 1.0f;
    muscles[1].m_StopTime = 3.0f;
    AnimationClip* clips[2] = {NewTestObject<AnimationClip>("A"), NewTestObject<AnimationClip>("B")};
    AnimationSet::Clip records[2];
    for (int i = 0; i < 2; ++i)
    {
        clips[i]->SetMuscleClip(&muscles[i], sizeof(ClipMuscleConstant));
        records[i].m_Clip = clips[i];
    }
    const AnimationSet set{records, 2};

    EXPECT_EQ(Evaluate(&set), (std::vector<float>{0.75f, 0.25f}));
    // 0.75 * 2 s + 0.25 * 4 s = 2.5 s.
    EXPECT_FLOAT_EQ(output->m_Duration, 2.5f);
    // The time scale is the inverse of the leaf's m_Duration: 1 / 2.
    EXPECT_FLOAT_EQ(output->m_Leaves[0].m_TimeScale, 0.5f);
    EXPECT_EQ(output->m_Leaves[1].m_ClipSlot, 1);

    // Without a muscle clip the length is 0: the weights sum to 1, so the duration stays 0.
    records[1].m_Clip = nullptr;
    records[0].m_Clip = nullptr;
    Evaluate(&set);
    EXPECT_FLOAT_EQ(output->m_Duration, 0.0f);

    for (AnimationClip* clip : clips)
    {
        // The muscle constants are locals of this test, so each clip lets go of its own before it
        // is destroyed.
        clip->SetMuscleClip(nullptr, 0);
        DestroyObjectChecked(clip, true);
    }
}

TEST_F(BlendTreeFixture, LeafSlotsCountEveryClipLeafWhateverItsWeight)
{
    BlendTreeNodeConstant& root = Node(kBlendTreeSimple1D, {1, 2}, 100);
    Thresholds(root, {0.0f, 1.0f});
    Leaf(4);
    Leaf(7);
    values->m_FloatValues[0] = 1.0f;
    // The value sits on the second threshold: clip 4 weighs 0 and gets no record, so clip 7 comes
    // first in the list yet keeps slot 1.
    EXPECT_EQ(Evaluate(), (std::vector<float>{1.0f}));
    EXPECT_EQ(output->m_Leaves[0].m_ClipID, 7);
    EXPECT_EQ(output->m_Leaves[0].m_ClipSlot, 1);
}

TEST_F(BlendTreeFixture, MissingParameterGivesChildrenNoWeight)
{
    // The first node's weights would otherwise be left in the child weights for the second.
    BlendTreeNodeConstant& root = Node(kBlendTreeSimple1D, {1, 2}, 100);
    Thresholds(root, {0.0f, 1.0f});
    // No parameter has id 999. The root leaves {1, 0} in the child weights; if the inner node
    // reused them, its first leaf, clip 1, would be emitted with weight 1.
    BlendTreeNodeConstant& inner = Node(kBlendTreeSimple1D, {3, 4}, 999);
    Thresholds(inner, {0.0f, 1.0f});
    Leaf(0);
    Leaf(1);
    Leaf(2);
    values->m_FloatValues[0] = 0.0f; // all of the root's weight to the inner node
    EXPECT_TRUE(Evaluate().empty());
    // Unlike weighted leaves of zero length, which give a duration of 0.
    EXPECT_FLOAT_EQ(output->m_Duration, 1.0f) << "no weighted leaf: duration 1";
}

TEST_F(BlendTreeFixture, DirectBlendNormalisesOnlyASumAboveOne)
{
    BlendTreeNodeConstant& root = Node(kBlendTreeDirect, {1, 2, 3});
    Direct(root, {100, 101, kNone}, true);
    Leaf(0);
    Leaf(1);
    Leaf(2);
    values->m_FloatValues[0] = 0.8f;
    values->m_FloatValues[1] = 0.6f;
    std::vector<float> weights = Evaluate();
    // The kNone child weighs 0 and is not emitted; the other two sum to 1.4 and are divided by it.
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_NEAR(weights[0], 0.8f / 1.4f, 1e-6f);
    EXPECT_NEAR(weights[1], 0.6f / 1.4f, 1e-6f);
    values->m_FloatValues[1] = -0.6f;
    // The sum no longer exceeds 1, so 0.8 is left undivided.
    EXPECT_EQ(Evaluate(), (std::vector<float>{0.8f})) << "a negative value weighs 0 and lowers the sum to 0.2";
}

TEST_F(BlendTreeFixture, SimpleDirectionalAtTheOrigin)
{
    Blend2dDataConstant& noCentre = New<Blend2dDataConstant>();
    Fill(noCentre.m_ChildPositionArray, allocator, {Vector2f(1, 0), Vector2f(0, 1), Vector2f(-1, 0), Vector2f(0, -1)});
    float weights[4];
    ComputeBlend2dSimpleDirectionalWeights(noCentre, Vector2f(0, 0), weights, 4);
    // With no child at the origin, a point there has no direction to choose by, so all four share
    // equally.
    for (float w : weights)
        EXPECT_FLOAT_EQ(w, 0.25f);
    // Between the first two children with no centre: the leftover weight is spread over all.
    ComputeBlend2dSimpleDirectionalWeights(noCentre, Vector2f(0.5f, 0.5f), weights, 4);
    EXPECT_FLOAT_EQ(weights[0] + weights[1] + weights[2] + weights[3], 1.0f);
    // (0.5, 0.5) is half of (1, 0) plus half of (0, 1), so the two shares already reach 1 and
    // nothing is added to the first.
    EXPECT_FLOAT_EQ(weights[0], 0.5f);

    Blend2dDataConstant& twoCentres = New<Blend2dDataConstant>();
    // Children 0 and 2 both sit at the origin; the rule answers that with zero for all three,
    // child 1 included.
    Fill(twoCentres.m_ChildPositionArray, allocator, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 0)});
    float three[3];
    ComputeBlend2dSimpleDirectionalWeights(twoCentres, Vector2f(0.3f, 0.2f), three, 3);
    for (float w : three)
        EXPECT_EQ(w, 0.0f);
    allocator.Deallocate(noCentre.m_ChildPositionArray.begin());
    allocator.Deallocate(twoCentres.m_ChildPositionArray.begin());
    allocator.Deallocate(&noCentre);
    allocator.Deallocate(&twoCentres);
}

TEST_F(BlendTreeFixture, FreeformCartesianOutsideEveryBandSpreadsInsteadOfNaN)
{
    // Two children whose bands both refuse the blend point: every weight would be 0/0.
    Blend2dDataConstant& data = New<Blend2dDataConstant>();
    Fill(data.m_ChildPositionArray, allocator, {Vector2f(0, 0), Vector2f(1, 0)});
    // With m = 2, index 1 holds the vector from child 1 to child 0 and index 2 the one from 0 to
    // 1; the diagonal entries pair a child with itself.
    Fill(data.m_ChildPairVectorArray, allocator, {Vector2f(0, 0), Vector2f(-1, 0), Vector2f(1, 0), Vector2f(0, 0)});
    Fill(data.m_ChildPairAvgMagInvArray, allocator, {0.0f, 1.0f, 1.0f, 0.0f});
    MotionNeighborList* lists = data.m_ChildNeighborListArray.Resize(allocator, 2);
    Fill(lists[0].m_NeighborArray, allocator, {1u});
    Fill(lists[1].m_NeighborArray, allocator, {0u});
    float weights[2];
    ComputeBlend2dFreeformCartesianWeights(data, Vector2f(0.25f, 0.0f), weights, 2, workspace->m_VectorScratch);
    // Child 0 gets 1 - 0.25 * 1 = 0.75 and child 1 gets 1 - 0.75 * 1 = 0.25, which already sum to
    // 1.
    EXPECT_FLOAT_EQ(weights[0], 0.75f);
    EXPECT_FLOAT_EQ(weights[1], 0.25f);
    // Pair i→j at m·j + i; a pair scale of 10 puts the midpoint outside both bands.
    data.m_ChildPairAvgMagInvArray[1] = 10.0f;
    data.m_ChildPairAvgMagInvArray[2] = 10.0f;
    ComputeBlend2dFreeformCartesianWeights(data, Vector2f(0.5f, 0.0f), weights, 2, workspace->m_VectorScratch);
    // Each band now gives 1 - 0.5 * 10 = -4, which counts as 0; the zero sum is replaced by an
    // equal share of 1 / 2.
    EXPECT_FLOAT_EQ(weights[0], 0.5f);
    EXPECT_FLOAT_EQ(weights[1], 0.5f);
    // The same tree through the directional rule, which already spreads a zero sum.
    ComputeBlend2dFreeformDirectionalWeights(data, Vector2f(0.5f, 0.0f), weights, 2, workspace->m_VectorScratch);
    EXPECT_FALSE(std::isnan(weights[0]) || std::isnan(weights[1]));
    // The neighbour lists go first, because they are reached through the array freed in the next
    // loop.
    for (MotionNeighborList& list : data.m_ChildNeighborListArray)
        allocator.Deallocate(list.m_NeighborArray.begin());
    for (void* array : {static_cast<void*>(data.m_ChildPositionArray.begin()), static_cast<void*>(data.m_ChildPairVectorArray.begin()),
                        static_cast<void*>(data.m_ChildPairAvgMagInvArray.begin()),
                        static_cast<void*>(data.m_ChildNeighborListArray.begin())})
        allocator.Deallocate(array);
    allocator.Deallocate(&data);
}

TEST_F(BlendTreeFixture, SingleClipTreeHasOneFullWeightLeaf)
{
    BlendTreeConstant* single = CreateSingleClipBlendTree(3, allocator);
    EvaluateBlendTree(*single, input, *output, *workspace, nullptr);
    EXPECT_EQ(output->m_Leaves[0].m_ClipID, 3);
    EXPECT_EQ(output->m_Leaves[0].m_Weight, 1.0f);
    // The end marker directly follows the only leaf.
    EXPECT_EQ(output->m_Leaves[1].m_ClipID, -1);
    EXPECT_EQ(single->m_NodeArray[0]->m_BlendEventYID, kNone);
    // This tree is separate from the fixture's, so the destructor would not free it.
    DestroyRuntimeBlendTree(single, allocator);
    // Destroying a null tree must be harmless.
    DestroyRuntimeBlendTree(nullptr, allocator);
}
} // namespace
