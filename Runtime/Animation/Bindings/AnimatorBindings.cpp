/*
 * Carries calls from the managed animator to the native one: parameters, layers and states, state
 * changes, controller and avatar, playback and recording. Each function resolves self anew,
 * converts its arguments and forwards them, so the animator holds all the state. Names are hashed
 * first and then follow the same path as the calls that take an id. Results go back as plain
 * values, as fixed-size records, or as new managed arrays and strings filled from native copies.
 * The helpers at the top hold the conversions that several calls share.
 */
#include "Runtime/Animation/Bindings/AnimatorBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Bindings/AnimatorControllerPlayableBindings.h"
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
// GetAnimatorTransitionInfo returns this record by value, so a field added on one side only would
// shift what the other side reads.
static_assert(sizeof(AnimatorTransitionInfo) == 24);
// This size is also the element stride of the clip info arrays and lists: three infos are copied
// as one block of 24 bytes.
static_assert(sizeof(AnimatorClipInfo) == 8);

namespace
{
// The only step in which the String calls differ from their ID twins. The hash is handled as
// unsigned from here on.
uint32_t AnimatorNameHash(ScriptingStringPtr name)
{
    return static_cast<uint32_t>(ScriptingStringToHash(name));
}

// Null becomes empty text, so a null layer name is looked up as an empty name.
core::string AnimatorScriptText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

// The caller picks the class by a pointer to member, such as
// &AnimationScriptingClasses::animatorClipInfo. The result is null while the class set is not
// available; the helpers that build arrays then return a null array.
ScriptingClassHandle AnimatorScriptingClass(ScriptingClassHandle AnimationScriptingClasses::*member)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->*member : nullptr;
}

// The infos are plain values stored inline in the managed array, which is why one block copy is
// enough and no element needs an object of its own.
ScriptingArrayPtr AnimatorClipInfoArray(const std::vector<AnimatorClipInfo>& infos)
{
    ScriptingClassHandle klass = AnimatorScriptingClass(&AnimationScriptingClasses::animatorClipInfo);
    ScriptingArrayPtr array =
        klass != nullptr ? ScriptingArrayNew(klass, sizeof(AnimatorClipInfo), infos.size()) : nullptr;
    // An empty list skips the copy, since there is no element 0 to take the address of; the caller
    // still gets an array of length 0.
    if (array != nullptr && !infos.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(AnimatorClipInfo)), infos.data(),
                    infos.size() * sizeof(AnimatorClipInfo));
    return array;
}

// Copies the value to the field's offset, counted from the start of the object. Exactly sizeof(T)
// bytes are written, so T must be as wide as the managed field: a wider type would run into the
// field behind it. A name the class does not have is skipped silently.
template <typename T>
void WriteAnimatorParameterField(ScriptingObjectPtr object, ScriptingClassHandle klass, const char* name, const T& value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name))
        std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
}

// The class a System.Type argument names; a null type raises "(null)".
ScriptingClassHandle BehaviourClassArgument(ScriptingTypePtr type)
{
    ScriptingClassHandle klass = type != nullptr ? ScriptingClassFromType(ScriptingTypeGetRuntimeType(type)) : nullptr;
    if (klass == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    return klass;
}

// Shared by the current and next state calls; which is 0 for the current state and 1 for the next.
AnimatorStateInfo StateInfoOf(ScriptingObjectPtr self, int32_t layer, int32_t which)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    AnimatorStateInfo info;
    // The record goes back to script whatever the animator does with it, so anything it leaves
    // unfilled, padding included, reads as zero and not as stack contents.
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    animator.GetAnimatorStateInfo(layer, which, info);
    return info;
}

