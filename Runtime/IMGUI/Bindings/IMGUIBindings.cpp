#include "Runtime/IMGUI/Bindings/IMGUIBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <cmath>
#include <cstring>

namespace
{
void* EventSlot(ScriptingObjectPtr self)
{
    return reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize;
}

InputEvent* EventRecordOrNull(ScriptingObjectPtr self)
{
    InputEvent* event = nullptr;
    if (self != nullptr)
        std::memcpy(&event, EventSlot(self), sizeof(event));
    return event;
}

InputEvent& EventRecord(ScriptingObjectPtr self)
{
    InputEvent* event = EventRecordOrNull(self);
    if (event == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *event;
}

void StoreEventRecord(ScriptingObjectPtr self, InputEvent* event)
{
    std::memcpy(EventSlot(self), &event, sizeof(event));
}

// The highest event type the GUI knows; a script's larger or negative type is not stored.
constexpr int32_t kLastEventType = kGUIEventContextClick;

float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

const GUIStyle& StyleRecord(ScriptingObjectPtr style)
{
    const GUIStyle* record = NativeGUIStyle(style);
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *record;
}

// The current display's state with an event to read; null outside the module's life.
DisplayGUIState* ControlState()
{
    DisplayGUIState* state = GetCurrentGUIState();
    return state != nullptr && state->currentEvent != nullptr ? state : nullptr;
}
} // namespace

namespace EventBindings
{
void Init(ScriptingObjectPtr self, int displayIndex)
{
    if (self == nullptr)
        return;
    // A second Init frees the record the first made.
    if (InputEvent* previous = EventRecordOrNull(self))
        NIMBO_DELETE(previous, kMemEditorGui);
    InputEvent* event = NIMBO_NEW(InputEvent, kMemEditorGui);
    event->Init(displayIndex >= 0 && displayIndex < kGUIDisplayCount ? displayIndex : 0);
    StoreEventRecord(self, event);
}

void Cleanup(ScriptingObjectPtr self)
{
    InputEvent* event = EventRecordOrNull(self);
    if (event == nullptr)
        return;
    StoreEventRecord(self, nullptr);
    NIMBO_DELETE(event, kMemEditorGui);
}

int get_type(ScriptingObjectPtr self)
{
    InputEvent& event = EventRecord(self);
    const DisplayGUIState* state = GetGUIState(event.displayIndex);
    return state != nullptr ? GetEventType(*state, event) : event.type;
}

void set_type(ScriptingObjectPtr self, int type)
{
    InputEvent& event = EventRecord(self);
    if (type >= 0 && type <= kLastEventType)
        event.type = type;
}

void Internal_Use(ScriptingObjectPtr self)
{
    EventRecord(self).type = InputEvent::kUsed;
}

void set_displayIndex(ScriptingObjectPtr self, int displayIndex)
{
    InputEvent& event = EventRecord(self);
    if (displayIndex >= 0 && displayIndex < kGUIDisplayCount)
        event.displayIndex = displayIndex;
}

// The display the event names reads it from now on (the master event's record).
void Internal_SetNativeEvent(void* pointer)
{
    InputEvent* event = static_cast<InputEvent*>(pointer);
    if (event == nullptr)
        return;
    if (DisplayGUIState* state = GetGUIState(event->displayIndex))
        SetCurrentEvent(*state, event);
}
} // namespace EventBindings

namespace GUIBindings
{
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

// A rectangle that is not finite draws and takes nothing (the style code refuses it too).
void INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectPtr content, ScriptingObjectPtr style)
{
    const GUIStyle& record = StyleRecord(style);
    DisplayGUIState* state = ControlState();
    if (state == nullptr || position == nullptr)
        return;
    IMGUI::DoLabel(*state, *position, TempGUIContent(content), record);
}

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
    DisplayGUIState* state = ControlState();
    if (value == nullptr)
        return;
    *value = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    if (state == nullptr || clientRect == nullptr)
        return;
    *value = IMGUI::DoWindow(*state, id, *clientRect, func, TempGUIContent(title), style, skin, forceRectOnLayout,
                             false);
}
} // namespace GUIBindings

namespace GUIUtilityBindings
{
int GetPermanentControlID()
{
    return ::GetPermanentControlID();
}
} // namespace GUIUtilityBindings

namespace GUIClipBindings
{
void INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset,
                        bool resetOffset)
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state == nullptr || state->currentEvent == nullptr || screenRect == nullptr || scrollOffset == nullptr ||
        renderOffset == nullptr)
        return;
    const Rectf rect(Finite(screenRect->x), Finite(screenRect->y), Finite(screenRect->width),
                     Finite(screenRect->height));
    const Vector2f scroll(Finite(scrollOffset->x), Finite(scrollOffset->y));
    const Vector2f render(Finite(renderOffset->x), Finite(renderOffset->y));
    GUIClip::Push(*state->currentEvent, rect, scroll, render, resetOffset);
}

void Pop()
{
    DisplayGUIState* state = GetCurrentGUIState();
    if (state != nullptr && state->currentEvent != nullptr)
        GUIClip::Pop(*state->currentEvent);
}
} // namespace GUIClipBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    IMGUI,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Event", EventBindings, Init, Cleanup, get_type, set_type, Internal_Use,
                                 set_displayIndex, Internal_SetNativeEvent),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUI", GUIBindings, get_depth, set_depth, INTERNAL_CALL_DoLabel,
                                 INTERNAL_CALL_DoButton, INTERNAL_CALL_DoWindow),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUIUtility", GUIUtilityBindings, GetPermanentControlID),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUIClip", GUIClipBindings, INTERNAL_CALL_Push, Pop))
