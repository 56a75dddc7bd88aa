#pragma once
// The OpenGL contexts of the player: the master (made at device creation on a 32 x 32 pbuffer,
// at the requested context level, falling back level by level) and one context per game window
// sharing objects with it. Contexts are made current on the thread that owns the device, swap,
// fall back to the master when a window context goes away, and end at device destruction.
// The process-wide handles are plain values read and written under the device's thread
// ownership protocol; no lock.
#include "Platform/Host/HostGL.h"

#include <cstdint>

struct GraphicsContextHandle
{
    host::GLSurfaceHandle surface = nullptr;
    host::GLNativeContext context = nullptr;
    void* window = nullptr;
    // From a counter starting at 1: what the device and the messages carry.
    uint32_t identifier = 0;
};

// What the contexts need of subsystems above this library or not built yet. Null entries give
// the neutral answer.
struct GLContextServices
{
    // The current quality level's "vSyncCount": the swap interval of every new context.
    int (*getVSyncCount)() = nullptr;
    // The active VR device asks for stereo output.
    bool (*vrWantsStereoOutput)() = nullptr;
    // The screen manager's full-screen state (read from the screen manager unless replaced) and
    // its present-time blit.
    bool (*isFullscreen)() = nullptr;
    void (*presentDownscaled)() = nullptr;
    // The buffer manager's frame advance after each present.
    void (*advanceBufferFrame)() = nullptr;
    // The X11 display the video back-end uses; null: surfaceless.
    void* (*getNativeDisplay)() = nullptr;
};
GLContextServices& GetGLContextServices();

// Levels 1-4 OpenGL ES 2.0, 3.0, 3.1, 3.1+AEP; 5-12 OpenGL 3.2 to 4.5. Answers the level
// reached, 0 on failure.
int CreateMasterGraphicsContext(int level);
// nativeWindow 0: the window has no native handle and renders into a pbuffer of its size.
// Reports the chosen config's sample count (unchanged for a window whose config was chosen
// before) and whether stereo was asked for and dropped.
GraphicsContextHandle* CreateWindowGraphicsContext(void* window, uintptr_t nativeWindow, int width, int height,
                                                   int requestedSamples, int* chosenSamples, bool* stereoDropped);
GraphicsContextHandle* CreateAndActivateWindowContext(void* window, uintptr_t nativeWindow, int width, int height,
                                                      int requestedSamples, int* chosenSamples,
                                                      bool* stereoDropped);
bool MakeContextCurrent(GraphicsContextHandle* handle);
bool ActivateGraphicsContext(GraphicsContextHandle* handle, bool skipDeviceNotify);
void ActivateMasterGraphicsContext();

GraphicsContextHandle* GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContextHandle* handle);
GraphicsContextHandle* GetMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle* handle);
int GetContextLevel();
void SetContextLevel(int level);

void SwapGraphicsContextBuffers(GraphicsContextHandle* handle);
void SwapCurrentContextBuffers();
// Never the master; sets the caller's handle to null.
void DestroyGraphicsContext(GraphicsContextHandle*& handle);
void RevertToMasterGraphicsContext();

bool AcquireContextForThread();
void ReleaseContextForThread();

bool HasMasterGraphicsContext();
// Also answers whether the context was reset since the last call: never here.
bool HasMasterGraphicsContext(bool& wasReset);
void DestroyMasterGraphicsContext();

// The display's capabilities, read when the master is made.
struct GLContextExtensionFlags
{
    bool createContextProfile = false; // profiles and versions can be asked for
    bool createContextESProfile = false; // an ES 3 capable config exists
    bool colorspace = false;           // sRGB window surfaces
};
const GLContextExtensionFlags& GetGLContextExtensionFlags();

struct GLContextLevelRow
{
    int major;
    int minor;
    int profileMask; // 1 core, 2 compatibility, 4 ES
    bool forwardCompatible;
};
GLContextLevelRow LookupGLContextLevel(int level);
// The desktop rows are filled from "force-desktop-glcontext" at the first look-up; tests start
// over with this, and forget the windows whose config was chosen.
void ResetGLContextTablesForTests();
