/*
 * Serves script calls on line and trail renderers. Both classes keep their look in a parameter
 * block reached the same way, so one template holds the shared accessors and is instantiated once
 * per class, while positions, world space and trail timing have functions of their own. Each call
 * first resolves the managed object to its native renderer and raises a null reference exception
 * if there is none, except that the curve and gradient setters check their argument before that.
 * Reads go through GetParameters and writes through GetParametersWritable. A single table at the
 * end registers the entries of both classes.
 */
#include "Runtime/ScriptingAPI/LineRendererBindings.h"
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
// T selects the native class that the managed object is resolved to, so one helper serves lines
// and trails. The raise must not return, since the reference is formed right after it.
template <typename T>
T& LineSelf(ScriptingObjectPtr self)
{
    T* object = ScriptingObjectToNative<T>(self);
    if (object == nullptr)
        RaiseNullReferenceException();
    return *object;
}

// A new managed record object of the engine assembly, its native record made by its constructor.
template <typename Record>
ScriptingObjectPtr NewManagedRecord(const char* className, const Record& value)
{
    // The class is looked up by name on each call, so className must match the managed type whose
    // native record is a Record; the cast below relies on that pairing.
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", className);
    // With no such class there is nothing to construct, and the script receives null.
    if (klass == nullptr)
        return nullptr;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
    // A null object skips the pointer lookup and is returned as null. An object without a native
    // record is returned as constructed, with nothing written to it.
    if (Record* record = object != nullptr ? GetScriptNativePointer<Record>(object) : nullptr)
        *record = value;
    return object;
}

// The operations lines and trails share, over either class.
template <typename T>
struct Shared
{
    static float get_widthMultiplier(ScriptingObjectPtr self) { return LineSelf<T>(self).GetParameters().widthMultiplier; }
    static void set_widthMultiplier(ScriptingObjectPtr self, float value)
    {
        // Setters go through the writable accessor even for a single float; a new setter should do
        // the same and not cast away the constness of GetParameters.
        LineSelf<T>(self).GetParametersWritable().widthMultiplier = value;
    }
    // No start width field is read here: the value is worked out from the parameter block by a
    // helper, and the setter hands the block to the matching helper. The end width and the two
    // colors follow the same pattern.
    static float get_startWidth(ScriptingObjectPtr self) { return GetLineStartWidth(LineSelf<T>(self).GetParameters()); }
    static void set_startWidth(ScriptingObjectPtr self, float value)
    {
        SetLineStartWidth(LineSelf<T>(self).GetParametersWritable(), value);
    }
    static float get_endWidth(ScriptingObjectPtr self) { return GetLineEndWidth(LineSelf<T>(self).GetParameters()); }
    static void set_endWidth(ScriptingObjectPtr self, float value)
    {
        SetLineEndWidth(LineSelf<T>(self).GetParametersWritable(), value);
    }
    static ScriptingObjectPtr get_widthCurve(ScriptingObjectPtr self)
    {
        // Each read builds a new managed curve and assigns the renderer's value into its record.
        // Two reads therefore give two objects, and a script that edits one has to assign it back
        // through set_widthCurve.
        return NewManagedRecord("AnimationCurve", LineSelf<T>(self).GetParameters().widthCurve);
    }
    static void set_widthCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
    {
        // The argument is refused before the renderer is looked at.
        const AnimationCurve* value = curve != nullptr ? GetScriptNativePointer<AnimationCurve>(curve) : nullptr;
        // Covers both a null managed curve and one whose native record is null, with the same
        // message for each.
        if (value == nullptr)
            RaiseNullReferenceExceptionFormat("Setting a NULL widthCurve is not valid");
        // Assigns the curve's value, not its address, so the block does not depend on the managed
        // object staying alive.
        LineSelf<T>(self).GetParametersWritable().widthCurve = *value;
    }
    static void INTERNAL_get_startColor(ScriptingObjectPtr self, ColorRGBAf* value)
    {
        *value = GetLineStartColor(LineSelf<T>(self).GetParameters());
    }
    static void INTERNAL_set_startColor(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        SetLineStartColor(LineSelf<T>(self).GetParametersWritable(), *value);
    }
    static void INTERNAL_get_endColor(ScriptingObjectPtr self, ColorRGBAf* value)
    {
        *value = GetLineEndColor(LineSelf<T>(self).GetParameters());
    }
    static void INTERNAL_set_endColor(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        SetLineEndColor(LineSelf<T>(self).GetParametersWritable(), *value);
    }
    static ScriptingObjectPtr get_colorGradient(ScriptingObjectPtr self)
    {
        // Like the width curve, a gradient read hands out a new managed object on each call.
        return NewManagedRecord("Gradient", LineSelf<T>(self).GetParameters().colorGradient);
    }
    static void set_colorGradient(ScriptingObjectPtr self, ScriptingObjectPtr gradient)
    {
        // Same order as set_widthCurve: a null gradient is reported even when the renderer is null
        // too, because self is resolved only after this check.
        const Gradient* value = gradient != nullptr ? GetScriptNativePointer<Gradient>(gradient) : nullptr;
        if (value == nullptr)
            RaiseNullReferenceExceptionFormat("Setting a NULL colorGradient is not valid");
        LineSelf<T>(self).GetParametersWritable().colorGradient = *value;
    }
    static int32_t get_numCornerVertices(ScriptingObjectPtr self) { return LineSelf<T>(self).GetParameters().numCornerVertices; }
    static void set_numCornerVertices(ScriptingObjectPtr self, int32_t value)
    {
        // The geometry job's space is reserved from this count: stored within the range the
        // consistency check keeps.
        LineSelf<T>(self).GetParametersWritable().numCornerVertices =
            std::clamp(value, 0, LineParameters::kMaxRoundVertices);
    }
    static int32_t get_numCapVertices(ScriptingObjectPtr self) { return LineSelf<T>(self).GetParameters().numCapVertices; }
    static void set_numCapVertices(ScriptingObjectPtr self, int32_t value)
    {
        // Same limits as the corner count: -3 is stored as 0, and a value above kMaxRoundVertices
        // is stored as kMaxRoundVertices. A script that reads the property back sees the stored
        // number, not the one it wrote.
        LineSelf<T>(self).GetParametersWritable().numCapVertices =
            std::clamp(value, 0, LineParameters::kMaxRoundVertices);
    }
    static int32_t get_textureMode(ScriptingObjectPtr self) { return LineSelf<T>(self).GetParameters().textureMode; }
    static void set_textureMode(ScriptingObjectPtr self, int32_t value)
    {
        LineSelf<T>(self).GetParametersWritable().textureMode = value;
    }
};

