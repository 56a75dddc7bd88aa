// Shaders written by the tool, read back the way the player reads them.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <unistd.h>

using namespace ShaderBuilder;

namespace
{
// MakeGLSLProgram joins this text and the next into one program text, whose halves are told apart
// by the VERTEX and FRAGMENT defines when a stage is compiled.
const char* const kVertex = "#version 330\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }";
const char* const kFragment = "#version 330\nout vec4 color;\nvoid main() { color = vec4(1.0); }";

// Each test turns a built shader into record bytes and reads them into a ShaderRecordHost while a
// RecordingGfxDevice is the main device. That device is a local of the test, so it has to be unset
// as the main device before its scope ends.
class ShaderBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model and the pending runtime statics are set up before any record is written
        // or read, so both calls belong ahead of the test body.
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
    }
    // Covers a test body that left before its own reset of the main device.
    void TearDown() override { SetMainGfxDevice(nullptr); }

    // A GL shader with dummy slices for platform 4, as a written Shader record.
    std::vector<uint8_t> WriteTestShader(const core::string& glsl)
    {
        // Platform 4 comes first in this list, so the GL Core programs are not simply the first
        // ones in the container.
        BuiltShader built = BuildGLShader("Test/Unlit", glsl, {4, kOpenGLCorePlatform});
        // The property and the tag give the parsed form content beyond its programs, so comparing
        // the two readers covers those lists too.
        built.parsedForm.m_PropInfo.m_Props.push_back(MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1));
        AddTag(built.parsedForm.m_SubShaders[0].m_Tags, "Queue", "Geometry");
        // The record is named "Unlit" while the parsed form keeps "Test/Unlit", so a reader that
        // mixed up the two names would fail the name check.
        return WriteShaderRecordBytes("Unlit", built.parsedForm, built.container);
    }
};

bool HaveGlslang()
{
    // The shell's "command -v" exits with 0 when it finds the program; on any other status the
    // callers leave out the compile checks.
    return std::system("command -v glslangValidator > /dev/null 2>&1") == 0;
}

// glslangValidator's answer on one stage of the text.
bool GlslangAccepts(const std::string& text, const char* define, const char* stage)
{
    // mkstemp writes the unique suffix over the X's in place and creates the file, so path has to
    // be a writable string and not a literal.
    std::string path = TemporaryPath("nimbo-glsl-XXXXXX");
    const int fd = mkstemp(path.data());
    // A temporary file that cannot be made gives false, which the caller sees just like a rejected
    // shader.
    if (fd < 0)
        return false;
    close(fd);
    // glslangValidator takes the stage from the file's extension, so the text has to sit in a file
    // ending in .vert or .frag.
    const std::string file = path + "." + stage;
    std::rename(path.c_str(), file.c_str());
    {
        // The stream closes at the end of this block, which flushes the text before the validator
        // opens the file.
        std::ofstream out(file);
        // The defines go before the text's own #version, which must come first: split it off.
        const size_t lineEnd = text.find('\n');
        // With "VERTEX" the file starts with "#version 330", then "#define VERTEX", then the rest
        // of the text, which selects the vertex half.
        out << text.substr(0, lineEnd + 1) << "#define " << define << "\n" << text.substr(lineEnd + 1);
    }
    const std::string command = "glslangValidator " + file + " > /dev/null 2>&1";
    const bool accepted = std::system(command.c_str()) == 0;
    std::remove(file.c_str());
    return accepted;
}
} // namespace

