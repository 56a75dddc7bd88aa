#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/IMGUIScriptingCache.h"

#include <algorithm>
#include <cfloat>

namespace
{
struct WindowDrag
{
    Vector2f offset{0.0f, 0.0f};
    float width = 0.0f;
    float height = 0.0f;
};

WindowDrag& Drag()
{
    static WindowDrag drag;
    return drag;
}

void ReplaceHandle(uint32_t& handle, ScriptingObjectPtr object)
{
    ScriptingGCHandleFree(handle);
    handle = object != nullptr ? ScriptingGCHandleNewPinned(object) : kScriptingGCHandleInvalid;
}

// What a window pass changes in the display state and puts back afterwards.
struct SavedGUIValues
{
    explicit SavedGUIValues(const DisplayGUIState& state)
        : matrix(state.clip.GetMatrix()), color(state.color), backgroundColor(state.backgroundColor),
          contentColor(state.contentColor), enabled(state.enabled)
    {
    }
    void Restore(DisplayGUIState& state) const
    {
        if (state.currentEvent != nullptr)
            state.clip.SetMatrix(*state.currentEvent, matrix, state.pixelsPerPoint);
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
    }
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;
};

void DestroyWindow(GUIWindowRecord* window)
{
    NIMBO_DELETE(window, kMemEditorGui);
}

bool MouseInState(const DisplayGUIState& state, const Rectf& rect)
{
    return state.currentEvent != nullptr &&
           GUIRectContains(rect, state.currentEvent->mousePosition.x, state.currentEvent->mousePosition.y);
}

bool HasFunction(const GUIWindowRecord* window)
{
    return window != nullptr && window->function != kScriptingGCHandleInvalid;
}
} // namespace

// ---- records

GUIWindowRecord::GUIWindowRecord() : scriptState(NIMBO_NEW(ScriptGUIState, kMemEditorGui))
{
    matrix.SetIdentity();
}

GUIWindowRecord::~GUIWindowRecord()
{
    ReleaseHandles();
    NIMBO_DELETE(scriptState, kMemEditorGui);
}

void GUIWindowRecord::ReleaseHandles()
{
    ScriptingGCHandleFree(function);
    ScriptingGCHandleFree(skin);
    ScriptingGCHandleFree(style);
    function = skin = style = kScriptingGCHandleInvalid;
}

GUIWindowList::~GUIWindowList()
{
    for (GUIWindowRecord* window : windows)
        DestroyWindow(window);
    if (modalWindow != nullptr)
        DestroyWindow(modalWindow);
}

GUIWindowRecord* GUIWindowList::Find(int32_t id) const
{
    for (GUIWindowRecord* window : windows)
        if (window->id == id)
            return window;
    return nullptr;
}

void GUIWindowList::Sort()
{
    std::stable_sort(windows.begin(), windows.end(),
                     [](const GUIWindowRecord* a, const GUIWindowRecord* b) { return a->depth < b->depth; });
    int32_t depth = 0;
    for (GUIWindowRecord* window : windows)
        window->depth = depth++;
    needsSort = false;
}

void ReleaseWindowHandles(GUIWindowList& list)
{
    for (GUIWindowRecord* window : list.windows)
        window->ReleaseHandles();
    if (list.modalWindow != nullptr)
        list.modalWindow->ReleaseHandles();
}

// ---- registration

Rectf IMGUI::DoWindow(DisplayGUIState& state, int32_t id, const Rectf& rect, ScriptingObjectPtr function,
                      const GUIContent& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect,
                      bool isModal)
{
    if (state.windows == nullptr)
        state.windows = NIMBO_NEW(GUIWindowList, kMemEditorGui);
    GUIWindowList& list = *state.windows;
    if (list.currentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
                    "OnGUI code path.");
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }

    GUIWindowRecord* window = list.Find(id);
    if (window == nullptr && list.modalWindow != nullptr && list.modalWindow->id == id)
        window = list.modalWindow;
    if (window == nullptr)
    {
        if (isModal && list.modalWindow != nullptr)
        {
            ErrorString("You cannot show two modal windows at once");
            return rect;
        }
        window = NIMBO_NEW(GUIWindowRecord, kMemEditorGui);
        window->id = id;
        window->depth = -1;
        if (isModal)
            list.modalWindow = window;
        else
        {
            list.windows.push_back(window);
            list.needsSort = true;
        }
    }
    else if (isModal)
    {
        if (list.modalWindow == nullptr)
        {
            list.modalWindow = window;
            const auto found = std::find(list.windows.begin(), list.windows.end(), window);
            if (found != list.windows.end())
            {
                list.windows.erase(found);
                list.needsSort = true;
            }
        }
        else if (list.modalWindow != window)
            ErrorString("Attempting to show modal windows at once; the newer windows will not be modal");
    }

    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title.text = title.text;
    window->title.tooltip = title.tooltip;
    window->title.image = title.image;
    ReplaceHandle(window->function, function);
    ReplaceHandle(window->skin, skin);
    ReplaceHandle(window->style, style);
    window->used = true;
    window->enabled = state.enabled != 0;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clip.GetMatrix();
    window->forceRect = forceRect;
    return window->rect;
}

