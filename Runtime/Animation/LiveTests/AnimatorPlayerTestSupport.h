#pragma once
// Pieces of the Animator's end-to-end tests over builder-written data folders.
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
