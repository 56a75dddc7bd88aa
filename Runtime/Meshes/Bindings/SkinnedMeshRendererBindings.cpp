/*
 * Forwards the managed SkinnedMeshRenderer calls to the native renderer. Each function first
 * resolves self through ScriptingSelf, then converts arguments or results between managed wrappers
 * and native pointers. Bones cross as whole arrays that are rebuilt on each call, while bounds
 * cross through a pointer to the caller's AABB. The macro at the end ties the functions to their
 * managed class, so a function missing from that list stays unreachable from scripts.
 */
#include "Runtime/Meshes/Bindings/SkinnedMeshRendererBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <vector>

namespace SkinnedMeshRendererBindings
{
// Builds a new managed Transform array on each call, so a script that changes an element must
// assign the array back through set_bones to affect the renderer.
ScriptingArrayPtr get_bones(ScriptingObjectPtr self)
{
    const dynamic_array<PPtr<Transform>>& bones = ScriptingSelf<SkinnedMeshRenderer>(self).GetBones();
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(bones.size());
    // Bones that do not resolve stay null entries.
    for (const PPtr<Transform>& bone : bones)
        wrappers.push_back(ScriptingWrapperFor(static_cast<Transform*>(bone)));
    // The element class is named explicitly, since an empty or all-null list offers no object to
    // take it from.
    return ScriptingObjectsToArray(wrappers.data(), wrappers.size(), GetScriptingClassForNativeType(TypeOf<Transform>()));
}

// Replaces the whole bone list. One entry is pushed for each array element, in order and without
// skipping, so a bone keeps its index: the third element becomes native entry 2 even if the second
// one is null.
void set_bones(ScriptingObjectPtr self, ScriptingArrayPtr bones)
{
    SkinnedMeshRenderer& renderer = ScriptingSelf<SkinnedMeshRenderer>(self);
    const size_t count = GetScriptingArrayLength(bones);
    // Temporary memory is enough because the list is needed only until SetBones returns.
    dynamic_array<PPtr<Transform>> native(kMemTempAlloc);
    native.reserve(count);
    for (size_t i = 0; i < count; ++i)
        native.push_back(PPtr<Transform>(ScriptingObjectToNative<Transform>(ScriptingArrayGetRef(bones, i))));
    renderer.SetBones(native);
}

ScriptingObjectPtr get_rootBone(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<SkinnedMeshRenderer>(self).GetRootBone());
}

// No null test is made on the root, unlike the target in BakeMesh: the converted pointer goes
// straight to SetRootBone.
void set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr root)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetRootBone(ScriptingObjectToNative<Transform>(root));
}

int get_quality(ScriptingObjectPtr self)
{
    return ScriptingSelf<SkinnedMeshRenderer>(self).GetQuality();
}

void set_quality(ScriptingObjectPtr self, int quality)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetQuality(quality);
}

ScriptingObjectPtr get_sharedMesh(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<SkinnedMeshRenderer>(self).GetSharedMesh());
}

void set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetSharedMesh(ScriptingObjectToNative<Mesh>(mesh));
}

bool get_updateWhenOffscreen(ScriptingObjectPtr self)
{
    return ScriptingSelf<SkinnedMeshRenderer>(self).GetUpdateWhenOffscreen();
}

void set_updateWhenOffscreen(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetUpdateWhenOffscreen(value);
}

bool get_skinnedMotionVectors(ScriptingObjectPtr self)
{
    return ScriptingSelf<SkinnedMeshRenderer>(self).GetSkinnedMotionVectors();
}

void set_skinnedMotionVectors(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetSkinnedMotionVectors(value);
}

// The struct is written to storage the caller provides instead of being returned, so value must
// point to a valid AABB.
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* value)
{
    *value = ScriptingSelf<SkinnedMeshRenderer>(self).GetLocalBounds();
}

void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetLocalBounds(*value);
}

// The target mesh is tested before self, as arguments are.
void BakeMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    Mesh* target = ScriptingObjectToNative<Mesh>(mesh);
    if (target == nullptr)
        RaiseNullReferenceException();
    // Self is resolved only here, so when both the mesh and self are null it is the mesh that
    // raises.
    ScriptingSelf<SkinnedMeshRenderer>(self).BakeMesh(*target);
}

float GetBlendShapeWeight(ScriptingObjectPtr self, int index)
{
    return ScriptingSelf<SkinnedMeshRenderer>(self).GetBlendShapeWeight(index);
}

void SetBlendShapeWeight(ScriptingObjectPtr self, int index, float value)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetBlendShapeWeight(index, value);
}
} // namespace SkinnedMeshRendererBindings

// The functions are listed under their own names, so renaming one here also changes the name that
// the managed declaration has to match.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    SkinnedMeshRenderer,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.SkinnedMeshRenderer", SkinnedMeshRendererBindings, get_bones,
                                 set_bones, get_rootBone, set_rootBone, get_quality, set_quality,
                                 get_sharedMesh, set_sharedMesh, get_updateWhenOffscreen,
                                 set_updateWhenOffscreen, get_skinnedMotionVectors, set_skinnedMotionVectors,
                                 INTERNAL_get_localBounds, INTERNAL_set_localBounds, BakeMesh,
                                 GetBlendShapeWeight, SetBlendShapeWeight))
