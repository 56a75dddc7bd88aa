/*
 * Manages native records owned by small managed objects: rectangle offsets, gradients, animation
 * curves and GUI styles. Each offset, gradient or curve object keeps a pointer to its record in
 * the first bytes after the object header; Init stores it there and Cleanup takes it out again.
 * Accessors read that slot on every call and raise when it is empty, so Init has to come first.
 * Offsets that belong to a style are the exception in ownership: they point into the style's
 * record and are released through its count.
 */
#include "Runtime/ScriptingAPI/NativeRecordBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Mono/GUIStyleLifetime.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingAPI/AnimationCurveBindings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// The slot lies directly behind the object header, so the pointer must remain the first field of
// these managed classes. The header size comes from the runtime's layout, not from a constant.
void* RecordSlot(ScriptingObjectPtr self)
{
    return reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize;
}

// Empties the slot as it hands the record over, so the caller becomes the one to release it and a
// second Cleanup finds null, not the address of freed memory. A null object gives null.
template <typename R>
R* TakeRecord(ScriptingObjectPtr self)
{
    R* record = nullptr;
    if (self == nullptr)
        return nullptr;
    std::memcpy(&record, RecordSlot(self), sizeof(record));
    R* none = nullptr;
    std::memcpy(RecordSlot(self), &none, sizeof(none));
    return record;
}

// A second Init frees the record the first made.
template <typename R>
R* StoreNewRecord(ScriptingObjectPtr self)
{
    // Nothing is allocated for a null object, as there would be no slot to keep the record in.
    if (self == nullptr)
        return nullptr;
    NIMBO_DELETE(TakeRecord<R>(self), kMemScriptingNativeRuntime);
    R* record = NIMBO_NEW(R, kMemScriptingNativeRuntime);
    std::memcpy(RecordSlot(self), &record, sizeof(record));
    return record;
}

// For records that the object owns alone. One that lies inside a style must not come here, since
// its address is not that of a separate allocation.
template <typename R>
void FreeRecord(ScriptingObjectPtr self)
{
    NIMBO_DELETE(TakeRecord<R>(self), kMemScriptingNativeRuntime);
}

// Unlike the Init and Cleanup helpers, which let a null object pass, this raises both for a null
// object and for an empty slot. The raise does not return, so the accessors below can use the
// reference directly.
RectOffset& OffsetRecord(ScriptingObjectPtr self)
{
    RectOffset* record = nullptr;
    if (self != nullptr)
        std::memcpy(&record, RecordSlot(self), sizeof(record));
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *record;
}
} // namespace

namespace NativeRecordBindings
{
void RectOffsetInit(ScriptingObjectPtr self)
{
    StoreNewRecord<RectOffset>(self);
}

// Whether the offset owns its record depends on the m_SourceStyle field: null, or a class without
// such a field, means it does. Either way TakeRecord empties the slot, so a repeated Cleanup
// cannot release the same record again.
void RectOffsetCleanup(ScriptingObjectPtr self)
{
    // An offset of a style points into the style's record.
    ScriptingFieldPtr source = self != nullptr ? ScriptingClassGetFieldFromName(ScriptingObjectGetClass(self), "m_SourceStyle")
                                               : nullptr;
    ScriptingObjectPtr style = nullptr;
    // The field offset is added to the object's own address, without the header size that
    // RecordSlot adds.
    if (source != nullptr)
        std::memcpy(&style, reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(source), sizeof(style));
    if (style == nullptr)
        FreeRecord<RectOffset>(self);
    else
        // The style's record stays until its last state or offset object lets it go.
        ReleaseCountedGUIStyleAt(TakeRecord<RectOffset>(self));
}

int32_t RectOffset_get_left(ScriptingObjectPtr self) { return OffsetRecord(self).left; }
// On an offset taken from a style, the setters write straight into the style's record, so the
// style changes with them.
void RectOffset_set_left(ScriptingObjectPtr self, int32_t value) { OffsetRecord(self).left = value; }
int32_t RectOffset_get_right(ScriptingObjectPtr self) { return OffsetRecord(self).right; }
void RectOffset_set_right(ScriptingObjectPtr self, int32_t value) { OffsetRecord(self).right = value; }
int32_t RectOffset_get_top(ScriptingObjectPtr self) { return OffsetRecord(self).top; }
void RectOffset_set_top(ScriptingObjectPtr self, int32_t value) { OffsetRecord(self).top = value; }
int32_t RectOffset_get_bottom(ScriptingObjectPtr self) { return OffsetRecord(self).bottom; }
void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t value) { OffsetRecord(self).bottom = value; }

int32_t RectOffset_get_horizontal(ScriptingObjectPtr self)
{
    const RectOffset& offset = OffsetRecord(self);
    return offset.left + offset.right;
}

int32_t RectOffset_get_vertical(ScriptingObjectPtr self)
{
    const RectOffset& offset = OffsetRecord(self);
    return offset.top + offset.bottom;
}

