// The capability fill and the render-texture probe: on Mesa's llvmpipe through EGL surfaceless,
// and over a fixed-answer driver (loaded through the recording GL host) for vendors and limits
// this machine does not have.
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Platform/Host/Fakes/FakeGLHost.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
// Copies the filled front of the fixed array into a vector, so tests compare count and order at
// once and slots past gpuProgramKindCount are never read.
std::vector<int> Kinds(const GraphicsCaps& caps)
{
    return std::vector<int>(caps.gpuProgramKinds, caps.gpuProgramKinds + caps.gpuProgramKindCount);
}

// ---- A driver that answers fixed strings and integers

struct FixedDriver
{
    std::string vendor = "Fixed Vendor";
    std::string renderer = "Fixed Renderer";
    std::string version = "4.5 Fixed";
    std::vector<std::string> extensions;
    // Answers for glGetIntegerv by name. A name missing here leaves the caller's variable as it
    // was, so its starting value counts.
    std::map<GLenum, GLint> integers;
    bool framebuffersComplete = true;

    // Backing store for the GL_EXTENSIONS answer. The returned pointer refers to this string, so
    // it has to outlive the call; the next such query rewrites it.
    std::string joined;
    int texturesMade = 0, texturesDeleted = 0, framebuffersMade = 0, framebuffersDeleted = 0;
    // Binding of texture unit 0 only. Together with activeUnit it lets a test check that the probe
    // put the binding back.
    GLuint boundTexture2D = 0;
    GLenum activeUnit = GL_TEXTURE0;
    std::vector<GLenum> probedInternalFormats;
    std::vector<std::pair<GLsizei, GLsizei>> probedSizes;
    // Shared by textures and framebuffers. Starts at 1 because GL reserves name 0 for "no object".
    GLuint nextName = 1;
};
// GL entry points are plain function pointers without a user argument, so the Fixed functions
// reach their answers through this global. They use it unchecked: SetUp must set it before any of
// them is called.
FixedDriver* s_Driver = nullptr;

const unsigned char* FixedGetString(GLenum which)
{
    const std::string* text = nullptr;
    switch (which)
    {
        case GL_VENDOR: text = &s_Driver->vendor; break;
        case GL_RENDERER: text = &s_Driver->renderer; break;
        case GL_VERSION: text = &s_Driver->version; break;
        case GL_EXTENSIONS:
            // Rebuilt on each query because tests edit the list between fills. {"GL_EXT_a",
            // "GL_EXT_b"} becomes "GL_EXT_a GL_EXT_b"; an empty list gives an empty string, not
            // null.
            s_Driver->joined.clear();
            for (const std::string& name : s_Driver->extensions)
                s_Driver->joined += (s_Driver->joined.empty() ? "" : " ") + name;
            text = &s_Driver->joined;
            break;
        default: return nullptr;
    }
    return reinterpret_cast<const unsigned char*>(text->c_str());
}
const unsigned char* FixedGetStringi(GLenum, GLuint index)
{
    // An index past the end gives null, as a GL driver does for an invalid index.
    return index < s_Driver->extensions.size()
               ? reinterpret_cast<const unsigned char*>(s_Driver->extensions[index].c_str())
               : nullptr;
}
void FixedGetIntegerv(GLenum pname, GLint* value)
{
    // The count comes from the same list as the names, so the indexed and the joined query cannot
    // disagree.
    if (pname == GL_NUM_EXTENSIONS)
        *value = static_cast<GLint>(s_Driver->extensions.size());
    else if (auto found = s_Driver->integers.find(pname); found != s_Driver->integers.end())
        *value = found->second;
}
void FixedPrecision(GLenum, GLenum, GLint* range, GLint* precision)
{
    // Every shader stage and precision gets the same answer, that of a 32-bit float: exponents to
    // 127 both ways and 23 fraction bits.
    range[0] = range[1] = 127;
    *precision = 23;
}
void FixedGenNames(GLsizei count, GLuint* names, int& made)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = s_Driver->nextName++;
    // Counts names handed out, not calls, so it can be compared with the delete counters, which
    // also add up the count argument.
    made += count;
}
void FixedGenTextures(GLsizei count, GLuint* names)
{
    FixedGenNames(count, names, s_Driver->texturesMade);
}
void FixedGenFramebuffers(GLsizei count, GLuint* names)
{
    FixedGenNames(count, names, s_Driver->framebuffersMade);
}
void FixedDeleteTextures(GLsizei count, const GLuint*)
{
    s_Driver->texturesDeleted += count;
}
void FixedDeleteFramebuffers(GLsizei count, const GLuint*)
{
    s_Driver->framebuffersDeleted += count;
}
void FixedBindTexture(GLenum target, GLuint texture)
{
    // Binds to other targets or units are dropped on purpose; recording them would make the final
    // check of unit 0 meaningless.
    if (target == GL_TEXTURE_2D && s_Driver->activeUnit == GL_TEXTURE0)
        s_Driver->boundTexture2D = texture;
}
void FixedActiveTexture(GLenum unit)
{
    s_Driver->activeUnit = unit;
}
void FixedTexStorage2D(GLenum, GLsizei levels, GLenum internal, GLsizei width, GLsizei height)
{
    // A failure here is charged to whichever test is running. This and FixedTexImage2D log into
    // the same lists, so a test need not know which upload path the fill chose.
    EXPECT_EQ(levels, 1);
    s_Driver->probedInternalFormats.push_back(internal);
    s_Driver->probedSizes.emplace_back(width, height);
}
void FixedTexImage2D(GLenum, GLint, GLint internal, GLsizei width, GLsizei height, GLint, GLenum, GLenum, const void*)
{
    s_Driver->probedInternalFormats.push_back(static_cast<GLenum>(internal));
    s_Driver->probedSizes.emplace_back(width, height);
}
GLenum FixedCheckFramebufferStatus(GLenum)
{
    // One answer for all formats: with framebuffersComplete off, every probe fails, whatever
    // texture is attached.
    return s_Driver->framebuffersComplete ? GL_FRAMEBUFFER_COMPLETE : 0x8CD6;
}
void FixedIgnore2(GLenum, GLuint) {}
void FixedTexParameteri(GLenum, GLenum, GLint) {}
void FixedGetTexParameteriv(GLenum, GLenum, GLint* value)
{
    *value = 0;
}
void FixedFramebufferTexture2D(GLenum, GLenum, GLenum, GLuint, GLint) {}

