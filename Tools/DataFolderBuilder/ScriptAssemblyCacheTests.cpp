// The compiled-script cache under CompileGameScripts, with a stand-in compiler that counts its runs
// and stamps each output with its run, so a copied entry and a new compile never look alike.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/GameFolderScripts.h"
#include "Tools/DataFolderBuilder/ScriptAssemblyCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Public: the cases' changes reach the game folder, the file list and the compiler.
class ScriptAssemblyCacheTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-script-cache-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        WriteFile("Game/Scripts/Mover.cs", "using NimboEngine;\npublic class Mover : MonoBehaviour {}\n");
        WriteFile("Game/Scripts/Helper.cs", "public class Helper {}\n");
        WriteFile("Engine.dll", "engine assembly v1");
        WriteCompiler(false);
        m_Tools.engineAssembly = (m_Root / "Engine.dll").string().c_str();
        m_Tools.compiler = Compiler().string().c_str();
        m_Tools.scriptCacheFolder = (m_Root / "Cache").string().c_str();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    // With wait set, a run waits (up to 10 s) until two runs have started, so two compiles overlap.
    void WriteCompiler(bool wait)
    {
        std::string script = R"(#!/bin/sh
echo run >> ROOT/runs
out=
for a in "$@"; do
  case "$a" in
    -out:*) out="${a#-out:}" ;;
    -*) ;;
    *) if grep -q broken "$a"; then echo "$a(1,1): error CS1525: broken"; exit 1; fi ;;
  esac
done
)";
        if (wait)
            script += R"(touch ROOT/started.$$
