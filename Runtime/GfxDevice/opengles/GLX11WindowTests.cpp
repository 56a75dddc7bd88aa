// A window context on a real X11 window: the test runs itself again inside xvfb-run, where the
// display is the one SDL uses and the window surface sits on the window's native handle.
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/GfxUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Platform/Host/HostGL.h"

#include <gtest/gtest.h>
#include <unistd.h>
// After the test framework: Xlib defines names such as None as macros.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <string>

namespace
{
void* s_X11Display = nullptr;

TEST(GLX11Window, AWindowContextPresentsOnTheWindowSurface)
{
    if (std::getenv("GL_X11_WINDOW_INNER") != nullptr)
    {
        static const char* arguments[] = {"player"}; // the command line keeps the pointers
        SetupCommandLine(1, arguments);
        ResetGLContextTablesForTests();

        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Window* window = SDL_CreateWindow("GL window", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        s_X11Display = info.info.x11.display;
        GetGLContextServices().getNativeDisplay = [] { return s_X11Display; };

        ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
        int samples = -1;
        GraphicsContextHandle* handle = CreateAndActivateWindowContext(
            window, static_cast<uintptr_t>(info.info.x11.window), 64, 48, 1, &samples, nullptr);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(GetCurrentGraphicsContext(), handle);
        EXPECT_GE(samples, 0);
        EXPECT_TRUE(host::GetGLHost().SwapBuffers(handle->surface));
        SwapCurrentContextBuffers();

        RevertToMasterGraphicsContext();
        EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
        DestroyMasterGraphicsContext();
        GetGLContextServices().getNativeDisplay = nullptr;
        SDL_DestroyWindow(window);
        SDL_Quit();
        return;
    }
    if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string command = std::string("GL_X11_WINDOW_INNER=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ") +
                                "LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a '" + self +
                                "' --gtest_filter=GLX11Window.* > /dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0);
}

// On an X11 display Mesa's renderer query reports the renderer's video memory (for llvmpipe the
// system memory it draws into), and the back-buffer budget then keeps a 2-sample 1024 x 720
// request; without a window system the query answers nothing.
TEST(GLX11Window, TheRendererReportsItsVideoMemoryOnTheX11Display)
{
    if (std::getenv("GL_X11_WINDOW_INNER") != nullptr)
        return; // the other test's inner run
    if (std::getenv("GL_X11_MEMORY_INNER") != nullptr)
    {
        static const char* arguments[] = {"player"};
        SetupCommandLine(1, arguments);
        ResetGLContextTablesForTests();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Window* window = SDL_CreateWindow("GL window", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
        s_X11Display = info.info.x11.display;
        GetGLContextServices().getNativeDisplay = [] { return s_X11Display; };
        ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
        const int megabytes = host::GetGLHost().GetRendererVideoMemoryMB();
        EXPECT_GT(megabytes, 64);
        GetGraphicsCaps().videoMemoryMB = static_cast<float>(megabytes);
        GetGraphicsCaps().hasMultiSample = true;
        EXPECT_EQ(ClampAntiAliasingToVideoMemory(1024, 720, 4, 4, 1, 2), 2);
        DestroyMasterGraphicsContext();
        GetGLContextServices().getNativeDisplay = nullptr;
        SDL_DestroyWindow(window);
        SDL_Quit();
        return;
    }
    if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run";
    // Surfaceless: nothing to ask.
    if (!host::GetGLHost().IsDisplayOpen())
    {
        EXPECT_EQ(host::GetGLHost().GetRendererVideoMemoryMB(), 0);
    }
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string command = std::string("GL_X11_MEMORY_INNER=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ") +
                                "LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a '" + self +
                                "' --gtest_filter=GLX11Window.TheRendererReportsItsVideoMemoryOnTheX11Display"
                                " > /dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0);
}
} // namespace
