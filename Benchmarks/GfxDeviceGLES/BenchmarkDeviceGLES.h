#pragma once
// The one OpenGL device of a benchmark run on llvmpipe (a process has one master context), made
// quietly on first use and kept until exit. Null when no device could be made.
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

inline GfxDeviceGLES* GetBenchmarkDeviceGLES()
{
    static GfxDeviceGLES* device = [] {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        static const char* arguments[] = {"benchmark"};
        SetupCommandLine(1, arguments);
        ParseGfxDeviceOptions();
        std::fflush(stdout);
        const int saved = dup(1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        GfxDevice* made = CreateGfxDeviceGLES(kGfxRendererOpenGLCore);
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(quiet);
        return static_cast<GfxDeviceGLES*>(made);
    }();
    return device;
}
