#pragma once
// The start-up screen selector: before the first frame the player may show its configuration
// dialog (resolution, windowed, quality, monitor, stereo, and the InputManager's bindings), and
// "Play!" stores the choices as the player preferences that the resolution logic and this dialog
// read at every start. The dialog itself is the host's view; everything it shows and stores is
// decided here, so it runs the same with any view. Main thread only, before the player loop.
#include "Platform/Host/HostScreenSelector.h"

#include <string>

// False only when the user chose "Quit". The stored input overrides are applied first, whether
// the dialog shows or not.
bool ShowScreenSelector();
// Applies the stored key names and joystick numbers of every InputManager axis.
void ApplyInputPreferences();

// Whether stored preference text is a number: an optional sign, at least one digit, at most one
// '.' or ',' and nothing else; its integer part, read as decimal (saturated to int), goes to value.
bool ParseInputPreferenceNumber(const std::string& text, int& value);
// The list's name of a key code: the three mouse buttons by their own names, else the key name.
std::string InputBindingName(int keyCode);

INT_PTR ScreenSelectorDialogProc(host::ScreenSelectorView& view, UINT message, WPARAM wParam, LPARAM lParam);
void FillResolutionList(host::ScreenSelectorView& view, bool fullscreen);
void FillQualityList(host::ScreenSelectorView& view);
void FillMonitorList(host::ScreenSelectorView& view);
void FillInputList(host::ScreenSelectorView& view);
void EditInputBinding(host::ScreenSelectorView& view, int row, bool secondary);

struct CapturedInput
{
    int keyCode = 0;
    int joystickNumber = 0;
    int joystickAxis = 0;
};
bool CaptureInput(host::ScreenSelectorView& view, int row, CapturedInput& captured);

// The pages of the tab control.
struct TabPageRecord
{
    int currentIndex = -1;
    int pageCount = 0;
};
void CreateTabPages(host::ScreenSelectorView& view, TabPageRecord& record, const char* const* titles,
                    const int* templates, int initialIndex);
void OnTabNotify(host::ScreenSelectorView& view, TabPageRecord& record, const host::SelectorNotify& notify);
void DestroyTabPages(host::ScreenSelectorView& view, TabPageRecord& record);

// Test seam: forgets the dialog state kept between fills.
void ResetScreenSelectorForTests();
