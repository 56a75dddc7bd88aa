// A non-legacy clip written by our builder into a data folder and loaded through the persistent
// manager, played by a director player as a clip playable under a mixer through real frames of
// the player loop: the sampled value follows the graph's time.
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

namespace
{
class AnimationPlayableRoadTest : public DirectorFrameTest, public LocalDiskFolder, public PlayableValueFixture
{
protected:
    void SetUp() override
    {
        DirectorFrameTest::SetUp();
        SetUpLocalDisk("/tmp/nimbo-playableroad-XXXXXX");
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
    DestroyObjectChecked(written, true);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const InstanceID id =
        manager.GetInstanceIDFromPathAndFileID((m_Folder + "/sharedassets0.assets").c_str(), kFirstAssetLocalIdentifier);
    auto* clip = dynamic_cast<AnimationClip*>(manager.LoadObject(id));
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetMuscleClip(), nullptr);
    entries[0].m_Clip = clip;

    TestPlayer player;
    auto* mixer = new AnimationMixerPlayable;
    auto* clipPlayable = new AnimationClipPlayable;
    clipPlayable->SetClip(clip);
    ASSERT_TRUE(AnimationPlayable::Connect(clipPlayable, mixer, 0, -1));
    AnimationPlayable::BindGraph(*mixer, evaluation);
    ASSERT_NE(clipPlayable->GetClipMemory(), nullptr);
    player.PlayRoot(mixer);
    EvaluationOutput* output = NewOutput();
    std::vector<float> sampled;
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        ResetAnimationOutput(input, *output);
        mixer->Evaluate(input, {}, *output);
        FinishAnimationOutput(input, {}, *output);
        sampled.push_back(output->m_Values->m_FloatValues[1]);
    }
    ASSERT_EQ(sampled.size(), 3u);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_NEAR(sampled[frame], 100.0f * 0.1f * float(frame + 1), 1e-3f) << "the clip's value at " << 0.1 * (frame + 1);
    DestroyEvaluationOutput(output, allocator);
    GetDirectorManager().DestroyPlayable(mixer);
    Frame();
}
} // namespace
