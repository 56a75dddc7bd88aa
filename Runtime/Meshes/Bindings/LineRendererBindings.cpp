/*
 * Serves the managed LineRenderer and TrailRenderer classes from one table. What both have in
 * common, the widths, colours, curve, gradient, vertex counts and texture mode, is written once in
 * the Shared template and instantiated as LineOps and TrailOps; it works on the line parameters
 * that either renderer exposes. Positions and world space belong to lines alone, and time, vertex
 * distance, autodestruct and Clear to trails alone, so these are plain functions with a Line_ or
 * Trail_ prefix. Curves and gradients cross as managed objects wrapping a native record: getters
 * build a new object through NewManagedRecord, setters copy the record out of the one given.
 */
#include "Runtime/Meshes/Bindings/LineRendererBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"

#include <algorithm>
#include <cstdint>

namespace
{
// A new managed record object of the engine assembly, its native record made by its constructor.
template <typename Record>
ScriptingObjectPtr NewManagedRecord(const char* className, const Record& value)
{
    // The class name must be that of a managed class whose native record has the type Record,
    // since the pointer fetched below is taken as that type without a check.
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", className);
    if (klass == nullptr)
        return nullptr;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
    // The value is assigned into the record that the new object already has, so the script
    // receives a copy. Changing a key of a returned curve does not alter the renderer until the
    // curve is set back. If there is no object or no native record, nothing is written.
    if (Record* record = object != nullptr ? GetScriptNativePointer<Record>(object) : nullptr)
        *record = value;
    // Null when construction gave no object.
    return object;
}

// The operations lines and trails share, over either class.
template <typename T>
struct Shared
{
    // Getters throughout this template read through GetParameters, and setters go through
    // GetParametersWritable. Keep to that split in new members, so that a mere read never asks for
    // write access. T can be any class that offers these two methods and is accepted by
    // ScriptingSelf.
    static float get_widthMultiplier(ScriptingObjectPtr self)
    {
        return ScriptingSelf<T>(self).GetParameters().widthMultiplier;
    }
    static void set_widthMultiplier(ScriptingObjectPtr self, float value)
    {
        ScriptingSelf<T>(self).GetParametersWritable().widthMultiplier = value;
    }
    // Unlike the multiplier, the start and end widths are not read from a field here; helpers work
    // them out from the whole parameter set, and the matching setters hand the change to helpers
    // as well.
    static float get_startWidth(ScriptingObjectPtr self)
    {
        return GetLineStartWidth(ScriptingSelf<T>(self).GetParameters());
    }
    static void set_startWidth(ScriptingObjectPtr self, float value)
    {
        SetLineStartWidth(ScriptingSelf<T>(self).GetParametersWritable(), value);
    }
    static float get_endWidth(ScriptingObjectPtr self)
    {
        return GetLineEndWidth(ScriptingSelf<T>(self).GetParameters());
    }
    static void set_endWidth(ScriptingObjectPtr self, float value)
    {
        SetLineEndWidth(ScriptingSelf<T>(self).GetParametersWritable(), value);
    }
    // Returns a new managed object on each call, so two reads in a row give different references
    // holding equal curves.
    static ScriptingObjectPtr get_widthCurve(ScriptingObjectPtr self)
    {
        return NewManagedRecord("AnimationCurve", ScriptingSelf<T>(self).GetParameters().widthCurve);
    }
    static void set_widthCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
    {
        // The argument is refused before the renderer is looked at.
        const AnimationCurve* value = curve != nullptr ? GetScriptNativePointer<AnimationCurve>(curve) : nullptr;
        // A null reference and a managed object without a native record end in the same exception.
        // The raise has to leave the function, because the curve is dereferenced right after it.
        if (value == nullptr)
            RaiseNullReferenceExceptionFormat("Setting a NULL widthCurve is not valid");
        // Copies the curve by value; the renderer keeps no link to the managed object, which the
        // script may go on changing or drop.
        ScriptingSelf<T>(self).GetParametersWritable().widthCurve = *value;
    }
    // Colours travel through a pointer to the caller's storage instead of a return value. The same
    // holds for the end colour below and for vectors in Line_GetPosition.
    static void INTERNAL_get_startColor(ScriptingObjectPtr self, ColorRGBAf* value)
    {
        *value = GetLineStartColor(ScriptingSelf<T>(self).GetParameters());
    }
    static void INTERNAL_set_startColor(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        SetLineStartColor(ScriptingSelf<T>(self).GetParametersWritable(), *value);
    }
    static void INTERNAL_get_endColor(ScriptingObjectPtr self, ColorRGBAf* value)
    {
        *value = GetLineEndColor(ScriptingSelf<T>(self).GetParameters());
    }
    static void INTERNAL_set_endColor(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        SetLineEndColor(ScriptingSelf<T>(self).GetParametersWritable(), *value);
    }
    static ScriptingObjectPtr get_colorGradient(ScriptingObjectPtr self)
    {
        return NewManagedRecord("Gradient", ScriptingSelf<T>(self).GetParameters().colorGradient);
    }
    // Follows set_widthCurve step by step: the gradient is checked first, so when self is
    // destroyed and the gradient is null, the script sees the gradient's message. After the check
    // the gradient is copied by value.
    static void set_colorGradient(ScriptingObjectPtr self, ScriptingObjectPtr gradient)
    {
        const Gradient* value = gradient != nullptr ? GetScriptNativePointer<Gradient>(gradient) : nullptr;
        if (value == nullptr)
            RaiseNullReferenceExceptionFormat("Setting a NULL colorGradient is not valid");
        ScriptingSelf<T>(self).GetParametersWritable().colorGradient = *value;
    }
    static int32_t get_numCornerVertices(ScriptingObjectPtr self)
    {
        return ScriptingSelf<T>(self).GetParameters().numCornerVertices;
    }
    // Out-of-range counts are adjusted silently instead of raising: -3 is stored as 0, and
    // anything above kMaxRoundVertices as kMaxRoundVertices. A script that reads the property back
    // sees the adjusted number.
    static void set_numCornerVertices(ScriptingObjectPtr self, int32_t value)
    {
        // The geometry job's space is reserved from this count: stored within the range the
        // consistency check keeps.
        ScriptingSelf<T>(self).GetParametersWritable().numCornerVertices =
            std::clamp(value, 0, LineParameters::kMaxRoundVertices);
    }
    static int32_t get_numCapVertices(ScriptingObjectPtr self)
    {
        return ScriptingSelf<T>(self).GetParameters().numCapVertices;
    }
    static void set_numCapVertices(ScriptingObjectPtr self, int32_t value)
    {
        // Same limits as for the corners, applied before the value reaches the parameters, so no
        // later reader meets a negative or oversized count set through this call.
        ScriptingSelf<T>(self).GetParametersWritable().numCapVertices =
            std::clamp(value, 0, LineParameters::kMaxRoundVertices);
    }
    static int32_t get_textureMode(ScriptingObjectPtr self)
    {
        return ScriptingSelf<T>(self).GetParameters().textureMode;
    }
    // The mode crosses as a plain 32-bit integer in both directions and is stored as it comes.
    static void set_textureMode(ScriptingObjectPtr self, int32_t value)
    {
        ScriptingSelf<T>(self).GetParametersWritable().textureMode = value;
    }
};

int32_t Line_get_numPositions(ScriptingObjectPtr self)
{
    return ScriptingSelf<LineRenderer>(self).GetPositionCount();
}

// Stands behind two managed names in the table, the set_numPositions property setter and the
// SetVertexCount method, so a change here affects both.
void Line_SetVertexCount(ScriptingObjectPtr self, int32_t count)
{
    ScriptingSelf<LineRenderer>(self).SetVertexCount(count);
}

// The index is passed on unchanged; no range check takes place at this level, nor in
// Line_GetPosition.
void Line_SetPosition(ScriptingObjectPtr self, int32_t index, const Vector3f* position)
{
    ScriptingSelf<LineRenderer>(self).SetPosition(index, *position);
}

void Line_GetPosition(ScriptingObjectPtr self, int32_t index, Vector3f* value)
{
    *value = ScriptingSelf<LineRenderer>(self).GetPosition(index);
}

// Replaces positions from a managed Vector3 array, which the native side reads in place. Self is
// resolved before the array is checked, so a destroyed renderer is reported ahead of a null array,
// the reverse of the order in set_widthCurve.
void Line_SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    LineRenderer& line = ScriptingSelf<LineRenderer>(self);
    if (positions == nullptr)
        RaiseArgumentException("positions is null");
    // The native call takes an int count, so the size_t length is capped before the cast; a longer
    // array would otherwise turn into a wrong or negative count.
    const int length = int(std::min<size_t>(GetScriptingArrayLength(positions), size_t(INT32_MAX)));
    // An empty array has no element 0 whose address could be taken, so it is passed as a null
    // pointer with length 0. Otherwise the elements are treated as consecutive Vector3f values,
    // which requires the managed element to have the same size and layout: with three elements,
    // first[2] is the last one.
    const auto* first =
        length > 0 ? static_cast<const Vector3f*>(ScriptingArrayElementAddress(positions, 0, sizeof(Vector3f))) : nullptr;
    line.SetPositions(first, length);
}

