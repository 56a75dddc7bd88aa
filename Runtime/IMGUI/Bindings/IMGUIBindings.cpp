/*
 * Connects the script classes of the immediate-mode GUI to the native GUI code. Script objects for
 * events, styles, style states and offsets keep the address of a native record right after their
 * managed header; the helpers at the top read that address and raise a null-reference exception
 * where a record is required but absent. Calls then fetch the current display's state, and those
 * that draw or handle controls also need a current event, without which they do nothing or return
 * a neutral value. Numbers from scripts are largely made finite, and enumerations range-checked,
 * before they are stored. The tables at the end pair script names with these functions.
 */
#include "Runtime/IMGUI/Bindings/IMGUIBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingCache.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Mono/GUIStyleLifetime.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/ClipboardHooks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/UI/Font.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The slot is the first bytes after the managed header, so the script classes must keep their
// native pointer as their first field. With a 16-byte header it starts at byte 16. The object is
// not tested for null here; callers do that.
void* EventSlot(ScriptingObjectPtr self)
{
    return reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize;
}

// Null for a null object as well as for one whose slot is empty, which lets Init and Cleanup treat
// both alike.
InputEvent* EventRecordOrNull(ScriptingObjectPtr self)
{
    InputEvent* event = nullptr;
    if (self != nullptr)
        std::memcpy(&event, EventSlot(self), sizeof(event));
    return event;
}

// The form for calls that cannot go on without a record. The dereference relies on the raise
// leaving the function.
InputEvent& EventRecord(ScriptingObjectPtr self)
{
    InputEvent* event = EventRecordOrNull(self);
    if (event == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *event;
}

// Only overwrites the slot: whoever calls it deals with the record that was there, and has checked
// that the object is not null.
void StoreEventRecord(ScriptingObjectPtr self, InputEvent* event)
{
    std::memcpy(EventSlot(self), &event, sizeof(event));
}

// The highest event type the GUI knows; a script's larger or negative type is not stored.
constexpr int32_t kLastEventType = kGUIEventContextClick;

// NaN and both infinities become 0, so one bad script number cannot spread through later layout
// arithmetic.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Each channel is treated alone and nothing is clamped: (NaN, 0.5, 2, 1) becomes (0, 0.5, 2, 1).
ColorRGBAf FiniteColor(const ColorRGBAf& color)
{
    return ColorRGBAf(Finite(color.r), Finite(color.g), Finite(color.b), Finite(color.a));
}

// Read-only access to a style's record, raising for a null style or one without a record. Drawing
// and measuring calls run it before they look at the GUI state, so a missing style is reported
// even outside a pass.
const GUIStyle& StyleRecord(ScriptingObjectPtr style)
{
    const GUIStyle* record = NativeGUIStyle(style);
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *record;
}

// The writable form, used by the setters and by the calls that hand out or replace parts of a
// style.
GUIStyle& MutableStyleRecord(ScriptingObjectPtr style)
{
    GUIStyle* record = NativeGUIStyle(style);
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *record;
}

// The current display's state with an event to read; null outside the module's life.
DisplayGUIState* ControlState()
{
    DisplayGUIState* state = GetCurrentGUIState();
    // Callers pass the state on by reference, so both pointers are settled here and a single null
    // test is enough for them.
    return state != nullptr && state->currentEvent != nullptr ? state : nullptr;
}

// The untyped reading of the same slot, for style states, styles and offsets. The caller casts it
// to the record its script class keeps.
void* RecordPointer(ScriptingObjectPtr self)
{
    void* record = nullptr;
    if (self != nullptr)
        std::memcpy(&record, EventSlot(self), sizeof(record));
    return record;
}

// Neither frees nor releases the record it replaces; each caller does so in the way that record is
// owned.
void StoreRecordPointer(ScriptingObjectPtr self, const void* record)
{
    std::memcpy(EventSlot(self), &record, sizeof(record));
}

// Whether a state or offset object points into a style's record (its m_SourceStyle is set)
// rather than owning its own.
bool TakenFromStyle(ScriptingObjectPtr self)
{
    // The field is found by its name in the script class. If it were renamed there, objects
    // pointing into a style would count as owners, and their clean-up would delete memory in the
    // middle of a style's record.
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(self), "m_SourceStyle");
    if (field == nullptr)
        return false;
    ScriptingObjectPtr source = nullptr;
    // The field offset counts from the start of the object, header included, unlike the slot
    // above, which adds the header size itself.
    std::memcpy(&source, reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field), sizeof(source));
    return source != nullptr;
}

// Serves states that own their record and states that point into a style alike; a write through
// the latter changes the style itself.
GUIStyleState& StateRecord(ScriptingObjectPtr self)
{
    GUIStyleState* record = static_cast<GUIStyleState*>(RecordPointer(self));
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *record;
}

// A loaded object only: looked up under the registry lock, never loaded (the loading thread's form).
Object* LoadedObjectOnly(InstanceID id)
{
    LockObjectRegistry();
    Object* object = Object::IDToPointer(id);
    UnlockObjectRegistry();
    return object;
}

// The states in managed order: normal, hover, active, focused, then the four "on" ones.
GUIStyleState& StyleStateAt(GUIStyle& style, int index)
{
    // Only addresses are gathered here, so building the list before the index is checked reads
    // nothing. Index 5, for example, is m_OnHover.
    GUIStyleState* const states[] = {&style.m_Normal,   &style.m_Hover,   &style.m_Active,   &style.m_Focused,
                                     &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    // The upper bound is the length of the list above, and the two have to change together.
    if (index < 0 || index >= 8)
        RaiseIndexOutOfRangeException("Index out of range: %d", index);
    return *states[index];
}

// Border, margin, padding, overflow.
RectOffset& RectOffsetAt(GUIStyle& style, int index)
{
    RectOffset* const offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    if (index < 0 || index >= 4)
        RaiseIndexOutOfRangeException("Index out of range: %d", index);
    return *offsets[index];
}

// A null script string becomes empty text, so the tooltip setters need no test of their own.
UTF16String ScriptText(ScriptingStringPtr text)
{
    return UTF16String(text != nullptr ? ScriptingStringToUTF8(text).c_str() : "", kMemUTF16String);
}

// Scripts get an empty string instead of null when there is no text or no GUI state.
ScriptingStringPtr TextOrEmpty(const UTF16String* text)
{
    return text != nullptr ? text->ToScriptingString() : ScriptingStringNew("");
}
} // namespace

namespace EventBindings
{
// Gives the event object a fresh record of its own, which Cleanup later frees.
void Init(ScriptingObjectPtr self, int displayIndex)
{
    if (self == nullptr)
        return;
    // A second Init frees the record the first made.
    if (InputEvent* previous = EventRecordOrNull(self))
        NIMBO_DELETE(previous, kMemEditorGui);
    InputEvent* event = NIMBO_NEW(InputEvent, kMemEditorGui);
    // A display outside 0 to kGUIDisplayCount - 1 becomes display 0, since the index is later used
    // to find a GUI state.
    event->Init(displayIndex >= 0 && displayIndex < kGUIDisplayCount ? displayIndex : 0);
    StoreEventRecord(self, event);
}

// Makes a separate record with the contents of the other event, so that the two objects can change
// independently.
void InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Read before the test of self, so a source without a record raises even when there is no
    // object to fill.
    const InputEvent& source = EventRecord(other);
    if (self == nullptr)
        return;
    if (InputEvent* previous = EventRecordOrNull(self))
        NIMBO_DELETE(previous, kMemEditorGui);
    StoreEventRecord(self, NIMBO_NEW(InputEvent, kMemEditorGui, source));
}

// Only the engine's assembly passes a pointer here (a display's own event record); the object
// does not own it and its clean-up must not free it, so the managed side keeps such objects
// for the engine's events alone.
void InitPtr(ScriptingObjectPtr self, void* pointer)
{
    if (self != nullptr)
        StoreEventRecord(self, static_cast<InputEvent*>(pointer));
}

