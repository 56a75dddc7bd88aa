// The entry-point layer: extension queries, error and compile reports and the translation tables,
// over recorded driver answers and over Mesa's llvmpipe through EGL surfaceless.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The array handed to SetupCommandLine lives in the caller's storage, a fixture member, so its
// pointers stay valid for the whole test and not just for this call.
void SetArguments(std::vector<const char*>& storage, std::vector<const char*> arguments)
{
    storage = std::move(arguments);
    SetupCommandLine(static_cast<int>(storage.size()), storage.data());
}

// ---- Recorded driver answers

const char* s_ExtensionString = "";
// Answers for FakeGetStringi. Its size is also what FakeGetIntegerv reports as the extension
// count, so the two cannot disagree.
std::vector<const char*> s_Indexed;
// Errors still to be handed out, oldest first. A test can read its remaining size to see how many
// errors the code under test fetched.
std::vector<GLenum> s_PendingErrors;

const unsigned char* FakeGetString(GLenum which)
{
    // Every name other than GL_EXTENSIONS yields an empty string rather than null, so callers can
    // read the result without a null test.
    return reinterpret_cast<const unsigned char*>(which == GL_EXTENSIONS ? s_ExtensionString : "");
}
const unsigned char* FakeGetStringi(GLenum, GLuint index)
{
    // There is no range check: the caller has to keep the index below the count it got from
    // FakeGetIntegerv.
    return reinterpret_cast<const unsigned char*>(s_Indexed[index]);
}
void FakeGetIntegerv(GLenum pname, GLint* value)
{
    // For other names the output is left untouched, so the caller keeps whatever value it started
    // with.
    if (pname == GL_NUM_EXTENSIONS)
        *value = static_cast<GLint>(s_Indexed.size());
}
GLenum FakeGetError()
{
    // Like a real driver, an empty queue answers GL_NO_ERROR, which is what ends a loop that
    // drains errors.
    if (s_PendingErrors.empty())
        return GL_NO_ERROR;
    GLenum code = s_PendingErrors.front();
    s_PendingErrors.erase(s_PendingErrors.begin());
    return code;
}

// Runs ApiGLES without a context: the four query entry points are replaced by the fakes above, and
// the tests steer them through the file's static variables. Tests here must stay on paths that
// need only those four functions.
class RecordedDriverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetArguments(m_Arguments, {"player"});
        api.glGetString = reinterpret_cast<void*>(&FakeGetString);
        api.glGetStringi = reinterpret_cast<void*>(&FakeGetStringi);
        api.glGetIntegerv = reinterpret_cast<void*>(&FakeGetIntegerv);
        api.glGetError = reinterpret_cast<void*>(&FakeGetError);
        SetApiGLES(&api);
    }
    void TearDown() override
    {
        // Unregister first, because the registered pointer refers to a member that dies with the
        // fixture.
        SetApiGLES(nullptr);
        SetArguments(m_Arguments, {"player"});
    }
    ApiGLES api;
    std::vector<const char*> m_Arguments;
};

