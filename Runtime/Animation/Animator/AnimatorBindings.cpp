/*
 * Makes the Animator callable from scripts through a table of internal calls. A call turns its
 * script object into the native Animator, raising a null reference exception if there is none, and
 * passes its arguments on. Names become hashes first, so the forms taking a string and an ID end
 * in the same native method. Results go back as plain values, fixed-size records, wrappers or
 * newly built managed arrays. The functions share no state of their own, and the table at the end
 * must list each one scripts may call.
 */
#include "Runtime/Animation/Animator/AnimatorBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorControllerPlayableBindings.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstring>
#include <iterator>
#include <vector>

// The records cross the runtime as they are: no references inside, fixed sizes.
static_assert(sizeof(AnimatorStateInfo) == 36);
// GetAnimatorTransitionInfo returns this record by value, so the managed struct must match it byte
// for byte. If a new field breaks this check, both sides have to change together.
static_assert(sizeof(AnimatorTransitionInfo) == 24);
// Also the element size of the clip info arrays, which are filled with a single block copy.
static_assert(sizeof(AnimatorClipInfo) == 8);

namespace
{
// The common entry check. A script can still hold a wrapper whose native Animator is gone, so null
// is an ordinary case here. The dereference relies on the raise not returning.
Animator& SelfAnimator(ScriptingObjectPtr self)
{
    Animator* animator = ScriptingObjectToNative<Animator>(self);
    if (animator == nullptr)
        RaiseNullReferenceException();
    return *animator;
}

// Gives the string forms the same unsigned key that the ID forms get by casting their int32_t.
uint32_t AnimatorNameHash(ScriptingStringPtr name)
{
    return static_cast<uint32_t>(ScriptingStringToHash(name));
}

// Null text becomes an empty string, so GetLayerIndex looks up an empty name instead of handling a
// null pointer.
core::string AnimatorScriptText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

// Takes a pointer to member, so one helper serves every class in the record. Returns null while
// the record is not available, and callers then return a null array.
ScriptingClassHandle AnimatorScriptingClass(ScriptingClassHandle AnimationScriptingClasses::*member)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->*member : nullptr;
}

// An empty list gives an empty array; null is returned only when the class is unavailable or the
// allocation fails.
ScriptingArrayPtr AnimatorClipInfoArray(const std::vector<AnimatorClipInfo>& infos)
{
    ScriptingClassHandle klass = AnimatorScriptingClass(&AnimationScriptingClasses::animatorClipInfo);
    ScriptingArrayPtr array =
        klass != nullptr ? ScriptingArrayNew(klass, sizeof(AnimatorClipInfo), infos.size()) : nullptr;
    // The empty case is kept out because an array of length 0 has no element 0 whose address could
    // be taken.
    if (array != nullptr && !infos.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(AnimatorClipInfo)), infos.data(),
                    infos.size() * sizeof(AnimatorClipInfo));
    return array;
}

// Writes sizeof(T) bytes at the field's offset, so T must have exactly the width of the managed
// field: a 4-byte value put into a 1-byte field would overwrite its neighbours. A field name the
// class lacks is skipped without an error.
template <typename T>
void WriteAnimatorParameterField(ScriptingObjectPtr object, ScriptingClassHandle klass, const char* name, const T& value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name))
        std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
}

// The class a System.Type argument names; a null type raises "(null)".
ScriptingClassHandle BehaviourClassArgument(ScriptingTypePtr type)
{
    // The lookup is skipped for a null type, so a null argument and a type without a class both
    // end in the same exception.
    ScriptingClassHandle klass = type != nullptr ? ScriptingClassFromType(ScriptingTypeGetRuntimeType(type)) : nullptr;
    if (klass == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    return klass;
}

// The which argument is 0 for the current state and 1 for the next.
AnimatorStateInfo StateInfoOf(ScriptingObjectPtr self, int32_t layer, int32_t which)
{
    Animator& animator = SelfAnimator(self);
    AnimatorStateInfo info;
    // The result of GetAnimatorStateInfo is not checked. Clearing the record first means that
    // scripts get zeros, not stack contents, if the Animator leaves it unfilled.
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    animator.GetAnimatorStateInfo(layer, which, info);
    return info;
}

// Backs the two calls that return a new array; GetAnimatorClipInfoInternal fills a list of the
// caller's instead.
ScriptingArrayPtr ClipInfosOf(ScriptingObjectPtr self, int32_t layer, bool current)
{
    Animator& animator = SelfAnimator(self);
    std::vector<AnimatorClipInfo> infos;
    animator.GetAnimatorClipInfo(layer, current, infos);
    return AnimatorClipInfoArray(infos);
}
} // namespace