// Writes straight into the caller's array, so there is nothing to copy back. The array's length is
// passed as the room available, and the number returned to the script is whatever LineRenderer
// reports.
int32_t Line_GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    LineRenderer& line = ScriptingSelf<LineRenderer>(self);
    if (positions == nullptr)
        RaiseArgumentException("positions is null");
    const int length = int(std::min<size_t>(GetScriptingArrayLength(positions), size_t(INT32_MAX)));
    // As in Line_SetPositions, an empty array gives a null pointer together with a length of 0.
    auto* first = length > 0 ? static_cast<Vector3f*>(ScriptingArrayElementAddress(positions, 0, sizeof(Vector3f))) : nullptr;
    return line.GetPositions(first, length);
}

uint8_t Line_get_useWorldSpace(ScriptingObjectPtr self)
{
    return ScriptingSelf<LineRenderer>(self).GetUseWorldSpace() ? 1 : 0;
}

// Any non-zero byte counts as true, so a 2 is stored just like a 1; the getter above returns only
// 0 or 1.
void Line_set_useWorldSpace(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<LineRenderer>(self).SetUseWorldSpace(value != 0);
}

// From here on the functions serve trails only. They resolve self as a TrailRenderer and forward
// to its own accessors instead of going through the shared parameters.
float Trail_get_time(ScriptingObjectPtr self)
{
    return ScriptingSelf<TrailRenderer>(self).GetTime();
}

