// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with an Animator without controller and the AnimatorCallsPlayerProbe
// script, and "Root 1" with an Animator over the builder's controller of two clips. In its first
// Update the script sets and reads the parameter "Speed", plays "Idle", reads the current state's
// full path hash, hashes "Speed" and asks for the hips bone on the first; sets, damps and reads
// the parameters of the second, reads its layer, its statistics, and plays "Move"; in its second
// Update it logs the second's state and quits.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/LiveTests/AnimatorPlayerTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
void DescribeAnimatorCallsPlayer(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(ANIMATOR_PLAYER_PROBE_ASSEMBLY_PATH, "AnimatorCallsPlayerProbe");
    description.graphicsAPIs = {4}; // the null device only
    description.rootCount = 2;
    AnimationClip* idle = MakeBoneClip("Idle", 0.0f, 0.0f);
    AnimationClip* move = MakeBoneClip("Move", 0.0f, 2.0f);
    AnimatorController* controller =
        MakeBuilderAnimatorController("Walker", {idle->GetInstanceID(), move->GetInstanceID()});
    description.assets = {idle, move, controller};
    description.describedComponents.push_back({0, R"({"class": "Animator"})"});
    description.describedComponents.push_back({1, R"({"class": "Animator", "m_Controller": "Walker"})"});
}

TEST(AnimatorCallsPlayer, TheScriptsAnimatorCallsAnswerZerosWithoutAControllerAndTheControllersValuesWithOne)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-animator-player-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeAnimatorCallsPlayer));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;

    std::vector<std::string> logged;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("animator ", 0) == 0)
            logged.push_back(line);
    EXPECT_EQ(logged, (std::vector<std::string>{"animator GetFloat 0", "animator fullPathHash 0",
                                                "animator StringToHash 3471299058",
                                                "animator GetBoneTransform null",
                                                "animator controlled GetFloat 250000",
                                                "animator controlled damped 625000",
                                                "animator controlled trigger True 0 False",
                                                "animator controlled layers 1 Base Layer 0 1000000 False 2",
                                                // Each clip: one position (3 curves), Idle's
                                                // constant, Move's sampled densely.
                                                "animator controlled stats Clip Count: 2|Curves Pos: 2 Quat: 0 Euler: 0 "
                                                "Scale: 0 Muscles: 0 Generic: 0 PPtr: 0|Curves Count: 6 Constant: 3 "
                                                "(50.0%) Dense: 3 (50.0%) Stream: 0 (0.0%)|",
                                                "animator controlled state Move"}))
        << text;
    EXPECT_EQ(text.find("Parameter"), std::string::npos) << "failed parameter calls report nothing\n" << text;
}
} // namespace
