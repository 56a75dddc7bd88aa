// The include mechanism and the shader library as the writer builds them: every variant's text
// compiles (glslangValidator, both stages), and the records carry the passes and keywords the
// render loops look up.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/ShaderProgramBlob.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Tools/ShaderBuilder/ShaderLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

using namespace ShaderBuilder;

namespace
{
// One row of the expansion table: `expanded` is the wanted return value and also decides whether
// `expected` is compared with the output or with the error.
struct IncludeCase
{
    const char* what;
    const char* text;
    bool expanded;
    const char* expected; // the expansion, or the error's text
};

// a.glsl and b.glsl include each other, so expansion ends only if a name already taken is dropped.
// b.glsl also ends without a newline, and c.glsl names a file that is not in the table, which
// makes the error name the including file.
const std::vector<ShaderInclude> kTestIncludes = {
    {"a.glsl", "float a;\n#include \"b.glsl\"\n"},
    {"b.glsl", "float b;\n#include \"a.glsl\""},
    {"c.glsl", "#include \"d.glsl\"\n"},
};
} // namespace

TEST(ShaderIncludes, LinesExpandOnceEachAndUnknownOrMalformedNamesFail)
{
    // In "nested and once" the first line gives "float a;", then b.glsl gives "float b;" and its
    // include of a.glsl vanishes. The program's second include, with blanks around the #, is
    // recognised and dropped too, leaving no empty line before "x;".
    const IncludeCase cases[] = {
        {"no include", "void main() {}", true, "void main() {}"},
        {"nested and once", "#include \"a.glsl\"\n  #  include \"a.glsl\"\nx;\n", true, "float a;\nfloat b;\nx;\n"},
        {"unknown", "#include \"nope.glsl\"\n", false, "Unknown shader include 'nope.glsl' in the program."},
        {"unknown inside a file", "#include \"c.glsl\"\n", false, "Unknown shader include 'd.glsl' in c.glsl."},
        {"unquoted", "#include <a.glsl>\n", false, "Malformed include line '#include <a.glsl>' in the program."},
        {"trailing text", "#include \"a.glsl\" x\n", false,
         "Malformed include line '#include \"a.glsl\" x' in the program."},
        {"other directive", "#if defined(A)\n#endif\n", true, "#if defined(A)\n#endif\n"},
    };
    for (const IncludeCase& c : cases)
    {
        core::string out, error;
        EXPECT_EQ(ExpandShaderIncludes(c.text, kTestIncludes, out, &error), c.expanded) << c.what;
        EXPECT_STREQ((c.expanded ? out : error).c_str(), c.expected) << c.what;
    }
}

TEST(ShaderIncludes, TheBuiltinUniformsAreTheDeviceTableOwnNames)
{
    const core::string text = BuiltinUniformsGLSL();
    // Whole declarations are searched for, so a changed type fails as well as a missing name. The
    // aliases below are searched for as bare names, so a mention in any form fails.
    for (const char* declaration : {"uniform mat4 glstate_matrix_mvp;", "uniform mat4 nimbo_WorldToObject;",
                                    "uniform vec4 _WorldSpaceLightPos0;", "uniform vec4 nimbo_4LightAtten0;",
                                    "uniform vec4 nimbo_SHC;", "uniform mat4 nimbo_WorldToLight;",
                                    "uniform vec4 nimbo_FogParams;"})
        EXPECT_NE(text.find(declaration), core::string::npos) << declaration;
    // Aliases name the same slots and are left out.
    for (const char* alias : {"_Object2World", "_LightMatrix0", "glstate_light0_diffuse"})
        EXPECT_EQ(text.find(alias), core::string::npos) << alias;
}

TEST(ShaderLibrary, KeywordCombinationsTakeOneOptionOfEachGroup)
{
    // A null option stands for "no keyword of this group" and adds nothing to the combination. Two
    // groups of two give 2 x 2 = 4: the first is (null, B), which holds just B, and the last is
    // (A, C).
    const auto combinations = KeywordCombinations({{nullptr, "A"}, {"B", "C"}});
    ASSERT_EQ(combinations.size(), 4u);
    EXPECT_TRUE(combinations[0].size() == 1 && std::string(combinations[0][0]) == "B");
    EXPECT_TRUE(combinations[3].size() == 2 && std::string(combinations[3][0]) == "A" &&
                std::string(combinations[3][1]) == "C");
}

