/*
 * Gives scripts their entry points into the legacy animation component, its states, override and
 * runtime controllers and the transform hierarchy optimizer. A call usually arrives with a managed
 * object, which is turned into the native one or raises a null reference exception; the arguments
 * are converted, the native method does the work, and an object result goes back as a managed
 * wrapper. The tables pair functions with their managed class, and RegisterICalls_Animation hands
 * them, with those declared in the included headers, to the scripting runtime.
 */
#include "Runtime/Animation/AnimationBindings.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animation/AnimationPlayableBindings.h"
#include "Runtime/Animation/Animator/AnimatorIKBindings.h"
#include "Runtime/Animation/Animator/AnimatorUtility.h"
#include "Runtime/Animation/AnimatorControllerPlayableBindings.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/AnimatorBindings.h"
#include "Runtime/Animation/Human/AvatarBindings.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Counts runs of RegisterICalls_Animation, not registered functions.
int s_AnimationICallRegistrations = 0;

// The entry points of the Animation class all resolve self here. The raise must not return, as the
// pointer is dereferenced right after it.
Animation& SelfAnimation(ScriptingObjectPtr self)
{
    Animation* animation = ScriptingObjectToNative<Animation>(self);
    if (animation == nullptr)
        RaiseNullReferenceException();
    return *animation;
}

// The wrapper of a state holds a raw native pointer, cast here without a type check. That pointer
// is cleared when the state is deleted, so a script that kept the wrapper gets the exception and
// does not reach freed memory.
AnimationState& SelfState(ScriptingObjectPtr self)
{
    AnimationState* state =
        self != nullptr ? reinterpret_cast<AnimationState*>(ScriptingWrapperGetNativeObject(self)) : nullptr;
    if (state == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *state;
}

// A null name becomes an empty one, so the native methods cannot tell the two apart.
core::string ScriptText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

// For calls that cannot do without a clip; set_clip converts its clip itself and lets null
// through.
AnimationClip* AnimationClipArgument(ScriptingObjectPtr clip)
{
    AnimationClip* native = ScriptingObjectToNative<AnimationClip>(clip);
    if (native == nullptr)
        RaiseNullReferenceException();
    return native;
}
} // namespace

// A state has one managed wrapper while that wrapper lives: its strong handle sits in the state;
// the state's deletion clears the wrapper's pointer and frees the handle.
ScriptingObjectPtr WrapAnimationState(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    // 0 stands for no handle. While the handle leads to a live wrapper that one is returned, so
    // scripts asking twice for a state get the same object.
    if (uint32_t handle = state->GetScriptingHandle())
    {
        if (ScriptingObjectPtr live = ScriptingGCHandleGetTarget(handle))
            return live;
        // The handle no longer leads to a wrapper. It is freed before a new one is stored, since
        // overwriting it would leak it, and reset to 0 in case the creation below fails.
        ScriptingGCHandleFree(handle);
        state->SetScriptingHandle(0);
    }
    ScriptingClassHandle klass = FindEngineClassByName("AnimationState");
    ScriptingObjectPtr wrapper = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    // Nothing new has been linked yet, so a missing class or a failed allocation leaves the state
    // without a wrapper and a later call can try again.
    if (wrapper == nullptr)
        return nullptr;
    // The two links belong together: the handle lets the state find its wrapper and keeps the
    // collector from freeing it, and the native pointer lets SelfState find the state. Without the
    // first, the next call would make a second wrapper; without the second, calls on this one
    // would raise.
    state->SetScriptingHandle(ScriptingGCHandleNewPinned(wrapper));
    ScriptingWrapperSetNativePointer(wrapper, state);
    return wrapper;
}

