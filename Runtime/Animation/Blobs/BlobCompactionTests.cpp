/*
 * Checks compact copies by exact offsets and sizes, by the values they carry over, and by
 * compacting them a second time. The sources are built piece by piece, as single allocations or in
 * an arena, so their layout differs from the compact one. Single records come first, then a
 * controller memory with nested arrays, then whole avatar constants.
 */
#include "Runtime/Animation/Blobs/BlobCompaction.h"

#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Controller/StateMachineRecords.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(BlobCompaction, RecordSizesInTheCompactImage)
{
    struct Case
    {
        const char* name;
        size_t size, expected;
    };
    const Case cases[] = {
        {"Node", CompactRecordSize(Node{}), 8},
        {"Skeleton", CompactRecordSize(Skeleton{}), 20},
        {"SkeletonPose", CompactRecordSize(SkeletonPose{}), 8},
        {"Hand", CompactRecordSize(Hand{}), 60},
        {"Axes", CompactRecordSize(Axes{}), 96},
        {"Handle", CompactRecordSize(Handle{}), 64},
        {"Collider", CompactRecordSize(human::Collider{}), 80},
        {"Human", CompactRecordSize(Human{}), 416},
        {"AvatarConstant", CompactRecordSize(AvatarConstant{}), 112},
        {"AvatarMemory", CompactRecordSize(AvatarMemory{}), 176},
        {"ControllerMemory", CompactRecordSize(ControllerMemory{}), 28},
        {"StateMachineMemory", CompactRecordSize(StateMachineMemory{}), 88},
        {"ValueArray", CompactRecordSize(ValueArray{}), 48},
    };
    // The name is printed with a mismatch, since the loop gives all cases the same source line.
    for (const Case& c : cases)
        EXPECT_EQ(c.size, c.expected) << c.name;
}

// Compacts the block once more: a compact block is its own compact image.
template <typename T>
void ExpectCompactIsFixedPoint(const T& compact, size_t size, RuntimeAllocator& allocator)
{
    size_t again = 0;
    T* copy = CopyBlob(compact, allocator, again);
    ASSERT_NE(copy, nullptr);
    // The sizes must agree before the bytes are compared, because the comparison reads size bytes
    // from both blocks. Offsets can be compared as bytes too: the same layout gives the same
    // distances at any address.
    ASSERT_EQ(again, size);
    EXPECT_EQ(std::memcmp(copy, &compact, size), 0);
    allocator.Deallocate(copy);
}

TEST(BlobCompaction, AvatarMemoryKeepsTheFourthLanesAndIsAFixedPoint)
{
    LabelAllocator allocator{kMemAnimation};
    auto* memory = new (allocator.Allocate(sizeof(AvatarMemory), 16)) AvatarMemory();
    memory->m_Pivot = float3(1, 2, 3);
    // The constructor with three values does not take the fourth lane, so it gets a value of its
    // own here. A copy that carried only x, y and z would lose the 7.
    memory->m_Pivot.lane3 = 7.0f;
    memory->m_LeftFootX.t.lane3 = -2.0f;
    memory->m_SkeletonPoseOutputReady = true;
    size_t size = 0;
    AvatarMemory* compact = CopyBlob(*memory, allocator, size);
    ASSERT_NE(compact, nullptr);
    // The whole copy is as large as the record alone, so nothing is placed after it.
    EXPECT_EQ(size, 176u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(compact) % 16, 0u);
    EXPECT_EQ(compact->m_Pivot.lane3, 7.0f);
    EXPECT_EQ(compact->m_LeftFootX.t.lane3, -2.0f);
    // This weight, m_FirstEval and the rotation below are not set by the test; they show that the
    // constructor's defaults survive the copy.
    EXPECT_EQ(compact->m_PivotWeight, 0.5f);
    EXPECT_TRUE(compact->m_FirstEval && compact->m_SkeletonPoseOutputReady);
    EXPECT_EQ(compact->m_AvatarX.q, float4(0, 0, 0, 1));
    ExpectCompactIsFixedPoint(*compact, size, allocator);
    allocator.Deallocate(compact);
    allocator.Deallocate(memory);
}

// Two state machines with 0 and 3 motion sets, two layers and a few values, made piece by piece.
struct ControllerCompactionFixture : ::testing::Test
{
    // Declared first because members are initialized in order of declaration and the initializers
    // below allocate from it.
    LabelAllocator allocator{kMemAnimation};
    StateMachineConstant* machines[2] = {
        new (allocator.Allocate(sizeof(StateMachineConstant), 4)) StateMachineConstant(),
        new (allocator.Allocate(sizeof(StateMachineConstant), 4)) StateMachineConstant()};
    LayerConstant* layers[2] = {CreateLayerConstant(0, 0, allocator), CreateLayerConstant(1, 0, allocator)};
    // There is no quaternion among the values, which gives the layout test an empty array to look
    // at.
    ValueArrayConstant* values = MakeValueConstant(allocator, {kValueTypeFloat, kValueTypePosition, kValueTypeBool});
    ControllerConstant* constant = nullptr;
    ControllerMemory* memory = nullptr;