// Returns a new array for the current clips when current is true, for the next ones when it is
// false. GetAnimatorClipInfoInternal does the same query but fills a list.
ScriptingArrayPtr ClipInfosOf(ScriptingObjectPtr self, int32_t layer, bool current)
{
    Animator& animator = ScriptingSelf<Animator>(self);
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
    ScriptingSelf<Animator>(self).SetFloat(AnimatorNameHash(name), value);
}
// Script holds ids as signed integers and the animator takes unsigned ones. The cast keeps all 32
// bits: -1 becomes 4294967295, so hashes with the top bit set survive the trip.
void SetFloatID(ScriptingObjectPtr self, int32_t id, float value)
{
    ScriptingSelf<Animator>(self).SetFloat(static_cast<uint32_t>(id), value);
}
// The damping is the animator's work; the value, dampTime and deltaTime reach it unchanged.
void SetFloatStringDamp(ScriptingObjectPtr self, ScriptingStringPtr name, float value, float dampTime, float deltaTime)
{
    ScriptingSelf<Animator>(self).SetFloatDamped(AnimatorNameHash(name), value, dampTime, deltaTime);
}
void SetFloatIDDamp(ScriptingObjectPtr self, int32_t id, float value, float dampTime, float deltaTime)
{
    ScriptingSelf<Animator>(self).SetFloatDamped(static_cast<uint32_t>(id), value, dampTime, deltaTime);
}
// The value counts only when the animator answers kParameterDone; any other answer gives 0. Script
// therefore can't tell a failed read from a parameter that really is 0.
float GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    float value = 0.0f;
    return ScriptingSelf<Animator>(self).GetFloat(AnimatorNameHash(name), value) == kParameterDone ? value
                                                                                                   : 0.0f;
}
float GetFloatID(ScriptingObjectPtr self, int32_t id)
{
    float value = 0.0f;
    return ScriptingSelf<Animator>(self).GetFloat(static_cast<uint32_t>(id), value) == kParameterDone ? value
                                                                                                      : 0.0f;
}
void SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    ScriptingSelf<Animator>(self).SetBool(AnimatorNameHash(name), value);
}
void SetBoolID(ScriptingObjectPtr self, int32_t id, bool value)
{
    ScriptingSelf<Animator>(self).SetBool(static_cast<uint32_t>(id), value);
}
// False stands both for a parameter that is false and for a read that did not succeed.
bool GetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    bool value = false;
    return ScriptingSelf<Animator>(self).GetBool(AnimatorNameHash(name), value) == kParameterDone && value;
}
bool GetBoolID(ScriptingObjectPtr self, int32_t id)
{
    bool value = false;
    return ScriptingSelf<Animator>(self).GetBool(static_cast<uint32_t>(id), value) == kParameterDone && value;
}
void SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
{
    ScriptingSelf<Animator>(self).SetInteger(AnimatorNameHash(name), value);
}
void SetIntegerID(ScriptingObjectPtr self, int32_t id, int32_t value)
{
    ScriptingSelf<Animator>(self).SetInteger(static_cast<uint32_t>(id), value);
}
// Follows the float getters: any answer but kParameterDone gives 0.
int32_t GetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    int32_t value = 0;
    return ScriptingSelf<Animator>(self).GetInteger(AnimatorNameHash(name), value) == kParameterDone ? value
                                                                                                     : 0;
}
int32_t GetIntegerID(ScriptingObjectPtr self, int32_t id)
{
    int32_t value = 0;
    return ScriptingSelf<Animator>(self).GetInteger(static_cast<uint32_t>(id), value) == kParameterDone
               ? value
               : 0;
}
void SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptingSelf<Animator>(self).SetTrigger(AnimatorNameHash(name));
}
void SetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    ScriptingSelf<Animator>(self).SetTrigger(static_cast<uint32_t>(id));
}
void ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptingSelf<Animator>(self).ResetTrigger(AnimatorNameHash(name));
}
void ResetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    ScriptingSelf<Animator>(self).ResetTrigger(static_cast<uint32_t>(id));
}
bool IsParameterControlledByCurveString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ScriptingSelf<Animator>(self).IsParameterControlledByCurve(AnimatorNameHash(name));
}
bool IsParameterControlledByCurveID(ScriptingObjectPtr self, int32_t id)
{
    return ScriptingSelf<Animator>(self).IsParameterControlledByCurve(static_cast<uint32_t>(id));
}
// Builds new managed objects from the animator's parameters on each call. Changing a returned
// object does not change the animator, and calling this every frame allocates every frame.
ScriptingArrayPtr get_parameters(ScriptingObjectPtr self)
{
    const std::vector<AnimatorControllerParameter> parameters = ScriptingSelf<Animator>(self).GetParameters();
    ScriptingClassHandle klass = AnimatorScriptingClass(&AnimationScriptingClasses::animatorControllerParameter);
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(void*), parameters.size()) : nullptr;
    // The null test sits in the loop condition, so a missing class or a failed allocation skips
    // the loop and returns null.
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        const AnimatorControllerParameter& parameter = parameters[i];
        ScriptingObjectPtr object = ScriptingObjectNew(klass);
        // One object that can't be made leaves its element null, and the rest are still filled at
        // their own indices.
        if (object == nullptr)
            continue;
        // Fields are found by their managed names, so renaming one in the managed class leaves it
        // unset here without an error.
        WriteAnimatorParameterField(object, klass, "m_Name", ScriptingStringNewUTF8(parameter.m_Name.c_str()));
        // The types of these native members decide how many bytes are written and must stay as
        // wide as the managed fields.
        WriteAnimatorParameterField(object, klass, "m_Type", parameter.m_Type);
        WriteAnimatorParameterField(object, klass, "m_DefaultFloat", parameter.m_DefaultFloat);
        WriteAnimatorParameterField(object, klass, "m_DefaultInt", parameter.m_DefaultInt);
        WriteAnimatorParameterField(object, klass, "m_DefaultBool", parameter.m_DefaultBool);
        ScriptingArraySetRef(array, i, object);
    }
    return array;
}
// Counts the same list that get_parameters converts, without making any managed objects.
int32_t get_parameterCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingSelf<Animator>(self).GetParameters().size());
}
// The text is converted within the same expression that asks for it, so the pointer from c_str is
// not used after a temporary string would be gone.
ScriptingStringPtr ResolveHash(ScriptingObjectPtr self, int32_t hash)
{
    return ScriptingStringNewUTF8(
        ScriptingSelf<Animator>(self).ResolveHash(static_cast<uint32_t>(hash)).c_str());
}

