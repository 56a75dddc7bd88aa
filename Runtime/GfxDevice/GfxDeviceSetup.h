#pragma once
// The main graphics device: the one device creation makes (a real device, or the device client
// in front of one). Null until it is set; set and cleared on the main thread at start-up and
// shutdown, read from any thread in between.
class GfxDevice;

bool HasMainGfxDevice();
// Only while HasMainGfxDevice.
GfxDevice& GetMainGfxDevice();
// Also makes it the calling thread's current device, and creates the texture-id map.
void SetMainGfxDevice(GfxDevice* device);

// The calling thread's current device: the one rendering code talks to (null on a thread that
// never got one).
GfxDevice* GetCurrentGfxDevice();
// Sets only the calling thread's current device (worker and job threads, tests).
void SetCurrentGfxDeviceForThread(GfxDevice* device);

// The real device behind a threaded client, registered by the worker thread at its start; null
// in direct mode.
void SetExecutingGfxDevice(GfxDevice* device);
// The executing device when one exists, else the main device (null before either exists).
GfxDevice* GetExecutingGfxDevice();

// Device selection as the player's main routine drives it, until device creation lands: the
// device options are read, batch mode forces a renderer type, and the main device goes at
// shutdown. Each call names itself to the host's stand-in record. Main thread.
void ParseGfxDeviceOptions();
// -1: none forced.
void SetRequestedGfxRenderer(int type);
int GetRequestedGfxRenderer();
void DestroyMainGfxDevice();
