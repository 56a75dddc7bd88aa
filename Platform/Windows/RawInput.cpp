#include "Platform/Windows/RawInput.h"

RawInput::~RawInput()
{
    RawInput::Shutdown();
}

bool RawInput::Initialize(HWND window)
{
    return PlatformInput::Initialize(window);
}

void RawInput::Shutdown()
{
    ReleaseJoystickStates();
    m_Window = nullptr;
}

bool RawInput::GetJoystickNames(std::vector<core::string>& names)
{
    names.clear();
    return true;
}

LRESULT RawInput::OnDeviceChange(const char* devicePath, bool arrived)
{
    (void)devicePath, (void)arrived;
    return 1;
}

void RegisterDeviceChangeNotification(HWND window)
{
    (void)window;
}

void UnregisterDeviceChangeNotification() {}
