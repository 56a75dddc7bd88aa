#pragma once
// Builder clips that move the child "Bone1" along x, for the animation live tests.
#include "Runtime/Animation/AnimationClip.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

// A builder clip of the one curve, which moves "Bone1"; bound as a clip build binds it.
inline AnimationClip* MakeBoneCurveClip(const char* name, const Vector3Curve& bone)
{
    BuilderClipOptions options;
    options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
    options.floatCurves = options.pptrCurves = options.events = 0;
    options.muscleClip = false;
    AnimationClip* clip = MakeBuilderClip(name, options);
    clip->m_PositionCurves.push_back(bone);
    AddBuilderClipBindings(*clip);
    return clip;
}

// A builder clip holding "Bone1" at x `from`, moving it linearly to `to` over a second when they
// differ.
inline AnimationClip* MakeBoneClip(const char* name, float from, float to)
{
    Vector3Curve bone;
    bone.path = "Bone1";
    for (const float time : {0.0f, 1.0f})
    {
        AnimationCurveVec3::Keyframe key(time, Vector3f(from + (to - from) * time, 0, 0));
        key.inSlope = key.outSlope = Vector3f(to - from, 0, 0);
        bone.curve.AddKey(key);
    }
    return MakeBoneCurveClip(name, bone);
}

// A builder clip moving "Bone1" along x from 0 to 1 over a second (keys of the default slopes)
// with the event "OnHalf" (float parameter 0.75) at eventTime.
inline AnimationClip* MakeHalfEventBoneClip(const char* name, float eventTime)
{
    Vector3Curve bone;
    bone.path = "Bone1";
    for (const float time : {0.0f, 1.0f})
        bone.curve.AddKey(AnimationCurveVec3::Keyframe(time, Vector3f(time, 0, 0)));
    AnimationClip* clip = MakeBoneCurveClip(name, bone);
    AnimationEvent half;
    half.time = eventTime;
    half.functionName = "OnHalf";
    half.floatParameter = 0.75f;
    clip->AddEvent(half);
    return clip;
}
