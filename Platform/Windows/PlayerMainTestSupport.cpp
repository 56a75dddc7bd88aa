#include "Platform/Windows/PlayerMainTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"

#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Host/IntegrityLevel.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Objects/TimeManager.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The runtime loader of the tests: it names itself with its arguments and answers success (or
// the opposite, when a test flipped it), so the routine runs without a managed runtime.
bool RecordLoadScriptingRuntime(const std::vector<core::string>& searchFolders, const core::string& configFolder,
                                const core::string& libraryPath, const char* logPath, int)
{
    core::string detail;
    for (const core::string& folder : searchFolders)
        detail += folder + " ";
    detail += configFolder + " " + libraryPath + " " + (logPath != nullptr ? logPath : "<none>");
    host::TraceCall("LoadScriptingRuntime", detail.c_str());
    return host::InjectableAnswer("LoadScriptingRuntime", true);
}

void RecordUnloadScriptingRuntime()
{
    host::TraceCall("UnloadScriptingRuntime");
}
} // namespace

void PlayerFolderFixture::SetUp()
{
    GetScriptingRuntimeLoader() = {&RecordLoadScriptingRuntime, &RecordUnloadScriptingRuntime};
    std::string pattern = TemporaryPath("nimbo-player main XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Folder = pattern;
    m_Executable = PathOf("Game");
    m_DataFolder = PathOf("Game_Data");
    ASSERT_EQ(mkdir(m_DataFolder.c_str(), 0700), 0);
    m_Host = new host::ScopedFakeHost();
    m_Host->process.executablePath = m_Executable;
    m_Host->process.arguments = {m_Executable};
    InstallLocalFileSystemHandler();
    CreateFileSystem();
    SetDataFolderForTests(m_DataFolder.c_str());
    ResetPlayerMainForTests();
    ResetInputForTests();
    host::GetStandInCalls().Reset();
    host::GetStandInCalls().recording = true;
    unsetenv("NIMBO_LOG_FILE");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

void PlayerFolderFixture::TearDown()
{
    GetScriptingRuntimeLoader() = {&LoadScriptingRuntime, &UnloadScriptingRuntime};
    ResetPlayerMainForTests();
    host::GetStandInCalls().Reset();
    host::SetIntegrityLevelQuery(nullptr);
    ResetIntegrityLevelForTests();
    SetPlayerSettingsForTests(nullptr);
    SetCorePlayerSettingsGetter(nullptr); // the run's own getter goes with its managers
    ClosePlayerLogFile();
    ReleaseLogListeners();
    SetDataFolderForTests(core::string());
    static const char* const none[] = {""}; // the command line keeps the pointers
    SetupCommandLine(1, none);
    delete m_Host;
    std::error_code error;
    std::filesystem::remove_all(m_Folder, error);
}

bool PlayerFolderFixture::Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void PlayerFolderFixture::SetArguments(const std::vector<std::string>& arguments)
{
    m_Host->process.arguments = {m_Executable};
    for (const std::string& argument : arguments)
        m_Host->process.arguments.push_back(argument);
}

#ifdef DATA_FOLDER_BUILDER_TOOL
namespace
{
// The folders the builder wrote in this process, one for each set of options and folder name
// (the builder names the product after the folder): the same options write the same bytes into a
// folder of the same name wherever it is, so a test gets a copy of the folder instead of a
// builder run of its own. Removed at exit by the process that made them (not by the children
// the tests fork).
class BuiltFolderCache
{
public:
    ~BuiltFolderCache()
    {
        std::error_code error;
        if (!m_Root.empty() && getpid() == m_Owner)
            std::filesystem::remove_all(m_Root, error);
    }
    // The folder named name the builder wrote with the options, made on the first call; empty
    // when it failed.
    std::string Folder(const std::vector<std::string>& options, const std::string& name)
    {
        std::string key = name + '\n';
        for (const std::string& option : options)
            key += option + '\n';
        const auto known = m_Folders.find(key);
        if (known != m_Folders.end())
            return known->second;
        if (m_Root.empty())
        {
            std::string pattern = TemporaryPath("nimbo-player main built XXXXXX");
            if (mkdtemp(pattern.data()) == nullptr)
                return {};
            m_Root = pattern;
            m_Owner = getpid();
        }
        const std::string parent = m_Root + "/" + std::to_string(m_Folders.size());
        const std::string folder = parent + "/" + name;
        if (mkdir(parent.c_str(), 0700) != 0 || mkdir(folder.c_str(), 0700) != 0 || !RunBuilder(options, folder))
            return {};
        m_Folders[key] = folder;
        return folder;
    }

private:
    static bool RunBuilder(const std::vector<std::string>& options, const std::string& folder)
    {
        std::vector<char*> arguments{const_cast<char*>(DATA_FOLDER_BUILDER_TOOL)};
        for (const std::string& option : options)
            arguments.push_back(const_cast<char*>(option.c_str()));
        arguments.push_back(const_cast<char*>(folder.c_str()));
        arguments.push_back(nullptr);
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0)
        {
            execv(DATA_FOLDER_BUILDER_TOOL, arguments.data());
            _exit(127);
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string m_Root;
    pid_t m_Owner = 0;
    std::map<std::string, std::string> m_Folders;
};
} // namespace
#endif

void PlayerFolderFixture::WriteBuiltDataFolder(const std::vector<std::string>& options)
{
#ifdef DATA_FOLDER_BUILDER_TOOL
    static BuiltFolderCache s_Built;
    const std::string built = s_Built.Folder(options, std::filesystem::path(m_DataFolder).filename().string());
    ASSERT_FALSE(built.empty()) << "the data-folder builder failed";
    // Over what the folder holds, as the builder writes: a file a test took away comes back.
    std::error_code error;
    std::filesystem::copy(built, m_DataFolder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    ASSERT_FALSE(error) << "copying the built data folder: " << error.message();
#else
    (void)options;
    FAIL() << "the data-folder builder's path is not known to this test";
#endif
}

PlayerFolderFixture::Outcome PlayerFolderFixture::RunPlayer(const std::vector<std::string>& arguments,
                                                            unsigned quitAfterMilliseconds)
{
    SetArguments(arguments);
    // Without a time the routine's message loop ends at its first pass: the quit is already queued.
    if (quitAfterMilliseconds == 0)
        host::PostQuitMessage(0);
    else
        host::SetTimer(0x51u, quitAfterMilliseconds, [](HWND, UINT, uintptr_t, uint32_t) {
            // A loaded machine can spend the whole time starting: the timer fires again until
            // frames have run, so a test that quits after a time always sees some.
            const TimeManager* time = GetTimeManager();
            if (time != nullptr && time->GetFrameCount() < 3)
                return;
            host::KillTimer(0x51u);
            host::PostQuitMessage(0);
        });
    char commandLine[] = "";
    Outcome outcome{false, 0};
    testing::internal::CaptureStdout();
    try
    {
        outcome.code = PlayerMain(host::GetProcessInstance(), nullptr, commandLine, SW_SHOWDEFAULT);
    }
    catch (const host::ProcessExit& exit)
    {
        outcome = {true, exit.code};
    }
    m_Stdout = testing::internal::GetCapturedStdout();
    return outcome;
}
