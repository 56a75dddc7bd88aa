// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds the code-built humanoid rig as a game maker's hierarchy (each node at its local
// reference pose), an Animator on its root over the avatar the engine's avatar builder makes from
// the rig's human description, and a controller whose "Idle" loops a muscle clip bending the spine
// and raising one arm while lowering the other. The HumanoidPlayerProbe script logs the hips' and
// hands' world positions after each of 30 frames; the test evaluates the same clip at the same
// state times in this process and compares.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/HumanoidDescriptionTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Human body bones 0, 17 and 18.
constexpr int kHips = 0, kLeftHand = 17, kRightHand = 18;

// Over a second: the spine from back to front, the left arm from down to up, the right arm the
// other way; the body held one unit up and unturned.
AnimationClip* MakeWaveClip()
{
    return MakeBuilderMuscleClip("Wave",
                                 {{"Spine Front-Back", {{0.0f, -1.0f}, {1.0f, 1.0f}}},
                                  {"Left Arm Down-Up", {{0.0f, -1.0f}, {1.0f, 1.0f}}},
                                  {"Right Arm Down-Up", {{0.0f, 1.0f}, {1.0f, -1.0f}}},
                                  {"RootT.y", {{0.0f, 1.0f}, {1.0f, 1.0f}}},
                                  {"RootQ.w", {{0.0f, 1.0f}, {1.0f, 1.0f}}}},
                                 true);
}

// The rig's nodes below its root as game object texts, in order, each at its local reference pose
// (the rig's root is the folder's root).
std::vector<core::string> RigGameObjects(const HumanoidRigDescription& rig)
{
    std::vector<core::string> objects;
    for (size_t n = 1; n < rig.nodes.size(); ++n)
    {
        const auto& node = rig.nodes[n];
        const core::string parent =
            node.parent >= 1 ? Format(R"("parent": "%s", )", rig.nodes[size_t(node.parent)].name.c_str()) : core::string();
        objects.push_back(Format(R"({"name": "%s", %s"position": [%.9g, %.9g, %.9g], "rotation": [%.9g, %.9g, %.9g, %.9g]})",
                                 node.name.c_str(), parent.c_str(), double(node.position.x), double(node.position.y),
                                 double(node.position.z), double(node.rotation.x), double(node.rotation.y),
                                 double(node.rotation.z), double(node.rotation.w)));
    }
    return objects;
}