    ControllerCompactionFixture()
    {
        // These edits come before the memory is created, since its arrays and starting values are
        // taken from the constant: 3 motion sets give 3 auto weights, default state 4 becomes the
        // current state and 0.5 the second layer's weight.
        machines[1]->m_MotionSetCount = 3;
        machines[1]->m_DefaultState = 4;
        layers[1]->m_DefaultWeight = 0.5f;
        constant = CreateControllerConstantHeader(2, layers, 2, machines, values, nullptr, allocator);
        memory = CreateControllerMemory(*constant, allocator);
        memory->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[2] = 0.75f;
        memory->m_Values->m_PositionValues[0] = float3(1, 2, 3);
        memory->m_Values->m_PositionValues[0].lane3 = 9.0f;
        memory->m_Values->m_BoolValues[0] = true;
    }
    ~ControllerCompactionFixture() override
    {
        // The memory and the header go first. The layers, machines and values were allocated
        // separately by this fixture, so it frees them itself.
        DestroyControllerMemory(memory, allocator);
        DestroyControllerConstantHeader(constant, allocator);
        for (LayerConstant* layer : layers)
            allocator.Deallocate(layer);
        for (StateMachineConstant* machine : machines)
            allocator.Deallocate(machine);
        DestroyValueRecord(values, allocator);
    }
};

TEST_F(ControllerCompactionFixture, LayoutIsDepthFirstInFieldOrder)
{
    const int before = AnimationLabelAllocations();
    size_t size = 0;
    ControllerMemory* compact = CopyBlob(*memory, allocator, size);
    ASSERT_NE(compact, nullptr);
    // The temporary image is allocated under kMemDynamicArray and so does not show up in this
    // count.
    EXPECT_EQ(AnimationLabelAllocations() - before, 1) << "one block";
    const char* base = reinterpret_cast<const char*>(compact);
    // Distance in bytes from the start of the compact block.
    const auto at = [&](const void* p) { return reinterpret_cast<const char*>(p) - base; };

    // 28-byte record, the two state machine offsets, the first memory (no auto weights), the
    // second right after it and then its 3 floats, the layer weights, the value array.
    EXPECT_EQ(at(compact->m_StateMachineMemory.Get()), 28);
    // Two offsets of 4 bytes follow the 28-byte root: 28 + 8 = 36.
    EXPECT_EQ(at(compact->m_StateMachineMemory[0].Get()), 36);
    EXPECT_TRUE(compact->m_StateMachineMemory[0]->m_MotionSetAutoWeightArray.IsNull());
    // The first machine has no auto weights, so the second record starts right behind its 88
    // bytes, at 124.
    EXPECT_EQ(at(compact->m_StateMachineMemory[1].Get()), 36 + 88);
    EXPECT_EQ(at(compact->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray.Get()), 36 + 88 + 88);
    EXPECT_EQ(compact->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[2], 0.75f);
    EXPECT_EQ(compact->m_StateMachineMemory[1]->m_CurrentStateIndex, 4);
    // The three weights start at 212 and take 12 bytes, which puts the layer weights at 224 and,
    // two floats later, the value array at 232.
    EXPECT_EQ(at(compact->m_LayerWeights.Get()), 36 + 88 + 88 + 12);
    EXPECT_EQ(compact->m_LayerWeights[1], 0.5f);
    const ValueArray& v = *compact->m_Values;
    EXPECT_EQ(at(&v), 36 + 88 + 88 + 12 + 8);
    // The record ends at 232 + 48 = 280, and the next multiple of 16 is 288.
    EXPECT_EQ(at(v.m_PositionValues.begin()), 288) << "16-aligned after the 48-byte record at 232";
    EXPECT_EQ(v.m_PositionValues[0].lane3, 9.0f);
    EXPECT_TRUE(v.m_QuaternionValues.data.IsNull()) << "an empty array takes no room";
    // One position takes 16 bytes with its fourth lane, so the float lies at 304 and the bool at
    // 308.
    EXPECT_EQ(at(v.m_FloatValues.begin()), 304);
    EXPECT_EQ(at(v.m_BoolValues.begin()), 308);
    EXPECT_TRUE(v.m_BoolValues[0]);
    // The last bool ends at 309; the total is not rounded up to an alignment.
    EXPECT_EQ(size, 309u);

    ExpectCompactIsFixedPoint(*compact, size, allocator);
    allocator.Deallocate(compact);
}

