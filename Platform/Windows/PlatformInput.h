#pragma once
// The one input object of the player: window messages and the per-frame poll become the key
// states, mouse position and motion, wheel deltas and joystick values of the InputManager. Key
// events and mouse motion are gathered between frames and applied together by Update, so a
// frame sees all of them or, when a device poll fails, none until the next update. The touch
// tracker lives here too. RawInput is the concrete object; this base gives the behaviour shared
// by every back-end. Main thread only; nothing is locked.
#include "Platform/Host/HostTypes.h"
#include "Platform/Windows/JoystickState.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Player/TouchInput.h"

#include <cstdint>
#include <map>
#include <vector>

struct InputKeyEvent
{
    int32_t keyCode;
    bool down;
};

class PlatformInput
{
public:
    PlatformInput();
    virtual ~PlatformInput();
    PlatformInput(const PlatformInput&) = delete;
    PlatformInput& operator=(const PlatformInput&) = delete;

    // Shuts down whatever was bound, then binds the window.
    virtual bool Initialize(HWND window);
    virtual void Shutdown() = 0;
    virtual bool GetJoystickNames(std::vector<core::string>& names) = 0;
    virtual bool SetActive(bool active);
    virtual bool SetWindow(bool fullScreen, HWND window);
    // discard: devices are read and what they gave is thrown away.
    virtual bool Update(bool discard);
    virtual LRESULT OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRawInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDeviceChange(const char* devicePath, bool arrived) = 0;
    virtual bool PollDevices();

    bool ReadCursorPosition();
    // time in milliseconds.
    void AddTouch(int32_t fingerId, float x, float y, int32_t phase, uint32_t time);

    TouchInput& GetTouchTracker() { return m_Touches; }
    HWND GetWindow() const { return m_Window; }
    bool IsActive() const { return m_Active; }
    const std::vector<InputKeyEvent>& GetPendingKeyEvents() const { return m_KeyEvents; }

protected:
    void AddKeyEvent(int32_t keyCode, bool down) { m_KeyEvents.push_back(InputKeyEvent{keyCode, down}); }
    void ReleaseJoystickStates();

    float m_MouseMotionX = 0.0f;
    float m_MouseMotionY = 0.0f;
    float m_WheelX = 0.0f;
    float m_WheelY = 0.0f;
    std::vector<InputKeyEvent> m_KeyEvents;
    std::map<int32_t, JoystickState*> m_Joysticks; // one reference each
    HWND m_Window = nullptr;
    TouchInput m_Touches;
    int32_t m_GenericJoystickButtons[JoystickState::kButtonCount];
    bool m_Active = false;
};