namespace AnimationBindings
{
ScriptingObjectPtr get_clip(ScriptingObjectPtr self)
{
    AnimationClip* clip = SelfAnimation(self).GetDefaultClip();
    return ScriptingWrapperFor(clip);
}
void set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    Animation& animation = SelfAnimation(self);
    // There is no null check, unlike in AddClip and RemoveClip: a null clip reaches
    // SetDefaultClip.
    animation.SetDefaultClip(ScriptingObjectToNative<AnimationClip>(clip));
}
bool get_playAutomatically(ScriptingObjectPtr self)
{
    return SelfAnimation(self).GetPlayAutomatically();
}
void set_playAutomatically(ScriptingObjectPtr self, bool value)
{
    SelfAnimation(self).SetPlayAutomatically(value);
}
int32_t get_wrapMode(ScriptingObjectPtr self)
{
    return SelfAnimation(self).GetWrapMode();
}
void set_wrapMode(ScriptingObjectPtr self, int32_t mode)
{
    SelfAnimation(self).SetWrapMode(mode);
}
void INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    SelfAnimation(self).Stop();
}
void Internal_StopByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SelfAnimation(self).StopNamed(ScriptText(name));
}
void Internal_RewindByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SelfAnimation(self).RewindNamed(ScriptText(name));
}
void INTERNAL_CALL_Rewind(ScriptingObjectPtr self)
{
    SelfAnimation(self).Rewind();
}
void INTERNAL_CALL_Sample(ScriptingObjectPtr self)
{
    SelfAnimation(self).Sample();
}
bool get_isPlaying(ScriptingObjectPtr self)
{
    return SelfAnimation(self).IsPlaying();
}
bool IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return SelfAnimation(self).IsPlayingNamed(ScriptText(name));
}
bool Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode)
{
    return SelfAnimation(self).Play(ScriptText(name), mode);
}
void CrossFade(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int32_t mode)
{
    SelfAnimation(self).CrossFade(ScriptText(name), fadeLength, mode);
}
void Blend(ScriptingObjectPtr self, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    SelfAnimation(self).Blend(ScriptText(name), targetWeight, fadeLength);
}
ScriptingObjectPtr CrossFadeQueued(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength,
                                   int32_t queue, int32_t mode)
{
    // The queued state is wrapped and returned, so the script can go on adjusting it; if
    // QueueCrossFade gives none, the script gets null.
    return WrapAnimationState(SelfAnimation(self).QueueCrossFade(ScriptText(name), fadeLength, queue, mode));
}
ScriptingObjectPtr PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t queue, int32_t mode)
{
    // A queued play is a queued cross-fade with a fade length of 0, so both share one native path.
    return WrapAnimationState(SelfAnimation(self).QueueCrossFade(ScriptText(name), 0.0f, queue, mode));
}
void AddClip(ScriptingObjectPtr self, ScriptingObjectPtr clip, ScriptingStringPtr newName, int32_t firstFrame,
             int32_t lastFrame, bool addLoopFrame)
{
    // The clip is checked before self, so when both are null it is the clip's check that raises.
    AnimationClip* native = AnimationClipArgument(clip);
    SelfAnimation(self).AddClip(native, ScriptText(newName), firstFrame, lastFrame, addLoopFrame);
}
void RemoveClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AnimationClip* native = AnimationClipArgument(clip);
    SelfAnimation(self).RemoveClip(native);
}
// Has a name of its own because the call table lists functions by bare name, which could not tell
// two RemoveClip overloads apart.
void RemoveClip2(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SelfAnimation(self).RemoveClipNamed(ScriptText(name));
}
int32_t GetClipCount(ScriptingObjectPtr self)
{
    return SelfAnimation(self).GetClipCount();
}
bool PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode)
{
    return SelfAnimation(self).PlayDefaultAnimation(mode);
}
void INTERNAL_CALL_SyncLayer(ScriptingObjectPtr self, int32_t layer)
{
    SelfAnimation(self).SyncLayer(layer);
}
ScriptingObjectPtr GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // When GetState answers null the script gets null and no exception, in contrast to a bad index
    // below.
    return WrapAnimationState(SelfAnimation(self).GetState(ScriptText(name)));
}
ScriptingObjectPtr GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
{
    Animation& animation = SelfAnimation(self);
    // Valid indices are 0 to count - 1: with 3 states, 2 passes while 3 and -1 raise, and with no
    // states every index raises. The check has to stay ahead of GetStateAtIndex.
    if (index < 0 || index >= animation.GetStateCount())
        RaiseEngineException("Animation State out of bounds!");
    return WrapAnimationState(animation.GetStateAtIndex(index));
}
int32_t GetStateCount(ScriptingObjectPtr self)
{
    return SelfAnimation(self).GetStateCount();
}
bool get_animatePhysics(ScriptingObjectPtr self)
{
    return SelfAnimation(self).GetAnimatePhysics();
}
void set_animatePhysics(ScriptingObjectPtr self, bool value)
{
    SelfAnimation(self).SetAnimatePhysics(value);
}
bool get_animateOnlyIfVisible(ScriptingObjectPtr self)
{
    // A two-valued view of the culling type: false covers every type other than kCullByRenderers,
    // so it does not imply kCullNever.
    return SelfAnimation(self).GetCullingType() == Animation::kCullByRenderers;
}
void set_animateOnlyIfVisible(ScriptingObjectPtr self, bool value)
{
    // Writing false stores kCullNever whatever the type was before, so reading this property and
    // writing the same value back can replace another culling type.
    SelfAnimation(self).SetCullingType(value ? Animation::kCullByRenderers : Animation::kCullNever);
}
int32_t get_cullingType(ScriptingObjectPtr self)
{
    return SelfAnimation(self).GetCullingType();
}
void set_cullingType(ScriptingObjectPtr self, int32_t type)
{
    // 2 and 3 are both stored as kCullByRenderers, so get_cullingType answers that constant's
    // number for either. Other numbers are passed on without a range check.
    SelfAnimation(self).SetCullingType(type == 2 || type == 3 ? int32_t(Animation::kCullByRenderers) : type);
}
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* bounds)
{
    // Called for its null check alone; the box written is zero-sized at the origin and does not
    // depend on the component.
    SelfAnimation(self);
    *bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB*)
{
    SelfAnimation(self);
}
} // namespace AnimationBindings

