/*
 * Makes, activates, swaps and destroys OpenGL contexts through the GL host, keeping the master,
 * the current handle and the reached level in file-level statics. The master comes first: its
 * creation opens the display, reads the capability flags and settles the level from which window
 * contexts start, sharing its objects. Both kinds take a config from SetupPixelFormat and then
 * search downwards through the levels in CreateGLContext. The current handle is separate
 * bookkeeping from what the host has bound, so changing one does not by itself change the other.
 * Failures are reported as text and come back as 0, null or false.
 */
#include "Runtime/GfxDevice/opengles/GLContext.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxUtilities.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Platform/Windows/Screen/ScreenManager.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace
{
// The screen manager is reachable from here without linking the platform layer; the other
// services are installed by their owners.
bool ScreenIsFullscreen()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsFullscreen();
}

// Starts with just the full-screen query installed. The other entries stay null until an owner
// sets them through GetGLContextServices, so each use in this file tests the pointer first.
GLContextServices s_ContextServices = []
{
    GLContextServices services;
    services.isFullscreen = &ScreenIsFullscreen;
    return services;
}();
GraphicsContextHandle* s_Master = nullptr;
// Can differ from what the host has bound: DestroyGraphicsContext points it at the master without
// a MakeCurrent call.
GraphicsContextHandle* s_Current = nullptr;
// Set by a successful master creation or by SetContextLevel. Window contexts begin their search
// here, so they do not retry the higher levels the master was refused.
int s_Level = 0;
// Advanced once a context exists, so a failed creation uses up no number, and not reset when the
// master is destroyed.
uint32_t s_NextIdentifier = 1;
GLContextExtensionFlags s_Flags;
// A window's config is chosen once for the life of the process.
std::map<void*, host::GLConfigHandle> s_WindowConfigs;

// Clearing this flag is enough to make the next look-up read the command line again.
bool s_DesktopRowsFilled = false;
bool s_ForceDesktop = false;

void AppendErrorDetails(const core::string& text)
{
    // The appender is owned by device setup; read it without keeping it.
    GfxDeviceErrorDetailsAppender appender = SetGfxDeviceErrorDetailsAppender(nullptr);
    // The setter hands back the previous appender, so reading it means swapping in null and
    // restoring it at once. With none installed the text goes to the console.
    SetGfxDeviceErrorDetailsAppender(appender);
    if (appender != nullptr)
        appender(text.c_str());
    else
        PrintToConsole("%s\n", text.c_str());
}

bool IsGLRenderer(GfxDevice& device)
{
    // Devices of other renderer types are neither told about context changes nor asked to submit
    // GL work here.
    const int type = static_cast<int>(device.GetRenderer());
    return type == 8 || type == 11 || type == 17;
}

// Thread ownership for callers other than the executing graphics thread.
class ScopedGfxOwnership
{
public:
    // Activation on the main thread takes it whenever a main device exists.
    explicit ScopedGfxOwnership(bool mainThreadActivation = false)
    {
        // The executing graphics thread normally needs no extra hold, but main-thread activation
        // asks for one even there.
        const bool needed = mainThreadActivation || !IsOnExecutingGfxThread();
        if (needed && HasMainGfxDevice())
        {
            m_Device = &GetMainGfxDevice();
            m_Device->AcquireThreadOwnership();
        }
    }
    ~ScopedGfxOwnership()
    {
        // Releases the very device that was acquired, even if the main device has changed since;
        // null means nothing was taken.
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    ScopedGfxOwnership(const ScopedGfxOwnership&) = delete;
    ScopedGfxOwnership& operator=(const ScopedGfxOwnership&) = delete;

private:
    GfxDevice* m_Device = nullptr;
};

bool StereoAskedFor()
{
    if (s_ContextServices.vrWantsStereoOutput != nullptr && s_ContextServices.vrWantsStereoOutput())
        return true;
    return HasCommandLineArgument("enable-stereoscopic3d");
}

// Picks a config and remembers it under the window pointer. With legacyOnly the first config
// listed is taken and the reported sample count stays 0; otherwise the nearest sample count
// decides. ReadDisplayFlags must have run before, since the ES 3 flag goes into the request.
bool SetupPixelFormat(int width, int height, void* window, bool windowSurface, bool legacyOnly,
                      int requestedSamples, host::GLConfigHandle& config, int* chosenSamples, bool* stereoDropped)
{
    auto known = s_WindowConfigs.find(window);
    if (known != s_WindowConfigs.end())
    {
        // A known window returns before the outputs are written, so the caller's sample count and
        // stereo flag keep their old values.
        config = known->second;
        return true;
    }

    host::GLConfigRequest request;
    request.windowSurface = windowSurface;
    request.es3 = s_Flags.createContextESProfile;
    request.stereo = StereoAskedFor();
    if (chosenSamples != nullptr)
        *chosenSamples = 0;

    std::vector<host::GLConfigInfo> configs;
    const bool chosen = host::GetGLHost().ChooseConfigs(request, configs);
    // No config is stereo: a stereo request always ends on a mono one.
    if (request.stereo && stereoDropped != nullptr)
        *stereoDropped = true;
    if (!chosen || configs.empty())
    {
        AppendErrorDetails(Format("OPENGL ERROR: failed to choose pixel format for dc %x",
                                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(window))));
        return false;
    }

