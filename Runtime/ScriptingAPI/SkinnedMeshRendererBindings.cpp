/*
 * Connects the managed SkinnedMeshRenderer properties and methods to the native renderer. Each
 * binding first turns the managed self into a native reference, raising a null reference exception
 * when there is none, then forwards to one renderer method; BakeMesh alone resolves another object
 * before self. Object values cross as wrappers, bone lists as managed arrays and bounds through
 * pointers. The table at the end ties these functions to the managed class.
 */
#include "Runtime/ScriptingAPI/SkinnedMeshRendererBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <vector>

namespace
{
// The bindings below use the returned reference without a further test, so this is their one check
// of self. It relies on the raise not returning.
SkinnedMeshRenderer& SelfSkinnedRenderer(ScriptingObjectPtr self)
{
    SkinnedMeshRenderer* renderer = ScriptingObjectToNative<SkinnedMeshRenderer>(self);
    if (renderer == nullptr)
        RaiseNullReferenceException();
    return *renderer;
}
} // namespace

namespace SkinnedMeshRendererBindings
{
ScriptingArrayPtr get_bones(ScriptingObjectPtr self)
{
    // This is a reference to the renderer's own list, not a copy. It is only read while the
    // wrappers are gathered.
    const dynamic_array<PPtr<Transform>>& bones = SelfSkinnedRenderer(self).GetBones();
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(bones.size());
    // Bones that do not resolve stay null entries.
    for (const PPtr<Transform>& bone : bones)
        wrappers.push_back(ScriptingWrapperFor(static_cast<Transform*>(bone)));
    // The element class is the managed class of Transform, so scripts receive a typed array even
    // when it is empty. Entry i belongs to bone i.
    return ScriptingObjectsToArray(wrappers.data(), wrappers.size(), GetScriptingClassForNativeType(TypeOf<Transform>()));
}

void set_bones(ScriptingObjectPtr self, ScriptingArrayPtr bones)
{
    // Self is resolved before the temporary list exists, so nothing is held if this raises.
    SkinnedMeshRenderer& renderer = SelfSkinnedRenderer(self);
    const size_t count = GetScriptingArrayLength(bones);
    dynamic_array<PPtr<Transform>> native(kMemTempAlloc);
    native.reserve(count);
    // Elements without a native Transform are stored as null references rather than skipped. The
    // list thus keeps the array's length and order, and the bones after a gap keep their indices:
    // for {A, null, B}, B stays at index 2.
    for (size_t i = 0; i < count; ++i)
        native.push_back(PPtr<Transform>(ScriptingObjectToNative<Transform>(ScriptingArrayGetRef(bones, i))));
    renderer.SetBones(native);
}

ScriptingObjectPtr get_rootBone(ScriptingObjectPtr self)
{
    // Without a root bone the wrapper call receives null, as it does for unresolved entries in
    // get_bones.
    return ScriptingWrapperFor(SelfSkinnedRenderer(self).GetRootBone());
}

void set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr root)
{
    // A wrapper with no native Transform behind it reaches the renderer as a null pointer, and no
    // exception is raised here.
    SelfSkinnedRenderer(self).SetRootBone(ScriptingObjectToNative<Transform>(root));
}

int get_quality(ScriptingObjectPtr self)
{
    return SelfSkinnedRenderer(self).GetQuality();
}

void set_quality(ScriptingObjectPtr self, int quality)
{
    SelfSkinnedRenderer(self).SetQuality(quality);
}

ScriptingObjectPtr get_sharedMesh(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(SelfSkinnedRenderer(self).GetSharedMesh());
}

void set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // As with the root bone, a missing mesh is passed on as null; compare BakeMesh, where the mesh
    // is required.
    SelfSkinnedRenderer(self).SetSharedMesh(ScriptingObjectToNative<Mesh>(mesh));
}

bool get_updateWhenOffscreen(ScriptingObjectPtr self)
{
    return SelfSkinnedRenderer(self).GetUpdateWhenOffscreen();
}

void set_updateWhenOffscreen(ScriptingObjectPtr self, bool value)
{
    SelfSkinnedRenderer(self).SetUpdateWhenOffscreen(value);
}

bool get_skinnedMotionVectors(ScriptingObjectPtr self)
{
    return SelfSkinnedRenderer(self).GetSkinnedMotionVectors();
}

void set_skinnedMotionVectors(ScriptingObjectPtr self, bool value)
{
    SelfSkinnedRenderer(self).SetSkinnedMotionVectors(value);
}

// The bounds are written through the pointer because this declaration returns no struct. If self
// does not resolve, the raise comes before value is written.
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* value)
{
    *value = SelfSkinnedRenderer(self).GetLocalBounds();
}

void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    // The bounds are read through the pointer, which must not be null.
    SelfSkinnedRenderer(self).SetLocalBounds(*value);
}

// The target mesh is tested before self, as arguments are.
void BakeMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // The mesh is the destination and is handed over by reference, so a missing one has to raise
    // here.
    Mesh* target = ScriptingObjectToNative<Mesh>(mesh);
    if (target == nullptr)
        RaiseNullReferenceException();
    SelfSkinnedRenderer(self).BakeMesh(*target);
}

float GetBlendShapeWeight(ScriptingObjectPtr self, int index)
{
    // The index is handed on as given; no range test happens at this level.
    return SelfSkinnedRenderer(self).GetBlendShapeWeight(index);
}

void SetBlendShapeWeight(ScriptingObjectPtr self, int index, float value)
{
    SelfSkinnedRenderer(self).SetBlendShapeWeight(index, value);
}
} // namespace SkinnedMeshRendererBindings

// Keeps the managed class name in one place for the table. An entry is given only the function's
// name, so renaming a function also changes the name under which it is bound.
#define SKINNED_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.SkinnedMeshRenderer", SkinnedMeshRendererBindings, name)
DEFINE_SCRIPTING_INTERNAL_CALLS(SkinnedMeshRenderer,
    SKINNED_CALL(get_bones), SKINNED_CALL(set_bones), SKINNED_CALL(get_rootBone), SKINNED_CALL(set_rootBone),
    SKINNED_CALL(get_quality), SKINNED_CALL(set_quality), SKINNED_CALL(get_sharedMesh), SKINNED_CALL(set_sharedMesh),
    SKINNED_CALL(get_updateWhenOffscreen), SKINNED_CALL(set_updateWhenOffscreen),
    SKINNED_CALL(get_skinnedMotionVectors), SKINNED_CALL(set_skinnedMotionVectors),
    SKINNED_CALL(INTERNAL_get_localBounds), SKINNED_CALL(INTERNAL_set_localBounds), SKINNED_CALL(BakeMesh),
    SKINNED_CALL(GetBlendShapeWeight), SKINNED_CALL(SetBlendShapeWeight))
#undef SKINNED_CALL
