// A controller the builder wrote into a data folder, loaded through the persistent manager and
// played by a controller playable at the root of a director graph: the director stage of each
// real frame of the player loop evaluates its state machine, so a parameter set by the game
// starts the written transition and the clips of the two states share the layer while it runs.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Joins the director's frame loop with a temporary data folder. Teardown runs in the reverse order
// of setup, so the folder goes while the director fixture is still up.
class AnimatorControllerFrameTest : public DirectorFrameTest, public LocalDiskFolder
{
protected:
    void SetUp() override
    {
        DirectorFrameTest::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-controllerframe-XXXXXX"));
    }
    void TearDown() override
    {
        TearDownLocalDisk();
        DirectorFrameTest::TearDown();
    }
};

TEST_F(AnimatorControllerFrameTest, TheDirectorStageEvaluatesALoadedControllersStateMachine)
{
    BuilderClipOptions options;
    options.muscleClip = false;
    AnimationClip* idle = MakeBuilderClip("idle", options);
    AnimationClip* walk = MakeBuilderClip("walk", options);
    AnimatorController* written =
        MakeBuilderAnimatorController("Locomotion", {idle->GetInstanceID(), walk->GetInstanceID()});
    // Name table and size are copied now because the written controller is deleted before the
    // loaded one is compared with them.
    const AnimatorController::NameTable names = written->GetNameTable();
    const uint32_t size = written->GetControllerSize();
    DataFolderDescription description;
    // The controller comes first so that kFirstAssetLocalIdentifier finds it in the shared assets
    // file.
    description.assets = {written, idle, walk};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // With the originals gone, the objects checked below have to come from the file.
    for (Object* object : std::vector<Object*>{written, idle, walk})
        DeleteObjectImmediate(object);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const std::string assets = std::string(m_Folder.c_str()) + "/sharedassets0.assets";
    // The cast gives null for a failed load as well as for an object of another type, and the
    // assertion below stops the test in both cases.
    auto* controller = dynamic_cast<AnimatorController*>(manager.LoadObject(
        manager.GetInstanceIDFromPathAndFileID(assets.c_str(), kFirstAssetLocalIdentifier)));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetNameTable(), names);
    ASSERT_EQ(controller->GetControllerSize(), size);
    const BuilderControllerIds& ids = GetBuilderControllerIds();
    const ControllerConstant* constant = controller->GetControllerConstant(false);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_StateMachineArray.size(), 1u);
    const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantArray.size(), 2u);
    EXPECT_EQ(machine.m_StateConstantArray[0]->m_FullPathID, ids.idlePath);
    EXPECT_EQ(machine.m_StateConstantArray[1]->m_FullPathID, ids.movePath);
    ASSERT_EQ(machine.m_StateConstantArray[0]->m_TransitionConstantArray.size(), 1u);
    EXPECT_EQ(machine.m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState, 1u);
    const dynamic_array<InstanceID> clipIDs = controller->GetAnimationClips();
    ASSERT_EQ(clipIDs.size(), 2u);
    // The controller holds clip ids only; converting the PPtr to a pointer resolves each one to
    // its clip.
    const AnimationClip* clips[2] = {PPtr<AnimationClip>::FromInstanceID(clipIDs[0]),
                                     PPtr<AnimationClip>::FromInstanceID(clipIDs[1])};
    ASSERT_NE(clips[0], nullptr);
    ASSERT_NE(clips[1], nullptr);
    EXPECT_STREQ(clips[0]->GetName(), "idle");
    EXPECT_STREQ(clips[1]->GetName(), "walk");

    auto* playable = new AnimatorControllerPlayable;
    playable->SetAnimatorController(controller);
    ASSERT_TRUE(playable->IsInitialized());
    TestPlayer player;
    player.PlayRoot(playable);
    Frame(); // the graph starts at this frame
    // The first frame only starts the graph, so a second is needed before any time has passed in
    // "Idle".
    Frame();
    EXPECT_EQ(playable->GetMemory()->m_FirstEval, 1u) << "a first evaluation with time passing";
    AnimatorStateInfo state;
    // The arguments are layer 0 and state 0, the current state. While a transition runs, state 1
    // is the one being entered, as queried further down.
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
    EXPECT_EQ(uint32_t(state.m_FullPath), ids.idlePath);
    EXPECT_GT(state.m_NormalizedTime, 0.0f) << "the state's time follows the frames";
    std::vector<AnimatorClipInfo> infos;
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, true, infos));
    // The "Idle" tree has a single leaf, so exactly one clip is reported.
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].m_ClipInstanceID, clipIDs[0]);

    // The value 1 does two jobs: it exceeds the transition's default limit of 0.1, and it sits on
    // the second threshold of the "Move" tree, so only "walk" plays there.
    ASSERT_EQ(playable->SetFloat(ids.speed, 1.0f), kParameterDone);
    Frame();
    ASSERT_TRUE(playable->IsInTransition(0));
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 1, state));
    EXPECT_EQ(uint32_t(state.m_FullPath), ids.movePath);
    // A further frame moves the transition along, so the incoming clip's weight lies strictly
    // between 0 and 1 rather than at the start.
    Frame();
    infos.clear();
    // Passing false asks for the clips of the state being entered, where true above asked for
    // those of the current one.
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, infos));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].m_ClipInstanceID, clipIDs[1]) << "the tree at Speed 1 plays its second clip";
    EXPECT_GT(infos[0].m_Weight, 0.0f);
    EXPECT_LT(infos[0].m_Weight, 1.0f);

    // The limit of 100 frames turns a transition that never ends into a failed expectation instead
    // of an endless loop.
    for (int frame = 0; frame < 100 && playable->IsInTransition(0); ++frame)
        Frame();
    EXPECT_FALSE(playable->IsInTransition(0));
    // Once the transition is over, "Move" has become the current state and is found at 0 instead
    // of 1.
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
    EXPECT_EQ(uint32_t(state.m_FullPath), ids.movePath);

    // The playable was created with new, but its release goes through the director manager, which
    // needs one more frame to carry it out.
    GetDirectorManager().DestroyPlayable(playable);
    Frame(); // released at the next stage
}
} // namespace
