// The batch-mode player executable on the null device over a builder-written "level0" whose
// script finds a shader of the folder by name, makes a material of it and sets its pass, reads
// the pass count, a property id and the active colour buffer, and logs the answers.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

void DescribeShaderMaterialPlayerScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SHADER_MATERIAL_PLAYER_PROBE_ASSEMBLY_PATH, "ShaderMaterialPlayerProbe");
    ShaderBuilder::BuiltShader shader = ShaderBuilder::BuildGLShader("Test/PlayerPasses", "#version 330\n");
    shader.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    description.shaders.push_back(shader);
}

TEST(ShaderMaterialPlayer, TheScriptFindsTheShaderSetsItsPassAndLogsTheAnswers)
{
    std::string pattern = TemporaryPath("nimbo-shader-material-player-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(folder + "/Probe_Data", &DescribeShaderMaterialPlayerScene));

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = "\n" + ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;
    size_t at = 0;
    for (const char* line : {"shader: Test/PlayerPasses", "shader: null id -1", "shader: _Color id declared True",
                             "material: passCount 1", "material: SetPass(0) True",
                             "graphics: activeColorBuffer read RenderBuffer"})
    {
        const size_t found = text.find("\n" + std::string(line) + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << text;
        if (found != std::string::npos)
            at = found + 1;
    }
    std::error_code error;
    fs::remove_all(folder, error);
}
} // namespace