// ---- queries

GUIWindowRecord* GetFocusedWindow(const DisplayGUIState& state)
{
    if (state.windows == nullptr)
        return nullptr;
    GUIWindowList& list = *state.windows;
    if (list.modalWindow != nullptr && list.modalWindow->id == list.focusedWindow)
        return list.modalWindow;
    return list.Find(list.focusedWindow);
}

GUIWindowRecord* FindWindowUnderMouse(DisplayGUIState& state)
{
    if (state.windows == nullptr || state.currentEvent == nullptr)
        return nullptr;
    GUIWindowList& list = *state.windows;
    InputEvent probe = *state.currentEvent;
    if (list.modalWindow != nullptr &&
        GUIRectContains(list.modalWindow->rect, probe.mousePosition.x, probe.mousePosition.y))
        return list.modalWindow;
    for (GUIWindowRecord* window : list.windows)
    {
        state.clip.SetMatrix(probe, window->matrix, state.pixelsPerPoint);
        if (GUIRectContains(window->rect, probe.mousePosition.x, probe.mousePosition.y))
            return window;
    }
    return nullptr;
}

Rectf GetWindowRect(const DisplayGUIState& state, int32_t id)
{
    if (state.windows != nullptr)
    {
        if (const GUIWindowRecord* window = state.windows->Find(id))
            return window->rect;
        if (state.windows->modalWindow != nullptr && state.windows->modalWindow->id == id)
            return state.windows->modalWindow->rect;
    }
    return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void MoveWindow(DisplayGUIState& state, int32_t id, const Rectf& rect)
{
    if (state.windows == nullptr)
        return;
    GUIWindowRecord* window = state.windows->Find(id);
    if (window == nullptr && state.windows->modalWindow != nullptr && state.windows->modalWindow->id == id)
        window = state.windows->modalWindow;
    if (window == nullptr)
        return;
    const Rectf& now = window->rect;
    if (rect.x != now.x || rect.y != now.y || rect.width != now.width || rect.height != now.height)
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowsBounds(const DisplayGUIState& state)
{
    if (state.windows == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
    auto add = [&](const GUIWindowRecord* window)
    {
        left = std::min(left, window->rect.x);
        top = std::min(top, window->rect.y);
        right = std::max(right, window->rect.x + window->rect.width);
        bottom = std::max(bottom, window->rect.y + window->rect.height);
    };
    for (const GUIWindowRecord* window : state.windows->windows)
        add(window);
    if (state.windows->modalWindow != nullptr)
        add(state.windows->modalWindow);
    if (left == FLT_MAX)
        return Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    return Rectf(left, top, right - left, bottom - top);
}

// ---- focus and order

void FocusWindow(DisplayGUIState& state, int32_t id)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    if (list.modalWindow == nullptr || list.modalWindow->id == id)
        list.focusedWindow = id;
}

void BringWindowToFront(DisplayGUIState& state, int32_t id)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    GUIWindowRecord* window = list.Find(id);
    if (window == nullptr)
        return;
    int32_t lowest = 0;
    for (const GUIWindowRecord* other : list.windows)
        lowest = std::min(lowest, other->depth);
    window->depth = lowest - 1;
    list.needsSort = true;
}

void BringWindowToBack(DisplayGUIState& state, int32_t id)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    GUIWindowRecord* window = list.Find(id);
    if (window == nullptr)
        return;
    int32_t highest = 0;
    for (const GUIWindowRecord* other : list.windows)
        highest = std::max(highest, other->depth);
    window->depth = highest + 1;
    list.needsSort = true;
}

// ---- running windows

