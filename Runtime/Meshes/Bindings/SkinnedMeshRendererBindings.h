#pragma once
// The internal calls of the managed SkinnedMeshRenderer: bones, root bone, quality, shared mesh,
// offscreen updates, skinned motion vectors, local bounds, blend-shape weights and baking. A null
// or destroyed self raises System.NullReferenceException. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace SkinnedMeshRendererBindings
{
ScriptingArrayPtr get_bones(ScriptingObjectPtr self);
void set_bones(ScriptingObjectPtr self, ScriptingArrayPtr bones);
ScriptingObjectPtr get_rootBone(ScriptingObjectPtr self);
void set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr root);
int get_quality(ScriptingObjectPtr self);
void set_quality(ScriptingObjectPtr self, int quality);
ScriptingObjectPtr get_sharedMesh(ScriptingObjectPtr self);
void set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
bool get_updateWhenOffscreen(ScriptingObjectPtr self);
void set_updateWhenOffscreen(ScriptingObjectPtr self, bool value);
bool get_skinnedMotionVectors(ScriptingObjectPtr self);
void set_skinnedMotionVectors(ScriptingObjectPtr self, bool value);
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* value);
void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value);
void BakeMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
float GetBlendShapeWeight(ScriptingObjectPtr self, int index);
void SetBlendShapeWeight(ScriptingObjectPtr self, int index, float value);
} // namespace SkinnedMeshRendererBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(SkinnedMeshRenderer);