// Reads the same bytes twice, once as a plain stream and once guided by a type tree built from a
// separate host, and expects equal results.
TEST_F(ShaderBuilderTest, StreamAndSafeReadersReadTheSameParsedForm)
{
    const std::vector<uint8_t> bytes = WriteTestShader(MakeGLSLProgram(kVertex, kFragment));
    ShaderRecordHost typeSource;
    TypeTree tree;
    BuildRecordTypeTree(typeSource, tree);

    ShaderRecordHost streamed;
    ShaderRecordHost tolerant;
    {
        RecordingGfxDevice device(kGfxRendererOpenGLCore);
        SetMainGfxDevice(&device);
        // The count returned has to equal the record's size; a smaller one would mean data left
        // over at the end.
        EXPECT_EQ(ReadRecord<StreamReadTransfer>(bytes, streamed), bytes.size());
        SafeReadRecord(tree, bytes, tolerant);
        SetMainGfxDevice(nullptr);
    }
    EXPECT_EQ(streamed.parsedForm.m_Name, "Test/Unlit");
    // Writing both forms out again and comparing bytes covers each field the writer puts out,
    // without naming them here.
    EXPECT_EQ(WriteRecord(streamed.parsedForm, "SerializedShader"), WriteRecord(tolerant.parsedForm, "SerializedShader"));
    EXPECT_EQ(std::vector<uint8_t>(streamed.programBlob.begin(), streamed.programBlob.end()),
              std::vector<uint8_t>(tolerant.programBlob.begin(), tolerant.programBlob.end()));
    // Two empty blobs would pass the comparison above, so the blob is checked for content as well.
    EXPECT_FALSE(streamed.programBlob.empty());
    EXPECT_TRUE(streamed.isBaked && tolerant.isBaked);
}

TEST_F(ShaderBuilderTest, OpenGLCoreDeviceGetsTheGLSLTextsTheToolWrote)
{
    const core::string glsl = MakeGLSLProgram(kVertex, kFragment);
    const std::vector<uint8_t> bytes = WriteTestShader(glsl);
    RecordingGfxDevice device(kGfxRendererOpenGLCore);
    SetMainGfxDevice(&device);
    ShaderRecordHost shader;
    ReadRecord<StreamReadTransfer>(bytes, shader);
    SetMainGfxDevice(nullptr);

    // at() turns a missing sub-shader, pass or program into an exception that fails the test,
    // where operator[] would read out of range.
    const SerializedPass& pass = shader.parsedForm.m_SubShaders.at(0).m_Passes.at(0);
    const SerializedSubProgram& vertexRecord = pass.m_Programs[kShaderProgramSlotVertex].m_SubPrograms.at(0);
    const SerializedSubProgram& fragmentRecord = pass.m_Programs[kShaderProgramSlotFragment].m_SubPrograms.at(0);
    const uint8_t* data;
    uint32_t length;
    // A failed lookup ends the test here, since there would be no entry to parse. The shader has
    // to stay alive during the parse because data points into its blob.
    ASSERT_TRUE(GetProgramBlobEntry(shader.programBlob, vertexRecord.m_BlobIndex, data, length));
    // Equal remainders mean that the entry starts a multiple of 4 bytes from the blob's start,
    // wherever the allocator placed the blob.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 4, reinterpret_cast<uintptr_t>(shader.programBlob.data()) % 4);
    std::unique_ptr<SerializedSubProgram> vertex(ParseSubProgramBlob(data, data + length));
    ASSERT_TRUE(GetProgramBlobEntry(shader.programBlob, fragmentRecord.m_BlobIndex, data, length));
    std::unique_ptr<SerializedSubProgram> fragment(ParseSubProgramBlob(data, data + length));
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(vertex->m_GpuProgramType, 6);
    EXPECT_EQ(fragment->m_GpuProgramType, 6);
    const std::string text(vertex->m_Code.begin(), vertex->m_Code.end());
    EXPECT_EQ(text, std::string(glsl.c_str()));
    // The GL text holds both stages and travels with the vertex program, so the fragment program
    // carries no code of its own.
    EXPECT_TRUE(fragment->m_Code.empty());

    // GTEST_SKIP returns from the test, so it stands after the checks that need no external tool.
    if (!HaveGlslang())
        GTEST_SKIP() << "glslangValidator is not installed (scripts/install-deps.sh installs glslang-tools)";
    EXPECT_TRUE(GlslangAccepts(text, "VERTEX", "vert"));
    EXPECT_TRUE(GlslangAccepts(text, "FRAGMENT", "frag"));
}

