// Clip playables advanced by real frames of the player loop through the director's stages: a
// director player plays a mixer over a clip playable and the sampled value follows the graph's time.
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/EngineClassLists.h"

namespace
{
// The object model comes up once per process, with the lists added by then: whichever test of
// the executable brings it up first, the player's classes (the time manager among them) must be in.
const bool s_EngineClassListsAdded = (AddEngineClassLists(), true);

class AnimationPlayableFrameTest : public DirectorFrameTest, public PlayableValueFixture
{
protected:
    void SetUp() override
    {
        DirectorFrameTest::SetUp(); // the engine's class lists, the animation classes among them
        time->SetCaptureFramerate(10); // 0.1 s per frame
    }
};

TEST_F(AnimationPlayableFrameTest, AMixedClipSamplesTheGraphsTimeEachFrame)
{
    AnimationClip* clip = NewLinearClip("Walk");
    entries[0].m_Clip = clip;
    TestPlayer player;
    auto* mixer = new AnimationMixerPlayable;
    auto* clipPlayable = new AnimationClipPlayable;
    clipPlayable->SetClip(clip);
    ASSERT_TRUE(AnimationPlayable::Connect(clipPlayable, mixer, 0, -1));
    AnimationPlayable::BindGraph(*mixer, evaluation);
    player.PlayRoot(mixer);
    EvaluationOutput* output = NewOutput();
    Frame(); // the graph starts at this frame
    const float start = float(clipPlayable->GetTime());
    for (int frame = 1; frame <= 3; ++frame)
    {
        Frame();
        ResetAnimationOutput(input, *output);
        mixer->Evaluate(input, {}, *output);
        FinishAnimationOutput(input, {}, *output);
        EXPECT_NEAR(clipPlayable->GetTime() - start, 0.1 * frame, 1e-5) << frame;
        EXPECT_NEAR(output->m_Values->m_FloatValues[1], 100.0f * float(clipPlayable->GetTime()), 1e-3f) << frame;
        EXPECT_EQ(output->m_Values->m_FloatValues[0], 10.0f) << "completed from the defaults";
    }
    EXPECT_EQ(clipPlayable->GetStartState(), 2);
    DestroyEvaluationOutput(output, allocator);
    GetDirectorManager().DestroyPlayable(mixer);
    Frame(); // released at the next stage
    DestroyObjectChecked(clip, true);
}
} // namespace
