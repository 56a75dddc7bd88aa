/*
 * Exposes an animator controller playable to managed code as a table of internal calls. Except for
 * creation and string hashing, every call first turns the managed handle into a native playable
 * through one checked lookup, then forwards to it and converts the result to managed strings,
 * arrays, lists or structs. States and parameters are identified by a 32-bit name hash that
 * travels as a signed integer on the managed side and unsigned on the native side. Parameter calls
 * come in pairs, one taking a name and one taking a hash, which differ mainly in how a failure is
 * labelled. No state is kept here between calls.
 */
#include "Runtime/Animation/Bindings/AnimatorControllerPlayableBindings.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/PlayerUtility.h"
#include "Runtime/Director/PlayableScriptingRuntime.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstring>
#include <typeinfo>
#include <vector>

// The CRC starts from 0xFFFFFFFF and is inverted at the end, so zero bytes give ~0xFFFFFFFF = 0,
// the same value the null and empty cases return directly. The result is the unsigned CRC
// reinterpreted as signed, so about half of all names hash to a negative number; callers cast back
// to uint32_t without losing bits.
int32_t ScriptingStringToHash(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    // A name of 7-bit characters hashes from its characters, without a UTF-8 copy on the heap.
    // Both paths hash every code unit, NULs included, as the names in the data were hashed.
    const ScriptingObjectLayout& layout = GetScriptingObjectLayout();
    // The length and characters are read in place from the managed object, at offsets the
    // scripting runtime supplies, so no string is built just to look at the name.
    const char* object = reinterpret_cast<const char*>(name);
    int32_t length = 0;
    std::memcpy(&length, object + layout.stringLengthOffset, sizeof(length));
    if (length <= 0)
        return 0; // the CRC-32 of no bytes
    const uint16_t* chars = reinterpret_cast<const uint16_t*>(object + layout.stringCharsOffset);
    char ascii[256];
    // The buffer holds 256 code units: a 256-unit name may take the fast path, a 257-unit one goes
    // straight to the UTF-8 conversion.
    if (length <= static_cast<int32_t>(sizeof(ascii)))
    {
        // One pass the compiler vectorizes.
        uint16_t bits = 0;
        // Narrowing to char can lose bits, so the OR of all units decides afterwards whether the
        // buffer may be used. For U+0141 the cast stores 0x41, a plain 'A', but bits keeps 0x0141,
        // which is not below 0x80, and the buffer is dropped. Testing the narrowed bytes instead
        // would let such names collide with ASCII ones.
        for (int32_t i = 0; i < length; ++i)
        {
            bits |= chars[i];
            ascii[i] = static_cast<char>(chars[i]);
        }
        if (bits < 0x80)
            return static_cast<int32_t>(~AppendCRC32OfBytes(0xFFFFFFFFu, ascii, static_cast<size_t>(length)));
    }
    // Both paths agree because UTF-8 encodes a 7-bit character as the same single byte. Other
    // characters grow: U+00E9 becomes the two bytes C3 A9, and those are what is hashed.
    core::string utf8;
    ConvertUTF16ToUTF8String(chars, static_cast<size_t>(length), utf8);
    return static_cast<int32_t>(~AppendCRC32OfBytes(0xFFFFFFFFu, utf8.data(), utf8.size()));
}

