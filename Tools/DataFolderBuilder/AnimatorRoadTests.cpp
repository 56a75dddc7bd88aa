// The Animator on the player's path: the builder writes "level0" whose root holds an Animator
// (a controller over two clips and a generic avatar of the root's 20-bone child hierarchy) and a
// second controller over the same clips; the scene is loaded through the scene manager and the
// persistent manager, and the awakened Animator is bound: its avatar resolved through its
// reference, generic bindings for every bone, and its own controller playable as the output of
// the graph it plays. Real frames of the player loop then run the controller's state machine
// while controllers are swapped.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int kAnimatorRoadBones = 20;
// Assets of "sharedassets0.assets" in description order.
enum : int64_t
{
    kRoadWalk,
    kRoadRun,
    kRoadLocomotion,
    kRoadOther,
    kRoadAvatar,
};

// Bone1 .. Bone10 under the root, Bone<n> under Bone<n - 10> after that.
std::string AnimatorRoadBonePath(int bone)
{
    return bone <= 10 ? "Bone" + std::to_string(bone)
                      : AnimatorRoadBonePath(bone - 10) + "/Bone" + std::to_string(bone);
}

// Every bone moves from the origin to (x, bone, 0) over half a second.
AnimationClip* MakeAnimatorRoadClip(const char* name, float x)
{
    BuilderClipOptions options;
    options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
    options.floatCurves = options.pptrCurves = options.events = 0;
    options.muscleClip = false;
    options.sampleRate = 10.0f;
    AnimationClip* clip = MakeBuilderClip(name, options);
    for (int bone = 1; bone <= kAnimatorRoadBones; ++bone)
    {
        Vector3Curve curve;
        curve.path = AnimatorRoadBonePath(bone).c_str();
        curve.curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 0, 0)));
        curve.curve.AddKey(AnimationCurveVec3::Keyframe(0.5f, Vector3f(x, float(bone), 0)));
        clip->m_PositionCurves.push_back(curve);
    }
    AddBuilderClipBindings(*clip);
    return clip;
}

class AnimatorRoadTest : public DirectorFrameTest, public LocalDiskFolder
{
protected:
    void SetUp() override
    {
        DirectorFrameTest::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-animatorroad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadEveryScene();
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        TearDownLocalDisk();
        DirectorFrameTest::TearDown();
    }
    core::string m_PreviousDirectory;

    // Writes the folder and loads its scene; the loaded Animator, or null.
    Animator* WriteAndLoad()
    {
        DataFolderDescription description;
        for (int bone = 1; bone <= kAnimatorRoadBones; ++bone)
        {
            description.gameObjects.push_back(bone <= 10 ? Format(R"({"name": "Bone%d"})", bone)
                                                         : Format(R"({"name": "Bone%d", "parent": "Bone%d"})", bone, bone - 10));
        }
        AnimationClip* walk = MakeAnimatorRoadClip("Walk", 1.0f);
        AnimationClip* run = MakeAnimatorRoadClip("Run", 2.0f);
        AnimatorController* locomotion =
            MakeBuilderAnimatorController("Locomotion", {walk->GetInstanceID(), run->GetInstanceID()});
        AnimatorController* other = MakeBuilderAnimatorController("Other", {run->GetInstanceID()});
        Avatar* avatar = MakeBuilderAvatar("Rig", BuilderAvatarNodesOf(description, 0));
        description.assets = {walk, run, locomotion, other, avatar};
        description.describedComponents = {{0, R"({"class": "Animator", "m_Avatar": "Rig", "m_Controller": "Locomotion",
                                                   "m_ApplyRootMotion": true, "m_LinearVelocityBlending": true})"}};
        const bool written = WriteDataFolder(m_Folder, description);
        for (Object* object : std::vector<Object*>{walk, run, locomotion, other, avatar})
            DeleteObjectImmediate(object);
        EXPECT_TRUE(written);
        if (!written)
            return nullptr;
        // The scene names its shared assets relative to the data folder, as a player runs.
        m_PreviousDirectory = GetCurrentDirectoryPath();
        SetCurrentDirectoryPath(m_Folder);
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Main.nimbo", "level0",
                                                                   "sharedassets0.assets", 0, kLoadSceneFirstScene);
        EXPECT_NE(scene, nullptr);
        dynamic_array<Object*> animators(kMemTempAlloc);
        Object::FindObjectsOfType(Animator::s_TypeRecord, animators);
        return animators.size() == 1 ? static_cast<Animator*>(animators[0]) : nullptr;
    }

    Object* Asset(int64_t asset)
    {
        return PPtr<Object>::FromInstanceID(GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            "sharedassets0.assets", kFirstAssetLocalIdentifier + asset));
    }

    static float NormalizedTime(const Animator& animator)
    {
        AnimatorStateInfo state;
        const AnimatorControllerPlayable* playable = animator.GetOwnControllerPlayable();
        return playable != nullptr && playable->GetAnimatorStateInfo(0, 0, state) ? state.m_NormalizedTime : -1.0f;
    }

    static void CountCleared(void* userData, Object*, int32_t kind)
    {
        if (kind == kAnimatorBindingsClearedEvent)
            ++*static_cast<int*>(userData);
    }
};

