// The Application calls natively, over the player's managers placed in their slots: the frame
// rate the player loop paces by, the quit request and its cancel, scene availability, the
// screenshot request, run-in-background, the managed log callback's registration, OpenURL
// through a recording shell, and ForceCrash in child processes.
#include "Runtime/ScriptingAPI/Managers/ApplicationPlayerBindings.h"

#include "Runtime/Core/Utilities/ShellExecute.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/Screenshot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ApplicationPlayerBindings;

namespace
{
template <typename T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

std::vector<std::string> s_Opened;
int s_ShellResult = 42;

int RecordShell(const char* verb, const char* path)
{
    s_Opened.push_back(std::string(verb) + " " + path);
    return s_ShellResult;
}

// The null string: without a managed runtime every text crosses as "".
const ICallString kEmpty{nullptr};

class ApplicationPlayerBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        m_Build = Produce<BuildSettings>();
        m_Build->scenes = {"Assets/First.nimbo", "Assets/Second.nimbo"};
        m_Settings = Produce<PlayerSettings>();
        m_Input = Produce<InputManager>();
        ManagerContext& context = GetManagerContext();
        context.SetManager(kManagerBuildSettings, m_Build);
        context.SetManager(kManagerPlayerSettings, m_Settings);
        context.SetManager(kManagerInputManager, m_Input);
        m_FrameRate = GetTargetFrameRate();
    }
    void TearDown() override
    {
        SetTargetFrameRate(m_FrameRate);
        SetPlayerPauseState(0);
        ManagerContext& context = GetManagerContext();
        context.SetManager(kManagerBuildSettings, nullptr);
        context.SetManager(kManagerPlayerSettings, nullptr);
        context.SetManager(kManagerInputManager, nullptr);
        DeleteObjectImmediate(m_Build);
        DeleteObjectImmediate(m_Settings);
        DeleteObjectImmediate(m_Input);
    }

    BuildSettings* m_Build = nullptr;
    PlayerSettings* m_Settings = nullptr;
    InputManager* m_Input = nullptr;
    int32_t m_FrameRate = -1;
};

TEST_F(ApplicationPlayerBindingsTest, TheTargetFrameRateIsThePlayerLoopsAndStoredUnchecked)
{
    for (int32_t rate : {30, 0, -7})
    {
        set_targetFrameRate(rate);
        EXPECT_EQ(get_targetFrameRate(), rate);
        EXPECT_EQ(GetTargetFrameRate(), rate);
    }
}

TEST_F(ApplicationPlayerBindingsTest, CancelQuitClearsTheRequestOfTheSameFrame)
{
    m_Input->SetShouldQuit(true);
    CancelQuit();
    EXPECT_FALSE(m_Input->GetShouldQuit());
}

TEST_F(ApplicationPlayerBindingsTest, SceneAvailabilityFollowsTheBuildSettingsScenes)
{
    struct Case
    {
        int32_t index;
        float progress;
        bool loadable;
    };
    for (const Case& c : {Case{-1, 0.0f, false}, Case{0, 1.0f, true}, Case{1, 1.0f, true}, Case{2, 0.0f, false}})
    {
        EXPECT_EQ(GetStreamProgressForLevel(c.index), c.progress) << c.index;
        EXPECT_EQ(CanStreamedLevelBeLoaded(c.index), c.loadable) << c.index;
    }
    EXPECT_EQ(GetStreamProgressForLevelByName(kEmpty), 1.0f);
}

TEST_F(ApplicationPlayerBindingsTest, ScreenshotFactorsAreClampedAndThePathResolvedAgainstTheWorkingFolder)
{
    for (const auto& [asked, recorded] : std::vector<std::pair<int, int>>{{100, 16}, {-1, 0}, {3, 3}})
    {
        CaptureScreenshot(kEmpty, asked);
        ASSERT_TRUE(HasPendingScreenshot());
        EXPECT_EQ(GetPendingScreenshotSuperSize(), recorded) << asked;
        EXPECT_EQ(std::string(GetPendingScreenshotPath().c_str()), std::string(GetCurrentDirectoryPath().c_str()) + "/");
    }
}

TEST_F(ApplicationPlayerBindingsTest, RunInBackgroundResumesAPlayerPausedForLostFocus)
{
    SetPlayerPauseState(2);
    set_runInBackground(true);
    EXPECT_TRUE(get_runInBackground());
    EXPECT_EQ(GetPlayerPauseState(), 0);
}

TEST_F(ApplicationPlayerBindingsTest, TheLogCallbackIsRegisteredOnceAndRemoved)
{
    LogMessageCallback& callbacks = GetEngineEventCallbacks().logMessage;
    const uint32_t before = callbacks.GetCount();
    SetLogCallbackDefined(true);
    SetLogCallbackDefined(true);
    EXPECT_TRUE(IsApplicationLogCallbackRegistered());
    EXPECT_EQ(callbacks.GetCount(), before + 1);
    // Without a managed runtime a message reaches no managed code and nothing breaks.
    LogString("a message while the callback is registered");
    SetLogCallbackDefined(false);
    EXPECT_FALSE(IsApplicationLogCallbackRegistered());
    EXPECT_EQ(callbacks.GetCount(), before);
}

TEST_F(ApplicationPlayerBindingsTest, LoggedCallsLogTheirMessages)
{
    LogCapture log;
    Unload();
    Internal_ExternalCall(kEmpty);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_EQ(log.Entries()[0].text, "Application.Unload is only supported on iOS, Android and Windows Store apps.");
    EXPECT_EQ(log.Entries()[1].type, LogType_Log);
    EXPECT_EQ(log.Entries()[1].text, "External Call: ");
}

TEST_F(ApplicationPlayerBindingsTest, OpenURLHandsTheTextToTheShellAndPrintsItsRefusal)
{
    SetShellExecuteForTests(&RecordShell);
    s_Opened.clear();
    s_ShellResult = 42;
    OpenURL(kEmpty);
    ASSERT_EQ(s_Opened.size(), 1u);
    EXPECT_EQ(s_Opened[0], "open ");
    s_ShellResult = 2;
    testing::internal::CaptureStdout();
    OpenURL(kEmpty);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("OpenURL failed with error 2\n"), std::string::npos);
    SetShellExecuteForTests(nullptr);
}

// The status of a child that calls ForceCrash(mode) and then exits with 0.
int CrashChild(int mode)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        signal(SIGSEGV, SIG_DFL);
        signal(SIGABRT, SIG_DFL);
        ForceCrash(mode);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(ApplicationPlayerBindingsTest, ForceCrashCrashesAbortsOrDoesNothingByMode)
{
    const int nullWrite = CrashChild(0);
    EXPECT_TRUE(WIFSIGNALED(nullWrite) && WTERMSIG(nullWrite) == SIGSEGV) << nullWrite;
    const int aborted = CrashChild(2);
    EXPECT_TRUE(WIFSIGNALED(aborted) && WTERMSIG(aborted) == SIGABRT) << aborted;
    const int nothing = CrashChild(3);
    EXPECT_TRUE(WIFEXITED(nothing) && WEXITSTATUS(nothing) == 0) << nothing;

    LogCapture log;
    ForceCrash(1);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Intentionally caused fatal error");
}
} // namespace