// The slot is emptied before the record is deleted: a second clean-up then finds nothing to free,
// and a later property access raises instead of reading freed memory.
void Cleanup(ScriptingObjectPtr self)
{
    InputEvent* event = EventRecordOrNull(self);
    if (event == nullptr)
        return;
    StoreEventRecord(self, nullptr);
    NIMBO_DELETE(event, kMemEditorGui);
}

// The type as the GUI sees it, worked out from the stored type and the state of the display the
// event names, not of the current display. Without such a state the stored type is returned.
int get_type(ScriptingObjectPtr self)
{
    InputEvent& event = EventRecord(self);
    const DisplayGUIState* state = GetGUIState(event.displayIndex);
    return state != nullptr ? GetEventType(*state, event) : event.type;
}

// An unknown type is ignored without an exception and the event keeps the one it had.
void set_type(ScriptingObjectPtr self, int type)
{
    InputEvent& event = EventRecord(self);
    if (type >= 0 && type <= kLastEventType)
        event.type = type;
}

// Marks the event as consumed by changing its type alone; position, button and keys stay readable.
// PopEvent drops queued events with this type.
void Internal_Use(ScriptingObjectPtr self)
{
    EventRecord(self).type = InputEvent::kUsed;
}

// The stored type with no filtering by display state, in contrast to get_type.
int get_rawType(ScriptingObjectPtr self)
{
    return EventRecord(self).type;
}

// As get_type, but the answer also depends on the control asking, so one event can give different
// types to different controls.
int GetTypeForControl(ScriptingObjectPtr self, int controlId)
{
    InputEvent& event = EventRecord(self);
    const DisplayGUIState* state = GetGUIState(event.displayIndex);
    return state != nullptr ? GetEventTypeForControl(*state, event, controlId) : event.type;
}

// The event is resolved before the value is tested, so an event without a record raises even for a
// null value. Each coordinate is made finite on its own.
void INTERNAL_CALL_Internal_SetMousePosition(ScriptingObjectPtr self, const Vector2f* value)
{
    InputEvent& event = EventRecord(self);
    if (value != nullptr)
        event.mousePosition = Vector2f(Finite(value->x), Finite(value->y));
}

// The position comes back through the pointer, and a null pointer is simply ignored.
void Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* value)
{
    InputEvent& event = EventRecord(self);
    if (value != nullptr)
        *value = event.mousePosition;
}

// Kept apart from the position: setting one does not adjust the other.
void INTERNAL_CALL_Internal_SetMouseDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    InputEvent& event = EventRecord(self);
    if (value != nullptr)
        event.mouseDelta = Vector2f(Finite(value->x), Finite(value->y));
}

void Internal_GetMouseDelta(ScriptingObjectPtr self, Vector2f* value)
{
    InputEvent& event = EventRecord(self);
    if (value != nullptr)
        *value = event.mouseDelta;
}

int get_button(ScriptingObjectPtr self)
{
    return EventRecord(self).button;
}

// Stored as given, with no range check, so readers of the field must cope with any number.
void set_button(ScriptingObjectPtr self, int value)
{
    EventRecord(self).button = value;
}

int get_modifiers(ScriptingObjectPtr self)
{
    return EventRecord(self).modifiers;
}

// The whole set of bits is replaced, not merged: a script that wants to add one has to read the
// old value first.
void set_modifiers(ScriptingObjectPtr self, int value)
{
    EventRecord(self).modifiers = value;
}

float get_pressure(ScriptingObjectPtr self)
{
    return EventRecord(self).pressure;
}

// Made finite but not limited to a range, so negative values and values above 1 are kept.
void set_pressure(ScriptingObjectPtr self, float value)
{
    EventRecord(self).pressure = Finite(value);
}

int get_clickCount(ScriptingObjectPtr self)
{
    return EventRecord(self).clickCount;
}

// Any count is accepted, zero and negative ones included.
void set_clickCount(ScriptingObjectPtr self, int value)
{
    EventRecord(self).clickCount = value;
}

// One 16-bit unit, as in a script's char; a character beyond that range does not fit in a single
// event.
uint16_t get_character(ScriptingObjectPtr self)
{
    return EventRecord(self).character;
}

void set_character(ScriptingObjectPtr self, uint16_t value)
{
    EventRecord(self).character = value;
}

int get_keyCode(ScriptingObjectPtr self)
{
    return EventRecord(self).keyCode;
}

// The record keeps 16 bits: a larger code is refused rather than cut to another key.
void set_keyCode(ScriptingObjectPtr self, int value)
{
    InputEvent& event = EventRecord(self);
    // Cut to 16 bits, 65601 would turn into 65 and name a different key. It leaves the old code in
    // place instead.
    if (value >= 0 && value <= UINT16_MAX)
        event.keyCode = static_cast<uint16_t>(value);
}

ScriptingStringPtr get_commandName(ScriptingObjectPtr self)
{
    // A record without a command holds null, which scripts see as an empty string.
    const char* name = EventRecord(self).GetCommandName();
    return ScriptingStringNew(name != nullptr ? name : "");
}

// "" (or null) stands for no command name.
void set_commandName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    InputEvent& event = EventRecord(self);
    // The converted string is held in a local so that the pointer taken from it stays valid during
    // the call below.
    const core::string text = name != nullptr ? ScriptingStringToUTF8(name) : core::string();
    event.SetCommandName(text.empty() ? nullptr : text.c_str());
}

int get_displayIndex(ScriptingObjectPtr self)
{
    return EventRecord(self).displayIndex;
}

int GetEventCount()
{
    return GetGUIEventManager().GetEventCount();
}

// The GUI's use of a queued event makes it Used, and the queue never hands out a used one.
bool PopEvent(ScriptingObjectPtr outEvent)
{
    // Resolved before the queue is touched: an object without a record raises here and no queued
    // event is lost.
    InputEvent& out = EventRecord(outEvent);
    GUIEventManager& queue = GetGUIEventManager();
    InputEvent next;
    // Used events are taken out and dropped on the way. With a used event followed by a key press
    // in the queue, one call removes both and returns the key press.
    while (queue.PopEvent(next))
    {
        if (next.type == InputEvent::kUsed)
            continue;
        // The script's event is written only on success, so after a false result it still holds
        // its former contents.
        out = next;
        return true;
    }
    return false;
}

// A display out of range is ignored and the old one stays, while Init falls back to display 0.
void set_displayIndex(ScriptingObjectPtr self, int displayIndex)
{
    InputEvent& event = EventRecord(self);
    if (displayIndex >= 0 && displayIndex < kGUIDisplayCount)
        event.displayIndex = displayIndex;
}

// The display the event names reads it from now on (the master event's record).
void Internal_SetNativeEvent(void* pointer)
{
    // The display is handed the pointer itself, so the record has to stay alive for as long as it
    // is the current event. A null pointer is ignored here rather than raised.
    InputEvent* event = static_cast<InputEvent*>(pointer);
    if (event == nullptr)
        return;
    if (DisplayGUIState* state = GetGUIState(event->displayIndex))
        SetCurrentEvent(*state, event);
}
} // namespace EventBindings

namespace GUIBindings
{
// Reads 0 while there is no GUI state; set_depth drops its value in the same situation.
int get_depth()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr ? state->depth : 0;
}

void set_depth(int depth)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        state->depth = depth;
}

// Without a state the color is opaque white, which leaves a drawing's own colors unchanged when
// multiplied in.
void INTERNAL_get_color(ColorRGBAf* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? state->color : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

// A color with a bad channel is still stored, with that channel at 0; a null one leaves the old
// color.
void INTERNAL_set_color(const ColorRGBAf* value)
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && value != nullptr)
        state->color = FiniteColor(*value);
}

