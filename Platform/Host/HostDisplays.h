#pragma once
// The host's displays and the cursor side of its input state. The real back-end reads SDL's
// displays (one record per SDL display, the primary being the one at the origin) and drives SDL's
// cursor; the recording fake holds whatever scene a test lays out: several monitors, adapters
// without a monitor, modes the display refuses. Main thread only.
#include "Platform/Host/HostTypes.h"

#include <string>
#include <vector>

namespace host
{
struct DisplayModeRecord
{
    int width = 0;
    int height = 0;
    int refreshRate = 0; // Hz; 0 when unknown
    int bitsPerPixel = 32;
};

struct DisplayRecord
{
    std::string name;             // the adapter's and the monitor's device name
    RECT bounds{0, 0, 0, 0};      // on the virtual desktop
    bool attachedToDesktop = true;
    bool hasRegistrySettings = true;
    bool hasMonitor = true;       // a monitor with this name is enumerated
    DisplayModeRecord current;
    std::vector<DisplayModeRecord> modes;
    float dpi = 96.0f;            // horizontal
};

class Displays
{
public:
    virtual ~Displays() = default;
    virtual std::vector<DisplayRecord> Enumerate() = 0;
    // Whether the display (by position in Enumerate) could take the mode; nothing is changed.
    virtual bool TestMode(int display, const DisplayModeRecord& mode) = 0;
};

// The cursor as the system keeps it: a show counter, an optional clip and the position.
class Cursor
{
public:
    virtual ~Cursor() = default;
    // Answers the new counter; the cursor shows while the counter is >= 0.
    virtual int ShowCursor(bool show) = 0;
    // Null releases; a rectangle of one point holds the cursor there.
    virtual bool ClipCursor(HWND window, const RECT* rectangle) = 0;
    virtual bool SetCursorPos(int x, int y) = 0;
};

Displays& GetDisplays();
// Null restores the real back-end; answers the one before.
Displays* SetDisplays(Displays* displays);
Cursor& GetCursor();
Cursor* SetCursor(Cursor* cursor);

// The union of the bounds of every display; empty without displays.
RECT VirtualScreen(const std::vector<DisplayRecord>& displays);
} // namespace host
