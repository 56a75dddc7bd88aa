#pragma once
// Pieces of the Animator's end-to-end tests over builder-written data folders.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Tools/DataFolderBuilder/AnimatorBuilder.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

// A builder clip holding "Bone1" at x `from`, moving it linearly to `to` over a second when they
// differ; bound as a clip build binds it.
inline AnimationClip* MakeBoneClip(const char* name, float from, float to)
{
    BuilderClipOptions options;
    options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
    options.floatCurves = options.pptrCurves = options.events = 0;
    options.muscleClip = false;
    AnimationClip* clip = MakeBuilderClip(name, options);
    Vector3Curve bone;
    bone.path = "Bone1";
    for (const float time : {0.0f, 1.0f})
    {
        AnimationCurveVec3::Keyframe key(time, Vector3f(from + (to - from) * time, 0, 0));
        key.inSlope = key.outSlope = Vector3f(to - from, 0, 0);
        bone.curve.AddKey(key);
    }
    clip->m_PositionCurves.push_back(bone);
    AddBuilderClipBindings(*clip);
    return clip;
}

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
    BuilderAnimatorOptions animator;
    animator.avatar = avatar;
    animator.controller = controller;
    description.components = {MakeBuilderAnimator(animator)};
}