TEST_F(ControllerCompactionFixture, TooSmallFixedBlockAnswersNullWithTheNeededSize)
{
    // 128 bytes are fewer than the 309 needed, so the allocator refuses and nothing is copied.
    alignas(16) char small[128];
    FixedBlockAllocator tooSmall(small, sizeof(small));
    size_t size = 0;
    EXPECT_EQ(CopyBlob(*memory, tooSmall, size), nullptr);
    EXPECT_EQ(size, 309u);

    // A block of the size told takes the copy (how playback restores a recorded frame).
    std::vector<char> storage(size + 16);
    // Moves to the next multiple of 16 inside the 16 spare bytes: an address with remainder 8
    // moves by 8, and the outer modulo turns 16 into 0 for one already aligned. Without this the
    // allocator would skip bytes itself and the copy would no longer fit in exactly size bytes.
    void* aligned = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16;
    FixedBlockAllocator fits(aligned, size);
    ControllerMemory* restored = CopyBlob(*memory, fits, size);
    ASSERT_EQ(static_cast<void*>(restored), aligned);
    EXPECT_EQ(restored->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[2], 0.75f);
}

TEST(BlobCompaction, AvatarConstantCompactsWithoutRoomForMissingAxes)
{
    BlobAllocator arena;
    // 64 KiB are set aside first, so the pieces of the constant are placed one after the other in
    // this chunk while they fit.
    arena.Reserve(1 << 16);
    AvatarConstant* constant = BuildTestGenericConstant(arena);
    Skeleton& rootMotion = *constant->m_RootMotionSkeleton;
    // Count and pointer are cleared together, so the record consistently describes a skeleton
    // without axes.
    rootMotion.m_AxesCount = 0;
    rootMotion.m_AxesArray.Set(nullptr);

    LabelAllocator allocator{kMemAnimation};
    size_t size = 0;
    AvatarConstant* compact = CopyBlob(*constant, allocator, size);
    ASSERT_NE(compact, nullptr);
    const char* base = reinterpret_cast<const char*>(compact);
    // 112 is the size of the AvatarConstant record itself, as in the table of record sizes.
    EXPECT_EQ(reinterpret_cast<const char*>(compact->m_AvatarSkeleton.Get()) - base, 112) << "the skeleton follows the root";
    EXPECT_TRUE(compact->m_RootMotionSkeleton->m_AxesArray.IsNull());
    EXPECT_EQ(compact->m_RootMotionSkeleton->m_Count, 2u);
    // Source and copy are compared value by value, because their offsets differ with the layout.
    EXPECT_EQ(compact->m_AvatarSkeleton->m_ID[4], constant->m_AvatarSkeleton->m_ID[4]);
    EXPECT_EQ(compact->m_AvatarSkeleton->m_AxesArray[2].m_Limit.m_Max, constant->m_AvatarSkeleton->m_AxesArray[2].m_Limit.m_Max);
    EXPECT_EQ(compact->m_DefaultPose->m_X[3], constant->m_DefaultPose->m_X[3]);
    EXPECT_EQ(compact->m_RootMotionBoneX, constant->m_RootMotionBoneX);
    EXPECT_EQ(compact->m_RootMotionSkeletonIndexArray.size(), constant->m_RootMotionSkeletonIndexArray.size());
    ExpectCompactIsFixedPoint(*compact, size, allocator);
    allocator.Deallocate(compact);
}

TEST(BlobCompaction, HumanoidConstantIsAFixedPoint)
{
    BlobAllocator arena;
    arena.Reserve(1 << 16);
    AvatarConstant* constant = BuildTestHumanoidConstant(arena);
    LabelAllocator allocator{kMemAnimation};
    size_t size = 0;
    AvatarConstant* compact = CopyBlob(*constant, allocator, size);
    ASSERT_NE(compact, nullptr);
    ASSERT_FALSE(compact->m_Human.IsNull());
    // A 16-byte aligned address needs both an aligned block and an aligned place for the record
    // inside the image.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(compact->m_Human.Get()) % 16, 0u);
    // Only the part ahead of m_Skeleton has to agree byte for byte. An offset further on depends
    // on where its target lies, which may differ between arena and block.
    EXPECT_EQ(std::memcmp(compact->m_Human.Get(), constant->m_Human.Get(), offsetof(Human, m_Skeleton)), 0);
    ExpectCompactIsFixedPoint(*compact, size, allocator);
    allocator.Deallocate(compact);
}
} // namespace