TEST_F(RecordedDriverTest, QueryExtensionMatchesWholeNames)
{
    // Level 1 reads the single space-separated string; level 12, further down, reads the names one
    // by one through the indexed query.
    api.SetLevel(1);
    struct Case
    {
        const char* list;
        bool expected;
    };
    // A plain substring search would fail here. In the first row the first hit is only the start
    // of a longer name, so the search must go on to the second one; in the fourth row the hit has
    // a stray letter in front and must be skipped as well.
    const Case cases[] = {
        {"GL_EXT_sRGB_write_control GL_EXT_sRGB", true},
        {"GL_EXT_sRGB", true},
        {"GL_EXT_sRGB_write_control", false},
        {"XGL_EXT_sRGB", false},
        {"GL_OES_a XGL_EXT_sRGB GL_EXT_sRGB GL_OES_b", true},
        {"", false},
    };
    for (const Case& c : cases)
    {
        s_ExtensionString = c.list;
        EXPECT_EQ(api.QueryExtension("GL_EXT_sRGB"), c.expected) << c.list;
    }

    api.SetLevel(12);
    // The indexed list is matched by whole names too: the shorter GL_EXT_sRGB and GL_ARB_debug are
    // both prefixes of listed names and must not be found. The joined string puts a space before
    // each name, including the first.
    s_Indexed = {"GL_EXT_sRGB_write_control", "GL_ARB_debug_output"};
    EXPECT_FALSE(api.QueryExtension("GL_EXT_sRGB"));
    EXPECT_TRUE(api.QueryExtension("GL_ARB_debug_output"));
    EXPECT_FALSE(api.QueryExtension("GL_ARB_debug"));
    EXPECT_EQ(api.GetExtensionString(), " GL_EXT_sRGB_write_control GL_ARB_debug_output");

    // The switch makes queries answer false at both levels even for listed names, while
    // GetExtensionString still returns what the driver reported.
    SetArguments(m_Arguments, {"player", "-no-extensions"});
    EXPECT_FALSE(api.QueryExtension("GL_ARB_debug_output"));
    api.SetLevel(1);
    s_ExtensionString = "GL_EXT_sRGB";
    EXPECT_FALSE(api.QueryExtension("GL_EXT_sRGB"));
    EXPECT_EQ(api.GetExtensionString(), "GL_EXT_sRGB");
}

TEST_F(RecordedDriverTest, CheckGLErrorReportsElevenErrorsThenStops)
{
    // With nothing pending the check passes; it returns false as soon as there was an error to
    // report.
    EXPECT_TRUE(CheckGLError("frame", "file.cpp", 3));

    // Seven known codes and one that has no text, to reach the fallback message.
    const std::vector<GLenum> codes = {GL_INVALID_ENUM,   GL_INVALID_VALUE,  GL_INVALID_OPERATION,
                                       GL_STACK_OVERFLOW, GL_STACK_UNDERFLOW, GL_OUT_OF_MEMORY,
                                       GL_INVALID_FRAMEBUFFER_OPERATION, 0x1234};
    s_PendingErrors = codes;
    // Padding to 15 pushes the queue past the reporting limit: 11 errors are read and logged, and
    // 15 - 11 = 4 stay behind.
    while (s_PendingErrors.size() < 15)
        s_PendingErrors.push_back(GL_INVALID_VALUE);
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CheckGLError("frame", "file.cpp", 3));
    const std::string out = testing::internal::GetCapturedStdout();

    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 11u);
    const char* const texts[] = {
        "frame: GL_INVALID_ENUM: enum argument out of range",
        "frame: GL_INVALID_VALUE: Numeric argument out of range",
        "frame: GL_INVALID_OPERATION: Operation illegal in current state",
        "frame: GL_STACK_OVERFLOW_KHR: OpenGL stack overflow",
        "frame: GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow",
        "frame: GL_OUT_OF_MEMORY: Not enough memory left to execute command",
        "frame: GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command",
        "frame: Unknown error",
    };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(entries[i].text, texts[i]);
    // The stop notice goes to standard output and not to the log, which is why the log holds
    // exactly 11 entries and both channels are captured.
    EXPECT_NE(out.find("GLES: error count exceeds 10, stop reporting errors\n"), std::string::npos);
    EXPECT_EQ(s_PendingErrors.size(), 4u); // reading stopped
    s_PendingErrors.clear();

    // A null prefix must drop the separator as well, so the text starts directly with the error
    // name.
    s_PendingErrors = {GL_INVALID_ENUM};
    LogCapture bare;
    EXPECT_FALSE(CheckGLError(nullptr, "file.cpp", 3));
    ASSERT_EQ(bare.Count(), 1u);
    EXPECT_EQ(bare.Entries()[0].text, "GL_INVALID_ENUM: enum argument out of range");
}