namespace AnimationStateBindings
{
bool get_enabled(ScriptingObjectPtr self)
{
    return SelfState(self).GetEnabled();
}
void set_enabled(ScriptingObjectPtr self, bool value)
{
    SelfState(self).SetEnabled(value);
}
float get_weight(ScriptingObjectPtr self)
{
    return SelfState(self).GetWeight();
}
// Written directly: a running fade goes on from the new weight.
void set_weight(ScriptingObjectPtr self, float value)
{
    SelfState(self).SetWeightDirect(value);
}
int32_t get_wrapMode(ScriptingObjectPtr self)
{
    return SelfState(self).GetWrapMode();
}
void set_wrapMode(ScriptingObjectPtr self, int32_t mode)
{
    SelfState(self).SetWrapMode(mode);
}
float get_time(ScriptingObjectPtr self)
{
    // Scripts see the time as a float. Any digits GetTime holds beyond float precision are lost,
    // so writing a read time back may move the state slightly.
    return float(SelfState(self).GetTime());
}
void set_time(ScriptingObjectPtr self, float value)
{
    SelfState(self).SetTime(value);
}
float get_normalizedTime(ScriptingObjectPtr self)
{
    return SelfState(self).GetNormalizedTime();
}
void set_normalizedTime(ScriptingObjectPtr self, float value)
{
    SelfState(self).SetNormalizedTime(value);
}
float get_speed(ScriptingObjectPtr self)
{
    return SelfState(self).GetSpeed();
}
void set_speed(ScriptingObjectPtr self, float value)
{
    SelfState(self).SetSpeed(value);
}
float get_normalizedSpeed(ScriptingObjectPtr self)
{
    return SelfState(self).GetNormalizedSpeed();
}
void set_normalizedSpeed(ScriptingObjectPtr self, float value)
{
    SelfState(self).SetNormalizedSpeed(value);
}
float get_length(ScriptingObjectPtr self)
{
    return SelfState(self).GetLength();
}
int32_t get_layer(ScriptingObjectPtr self)
{
    return SelfState(self).GetLayer();
}
void set_layer(ScriptingObjectPtr self, int32_t layer)
{
    SelfState(self).SetLayer(layer);
}
ScriptingObjectPtr get_clip(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(SelfState(self).GetClip());
}
void AddMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform, bool recursive)
{
    // AddMixingTransform takes a reference, which cannot stand for null, so the transform is
    // checked first, even before self is resolved.
    Transform* native = ScriptingObjectToNative<Transform>(transform);
    if (native == nullptr)
        RaiseNullReferenceException();
    SelfState(self).AddMixingTransform(*native, recursive);
}
void RemoveMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    Transform* native = ScriptingObjectToNative<Transform>(transform);
    if (native == nullptr)
        RaiseNullReferenceException();
    SelfState(self).RemoveMixingTransform(native);
}
ScriptingStringPtr get_name(ScriptingObjectPtr self)
{
    const core::string& name = SelfState(self).GetName();
    // The length counts bytes, not characters: in UTF-8 a name such as "é" has length 2.
    return ScriptingStringNewLen(name.c_str(), unsigned(name.size()));
}
void set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SelfState(self).SetName(ScriptText(name));
}
int32_t get_blendMode(ScriptingObjectPtr self)
{
    return SelfState(self).GetBlendMode();
}
void set_blendMode(ScriptingObjectPtr self, int32_t mode)
{
    SelfState(self).SetBlendMode(mode);
}
} // namespace AnimationStateBindings

