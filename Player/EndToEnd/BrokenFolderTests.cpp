// A game maker's broken data folder, run by the real player in batch mode: each file of a
// builder-written folder missing, truncated or with a corrupt header, and the game assembly
// missing. The player's log must name the file (as the data folder names it) or the class and
// assembly it looked for, right after the engine's own message where there is one, and say it
// once however many objects or behaviours meet the same cause.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

enum class Breakage
{
    kMissing,
    kTruncated,     // the second half cut off
    kCorruptHeader, // the first eight bytes (metadata size, file size) overwritten
};

struct BrokenFolderCase
{
    const char* name;
    const char* file; // relative to the data folder
    Breakage breakage;
    // Lines the log holds once each, in this order (each a whole line's beginning).
    std::vector<std::string> lines;
    // A start-up that cannot go on: exit code 1, and standard error holds this text (the details
    // of the fatal error, the engine's message and the line after it).
    std::string fatal = {};
};

// Three roots with the same script: a cause met by every behaviour is met three times.
void DescribeThreeMovers(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "TimeMover");
    description.rootCount = 3;
    description.describedComponents.clear();
    for (int32_t root = 0; root < 3; ++root)
        description.describedComponents.push_back(
            {root, Format(R"({"class": "TimeMover", "quitAfterUpdates": %d})", root == 0 ? 5 : 0)});
}

void Break(const fs::path& file, Breakage breakage)
{
    if (breakage == Breakage::kMissing)
    {
        fs::remove(file);
        return;
    }
    if (breakage == Breakage::kTruncated)
    {
        fs::resize_file(file, fs::file_size(file) / 2);
        return;
    }
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    const char ones[8] = {'\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff'};
    stream.write(ones, sizeof(ones));
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

void PrintTo(const BrokenFolderCase& broken, std::ostream* out)
{
    *out << broken.name;
}

// Every case breaks its own copy of one folder the builder writes once for the suite (the writer
// starts the managed runtime in a child of its own each time; the copy is the same bytes).
class BrokenFolder : public ::testing::TestWithParam<BrokenFolderCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_Whole.Write(TemporaryPath("nimbo-broken-folder-whole-XXXXXX"), "Game_Data", &DescribeThreeMovers);
    }
    static void TearDownTestSuite() { s_Whole.Remove(); }

    static inline SuiteDataFolder s_Whole;
};

TEST_P(BrokenFolder, TheLogNamesTheFileOrClassOnceRightAfterTheEnginesMessage)
{
    const BrokenFolderCase& broken = GetParam();
    BatchPlayerRun run;
    std::string pattern = TemporaryPath("nimbo-broken-folder-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    run.folder = pattern;
    const std::string player = run.folder + "/Game";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    std::string copyError;
    ASSERT_TRUE(s_Whole.CopyTo(run.folder + "/Game_Data", copyError)) << copyError;
    Break(fs::path(run.folder) / "Game_Data" / broken.file, broken.breakage);

    // A run whose scene cannot quit gets the user's Ctrl+C a second after its scene's load ended
    // (the log's unload line): frames have run by then, and a message they repeated would show.
    const std::string log = run.folder + "/Game_Data/output_log.txt";
    std::chrono::steady_clock::time_point loaded{};
    const auto aSecondAfterTheLoad = [&]
    {
        if (loaded == std::chrono::steady_clock::time_point{})
        {
            if (ReadWholeFile(log).find("\nUnloadTime: ") == std::string::npos)
                return false;
            loaded = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - loaded >= std::chrono::seconds(1);
    };
    run.exitCode = RunPlayerAsUser(run.folder, player, {"-batchmode"},
                                   {{"SDL_VIDEODRIVER", "dummy"},
                                    {"SDL_AUDIODRIVER", "dummy"},
                                    {"DISPLAY", nullptr},
                                    {"WAYLAND_DISPLAY", nullptr},
                                    {"NIMBO_LOG_FILE", nullptr}},
                                   5, aSecondAfterTheLoad);
    run.log = ReadWholeFile(log);
    if (!broken.fatal.empty())
    {
        const std::string errors = ReadWholeFile(run.folder + "/stderr.txt");
        EXPECT_EQ(run.exitCode, 1) << run.log;
        EXPECT_NE(errors.find(broken.fatal), std::string::npos) << errors;
        return;
    }
    EXPECT_EQ(run.exitCode, 0) << run.log;

    const std::vector<std::string> lines = LinesOf(run.log);
    size_t previous = 0;
    for (const std::string& expected : broken.lines)
    {
        size_t count = 0, at = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(expected, 0) == 0)
            {
                ++count;
                at = std::min(at, i);
            }
        EXPECT_EQ(count, 1u) << "'" << expected << "' in:\n" << run.log;
        EXPECT_GE(at, previous) << "'" << expected << "' out of order in:\n" << run.log;
        previous = at;
    }
    // Nothing else says the same thing again: every message line of the log is there once.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].empty() || lines[i][0] == ' ' || lines[i].rfind("(Filename:", 0) == 0 ||
            lines[i].rfind("frame ", 0) == 0)
            continue;
        for (size_t j = i + 1; j < lines.size(); ++j)
            EXPECT_NE(lines[i], lines[j]) << "repeated in:\n" << run.log;
    }
}