TEST(TranslateGLESTest, TablesHoldTheUnsupportedMarkersAndLevelDependentFormats)
{
    TranslateGLES t{};
    TranslateGLESCaps caps;
    // With both capabilities off, the table must hold the marker for 3D textures and one shared
    // framebuffer target. The second Init below checks the opposite case.
    caps.has3DTexture = false;
    caps.hasSeparateReadDrawFramebuffer = false;
    t.Init(1, caps);
    EXPECT_EQ(t.topology[2], kGLNotSupported);
    // Operations 5 to 20 have no GL counterpart. The checks on 4 and 21 pin both edges of that
    // gap, so a shift by one entry would show.
    for (int op = 5; op <= 20; ++op)
        EXPECT_EQ(t.blendOperation[op], kGLNotSupported) << op;
    EXPECT_EQ(t.blendOperation[4], 0x8008u);
    EXPECT_EQ(t.blendOperation[21], 0x9294u);
    EXPECT_EQ(t.blendOperation[35], 0x92B0u);
    EXPECT_EQ(t.compareFunction[0], 0x0207u);
    EXPECT_EQ(t.compareFunction[8], 0x0207u);
    EXPECT_EQ(t.compareFunction[1], 0x0200u);
    // The fourth mask is the union of the first two: 0x4000 | 0x100 = 0x4100.
    EXPECT_EQ(std::vector<GLbitfield>(t.blitMask, t.blitMask + 4),
              (std::vector<GLbitfield>{0x4000, 0x100, 0x400, 0x4100}));
    EXPECT_EQ(t.vertexFormat[1], 0x8D61u);
    EXPECT_EQ(t.textureTarget[1], kGLNotSupported);
    EXPECT_EQ(t.drawFramebuffer, 0x8D40u);
    // Entry 1 has no GL buffer, which fits BlitFramebuffer: it leaves the read buffer alone for
    // kind 1 and clamps other kinds to 0 through 10, the last entry checked here.
    EXPECT_EQ(t.readBuffer[1], kGLNotSupported);
    EXPECT_EQ(t.readBuffer[10], 0x8CE7u);
    // The reverse lookup gives the stage index, 4 for a fragment shader, and answers an unknown
    // enum with the marker instead of a valid index.
    EXPECT_EQ(t.ShaderStageFromGL(0x8B30), 4u);
    EXPECT_EQ(t.ShaderStageFromGL(0x1234), kGLNotSupported);

    const GLint R = 0x1903, G = 0x1904, B = 0x1905, A = 0x1906, Z = 0, O = 1;
    // Each row says where the red, green, blue and alpha outputs come from. Row 1, for example,
    // reads red from the texture, sets green and blue to zero and alpha to one; row 7 moves the
    // stored red channel into alpha.
    const GLint expected[9][4] = {{Z, Z, Z, O}, {R, Z, Z, O}, {R, G, Z, O}, {R, G, B, O}, {R, G, B, A},
                                  {B, G, R, O}, {B, G, R, A}, {Z, Z, Z, R}, {A, R, G, B}};
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.swizzle[i][c], expected[i][c]) << i << "," << c;

    // The same object is initialised again, so the second call has to overwrite the level 1
    // results: the vertex format changes from 0x8D61 to 0x140B, and draw and read framebuffers get
    // separate targets.
    t.Init(12, TranslateGLESCaps{});
    EXPECT_EQ(t.vertexFormat[1], 0x140Bu);
    EXPECT_EQ(t.textureTarget[1], 0x806Fu);
    EXPECT_EQ(t.drawFramebuffer, 0x8CA9u);
    EXPECT_EQ(t.readFramebuffer, 0x8CA8u);

    ApiGLES api;
    EXPECT_FALSE(api.SetContext(kGLContextNone));
    EXPECT_TRUE(api.SetContext(3));
    EXPECT_EQ(api.GetContext(), 3u);
}

// ---- Mesa llvmpipe through EGL surfaceless

using PFNEnable = void (*)(GLenum);
using PFNCreateShader = GLuint (*)(GLenum);
using PFNShaderSource = void (*)(GLuint, GLsizei, const char* const*, const GLint*);
using PFNCompileShader = void (*)(GLuint);
using PFNCreateProgram = GLuint (*)();
using PFNAttachShader = void (*)(GLuint, GLuint);
using PFNGetShaderiv = void (*)(GLuint, GLenum, GLint*);

