#pragma once
// The host's table of window classes: a window is created from a registered class (name,
// procedure, style). A name is registered once per instance; a failing call sets the last error
// (EEXIST for a name taken, EINVAL for a missing name or procedure, ENOENT for an unknown class).
// Main thread only.
#include "Platform/Host/HostTypes.h"

#include <string>

namespace host
{
struct WindowClass
{
    std::string name;
    WNDPROC procedure = nullptr;
    UINT style = 0;
    HINSTANCE instance = nullptr;
    int iconResource = 0; // the executable's icon resource; none exist here, so no icon is loaded
    bool hostOnly = false; // windows of the class are records of the host, never on a display
};

// The class atom, or 0 on failure.
ATOM RegisterWindowClass(const WindowClass& windowClass);
bool UnregisterWindowClass(const char* name, HINSTANCE instance);
// Null when no class has the name.
const WindowClass* FindWindowClass(const char* name);
} // namespace host