// Runs the real fill against the Fixed functions. A test edits the driver's fields, calls Init,
// then reads the global record; it may repeat this as often as it likes, since each Init fills the
// record again.
class FixedDriverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Arguments({"player"});
        s_Driver = &driver;
        // The record is one global shared by all tests, so a copy is kept here and put back in
        // TearDown.
        m_SavedCaps = GetGraphicsCaps();
        auto& procedures = fake.glHost.procedures;
        procedures["glGetString"] = reinterpret_cast<void*>(&FixedGetString);
        procedures["glGetStringi"] = reinterpret_cast<void*>(&FixedGetStringi);
        procedures["glGetIntegerv"] = reinterpret_cast<void*>(&FixedGetIntegerv);
        procedures["glGetShaderPrecisionFormat"] = reinterpret_cast<void*>(&FixedPrecision);
        procedures["glGenTextures"] = reinterpret_cast<void*>(&FixedGenTextures);
        procedures["glGenFramebuffers"] = reinterpret_cast<void*>(&FixedGenFramebuffers);
        procedures["glDeleteTextures"] = reinterpret_cast<void*>(&FixedDeleteTextures);
        procedures["glDeleteFramebuffers"] = reinterpret_cast<void*>(&FixedDeleteFramebuffers);
        procedures["glBindTexture"] = reinterpret_cast<void*>(&FixedBindTexture);
        procedures["glActiveTexture"] = reinterpret_cast<void*>(&FixedActiveTexture);
        procedures["glBindFramebuffer"] = reinterpret_cast<void*>(&FixedIgnore2);
        procedures["glTexParameteri"] = reinterpret_cast<void*>(&FixedTexParameteri);
        procedures["glGetTexParameteriv"] = reinterpret_cast<void*>(&FixedGetTexParameteriv);
        procedures["glTexStorage2D"] = reinterpret_cast<void*>(&FixedTexStorage2D);
        procedures["glTexImage2D"] = reinterpret_cast<void*>(&FixedTexImage2D);
        procedures["glFramebufferTexture2D"] = reinterpret_cast<void*>(&FixedFramebufferTexture2D);
        procedures["glCheckFramebufferStatus"] = reinterpret_cast<void*>(&FixedCheckFramebufferStatus);
        // Describes a desktop 4.5 driver, in step with the default version string. The string and
        // these integers are separate answers, so a test that changes the version has to consider
        // both.
        driver.integers = {{GL_MAJOR_VERSION, 4}, {GL_MINOR_VERSION, 5},
                           {GL_MAX_SAMPLES, 8},   {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 16},
                           {GL_MAX_VERTEX_ATTRIBS, 16}, {GL_NUM_PROGRAM_BINARY_FORMATS, 1}};
    }
    void TearDown() override
    {
        // The api object is a member and dies with the fixture, so the global pointer must be
        // cleared before that.
        SetApiGLES(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        s_Driver = nullptr;
        Arguments({"player"});
    }
    void Arguments(std::vector<const char*> arguments)
    {
        // The pointer array is kept in the fixture, so what SetupCommandLine received stays valid
        // until the next call.
        m_Arguments = std::move(arguments);
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    // The device's path: entry points through the host, then the fill and the probe.
    const GraphicsCaps& Init(int level)
    {
        // The fill prints its findings to standard output. Capturing replaces the console text
        // each time, so it holds the latest fill only.
        testing::internal::CaptureStdout();
        api.Init(7, level);
        console = testing::internal::GetCapturedStdout();
        // Returns a reference to the global record, not a copy. After another Init, references
        // from earlier calls show the new values, so a test must check the old ones first.
        return GetGraphicsCaps();
    }
    void ES2(const char* renderer, std::vector<std::string> extensions)
    {
        driver.renderer = renderer;
        // Splits into version 2 and driver library "Fixed 1.0". The integer answers stay as they
        // were, so tests pair this with a request for level 1.
        driver.version = "OpenGL ES 2.0 Fixed 1.0";
        driver.extensions = std::move(extensions);
    }

    // Members are destroyed in reverse order, so api goes first, while the driver and the fake
    // host still exist.
    host::ScopedFakeGLHost fake;
    FixedDriver driver;
    ApiGLES api;
    std::string console;
    GraphicsCaps m_SavedCaps;
    std::vector<const char*> m_Arguments;
};

TEST_F(FixedDriverTest, ZeroSamplesMeansNoMultisampling)
{
    driver.integers[GL_MAX_SAMPLES] = 0;
    const GraphicsCaps& caps = Init(12);
    EXPECT_FALSE(caps.hasMultiSample);
    EXPECT_FALSE(caps.hasMultiSampleAutoResolve);
    // A driver limit of 0 is recorded as 1, the sample count of an ordinary target, while
    // hasMultiSample carries the "no".
    EXPECT_EQ(caps.gles.maxSamples, 1);

    driver.integers[GL_MAX_SAMPLES] = 8;
    EXPECT_TRUE(Init(12).hasMultiSample);
    EXPECT_EQ(GetGraphicsCaps().gles.maxSamples, 8);
}

TEST_F(FixedDriverTest, AdrenoES2WithoutDepthCubemapsHasNoStencilInDepthTextures)
{
    ES2("Adreno (TM) 320", {"GL_OES_depth_texture", "GL_OES_packed_depth_stencil"});
    const GraphicsCaps& caps = Init(1);
    EXPECT_TRUE(caps.gles.isAdreno && caps.gles.invalidateOnTargetSwitch);
    EXPECT_TRUE(caps.gles.depthCubemapUnsupported);
    EXPECT_TRUE(caps.hasDepthTexture);
    EXPECT_FALSE(caps.hasStencilInDepthTexture);
    EXPECT_TRUE(caps.isTiledGPU);

    // The only change between the two fills, which ties the stencil result to cubemap support:
    // packed depth-stencil was there both times.
    driver.extensions.push_back("GL_OES_depth_texture_cube_map");
    EXPECT_FALSE(Init(1).gles.depthCubemapUnsupported);
    EXPECT_TRUE(GetGraphicsCaps().hasStencilInDepthTexture);
}

TEST_F(FixedDriverTest, VendorAndLevelRows)
{
    // Level 2 needs the extension for vertex arrays.
    driver.version = "OpenGL ES 3.0 Fixed";
    driver.integers[GL_MAJOR_VERSION] = 3;
    driver.integers[GL_MINOR_VERSION] = 0;
    EXPECT_FALSE(Init(2).gles.hasVertexArrayObject);
    EXPECT_EQ(GetGraphicsCaps().gles.glesVersion, 3);
    // "Fixed" is the fourth word of the version string, which is where the driver library is taken
    // from.
    EXPECT_EQ(GetGraphicsCaps().driverLibraryString, "Fixed");
    driver.extensions = {"GL_OES_vertex_array_object"};
    EXPECT_TRUE(Init(2).gles.hasVertexArrayObject);

    // Vivante: no 2D arrays and no program binaries, and attachments on the draw target.
    driver.vendor = "Vivante Corporation";
    driver.renderer = "Vivante GC2000";
    const GraphicsCaps& vivante = Init(2);
    EXPECT_TRUE(vivante.gles.isVivante);
    EXPECT_FALSE(vivante.supports2DArrayTextures);
    EXPECT_FALSE(vivante.gles.hasProgramBinary);
    EXPECT_EQ(vivante.gles.framebufferAttachTarget, GL_DRAW_FRAMEBUFFER);
    driver.vendor = "Fixed Vendor";
    driver.renderer = "Fixed Renderer";
    // Same version, level and extensions as before. Only the two names differ, so the losses above
    // come from vendor detection, and a new fill does not inherit them.
    EXPECT_TRUE(Init(2).supports2DArrayTextures);
    EXPECT_TRUE(GetGraphicsCaps().gles.hasProgramBinary);

    // AMD never gets the ETC2 and EAC formats, whatever the level.
    driver.version = "4.5 Fixed";
    driver.integers[GL_MAJOR_VERSION] = 4;
    driver.integers[GL_MINOR_VERSION] = 5;
    driver.extensions.clear();
    // Checked first on a neutral renderer, so the missing formats below can only be due to the AMD
    // name.
    EXPECT_TRUE(Init(12).supportsTextureFormat[kTexFormatEAC_R]);
    // The vendor string is still "Fixed Vendor", so the renderer string alone has to be enough to
    // detect AMD.
    driver.renderer = "AMD Radeon RX 580";
    const GraphicsCaps& amd = Init(12);
    EXPECT_TRUE(amd.gles.isAMD);
    for (int format = 41; format <= 47; ++format)
        EXPECT_FALSE(amd.supportsTextureFormat[format]) << format;
    // Guards against switching off too much: other compressed formats stay on for AMD.
    EXPECT_TRUE(amd.supportsTextureFormat[kTexFormatDXT5]);

    // Old Radeons swizzle nothing.
    driver.renderer = "ATI Radeon HD 4850";
    // The version string still says 4.5, yet the level reached is 6: for desktop contexts it
    // follows the integer answers, not the text.
    driver.integers[GL_MINOR_VERSION] = 3;
    driver.integers[GL_MAJOR_VERSION] = 3;
    EXPECT_EQ(Init(12).gles.glLevel, 6);
    EXPECT_EQ(GetGraphicsCaps().gles.textureSwizzleMode, 0);
    driver.renderer = "Fixed Renderer";
    EXPECT_EQ(Init(12).gles.textureSwizzleMode, 2);

    // The level follows the version and never rises above the request.
    struct VersionCase
    {
        int major, minor, requested, reached;
    };
    // Below 3.3 the level is 5, 3.3 gives 6, and 4.x gives 7 + x: 4.2 reaches 9. Odd minors are
    // clamped, so 4.-3 counts as 4.0 and reaches 7. The request is the ceiling: 4.6 and 5.0 stop
    // at 12, 4.1000 asked for 9 stays at 9, and 4.5 asked for 6 stays at 6.
    const VersionCase versions[] = {{3, 0, 12, 5}, {3, 2, 12, 5}, {3, 3, 12, 6}, {4, 0, 12, 7}, {4, 2, 12, 9},
                                    {4, 6, 12, 12}, {4, -3, 12, 7}, {4, 1000, 9, 9}, {5, 0, 12, 12}, {4, 5, 6, 6}};
    for (const VersionCase& v : versions)
    {
        driver.integers[GL_MAJOR_VERSION] = v.major;
        driver.integers[GL_MINOR_VERSION] = v.minor;
        EXPECT_EQ(Init(v.requested).gles.glLevel, v.reached) << v.major << "." << v.minor;
    }

    // A low-end ES 2.0 part is tier 0.
    ES2("Mali-400 MP", {});
    // Both Mali fills use level 1 and no extensions, so the tier difference, 0 against 1, comes
    // from the renderer name.
    const GraphicsCaps& mali = Init(1);
    EXPECT_TRUE(mali.gles.isLowEndES2);
    EXPECT_EQ(mali.activeTier, 0);
    EXPECT_TRUE(mali.gles.isMali && mali.gles.clearOnTargetSwitch && mali.gles.bindBuffersOnOwnTarget);
    ES2("Mali-T880", {});
    EXPECT_EQ(Init(1).activeTier, 1);
}

TEST_F(FixedDriverTest, AnES3RequestOnAn20DriverEndsAtLevel1)
{
    // Kept as designed: the record ends at level 1 while the device's renderer type stays ES 3.
    driver.version = "OpenGL ES 2.0 Fixed";
    driver.integers[GL_MAJOR_VERSION] = 2;
    driver.integers[GL_MINOR_VERSION] = 0;
    const GraphicsCaps& caps = Init(3);
    EXPECT_EQ(caps.gles.glLevel, 1);
    // The fill lowers the level through its reference argument, and the api has to take that value
    // over; otherwise it would go on issuing ES 3 calls while the record says ES 2.0.
    EXPECT_EQ(api.GetLevel(), 1);
    EXPECT_TRUE(caps.isGLES20);
    EXPECT_EQ(Kinds(caps), std::vector<int>{5});
}

TEST_F(FixedDriverTest, IncompleteFramebuffersTurnExactlyTheProbedFormatsOff)
{
    const GraphicsCaps& complete = Init(12);
    // The counters run on across fills, so the number is taken before the second Init adds to it.
    const int probes = driver.framebuffersMade;
    EXPECT_EQ(probes, 14);
    EXPECT_EQ(driver.texturesMade, probes);
    // Each probe makes one texture and one framebuffer and deletes both, so made and deleted
    // counts match.
    EXPECT_EQ(driver.texturesDeleted, probes);
    EXPECT_EQ(driver.framebuffersDeleted, probes);
    for (const auto& size : driver.probedSizes)
        EXPECT_EQ(size, std::make_pair(16, 16));
    EXPECT_EQ(driver.probedInternalFormats.front(), GL_RGBA16F);
    // The probe has to leave unit 0 active with no 2D texture bound, the state of a fresh context.
    EXPECT_EQ(driver.boundTexture2D, 0u);
    EXPECT_EQ(driver.activeUnit, GL_TEXTURE0);
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        // Formats 10, 20 and 21 are off although every framebuffer was complete, so the probe has
        // no say in them.
        const bool expected = format != 10 && format != 20 && format != 21;
        EXPECT_EQ(complete.supportsRenderTextureFormat[format], expected) << format;
    }

    driver.framebuffersComplete = false;
    const GraphicsCaps& incomplete = Init(12);
    // The 14 formats that depend on the probe, matching the 14 framebuffers counted above. The
    // rest keep the same answer in both runs, even when no framebuffer is complete.
    const std::vector<int> probed = {2, 4, 5, 6, 8, 11, 12, 13, 14, 15, 17, 18, 19, 22};
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        const bool isProbed = std::find(probed.begin(), probed.end(), format) != probed.end();
        const bool expected = !isProbed && format != 10 && format != 20 && format != 21;
        EXPECT_EQ(incomplete.supportsRenderTextureFormat[format], expected) << format;
    }
}

