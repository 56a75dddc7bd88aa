#pragma once
// Least form of the cursor code until the cursors land: the default cursor that is shown when no
// script cursor is set, recorded so tests can see it. Main thread only.
class Object;

struct DefaultCursorRecord
{
    const Object* texture = nullptr; // null: the system arrow
    float hotspotX = 0.0f;
    float hotspotY = 0.0f;
    int calls = 0;
};

inline DefaultCursorRecord& GetDefaultCursorRecord()
{
    static DefaultCursorRecord s_Record;
    return s_Record;
}

// With a texture the cursor is built from it with that hotspot; null gives the system arrow.
inline void SetDefaultCursor(const Object* texture, float hotspotX, float hotspotY)
{
    DefaultCursorRecord& record = GetDefaultCursorRecord();
    record.texture = texture;
    if (texture != nullptr)
    {
        record.hotspotX = hotspotX;
        record.hotspotY = hotspotY;
    }
    ++record.calls;
}

#include "Platform/Host/HostTypes.h"
#include "Platform/Host/StandInCalls.h"

// At engine clean-up: no hardware cursor is built yet, so there is none to free.
inline void ReleaseHardwareCursor()
{
    host::StandInAnswer("ReleaseHardwareCursor");
}

// True when the cursor code answered the message (the window procedure then returns 1).
inline bool HandleCursorMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)window, (void)message, (void)wParam, (void)lParam;
    return false;
}

// True when the input method handled the message; result holds the answer.
inline bool HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    (void)window, (void)message, (void)wParam, (void)lParam;
    result = 0;
    return false;
}
