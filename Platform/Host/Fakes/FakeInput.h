#pragma once
// Key state, cursor, capture and touch records a test sets, in place of SDL's. Tests and fuzzers link it;
// the player never does.
#include "Platform/Host/HostInput.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host
{
class FakeInput final : public Input
{
public:
    std::map<int, int16_t> keys; // virtual key -> state (both calls read it)
    POINT cursor{0, 0};
    int cursorError = 0; // non-zero: GetCursorPos fails with it
    bool screenToClientFails = false;
    POINT clientOrigin{0, 0}; // where every window's client area begins on the screen
    HWND capture = nullptr;
    bool touchOffered = true;
    bool registerTouchFails = false;
    bool touchDevice = false;
    std::map<HTOUCHINPUT, std::vector<TOUCHINPUT>> touches;
    std::vector<std::string>
        calls; // "SetCapture", "ReleaseCapture", "RegisterTouchWindow", "CloseTouchInputHandle"

    int16_t GetAsyncKeyState(int virtualKey) override;
    int16_t GetKeyState(int virtualKey) override;
    bool GetCursorPos(POINT* point) override;
    bool ScreenToClient(HWND window, POINT* point) override;
    bool ClientToScreen(HWND window, POINT* point) override;
    HWND SetCapture(HWND window) override;
    bool ReleaseCapture() override;
    HWND GetCapture() override { return capture; }
    bool GetMouseTrails(UINT* length) override;
    bool SetMouseTrails(UINT length) override;
    bool OffersTouchRegistration() override { return touchOffered; }
    bool RegisterTouchWindow(HWND window, UINT flags) override;
    bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* records, int recordSize) override;
    bool CloseTouchInputHandle(HTOUCHINPUT handle) override;
    bool HasTouchDevice() override { return touchDevice; }

    void Hold(int virtualKey, bool held) { keys[virtualKey] = held ? int16_t(0x8000) : int16_t(0); }
    HTOUCHINPUT AddTouchMessage(const std::vector<TOUCHINPUT>& records);

private:
    HTOUCHINPUT m_NextHandle = 1;
};

class ScopedFakeInput
{
public:
    ScopedFakeInput() : m_Previous(SetInput(&input)) {}
    ~ScopedFakeInput() { SetInput(m_Previous); }
    ScopedFakeInput(const ScopedFakeInput&) = delete;
    ScopedFakeInput& operator=(const ScopedFakeInput&) = delete;

    FakeInput input;

private:
    Input* m_Previous;
};
} // namespace host