n=0
while [ $(ls ROOT | grep -c '^started') -lt 2 ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done
)";
        script +=
            R"({ for a in "$@"; do case "$a" in -*) ;; *) cat "$a" ;; esac; done; echo $$ $(date +%N); } > "$out"
)";
        const std::string root = "'" + m_Root.string() + "'";
        for (size_t at = script.find("ROOT"); at != std::string::npos;
             at = script.find("ROOT", at + root.size()))
            script.replace(at, 4, root);
        WriteFile("bin/mcs", script);
        fs::permissions(Compiler(), fs::perms::owner_all);
    }
    fs::path Compiler() const { return m_Root / "bin/mcs"; }
    void WriteFile(const std::string& relative, const std::string& text) const
    {
        const fs::path path = m_Root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string ReadFile(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int CompilerRuns() const
    {
        const std::string runs = ReadFile(m_Root / "runs");
        return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
    }
    std::vector<std::string> CacheNames() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Root / "Cache", ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The compile into Out<folder>/Assembly-CSharp.dll; its bytes, or "failed: <error>".
    std::string Compile(const std::string& folder = "A")
    {
        const fs::path out = m_Root / ("Out" + folder);
        fs::create_directories(out);
        const fs::path assembly = out / "Assembly-CSharp.dll";
        std::vector<GameScriptClass> classes;
        core::string error;
        if (!CompileGameScripts((m_Root / m_Game).string().c_str(), m_Files, m_Tools,
                                assembly.string().c_str(), classes, error))
            return std::string("failed: ") + error.c_str();
        return ReadFile(assembly);
    }

    // Another build folder of the same tree: the game and the engine assembly copied there, the
    // engine's bytes given.
    void MoveToAnotherBuildFolder(const std::string& engineBytes)
    {
        fs::create_directories(m_Root / "Build2");
        fs::copy(m_Root / "Game", m_Root / "Build2/Game", fs::copy_options::recursive);
        WriteFile("Build2/Engine.dll", engineBytes);
        m_Game = "Build2/Game";
        m_Tools.engineAssembly = (m_Root / "Build2/Engine.dll").string().c_str();
    }

    fs::path m_Root;
    std::string m_Game = "Game";
    GameFolderTools m_Tools;
    std::vector<core::string> m_Files{"Scripts/Mover.cs", "Scripts/Helper.cs"};
};

struct ScriptCacheCase
{
    const char* name;
    std::function<void(ScriptAssemblyCacheTest&)> change;
    // Compiler runs after the compile that follows the change, and after one more.
    int runsAfterChange;
    int runsAfterAnother;
};

class ScriptAssemblyCacheCases : public ScriptAssemblyCacheTest,
                                 public ::testing::WithParamInterface<ScriptCacheCase>
{
};

TEST_P(ScriptAssemblyCacheCases, AHitCopiesTheStoredBytesAndAnyChangedInputCompilesAgain)
{
    const std::string first = Compile();
    ASSERT_EQ(first.rfind("failed", 0), std::string::npos) << first;
    ASSERT_EQ(CompilerRuns(), 1);
    GetParam().change(*this);
    const std::string second = Compile("B");
    ASSERT_EQ(second.rfind("failed", 0), std::string::npos) << second;
    EXPECT_EQ(CompilerRuns(), GetParam().runsAfterChange);
    // A copied entry is the first compile's bytes; a new compile is stamped with its own run.
    EXPECT_EQ(second == first, GetParam().runsAfterChange == 1);
    const std::string third = Compile("C");
    EXPECT_EQ(CompilerRuns(), GetParam().runsAfterAnother);
    if (GetParam().runsAfterAnother == GetParam().runsAfterChange)
    {
        EXPECT_EQ(third, second);
    }
    for (const std::string& name : CacheNames())
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptAssemblyCacheCases,
    ::testing::Values(
        // The builder compiles into a folder of its own every build: the folder is not the key.
        ScriptCacheCase{"NothingChanged", [](ScriptAssemblyCacheTest&) {}, 1, 1},
        // One byte of one source, the length kept.
        ScriptCacheCase{"SourceEdited",
                        [](ScriptAssemblyCacheTest& test)
                        { test.WriteFile("Game/Scripts/Helper.cs", "public class Helpes {}\n"); },
                        2, 2},
        ScriptCacheCase{"SourceRenamed",
                        [](ScriptAssemblyCacheTest& test)
                        {
                            fs::rename(test.m_Root / "Game/Scripts/Helper.cs",
                                       test.m_Root / "Game/Scripts/Helper2.cs");
                            test.m_Files[1] = "Scripts/Helper2.cs";
                        },
                        2, 2},
        ScriptCacheCase{"SourcesReordered",
                        [](ScriptAssemblyCacheTest& test) { std::swap(test.m_Files[0], test.m_Files[1]); }, 2,
                        2},
        ScriptCacheCase{
            "ReferenceChanged",
            [](ScriptAssemblyCacheTest& test) { test.WriteFile("Engine.dll", "engine assembly v2"); }, 2, 2},
        // CI's three build folders share one cache: the same bytes at other paths are a hit, and a
        // reference whose bytes differ there is a miss.
        ScriptCacheCase{"AnotherBuildFolder",
                        [](ScriptAssemblyCacheTest& test) { test.MoveToAnotherBuildFolder("engine assembly v1"); },
                        1, 1},
        ScriptCacheCase{"AnotherBuildFolderReferenceChanged",
                        [](ScriptAssemblyCacheTest& test) { test.MoveToAnotherBuildFolder("engine assembly v2"); },
                        2, 2},
        ScriptCacheCase{"CompilerReplaced",
                        [](ScriptAssemblyCacheTest& test) {
                            fs::last_write_time(test.Compiler(), fs::last_write_time(test.Compiler()) +
                                                                     std::chrono::seconds(1));
                        },
                        2, 2},
        // A damaged entry is a miss, and the new compile replaces it.
        ScriptCacheCase{"EntryCutShort",
                        [](ScriptAssemblyCacheTest& test)
                        {
                            for (const fs::directory_entry& entry :
                                 fs::directory_iterator(test.m_Root / "Cache"))
                                fs::resize_file(entry.path(), fs::file_size(entry.path()) - 1);
                        },
                        2, 2},
        // A cache that cannot be written leaves every build to compile.
        ScriptCacheCase{"CacheFolderIsAFile",
                        [](ScriptAssemblyCacheTest& test)
                        {
                            fs::remove_all(test.m_Root / "Cache");
                            test.WriteFile("Cache", "not a folder");
                        },
                        2, 3}),
    [](const ::testing::TestParamInfo<ScriptCacheCase>& info) { return std::string(info.param.name); });

// Debug symbols hold each source's full path: with them the folders are keyed, without them not;
// the last debug switch decides, as it does for the compiler.
TEST_F(ScriptAssemblyCacheTest, PathsAreKeyedOnlyWhenTheCompileWritesSymbols)
{
    MoveToAnotherBuildFolder("engine assembly v1");
    const auto key = [&](const std::string& game, const std::string& engine, const char* debug)
    {
        const std::string reference = (m_Root / engine).string();
        const std::string output = (m_Root / "Out/Assembly-CSharp.dll").string();
        const std::vector<std::string> arguments{Compiler().string(), "-target:library", debug, "-out:" + output,
                                                 "-r:" + reference, "Scripts/Mover.cs"};
        return ScriptAssemblyCacheKey((m_Root / game).string().c_str(), arguments, output.c_str(),
                                      {"Scripts/Mover.cs", reference.c_str()});
    };
    EXPECT_EQ(key("Game", "Engine.dll", "-debug-"), key("Build2/Game", "Build2/Engine.dll", "-debug-"));
    for (const char* debug : {"-debug", "-debug+", "-debug:full", "-g"})
    {
        EXPECT_NE(key("Game", "Engine.dll", debug), key("Build2/Game", "Game/../Engine.dll", debug)) << debug;
        EXPECT_NE(key("Game", "Engine.dll", debug), key("Build2/Game", "Engine.dll", debug)) << debug;
        EXPECT_NE(key("Game", "Engine.dll", debug), key("Game", "Engine.dll", "-debug-")) << debug;
    }
    EXPECT_FALSE(key("Game", "Engine.dll", "-debug-").empty());
}

// The build's own assemblies (scripts/cached-mcs.sh): each build folder compiles with its own
// output and engine paths; the same bytes compile once, a changed reference or a failure compiles.
TEST_F(ScriptAssemblyCacheTest, TheBuildsAssembliesCompileOnceForBuildFoldersOfTheSameBytes)
{
    const auto build = [&](const std::string& folder, const std::string& engineBytes)
    {
        WriteFile(folder + "/Engine.dll", engineBytes);
        const fs::path out = m_Root / folder / "out dir/Game Code.dll";
        fs::create_directories(out.parent_path());
        const std::string command = "cd '" + (m_Root / folder).string() + "' && bash '" + std::string(CACHED_MCS_SCRIPT) + "' '" +
                                    (m_Root / "ACache").string() + "' '" + Compiler().string() +
                                    "' -target:library '-out:" + out.string() + "' '-r:" +
                                    (m_Root / folder / "Engine.dll").string() + "' '" +
                                    (m_Root / "Game/Scripts/Mover.cs").string() + "' >/dev/null";
        const int status = std::system(command.c_str());
        return status == 0 ? ReadFile(out) : std::string("failed");
    };
    const std::string first = build("Build1", "engine v1");
    ASSERT_NE(first, "failed");
    EXPECT_EQ(CompilerRuns(), 1);
    EXPECT_EQ(build("Build2", "engine v1"), first);
    EXPECT_EQ(CompilerRuns(), 1);
    const std::string changed = build("Build3", "engine v2");
    EXPECT_NE(changed, first);
    EXPECT_EQ(CompilerRuns(), 2);
    WriteFile("Game/Scripts/Mover.cs", "public class Mover { broken }\n");
    EXPECT_EQ(build("Build1", "engine v1"), "failed");
    EXPECT_EQ(build("Build2", "engine v1"), "failed");
    EXPECT_EQ(CompilerRuns(), 4);
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Root / "ACache"))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos);
}

