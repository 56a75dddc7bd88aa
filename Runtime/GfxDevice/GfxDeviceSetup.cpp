/*
 * Turns the command line's device options into a selection, creates a graphics device from it and
 * keeps the pointers through which the engine reaches that device. ParseGfxDeviceOptions has to
 * run first, because InitializeGfxDevice reads the stored selection for its creation flags and for
 * a forced renderer. Each creation attempt goes through CreateGfxDeviceClient, which calls a
 * function pointer held in s_Factories, so back-ends and tests can replace what gets built. The
 * main and executing devices are atomics shared between threads, while the current device is a
 * thread_local. The vertex formats are connected to these slots during static initialisation.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d12/D3D12DeviceFactory.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceFactory.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <string_view>

namespace
{
// ---- Renderer names

constexpr const char* kRendererNames[] = {
    "OpenGL",       // 0
    "Direct3D 9",   // 1
    "Direct3D 11",  // 2
    "",             // 3
    "Null",         // 4
    "",             // 5
    "",             // 6
    "",             // 7
    "OpenGL ES 2",  // 8
    "",             // 9
    "",             // 10
    "OpenGL ES 3",  // 11
    "PS Vita",      // 12
    "PS4",          // 13
    "Xbox One",     // 14
    "PSM",          // 15
    "Metal",        // 16
    "OpenGL Core",  // 17
    "Direct3D 12",  // 18
    "Nintendo 3DS", // 19
    "Wii U",        // 20
    "Vulkan",       // 21
};
// A type is used directly as an index into the table, so unnamed types need their empty entry;
// dropping one would shift the names behind it. InitializeGfxDevice also takes this count as the
// upper bound of a forced type.
constexpr int kGfxRendererTypeCount = static_cast<int>(std::size(kRendererNames));
static_assert(kGfxRendererTypeCount == 22, "renderer types 0 to 21");

// Types that run without a device client: the null device, Direct3D 12 and the types this player
// cannot create at all.
bool RunsWithoutClient(int type)
{
    // Type 0 and values outside the table count as direct too. CreateRealGfxDevice has no case for
    // them and answers null, so such an attempt fails without starting a client.
    if (type < 1 || type > 21)
        return true;
    switch (type)
    {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 15:
    case 18:
    case 19:
        return true;
    default:
        return false;
    }
}

// ---- Selection

GfxDeviceSelection s_Selection;
std::atomic<int> s_ThreadingMode{0};

// Pairs an option name with the value stored in requestedGLLevel. The plain "force-glcore" stands
// behind the numbered names, so "force-glcore33" together with "force-glcore" gives level 6, not
// 12.
struct GLCoreOption
{
    const char* name;
    int level;
};
// The first present one wins.
constexpr GLCoreOption kGLCoreOptions[] = {
    {"force-glcore32", 5}, {"force-glcore33", 6},  {"force-glcore40", 7},  {"force-glcore41", 8},
    {"force-glcore42", 9}, {"force-glcore43", 10}, {"force-glcore44", 11}, {"force-glcore45", 12},
    {"force-glcore", 12},  {"force-opengl", 12},
};

// Carries the renderer type as well, because the entries differ in it. With "force-gles20" and
// "force-gles" both present, the second overwrites type 8, level 1 with type 11, level 4.
struct GLESOption
{
    const char* name;
    int type;
    int level;
};
// Each present one applies, so the last present one wins.
constexpr GLESOption kGLESOptions[] = {
    {"force-gles20", 8, 1},     {"force-gles30", 11, 2}, {"force-gles31", 11, 3},
    {"force-gles31aep", 11, 4}, {"force-gles", 11, 4},
};

// The "gpu" value comes from outside: anything but a whole decimal number that fits reads as 0.
int ParseAdapterIndex(const core::string& text)
{
    int value = 0;
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    // from_chars stops at the first character it can't use and reports overflow as an error, so
    // both results are checked. "2" gives 2, "2x" stops before the x and gives 0, and
    // "99999999999" does not fit an int and gives 0.
    const auto [stop, error] = std::from_chars(begin, end, value);
    return error == std::errc() && stop == end ? value : 0;
}

// ---- Factories

GfxDevice* CreateOpenGLStandIn(int)
{
    return nullptr;
}

// Used for the start-up state and again by ResetGfxDeviceFactories. A pointer added to
// GfxDeviceFactories needs a line here: the local is not zero-initialised, so the null checks at
// the call sites would otherwise read an indeterminate value.
GfxDeviceFactories MakeDefaultFactories()
{
    GfxDeviceFactories factories;
    factories.createD3D9 = &CreateD3D9GfxDevice;
    factories.createD3D11 = &CreateD3D11GfxDevice;
    factories.createD3D12 = &CreateD3D12GfxDevice;
    factories.createVulkan = &CreateVKGfxDevice;
    factories.createNull = &CreateNullGfxDevice;
    factories.createOpenGL = &CreateOpenGLStandIn;
    factories.createClient = &CreateGfxDeviceClientInstance;
    factories.getProcessorCount = &GetProcessorCount;
    return factories;
}

GfxDeviceFactories s_Factories = MakeDefaultFactories();
GfxDeviceErrorDetailsAppender s_ErrorDetailsAppender = nullptr;

void AppendGfxDeviceErrorDetails(const char* text)
{
    if (s_ErrorDetailsAppender != nullptr)
        s_ErrorDetailsAppender(text);
    else
        PrintToConsole("%s\n", text);
}

// Without build settings nothing counts as listed. The Direct3D 12 rule works one way: a list of
// {2} admits type 18, but a list of {18} does not admit type 2.
bool IsInBuildGraphicsAPIs(int type)
{
    const BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr)
        return false;
    const std::vector<int32_t>& apis = settings->m_GraphicsAPIs;
    const auto listed = [&apis](int t) { return std::find(apis.begin(), apis.end(), t) != apis.end(); };
    // Direct3D 12 runs the Direct3D 11 shaders.
    return listed(type) || (type == kGfxRendererD3D12 && listed(kGfxRendererD3D11));
}

int MachineProcessorCount()
{
    return s_Factories.getProcessorCount != nullptr ? s_Factories.getProcessorCount() : 1;
}

// Translates requestedThreading into creation bits, which InitializeGfxDevice ORs into the
// caller's flags. With four processors and an interactive session, request 0 gives 5, 1 gives 1, 2
// gives 0 and the default 3 gives 1. With one processor, 0 gives 4 and 3 gives 0, while an
// explicit 1 still gives 1.
uint32_t ThreadingCreationFlags()
{
    const bool canThread = MachineProcessorCount() > 1 && IsInteractiveSession();
    switch (s_Selection.requestedThreading)
    {
    case 0:
        // The threaded bit rides along but the direct bit wins.
        return canThread ? kGfxCreateDirect | kGfxCreateThreaded : uint32_t(kGfxCreateDirect);
    case 1:
        return kGfxCreateThreaded;
    case 2:
        return 0;
    default:
        return canThread ? uint32_t(kGfxCreateThreaded) : 0u;
    }
}

constexpr const char* kNoDeviceMessage =
    "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, have drivers for "
    "your\r\ngraphics card and have not disabled 3D acceleration\r\nin display settings.";

// The player-loop slot the graphics device fills, from the one slot table.
constexpr int kDeferredWorkSlot = PlayerLoopSlotOfHook("GfxDeviceDeferredWork");
// A lookup result of 0 stops the build, so InitializeGfxDevice can't write its hook into entry 0.
static_assert(kDeferredWorkSlot != 0, "the player loop has a slot for the deferred device work");

// ---- Slots

std::atomic<GfxDevice*> g_MainGfxDevice{nullptr};
// Null unless a worker registered a real device; readers then fall back to the main device. The
// thread id beside it matters only while this pointer is set.
std::atomic<GfxDevice*> g_ExecutingGfxDevice{nullptr};
std::atomic<uint32_t> g_ExecutingGfxThread{0};
// Needs no atomic, since each thread has its own copy. The slot does not own the device, so it has
// to be cleared or replaced before that device is deleted.
thread_local GfxDevice* t_CurrentGfxDevice = nullptr;
} // namespace

const char* GfxDeviceRendererName(int type)
{
    return type >= 0 && type < kGfxRendererTypeCount ? kRendererNames[type] : "Unknown device type";
}

const GfxDeviceSelection& GetGfxDeviceSelection()
{
    return s_Selection;
}

// Fills a local selection and stores it as a whole at the end, so nothing from an earlier parse
// survives. For the renderer the precedence rises from Direct3D 9 over OpenGL Core, OpenGL ES,
// Direct3D 11 and Direct3D 12 to Vulkan, because each later test overwrites the field.
void ParseGfxDeviceOptions()
{
    GfxDeviceSelection selection;

    // Here the first match wins, unlike the renderer options below: direct beats the client
    // without worker, which beats the threaded client.
    if (HasCommandLineArgument("force-gfx-direct"))
        selection.requestedThreading = 0;
    else if (HasCommandLineArgument("force-gfx-st"))
        selection.requestedThreading = 2;
    else if (HasCommandLineArgument("force-gfx-mt"))
        selection.requestedThreading = 1;

    if (HasCommandLineArgument("force-d3d9"))
        selection.requestedRenderer = kGfxRendererD3D9;

    for (const GLCoreOption& option : kGLCoreOptions)
    {
        if (HasCommandLineArgument(option.name))
        {
            selection.requestedRenderer = kGfxRendererOpenGLCore;
            selection.requestedGLLevel = option.level;
            break;
        }
    }

    for (const GLESOption& option : kGLESOptions)
    {
        if (HasCommandLineArgument(option.name))
        {
            selection.requestedRenderer = option.type;
            selection.requestedGLLevel = option.level;
        }
    }

    if (HasCommandLineArgument("force-d3d11"))
        selection.requestedRenderer = kGfxRendererD3D11;
    if (HasCommandLineArgument("force-d3d12"))
        selection.requestedRenderer = kGfxRendererD3D12;
    if (HasCommandLineArgument("force-d3d9-ref"))
        selection.referenceRasterizer = true;
    if (HasCommandLineArgument("force-vulkan"))
        selection.requestedRenderer = kGfxRendererVulkan;

    if (HasCommandLineArgument("gpu"))
    {
        const int adapter = ParseAdapterIndex(GetCommandLineValue("gpu"));
        selection.d3d11AdapterIndex = adapter;
        selection.adapterIndex = adapter;
    }

    // This also replaces a renderer set through SetRequestedGfxRenderer, so that setter has to be
    // called after the parse.
    s_Selection = selection;
}

void SetRequestedGfxRenderer(int type)
{
    s_Selection.requestedRenderer = type;
}

int GetRequestedGfxRenderer()
{
    return s_Selection.requestedRenderer;
}

// Relaxed order is enough for the number itself but publishes no other data; a reader can't
// conclude from the mode that a device is ready.
void SetGfxThreadingMode(int mode)
{
    s_ThreadingMode.store(mode, std::memory_order_relaxed);
}

int GetGfxThreadingMode()
{
    return s_ThreadingMode.load(std::memory_order_relaxed);
}

GfxDeviceFactories& GetGfxDeviceFactories()
{
    return s_Factories;
}

void ResetGfxDeviceFactories()
{
    s_Factories = MakeDefaultFactories();
}

GfxDeviceErrorDetailsAppender SetGfxDeviceErrorDetailsAppender(GfxDeviceErrorDetailsAppender appender)
{
    GfxDeviceErrorDetailsAppender previous = s_ErrorDetailsAppender;
    s_ErrorDetailsAppender = appender;
    return previous;
}

// A factory pointer that is null gives the same answer as a factory that failed. The three OpenGL
// types share one factory and are told apart by the type passed on, and the reference rasterizer
// reaches Direct3D 9 alone.
GfxDevice* CreateRealGfxDevice(int type, bool referenceRasterizer)
{
    const GfxDeviceFactories& factories = s_Factories;
    const auto call = [](auto factory, auto... args) -> GfxDevice*
    { return factory != nullptr ? factory(args...) : nullptr; };
    switch (type)
    {
    case kGfxRendererD3D9:
        return call(factories.createD3D9, referenceRasterizer);
    case kGfxRendererD3D12:
        return call(factories.createD3D12);
    case kGfxRendererD3D11:
        return call(factories.createD3D11);
    case kGfxRendererVulkan:
        return call(factories.createVulkan);
    case kGfxRendererNull:
        return call(factories.createNull);
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        return call(factories.createOpenGL, type);
    default:
        return nullptr;
    }
}

// Chooses between the real device and a client by the direct bit, which is tested first and so
// outweighs the threaded bit. The direct path leaves the threading mode untouched.
GfxDevice* CreateGfxDeviceClient(int type, uint32_t flags)
{
    if ((flags & kGfxCreateDirect) != 0)
        return CreateRealGfxDevice(type, (flags & kGfxCreateReferenceRasterizer) != 0);

    // The mode is stored before the factory runs, so code called during the client's creation
    // already reads 1 or 2. If no client results, it goes back to 0 and the next attempt does not
    // inherit it.
    SetGfxThreadingMode((flags & kGfxCreateThreaded) != 0 ? 1 : 2);
    GfxDevice* client = s_Factories.createClient != nullptr ? s_Factories.createClient(type, flags) : nullptr;
    if (client == nullptr)
        SetGfxThreadingMode(0);
    return client;
}

// Tries a forced renderer first, then the build's list in order, then Direct3D 11 and Direct3D 9,
// and stops at the first device it gets. A failed forced type therefore does not end creation,
// whereas one missing from the build list does, unless the override option is present.
GfxDevice* InitializeGfxDevice(uint32_t flags)
{
    if (HasCommandLineArgument("force-gfx-jobs"))
    {
        if (CorePlayerSettings* settings = GetCorePlayerSettings())
            settings->graphicsJobs = true;
    }

    const bool secondary = (flags & kGfxCreateSecondaryDevice) != 0;
    // The event fires before any factory is called, so its listeners can't count on a device yet.
    if (!secondary)
        GetEngineEventCallbacks().graphicsDeviceCreated.Invoke();

    flags |= ThreadingCreationFlags();
    if (s_Selection.referenceRasterizer)
        flags |= kGfxCreateReferenceRasterizer;

    GfxDevice* device = nullptr;
    const int forced = s_Selection.requestedRenderer;
    // The default of -1 skips this block, as does any value beyond the name table.
    if (forced >= 0 && forced < kGfxRendererTypeCount)
    {
        const char* name = GfxDeviceRendererName(forced);
        PrintToConsole("Forcing GfxDevice: %s\n", name);
        // The null device is exempt from the list check, so batch mode works with a build that
        // lists only real renderers.
        if (forced != kGfxRendererNull && !IsInBuildGraphicsAPIs(forced))
        {
            ErrorString(Format(
                "Forced GfxDevice '%s' was not built from editor, shaders will not be available\n", name));
            if (!HasCommandLineArgument("force-gfx-without-build"))
                return nullptr;
        }
        // The bit goes into flags itself and so stays set for the fallbacks below. A forced null
        // device that fails makes the later attempts direct as well.
        if (RunsWithoutClient(forced))
            flags |= kGfxCreateDirect;
        device = CreateGfxDeviceClient(forced, flags);
    }

    if (device == nullptr)
    {
        if (const BuildSettings* settings = GetBuildSettings())
        {
            for (const int32_t type : settings->m_GraphicsAPIs)
            {
                // Here the direct bit is added for this one call. In a list of {4, 17}, type 4 is
                // created directly and type 17 can still get a client.
                device = CreateGfxDeviceClient(
                    type, flags | (RunsWithoutClient(type) ? uint32_t(kGfxCreateDirect) : 0u));
                if (device != nullptr)
                    break;
            }
        }
        if (device == nullptr)
            device = CreateGfxDeviceClient(kGfxRendererD3D11, flags);
        if (device == nullptr)
            device = CreateGfxDeviceClient(kGfxRendererD3D9, flags);
        if (device == nullptr)
        {
            AppendGfxDeviceErrorDetails(kNoDeviceMessage);
            return nullptr;
        }
    }

    // The slots are filled before the steps below, so whatever they call can already find the
    // device.
    if (!secondary)
        SetMainGfxDevice(device);

    // Read here so that the colour space is settled before the capabilities are derived.
    (void)GetActiveColorSpace();
    GetGraphicsCaps().PostInitialize();

    if (!secondary)
    {
        // A secondary device shares this state with the main one, so repeating the set-up for it
        // would reset maps and the render target in use.
        TextureIdMap::Initialize();
        const DeviceResourceHooks& hooks = GetDeviceResourceHooks();
        if (hooks.createTextureIdMap != nullptr)
            hooks.createTextureIdMap();
        if (hooks.setActiveRenderTexture != nullptr)
            hooks.setActiveRenderTexture(nullptr, 0, -1, 0, 0);
        GetPlayerLoopHooks()[kDeferredWorkSlot] = &GfxDeviceDeferredWork;
    }
    return device;
}

void DestroyMainGfxDevice()
{
    // Render-job clients sharing the main client's worker exist only with the device client.
    GfxDevice* device = g_MainGfxDevice.load(std::memory_order_acquire);
    if (device == nullptr)
        return;
    // Nothing may reach the device through a slot once it is gone.
    if (t_CurrentGfxDevice == device)
        t_CurrentGfxDevice = nullptr;
    // The main slot still holds the pointer while the destructor runs and is emptied afterwards.
    // Only the calling thread's current slot can be cleared here, so other threads must have let
    // go of the device before.
    NIMBO_DELETE(device, kMemGfxDevice);
    g_MainGfxDevice.store(nullptr, std::memory_order_release);
    GetGraphicsCaps().ClearStrings();
    TextureIdMap::Uninitialize();
    const DeviceResourceHooks& hooks = GetDeviceResourceHooks();
    if (hooks.destroyTextureIdMap != nullptr)
        hooks.destroyTextureIdMap();
}

void DestroyExecutingGfxDevice()
{
    // The exchange hands the pointer to one caller, so a repeated call finds null and deletes
    // nothing.
    GfxDevice* device = g_ExecutingGfxDevice.exchange(nullptr, std::memory_order_acq_rel);
    if (device == nullptr)
        return;
    if (t_CurrentGfxDevice == device)
        t_CurrentGfxDevice = nullptr;
    NIMBO_DELETE(device, kMemGfxDevice);
    g_ExecutingGfxThread.store(0, std::memory_order_release);
}

void GfxDeviceDeferredWork()
{
    GfxDevice* device = GetCurrentGfxDevice();
    // Core devices release their fences themselves after the frame is rendered.
    if (device != nullptr && !device->IsCoreDevice())
        device->ReleasePendingGeometryFences();
}

void ReleaseCurrentDeviceGeometryFences()
{
    // Core devices are included here, unlike in GfxDeviceDeferredWork, because the caller can't
    // wait for the end of the frame.
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ReleasePendingGeometryFences();
}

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
    // Passing null empties both slots and deletes nothing; ownership stays with the caller.
    g_MainGfxDevice.store(device, std::memory_order_release);
    t_CurrentGfxDevice = device;
}

GfxDevice* GetCurrentGfxDevice()
{
    return t_CurrentGfxDevice;
}

void SetCurrentGfxDeviceForThread(GfxDevice* device)
{
    t_CurrentGfxDevice = device;
}

GfxDevice* GetCurrentOrMainGfxDevice()
{
    GfxDevice* current = t_CurrentGfxDevice;
    return current != nullptr ? current : g_MainGfxDevice.load(std::memory_order_acquire);
}

void SetExecutingGfxDevice(GfxDevice* device)
{
    // The thread id goes in before the device. A reader that sees the new device through its
    // acquire load then also sees the matching id; in the other order it could compare against an
    // old one.
    g_ExecutingGfxThread.store(GetCurrentThreadID(), std::memory_order_release);
    g_ExecutingGfxDevice.store(device, std::memory_order_release);
}

void SetExecutingGfxThreadToCurrent()
{
    g_ExecutingGfxThread.store(GetCurrentThreadID(), std::memory_order_release);
}

GfxDevice* GetExecutingGfxDevice()
{
    GfxDevice* executing = g_ExecutingGfxDevice.load(std::memory_order_acquire);
    return executing != nullptr ? executing : g_MainGfxDevice.load(std::memory_order_acquire);
}

bool IsOnExecutingGfxThread()
{
    if (g_ExecutingGfxDevice.load(std::memory_order_acquire) == nullptr)
        return true;
    return g_ExecutingGfxThread.load(std::memory_order_acquire) == GetCurrentThreadID();
}

// ---- Vertex formats

namespace
{
// The shared vertex formats sit below this layer and ask the device for their declarations
// through these hooks: the calling thread's current device (or the main device when the format
// says so), and the channels the device always binds.
VertexDeclaration* VertexFormatDeclaration(const ChannelInfo (&channels)[kShaderChannelCount], bool mainDevice)
{
    // Answers null when neither slot holds a device, so a caller has to cope with a missing
    // declaration.
    GfxDevice* device = mainDevice ? g_MainGfxDevice.load(std::memory_order_acquire) : GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return nullptr;
    VertexChannelsLayout layout{};
    std::copy(std::begin(channels), std::end(channels), layout.channels);
    return device->GetVertexDeclaration(layout);
}

uint32_t VertexFormatRequiredChannels()
{
    return GetGraphicsCaps().vertexChannelMask;
}

} // namespace

void InstallVertexFormatDeviceHooks()
{
    VertexFormatDeviceHooks& hooks = GetVertexFormatDeviceHooks();
    hooks.getVertexDeclaration = &VertexFormatDeclaration;
    hooks.requiredChannels = &VertexFormatRequiredChannels;
}

namespace
{
// The comma expression runs the installation while this constant is initialised; its value is of
// no interest, hence the attribute.
[[maybe_unused]] const bool s_VertexFormatHooksInstalled = (InstallVertexFormatDeviceHooks(), true);
} // namespace
