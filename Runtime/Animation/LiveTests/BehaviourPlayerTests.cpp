// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with a child "Bone1", an Animator over a generic avatar of the two and a
// controller (stored in "level0") whose "Idle" state plays a one-second clip with the event
// "OnHalf" at 0.45 s and lists the standalone behaviour EnterLogger; the probe script on "Root"
// logs each frame's number, the event it receives, and quits after frame 12. Frames are 1/10 s.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/LiveTests/BoneClipTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
void DescribeBehaviourPlayer(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(BEHAVIOUR_PROBE_ASSEMBLY_PATH, "BehaviourPlayerProbe");
    description.graphicsAPIs = {4}; // the null device only
    description.scripting.scripts.push_back({"EnterLogger", "", "Assembly - BehaviourPlayerProbe.dll"});
    description.describedComponents.push_back({-1, R"({"class": "EnterLogger"})"});
    description.gameObjects = {R"({"name": "Bone1"})"};

    AnimationClip* clip = MakeHalfEventBoneClip("Walk", 0.45f);

    AnimatorController* controller = MakeBuilderAnimatorController("Walker", {clip->GetInstanceID()});
    description.withStandaloneBehaviours = [controller](const std::vector<Object*>& standalones)
    {
        if (!standalones.empty())
            controller->GetBehaviours()[0] = PPtr<MonoBehaviour>::FromInstanceID(standalones[0]->GetInstanceID());
    };
    Avatar* avatar = MakeBuilderAvatar("Rig", BuilderAvatarNodesOf(description, 0));
    description.assets = {clip, avatar};
    description.levelObjects = {controller};
    description.describedComponents.push_back({0, R"({"class": "Animator", "m_Avatar": "Rig", "m_Controller": "Walker"})"});
}

// The frame of the first line that starts with prefix: the number after its " frame=", or 0.
int FrameOfLine(const std::string& text, const std::string& prefix, std::string* line = nullptr)
{
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        if (each.rfind(prefix, 0) == 0)
        {
            if (line != nullptr)
                *line = each;
            const size_t at = each.find(" frame=");
            return at == std::string::npos ? 0 : std::atoi(each.c_str() + at + 7);
        }
    return 0;
}

size_t CountLines(const std::string& text, const std::string& prefix)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        count += each.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

TEST(BehaviourPlayer, TheLogShowsTheBehavioursEnterAndTheClipsEventInTheirFrames)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-behaviour-probe-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeBehaviourPlayer));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    ASSERT_EQ(CountLines(text, "frame="), 12u) << text;

    // The first frame that moves time enters "Idle"; its evaluation follows the probe's Update.
    std::string enter;
    const int enterFrame = FrameOfLine(text, "enter=", &enter);
    EXPECT_EQ(enter, "enter=Idle layer=0 frame=" + std::to_string(enterFrame)) << text;
    EXPECT_GE(enterFrame, 1);
    EXPECT_LE(enterFrame, 2);
    EXPECT_EQ(CountLines(text, "enter="), 1u) << "entered once\n" << text;
    // 0.45 s is passed by the fifth evaluation that moves time (0.4 to 0.5), once, with its value.
    std::string event;
    const int eventFrame = FrameOfLine(text, "event=", &event);
    EXPECT_EQ(event, "event=75 frame=" + std::to_string(enterFrame + 4)) << text;
    EXPECT_EQ(CountLines(text, "event="), 1u) << text;
    // Each line lands between its frame's line and the next one.
    EXPECT_LT(text.find("frame=" + std::to_string(enterFrame) + "\n"), text.find("enter="));
    EXPECT_LT(text.find("event="), text.find("frame=" + std::to_string(eventFrame + 1) + "\n"));
}
} // namespace