// ---- Layers, states and clips
int32_t get_layerCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetLayerCount();
}
ScriptingStringPtr GetLayerName(ScriptingObjectPtr self, int32_t layer)
{
    return ScriptingStringNewUTF8(ScriptingSelf<Animator>(self).GetLayerName(layer).c_str());
}
// The converted name is a temporary that lives until the lookup returns; its pointer must not be
// kept beyond this statement.
int32_t GetLayerIndex(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    return animator.GetLayerIndex(AnimatorScriptText(name).c_str());
}
float GetLayerWeight(ScriptingObjectPtr self, int32_t layer)
{
    return ScriptingSelf<Animator>(self).GetLayerWeight(layer);
}
void SetLayerWeight(ScriptingObjectPtr self, int32_t layer, float weight)
{
    ScriptingSelf<Animator>(self).SetLayerWeight(layer, weight);
}
AnimatorStateInfo GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    return StateInfoOf(self, layer, 0);
}
AnimatorStateInfo GetNextAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    return StateInfoOf(self, layer, 1);
}
// The record is cleared before the query as in StateInfoOf, so it reads as zeros where the
// animator fills nothing in.
AnimatorTransitionInfo GetAnimatorTransitionInfo(ScriptingObjectPtr self, int32_t layer)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    AnimatorTransitionInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    animator.GetAnimatorTransitionInfo(layer, info);
    return info;
}
bool IsInTransition(ScriptingObjectPtr self, int32_t layer)
{
    return ScriptingSelf<Animator>(self).IsInTransition(layer);
}
// The state hash crosses signed and is turned back into the unsigned form, as parameter ids are.
bool HasState(ScriptingObjectPtr self, int32_t layer, int32_t stateHash)
{
    return ScriptingSelf<Animator>(self).HasState(layer, static_cast<uint32_t>(stateHash));
}
// The flag picks the side, true for the current clips and false for the next, as in ClipInfosOf;
// no array is made for the count.
int32_t GetCurrentAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer)
{
    return ScriptingSelf<Animator>(self).GetAnimatorClipInfoCount(layer, true);
}
int32_t GetNextAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer)
{
    return ScriptingSelf<Animator>(self).GetAnimatorClipInfoCount(layer, false);
}
ScriptingArrayPtr GetCurrentAnimatorClipInfo(ScriptingObjectPtr self, int32_t layer)
{
    return ClipInfosOf(self, layer, true);
}
ScriptingArrayPtr GetNextAnimatorClipInfo(ScriptingObjectPtr self, int32_t layer)
{
    return ClipInfosOf(self, layer, false);
}
// Fills a list owned by script where the array calls return a new array each time.
void GetAnimatorClipInfoInternal(ScriptingObjectPtr self, int32_t layer, bool current, ScriptingObjectPtr clips)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    std::vector<AnimatorClipInfo> infos;
    animator.GetAnimatorClipInfo(layer, current, infos);
    // The list receives raw elements, so the class, the element size and the count have to
    // describe the same record type as infos.
    FillManagedList(clips, AnimatorScriptingClass(&AnimationScriptingClasses::animatorClipInfo), infos.data(),
                    sizeof(AnimatorClipInfo), infos.size());
}
// The type is checked before self is resolved, so a null type is reported first. No matching
// behaviour gives null, not an exception.
ScriptingObjectPtr GetBehaviour(ScriptingObjectPtr self, ScriptingTypePtr type)
{
    ScriptingClassHandle klass = BehaviourClassArgument(type);
    MonoBehaviour* behaviour = ScriptingSelf<Animator>(self).GetBehaviour(klass);
    return behaviour != nullptr ? ScriptingWrapperFor(behaviour) : nullptr;
}
// A new array of the asked class; a listed behaviour that no longer resolves raises "(null)".
ScriptingArrayPtr GetBehaviours(ScriptingObjectPtr self, ScriptingTypePtr type)
{
    ScriptingClassHandle klass = BehaviourClassArgument(type);
    const std::vector<InstanceID> ids = ScriptingSelf<Animator>(self).GetBehaviours(klass);
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(ids.size());
    // The wrappers are gathered before the array is made, so an id that raises leaves no partly
    // filled array behind.
    for (InstanceID id : ids)
    {
        ScriptingObjectPtr wrapper = ScriptingWrapperForInstanceID(id);
        if (wrapper == nullptr)
            RaiseNullReferenceExceptionFormat("(null)");
        wrappers.push_back(wrapper);
    }
    // The array is typed to the asked class and exactly as long as the wrapper list; no matches
    // give length 0.
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), wrappers.size());
    for (size_t i = 0; array != nullptr && i < wrappers.size(); ++i)
        ScriptingArraySetRef(array, i, wrappers[i]);
    return array;
}