// Grows the rectangle outwards by the offset. With left 2, right 3, top 4 and bottom 5, a
// rectangle at (10, 20) of size 100 by 50 becomes one at (8, 16) of size 105 by 59.
void INTERNAL_CALL_RectOffsetAdd(ScriptingObjectPtr self, const Rectf* rect, Rectf* value)
{
    const RectOffset& o = OffsetRecord(self);
    // The input is copied before the result is written, so rect and value may point to the same
    // rectangle.
    const Rectf r = *rect;
    *value = Rectf(r.x - float(o.left), r.y - float(o.top), r.width + float(o.left) + float(o.right),
                   r.height + float(o.top) + float(o.bottom));
}

// The reverse of Add: the same offsets turn (10, 20) with size 100 by 50 into (12, 24) with size
// 95 by 41. The size is not clamped, so a width of 4 less 2 and 3 comes out as -1.
void INTERNAL_CALL_RectOffsetRemove(ScriptingObjectPtr self, const Rectf* rect, Rectf* value)
{
    const RectOffset& o = OffsetRecord(self);
    const Rectf r = *rect;
    *value = Rectf(r.x + float(o.left), r.y + float(o.top), r.width - float(o.left) - float(o.right),
                   r.height - float(o.top) - float(o.bottom));
}

void GradientInit(ScriptingObjectPtr self)
{
    StoreNewRecord<Gradient>(self);
}

void GradientCleanup(ScriptingObjectPtr self)
{
    FreeRecord<Gradient>(self);
}

void INTERNAL_CALL_GradientEvaluate(ScriptingObjectPtr self, float time, ColorRGBAf* value)
{
    Gradient* gradient = nullptr;
    if (self != nullptr)
        std::memcpy(&gradient, RecordSlot(self), sizeof(gradient));
    if (gradient == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // Times outside the gradient are held to its ends: 1.5 is evaluated as 1 and -0.2 as 0.
    time = std::clamp(time, 0.0f, 1.0f);
    // The evaluators work on four times at once. The one time fills all four places, and only the
    // first colour is read back.
    const float times[4] = {time, time, time, time};
    // Results arrive as 8-bit channels and are divided by 255 to give floats, so 255 becomes 1 and
    // 51 becomes 0.2. The returned colour therefore moves in steps of 1/255.
    ColorRGBA32 colours[4];
    if (gradient->m_Mode == kGradientModeBlend)
        gradient->EvaluateBlend(times, colours);
    else
        gradient->EvaluateFixed(times, colours);
    *value = ColorRGBAf(colours[0].r / 255.0f, colours[0].g / 255.0f, colours[0].b / 255.0f, colours[0].a / 255.0f);
}

// A repeated Init replaces the whole curve, so earlier keys do not survive. For a null object
// there is no curve and the keys are not looked at.
void AnimationCurveInit(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    AnimationCurve* curve = StoreNewRecord<AnimationCurve>(self);
    if (curve != nullptr)
        AssignScriptKeys(*curve, keys);
}

void AnimationCurveCleanup(ScriptingObjectPtr self)
{
    FreeRecord<AnimationCurve>(self);
}

// Style records are counted: the states and offsets taken from a style point into its record.
void GUIStyleInit(ScriptingObjectPtr self)
{
    GUIStyleObjectInit(self);
}

// Goes through the counted release and not FreeRecord, because states and offsets may still point
// into the record.
void GUIStyleCleanup(ScriptingObjectPtr self)
{
    GUIStyleObjectCleanup(self);
}
} // namespace NativeRecordBindings

// Names are written out in full because several managed classes have an Init and a Cleanup, while
// the functions here share one namespace and carry the class in their own names.
DEFINE_SCRIPTING_INTERNAL_CALLS(NativeRecord,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::Init", NativeRecordBindings::RectOffsetInit),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::Cleanup", NativeRecordBindings::RectOffsetCleanup),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Gradient::Init", NativeRecordBindings::GradientInit),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Gradient::Cleanup", NativeRecordBindings::GradientCleanup),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Gradient::INTERNAL_CALL_Evaluate", NativeRecordBindings::INTERNAL_CALL_GradientEvaluate),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.AnimationCurve::Init", NativeRecordBindings::AnimationCurveInit),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.AnimationCurve::Cleanup", NativeRecordBindings::AnimationCurveCleanup),
    // The GUI module's table binds these two same functions.
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUIStyle::Init", GUIStyleObjectInit),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUIStyle::Cleanup", GUIStyleObjectCleanup),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::get_left", NativeRecordBindings::RectOffset_get_left),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::set_left", NativeRecordBindings::RectOffset_set_left),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::get_right", NativeRecordBindings::RectOffset_get_right),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::set_right", NativeRecordBindings::RectOffset_set_right),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::get_top", NativeRecordBindings::RectOffset_get_top),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::set_top", NativeRecordBindings::RectOffset_set_top),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::get_bottom", NativeRecordBindings::RectOffset_get_bottom),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::set_bottom", NativeRecordBindings::RectOffset_set_bottom),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::get_horizontal", NativeRecordBindings::RectOffset_get_horizontal),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::get_vertical", NativeRecordBindings::RectOffset_get_vertical),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::INTERNAL_CALL_Add", NativeRecordBindings::INTERNAL_CALL_RectOffsetAdd),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.RectOffset::INTERNAL_CALL_Remove", NativeRecordBindings::INTERNAL_CALL_RectOffsetRemove))
