#pragma once
// The movable windows scripts open from OnGUI: a registration stores the window for the display
// and answers its rectangle; the list itself runs the windows' functions, before or after the
// behaviours as the GUI manager decides, draws them back to front in a repaint, focuses and
// raises the window clicked, drags it, and drops every window a layout pass did not register
// again. The managed handles a registration keeps are released after every event other than a
// layout, so a function only runs in an event whose layout registered it. Errors are logged and
// never stop a pass. Main thread only; one window is dragged at a time.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/IMGUI/GUIContent.h"

#include <cstdint>
#include <vector>

struct DisplayGUIState;
struct ScriptGUIState;

struct GUIWindowRecord
{
    GUIWindowRecord();
    ~GUIWindowRecord();
    GUIWindowRecord(const GUIWindowRecord&) = delete;
    GUIWindowRecord& operator=(const GUIWindowRecord&) = delete;

    void ReleaseHandles();

    int32_t id = 0;
    ScriptGUIState* scriptState;
    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t depth = -1;
    GUIContent title;
    bool used = false;
    bool moved = false;
    bool forceRect = false;
    uint32_t function = kScriptingGCHandleInvalid;
    uint32_t skin = kScriptingGCHandleInvalid;
    uint32_t style = kScriptingGCHandleInvalid;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f matrix;
    bool enabled = true;
};

class GUIWindowList
{
public:
    GUIWindowList() = default;
    ~GUIWindowList();
    GUIWindowList(const GUIWindowList&) = delete;
    GUIWindowList& operator=(const GUIWindowList&) = delete;

    // Sorted by depth, front first; the modal window is not among them.
    std::vector<GUIWindowRecord*> windows;
    int32_t focusedWindow = -1;
    bool needsSort = false;
    GUIWindowRecord* currentWindow = nullptr;
    GUIWindowRecord* modalWindow = nullptr;

    // The named controls focus a window through these.
    void FocusWindow(int32_t windowId) { focusedWindow = windowId; }
    int32_t GetFocusedWindow() const { return focusedWindow; }

    GUIWindowRecord* Find(int32_t id) const;
    // Ascending depth, then depths renumbered 0, 1, 2, ...
    void Sort();
};

namespace IMGUI
{
// The function, skin and style handles are new references of the given managed objects.
Rectf DoWindow(DisplayGUIState& state, int32_t id, const Rectf& rect, ScriptingObjectPtr function,
               const GUIContent& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect,
               bool isModal);
} // namespace IMGUI

void BeginWindows(DisplayGUIState& state, bool setupClip, bool ignoreModal);
void EndWindows(DisplayGUIState& state, bool ignoreModal);
void DrawModalWindow(DisplayGUIState& state);
void DoWindowFunction(GUIWindowRecord& window, DisplayGUIState& state);
void DragWindow(DisplayGUIState& state, const Rectf& dragRect);
void FocusWindow(DisplayGUIState& state, int32_t id);
void BringWindowToFront(DisplayGUIState& state, int32_t id);
void BringWindowToBack(DisplayGUIState& state, int32_t id);
Rectf GetWindowRect(const DisplayGUIState& state, int32_t id);
void MoveWindow(DisplayGUIState& state, int32_t id, const Rectf& rect);
Rectf GetWindowsBounds(const DisplayGUIState& state);
GUIWindowRecord* GetFocusedWindow(const DisplayGUIState& state);
GUIWindowRecord* FindWindowUnderMouse(DisplayGUIState& state);
void ReleaseWindowHandles(GUIWindowList& list);

// The point test of the windows and the native controls: x in [left, left + width), y likewise,
// each sum rounded to a float.
inline bool GUIRectContains(const Rectf& rect, float x, float y)
{
    const float right = rect.x + rect.width;
    const float bottom = rect.y + rect.height;
    return x >= rect.x && x < right && y >= rect.y && y < bottom;
}
