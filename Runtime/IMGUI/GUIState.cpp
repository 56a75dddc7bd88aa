/*
 * Keeps one GUI state per display plus one control state shared by them all, and hands out the
 * control ids that script GUI code uses. Ids come from the shared counter and are remembered in a
 * script's list, so replaying the same calls in a later pass yields the same ids. CreateGUIStates
 * must run before the states are used, and BeginScriptGUI and EndScriptGUI bracket each pass.
 * While ids are handed out on a key-down event, the script state also notes the focusable
 * neighbours of the keyboard control, which CycleKeyboardControl later reads to move focus.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"

#include <algorithm>

namespace
{
struct GUIStates
{
    SharedControlState* shared = nullptr;
    DisplayGUIState* displays[kGUIDisplayCount] = {};
};

GUIStates& States()
{
    static GUIStates states;
    return states;
}

struct DisplayStack
{
    // Entries 0 to top are live; top is -1 when the stack is empty.
    int32_t entries[kGUIDisplayStackSize] = {};
    int32_t top = -1;
    // Pushes refused on a full stack, each to be matched by a pop that lowers nothing.
    int32_t refused = 0;
};

DisplayStack& Stack()
{
    static DisplayStack stack;
    return stack;
}

// Takes the pointer by reference and nulls it, so a second call on the same slot does nothing and
// lazily created members can be tested against null.
template <typename T>
void DeleteEditorGui(T*& pointer)
{
    if (pointer != nullptr)
        NIMBO_DELETE(pointer, kMemEditorGui);
    pointer = nullptr;
}
} // namespace

// ---- records

void ScriptGUIState::Rewind()
{
    tabState = kTabBeforeKeyboardControl;
    firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
    hasKeyboardControl = 0;
    cursor = 0;
}

// Searches from the cursor onwards for the hint, so repeated hints are told apart by call order.
// With hints A, B, C and the cursor at 1, asking for C returns the third id and sets the cursor to
// 3; asking for B after that finds nothing and appends a new entry. The focusable flag is stored
// only when an entry is appended.
int32_t ScriptGUIState::NextControlId(SharedControlState& shared, int32_t hint, bool focusable)
{
    const size_t count = ids.size();
    for (size_t i = static_cast<size_t>(std::max(cursor, 0)); i < count; ++i)
    {
        if (ids[i].hint != hint)
            continue;
        // The cursor moves past the match, so the next call with the same hint cannot receive this
        // id again in the same pass.
        cursor = static_cast<int32_t>(i + 1);
        if (ids[i].id != 0)
            return ids[i].id;
        break;
    }
    const int32_t id = shared.TakeControlId();
    // The rect of -1 values stays until GetControlIDWithRect stores a real one.
    ids.push_back(ControlIdEntry{hint, id, static_cast<uint8_t>(focusable ? 1 : 0), Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
    cursor = static_cast<int32_t>(ids.size());
    return id;
}

DisplayGUIState::DisplayGUIState(int32_t display, SharedControlState& sharedState)
    : shared(&sharedState), currentEvent(nullptr), displayIndex(display)
{
    currentEvent = NIMBO_NEW(InputEvent, kMemEditorGui);
    currentEvent->Init(display);
}

DisplayGUIState::~DisplayGUIState()
{
    DeleteEditorGui(namedControls);
    DeleteEditorGui(windows);
    DeleteEditorGui(nextControlName);
    DeleteEditorGui(mouseTooltip);
    DeleteEditorGui(tooltip);
    // An event installed through SetCurrentEvent belongs to its caller and must not be deleted
    // here.
    if (ownsCurrentEvent)
        DeleteEditorGui(currentEvent);
}

void DisplayKeyboardRecord::MoveIntoState(DisplayGUIState& state)
{
    state.keyboardControl = keyboardControl;
    state.namedControls = namedControls;
    state.windows = windows;
    state.showKeyboardControl = showKeyboardControl;
    windows = nullptr;
}

// Hands the named controls and windows to the record. The state's pointers are cleared because its
// destructor would otherwise delete objects the record now holds.
void DisplayKeyboardRecord::MoveOutOfState(DisplayGUIState& state)
{
    keyboardControl = state.keyboardControl;
    namedControls = state.namedControls;
    windows = state.windows;
    showKeyboardControl = state.showKeyboardControl;
    state.namedControls = nullptr;
    state.windows = nullptr;
}

// ---- the module's states and the display stack

void CreateGUIStates()
{
    GUIStates& states = States();
    if (states.shared != nullptr)
        return;
    states.shared = NIMBO_NEW(SharedControlState, kMemEditorGui);
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        states.displays[display] = NIMBO_NEW(DisplayGUIState, kMemEditorGui, display, *states.shared);
}

void DestroyGUIStates()
{
    GUIStates& states = States();
    for (DisplayGUIState*& state : states.displays)
        DeleteEditorGui(state);
    DeleteEditorGui(states.shared);
    // Drops pushes that were never popped, so states created later start on display 0.
    Stack() = DisplayStack();
}

bool GUIStatesExist()
{
    return States().shared != nullptr;
}

// An out-of-range display falls back to display 0. The result is null before CreateGUIStates and
// after DestroyGUIStates.
DisplayGUIState* GetGUIState(int32_t display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        display = 0;
    return States().displays[display];
}

DisplayGUIState* GetCurrentGUIState()
{
    return GetGUIState(GetCurrentGUIDisplay());
}

SharedControlState* GetSharedControlState()
{
    return States().shared;
}

void PushGUIDisplay(int32_t display)
{
    DisplayStack& stack = Stack();
    if (stack.top + 1 >= kGUIDisplayStackSize)
    {
        ++stack.refused;
        return;
    }
    stack.entries[++stack.top] = display;
}

// Returns the display that was current before the pop, or 0 on an empty stack. After one push
// refused on a full stack, the first pop returns the top entry and leaves it there, and the second
// returns the same entry and removes it, so outer push and pop pairs stay aligned.
int32_t PopGUIDisplay()
{
    DisplayStack& stack = Stack();
    if (stack.refused > 0)
    {
        --stack.refused;
        return stack.entries[stack.top];
    }
    if (stack.top < 0)
        return 0;
    return stack.entries[stack.top--];
}

int32_t GetCurrentGUIDisplay()
{
    const DisplayStack& stack = Stack();
    return stack.top < 0 ? 0 : stack.entries[stack.top];
}

// ---- passes and events

void BeginScriptGUI(DisplayGUIState& state, ScriptGUIState& scriptState)
{
    state.scriptState = &scriptState;
    state.color = state.backgroundColor = state.contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    state.enabled = 1;
    state.changed = 0;
    state.depth = 1;
    scriptState.Rewind();
    ++state.guiDepth;
}

void EndScriptGUI(DisplayGUIState& state)
{
    // A control name still pending here was never claimed, and dropping it keeps it from naming a
    // control of a later pass.
    DeleteEditorGui(state.nextControlName);
    DeleteEditorGui(state.mouseTooltip);
    DeleteEditorGui(state.tooltip);
    --state.guiDepth;
    state.scriptState = nullptr;
}

void SetCurrentEvent(DisplayGUIState& state, InputEvent* event)
{
    if (state.ownsCurrentEvent)
        DeleteEditorGui(state.currentEvent);
    state.currentEvent = event;
    // Clearing the flag leaves ownership with the caller, so neither the next SetCurrentEvent nor
    // the destructor deletes this event.
    state.ownsCurrentEvent = 0;
}

// Notifies the managed Event class first, then copies the event's contents into the current event
// object instead of replacing the pointer. The copy is skipped when both are the same object.
void MakeCurrentEvent(DisplayGUIState& state, const InputEvent& event)
{
    ScriptingInvocation call("NimboEngine.dll", "NimboEngine", "Event", "Internal_MakeMasterEventCurrent");
    call.AddInt(event.displayIndex);
    call.Invoke();
    if (state.currentEvent != nullptr && state.currentEvent != &event)
        *state.currentEvent = event;
}

// ---- control ids

namespace
{
void RegisterNamedControl(DisplayGUIState& state, const core::string& name, int32_t id, int32_t windowId)
{
    if (state.namedControls == nullptr)
        state.namedControls = NIMBO_NEW(NamedControlMap, kMemEditorGui);
    NamedControlMap& map = *state.namedControls;
    // Removes older names of this id, so one id carries at most one name and
    // GetNameOfFocusedControl has a single answer. Assigning below also redirects a reused name to
    // the new id.
    for (auto it = map.begin(); it != map.end();)
        it = it->second.id == id ? map.erase(it) : std::next(it);
    map[name] = NamedControl{id, windowId};
}

// The id of the window whose function runs now, -1 outside window functions.
int32_t CurrentWindowId(const DisplayGUIState& state)
{
    return state.windows != nullptr && state.windows->currentWindow != nullptr ? state.windows->currentWindow->id : -1;
}

// The list step of GetControlID and GetControlIDWithRect: the id, or -1 in a used event; entry
// is the matched or appended entry's index.
int32_t AssignControlId(DisplayGUIState& state, int32_t hint, int32_t focusType, size_t* entry)
{
    ScriptGUIState* script = state.scriptState;
    // Without a script state there is no list to match against, so each call takes a fresh id.
    if (script == nullptr)
        return state.shared->TakeControlId();
    const bool focusable = focusType != kFocusNative && focusType != kFocusPassive;
    // Leaves before the cursor moves or a pending name is claimed.
    if (state.currentEvent != nullptr && state.currentEvent->type == InputEvent::kUsed)
        return -1;
    const int32_t id = script->NextControlId(*state.shared, hint, focusable);
    // NextControlId leaves the cursor one past the entry it used, whether matched or appended.
    if (entry != nullptr)
        *entry = static_cast<size_t>(script->cursor - 1);

    // Records the focus neighbours. With focusable ids 10, 11, 12 and keyboard control 11, first
    // and previous become 10, next becomes 12 and last becomes 12. If the keyboard control never
    // turns up, hasKeyboardControl stays 0.
    if (state.currentEvent != nullptr && state.currentEvent->type == InputEvent::kKeyDown && state.enabled &&
        focusable)
    {
        switch (script->tabState)
        {
        case ScriptGUIState::kTabBeforeKeyboardControl:
            if (script->firstFocusable == -1)
                script->firstFocusable = id;
            if (id == state.keyboardControl)
            {
                script->tabState = ScriptGUIState::kTabMetKeyboardControl;
                script->hasKeyboardControl = 1;
            }
            else
                script->previousFocusable = id;
            break;
        case ScriptGUIState::kTabMetKeyboardControl:
            script->nextFocusable = id;
            script->tabState = ScriptGUIState::kTabFoundNext;
            break;
        default:
            break;
        }
        script->lastFocusable = id;
    }

    // Passive controls leave the name pending for the next control; native ones take it although
    // they do not join keyboard cycling. The name is deleted only after registration, which reads
    // it by reference.
    if (focusType != kFocusPassive && state.nextControlName != nullptr)
    {
        RegisterNamedControl(state, *state.nextControlName, id, CurrentWindowId(state));
        DeleteEditorGui(state.nextControlName);
    }
    return id;
}
} // namespace

int32_t GUIStateDetail::AssignControlID(DisplayGUIState& state, int32_t hint, int32_t focusType)
{
    return AssignControlId(state, hint, focusType, nullptr);
}

int32_t GetControlIDWithRect(DisplayGUIState& state, int32_t hint, int32_t focusType, const Rectf& rect)
{
    // Stays SIZE_MAX when no list entry was used, which makes the bounds check below fail.
    size_t entry = SIZE_MAX;
    const int32_t id = AssignControlId(state, hint, focusType, &entry);
    const bool focusable = focusType != kFocusNative && focusType != kFocusPassive;
    const int32_t type = state.currentEvent != nullptr ? state.currentEvent->type : InputEvent::kIgnore;
    // A layout event leaves the stored rect as it was, so the entry keeps the one from an earlier
    // event.
    if (state.scriptState != nullptr && entry < state.scriptState->ids.size() && focusable &&
        type != kGUIEventLayout && type != InputEvent::kUsed)
        state.scriptState->ids[entry].rect = rect;
    return id;
}

// Draws from the counter shared by all displays, so display 0 serves for any of them. The id
// enters no script's list; 0 means the states do not exist.
int32_t GetPermanentControlID()
{
    DisplayGUIState* state = GetGUIState(0);
    if (state == nullptr)
        return 0;
    return state->shared->TakeControlId();
}

// ---- named controls

void SetNextControlName(DisplayGUIState& state, const core::string& name)
{
    DeleteEditorGui(state.nextControlName);
    state.nextControlName = NIMBO_NEW(core::string, kMemEditorGui, name);
}

// An unknown name sets the keyboard control to 0 and passes window id -1 to FocusWindow, so it
// clears the focus instead of leaving it unchanged.
void FocusControl(DisplayGUIState& state, const core::string& name)
{
    int32_t id = 0;
    int32_t windowId = -1;
    if (state.namedControls != nullptr)
    {
        const auto found = state.namedControls->find(name);
        if (found != state.namedControls->end())
        {
            id = found->second.id;
            windowId = found->second.windowId;
        }
    }
    state.keyboardControl = id;
    if (state.windows != nullptr)
        state.windows->FocusWindow(windowId);
}

core::string GetNameOfFocusedControl(const DisplayGUIState& state)
{
    if (state.namedControls != nullptr)
        for (const auto& [name, control] : *state.namedControls)
            if (control.id == state.keyboardControl)
                return name;
    return core::string();
}

// ---- tooltips

namespace
{
void StoreText(UTF16String*& slot, const UTF16String& text)
{
    if (slot == nullptr)
        slot = NIMBO_NEW(UTF16String, kMemEditorGui, text, kMemUTF16String);
    else
        slot->assign(text);
}
} // namespace

// Writes both slots because GetTooltip prefers the mouse tooltip; setting only the general one
// would leave an earlier mouse tooltip showing through.
void SetTooltip(DisplayGUIState& state, const UTF16String& text)
{
    StoreText(state.mouseTooltip, text);
    StoreText(state.tooltip, text);
}

void SetMouseTooltip(DisplayGUIState& state, const UTF16String& text)
{
    StoreText(state.mouseTooltip, text);
}

const UTF16String* GetTooltip(const DisplayGUIState& state)
{
    return state.mouseTooltip != nullptr ? state.mouseTooltip : state.tooltip;
}

const UTF16String* GetMouseTooltip(const DisplayGUIState& state)
{
    return state.mouseTooltip;
}

// ---- event filtering

int32_t GetEventType(const DisplayGUIState& state, const InputEvent& event)
{
    const int32_t type = event.type;
    if (!state.enabled)
        return type == InputEvent::kRepaint || type == kGUIEventLayout || type == InputEvent::kUsed
                   ? type
                   : static_cast<int32_t>(InputEvent::kIgnore);
    if (state.clip.GetEnabled())
        return type;
    switch (type)
    {
    case InputEvent::kMouseDown:
    case InputEvent::kMouseUp:
    case kGUIEventDragUpdated:
    case kGUIEventDragPerform:
    case kGUIEventContextClick:
        return InputEvent::kIgnore;
    default:
        return type;
    }
}

// With no hot control this is the plain filter. Otherwise, types from kMouseDown to kScrollWheel
// reach the hot control, or every control while the clip is enabled, and types outside that range
// pass unchanged even when the GUI is disabled.
int32_t GetEventTypeForControl(const DisplayGUIState& state, const InputEvent& event, int32_t controlId)
{
    const int32_t hot = state.shared->hotControl;
    if (hot == 0)
        return GetEventType(state, event);
    const int32_t type = event.type;
    if (type > InputEvent::kScrollWheel || type < InputEvent::kMouseDown)
        return type;
    if (!state.enabled)
        return InputEvent::kIgnore;
    if (state.clip.GetEnabled() || hot == controlId)
        return type;
    // The upper bound was checked above, so this covers kKeyDown to kScrollWheel and depends on
    // the order of the enum: the keyboard control still gets these while another control is hot.
    if (type >= InputEvent::kKeyDown && state.keyboardControl == controlId)
        return type;
    return InputEvent::kIgnore;
}

// ---- keyboard cycling

void CycleKeyboardControl(DisplayGUIState& state, const std::vector<ScriptGUIState*>& scriptStates, bool forward)
{
    const int count = static_cast<int>(scriptStates.size());
    int q = -1;
    for (int i = 0; i < count; ++i)
        if (scriptStates[i] != nullptr && scriptStates[i]->hasKeyboardControl)
        {
            q = i;
            break;
        }

    int32_t result = 0;
    if (forward)
    {
        if (q >= 0 && scriptStates[q]->nextFocusable != -1)
            result = scriptStates[q]->nextFocusable;
        else
            for (int step = 0, at = q >= 0 ? (q + 1) % count : 0; step < count; ++step, at = (at + 1) % count)
                if (scriptStates[at] != nullptr && scriptStates[at]->firstFocusable != -1)
                {
                    result = scriptStates[at]->firstFocusable;
                    break;
                }
    }
    else
    {
        if (q >= 0 && scriptStates[q]->previousFocusable != -1)
            result = scriptStates[q]->previousFocusable;
        else
            for (int step = 0, at = q >= 0 ? (q + count - 1) % count : count - 1; step < count;
                 ++step, at = (at + count - 1) % count)
                if (scriptStates[at] != nullptr && scriptStates[at]->lastFocusable != -1)
                {
                    result = scriptStates[at]->lastFocusable;
                    break;
                }
    }
    state.keyboardControl = result;
}
