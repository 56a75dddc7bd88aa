/*
 * Exposes the legacy animation component, its states, the controllers and the hierarchy optimizer
 * to managed code. The calls turn managed arguments into native ones, forward to the native object
 * and wrap what comes back; the helpers at the top settle how null states, texts and clips are
 * treated. Animation states are wrapped through a handle kept in the state, other objects through
 * the shared wrapper functions. The tables tie the functions to managed class names, and
 * RegisterICalls_Animation has to hand them over before scripts can use them.
 */
#include "Runtime/Animation/Bindings/AnimationBindings.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Bindings/AnimationClipBindings.h"
#include "Runtime/Animation/Bindings/AnimationPlayableBindings.h"
#include "Runtime/Animation/Bindings/AnimatorIKBindings.h"
#include "Runtime/Animation/Animator/AnimatorUtility.h"
#include "Runtime/Animation/Bindings/AnimatorControllerPlayableBindings.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/AvatarBindings.h"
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
// Counts the calls of RegisterICalls_Animation; 0 means that no table has been handed over yet.
int s_AnimationICallRegistrations = 0;

// Raises a null reference exception both for a null wrapper and for one whose native pointer is
// null, as it is once the state has been deleted. A script that kept an old state thus gets an
// exception instead of reaching freed memory. The raise must not return, because the pointer is
// dereferenced right after it.
AnimationState& ScriptAnimationState(ScriptingObjectPtr self)
{
    AnimationState* state =
        self != nullptr ? reinterpret_cast<AnimationState*>(ScriptingWrapperGetNativeObject(self)) : nullptr;
    if (state == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *state;
}

// A null managed string becomes an empty one, so a null name and an empty name look the same to
// the native side.
core::string ScriptText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

// For calls that cannot do without a clip: it raises instead of handing null on. The set_clip call
// does not use it, so there a null clip reaches SetDefaultClip.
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
    // Null stays null, so callers can pass the result of a lookup straight in without a check of
    // their own.
    if (state == nullptr)
        return nullptr;
    // Reusing the live wrapper keeps object identity: two GetState calls that reach the same state
    // give the script the same managed object.
    if (uint32_t handle = state->GetScriptingHandle())
    {
        if (ScriptingObjectPtr live = ScriptingGCHandleGetTarget(handle))
            return live;
        // The handle no longer leads to a wrapper, so it is freed and zeroed at once. If making a
        // new wrapper then fails, the state is not left holding a freed handle.
        ScriptingGCHandleFree(handle);
        state->SetScriptingHandle(0);
    }
    ScriptingClassHandle klass = FindEngineClassByName("AnimationState");
    ScriptingObjectPtr wrapper = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // Links both directions: the handle lets the next call find this wrapper, and the native
    // pointer lets ScriptAnimationState find the state.
    state->SetScriptingHandle(ScriptingGCHandleNewPinned(wrapper));
    ScriptingWrapperSetNativePointer(wrapper, state);
    return wrapper;
}