TEST_F(FixedDriverTest, UnreadableExtensionsAreReported)
{
    // The driver's list is empty here, and the fill reports that as a failed query instead of
    // printing an empty list.
    Init(12);
    EXPECT_NE(console.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos) << console;
    driver.extensions = {"GL_EXT_a", "GL_EXT_b"};
    Init(12);
    // Each name is printed with a space before it and the line ends after the last one.
    EXPECT_NE(console.find(" GL_EXT_a GL_EXT_b\n"), std::string::npos) << console;
}

TEST(GLVersionStringTest, SplitsIntoAtMostFourWordsAndReadsTheESNumber)
{
    struct Case
    {
        const char* text;
        int gles;
        const char* library; // null: "n/a"
        const char* fixed;
    };
    // The fourth word takes the rest of the string, spaces included: "Mesa 22.3.6". An unreadable
    // number gives 0 but keeps the library. Text not beginning with "OpenGL" gets it put in front.
    // The double space in the last case makes the second word empty, so the string does not count
    // as ES.
    const Case cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, "Mesa 22.3.6", "OpenGL ES 3.2 Mesa 22.3.6"},
        {"OpenGL ES 2.0", 2, nullptr, "OpenGL ES 2.0"},
        {"OpenGL ES", 0, nullptr, "OpenGL ES"},
        {"OpenGL ES x.1 lib", 0, "lib", "OpenGL ES x.1 lib"},
        {"4.5 (Core Profile) Mesa 22.3.6", 0, nullptr, "OpenGL 4.5 (Core Profile) Mesa 22.3.6"},
        {"", 0, nullptr, "OpenGL "},
        {"OpenGL  ES 3.0", 0, nullptr, "OpenGL  ES 3.0"},
    };
    for (const Case& c : cases)
    {
        const GLVersionStringFields fields = SplitGLVersionString(c.text);
        EXPECT_EQ(fields.glesVersion, c.gles) << c.text;
        EXPECT_EQ(fields.hasDriverLibrary, c.library != nullptr) << c.text;
        // The library text is checked only where one is expected; a null pointer must not reach
        // the string comparison.
        if (c.library != nullptr)
        {
            EXPECT_EQ(fields.driverLibrary, c.library) << c.text;
        }
        EXPECT_EQ(fields.fixedVersion, c.fixed) << c.text;
    }
    EXPECT_EQ(SplitGLVersionString(nullptr).fixedVersion, "OpenGL ");
}

