// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with a WindZone and the PeripheralCallsPlayerProbe script, which in its
// first Update logs the tool connection, the splash, the wind zone's main strength after setting
// it negative, the GI indirect scale after setting it out of range, speech support, the profiler's
// support and its switch, and the temporary allocator's size request, then quits.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Terrain/WindZone.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
void DescribePeripheralCallsPlayer(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(PERIPHERAL_CALLS_PLAYER_PROBE_ASSEMBLY_PATH, "PeripheralCallsPlayerProbe");
    description.graphicsAPIs = {4}; // the null device only
    description.describedComponents.push_back({0, R"({"class": "WindZone", "m_WindMain": 3})"});
}

size_t CountOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

TEST(PeripheralCallsPlayer, TheScriptsEdgeCallsAnswerAsThePlayerHasNoToolsGIOrProfiler)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-periphery-player-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribePeripheralCallsPlayer));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;

    std::vector<std::string> logged;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("periphery ", 0) == 0)
            logged.push_back(line);
    EXPECT_EQ(logged, (std::vector<std::string>{"periphery connected False", "periphery splash finished True",
                                                "periphery windMain -2000", "periphery indirectScale 5000",
                                                "periphery speech supported False", "periphery profiler supported True",
                                                // The player's main thread has its 1 MB
                                                // temporary stack from start-up.
                                                "periphery temp allocator True"}))
        << text;
    EXPECT_EQ(CountOf(text, "Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000."), 1u) << text;
    EXPECT_EQ(CountOf(text, "Profiler is not supported in this build"), 1u) << text;
}
} // namespace