namespace AnimatorBindings
{
// ---- Parameters
void SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    SelfAnimator(self).SetFloat(AnimatorNameHash(name), value);
}
void SetFloatID(ScriptingObjectPtr self, int32_t id, float value)
{
    SelfAnimator(self).SetFloat(static_cast<uint32_t>(id), value);
}
// Separate from SetFloatString because damping needs the time constant and the time step. All
// three floats are passed on in the order given, and the smoothing itself is done by the Animator.
void SetFloatStringDamp(ScriptingObjectPtr self, ScriptingStringPtr name, float value, float dampTime, float deltaTime)
{
    SelfAnimator(self).SetFloatDamped(AnimatorNameHash(name), value, dampTime, deltaTime);
}
void SetFloatIDDamp(ScriptingObjectPtr self, int32_t id, float value, float dampTime, float deltaTime)
{
    SelfAnimator(self).SetFloatDamped(static_cast<uint32_t>(id), value, dampTime, deltaTime);
}
float GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    float value = 0.0f;
    // Anything but kParameterDone gives 0, so a script cannot tell a parameter that failed to read
    // from one whose value is 0.
    return SelfAnimator(self).GetFloat(AnimatorNameHash(name), value) == kParameterDone ? value : 0.0f;
}
float GetFloatID(ScriptingObjectPtr self, int32_t id)
{
    float value = 0.0f;
    return SelfAnimator(self).GetFloat(static_cast<uint32_t>(id), value) == kParameterDone ? value : 0.0f;
}
void SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    SelfAnimator(self).SetBool(AnimatorNameHash(name), value);
}
void SetBoolID(ScriptingObjectPtr self, int32_t id, bool value)
{
    SelfAnimator(self).SetBool(static_cast<uint32_t>(id), value);
}
bool GetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    bool value = false;
    // A failed read gives false, even if the value was written before the failure.
    return SelfAnimator(self).GetBool(AnimatorNameHash(name), value) == kParameterDone && value;
}
bool GetBoolID(ScriptingObjectPtr self, int32_t id)
{
    bool value = false;
    return SelfAnimator(self).GetBool(static_cast<uint32_t>(id), value) == kParameterDone && value;
}
void SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
{
    SelfAnimator(self).SetInteger(AnimatorNameHash(name), value);
}
void SetIntegerID(ScriptingObjectPtr self, int32_t id, int32_t value)
{
    SelfAnimator(self).SetInteger(static_cast<uint32_t>(id), value);
}
int32_t GetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    int32_t value = 0;
    // The integer getters follow the same rule: 0 unless the read succeeded.
    return SelfAnimator(self).GetInteger(AnimatorNameHash(name), value) == kParameterDone ? value : 0;
}
int32_t GetIntegerID(ScriptingObjectPtr self, int32_t id)
{
    int32_t value = 0;
    return SelfAnimator(self).GetInteger(static_cast<uint32_t>(id), value) == kParameterDone ? value : 0;
}
void SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SelfAnimator(self).SetTrigger(AnimatorNameHash(name));
}
void SetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    SelfAnimator(self).SetTrigger(static_cast<uint32_t>(id));
}
void ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SelfAnimator(self).ResetTrigger(AnimatorNameHash(name));
}
void ResetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    SelfAnimator(self).ResetTrigger(static_cast<uint32_t>(id));
}
bool IsParameterControlledByCurveString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return SelfAnimator(self).IsParameterControlledByCurve(AnimatorNameHash(name));
}
bool IsParameterControlledByCurveID(ScriptingObjectPtr self, int32_t id)
{
    return SelfAnimator(self).IsParameterControlledByCurve(static_cast<uint32_t>(id));
}
// Builds new managed objects at each call. They are copies, so a script that changes one does not
// change the Animator's parameter.
ScriptingArrayPtr get_parameters(ScriptingObjectPtr self)
{
    const std::vector<AnimatorControllerParameter> parameters = SelfAnimator(self).GetParameters();
    ScriptingClassHandle klass = AnimatorScriptingClass(&AnimationScriptingClasses::animatorControllerParameter);
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(void*), parameters.size()) : nullptr;
    // Testing the array in the loop condition covers both a missing class and a failed allocation;
    // either one returns null.
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        const AnimatorControllerParameter& parameter = parameters[i];
        ScriptingObjectPtr object = ScriptingObjectNew(klass);
        // An object that cannot be created leaves a null element at its index, so the later
        // parameters keep their positions.
        if (object == nullptr)
            continue;
        // The field names are those of the managed class and are looked up as text, so renaming
        // one there makes its value silently stay at the default.
        WriteAnimatorParameterField(object, klass, "m_Name", ScriptingStringNewUTF8(parameter.m_Name.c_str()));
        WriteAnimatorParameterField(object, klass, "m_Type", parameter.m_Type);
        WriteAnimatorParameterField(object, klass, "m_DefaultFloat", parameter.m_DefaultFloat);
        WriteAnimatorParameterField(object, klass, "m_DefaultInt", parameter.m_DefaultInt);
        WriteAnimatorParameterField(object, klass, "m_DefaultBool", parameter.m_DefaultBool);
        // Stored through the scripting API and not by a plain copy, since the element is a
        // reference the garbage collector has to know about.
        ScriptingArraySetRef(array, i, object);
    }
    return array;
}
int32_t get_parameterCount(ScriptingObjectPtr self)
{
    // Counts the same list that get_parameters returns, so index and count agree.
    return static_cast<int32_t>(SelfAnimator(self).GetParameters().size());
}
ScriptingStringPtr ResolveHash(ScriptingObjectPtr self, int32_t hash)
{
    // The cast keeps the bits, as scripts see hashes as signed numbers: -1 becomes 4294967295. The
    // text is copied into a managed string before the statement ends.
    return ScriptingStringNewUTF8(SelfAnimator(self).ResolveHash(static_cast<uint32_t>(hash)).c_str());
}

