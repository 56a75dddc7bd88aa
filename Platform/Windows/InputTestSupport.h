#pragma once
// The input object of the player bound to a real main window (SDL's dummy driver) over a
// 320 x 240 view at scale 1, active, with the recording fake of the host's input state, for
// tests of keyboard, mouse, touch and GUI input. The object is a RawInput a test can reach
// into: its accumulated motion, joystick states and poll result.
#include "Platform/Host/Fakes/FakeInput.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/MainMessageLoopTestSupport.h"
#include "Platform/Windows/RawInput.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Loading/PlayerSceneLoading.h"

#include <cerrno>
#include <utility>

class TestInput : public RawInput
{
public:
    static inline bool s_FailInitialize = false;
    bool pollResult = true;

    bool Initialize(HWND window) override { return !s_FailInitialize && RawInput::Initialize(window); }
    bool PollDevices() override
    {
        const bool base = PlatformInput::PollDevices();
        return base && pollResult;
    }
    JoystickState& AddJoystick(int number)
    {
        auto* state = new JoystickState();
        m_Joysticks[number] = state;
        return *state;
    }
    void Motion(float x, float y, float wheelX, float wheelY)
    {
        m_MouseMotionX = x, m_MouseMotionY = y, m_WheelX = wheelX, m_WheelY = wheelY;
    }
};

class InputFixture : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        TestInput::s_FailInitialize = false;
        SetPlatformInputFactoryForTests([]() -> PlatformInput* { return new TestInput(); });
        m_Window = MakeMainWindow();
        host::ShowWindow(m_Window, SW_SHOW);
        WindowsScreen& screen = m_Screen->GetScreen();
        screen.window = m_Window;
        screen.outputWidth = 320;
        screen.outputHeight = 240;
        InitializeInput(m_Window);
        ActivateInput();
        GetGUIEventManager().Clear();
    }
    void TearDown() override
    {
        ResetInputForTests();
        GetGUIEventManager().Clear();
        WindowFixture::TearDown();
    }

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return MainWindowProc(m_Window, message, wParam, lParam); }
    static TestInput& Object() { return *static_cast<TestInput*>(GetPlatformInput()); }
    // The GUI events queued so far, taken out of the queue.
    static std::vector<InputEvent> TakeEvents()
    {
        std::vector<InputEvent> events;
        InputEvent event;
        while (GetGUIEventManager().PopEvent(event))
            events.push_back(event);
        return events;
    }

    host::ScopedFakeInput m_Host;
    HWND m_Window = nullptr;
};