namespace AnimationBindings
{
ScriptingObjectPtr get_clip(ScriptingObjectPtr self)
{
    AnimationClip* clip = ScriptingSelf<Animation>(self).GetDefaultClip();
    return ScriptingWrapperFor(clip);
}
void set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    Animation& animation = ScriptingSelf<Animation>(self);
    animation.SetDefaultClip(ScriptingObjectToNative<AnimationClip>(clip));
}
bool get_playAutomatically(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animation>(self).GetPlayAutomatically();
}
void set_playAutomatically(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animation>(self).SetPlayAutomatically(value);
}
int32_t get_wrapMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animation>(self).GetWrapMode();
}
void set_wrapMode(ScriptingObjectPtr self, int32_t mode)
{
    // The mode crosses as a plain integer, and this layer does not check its range.
    ScriptingSelf<Animation>(self).SetWrapMode(mode);
}
void INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    ScriptingSelf<Animation>(self).Stop();
}
void Internal_StopByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptingSelf<Animation>(self).StopNamed(ScriptText(name));
}
void Internal_RewindByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptingSelf<Animation>(self).RewindNamed(ScriptText(name));
}
void INTERNAL_CALL_Rewind(ScriptingObjectPtr self)
{
    ScriptingSelf<Animation>(self).Rewind();
}
void INTERNAL_CALL_Sample(ScriptingObjectPtr self)
{
    ScriptingSelf<Animation>(self).Sample();
}
bool get_isPlaying(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animation>(self).IsPlaying();
}
bool IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ScriptingSelf<Animation>(self).IsPlayingNamed(ScriptText(name));
}
bool Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode)
{
    // A null name arrives here as an empty string. Playing without a name is a separate call,
    // PlayDefaultAnimation.
    return ScriptingSelf<Animation>(self).Play(ScriptText(name), mode);
}
void CrossFade(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int32_t mode)
{
    ScriptingSelf<Animation>(self).CrossFade(ScriptText(name), fadeLength, mode);
}
void Blend(ScriptingObjectPtr self, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    ScriptingSelf<Animation>(self).Blend(ScriptText(name), targetWeight, fadeLength);
}
ScriptingObjectPtr CrossFadeQueued(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength,
                                   int32_t queue, int32_t mode)
{
    // The state that QueueCrossFade returns comes back wrapped, so the script can go on to change
    // its speed or weight. No state gives null.
    return WrapAnimationState(
        ScriptingSelf<Animation>(self).QueueCrossFade(ScriptText(name), fadeLength, queue, mode));
}
ScriptingObjectPtr PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t queue, int32_t mode)
{
    // Queued play is a queued cross-fade of length 0, so PlayQueued and CrossFadeQueued share one
    // native path.
    return WrapAnimationState(
        ScriptingSelf<Animation>(self).QueueCrossFade(ScriptText(name), 0.0f, queue, mode));
}
void AddClip(ScriptingObjectPtr self, ScriptingObjectPtr clip, ScriptingStringPtr newName, int32_t firstFrame,
             int32_t lastFrame, bool addLoopFrame)
{
    // The clip is resolved before the component, so a null clip raises before the component is
    // touched.
    AnimationClip* native = AnimationClipArgument(clip);
    ScriptingSelf<Animation>(self).AddClip(native, ScriptText(newName), firstFrame, lastFrame, addLoopFrame);
}
void RemoveClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    // A null clip raises here as in AddClip; RemoveClip2 goes by name and needs no clip object.
    AnimationClip* native = AnimationClipArgument(clip);
    ScriptingSelf<Animation>(self).RemoveClip(native);
}
void RemoveClip2(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptingSelf<Animation>(self).RemoveClipNamed(ScriptText(name));
}
int32_t GetClipCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animation>(self).GetClipCount();
}
bool PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode)
{
    return ScriptingSelf<Animation>(self).PlayDefaultAnimation(mode);
}
void INTERNAL_CALL_SyncLayer(ScriptingObjectPtr self, int32_t layer)
{
    ScriptingSelf<Animation>(self).SyncLayer(layer);
}
ScriptingObjectPtr GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return WrapAnimationState(ScriptingSelf<Animation>(self).GetState(ScriptText(name)));
}
ScriptingObjectPtr GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
{
    Animation& animation = ScriptingSelf<Animation>(self);
    // The range is checked here so that the script gets an exception: with 3 states, 0 to 2 pass,
    // while -1 and 3 raise before GetStateAtIndex runs.
    if (index < 0 || index >= animation.GetStateCount())
        RaiseEngineException("Animation State out of bounds!");
    return WrapAnimationState(animation.GetStateAtIndex(index));
}
int32_t GetStateCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animation>(self).GetStateCount();
}
bool get_animatePhysics(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animation>(self).GetAnimatePhysics();
}
void set_animatePhysics(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animation>(self).SetAnimatePhysics(value);
}
bool get_animateOnlyIfVisible(ScriptingObjectPtr self)
{
    // A yes-or-no view of the culling type: true for kCullByRenderers alone, false for every other
    // type.
    return ScriptingSelf<Animation>(self).GetCullingType() == Animation::kCullByRenderers;
}
void set_animateOnlyIfVisible(ScriptingObjectPtr self, bool value)
{
    // False selects kCullNever whatever was set before, so reading this flag and writing it back
    // can change a culling type that is neither of the two.
    ScriptingSelf<Animation>(self).SetCullingType(value ? Animation::kCullByRenderers
                                                        : Animation::kCullNever);
}
int32_t get_cullingType(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animation>(self).GetCullingType();
}
void set_cullingType(ScriptingObjectPtr self, int32_t type)
{
    // Types 2 and 3 both become kCullByRenderers, so the stored type no longer tells which of them
    // the script asked for. Other values go through unchanged.
    ScriptingSelf<Animation>(self).SetCullingType(
        type == 2 || type == 3 ? int32_t(Animation::kCullByRenderers) : type);
}
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* bounds)
{
    ScriptingSelf<Animation>(self);
    *bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB*)
{
    ScriptingSelf<Animation>(self);
}
} // namespace AnimationBindings

