/*
 * Runs the label, button and toggle against the display state's current event. Button and toggle
 * share one press, release and key routine, which keeps its progress between events in the shared
 * hot control; the label keeps no state and acts in the repaint alone. Without a current event all
 * three do nothing, and the toggle returns the value it was given.
 */
#include "Runtime/IMGUI/GUIControls.h"

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIWindows.h"

namespace
{
bool MouseIn(const InputEvent& event, const Rectf& rect)
{
    return GUIRectContains(rect, event.mousePosition.x, event.mousePosition.y);
}

// The cases the button and the toggle share; pressed says a click or a space completed it.
enum class ControlStep
{
    kNone,
    kPressed,
    kRepaint,
};

// A click spans two events: the press makes id the hot control, and the release counts only while
// id is still hot. With rect (10, 10, 20, 20) a press at (15, 15) and a release at (29, 29) give
// kPressed; a release at (30, 15) lies outside, so it is used up but gives kNone.
ControlStep HandleControl(DisplayGUIState& state, const Rectf& rect, int32_t id)
{
    InputEvent& event = *state.currentEvent;
    SharedControlState& shared = *state.shared;
    switch (GetEventTypeForControl(state, event, id))
    {
    case InputEvent::kMouseDown:
        if (MouseIn(event, rect))
        {
            shared.hotControl = id;
            event.type = InputEvent::kUsed;
        }
        return ControlStep::kNone;
    case InputEvent::kMouseUp:
        if (shared.hotControl == id)
        {
            // Freed before the rectangle test, so a release outside also ends the hold.
            shared.hotControl = 0;
            event.type = InputEvent::kUsed;
            if (MouseIn(event, rect))
            {
                state.changed = 1;
                return ControlStep::kPressed;
            }
        }
        return ControlStep::kNone;
    case InputEvent::kMouseDrag:
        if (shared.hotControl == id)
            event.type = InputEvent::kUsed;
        return ControlStep::kNone;
    case InputEvent::kKeyDown:
        // Character 32 is the space; without keyboard focus the key stays unused for other
        // controls.
        if (event.character == 32 && state.keyboardControl == id)
        {
            event.type = InputEvent::kUsed;
            state.changed = 1;
            return ControlStep::kPressed;
        }
        return ControlStep::kNone;
    case InputEvent::kRepaint:
        return ControlStep::kRepaint;
    default:
        return ControlStep::kNone;
    }
}
} // namespace

void IMGUI::DoLabel(DisplayGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    if (state.currentEvent == nullptr || state.currentEvent->type != InputEvent::kRepaint)
        return;
    Draw(style, state, rect, content, false, false, false, false);
    const InputEvent& event = *state.currentEvent;
    // The visible clip rectangle is tested too, so a label clipped out of view sets no tooltip.
    if (content.tooltip.GetLength() != 0 && MouseIn(event, rect) && MouseIn(event, state.clip.GetVisibleRect()))
        SetMouseTooltip(state, content.tooltip);
}

bool IMGUI::DoButton(DisplayGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    if (state.currentEvent == nullptr)
        return false;
    // The id is taken whatever the event type, so the sequence of ids stays the same from pass to
    // pass.
    const int32_t id = GetControlIDWithRect(state, kButtonHint, kFocusNative, rect);
    switch (HandleControl(state, rect, id))
    {
    case ControlStep::kPressed:
        return true;
    case ControlStep::kRepaint:
        DrawWithControl(style, state, rect, content, id, false);
        return false;
    default:
        return false;
    }
}

bool IMGUI::DoToggle(DisplayGUIState& state, const Rectf& rect, int32_t controlId, bool value,
                     const GUIContent& content, const GUIStyle& style)
{
    if (state.currentEvent == nullptr)
        return value;
    switch (HandleControl(state, rect, controlId))
    {
    case ControlStep::kPressed:
        return !value;
    case ControlStep::kRepaint:
        DrawWithControl(style, state, rect, content, controlId, value);
        return value;
    default:
        return value;
    }
}
