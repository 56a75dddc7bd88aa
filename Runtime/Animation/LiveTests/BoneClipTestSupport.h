#pragma once
// Builder clips that move the child "Bone1" along x, for the animation live tests.
#include "Runtime/Animation/AnimationClip.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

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

// A builder clip moving "Bone1" along x from 0 to 1 over a second (keys of the default slopes)
// with the event "OnHalf" (float parameter 0.75) at eventTime; bound as a clip build binds it.
inline AnimationClip* MakeHalfEventBoneClip(const char* name, float eventTime)
{
    BuilderClipOptions options;
    options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
    options.floatCurves = options.pptrCurves = options.events = 0;
    options.muscleClip = false;
    AnimationClip* clip = MakeBuilderClip(name, options);
    Vector3Curve bone;
    bone.path = "Bone1";
    for (const float time : {0.0f, 1.0f})
        bone.curve.AddKey(AnimationCurveVec3::Keyframe(time, Vector3f(time, 0, 0)));
    clip->m_PositionCurves.push_back(bone);
    AddBuilderClipBindings(*clip);
    AnimationEvent half;
    half.time = eventTime;
    half.functionName = "OnHalf";
    half.floatParameter = 0.75f;
    clip->AddEvent(half);
    return clip;
}
