// The player executable in batch mode on data folders our builder writes, each with a script a
// game maker would write: the class library's everyday services (number formatting, the clock,
// files), components added from a script that rely on their defaults, and the built-in primitives.
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A persistent-data home of the test's own for the run, so a script's save files stay out of the
// user's; removed with the object.
struct ScratchDataHome
{
    std::string folder;
    ScratchDataHome()
    {
        char pattern[] = "/tmp/nimbo-game-data-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            folder = pattern;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~ScratchDataHome()
    {
        unsetenv("XDG_DATA_HOME");
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

void DescribeSystemLibraryScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "SystemLibraryProbe");
    description.graphicsAPIs = {4}; // the null device only
}

// Floats print and parse, formats, the clock, GUIDs and files work from a script; the thrown
// exception's trace names the script's file and line, its symbols being beside the assembly.
TEST(GameScripts, AScriptFormatsFloatsReadsTheClockAndKeepsASaveFile)
{
    ScratchDataHome home;
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, "/tmp/nimbo-system-library-XXXXXX", PLAYER_EXECUTABLE, &DescribeSystemLibraryScene));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    const std::string text = "\n" + run.log;
    for (const char* line : {"x=1.5", "pi 3.14", "parsed 4.5", "year after 2000 True", "guid length 36",
                             "read back score 42.5"})
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << run.log;
    EXPECT_EQ(text.find("System.Native"), std::string::npos) << run.log;
    EXPECT_NE(text.find("InvalidOperationException: the probe fails on purpose"), std::string::npos) << run.log;
    // The first Update's throw, at line 32 of the script.
    const std::string source = SYSTEM_LIBRARY_PROBE_SOURCE;
    const size_t frame = text.find("at SystemLibraryProbe.Update () [");
    ASSERT_NE(frame, std::string::npos) << run.log;
    const std::string frameLine = text.substr(frame, text.find('\n', frame) - frame);
    EXPECT_NE(frameLine.find(" in " + source + ":32"), std::string::npos) << frameLine;
    EXPECT_NE(text.find("(Filename: " + source + " Line: 32)"), std::string::npos) << run.log;
}

void DescribePrimitiveScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "PrimitiveProbe");
    description.graphicsAPIs = {4};
}

// Each ready-made shape gets its built-in mesh, of its size, and its renderer draws it there.
TEST(GameScripts, EveryReadyMadeShapeGetsItsBuiltInMesh)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, "/tmp/nimbo-primitives-XXXXXX", PLAYER_EXECUTABLE, &DescribePrimitiveScene));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    const std::string text = "\n" + run.log;
    for (const char* line : {
             "primitive Sphere mesh Sphere vertices True size (1.00, 1.00, 1.00) drawn (1.00, 1.00, 1.00)",
             "primitive Capsule mesh Capsule vertices True size (1.00, 2.00, 1.00) drawn (1.00, 2.00, 1.00)",
             "primitive Cylinder mesh Cylinder vertices True size (1.00, 2.00, 1.00) drawn (1.00, 2.00, 1.00)",
             "primitive Cube mesh Cube vertices True size (1.00, 1.00, 1.00) drawn (1.00, 1.00, 1.00)",
             "primitive Plane mesh Plane vertices True size (10.00, 0.00, 10.00) drawn (10.00, 0.00, 10.00)",
             "primitive Quad mesh Quad vertices True size (1.00, 1.00, 0.00) drawn (1.00, 1.00, 0.00)",
         })
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << run.log;
    EXPECT_EQ(text.find("could not be loaded"), std::string::npos) << run.log;
}
} // namespace