void DoWindowFunction(GUIWindowRecord& window, DisplayGUIState& state)
{
    if (state.windows == nullptr || state.currentEvent == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    InputEvent& event = *state.currentEvent;
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled ? 1 : 0;
    state.clip.SetMatrix(event, window.matrix, state.pixelsPerPoint);
    list.currentWindow = &window;

    const bool repaint = event.type == InputEvent::kRepaint;
    const bool mouseIn = MouseInState(state, window.rect);
    if (repaint && mouseIn)
        state.mouseUsed = 1;
    const int32_t savedShowKeyboard = state.showKeyboardControl;
    const bool focused = list.focusedWindow == window.id;
    state.showKeyboardControl = savedShowKeyboard && focused ? 1 : 0;

    ScriptingObjectPtr styleObject = ScriptingGCHandleGetTarget(window.style);
    if (repaint)
        if (const GUIStyle* style = NativeGUIStyle(styleObject))
            IMGUI::Draw(*style, state, window.rect, window.title, mouseIn, false, focused, false);

    state.clip.Push(event, window.rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false, state.pixelsPerPoint);
    ScriptGUIState* savedScript = state.scriptState;
    BeginScriptGUI(state, *window.scriptState);
    state.showKeyboardControl = focused ? 1 : 0;

    const IMGUIScriptingCache& cache = GetIMGUIScriptingCache();
    ScriptingInvocation call(cache.callWindowDelegate);
    call.AddObject(ScriptingGCHandleGetTarget(window.function));
    call.AddInt(window.id);
    call.AddObject(ScriptingGCHandleGetTarget(window.skin));
    call.AddInt(window.forceRect ? 1 : 0);
    call.AddFloat(window.rect.width);
    call.AddFloat(window.rect.height);
    call.AddObject(styleObject);
    call.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    if (!call.method.IsNull())
        call.Invoke(&exception);
    if (exception != nullptr)
    {
        ScriptingInvocation end(cache.endGUIFromException);
        end.AddObject(exception);
        if (!end.InvokeReturningBool())
            LogScriptingException(exception);
    }

    EndScriptGUI(state);
    state.scriptState = savedScript;
    state.clip.Pop(event, state.pixelsPerPoint);
    list.currentWindow = nullptr;
    state.showKeyboardControl = savedShowKeyboard;
}

void BeginWindows(DisplayGUIState& state, bool setupClip, bool ignoreModal)
{
    if (state.windows == nullptr || state.currentEvent == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    InputEvent& event = *state.currentEvent;
    const SavedGUIValues saved(state);
    if (setupClip)
        state.clip.BeginOnGUI(event, state.pixelsPerPoint);
    if (list.needsSort)
        list.Sort();

    GUIWindowRecord* modal = ignoreModal ? nullptr : list.modalWindow;
    GUIWindowRecord* target = nullptr;
    switch (event.type)
    {
    case InputEvent::kMouseDown:
        list.focusedWindow = -1;
        target = modal != nullptr ? modal : FindWindowUnderMouse(state);
        if (target != nullptr)
        {
            target->depth = -1;
            list.focusedWindow = target->id;
            list.Sort();
        }
        break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        if (modal != nullptr)
            target = modal;
        else if (state.shared->hotControl != 0)
            target = GetFocusedWindow(state);
        else
            target = FindWindowUnderMouse(state);
        break;
    case InputEvent::kScrollWheel:
    case kGUIEventDragUpdated:
    case kGUIEventDragPerform:
    case 15:
        target = modal != nullptr ? modal : FindWindowUnderMouse(state);
        break;
    case InputEvent::kRepaint:
        state.shared->hoverAllowed = modal != nullptr || FindWindowUnderMouse(state) != nullptr ? 0 : 1;
        // The matrix the probe moved is put back; the clip stack stays open for the pass.
        state.clip.SetMatrix(event, saved.matrix, state.pixelsPerPoint);
        return;
    case kGUIEventLayout:
        for (GUIWindowRecord* window : list.windows)
            window->used = false;
        if (modal != nullptr)
            modal->used = false;
        break;
    default:
        target = modal != nullptr ? modal : GetFocusedWindow(state);
        break;
    }
    if (HasFunction(target))
        DoWindowFunction(*target, state);
    if (modal != nullptr)
    {
        const int32_t type = event.type;
        const bool noHot = state.shared->hotControl == 0;
        if (type == InputEvent::kMouseDown || type == InputEvent::kScrollWheel ||
            ((type == InputEvent::kMouseUp || type == InputEvent::kMouseMove || type == InputEvent::kMouseDrag) &&
             noHot))
            event.type = InputEvent::kIgnore;
    }
    saved.Restore(state);
    if (setupClip)
        state.clip.EndOnGUI(event);
}

void EndWindows(DisplayGUIState& state, bool ignoreModal)
{
    if (state.windows == nullptr || state.currentEvent == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    InputEvent& event = *state.currentEvent;
    const SavedGUIValues saved(state);
    GUIWindowRecord* modal = ignoreModal ? nullptr : list.modalWindow;
    const int32_t type = event.type;
    if (type == InputEvent::kRepaint)
    {
        GUIWindowRecord* top = list.modalWindow != nullptr ? list.modalWindow : FindWindowUnderMouse(state);
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            GUIWindowRecord* window = list.windows[i];
            state.shared->hoverAllowed = window == top && list.modalWindow == nullptr ? 1 : 0;
            if (HasFunction(window))
                DoWindowFunction(*window, state);
        }
        state.shared->hoverAllowed = !ignoreModal && list.modalWindow != nullptr ? 0 : 1;
    }
    else if (type == kGUIEventLayout)
    {
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            GUIWindowRecord* window = list.windows[i];
            if (window->used)
                continue;
            list.windows.erase(list.windows.begin() + static_cast<std::ptrdiff_t>(i));
            DestroyWindow(window);
            list.needsSort = true;
        }
        if (modal != nullptr && !modal->used)
        {
            DestroyWindow(modal);
            list.modalWindow = modal = nullptr;
        }
        if (list.focusedWindow != -1)
        {
            const GUIWindowRecord* focused = list.Find(list.focusedWindow);
            if (focused == nullptr || !focused->used)
                list.focusedWindow = -1;
        }
        if (list.needsSort)
            list.Sort();
        if (!ignoreModal && HasFunction(list.modalWindow))
            DoWindowFunction(*list.modalWindow, state);
        // A function may register nothing new here (registration refuses while one runs).
        for (size_t i = 0; i < list.windows.size(); ++i)
            if (HasFunction(list.windows[i]))
                DoWindowFunction(*list.windows[i], state);
    }
    saved.Restore(state);
    if (type != kGUIEventLayout && (ignoreModal || list.modalWindow == nullptr))
        ReleaseWindowHandles(list);
}

void DrawModalWindow(DisplayGUIState& state)
{
    if (state.windows == nullptr || state.currentEvent == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    if (state.currentEvent->type == InputEvent::kRepaint)
    {
        state.shared->hoverAllowed = 1;
        if (HasFunction(list.modalWindow))
            DoWindowFunction(*list.modalWindow, state);
    }
    if (state.currentEvent->type != kGUIEventLayout)
        ReleaseWindowHandles(list);
}

void DragWindow(DisplayGUIState& state, const Rectf& dragRect)
{
    GUIWindowRecord* window = state.windows != nullptr ? state.windows->currentWindow : nullptr;
    if (window == nullptr || state.currentEvent == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    InputEvent& event = *state.currentEvent;
    const int32_t id = GetControlID(state, 0, kFocusPassive);
    const int32_t type = GetEventTypeForControl(state, event, id);
    WindowDrag& drag = Drag();
    SharedControlState& shared = *state.shared;
    if (type == InputEvent::kMouseDown && MouseInState(state, dragRect))
    {
        shared.hotControl = id;
        event.type = InputEvent::kUsed;
        const Vector3f origin = window->matrix.MultiplyPoint3(Vector3f(window->rect.x, window->rect.y, 0.0f));
        const Vector2f mouse = state.clip.GetAbsoluteMousePosition();
        drag.offset = Vector2f(mouse.x - origin.x, mouse.y - origin.y);
        drag.width = window->rect.width;
        drag.height = window->rect.height;
    }
    else if (type == InputEvent::kMouseUp && shared.hotControl == id)
    {
        shared.hotControl = 0;
        event.type = InputEvent::kUsed;
    }
    else if (type == InputEvent::kMouseDrag && shared.hotControl == id)
    {
        const Vector2f mouse = state.clip.GetAbsoluteMousePosition();
        Matrix4x4f inverse;
        if (!InvertMatrix4x4Full(window->matrix, inverse))
            inverse.SetIdentity();
        const Vector3f position =
            inverse.MultiplyPoint3(Vector3f(mouse.x - drag.offset.x, mouse.y - drag.offset.y, 0.0f));
        window->rect = Rectf(position.x, position.y, drag.width, drag.height);
        window->moved = true;
        event.type = InputEvent::kUsed;
    }
}