// Runs ApiGLES against a real software context. Each test calls Start to create the master context
// and load the entry points; TearDown then removes everything, so tests do not share a context.
class LlvmpipeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the software driver.
        ASSERT_TRUE(s_Software);
        SetArguments(m_Arguments, {"player"});
        ResetGLContextTablesForTests();
    }
    void TearDown() override
    {
        // The API object is unregistered before its context is destroyed, so the global pointer
        // never refers to functions of a dead context.
        SetApiGLES(nullptr);
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        SetArguments(m_Arguments, {"player"});
    }
    // The level asked for and the level obtained are passed separately, and Init uses the latter.
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void Start(int level, int expected)
    {
        ASSERT_EQ(CreateMasterGraphicsContext(level), expected);
        api.Init(GetMasterGraphicsContext()->identifier, expected);
        ASSERT_EQ(GetApiGLES(), &api);
    }
    template <typename Fn>
    Fn Get(void* slot)
    {
        return reinterpret_cast<Fn>(slot);
    }
    ApiGLES api;
    std::vector<const char*> m_Arguments;
};

TEST_F(LlvmpipeTest, CoreContextLoadsEveryEntryPointAndTheExtensionFallbacks)
{
    Start(12, 12);
    // A search with rfind limited to position 0 is a test for "starts with"; text after the prefix
    // may vary with the driver build.
    EXPECT_EQ(api.GetString(2).rfind("4.5 (Core Profile)", 0), 0u) << api.GetString(2);
    EXPECT_EQ(api.GetContext(), GetMasterGraphicsContext()->identifier);

    std::vector<std::string> missing;
// The entry-point list is expanded once more, this time into null tests that collect the names of
// missing functions. Fallback slots expand to nothing, because they may rightly be null.
#define GLES_ENTRY_POINT(name)                                                                               \
    if (api.name == nullptr)                                                                                 \
        missing.push_back(#name);
#define GLES_FALLBACK_SLOT(name)
#include "Runtime/GfxDevice/opengles/ApiGLESEntryPoints.inc"
#undef GLES_ENTRY_POINT
#undef GLES_FALLBACK_SLOT
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(missing.empty()) << missing.front();

    // The extension is listed, so the slot must hold the EXT function.
    ASSERT_TRUE(api.QueryExtension("GL_EXT_framebuffer_multisample"));
    EXPECT_EQ(api.glRenderbufferStorageMultisample,
              host::GetGLHost().GetProcAddress("glRenderbufferStorageMultisampleEXT", false));
    // Mesa answers the name, but the extension is not listed.
    ASSERT_FALSE(api.QueryExtension("GL_EXT_multisampled_render_to_texture"));
    EXPECT_NE(host::GetGLHost().GetProcAddress("glFramebufferTexture2DMultisampleEXT", false), nullptr);
    // A non-null address is no proof of support, so the loader has to go by the extension list and
    // leave this slot null.
    EXPECT_EQ(api.glFramebufferTexture2DMultisample, nullptr);

    const std::string all = api.GetExtensionString();
    EXPECT_EQ(all[0], ' ');
    EXPECT_NE(all.find(" GL_EXT_framebuffer_multisample"), std::string::npos);
    EXPECT_FALSE(api.QueryExtension("GL_EXT_framebuffer"));
}

TEST_F(LlvmpipeTest, ESContextAtLevel2)
{
    Start(2, 2);
    EXPECT_EQ(api.GetString(2).rfind("OpenGL ES 3.", 0), 0u) << api.GetString(2);
}

TEST_F(LlvmpipeTest, ForcedDesktopRunsAnESLevelOnACompatibilityContext)
{
    // The switch has to be in place before Start, since the kind of context is settled when it is
    // created.
    SetArguments(m_Arguments, {"player", "-force-desktop-glcontext"});
    Start(2, 2);
    const std::string version = api.GetString(2);
    EXPECT_EQ(version.rfind("4.5", 0), 0u) << version;
    EXPECT_EQ(version.find("Core"), std::string::npos) << version;
}

TEST_F(LlvmpipeTest, RealErrorIsReportedOnce)
{
    Start(12, 12);
    // The queue must be empty here, or an older error would be counted as the one provoked next.
    ASSERT_TRUE(CheckGLError("before", "", 0));
    Get<PFNEnable>(api.glEnable)(0x1234);
    LogCapture log;
    EXPECT_FALSE(CheckGLError("enable", "", 0));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "enable: GL_INVALID_ENUM: enum argument out of range");
}