namespace
{
// Resolves the managed handle at value to the native object. The validity check comes before the
// handle is used to fetch the playable. The static_cast is justified by the exact type match above
// it, so a class derived from AnimatorControllerPlayable would be rejected here until that test
// changes. The raise must not return, since the next statement dereferences the pointer.
AnimatorControllerPlayable& ControllerPlayable(const void* value)
{
    const PlayableHandle handle = ReadManagedPlayable(value);
    PlayableHandle::CheckValid(handle);
    Playable* playable = handle.GetPlayable();
    // The exact class: cheaper than a cross-cast on every parameter call, and nothing derives from it.
    if (playable == nullptr || typeid(*playable) != typeid(AnimatorControllerPlayable))
        RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    return *static_cast<AnimatorControllerPlayable*>(playable);
}

// A null name becomes empty text, so callers can pass c_str() on without a null test.
core::string ParameterText(ScriptingStringPtr name)
{
    return name != nullptr ? ScriptingStringToUTF8(name) : core::string();
}

// A failed status reported under the parameter's name, as the name forms do.
void ReportNamed(int32_t status, ScriptingStringPtr name)
{
    // The name is converted to UTF-8 only on failure, so a successful parameter call allocates no
    // text for it.
    if (status != kParameterDone)
        ReportParameterResult(status, ParameterText(name).c_str());
}

// The member pointer selects which cached class to fetch. The result is null when the class table
// is absent, and the array builders below test for that.
ScriptingClassHandle AnimationClass(ScriptingClassHandle AnimationScriptingClasses::*member)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->*member : nullptr;
}

// Elements are copied as raw bytes, so the managed struct must match AnimatorClipInfo in size and
// field layout. With no class or no array the result is null; with no clips it asks for an array
// of length zero, so callers can see the two apart.
ScriptingArrayPtr ClipInfoArray(const std::vector<AnimatorClipInfo>& infos)
{
    ScriptingClassHandle klass = AnimationClass(&AnimationScriptingClasses::animatorClipInfo);
    ScriptingArrayPtr array =
        klass != nullptr ? ScriptingArrayNew(klass, sizeof(AnimatorClipInfo), infos.size()) : nullptr;
    for (size_t i = 0; array != nullptr && i < infos.size(); ++i)
        std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(AnimatorClipInfo)), &infos[i], sizeof(AnimatorClipInfo));
    return array;
}

// Writes a value straight into the managed object at the field's offset. A field the class doesn't
// have is skipped silently, so renaming one on the managed side loses its value without an error.
// sizeof(T) bytes are written, so the managed field must be as wide as the native one or its
// neighbours are overwritten.
template <typename T>
void WriteParameterField(ScriptingObjectPtr object, ScriptingClassHandle klass, const char* name, const T& value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name))
        std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
}

ScriptingObjectPtr ParameterToManaged(const AnimatorControllerParameter& parameter, ScriptingClassHandle klass)
{
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    // Here T is the string pointer type, so the reference itself is stored in the field, not the
    // characters.
    WriteParameterField(object, klass, "m_Name", ScriptingStringNewUTF8(parameter.m_Name.c_str()));
    WriteParameterField(object, klass, "m_Type", parameter.m_Type);
    WriteParameterField(object, klass, "m_DefaultFloat", parameter.m_DefaultFloat);
    WriteParameterField(object, klass, "m_DefaultInt", parameter.m_DefaultInt);
    WriteParameterField(object, klass, "m_DefaultBool", parameter.m_DefaultBool);
    return object;
}
} // namespace

