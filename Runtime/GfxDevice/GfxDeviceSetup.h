#pragma once
// Device selection, creation and the device slots.
//
// The device options are read once on the main thread while the player reads its command line
// (ParseGfxDeviceOptions); InitializeGfxDevice then creates the device the engine records into
// (a real device, or the device client in front of one), makes it the main device and runs the
// one-time set-up around it; DestroyMainGfxDevice ends it at shutdown.
//
// Slots: the main device is set and cleared on the main thread and read from any thread in
// between. Every thread has its own current device (a thread_local read on every rendering
// path): the main thread gets the main device, worker and job threads set theirs. The executing
// device is the real device behind a threaded client; the worker registers it at its start,
// before the main thread records the first command it executes.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;

// ---- Renderer types and options

// The display name of a renderer type; "" for the unnamed types 3, 5-7, 9 and 10, and "Unknown
// device type" outside 0-21.
const char* GfxDeviceRendererName(int type);

// Creation flags of InitializeGfxDevice and CreateGfxDeviceClient.
enum GfxDeviceCreationFlags : uint32_t
{
    kGfxCreateThreaded = 0x1,
    kGfxCreateReferenceRasterizer = 0x2,
    kGfxCreateDirect = 0x4,
    kGfxCreateClientWithoutDevice = 0x8,
    kGfxCreateDontStartWorker = 0x10,
    kGfxCreateSecondaryDevice = 0x20,
};

// What the options asked for.
struct GfxDeviceSelection
{
    int requestedRenderer = -1; // -1: none forced
    int requestedGLLevel = 0;   // 0 until an OpenGL option sets it
    int requestedThreading = 3; // 0 direct, 1 threaded, 2 client without worker, 3 not forced
    bool referenceRasterizer = false;
    int d3d11AdapterIndex = 0;
    int adapterIndex = 0; // Direct3D 12 and Vulkan
};
const GfxDeviceSelection& GetGfxDeviceSelection();

// Resets the selection to its defaults, then applies the device options in their fixed order
// (a later group overrides an earlier one whatever their order on the command line).
// The vertex formats' device queries (VertexFormatDeviceHooks); installed before main.
void InstallVertexFormatDeviceHooks();
void ParseGfxDeviceOptions();
// Batch mode forces the null device (4) after the options were read; -1: none forced.
void SetRequestedGfxRenderer(int type);
int GetRequestedGfxRenderer();

// 0 direct, 1 client with a worker thread, 2 client without worker. Set during creation.
void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();

// ---- Creation

// Null when no device could be created (after the fallbacks), or when a forced renderer is not
// in the build's API list and "force-gfx-without-build" is absent.
GfxDevice* InitializeGfxDevice(uint32_t flags);
// The real device of a type: 1, 2, 4, 8, 11, 17, 18 and 21; null for any other or on failure.
GfxDevice* CreateRealGfxDevice(int type, bool referenceRasterizer);
// With kGfxCreateDirect the real device itself, else the device client in front of it.
GfxDevice* CreateGfxDeviceClient(int type, uint32_t flags);
// Deletes the main device, empties the capability strings and destroys the texture maps.
void DestroyMainGfxDevice();
// The real device behind a threaded client, at the worker's shutdown.
void DestroyExecutingGfxDevice();

// The factories of the back-ends and of the device client. The null device is built here; the
// other back-ends live in libraries above this one (or are not built yet), so each installs its
// factory at start-up; the defaults answer null. Tests put recording factories in.
struct GfxDeviceFactories
{
    GfxDevice* (*createD3D9)(bool referenceRasterizer);
    GfxDevice* (*createD3D11)();
    GfxDevice* (*createD3D12)();
    GfxDevice* (*createVulkan)();
    GfxDevice* (*createNull)();
    // Types 8, 11 and 17.
    GfxDevice* (*createOpenGL)(int type);
    // The device client and its worker for flags without kGfxCreateDirect.
    GfxDevice* (*createClient)(int type, uint32_t flags);
    // Processors the system reports; threading is only chosen with more than one.
    int (*getProcessorCount)();
};
GfxDeviceFactories& GetGfxDeviceFactories();
// Back to the factories a new process has.
void ResetGfxDeviceFactories();

// Total failure of device creation joins the platform layer's fatal error details. The
// platform layer sits above this library and installs its appender at start-up; until then the
// text only reaches the console. Answers the previous appender.
using GfxDeviceErrorDetailsAppender = void (*)(const char* text);
GfxDeviceErrorDetailsAppender SetGfxDeviceErrorDetailsAppender(GfxDeviceErrorDetailsAppender appender);

// The player-loop hook of the deferred device work, installed by InitializeGfxDevice.
void GfxDeviceDeferredWork();
// Before a texture's memory goes away no render job may still read it.
void ReleaseCurrentDeviceGeometryFences();

// ---- Slots

bool HasMainGfxDevice();
// Only while HasMainGfxDevice.
GfxDevice& GetMainGfxDevice();
// Also makes it the calling thread's current device.
void SetMainGfxDevice(GfxDevice* device);

// The calling thread's current device: the one rendering code talks to (null on a thread that
// never got one).
GfxDevice* GetCurrentGfxDevice();
// Sets only the calling thread's current device (worker and job threads).
void SetCurrentGfxDeviceForThread(GfxDevice* device);
// The current device, else the main device.
GfxDevice* GetCurrentOrMainGfxDevice();

// Registers the worker's real device and the calling thread as the thread that executes it.
void SetExecutingGfxDevice(GfxDevice* device);
void SetExecutingGfxThreadToCurrent();
// The executing device when one exists, else the main device (null before either exists).
GfxDevice* GetExecutingGfxDevice();
// True without an executing device, or on its thread.
bool IsOnExecutingGfxThread();