namespace AnimationStateBindings
{
// Every accessor in this namespace resolves self through ScriptAnimationState, so each of them
// raises when the state behind the wrapper is gone.
bool get_enabled(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetEnabled();
}
void set_enabled(ScriptingObjectPtr self, bool value)
{
    ScriptAnimationState(self).SetEnabled(value);
}
float get_weight(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetWeight();
}
// Written directly: a running fade goes on from the new weight.
void set_weight(ScriptingObjectPtr self, float value)
{
    ScriptAnimationState(self).SetWeightDirect(value);
}
int32_t get_wrapMode(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetWrapMode();
}
void set_wrapMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptAnimationState(self).SetWrapMode(mode);
}
float get_time(ScriptingObjectPtr self)
{
    return float(ScriptAnimationState(self).GetTime());
}
void set_time(ScriptingObjectPtr self, float value)
{
    ScriptAnimationState(self).SetTime(value);
}
float get_normalizedTime(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetNormalizedTime();
}
void set_normalizedTime(ScriptingObjectPtr self, float value)
{
    ScriptAnimationState(self).SetNormalizedTime(value);
}
float get_speed(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetSpeed();
}
void set_speed(ScriptingObjectPtr self, float value)
{
    ScriptAnimationState(self).SetSpeed(value);
}
float get_normalizedSpeed(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetNormalizedSpeed();
}
void set_normalizedSpeed(ScriptingObjectPtr self, float value)
{
    ScriptAnimationState(self).SetNormalizedSpeed(value);
}
float get_length(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetLength();
}
int32_t get_layer(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetLayer();
}
void set_layer(ScriptingObjectPtr self, int32_t layer)
{
    ScriptAnimationState(self).SetLayer(layer);
}
ScriptingObjectPtr get_clip(ScriptingObjectPtr self)
{
    // The clip goes through the shared wrapper function, unlike the state, whose wrapper hangs on
    // the state's own handle.
    return ScriptingWrapperFor(ScriptAnimationState(self).GetClip());
}
void AddMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform, bool recursive)
{
    // The native call takes a reference, so a null transform has to raise here; this happens
    // before the state is resolved.
    Transform* native = ScriptingObjectToNative<Transform>(transform);
    if (native == nullptr)
        RaiseNullReferenceException();
    ScriptAnimationState(self).AddMixingTransform(*native, recursive);
}
void RemoveMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    // Removal keeps the same rule as adding: a null transform raises, although the native call
    // takes a pointer.
    Transform* native = ScriptingObjectToNative<Transform>(transform);
    if (native == nullptr)
        RaiseNullReferenceException();
    ScriptAnimationState(self).RemoveMixingTransform(native);
}
ScriptingStringPtr get_name(ScriptingObjectPtr self)
{
    const core::string& name = ScriptAnimationState(self).GetName();
    // The length is passed along with the text, so it does not have to be found by looking for a
    // terminator.
    return ScriptingStringNewLen(name.c_str(), unsigned(name.size()));
}
void set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptAnimationState(self).SetName(ScriptText(name));
}
int32_t get_blendMode(ScriptingObjectPtr self)
{
    return ScriptAnimationState(self).GetBlendMode();
}
void set_blendMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptAnimationState(self).SetBlendMode(mode);
}
} // namespace AnimationStateBindings