namespace AnimatorOverrideControllerBindings
{
// Internal_CreateAnimationSet is the one function of this class's table that does not go through
// here, because its job is to give self a native object.
AnimatorOverrideController& SelfOverride(ScriptingObjectPtr self)
{
    AnimatorOverrideController* controller = ScriptingObjectToNative<AnimatorOverrideController>(self);
    if (controller == nullptr)
        RaiseNullReferenceException();
    return *controller;
}

// Turns instance ids into a managed AnimationClip array of the same length and order, so slot i
// belongs to clips[i]. The elements are references, hence the pointer-sized element. An empty list
// asks for an array of length 0; null comes back if the class is not found or the array cannot be
// made. Override and runtime controllers share it.
ScriptingArrayPtr ClipArray(const dynamic_array<InstanceID>& clips)
{
    ScriptingClassHandle klass = FindEngineClassByName("AnimationClip");
    ScriptingArrayPtr array =
        klass != nullptr ? ScriptingArrayNew(klass, sizeof(void*), clips.size()) : nullptr;
    if (array != nullptr)
        for (size_t i = 0; i < clips.size(); ++i)
            ScriptingArraySetRef(array, i, ScriptingWrapperForInstanceID(clips[i]));
    return array;
}

void Internal_CreateAnimationSet(ScriptingObjectPtr self)
{
    // Makes the native half of a managed object that exists already: self is the wrapper, and the
    // new controller is attached to it. If none can be produced, self stays unattached and nothing
    // is raised here.
    AnimatorOverrideController* controller = static_cast<AnimatorOverrideController*>(Object::Produce(
        &AnimatorOverrideController::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (controller == nullptr)
        return;
    // The order matters: defaults first, then the wrapper, and AwakeFromLoad last, so the
    // controller wakes with its fields set and its managed object in place.
    controller->Reset();
    AttachScriptingWrapper(self, controller);
    controller->AwakeFromLoad(kDidLoadFromCode);
}
ScriptingObjectPtr get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    return ScriptingWrapperForInstanceID(SelfOverride(self).GetControllerID());
}
void set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    SelfOverride(self).SetController(ScriptingObjectToInstanceID(controller));
}
ScriptingObjectPtr Internal_GetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name, bool effective)
{
    return ScriptingWrapperForInstanceID(SelfOverride(self).GetClipByName(ScriptText(name), effective));
}
void Internal_SetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr clip)
{
    // The by-name form passes a fixed true where Internal_SetClip lets the script choose through
    // notify.
    SelfOverride(self).SetClipByName(ScriptText(name), ScriptingObjectToInstanceID(clip), true);
}
ScriptingObjectPtr Internal_GetClip(ScriptingObjectPtr self, ScriptingObjectPtr original, bool effective)
{
    return ScriptingWrapperForInstanceID(
        SelfOverride(self).GetClip(ScriptingObjectToInstanceID(original), effective));
}
void Internal_SetClip(ScriptingObjectPtr self, ScriptingObjectPtr original, ScriptingObjectPtr clip,
                      bool notify)
{
    SelfOverride(self).SetClip(ScriptingObjectToInstanceID(original), ScriptingObjectToInstanceID(clip),
                               notify);
}
void Internal_SetDirty(ScriptingObjectPtr self)
{
    SelfOverride(self).SetDirty();
}
ScriptingArrayPtr GetOriginalClips(ScriptingObjectPtr self)
{
    // The original clips come from the controller being overridden, reached through its id. If the
    // id leads to no object, ClipArray gets an empty list and the script an array without
    // elements.
    RuntimeAnimatorController* controller =
        PPtr<RuntimeAnimatorController>::FromInstanceID(SelfOverride(self).GetControllerID());
    return ClipArray(controller != nullptr ? controller->GetAnimationClips()
                                           : dynamic_array<InstanceID>(kMemTempAlloc));
}
ScriptingArrayPtr GetOverrideClips(ScriptingObjectPtr self)
{
    dynamic_array<InstanceID> clips(kMemTempAlloc);
    // Here the override controller collects the clips itself, where GetOriginalClips asks the
    // controller it overrides.
    SelfOverride(self).CollectAnimationClips(clips);
    return ClipArray(clips);
}
} // namespace AnimatorOverrideControllerBindings