// ---- Layers, states and clips
int32_t get_layerCount(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetLayerCount();
}
ScriptingStringPtr GetLayerName(ScriptingObjectPtr self, int32_t layer)
{
    return ScriptingStringNewUTF8(SelfAnimator(self).GetLayerName(layer).c_str());
}
int32_t GetLayerIndex(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The Animator is resolved before the text is converted, so a missing Animator raises before a
    // string is allocated.
    Animator& animator = SelfAnimator(self);
    // The temporary string lives until the end of the full expression, which keeps the pointer
    // valid for the length of the call but no longer.
    return animator.GetLayerIndex(AnimatorScriptText(name).c_str());
}
float GetLayerWeight(ScriptingObjectPtr self, int32_t layer)
{
    return SelfAnimator(self).GetLayerWeight(layer);
}
void SetLayerWeight(ScriptingObjectPtr self, int32_t layer, float weight)
{
    SelfAnimator(self).SetLayerWeight(layer, weight);
}
AnimatorStateInfo GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    return StateInfoOf(self, layer, 0);
}
AnimatorStateInfo GetNextAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    return StateInfoOf(self, layer, 1);
}
AnimatorTransitionInfo GetAnimatorTransitionInfo(ScriptingObjectPtr self, int32_t layer)
{
    Animator& animator = SelfAnimator(self);
    AnimatorTransitionInfo info;
    // As in StateInfoOf, a transition the Animator does not fill in reaches the script as zeros.
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    animator.GetAnimatorTransitionInfo(layer, info);
    return info;
}
bool IsInTransition(ScriptingObjectPtr self, int32_t layer)
{
    return SelfAnimator(self).IsInTransition(layer);
}
bool HasState(ScriptingObjectPtr self, int32_t layer, int32_t stateHash)
{
    // Scripts hold state hashes as signed integers; the cast gives back the same 32 bits the
    // controller is searched with.
    return SelfAnimator(self).HasState(layer, static_cast<uint32_t>(stateHash));
}
int32_t GetCurrentAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer)
{
    return SelfAnimator(self).GetAnimatorClipInfoCount(layer, true);
}
int32_t GetNextAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer)
{
    return SelfAnimator(self).GetAnimatorClipInfoCount(layer, false);
}
ScriptingArrayPtr GetCurrentAnimatorClipInfo(ScriptingObjectPtr self, int32_t layer)
{
    return ClipInfosOf(self, layer, true);
}
ScriptingArrayPtr GetNextAnimatorClipInfo(ScriptingObjectPtr self, int32_t layer)
{
    return ClipInfosOf(self, layer, false);
}
// Fills a list the script passes in, so the caller can reuse one managed list over many frames
// instead of receiving a new array each time.
void GetAnimatorClipInfoInternal(ScriptingObjectPtr self, int32_t layer, bool current, ScriptingObjectPtr clips)
{
    Animator& animator = SelfAnimator(self);
    std::vector<AnimatorClipInfo> infos;
    animator.GetAnimatorClipInfo(layer, current, infos);
    FillManagedList(clips, AnimatorScriptingClass(&AnimationScriptingClasses::animatorClipInfo), infos.data(),
                    sizeof(AnimatorClipInfo), infos.size());
}
// The type is checked before the Animator, so a null type raises first even when both are missing.
// If no behaviour matches, the result is null and not an exception.
ScriptingObjectPtr GetBehaviour(ScriptingObjectPtr self, ScriptingTypePtr type)
{
    ScriptingClassHandle klass = BehaviourClassArgument(type);
    MonoBehaviour* behaviour = SelfAnimator(self).GetBehaviour(klass);
    return behaviour != nullptr ? ScriptingWrapperFor(behaviour) : nullptr;
}
// A new array of the asked class; a listed behaviour that no longer resolves raises "(null)".
ScriptingArrayPtr GetBehaviours(ScriptingObjectPtr self, ScriptingTypePtr type)
{
    ScriptingClassHandle klass = BehaviourClassArgument(type);
    const std::vector<InstanceID> ids = SelfAnimator(self).GetBehaviours(klass);
    std::vector<ScriptingObjectPtr> wrappers;
    // All wrappers are collected before the array is created, so an ID that fails to resolve
    // raises without leaving a half-filled array behind.
    wrappers.reserve(ids.size());
    for (InstanceID id : ids)
    {
        ScriptingObjectPtr wrapper = ScriptingWrapperForInstanceID(id);
        if (wrapper == nullptr)
            RaiseNullReferenceExceptionFormat("(null)");
        wrappers.push_back(wrapper);
    }
    // The elements have the class asked for and not a common base, so the script can cast the
    // result to an array of that type.
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), wrappers.size());
    for (size_t i = 0; array != nullptr && i < wrappers.size(); ++i)
        ScriptingArraySetRef(array, i, wrappers[i]);
    return array;
}