namespace AnimatorOverrideControllerBindings
{
// Builds a managed AnimationClip array with one element per id, in the same order. If the class is
// not found or the array cannot be made, the result is null; an empty id list asks for an array of
// length 0. The runtime controller binding further down uses it too.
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

// The managed object self exists already and gets a new native controller. Reset runs first, then
// the wrapper is attached, and AwakeFromLoad comes last, when the controller is reset and tied to
// its wrapper. If Produce gives nothing, self stays unattached.
void Internal_CreateAnimationSet(ScriptingObjectPtr self)
{
    AnimatorOverrideController* controller = static_cast<AnimatorOverrideController*>(Object::Produce(
        &AnimatorOverrideController::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (controller == nullptr)
        return;
    controller->Reset();
    AttachScriptingWrapper(self, controller);
    controller->AwakeFromLoad(kDidLoadFromCode);
}
ScriptingObjectPtr get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    return ScriptingWrapperForInstanceID(ScriptingSelf<AnimatorOverrideController>(self).GetControllerID());
}
void set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    // The controller is handed over by instance id and not by native pointer, as the clips are in
    // the calls below.
    ScriptingSelf<AnimatorOverrideController>(self).SetController(ScriptingObjectToInstanceID(controller));
}
ScriptingObjectPtr Internal_GetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name, bool effective)
{
    return ScriptingWrapperForInstanceID(
        ScriptingSelf<AnimatorOverrideController>(self).GetClipByName(ScriptText(name), effective));
}
void Internal_SetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr clip)
{
    // The last argument is fixed at true here, whereas Internal_SetClip passes on the value the
    // script chose.
    ScriptingSelf<AnimatorOverrideController>(self).SetClipByName(ScriptText(name),
                                                                  ScriptingObjectToInstanceID(clip), true);
}
ScriptingObjectPtr Internal_GetClip(ScriptingObjectPtr self, ScriptingObjectPtr original, bool effective)
{
    return ScriptingWrapperForInstanceID(ScriptingSelf<AnimatorOverrideController>(self).GetClip(
        ScriptingObjectToInstanceID(original), effective));
}
void Internal_SetClip(ScriptingObjectPtr self, ScriptingObjectPtr original, ScriptingObjectPtr clip,
                      bool notify)
{
    ScriptingSelf<AnimatorOverrideController>(self).SetClip(ScriptingObjectToInstanceID(original),
                                                            ScriptingObjectToInstanceID(clip), notify);
}
void Internal_SetDirty(ScriptingObjectPtr self)
{
    ScriptingSelf<AnimatorOverrideController>(self).SetDirty();
}
ScriptingArrayPtr GetOriginalClips(ScriptingObjectPtr self)
{
    // The original clips belong to the controller this one refers to, which is looked up by id. If
    // that gives no controller, an empty id list is used, so the script gets an array of length 0
    // and not null.
    RuntimeAnimatorController* controller = PPtr<RuntimeAnimatorController>::FromInstanceID(
        ScriptingSelf<AnimatorOverrideController>(self).GetControllerID());
    return ClipArray(controller != nullptr ? controller->GetAnimationClips()
                                           : dynamic_array<InstanceID>(kMemTempAlloc));
}
ScriptingArrayPtr GetOverrideClips(ScriptingObjectPtr self)
{
    dynamic_array<InstanceID> clips(kMemTempAlloc);
    // The override controller itself is asked for its clips here, not the controller it refers to.
    ScriptingSelf<AnimatorOverrideController>(self).CollectAnimationClips(clips);
    return ClipArray(clips);
}
} // namespace AnimatorOverrideControllerBindings

