// GLSL programs built by the OpenGL device on Mesa llvmpipe through EGL: compiling, linking,
// reflection, the uniform upload with its value cache, and the program-binary cache across two
// device lifetimes. A replaced entry point stands in for driver answers llvmpipe never gives.
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"

#include "Platform/Host/HostGL.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Gives the index that reflection stores as nameId, so tests compare names as integers.
int32_t Id(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// Has the signature the cache's computeMD5 service expects. ExpectedVersion and the file name test
// call it too, so the expected digests come from the same hash as the cache's own. It reports
// success only when a full 16-byte digest was written.
bool TestMD5(const void* data, size_t size, uint8_t out[16])
{
    unsigned int length = 0;
    return EVP_Digest(data, size, out, &length, EVP_md5(), nullptr) == 1 && length == 16;
}

// Read by a captureless lambda at each call, so a test can change the reported system between two
// devices. SetUp does not set it again: a test that changes it must put it back.
std::string s_OSDescription = "Linux 6.1 test";
// The fixture's own folder, made in SetUp and removed in TearDown. The cache folder
// NimboShaderCache appears beneath it.
std::string s_TempBase;

// Every uniform, sampler and block member feeds an output, since a linker may drop what is unused
// and reflection would then miss it. _Pair[7] and _Big[19] touch the last elements, so the driver
// cannot report those arrays shorter than declared.
const char kProgram[] = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform vec4 hlslcc_mtx4x4_Custom[4];
uniform vec4 hlslcc_mtx4x4_Pair[8];
uniform vec4 hlslcc_mtx4x4nimbo_ObjectToWorld[4];
uniform vec4 _Color;
uniform vec3 _Dir;
uniform ivec2 _Count;
uniform mat3 _Rot;
uniform mat4 _Plain;
uniform vec4 _Big[20];
out vec4 v;
void main()
{
    gl_Position = hlslcc_mtx4x4_Custom[0] * _glesVertex.x + hlslcc_mtx4x4_Pair[7] + _Plain[1] + hlslcc_mtx4x4nimbo_ObjectToWorld[3];
    v = _Color + vec4(_Dir, float(_Count.y)) + vec4(_Rot * _glesNormal, 0.0) + _Big[19] + vec4(gl_VertexID);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform usampler2D _Lookup;
layout(std140) uniform NimboDrawCallInfo { vec4 _Draw; };
layout(std140) uniform NimboInstancingA { vec4 _Inst; };
layout(std140) uniform Props { vec4 _Tint; vec4 _Arr[2]; mat4 _M; };
in vec4 v;
out vec4 o;
void main()
{
    o = v + texture(_MainTex, vec2(0.0)) + vec4(texture(_Lookup, vec2(0.0))) + _Draw + _Inst + _Tint + _Arr[1] + _M[0];
}
#endif
)";

class GlslGpuProgramTest : public testing::Test
{
protected:
    // The capabilities are saved before a device exists, since creating one changes them. The
    // factories are emptied before the GLES one is installed, so Create gets that device and its
    // cast holds. The service lambdas read their strings when called, so they can be installed
    // before the folder is made.
    void SetUp() override
    {
        ASSERT_TRUE(s_Software);
        ExecutePendingRuntimeStaticInitializers();
        m_SavedCaps = GetGraphicsCaps();
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
        ParseGfxDeviceOptions();
        ResetGLContextTablesForTests();
        ResetGfxDeviceFactories();
        InstallGfxDeviceGLES();
        // The player's file system sits above this library: the folder comes from the test.
        GetGlslProgramCacheServices() =
            GlslProgramCacheServices{&TestMD5, [] { return core::string(s_OSDescription.c_str()); },
                                     [] { return core::string(s_TempBase.c_str()); }};
        // mkdtemp replaces the trailing XXXXXX in place, so it needs this writable string, and the
        // finished path is read back from the same buffer.
        std::string pattern = TemporaryPath("nimbo-glslcacheXXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_TempBase = pattern;
    }
    // Removes the services, the cache state, the factories and the changed capabilities, as all of
    // them are global and would reach the next test. The error_code overload keeps a failed
    // removal of the folder from throwing.
    void TearDown() override
    {
        GetGlslProgramCacheServices() = GlslProgramCacheServices{};
        ResetGlslProgramCache();
        ResetGfxDeviceFactories();
        GetGraphicsCaps() = m_SavedCaps;
        std::error_code error;
        fs::remove_all(s_TempBase, error);
    }
    // Hides what device creation prints. The result may be null, so callers assert on it before
    // use. The caller owns the device and ends its life with Destroy.
    GfxDeviceGLES* Create(int type = kGfxRendererOpenGLCore)
    {
        testing::internal::CaptureStdout();
        GfxDevice* device = CreateRealGfxDevice(type, false);
        testing::internal::GetCapturedStdout();
        return static_cast<GfxDeviceGLES*>(device);
    }
    // Programs are released through DestroyGpuProgram while their device is still alive, so this
    // call comes last.
    static void Destroy(GfxDevice* device) { NIMBO_DELETE(device, kMemGfxDevice); }

    // Builds through the device as shader loading does; console gets what it printed.
    GpuProgram* Build(GfxDeviceGLES& device, const std::string& text, GpuProgramParamsHolder& holder,
                      std::string* console = nullptr)
    {
        // The reflection goes into the caller's holder rather than into the program, so the holder
        // must outlive each use of its parameters.
        CreateGpuProgramOutput output;
        output.holder = &holder;
        testing::internal::CaptureStdout();
        GpuProgram* program = device.CreateGpuProgram(kGpuProgramGLFirst + 2, GpuProgramSource(text.data(), text.size()), output);
        // Fetched even when no console is wanted, because this call is also what ends the capture
        // begun above.
        const std::string out = testing::internal::GetCapturedStdout();
        if (console != nullptr)
            *console = out;
        return program;
    }

    // A member rather than a local of SetUp, so the array handed to SetupCommandLine lives as long
    // as the test.
    std::vector<const char*> m_Arguments = {"player"};
    // The state before any device was created. TearDown restores it, and a test can also do so
    // between two devices to undo its own changes.
    GraphicsCaps m_SavedCaps;
};

// A program that is not a GlslGpuProgram, used to see how the device treats a foreign entry in the
// vertex slot.
class NoOpProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
};

// A GLSL 3.30 program text of a vertex body, a fragment body and optional further blocks.
std::string Program(const char* vertex, const char* fragment, const std::string& more = "")
{
    // The version line comes first, as GLSL requires, and each body is followed by a newline
    // because #endif needs a line of its own. Further blocks must bring their own #ifdef and
    // #endif.
    return std::string("#version 330\n#ifdef VERTEX\n") + vertex + "\n#endif\n#ifdef FRAGMENT\n" + fragment +
           "\n#endif\n" + more;
}
// The plain stages use no inputs, uniforms or samplers, so a refused build can be traced to the
// part a test adds.
const char kPlainVertex[] = "void main(){gl_Position=vec4(0);}";
const char kPlainFragment[] = "out vec4 o; void main(){o=vec4(1);}";

// Returns the first value with this name, or null, in which case position is left as it was. The
// position is the index within params, which is how a parameter buffer refers to a value.
const ValueParameter* FindValue(const ValueParameterGroups& groups, const char* name, int* position = nullptr)
{
    for (size_t i = 0; i < groups.params.size(); ++i)
        if (groups.params[i].nameId == Id(name))
        {
            if (position != nullptr)
                *position = static_cast<int>(i);
            return &groups.params[i];
        }
    return nullptr;
}

// Builds kProgram once and checks the reflected description against the text, and where possible
// against what the driver itself reports.
TEST_F(GlslGpuProgramTest, ReflectionDescribesUniformsSamplersAndBlocks)
{
    GfxDeviceGLES* device = Create();
    ASSERT_NE(device, nullptr);
    GpuProgramParamsHolder holder;
    std::string console;
    GpuProgram* program = Build(*device, kProgram, holder, &console);
    ASSERT_TRUE(program->IsSupported()) << console;
    auto* glsl = dynamic_cast<GlslGpuProgram*>(program);
    ASSERT_NE(glsl, nullptr);
    // The two attributes _glesVertex and _glesNormal give bits 0 and 1, so 0x3. The location check
    // below confirms that the normal sits at 1.
    EXPECT_EQ(glsl->GetChannelMask(), 0x3u);
    const GLuint name = glsl->GetGLProgram();
    ApiGLES& api = device->GetApi();
    EXPECT_EQ(Gl<GLint(GLuint, const char*)>(api.glGetAttribLocation)(name, "_glesNormal"), 1);

    const GpuProgramParams& params = holder.GetParams();
    // Declared as four vec4 under the name hlslcc_mtx4x4_Custom. Reflection drops the prefix and
    // joins the four vectors into one 4x4 matrix.
    const ValueParameter* custom = FindValue(params.GetValueParams(), "_Custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->IsMatrix());
    EXPECT_EQ(custom->rowCount, 4);
    EXPECT_EQ(custom->columnCount, 4);
    EXPECT_LE(custom->arraySize, 1); // a single value
    // Records that the matrix is really an array of vectors in GLSL, so it must be uploaded with
    // glUniform4fv rather than glUniformMatrix4fv. The upload test counts exactly these calls.
    EXPECT_NE(custom->flags & kValueParamFourVectorForm, 0);
    // The per-draw matrix of the same form lands in its slot, as one 4x4 in the four-vector form.
    const BuiltinPerDrawMatrixSlot& objectToWorld = params.GetPerDrawMatrixSlots().GetSlot(kShaderInstanceMatObjectToWorld);
    EXPECT_EQ(objectToWorld.location,
              Gl<GLint(GLuint, const char*)>(api.glGetUniformLocation)(name, "hlslcc_mtx4x4nimbo_ObjectToWorld"));
    EXPECT_EQ(objectToWorld.rowCount, 4);
    EXPECT_EQ(objectToWorld.columnCount, 4);
    EXPECT_NE(objectToWorld.flag, 0);
    const ValueParameter* pair = FindValue(params.GetValueParams(), "_Pair");
    ASSERT_NE(pair, nullptr);
    // Eight vec4 at four per matrix make an array of 2 matrices.
    EXPECT_EQ(pair->arraySize, 2);
    const ValueParameter* count = FindValue(params.GetValueParams(), "_Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->dataType, 1);
    EXPECT_EQ(count->columnCount, 2);
    const ValueParameter* big = FindValue(params.GetValueParams(), "_Big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->arraySize, 20);
    // The shader reads gl_VertexID, but a built-in is not a value that can be set, so it must not
    // show up as a parameter.
    for (const ValueParameter& param : params.GetValueParams().params)
        EXPECT_NE(param.nameId, Id("gl_VertexID"));

    // Units follow the driver's order, each set on its sampler.
    ASSERT_EQ(params.GetTextureParams().size(), 2u);
    const GLint uniforms[2] = {Gl<GLint(GLuint, const char*)>(api.glGetUniformLocation)(name, "_MainTex"),
                               Gl<GLint(GLuint, const char*)>(api.glGetUniformLocation)(name, "_Lookup")};
    for (int unit = 0; unit < 2; ++unit)
    {
        const TextureParameter& texture = params.GetTextureParams()[unit];
        EXPECT_EQ(texture.index, unit);
        EXPECT_EQ(texture.dimension, kTexDim2D);
        // The driver may list the two samplers in either order, so the location is picked by name
        // and only the unit number is fixed by the loop.
        const GLint location = texture.nameId == Id("_MainTex") ? uniforms[0] : uniforms[1];
        GLint value = -1;
        Gl<void(GLuint, GLint, GLint*)>(api.glGetUniformiv)(name, location, &value);
        // Reads the sampler back from the driver: a unit that is right in the description but
        // never set on the program would still sample the wrong texture.
        EXPECT_EQ(value, unit);
    }

    // Blocks: bound to their own index plus one (binding 0 is left unused); the two instancing
    // names are marked.
    ASSERT_EQ(params.GetConstantBuffers().size(), 3u);
    for (size_t index = 0; index < params.GetConstantBuffers().size(); ++index)
    {
        const ConstantBufferParameter& block = params.GetConstantBuffers()[index];
        const bool instancing = block.nameId == Id("NimboDrawCallInfo") || block.nameId == Id("NimboInstancingA");
        EXPECT_EQ(block.kind, instancing ? kConstantBufferInstancing : kConstantBufferOrdinary);
        EXPECT_EQ(block.bindPoint, int(index) + 1);
        GLint binding = -1;
        Gl<void(GLuint, GLuint, GLenum, GLint*)>(api.glGetActiveUniformBlockiv)(name, GLuint(index), 0x8A3F, &binding);
        EXPECT_EQ(binding, block.bindPoint);
        // Registered with the device's constant-buffer set by name and size.
        EXPECT_GE(device->GetDeviceState().constantBuffers.Find(block.nameId, -1, size_t(block.size)), 0);
    }
    const ConstantBufferParameter* props = nullptr;
    for (const ConstantBufferParameter& block : params.GetConstantBuffers())
        if (block.nameId == Id("Props"))
            props = &block;
    ASSERT_NE(props, nullptr);
    // In std140 _Tint takes 16 bytes, _Arr two elements of 16, and _M four columns of 16: 112 in
    // all.
    EXPECT_EQ(props->size, 16 + 32 + 64);
    const ValueParameter* tint = FindValue(props->values, "_Tint");
    const ValueParameter* arr = FindValue(props->values, "_Arr");
    const ValueParameter* m = FindValue(props->values, "_M");
    ASSERT_TRUE(tint != nullptr && arr != nullptr && m != nullptr);
    // Within a block the index is a byte offset: _Tint at 0, _Arr after its 16 bytes, and _M at 16
    // + 32 = 48.
    EXPECT_EQ(tint->index, 0);
    EXPECT_EQ(arr->index, 16);
    EXPECT_EQ(arr->arraySize, 2);
    EXPECT_EQ(m->index, 48);

    device->DestroyGpuProgram(program);
    Destroy(device);
}

TEST_F(GlslGpuProgramTest, AnESContextGetsTheVersionAndPrecisionItNeeds)
{
    GfxDeviceGLES* device = Create(kGfxRendererOpenGLES20);
    ASSERT_NE(device, nullptr);
    // The text below needs the rewrites only on an ES context, so on a desktop one this test would
    // prove nothing.
    ASSERT_TRUE(IsGlslESLevel(device->GetApi().GetLevel()));
    // Neither stage names a version, and the fragment stage has no default precision: both
    // compile only with the rewrites.
    const char* text = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main(){gl_Position=_glesVertex;}\n#endif\n"
                       "#ifdef FRAGMENT\nuniform vec4 _Color;\nvoid main(){gl_FragColor=_Color;}\n#endif\n";
    GpuProgramParamsHolder holder;
    std::string console;
    GpuProgram* program = Build(*device, text, holder, &console);
    EXPECT_TRUE(program->IsSupported()) << console;
    // _Color exists only in the fragment stage, so finding it shows that this stage was compiled
    // and linked as well.
    EXPECT_NE(FindValue(holder.GetParams().GetValueParams(), "_Color"), nullptr);
    device->DestroyGpuProgram(program);
    Destroy(device);
}

TEST_F(GlslGpuProgramTest, BuildFailuresLeaveTheProgramUnsupported)
{
    GfxDeviceGLES* device = Create();
    ASSERT_NE(device, nullptr);
    struct Case
    {
        const char* text;
        const char* printed;
    } cases[] = {
        {"#version 330\n#ifdef VERTEX\nvoid main() { gl_Position = undefined_thing; }\n#endif\n#ifdef FRAGMENT\nout vec4 o; void main() { o = vec4(1); }\n#endif\n",
         "Note: Creation of internal variant of shader '<unknown>' failed.\n"},
    };
    for (const Case& c : cases)
    {
        GpuProgramParamsHolder holder;
        std::string console;
        LogCapture log;
        GpuProgram* program = Build(*device, c.text, holder, &console);
        // A failed build still returns a program object. It only reports itself unsupported, and
        // must be destroyed like any other.
        EXPECT_FALSE(program->IsSupported());
        const size_t report = console.find("Shader compilation failed");
        const size_t note = console.find(c.printed);
        EXPECT_NE(note, std::string::npos) << console;
        // The compiler's report has to come before the note. This also fails when the report is
        // missing, since npos is the largest value and cannot be less than the note's position.
        EXPECT_LT(report, note) << console;
        device->DestroyGpuProgram(program);
    }

    // A geometry stage the capabilities do not offer.
    GetGraphicsCaps().gles.hasGeometryShader = false;
    {
        // The geometry text itself is valid, and GeometryInputSetsTheExpectedTopology builds
        // similar stages with success, so the cleared capability is what refuses the program.
        GpuProgramParamsHolder holder;
        GpuProgram* program =
            Build(*device,
                  Program(kPlainVertex, kPlainFragment,
                          "#ifdef GEOMETRY\nlayout(points) in; layout(points, max_vertices=1) out; void main(){EmitVertex();}\n#endif\n"),
                  holder);
        EXPECT_FALSE(program->IsSupported());
        device->DestroyGpuProgram(program);
    }
    // Only this flag is put back. m_SavedCaps dates from before the device, so restoring it whole
    // would also drop what creating the device filled in.
    GetGraphicsCaps().gles.hasGeometryShader = true;

    // More samplers than image units (the capability lowered to 2).
    GetGraphicsCaps().maxTexImageUnits = 2;
    {
        // Three samplers against a limit of 2. All three are sampled and summed, so none can be
        // optimised away and bring the count back within the limit.
        GpuProgramParamsHolder holder;
        std::string console;
        GpuProgram* program = Build(*device,
                                    Program(kPlainVertex, "uniform sampler2D a, b, c; out vec4 o;\n"
                                                          "void main(){o=texture(a,vec2(0))+texture(b,vec2(0))+texture(c,vec2(0));}"),
                                    holder, &console);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_NE(console.find("Warning: Shader '<unknown>' exceeds the number of texture image units, marking as unsupported.\n"),
                  std::string::npos)
            << console;
        device->DestroyGpuProgram(program);
    }
    Destroy(device);
}

TEST_F(GlslGpuProgramTest, GeometryInputSetsTheExpectedTopology)
{
    GfxDeviceGLES* device = Create();
    ASSERT_NE(device, nullptr);
    // Only the input primitive differs between the cases. The stage puts out points each time, so
    // a topology taken from the output layout would give one answer for all of them.
    struct Case
    {
        const char* input;
        int topology;
    } cases[] = {{"triangles", 0}, {"points", 5}, {"lines", 3}};
    for (const Case& c : cases)
    {
        const std::string text =
            Program(kPlainVertex, kPlainFragment,
                    std::string("#ifdef GEOMETRY\nlayout(") + c.input +
                        ") in; layout(points, max_vertices=1) out;\nvoid main(){gl_Position=gl_in[0].gl_Position; EmitVertex();}\n#endif\n");
        GpuProgramParamsHolder holder;
        std::string console;
        GpuProgram* program = Build(*device, text, holder, &console);
        ASSERT_TRUE(program->IsSupported()) << c.input << console;
        auto* glsl = static_cast<GlslGpuProgram*>(program);
        EXPECT_TRUE(glsl->HasStage(kGlslSlotGeometry));
        EXPECT_EQ(glsl->GetExpectedTopology(), c.topology) << c.input;
        device->DestroyGpuProgram(program);
    }
    Destroy(device);
}

// A uniform renamed as the driver reports it: llvmpipe never reports these forms itself.
std::string s_RenameFrom, s_RenameTo;
// Must hold the real entry point before the replacement goes into the table, because the
// replacement calls through it.
void* s_RealGetActiveUniform = nullptr;
// Lets the driver answer first and then overwrites the name in the caller's buffer. The new name
// must fit that buffer; the test swaps "a[0]" for "a[1]", which has the same length.
void RenamingGetActiveUniform(GLuint program, GLuint index, GLsizei size, GLsizei* length, GLint* arraySize,
                              GLenum* type, char* name)
{
    Gl<void(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, char*)>(s_RealGetActiveUniform)(
        program, index, size, length, arraySize, type, name);
    // Only an exact match is renamed, so the other uniforms of the program pass through as
    // reported.
    if (s_RenameFrom == name)
    {
        std::strcpy(name, s_RenameTo.c_str());
        if (length != nullptr)
            *length = static_cast<GLsizei>(s_RenameTo.size());
    }
}

TEST_F(GlslGpuProgramTest, ReportedNamesAreRewrittenOrRefused)
{
    GfxDeviceGLES* device = Create();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    // The real entry is stored first and the table changed second. The device builds through this
    // same table, so the next Build already sees the renamed uniform.
    s_RealGetActiveUniform = api.glGetActiveUniform;
    api.glGetActiveUniform = reinterpret_cast<void*>(&RenamingGetActiveUniform);
    const char* text = "#version 330\n#ifdef VERTEX\nuniform vec4 a[2];\nvoid main(){gl_Position=a[1];}\n#endif\n"
                       "#ifdef FRAGMENT\nuniform sampler2DShadow hlslcc_zcmpShadowTex; out vec4 o;\n"
                       "void main(){o=vec4(texture(hlslcc_zcmpShadowTex, vec3(0)));}\n#endif\n";
    // An array is normally reported by its element 0. A name ending in [1] is the unusual answer
    // this test needs.
    s_RenameFrom = "a[0]";
    s_RenameTo = "a[1]";
    LogCapture log;
    GpuProgramParamsHolder holder;
    GpuProgram* program = Build(*device, text, holder);
    EXPECT_TRUE(program->IsSupported());
    // The refused array costs one log line and is left out of the values, while the program as a
    // whole stays supported.
    EXPECT_EQ(log.CountContaining("GLSL: unsupported array parameter 'a[1]'"), 1u);
    EXPECT_EQ(FindValue(holder.GetParams().GetValueParams(), "a"), nullptr);
    ASSERT_EQ(holder.GetParams().GetTextureParams().size(), 1u);
    // The hlslcc_zcmp prefix is removed, so the texture is found under the plain name ShadowTex.
    EXPECT_EQ(holder.GetParams().GetTextureParams()[0].nameId, Id("ShadowTex"));
    // Undone while the device is alive, since api refers to a table inside it.
    api.glGetActiveUniform = s_RealGetActiveUniform;
    device->DestroyGpuProgram(program);
    Destroy(device);
}
// A parameter buffer written by hand in the writer's format.
class ParameterBufferWriter
{
public:
    // Writes one header word and then the floats. The header holds the position in the low 16 bits
    // and the element count in the high 16: _Arr with 8 floats has 2 elements, so its header is
    // position | 0x20000. An unknown name fails the test and writes nothing.
    void Value(const ValueParameterGroups& groups, const char* name, const std::vector<float>& values)
    {
        int position = -1;
        const ValueParameter* param = FindValue(groups, name, &position);
        ASSERT_NE(param, nullptr) << name;
        // Relies on params being sorted into scalars, then vectors, then matrices, so the position
        // alone gives the kind. A vector takes 4 floats whatever its width and a matrix 16, even
        // _Dir as a vec3 and _Rot as a mat3.
        const size_t elementFloats = position < groups.scalarCount                       ? 1
                                     : position < groups.scalarCount + groups.vectorCount ? 4
                                                                                          : 16;
        // A single value may have an array size below 1, yet it still takes up one element.
        const size_t declared = size_t(std::max(param->arraySize, 1));
        const size_t count = values.size() / elementFloats;
        Word(uint32_t(position) | uint32_t(count) << 16);
        // Fills the declared size with zeros when fewer values are given, so the place of the next
        // header depends on the declaration and not on the count.
        for (size_t i = 0; i < declared * elementFloats; ++i)
            Float(i < values.size() ? values[i] : 0.0f);
    }
    void Word(uint32_t word) { Append(&word, 4); }
    void Float(float value) { Append(&value, 4); }
    // Valid until the next write, which may move the bytes, so it is taken once the buffer is
    // complete.
    const uint8_t* Data() const { return bytes.data(); }

private:
    void Append(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<uint8_t> bytes;
};

// Counts up by one: Sequence(4, 20) gives 20, 21, 22, 23. With a different start for each uniform,
// a value that lands in the wrong place is easy to see.
std::vector<float> Sequence(size_t count, float first)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = first + float(i);
    return values;
}

// The first argument of the glUniform calls is the location. Each comparison adds 0 or 1, so the
// sum is the number of uploads to that one uniform.
int CallsAt(const CountingGLES& counting, const char* function, GLint location)
{
    int n = 0;
    for (const CountingGLES::Call& call : counting.CallsOf(function))
        n += call.arguments[0] == location;
    return n;
}

// Applies one hand-written parameter buffer twice and checks three results: which uploads reach
// the driver, what values the driver then holds, and the bytes placed in the constant buffer.
TEST_F(GlslGpuProgramTest, SetShadersUploadsChangedValuesThroughTheValueCache)
{
    GfxDeviceGLES* device = Create();
    ASSERT_NE(device, nullptr);
    GpuProgramParamsHolder holder;
    GpuProgram* program = Build(*device, kProgram, holder);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParams& params = holder.GetParams();
    const ValueParameterGroups& globals = params.GetValueParams();

    ParameterBufferWriter writer;
    // Each value carries its own position, so the order here is free and values can be left out,
    // as _Pair is.
    writer.Value(globals, "_Color", {1, 2, 3, 4});
    writer.Value(globals, "_Dir", {5, 6, 7, 0});
    // Written as floats like every other value, though the uniform is an ivec2. The upload has to
    // convert them, which the glUniform2iv count and the integers read back below confirm.
    writer.Value(globals, "_Count", {3, 7, 0, 0});
    writer.Value(globals, "_Custom", Sequence(16, 1));
    writer.Value(globals, "_Plain", Sequence(16, 20));
    writer.Value(globals, "_Rot", Sequence(16, 40));
    writer.Value(globals, "_Big", Sequence(80, 100));
    // Ends the group of global values. The same word closes the group of each constant buffer.
    writer.Word(0xFFFF);
    int propsSlot = -1;
    // Groups follow the order of GetConstantBuffers, so a block without written values still needs
    // its end word. Without it, the groups after it would be read for the wrong block.
    for (const ConstantBufferParameter& block : params.GetConstantBuffers())
    {
        if (block.nameId == Id("Props"))
        {
            writer.Value(block.values, "_Tint", {1, 2, 3, 4});
            writer.Value(block.values, "_Arr", {5, 6, 7, 8, 9, 10, 11, 12});
            writer.Value(block.values, "_M", Sequence(16, 50));
            propsSlot = device->GetDeviceState().constantBuffers.Find(block.nameId, -1, size_t(block.size));
        }
        writer.Word(0xFFFF);
    }
    writer.Word(0);          // textures
    writer.Word(0xFFFFFFFF); // buffers

    // Entry 1 is the vertex slot. The one GLSL program holds both stages, so the other slots stay
    // null.
    GpuProgram* programs[6] = {nullptr, program};
    const GpuProgramParams* descriptions[6] = {nullptr, &params};
    const uint8_t* buffers[6] = {nullptr, writer.Data()};
    ApiGLES& api = device->GetApi();
    const GLuint name = static_cast<GlslGpuProgram*>(program)->GetGLProgram();
    auto location = [&](const char* uniform) {
        return Gl<GLint(GLuint, const char*)>(api.glGetUniformLocation)(name, uniform);
    };
    {
        CountingGLES counting(api, true);
        // The first call fills the value cache and the second, with the same buffer, shows what
        // the cache holds back.
        device->SetShadersThreadable(programs, descriptions, buffers);
        device->SetShadersThreadable(programs, descriptions, buffers);
        EXPECT_EQ(api.GetProgram(), name);
        // Unchanged vectors go once; matrices and values over 64 words every time.
        EXPECT_EQ(CallsAt(counting, "glUniform4fv", location("_Color")), 1);
        EXPECT_EQ(CallsAt(counting, "glUniform3fv", location("_Dir")), 1);
        EXPECT_EQ(CallsAt(counting, "glUniform2iv", location("_Count")), 1);
        // 20 vectors of 4 make 80 words, which is over the 64-word limit, so this value is sent
        // again although it has not changed.
        EXPECT_EQ(CallsAt(counting, "glUniform4fv", location("_Big[0]")), 2);
        EXPECT_EQ(CallsAt(counting, "glUniform4fv", location("hlslcc_mtx4x4_Custom[0]")), 2);
        EXPECT_EQ(CallsAt(counting, "glUniformMatrix4fv", location("_Plain")), 2);
        EXPECT_EQ(CallsAt(counting, "glUniformMatrix3fv", location("_Rot")), 2);
        for (const CountingGLES::Call& call : counting.CallsOf("glUniform4fv"))
            if (call.arguments[0] == location("hlslcc_mtx4x4_Custom[0]"))
            {
                EXPECT_EQ(call.arguments[1], 4); // four vectors per matrix
        for (const CountingGLES::Call& call : counting.CallsOf("glUniform2iv"))
            EXPECT_EQ(call.arguments[2], 3);
            }
    }
    // What the driver holds.
    auto getUniformfv = Gl<void(GLuint, GLint, float*)>(host::GetGLHost().GetProcAddress("glGetUniformfv", false));
    ASSERT_NE(getUniformfv, nullptr);
    float read[16] = {};
    getUniformfv(name, location("_Dir"), read);
    EXPECT_EQ(std::vector<float>(read, read + 3), (std::vector<float>{5, 6, 7}));
    getUniformfv(name, location("_Rot"), read);
    // The buffer holds 40 to 55 as a 4x4 matrix. The 3x3 upload keeps the first three of each
    // four, so 43 and 47 are skipped and the last column is 48, 49, 50.
    EXPECT_EQ(std::vector<float>(read, read + 9), (std::vector<float>{40, 41, 42, 44, 45, 46, 48, 49, 50}));
    GLint ints[2] = {};
    Gl<void(GLuint, GLint, GLint*)>(api.glGetUniformiv)(name, location("_Count"), ints);
    EXPECT_EQ(ints[0], 3);
    EXPECT_EQ(ints[1], 7);

    // Members in std140: a lone vector at its width, array elements 16 bytes, matrices 64.
    ASSERT_GE(propsSlot, 0);
    const std::vector<uint8_t>& data = device->GetDeviceState().constantBuffers.GetEntry(propsSlot).data;
    ASSERT_EQ(data.size(), 112u);
    // The 112 bytes are 28 floats: 4 for _Tint, 8 for _Arr and 16 for _M, with no padding between
    // them.
    std::vector<float> members(28);
    std::memcpy(members.data(), data.data(), 112);
    std::vector<float> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (float v : Sequence(16, 50))
        expected.push_back(v);
    EXPECT_EQ(members, expected);

    // A vertex entry of another kind clears the program and applies nothing.
    NoOpProgram other;
    // Descriptions and buffers stay the same, so the kind of the program in the slot is all that
    // changes.
    programs[1] = &other;
    {
        CountingGLES counting(api, true);
        device->SetShadersThreadable(programs, descriptions, buffers);
        EXPECT_EQ(api.GetProgram(), 0u);
        EXPECT_EQ(counting.Count("glUniform4fv"), 0u);
    }
    device->DestroyGpuProgram(program);
    Destroy(device);
}

// ---- The program-binary cache

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    // A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
    // comparison rather than an exception.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The stream closes on return, so a device created next reads the new
// bytes.
void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ExpectedVersion()
{
    // The length 8 takes in the zero byte after the seven characters, so the digest covers that
    // byte between the version and the system description.
    std::string input("5.5.0f3", 8);
    input += s_OSDescription;
    // A 20-byte record: the format number 1 in four bytes, low byte first, then the 16 digest
    // bytes. The description is read at each call, so the expectation follows a test that changes
    // it.
    std::vector<uint8_t> record = {1, 0, 0, 0};
    uint8_t digest[16];
    TestMD5(input.data(), input.size(), digest);
    record.insert(record.end(), digest, digest + 16);
    return record;
}

TEST(GlslProgramCacheNames, EachStageTextEndsInAZeroByteInTheDigest)
{
    // Runs without the fixture, so it installs just the hash the name needs and clears the
    // services again at the end.
    GetGlslProgramCacheServices().computeMD5 = &TestMD5;
    GlslStageSources ab, a;
    // Both sets join to "ABC". Only the zero byte after each stage keeps AB + C apart from A + BC,
    // and without it two different programs would share one cache file.
    ab.vertex = "AB";
    ab.fragment = "C";
    a.vertex = "A";
    a.fragment = "BC";
    const core::string first = GetGlslProgramCacheFileName(ab);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), core::string::npos);
    EXPECT_NE(first, GetGlslProgramCacheFileName(a));
    // MD5 of "AB\0C\0\0\0\0".
    uint8_t digest[16];
    // The length is passed because the text contains zero bytes: AB and its zero, C and its zero,
    // then one zero for each of the three unset stages, 3 + 2 + 3 = 8.
    TestMD5("AB\0C\0\0\0\0", 8, digest);
    // Each step writes two digits and a terminator that the next step overwrites, so 32 digits and
    // one final zero need 33 characters.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_EQ(std::string(first.c_str()), std::string(hex));
    GetGlslProgramCacheServices() = GlslProgramCacheServices{};
}

TEST_F(GlslGpuProgramTest, ASecondDeviceLoadsTheCachedBinaryWithoutCompiling)
{
    GfxDeviceGLES* device = Create();
    ASSERT_NE(device, nullptr);
    // Without program binaries the driver has nothing to save, and the checks below would have no
    // file to look at.
    ASSERT_TRUE(GetGraphicsCaps().gles.hasProgramBinary);
    const fs::path folder = fs::path(s_TempBase) / "NimboShaderCache";
    EXPECT_EQ(std::string(GetGlslProgramCacheFolder().c_str()), (folder.string() + "/"));
    EXPECT_EQ(ReadAll(folder / "version"), ExpectedVersion());
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    GpuProgramParamsHolder holder;
    GpuProgram* program = Build(*device, kProgram, holder);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_FALSE(static_cast<GlslGpuProgram*>(program)->CameFromCache());
    // The name comes from the split stage texts, so the test finds the file the same way the cache
    // does.
    const fs::path file = folder / GetGlslProgramCacheFileName(SplitGlslProgramSource(kProgram)).c_str();
    const std::vector<uint8_t> saved = ReadAll(file);
    // Guards the reads of the first four bytes below.
    ASSERT_GT(saved.size(), 4u);
    GLint length = 0;
    Gl<void(GLuint, GLenum, GLint*)>(device->GetApi().glGetProgramiv)(
        static_cast<GlslGpuProgram*>(program)->GetGLProgram(), 0x8741, &length);
    EXPECT_EQ(saved.size(), 4u + size_t(length));
    // The file starts with the binary format in four bytes, low byte first, and the driver's
    // binary follows. Bytes 11 22 33 44 would read as 0x44332211.
    const uint32_t format = uint32_t(saved[0]) | uint32_t(saved[1]) << 8 | uint32_t(saved[2]) << 16 | uint32_t(saved[3]) << 24;
    GLint formats[8] = {};
    Gl<void(GLenum, GLint*)>(device->GetApi().glGetIntegerv)(0x87FF, formats);
    EXPECT_EQ(format, uint32_t(formats[0]));
    device->DestroyGpuProgram(program);
    Destroy(device);

    // A new device lifetime finds it: no compile, same reflection.
    device = Create();
    ASSERT_NE(device, nullptr);
    {
        // Wraps the new device's table just before the build, so the count of zero compiles covers
        // exactly this program.
        CountingGLES counting(device->GetApi());
        // A fresh holder, so the textures found below can only come from reflecting the loaded
        // binary.
        GpuProgramParamsHolder again;
        program = Build(*device, kProgram, again);
        ASSERT_TRUE(program->IsSupported());
        EXPECT_TRUE(static_cast<GlslGpuProgram*>(program)->CameFromCache());
        EXPECT_EQ(counting.Count("glCompileShader"), 0u);
        EXPECT_EQ(again.GetParams().GetTextureParams().size(), 2u);
        EXPECT_EQ(static_cast<GlslGpuProgram*>(program)->GetChannelMask(), 0x3u);
        device->DestroyGpuProgram(program);
    }
    Destroy(device);

    // Files the driver cannot take fall back to compiling silently, and are replaced.
    struct Damage
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } damages[] = {{"three bytes", {1, 2, 3}}, {"an unlisted format", {0x11, 0x22, 0x33, 0x44, 9, 9, 9, 9}}};
    for (const Damage& damage : damages)
    {
        // Only the program file is damaged. The version record still matches, so the folder is
        // kept and the bad file is really met.
        WriteAll(file, damage.bytes);
        device = Create();
        ASSERT_NE(device, nullptr);
        LogCapture log;
        GpuProgramParamsHolder again;
        program = Build(*device, kProgram, again);
        EXPECT_TRUE(program->IsSupported()) << damage.what;
        EXPECT_FALSE(static_cast<GlslGpuProgram*>(program)->CameFromCache()) << damage.what;
        EXPECT_EQ(log.Count(), 0u) << damage.what;
        // Compiling the same text writes the same bytes as before, so the damaged file was
        // replaced and the next case starts from a good one.
        EXPECT_EQ(ReadAll(file), saved) << damage.what;
        device->DestroyGpuProgram(program);
        Destroy(device);
    }

    // Over the attribute limit the cached binary is refused; compiling still links.
    GetGraphicsCaps() = m_SavedCaps;
    device = Create();
    ASSERT_NE(device, nullptr);
    // Lowered after creation, since creating the device sets the capabilities. kProgram has two
    // attributes, one above this limit, while the driver's real limit still lets it link.
    GetGraphicsCaps().gles.maxVertexAttribs = 1;
    {
        LogCapture log;
        GpuProgramParamsHolder again;
        program = Build(*device, kProgram, again);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_FALSE(static_cast<GlslGpuProgram*>(program)->CameFromCache());
        // Expected twice in one build, which tries the cached binary first and then compiles.
        EXPECT_EQ(log.CountContaining("Shader uses too many vertex attributes for this platform (max is 1)"), 2u);
        device->DestroyGpuProgram(program);
    }
    Destroy(device);
}

TEST_F(GlslGpuProgramTest, AStaleVersionRecordDiscardsTheFolder)
{
    GfxDeviceGLES* device = Create();
    ASSERT_NE(device, nullptr);
    Destroy(device);
    const fs::path folder = fs::path(s_TempBase) / "NimboShaderCache";
    std::vector<uint8_t> otherFormat = ExpectedVersion();
    // Byte 0 is the low byte of the format number, so the record now claims format 2 with a
    // correct digest.
    otherFormat[0] = 2;
    std::vector<uint8_t> otherDigest = ExpectedVersion();
    // Byte 19 is the last of the 20, so a comparison that stops early would miss the change.
    otherDigest[19] ^= 1;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> version; // empty: no file
    } cases[] = {{"format number 2", otherFormat}, {"a digest one byte off", otherDigest}, {"no version file", {}}};
    for (const Case& c : cases)
    {
        fs::remove(folder / "version");
        if (!c.version.empty())
            WriteAll(folder / "version", c.version);
        // Named like a real cache entry. If it is gone after the next device, the whole folder was
        // discarded and not just the version record rewritten.
        WriteAll(folder / "0123456789abcdef0123456789abcdef", {1, 2, 3, 4, 5});
        device = Create();
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(fs::exists(folder / "0123456789abcdef0123456789abcdef")) << c.what;
        EXPECT_EQ(ReadAll(folder / "version"), ExpectedVersion()) << c.what;
        Destroy(device);
    }

    // A changed system description rebuilds the folder once.
    WriteAll(folder / "0123456789abcdef0123456789abcdef", {1, 2, 3, 4, 5});
    // The record on disk is intact this time; it is the system that no longer matches it.
    // ExpectedVersion below already uses the new text.
    s_OSDescription = "Linux 6.2 test";
    device = Create();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(fs::exists(folder / "0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(ReadAll(folder / "version"), ExpectedVersion());
    Destroy(device);
    s_OSDescription = "Linux 6.1 test";

    // Binaries are loaded unchecked, so a folder others may write to is not trusted.
    device = Create();
    // Creating and destroying a device under the restored description writes a matching record
    // again, which leaves the permissions as the only reason to discard the folder.
    Destroy(device);
    WriteAll(folder / "0123456789abcdef0123456789abcdef", {1, 2, 3, 4, 5});
    // Opens the folder to group and others while no device exists, so the next one meets it at
    // creation.
    fs::permissions(folder, fs::perms::all);
    device = Create();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(fs::exists(folder / "0123456789abcdef0123456789abcdef"));
    // The folder must come back closed to group and others, or each later device would discard it
    // again.
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    Destroy(device);
}
} // namespace