// Background, content and overall color are three separate fields of the state, each with white as
// its fallback.
void INTERNAL_get_backgroundColor(ColorRGBAf* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? state->backgroundColor : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

// Changes only the background field; the overall color set by INTERNAL_set_color stays as it is.
void INTERNAL_set_backgroundColor(const ColorRGBAf* value)
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && value != nullptr)
        state->backgroundColor = FiniteColor(*value);
}

void INTERNAL_get_contentColor(ColorRGBAf* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? state->contentColor : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

// Goes through the same per-channel clean-up as the other two colors.
void INTERNAL_set_contentColor(const ColorRGBAf* value)
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && value != nullptr)
        state->contentColor = FiniteColor(*value);
}

// The flag is a number in the state, so it is compared with zero here and written back as 0 or 1.
// Without a state nothing counts as changed.
bool get_changed()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr && state->changed != 0;
}

void set_changed(bool value)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        state->changed = value ? 1 : 0;
}

// Without a state the GUI counts as enabled, the opposite fallback to get_changed.
bool get_enabled()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state == nullptr || state->enabled != 0;
}

void set_enabled(bool value)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        state->enabled = value ? 1 : 0;
}

// A fixed answer that does not depend on the GUI state.
bool get_usePageScrollbars()
{
    return true;
}

// Returns the toggle's new value. When there is no pass or no rectangle the given value comes
// back, so a script that assigns the result to its own variable keeps its setting.
bool INTERNAL_CALL_DoToggle(const Rectf* position, int id, bool value, ScriptingObjectPtr content,
                            ScriptingObjectPtr style)
{
    const GUIStyle& record = StyleRecord(style);
    DisplayGUIState* state = ControlState();
    if (state == nullptr || position == nullptr)
        return value;
    return IMGUI::DoToggle(*state, *position, id, value, TempGUIContent(content), record);
}

// A rectangle that is not finite draws and takes nothing (the style code refuses it too).
void INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectPtr content, ScriptingObjectPtr style)
{
    // The style is resolved first, so a missing one raises even when nothing would be drawn.
    const GUIStyle& record = StyleRecord(style);
    DisplayGUIState* state = ControlState();
    if (state == nullptr || position == nullptr)
        return;
    IMGUI::DoLabel(*state, *position, TempGUIContent(content), record);
}

// False both when the button was not pressed and when there is no pass to draw it in.
bool INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObjectPtr content, ScriptingObjectPtr style)
{
    const GUIStyle& record = StyleRecord(style);
    DisplayGUIState* state = ControlState();
    if (state == nullptr || position == nullptr)
        return false;
    return IMGUI::DoButton(*state, *position, TempGUIContent(content), record);
}

// The title style may be null (no title is drawn); the rectangle comes back in value.
void INTERNAL_CALL_DoWindow(int id, const Rectf* clientRect, ScriptingObjectPtr func, ScriptingObjectPtr title,
                            ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRectOnLayout, Rectf* value)
{
    // The function, style and skin are passed on as script objects and are not resolved here, so
    // unlike the other controls a null style raises nothing at this point.
    DisplayGUIState* state = ControlState();
    if (value == nullptr)
        return;
    *value = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // The result is already a zero rectangle by now, so a script that returns early here still
    // reads defined numbers.
    if (state == nullptr || clientRect == nullptr)
        return;
    *value = IMGUI::DoWindow(*state, id, *clientRect, func, TempGUIContent(title), style, skin, forceRectOnLayout,
                             false);
}

// The modal window always takes the given rectangle.
void INTERNAL_CALL_DoModalWindow(int id, const Rectf* clientRect, ScriptingObjectPtr func, ScriptingObjectPtr content,
                                 ScriptingObjectPtr style, ScriptingObjectPtr skin, Rectf* value)
{
    // Shares the window code with INTERNAL_CALL_DoWindow. The last two arguments differ: the
    // rectangle is forced, and the window is marked modal.
    DisplayGUIState* state = ControlState();
    if (value == nullptr)
        return;
    *value = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // As for ordinary windows, the zero rectangle written above is the answer outside a pass.
    if (state == nullptr || clientRect == nullptr)
        return;
    *value = IMGUI::DoWindow(*state, id, *clientRect, func, TempGUIContent(content), style, skin, true, true);
}

ScriptingStringPtr Internal_GetTooltip()
{
    // Only the state is needed, not a current event, so the tooltip can also be read between
    // events.
    const DisplayGUIState* state = GetCurrentGUIState();
    return TextOrEmpty(state != nullptr ? ::GetTooltip(*state) : nullptr);
}

// A null string clears the tooltip to empty text; without a state the call is dropped.
void Internal_SetTooltip(ScriptingStringPtr tooltip)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        ::SetTooltip(*state, ScriptText(tooltip));
}

// Read separately from the ordinary tooltip; its setter is bound on the style class, as
// INTERNAL_CALL_SetMouseTooltip.
ScriptingStringPtr Internal_GetMouseTooltip()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return TextOrEmpty(state != nullptr ? ::GetMouseTooltip(*state) : nullptr);
}

// The leading :: is needed: without it the name would find this very function and call it without
// end. The same holds for the other wrappers that share a name with the function they call.
void InitializeGUIClipTexture()
{
    ::InitializeGUIClipTexture();
}

// The script's blend material is the one the GUI draws clipped content with.
ScriptingObjectPtr get_blendMaterial()
{
    return ScriptingWrapperFor(IMGUI::GetGUIClipMaterial());
}

ScriptingObjectPtr get_blitMaterial()
{
    return ScriptingWrapperFor(IMGUI::GetGUIBlitMaterial());
}

// A null name is passed on as an empty one.
void SetNextControlName(ScriptingStringPtr name)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        ::SetNextControlName(*state, name != nullptr ? ScriptingStringToUTF8(name) : core::string());
}

// The converted name is a temporary that lasts until the end of the full expression, long enough
// for the script string to be made from it. No state reads as no focused name.
ScriptingStringPtr GetNameOfFocusedControl()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return ScriptingStringNew(state != nullptr ? ::GetNameOfFocusedControl(*state).c_str() : "");
}

// Null and the empty string are the same request here.
void FocusControl(ScriptingStringPtr name)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        ::FocusControl(*state, name != nullptr ? ScriptingStringToUTF8(name) : core::string());
}

// Does nothing, but the call table names it, so the function has to exist.
void InternalRepaintEditorWindow() {}

// Dragging depends on the mouse event being handled, hence the stricter ControlState; the ordering
// and focus calls below need only the state.
void INTERNAL_CALL_DragWindow(const Rectf* position)
{
    DisplayGUIState* state = ControlState();
    if (state != nullptr && position != nullptr)
        ::DragWindow(*state, *position);
}

void BringWindowToFront(int id)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        ::BringWindowToFront(*state, id);
}

void BringWindowToBack(int id)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        ::BringWindowToBack(*state, id);
}

void FocusWindow(int id)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        ::FocusWindow(*state, id);
}

// An id of -1 stands for no window, so focus is taken away by the same path that gives it.
void UnfocusWindow()
{
    FocusWindow(-1);
}

// Begin and end test the same condition, so outside a pass neither of them reaches the window
// code.
void Internal_BeginWindows()
{
    if (DisplayGUIState* state = ControlState())
        ::BeginWindows(*state, false, true);
}

void Internal_EndWindows()
{
    if (DisplayGUIState* state = ControlState())
        ::EndWindows(*state, true);
}
} // namespace GUIBindings

namespace GUILayoutUtilityBindings
{
// A zero rectangle is the answer without a state; a null pointer makes the call do nothing.
void INTERNAL_CALL_Internal_GetWindowRect(int id, Rectf* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? ::GetWindowRect(*state, id) : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Bad numbers are replaced one at a time: (10, 20, NaN, 50) moves the window to (10, 20) with
// width 0 and height 50.
void INTERNAL_CALL_Internal_MoveWindow(int id, const Rectf* rect)
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && rect != nullptr)
        ::MoveWindow(*state, id, Rectf(Finite(rect->x), Finite(rect->y), Finite(rect->width), Finite(rect->height)));
}

