// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with an Animation of the clips "walk" and "idle" that plays nothing by
// itself, a "Stepper" child whose local position "walk" animates, and the Probe script, which
// plays "walk" in Start at a capture frame rate of 10, logs the child's position at each Update
// and quits at the seventh; the clip's event at 0.2 s calls the script's OnStep. An Update sees
// the pose its frame's animation pass has not yet moved, and the clock stands still for the frame
// after the load: the log holds the clip's start twice, then its poses at 0.1 ... 0.5 s, and the
// event's line comes from the pass that reaches 0.2 s, after the Update that logged 0.1 s.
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
BuilderClipOptions LegacyPlayerClipOptions(int positionCurves)
{
    BuilderClipOptions options;
    options.legacy = true;
    options.muscleClip = false;
    options.events = 0;
    options.rotationCurves = options.eulerCurves = options.scaleCurves = options.floatCurves = 0;
    options.pptrCurves = 0;
    options.positionCurves = positionCurves;
    options.keysPerCurve = 11; // 0 .. 1 s
    options.wrapMode = 2;
    return options;
}

AnimationClip* MakeWalkClip()
{
    AnimationClip* walk = MakeBuilderClip("walk", LegacyPlayerClipOptions(1));
    walk->m_PositionCurves[0].path = "Stepper";
    AnimationEvent event;
    event.time = 0.2f;
    event.functionName = "OnStep";
    walk->SetEvents(&event, 1);
    return walk;
}

void DescribeLegacyAnimation(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(LEGACY_ANIMATION_PLAYER_PROBE_ASSEMBLY_PATH, "Probe");
    // The null device only: this run draws nothing.
    description.graphicsAPIs = {4};
    description.gameObjects = {R"({"name": "Stepper"})"};
    AnimationClip* walk = MakeWalkClip();
    AnimationClip* idle = MakeBuilderClip("idle", LegacyPlayerClipOptions(0));
    description.assets = {walk, idle};
    description.describedComponents.push_back(
        {0, R"({"class": "Animation", "m_Animation": "walk", "m_Animations": ["walk", "idle"], "m_PlayAutomatically": false})"});
}

TEST(LegacyAnimationPlayer, TheScriptPlaysTheClipAndLogsItsPosesAndItsEventThenQuits)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-legacy-animation-player-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeLegacyAnimation));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;

    // The positions in the log's order, and how many came before the event's line.
    std::vector<Vector3f> positions;
    int steps = 0;
    int stepAfter = -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("position ", 0) == 0)
        {
            std::istringstream fields(line.substr(9));
            int index = 0;
            long x = 0, y = 0, z = 0;
            fields >> index >> x >> y >> z;
            positions.push_back(Vector3f(float(x) * 1e-6f, float(y) * 1e-6f, float(z) * 1e-6f));
        }
        else if (line == "OnStep")
        {
            ++steps;
            stepAfter = int(positions.size());
        }
    }

    EnsurePlayerClassesInitialized();
    const AnimationCurveVec3& curve = MakeWalkClip()->m_PositionCurves[0].curve;
    ASSERT_EQ(positions.size(), 7u) << text;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const Vector3f expected = curve.EvaluateClamp(i < 2 ? 0.0f : 0.1f * float(i - 1));
        EXPECT_NEAR(positions[i].x, expected.x, 1e-4f) << i << text;
        EXPECT_NEAR(positions[i].y, expected.y, 1e-4f) << i;
        EXPECT_NEAR(positions[i].z, expected.z, 1e-4f) << i;
    }
    EXPECT_EQ(steps, 1) << text;
    EXPECT_EQ(stepAfter, 3) << "OnStep is logged between the poses at 0.1 s and 0.2 s\n" << text;
}
} // namespace
