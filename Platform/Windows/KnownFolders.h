#pragma once
// Stand-in of the per-user low-integrity data folder: the user's XDG data folder
// ($XDG_DATA_HOME, else $HOME/.local/share); empty when neither is set. Any thread.
#include "Runtime/Core/Containers/String.h"

#include <cstdlib>

inline core::string GetLocalAppDataLowFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return core::string(home) + "/.local/share";
    return core::string();
}