const char kResources[] = "Resources/nimbo default resources";
const char kResourceMessage[] =
    "The resource Internal-ErrorShader.shader could not be loaded from the resource file!";
const char kTheirObjects[] = "The objects other files refer to in it are not loaded.";

INSTANTIATE_TEST_SUITE_P(
    EveryFileOfTheFolder, BrokenFolder,
    ::testing::Values(
        BrokenFolderCase{"SharedAssetsMissing",
                         "sharedassets0.assets",
                         Breakage::kMissing,
                         {std::string("'sharedassets0.assets' is missing. ") + kTheirObjects}},
        BrokenFolderCase{"SharedAssetsTruncated",
                         "sharedassets0.assets",
                         Breakage::kTruncated,
                         {"'sharedassets0.assets' could not be read: it is truncated (its header gives "}},
        BrokenFolderCase{"SharedAssetsCorruptHeader",
                         "sharedassets0.assets",
                         Breakage::kCorruptHeader,
                         {std::string("'sharedassets0.assets' could not be read: its header is invalid. ") +
                          kTheirObjects}},
        BrokenFolderCase{"LevelTruncated",
                         "level0",
                         Breakage::kTruncated,
                         {"Unknown error occurred while loading 'level0'.",
                          "'level0' could not be read: it is truncated (its header gives "}},
        BrokenFolderCase{
            "LevelCorruptHeader",
            "level0",
            Breakage::kCorruptHeader,
            {"Unknown error occurred while loading 'level0'.",
             "'level0' could not be read: its header is invalid. The scene's objects are not loaded."}},
        BrokenFolderCase{
            "BuiltinResourcesMissing",
            kResources,
            Breakage::kMissing,
            {kResourceMessage,
             "'Resources/nimbo default resources' is missing. It holds the engine's built-in resources."}},
        BrokenFolderCase{
            "BuiltinResourcesTruncated",
            kResources,
            Breakage::kTruncated,
            {kResourceMessage, "'Resources/nimbo default resources' could not be read: it is truncated ("}},
        BrokenFolderCase{"BuiltinResourcesCorruptHeader",
                         kResources,
                         Breakage::kCorruptHeader,
                         {kResourceMessage,
                          "'Resources/nimbo default resources' could not be read: its header is "
                          "invalid. It holds the engine's built-in resources."}},
        BrokenFolderCase{
            "GameAssemblyMissing",
            "Managed/Assembly - Scripts.dll",
            Breakage::kMissing,
            {"The referenced script on this Behaviour (Game Object 'Root') is missing!",
             "It looked for the class 'TimeMover' in the assembly 'Managed/Assembly - Scripts.dll', which "
             "is not in the data folder.",
             "The warning about the script class 'TimeMover' of 'Assembly - Scripts.dll' (3 times in all, "
             "logged once)."}},
        BrokenFolderCase{"GlobalManagerAssetsMissing",
                         "globalgamemanagers.assets",
                         Breakage::kMissing,
                         {},
                         "PreloadData is missing. It should always be there.\n'globalgamemanagers.assets' is "
                         "missing.\n"},
        BrokenFolderCase{"GlobalManagersCorruptHeader",
                         "globalgamemanagers",
                         Breakage::kCorruptHeader,
                         {},
                         "editor and platform support versions.\n'globalgamemanagers' could not be read: its "
                         "header is invalid.\n"}),
    [](const ::testing::TestParamInfo<BrokenFolderCase>& info) { return std::string(info.param.name); });
} // namespace
