#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

namespace
{
// Unsigned pairs order by the high half, then the low half.
using InterfaceKey = std::pair<uint64_t, uint64_t>;
using InterfaceMap = std::map<InterfaceKey, void*>;
InterfaceMap* s_Interfaces = nullptr;
PluginInterfaceRegistry s_Registry{};
std::atomic<int> s_RendererType{4};

void* GetInterfaceEntry(PluginInterfaceGUID id)
{
    if (s_Interfaces == nullptr)
        return nullptr;
    const auto found = s_Interfaces->find({id.high, id.low});
    return found != s_Interfaces->end() ? found->second : nullptr;
}

void RegisterInterfaceEntry(PluginInterfaceGUID id, void* pointer)
{
    if (s_Interfaces == nullptr)
        InitPluginInterfaceRegistry();
    s_Interfaces->emplace(InterfaceKey{id.high, id.low}, pointer);
}

int GraphicsGetRenderer()
{
    return GetPluginRendererType();
}

// Plug-in callbacks take an int; the engine array passes a word. One forwarder in the array
// calls the plug-ins' callbacks in registration order, so no call goes through a mismatched type.
std::vector<PluginGraphicsDeviceEventCallback> s_DeviceEventCallbacks;

void ForwardDeviceEvent(EngineEventArg eventType)
{
    const int type = static_cast<int>(reinterpret_cast<intptr_t>(eventType));
    // A callback may unregister itself.
    const std::vector<PluginGraphicsDeviceEventCallback> callbacks = s_DeviceEventCallbacks;
    for (PluginGraphicsDeviceEventCallback callback : callbacks)
        callback(type);
}

void GraphicsRegisterCallback(PluginGraphicsDeviceEventCallback callback)
{
    if (callback == nullptr)
        return;
    EngineEventCallback1& event = GetEngineEventCallbacks().graphicsDeviceEvent;
    if (!event.IsRegistered(&ForwardDeviceEvent))
        event.Register(&ForwardDeviceEvent);
    s_DeviceEventCallbacks.push_back(callback);
}

void GraphicsUnregisterCallback(PluginGraphicsDeviceEventCallback callback)
{
    const auto found = std::find(s_DeviceEventCallbacks.begin(), s_DeviceEventCallbacks.end(), callback);
    if (found != s_DeviceEventCallbacks.end())
        s_DeviceEventCallbacks.erase(found);
}

GraphicsPluginInterface s_GraphicsInterface{&GraphicsGetRenderer, &GraphicsRegisterCallback,
                                            &GraphicsUnregisterCallback};

void InitRegistryStatic(void*)
{
    InitPluginInterfaceRegistry();
}
void CleanupRegistryStatic(void*)
{
    CleanupPluginInterfaceRegistry();
}
void RegisterGraphicsStatic(void*)
{
    RegisterGraphicsPluginInterface();
}

// The registry comes before everything that registers in it.
RuntimeStaticRegistrar s_RegistryStatic(&InitRegistryStatic, &CleanupRegistryStatic, -1, nullptr);
RuntimeStaticRegistrar s_GraphicsStatic(&RegisterGraphicsStatic, nullptr, 0, nullptr);
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    if (s_Interfaces == nullptr)
        InitPluginInterfaceRegistry();
    return &s_Registry;
}

void UnregisterPluginInterface(PluginInterfaceGUID id, const void* pointer)
{
    if (s_Interfaces == nullptr)
        return;
    const auto found = s_Interfaces->find({id.high, id.low});
    if (found != s_Interfaces->end() && found->second == pointer)
        s_Interfaces->erase(found);
}

void InitPluginInterfaceRegistry()
{
    if (s_Interfaces == nullptr)
        s_Interfaces = NIMBO_NEW(InterfaceMap, kMemPermanent);
    s_Registry.GetInterface = &GetInterfaceEntry;
    s_Registry.RegisterInterface = &RegisterInterfaceEntry;
}

void CleanupPluginInterfaceRegistry()
{
    NIMBO_DELETE(s_Interfaces, kMemPermanent);
    s_Interfaces = nullptr;
}

void RegisterGraphicsPluginInterface()
{
    GetPluginInterfaceRegistry()->RegisterInterface(kPluginGraphicsInterfaceGUID, &s_GraphicsInterface);
}

int GetPluginRendererType()
{
    return s_RendererType.load(std::memory_order_relaxed);
}

void SetPluginRendererType(int rendererType)
{
    s_RendererType.store(rendererType, std::memory_order_relaxed);
}

void InvokePluginGraphicsDeviceEventCallbacks(int eventType)
{
    GetEngineEventCallbacks().graphicsDeviceEvent.InvokeWithArg(
        reinterpret_cast<EngineEventArg>(static_cast<intptr_t>(eventType)));
}