TEST_F(LlvmpipeTest, FailedCompileAndLinkAreReportedAndDeleted)
{
    Start(12, 12);
    GLuint shader = Get<PFNCreateShader>(api.glCreateShader)(GL_VERTEX_SHADER);
    const char* source = "#version 330\nvoid main() { gl_Position = vec4(1.0) oops; }\n";
    Get<PFNShaderSource>(api.glShaderSource)(shader, 1, &source, nullptr);
    Get<PFNCompileShader>(api.glCompileShader)(shader);
    // CheckShader takes the name by reference and overwrites it with -1 on failure, so a copy is
    // kept to ask the driver about the deleted shader.
    const GLuint name = shader;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(api.CheckShader(shader));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shader, static_cast<GLuint>(-1));
    GLint status = 0;
    Get<PFNGetShaderiv>(api.glGetShaderiv)(name, GL_COMPILE_STATUS, &status);
    // Querying a deleted name raises a GL error, so a false result here proves that the shader was
    // really deleted.
    EXPECT_FALSE(CheckGLError(nullptr, "", 0)); // the name is gone
    const size_t header = out.find("-------- Shader compilation failed\n");
    const size_t body = out.find("#version 330\nvoid main() { gl_Position = vec4(1.0) oops; }\n");
    const size_t footer = out.find("-------- failed compiling:\nvertex shader");
    ASSERT_NE(header, std::string::npos) << out;
    ASSERT_NE(body, std::string::npos) << out;
    ASSERT_NE(footer, std::string::npos) << out;
    EXPECT_LT(header, body);
    EXPECT_LT(body, footer);
    EXPECT_EQ(out.back(), '\n');

    // A program in use that is linked again with a second main fails and is unbound.
    auto compile = [&](const char* text) {
        GLuint vertex = Get<PFNCreateShader>(api.glCreateShader)(GL_VERTEX_SHADER);
        Get<PFNShaderSource>(api.glShaderSource)(vertex, 1, &text, nullptr);
        Get<PFNCompileShader>(api.glCompileShader)(vertex);
        EXPECT_TRUE(api.CheckShader(vertex));
        return vertex;
    };
    GLuint program = Get<PFNCreateProgram>(api.glCreateProgram)();
    Get<PFNAttachShader>(api.glAttachShader)(program, compile("#version 330\nvoid main() { gl_Position = vec4(0.0); }\n"));
    // glLinkProgram and glUseProgram take a single GLuint like glCompileShader, so its function
    // type serves for all three.
    Get<PFNCompileShader>(api.glLinkProgram)(program);
    ASSERT_TRUE(api.CheckProgram(program));
    // The program has to be current before the failing link, otherwise the final check for program
    // 0 would prove nothing.
    Get<PFNCompileShader>(api.glUseProgram)(program);
    ASSERT_EQ(static_cast<GLuint>(api.GetInteger(GL_CURRENT_PROGRAM)), program);
    // Both vertex shaders compile on their own; only linking them together fails, because main is
    // then defined twice.
    Get<PFNAttachShader>(api.glAttachShader)(program, compile("#version 330\nvoid main() { gl_Position = vec4(1.0); }\n"));
    Get<PFNCompileShader>(api.glLinkProgram)(program);
    LogCapture log;
    EXPECT_FALSE(api.CheckProgram(program));
    EXPECT_EQ(program, static_cast<GLuint>(-1));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text.rfind("-------- GLSL link error: ", 0), 0u);
    EXPECT_EQ(log.Entries()[0].text.substr(log.Entries()[0].text.size() - 2), "\n\n");
    EXPECT_EQ(api.GetInteger(GL_CURRENT_PROGRAM), 0);
    // Drains errors the failed link may have left; the result does not matter.
    CheckGLError(nullptr, "", 0);
}
} // namespace