// ---- State changes
void CrossFade(ScriptingObjectPtr self, int32_t stateHash, float duration, int32_t layer, float normalizedTime)
{
    // The native order differs from the script's: layer, hash, start time, duration. A script call
    // with duration 0.25, layer 0 and time 0.5 arrives as (0, hash, 0.5, 0.25). Both times are
    // floats, so the compiler would not notice a swap.
    SelfAnimator(self).CrossFade(layer, static_cast<uint32_t>(stateHash), normalizedTime, duration);
}
void CrossFadeInFixedTime(ScriptingObjectPtr self, int32_t stateHash, float duration, int32_t layer, float fixedTime)
{
    // The arguments are reordered in the same way as in CrossFade; only the native method that
    // reads the times differs.
    SelfAnimator(self).CrossFadeInFixedTime(layer, static_cast<uint32_t>(stateHash), fixedTime, duration);
}
void Play(ScriptingObjectPtr self, int32_t stateHash, int32_t layer, float normalizedTime)
{
    // Playing a state is a cross-fade of duration 0, so both calls share one native path.
    SelfAnimator(self).CrossFade(layer, static_cast<uint32_t>(stateHash), normalizedTime, 0.0f);
}
void PlayInFixedTime(ScriptingObjectPtr self, int32_t stateHash, int32_t layer, float fixedTime)
{
    // The fixed-time counterpart of Play: again a duration of 0, with the start passed as
    // fixedTime.
    SelfAnimator(self).CrossFadeInFixedTime(layer, static_cast<uint32_t>(stateHash), fixedTime, 0.0f);
}