TEST_F(ShaderBuilderTest, BuiltinShadersCarryTheirGLSLForBothPlatforms)
{
    const std::pair<BuiltShader, core::string> builtins[] = {{BuildErrorShader(), ErrorShaderGLSL()},
                                                             {BuildClearShader(), ClearShaderGLSL()}};
    for (const auto& [built, glsl] : builtins)
    {
        SCOPED_TRACE(built.parsedForm.m_Name.c_str());
        // The order counts here as well: the vectors are equal only with GL Core first and
        // platform 4 second.
        EXPECT_EQ(std::vector<uint32_t>(built.container.platforms.begin(), built.container.platforms.end()),
                  (std::vector<uint32_t>{kOpenGLCorePlatform, 4}));
        const std::vector<uint8_t> bytes = WriteShaderRecordBytes(built.parsedForm.m_Name, built.parsedForm,
                                                                  built.container);
        RecordingGfxDevice device(kGfxRendererOpenGLCore);
        SetMainGfxDevice(&device);
        ShaderRecordHost shader;
        EXPECT_EQ(ReadRecord<StreamReadTransfer>(bytes, shader), bytes.size());
        SetMainGfxDevice(nullptr);
        const uint8_t* data;
        uint32_t length;
        // Entry 0 is the vertex program, and with it the whole GL text.
        ASSERT_TRUE(GetProgramBlobEntry(shader.programBlob, 0, data, length));
        std::unique_ptr<SerializedSubProgram> vertex(ParseSubProgramBlob(data, data + length));
        ASSERT_NE(vertex, nullptr);
        const std::string text(vertex->m_Code.begin(), vertex->m_Code.end());
        EXPECT_EQ(text, std::string(glsl.c_str()));
        // A skip inside the loop would leave the test before the second shader is read, so the
        // skip is reported after the loop.
        if (HaveGlslang())
        {
            EXPECT_TRUE(GlslangAccepts(text, "VERTEX", "vert"));
            EXPECT_TRUE(GlslangAccepts(text, "FRAGMENT", "frag"));
        }
    }
    if (!HaveGlslang())
        GTEST_SKIP() << "glslangValidator is not installed (scripts/install-deps.sh installs glslang-tools)";
}

#ifdef SHADER_BUILDER_TOOL
// The command-line tool as a user runs it: a GLSL file in, a Shader record out.
TEST_F(ShaderBuilderTest, CommandLineToolWritesARecordTheReadersTake)
{
    // The process id keeps two test runs at the same time out of each other's folder.
    const std::string folder = TemporaryPath("nimbo-shadertool-") + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    const std::string glslPath = folder + "/unlit.glsl";
    const std::string outPath = folder + "/unlit.shader";
    const core::string glsl = MakeGLSLProgram(kVertex, kFragment);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the tool reads it.
    std::ofstream(glslPath) << glsl.c_str();

    // The quotes keep a tool path with spaces together as one shell word.
    const std::string tool = std::string("'") + SHADER_BUILDER_TOOL + "'";
    // A call without arguments, and the next one with a missing input file, both have to end with
    // a non-zero status.
    EXPECT_NE(std::system((tool + " 2> /dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " " + outPath + " Test/Tool " + folder + "/missing.glsl 2> /dev/null").c_str()), 0);
    // The arguments are the output file, the shader name, the GLSL file and then the platform
    // numbers.
    ASSERT_EQ(std::system((tool + " " + outPath + " Test/Tool " + glslPath + " 4 15").c_str()), 0);

    std::ifstream input(outPath, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    RecordingGfxDevice device(kGfxRendererOpenGLCore);
    SetMainGfxDevice(&device);
    ShaderRecordHost shader;
    EXPECT_EQ(ReadRecord<StreamReadTransfer>(bytes, shader), bytes.size());
    SetMainGfxDevice(nullptr);
    // The tool's one name argument ends up both as the record's name and as the parsed form's.
    EXPECT_EQ(shader.name, "Test/Tool");
    EXPECT_EQ(shader.parsedForm.m_Name, "Test/Tool");
    const uint8_t* data;
    uint32_t length;
    ASSERT_TRUE(GetProgramBlobEntry(shader.programBlob, 0, data, length));
    std::unique_ptr<SerializedSubProgram> vertex(ParseSubProgramBlob(data, data + length));
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(std::string(vertex->m_Code.begin(), vertex->m_Code.end()), std::string(glsl.c_str()));
    std::system(("rm -rf " + folder).c_str());
}
#endif
