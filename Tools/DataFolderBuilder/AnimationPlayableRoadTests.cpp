// A non-legacy clip written by our builder into a data folder and loaded through the persistent
// manager, played by a director player as a clip playable under a mixer through real frames of
// the player loop: the sampled value follows the graph's time. Clips whose stored curve counts
// were damaged on disk load without their muscle data and sample nothing.
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableTestSupport.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Joins three fixtures: real frames of the player loop, a folder on disk, and the evaluation set
// with its input and value slots that playables are sampled into.
class AnimationPlayableRoadTest : public DirectorFrameTest, public LocalDiskFolder, public PlayableValueFixture
{
protected:
    void SetUp() override
    {
        // The director fixture comes first because the capture rate below is set on the time
        // object it provides; TearDown runs in the opposite order.
        DirectorFrameTest::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-playableroad-XXXXXX"));
        time->SetCaptureFramerate(10); // 0.1 s per frame
    }
    void TearDown() override
    {
        TearDownLocalDisk();
        DirectorFrameTest::TearDown();
    }
};

TEST_F(AnimationPlayableRoadTest, ALoadedClipUnderAMixerSamplesTheGraphsTimeEachFrame)
{
    BuilderClipOptions options;
    options.legacy = false;
    options.pptrCurves = 0;
    options.events = 0;
    AnimationClip* written = MakeBuilderClip("Walk", options);
    SetLinearMuscleClip(*written);
    DataFolderDescription description;
    description.assets = {written};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // Destroyed before the load, so the clip that is played can only be the one from the file.
    DestroyObjectChecked(written, true);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const InstanceID id =
        manager.GetInstanceIDFromPathAndFileID((m_Folder + "/sharedassets0.assets").c_str(), kFirstAssetLocalIdentifier);
    auto* clip = dynamic_cast<AnimationClip*>(manager.LoadObject(id));
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetMuscleClip(), nullptr);
    // The loaded clip takes its place in the fixture's entries before the graph is bound to the
    // evaluation set.
    entries[0].m_Clip = clip;

    TestPlayer player;
    auto* mixer = new AnimationMixerPlayable;
    auto* clipPlayable = new AnimationClipPlayable;
    clipPlayable->SetClip(clip);
    ASSERT_TRUE(AnimationPlayable::Connect(clipPlayable, mixer, 0, -1));
    AnimationPlayable::BindGraph(*mixer, evaluation);
    // Binding is what gives a clip playable its memory, and it does so only for a clip with muscle
    // data.
    ASSERT_NE(clipPlayable->GetClipMemory(), nullptr);
    player.PlayRoot(mixer);
    EvaluationOutput* output = NewOutput();
    std::vector<float> sampled;
    for (int frame = 0; frame < 3; ++frame)
    {
        // The frame runs before the sampling, so the first sample is taken at 0.1 s and not at 0.
        Frame();
        // The one output is reused for each frame, so it is reset first to keep the last frame's
        // values out of this one.
        ResetAnimationOutput(input, *output);
        mixer->Evaluate(input, {}, *output);
        FinishAnimationOutput(input, {}, *output);
        sampled.push_back(output->m_Values->m_FloatValues[1]);
    }
    ASSERT_EQ(sampled.size(), 3u);
    // The clip's value rises by 100 per second, so three frames of 0.1 s give 10, 20 and 30.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_NEAR(sampled[frame], 100.0f * 0.1f * float(frame + 1), 1e-3f) << "the clip's value at " << 0.1 * (frame + 1);
    DestroyEvaluationOutput(output, allocator);
    GetDirectorManager().DestroyPlayable(mixer);
    Frame();
}

