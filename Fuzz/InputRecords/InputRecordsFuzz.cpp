// Events anyone can push into SDL's queue, as the player reads them: the host turns each into
// message records (keys, characters, mouse, wheel, touch with its side records), and each record
// goes through the main window's input path: the message table, the touch records and the GUI
// event it makes. The input is a run of raw event unions.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/InputWindows.h"
#include "Runtime/Player/InputEvent.h"

#include <cstdlib>
#include <vector>

namespace
{
constexpr size_t kEventSize = 56; // SDL's event union
constexpr size_t kMaxEvents = 64;

LRESULT InputWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool final = false;
    HandleInputMessage(window, message, wParam, lParam, final);
    PostInputEventForMessage(window, message, wParam, lParam);
    return host::DefWindowProc(window, message, wParam, lParam);
}

HWND Window()
{
    static HWND window = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        host::WindowClass windowClass;
        windowClass.name = "InputFuzzWindow";
        windowClass.procedure = &InputWindowProc;
        host::RegisterWindowClass(windowClass);
        HWND made = host::CreateWindowEx(0, "InputFuzzWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                         nullptr, nullptr);
        host::ShowWindow(made, SW_SHOW);
        InitializeInput(made);
        ActivateInput();
        return made;
    }();
    return window;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HWND window = Window();
    if (window == nullptr)
        return 0;
    std::vector<MSG> records;
    for (size_t at = 0, count = 0; at < size && count < kMaxEvents; at += kEventSize, ++count)
    {
        records.clear();
        host::TranslateInputEventBytes(data + at, std::min(kEventSize, size - at), records, window);
        for (const MSG& record : records)
        {
            host::TranslateMessage(&record);
            host::SendMessage(record.hwnd, record.message, record.wParam, record.lParam);
        }
    }
    MSG pending;
    while (host::PeekMessage(&pending, PM_REMOVE))
        host::DispatchMessage(&pending);
    UpdateInput();
    UpdateTouchFrame();
    GetGUIEventManager().Clear();
    return 0;
}
