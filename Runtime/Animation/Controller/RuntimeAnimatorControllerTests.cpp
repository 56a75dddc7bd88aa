// The fixed value name ids, the controller made for a single clip and the damper.
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace
{
// Counts what is still allocated, so a destruction that misses a block shows.
// Places the blocks one after another in one buffer, as the blob allocators do (a blob's offsets
// are 32 bits, so its records must sit near each other: separate heap blocks can be further
// apart, as under the address sanitizer), and counts the blocks not given back yet.
class CountingControllerAllocator final : public RuntimeAllocator
{
public:
    // Hands out the buffer front to back and gives null when a block does not fit, leaving the
    // count and the position as they were.
    void* Allocate(size_t size, size_t alignment) override
    {
        // Rounds the position up to the alignment: with 5 bytes used and alignment 4 the block
        // starts at 8. The buffer is itself aligned to 64, so an aligned offset gives an aligned
        // address for alignments that divide 64.
        const size_t offset = (m_Used + alignment - 1) / alignment * alignment;
        if (offset + size > sizeof(m_Buffer))
            return nullptr;
        m_Used = offset + size;
        ++live;
        return m_Buffer + offset;
    }
    // Space is not reused; a release only lowers the count. A block released twice can therefore
    // drive the count below zero instead of corrupting memory.
    void Deallocate(void*) override { --live; }
    int live = 0;

private:
    alignas(64) unsigned char m_Buffer[1 << 16];
    size_t m_Used = 0;
};

// Samples the first and last names and some between, so a name inserted or removed in the table
// shows as a shifted index.
TEST(ValueNameIds, AreTheCrcOfTheirNamesAtTheirIndex)
{
    const struct
    {
        uint32_t index;
        const char* name;
    } cases[] = {{0, "T"},        {11, "W"},         {22, "RangeA"},       {36, "OutE"},
                 {43, "GravityWeight"}, {51, "XO"},  {67, "LeftFoot.WeightT"}, {91, "RightFootSafeX"},
                 {92, "PositionX"}, {102, "DynamicCurve"}};
    for (const auto& c : cases)
    {
        EXPECT_STREQ(GetValueName(c.index), c.name) << c.index;
        EXPECT_EQ(GetValueNameId(c.index), ComputeCRC32OfString(c.name)) << c.index;
    }
    // zlib's CRC-32 of "T".
    EXPECT_EQ(GetValueNameId(0), 0xBE047A60u);
    // Equal ids collapse in the set, so a repeated name or a CRC collision would leave fewer than
    // kValueNameCount entries.
    std::set<uint32_t> distinct;
    for (uint32_t i = 0; i < kValueNameCount; ++i)
        distinct.insert(GetValueNameId(i));
    EXPECT_EQ(distinct.size(), kValueNameCount);
}

TEST(Damper, MovesByTheShareOfTheStepInTheDampTime)
{
    const struct
    {
        // The expected values follow from value + (target - value) * step / (step + damp time).
        // The first row moves 0.1 / 0.2 of the way, the second jumps for lack of a damp time, the
        // third shows that the sign of the step is ignored, and the last goes from 2 by a quarter
        // of the way to 0.
        float dampTime, value, target, delta, expected;
    } cases[] = {{0.1f, 0.0f, 1.0f, 0.1f, 0.5f},
                 {0.0f, 0.0f, 1.0f, 0.1f, 1.0f},
                 {0.1f, 0.0f, 1.0f, -0.1f, 0.5f},
                 {0.3f, 2.0f, 0.0f, 0.1f, 1.5f}};
    for (const auto& c : cases)
    {
        Damper damper{c.dampTime, c.value};
        damper.SetValue(c.target, c.delta);
        EXPECT_FLOAT_EQ(damper.m_Value, c.expected) << c.dampTime << " " << c.delta;
    }
}

TEST(SingleClipController, OneLoopingStateNamedAfterTheClipWithTheSourceParameters)
{
    EnsureAnimationTestClasses();
    BlobAllocator arena;
    const ControllerConstant* source = BuildTestController(arena);
    AnimationClip* clip = MakeRangeClip("Walk", 0.0f, 1.0f);
    // Serves the made controller alone; the source lives in the arena. The count at the end
    // therefore covers just the blocks of the controller under test.
    CountingControllerAllocator allocator;
    ControllerConstant* made = BuildSingleClipController(*clip, *source, allocator);

    const uint32_t id = ComputeCRC32OfString("Walk");
    ASSERT_EQ(made->m_LayerArray.size(), 1u);
    ASSERT_EQ(made->m_StateMachineArray.size(), 1u);
    const LayerConstant& layer = *made->m_LayerArray[0];
    EXPECT_EQ(layer.m_StateMachineIndex, 0u);
    EXPECT_EQ(layer.m_StateMachineMotionSetIndex, 0u);
    EXPECT_EQ(layer.m_BodyMask.word0, 0xFFFFFFFFu);
    EXPECT_EQ(layer.m_BodyMask.word2, 3u);
    // The layer gets a full body mask but no skeleton mask.
    EXPECT_TRUE(layer.m_SkeletonMask.IsNull());
    const StateMachineConstant& machine = *made->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantArray.size(), 1u);
    EXPECT_EQ(machine.m_DefaultState, 0u);
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    // This array and the state's transitions stay empty, so destruction also passes through its
    // branch for arrays without storage.
    EXPECT_TRUE(machine.m_AnyStateTransitionConstantArray.empty());
    const StateConstant& state = *machine.m_StateConstantArray[0];
    EXPECT_EQ(state.m_NameID, id);
    EXPECT_EQ(state.m_PathID, id);
    EXPECT_EQ(state.m_FullPathID, id);
    EXPECT_EQ(state.m_TagID, 0u);
    EXPECT_TRUE(state.m_Loop);
    EXPECT_TRUE(state.m_IKOnFeet);
    EXPECT_TRUE(state.m_WriteDefaultValues);
    EXPECT_FALSE(state.m_Mirror);
    EXPECT_EQ(state.m_Speed, 1.0f);
    EXPECT_TRUE(state.m_TransitionConstantArray.empty());
    ASSERT_EQ(state.m_BlendTreeConstantIndexArray.size(), 1u);
    EXPECT_EQ(state.m_BlendTreeConstantIndexArray[0], 0);
    const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0];
    ASSERT_EQ(tree.m_NodeArray.size(), 1u);
    EXPECT_EQ(tree.m_NodeArray[0]->m_ClipID, 0u);

    // The parameters are copies, not the source's records.
    ASSERT_NE(made->m_Values.Get(), source->m_Values.Get());
    ASSERT_EQ(made->m_Values->m_ValueArray.size(), source->m_Values->m_ValueArray.size());
    for (uint32_t i = 0; i < source->m_Values->m_ValueArray.size(); ++i)
    {
        EXPECT_EQ(made->m_Values->m_ValueArray[i].m_ID, source->m_Values->m_ValueArray[i].m_ID);
        EXPECT_EQ(made->m_Values->m_ValueArray[i].m_Type, source->m_Values->m_ValueArray[i].m_Type);
    }
    // The default values must have been copied as well as the parameter descriptions: a freshly
    // created value array alone would not carry the source's 1.5, 2 and true.
    ASSERT_EQ(made->m_DefaultValues->m_FloatValues.size(), 3u);
    EXPECT_EQ(made->m_DefaultValues->m_FloatValues[0], 1.5f);
    EXPECT_EQ(made->m_DefaultValues->m_IntValues[0], 2);
    EXPECT_TRUE(made->m_DefaultValues->m_BoolValues[1]);

    DestroySingleClipController(made, allocator);
    // Zero means as many releases as allocations, across the tree, state, machine, layer, values
    // and header.
    EXPECT_EQ(allocator.live, 0);
    DestroyObjectChecked(clip, true);
}
} // namespace
