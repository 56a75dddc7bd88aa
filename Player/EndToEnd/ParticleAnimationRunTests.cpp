// The player executable in batch mode on a builder-written folder whose particle system an
// animation clip drives: "Animated" stores an emission rate of 0, and its legacy Animation plays
// a clip whose flat curve holds 25 on "EmissionModule.rateOverTime.scalar" of the particle
// system; the game's script logs the particle count after 50 frames of 0.02 s and sets the
// system's random seed.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// A legacy clip of one float curve on the root's particle system, flat at 25, clamped forever.
AnimationClip* MakeRateClip()
{
    BuilderClipOptions options = LegacyPositionClipOptions(0, 2, 8);
    AnimationClip* clip = MakeBuilderClip("rate", options);
    FloatCurve rate;
    rate.path = "";
    rate.classID = 198;
    rate.attribute = "EmissionModule.rateOverTime.scalar";
    rate.curve.AddKey(AnimationCurve::Keyframe(0.0f, 25.0f));
    rate.curve.AddKey(AnimationCurve::Keyframe(1.0f, 25.0f));
    clip->m_FloatCurves.push_back(rate);
    return clip;
}

void DescribeAnimatedParticles(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(ANIMATED_PARTICLES_ASSEMBLY_PATH, "AnimatedParticles");
    description.rootName = "Animated";
    description.describedComponents.insert(
        description.describedComponents.begin(),
        {0, R"({"class": "ParticleSystem", "playOnAwake": true, "looping": true,
                "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}},
                "EmissionModule": {"rateOverTime": {"scalar": 0}}})"});
    description.assets = {MakeRateClip()};
    description.describedComponents.push_back(
        {0, R"({"class": "Animation", "m_Animation": "rate", "m_Animations": ["rate"], "m_PlayAutomatically": true})"});
}

int CountAfter(const std::string& log, const std::string& prefix)
{
    const size_t at = log.find(prefix);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + prefix.size());
}
} // namespace

TEST(ParticleAnimationPlayer, AClipCurveDrivesTheEmissionRateAndTheScriptSetsTheSeed)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-animated-particles-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeAnimatedParticles));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    const int count = CountAfter(run.log, "animated count ");
    // 25 a second over 50 frames of 0.02 s; the first frame may run before the clip's first sample.
    EXPECT_GE(count, 24) << run.log;
    EXPECT_LE(count, 25) << run.log;
    EXPECT_NE(run.log.find("auto False seed 7"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Exception"), std::string::npos) << run.log;
}
