#pragma once
// A recording GL host for failure injection: configs with given sample counts, refusals of the
// config choice, contexts (by request), surfaces and make-current, and a table of entry points.
// ScopedFakeGLHost installs it and restores the previous host.
#include "Platform/Host/HostGL.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace host
{
class FakeGLHost final : public GLHost
{
public:
    // Sample counts of the configs, in the driver's order.
    std::vector<int> configSamples = {0};
    bool refuseDisplay = false;
    bool refuseConfigs = false;
    // Without it a choice that asks for ES 3 finds nothing.
    bool es3Configs = true;
    bool refuseSurfaces = false;
    bool refuseMakeCurrent = false;
    // Answers false for a request the driver refuses; null accepts all.
    std::function<bool(const GLContextRequest&)> acceptContext;
    std::string displayExtensions = "EGL_KHR_create_context EGL_KHR_gl_colorspace";
    int displayVersion = 15;
    std::string errorText = "EGL_BAD_MATCH";
    std::map<std::string, void*> procedures;
    // The primary display device; both 0: none.
    int primaryVendor = 0;
    int primaryDevice = 0;

    // What was asked, in order.
    std::vector<GLConfigRequest> configRequests;
    std::vector<GLContextRequest> contextRequests;
    std::vector<GLNativeContext> destroyedContexts;
    std::vector<GLSurfaceHandle> destroyedSurfaces;
    std::vector<std::pair<GLSurfaceHandle, GLNativeContext>> makeCurrentCalls;
    std::vector<int> swapIntervals;
    std::vector<GLSurfaceHandle> swaps;
    GLSurfaceHandle currentSurface = nullptr;
    GLNativeContext currentContext = nullptr;

    bool OpenDisplay(void* nativeDisplay) override;
    bool IsDisplayOpen() const override { return m_Open; }
    void CloseDisplay() override { m_Open = false; }
    std::string GetDisplayExtensions() override { return displayExtensions; }
    int GetDisplayVersion() override { return displayVersion; }
    bool ChooseConfigs(const GLConfigRequest& request, std::vector<GLConfigInfo>& configs) override;
    GLSurfaceHandle CreatePbufferSurface(GLConfigHandle config, int width, int height) override;
    GLSurfaceHandle CreateWindowSurface(GLConfigHandle config, uintptr_t nativeWindow, bool srgb) override;
    void DestroySurface(GLSurfaceHandle surface) override { destroyedSurfaces.push_back(surface); }
    GLNativeContext CreateContext(GLConfigHandle config, const GLContextRequest& request) override;
    void DestroyContext(GLNativeContext context) override { destroyedContexts.push_back(context); }
    bool MakeCurrent(GLSurfaceHandle surface, GLNativeContext context) override;
    bool SwapBuffers(GLSurfaceHandle surface) override;
    bool SwapInterval(int interval) override;
    void* GetProcAddress(const char* name, bool es) override;
    std::string GetLastErrorText() override { return errorText; }
    bool GetPrimaryDisplayDevice(int& vendor, int& device) override
    {
        vendor = primaryVendor;
        device = primaryDevice;
        return vendor != 0 || device != 0;
    }

private:
    bool m_Open = false;
    uintptr_t m_NextHandle = 0x100;
};

class ScopedFakeGLHost
{
public:
    FakeGLHost glHost;
    ScopedFakeGLHost() : m_Previous(SetGLHost(&glHost)) {}
    ~ScopedFakeGLHost() { SetGLHost(m_Previous); }
    ScopedFakeGLHost(const ScopedFakeGLHost&) = delete;
    ScopedFakeGLHost& operator=(const ScopedFakeGLHost&) = delete;

private:
    GLHost* m_Previous;
};
} // namespace host