// The closing entry marks the end of the table; registration gets only the array and no count, so
// it has to stay last.
const ScriptingInternalCall kAnimatorOverrideControllerInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.AnimatorOverrideController", AnimatorOverrideControllerBindings,
                                 Internal_CreateAnimationSet, get_runtimeAnimatorController,
                                 set_runtimeAnimatorController, Internal_GetClipByName,
                                 Internal_SetClipByName, Internal_GetClip, Internal_SetClip,
                                 Internal_SetDirty, GetOriginalClips, GetOverrideClips),
    SCRIPTING_INTERNAL_CALLS_END,
};

namespace RuntimeAnimatorControllerBindings
{
ScriptingArrayPtr get_animationClips(ScriptingObjectPtr self)
{
    // This conversion can give null, so the check is written out. The clips then go through the
    // same ClipArray as those of the override controller, and scripts get the same kind of array
    // from both.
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
    // The names are copied to native strings before the game object is resolved. A null array
    // means no names, and a null element becomes an empty string, so the count is kept: an array
    // of "Hand" and null gives "Hand" and "".
    std::vector<core::string> names;
    const size_t count = exposedTransforms != nullptr ? ScriptingArrayLength(exposedTransforms) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr name = reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(exposedTransforms, i));
        names.push_back(name != nullptr ? ScriptingStringToUTF8(name) : core::string());
    }
    // The global function of the same name does the work and takes a reference, so a missing game
    // object has to raise here.
    GameObject* gameObject = ScriptingObjectToNative<GameObject>(go);
    if (gameObject == nullptr)
        RaiseNullReferenceException();
    ::OptimizeTransformHierarchy(*gameObject, names);
}
void DeoptimizeTransformHierarchy(ScriptingObjectPtr go)
{
    // There is no name list to convert, but a null game object raises here as well, before the
    // global function runs.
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

// Here the namespace argument means the binding functions above, not the global functions that
// share their names.
const ScriptingInternalCall kAnimatorUtilityInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.AnimatorUtility", AnimatorUtilityBindings,
                                 OptimizeTransformHierarchy, DeoptimizeTransformHierarchy),
    SCRIPTING_INTERNAL_CALLS_END,
};

// Both classes have functions called get_clip and get_wrapMode; the namespace given with each
// class name keeps them apart. A binding added to either namespace has to be listed here too, or
// scripts cannot reach it.
const ScriptingInternalCall kLegacyAnimationInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Animation", AnimationBindings, get_clip, set_clip, get_playAutomatically,
        set_playAutomatically, get_wrapMode, set_wrapMode, INTERNAL_CALL_Stop, Internal_StopByName,
        Internal_RewindByName, INTERNAL_CALL_Rewind, INTERNAL_CALL_Sample, get_isPlaying, IsPlaying, Play,
        CrossFade, Blend, CrossFadeQueued, PlayQueued, AddClip, RemoveClip, RemoveClip2, GetClipCount,
        PlayDefaultAnimation, INTERNAL_CALL_SyncLayer, GetState, GetStateAtIndex, GetStateCount,
        get_animatePhysics, set_animatePhysics, get_animateOnlyIfVisible, set_animateOnlyIfVisible,
        get_cullingType, set_cullingType, INTERNAL_get_localBounds, INTERNAL_set_localBounds),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.AnimationState", AnimationStateBindings, get_enabled,
                                 set_enabled, get_weight, set_weight, get_wrapMode, set_wrapMode, get_time,
                                 set_time, get_normalizedTime, set_normalizedTime, get_speed, set_speed,
                                 get_normalizedSpeed, set_normalizedSpeed, get_length, get_layer, set_layer,
                                 get_clip, AddMixingTransform, RemoveMixingTransform, get_name, set_name,
                                 get_blendMode, set_blendMode),
    SCRIPTING_INTERNAL_CALLS_END,
};

void RegisterICalls_Animation()
{
    // Counts calls, not tables: after two calls the value is 2, although each call hands over
    // thirteen tables.
    ++s_AnimationICallRegistrations;
    // Four of these tables are defined above; the others come from the included binding headers. A
    // new table needs its own line here.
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

// Lets other code tell whether registration has run, and how often.
int GetAnimationInternalCallRegistrations()
{
    return s_AnimationICallRegistrations;
}
