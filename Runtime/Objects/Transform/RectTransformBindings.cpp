/*
 * Exposes RectTransform to managed code as a table of internal calls. Each RectTransform entry
 * resolves the wrapper through SelfRect, which raises a null reference exception when no native
 * object is behind it, and then forwards to the native getter or setter. Values travel through out
 * pointers and references, and the setters keep the native rules, including the tolerance and the
 * layout pass.
 */
#include "Runtime/Objects/Transform/RectTransformBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/RectTransform.h"

#include <iterator>

namespace
{
// The reference is valid only because the raise does not return; every entry must come through
// here before using the object.
RectTransform& SelfRect(ScriptingObjectPtr self)
{
    RectTransform* rect = ScriptingObjectToNative<RectTransform>(self);
    if (rect == nullptr)
        RaiseNullReferenceException();
    return *rect;
}
} // namespace

namespace RectTransformBindings
{
// Can run a pending layout and send its messages, since GetRect does.
void INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = SelfRect(self).GetRect();
}

// The lower-case name forms the internal call and the upper-case one picks the native accessor:
// (pivot, Pivot) gives INTERNAL_get_pivot calling GetPivot.
#define RECT_TRANSFORM_PROPERTY(name, Name)                                                                  \
    void INTERNAL_get_##name(ScriptingObjectPtr self, Vector2f* value)                                       \
    {                                                                                                        \
        *value = SelfRect(self).Get##Name();                                                                 \
    }                                                                                                        \
    void INTERNAL_set_##name(ScriptingObjectPtr self, const Vector2f& value)                                 \
    {                                                                                                        \
        SelfRect(self).Set##Name(value);                                                                     \
    }
RECT_TRANSFORM_PROPERTY(anchorMin, AnchorMin)
RECT_TRANSFORM_PROPERTY(anchorMax, AnchorMax)
RECT_TRANSFORM_PROPERTY(anchoredPosition, AnchoredPosition)
RECT_TRANSFORM_PROPERTY(sizeDelta, SizeDelta)
RECT_TRANSFORM_PROPERTY(pivot, Pivot)
#undef RECT_TRANSFORM_PROPERTY

ScriptingObjectPtr get_drivenByObject(ScriptingObjectPtr self)
{
    // Called for its null check alone; no driving object is kept, so the answer is always null.
    SelfRect(self);
    return nullptr;
}
void set_drivenByObject(ScriptingObjectPtr self, ScriptingObjectPtr)
{
    // The check still raises for a missing native object, while the value itself is dropped.
    SelfRect(self);
}
int get_drivenProperties(ScriptingObjectPtr self)
{
    SelfRect(self);
    // Zero whatever was set before, because the setter stores nothing.
    return 0;
}
void set_drivenProperties(ScriptingObjectPtr self, int)
{
    SelfRect(self);
}
} // namespace RectTransformBindings

namespace DrivenRectTransformTrackerBindings
{
bool CanRecordModifications()
{
    return true;
}
} // namespace DrivenRectTransformTrackerBindings

#define RECT_TRANSFORM_INTERNAL_CALL(name)                                                                   \
    SCRIPTING_INTERNAL_CALL("NimboEngine.RectTransform", RectTransformBindings, name)
// Names and signatures must match the managed declarations. The tests fix the count at 16 and the
// first two entries, so a new call belongs further down and changes that count.
DEFINE_SCRIPTING_INTERNAL_CALLS(RectTransform,
    SCRIPTING_INTERNAL_CALL("NimboEngine.DrivenRectTransformTracker", DrivenRectTransformTrackerBindings,
                            CanRecordModifications),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_get_rect),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_get_anchorMin),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_set_anchorMin),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_get_anchorMax),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_set_anchorMax),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_get_anchoredPosition),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_set_anchoredPosition),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_get_sizeDelta),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_set_sizeDelta),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_get_pivot),
    RECT_TRANSFORM_INTERNAL_CALL(INTERNAL_set_pivot),
    RECT_TRANSFORM_INTERNAL_CALL(get_drivenByObject),
    RECT_TRANSFORM_INTERNAL_CALL(set_drivenByObject),
    RECT_TRANSFORM_INTERNAL_CALL(get_drivenProperties),
    RECT_TRANSFORM_INTERNAL_CALL(set_drivenProperties))
#undef RECT_TRANSFORM_INTERNAL_CALL
