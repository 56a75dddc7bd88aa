#pragma once
// Pieces of the Animator's end-to-end tests over builder-written data folders.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/LiveTests/BoneClipTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

// A scripted folder for the null device only whose root holds the script class of the game
// assembly, a child "Bone1", and an Animator over a generic avatar of the two with the controller
// "Walker": its "Idle" holds the bone at x 0 and goes at once to "Move" (0 to 2 over a second)
// when "Speed" is above 0.5.
inline void DescribeWalkingBone(DataFolderDescription& description, const char* gameAssemblyPath,
                                const char* scriptClass)
{
    description = ScriptedFolderDescription(gameAssemblyPath, scriptClass);
    description.graphicsAPIs = {4}; // the null device only
    DataFolderGameObject bone;
    bone.name = "Bone1";
    description.gameObjects = {bone};
    AnimationClip* idle = MakeBoneClip("Idle", 0.0f, 0.0f);
    AnimationClip* move = MakeBoneClip("Move", 0.0f, 2.0f);
    AnimatorController* controller = MakeBuilderAnimatorController(
        "Walker", {idle->GetInstanceID(), move->GetInstanceID()}, 0, BuilderIdleToMove{0.5f, 0.0f});
    Avatar* avatar = MakeBuilderAvatar("Rig", BuilderAvatarNodesOf(description, 0));
    description.assets = {idle, move, controller, avatar};
    description.describedComponents.push_back({0, R"({"class": "Animator", "m_Avatar": "Rig", "m_Controller": "Walker"})"});
}
