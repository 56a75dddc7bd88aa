/*
 * Provides OpenGL and OpenGL ES setup through EGL, and reads facts about the graphics adapter that
 * EGL does not give. One EglHost holds the display, and OpenDisplay has to succeed before configs,
 * surfaces and contexts can be made from it. Surfaces and contexts should be destroyed before
 * CloseDisplay, since the destroy calls do nothing once the display is gone. Adapter ids come from
 * sysfs without a display, while the video memory size is asked of GLX on the X11 display.
 * GetGLHost hands out an installed replacement if there is one, else the EGL object.
 */
#include "Platform/Host/HostGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>

namespace host
{
namespace
{
const char* EglErrorName(EGLint code)
{
    switch (code)
    {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
        default: return "EGL unknown error";
    }
}

// m_Display is set only after eglInitialize has succeeded, so comparing it with EGL_NO_DISPLAY is
// the test for a usable display throughout the class.
class EglHost final : public GLHost
{
public:
    bool OpenDisplay(void* nativeDisplay) override
    {
        // An open display is kept even if another native display is passed; switching needs
        // CloseDisplay first.
        if (m_Display != EGL_NO_DISPLAY)
            return true;
        // This is an extension entry point, so it is looked up at run time; without it the call
        // fails. A native display selects the X11 platform, null the surfaceless one.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay display = EGL_NO_DISPLAY;
        if (getPlatformDisplay != nullptr)
        {
            if (nativeDisplay != nullptr)
                display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, nativeDisplay, nullptr);
            else
                display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        if (display == EGL_NO_DISPLAY)
            return false;
        // Stored before initialization, so it stays set if eglInitialize fails; that is why
        // GetRendererVideoMemoryMB tests m_Display as well.
        m_NativeDisplay = nativeDisplay;
        EGLint major = 0;
        EGLint minor = 0;
        if (eglInitialize(display, &major, &minor) != EGL_TRUE)
            return false;
        m_Display = display;
        // Packs the version into one number: EGL 1.5 becomes 15.
        m_Version = major * 10 + minor;
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        m_Extensions = extensions != nullptr ? extensions : "";
        return true;
    }

    bool IsDisplayOpen() const override { return m_Display != EGL_NO_DISPLAY; }

    void CloseDisplay() override
    {
        if (m_Display == EGL_NO_DISPLAY)
            return;
        // The context is released first because EGL keeps a current context and its surfaces alive
        // past eglTerminate. The client libraries opened by GetProcAddress stay loaded, so
        // addresses already handed out from them remain valid.
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(m_Display);
        eglReleaseThread();
        m_Display = EGL_NO_DISPLAY;
        m_NativeDisplay = nullptr;
        m_Version = 0;
        m_Extensions.clear();
    }

    std::string GetDisplayExtensions() override { return m_Extensions; }
    int GetDisplayVersion() override { return m_Version; }

    bool ChooseConfigs(const GLConfigRequest& request, std::vector<GLConfigInfo>& configs) override
    {
        configs.clear();
        if (m_Display == EGL_NO_DISPLAY)
            return false;
        // Both bits must match, so a chosen config can serve a desktop context as well as an ES
        // one.
        EGLint renderable = EGL_OPENGL_BIT | (request.es3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT);
        // The colour, depth and stencil sizes are minimums; EGL may return configs with more bits.
        const EGLint attributes[] = {EGL_SURFACE_TYPE, request.windowSurface ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE, renderable, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                     EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
                                     EGL_NONE};
        EGLint count = 0;
        // The first call only counts. EGL reports success with a count of 0 when nothing matches,
        // so both are tested.
        if (eglChooseConfig(m_Display, attributes, nullptr, 0, &count) != EGL_TRUE || count <= 0)
            return false;
        std::vector<EGLConfig> found(static_cast<size_t>(count));
        // Overwrites count with the number actually written, and the loop below relies on that
        // rather than on the vector's size.
        if (eglChooseConfig(m_Display, attributes, found.data(), count, &count) != EGL_TRUE)
            return false;
        for (EGLint i = 0; i < count; ++i)
        {
            EGLint samples = 0;
            eglGetConfigAttrib(m_Display, found[static_cast<size_t>(i)], EGL_SAMPLES, &samples);
            configs.push_back({found[static_cast<size_t>(i)], samples});
        }
        return !configs.empty();
    }

    GLSurfaceHandle CreatePbufferSurface(GLConfigHandle config, int width, int height) override
    {
        const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(m_Display, config, attributes);
        return surface == EGL_NO_SURFACE ? nullptr : surface;
    }

