/*
 * Passes the managed RectTransform's property calls to the native object. Each function resolves
 * self through ScriptingSelf, then copies a value out through a pointer or hands one to a setter;
 * a macro writes the pairs that differ only in name. The calls about driven properties store
 * nothing and exist to check self and give a fixed answer.
 */
#include "Runtime/Objects/Bindings/RectTransformBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/RectTransform.h"

#include <iterator>

namespace RectTransformBindings
{
// The rectangle has a getter only, so it stays outside the macro, which always makes a pair.
void INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = ScriptingSelf<RectTransform>(self).GetRect();
}

// The first argument forms the binding's name and the second the native accessor's. For example,
// anchorMin and AnchorMin give INTERNAL_get_anchorMin calling GetAnchorMin, and the matching
// setter.
#define RECT_TRANSFORM_PROPERTY(name, Name)                                                                  \
    void INTERNAL_get_##name(ScriptingObjectPtr self, Vector2f* value)                                       \
    {                                                                                                        \
        *value = ScriptingSelf<RectTransform>(self).Get##Name();                                             \
    }                                                                                                        \
    void INTERNAL_set_##name(ScriptingObjectPtr self, const Vector2f& value)                                 \
    {                                                                                                        \
        ScriptingSelf<RectTransform>(self).Set##Name(value);                                                 \
    }
RECT_TRANSFORM_PROPERTY(anchorMin, AnchorMin)
RECT_TRANSFORM_PROPERTY(anchorMax, AnchorMax)
RECT_TRANSFORM_PROPERTY(anchoredPosition, AnchoredPosition)
RECT_TRANSFORM_PROPERTY(sizeDelta, SizeDelta)
RECT_TRANSFORM_PROPERTY(pivot, Pivot)
#undef RECT_TRANSFORM_PROPERTY

ScriptingObjectPtr get_drivenByObject(ScriptingObjectPtr self)
{
    // The result is dropped on purpose: the call is here to raise the exception when self has no
    // native object.
    ScriptingSelf<RectTransform>(self);
    return nullptr;
}
void set_drivenByObject(ScriptingObjectPtr self, ScriptingObjectPtr)
{
    // The new driver is ignored, so a later get_drivenByObject still returns null.
    ScriptingSelf<RectTransform>(self);
}
int get_drivenProperties(ScriptingObjectPtr self)
{
    ScriptingSelf<RectTransform>(self);
    // Zero matches the setter, which discards its value.
    return 0;
}
void set_drivenProperties(ScriptingObjectPtr self, int)
{
    ScriptingSelf<RectTransform>(self);
}
} // namespace RectTransformBindings

namespace DrivenRectTransformTrackerBindings
{
bool CanRecordModifications()
{
    return true;
}
} // namespace DrivenRectTransformTrackerBindings

// The macro's functions must be listed one by one under their full generated names, since the
// table does not follow from the property list.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    RectTransform,
    SCRIPTING_INTERNAL_CALL("NimboEngine.DrivenRectTransformTracker", DrivenRectTransformTrackerBindings,
                            CanRecordModifications),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.RectTransform", RectTransformBindings, INTERNAL_get_rect,
                                 INTERNAL_get_anchorMin, INTERNAL_set_anchorMin, INTERNAL_get_anchorMax,
                                 INTERNAL_set_anchorMax, INTERNAL_get_anchoredPosition,
                                 INTERNAL_set_anchoredPosition, INTERNAL_get_sizeDelta,
                                 INTERNAL_set_sizeDelta, INTERNAL_get_pivot, INTERNAL_set_pivot,
                                 get_drivenByObject, set_drivenByObject, get_drivenProperties,
                                 set_drivenProperties))