int32_t Line_get_numPositions(ScriptingObjectPtr self)
{
    return LineSelf<LineRenderer>(self).GetPositionCount();
}

// Registered under two script names, set_numPositions and SetVertexCount, so a change here affects
// both.
void Line_SetVertexCount(ScriptingObjectPtr self, int32_t count)
{
    LineSelf<LineRenderer>(self).SetVertexCount(count);
}

void Line_SetPosition(ScriptingObjectPtr self, int32_t index, const Vector3f* position)
{
    LineSelf<LineRenderer>(self).SetPosition(index, *position);
}

void Line_GetPosition(ScriptingObjectPtr self, int32_t index, Vector3f* value)
{
    *value = LineSelf<LineRenderer>(self).GetPosition(index);
}

// Hands the managed array's elements to the line as one block. The elements are read in place as
// Vector3f, so the managed element type must have that layout and size.
void Line_SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    LineRenderer& line = LineSelf<LineRenderer>(self);
    // Comes after the renderer check, so a null renderer is reported before a null array.
    if (positions == nullptr)
        RaiseArgumentException("positions is null");
    // The line takes an int count while the array length is a size_t. Limiting it first keeps the
    // conversion from wrapping to a negative count.
    const int length = int(std::min<size_t>(GetScriptingArrayLength(positions), size_t(INT32_MAX)));
    // An empty array has no element 0 to take the address of, so it is passed on as a null pointer
    // with length 0.
    const auto* first =
        length > 0 ? static_cast<const Vector3f*>(ScriptingArrayElementAddress(positions, 0, sizeof(Vector3f))) : nullptr;
    line.SetPositions(first, length);
}

// Fills the caller's array in place and returns the number the line reports. The array length goes
// along as the capacity, so the script chooses the size before the call.
int32_t Line_GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    LineRenderer& line = LineSelf<LineRenderer>(self);
    if (positions == nullptr)
        RaiseArgumentException("positions is null");
    const int length = int(std::min<size_t>(GetScriptingArrayLength(positions), size_t(INT32_MAX)));
    // As in Line_SetPositions, an empty array becomes a null pointer with length 0; the pointer is
    // not const here because the line writes through it.
    auto* first = length > 0 ? static_cast<Vector3f*>(ScriptingArrayElementAddress(positions, 0, sizeof(Vector3f))) : nullptr;
    return line.GetPositions(first, length);
}