    // Returns null on failure, for instance when the display does not support the sRGB attribute;
    // without srgb the surface gets EGL's default colour space.
    GLSurfaceHandle CreateWindowSurface(GLConfigHandle config, uintptr_t nativeWindow, bool srgb) override
    {
        const EGLAttrib srgbAttributes[] = {EGL_GL_COLORSPACE_KHR, EGL_GL_COLORSPACE_SRGB_KHR, EGL_NONE};
        EGLNativeWindowType window = static_cast<EGLNativeWindowType>(nativeWindow);
        // On the X11 platform EGL expects a pointer to the window id, not the id itself, hence the
        // address of a local copy. This call also takes EGLAttrib values where the pbuffer call
        // takes EGLint.
        EGLSurface surface = eglCreatePlatformWindowSurface(m_Display, config, &window,
                                                            srgb ? srgbAttributes : nullptr);
        return surface == EGL_NO_SURFACE ? nullptr : surface;
    }

    void DestroySurface(GLSurfaceHandle surface) override
    {
        if (surface != nullptr && m_Display != EGL_NO_DISPLAY)
            eglDestroySurface(m_Display, surface);
    }

    GLNativeContext CreateContext(GLConfigHandle config, const GLContextRequest& request) override
    {
        if (m_Display == EGL_NO_DISPLAY)
            return nullptr;
        // The bound API is per-thread state and decides which kind of context eglCreateContext
        // makes, so it has to be set before each creation. It stays bound afterwards.
        if (eglBindAPI(request.es ? EGL_OPENGL_ES_API : EGL_OPENGL_API) != EGL_TRUE)
            return nullptr;
        std::vector<EGLint> attributes = {EGL_CONTEXT_MAJOR_VERSION_KHR, request.major,
                                          EGL_CONTEXT_MINOR_VERSION_KHR, request.minor};
        // Profile and forward-compatible flags are for desktop contexts only. A profileMask of 2
        // asks for the compatibility profile and any other value, 0 included, for core. A 4.5
        // request with mask 0 therefore yields major 4, minor 5, core profile, then EGL_NONE.
        if (!request.es)
        {
            attributes.push_back(EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR);
            attributes.push_back(request.profileMask == 2 ? EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR
                                                          : EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR);
            if (request.forwardCompatible)
            {
                attributes.push_back(EGL_CONTEXT_FLAGS_KHR);
                attributes.push_back(EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE_BIT_KHR);
            }
        }
        attributes.push_back(EGL_NONE);
        EGLContext context = eglCreateContext(m_Display, config,
                                              request.share != nullptr ? request.share : EGL_NO_CONTEXT,
                                              attributes.data());
        return context == EGL_NO_CONTEXT ? nullptr : context;
    }

    void DestroyContext(GLNativeContext context) override
    {
        if (context != nullptr && m_Display != EGL_NO_DISPLAY)
            eglDestroyContext(m_Display, context);
    }

    bool MakeCurrent(GLSurfaceHandle surface, GLNativeContext context) override
    {
        // With no display nothing can be current, so releasing counts as success and binding as
        // failure.
        if (m_Display == EGL_NO_DISPLAY)
            return context == nullptr;
        // EGL refuses a surface without a context, so a given surface is ignored here and
        // everything is released.
        if (context == nullptr)
            return eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
        // A context with a null surface is bound without a drawable, which works only where the
        // display supports surfaceless contexts.
        EGLSurface drawable = surface != nullptr ? surface : EGL_NO_SURFACE;
        return eglMakeCurrent(m_Display, drawable, drawable, context) == EGL_TRUE;
    }

    bool SwapBuffers(GLSurfaceHandle surface) override
    {
        return m_Display != EGL_NO_DISPLAY && surface != nullptr && eglSwapBuffers(m_Display, surface) == EGL_TRUE;
    }

    bool SwapInterval(int interval) override
    {
        // Acts on the surface current on the calling thread, so MakeCurrent has to come first.
        return m_Display != EGL_NO_DISPLAY && eglSwapInterval(m_Display, interval) == EGL_TRUE;
    }