    size_t kept = 0;
    if (!legacyOnly)
    {
        // The request may be lowered to fit video memory but never goes below 1. With 1 wanted and
        // configs of 0 and 4 samples, the distances are 1 and 3, so the config with 0 is kept.
        const int wanted =
            std::max(1, ClampAntiAliasingToVideoMemory(width, height, 4, 4, 4, requestedSamples));
        int bestDistance = 65535;
        for (size_t i = 0; i < configs.size(); ++i)
        {
            const int distance = std::abs(wanted - configs[i].samples);
            // Strictly less, so the earlier config wins a tie: for 6 wanted among 0, 2, 8 and 4
            // the distances are 6, 4, 2 and 2, and 8 is kept.
            if (distance < bestDistance)
            {
                bestDistance = distance;
                kept = i;
            }
        }
        if (chosenSamples != nullptr)
            *chosenSamples = configs[kept].samples;
    }
    config = configs[kept].config;
    // Stored before any surface or context is made, so a window whose creation fails later gets
    // the same config on the next try.
    s_WindowConfigs[window] = config;
    return true;
}

void ReadDisplayFlags()
{
    host::GLHost& glHost = host::GetGLHost();
    // The added spaces make each search match a whole name, so a longer extension name that merely
    // begins with the wanted one does not count.
    const std::string extensions = " " + glHost.GetDisplayExtensions() + " ";
    auto has = [&](const char* name) { return extensions.find(std::string(" ") + name + " ") != std::string::npos; };
    s_Flags.createContextProfile = has("EGL_KHR_create_context") || glHost.GetDisplayVersion() >= 15;
    s_Flags.colorspace = has("EGL_KHR_gl_colorspace");
    host::GLConfigRequest es3;
    es3.es3 = true;
    std::vector<host::GLConfigInfo> configs;
    // ES support is found by a trial choice: the host must both succeed and return at least one
    // config.
    s_Flags.createContextESProfile = glHost.ChooseConfigs(es3, configs) && !configs.empty();
}

// Tries the requested level and then each lower one of the same family until the host gives a
// context, which is left current on the surface. On success reached holds the level that worked;
// on failure it is 0 and nothing is left to free.
host::GLNativeContext CreateGLContext(host::GLConfigHandle config, host::GLSurfaceHandle surface,
                                      host::GLNativeContext share, int level, int& reached)
{
    host::GLHost& glHost = host::GetGLHost();
    const bool esLevel = level >= 1 && level <= 4;
    // Without an ES config an ES request starts over at the top of the desktop levels, so asking
    // for 2 can end at 12 or at 5.
    if (esLevel && !s_Flags.createContextESProfile)
        level = 12;
    const bool esAfter = level >= 1 && level <= 4;
    if (!esAfter && !s_Flags.createContextProfile)
    {
        reached = 0;
        return nullptr;
    }
    reached = level;
    // The search stays within its family: ES stops at 1, desktop at 5. If a driver accepts nothing
    // above 4.1, levels 12 to 9 are refused and 8 succeeds on the fifth attempt.
    const int lowest = esAfter ? 1 : 5;
    for (int attempt = level; attempt >= lowest; --attempt)
    {
        const GLContextLevelRow row = LookupGLContextLevel(attempt);
        host::GLContextRequest request;
        request.es = row.profileMask == 4;
        request.major = row.major;
        request.minor = row.minor;
        request.profileMask = row.profileMask;
        request.forwardCompatible = row.forwardCompatible;
        request.share = share;
        host::GLNativeContext context = glHost.CreateContext(config, request);
        if (context == nullptr)
            continue;
        reached = attempt;
        // A context that cannot be made current ends the search at once; lower levels are not
        // tried.
        if (!glHost.MakeCurrent(surface, context))
        {
            glHost.DestroyContext(context);
            reached = 0;
            return nullptr;
        }
        // Comes after MakeCurrent because the swap interval applies to the context that is
        // current.
        glHost.SwapInterval(s_ContextServices.getVSyncCount != nullptr ? s_ContextServices.getVSyncCount()
                                                                       : 0);
        return context;
    }
    // There is no legacy context to fall back to: the device falls back instead.
    reached = 0;
    return nullptr;
}
} // namespace

