/*
 * Plays the GL driver with flags that make single steps fail and lists that record requests.
 * Handles are made-up numbers cast to pointers: they may be compared but never dereferenced.
 * Surfaces and contexts draw on one counter, so their values never coincide.
 */
#include "Platform/Host/Fakes/FakeGLHost.h"

namespace host
{
bool FakeGLHost::OpenDisplay(void* nativeDisplay)
{
    (void)nativeDisplay;
    // Refusal does not close a display that is already open, so the answer is then still true.
    if (!refuseDisplay)
        m_Open = true;
    return m_Open;
}

bool FakeGLHost::ChooseConfigs(const GLConfigRequest& request, std::vector<GLConfigInfo>& configs)
{
    configRequests.push_back(request);
    configs.clear();
    if (refuseConfigs || (request.es3 && !es3Configs))
        return false;
    // Config handles follow the list order: 0x10, 0x11 and so on, none of them null.
    for (size_t i = 0; i < configSamples.size(); ++i)
        configs.push_back({reinterpret_cast<GLConfigHandle>(0x10 + i), configSamples[i]});
    return !configs.empty();
}

GLSurfaceHandle FakeGLHost::CreatePbufferSurface(GLConfigHandle config, int width, int height)
{
    (void)config;
    (void)width;
    (void)height;
    return refuseSurfaces ? nullptr : reinterpret_cast<GLSurfaceHandle>(m_NextHandle++);
}

GLSurfaceHandle FakeGLHost::CreateWindowSurface(GLConfigHandle config, uintptr_t nativeWindow, bool srgb)
{
    (void)config;
    (void)nativeWindow;
    (void)srgb;
    return refuseSurfaces ? nullptr : reinterpret_cast<GLSurfaceHandle>(m_NextHandle++);
}

GLNativeContext FakeGLHost::CreateContext(GLConfigHandle config, const GLContextRequest& request)
{
    (void)config;
    contextRequests.push_back(request);
    // The request is recorded before this check, so refused attempts can be counted too.
    if (acceptContext && !acceptContext(request))
        return nullptr;
    return reinterpret_cast<GLNativeContext>(m_NextHandle++);
}

bool FakeGLHost::MakeCurrent(GLSurfaceHandle surface, GLNativeContext context)
{
    makeCurrentCalls.emplace_back(surface, context);
    // Releasing with a null context succeeds even while refusing, so teardown still works. A
    // refused call leaves the current pair as it was.
    if (refuseMakeCurrent && context != nullptr)
        return false;
    currentSurface = surface;
    currentContext = context;
    return true;
}

bool FakeGLHost::SwapBuffers(GLSurfaceHandle surface)
{
    swaps.push_back(surface);
    return surface != nullptr;
}

bool FakeGLHost::SwapInterval(int interval)
{
    swapIntervals.push_back(interval);
    return true;
}

void* FakeGLHost::GetProcAddress(const char* name, bool es)
{
    (void)es;
    auto found = procedures.find(name != nullptr ? name : "");
    return found != procedures.end() ? found->second : nullptr;
}
} // namespace host
