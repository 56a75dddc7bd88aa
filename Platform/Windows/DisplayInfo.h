#pragma once
// The displays the player can render to: up to 8, enumerated once at graphics start-up, the
// primary monitor as display 0 and the others by position. Secondary displays are activated by
// the game's scripts; the graphics back-ends read the records to make a window per display.
// Main thread; the device call of an activation runs under device thread ownership.
#include "Platform/Host/HostTypes.h"

#include <cstdint>
#include <vector>

constexpr int kMaxDisplays = 8;

struct DisplayInfo
{
    HWND window = nullptr;
    int32_t displayIndex = 0;
    int32_t deviceDisplayIndex = 0; // what the device's ActivateDisplay receives
    int32_t nativeWidth = 0, nativeHeight = 0;
    int32_t renderingWidth = 0, renderingHeight = 0;
    int32_t left = 0, top = 0;
    int32_t windowX = 0, windowY = 0;
    int32_t refreshRate = 0;
    char deviceName[32] = {};
    bool hasMonitor = false;
    bool active = false;
    bool primary = false;
};

// Always true.
bool InitDisplays();
int GetDisplayCount();
int GetMainDisplayIndex();
// Null when the index is not below the count.
DisplayInfo* GetDisplayInfo(int index);
bool IsDisplayActive(int index);
// Both leave the outputs alone for an index beyond the count.
void GetDisplaySystemResolution(int index, int& width, int& height);
void GetDisplayRenderingResolution(int index, int& width, int& height);
bool ActivateDisplay(int index, int width, int height, int refreshRate);
// True exactly when the window was moved and the new size and position were stored.
bool SetDisplayParams(int index, int width, int height, int x, int y);
// Engine screen coordinates (y up from the bottom of display 0); 0 with the outputs untouched
// when no active display covers the point.
int RelativeMouseAt(int x, int y, int& relativeX, int& relativeY);
// Hands the managed side the display indices 0 .. count - 1.
void RecreateDisplayList();
void ReleaseTaskbarList();
// Activations of secondary displays so far.
int GetDisplayActivationAttempts();
bool AreSecondaryDisplaysActivated();
// A display change updates display 0's sizes only.
void SetPrimaryDisplaySize(int width, int height);
// The smallest monitor left and top seen: the virtual desktop's origin.
POINT GetDisplaysOrigin();

// The managed "Display.RecreateDisplayList" call; tests put one of their own in (null: the real one).
using RecreateDisplayListCall = void (*)(const std::vector<int>& indices);
RecreateDisplayListCall SetRecreateDisplayListCall(RecreateDisplayListCall call);

void ResetDisplaysForTests();