// Covers the current display's windows only, as the state it asks belongs to that display.
void INTERNAL_CALL_GetWindowsBounds(Rectf* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? ::GetWindowsBounds(*state) : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace GUILayoutUtilityBindings

namespace GUISettingsBindings
{
// No system call gives the caret blink time here: the common desktop default of 530 ms.
constexpr float kCaretBlinkMilliseconds = 530.0f;
// Turns the blink period into a rate per second: 1000 / 530 is about 1.89.
float Internal_GetCursorFlashSpeed()
{
    return 1000.0f / kCaretBlinkMilliseconds;
}
} // namespace GUISettingsBindings

namespace GUIUtilityBindings
{
// Needs no GUI state, which is why the two functions below can fall back to it.
int GetPermanentControlID()
{
    return ::GetPermanentControlID();
}

// Outside a pass there is no control list to place the id in: a fresh id, never repeated.
int GetControlID(int hint, int focusType)
{
    DisplayGUIState* state = ControlState();
    return state != nullptr ? ::GetControlID(*state, hint, focusType) : ::GetPermanentControlID();
}

// A missing rectangle is handled like a missing pass: the caller still gets an id, but one that
// has no place in the control list.
int INTERNAL_CALL_Internal_GetNextControlID2(int hint, int focusType, const Rectf* rect)
{
    DisplayGUIState* state = ControlState();
    if (state == nullptr || rect == nullptr)
        return ::GetPermanentControlID();
    return GetControlIDWithRect(*state, hint, focusType, *rect);
}

// The fallback of 1 makes points and pixels equal, so a script can divide by the result outside a
// pass.
float Internal_GetPixelsPerPoint()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr ? state->pixelsPerPoint : 1.0f;
}

// The hot control lives in the shared state, one for all displays, while the keyboard control
// below belongs to the current display. 0 means that no control is hot.
int Internal_GetHotControl()
{
    const SharedControlState* shared = GetSharedControlState();
    return shared != nullptr ? shared->hotControl : 0;
}

// The new id replaces the old without a check of who holds it.
void Internal_SetHotControl(int id)
{
    if (SharedControlState* shared = GetSharedControlState())
        shared->hotControl = id;
}

void GrabMouseControl(int id)
{
    Internal_SetHotControl(id);
}

// Clears the hot control whichever control had taken it; no id is compared first.
void ReleaseMouseControl()
{
    Internal_SetHotControl(0);
}

// As 0 means no holder, asking with id 0 answers true while the mouse is free.
bool HasMouseControl(int id)
{
    return Internal_GetHotControl() == id;
}

// The same flag as the GUI class's changed property, so a write through either class is seen by
// both.
bool GetChanged()
{
    return GUIBindings::get_changed();
}

void SetChanged(bool value)
{
    GUIBindings::set_changed(value);
}

// Belongs to the current display, so switching displays can change the answer without any control
// losing focus.
int get_keyboardControl()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr ? state->keyboardControl : 0;
}

void set_keyboardControl(int id)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        state->keyboardControl = id;
}

// Reads guiDepth, a separate field from the depth that the GUI class sets and gets.
int Internal_GetGUIDepth()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr ? state->guiDepth : 0;
}

// Like changed, a number in the state read as a truth value, and false without a state.
bool get_mouseUsed()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr && state->mouseUsed != 0;
}

void set_mouseUsed(bool value)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        state->mouseUsed = value ? 1 : 0;
}

// The flag is held by the manager in an array with one entry per display, so the display index is
// checked against the array's size before the write.
void SetDidGUIWindowsEatLastEvent(bool value)
{
    GUIManager* manager = GetGUIManager();
    const int display = GetCurrentGUIDisplay();
    if (manager != nullptr && display >= 0 && display < kGUIDisplayCount)
        manager->windowsAteLastEvent[display] = value;
}

// Each step may be missing: no state, no window list yet, or no modal window in it. All of them
// read as false.
bool get_hasModalWindow()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr && state->windows != nullptr && state->windows->modalWindow != nullptr;
}

// The setting belongs to the input manager rather than to the GUI, so it is not tied to a display.
bool get_textFieldInput()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetTextFieldInput();
}

// Without an input manager the value is dropped, and the getter goes on answering false.
void set_textFieldInput(bool value)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(value);
}

// Through the platform's clipboard when it installed one; without one the buffer reads "".
ScriptingStringPtr get_systemCopyBuffer()
{
    // Reading and writing are separate hooks, each tested on its own, so a platform may install
    // just one.
    const ClipboardHooks& clipboard = GetClipboardHooks();
    return ScriptingStringNew(clipboard.getText != nullptr ? clipboard.getText().c_str() : "");
}

// A null text reaches the platform as an empty string. Without a hook the text is dropped and
// nothing is raised.
void set_systemCopyBuffer(ScriptingStringPtr text)
{
    const ClipboardHooks& clipboard = GetClipboardHooks();
    if (clipboard.setText != nullptr)
        clipboard.setText(text != nullptr ? ScriptingStringToUTF8(text) : core::string());
}

// The number picks the skin and is passed on unchecked; 0 is the one that Internal_GetDefaultSkin
// asks for.
ScriptingObjectPtr Internal_GetBuiltinSkin(int skin)
{
    return ScriptingWrapperFor(IMGUI::GetDefaultGUISkin(skin));
}

// The game's skin whatever the mode: the editor skins are not part of the player.
ScriptingObjectPtr Internal_GetDefaultSkin(int /*skinMode*/)
{
    return Internal_GetBuiltinSkin(0);
}

// This function and Internal_ExitGUI do nothing; they are here because the call table binds their
// names.
void UpdateUndoName() {}
void Internal_ExitGUI() {}
} // namespace GUIUtilityBindings

namespace GUIClipBindings
{
// Pushes a clip rectangle only when there is an event and all three values are given, since the
// event itself is passed to the clip code.
void INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset,
                        bool resetOffset)
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state == nullptr || state->currentEvent == nullptr || screenRect == nullptr || scrollOffset == nullptr ||
        renderOffset == nullptr)
        return;
    // All six numbers are made finite before the push, so what is stacked on top of this clip
    // never starts from NaN.
    const Rectf rect(Finite(screenRect->x), Finite(screenRect->y), Finite(screenRect->width),
                     Finite(screenRect->height));
    const Vector2f scroll(Finite(scrollOffset->x), Finite(scrollOffset->y));
    const Vector2f render(Finite(renderOffset->x), Finite(renderOffset->y));
    GUIClip::Push(*state->currentEvent, rect, scroll, render, resetOffset);
}

// Takes the current event too, for the same reason as the push, and does nothing between events.
void Pop()
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && state->currentEvent != nullptr)
        GUIClip::Pop(*state->currentEvent);
}

// Goes through the state's own clip object and hands it the pixel scale, which Push and Pop do not
// pass.
void Reapply()
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && state->currentEvent != nullptr)
        state->clip.Reapply(*state->currentEvent, state->pixelsPerPoint);
}

// The three rectangle getters differ only in which rectangle they ask the clip stack for; each
// gives a zero rectangle without a state.
void INTERNAL_CALL_GetTopRect(Rectf* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? state->clip.GetTopRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void INTERNAL_get_topmostRect(Rectf* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? state->clip.GetTopmostRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void INTERNAL_get_visibleRect(Rectf* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? state->clip.GetVisibleRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// False without a state, unlike the GUI class's enabled, which is then true.
bool get_enabled()
{
    const DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr && state->clip.GetEnabled();
}

// Converts the point in place. Without a state it is left as it was, so the script reads its own
// input back.
void INTERNAL_CALL_Unclip_Vector2(Vector2f* point)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && point != nullptr)
        *point = state->clip.UnclipPoint(*point);
}

// The opposite conversion to the one above, with the same in-place rule.
void INTERNAL_CALL_Clip_Vector2(Vector2f* point)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && point != nullptr)
        *point = state->clip.ClipPoint(*point);
}

