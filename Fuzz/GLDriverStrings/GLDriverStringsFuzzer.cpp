// The driver's text through the OpenGL device's readers: the first byte picks the context
// level, then lines give the version, renderer, vendor and extension strings, and the rest
// feeds the integer limits. The capability fill reads them as the device does (version split,
// vendor and renderer tests, the level-1 extension search and the indexed list), and the same
// bytes are the DRM card files of the primary display device.
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/Fakes/FakeGLHost.h"
#include "Platform/Host/HostGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Fake GL entry points answer from these globals, since a GL getter has no parameter through which
// a caller could hand over its own data. LLVMFuzzerTestOneInput cuts the input into them, puts the
// functions into an ApiGLES and runs the capability fill on it. The functions return pointers into
// the strings, so the globals must be filled before the first query and left alone until the last;
// the next input replaces them.
std::string s_Version, s_Renderer, s_Vendor, s_Extensions;
std::vector<std::string> s_Indexed;
std::vector<uint8_t> s_Integers;

const unsigned char* FuzzGetString(GLenum which)
{
    const std::string* text = which == GL_VERSION    ? &s_Version
                              : which == GL_RENDERER ? &s_Renderer
                              : which == GL_VENDOR   ? &s_Vendor
                              : which == GL_EXTENSIONS ? &s_Extensions
                                                       : nullptr;
    return text != nullptr ? reinterpret_cast<const unsigned char*>(text->c_str()) : nullptr;
}
const unsigned char* FuzzGetStringi(GLenum, GLuint index)
{
    return index < s_Indexed.size() ? reinterpret_cast<const unsigned char*>(s_Indexed[index].c_str()) : nullptr;
}
void FuzzGetIntegerv(GLenum pname, GLint* value)
{
    // The count has to match what FuzzGetStringi can return, so both use s_Indexed.
    if (pname == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<GLint>(s_Indexed.size());
        return;
    }
    // The remainder ties each name to one byte, so a limit reads the same throughout an input:
    // with 8 bytes, GL_MAX_TEXTURE_SIZE (0x0D33) takes byte 3.
    if (s_Integers.empty())
        return;
    // Signed small numbers, so zero and negative limits come up too.
    *value = static_cast<int8_t>(s_Integers[pname % s_Integers.size()]);
}
void FuzzPrecision(GLenum, GLenum, GLint* range, GLint* precision)
{
    // Read unsigned, 0 to 255, unlike the limits above.
    range[0] = range[1] = s_Integers.empty() ? 0 : s_Integers[0];
    *precision = 0;
}

// Moves past the newline without returning it. At the end of the input it returns an empty string,
// so too few lines leave the later strings empty.
std::string NextLine(const char*& at, const char* end)
{
    const char* start = at;
    while (at < end && *at != '\n')
        ++at;
    std::string line(start, at);
    if (at < end)
        ++at;
    return line;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    unlink(path.c_str());
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        // An empty input part still leaves an empty file behind.
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static host::FakeGLHost* glHost = [] {
        auto* fake = new host::FakeGLHost;
        host::SetGLHost(fake);
        return fake;
    }();
    (void)glHost;

    // Gives 1 to 12: byte 11 selects level 12, and byte 12 wraps round to level 1.
    const int level = 1 + data[0] % 12;
    const char* at = reinterpret_cast<const char*>(data) + 1;
    const char* end = reinterpret_cast<const char*>(data) + size;
    s_Version = NextLine(at, end);
    s_Renderer = NextLine(at, end);
    s_Vendor = NextLine(at, end);
    s_Extensions = NextLine(at, end);
    s_Integers.assign(reinterpret_cast<const uint8_t*>(at), reinterpret_cast<const uint8_t*>(end));
    s_Indexed.clear();
    for (size_t start = 0; start <= s_Extensions.size();)
    {
        // With no blank left, find returns npos and the minimum turns it into the string's end,
        // which also ends the loop. Blanks are not merged: "A  B " gives "A", "", "B" and "", and
        // an empty string gives one empty name.
        const size_t blank = std::min(s_Extensions.find(' ', start), s_Extensions.size());
        s_Indexed.push_back(s_Extensions.substr(start, blank - start));
        start = blank + 1;
    }

    SplitGLVersionString(s_Version.c_str());

    ApiGLES api;
    api.glGetString = reinterpret_cast<void*>(&FuzzGetString);
    api.glGetStringi = reinterpret_cast<void*>(&FuzzGetStringi);
    api.glGetIntegerv = reinterpret_cast<void*>(&FuzzGetIntegerv);
    api.glGetShaderPrecisionFormat = reinterpret_cast<void*>(&FuzzPrecision);
    api.SetLevel(level);
    for (const char* name : {"GL_EXT_sRGB", "GL_OES_depth24", "GL_KHR_texture_compression_astc_ldr", ""})
        api.QueryExtension(name);
    api.GetExtensionString();

    int reached = level;
    InitGraphicsCapsGLES(api, GetGraphicsCaps(), reached);
    // The fill may lower the level but must not raise it or go below 1; the abort makes a broken
    // rule show up as a crash.
    if (reached < 1 || reached > level)
        std::abort();

    static std::string root;
    if (root.empty())
    {
        root = MakeScratchFolderForFuzzing("gl-drm");
        mkdir((root + "/card0").c_str(), 0700);
        mkdir((root + "/card0/device").c_str(), 0700);
    }
    WriteFile(root + "/card0/device/vendor", data, size);
    // The halves overlap on purpose of size alone: the vendor file has the whole input, the device
    // file its second half, so 5 bytes give the device file the last 3.
    WriteFile(root + "/card0/device/device", data + size / 2, size - size / 2);
    WriteFile(root + "/card0/device/boot_vga", data, size < 2 ? size : 2);
    int vendor = 0, device = 0;
    host::ReadPrimaryDrmDevice(root, vendor, device);
    return 0;
}
