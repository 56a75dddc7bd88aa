// The program cache's files from disk through the cache set-up and the cached-binary load,
// with a recording GL layer in place of the driver: the first byte says how many of the next
// bytes form the "version" file (and whether the real record is written instead), the rest is
// one program file. Whatever the files hold, the program must build (from the cache or by
// compiling) and the file must end up holding the binary the driver gave.
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Runs one fixed program through the cache with fuzzed files on disk and checks the result from
// outside. Each run writes the version file, sets the cache up, writes the program file, then
// builds a program over fake GL calls. The fakes share s_Linked and s_Compiles, which tell the
// checks whether the binary was taken or the source compiled. At the end the file is read back and
// compared with the fake driver's binary.
constexpr GLenum kFormat = 0x875F;
const char kBinary[] = "FAKEBIN";
// Holds a copy of exactly the bytes given, so the whole stated length gets read even when the
// binary is then refused.
std::vector<uint8_t> s_Loaded;
bool s_Linked = false;
int s_Compiles = 0;

// The fake object names are non-zero because GL returns 0 when creation fails.
GLuint FakeCreate() { return 7; }
GLuint FakeCreateShader(GLenum) { return 9; }
void FakeNothing1(GLuint) {}
void FakeNothing2(GLuint, GLuint) {}
void FakeShaderSource(GLuint, GLsizei, const char* const*, const GLint*) {}
void FakeCompile(GLuint) { ++s_Compiles; }
// Linking always succeeds, so a refused binary can still end in a working program through
// compilation.
void FakeLink(GLuint) { s_Linked = true; }
void FakeBindAttrib(GLuint, GLuint, const char*) {}
void FakeGetShaderiv(GLuint, GLenum, GLint* value) { *value = 1; }
void FakeGetIntegerv(GLenum pname, GLint* value)
{
    *value = pname == GL_NUM_PROGRAM_BINARY_FORMATS ? 1 : pname == 0x87FF ? GLint(kFormat) : 0;
}
// Link status follows the last link or binary load; 0x8741 answers 7, the length of kBinary
// without its closing zero.
void FakeGetProgramiv(GLuint, GLenum pname, GLint* value)
{
    *value = pname == GL_LINK_STATUS ? GLint(s_Linked) : pname == 0x8741 ? GLint(sizeof(kBinary) - 1) : 0;
}
void FakeProgramBinary(GLuint, GLenum, const void* data, GLsizei length)
{
    s_Loaded.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    // The driver takes only what it wrote.
    s_Linked = s_Loaded.size() == sizeof(kBinary) - 1 && std::memcmp(s_Loaded.data(), kBinary, s_Loaded.size()) == 0;
}
// Copies at most the room the caller offers and reports the count really written.
void FakeGetProgramBinary(GLuint, GLsizei size, GLsizei* length, GLenum* format, void* out)
{
    const GLsizei n = std::min<GLsizei>(size, GLsizei(sizeof(kBinary) - 1));
    std::memcpy(out, kBinary, size_t(n));
    *length = n;
    *format = kFormat;
}

// Empty until the first input has set up the folder and the cache services; later inputs reuse
// both.
std::string s_Folder;

// Opening with "wb" drops what an earlier input left, so size 0 leaves an empty file, not the old
// one.
void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// A file that can't be opened reads as empty, which the final comparison treats as a failure.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        // An int, so that a 0xFF byte stays distinct from EOF.
        int c;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(file);
    }
    return bytes;
}