namespace AnimatorControllerPlayableBindings
{
// The handle is written back before the controller is attached. The pointer is neither kept nor
// deleted here; later calls reach the playable through that handle.
void InternalCreate(ScriptingObjectPtr controller, void* handle)
{
    AnimatorControllerPlayable* playable = new AnimatorControllerPlayable();
    WriteManagedPlayable(handle, playable->GetHandle());
    playable->SetAnimatorController(ScriptingObjectToNative<RuntimeAnimatorController>(controller));
}
ScriptingObjectPtr GetAnimatorControllerInternal(const void* handle)
{
    return ScriptingWrapperFor(ControllerPlayable(handle).GetAnimatorController());
}
int32_t GetLayerCountInternal(const void* handle)
{
    return ControllerPlayable(handle).GetLayerCount();
}
ScriptingStringPtr GetLayerNameInternal(const void* handle, int32_t layer)
{
    return ScriptingStringNewUTF8(ControllerPlayable(handle).GetLayerName(layer).c_str());
}
int32_t GetLayerIndexInternal(const void* handle, ScriptingStringPtr name)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    // The temporary string lives until the end of the full expression, so its c_str() stays valid
    // for the whole lookup. A null name is looked up as empty text.
    return playable.GetLayerIndex(ParameterText(name).c_str());
}
float GetLayerWeightInternal(const void* handle, int32_t layer)
{
    return ControllerPlayable(handle).GetLayerWeight(layer, true);
}
void SetLayerWeightInternal(const void* handle, int32_t layer, float weight)
{
    ControllerPlayable(handle).SetLayerWeight(layer, weight, true);
}
AnimatorStateInfo GetCurrentAnimatorStateInfoInternal(const void* handle, int32_t layer)
{
    AnimatorStateInfo info;
    // Zeroing first means managed code receives zeros rather than stack contents for anything the
    // query leaves unwritten. The second argument of the query below picks the state: 0 is the
    // current one, 1 the next.
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    ControllerPlayable(handle).GetAnimatorStateInfo(layer, 0, info);
    return info;
}
AnimatorStateInfo GetNextAnimatorStateInfoInternal(const void* handle, int32_t layer)
{
    AnimatorStateInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    ControllerPlayable(handle).GetAnimatorStateInfo(layer, 1, info);
    return info;
}
AnimatorTransitionInfo GetAnimatorTransitionInfoInternal(const void* handle, int32_t layer)
{
    AnimatorTransitionInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    ControllerPlayable(handle).GetAnimatorTransitionInfo(layer, info);
    return info;
}
ScriptingArrayPtr GetCurrentAnimatorClipInfoInternal(const void* handle, int32_t layer)
{
    std::vector<AnimatorClipInfo> infos;
    ControllerPlayable(handle).GetAnimatorClipInfo(layer, true, infos);
    return ClipInfoArray(infos);
}
ScriptingArrayPtr GetNextAnimatorClipInfoInternal(const void* handle, int32_t layer)
{
    std::vector<AnimatorClipInfo> infos;
    ControllerPlayable(handle).GetAnimatorClipInfo(layer, false, infos);
    return ClipInfoArray(infos);
}
// Fills a list the caller supplies instead of allocating a new array, which lets managed code
// reuse one list between calls.
void GetAnimatorClipInfoInternal(const void* handle, int32_t layer, bool current, ScriptingObjectPtr clips)
{
    std::vector<AnimatorClipInfo> infos;
    ControllerPlayable(handle).GetAnimatorClipInfo(layer, current, infos);
    FillManagedList(clips, AnimationClass(&AnimationScriptingClasses::animatorClipInfo), infos.data(),
                    sizeof(AnimatorClipInfo), infos.size());
}
int32_t GetAnimatorClipInfoCountInternal(const void* handle, int32_t layer, bool current)
{
    return ControllerPlayable(handle).GetAnimatorClipInfoCount(layer, current);
}
ScriptingStringPtr ResolveHashInternal(const void* handle, int32_t hash)
{
    // The cast restores the unsigned hash bit for bit: an id of -1 looks up 0xFFFFFFFF.
    return ScriptingStringNewUTF8(ControllerPlayable(handle).ResolveHash(static_cast<uint32_t>(hash)).c_str());
}
bool IsInTransitionInternal(const void* handle, int32_t layer)
{
    return ControllerPlayable(handle).IsInTransition(layer);
}
int32_t GetParameterCountInternal(const void* handle)
{
    return static_cast<int32_t>(ControllerPlayable(handle).GetParameters().size());
}
ScriptingArrayPtr GetParametersArrayInternal(const void* handle)
{
    // Works on its own copy of the parameters, so the array length and the loop bound stay in step
    // while managed objects are being created.
    const std::vector<AnimatorControllerParameter> parameters = ControllerPlayable(handle).GetParameters();
    ScriptingClassHandle klass = AnimationClass(&AnimationScriptingClasses::animatorControllerParameter);
    // Elements are references to objects, hence the pointer-sized element, unlike the inline
    // structs of the clip info array.
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(void*), parameters.size()) : nullptr;
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
        ScriptingArraySetRef(array, i, ParameterToManaged(parameters[i], klass));
    return array;
}
int32_t StringToHash(ScriptingStringPtr name)
{
    return ScriptingStringToHash(name);
}
void CrossFadeInFixedTimeInternal(const void* handle, int32_t stateHash, float duration, int32_t layer, float time)
{
    ControllerPlayable(handle).CrossFadeInFixedTime(static_cast<uint32_t>(stateHash), duration, layer, time, true);
}
void CrossFadeInternal(const void* handle, int32_t stateHash, float duration, int32_t layer, float time)
{
    ControllerPlayable(handle).CrossFade(static_cast<uint32_t>(stateHash), duration, layer, time, true);
}
void PlayInFixedTimeInternal(const void* handle, int32_t stateHash, int32_t layer, float time)
{
    ControllerPlayable(handle).PlayInFixedTime(static_cast<uint32_t>(stateHash), layer, time, true);
}
void PlayInternal(const void* handle, int32_t stateHash, int32_t layer, float time)
{
    ControllerPlayable(handle).Play(static_cast<uint32_t>(stateHash), layer, time, true);
}
// The layer comes before the hash here, the reverse of the play calls. Both are integers, so
// swapping them compiles without an error.
bool HasStateInternal(const void* handle, int32_t layer, int32_t stateHash)
{
    return ControllerPlayable(handle).HasState(layer, static_cast<uint32_t>(stateHash));
}

