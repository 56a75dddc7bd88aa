// Clip curve sampling: dense rows interpolated and clamped to the first and last frame, streamed
// keys decoded forward and again from the start when time goes back, constant curves copied, and
// streamed data cut short or with damaged counts read no further than it holds.
#include "Runtime/Animation/Controller/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct SamplingClip
{
    ClipBlockAllocator blocks;
    Clip* clip = nullptr;
    LabelAllocator allocator{kMemAnimation};

    SamplingClip()
    {
        blocks.Reserve(4096);
        clip = new (blocks.Allocate(sizeof(Clip), 4)) Clip();
    }
    // Streamed curve 0: keys at 0 {0, 0, 1, 0} (the line t) and at 1 {0, 0, 0, 5}.
    void TwoStreamedKeys()
    {
        FillBlob<uint32_t>(blocks, clip->m_StreamedClip.data,
                           {Word(0.0f), 1, 0, Word(0.0f), Word(0.0f), Word(1.0f), Word(0.0f), Word(1.0f), 1, 0,
                            Word(0.0f), Word(0.0f), Word(0.0f), Word(5.0f), Word(1e30f), 0});
        clip->m_StreamedClip.curveCount = 1;
    }
    // Dense: 3 frames at 30 per second from 0, values 0, 3, 6.
    void ThreeDenseFrames()
    {
        clip->m_DenseClip.m_FrameCount = 3;
        clip->m_DenseClip.m_CurveCount = 1;
        clip->m_DenseClip.m_SampleRate = 30.0f;
        FillBlob<float>(blocks, clip->m_DenseClip.m_SampleArray, {0.0f, 3.0f, 6.0f});
    }
};