TEST(PrimaryDisplayDeviceTest, BootVgaCardElseTheFirst)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directories.
    const fs::path root = fs::temp_directory_path() / ("nimbo-drm-" + std::to_string(getpid()));
    fs::remove_all(root);
    // Builds the part of a sysfs DRM tree that the reader looks at. A null bootVga leaves the file
    // out, which the reader must take as "not the boot card".
    auto card = [&](const char* name, const char* vendor, const char* device, const char* bootVga) {
        fs::create_directories(root / name / "device");
        std::ofstream(root / name / "device" / "vendor") << vendor << "\n";
        std::ofstream(root / name / "device" / "device") << device << "\n";
        if (bootVga != nullptr)
            std::ofstream(root / name / "device" / "boot_vga") << bootVga << "\n";
    };
    // Starting at -1 shows that a failed read really writes 0 to both numbers. The root directory
    // does not exist yet at this point.
    int vendor = -1, device = -1;
    EXPECT_FALSE(host::ReadPrimaryDrmDevice(root.string(), vendor, device));
    EXPECT_EQ(vendor, 0);
    EXPECT_EQ(device, 0);

    card("card1", "0x10de", "0x1b80", "0");
    card("card10", "0x8086", "0x3e92", nullptr);
    // A connector entry: its name starts like a card's but it has no device files, so it must not
    // be picked.
    fs::create_directories(root / "card1-HDMI-A-1");
    ASSERT_TRUE(host::ReadPrimaryDrmDevice(root.string(), vendor, device));
    EXPECT_EQ(vendor, 0x10de); // the lowest card number when none booted the display
    EXPECT_EQ(device, 0x1b80);

    // The boot flag beats the lower number of card1. The unreadable device number becomes 0
    // without failing the whole read.
    card("card2", "0x1002", "zz", "1");
    ASSERT_TRUE(host::ReadPrimaryDrmDevice(root.string(), vendor, device));
    EXPECT_EQ(vendor, 0x1002);
    EXPECT_EQ(device, 0); // not hexadecimal
    fs::remove_all(root);

    host::ScopedFakeGLHost fake;
    fake.glHost.primaryVendor = 0x10de;
    fake.glHost.primaryDevice = 0x2204;
    // The values pass through the host unchanged; both variables held other numbers before, so
    // stale ones would be noticed.
    GetPrimaryDisplayDeviceIDs(vendor, device);
    EXPECT_EQ(vendor, 0x10de);
    EXPECT_EQ(device, 0x2204);
}