namespace
{
// Builds the library once for the whole suite; the tests share it through s_Library and read it
// without changing it.
class ShaderLibraryRecords : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The object model and the pending runtime statics come first, so that they exist when the
        // build below runs.
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
        s_Library = new std::vector<BuiltShader>(BuildShaderLibrary());
    }
    static void TearDownTestSuite()
    {
        delete s_Library;
        s_Library = nullptr;
    }
    // Searches by the parsed form's name and returns the first match, or null. The pointer leads
    // into the shared vector and is good until TearDownTestSuite.
    static const BuiltShader* Find(const char* name)
    {
        for (const BuiltShader& shader : *s_Library)
            if (shader.parsedForm.m_Name == name)
                return &shader;
        return nullptr;
    }
    static std::vector<BuiltShader>* s_Library;
};
std::vector<BuiltShader>* ShaderLibraryRecords::s_Library = nullptr;

// The pass's light mode in capitals (the tag registry keeps the built-in values so).
std::string LightModeOf(const SerializedPass& pass)
{
    ShaderTagRegistry* registry = ShaderTagRegistry::Get();
    // Tags map one id to another, so the registry is asked twice: for the id of "LightMode" and
    // for the name behind the value. A pass without the tag yields an empty string.
    const auto found = pass.m_State.m_Tags.tags.find(registry->GetTagID("LightMode"));
    std::string mode = found == pass.m_State.m_Tags.tags.end() ? std::string() : registry->GetTagName(found->second);
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return mode;
}

// The programs' texts of a shader's first slice (platform 15), from its compressed container.
std::vector<std::string> ProgramTexts(const BuiltShader& shader)
{
    std::vector<std::string> texts;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    DecompressProgramBlob(shader.container, blob);
    // The blob is walked without asking for a count: the first index that has no entry ends the
    // loop.
    for (uint32_t index = 0;; ++index)
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!GetProgramBlobEntry(blob, index, data, length))
            break;
        // The parser hands over a raw pointer, owned here. Entries that fail to parse or carry no
        // code are skipped, so a position in the result need not equal the blob index.
        std::unique_ptr<SerializedSubProgram> entry(ParseSubProgramBlob(data, data + length));
        if (entry != nullptr && !entry->m_Code.empty())
            texts.emplace_back(entry->m_Code.begin(), entry->m_Code.end());
    }
    return texts;
}
} // namespace

TEST_F(ShaderLibraryRecords, EveryNamedShaderIsBuiltWithTheLoopsPasses)
{
    for (const char* name : {"Standard", "Legacy Shaders/Diffuse", "Legacy Shaders/Specular",
                             "Legacy Shaders/Bumped Diffuse", "Legacy Shaders/Transparent/Diffuse",
                             "Legacy Shaders/Transparent/Cutout/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"})
    {
        SCOPED_TRACE(name);
        const BuiltShader* shader = Find(name);
        ASSERT_NE(shader, nullptr);
        // Must stop the test on failure, since the first subshader is indexed below.
        ASSERT_EQ(shader->parsedForm.m_SubShaders.size(), 1u);
        // A set merges passes of the same mode, so each count below is 0 or 1.
        std::set<std::string> modes;
        for (const SerializedPass& pass : shader->parsedForm.m_SubShaders[0].m_Passes)
            modes.insert(LightModeOf(pass));
        EXPECT_TRUE(modes.count("FORWARDBASE") == 1 && modes.count("FORWARDADD") == 1);
        // Matches "Legacy Shaders/Transparent/Diffuse" but not "Legacy
        // Shaders/Transparent/Cutout/Diffuse", where "Cutout/" stands between the two words. The
        // cutout shader is therefore still required to cast shadows.
        const bool transparent = std::string(name).find("Transparent/Diffuse") != std::string::npos;
        EXPECT_EQ(modes.count("SHADOWCASTER"), transparent ? 0u : 1u);
    }
    // An alias must exist under its own name, fall back to its nearest shader, and that shader
    // must be in the library too.
    for (const ShaderLibraryAlias& alias : kShaderLibraryAliases)
    {
        const BuiltShader* shader = Find(alias.name);
        ASSERT_NE(shader, nullptr) << alias.name;
        EXPECT_STREQ(shader->parsedForm.m_FallbackName.c_str(), alias.nearest);
        EXPECT_NE(Find(alias.nearest), nullptr) << alias.nearest;
    }
    for (const char* name : {"Unlit/Color", "Unlit/Texture"})
        EXPECT_NE(Find(name), nullptr) << name;
}

