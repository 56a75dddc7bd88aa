// The main window, the batch-mode window and the single-instance guard, on the host's windows.
#include "Platform/Windows/MainMessageLoopTestSupport.h"

#include "Platform/Host/Fakes/FakeHost.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Windows/MainWindow.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/SingleInstance.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace
{
// Points the registry root at a folder named after the process id, so that test processes running
// side by side don't share stored values. The root and the command line are put back after each
// test.
class MainWindowCreation : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        m_Folder = std::filesystem::temp_directory_path() / ("nimbo-main-window-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
        RegistryRootOverride() = m_Folder.string();
    }
    void TearDown() override
    {
        // The array in m_Arguments dies with the fixture, so the command line is moved to a static
        // array first and holds no dangling pointers when the next test begins.
        static const char* const none[] = {""}; // the command line keeps the pointers
        SetupCommandLine(1, none);
        // Cleared before the folder is deleted, so the override does not name a folder that is
        // already gone.
        RegistryRootOverride().clear();
        std::filesystem::remove_all(m_Folder);
        WindowFixture::TearDown();
    }
    // The command line keeps the pointers, so the array lives in the fixture.
    void SetArguments(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        // The insert may reallocate, so data() is taken only after it. "Game" fills the
        // program-name slot: {"-parentHWND", "0"} is passed on as three entries. Just the array is
        // stored here, so the strings must live as long, which literals do.
        m_Arguments.insert(m_Arguments.begin(), "Game");
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    // The FatalError text, or empty when creation returned.
    std::string CreateAndCatch(HWND& window)
    {
        // A fatal end arrives as host::ProcessExit and becomes a string the test can compare. The
        // window stays null in that case, because the assignment from CreateMainWindow is never
        // reached.
        host::ScopedFakeHost fake;
        window = nullptr;
        try
        {
            window = CreateMainWindow();
        }
        catch (const host::ProcessExit&)
        {
            // The text may have been shown in a plain box or in the error dialog, and the box is
            // looked at first. An exit that showed neither gives "?", so it can't be mistaken for
            // the empty string that means success.
            if (!fake.dialogs.boxes.empty())
                return fake.dialogs.boxes[0].text;
            return fake.dialogs.dialogs.empty() ? "?" : fake.dialogs.dialogs[0].GetItemText(IDC_ERROR_MESSAGE);
        }
        return std::string();
    }

    std::filesystem::path m_Folder;
    std::vector<const char*> m_Arguments;
};

TEST_F(MainWindowCreation, TheStyleFollowsResizableWindowAndTheTitleIsTheProductName)
{
    for (bool resizable : {true, false})
    {
        m_Settings.settings.resizableWindow = resizable;
        m_Settings.settings.productName = resizable ? "Resizable game" : "Fixed game";
        HWND window = nullptr;
        // An assertion and not an expectation, because the checks below need a valid handle.
        ASSERT_EQ(CreateAndCatch(window), "");
        // The fixed style differs from WS_OVERLAPPEDWINDOW by lacking the sizing frame and the
        // maximize box.
        EXPECT_EQ(host::GetWindowStyle(window),
                  resizable ? UINT(WS_OVERLAPPEDWINDOW) : UINT(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
        // The size is checked on the client area, so caption and borders don't count towards 320
        // by 240.
        RECT client;
        ASSERT_TRUE(host::GetClientRect(window, &client));
        EXPECT_EQ(client.right, 320);
        EXPECT_EQ(client.bottom, 240);
        EXPECT_EQ(host::GetWindowText(window), m_Settings.settings.productName.c_str());
        EXPECT_FALSE(host::IsWindowVisible(window)); // the main routine shows it after start-up
        // The same handle must be known in two places: the screen manager and the host's quit
        // window.
        EXPECT_EQ(static_cast<ScreenManagerWin*>(GetScreenManager())->GetWindow(), window);
        EXPECT_EQ(host::GetQuitWindow(), window);
    }
}

TEST_F(MainWindowCreation, ParentHandleZeroLogsAndEndsBecauseNoChildCanBeMade)
{
    // Both values end with the same fatal text but get there differently: "0" is logged as an
    // invalid value first, while 0x1234 passes that check without a log entry and fails without
    // one.
    for (const char* value : {"0", "0x1234"})
    {
        SetArguments({"-parentHWND", value});
        // Made anew for each value, so the counts below belong to one attempt.
        LogCapture log;
        HWND window = nullptr;
        EXPECT_EQ(CreateAndCatch(window), "Failed to create window") << value;
        if (std::string(value) == "0")
        {
            ASSERT_EQ(log.Count(), 1u);
            EXPECT_EQ(log.Entries()[0].text, "A valid value has to be passed to -parentHWND");
        }
        else
        {
            EXPECT_EQ(log.Count(), 0u);
        }
    }
}

TEST_F(MainWindowCreation, DelayedParentGivesAHiddenOverlappedWindowAndWritesThePreferences)
{
    SetArguments({"-parentHWND", "Delayed"});
    // Starts at 1 so that the last check, which expects 0, proves that creation switched it off.
    m_Settings.settings.displayResolutionDialog = 1;
    HWND window = nullptr;
    ASSERT_EQ(CreateAndCatch(window), "");
    EXPECT_EQ(host::GetWindowStyle(window), UINT(WS_OVERLAPPED));
    EXPECT_FALSE(host::IsWindowVisible(window));
    RECT client;
    ASSERT_TRUE(host::GetClientRect(window, &client));
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 300);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 300);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 300);
    // The default of 7 tells a stored 0 from a key that was not written at all.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 7), 0);
    EXPECT_EQ(m_Settings.settings.displayResolutionDialog, 0);
}