// ---- Mesa llvmpipe through EGL surfaceless

class LlvmpipeCapsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so nothing below runs when this
        // is false.
        ASSERT_TRUE(s_Software);
        m_SavedCaps = GetGraphicsCaps();
        Arguments({"player"});
    }
    void TearDown() override
    {
        // The api is unregistered before its context is destroyed, so the global never points at
        // an api whose context is gone.
        SetApiGLES(nullptr);
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        Arguments({"player"});
    }
    void Arguments(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
        // The context tables are reset with each change of arguments, so a test that passes flags
        // has to do so before Start.
        ResetGLContextTablesForTests();
    }
    const GraphicsCaps& Start(int level)
    {
        // The context comes first, because loading entry points and asking for limits need one.
        // The level must come back unlowered, or the expected values would describe another
        // context.
        EXPECT_EQ(CreateMasterGraphicsContext(level), level);
        testing::internal::CaptureStdout();
        api.Init(GetMasterGraphicsContext()->identifier, level);
        console = testing::internal::GetCapturedStdout();
        return GetGraphicsCaps();
    }
    ApiGLES api;
    std::string console;
    GraphicsCaps m_SavedCaps;
    std::vector<const char*> m_Arguments;
};

TEST_F(LlvmpipeCapsTest, CoreLevel12)
{
    const GraphicsCaps& caps = Start(12);
    const GraphicsCapsGLES& gl = caps.gles;
    EXPECT_EQ(gl.glLevel, 12);
    // Compared with each other, not with true, so the test checks the rule and not what this
    // driver offers.
    EXPECT_EQ(caps.hasGPUSkinning, caps.hasTransformFeedback) << "skinning by transform feedback";
    EXPECT_EQ(caps.shaderCaps, 50);
    EXPECT_EQ(Kinds(caps), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(gl.maxVertexAttribs, 15);
    // The limits from here on are what llvmpipe reports after the fill's own adjustments; a
    // different Mesa build can change them without a change in the fill.
    EXPECT_EQ(gl.maxSamples, 4);
    EXPECT_EQ(caps.maxTexImageUnits, 32);
    EXPECT_EQ(gl.maxUniformBufferBindings, 64);
    EXPECT_EQ(gl.maxShaderStorageBufferBindings, 24);
    EXPECT_EQ(gl.maxAtomicCounterBufferBindings, 8);
    EXPECT_EQ(caps.maxRandomWriteTargets, 24);
    // A desktop version string starts with the number, so there is no ES version and no library: 0
    // and "n/a".
    EXPECT_EQ(gl.glesVersion, 0);
    EXPECT_EQ(caps.driverLibraryString, "n/a");
    EXPECT_EQ(caps.fixedVersionString, ("OpenGL " + api.GetString(2)).c_str());
    EXPECT_EQ(std::string(caps.fixedVersionString.c_str()).rfind("OpenGL 4.5 (Core Profile) Mesa", 0), 0u);
    EXPECT_EQ(caps.activeTier, 2);
    EXPECT_EQ(caps.vendorID, 0);
    EXPECT_EQ(caps.rendererID, 0);
    EXPECT_FALSE(gl.isPowerVR || gl.isMali || gl.isAdreno || gl.isTegra || gl.isIntel || gl.isNvidia ||
                 gl.isAMD || gl.isVivante || gl.isLowEndES2);
    EXPECT_TRUE(gl.hasBlitScaled && gl.hasSRGBDecode && caps.hasAdvancedBlend && caps.hasAdvancedBlendCoherent);
    EXPECT_TRUE(caps.hasSRGBReadWrite && caps.supportsComputeShaders && caps.supportsInstancing);
    EXPECT_TRUE(gl.hasDebugLabel);
    EXPECT_EQ(gl.textureSwizzleMode, 2);
    EXPECT_TRUE(gl.hasProgramBinary);
    EXPECT_FALSE(caps.hasStereoscopic3D);
    EXPECT_EQ(caps.sparseTextureSupport, 0);

    const std::string renderer = caps.rendererString.c_str();
    EXPECT_NE(console.find("Renderer: " + renderer + "\n"), std::string::npos) << console;
    EXPECT_NE(console.find(std::string("Vendor:   ") + caps.vendorString.c_str() + "\n"), std::string::npos);
    EXPECT_NE(console.find("Version:  " + api.GetString(2) + "\n"), std::string::npos);
    EXPECT_NE(console.find("GLES:     0\n"), std::string::npos);
    EXPECT_NE(console.find(" GL_EXT_debug_label"), std::string::npos);

    // Render-texture formats: the probe on the real driver.
    const bool* rt = caps.supportsRenderTextureFormat;
    // These are on without a probe; the 14 in the loop below must pass it on a real driver.
    EXPECT_TRUE(rt[0] && rt[7] && rt[9] && rt[16]);
    EXPECT_FALSE(rt[10] || rt[20] || rt[21]);
    for (int format : {2, 4, 5, 6, 8, 11, 12, 13, 14, 15, 17, 18, 19, 22})
        EXPECT_TRUE(rt[format]) << format;
    EXPECT_EQ(api.GetInteger(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0));
    EXPECT_EQ(api.GetInteger(GL_TEXTURE_BINDING_2D), 0);
    // GL keeps an error until it is read, so one left by the probe would be blamed on a later
    // call.
    EXPECT_TRUE(CheckGLError("probe", "", 0));

    // Labels go through the EXT entry points while debug output stays off.
    GLuint texture = api.GenTexture();
    // A generated name becomes a texture object only at its first bind, and labelling it earlier
    // would be an error.
    api.BindTexture(texture, kTexDim2D);
    api.ObjectLabel(7, texture, "probe texture");
    char label[64];
    api.GetObjectLabel(7, texture, sizeof(label), label);
    EXPECT_STREQ(label, "probe texture");
    // Room for five characters and the terminator: "probe texture" is cut to "probe" and still
    // ends properly.
    char small[6];
    api.GetObjectLabel(7, texture, sizeof(small), small);
    EXPECT_STREQ(small, "probe");
    api.DeleteTexture(texture);
    EXPECT_TRUE(CheckGLError("labels", "", 0));
}

TEST_F(LlvmpipeCapsTest, ForceClampedKeepsToWhatTheLevelGuarantees)
{
    Arguments({"player", "-force-clamped"});
    const GraphicsCaps& caps = Start(12);
    EXPECT_TRUE(caps.gles.forceClamped);
    // Features that come from extensions beyond the level go away even though the driver has them;
    // CoreLevel12 shows them present.
    EXPECT_FALSE(caps.gles.hasBlitScaled || caps.gles.hasSRGBDecode || caps.hasAdvancedBlendCoherent);
    EXPECT_FALSE(caps.hasAdvancedBlend);
    for (int format = 48; format <= 59; ++format)
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    // These belong to the core of the requested level, so clamping must not touch them.
    EXPECT_TRUE(caps.gles.hasGeometryShader && caps.gles.hasTessellationShader && caps.hasMultiSample &&
                caps.gles.hasTextureStorage);
    for (int format = 10; format <= 12; ++format)
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
    // The probe still runs under the flag, and its result is kept.
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatRGBAHalf]);
}