// ---- State changes
void CrossFade(ScriptingObjectPtr self, int32_t stateHash, float duration, int32_t layer, float normalizedTime)
{
    // The argument order changes here: script sends state, duration, layer, time, and the animator
    // takes layer, state, time, duration. A duration of 0.25 on layer 0 at time 0.5 arrives as (0,
    // hash, 0.5, 0.25). Both times are floats, so swapping them would still compile.
    ScriptingSelf<Animator>(self).CrossFade(layer, static_cast<uint32_t>(stateHash), normalizedTime,
                                            duration);
}
// Reorders its arguments as CrossFade does, and passes a fixed time where that one passes a
// normalized time.
void CrossFadeInFixedTime(ScriptingObjectPtr self, int32_t stateHash, float duration, int32_t layer, float fixedTime)
{
    ScriptingSelf<Animator>(self).CrossFadeInFixedTime(layer, static_cast<uint32_t>(stateHash), fixedTime,
                                                       duration);
}
// Playing a state is a cross fade with duration 0, so it shares CrossFade's path in the animator.
void Play(ScriptingObjectPtr self, int32_t stateHash, int32_t layer, float normalizedTime)
{
    ScriptingSelf<Animator>(self).CrossFade(layer, static_cast<uint32_t>(stateHash), normalizedTime, 0.0f);
}
// The zero duration goes to the fixed time call, so fixedTime keeps its unit and is not taken for
// a normalized time.
void PlayInFixedTime(ScriptingObjectPtr self, int32_t stateHash, int32_t layer, float fixedTime)
{
    ScriptingSelf<Animator>(self).CrossFadeInFixedTime(layer, static_cast<uint32_t>(stateHash), fixedTime,
                                                       0.0f);
}

