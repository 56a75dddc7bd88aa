// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with an Animator (the director player), an Animation holding the legacy
// clip "walk" that plays nothing by itself, a "Stepper" child whose local position the clip
// animates, and the PlayableProbe script, which plays a clip playable of "walk" under an
// animation mixer on the Animator at a capture frame rate of 10 and logs the playable's time and
// the clip's pose of the child at that time for three frames, then quits.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
AnimationClip* MakePlayableWalkClip()
{
    BuilderClipOptions options;
    options.legacy = true;
    options.muscleClip = false;
    options.events = 0;
    options.rotationCurves = options.eulerCurves = options.scaleCurves = options.floatCurves = 0;
    options.pptrCurves = 0;
    options.positionCurves = 1;
    options.keysPerCurve = 11; // 0 .. 1 s
    AnimationClip* walk = MakeBuilderClip("walk", options);
    walk->m_PositionCurves[0].path = "Stepper";
    return walk;
}

void DescribePlayablePlayer(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(PLAYER_PROBE_ASSEMBLY_PATH, "PlayableProbe");
    description.graphicsAPIs = {4}; // the null device only
    description.gameObjects = {R"({"name": "Stepper"})"};
    AnimationClip* walk = MakePlayableWalkClip();
    description.assets = {walk};
    description.describedComponents.push_back({0, R"({"class": "Animator"})"});
    description.describedComponents.push_back(
        {0, R"({"class": "Animation", "m_Animation": "walk", "m_Animations": ["walk"], "m_PlayAutomatically": false})"});
}

TEST(PlayablePlayer, TheScriptPlaysAClipPlayableOnTheDirectorPlayerAndLogsItsTimesAndPoses)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-playable-player-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribePlayablePlayer));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;

    std::vector<std::pair<long, long>> logged;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("playable ", 0) == 0)
        {
            std::istringstream fields(line.substr(9));
            long time = 0, x = 0;
            fields >> time >> x;
            logged.emplace_back(time, x);
        }

    EnsurePlayerClassesInitialized();
    const AnimationCurveVec3& curve = MakePlayableWalkClip()->m_PositionCurves[0].curve;
    ASSERT_EQ(logged.size(), 3u) << text;
    for (size_t i = 0; i < logged.size(); ++i)
    {
        const float time = 0.1f * float(i + 1);
        EXPECT_NEAR(double(logged[i].first) * 1e-6, time, 1e-5) << i << text;
        EXPECT_NEAR(double(logged[i].second) * 1e-6, curve.EvaluateClamp(time).x, 1e-4) << i;
    }
}
} // namespace
