// The player executable in batch mode over builder-written folders whose scripts pass absurd
// values straight from game data to the engine: corner and cap counts and position counts of a
// line and a trail that a camera draws, a transform hierarchy's capacity. Each is refused or kept
// in range with the error the engine gives, and the game runs on to its own quit.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
int CountLogLines(const std::string& text, const std::string& wanted)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line == wanted)
            ++count;
    return count;
}

ShaderBuilder::BuiltShader BuildLimitsLineShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
        "out vec4 c;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;c=in_COLOR0;}\n#endif\n"
        "#ifdef FRAGMENT\nin vec4 c;\nout vec4 o;\nvoid main(){o=c;}\n#endif\n";
    return ShaderBuilder::BuildGLShader("Test/LimitsLine", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4},
                                        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
}

// Root 0 the script, 1 a camera looking down +z, 2 a line of 4 positions 5 units ahead, 3 a trail
// there, which the script moves.
void DescribeLineCounts(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPT_LIMITS_ASSEMBLY_PATH, "LineCountAsker");
    description.rootCount = 4;
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(-3, 0, 5)};
    description.describedComponents.push_back({1, R"({"class": "Camera"})"});
    description.shaders.push_back(BuildLimitsLineShader());
    description.materials.push_back(R"({"name": "Line", "shader": "Test/LimitsLine"})");
    description.describedComponents.push_back(
        {2, R"({"class": "LineRenderer", "m_Positions": [[-1, 0, 5], [0, 1, 5], [1, 0, 5], [2, 1, 5]],
               "m_Materials": ["Line"]})"});
    description.describedComponents.push_back({3, R"({"class": "TrailRenderer", "m_Materials": ["Line"]})"});
}

// The geometry job's space is reserved from the counts: they are kept in [0, 90] as stored, and
// a position count the heap refuses leaves the line as it was instead of writing through null.
TEST(ScriptLimitsPlayer, AbsurdLineAndTrailCountsAreClampedOrRefusedAndTheGameGoesOn)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-line-counts-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeLineCounts));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    for (const char* line : {"line corners 90 caps 90", "trail corners 90 caps 0", "positions after numPositions 4",
                             "positions after SetVertexCount 4", "quitting"})
        EXPECT_EQ(CountLogLines(run.log, line), 1) << line << "\n" << run.log;
    EXPECT_NE(run.log.find("Overflow in memory allocator."), std::string::npos) << run.log;
}
void DescribeHierarchyCapacity(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPT_LIMITS_ASSEMBLY_PATH, "HierarchyCapacityAsker");
    description.graphicsAPIs = {4};
    description.childrenPerRoot = 2;
}

// The planner refuses a block past 4 GB, and a plan with a refused array commits nothing: the
// hierarchy keeps its block instead of one whose later arrays were never placed.
TEST(ScriptLimitsPlayer, AHierarchyCapacityPastFourGigabytesIsRefusedWithAnErrorAndTheGameGoesOn)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-hierarchy-capacity-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeHierarchyCapacity));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    for (const char* line : {"after int.MaxValue unchanged True", "after 60000000 unchanged True",
                             "capacity 64 count 3", "height 3", "ArrayBlockPlanner: planned block exceeds 4 GB"})
        EXPECT_EQ(CountLogLines(run.log, line), line[0] == 'A' ? 2 : 1) << line << "\n" << run.log;
}
} // namespace
