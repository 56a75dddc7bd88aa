/*
 * Finds native plug-in libraries, loads them and passes engine events to the functions they
 * export. A name goes through a cached path lookup to the module loader; the module's exported
 * symbols then become one record in a process-wide list. Device changes, render events and audio
 * effect queries walk that list and skip records whose matching entry point is null. A plug-in
 * loaded after the main device exists is told of it while being added, and one loaded earlier
 * hears through the device-created callback, so InstallNativePluginHooks has to run before that
 * event fires.
 */
#include "Runtime/Player/NativePlugins.h"

#include "Platform/Host/ModuleLoader.h"
#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PluginEventQueue.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

namespace
{
struct PluginRecord
{
    // Identifies the record: AddPlugin compares this handle to keep a module from being added
    // twice.
    void* module;
    PluginSetGraphicsDeviceFunc setGraphicsDevice;
    PluginRenderEventFunc renderEvent;
    PluginGetAudioEffectDefinitionsFunc getAudioEffectDefinitions;
    PluginLoadFunc pluginLoad;
    PluginUnloadFunc pluginUnload; // kept; plug-ins stay loaded until the process ends
};

// A function-local static is built on first use, so the list exists whatever order the static
// initialisers of other translation units run in.
std::vector<PluginRecord>& Plugins()
{
    static std::vector<PluginRecord> plugins;
    return plugins;
}

// Guards PluginPaths, which maps a requested name to the path it resolved to. The plug-in list is
// not under this lock.
std::mutex s_PathMutex;
std::map<core::string, core::string>& PluginPaths()
{
    static std::map<core::string, core::string> paths;
    return paths;
}

// Matches any name with a separator or two adjacent dots, so "sub/foo" and "a..b" both count.
bool LeavesFolder(const core::string& name)
{
    return name.find('/') != core::string::npos || name.find('\\') != core::string::npos ||
           name.find("..") != core::string::npos;
}

// The format must take exactly two strings. A negative result from snprintf drops the message.
void LogError(const char* format, const char* a, const char* b)
{
    char stackBuffer[1024];
    const int length = std::snprintf(stackBuffer, sizeof(stackBuffer), format, a, b);
    if (length < 0)
        return;
    // The returned length leaves out the terminator, so 1023 characters still fit the stack buffer
    // while 1024 go to the heap, where one extra byte is reserved.
    if (static_cast<size_t>(length) < sizeof(stackBuffer))
    {
        ErrorString(stackBuffer);
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, a, b);
    ErrorString(buffer.data());
}

uint32_t ReadLE32(const uint8_t* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void ReportUnknownMachine(const core::string& path, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%04x", value);
    LogError("Failed to determine '%s' machine type, the value vas 0x%s", path.c_str(), text);
}

// Zero is what GetDllMachineType passes when it could not read a machine field, so it yields
// Unknown without a log line, unlike other unlisted values.
DllMachineType FromPEMachine(const core::string& path, uint32_t machine)
{
    switch (machine)
    {
        case 0x014c: return kDllMachineX86;
        case 0x01c0:
        case 0x01c4: return kDllMachineARM;
        case 0x8664: return kDllMachineX64;
        case 0: return kDllMachineUnknown;
        default: ReportUnknownMachine(path, machine); return kDllMachineUnknown;
    }
}

// Codes 40 and 183 are 32-bit and 64-bit ARM, which share one result here. Zero has no case of its
// own and is reported like other unlisted values.
DllMachineType FromELFMachine(const core::string& path, uint32_t machine)
{
    switch (machine)
    {
        case 62: return kDllMachineX64;
        case 3: return kDllMachineX86;
        case 40:
        case 183: return kDllMachineARM;
        default: ReportUnknownMachine(path, machine); return kDllMachineUnknown;
    }
}

// The hook calls a function of one parameter, and a function pointer does not carry the default
// argument for FindAndLoadPlugin's second one, hence this wrapper.
core::string FindAndLoadForRuntime(const core::string& name)
{
    return FindAndLoadPlugin(name);
}

void VisitRenderEvents(PluginRenderEventVisitor visit, void* context)
{
    // Indexing afresh on each step, rather than holding an iterator, keeps the loop valid if a
    // callback loads another plug-in and the vector reallocates.
    for (size_t i = 0; i < Plugins().size(); ++i)
        if (Plugins()[i].renderEvent != nullptr)
            visit(Plugins()[i].renderEvent, context);
}

void AnnounceMainDevice(int eventType)
{
    if (!HasMainGfxDevice())
        return;
    GfxDevice& device = GetMainGfxDevice();
    PluginsSetGraphicsDevice(device.GetNativeGfxDevice(), device.GetRenderer(), eventType);
}
void OnGraphicsDeviceCreated()
{
    AnnounceMainDevice(0);
}
void OnEngineCleanup()
{
    AnnounceMainDevice(1);
}
} // namespace

DeviceThreadOwnershipScope::DeviceThreadOwnershipScope()
{
    // On the executing graphics thread, or without a main device, nothing is acquired. m_Acquired
    // is then left at its initial value, which has to be null for the destructor to skip the
    // release.
    if (!HasMainGfxDevice() || IsOnExecutingGfxThread())
        return;
    m_Acquired = GetExecutingGfxDevice();
    if (m_Acquired != nullptr)
        m_Acquired->AcquireThreadOwnership();
}

DeviceThreadOwnershipScope::~DeviceThreadOwnershipScope()
{
    if (m_Acquired != nullptr)
        m_Acquired->ReleaseThreadOwnership();
}

const char* MachineTypeName(int type)
{
    switch (type)
    {
        case kDllMachineUnknown: return "Unknown";
        case kDllMachineX86: return "x86";
        case kDllMachineX64: return "x64";
        case kDllMachineARM: return "ARM";
        default: return "Unidentified";
    }
}

DllMachineType GetDllMachineType(const core::string& path)
{
    // The extension is taken from the last path component, so the dot in "a.dll/b" does not count
    // and that path gives Unknown.
    const size_t lastSlash = path.find_last_of('/');
    const core::string last = lastSlash == core::string::npos ? path : path.substr(lastSlash + 1);
    const size_t dot = last.find_last_of('.');
    if (dot == core::string::npos || StrICmp(last.c_str() + dot + 1, "dll") != 0)
        return kDllMachineUnknown;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return kDllMachineUnknown;
    DllMachineType type = kDllMachineUnknown;
    uint8_t header[64] = {};
    const size_t headerBytes = std::fread(header, 1, sizeof(header), file);
    // The machine field occupies bytes 18 and 19, hence at least 20 bytes. This branch comes first
    // because an ELF library may also carry the .dll extension.
    if (headerBytes >= 20 && header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F')
    {
        // e_machine follows the 16-byte ident and e_type, in the file's own byte order.
        const bool bigEndian = header[5] == 2;
        // Little-endian bytes 3E 00 give 62, which is x64; big-endian bytes 00 28 give 40, which
        // is ARM.
        const uint32_t machine = bigEndian ? (header[18] << 8) | header[19] : header[18] | (header[19] << 8);
        type = FromELFMachine(path, machine);
    }
    else if (headerBytes == sizeof(header))
    {
        // The PE header's offset comes from the file: it must leave room for the signature and
        // the machine field inside the file.
        const uint32_t peOffset = ReadLE32(header + 60);
        // Stays zero if a seek, the size test, the read or the signature test fails, and
        // FromPEMachine turns that into Unknown.
        uint32_t machine = 0;
        uint8_t pe[6] = {};
        if (std::fseek(file, 0, SEEK_END) == 0)
        {
            const long size = std::ftell(file);
            // The sum is done in 64 bits so that an offset near the 32-bit limit cannot wrap and
            // pass the size test. 0x4550 is "PE" followed by two zero bytes, read little-endian;
            // machine bytes 64 86 after it give 0x8664, which is x64.
            if (size >= 0 && static_cast<uint64_t>(peOffset) + sizeof(pe) <= static_cast<uint64_t>(size) &&
                std::fseek(file, static_cast<long>(peOffset), SEEK_SET) == 0 &&
                std::fread(pe, 1, sizeof(pe), file) == sizeof(pe) && ReadLE32(pe) == 0x4550)
                machine = pe[4] | (pe[5] << 8);
        }
        type = FromPEMachine(path, machine);
    }
    std::fclose(file);
    return type;
}

// A true result means the message has already been logged, so LoadPluginLibrary then leaves out
// its own.
bool IsPluginArchitectureMismatch(const core::string& path)
{
    const DllMachineType type = GetDllMachineType(path);
    if (type == kHostDllMachineType)
        return false;
    LogError("Failed to load '%s', expected x64 architecture, but was %s architecture. You must recompile your "
             "plugin for x64 architecture.",
             path.c_str(), MachineTypeName(type));
    return true;
}

// Getting the name back unchanged means nothing was found, and FindAndLoadPlugin tests for exactly
// that. With data folder "D", the name "foo" is looked up as foo.dll in the Mono folder under D.
core::string FindPluginPath(const core::string& name)
{
    if (name.empty() || LeavesFolder(name))
        return name;
    const core::string dataFolder = GetDataFolder();
    if (dataFolder.empty())
        return name;
    const core::string candidate = JoinPath(JoinPath(dataFolder, "Mono"), name + ".dll");
    if (FileExists(candidate))
        return candidate;
    return name;
}

void* LoadPluginLibrary(const core::string& path)
{
    // The plug-in's own dependencies are found through its RPATH; loading by full path needs no
    // search folder.
    ModuleLoader& loader = GetModuleLoader();
    void* module = loader.LoadModule(path.c_str());
    if (module != nullptr)
        return module;
    // The code and text are fetched straight after the failed load, before the architecture check
    // opens and reads the file.
    const int error = loader.GetLastModuleError();
    core::string text = loader.GetLastModuleErrorText();
    if (!IsPluginArchitectureMismatch(path))
    {
        if (text.empty())
        {
            char unknown[48];
            std::snprintf(unknown, sizeof(unknown), "Unknown error [%i]", error);
            text = unknown;
        }
        LogError("Failed to load '%s' with error '%s'.", path.c_str(), text.c_str());
    }
    return nullptr;
}

void AddPlugin(void* module, PluginSetGraphicsDeviceFunc setGraphicsDevice, PluginRenderEventFunc renderEvent,
               PluginGetAudioEffectDefinitionsFunc getAudioEffectDefinitions, PluginLoadFunc pluginLoad,
               PluginUnloadFunc pluginUnload)
{
    for (const PluginRecord& record : Plugins())
        if (record.module == module)
            return;
    // The record goes in before any plug-in code runs, so if pluginLoad leads back here for the
    // same module, the duplicate test above ends that call.
    Plugins().push_back({module, setGraphicsDevice, renderEvent, getAudioEffectDefinitions, pluginLoad, pluginUnload});
    if (pluginLoad != nullptr)
    {
        {
            // The inner block ends ownership before the state invalidation below, and the later
            // device announcement takes it again for itself.
            DeviceThreadOwnershipScope ownership;
            pluginLoad(GetPluginInterfaceRegistry());
        }
        if (HasMainGfxDevice())
        {
            const int renderer = GetMainGfxDevice().GetRenderer();
            // The GL back-ends cache state the plug-in may have changed.
            if (renderer == 8 || renderer == 11 || renderer == 17)
                GetMainGfxDevice().InvalidateState();
        }
    }
    if (module != nullptr)
    {
        if (void* setEventQueue = GetModuleLoader().GetModuleSymbol(module, "NimboSetEventQueue"))
        {
            PluginEventQueue* queue = GetPluginEventQueue();
            if (queue == nullptr)
                queue = CreatePluginEventQueue(kMemPermanent);
            reinterpret_cast<PluginSetEventQueueFunc>(setEventQueue)(queue);
        }
    }
    // Without a device yet, this step is skipped and the plug-in gets event 0 later from
    // OnGraphicsDeviceCreated.
    if (setGraphicsDevice != nullptr && HasMainGfxDevice())
    {
        DeviceThreadOwnershipScope ownership;
        GfxDevice& device = GetMainGfxDevice();
        setGraphicsDevice(device.GetNativeGfxDevice(), device.GetRenderer(), 0);
    }
}

// A plug-in may export any subset of these names. The pointers that get called are tested for null
// first.
void RegisterPluginEntryPoints(void* module)
{
    ModuleLoader& loader = GetModuleLoader();
    AddPlugin(module,
              reinterpret_cast<PluginSetGraphicsDeviceFunc>(loader.GetModuleSymbol(module, "NimboSetGraphicsDevice")),
              reinterpret_cast<PluginRenderEventFunc>(loader.GetModuleSymbol(module, "NimboRenderEvent")),
              reinterpret_cast<PluginGetAudioEffectDefinitionsFunc>(
                  loader.GetModuleSymbol(module, "NimboGetAudioEffectDefinitions")),
              reinterpret_cast<PluginLoadFunc>(loader.GetModuleSymbol(module, "NimboPluginLoad")),
              reinterpret_cast<PluginUnloadFunc>(loader.GetModuleSymbol(module, "NimboPluginUnload")));
}

// The returned path does not tell whether loading worked; for that, pass module, which stays null
// on failure.
core::string FindAndLoadPlugin(const core::string& name, void** module)
{
    core::string path;
    {
        std::lock_guard<std::mutex> lock(s_PathMutex);
        if (module != nullptr)
            *module = nullptr;
        const auto found = PluginPaths().find(name);
        if (found != PluginPaths().end())
            path = found->second;
        else
        {
            path = FindPluginPath(name);
            if (path == name)
                path = GetPluginPath(name);
            // The outcome is cached even when the lookup failed, so a file that appears later
            // under this name is not searched for again. The load itself is attempted on each
            // call.
            PluginPaths()[name] = path;
        }
    }
    // The lock is released by now, so a plug-in whose load function asks for another plug-in does
    // not deadlock on the mutex.
    if (!path.empty() && path != name)
    {
        // Loading an already loaded library hands back the same module; AddPlugin keeps one
        // record per module.
        if (void* loaded = LoadPluginLibrary(path))
        {
            RegisterPluginEntryPoints(loaded);
            if (module != nullptr)
                *module = loaded;
        }
    }
    return path;
}

void LoadPreloadedPlugins(const std::vector<core::string>& names)
{
    for (const core::string& name : names)
    {
        // If three names load as distinct modules, the first is told of the null device three
        // times and the third once.
        FindAndLoadPlugin(name);
        // Before any device: every plug-in so far hears of the null device again.
        PluginsSetGraphicsDevice(nullptr, 4, 0);
    }
}

void PluginsSetGraphicsDevice(void* device, int rendererType, int eventType)
{
    // Other events, such as 1 at clean-up, leave the stored renderer type alone. It is updated
    // before the callbacks and the plug-ins run.
    if (eventType == 0)
        SetPluginRendererType(rendererType);
    InvokePluginGraphicsDeviceEventCallbacks(eventType);
    for (size_t i = 0; i < Plugins().size(); ++i)
        if (Plugins()[i].setGraphicsDevice != nullptr)
            Plugins()[i].setGraphicsDevice(device, rendererType, eventType);
}

void PluginsRenderEvent(int eventId)
{
    if (!HasMainGfxDevice())
        return;
    GfxDevice* device = GetExecutingGfxDevice();
    if (device == nullptr)
        return;
    for (size_t i = 0; i < Plugins().size(); ++i)
    {
        if (Plugins()[i].renderEvent == nullptr)
            continue;
        // Wraps each plug-in separately, so the device gets its before and after calls around one
        // plug-in's work at a time.
        device->BeforePluginEvent();
        Plugins()[i].renderEvent(eventId);
        device->AfterPluginEvent();
    }
}

int GetPluginCount()
{
    return static_cast<int>(Plugins().size());
}

// Indices follow the whole plug-in list, as GetPluginCount does, so a plug-in without audio
// effects still has an index and answers 0. In that case definitions is left untouched.
int GetPluginAudioEffectDefinitions(int index, void*** definitions)
{
    if (index < 0 || index >= GetPluginCount() || Plugins()[index].getAudioEffectDefinitions == nullptr)
        return 0;
    return Plugins()[index].getAudioEffectDefinitions(definitions);
}

void InstallNativePluginHooks()
{
    SetPreloadedPluginLoader(&LoadPreloadedPlugins);
    SetPluginRenderEventEnumerator(&VisitRenderEvents);
    SetFindPluginFunction(&FindAndLoadForRuntime);
    SetNativeAudioPluginSource(NativeAudioPluginSource{&GetPluginCount, &GetPluginAudioEffectDefinitions});
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // The registration tests let this function run more than once without plug-ins hearing the
    // same device event twice.
    if (!events.graphicsDeviceCreated.IsRegistered(&OnGraphicsDeviceCreated))
        events.graphicsDeviceCreated.Register(&OnGraphicsDeviceCreated);
    if (!events.engineCleanup.IsRegistered(&OnEngineCleanup))
        events.engineCleanup.Register(&OnEngineCleanup);
}