// ---- Controller, avatar and updating
ScriptingObjectPtr get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(SelfAnimator(self).GetRuntimeAnimatorController());
}
void set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    // A null native controller removes the current one. Any real change goes through
    // SetRuntimeAnimatorController, which either carries the state over or rebinds everything.
    SelfAnimator(self).SetRuntimeAnimatorController(ScriptingObjectToNative<RuntimeAnimatorController>(controller));
}
ScriptingObjectPtr get_avatar(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(SelfAnimator(self).GetAvatar());
}
void set_avatar(ScriptingObjectPtr self, ScriptingObjectPtr avatar)
{
    // A different avatar causes a full rebind with the defaults written first, so this assignment
    // costs far more than the other setters; the same avatar again costs nothing.
    SelfAnimator(self).SetAvatar(ScriptingObjectToNative<Avatar>(avatar));
}
bool get_isOptimizable(ScriptingObjectPtr self)
{
    // Answered from the avatar, so it holds before the Animator is bound, unlike
    // get_isInitialized.
    return SelfAnimator(self).IsOptimizable();
}
bool get_isHuman(ScriptingObjectPtr self)
{
    return SelfAnimator(self).IsHuman();
}
bool get_hasRootMotion(ScriptingObjectPtr self)
{
    return SelfAnimator(self).HasRootMotion();
}
float get_humanScale(ScriptingObjectPtr self)
{
    // Returns 1 when there is no avatar or it is not human.
    return SelfAnimator(self).GetHumanScale();
}
bool get_isInitialized(ScriptingObjectPtr self)
{
    return SelfAnimator(self).IsInitialized();
}
bool get_hasTransformHierarchy(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetHasTransformHierarchy();
}
float get_speed(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetSpeed();
}
void set_speed(ScriptingObjectPtr self, float speed)
{
    SelfAnimator(self).SetSpeed(speed);
}
int32_t get_updateMode(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetUpdateMode();
}
void set_updateMode(ScriptingObjectPtr self, int32_t mode)
{
    SelfAnimator(self).SetUpdateMode(mode);
}
int32_t get_cullingMode(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetCullingMode();
}
void set_cullingMode(ScriptingObjectPtr self, int32_t mode)
{
    // Together with visibility the mode decides whether the bound playable runs, as ApplyPlayState
    // shows.
    SelfAnimator(self).SetCullingMode(mode);
}
bool get_allowConstantClipSamplingOptimization(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetAllowConstantClipSamplingOptimization();
}
void set_allowConstantClipSamplingOptimization(ScriptingObjectPtr self, bool value)
{
    // BindGenericBindings reads this flag when it creates the curve bindings, so the choice is
    // built into them and not looked up for each sample.
    SelfAnimator(self).SetAllowConstantClipSamplingOptimization(value);
}
bool get_logWarnings(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetLogWarnings();
}
void set_logWarnings(ScriptingObjectPtr self, bool value)
{
    SelfAnimator(self).SetLogWarnings(value);
}
bool get_fireEvents(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetFireEvents();
}
void set_fireEvents(ScriptingObjectPtr self, bool value)
{
    SelfAnimator(self).SetFireEvents(value);
}
void Update(ScriptingObjectPtr self, float deltaTime)
{
    SelfAnimator(self).Update(deltaTime);
}
void Rebind(ScriptingObjectPtr self)
{
    SelfAnimator(self).Rebind();
}
ScriptingStringPtr GetStats(ScriptingObjectPtr self)
{
    return ScriptingStringNewUTF8(SelfAnimator(self).GetStats().c_str());
}
bool IsControlled(ScriptingObjectPtr self, ScriptingObjectPtr)
{
    // Called for its null check alone: a missing Animator raises here as it does in the other
    // calls.
    SelfAnimator(self);
    return false;
}