TEST_F(AnimatorRoadTest, ALoadedAnimatorBindsItsAvatarEveryBoneAndPlaysItsControllerPlayable)
{
    Animator* animator = WriteAndLoad();
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->GetApplyRootMotion()) << "the written settings";
    EXPECT_TRUE(animator->GetLinearVelocityBlending());
    EXPECT_TRUE(animator->GetAllowConstantClipSamplingOptimization());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_EQ(animator->GetUpdateMode(), kAnimatorUpdateNormal);

    Object* avatar = Asset(kRoadAvatar);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(animator->GetAvatar(), avatar) << "the reference resolves to the loaded asset";
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), Asset(kRoadLocomotion));
    ASSERT_TRUE(animator->IsInitialized()) << "awakened with generic bindings";
    const AnimatorAvatarSet& set = animator->GetAvatarSet();
    EXPECT_EQ(set.constant, static_cast<Avatar*>(avatar)->GetConstant());
    EXPECT_FALSE(set.ownsConstant);
    Transform* root = static_cast<Transform*>(animator->GetGameObject().FindTransform());
    EXPECT_EQ(set.avatarRoot, root);
    EXPECT_FALSE(animator->IsHuman());
    EXPECT_EQ(animator->GetHumanScale(), 1.0f);
    EXPECT_EQ(set.memory->m_AvatarX.q, float4(0, 0, 0, 1));

    // Every bone of the hierarchy has its transform bound.
    const AnimatorGenericBindings& bindings = *animator->GetGenericBindings();
    std::set<const Transform*> bound;
    for (uint32_t i = 0; i < bindings.transformCount; ++i)
        bound.insert(bindings.transformEntries[i].transform);
    std::set<const Transform*> bones;
    for (int bone = 1; bone <= kAnimatorRoadBones; ++bone)
    {
        Transform* found = Transform::Find(root, AnimatorRoadBonePath(bone).c_str(), false);
        ASSERT_NE(found, nullptr) << AnimatorRoadBonePath(bone);
        bones.insert(found);
    }
    EXPECT_EQ(bound, bones);
    EXPECT_TRUE(set.workspace->m_MotionOutput != nullptr) << "root motion applied";
    EXPECT_EQ(animator->GetEvaluationConstant().m_ValueArrayConstant, bindings.controllerBindings->valueConstant);
    EXPECT_TRUE(animator->GetEvaluationConstant().m_GenericRootMotion);

    // The graph it plays has its own controller playable as output, in the animators' stage.
    AnimatorControllerPlayable* playable = animator->GetOwnControllerPlayable();
    ASSERT_NE(playable, nullptr);
    EXPECT_TRUE(playable->IsInitialized());
    EXPECT_EQ(animator->GetGraphHandle().GetPlayable(), playable);
    ASSERT_NE(animator->GetGraph(), nullptr);
    ASSERT_EQ(animator->GetGraph()->GetRootCount(), 1u);
    EXPECT_EQ(animator->GetGraph()->GetRoot(0), playable);
    EXPECT_EQ(animator->GetGraph()->GetStage(), 3);
    const dynamic_array<InstanceID>& clips = animator->GetClipList();
    EXPECT_EQ(std::vector<InstanceID>(clips.begin(), clips.end()),
              (std::vector<InstanceID>{Asset(kRoadWalk)->GetInstanceID(), Asset(kRoadRun)->GetInstanceID()}));

    // After a domain reload only the generic part goes; the next prepare binds it again.
    animator->ReleaseGenericBindings();
    EXPECT_FALSE(animator->IsInitialized());
    EXPECT_TRUE(animator->IsAvatarSetInitialized());
    animator->PrepareForEvaluation();
    ASSERT_TRUE(animator->IsInitialized());
    EXPECT_EQ(animator->GetOwnControllerPlayable(), playable);
    EXPECT_EQ(animator->GetGenericBindings()->transformCount, uint32_t(kAnimatorRoadBones));

    // The update mode moves the playing graph between stages; the same mode leaves it alone.
    PlayerGraph* graph = animator->GetGraph();
    animator->SetUpdateMode(kAnimatorUpdateNormal);
    EXPECT_EQ(animator->GetGraph(), graph);
    animator->SetUpdateMode(kAnimatorUpdateAnimatePhysics);
    ASSERT_NE(animator->GetGraph(), nullptr);
    EXPECT_EQ(animator->GetGraph()->GetStage(), 0);
    EXPECT_EQ(animator->GetGraph()->GetRoot(0), playable);
    animator->SetUpdateMode(kAnimatorUpdateUnscaledTime);
    EXPECT_EQ(animator->GetGraph()->GetStage(), 3);
    EXPECT_EQ(animator->GetGraph()->GetTimeUpdateMode(), kDirectorUpdateUnscaledTime);

    // Without its avatar the Animator binds a default constant and still animates every bone.
    animator->SetAvatar(nullptr);
    ASSERT_TRUE(animator->IsInitialized());
    EXPECT_TRUE(animator->GetAvatarSet().ownsConstant);
    EXPECT_EQ(animator->GetAvatarRoot(), root);
    EXPECT_EQ(animator->GetGenericBindings()->transformCount, uint32_t(kAnimatorRoadBones));
    EXPECT_EQ(animator->GetHumanScale(), 1.0f);
}