TEST(ClipSampling, StreamedThenDenseThenConstantCurvesAtTimesForwardAndBack)
{
    SamplingClip c;
    c.TwoStreamedKeys();
    c.ThreeDenseFrames();
    FillBlob<float>(c.blocks, c.clip->m_ConstantClip.data, {7.5f});
    const int before = AnimationLabelAllocations();
    ClipMemory* memory = CreateClipMemory(*c.clip, c.allocator);
    EXPECT_EQ(memory->m_ConstantCurveCount, 1u);
    EXPECT_TRUE(std::isinf(memory->m_LastTime) && memory->m_LastTime < 0.0f);
    ClipOutput* output = CreateClipOutput(*c.clip, c.allocator);
    ASSERT_EQ(output->m_Count, 3u);
    struct Case
    {
        float time, streamed, dense;
    } cases[] = {{0.05f, 0.05f, 4.5f}, {0.5f, 0.5f, 6.0f}, {1.0f, 5.0f, 6.0f}, {2.0f, 5.0f, 6.0f},
                 {0.5f, 0.5f, 6.0f},   // back in time: decoded again from the start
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

// Within a frame before the begin time a dense curve used to blend away from its second frame with
// a negative factor, and a streamed one to go on with the cubic an earlier decode left: both give
// the first frame.
TEST(ClipSampling, TimesBeforeTheFirstFrameGiveTheFirstFramesValues)
{
    SamplingClip c;
    c.TwoStreamedKeys();
    c.ThreeDenseFrames();
    ClipMemory* memory = CreateClipMemory(*c.clip, c.allocator);
    ClipOutput* output = CreateClipOutput(*c.clip, c.allocator);
    struct Case
    {
        float earlier; // sampled first, to leave a decode behind
        float time;
    };
    for (const Case& k : {Case{2.0f, -0.01f}, Case{0.5f, -0.5f}, Case{2.0f, -1.0f / 60.0f}, Case{-3.0f, -0.001f}})
    {
        EvaluateClip(*c.clip, *memory, k.earlier, output->m_Values);
        EvaluateClip(*c.clip, *memory, k.time, output->m_Values);
        EXPECT_EQ(output->m_Values[0], 0.0f) << k.earlier << " then " << k.time;
        EXPECT_EQ(output->m_Values[1], 0.0f) << k.earlier << " then " << k.time;
    }
    // And on from there, forward as before.
    EvaluateClip(*c.clip, *memory, 0.05f, output->m_Values);
    EXPECT_NEAR(output->m_Values[0], 0.05f, 1e-6f);
    EXPECT_NEAR(output->m_Values[1], 4.5f, 1e-4f);
    DestroyClipOutput(output, c.allocator);
    DestroyClipMemory(memory, c.allocator);
}

TEST(ClipSampling, BackwardSeekRestartsTheDecodeAndForwardOnlyReadsOn)
{
    SamplingClip c;
    c.TwoStreamedKeys();
    ClipMemory* memory = CreateClipMemory(*c.clip, c.allocator);
    float out = 0.0f;
    EvaluateClip(*c.clip, *memory, 2.0f, &out);
    EXPECT_EQ(out, 5.0f);
    EXPECT_EQ(memory->m_ReadPosition, 56u) << "both key frames read, the end frame not";
    EvaluateClip(*c.clip, *memory, 0.5f, &out);
    EXPECT_NEAR(out, 0.5f, 1e-6f);
    EXPECT_EQ(memory->m_ReadPosition, 28u);
    EXPECT_EQ(memory->m_LastTime, 0.5f);
    DestroyClipMemory(memory, c.allocator);
}

TEST(ClipSampling, ConstantOnlyClipCopiesItsValuesAtAnyTime)
{
    SamplingClip c;
    FillBlob<float>(c.blocks, c.clip->m_ConstantClip.data, {1.5f, -2.0f});
    ClipMemory* memory = CreateClipMemory(*c.clip, c.allocator);
    for (float time : {-3.0f, 0.0f, 0.7f, 1e6f})
    {
        float out[2] = {};
        EvaluateClip(*c.clip, *memory, time, out);
        EXPECT_EQ(out[0], 1.5f) << time;
        EXPECT_EQ(out[1], -2.0f) << time;
    }
    DestroyClipMemory(memory, c.allocator);
    // Asked for fewer curves than the clip has: only those constants are copied.
    ClipMemory* fewer = CreateClipMemory(*c.clip, 1, c.allocator);
    EXPECT_EQ(fewer->m_ConstantCurveCount, 1u);
    DestroyClipMemory(fewer, c.allocator);
}

// The stream is copied into a buffer of exactly its size, so a read past it shows under ASan.
TEST(ClipSampling, StreamedDataCutShortOrDamagedHoldsTheLastWholeFrame)
{
    const std::vector<uint32_t> whole = {Word(0.0f), 1, 0, Word(0.0f), Word(0.0f), Word(1.0f), Word(0.0f),
                                         Word(1.0f), 1, 0, Word(0.0f), Word(0.0f), Word(0.0f), Word(5.0f)};
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
        float at3;
        uint32_t readPosition;
    } cases[] = {
        {"ends after the last key, no later frame", whole, 5.0f, 56u},
        {"cut inside the second frame's key", {whole.begin(), whole.begin() + 11}, 3.0f, 28u},
        {"cut inside the second frame's header", {whole.begin(), whole.begin() + 8}, 3.0f, 28u},
        {"a key count larger than the words left",
         {Word(0.0f), 1, 0, Word(0.0f), Word(0.0f), Word(1.0f), Word(0.0f), Word(1.0f), 0x7fffffff, 0},
         3.0f, 28u},
        {"a key of a curve the clip does not have",
         {Word(0.0f), 2, 0, Word(0.0f), Word(0.0f), Word(1.0f), Word(0.0f), 9, Word(1.0f), Word(1.0f), Word(1.0f),
          Word(1.0f)},
         3.0f, 48u},
    };
    LabelAllocator allocator{kMemAnimation};
    for (const Case& k : cases)
    {
        // The clip record, then the words ending its allocation.
        const size_t bytes = sizeof(Clip) + 4 * k.words.size();
        char* storage = new char[bytes];
        Clip* clip = new (storage) Clip();
        uint32_t* words = reinterpret_cast<uint32_t*>(storage + sizeof(Clip));
        std::memcpy(words, k.words.data(), 4 * k.words.size());
        clip->m_StreamedClip.data.count = static_cast<uint32_t>(k.words.size());
        clip->m_StreamedClip.data.data.Set(words);
        clip->m_StreamedClip.curveCount = 1;
        ClipMemory* memory = CreateClipMemory(*clip, allocator);
        float out = -1.0f;
        EvaluateClip(*clip, *memory, 3.0f, &out);
        EXPECT_NEAR(out, k.at3, 1e-6f) << k.what;
        EXPECT_EQ(memory->m_ReadPosition, k.readPosition) << k.what;
        EvaluateClip(*clip, *memory, 4.0f, &out); // forward again: still nothing past the end
        EXPECT_EQ(memory->m_ReadPosition, k.readPosition) << k.what;
        DestroyClipMemory(memory, allocator);
        clip->~Clip();
        delete[] storage;
    }
}

TEST(ClipSampling, DenseRowsShorterThanTheirCountsSampleZeros)
{
    SamplingClip c;
    c.ThreeDenseFrames();
    c.clip->m_DenseClip.m_FrameCount = 4; // one row more than the samples hold
    ClipMemory* memory = CreateClipMemory(*c.clip, c.allocator);
    float out = -1.0f;
    EvaluateClip(*c.clip, *memory, 0.05f, &out);
    EXPECT_EQ(out, 0.0f);
    c.clip->m_DenseClip.m_FrameCount = 3;
    c.clip->m_DenseClip.m_SampleRate = NAN;
    EvaluateClip(*c.clip, *memory, 0.05f, &out);
    EXPECT_EQ(out, 0.0f) << "a rate that is not a number samples the first frame";
    DestroyClipMemory(memory, c.allocator);
}
} // namespace