const char kProgram[] = "#version 330\n#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main(){gl_Position=_glesVertex;}\n#endif\n"
                        "#ifdef FRAGMENT\nout vec4 o;\nvoid main(){o=vec4(1.0);}\n#endif\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (s_Folder.empty())
    {
        s_Folder = MakeScratchFolderForFuzzing("glsl-cache");
        GlslProgramCacheServices& services = GetGlslProgramCacheServices();
        services.computeMD5 = &ComputeMD5Digest;
        services.getOperatingSystemDescription = [] { return core::string("Fuzz OS"); };
        // Needs no capture: s_Folder is static and is read when the cache asks for the path.
        services.getTemporaryCachePath = [] { return core::string(s_Folder.c_str()); };
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.hasProgramBinary = true;
    caps.gles.maxVertexAttribs = 16;
    caps.maxTexImageUnits = 16;

    const std::string cache = s_Folder + "/NimboShaderCache/";
    // The low five bits give 0 to 31 bytes, capped by what is left. With a first byte of 0x14 and
    // 32 bytes in all, 20 go to the version file and 11 to the program file.
    const size_t versionLength = std::min<size_t>(data[0] & 0x1F, size - 1);
    std::filesystem::create_directories(cache);
    if ((data[0] & 0x20) != 0)
    {
        // The real record replaces only the version file's content; the program file still starts
        // after versionLength bytes.
        uint8_t record[20];
        MakeGlslProgramCacheVersion(record);
        WriteFile(cache + "version", record, sizeof(record));
    }
    else
        WriteFile(cache + "version", data + 1, versionLength);
    // The cache keeps state between inputs, so it is reset and set up again once this input's
    // version file is on disk.
    ResetGlslProgramCache();
    InitGlslProgramCache();
    if (GetGlslProgramCacheFolder().empty())
        std::abort();

    const GlslStageSources sources = SplitGlslProgramSource(kProgram);
    const std::string file = cache + GetGlslProgramCacheFileName(sources).c_str();
    // Written after set-up, so nothing set-up does to the folder can change the fuzzed bytes
    // before the program is built. The name comes from the same text the program gets below, so
    // this is the file it looks up.
    WriteFile(file, data + 1 + versionLength, size - 1 - versionLength);

    ApiGLES api;
    api.SetLevel(12);
    api.translate().Init(12, TranslateGLESCaps{});
    api.glCreateProgram = reinterpret_cast<void*>(&FakeCreate);
    api.glCreateShader = reinterpret_cast<void*>(&FakeCreateShader);
    api.glShaderSource = reinterpret_cast<void*>(&FakeShaderSource);
    api.glCompileShader = reinterpret_cast<void*>(&FakeCompile);
    api.glGetShaderiv = reinterpret_cast<void*>(&FakeGetShaderiv);
    api.glAttachShader = reinterpret_cast<void*>(&FakeNothing2);
    api.glLinkProgram = reinterpret_cast<void*>(&FakeLink);
    api.glBindAttribLocation = reinterpret_cast<void*>(&FakeBindAttrib);
    api.glGetIntegerv = reinterpret_cast<void*>(&FakeGetIntegerv);
    api.glGetProgramiv = reinterpret_cast<void*>(&FakeGetProgramiv);
    api.glProgramBinary = reinterpret_cast<void*>(&FakeProgramBinary);
    api.glGetProgramBinary = reinterpret_cast<void*>(&FakeGetProgramBinary);
    api.glUseProgram = reinterpret_cast<void*>(&FakeNothing1);
    api.glDeleteProgram = reinterpret_cast<void*>(&FakeNothing1);
    api.glDeleteShader = reinterpret_cast<void*>(&FakeNothing1);
    // Cleared for each input; a link left over from the previous one would pass for a success
    // here.
    s_Linked = false;
    s_Compiles = 0;
    {
        GlslGpuProgram program(api, nullptr, kProgram, nullptr, nullptr, nullptr);
        // Exactly one must hold: the program came from the cache with no compile, or it did not
        // and at least one shader was compiled.
        if (!program.IsSupported() || program.CameFromCache() == (s_Compiles != 0))
            std::abort();
    }
    // The saved form is the format 0x875F as four bytes, lowest first, then the seven bytes of
    // kBinary: 11 in all. A damaged file must have been replaced by this.
    std::vector<uint8_t> expected = {0x5F, 0x87, 0, 0};
    expected.insert(expected.end(), kBinary, kBinary + sizeof(kBinary) - 1);
    if (ReadFile(file) != expected)
        std::abort();
    return 0;
}