// The builder derives each clip's muscle data from its one float curve: no streamed curves, one
// dense curve sampled at the clip's rate (distinct per clip, so each clip's counts are found
// alone in the file), then patched on disk as damage would leave it.
TEST_F(AnimationPlayableRoadTest, CurveCountsTheClipsDataCannotHoldLoadTheClipWithoutMuscleDataSamplingNothing)
{
    // word: which word after the empty streamed data's count is patched (1 the streamed curve
    // count, 2 the dense frame count, 3 the dense curve count; 0 none).
    struct Case
    {
        const char* name;
        float sampleRate;
        int word;
        uint32_t value;
        // The reason expected in the log, or null for the clip that is left whole.
        const char* fault;
    };
    const char* const kDenseFault = "the dense curve and frame counts are more than its samples hold";
    // Both limits are covered, counts too large for the data and counts that make no sense as a
    // size: 0x80000000 is negative as a signed frame count, and zero frames cannot go with one
    // curve.
    const Case cases[] = {
        {"Whole", 20.0f, 0, 0, nullptr},
        {"StreamedPastKeys", 30.0f, 1, 0x40000000, "the streamed curve count is more than its keys can hold"},
        {"StreamedAllOnes", 35.0f, 1, 0xffffffff, "the streamed curve count is more than its keys can hold"},
        {"DenseFramesPastSamples", 40.0f, 2, 0x7fffffff, kDenseFault},
        {"DenseNegativeFrames", 45.0f, 2, 0x80000000, kDenseFault},
        {"DenseWithoutFrames", 50.0f, 2, 0, kDenseFault},
        {"DenseCurvesPastSamples", 60.0f, 3, 0x40000000, kDenseFault},
    };
    DataFolderDescription description;
    std::vector<uint32_t> frames;
    for (const Case& c : cases)
    {
        BuilderClipOptions options;
        // Besides setting the sampling, the rate serves as this clip's mark when its counts are
        // searched for in the file.
        options.sampleRate = c.sampleRate;
        options.muscleClip = false;
        options.events = 0;
        options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
        options.pptrCurves = 0;
        AnimationClip* clip = MakeBuilderClip(c.name, options);
        AddBuilderClipBindings(*clip);
        const Clip& data = *clip->GetMuscleClip()->m_Clip;
        // The search pattern below has 1 in this place, so another count would keep the clip from
        // being found.
        ASSERT_EQ(data.m_DenseClip.m_CurveCount, 1u);
        // Taken now because the clips are destroyed before the file is searched.
        frames.push_back(uint32_t(data.m_DenseClip.m_FrameCount));
        description.assets.push_back(clip);
    }
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    for (Object* clip : description.assets)
        DestroyObjectChecked(clip, true);

    const std::string path = std::string(m_Folder.c_str()) + "/sharedassets0.assets";
    std::vector<char> bytes;
    {
        // The block closes the stream before the same path is opened again for writing.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        if (cases[i].word == 0)
            continue;
        uint32_t rate;
        // Copies the float's bits, since the file holds the rate as a float and the pattern is
        // made of whole words.
        std::memcpy(&rate, &cases[i].sampleRate, 4);
        // Five words in stored order: the empty streamed data's count, the streamed curve count,
        // the frame count, the dense curve count and the rate.
        const uint32_t counts[5] = {0, 0, frames[i], 1, rate};
        const char* pattern = reinterpret_cast<const char*>(counts);
        std::vector<size_t> found;
        // Tries each byte offset, assuming no alignment. The sum on the left keeps the test
        // correct for a file shorter than the 20-byte pattern, where subtracting from the size
        // would wrap.
        for (size_t at = 0; at + sizeof(counts) <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, pattern, sizeof(counts)) == 0)
                found.push_back(at);
        // With no match or several there would be no telling which bytes belong to this clip.
        ASSERT_EQ(found.size(), 1u) << cases[i].name;
        // Word 2, for instance, lands 8 bytes in, on the frame count. Four bytes replace four, so
        // the sizes and offsets elsewhere in the file still hold.
        std::memcpy(bytes.data() + found[0] + 4 * cases[i].word, &cases[i].value, 4);
    }
    {
        // The stream must be closed, and with it flushed, before the manager reads the path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    Allocator& animation = *GetMemoryManager().GetAllocator(kMemAnimation);
    // The peak is compared and not the current use, because a huge block freed again during
    // loading would leave no trace in the latter.
    const size_t peakBefore = animation.GetPeakUsedBytes();
    PathTablePersistentManager& manager = *GetPersistentManager();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the counts below cover this load alone.
        LogCapture capture;
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(path.c_str(), kFirstAssetLocalIdentifier + int64_t(i));
        auto* clip = dynamic_cast<AnimationClip*>(manager.LoadObject(id));
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->m_FloatCurves.size(), 1u) << "the clip's own curves load either way";
        if (c.fault != nullptr)
        {
            EXPECT_EQ(clip->GetMuscleClip(), nullptr);
            EXPECT_EQ(capture.CountContaining(std::string("The muscle clip of the animation clip '") + c.name +
                                              "' is damaged (" + c.fault + ") and was not loaded."),
                      1u);
            // The damage is reported once and brings no other message with it.
            EXPECT_EQ(capture.Count(), 1u);
        }
        else
        {
            ASSERT_NE(clip->GetMuscleClip(), nullptr);
            EXPECT_EQ(capture.Count(), 0u);
        }

        entries[0].m_Clip = clip;
        // Lives on the stack, outside any graph, so it is bound by hand here and OnDestroy is
        // called by hand at the end.
        AnimationClipPlayable playable;
        playable.SetClip(clip);
        playable.BindToAnimationSet(evaluation);
        EXPECT_EQ(playable.GetClipMemory() != nullptr, c.fault == nullptr);
        // Between the keys at 0.1 and 0.2, yet frame 3 of the whole clip at 20 per second, so the
        // sample can be compared closely with the curve.
        playable.SetTime(0.15);
        EvaluationOutput* output = NewOutput();
        ResetAnimationOutput(input, *output);
        // Set after the reset, which could otherwise overwrite it. The later check then tells an
        // untouched slot from one that was written.
        output->m_Values->m_FloatValues[1] = -7.0f;
        playable.Evaluate(input, {}, *output);
        // A damaged clip drives no value: its slot is left as it was.
        EXPECT_EQ(output->m_Mask->m_FloatMask[1], c.fault == nullptr);
        const float expected = c.fault == nullptr ? clip->m_FloatCurves[0].curve.EvaluateClamp(0.15f) : -7.0f;
        EXPECT_NEAR(output->m_Values->m_FloatValues[1], expected, 1e-4f);
        DestroyEvaluationOutput(output, allocator);
        playable.OnDestroy();
    }
    // The margin is 16 MiB, while 0x40000000 floats would take 4 GiB, so an allocation sized by
    // such a count could not hide in it.
    EXPECT_LT(animation.GetPeakUsedBytes(), peakBefore + (16u << 20)) << "nothing sized from a damaged count";
}
} // namespace
