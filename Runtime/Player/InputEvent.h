#pragma once
// One GUI input event and the one process-wide queue of them. The platform layer appends an
// event per window message the GUI must see; the GUI's per-frame pass and the managed Event
// class read it; the player loop empties it at the end of every frame, so an event lives at most
// until the end of the frame it was posted in. The queue never holds Ignore events. Main thread
// only; no locks.
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>
#include <deque>

class InputEvent
{
public:
    enum Type : int32_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kIgnore = 11,
        kUsed = 12,
        kReserved = 16, // never queued
    };
    enum Modifiers : int32_t
    {
        kShift = 1,
        kControl = 2,
        kAlt = 4,
        kCommand = 8,
        kCapsLock = 32,
        kFunctionKey = 64,
    };

    InputEvent() { Init(0); }
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // A fresh Ignore event for the display: every other field 0, no command name.
    void Init(int32_t display);
    // Copies the text (null stays null) into a buffer the event owns.
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return commandName; }

    int32_t type;
    Vector2f mousePosition;
    Vector2f mouseDelta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    int32_t displayIndex;

private:
    char* commandName = nullptr;

public:
    uint8_t keyRepeat;
};

class GUIEventManager
{
public:
    // Drops Ignore and reserved events; appends a copy of any other.
    void QueueEvent(const InputEvent& event);
    // False with out untouched when empty; else moves the front event into out.
    bool PopEvent(InputEvent& out);
    int GetEventCount() const { return static_cast<int>(m_Events.size()); }
    // No bounds check: the caller keeps index below the count.
    InputEvent& GetEvent(int index) { return m_Events[index]; }
    // The newest queued event of the display, or null.
    InputEvent* FindLastEventForDisplay(int32_t display);
    void RemoveEvent(int index);
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent> m_Events;
};

GUIEventManager& GetGUIEventManager();
