#pragma once
// Screenshots scripts ask for: the request is remembered, read back from the frame in the
// player-loop hook after rendering (at the window's size, or n times it by rendering the frame
// n x n times with sub-pixel offsets and interleaving the passes), and encoded and written as a
// PNG file by one writer thread reused for every screenshot. Requests, captures and the writer's
// start happen on the main thread; the writer touches only its own job.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>

// Pixels of a capture, rows from the bottom up as the device reads them back.
struct ScreenshotImage
{
    enum Format : int
    {
        kRGB24 = 3,
        kRGBA32 = 4,
    };
    int width = 0;
    int height = 0;
    int format = kRGBA32;
    uint8_t* pixels = nullptr;

    static ScreenshotImage* Create(int width, int height, int format);
    static void Destroy(ScreenshotImage* image);
    size_t RowBytes() const { return static_cast<size_t>(width) * (format == kRGBA32 ? 4 : 3); }
    // RGBA32 to RGB24 in place, the alpha dropped.
    void ReformatToRGB24();
};

inline constexpr int kMaximumScreenshotSuperSize = 16;

// The path goes through the file system's path remapping; a later request replaces an earlier one.
void RequestScreenshot(const core::string& path, int superSize);
bool HasPendingScreenshot();
const core::string& GetPendingScreenshotPath();
int GetPendingScreenshotSuperSize();

// The body of the hook CaptureScreenshotIfRequested; the request is consumed either way.
void ProcessScreenshotRequest();
// Null when the read-back fails or its memory cannot be had.
ScreenshotImage* CaptureScreenshotImage(int superSize);
// Joins the writer; the engine clean-up calls it at quit.
void WaitForScreenshotWriter();
// Puts ProcessScreenshotRequest into the player loop's services (an entry already set stays).
void InstallScreenshots();

// Where the capture's pixel memory comes from; tests make it fail. Null restores the engine's
// may-fail allocation.
using ScreenshotAllocateFunction = void* (*)(size_t bytes);
ScreenshotAllocateFunction SetScreenshotAllocator(ScreenshotAllocateFunction allocate);