// The name forms hash the name and report under it; the id forms report under "Hash <id>".
void SetFloatString(const void* handle, ScriptingStringPtr name, float value)
{
    // The handle is resolved before the name is hashed, so a bad handle is dealt with first.
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    ReportNamed(playable.SetFloat(static_cast<uint32_t>(ScriptingStringToHash(name)), value), name);
}
void SetFloatID(const void* handle, int32_t id, float value)
{
    // The status is not examined here, unlike in the name form: the trailing true leaves reporting
    // to the playable, which knows only the hash.
    ControllerPlayable(handle).SetFloat(static_cast<uint32_t>(id), value, true);
}
float GetFloatString(const void* handle, ScriptingStringPtr name)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    // Zero is what the caller gets if the read fails without writing value and control still
    // returns here.
    float value = 0.0f;
    ReportNamed(playable.GetFloat(static_cast<uint32_t>(ScriptingStringToHash(name)), value), name);
    return value;
}
float GetFloatID(const void* handle, int32_t id)
{
    float value = 0.0f;
    ControllerPlayable(handle).GetFloat(static_cast<uint32_t>(id), value, true);
    return value;
}
void SetBoolString(const void* handle, ScriptingStringPtr name, bool value)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    ReportNamed(playable.SetBool(static_cast<uint32_t>(ScriptingStringToHash(name)), value), name);
}
void SetBoolID(const void* handle, int32_t id, bool value)
{
    ControllerPlayable(handle).SetBool(static_cast<uint32_t>(id), value, true);
}
bool GetBoolString(const void* handle, ScriptingStringPtr name)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    bool value = false;
    ReportNamed(playable.GetBool(static_cast<uint32_t>(ScriptingStringToHash(name)), value), name);
    return value;
}
bool GetBoolID(const void* handle, int32_t id)
{
    bool value = false;
    ControllerPlayable(handle).GetBool(static_cast<uint32_t>(id), value, true);
    return value;
}
void SetIntegerString(const void* handle, ScriptingStringPtr name, int32_t value)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    ReportNamed(playable.SetInteger(static_cast<uint32_t>(ScriptingStringToHash(name)), value), name);
}
void SetIntegerID(const void* handle, int32_t id, int32_t value)
{
    ControllerPlayable(handle).SetInteger(static_cast<uint32_t>(id), value, true);
}
int32_t GetIntegerString(const void* handle, ScriptingStringPtr name)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    int32_t value = 0;
    ReportNamed(playable.GetInteger(static_cast<uint32_t>(ScriptingStringToHash(name)), value), name);
    return value;
}
int32_t GetIntegerID(const void* handle, int32_t id)
{
    int32_t value = 0;
    ControllerPlayable(handle).GetInteger(static_cast<uint32_t>(id), value, true);
    return value;
}
void SetTriggerString(const void* handle, ScriptingStringPtr name)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    ReportNamed(playable.SetTrigger(static_cast<uint32_t>(ScriptingStringToHash(name))), name);
}
void SetTriggerID(const void* handle, int32_t id)
{
    ControllerPlayable(handle).SetTrigger(static_cast<uint32_t>(id), true);
}
void ResetTriggerString(const void* handle, ScriptingStringPtr name)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    ReportNamed(playable.ResetTrigger(static_cast<uint32_t>(ScriptingStringToHash(name))), name);
}
void ResetTriggerID(const void* handle, int32_t id)
{
    ControllerPlayable(handle).ResetTrigger(static_cast<uint32_t>(id), true);
}
// Driven by a curve: true; done: false; any other status is reported and answers false.
bool IsParameterControlledByCurveString(const void* handle, ScriptingStringPtr name)
{
    AnimatorControllerPlayable& playable = ControllerPlayable(handle);
    const int32_t status = playable.IsParameterControlledByCurve(static_cast<uint32_t>(ScriptingStringToHash(name)));
    // Being driven by a curve is an answer here, not a failure. It must be tested before
    // ReportNamed, which reports every status except kParameterDone.
    if (status == kParameterCurveDriven)
        return true;
    ReportNamed(status, name);
    return false;
}
bool IsParameterControlledByCurveID(const void* handle, int32_t id)
{
    const int32_t status = ControllerPlayable(handle).IsParameterControlledByCurve(static_cast<uint32_t>(id));
    if (status == kParameterCurveDriven)
        return true;
    // This query has no reporting argument, so the hash-based label is built here, and only for a
    // failure.
    if (status != kParameterDone)
        ReportParameterResult(status, ParameterHashName(static_cast<uint32_t>(id)).c_str());
    return false;
}
} // namespace AnimatorControllerPlayableBindings