void DescribeHumanoid(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(HUMANOID_PLAYER_PROBE_ASSEMBLY_PATH, "HumanoidPlayerProbe");
    description.graphicsAPIs = {4}; // the null device only
    const HumanoidRigDescription rig = MakeHumanoidRigDescription();
    description.gameObjects = RigGameObjects(rig);
    Avatar* avatar = MakeBuilderHumanoidAvatar("Hero", BuilderAvatarNodesOf(description, 0), rig.description);
    AnimationClip* wave = MakeWaveClip();
    AnimatorController* controller = MakeBuilderAnimatorController("Waver", {wave->GetInstanceID()});
    description.assets = {wave, controller, avatar};
    description.describedComponents.push_back({0, R"({"class": "Animator", "m_Avatar": "Hero", "m_Controller": "Waver"})"});
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

struct LoggedPose
{
    float normalizedTime = 0.0f;
    Vector3f bones[3];
};

bool ParsePose(const std::string& line, LoggedPose& pose)
{
    int frame = 0;
    Vector3f* b = pose.bones;
    return std::sscanf(line.c_str(), "pose %d %f %f,%f,%f %f,%f,%f %f,%f,%f", &frame, &pose.normalizedTime, &b[0].x,
                       &b[0].y, &b[0].z, &b[1].x, &b[1].y, &b[1].z, &b[2].x, &b[2].y, &b[2].z) == 11;
}

TEST(HumanoidPlayer, AMuscleClipOnABuiltAvatarMovesTheHipsAndHandsAsItsNativeEvaluation)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-humanoid-player-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeHumanoid));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_NE(text.find("\nhumanoid True hips Hips\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ncontroller clips 1 Wave\n"), std::string::npos) << text;

    std::vector<LoggedPose> logged;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        LoggedPose pose;
        if (line.rfind("pose ", 0) == 0 && ParsePose(line, pose))
            logged.push_back(pose);
    }
    ASSERT_EQ(logged.size(), 30u) << text;

    // The same hierarchy, avatar, clip and controller in this process, each logged state time
    // played and evaluated at once.
    EnsurePlayerClassesInitialized();
    const HumanoidRigDescription rig = MakeHumanoidRigDescription();
    GameObject* root = CreateGameObject("Root", true, 0, "Transform", nullptr);
    std::vector<Transform*> transforms{static_cast<Transform*>(root->FindTransform())};
    for (size_t n = 1; n < rig.nodes.size(); ++n)
    {
        GameObject* node = CreateGameObject(rig.nodes[n].name.c_str(), true, 0, "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(node->FindTransform());
        transform->SetParent(transforms[size_t(rig.nodes[n].parent)], Transform::kLocalPositionStays);
        transform->SetLocalPosition(rig.nodes[n].position);
        transform->SetLocalRotation(rig.nodes[n].rotation);
        transforms.push_back(transform);
    }
    std::vector<BuilderAvatarNode> nodes(1);
    nodes[0].name = "Root";
    for (size_t n = 1; n < rig.nodes.size(); ++n)
    {
        BuilderAvatarNode node;
        node.name = rig.nodes[n].name;
        node.parent = rig.nodes[n].parent;
        node.position = rig.nodes[n].position;
        node.rotation = rig.nodes[n].rotation;
        nodes.push_back(node);
    }
    Avatar* avatar = MakeBuilderHumanoidAvatar("Hero", nodes, rig.description);
    AnimationClip* wave = MakeWaveClip();
    AnimatorController* controller = MakeBuilderAnimatorController("Waver", {wave->GetInstanceID()});
    // Awake as the player's load wakes them.
    for (Object* asset : std::vector<Object*>{wave, controller, avatar})
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    Animator* animator = AddTestAnimator(*root);
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    animator->Rebind(false);
    ASSERT_TRUE(animator->IsHuman());
    AnimatorControllerPlayable* playable = animator->GetOwnControllerPlayable();
    ASSERT_NE(playable, nullptr);

    const int bones[3] = {kHips, kLeftHand, kRightHand};
    const char* names[3] = {"hips", "left hand", "right hand"};
    for (size_t f = 0; f < logged.size(); ++f)
    {
        ASSERT_TRUE(playable->Play(GetBuilderControllerIds().idle, 0, logged[f].normalizedTime));
        animator->Update(0.0f);
        for (int b = 0; b < 3; ++b)
        {
            Transform* bone = animator->GetBoneTransform(bones[b]);
            ASSERT_NE(bone, nullptr);
            const Vector3f native = bone->GetPosition();
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(logged[f].bones[b][axis], native[axis], 2e-3f)
                    << names[b] << " axis " << axis << " frame " << f + 1 << " at " << logged[f].normalizedTime;
        }
    }
    // The frames advanced the clip and it moved both arms (the comparison alone would pass for a
    // humanoid standing still).
    EXPECT_GT(logged.back().normalizedTime - logged.front().normalizedTime, 0.8f);
    EXPECT_GT(std::fabs(logged[14].bones[1].y - logged[0].bones[1].y), 0.1f);
    EXPECT_GT(std::fabs(logged[14].bones[2].y - logged[0].bones[2].y), 0.3f);

    DestroyObjectChecked(root, true);
    for (Object* object : std::vector<Object*>{controller, wave, avatar})
        DestroyObjectChecked(object, true);
}

void DescribeScriptBuiltHumanoid(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(HUMANOID_PLAYER_PROBE_ASSEMBLY_PATH, "HumanoidBuildPlayerProbe");
    description.graphicsAPIs = {4}; // the null device only
    description.gameObjects = RigGameObjects(MakeHumanoidRigDescription());
}

TEST(HumanoidPlayer, AScriptBuildsAHumanAvatarReadsItsPoseAndOptimizesAndRestoresTheHierarchy)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-humanoid-build-player-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeScriptBuiltHumanoid));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const HumanoidRigDescription rig = MakeHumanoidRigDescription();
    const size_t mapped = rig.description.m_Human.size();
    const size_t below = rig.nodes.size() - 1;
    for (const std::string& line :
         {"built bones=" + std::to_string(mapped) + " valid=True human=True muscles=92", std::string("pose muscles=92"),
          std::string("optimized children=1 head=True"),
          "restored descendants=" + std::to_string(below) + " of " + std::to_string(below),
          std::string("generic null: go is null"), std::string("round trip within 1e-4 True"),
          std::string("short muscles: ArgumentException The muscle array holds 10 values; a human pose has 92 muscles."),
          std::string("disposed reads False"),
          std::string("traits bones=54 required=True parents below=True past the last bone=-1"),
          std::string("child build valid=False"), std::string("human null: go is null")})
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
    // The refused build names the object it was asked of and why, once.
    const std::string child = rig.nodes[1].name.c_str();
    const std::string refusal =
        "AvatarBuilder '" + child + "': Transform '" + child + "' must be the top most parent, found 'Root'.";
    EXPECT_EQ(CountOf(text, refusal), 1u) << refusal << "\n" << text;
}
} // namespace