TEST_F(AnimatorRoadTest, ControllerSwapsKeepOrRestartTheStateAsTheirUnderlyingControllerSays)
{
    Animator* animator = WriteAndLoad();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsInitialized());
    int cleared = 0;
    animator->AddEvent(&CountCleared, &cleared);
    PlayerGraph* graph = animator->GetGraph();
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(animator->GetGraph(), graph) << "the first prepare's output change keeps the graph playing";
    const float advanced = NormalizedTime(*animator);
    ASSERT_GT(advanced, 0.0f) << "the frames ran the state machine";
    AnimatorControllerPlayable* playable = animator->GetOwnControllerPlayable();

    // The same controller again: nothing.
    animator->SetRuntimeAnimatorController(animator->GetRuntimeAnimatorController());
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(NormalizedTime(*animator), advanced);

    // An override controller with nothing to override is refused.
    auto* empty = static_cast<AnimatorOverrideController*>(Object::Produce(
        TypeOf<AnimatorOverrideController>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    empty->SetName("Empty");
    {
        LogCapture log;
        animator->SetRuntimeAnimatorController(empty);
        EXPECT_EQ(log.CountContaining("Could not set Runtime Animator Controller. The controller Empty is an "
                                      "AnimatorOverrideController with no AnimatorController to override."),
                  1u);
    }
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), Asset(kRoadLocomotion));
    EXPECT_EQ(cleared, 0);

    // An override of the bound controller: the same playable, the state where it was.
    RuntimeAnimatorController* locomotion = animator->GetRuntimeAnimatorController();
    auto* swapped = static_cast<AnimatorOverrideController*>(Object::Produce(
        TypeOf<AnimatorOverrideController>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    swapped->SetName("Swapped");
    swapped->SetController(locomotion->GetInstanceID());
    swapped->AwakeFromLoad(kDidLoadFromCode);
    animator->SetRuntimeAnimatorController(swapped);
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), swapped);
    EXPECT_EQ(animator->GetOwnControllerPlayable(), playable);
    EXPECT_EQ(NormalizedTime(*animator), advanced) << "the layer keeps its state position";
    EXPECT_EQ(cleared, 0);
    EXPECT_TRUE(animator->IsInitialized());
    EXPECT_EQ(playable->GetAnimatorController(), swapped);

    // Another underlying controller: the scene gets its bind-time values back, then everything
    // binds again from the default state.
    Transform* bone1 = Transform::Find(static_cast<Transform*>(animator->GetGameObject().FindTransform()), "Bone1", false);
    ASSERT_NE(bone1, nullptr);
    const Vector3f rest = bone1->GetLocalPosition();
    bone1->SetLocalPosition(Vector3f(7, 7, 7)); // as an evaluation would have left it
    animator->SetRuntimeAnimatorController(static_cast<RuntimeAnimatorController*>(Asset(kRoadOther)));
    EXPECT_EQ(bone1->GetLocalPosition(), rest) << "default values written first";
    EXPECT_GE(cleared, 1);
    ASSERT_TRUE(animator->IsInitialized());
    EXPECT_EQ(animator->GetOwnControllerPlayable()->GetAnimatorController(), Asset(kRoadOther));
    EXPECT_EQ(NormalizedTime(*animator), 0.0f) << "restarted in the default state";

    // Disabled and enabled again: the graph goes and comes back, the controller state stays.
    for (int i = 0; i < 3; ++i)
        Frame();
    const float before = NormalizedTime(*animator);
    ASSERT_GT(before, 0.0f);
    animator->SetEnabled(false);
    EXPECT_EQ(animator->GetGraph(), nullptr);
    animator->SetEnabled(true);
    ASSERT_NE(animator->GetGraph(), nullptr);
    EXPECT_EQ(animator->GetGraph()->GetRoot(0), animator->GetOwnControllerPlayable());
    EXPECT_EQ(NormalizedTime(*animator), before);

    animator->RemoveEvent(&CountCleared, &cleared);
    DestroyObjectChecked(swapped, true);
    DestroyObjectChecked(empty, true);
}
} // namespace
