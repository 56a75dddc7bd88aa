// The player executable in batch mode on the null device, over builder-written folders whose
// scripts use animation the way games do: one reads its legacy Animation's states every frame,
// reloads its scene and quits; two others on one object handle a clip event whose handler adds
// events to the playing clip, through the legacy Animation and through the Animator.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/LiveTests/AnimatorPlayerTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
// Lines that are wanted, or start with it when prefix is set.
int CountLines(const std::string& text, const std::string& wanted, bool prefix = false)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (prefix ? line.rfind(wanted, 0) == 0 : line == wanted)
            ++count;
    return count;
}

// A legacy clip of one position curve on the root, 0 .. length s, wrap mode clamp forever.
AnimationClip* MakeLegacyRootClip(const char* name, int keys)
{
    AnimationClip* clip = MakeBuilderClip(name, LegacyPositionClipOptions(1, keys, 8));
    clip->m_PositionCurves[0].path = "";
    return clip;
}

void AddLegacyAnimation(DataFolderDescription& description, AnimationClip* walk)
{
    AnimationClip* idle = MakeLegacyRootClip("idle", 2);
    description.assets = {walk, idle};
    description.describedComponents.push_back(
        {0, R"({"class": "Animation", "m_Animation": "walk", "m_Animations": ["walk", "idle"], "m_PlayAutomatically": false})"});
}

void DescribeStateReader(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPT_LIMITS_ASSEMBLY_PATH, "AnimationStateReader");
    description.graphicsAPIs = {4};
    AddLegacyAnimation(description, MakeLegacyRootClip("walk", 11));
}

// The states a script read are deleted with the scene, on the batch-delete thread, which is not
// attached to the managed runtime: their wrappers are released before, on the main thread.
TEST(AnimationScriptsPlayer, AStateTheScriptReadSurvivesTwoSceneLoadsAndTheQuit)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-animation-state-reader-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeStateReader));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    for (const char* line : {"scene started 0", "scene started 1", "scene started 2", "quitting"})
        EXPECT_EQ(CountLines(run.log, line), 1) << line << "\n" << run.log;
    EXPECT_EQ(CountLines(run.log, "states read ", true), 3) << run.log;
    EXPECT_EQ(run.log.find("Cannot enter GC unsafe region"), std::string::npos) << run.log;
}

// The listener beside the folder's first script (the editor), after it on the root.
void AddEventListener(DataFolderDescription& description)
{
    const core::string file = description.scripting.scripts[0].assemblyName;
    description.scripting.scripts.push_back({"AnimationEventListener", "", file});
    description.describedComponents.push_back({0, R"({"class": "AnimationEventListener"})"});
}

AnimationEvent MarkAt(float time)
{
    AnimationEvent mark;
    mark.time = time;
    mark.functionName = "OnMark";
    return mark;
}

void DescribeLegacyEventEditor(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPT_LIMITS_ASSEMBLY_PATH, "AnimationEventEditor");
    description.graphicsAPIs = {4};
    AddEventListener(description);
    AnimationClip* walk = MakeLegacyRootClip("walk", 21);
    const AnimationEvent mark = MarkAt(1.25f);
    walk->SetEvents(&mark, 1);
    AddLegacyAnimation(description, walk);
}

// The Animator stays in "Idle" (nothing sets "Speed"), whose clip gets the event.
void DescribeAnimatorEventEditor(DataFolderDescription& description)
{
    DescribeWalkingBone(description, SCRIPT_LIMITS_ASSEMBLY_PATH, "AnimationEventEditor");
    AddEventListener(description);
    const AnimationEvent mark = MarkAt(0.45f);
    static_cast<AnimationClip*>(description.assets[0])->SetEvents(&mark, 1);
}

// Each script gets the event once, and the one added ahead once; the three added behind the
// event fire in no walk; the player quits on time. The walk used to step through the moved
// events (the listener read its method name from the freed list) and, with the added events
// sorting before the delivered one, delivered it again for ever.
TEST(AnimationScriptsPlayer, AHandlerThatAddsEventsToThePlayingClipLetsEveryScriptGetEachEventOnce)
{
    struct Case
    {
        const char* name;
        void (*describe)(DataFolderDescription&);
    };
    for (const Case& c : {Case{"legacy Animation", &DescribeLegacyEventEditor},
                          Case{"Animator", &DescribeAnimatorEventEditor}})
    {
        BatchPlayerRun run;
        ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-animation-event-editor-XXXXXX"),
                                   PLAYER_EXECUTABLE, c.describe, 30))
            << c.name;
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output << run.log;
        for (const char* line : {"editor OnMark", "listener OnMark", "editor OnAhead", "listener OnAhead"})
            EXPECT_EQ(CountLines(run.log, line), 1) << c.name << ": " << line << "\n" << run.log;
        for (const char* line : {"editor OnBehind", "listener OnBehind"})
            EXPECT_EQ(CountLines(run.log, line), 0) << c.name << ": " << line << "\n" << run.log;
    }
}
} // namespace
