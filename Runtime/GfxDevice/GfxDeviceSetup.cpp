#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Platform/Host/StandInCalls.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"

#include <string>

#include <atomic>

namespace
{
std::atomic<GfxDevice*> g_MainGfxDevice{nullptr};
std::atomic<GfxDevice*> g_ExecutingGfxDevice{nullptr};
thread_local GfxDevice* t_CurrentGfxDevice = nullptr;
} // namespace

bool HasMainGfxDevice()
{
    return g_MainGfxDevice.load(std::memory_order_acquire) != nullptr;
}

GfxDevice& GetMainGfxDevice()
{
    return *g_MainGfxDevice.load(std::memory_order_acquire);
}

void SetMainGfxDevice(GfxDevice* device)
{
    g_MainGfxDevice.store(device, std::memory_order_release);
    t_CurrentGfxDevice = device;
    // The texture-id map lives as long as a main device does.
    if (device != nullptr)
        TextureIdMap::Initialize();
}

GfxDevice* GetCurrentGfxDevice()
{
    return t_CurrentGfxDevice;
}

void SetCurrentGfxDeviceForThread(GfxDevice* device)
{
    t_CurrentGfxDevice = device;
}

void SetExecutingGfxDevice(GfxDevice* device)
{
    g_ExecutingGfxDevice.store(device, std::memory_order_release);
}

GfxDevice* GetExecutingGfxDevice()
{
    GfxDevice* executing = g_ExecutingGfxDevice.load(std::memory_order_acquire);
    return executing != nullptr ? executing : g_MainGfxDevice.load(std::memory_order_acquire);
}

namespace
{
int g_RequestedGfxRenderer = -1;
}

void ParseGfxDeviceOptions()
{
    host::StandInAnswer("ParseGfxDeviceOptions");
}

void SetRequestedGfxRenderer(int type)
{
    host::StandInAnswer("SetRequestedGfxRenderer", true, std::to_string(type));
    g_RequestedGfxRenderer = type;
}

int GetRequestedGfxRenderer()
{
    return g_RequestedGfxRenderer;
}

void DestroyMainGfxDevice()
{
    host::StandInAnswer("DestroyMainGfxDevice");
    SetMainGfxDevice(nullptr);
    TextureIdMap::Uninitialize();
}