// Booleans cross this boundary as one byte: exactly 0 or 1 going out, and nonzero read as true
// coming in. The autodestruct pair does the same.
uint8_t Line_get_useWorldSpace(ScriptingObjectPtr self)
{
    return LineSelf<LineRenderer>(self).GetUseWorldSpace() ? 1 : 0;
}

void Line_set_useWorldSpace(ScriptingObjectPtr self, uint8_t value)
{
    LineSelf<LineRenderer>(self).SetUseWorldSpace(value != 0);
}

float Trail_get_time(ScriptingObjectPtr self)
{
    return LineSelf<TrailRenderer>(self).GetTime();
}

void Trail_set_time(ScriptingObjectPtr self, float value)
{
    LineSelf<TrailRenderer>(self).SetTime(value);
}

float Trail_get_minVertexDistance(ScriptingObjectPtr self)
{
    return LineSelf<TrailRenderer>(self).GetMinVertexDistance();
}

void Trail_set_minVertexDistance(ScriptingObjectPtr self, float value)
{
    LineSelf<TrailRenderer>(self).SetMinVertexDistance(value);
}

uint8_t Trail_get_autodestruct(ScriptingObjectPtr self)
{
    return LineSelf<TrailRenderer>(self).GetAutodestruct() ? 1 : 0;
}

void Trail_set_autodestruct(ScriptingObjectPtr self, uint8_t value)
{
    LineSelf<TrailRenderer>(self).SetAutodestruct(value != 0);
}

void Trail_Clear(ScriptingObjectPtr self)
{
    LineSelf<TrailRenderer>(self).Clear();
}

using LineOps = Shared<LineRenderer>;
using TrailOps = Shared<TrailRenderer>;
} // namespace

// Lists the shared accessors for one class. #Class becomes part of the name, so LineRenderer gives
// "NimboEngine.LineRenderer::get_startWidth", while Ops picks the matching instantiation; pairing
// a class with the other Ops would resolve objects to the wrong native type. The last entry has no
// trailing comma, so the user of the macro supplies it where more follow.
#define LINE_SHARED_CALLS(Class, Ops)                                                                        \
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::get_widthMultiplier", Ops::get_widthMultiplier), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::set_widthMultiplier", Ops::set_widthMultiplier), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::get_startWidth", Ops::get_startWidth),       \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::set_startWidth", Ops::set_startWidth),       \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::get_endWidth", Ops::get_endWidth),           \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::set_endWidth", Ops::set_endWidth),           \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::get_widthCurve", Ops::get_widthCurve),       \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::set_widthCurve", Ops::set_widthCurve),       \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::INTERNAL_get_startColor", Ops::INTERNAL_get_startColor), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::INTERNAL_set_startColor", Ops::INTERNAL_set_startColor), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::INTERNAL_get_endColor", Ops::INTERNAL_get_endColor), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::INTERNAL_set_endColor", Ops::INTERNAL_set_endColor), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::get_colorGradient", Ops::get_colorGradient), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::set_colorGradient", Ops::set_colorGradient), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::get_numCornerVertices", Ops::get_numCornerVertices), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::set_numCornerVertices", Ops::set_numCornerVertices), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::get_numCapVertices", Ops::get_numCapVertices), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::set_numCapVertices", Ops::set_numCapVertices), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::get_textureMode", Ops::get_textureMode), \
        SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." #Class "::set_textureMode", Ops::set_textureMode)

// Holds the trail entries as well as the line entries, despite the single name. An accessor added
// to Shared must also be added to LINE_SHARED_CALLS, or neither class registers it.
DEFINE_SCRIPTING_INTERNAL_CALLS(LineRenderer,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_numPositions", Line_get_numPositions),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_numPositions", Line_SetVertexCount),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::SetVertexCount", Line_SetVertexCount),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::INTERNAL_CALL_SetPosition", Line_SetPosition),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::INTERNAL_CALL_GetPosition", Line_GetPosition),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::SetPositions", Line_SetPositions),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::GetPositions", Line_GetPositions),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::get_useWorldSpace", Line_get_useWorldSpace),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.LineRenderer::set_useWorldSpace", Line_set_useWorldSpace),
    LINE_SHARED_CALLS(LineRenderer, LineOps),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_time", Trail_get_time),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_time", Trail_set_time),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_minVertexDistance", Trail_get_minVertexDistance),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_minVertexDistance", Trail_set_minVertexDistance),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::get_autodestruct", Trail_get_autodestruct),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::set_autodestruct", Trail_set_autodestruct),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.TrailRenderer::Clear", Trail_Clear),
    LINE_SHARED_CALLS(TrailRenderer, TrailOps))
