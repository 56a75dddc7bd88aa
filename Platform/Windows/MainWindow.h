#pragma once
// Stand-in of the main window, the batch-mode window and the single-instance guard: windows are
// handles the host does not draw yet, and no other instance is ever running. Main thread only.
#include "Platform/Host/HostTypes.h"
#include "Platform/Host/StandInCalls.h"

#include <string>

namespace mainwindow_detail
{
inline HostWindow* MainWindowToken()
{
    static char token;
    return reinterpret_cast<HostWindow*>(&token);
}
inline HostWindow* BatchWindowToken()
{
    static char token;
    return reinterpret_cast<HostWindow*>(&token);
}
} // namespace mainwindow_detail

inline HWND CreateMainWindow()
{
    host::StandInAnswer("CreateMainWindow");
    return mainwindow_detail::MainWindowToken();
}

// Null when the window cannot be made.
inline HWND CreateBatchModeWindow(const std::string& name)
{
    return host::StandInAnswer("CreateBatchModeWindow", true, name) ? mainwindow_detail::BatchWindowToken()
                                                                    : nullptr;
}

inline void DestroyBatchModeWindow()
{
    host::StandInAnswer("DestroyBatchModeWindow");
}

namespace SingleInstance
{
inline bool IsAnotherInstanceRunning()
{
    return host::StandInAnswer("SingleInstance::IsAnotherInstanceRunning", false);
}

inline void BringOtherToFront()
{
    host::StandInAnswer("SingleInstance::BringOtherToFront");
}
} // namespace SingleInstance