// ---- Controller, avatar and updating
ScriptingObjectPtr get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Animator>(self).GetRuntimeAnimatorController());
}
// The controller is looked up as the base class RuntimeAnimatorController, so the property is not
// tied to one concrete controller class.
void set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    ScriptingSelf<Animator>(self).SetRuntimeAnimatorController(
        ScriptingObjectToNative<RuntimeAnimatorController>(controller));
}
ScriptingObjectPtr get_avatar(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Animator>(self).GetAvatar());
}
void set_avatar(ScriptingObjectPtr self, ScriptingObjectPtr avatar)
{
    ScriptingSelf<Animator>(self).SetAvatar(ScriptingObjectToNative<Avatar>(avatar));
}
bool get_isOptimizable(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).IsOptimizable();
}
bool get_isHuman(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).IsHuman();
}
bool get_hasRootMotion(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).HasRootMotion();
}
float get_humanScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetHumanScale();
}
bool get_isInitialized(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).IsInitialized();
}
bool get_hasTransformHierarchy(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetHasTransformHierarchy();
}
float get_speed(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetSpeed();
}
void set_speed(ScriptingObjectPtr self, float speed)
{
    ScriptingSelf<Animator>(self).SetSpeed(speed);
}
// The update and culling modes cross as bare integers; their meaning is agreed between the managed
// enums and the animator, and nothing here converts them.
int32_t get_updateMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetUpdateMode();
}
void set_updateMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingSelf<Animator>(self).SetUpdateMode(mode);
}
int32_t get_cullingMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetCullingMode();
}
void set_cullingMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingSelf<Animator>(self).SetCullingMode(mode);
}
bool get_allowConstantClipSamplingOptimization(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetAllowConstantClipSamplingOptimization();
}
void set_allowConstantClipSamplingOptimization(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animator>(self).SetAllowConstantClipSamplingOptimization(value);
}
bool get_logWarnings(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetLogWarnings();
}
void set_logWarnings(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animator>(self).SetLogWarnings(value);
}
bool get_fireEvents(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetFireEvents();
}
void set_fireEvents(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Animator>(self).SetFireEvents(value);
}
void Update(ScriptingObjectPtr self, float deltaTime)
{
    ScriptingSelf<Animator>(self).Update(deltaTime);
}
void Rebind(ScriptingObjectPtr self)
{
    ScriptingSelf<Animator>(self).Rebind();
}
// The statistics arrive as one text and are copied into a new managed string on each call.
ScriptingStringPtr GetStats(ScriptingObjectPtr self)
{
    return ScriptingStringNewUTF8(ScriptingSelf<Animator>(self).GetStats().c_str());
}
bool IsControlled(ScriptingObjectPtr self, ScriptingObjectPtr)
{
    ScriptingSelf<Animator>(self);
    return false;
}

