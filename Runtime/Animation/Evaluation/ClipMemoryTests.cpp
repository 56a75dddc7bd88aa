// The least clip sampler: dense rows interpolated and clamped, streamed keys decoded forward and
// again from the start when time goes back, constant curves copied, and the clip time of a
// normalized time under the loop settings.
#include "Runtime/Animation/Evaluation/ClipMemory.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct SampledClip
{
    ClipBlockAllocator blocks;
    Clip* clip = nullptr;
    LabelAllocator allocator{kMemAnimation};

    SampledClip()
    {
        blocks.Reserve(1024);
        clip = new (blocks.Allocate(sizeof(Clip), 4)) Clip();
        // Streamed curve 0: 0 + t from 0 on, then the constant 5 from 1 on.
        FillBlob<uint32_t>(blocks, clip->m_StreamedClip.data,
                           {Word(0.0f), 1, 0, Word(0.0f), Word(0.0f), Word(1.0f), Word(0.0f), Word(1.0f), 1, 0,
                            Word(0.0f), Word(0.0f), Word(0.0f), Word(5.0f), Word(1e30f), 0});
        clip->m_StreamedClip.curveCount = 1;
        // Dense curve 1: 3 frames at 30 per second, values 0, 3, 6.
        clip->m_DenseClip.m_FrameCount = 3;
        clip->m_DenseClip.m_CurveCount = 1;
        clip->m_DenseClip.m_SampleRate = 30.0f;
        FillBlob<float>(blocks, clip->m_DenseClip.m_SampleArray, {0.0f, 3.0f, 6.0f});
        FillBlob<float>(blocks, clip->m_ConstantClip.data, {7.5f});
    }
};

TEST(ClipMemory, SamplesStreamedDenseAndConstantCurvesInOrder)
{
    SampledClip c;
    const int before = AnimationLabelAllocations();
    ClipMemory* memory = CreateClipMemory(*c.clip, c.allocator);
    EXPECT_EQ(memory->m_ConstantCurveCount, 1u);
    EXPECT_TRUE(std::isinf(memory->m_LastTime) && memory->m_LastTime < 0.0f);
    ClipOutput* output = CreateClipOutput(*c.clip, c.allocator);
    ASSERT_EQ(output->m_Count, 3u);
    struct Case
    {
        float time, streamed, dense;
    } cases[] = {{0.05f, 0.05f, 4.5f}, {0.5f, 0.5f, 6.0f}, {2.0f, 5.0f, 6.0f},
                 {0.25f, 0.25f, 6.0f}, // back in time: decoded again from the start
                 {-1.0f, NAN, 0.0f}};  // before the first dense frame: the first frame's values
    for (const Case& k : cases)
    {
        EvaluateClip(*c.clip, *memory, k.time, output->m_Values);
        if (!std::isnan(k.streamed))
        {
            EXPECT_NEAR(output->m_Values[0], k.streamed, 1e-5f) << k.time;
        }
        EXPECT_NEAR(output->m_Values[1], k.dense, 1e-4f) << k.time;
        EXPECT_EQ(output->m_Values[2], 7.5f) << k.time;
    }
    DestroyClipOutput(output, c.allocator);
    DestroyClipMemory(memory, c.allocator);
    EXPECT_EQ(AnimationLabelAllocations(), before);
}

TEST(ClipMemory, DamagedStreamedDataStopsTheDecode)
{
    SampledClip c;
    // A key count larger than the words left, and a key of a curve the clip does not have.
    FillBlob<uint32_t>(c.blocks, c.clip->m_StreamedClip.data,
                       {Word(0.0f), 1, 7, Word(1.0f), Word(1.0f), Word(1.0f), Word(1.0f), Word(0.5f), 1000, 0});
    ClipMemory* memory = CreateClipMemory(*c.clip, c.allocator);
    float out[3] = {};
    EvaluateClip(*c.clip, *memory, 1.0f, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(memory->m_ReadPosition, 28u) << "past the first frame only";
    DestroyClipMemory(memory, c.allocator);
}

TEST(ClipMemory, ClipTimeTable)
{
    struct Case
    {
        float a, offset;
        bool loop;
        float speed;
        bool negative;
        float time, n, cycle;
    } cases[] = {
        {0.25f, 0.0f, false, 1.0f, false, 1.5f, 0.25f, 0.0f},  // start 1, stop 3
        {1.75f, 0.0f, true, 1.0f, false, 2.5f, 0.75f, 1.0f},
        {1.75f, 0.5f, true, 1.0f, false, 1.5f, 0.25f, 2.0f},   // the offset moves the loop
        {1.75f, 0.5f, false, 1.0f, false, 3.0f, 1.0f, 0.0f},   // but not a clamped clip
        {-0.25f, 0.0f, true, 1.0f, true, 2.5f, 0.75f, -0.0f},  // backwards: fraction plus one
        {0.25f, 0.0f, false, -1.0f, false, 2.5f, 0.75f, 0.0f}, // reverse speed mirrors
    };
    for (const Case& k : cases)
    {
        float n = 0.0f, cycle = 0.0f;
        EXPECT_NEAR(ComputeClipTime(k.a, 1.0f, 3.0f, k.offset, k.loop, k.speed, k.negative, n, cycle), k.time, 1e-5f)
            << k.a << " " << k.offset;
        EXPECT_NEAR(n, k.n, 1e-5f);
        EXPECT_EQ(cycle, k.cycle);
    }
}
} // namespace