// The additive pass holds a variant for each light keyword with its shadow keyword, so the loop's
// keywords always find their own light's code.
TEST_F(ShaderLibraryRecords, TheAdditivePassHasAVariantPerLightAndShadowKeyword)
{
    const BuiltShader* standard = Find("Standard");
    ASSERT_NE(standard, nullptr);
    ShaderKeywordMap* map = GetShaderKeywordMap();
    ASSERT_NE(map, nullptr);
    for (const SerializedPass& pass : standard->parsedForm.m_SubShaders[0].m_Passes)
    {
        if (LightModeOf(pass) != "FORWARDADD")
            continue;
        const auto& records = pass.m_Programs[kShaderProgramSlotFragment].m_SubPrograms;
        for (const auto& keywords : std::vector<std::vector<const char*>>{
                 {"POINT"}, {"POINT", "SHADOWS_CUBE"}, {"SPOT", "SHADOWS_DEPTH"}, {"POINT_COOKIE"},
                 {"DIRECTIONAL_COOKIE", "SHADOWS_SCREEN", "FOG_EXP2"}, {"SPOT", "_NORMALMAP", "FOG_LINEAR"}})
        {
            // The sets are compared for equality: a record with POINT and SHADOWS_CUBE does not
            // satisfy the request for POINT alone. A failure prints the first keyword and the
            // number of others, such as "DIRECTIONAL_COOKIE +2".
            ShaderKeywordSet wanted;
            for (const char* keyword : keywords)
                wanted.Enable(map->Create(keyword));
            EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                    [&](const SerializedSubProgram& record) { return record.m_KeywordSet == wanted; }))
                << keywords[0] << " +" << keywords.size() - 1;
        }
    }
}

// Every program text of the library compiles as both stages. Variants of one text (a keyword
// that changes no line of it) are compiled once.
TEST_F(ShaderLibraryRecords, EveryVariantCompilesAsBothStages)
{
    if (std::system("command -v glslangValidator > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no glslangValidator";
    // mkdtemp overwrites the X's in place, so it needs a writable string; the folder name is
    // copied after that.
    std::string pattern = TemporaryPath("nimbo-library-glsl-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    // File names are appended to this one command, so the validator starts once for the whole
    // library. The cd keeps the names short and puts the log in the same folder.
    std::string command = "cd '" + folder + "' && glslangValidator";
    size_t files = 0;
    std::set<std::string> compiled;
    for (const BuiltShader& shader : *s_Library)
        for (const std::string& text : ProgramTexts(shader))
        {
            // GLSL wants #version ahead of any other directive, so the stage define goes in after
            // the text's first line. Without a newline, npos + 1 wraps to 0 and the define
            // precedes the whole text.
            const size_t lineEnd = text.find('\n');
            for (const char* stage : {"vert", "frag"})
            {
                // The validator takes the stage from the extension. The counter advances before
                // the duplicate check, so a repeated text uses up two numbers without writing
                // files: 0.vert and 1.frag may be followed by 4.vert.
                const std::string name = std::to_string(files++) + "." + stage;
                if (!compiled.insert(std::string(stage) + text).second)
                    continue;
                std::ofstream out(folder + "/" + name);
                out << text.substr(0, lineEnd + 1) << "#define " << (stage[0] == 'v' ? "VERTEX" : "FRAGMENT")
                    << " 1\n"
                    << text.substr(lineEnd + 1);
                command += " " + name;
            }
        }
    // Counts texts times two stages, duplicates included, so more than 100 program texts are
    // needed. This guards against a library that passes because it is nearly empty.
    EXPECT_GT(files, 200u);
    command += " > log.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(folder + "/log.txt");
    const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Expectations that do not abort are used from here, so the folder is removed after a failed
    // compile too. The log is cut to 4000 characters.
    EXPECT_EQ(status, 0) << output.substr(0, 4000);
    // With an error code, remove_all reports a failed removal there instead of throwing.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}