// Managed method names are bound to the functions of the same name above, so renaming either side
// breaks the pairing. The hash function is listed twice, once for the playable class and once for
// the animator, so both give the same ids. The closing entry marks the end of the table.
const ScriptingInternalCall kAnimatorControllerPlayableInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Experimental.Director.AnimatorControllerPlayable", AnimatorControllerPlayableBindings,
        InternalCreate, GetAnimatorControllerInternal, GetLayerCountInternal, GetLayerNameInternal,
        GetLayerIndexInternal, GetLayerWeightInternal, SetLayerWeightInternal,
        GetCurrentAnimatorStateInfoInternal, GetNextAnimatorStateInfoInternal,
        GetAnimatorTransitionInfoInternal, GetCurrentAnimatorClipInfoInternal,
        GetNextAnimatorClipInfoInternal, GetAnimatorClipInfoInternal, GetAnimatorClipInfoCountInternal,
        ResolveHashInternal, IsInTransitionInternal, GetParameterCountInternal, GetParametersArrayInternal,
        StringToHash, CrossFadeInFixedTimeInternal, CrossFadeInternal, PlayInFixedTimeInternal, PlayInternal,
        HasStateInternal, SetFloatString, SetFloatID, GetFloatString, GetFloatID, SetBoolString, SetBoolID,
        GetBoolString, GetBoolID, SetIntegerString, SetIntegerID, GetIntegerString, GetIntegerID,
        SetTriggerString, SetTriggerID, ResetTriggerString, ResetTriggerID,
        IsParameterControlledByCurveString, IsParameterControlledByCurveID),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Animator::StringToHash",
                                  AnimatorControllerPlayableBindings::StringToHash),
    SCRIPTING_INTERNAL_CALLS_END,
};
// A new binding must be added to the list and counted here: with one more call the table has 45
// entries and the check needs 43 + 2.
static_assert(std::size(kAnimatorControllerPlayableInternalCalls) == 42 + 2, "42 calls, the animator's hash, the end");
