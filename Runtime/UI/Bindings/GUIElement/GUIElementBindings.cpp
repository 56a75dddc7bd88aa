/*
 * Carries script calls on the legacy GUI elements into their native objects. Each function
 * resolves the managed self through ScriptingSelf and then reads or stores one property or runs
 * one query, turning native results back into managed wrappers. The two GUIElement queries take
 * their rectangle from ElementCameraRect, so they agree on what a missing camera means. Reading a
 * border builds a new managed offset; setting one copies the numbers out of the offset's native
 * record. The table at the end ties the functions to the names that scripts call.
 */
#include "Runtime/UI/Bindings/GUIElement/GUIElementBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ScriptingAPI/NativeRecordBindings.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/UI/GUIElement.h"

namespace
{
// The camera's pixel rectangle; the whole screen without a camera.
Rectf ElementCameraRect(ScriptingObjectPtr camera)
{
    // The wrapper may resolve to no native camera; the call then goes on to the screen size and
    // does not fail.
    if (const Camera* native = ScriptingObjectToNative<Camera>(camera))
        return native->GetPixelRect();
    const ScreenManager* screen = GetScreenManager();
    // Without a screen manager the rectangle is empty at the origin, so the callers still compute
    // with defined numbers.
    return screen != nullptr ? Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()))
                             : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

namespace GUIElementBindings
{
bool INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector2f* screenPosition, ScriptingObjectPtr camera)
{
    // Self is resolved first, so a null one raises before a camera rectangle is worked out.
    const GUIElement& element = ScriptingSelf<GUIElement>(self);
    return element.HitTest(*screenPosition, ElementCameraRect(camera));
}

void INTERNAL_CALL_GetScreenRect(ScriptingObjectPtr self, ScriptingObjectPtr camera, Rectf* value)
{
    const GUIElement& element = ScriptingSelf<GUIElement>(self);
    *value = element.GetScreenRect(ElementCameraRect(camera));
}

void GUITexture_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ScriptingSelf<GUITexture>(self).GetColor();
}

void GUITexture_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    ScriptingSelf<GUITexture>(self).SetColor(*value);
}

ScriptingObjectPtr GUITexture_get_texture(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<GUITexture>(self).GetTexture());
}

void GUITexture_set_texture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // A wrapper that resolves to no native texture reaches the setter as a null pointer; no
    // exception is raised for it here.
    ScriptingSelf<GUITexture>(self).SetTexture(ScriptingObjectToNative<Texture>(texture));
}

void GUITexture_INTERNAL_get_pixelInset(ScriptingObjectPtr self, Rectf* value)
{
    *value = ScriptingSelf<GUITexture>(self).GetPixelInset();
}

void GUITexture_INTERNAL_set_pixelInset(ScriptingObjectPtr self, const Rectf* value)
{
    ScriptingSelf<GUITexture>(self).SetPixelInset(*value);
}

ScriptingObjectPtr GUITexture_get_border(ScriptingObjectPtr self)
{
    // Taken before the allocation, so a bad self raises without leaving a fresh managed object
    // behind.
    const GUITexture& texture = ScriptingSelf<GUITexture>(self);
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "RectOffset");
    ScriptingObjectPtr offset = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    // One test for two failures, the class not being found and the allocation giving nothing; the
    // script gets null for both.
    if (offset == nullptr)
        return nullptr;
    // No constructor runs: the record is made here, as the offset's own constructor makes it.
    NativeRecordBindings::RectOffsetInit(offset);
    // The braces fill the record by position, so the values must stay in its field order: left,
    // right, top, bottom.
    if (RectOffset* record = GetScriptNativePointer<RectOffset>(offset))
        *record = RectOffset{texture.GetLeftBorder(), texture.GetRightBorder(), texture.GetTopBorder(),
                             texture.GetBottomBorder()};
    return offset;
}

void GUITexture_set_border(ScriptingObjectPtr self, ScriptingObjectPtr offset)
{
    // The offset is looked at before self, so an offset without a record raises "GetRef" even when
    // self is null too.
    const RectOffset* record = GetScriptNativePointer<RectOffset>(offset);
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // Copied out before self is resolved, so the borders are passed on as plain numbers and not
    // read through the offset's record.
    const RectOffset value = *record;
    ScriptingSelf<GUITexture>(self).SetBorders(value.left, value.right, value.top, value.bottom);
}

ScriptingObjectPtr GUILayer_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition)
{
    // The layer is handed all three components of the point, where the hit test of a single
    // element takes x and y.
    return ScriptingWrapperFor(ScriptingSelf<GUILayer>(self).HitTest(*screenPosition));
}
} // namespace GUIElementBindings

// The names are written out one by one because one C++ namespace serves three managed classes. The
// GUITexture_ and GUILayer_ prefixes are part of the C++ names only, so the managed name cannot be
// formed from the function's.
DEFINE_SCRIPTING_INTERNAL_CALLS(GUIElement,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUIElement::INTERNAL_CALL_HitTest", GUIElementBindings::INTERNAL_CALL_HitTest),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUIElement::INTERNAL_CALL_GetScreenRect", GUIElementBindings::INTERNAL_CALL_GetScreenRect),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUITexture::INTERNAL_get_color", GUIElementBindings::GUITexture_INTERNAL_get_color),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUITexture::INTERNAL_set_color", GUIElementBindings::GUITexture_INTERNAL_set_color),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUITexture::get_texture", GUIElementBindings::GUITexture_get_texture),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUITexture::set_texture", GUIElementBindings::GUITexture_set_texture),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUITexture::INTERNAL_get_pixelInset", GUIElementBindings::GUITexture_INTERNAL_get_pixelInset),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUITexture::INTERNAL_set_pixelInset", GUIElementBindings::GUITexture_INTERNAL_set_pixelInset),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUITexture::get_border", GUIElementBindings::GUITexture_get_border),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUITexture::set_border", GUIElementBindings::GUITexture_set_border),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUILayer::INTERNAL_CALL_HitTest", GUIElementBindings::GUILayer_INTERNAL_CALL_HitTest))
