/*
 * Implements the native side of the managed clip class as free functions that take the managed
 * object as self and resolve it to the native clip on each call. Most of them forward to one clip
 * method or touch one clip field. The curve and event calls first turn managed strings, types,
 * curves and event objects into native values and then hand the clip the finished result in one
 * call. Nothing is cached between calls, so the clip itself is the only state they share. An
 * object made by script has to pass through the creation call before the others can find a clip
 * behind it.
 */
#include "Runtime/Objects/CoreClassIDs.h"
#include "Runtime/Animation/Bindings/AnimationClipBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"

#include <vector>

namespace
{
// SetCurve compares the target's type id with this one to see that it is a script class, which
// needs a MonoScript beside the id.
constexpr int32_t kScriptClassID = CoreClassPersistentID("MonoBehaviour");

// Null becomes empty text, so a null path or property passed to SetCurve does not raise, while a
// null type does.
core::string ClipText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}
} // namespace

namespace AnimationClipBindings
{
// The order matters: the clip is reset first, then tied to the managed object, and awakened last,
// so the awake step finds set fields and an attached wrapper.
void Internal_CreateAnimationClip(ScriptingObjectPtr self)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Without a native clip nothing is attached, and self stays an object with no clip behind it.
    if (clip == nullptr)
        return;
    clip->Reset();
    AttachScriptingWrapper(self, clip);
    clip->AwakeFromLoad(kDidLoadFromCode);
}
// Both objects are looked up before either is checked, so a missing game object and a missing clip
// end in the same null reference exception, before any sampling.
void SampleAnimation(ScriptingObjectPtr self, ScriptingObjectPtr gameObject, float time)
{
    GameObject* target = ScriptingObjectToNative<GameObject>(gameObject);
    AnimationClip* clip = ScriptingObjectToNative<AnimationClip>(self);
    if (target == nullptr || clip == nullptr)
        RaiseNullReferenceException();
    // The clip's own wrap mode goes along, so a mode stored by set_wrapMode takes effect at the
    // next sample.
    AnimationClip::SampleAnimation(*target, *clip, time, clip->m_WrapMode);
}
float get_length(ScriptingObjectPtr self)
{
    return ScriptingSelf<AnimationClip>(self).GetLength();
}
float get_startTime(ScriptingObjectPtr self)
{
    return ScriptingSelf<AnimationClip>(self).GetRange().first;
}
float get_stopTime(ScriptingObjectPtr self)
{
    return ScriptingSelf<AnimationClip>(self).GetRange().second;
}
float get_frameRate(ScriptingObjectPtr self)
{
    return ScriptingSelf<AnimationClip>(self).m_SampleRate;
}
// Goes through the setter although the getter reads m_SampleRate directly; writing the field here
// would bypass SetSampleRate.
void set_frameRate(ScriptingObjectPtr self, float rate)
{
    ScriptingSelf<AnimationClip>(self).SetSampleRate(rate);
}
void SetCurve(ScriptingObjectPtr self, ScriptingStringPtr path, ScriptingTypePtr type, ScriptingStringPtr property,
              ScriptingObjectPtr curve)
{
    const core::string relativePath = ClipText(path);
    const core::string propertyName = ClipText(property);
    // Has to precede the class lookup, which works on the type.
    RaiseNullReferenceIfNull(type);
    ScriptingClassHandle klass = ScriptingTypeToClass(type);
    const TypeRecord* native = ScriptingClassToNativeType(klass);
    // A class with no native type gets -1 and still reaches the clip; only script classes can stop
    // the call early.
    const int32_t classID = native != nullptr ? native->persistentTypeID : -1;
    PPtr<MonoScript> script;
    if (classID == kScriptClassID)
    {
        MonoScript* found = GetScriptForClass(klass);
        if (found == nullptr)
        {
            // Reported as a logged error, not an exception: the script carries on and the clip is
            // left unchanged.
            ErrorString("The script class couldn't be found");
            return;
        }
        script = PPtr<MonoScript>(found);
    }
    AnimationClip& clip = ScriptingSelf<AnimationClip>(self);
    // A null curve object reaches the clip as a null pointer; otherwise the clip gets the native
    // curve that the managed object points to.
    const AnimationCurve* nativeCurve = curve != nullptr ? GetScriptNativePointer<AnimationCurve>(curve) : nullptr;
    clip.SetCurve(relativePath, classID, script, propertyName, nativeCurve, true);
}
void INTERNAL_CALL_EnsureQuaternionContinuity(ScriptingObjectPtr self)
{
    ScriptingSelf<AnimationClip>(self).EnsureQuaternionContinuity();
}
void INTERNAL_CALL_ClearCurves(ScriptingObjectPtr self)
{
    ScriptingSelf<AnimationClip>(self).ClearCurves();
}
int32_t get_wrapMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<AnimationClip>(self).m_WrapMode;
}
void set_wrapMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingSelf<AnimationClip>(self).m_WrapMode = mode;
}
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* bounds)
{
    *bounds = ScriptingSelf<AnimationClip>(self).m_Bounds;
}
void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* bounds)
{
    ScriptingSelf<AnimationClip>(self).m_Bounds = *bounds;
}
bool get_legacy(ScriptingObjectPtr self)
{
    return ScriptingSelf<AnimationClip>(self).legacy();
}
void set_legacy(ScriptingObjectPtr self, bool legacy)
{
    ScriptingSelf<AnimationClip>(self).SetLegacy(legacy);
}
bool get_humanMotion(ScriptingObjectPtr self)
{
    return ScriptingSelf<AnimationClip>(self).isHumanMotion();
}
void AddEventInternal(ScriptingObjectPtr self, ScriptingObjectPtr event)
{
    // The conversion reads the object's fields: a null event is refused before it.
    if (event == nullptr)
        RaiseNullReferenceException();
    const AnimationEvent native = AnimationEvent::FromManaged(event);
    ScriptingSelf<AnimationClip>(self).AddEvent(native);
}
// The whole native list is built before the clip is touched. With three events and the second one
// null, "Element 1 is null" is raised and the clip keeps the events it had. A null array counts as
// an empty list.
void SetEventsInternal(ScriptingObjectPtr self, ScriptingArrayPtr events)
{
    std::vector<AnimationEvent> list;
    const size_t count = events != nullptr ? GetScriptingArrayLength(events) : 0;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetRef(events, i);
        if (element == nullptr)
            RaiseNullReferenceExceptionFormat("Element %d is null", static_cast<int>(i));
        list.push_back(AnimationEvent::FromManaged(element));
    }
    ScriptingSelf<AnimationClip>(self).SetEvents(list.data(), list.size());
}
// Builds a new array with newly converted event objects on each call. A clip without events gives
// an array of length 0; null comes back only when the class or the array can't be had.
ScriptingArrayPtr GetEventsInternal(ScriptingObjectPtr self)
{
    AnimationClip& clip = ScriptingSelf<AnimationClip>(self);
    const ScriptingClassHandle klass = FindEngineClassByName("AnimationEvent");
    const size_t count = clip.m_Events.size();
    // The elements are references to event objects, hence the pointer size.
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(void*), count) : nullptr;
    if (array != nullptr)
        for (size_t i = 0; i < count; ++i)
            ScriptingArraySetRef(array, i, AnimationEvent::ToManaged(clip.m_Events[i]));
    return array;
}
} // namespace AnimationClipBindings

const ScriptingInternalCall kAnimationClipInternalCalls[] = {
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.AnimationClip", AnimationClipBindings, Internal_CreateAnimationClip, SampleAnimation,
        get_length, get_startTime, get_stopTime, get_frameRate, set_frameRate, SetCurve,
        INTERNAL_CALL_EnsureQuaternionContinuity, INTERNAL_CALL_ClearCurves, get_wrapMode, set_wrapMode,
        INTERNAL_get_localBounds, INTERNAL_set_localBounds, get_legacy, set_legacy, get_humanMotion,
        AddEventInternal, SetEventsInternal, GetEventsInternal),
    SCRIPTING_INTERNAL_CALLS_END,
};