TEST_F(ScriptAssemblyCacheTest, AFailedCompileIsReportedAsWithoutACacheAndNeverStored)
{
    WriteFile("Game/Scripts/Helper.cs", "public class Helper { broken }\n");
    const GameFolderTools withCache = m_Tools;
    m_Tools.scriptCacheFolder.clear();
    const std::string without = Compile();
    m_Tools = withCache;
    EXPECT_EQ(without, "failed: the scripts do not compile:\nScripts/Helper.cs(1,1): error CS1525: broken");
    EXPECT_EQ(Compile(), without);
    EXPECT_EQ(Compile(), without);
    EXPECT_EQ(CompilerRuns(), 3);
    EXPECT_TRUE(CacheNames().empty());
}

TEST_F(ScriptAssemblyCacheTest, TwoProcessesStoringOneKeyAtOnceBothSucceed)
{
    WriteCompiler(true);
    std::vector<pid_t> children;
    for (const char* folder : {"A", "B"})
    {
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(Compile(folder).rfind("failed", 0) == 0 ? 1 : 0);
        children.push_back(child);
    }
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(CompilerRuns(), 2);
    const std::vector<std::string> names = CacheNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find(".partial"), std::string::npos) << names[0];
    // The entry is one of the two compiles whole.
    const std::string a = ReadFile(m_Root / "OutA/Assembly-CSharp.dll");
    const std::string b = ReadFile(m_Root / "OutB/Assembly-CSharp.dll");
    ASSERT_NE(a, b);
    const std::string hit = Compile("C");
    EXPECT_EQ(CompilerRuns(), 2);
    EXPECT_TRUE(hit == a || hit == b) << hit;
}
} // namespace
