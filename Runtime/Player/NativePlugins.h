#pragma once
// Native plug-ins: shared libraries a game ships, found by name ("<name>.dll" in the data
// folder's "Mono" folder, else its "Plugins" folder), loaded by full path, told about the
// graphics device and handed render events and audio-effect queries. Plug-ins stay loaded until
// the process ends; a plug-in's own dependencies are found through its RPATH. The plug-in list
// changes on the thread that loads plug-ins; the name-to-path map has its own mutex.
#include "Runtime/Core/Containers/String.h"

#include <vector>

class GfxDevice;
struct PluginInterfaceRegistry;
class PluginEventQueue;

using PluginSetGraphicsDeviceFunc = void (*)(void* device, int rendererType, int eventType);
using PluginRenderEventFunc = void (*)(int eventId);
using PluginGetAudioEffectDefinitionsFunc = int (*)(void*** definitions);
using PluginLoadFunc = void (*)(PluginInterfaceRegistry* registry);
using PluginUnloadFunc = void (*)();
using PluginSetEventQueueFunc = void (*)(PluginEventQueue* queue);

enum DllMachineType
{
    kDllMachineUnknown = 0,
    kDllMachineX86 = 1,
    kDllMachineX64 = 2,
    kDllMachineARM = 3,
};

// The architecture this player loads.
inline constexpr DllMachineType kHostDllMachineType = kDllMachineX64;

// The path used for the plug-in (the name unchanged when nothing was found); loads and registers
// it when found. module, when given, receives the loaded module (null when none).
core::string FindAndLoadPlugin(const core::string& name, void** module = nullptr);
// "<data>/Mono/<name>.dll" when that file exists, else the name. A name holding '/', '\' or ".."
// is never joined to a folder.
core::string FindPluginPath(const core::string& name);
void* LoadPluginLibrary(const core::string& path);
void RegisterPluginEntryPoints(void* module);
void AddPlugin(void* module, PluginSetGraphicsDeviceFunc setGraphicsDevice, PluginRenderEventFunc renderEvent,
               PluginGetAudioEffectDefinitionsFunc getAudioEffectDefinitions, PluginLoadFunc pluginLoad,
               PluginUnloadFunc pluginUnload);
// True, after logging why, when the file is not of the host's architecture.
bool IsPluginArchitectureMismatch(const core::string& path);
// Reads PE and ELF headers; 0 for a file that cannot be opened or whose extension is not "dll".
DllMachineType GetDllMachineType(const core::string& path);
const char* MachineTypeName(int type);

void LoadPreloadedPlugins(const std::vector<core::string>& names);
void PluginsSetGraphicsDevice(void* device, int rendererType, int eventType);
void PluginsRenderEvent(int eventId);
int GetPluginCount();
int GetPluginAudioEffectDefinitions(int index, void*** definitions);

// Takes the real device's thread ownership for the scope when the calling thread lacks it.
class DeviceThreadOwnershipScope
{
public:
    DeviceThreadOwnershipScope();
    ~DeviceThreadOwnershipScope();
    DeviceThreadOwnershipScope(const DeviceThreadOwnershipScope&) = delete;
    DeviceThreadOwnershipScope& operator=(const DeviceThreadOwnershipScope&) = delete;

private:
    GfxDevice* m_Acquired = nullptr;
};

// Connects the plug-in code to the build settings, the device layer and the managed runtime;
// run at engine start-up.
void InstallNativePluginHooks();