TEST_F(MainWindowCreation, AScreenManagerThatRefusesTheWindowEndsTheStart)
{
    // The refusal comes when the window is handed to the screen manager, after it was made, so the
    // fatal text is a different one from that of a window that could not be created.
    Flip("ScreenManager::SetWindow");
    HWND window = nullptr;
    EXPECT_EQ(CreateAndCatch(window), "Failed to initialize OpenGL");
}

using BatchWindow = WindowFixture;

// Two windows share one class here. A close is first refused and then accepted, and the class must
// outlive the first release but not the second.
TEST_F(BatchWindow, AcceptedCloseDestroysItPostsQuitAndTheLastReleaseUnregistersTheClass)
{
    BatchModeWindow* first = CreateBatchModeWindow("Game");
    BatchModeWindow* second = CreateBatchModeWindow("Other");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->window, nullptr);
    EXPECT_EQ(host::GetSdlWindow(first->window), nullptr); // no display is ever opened for it
    EXPECT_EQ(host::GetWindowText(first->window), "Game");

    // With quitting cancelled, WM_CLOSE still asks the application once, seen as OnApplicationQuit
    // in the call list, but the window must survive the answer.
    CancelQuit();
    host::PostMessage(first->window, WM_CLOSE, 0, 0);
    MSG message;
    ASSERT_TRUE(host::PeekMessage(&message, PM_REMOVE));
    host::DispatchMessage(&message);
    EXPECT_TRUE(host::IsWindow(first->window)); // refused
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateBatchModeWindow Game", "CreateBatchModeWindow Other",
                                                 "OnApplicationQuit"}));
    CancelQuit(false);

    // The accepted close changes player state that would otherwise leak into later tests. The
    // child works on its own copy of the records, so destroying them there still leaves both for
    // the parent to destroy at the end.
    InChildProcess([&] {
        // Copied because the record's own handle becomes null once the window is destroyed, and
        // IsWindow must be asked about the old one.
        HWND window = first->window;
        host::PostMessage(window, WM_CLOSE, 0, 0);
        MSG next;
        ASSERT_TRUE(host::PeekMessage(&next, PM_REMOVE));
        host::DispatchMessage(&next);
        EXPECT_FALSE(host::IsWindow(window));
        EXPECT_EQ(first->window, nullptr);
        EXPECT_TRUE(GetPlayerState().quitAccepted); // the shutdown after the loop asks no more
        // The second message was posted by the destruction itself, and its wParam is the exit
        // code, 0.
        ASSERT_TRUE(host::PeekMessage(&next, PM_REMOVE));
        EXPECT_EQ(next.message, UINT(WM_QUIT));
        EXPECT_EQ(next.wParam, 0u);

        // The record outlives its window and still counts as a user of the class until it is
        // destroyed. The class therefore stays while the second record exists.
        DestroyBatchModeWindow(first);
        EXPECT_NE(host::FindWindowClass("Nimbo.BatchModeWindow"), nullptr);
        DestroyBatchModeWindow(second);
        EXPECT_EQ(host::FindWindowClass("Nimbo.BatchModeWindow"), nullptr);
    });
    DestroyBatchModeWindow(first);
    DestroyBatchModeWindow(second);
}

