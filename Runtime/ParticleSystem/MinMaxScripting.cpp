// The script forms of the particle curves and gradients: the managed structs the particle
// scripting layer passes, read into the native types and filled from them. The managed curve and
// gradient objects own their native records through their first field (allocated and freed with
// the scripting-native label, as their own constructors and finalizers do). Main thread only,
// attached to the runtime.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"

#include <cstring>

namespace
{
// The native record a managed curve or gradient owns; null for a null object or a released one.
template <typename Record>
const Record* NativeRecordOf(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    return reinterpret_cast<const Record*>(ScriptingObjectHandle(object).GetTargetWord());
}

// A new managed object of the class owning a fresh copy of value; null when the class is not
// available or the object cannot be made (nothing allocated then).
template <typename Record>
ScriptingObjectPtr NewManagedCopy(ScriptingClassHandle klass, const Record& value)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    Record* copy = NIMBO_NEW(Record, kMemScriptingNativeRuntime, value);
    std::memcpy(reinterpret_cast<char*>(object) + GetScriptingObjectLayout().headerSize, &copy, sizeof(copy));
    return object;
}

void SetSingleKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
}

// A copy of the managed curve's keys and wrap modes; a missing curve is the single key (0, 1).
void CopyManagedCurve(AnimationCurve& curve, ScriptingObjectPtr managed)
{
    const AnimationCurve* source = NativeRecordOf<AnimationCurve>(managed);
    if (source == nullptr)
    {
        SetSingleKey(curve, 1.0f);
        return;
    }
    curve = *source;
    curve.InvalidateCache();
    curve.RemoveInvalidKeys();
}

// A copy of the managed gradient; a missing one (or one without its record) is a default one.
void CopyManagedGradient(Gradient& gradient, ScriptingObjectPtr managed)
{
    const Gradient* source = NativeRecordOf<Gradient>(managed);
    gradient = source != nullptr ? *source : Gradient();
}

ColorRGBA32 ColorFromScript(const ColorRGBAf& c)
{
    return ColorRGBA32(NormalizedFloatToByte(c.r), NormalizedFloatToByte(c.g), NormalizedFloatToByte(c.b),
                       NormalizedFloatToByte(c.a));
}

ColorRGBAf ColorForScript(ColorRGBA32 c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

float FirstKeyValueOf(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}
} // namespace

void MinMaxCurve::SetFromScript(const MonoMinMaxCurve& script)
{
    // The stored mode (its low 16 bits) decides, so the curves always match it.
    const int16_t mode = static_cast<int16_t>(script.mode);
    switch (mode)
    {
    case kMinMaxConstant:
        SetSingleKey(m_MinCurve, 1.0f);
        SetSingleKey(m_MaxCurve, 1.0f);
        m_Scalar = script.maxConstant;
        break;
    case kMinMaxCurve:
        SetSingleKey(m_MinCurve, 1.0f);
        CopyManagedCurve(m_MaxCurve, script.maxCurve);
        m_Scalar = script.multiplier;
        break;
    case kMinMaxTwoCurves:
        CopyManagedCurve(m_MinCurve, script.minCurve);
        CopyManagedCurve(m_MaxCurve, script.maxCurve);
        m_Scalar = script.multiplier;
        break;
    default:
    {
        // The larger constant, at least 0.001 (a NaN never wins), so both keys are fractions of it.
        float scalar = 0.001f;
        if (script.minConstant > scalar)
            scalar = script.minConstant;
        if (script.maxConstant > scalar)
            scalar = script.maxConstant;
        m_Scalar = scalar;
        SetSingleKey(m_MinCurve, script.minConstant / scalar);
        SetSingleKey(m_MaxCurve, script.maxConstant / scalar);
        break;
    }
    }
    m_MinMaxState = mode;
    RebuildOptimized();
}

void MinMaxCurve::GetForScript(MonoMinMaxCurve& script) const
{
    script.mode = m_MinMaxState;
    const ScriptingClassHandle curveClass =
        GetCommonScriptingClasses() != nullptr ? GetCommonScriptingClasses()->animationCurve : nullptr;
    switch (m_MinMaxState)
    {
    case kMinMaxConstant:
        script.minConstant = 0.0f;
        script.maxConstant = m_Scalar;
        break;
    case kMinMaxCurve:
        script.multiplier = m_Scalar;
        script.maxCurve = NewManagedCopy(curveClass, m_MaxCurve);
        break;
    case kMinMaxTwoConstants:
        script.minConstant = FirstKeyValueOf(m_MinCurve) * m_Scalar;
        script.maxConstant = FirstKeyValueOf(m_MaxCurve) * m_Scalar;
        break;
    default:
        script.multiplier = m_Scalar;
        script.minCurve = NewManagedCopy(curveClass, m_MinCurve);
        script.maxCurve = NewManagedCopy(curveClass, m_MaxCurve);
        break;
    }
}

void MinMaxGradient::SetFromScript(const MonoMinMaxGradient& script)
{
    minMaxState = static_cast<int16_t>(script.mode);
    switch (minMaxState)
    {
    case kGradientColor:
        maxColor = ColorFromScript(script.maxColor);
        break;
    case kGradientTwoColors:
        minColor = ColorFromScript(script.minColor);
        maxColor = ColorFromScript(script.maxColor);
        break;
    case kGradientGradient:
    case kGradientRandomColor:
        CopyManagedGradient(maxGradient, script.maxGradient);
        break;
    default:
        CopyManagedGradient(minGradient, script.minGradient);
        CopyManagedGradient(maxGradient, script.maxGradient);
        break;
    }
}

void MinMaxGradient::GetForScript(MonoMinMaxGradient& script) const
{
    script.mode = minMaxState;
    const ScriptingClassHandle gradientClass =
        GetCommonScriptingClasses() != nullptr ? GetCommonScriptingClasses()->gradient : nullptr;
    switch (minMaxState)
    {
    case kGradientColor:
        script.maxColor = ColorForScript(maxColor);
        break;
    case kGradientTwoColors:
        script.minColor = ColorForScript(minColor);
        script.maxColor = ColorForScript(maxColor);
        break;
    case kGradientGradient:
    case kGradientRandomColor:
        script.maxGradient = NewManagedCopy(gradientClass, maxGradient);
        break;
    default:
        script.minGradient = NewManagedCopy(gradientClass, minGradient);
        script.maxGradient = NewManagedCopy(gradientClass, maxGradient);
        break;
    }
}