#define OVERRIDE_CALL(function)                                                                              \
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimatorOverrideController", AnimatorOverrideControllerBindings,    \
                            function)

// The end marker has to stay last: registration is handed the bare array without a count, so the
// marker is what stops the walk over the rows.
const ScriptingInternalCall kAnimatorOverrideControllerInternalCalls[] = {
    OVERRIDE_CALL(Internal_CreateAnimationSet),
    OVERRIDE_CALL(get_runtimeAnimatorController),
    OVERRIDE_CALL(set_runtimeAnimatorController),
    OVERRIDE_CALL(Internal_GetClipByName),
    OVERRIDE_CALL(Internal_SetClipByName),
    OVERRIDE_CALL(Internal_GetClip),
    OVERRIDE_CALL(Internal_SetClip),
    OVERRIDE_CALL(Internal_SetDirty),
    OVERRIDE_CALL(GetOriginalClips),
    OVERRIDE_CALL(GetOverrideClips),
    SCRIPTING_INTERNAL_CALLS_END,
};
#undef OVERRIDE_CALL

namespace RuntimeAnimatorControllerBindings
{
ScriptingArrayPtr get_animationClips(ScriptingObjectPtr self)
{
    RuntimeAnimatorController* controller = ScriptingObjectToNative<RuntimeAnimatorController>(self);
    if (controller == nullptr)
        RaiseNullReferenceException();
    return AnimatorOverrideControllerBindings::ClipArray(controller->GetAnimationClips());
}
} // namespace RuntimeAnimatorControllerBindings

namespace AnimatorUtilityBindings
{
void OptimizeTransformHierarchy(ScriptingObjectPtr go, ScriptingArrayPtr exposedTransforms)
{
    std::vector<core::string> names;
    const size_t count = exposedTransforms != nullptr ? ScriptingArrayLength(exposedTransforms) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr name = reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(exposedTransforms, i));
        // A null element becomes an empty name and is not skipped, so names keeps the array's
        // length and order. A null array counts as one of length 0.
        names.push_back(name != nullptr ? ScriptingStringToUTF8(name) : core::string());
    }
    // Checked after the names are read but before the hierarchy is touched. The leading :: below
    // names the global function, not this binding of the same name.
    GameObject* gameObject = ScriptingObjectToNative<GameObject>(go);
    if (gameObject == nullptr)
        RaiseNullReferenceException();
    ::OptimizeTransformHierarchy(*gameObject, names);
}
void DeoptimizeTransformHierarchy(ScriptingObjectPtr go)
{
    GameObject* gameObject = ScriptingObjectToNative<GameObject>(go);
    if (gameObject == nullptr)
        RaiseNullReferenceException();
    ::DeoptimizeTransformHierarchy(*gameObject);
}
} // namespace AnimatorUtilityBindings

const ScriptingInternalCall kRuntimeAnimatorControllerInternalCalls[] = {
    SCRIPTING_INTERNAL_CALL("NimboEngine.RuntimeAnimatorController", RuntimeAnimatorControllerBindings,
                            get_animationClips),
    SCRIPTING_INTERNAL_CALLS_END,
};

const ScriptingInternalCall kAnimatorUtilityInternalCalls[] = {
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimatorUtility", AnimatorUtilityBindings, OptimizeTransformHierarchy),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimatorUtility", AnimatorUtilityBindings, DeoptimizeTransformHierarchy),
    SCRIPTING_INTERNAL_CALLS_END,
};

// Names such as get_clip and set_wrapMode exist for both classes; the namespace in each macro
// picks the right function, and the class name keeps the rows apart for the runtime.
#define ANIMATION_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Animation", AnimationBindings, function)
#define STATE_CALL(function)                                                                                 \
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationState", AnimationStateBindings, function)
// One property gives two rows: STATE_PROPERTY(time) becomes get_time and set_time. A property
// without a setter needs STATE_CALL, as length and clip do, since there is no set function to
// name.
#define STATE_PROPERTY(name) STATE_CALL(get_##name), STATE_CALL(set_##name)