TEST(SingleInstanceIdentity, LastThirtyBytesWithEveryOtherByteMadeADash)
{
    // The path has 32 bytes, so the leading "/o" is cut off. In the 30 that remain, slashes, the
    // space, the dot and the underscore turn into dashes, while letters and digits stay.
    EXPECT_EQ(MakeSingleInstanceIdentity("/opt/games/My Game/Player.x86_64"), "pt-games-My-Game-Player-x86-64");
    // At 31 bytes the tail alone fills the 30 that are kept, so the differing folders in front of
    // it can't show in the identity.
    const std::string tail = "/build/Player-Data/Player_1.bin";
    EXPECT_EQ(MakeSingleInstanceIdentity("/home/a" + tail), MakeSingleInstanceIdentity("/srv/other/b" + tail));
    EXPECT_EQ(MakeSingleInstanceIdentity("/home/a" + tail).size(), 30u);
    // The work is done on bytes and not on characters: each accented letter is two bytes in UTF-8
    // and gives two dashes. Eight bytes stay eight, as short paths are not padded.
    EXPECT_EQ(MakeSingleInstanceIdentity("/x/\xC3\xA9t\xC3\xA9"), "-x---t--");
    EXPECT_NE(SingleInstance("a").GetIdentityMessage(), 0u);
    // Two separate guards must arrive at the same message number from the name alone, since two
    // processes have no other chance to agree on it.
    EXPECT_EQ(SingleInstance("a").GetIdentityMessage(), SingleInstance("a").GetIdentityMessage());
}

TEST(SingleInstanceRecords, OnlyOneWellFormedRecordDecodes)
{
    SingleInstanceRecord record;
    record.kind = SingleInstanceRecord::kIdentify;
    record.value = 0xC123;
    record.token = 0x1122334455667788ull;
    uint8_t bytes[SingleInstanceRecord::kSize];
    EncodeSingleInstanceRecord(record, bytes);
    SingleInstanceRecord decoded;
    ASSERT_TRUE(DecodeSingleInstanceRecord(bytes, sizeof(bytes), decoded));
    EXPECT_EQ(decoded.kind, record.kind);
    EXPECT_EQ(decoded.value, record.value);
    EXPECT_EQ(decoded.token, record.token);
    // One byte short is refused, and so is a null pointer with the right size, so each check is
    // tested by itself.
    EXPECT_FALSE(DecodeSingleInstanceRecord(bytes, sizeof(bytes) - 1, decoded));
    EXPECT_FALSE(DecodeSingleInstanceRecord(nullptr, sizeof(bytes), decoded));
    for (size_t at : {0u, 4u, 8u, 12u})
    {
        uint8_t broken[SingleInstanceRecord::kSize];
        // A fresh copy each time, so exactly one field is wrong in each pass.
        std::copy(std::begin(bytes), std::end(bytes), broken);
        // Changes the second byte of a four-byte field. With the low byte stored first, the
        // message id 0xC123 becomes 0x9B23, below 0xC000 where registered window messages begin.
        broken[at + 1] ^= 0x5A; // magic, kind, message id out of range, reserved word
        EXPECT_FALSE(DecodeSingleInstanceRecord(broken, sizeof(broken), decoded)) << at;
    }
}

