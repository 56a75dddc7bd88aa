#pragma once
// The OpenGL device's capability fill: right after the entry points are loaded it reads the
// context level, versions, driver strings, extensions and limits into GraphicsCaps (and its gles
// part), detects the GPU vendor and its known weaknesses, and probes which render-texture
// formats really render. Every other part of the device decides by these values, never by
// asking the driver again. Runs once per device creation on the creating thread.
#include <string>

class ApiGLES;
struct GraphicsCaps;

// May lower `level` to what the driver's version allows; the result is written back and into
// caps.gles.glLevel.
void InitGraphicsCapsGLES(ApiGLES& api, GraphicsCaps& caps, int& level);
// Runs after the translation tables are built.
void InitRenderTextureFormatCaps(ApiGLES& api, GraphicsCaps& caps);
// One probe: a 16 x 16 texture of the format's row attached to a fresh framebuffer.
bool IsRenderTextureFormatRenderable(ApiGLES& api, const GraphicsCaps& caps, int format);
// The primary display device's PCI vendor and device numbers; 0 and 0 when there is none.
void GetPrimaryDisplayDeviceIDs(int& vendor, int& device);

// What the driver's version string holds: "OpenGL ES <n...> <driver library>".
struct GLVersionStringFields
{
    int glesVersion = 0;          // 0 unless the first two words are "OpenGL" and "ES"
    bool hasDriverLibrary = false; // four words in an ES string
    std::string driverLibrary;
    std::string fixedVersion;     // always begins with "OpenGL"
};
GLVersionStringFields SplitGLVersionString(const char* version);

// What the capability fill needs of subsystems above this library or not built yet; null
// entries leave the record's value alone or do nothing.
struct GraphicsCapsGLESServices
{
    // The video memory of the adapter of the primary monitor, in megabytes.
    int (*getVideoMemoryMB)() = nullptr;
    // Sets up the on-disk program cache once program binaries are known to work.
    void (*initGlslProgramCache)() = nullptr;
};
GraphicsCapsGLESServices& GetGraphicsCapsGLESServices();