    void* GetProcAddress(const char* name, bool es) override
    {
        if (name == nullptr)
            return nullptr;
        // Some EGL implementations return a stub for names they do not know, so a non-null address
        // does not prove that the function is supported.
        if (void* address = reinterpret_cast<void*>(eglGetProcAddress(name)))
            return address;
        // A reference, so the handle opened below is cached in the matching member. A failed
        // dlopen leaves it null and is tried again on the next call.
        void*& library = es ? m_GLES : m_Desktop;
        if (library == nullptr)
            library = dlopen(es ? "libGLESv2.so.2" : "libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        return library != nullptr ? dlsym(library, name) : nullptr;
    }

    // eglGetError also resets the error, so this has to be asked once, directly after the failing
    // call; a second call reports EGL_SUCCESS.
    std::string GetLastErrorText() override { return EglErrorName(eglGetError()); }

    bool GetPrimaryDisplayDevice(int& vendor, int& device) override
    {
        return ReadPrimaryDrmDevice("/sys/class/drm", vendor, device);
    }

    // GLX_MESA_query_renderer answers for a screen of the X display without a context; EGL has no
    // such query, so a surfaceless display reports nothing. GLX is looked up at run time: the
    // player draws through EGL and links no GLX.
    int GetRendererVideoMemoryMB() override
    {
        if (m_Display == EGL_NO_DISPLAY || m_NativeDisplay == nullptr)
            return 0;
        // Kept loaded: GLX hooks the display's close once it has answered for it.
        static void* const glx = dlopen("libGLX.so.0", RTLD_NOW | RTLD_LOCAL);
        if (glx == nullptr)
            return 0;
        using GetProc = void* (*)(const unsigned char*);
        using QueryExtensions = const char* (*)(void*, int);
        using QueryRendererInteger = int (*)(void*, int, int, int, unsigned int*);
        using DefaultScreen = int (*)(void*);
        auto getProc = reinterpret_cast<GetProc>(dlsym(glx, "glXGetProcAddressARB"));
        auto queryExtensions = reinterpret_cast<QueryExtensions>(dlsym(glx, "glXQueryExtensionsString"));
        // Found only if libX11 is already loaded with global visibility; otherwise screen 0 is
        // assumed.
        auto defaultScreen = reinterpret_cast<DefaultScreen>(dlsym(RTLD_DEFAULT, "XDefaultScreen"));
        if (getProc == nullptr || queryExtensions == nullptr)
            return 0;
        const int screen = defaultScreen != nullptr ? defaultScreen(m_NativeDisplay) : 0;
        // Asking for the extension string sets GLX up on the display; before that the renderer
        // query finds no screen to answer for.
        const char* extensions = queryExtensions(m_NativeDisplay, screen);
        if (extensions == nullptr || std::string(extensions).find("GLX_MESA_query_renderer") == std::string::npos)
            return 0;
        auto query = reinterpret_cast<QueryRendererInteger>(
            getProc(reinterpret_cast<const unsigned char*>("glXQueryRendererIntegerMESA")));
        constexpr int kRendererVideoMemory = 0x8187; // GLX_RENDERER_VIDEO_MEMORY_MESA
        unsigned int megabytes = 0;
        if (query == nullptr || query(m_NativeDisplay, screen, 0, kRendererVideoMemory, &megabytes) == 0)
            megabytes = 0;
        // Clamped so that a huge answer cannot turn negative in the int; 0 means unknown.
        return static_cast<int>(std::min<unsigned int>(megabytes, 0x7FFFFFFF));
    }

private:
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    void* m_NativeDisplay = nullptr; // the X11 display, or null for a surfaceless one
    int m_Version = 0;
    std::string m_Extensions;
    void* m_Desktop = nullptr;
    void* m_GLES = nullptr;
};

// The first line of a small sysfs file; empty when unreadable.
std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (file)
        std::getline(file, line);
    return line;
}

// "0x10de" and "10de" alike; 0 for anything that is not hexadecimal.
int ParseHexId(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || value > 0xFFFFFFFFul)
        return 0;
    return static_cast<int>(value);
}

EglHost s_EglHost;
GLHost* s_InstalledGL = nullptr;
} // namespace

// Picks one card under root and reads its ids. The outputs are zeroed first, so they hold 0 when
// no card is found. True means that a card exists; an id whose file cannot be read is still 0.
bool ReadPrimaryDrmDevice(const std::string& root, int& vendor, int& device)
{
    vendor = 0;
    device = 0;
    std::vector<int> cards;
    if (DIR* folder = opendir(root.c_str()))
    {
        while (const dirent* entry = readdir(folder))
        {
            // "card0" but not its connectors ("card0-HDMI-A-1").
            const std::string name = entry->d_name;
            // More than four characters rules out a bare "card". At most twelve leaves eight
            // digits, so atoi cannot overflow an int.
            if (name.size() > 4 && name.compare(0, 4, "card") == 0 && name.size() <= 12 &&
                name.find_first_not_of("0123456789", 4) == std::string::npos)
                cards.push_back(std::atoi(name.c_str() + 4));
        }
        closedir(folder);
    }
    if (cards.empty())
        return false;
    // readdir gives no useful order. Sorting as numbers puts card2 before card10 and makes the
    // fallback the lowest card.
    std::sort(cards.begin(), cards.end());
    int chosen = cards.front();
    for (int card : cards)
    {
        // A boot_vga of 1 marks the adapter the machine booted with. If card0 reads 0 and card1
        // reads 1, card1 is chosen; if none reads 1, the lowest number stays.
        if (ReadFirstLine(root + "/card" + std::to_string(card) + "/device/boot_vga") == "1")
        {
            chosen = card;
            break;
        }
    }
    const std::string folder = root + "/card" + std::to_string(chosen) + "/device/";
    vendor = ParseHexId(ReadFirstLine(folder + "vendor"));
    device = ParseHexId(ReadFirstLine(folder + "device"));
    return true;
}

GLHost& GetGLHost()
{
    return s_InstalledGL != nullptr ? *s_InstalledGL : s_EglHost;
}

// The host is not owned here, so it must outlive its installation. Null brings back the EGL
// object, whose open display is left untouched by the swap.
GLHost* SetGLHost(GLHost* glHost)
{
    GLHost* previous = s_InstalledGL;
    s_InstalledGL = glHost;
    return previous;
}
} // namespace host