// ---- Playback and recording
void StartPlayback(ScriptingObjectPtr self)
{
    SelfAnimator(self).StartPlayback();
}
void StopPlayback(ScriptingObjectPtr self)
{
    SelfAnimator(self).StopPlayback();
}
float get_playbackTime(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetPlaybackTime();
}
void set_playbackTime(ScriptingObjectPtr self, float time)
{
    SelfAnimator(self).SetPlaybackTime(time);
}
void StartRecording(ScriptingObjectPtr self, int32_t frameCount)
{
    SelfAnimator(self).StartRecording(frameCount);
}
void StopRecording(ScriptingObjectPtr self)
{
    SelfAnimator(self).StopRecording();
}
float get_recorderStartTime(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetRecorderStartTime();
}
void set_recorderStartTime(ScriptingObjectPtr self, float)
{
    SelfAnimator(self);
}
float get_recorderStopTime(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetRecorderStopTime();
}
void set_recorderStopTime(ScriptingObjectPtr self, float)
{
    SelfAnimator(self);
}
int32_t get_recorderMode(ScriptingObjectPtr self)
{
    return SelfAnimator(self).GetRecorderMode();
}
} // namespace AnimatorBindings

namespace AnimatorClipInfoBindings
{
// Loaded on demand; null for 0, a gone clip or an object of another class.
ScriptingObjectPtr ClipInstanceToScriptingObject(int32_t instanceID)
{
    // The typed reference checks the class as well, so an ID that belongs to some other object
    // does not come back as a clip.
    AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(instanceID);
    return clip != nullptr ? ScriptingWrapperFor(clip) : nullptr;
}
} // namespace AnimatorClipInfoBindings

// An entry is identified by its function token, so the functions above carry exactly the names
// scripts bind to, including the get_ and set_ prefixes. The helper macros are undefined after the
// table.
#define ANIMATOR_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Animator", AnimatorBindings, function)
// One line makes two entries: SetFloat gives SetFloatString and SetFloatID. Both functions must
// exist, and the pair counts as two in the check at the end.
#define ANIMATOR_PARAMETER_CALLS(name) ANIMATOR_CALL(name##String), ANIMATOR_CALL(name##ID)
// For properties with both accessors. Read-only ones such as get_isHuman are listed by
// ANIMATOR_CALL, because the pair would refer to a setter that does not exist.
#define ANIMATOR_PROPERTY(name) ANIMATOR_CALL(get_##name), ANIMATOR_CALL(set_##name)

