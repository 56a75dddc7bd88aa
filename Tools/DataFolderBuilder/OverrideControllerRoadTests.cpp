// Override controllers written by our builder into a data folder's "sharedassets0.assets" ahead
// of the controller they override, and loaded through the persistent manager as the player loads
// them: the pairs survive the load and apply once the controller is there.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/OverrideControllerBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class OverrideControllerRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk("/tmp/nimbo-overrideroad-XXXXXX"); }
    void TearDown() override
    {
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
        m_Loaded.push_back(id);
        return manager.LoadObject(id);
    }
    std::vector<InstanceID> m_Loaded;
};

TEST_F(OverrideControllerRoadTest, AnOverrideStoredBeforeItsControllerKeepsItsPairsAndAppliesThem)
{
    BuilderClipOptions options;
    options.muscleClip = false;
    AnimationClip* walk = MakeBuilderClip("walk", options);
    AnimationClip* run = MakeBuilderClip("run", options);
    AnimationClip* sprint = MakeBuilderClip("sprint", options);
    AnimatorController* controller =
        MakeBuilderController("Base", {walk->GetInstanceID(), run->GetInstanceID()});
    AnimatorOverrideController* override = MakeBuilderOverrideController(
        "Fast", controller->GetInstanceID(), {{run->GetInstanceID(), sprint->GetInstanceID()}});
    DataFolderDescription description;
    description.assets = {override, controller, walk, run, sprint};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    for (Object* object : std::vector<Object*>{override, controller, walk, run, sprint})
        DeleteObjectImmediate(object);

    // The override loads (and awakes) first; its controller comes in through the reference.
    AnimatorOverrideController* loaded =
        dynamic_cast<AnimatorOverrideController*>(Load(kFirstAssetLocalIdentifier));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetClipOverrides().size(), 1u);
    AnimatorController* base = dynamic_cast<AnimatorController*>(Load(kFirstAssetLocalIdentifier + 1));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(loaded->GetControllerID(), base->GetInstanceID());
    const InstanceID loadedWalk = Load(kFirstAssetLocalIdentifier + 2)->GetInstanceID();
    const InstanceID loadedSprint = Load(kFirstAssetLocalIdentifier + 4)->GetInstanceID();
    const dynamic_array<InstanceID> effective = loaded->GetAnimationClips();
    ASSERT_EQ(effective.size(), 2u);
    EXPECT_EQ(effective[0], loadedWalk);
    EXPECT_EQ(effective[1], loadedSprint);
    EXPECT_EQ(loaded->GetClipByName("run", true), loadedSprint);
    // The controller was stored with an empty constant: the set is built over it, pairs kept.
    EXPECT_NE(loaded->GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(loaded->GetClipOverrides().size(), 1u);
}
} // namespace
