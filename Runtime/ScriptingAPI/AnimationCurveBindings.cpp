/*
 * Gives managed curve scripts access to the native AnimationCurve that each object points at.
 * Calls that take only the object resolve it through Curve, and calls that take a key index go
 * through CurveAtIndex, which tests the index as well, so the bodies work on a curve and index
 * already checked. Whole key arrays cross as raw Keyframe bytes, filtered and sorted on the way in
 * by AssignScriptKeys and copied straight out by GetKeys. No state is kept here; everything lives
 * in the curve.
 */
#include "Runtime/ScriptingAPI/AnimationCurveBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
AnimationCurve& Curve(ScriptingObjectPtr self)
{
    AnimationCurve* curve = GetScriptNativePointer<AnimationCurve>(self);
    if (curve == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // The raise above has to leave this function, as nothing else guards the dereference.
    return *curve;
}

// The negative half of the index test comes before the curve is looked at.
void CheckNotNegative(int32_t index, const char* call)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("%s", call);
}

// With three keys, index 2 passes and index 3 raises. An index of -1 on an object without a curve
// reports the index, not the missing curve, because the sign is tested first.
AnimationCurve& CurveAtIndex(ScriptingObjectPtr self, int32_t index, const char* call)
{
    CheckNotNegative(index, call);
    AnimationCurve& curve = Curve(self);
    if (index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("%s", call);
    return curve;
}
} // namespace

void AssignScriptKeys(AnimationCurve& curve, ScriptingArrayPtr keys)
{
    const size_t count = GetScriptingArrayLength(keys);
    std::vector<Keyframe> valid;
    valid.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        Keyframe key;
        // A byte copy, so the managed Keyframe must keep the same size and field layout as the
        // native one.
        std::memcpy(&key, ScriptingArrayElementAddress(keys, i, sizeof(Keyframe)), sizeof(Keyframe));
        // Dropped before sorting: NaN times have no order.
        if (std::isfinite(key.time) && std::isfinite(key.value))
            valid.push_back(key);
    }
    // Stable, so keys with equal times keep their array order: times 2, NaN, 1, 1 become 1, 1, 2
    // with both keys at 1 in their given order.
    std::stable_sort(valid.begin(), valid.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    // With nothing valid both pointers are equal, and the curve is assigned an empty range.
    curve.Assign(valid.data(), valid.data() + valid.size());
}

namespace AnimationCurveBindings
{
void SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    AssignScriptKeys(Curve(self), keys);
}

ScriptingArrayPtr GetKeys(ScriptingObjectPtr self)
{
    const AnimationCurve& curve = Curve(self);
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "Keyframe");
    const size_t count = static_cast<size_t>(curve.GetKeyCount());
    // An unresolved Keyframe class gives a null array, not an exception.
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(Keyframe), count) : nullptr;
    // An empty curve skips the copy, as its array has no element 0 to address.
    if (array != nullptr && count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Keyframe)), curve.GetKeys().data(),
                    count * sizeof(Keyframe));
    return array;
}

void INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int32_t index, Keyframe* value)
{
    *value = CurveAtIndex(self, index, "GetKey").GetKey(index);
}

int32_t get_length(ScriptingObjectPtr self)
{
    return Curve(self).GetKeyCount();
}

float Evaluate(ScriptingObjectPtr self, float time)
{
    return Curve(self).Evaluate(time);
}

int32_t AddKey(ScriptingObjectPtr self, float time, float value)
{
    return Curve(self).AddKeySmooth(time, value);
}

// Takes a whole keyframe from the script, where AddKey gets just a time and a value.
int32_t INTERNAL_CALL_AddKey_Internal(ScriptingObjectPtr self, const Keyframe* key)
{
    return Curve(self).AddKey(*key);
}

int32_t INTERNAL_CALL_MoveKey(ScriptingObjectPtr self, int32_t index, const Keyframe* key)
{
    return CurveAtIndex(self, index, "MoveKey").MoveKey(index, *key);
}

void RemoveKey(ScriptingObjectPtr self, int32_t index)
{
    AnimationCurve& curve = CurveAtIndex(self, index, "RemoveKey");
    curve.InvalidateCache();
    // The range is half open: index 2 passes 2 and 3, which removes that one key.
    curve.RemoveKeys(index, index + 1);
}

void SmoothTangents(ScriptingObjectPtr self, int32_t index, float weight)
{
    CurveAtIndex(self, index, "SmoothTangents").SmoothTangents(index, weight);
}

int32_t get_preWrapMode(ScriptingObjectPtr self)
{
    return Curve(self).GetPreInfinity();
}

void set_preWrapMode(ScriptingObjectPtr self, int32_t mode)
{
    AnimationCurve& curve = Curve(self);
    curve.SetPreInfinity(mode);
    // Evaluation must not go on from results cached under the former wrap mode.
    curve.InvalidateCache();
}

int32_t get_postWrapMode(ScriptingObjectPtr self)
{
    return Curve(self).GetPostInfinity();
}

void set_postWrapMode(ScriptingObjectPtr self, int32_t mode)
{
    AnimationCurve& curve = Curve(self);
    curve.SetPostInfinity(mode);
    curve.InvalidateCache();
}
} // namespace AnimationCurveBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(AnimationCurve,
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, SetKeys),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, GetKeys),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, INTERNAL_CALL_GetKey_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, get_length),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, Evaluate),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, AddKey),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, INTERNAL_CALL_AddKey_Internal),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, INTERNAL_CALL_MoveKey),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, RemoveKey),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, SmoothTangents),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, get_preWrapMode),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, set_preWrapMode),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, get_postWrapMode),
    SCRIPTING_INTERNAL_CALL("NimboEngine.AnimationCurve", AnimationCurveBindings, set_postWrapMode))
