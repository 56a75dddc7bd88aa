#pragma once
// A display scene and a cursor a test sets up, recording clips and moves. Tests and fuzzers link it;
// the player never does.
#include "Platform/Host/HostDisplays.h"

#include <string>
#include <vector>

namespace host
{
class FakeDisplays final : public Displays
{
public:
    std::vector<DisplayRecord> displays;
    std::vector<DisplayModeRecord> refused; // TestMode answers false for these sizes (any display)
    std::vector<std::string> tests;         // "name WxH@R" of every TestMode

    std::vector<DisplayRecord> Enumerate() override { return displays; }
    bool TestMode(int display, const DisplayModeRecord& mode) override;
};

class FakeCursor final : public Cursor
{
public:
    int counter = 0;
    std::vector<std::string>
        calls; // "ShowCursor 0", "ClipCursor none", "ClipCursor l,t,r,b", "SetCursorPos x,y"

    int ShowCursor(bool show) override;
    bool ClipCursor(HWND window, const RECT* rectangle) override;
    bool SetCursorPos(int x, int y) override;
};

// Installs a fake display scene and cursor, restoring the real ones when it goes.
class ScopedFakeDisplays
{
public:
    ScopedFakeDisplays() : m_PreviousDisplays(SetDisplays(&displays)), m_PreviousCursor(SetCursor(&cursor)) {}
    ~ScopedFakeDisplays()
    {
        SetDisplays(m_PreviousDisplays);
        SetCursor(m_PreviousCursor);
    }
    ScopedFakeDisplays(const ScopedFakeDisplays&) = delete;
    ScopedFakeDisplays& operator=(const ScopedFakeDisplays&) = delete;

    FakeDisplays displays;
    FakeCursor cursor;

private:
    Displays* m_PreviousDisplays;
    Cursor* m_PreviousCursor;
};
} // namespace host