// ---- Playback and recording
void StartPlayback(ScriptingObjectPtr self)
{
    ScriptingSelf<Animator>(self).StartPlayback();
}
void StopPlayback(ScriptingObjectPtr self)
{
    ScriptingSelf<Animator>(self).StopPlayback();
}
float get_playbackTime(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetPlaybackTime();
}
void set_playbackTime(ScriptingObjectPtr self, float time)
{
    ScriptingSelf<Animator>(self).SetPlaybackTime(time);
}
void StartRecording(ScriptingObjectPtr self, int32_t frameCount)
{
    ScriptingSelf<Animator>(self).StartRecording(frameCount);
}
void StopRecording(ScriptingObjectPtr self)
{
    ScriptingSelf<Animator>(self).StopRecording();
}
float get_recorderStartTime(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetRecorderStartTime();
}
void set_recorderStartTime(ScriptingObjectPtr self, float)
{
    ScriptingSelf<Animator>(self);
}
float get_recorderStopTime(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetRecorderStopTime();
}
void set_recorderStopTime(ScriptingObjectPtr self, float)
{
    ScriptingSelf<Animator>(self);
}
int32_t get_recorderMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Animator>(self).GetRecorderMode();
}
} // namespace AnimatorBindings

namespace AnimatorClipInfoBindings
{
// Loaded on demand; null for 0, a gone clip or an object of another class.
ScriptingObjectPtr ClipInstanceToScriptingObject(int32_t instanceID)
{
    // The clip info record may hold no references, so it can only carry an instance id; script
    // trades that id for the clip object here.
    AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(instanceID);
    return clip != nullptr ? ScriptingWrapperFor(clip) : nullptr;
}
} // namespace AnimatorClipInfoBindings

// Holds the entries of two managed classes before the end marker. A call added or removed here
// also has to change the count asserted below, or the build stops.
const ScriptingInternalCall kAnimatorInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Animator", AnimatorBindings, SetFloatString, SetFloatID, SetFloatStringDamp,
        SetFloatIDDamp, GetFloatString, GetFloatID, SetBoolString, SetBoolID, GetBoolString, GetBoolID,
        SetIntegerString, SetIntegerID, GetIntegerString, GetIntegerID, SetTriggerString, SetTriggerID,
        ResetTriggerString, ResetTriggerID, IsParameterControlledByCurveString,
        IsParameterControlledByCurveID, get_parameters, get_parameterCount, ResolveHash, get_layerCount,
        GetLayerName, GetLayerIndex, GetLayerWeight, SetLayerWeight, GetCurrentAnimatorStateInfo,
        GetNextAnimatorStateInfo, GetAnimatorTransitionInfo, IsInTransition, HasState,
        GetCurrentAnimatorClipInfoCount, GetNextAnimatorClipInfoCount, GetCurrentAnimatorClipInfo,
        GetNextAnimatorClipInfo, GetAnimatorClipInfoInternal, GetBehaviour, GetBehaviours, CrossFade,
        CrossFadeInFixedTime, Play, PlayInFixedTime, get_runtimeAnimatorController,
        set_runtimeAnimatorController, get_avatar, set_avatar, get_isOptimizable, get_isHuman,
        get_hasRootMotion, get_humanScale, get_isInitialized, get_hasTransformHierarchy, get_speed, set_speed,
        get_updateMode, set_updateMode, get_cullingMode, set_cullingMode,
        get_allowConstantClipSamplingOptimization, set_allowConstantClipSamplingOptimization, get_logWarnings,
        set_logWarnings, get_fireEvents, set_fireEvents, Update, Rebind, GetStats, IsControlled,
        StartPlayback, StopPlayback, get_playbackTime, set_playbackTime, StartRecording, StopRecording,
        get_recorderStartTime, set_recorderStartTime, get_recorderStopTime, set_recorderStopTime,
        get_recorderMode),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimatorClipInfo", AnimatorClipInfoBindings,
                            ClipInstanceToScriptingObject),
    SCRIPTING_INTERNAL_CALLS_END,
};
// The parameters, layers, states and playback half of the Animator (with StringToHash, which the
// controller playable table registers), and the clip info's one call.
static_assert(std::size(kAnimatorInternalCalls) == 81 + 1 + 1, "81 animator calls, the clip info's, the end");