// Here too the rectangle is both input and result.
void INTERNAL_CALL_Unclip_Rect(Rectf* rect)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && rect != nullptr)
        *rect = state->clip.UnclipRect(*rect);
}

void INTERNAL_CALL_Internal_Clip_Rect(Rectf* rect)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && rect != nullptr)
        *rect = state->clip.ClipRect(*rect);
}

// The matrix is not read from a display's state, so this works outside a pass as well.
void INTERNAL_CALL_GetMatrix(Matrix4x4f* value)
{
    if (value != nullptr)
        *value = GUIClip::GetMatrix();
}

// A matrix with a number that is not finite is refused, as a singular one is.
void INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix)
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state == nullptr || state->currentEvent == nullptr || matrix == nullptr)
        return;
    // All 16 numbers are tested before anything is changed, so a refused matrix leaves the
    // previous one fully in force.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite((*matrix)[i]))
            return;
    GUIClip::SetMatrix(*state->currentEvent, *matrix);
}

// The clip object supplies this position, not the event, whose own mousePosition scripts can
// overwrite.
void Internal_GetAbsoluteMousePosition(Vector2f* value)
{
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value != nullptr)
        *value = state != nullptr ? state->clip.GetAbsoluteMousePosition() : Vector2f(0.0f, 0.0f);
}
} // namespace GUIClipBindings

namespace GUIStyleStateBindings
{
void Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // A pointer into a style is not an allocation of its own and must never reach the delete.
    if (!TakenFromStyle(self))
        NIMBO_DELETE(static_cast<GUIStyleState*>(RecordPointer(self)), kMemScriptingNativeRuntime);
    StoreRecordPointer(self, NIMBO_NEW(GUIStyleState, kMemScriptingNativeRuntime));
}

// A state taken from a style lets go of the style's record, which lives until its last state or
// offset object and the style itself have let go; a state of its own is freed.
void Cleanup(ScriptingObjectPtr self)
{
    // An empty slot means there is nothing to let go of, so a repeated clean-up ends here.
    void* record = RecordPointer(self);
    if (record == nullptr)
        return;
    StoreRecordPointer(self, nullptr);
    // m_SourceStyle is a separate managed field, so it still tells the two cases apart after the
    // slot was emptied. The release takes the address of the part, not of the style.
    if (TakenFromStyle(self))
        ReleaseCountedGUIStyleAt(record);
    else
        NIMBO_DELETE(static_cast<GUIStyleState*>(record), kMemScriptingNativeRuntime);
}

// The state keeps the texture's instance id, not a pointer, so a destroyed texture leaves no
// dangling address. A null texture, or a wrapper without a native object, is stored as id 0.
void SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    GUIStyleState& state = StateRecord(self);
    Texture2D* native = texture != nullptr ? ScriptingObjectToNative<Texture2D>(texture) : nullptr;
    state.background.SetInstanceID(native != nullptr ? native->GetInstanceID() : 0);
}

ScriptingObjectPtr GetBackgroundInternal(ScriptingObjectPtr self)
{
    const GUIStyleState& state = StateRecord(self);
    // Using the reference resolves the id to an object. The cast gives null if the id belongs to
    // something other than a Texture2D.
    return ScriptingWrapperFor(dynamic_cast<Texture2D*>(state.background.operator->()));
}

// The variant for deserialization: it uses the id alone and looks it up among loaded objects,
// where GetBackgroundInternal goes through the reference itself.
ScriptingObjectPtr GetBackgroundInternalFromDeserialization(ScriptingObjectPtr self)
{
    const GUIStyleState& state = StateRecord(self);
    return ScriptingWrapperFor(dynamic_cast<Texture2D*>(LoadedObjectOnly(state.background.GetInstanceID())));
}

void INTERNAL_get_textColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    const GUIStyleState& state = StateRecord(self);
    if (value != nullptr)
        *value = state.textColor;
}

// Writes into the record directly, so for a state taken from a style the style's text color
// changes.
void INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    GUIStyleState& state = StateRecord(self);
    if (value != nullptr)
        state.textColor = FiniteColor(*value);
}
} // namespace GUIStyleStateBindings

namespace GUIStyleBindings
{
// Style records are counted (the states and offsets taken from a style point into its record).
// Init and Cleanup are the functions the native-record table binds too, for runtimes without
// this module.
void InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Read before self is tested, so a missing source raises in every case.
    const GUIStyle& source = StyleRecord(other);
    if (self == nullptr)
        return;
    // The copy is made before the old record is released. Copying a style onto itself would
    // otherwise read a record that may just have been freed.
    GUIStyle* copy = NewCountedGUIStyle(&source);
    ReleaseCountedGUIStyleAt(RecordPointer(self));
    StoreRecordPointer(self, copy);
}

// Each pointer handed out holds a reference on the record, which the managed state or offset
// object made from it gives back in its clean-up.
void* INTERNAL_CALL_GetStyleStatePtr(ScriptingObjectPtr self, int index)
{
    // A missing style or a bad index raises here, before a reference is taken, so no count is left
    // behind.
    GUIStyleState& state = StyleStateAt(MutableStyleRecord(self), index);
    // Without this reference a state object that outlives its style would point into freed memory.
    // With two states taken, the record stays until the style and both states have let go.
    RetainCountedGUIStyleAt(&state);
    return &state;
}

// Copies the contents, not the pointer: later changes to the source do not reach this style, and
// no reference is taken.
void AssignStyleState(ScriptingObjectPtr self, int index, ScriptingObjectPtr source)
{
    GUIStyleState& target = StyleStateAt(MutableStyleRecord(self), index);
    target = StateRecord(source);
}

// Works as the state version does. The address of a member inside the style is enough for the
// counting functions to find the record.
void* INTERNAL_CALL_GetRectOffsetPtr(ScriptingObjectPtr self, int index)
{
    RectOffset& offset = RectOffsetAt(MutableStyleRecord(self), index);
    RetainCountedGUIStyleAt(&offset);
    return &offset;
}

void AssignRectOffset(ScriptingObjectPtr self, int index, ScriptingObjectPtr source)
{
    RectOffset& target = RectOffsetAt(MutableStyleRecord(self), index);
    const RectOffset* record = static_cast<const RectOffset*>(RecordPointer(source));
    // Offsets have no helper like StateRecord, so the missing record is raised here, before the
    // style is changed.
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    target = *record;
}

ScriptingObjectPtr GetFontInternalDuringLoadingThread(ScriptingObjectPtr self)
{
    const GUIStyle& style = StyleRecord(self);
    // Looks up only fonts already loaded, by id. A font that is not there yet gives null rather
    // than starting a load.
    return ScriptingWrapperFor(dynamic_cast<Font*>(LoadedObjectOnly(style.m_Font.GetInstanceID())));
}