// The value is forwarded as it comes; any limit on it is a matter for TrailRenderer.
void Trail_set_time(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<TrailRenderer>(self).SetTime(value);
}

float Trail_get_minVertexDistance(ScriptingObjectPtr self)
{
    return ScriptingSelf<TrailRenderer>(self).GetMinVertexDistance();
}

void Trail_set_minVertexDistance(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<TrailRenderer>(self).SetMinVertexDistance(value);
}

uint8_t Trail_get_autodestruct(ScriptingObjectPtr self)
{
    return ScriptingSelf<TrailRenderer>(self).GetAutodestruct() ? 1 : 0;
}

// Uses the same one-byte convention as the world space flag of lines.
void Trail_set_autodestruct(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<TrailRenderer>(self).SetAutodestruct(value != 0);
}

// Acts on the trail at once through its own Clear; width, colour and the other shared parameters
// are not touched here.
void Trail_Clear(ScriptingObjectPtr self)
{
    ScriptingSelf<TrailRenderer>(self).Clear();
}

using LineOps = Shared<LineRenderer>;
using TrailOps = Shared<TrailRenderer>;
} // namespace

// Binds each function to a managed name written as namespace, class, two colons and method. The
// strings must match the managed declarations exactly, including the INTERNAL_ and INTERNAL_CALL_
// prefixes, which some methods carry and others do not. Every member of Shared appears twice, as
// LineOps under LineRenderer and as TrailOps under TrailRenderer, so a member added to the
// template needs two entries. Pairing a LineRenderer name with a TrailOps function would still
// compile, yet resolve self as the wrong class.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    LineRenderer,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_numPositions", Line_get_numPositions),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_numPositions", Line_SetVertexCount),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::SetVertexCount", Line_SetVertexCount),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::INTERNAL_CALL_SetPosition", Line_SetPosition),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::INTERNAL_CALL_GetPosition", Line_GetPosition),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::SetPositions", Line_SetPositions),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::GetPositions", Line_GetPositions),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_useWorldSpace", Line_get_useWorldSpace),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_useWorldSpace", Line_set_useWorldSpace),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_widthMultiplier",
                                  LineOps::get_widthMultiplier),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_widthMultiplier",
                                  LineOps::set_widthMultiplier),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_startWidth", LineOps::get_startWidth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_startWidth", LineOps::set_startWidth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_endWidth", LineOps::get_endWidth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_endWidth", LineOps::set_endWidth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_widthCurve", LineOps::get_widthCurve),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_widthCurve", LineOps::set_widthCurve),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::INTERNAL_get_startColor",
                                  LineOps::INTERNAL_get_startColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::INTERNAL_set_startColor",
                                  LineOps::INTERNAL_set_startColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::INTERNAL_get_endColor",
                                  LineOps::INTERNAL_get_endColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::INTERNAL_set_endColor",
                                  LineOps::INTERNAL_set_endColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_colorGradient", LineOps::get_colorGradient),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_colorGradient", LineOps::set_colorGradient),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_numCornerVertices",
                                  LineOps::get_numCornerVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_numCornerVertices",
                                  LineOps::set_numCornerVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_numCapVertices",
                                  LineOps::get_numCapVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_numCapVertices",
                                  LineOps::set_numCapVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_textureMode", LineOps::get_textureMode),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_textureMode", LineOps::set_textureMode),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_time", Trail_get_time),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_time", Trail_set_time),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_minVertexDistance",
                                  Trail_get_minVertexDistance),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_minVertexDistance",
                                  Trail_set_minVertexDistance),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_autodestruct", Trail_get_autodestruct),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_autodestruct", Trail_set_autodestruct),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::Clear", Trail_Clear),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_widthMultiplier",
                                  TrailOps::get_widthMultiplier),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_widthMultiplier",
                                  TrailOps::set_widthMultiplier),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_startWidth", TrailOps::get_startWidth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_startWidth", TrailOps::set_startWidth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_endWidth", TrailOps::get_endWidth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_endWidth", TrailOps::set_endWidth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_widthCurve", TrailOps::get_widthCurve),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_widthCurve", TrailOps::set_widthCurve),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::INTERNAL_get_startColor",
                                  TrailOps::INTERNAL_get_startColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::INTERNAL_set_startColor",
                                  TrailOps::INTERNAL_set_startColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::INTERNAL_get_endColor",
                                  TrailOps::INTERNAL_get_endColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::INTERNAL_set_endColor",
                                  TrailOps::INTERNAL_set_endColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_colorGradient",
                                  TrailOps::get_colorGradient),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_colorGradient",
                                  TrailOps::set_colorGradient),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_numCornerVertices",
                                  TrailOps::get_numCornerVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_numCornerVertices",
                                  TrailOps::set_numCornerVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_numCapVertices",
                                  TrailOps::get_numCapVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_numCapVertices",
                                  TrailOps::set_numCapVertices),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_textureMode", TrailOps::get_textureMode),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_textureMode", TrailOps::set_textureMode))
