#pragma once
// The table of native interfaces that plug-ins look up by 128-bit id. Plug-ins call the two
// entries directly, so the layout and the by-value id are fixed. An id is two 64-bit halves,
// high then low; in memory four 32-bit words: high's low, high's high, low's low, low's high.
// Registration keeps the first pointer of an id until the engine unregisters it; the registry
// never frees what it holds.
// Changed at start-up, device creation and plug-in load, on the main thread; no lock.
#include <cstdint>

struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

struct PluginInterfaceRegistry
{
    void* (*GetInterface)(PluginInterfaceGUID id);
    void (*RegisterInterface)(PluginInterfaceGUID id, void* pointer);
};

// The id from its four words in memory order.
inline PluginInterfaceGUID MakePluginInterfaceGUID(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    return {(static_cast<uint64_t>(w1) << 32) | w0, (static_cast<uint64_t>(w3) << 32) | w2};
}

// Valid from start-up to shutdown; created on first use when start-up has not made it yet.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();
// The engine's side only (plug-ins never free what they registered): forgets the id when it
// holds that pointer, so an interface about to be destroyed is never handed out, and one made
// again under the same id is registered anew.
void UnregisterPluginInterface(PluginInterfaceGUID id, const void* pointer);
void InitPluginInterfaceRegistry();
void CleanupPluginInterfaceRegistry();

// The engine's graphics interface for plug-ins.
using PluginGraphicsDeviceEventCallback = void (*)(int eventType);
struct GraphicsPluginInterface
{
    int (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(PluginGraphicsDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(PluginGraphicsDeviceEventCallback callback);
};
inline constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
void RegisterGraphicsPluginInterface();

// The renderer type last announced to plug-ins by a device-initialize event; 4 (the null
// device) before any.
int GetPluginRendererType();
void SetPluginRendererType(int rendererType);
// Calls the callbacks plug-ins registered through the graphics interface, in registration order.
void InvokePluginGraphicsDeviceEventCallbacks(int eventType);