// Filled by the script and read through a pointer, so the order and size of the fields must match
// the script's struct exactly. The flags are 32-bit numbers, and anything but 0 counts as true.
struct DrawArguments
{
    // A plain record address, not a script object, which is why ArgumentStyle is used instead of
    // StyleRecord.
    void* target; // the style's record
    Rectf position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

// Also shared with the script byte for byte. It begins like DrawArguments but places the text
// range and colors before the flags, so the two structs are not interchangeable.
struct DrawWithTextSelectionArguments
{
    void* target;
    Rectf position;
    // Passed on to the drawing code as given, with no check against the length of the text.
    int32_t firstPos;
    int32_t lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};

// Tests only for null, so the calling script has to keep the style alive until the draw returns.
const GUIStyle& ArgumentStyle(const void* target)
{
    if (target == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *static_cast<const GUIStyle*>(target);
}

// Missing arguments are ignored, but arguments without a style raise, whether or not there is a
// pass.
void Internal_Draw(ScriptingObjectPtr content, const DrawArguments* arguments)
{
    if (arguments == nullptr)
        return;
    const GUIStyle& style = ArgumentStyle(arguments->target);
    if (DisplayGUIState* state = ControlState())
        IMGUI::Draw(style, *state, arguments->position, TempGUIContent(content), arguments->isHover != 0,
                    arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0);
}

void Internal_DrawWithTextSelection(ScriptingObjectPtr content, const DrawWithTextSelectionArguments* arguments)
{
    if (arguments == nullptr)
        return;
    const GUIStyle& style = ArgumentStyle(arguments->target);
    // The two colors are made finite here because they come straight from the script's struct and
    // have passed through no setter.
    if (DisplayGUIState* state = ControlState())
        IMGUI::DrawWithTextSelection(style, *state, arguments->position, TempGUIContent(content),
                                     arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0,
                                     arguments->hasKeyboardFocus != 0, arguments->drawSelectionAsComposition != 0,
                                     arguments->firstPos, arguments->lastPos, FiniteColor(arguments->cursorColor),
                                     FiniteColor(arguments->selectionColor));
}

// Gives the drawing code the control id and the on flag in place of ready-made hover, active and
// focus flags.
void INTERNAL_CALL_Internal_DrawPrefixLabel(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content,
                                            int controlId, bool on)
{
    const GUIStyle& style = StyleRecord(self);
    DisplayGUIState* state = ControlState();
    if (state != nullptr && position != nullptr)
        IMGUI::DrawWithControl(style, *state, *position, TempGUIContent2(content), controlId, on);
}

// The rectangle is not used, so a null one does no harm.
void INTERNAL_CALL_SetMouseTooltip(ScriptingStringPtr tooltip, const Rectf* /*screenRect*/)
{
    if (DisplayGUIState* state = GetCurrentGUIState())
        ::SetMouseTooltip(*state, ScriptText(tooltip));
}

void INTERNAL_CALL_Internal_DrawCursor(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content,
                                       int pos, const ColorRGBAf* cursorColor)
{
    const GUIStyle& style = StyleRecord(self);
    DisplayGUIState* state = ControlState();
    // Rectangle and color must both be present; if either is missing nothing is drawn and nothing
    // is raised.
    if (state != nullptr && position != nullptr && cursorColor != nullptr)
        IMGUI::DrawCursor(style, *state, *position, TempGUIContent(content), pos, FiniteColor(*cursorColor));
}

void INTERNAL_CALL_Internal_GetCursorPixelPosition(ScriptingObjectPtr self, const Rectf* position,
                                                   ScriptingObjectPtr content, int cursorStringIndex, Vector2f* value)
{
    const GUIStyle& style = StyleRecord(self);
    // Measuring needs the state but no event, so this also works between events, unlike drawing
    // the cursor.
    const DisplayGUIState* state = GetCurrentGUIState();
    if (value == nullptr)
        return;
    *value = Vector2f(0.0f, 0.0f);
    // The result already holds (0, 0), which is what the script reads when this step is skipped.
    if (state != nullptr && position != nullptr)
        *value = IMGUI::GetCursorPixelPosition(style, *state, *position, TempGUIContent(content), cursorStringIndex);
}

// The reverse of the function above: from a point to an index in the text. Missing input gives 0,
// the start of the text.
int INTERNAL_CALL_Internal_GetCursorStringIndex(ScriptingObjectPtr self, const Rectf* position,
                                                ScriptingObjectPtr content, const Vector2f* cursorPixelPosition)
{
    const GUIStyle& style = StyleRecord(self);
    const DisplayGUIState* state = GetCurrentGUIState();
    if (state == nullptr || position == nullptr || cursorPixelPosition == nullptr)
        return 0;
    const Vector2f point(Finite(cursorPixelPosition->x), Finite(cursorPixelPosition->y));
    return IMGUI::GetCursorStringIndex(style, *state, *position, TempGUIContent(content), point);
}

ScriptingStringPtr get_name(ScriptingObjectPtr self)
{
    return ScriptingStringNew(StyleRecord(self).m_Name.c_str());
}

// A null name is stored as the empty string, so get_name always has text to return.
void set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    GUIStyle& style = MutableStyleRecord(self);
    style.m_Name = name != nullptr ? ScriptingStringToUTF8(name) : core::string();
}

// Enumerations are refused outside their values, so the drawing code never meets an unknown one.
int get_imagePosition(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_ImagePosition;
}

void set_imagePosition(ScriptingObjectPtr self, int value)
{
    GUIStyle& style = MutableStyleRecord(self);
    // A value such as 4 is dropped without an exception and the style keeps its former position.
    if (value >= 0 && value <= 3)
        style.m_ImagePosition = value;
}

int get_alignment(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_Alignment;
}

void set_alignment(ScriptingObjectPtr self, int value)
{
    GUIStyle& style = MutableStyleRecord(self);
    // Nine alignments, 0 to 8, are accepted.
    if (value >= 0 && value <= 8)
        style.m_Alignment = value;
}

bool get_wordWrap(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_WordWrap;
}

void set_wordWrap(ScriptingObjectPtr self, bool value)
{
    MutableStyleRecord(self).m_WordWrap = value;
}

int get_clipping(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_TextClipping;
}

// Only the two known values are stored; any other leaves the clipping as it was.
void set_clipping(ScriptingObjectPtr self, int value)
{
    GUIStyle& style = MutableStyleRecord(self);
    if (value == 0 || value == 1)
        style.m_TextClipping = value;
}

void INTERNAL_get_contentOffset(ScriptingObjectPtr self, Vector2f* value)
{
    const GUIStyle& style = StyleRecord(self);
    if (value != nullptr)
        *value = style.m_ContentOffset;
}

// The two coordinates are made finite separately, so a bad x still lets a good y through.
void INTERNAL_set_contentOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    GUIStyle& style = MutableStyleRecord(self);
    if (value != nullptr)
        style.m_ContentOffset = Vector2f(Finite(value->x), Finite(value->y));
}

// The record keeps this offset as two separate floats, and the vector is put together only for the
// script.
void INTERNAL_get_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value)
{
    const GUIStyle& style = StyleRecord(self);
    if (value != nullptr)
        *value = Vector2f(style.m_ClipOffsetX, style.m_ClipOffsetY);
}

void INTERNAL_set_Internal_clipOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    GUIStyle& style = MutableStyleRecord(self);
    if (value == nullptr)
        return;
    // Both halves are written in the same call, so the pair never mixes an old x with a new y.
    style.m_ClipOffsetX = Finite(value->x);
    style.m_ClipOffsetY = Finite(value->y);
}

float get_fixedWidth(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_FixedWidth;
}

// Only made finite: a NaN becomes 0, while a negative width is stored as it is.
void set_fixedWidth(ScriptingObjectPtr self, float value)
{
    MutableStyleRecord(self).m_FixedWidth = Finite(value);
}

float get_fixedHeight(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_FixedHeight;
}

// Follows the same rule as the fixed width.
void set_fixedHeight(ScriptingObjectPtr self, float value)
{
    MutableStyleRecord(self).m_FixedHeight = Finite(value);
}

bool get_stretchWidth(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_StretchWidth;
}

void set_stretchWidth(ScriptingObjectPtr self, bool value)
{
    MutableStyleRecord(self).m_StretchWidth = value;
}

bool get_stretchHeight(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_StretchHeight;
}

void set_stretchHeight(ScriptingObjectPtr self, bool value)
{
    MutableStyleRecord(self).m_StretchHeight = value;
}

int get_fontSize(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_FontSize;
}

