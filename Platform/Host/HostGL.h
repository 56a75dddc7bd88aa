#pragma once
// The GL host: one display for the process, its configs, surfaces and contexts, make-current,
// swaps and entry-point look-up. The real back-end speaks EGL (surfaceless, or X11 when a native
// display is given); FakeGLHost records calls and can refuse each step. Handles are opaque.
#include <cstdint>
#include <string>
#include <vector>

namespace host
{
using GLConfigHandle = void*;
using GLSurfaceHandle = void*;
using GLNativeContext = void*;

struct GLConfigRequest
{
    bool windowSurface = false; // else a pbuffer surface
    bool es3 = false;           // the config must be able to render ES 3
    bool stereo = false;        // no EGL config is stereo: always dropped
};

struct GLConfigInfo
{
    GLConfigHandle config = nullptr;
    int samples = 0;
};

struct GLContextRequest
{
    bool es = false;
    int major = 0;
    int minor = 0;
    int profileMask = 0; // 1 core, 2 compatibility, 4 ES
    bool forwardCompatible = false;
    GLNativeContext share = nullptr;
};

class GLHost
{
public:
    virtual ~GLHost() = default;
    // Opens the process's display once: surfaceless when nativeDisplay is null. True when a
    // display is open afterwards.
    virtual bool OpenDisplay(void* nativeDisplay) = 0;
    virtual bool IsDisplayOpen() const = 0;
    virtual void CloseDisplay() = 0;
    // The display's extension string and version (major * 10 + minor), 0 when closed.
    virtual std::string GetDisplayExtensions() = 0;
    virtual int GetDisplayVersion() = 0;

    // Configs in the driver's order; false when the choice fails.
    virtual bool ChooseConfigs(const GLConfigRequest& request, std::vector<GLConfigInfo>& configs) = 0;
    virtual GLSurfaceHandle CreatePbufferSurface(GLConfigHandle config, int width, int height) = 0;
    virtual GLSurfaceHandle CreateWindowSurface(GLConfigHandle config, uintptr_t nativeWindow, bool srgb) = 0;
    virtual void DestroySurface(GLSurfaceHandle surface) = 0;
    virtual GLNativeContext CreateContext(GLConfigHandle config, const GLContextRequest& request) = 0;
    virtual void DestroyContext(GLNativeContext context) = 0;
    // Both null: no context current on the calling thread.
    virtual bool MakeCurrent(GLSurfaceHandle surface, GLNativeContext context) = 0;
    virtual bool SwapBuffers(GLSurfaceHandle surface) = 0;
    virtual bool SwapInterval(int interval) = 0;
    // The address of a GL function of the API family (ES or desktop); null when unknown.
    virtual void* GetProcAddress(const char* name, bool es) = 0;
    // The name of the last error of the calling thread ("EGL_BAD_MATCH").
    virtual std::string GetLastErrorText() = 0;
    // PCI vendor and device of the primary display device; false (and 0, 0) when there is none.
    virtual bool GetPrimaryDisplayDevice(int& vendor, int& device) = 0;
    // Megabytes of video memory the driver reports for the display's renderer (Mesa's renderer
    // query on an X11 display); 0 when it reports nothing, as without a window system.
    virtual int GetRendererVideoMemoryMB() { return 0; }
};

// The DRM cards under `root` (normally "/sys/class/drm"): the card whose device reports boot_vga
// 1, else the lowest-numbered card; vendor and device come from its hexadecimal files.
bool ReadPrimaryDrmDevice(const std::string& root, int& vendor, int& device);

GLHost& GetGLHost();
// Null puts the real back-end back. Answers the previously installed one.
GLHost* SetGLHost(GLHost* glHost);
} // namespace host