TEST_F(LlvmpipeCapsTest, NoExtensionsTurnsEveryExtensionTestOff)
{
    Arguments({"player", "-no-extensions"});
    const GraphicsCaps& caps = Start(12);
    EXPECT_FALSE(caps.gles.hasDebugLabel || caps.gles.hasBlitScaled || caps.hasAdvancedBlend ||
                 caps.gles.hasES3Compatibility);
    // Format 48 rests on an extension, whereas format 10 below comes with the core level.
    EXPECT_FALSE(caps.supportsTextureFormat[48]);
    // What the core level guarantees stays.
    EXPECT_TRUE(caps.supportsComputeShaders && caps.supportsTextureFormat[10] && caps.gles.hasProgramBinary);
}

TEST_F(LlvmpipeCapsTest, ESLevel2)
{
    const GraphicsCaps& caps = Start(2);
    EXPECT_TRUE(caps.isGLES);
    EXPECT_FALSE(caps.hasGPUSkinning) << "the ES devices skin on the CPU";
    EXPECT_FALSE(caps.isGLES20);
    EXPECT_EQ(caps.gles.glesVersion, 3);
    // The library is the fourth word onward of "OpenGL ES 3.x Mesa ...", hence the test on the
    // beginning only.
    EXPECT_EQ(std::string(caps.driverLibraryString.c_str()).rfind("Mesa", 0), 0u);
    EXPECT_EQ(caps.shaderCaps, 40);
    EXPECT_EQ(Kinds(caps), std::vector<int>{4});
    EXPECT_EQ(caps.activeTier, 1);
    // Compared with the context's own extension flag, because the answer depends on the EGL in use
    // and not on the ES level.
    EXPECT_EQ(caps.hasSRGBReadWrite, GetGLContextExtensionFlags().colorspace);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatRGB565]);
    EXPECT_TRUE(CheckGLError("probe", "", 0));
}
} // namespace