// The size a dynamic font renders its glyphs at: a negative or huge one would size glyph
// bitmaps from a script's number, so it is refused.
constexpr int kLargestFontSize = 500;
void set_fontSize(ScriptingObjectPtr self, int value)
{
    GUIStyle& style = MutableStyleRecord(self);
    // 0 and 500 are both accepted; 501 and -1 leave the size unchanged.
    if (value >= 0 && value <= kLargestFontSize)
        style.m_FontSize = value;
}

int get_fontStyle(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_FontStyle;
}

void set_fontStyle(ScriptingObjectPtr self, int value)
{
    GUIStyle& style = MutableStyleRecord(self);
    // Four styles, 0 to 3; others are ignored.
    if (value >= 0 && value <= 3)
        style.m_FontStyle = value;
}

bool get_richText(ScriptingObjectPtr self)
{
    return StyleRecord(self).m_RichText;
}

void set_richText(ScriptingObjectPtr self, bool value)
{
    MutableStyleRecord(self).m_RichText = value;
}

// Depends on the style alone, so it needs neither a GUI state nor any content.
float Internal_GetLineHeight(ScriptingObjectPtr self)
{
    return IMGUI::GetLineHeight(StyleRecord(self));
}

// The font is kept by instance id, with 0 for none, just as a state keeps its background.
void SetFontInternal(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    GUIStyle& style = MutableStyleRecord(self);
    Font* native = font != nullptr ? ScriptingObjectToNative<Font>(font) : nullptr;
    style.m_Font.SetInstanceID(native != nullptr ? native->GetInstanceID() : 0);
}

ScriptingObjectPtr GetFontInternal(ScriptingObjectPtr self)
{
    const GUIStyle& style = StyleRecord(self);
    return ScriptingWrapperFor(style.m_Font.operator->());
}

// Sets one font for the GUI code as a whole rather than for a style; null is passed on as it is.
void SetDefaultFont(ScriptingObjectPtr font)
{
    IMGUI::SetDefaultFont(font != nullptr ? ScriptingObjectToNative<Font>(font) : nullptr);
}

// Returns the current display's last input time, after checking the display index against the
// per-display array. Without a manager or a valid display it is 0.
float Internal_GetCursorFlashOffset()
{
    const GUIManager* manager = GetGUIManager();
    const int display = GetCurrentGUIDisplay();
    return manager != nullptr && display >= 0 && display < kGUIDisplayCount ? manager->lastInputTime[display] : 0.0f;
}

// Measures outside a pass use display 0's colours, as every call without an object does.
const DisplayGUIState* MeasureState()
{
    // Only the state is fetched: a measure must not depend on a current event as ControlState
    // does.
    return GetCurrentGUIState();
}

// The size comes back through the pointer. A missing style raises before that pointer is even
// looked at.
void Internal_CalcSize(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f* value)
{
    const GUIStyle& style = StyleRecord(self);
    const DisplayGUIState* state = MeasureState();
    if (value == nullptr)
        return;
    *value = state != nullptr ? IMGUI::CalcSize(style, *state, TempGUIContent(content)) : Vector2f(0.0f, 0.0f);
}

void INTERNAL_CALL_Internal_CalcSizeWithConstraints(ScriptingObjectPtr self, ScriptingObjectPtr content,
                                                    const Vector2f* maxSize, Vector2f* value)
{
    const GUIStyle& style = StyleRecord(self);
    const DisplayGUIState* state = MeasureState();
    if (value == nullptr)
        return;
    *value = Vector2f(0.0f, 0.0f);
    // The limits are made finite first, so an infinite maximum width is measured as 0, not as
    // unlimited.
    if (state != nullptr && maxSize != nullptr)
        *value = IMGUI::CalcSizeWithConstraints(style, *state, TempGUIContent(content),
                                                Vector2f(Finite(maxSize->x), Finite(maxSize->y)));
}

// A width of NaN or infinity is measured as 0. Without a state the height itself is 0.
float Internal_CalcHeight(ScriptingObjectPtr self, ScriptingObjectPtr content, float width)
{
    const GUIStyle& style = StyleRecord(self);
    const DisplayGUIState* state = MeasureState();
    return state != nullptr ? IMGUI::CalcHeight(style, *state, TempGUIContent(content), Finite(width)) : 0.0f;
}

void Internal_CalcMinMaxWidth(ScriptingObjectPtr self, ScriptingObjectPtr content, float* minWidth, float* maxWidth)
{
    const GUIStyle& style = StyleRecord(self);
    const DisplayGUIState* state = MeasureState();
    // Collected in locals so that either result pointer may be null and the other is still filled;
    // both stay 0 without a state.
    float low = 0.0f, high = 0.0f;
    if (state != nullptr)
        IMGUI::CalcMinMaxWidth(style, *state, TempGUIContent(content), low, high);
    if (minWidth != nullptr)
        *minWidth = low;
    if (maxWidth != nullptr)
        *maxWidth = high;
}

int Internal_GetNumCharactersThatFitWithinWidth(ScriptingObjectPtr self, ScriptingStringPtr text, float width)
{
    const GUIStyle& style = StyleRecord(self);
    const core::string utf8 = text != nullptr ? ScriptingStringToUTF8(text) : core::string();
    // The measure works on UTF-16 text, so the script's string is converted back from UTF-8 before
    // it is counted.
    const UTF16String units(utf8.c_str(), kMemUTF16String);
    return IMGUI::GetNumCharactersThatFitWithinWidth(style, units, Finite(width));
}

// The instance method's way of drawing: the style comes from the object itself, where
// Internal_Draw gets it through the arguments.
void INTERNAL_CALL_Internal_Draw2(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content,
                                  int controlId, bool on)
{
    const GUIStyle& style = StyleRecord(self);
    DisplayGUIState* state = ControlState();
    if (state != nullptr && position != nullptr)
        IMGUI::DrawWithControl(style, *state, *position, TempGUIContent(content), controlId, on);
}
} // namespace GUIStyleBindings

// The six tables in the order the module hands them over.
DECLARE_SCRIPTING_INTERNAL_CALLS(IMGUIEvent);
// Each declared name stands for the pair of functions used further down, one that returns the
// table's rows and one that registers them.
DECLARE_SCRIPTING_INTERNAL_CALLS(IMGUIGUI);
DECLARE_SCRIPTING_INTERNAL_CALLS(IMGUIGUILayoutUtility);
DECLARE_SCRIPTING_INTERNAL_CALLS(IMGUIGUISettings);
DECLARE_SCRIPTING_INTERNAL_CALLS(IMGUIGUIStyle);
DECLARE_SCRIPTING_INTERNAL_CALLS(IMGUIGUIUtility);
// A row pairs a script class and method name with the function of that name in the given
// namespace, so renaming a C++ function here also changes the script name it answers to. Where the
// two names must differ, as for the style's Init and Cleanup, the row spells out both.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    IMGUIEvent,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Event", EventBindings, Init, Cleanup, InitCopy, InitPtr, get_rawType,
                                 get_type, set_type, GetTypeForControl, INTERNAL_CALL_Internal_SetMousePosition,
                                 Internal_GetMousePosition, INTERNAL_CALL_Internal_SetMouseDelta,
                                 Internal_GetMouseDelta, get_button, set_button, get_modifiers, set_modifiers,
                                 get_pressure, set_pressure, get_clickCount, set_clickCount, get_character,
                                 set_character, get_commandName, set_commandName, get_keyCode, set_keyCode,
                                 Internal_SetNativeEvent, get_displayIndex, set_displayIndex, Internal_Use, PopEvent,
                                 GetEventCount))