// A running player on its own thread: its guard holds the lock, its main window answers through
// the window procedure, unless it is hung.
class RunningInstance
{
public:
    RunningInstance(const std::string& identity, bool answers) : m_Answers(answers)
    {
        m_Thread = std::thread([this, identity] { Run(identity); });
        // Waits until the thread has its lock, window and guard in place. A test may therefore
        // read lockTaken, a plain bool, right after construction: it is written before m_Ready is
        // stored.
        while (!m_Ready.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RunningInstance()
    {
        // Must come before the join, since the thread's loop ends on nothing else.
        m_Stop.store(true);
        m_Thread.join();
    }
    // Atomic because the window's thread counts while the test's thread polls.
    std::atomic<int> raised{0};
    bool lockTaken = false;

    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Messages sent while the window is being created arrive before its user data is set, so a
        // null pointer is normal here and goes on to the default procedure.
        RunningInstance* self = reinterpret_cast<RunningInstance*>(host::GetWindowUserData(window));
        if (self != nullptr && self->m_Guard != nullptr)
            if (UINT answer = self->m_Guard->AnswerIdentityMessage(message, wParam, lParam))
            {
                if (wParam == SingleInstanceRecord::kBringToFront)
                    ++self->raised;
                return answer;
            }
        return host::DefWindowProc(window, message, wParam, lParam);
    }

private:
    void Run(const std::string& identity)
    {
        SingleInstance guard(identity);
        // The question is also what takes the lock, so it has to be asked before the instance can
        // count as running.
        lockTaken = !guard.IsAnotherInstanceRunning();
        HWND window = host::CreateWindowEx(0, "RunningInstanceWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr);
        host::SetWindowUserData(window, reinterpret_cast<intptr_t>(this));
        // Guard and user data are set before the window is announced through SetAnswerWindow, and
        // m_Ready comes last. A query arriving earlier would find nobody to answer it.
        m_Guard = &guard;
        guard.SetAnswerWindow(window);
        m_Ready.store(true);
        while (!m_Stop.load())
        {
            MSG message;
            // A hung instance keeps its lock and its window but takes no message from the queue,
            // so queries to it stay unanswered.
            if (m_Answers && host::PeekMessage(&message, PM_REMOVE))
                host::DispatchMessage(&message);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Cleared before the window goes, so messages sent during its destruction fall through to
        // the default procedure.
        m_Guard = nullptr;
        host::DestroyWindow(window);
    }

    bool m_Answers;
    SingleInstance* m_Guard = nullptr;
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

class SingleInstanceGuard : public testing::Test
{
protected:
    void SetUp() override
    {
        host::WindowClass windowClass;
        windowClass.name = "RunningInstanceWindow";
        windowClass.procedure = &RunningInstance::Procedure;
        windowClass.hostOnly = true;
        host::RegisterWindowClass(windowClass);
        m_Identity = "guard-test-" + std::to_string(getpid()) + "-" +
                     testing::UnitTest::GetInstance()->current_test_info()->name();
        // Cut to the 30 bytes a real identity has at most. With a five-digit process id, 13
        // letters of the test name remain, enough to tell these tests apart.
        m_Identity = m_Identity.substr(0, 30);
        const char* display = std::getenv("DISPLAY");
        m_Display = display != nullptr ? display : "";
        // Removed so that the session part of the lock's name comes from DISPLAY, which the tests
        // set to play two sessions.
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", ":session-a", 1);
    }
    void TearDown() override
    {
        // The running instances are locals of the test bodies, so their windows are gone before
        // the class is unregistered.
        host::UnregisterWindowClass("RunningInstanceWindow", nullptr);
        if (m_Display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", m_Display.c_str(), 1);
    }
    std::string m_Identity;
    std::string m_Display;
};

// Descriptors of this process open on a guard's lock file.
int OpenLockFiles()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        // A descriptor may be closed between listing and reading, so a failed read is skipped
        // instead of throwing.
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.size() > 5 && target.compare(target.size() - 5, 5, ".lock") == 0)
            ++count;
    }
    return count;
}

TEST_F(SingleInstanceGuard, ASecondStartFindsTheFirstInTheSameSessionAndRaisesIt)
{
    auto first = std::make_unique<RunningInstance>(m_Identity, true);
    ASSERT_TRUE(first->lockTaken);
    SingleInstance second(m_Identity);
    EXPECT_TRUE(second.IsAnotherInstanceRunning());
    // The session is part of the name, which is what keeps players on different displays apart.
    EXPECT_EQ(second.GetMutexName(), m_Identity + "-SingleInstanceMutex-:session-a");
    EXPECT_TRUE(second.BringOtherToFront());
    // The running player counts the raise just after its procedure answered.
    for (int wait = 0; wait < 100 && first->raised.load() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(first->raised.load(), 1);

    // The first instance still runs, but another display gives another lock name, so the new guard
    // finds nobody and has nothing to raise.
    setenv("DISPLAY", ":session-b", 1);
    SingleInstance elsewhere(m_Identity);
    EXPECT_FALSE(elsewhere.IsAnotherInstanceRunning());
    EXPECT_FALSE(elsewhere.BringOtherToFront());
}

// Without a runtime folder the guard's socket lies under the temporary folder, whose path may be
// longer than a socket address holds: the instances must still meet.
TEST_F(SingleInstanceGuard, AFirstInstanceUnderALongTemporaryFolderIsStillFoundAndRaised)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime != nullptr ? runtime : "";
    const char* temporary = std::getenv("TMPDIR");
    const std::string savedTemporary = temporary != nullptr ? temporary : "";
    // Worked out before TMPDIR is changed, as temp_directory_path reads that variable. Otherwise
    // the second folder would be nested in the first.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("nimbo-guard-long-" + std::to_string(getpid()));
    unsetenv("XDG_RUNTIME_DIR");
    // One folder leaves room for the short socket name, the other none even for that.
    for (size_t length : {40u, 150u})
    {
        SCOPED_TRACE(length);
        const std::filesystem::path folder = root / std::string(length, 't');
        std::filesystem::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
        auto first = std::make_unique<RunningInstance>(m_Identity, true);
        EXPECT_TRUE(first->lockTaken);
        SingleInstance second(m_Identity);
        EXPECT_TRUE(second.IsAnotherInstanceRunning());
        EXPECT_TRUE(second.BringOtherToFront());
        for (int wait = 0; wait < 100 && first->raised.load() == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(first->raised.load(), 1);
    }
    if (savedRuntime.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (savedTemporary.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", savedTemporary.c_str(), 1);
    // The overload with an error code doesn't throw, so a failed clean-up doesn't fail the test.
    std::error_code error;
    std::filesystem::remove_all(root, error);
}

TEST_F(SingleInstanceGuard, AHungFirstInstanceIsGivenUpAfterTheTimeLimit)
{
    RunningInstance hung(m_Identity, false);
    SingleInstance second(m_Identity);
    const auto start = std::chrono::steady_clock::now();
    // The lock is held, yet the answer is no: an instance that doesn't reply within the limit
    // counts as absent.
    EXPECT_FALSE(second.IsAnotherInstanceRunning());
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound proves that the guard really waited, and the upper one leaves room for a
    // slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(SingleInstanceGuard, AGuardNeverFindsItselfAndKeepsItsLockAcrossCalls)
{
    SingleInstance guard(m_Identity);
    EXPECT_FALSE(guard.IsAnotherInstanceRunning());
    EXPECT_FALSE(guard.IsAnotherInstanceRunning()); // its own lock, its own listener: nobody else
    EXPECT_FALSE(guard.IsAnotherInstanceRunning());
    // Counted before the later guard exists, so its descriptors can't change the number.
    EXPECT_EQ(OpenLockFiles(), 1); // the first call's descriptor, kept; none opened again
    // While it lives, a later guard of the same identity is told someone holds the lock but finds
    // no window that answers.
    SingleInstance later(m_Identity);
    EXPECT_FALSE(later.IsAnotherInstanceRunning());
}
} // namespace
