#pragma once
// The records every immediate-mode GUI operation works on: the control state all displays
// share (the control id counter and the hot control), one DisplayGUIState per display 0 to 7
// with the stack that selects the current one, the keyboard record the GUI manager keeps per
// display between events, and each script's ScriptGUIState whose ControlIdList hands out stable
// control ids and notes what Tab cycling needs. Control ids come from one counter and never
// repeat. A ControlIdList only grows, as its Part wants stable ids: a script whose hints change
// every pass grows it and its searches. Display indices from outside (events a script made) are
// clamped to 0..7 by GetGUIState. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Player/InputEvent.h"

#include <cstdint>
#include <map>
#include <vector>

inline constexpr int kGUIDisplayCount = 8;

// Extra event types the GUI reads beside the queue's (numbers shared with the managed Event).
enum GUIEventType : int32_t
{
    kGUIEventLayout = 8,
    kGUIEventDragUpdated = 9,
    kGUIEventDragPerform = 10,
    kGUIEventContextClick = 16,
};

// Focus kinds a control id is asked with; every kind but these two is focusable.
enum FocusType : int32_t
{
    kFocusNative = 0,
    kFocusPassive = 2,
};

struct SharedControlState
{
    int32_t nextControlId = 1;
    int32_t hotControl = 0;
    uint8_t hoverAllowed = 1;

    // The next id; after the largest int32 the count starts again at 1 rather than overflow.
    int32_t TakeControlId()
    {
        const int32_t id = nextControlId;
        nextControlId = id == INT32_MAX ? 1 : id + 1;
        return id;
    }
};

struct NamedControl
{
    int32_t id;
    int32_t windowId;
};
using NamedControlMap = std::map<core::string, NamedControl>;

struct ControlIdEntry
{
    int32_t hint;
    int32_t id;
    uint8_t focusable;
    Rectf rect;
};

struct ScriptGUIState
{
    enum TabState : int32_t
    {
        kTabBeforeKeyboardControl = 1,
        kTabMetKeyboardControl = 2,
        kTabFoundNext = 3,
    };

    int32_t tabState = kTabBeforeKeyboardControl;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    uint8_t hasKeyboardControl = 0;
    dynamic_array<ControlIdEntry> ids{kMemDynamicArray};
    int32_t cursor = 0;

    // The start of a pass: focus tracking forgotten, the search back at the first entry.
    void Rewind();
    // The id of the next entry matching hint from the cursor on, appended with a new id from
    // shared when none matches.
    int32_t NextControlId(SharedControlState& shared, int32_t hint, bool focusable);
};

struct DisplayGUIState
{
    explicit DisplayGUIState(int32_t display, SharedControlState& sharedState);
    ~DisplayGUIState();
    DisplayGUIState(const DisplayGUIState&) = delete;
    DisplayGUIState& operator=(const DisplayGUIState&) = delete;

    int32_t keyboardControl = 0;
    NamedControlMap* namedControls = nullptr;
    GUIWindowList* windows = nullptr;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t showKeyboardControl = 1;
    core::string* nextControlName = nullptr;
    UTF16String* mouseTooltip = nullptr;
    UTF16String* tooltip = nullptr;
    ScriptGUIState* scriptState = nullptr;
    GUIClipStack clip;
    int32_t mouseUsed = 0;
    SharedControlState* shared;
    InputEvent* currentEvent;
    uint8_t ownsCurrentEvent = 1;
    int32_t guiDepth = 0;
    int32_t displayIndex;
    float pixelsPerPoint = 1.0f;
};

struct DisplayKeyboardRecord
{
    int32_t keyboardControl = 0;
    int32_t showKeyboardControl = 1;
    GUIWindowList* windows = nullptr;
    NamedControlMap* namedControls = nullptr;

    // Hands the record's values and owned objects to the state (the record keeps no window list).
    void MoveIntoState(DisplayGUIState& state);
    // Takes the state's values and owned objects back (the state keeps neither).
    void MoveOutOfState(DisplayGUIState& state);
};

// The module's display states and their shared control state, made at module start and freed at
// its clean-up; made again after a clean-up.
void CreateGUIStates();
void DestroyGUIStates();
bool GUIStatesExist();
// State of the display (an index outside 0..7 reads display 0's); null before CreateGUIStates.
DisplayGUIState* GetGUIState(int32_t display);
// The state of the current display (display 0's on an empty stack).
DisplayGUIState* GetCurrentGUIState();
SharedControlState* GetSharedControlState();

// The display stack of 128 entries. A push onto a full stack is ignored along with its matching
// pop, so the top stays and nothing is written past the array.
inline constexpr int kGUIDisplayStackSize = 128;
void PushGUIDisplay(int32_t display);
int32_t PopGUIDisplay();
int32_t GetCurrentGUIDisplay();

void BeginScriptGUI(DisplayGUIState& state, ScriptGUIState& scriptState);
void EndScriptGUI(DisplayGUIState& state);
// The state reads the given event from now on without owning it (an owned one is destroyed).
void SetCurrentEvent(DisplayGUIState& state, InputEvent* event);
// Calls the managed Event.Internal_MakeMasterEventCurrent with the event's display (which may
// repoint the state's event), then copies the event into the record the state reads.
void MakeCurrentEvent(DisplayGUIState& state, const InputEvent& event);

namespace GUIStateDetail
{
int32_t AssignControlID(DisplayGUIState& state, int32_t hint, int32_t focusType);
}

// Runs once per control per event: the common case (the pass asks for the hint its next entry
// holds, outside a key press and with no name waiting) is answered inline.
inline int32_t GetControlID(DisplayGUIState& state, int32_t hint, int32_t focusType)
{
    ScriptGUIState* script = state.scriptState;
    const InputEvent* event = state.currentEvent;
    if (script != nullptr && event != nullptr && state.nextControlName == nullptr &&
        event->type != InputEvent::kKeyDown && event->type != InputEvent::kUsed && script->cursor >= 0 &&
        static_cast<size_t>(script->cursor) < script->ids.size())
    {
        const ControlIdEntry& entry = script->ids[static_cast<size_t>(script->cursor)];
        if (entry.hint == hint && entry.id != 0)
        {
            ++script->cursor;
            return entry.id;
        }
    }
    return GUIStateDetail::AssignControlID(state, hint, focusType);
}
int32_t GetControlIDWithRect(DisplayGUIState& state, int32_t hint, int32_t focusType, const Rectf& rect);
int32_t GetPermanentControlID();

void SetNextControlName(DisplayGUIState& state, const core::string& name);
void FocusControl(DisplayGUIState& state, const core::string& name);
core::string GetNameOfFocusedControl(const DisplayGUIState& state);

void SetTooltip(DisplayGUIState& state, const UTF16String& text);
void SetMouseTooltip(DisplayGUIState& state, const UTF16String& text);
// The mouse tooltip when set, else the tooltip; null when neither is.
const UTF16String* GetTooltip(const DisplayGUIState& state);
const UTF16String* GetMouseTooltip(const DisplayGUIState& state);

int32_t GetEventType(const DisplayGUIState& state, const InputEvent& event);
int32_t GetEventTypeForControl(const DisplayGUIState& state, const InputEvent& event, int32_t controlId);

// Sets keyboardControl to the next (or previous) focusable control over the scripts, in order.
void CycleKeyboardControl(DisplayGUIState& state, const std::vector<ScriptGUIState*>& scriptStates, bool forward);