DEFINE_SCRIPTING_INTERNAL_CALLS(
    IMGUIGUI,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUI", GUIBindings, INTERNAL_get_color, INTERNAL_set_color,
                                 INTERNAL_get_backgroundColor, INTERNAL_set_backgroundColor, INTERNAL_get_contentColor,
                                 INTERNAL_set_contentColor, get_changed, set_changed, get_enabled, set_enabled,
                                 Internal_GetTooltip, Internal_SetTooltip, Internal_GetMouseTooltip, get_depth,
                                 set_depth, INTERNAL_CALL_DoLabel, INTERNAL_CALL_DoButton, INTERNAL_CALL_DoToggle,
                                 InitializeGUIClipTexture, get_blendMaterial, get_blitMaterial, SetNextControlName,
                                 GetNameOfFocusedControl, FocusControl, get_usePageScrollbars,
                                 InternalRepaintEditorWindow, INTERNAL_CALL_DoWindow, INTERNAL_CALL_DoModalWindow,
                                 INTERNAL_CALL_DragWindow, BringWindowToFront, BringWindowToBack, FocusWindow,
                                 UnfocusWindow, Internal_BeginWindows, Internal_EndWindows))
DEFINE_SCRIPTING_INTERNAL_CALLS(
    IMGUIGUILayoutUtility,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUILayoutUtility", GUILayoutUtilityBindings,
                                 INTERNAL_CALL_Internal_GetWindowRect, INTERNAL_CALL_Internal_MoveWindow,
                                 INTERNAL_CALL_GetWindowsBounds))
DEFINE_SCRIPTING_INTERNAL_CALLS(IMGUIGUISettings, SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUISettings",
                                                                               GUISettingsBindings,
                                                                               Internal_GetCursorFlashSpeed))
DEFINE_SCRIPTING_INTERNAL_CALLS(
    IMGUIGUIStyle,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUIStyleState", GUIStyleStateBindings, Init, Cleanup,
                                 SetBackgroundInternal, GetBackgroundInternalFromDeserialization,
                                 GetBackgroundInternal, INTERNAL_get_textColor, INTERNAL_set_textColor),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUIStyle::Init", GUIStyleObjectInit),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUIStyle::InitCopy", GUIStyleBindings::InitCopy),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GUIStyle::Cleanup", GUIStyleObjectCleanup),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUIStyle", GUIStyleBindings, get_name, set_name,
                                 INTERNAL_CALL_GetStyleStatePtr, AssignStyleState, INTERNAL_CALL_GetRectOffsetPtr,
                                 AssignRectOffset, get_imagePosition, set_imagePosition, get_alignment, set_alignment,
                                 get_wordWrap, set_wordWrap, get_clipping, set_clipping, INTERNAL_get_contentOffset,
                                 INTERNAL_set_contentOffset, INTERNAL_get_Internal_clipOffset,
                                 INTERNAL_set_Internal_clipOffset, get_fixedWidth, set_fixedWidth, get_fixedHeight,
                                 set_fixedHeight, get_stretchWidth, set_stretchWidth, get_stretchHeight,
                                 set_stretchHeight, Internal_GetLineHeight, SetFontInternal,
                                 GetFontInternalDuringLoadingThread, GetFontInternal, get_fontSize, set_fontSize,
                                 get_fontStyle, set_fontStyle, get_richText, set_richText, Internal_Draw,
                                 INTERNAL_CALL_Internal_Draw2, INTERNAL_CALL_SetMouseTooltip,
                                 INTERNAL_CALL_Internal_DrawPrefixLabel, Internal_GetCursorFlashOffset,
                                 INTERNAL_CALL_Internal_DrawCursor, Internal_DrawWithTextSelection, SetDefaultFont,
                                 INTERNAL_CALL_Internal_GetCursorPixelPosition,
                                 INTERNAL_CALL_Internal_GetCursorStringIndex,
                                 Internal_GetNumCharactersThatFitWithinWidth, Internal_CalcSize,
                                 INTERNAL_CALL_Internal_CalcSizeWithConstraints, Internal_CalcHeight,
                                 Internal_CalcMinMaxWidth))
DEFINE_SCRIPTING_INTERNAL_CALLS(
    IMGUIGUIUtility,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUIUtility", GUIUtilityBindings, Internal_GetPixelsPerPoint,
                                 GetControlID, INTERNAL_CALL_Internal_GetNextControlID2, GetPermanentControlID,
                                 Internal_GetHotControl, Internal_SetHotControl, GrabMouseControl,
                                 ReleaseMouseControl, HasMouseControl, GetChanged, SetChanged, get_keyboardControl,
                                 set_keyboardControl, SetDidGUIWindowsEatLastEvent, get_systemCopyBuffer,
                                 set_systemCopyBuffer, Internal_GetDefaultSkin, Internal_GetBuiltinSkin,
                                 UpdateUndoName, Internal_ExitGUI, Internal_GetGUIDepth, get_mouseUsed, set_mouseUsed,
                                 get_hasModalWindow, get_textFieldInput, set_textFieldInput),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUIClip", GUIClipBindings, INTERNAL_CALL_Push, Pop,
                                 INTERNAL_CALL_GetTopRect, get_enabled, INTERNAL_CALL_Unclip_Vector2,
                                 INTERNAL_CALL_Clip_Vector2, INTERNAL_CALL_Unclip_Rect, INTERNAL_CALL_Internal_Clip_Rect,
                                 INTERNAL_get_topmostRect, Reapply, INTERNAL_CALL_GetMatrix, INTERNAL_CALL_SetMatrix,
                                 INTERNAL_get_visibleRect, Internal_GetAbsoluteMousePosition))

namespace
{
using TableGetter = const ScriptingInternalCall* (*)(size_t&);
// The position is the table number that GetIMGUIInternalCallTable takes: 0 is the events, 4 the
// styles. The order must stay that of the declarations above.
constexpr TableGetter kIMGUITables[kIMGUIInternalCallTableCount] = {
    &GetIMGUIEventInternalCalls,       &GetIMGUIGUIInternalCalls,   &GetIMGUIGUILayoutUtilityInternalCalls,
    &GetIMGUIGUISettingsInternalCalls, &GetIMGUIGUIStyleInternalCalls, &GetIMGUIGUIUtilityInternalCalls};

// The six tables one after the other, each ended by its null entry's place taken by the next.
std::vector<ScriptingInternalCall> AllCalls()
{
    std::vector<ScriptingInternalCall> calls;
    for (TableGetter table : kIMGUITables)
    {
        // Each getter reports its number of rows through this variable.
        size_t count = 0;
        const ScriptingInternalCall* rows = table(count);
        // Just the counted rows are copied, so no end marker lands in the middle of the joined
        // list. Tables of 3 and 2 rows would give 5 rows, then the single marker added after the
        // loop.
        calls.insert(calls.end(), rows, rows + count);
    }
    calls.push_back(SCRIPTING_INTERNAL_CALLS_END);
    return calls;
}
} // namespace

// The count is cleared first, so a table number out of range yields null together with a count of
// 0.
const ScriptingInternalCall* GetIMGUIInternalCallTable(int table, size_t& count)
{
    count = 0;
    return table >= 0 && table < kIMGUIInternalCallTableCount ? kIMGUITables[table](count) : nullptr;
}

const ScriptingInternalCall* GetIMGUIInternalCalls(size_t& count)
{
    // Built on the first call and never changed afterwards, so the returned pointer stays valid
    // for later callers. The language makes this first construction happen once even with several
    // threads.
    static const std::vector<ScriptingInternalCall> s_All = AllCalls();
    // The end marker is left out of the count but remains in the array, so callers may go by the
    // count or stop at the marker.
    count = s_All.size() - 1;
    return s_All.data();
}

// Registers table by table and does not use the joined list, so a new table has to be added both
// here and in kIMGUITables.
void RegisterIMGUIInternalCalls()
{
    RegisterIMGUIEventInternalCalls();
    RegisterIMGUIGUIInternalCalls();
    RegisterIMGUIGUILayoutUtilityInternalCalls();
    RegisterIMGUIGUISettingsInternalCalls();
    RegisterIMGUIGUIStyleInternalCalls();
    RegisterIMGUIGUIUtilityInternalCalls();
}
