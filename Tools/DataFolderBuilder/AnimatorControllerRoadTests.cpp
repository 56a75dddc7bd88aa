// An animator controller written by our builder into a data folder's "sharedassets0.assets" with
// its clips and loaded through the persistent manager as the player loads it: the constant, the
// name table and the clip references are what was written, and the awoken controller has built
// its animation set over the loaded clips.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Remembers the id of each object the test loads, so that teardown can destroy them even when an
// assertion ends the test early.
class AnimatorControllerRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-controllerroad-XXXXXX")); }
    void TearDown() override
    {
        // An id whose load failed, or whose object is already gone, gives null here and is
        // skipped. The objects are destroyed before the folder they came from is taken down.
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }
    Object* Load(int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(
            (m_Folder + "/sharedassets0.assets").c_str(), localIdentifier);
        // Recorded before loading, so the object is covered whatever the test does with the
        // result.
        m_Loaded.push_back(id);
        return manager.LoadObject(id);
    }
    std::vector<InstanceID> m_Loaded;
};

// Writes a controller with two clips, deletes the originals, then loads the controller and
// compares it with values saved beforehand or known from the builder's defaults.
TEST_F(AnimatorControllerRoadTest, ConstantNamesAndClipsLoadAsWritten)
{
    BuilderClipOptions options;
    options.muscleClip = false;
    AnimationClip* idle = MakeBuilderClip("idle", options);
    AnimationClip* walk = MakeBuilderClip("walk", options);
    AnimatorController* controller =
        MakeBuilderAnimatorController("Locomotion", {idle->GetInstanceID(), walk->GetInstanceID()});
    // Saved before the deletion below, since the comparison happens after the original controller
    // no longer exists.
    const AnimatorController::NameTable names = controller->GetNameTable();
    const uint32_t size = controller->GetControllerSize();
    DataFolderDescription description;
    // The first asset gets kFirstAssetLocalIdentifier, so the controller has to lead the list for
    // the load below to find it.
    description.assets = {controller, idle, walk};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    for (Object* object : std::vector<Object*>{controller, idle, walk})
        DeleteObjectImmediate(object);

    AnimatorController* loaded = dynamic_cast<AnimatorController*>(Load(kFirstAssetLocalIdentifier));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName(), "Locomotion");
    EXPECT_EQ(loaded->GetControllerSize(), size);
    EXPECT_EQ(loaded->GetNameTable(), names);
    const dynamic_array<InstanceID> clips = loaded->GetAnimationClips();
    ASSERT_EQ(clips.size(), 2u);
    // Clip order matters as much as the names: the leaves refer to clips by index, so a swapped
    // list would make "Idle" play "walk".
    const char* const clipNames[] = {"idle", "walk"};
    for (size_t i = 0; i < 2; ++i)
    {
        AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(clips[i]);
        ASSERT_NE(clip, nullptr) << i;
        // The clip was reached through its reference and not through Load, so its id has to be
        // added for teardown by hand.
        m_Loaded.push_back(clips[i]);
        EXPECT_STREQ(clip->GetName(), clipNames[i]);
    }

    const BuilderControllerIds& ids = GetBuilderControllerIds();
    const ControllerConstant* constant = loaded->GetControllerConstant(true);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_LayerArray.size(), 1u);
    EXPECT_EQ(constant->m_LayerArray[0]->m_Binding, ids.layer);
    ASSERT_EQ(constant->m_Values->m_ValueArray.size(), 2u);
    // Parameters keep the order in which they were built: "Speed" at 0 and "Jump" at 1.
    EXPECT_EQ(constant->m_Values->m_ValueArray[1].m_ID, ids.jump);
    EXPECT_EQ(constant->m_Values->m_ValueArray[1].m_Type, uint32_t(kValueTypeTrigger));
    const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantArray.size(), 2u);
    const StateConstant& idleState = *machine.m_StateConstantArray[0];
    EXPECT_EQ(idleState.m_FullPathID, ids.idlePath);
    ASSERT_EQ(idleState.m_TransitionConstantArray.size(), 1u);
    const TransitionConstant& toMove = *idleState.m_TransitionConstantArray[0];
    EXPECT_EQ(toMove.m_DestinationState, 1u);
    // No transition options were passed, so the default length of 0.25 applies.
    EXPECT_FLOAT_EQ(toMove.m_TransitionDuration, 0.25f);
    EXPECT_EQ(toMove.m_ConditionConstantArray[0]->m_EventID, ids.speed);
    // State 1 is "Move". Its tree has three nodes: the blend node at 0, then one leaf for each
    // threshold.
    const BlendTreeConstant& moveTree = *machine.m_StateConstantArray[1]->m_BlendTreeConstantArray[0];
    ASSERT_EQ(moveTree.m_NodeArray.size(), 3u);
    EXPECT_EQ(moveTree.m_NodeArray[0]->m_BlendEventID, ids.speed);
    EXPECT_EQ(moveTree.m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1], 1.0f);
    // Two clips were given, so the last leaf uses index 1; with one clip it would be 0.
    EXPECT_EQ(moveTree.m_NodeArray[2]->m_ClipID, 1u);

    const StateMachineBehaviourTable& table = loaded->GetBehaviourTable();
    ASSERT_EQ(table.m_StateMachineBehaviourRanges.size(), 1u);
    // The behaviour is looked up by full path and layer, so the key must carry the hash of "Base
    // Layer.Idle" and not that of "Idle".
    EXPECT_EQ(table.m_StateMachineBehaviourRanges[0].first, (StateKey{ids.idlePath, 0}));
    // No behaviour was given, yet the list still has one entry: the empty slot survives writing
    // and loading.
    EXPECT_EQ(loaded->GetBehaviourList().size(), 1u);
    // Awoken by the load: the set is built over the loaded clips.
    EXPECT_NE(loaded->GetAnimationSetBindings(), nullptr);
    // Three leaves refer to clips, but clip 0 serves both "Idle" and the low end of "Move", which
    // leaves two clips.
    EXPECT_EQ(loaded->GetClipsUsed().size(), 2u);
}
} // namespace