GLContextServices& GetGLContextServices()
{
    return s_ContextServices;
}

const GLContextExtensionFlags& GetGLContextExtensionFlags()
{
    return s_Flags;
}

// Turns a level into the version and profile to ask for. Desktop levels outside 5 to 12 are
// clamped, so 0 gives 3.2, while level 8 uses index 3 and gives 4.1.
GLContextLevelRow LookupGLContextLevel(int level)
{
    static const GLContextLevelRow kESRows[4] = {{2, 0, 4, false}, {3, 0, 4, false}, {3, 1, 4, false}, {3, 1, 4, false}};
    static const int kDesktopVersions[8][2] = {{3, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
    if (!s_DesktopRowsFilled)
    {
        s_ForceDesktop = HasCommandLineArgument("force-desktop-glcontext");
        s_DesktopRowsFilled = true;
    }
    auto desktopRow = [](int desktopLevel) {
        const int* version = kDesktopVersions[std::clamp(desktopLevel, 5, 12) - 5];
        return s_ForceDesktop ? GLContextLevelRow{version[0], version[1], 2, false}
                              : GLContextLevelRow{version[0], version[1], 1, true};
    };
    // When forced, each level gives the 4.5 compatibility row. The caller still counts its own
    // levels, so the level it reports is the attempt number and not the version asked for.
    if (s_ForceDesktop)
        return desktopRow(12);
    if (level >= 1 && level <= 4)
        return s_Flags.createContextESProfile ? kESRows[level - 1] : desktopRow(12);
    return desktopRow(level);
}

void ResetGLContextTablesForTests()
{
    s_DesktopRowsFilled = false;
    s_WindowConfigs.clear();
}

int CreateMasterGraphicsContext(int level)
{
    host::GLHost& glHost = host::GetGLHost();
    glHost.MakeCurrent(nullptr, nullptr);
    if (!glHost.OpenDisplay(
            s_ContextServices.getNativeDisplay != nullptr ? s_ContextServices.getNativeDisplay() : nullptr))
    {
        AppendErrorDetails(Format("GLContext: failed to create context: %s", glHost.GetLastErrorText().c_str()));
        return 0;
    }
    ReadDisplayFlags();

    GraphicsContextHandle* handle = new GraphicsContextHandle();
    host::GLConfigHandle config = nullptr;
    // The master has no window, so the address of its new handle serves as the key for the config.
    if (!SetupPixelFormat(32, 32, handle, false, true, 0, config, nullptr, nullptr))
        AppendErrorDetails(Format("GLContext warn: failed to setup offscreen pixel format: %s",
                                  glHost.GetLastErrorText().c_str()));
    // The master's default framebuffer, as a hidden window would give.
    host::GLSurfaceHandle surface = config != nullptr ? glHost.CreatePbufferSurface(config, 32, 32) : nullptr;
    // Reported but not fatal: context creation is still tried with a null surface, and its result
    // decides.
    if (surface == nullptr)
        AppendErrorDetails(
            Format("GLContext: failed to create offscreen window: %s", glHost.GetLastErrorText().c_str()));

    int reached = 0;
    host::GLNativeContext context = CreateGLContext(config, surface, nullptr, level, reached);
    // Erased on success and failure alike, because a later window could have the same address as
    // this handle and would then inherit the master's config.
    s_WindowConfigs.erase(handle);
    if (context == nullptr)
    {
        AppendErrorDetails(Format("GLContext: failed to create context: %s", glHost.GetLastErrorText().c_str()));
        glHost.DestroySurface(surface);
        delete handle;
        return 0;
    }
    handle->surface = surface;
    handle->context = context;
    handle->identifier = s_NextIdentifier++;
    // Published only after everything has succeeded, so a failed call leaves the earlier master
    // and level as they were.
    s_Master = handle;
    s_Level = reached;
    return reached;
}

GraphicsContextHandle* CreateWindowGraphicsContext(void* window, uintptr_t nativeWindow, int width, int height,
                                                   int requestedSamples, int* chosenSamples, bool* stereoDropped)
{
    ScopedGfxOwnership ownership;
    host::GLHost& glHost = host::GetGLHost();
    // Used in messages only, so cutting the value to 32 bits does no harm.
    const unsigned windowId = static_cast<unsigned>(nativeWindow != 0 ? nativeWindow : reinterpret_cast<uintptr_t>(window));

    host::GLConfigHandle config = nullptr;
    // Stays at -1 when the window's config was already known, which is how the caller's count is
    // left unchanged below.
    int samples = -1;
    if (!SetupPixelFormat(width, height, window, nativeWindow != 0, false, requestedSamples, config, &samples,
                          stereoDropped))
    {
        AppendErrorDetails(Format("GLContext: failed to setup pixel format for window %x: %s", windowId,
                                  glHost.GetLastErrorText().c_str()));
        return nullptr;
    }
    if (samples >= 0 && chosenSamples != nullptr)
        *chosenSamples = samples;

    host::GLSurfaceHandle surface = nativeWindow != 0
                                        ? glHost.CreateWindowSurface(config, nativeWindow, s_Flags.colorspace)
                                        : glHost.CreatePbufferSurface(config, std::max(1, width), std::max(1, height));
    if (surface == nullptr)
    {
        AppendErrorDetails(
            Format("GLContext: failed to get DC for %x: %s", windowId, glHost.GetLastErrorText().c_str()));
        return nullptr;
    }

    int reached = 0;
    // Sharing with the master lets objects made in one context be used in the other.
    // CreateGLContext leaves the new context bound, though the current handle is not updated here.
    host::GLNativeContext context =
        CreateGLContext(config, surface, s_Master != nullptr ? s_Master->context : nullptr, s_Level, reached);
    if (context == nullptr)
    {
        AppendErrorDetails(Format("GLContext: failed to create context for %x: %s", windowId,
                                  glHost.GetLastErrorText().c_str()));
        glHost.DestroySurface(surface);
        return nullptr;
    }
    GraphicsContextHandle* handle = new GraphicsContextHandle();
    handle->surface = surface;
    handle->context = context;
    handle->window = window;
    handle->identifier = s_NextIdentifier++;
    return handle;
}

GraphicsContextHandle* CreateAndActivateWindowContext(void* window, uintptr_t nativeWindow, int width, int height,
                                                      int requestedSamples, int* chosenSamples,
                                                      bool* stereoDropped)
{
    GraphicsContextHandle* handle =
        CreateWindowGraphicsContext(window, nativeWindow, width, height, requestedSamples, chosenSamples, stereoDropped);
    if (handle != nullptr)
    {
        // Held across both steps, so the bound context and the recorded handle change under one
        // ownership.
        ScopedGfxOwnership ownership;
        ActivateGraphicsContext(handle, false);
        SetCurrentGraphicsContext(handle);
    }
    return handle;
}

// Binds only; neither the recorded current handle nor the device is told. A null handle unbinds
// whatever this thread has current.
bool MakeContextCurrent(GraphicsContextHandle* handle)
{
    host::GLHost& glHost = host::GetGLHost();
    const bool made = handle != nullptr ? glHost.MakeCurrent(handle->surface, handle->context)
                                        : glHost.MakeCurrent(nullptr, nullptr);
    if (!made)
        PrintToConsole("GLContext: failed to activate %x: %s\n", handle != nullptr ? handle->identifier : 0u,
                       glHost.GetLastErrorText().c_str());
    return made;
}

// Binds the context, then tells a GL device about it unless asked not to. On the main thread the
// binding runs under device ownership, which is given back before the notification; other threads
// bind directly.
bool ActivateGraphicsContext(GraphicsContextHandle* handle, bool skipDeviceNotify)
{
    const bool onMainThread = CurrentThreadIsMainThread();
    bool made;
    {
        if (onMainThread)
        {
            ScopedGfxOwnership ownership(true);
            made = MakeContextCurrent(handle);
        }
        else
        {
            made = MakeContextCurrent(handle);
        }
    }
    if (!skipDeviceNotify && HasMainGfxDevice())
    {
        // The main thread addresses its current device, another thread the one executing there.
        GfxDevice* device = onMainThread ? GetCurrentGfxDevice() : GetExecutingGfxDevice();
        if (device != nullptr && IsGLRenderer(*device))
            device->SetActiveContext(handle);
    }
    return made;
}

void ActivateMasterGraphicsContext()
{
    if (s_Master == nullptr)
    {
        ErrorString("!ctx.IsValid()");
        return;
    }
    ActivateGraphicsContext(s_Master, false);
}

GraphicsContextHandle* GetCurrentGraphicsContext()
{
    return s_Current;
}

void SetCurrentGraphicsContext(GraphicsContextHandle* handle)
{
    s_Current = handle;
}

GraphicsContextHandle* GetMasterGraphicsContext()
{
    return s_Master;
}

void SetMasterGraphicsContext(GraphicsContextHandle* handle)
{
    s_Master = handle;
}

int GetContextLevel()
{
    return s_Level;
}

void SetContextLevel(int level)
{
    s_Level = level;
}

void SwapGraphicsContextBuffers(GraphicsContextHandle* handle)
{
    ScopedGfxOwnership ownership;
    if (handle == nullptr)
        return;
    // The blit has to come before the swap to be part of the presented image, and it needs both
    // the full-screen state and an installed function.
    if (s_ContextServices.isFullscreen != nullptr && s_ContextServices.isFullscreen() &&
        s_ContextServices.presentDownscaled != nullptr)
        s_ContextServices.presentDownscaled();
    host::GetGLHost().SwapBuffers(handle->surface);
    if (s_ContextServices.advanceBufferFrame != nullptr)
        s_ContextServices.advanceBufferFrame();
}

void SwapCurrentContextBuffers()
{
    SwapGraphicsContextBuffers(s_Current);
}

void DestroyGraphicsContext(GraphicsContextHandle*& handle)
{
    if (handle != nullptr && handle == s_Master)
    {
        ErrorString("GetMasterGraphicsContext () == contextHandle");
        return;
    }
    if (handle == nullptr)
        return;
    ScopedGfxOwnership ownership;
    // Moved off the handle before it is deleted, so no dangling pointer remains. The master is
    // recorded here but not bound.
    if (handle == s_Current)
        s_Current = s_Master;
    host::GLHost& glHost = host::GetGLHost();
    glHost.DestroyContext(handle->context);
    glHost.DestroySurface(handle->surface);
    delete handle;
    handle = nullptr;
}

// Drops the current window context in a fixed order: submit its pending work while it is still
// bound, bind the master, then destroy the old one. Nothing happens if the master is already
// current.
void RevertToMasterGraphicsContext()
{
    ScopedGfxOwnership ownership;
    if (s_Current == s_Master)
        return;
    if (s_Current != nullptr)
    {
        if (HasMainGfxDevice())
        {
            GfxDevice* executing = GetExecutingGfxDevice();
            if (executing != nullptr && IsGLRenderer(*executing) && GetApiGLES() != nullptr)
                GetApiGLES()->Submit(1);
        }
        ActivateGraphicsContext(s_Master, false);
        GraphicsContextHandle* former = s_Current;
        s_Current = nullptr; // so destroying it does not touch the current handle twice
        DestroyGraphicsContext(former);
    }
    // Also covers the case of no current handle, where the master is recorded without being bound.
    s_Current = s_Master;
}

// With threading mode 0 the context stays where it is and the answer is true. Otherwise the
// current handle is bound on the calling thread, or the thread is unbound if there is none.
bool AcquireContextForThread()
{
    if (GetGfxThreadingMode() == 0)
        return true;
    return MakeContextCurrent(s_Current);
}

void ReleaseContextForThread()
{
    // A context can be current on one thread at a time, so it has to be unbound here before
    // another thread can acquire it.
    if (GetGfxThreadingMode() != 0)
        host::GetGLHost().MakeCurrent(nullptr, nullptr);
}

bool HasMasterGraphicsContext()
{
    return s_Master != nullptr;
}

bool HasMasterGraphicsContext(bool& wasReset)
{
    wasReset = false;
    return s_Master != nullptr;
}

void DestroyMasterGraphicsContext()
{
    if (s_Master == nullptr)
        return;
    ScopedGfxOwnership ownership;
    host::GLHost& glHost = host::GetGLHost();
    // Unbound first so that the context is not destroyed while current on this thread.
    glHost.MakeCurrent(nullptr, nullptr);
    glHost.DestroyContext(s_Master->context);
    glHost.DestroySurface(s_Master->surface);
    // Only a current handle equal to the master is cleared; a window handle stays recorded and
    // still has to be destroyed by its owner.
    if (s_Current == s_Master)
        s_Current = nullptr;
    delete s_Master;
    s_Master = nullptr;
}