// The 81 Animator calls are 9 parameter pairs (18), 11 properties (22) and 41 single entries. The
// end marker must stay last, and a new entry also needs the number in the closing static_assert
// raised, which catches a line added or dropped by accident.
const ScriptingInternalCall kAnimatorInternalCalls[] = {
    ANIMATOR_PARAMETER_CALLS(SetFloat),
    ANIMATOR_CALL(SetFloatStringDamp),
    ANIMATOR_CALL(SetFloatIDDamp),
    ANIMATOR_PARAMETER_CALLS(GetFloat),
    ANIMATOR_PARAMETER_CALLS(SetBool),
    ANIMATOR_PARAMETER_CALLS(GetBool),
    ANIMATOR_PARAMETER_CALLS(SetInteger),
    ANIMATOR_PARAMETER_CALLS(GetInteger),
    ANIMATOR_PARAMETER_CALLS(SetTrigger),
    ANIMATOR_PARAMETER_CALLS(ResetTrigger),
    ANIMATOR_PARAMETER_CALLS(IsParameterControlledByCurve),
    ANIMATOR_CALL(get_parameters),
    ANIMATOR_CALL(get_parameterCount),
    ANIMATOR_CALL(ResolveHash),
    ANIMATOR_CALL(get_layerCount),
    ANIMATOR_CALL(GetLayerName),
    ANIMATOR_CALL(GetLayerIndex),
    ANIMATOR_CALL(GetLayerWeight),
    ANIMATOR_CALL(SetLayerWeight),
    ANIMATOR_CALL(GetCurrentAnimatorStateInfo),
    ANIMATOR_CALL(GetNextAnimatorStateInfo),
    ANIMATOR_CALL(GetAnimatorTransitionInfo),
    ANIMATOR_CALL(IsInTransition),
    ANIMATOR_CALL(HasState),
    ANIMATOR_CALL(GetCurrentAnimatorClipInfoCount),
    ANIMATOR_CALL(GetNextAnimatorClipInfoCount),
    ANIMATOR_CALL(GetCurrentAnimatorClipInfo),
    ANIMATOR_CALL(GetNextAnimatorClipInfo),
    ANIMATOR_CALL(GetAnimatorClipInfoInternal),
    ANIMATOR_CALL(GetBehaviour),
    ANIMATOR_CALL(GetBehaviours),
    ANIMATOR_CALL(CrossFade),
    ANIMATOR_CALL(CrossFadeInFixedTime),
    ANIMATOR_CALL(Play),
    ANIMATOR_CALL(PlayInFixedTime),
    ANIMATOR_PROPERTY(runtimeAnimatorController),
    ANIMATOR_PROPERTY(avatar),
    ANIMATOR_CALL(get_isOptimizable),
    ANIMATOR_CALL(get_isHuman),
    ANIMATOR_CALL(get_hasRootMotion),
    ANIMATOR_CALL(get_humanScale),
    ANIMATOR_CALL(get_isInitialized),
    ANIMATOR_CALL(get_hasTransformHierarchy),
    ANIMATOR_PROPERTY(speed),
    ANIMATOR_PROPERTY(updateMode),
    ANIMATOR_PROPERTY(cullingMode),
    ANIMATOR_PROPERTY(allowConstantClipSamplingOptimization),
    ANIMATOR_PROPERTY(logWarnings),
    ANIMATOR_PROPERTY(fireEvents),
    ANIMATOR_CALL(Update),
    ANIMATOR_CALL(Rebind),
    ANIMATOR_CALL(GetStats),
    ANIMATOR_CALL(IsControlled),
    ANIMATOR_CALL(StartPlayback),
    ANIMATOR_CALL(StopPlayback),
    ANIMATOR_PROPERTY(playbackTime),
    ANIMATOR_CALL(StartRecording),
    ANIMATOR_CALL(StopRecording),
    ANIMATOR_PROPERTY(recorderStartTime),
    ANIMATOR_PROPERTY(recorderStopTime),
    ANIMATOR_CALL(get_recorderMode),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimatorClipInfo", AnimatorClipInfoBindings, ClipInstanceToScriptingObject),
    SCRIPTING_INTERNAL_CALLS_END,
};
#undef ANIMATOR_PROPERTY
#undef ANIMATOR_PARAMETER_CALLS
#undef ANIMATOR_CALL
// The parameters, layers, states and playback half of the Animator (with StringToHash, which the
// controller playable table registers), and the clip info's one call.
static_assert(std::size(kAnimatorInternalCalls) == 81 + 1 + 1, "81 animator calls, the clip info's, the end");
