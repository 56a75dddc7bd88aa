#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Loading/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
struct LocationCase
{
    const char* what;
    std::string trace;
    const char* currentDirectory;
    std::string file;
    int line;
};

TEST(ScriptingStackTraceLocation, TakesTheFirstLocationOrTheFirstRelativeOneAfterAnOutsideFile)
{
    const LocationCase cases[] = {
        {"outside, then relative", "A.Run () (at C:/other/Foo.cs:3)\nB.Run () (at Assets/Bar.cs:12)\n", "/projects/game",
         "Assets/Bar.cs", 12},
        {"separators", "X () (at Assets\\Sub\\Baz.cs:7)", "/projects/game", "Assets/Sub/Baz.cs", 7},
        {"inside by prefix", "(at C:/proj/A.cs:5) (at B.cs:6)", "C:/proj", "C:/proj/A.cs", 5},
        {"outside, no relative later", "(at C:/x/A.cs:5)\n(at D:/y/B.cs:6)", "/p", "C:/x/A.cs", 5},
        {"relative first", "(at Assets/A.cs:1)\n(at Assets/B.cs:2)", "/p", "Assets/A.cs", 1},
        {"no location", "NullReferenceException\n  at Foo.Bar ()", "/p", "", -1},
        {"no colon", "(at Assets/A.cs", "/p", "", -1},
        {"ends after the opening", "(at ", "/p", "", -1},
        {"colon of a drive letter only", "(at C:", "/p", "", -1},
        {"no digits", "(at AB:)", "/p", "AB", 0},
        {"huge line", "(at A.cs:99999999999999999999)", "/p", "A.cs", INT_MAX},
        {"read by length past a zero", std::string("(at A\0B.cs:4)", 13), "/p", std::string("A\0B.cs", 6), 4},
    };
    for (const LocationCase& c : cases)
    {
        core::string file = "stale";
        int line = 99;
        ParseStackTraceFileAndLine(c.trace.data(), c.trace.size(), c.currentDirectory, file, line);
        EXPECT_EQ(line, c.line) << c.what;
        EXPECT_EQ(std::string(file.c_str(), file.size()), c.file) << c.what;
    }
}

TEST(ScriptingStackTraceLocation, NothingIsTakenWithoutAFileSystem)
{
    ASSERT_EQ(GetFileSystem(), nullptr);
    core::string file = "stale";
    int line = 3;
    GetStackTraceFileAndLine("(at Assets/A.cs:1)", file, line);
    EXPECT_EQ(file, "");
    EXPECT_EQ(line, -1);
}

class ScriptingStackTraceFileSystem : public FileSystemFixture
{
};

TEST_F(ScriptingStackTraceFileSystem, ProjectFolderIsTheFileSystemsCurrentDirectory)
{
    Fs().SetCurrentDirectory("C:/work/game");
    core::string file;
    int line = 0;
    GetStackTraceFileAndLine("(at C:/work/game/Assets/A.cs:8)\n(at Assets/B.cs:9)", file, line);
    EXPECT_EQ(file, "C:/work/game/Assets/A.cs");
    EXPECT_EQ(line, 8);
    Fs().SetCurrentDirectory("C:/elsewhere");
    GetStackTraceFileAndLine("(at C:/work/game/Assets/A.cs:8)\n(at Assets/B.cs:9)", file, line);
    EXPECT_EQ(file, "Assets/B.cs");
    EXPECT_EQ(line, 9);
}
} // namespace
