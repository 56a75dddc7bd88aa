// Override controllers written by our builder into a data folder's "sharedassets0.assets" ahead
// of the controller they override, and loaded through the persistent manager as the player loads
// them: the pairs survive the load and apply once the controller is there.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/OverrideControllerBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class OverrideControllerRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-overrideroad-XXXXXX")); }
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
        // As a reference resolves: a live object as it is (one loaded on demand by an earlier
        // load), else read now.
        if (Object* live = Object::IDToPointer(id))
            return live;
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

// A file may name an override controller as its own controller, or close a loop of them: each
// one whose chain leads back to itself is refused as it wakes (logged, naming it) and keeps no
// controller, so no change message goes round the loop and every query along it ends.
TEST_F(OverrideControllerRoadTest, AnOverrideWhoseControllerChainLeadsBackToItselfIsRefusedAtLoad)
{
    AnimatorOverrideController* itself = MakeBuilderOverrideController("Itself", 0, {});
    AnimatorOverrideController* first = MakeBuilderOverrideController("First", 0, {});
    AnimatorOverrideController* second = MakeBuilderOverrideController("Second", 0, {});
    itself->SetStoredController(itself->GetInstanceID());
    first->SetStoredController(second->GetInstanceID());
    second->SetStoredController(first->GetInstanceID());
    DataFolderDescription description;
    description.assets = {itself, first, second};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    for (Object* object : std::vector<Object*>{itself, first, second})
        DeleteObjectImmediate(object);

    LogCapture log;
    std::vector<AnimatorOverrideController*> loaded;
    for (int64_t i = 0; i < 3; ++i)
    {
        loaded.push_back(dynamic_cast<AnimatorOverrideController*>(Load(kFirstAssetLocalIdentifier + i)));
        ASSERT_NE(loaded.back(), nullptr) << i;
    }
    std::vector<std::string> errors;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.type == LogType_Error)
            errors.push_back(entry.text);
    const auto refusal = [](const char* name) {
        return std::string("AnimatorOverrideController '") + name +
               "' overrides a controller chain that leads back to itself; it has no controller.";
    };
    // The one of the loop of two that woke first found its chain leading back; the other then
    // overrides it, a chain that ends.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], refusal("Itself"));
    EXPECT_TRUE(errors[1] == refusal("First") || errors[1] == refusal("Second")) << errors[1];
    EXPECT_EQ(loaded[0]->GetControllerID(), 0);
    EXPECT_EQ((loaded[1]->GetControllerID() == 0) + (loaded[2]->GetControllerID() == 0), 1);
    // Every walk along what is left ends: the queries, a change message to the users.
    for (AnimatorOverrideController* controller : loaded)
    {
        EXPECT_EQ(AnimatorOverrideController::GetEffectiveController(controller), nullptr);
        EXPECT_EQ(controller->GetControllerConstant(true), nullptr);
        EXPECT_TRUE(controller->GetAnimationClips().empty());
        EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
        controller->SetDirty();
    }
}
} // namespace

// A controller playable keeps the curve-driven marks of its controller's animation set between
// parameter calls: an override that swaps in a clip driving "Speed", and back, must show at once.
namespace
{
TEST(OverrideControllerCurveDriven, ParameterCallsFollowTheOverridesAnimationSet)
{
    // Run alone, nothing else has registered the classes the clips and controllers need.
    EnsurePlayerClassesInitialized();
    BuilderClipOptions plainOptions;
    plainOptions.muscleClip = false;
    AnimationClip* idle = MakeBuilderClip("idle", plainOptions);
    BuilderClipOptions curveOnly;
    curveOnly.rotationCurves = curveOnly.eulerCurves = curveOnly.positionCurves = curveOnly.scaleCurves = 0;
    curveOnly.floatCurves = curveOnly.pptrCurves = curveOnly.events = 0;
    curveOnly.muscleClip = false;
    AnimationClip* driven = MakeBuilderClip("driven", curveOnly);
    FloatCurve speed;
    speed.classID = 95; // an animator curve: it drives the parameter of its name
    speed.attribute = "Speed";
    speed.curve.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f));
    speed.curve.AddKey(AnimationCurve::Keyframe(1.0f, 1.0f));
    driven->m_FloatCurves.push_back(speed);
    AddBuilderClipBindings(*driven);
    AnimatorController* controller = MakeBuilderAnimatorController("Locomotion", {idle->GetInstanceID()});
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    AnimatorOverrideController* override =
        MakeBuilderOverrideController("Driven", controller->GetInstanceID(), {});
    override->AwakeFromLoad(kDefaultAwakeFromLoad);

    const uint32_t id = GetBuilderControllerIds().speed;
    {
        AnimatorControllerPlayable playable;
        playable.SetAnimatorController(override);
        ASSERT_TRUE(playable.IsInitialized());
        EXPECT_EQ(playable.SetFloat(id, 0.5f), kParameterDone);
        EXPECT_EQ(playable.IsParameterControlledByCurve(id), kParameterDone);

        override->SetClip(idle->GetInstanceID(), driven->GetInstanceID(), true);
        EXPECT_EQ(playable.SetFloat(id, 0.75f), kParameterCurveDriven);
        EXPECT_EQ(playable.IsParameterControlledByCurve(id), kParameterCurveDriven);
        float value = 0.0f;
        EXPECT_EQ(playable.GetFloat(id, value), kParameterDone);
        EXPECT_EQ(value, 0.5f) << "the driven setter wrote nothing";

        override->SetClip(idle->GetInstanceID(), 0, true);
        EXPECT_EQ(playable.SetFloat(id, 0.25f), kParameterDone);
        // Driven again, then bound to the plain controller, whose set no curve drives.
        override->SetClip(idle->GetInstanceID(), driven->GetInstanceID(), true);
        EXPECT_EQ(playable.SetFloat(id, 0.25f), kParameterCurveDriven);
        playable.SetAnimatorController(controller);
        EXPECT_EQ(playable.SetFloat(id, 0.25f), kParameterDone);
        playable.SetAnimatorController(nullptr);
    }
    for (Object* object : std::vector<Object*>{override, controller, driven, idle})
        DestroyObjectChecked(object, true);
}
} // namespace