// A function added to AnimationBindings or AnimationStateBindings needs a row here before scripts
// can call it.
const ScriptingInternalCall kLegacyAnimationInternalCalls[] = {
    ANIMATION_CALL(get_clip),
    ANIMATION_CALL(set_clip),
    ANIMATION_CALL(get_playAutomatically),
    ANIMATION_CALL(set_playAutomatically),
    ANIMATION_CALL(get_wrapMode),
    ANIMATION_CALL(set_wrapMode),
    ANIMATION_CALL(INTERNAL_CALL_Stop),
    ANIMATION_CALL(Internal_StopByName),
    ANIMATION_CALL(Internal_RewindByName),
    ANIMATION_CALL(INTERNAL_CALL_Rewind),
    ANIMATION_CALL(INTERNAL_CALL_Sample),
    ANIMATION_CALL(get_isPlaying),
    ANIMATION_CALL(IsPlaying),
    ANIMATION_CALL(Play),
    ANIMATION_CALL(CrossFade),
    ANIMATION_CALL(Blend),
    ANIMATION_CALL(CrossFadeQueued),
    ANIMATION_CALL(PlayQueued),
    ANIMATION_CALL(AddClip),
    ANIMATION_CALL(RemoveClip),
    ANIMATION_CALL(RemoveClip2),
    ANIMATION_CALL(GetClipCount),
    ANIMATION_CALL(PlayDefaultAnimation),
    ANIMATION_CALL(INTERNAL_CALL_SyncLayer),
    ANIMATION_CALL(GetState),
    ANIMATION_CALL(GetStateAtIndex),
    ANIMATION_CALL(GetStateCount),
    ANIMATION_CALL(get_animatePhysics),
    ANIMATION_CALL(set_animatePhysics),
    ANIMATION_CALL(get_animateOnlyIfVisible),
    ANIMATION_CALL(set_animateOnlyIfVisible),
    ANIMATION_CALL(get_cullingType),
    ANIMATION_CALL(set_cullingType),
    ANIMATION_CALL(INTERNAL_get_localBounds),
    ANIMATION_CALL(INTERNAL_set_localBounds),
    STATE_PROPERTY(enabled),
    STATE_PROPERTY(weight),
    STATE_PROPERTY(wrapMode),
    STATE_PROPERTY(time),
    STATE_PROPERTY(normalizedTime),
    STATE_PROPERTY(speed),
    STATE_PROPERTY(normalizedSpeed),
    STATE_CALL(get_length),
    STATE_PROPERTY(layer),
    STATE_CALL(get_clip),
    STATE_CALL(AddMixingTransform),
    STATE_CALL(RemoveMixingTransform),
    STATE_PROPERTY(name),
    STATE_PROPERTY(blendMode),
    SCRIPTING_INTERNAL_CALLS_END,
};

#undef ANIMATION_CALL
#undef STATE_CALL
#undef STATE_PROPERTY

// Each call registers all the tables again and raises the counter, so two calls read as 2. A new
// table has to be added to this list, as defining it registers nothing.
void RegisterICalls_Animation()
{
    ++s_AnimationICallRegistrations;
    ScriptingRegisterInternalCalls(kLegacyAnimationInternalCalls);
    ScriptingRegisterInternalCalls(kAnimationClipInternalCalls);
    ScriptingRegisterInternalCalls(kAnimatorOverrideControllerInternalCalls);
    ScriptingRegisterInternalCalls(kAnimationPlayableInternalCalls);
    ScriptingRegisterInternalCalls(kAnimatorControllerPlayableInternalCalls);
    ScriptingRegisterInternalCalls(kAnimatorInternalCalls);
    ScriptingRegisterInternalCalls(kAnimatorIKInternalCalls);
    ScriptingRegisterInternalCalls(kAvatarInternalCalls);
    ScriptingRegisterInternalCalls(kHumanTraitInternalCalls);
    ScriptingRegisterInternalCalls(kHumanPoseHandlerInternalCalls);
    ScriptingRegisterInternalCalls(kAvatarBuilderInternalCalls);
    ScriptingRegisterInternalCalls(kRuntimeAnimatorControllerInternalCalls);
    ScriptingRegisterInternalCalls(kAnimatorUtilityInternalCalls);
}

// Lets a caller check that registration ran: 0 means it has not.
int GetAnimationInternalCallRegistrations()
{
    return s_AnimationICallRegistrations;
}
