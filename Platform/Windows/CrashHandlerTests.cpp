/*
 * Exercises crash reporting in two ways. The PlayerCrash tests start this same binary again as a
 * child, let it really fault, and judge it by its wait status, its standard output and the files
 * it leaves. The CrashHandlerVerdicts tests stay in one process and pass a hand-built exception to
 * ProcessCrash, with recording or failing services swapped in. Those services are process-wide and
 * are taken when a handler is constructed, so the fixture sets them before a test builds its
 * handler and puts the earlier ones back afterwards.
 */
#include "Platform/Host/Fakes/FakeHost.h"
#include "Platform/Windows/CrashDump.h"
#include "Platform/Windows/CrashHandler.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <malloc.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// A file that cannot be opened reads as an empty string, so a missing report shows up as a failed
// comparison in the caller. Binary mode leaves the "\r\n" line ends untouched.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0;
}

// The names are sorted because readdir promises no order and the tests compare against literal
// lists. A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(listing))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// mkdtemp overwrites the six X characters in place, so it gets the string's own buffer; the length
// does not change. The caller has to delete the folder.
std::string MakeTemporaryFolder()
{
    std::string folder = TemporaryPath("nimbo-crashhandlerXXXXXX");
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    return folder;
}

// The pointer itself is volatile, so the compiler has to load it at each use and cannot treat the
// dereference as a known null.
int* volatile s_Null = nullptr;

int Recurse(int depth)
{
    // Being volatile, the array has to be written and read back, and adding pad[0] after the
    // recursive call keeps that call from becoming a tail call. Each level therefore really uses
    // about 4 KiB of stack.
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    // The bound gives the recursion a formal end that is out of reach: 1 << 30 levels of 4 KiB
    // would need 4 TiB of stack.
    if (depth == 1 << 30)
        return 0;
    return Recurse(depth + 1) + pad[0];
}

// ---- the crash of a child process, through the player's own set-up ----

// Set at the fault: from then on every allocation through the engine's entry points is one the
// crash path made, and says so on standard output.
volatile sig_atomic_t s_Crashing = 0;
// Reports with a bare write, since stdio could wait for a lock or allocate at this point. Frees
// are let through without a message, and sizeof minus 1 leaves out the terminating zero.
void ReportAllocationWhileCrashing(void*, const MemoryTestEvent& event)
{
    static const char kText[] = "allocated on the crash path\n";
    if (s_Crashing && event.kind != MemoryTestEvent::kFree)
        (void)!write(1, kText, sizeof(kText) - 1);
}

// The C library prints its heap statistics while it holds the heap's lock: a stream whose
// write faults makes the crash happen inside the allocator.
ssize_t FaultingWrite(void*, const char*, size_t)
{
    // Raised just before the fault, so allocations made while setting up the crash are not
    // reported.
    s_Crashing = 1;
    return *static_cast<volatile int*>(s_Null);
}

// The order matters: the stream is created and configured before stderr is replaced, and
// malloc_stats comes last because it prints to stderr and so calls FaultingWrite.
void CrashWhileTheHeapLockIsHeld()
{
    cookie_io_functions_t functions = {};
    functions.write = &FaultingWrite;
    FILE* faulting = fopencookie(nullptr, "w", functions);
    // Without a buffer the text reaches FaultingWrite while malloc_stats is still running. A
    // buffered stream could hold it back until the heap's lock was released.
    setvbuf(faulting, nullptr, _IONBF, 0);
    SetMemoryTestObserver(&ReportAllocationWhileCrashing, nullptr);
    stderr = faulting;
    malloc_stats();
}

// The child half: runs only when the parent started this binary in crash mode.
TEST(CrashDeathChild, ReadsAddressZeroUnderThePlayersCrashHandling)
{
    const char* folder = getenv("CRASH_TEST_FOLDER");
    if (folder == nullptr)
        GTEST_SKIP() << "runs in a child started by PlayerCrash";
    static host::FakeProcess process;
    // Places the pretended executable in the parent's temporary folder, which is where the parent
    // later looks for the "Crash_" folder.
    process.executablePath = std::string(folder) + "/Game";
    host::SetProcess(&process);
    const std::string log = std::string(folder) + "/Game_Data/output_log.txt";
    mkdir((std::string(folder) + "/Game_Data").c_str(), 0700);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the fault. The parent compares the copy in the crash folder with it.
    std::ofstream(log) << "the player log\n";
    // The pointer stays valid because log is still in scope when the fault happens.
    GetPlayerMainState().logPath = log.c_str();
    SetDialogsSuppressed(true);
    SetupCrashHandling(log.c_str());
    // A process killed by a signal does not flush its stdio buffers. Flushing here keeps the test
    // framework's earlier output and puts it ahead of what the crash path prints.
    fflush(stdout);
    // The modes are tried in turn, and a crash in one keeps the later ones from running. With
    // neither variable set, the child falls through to the plain read of address zero.
    if (getenv("CRASH_TEST_OVERFLOW") != nullptr)
        Recurse(0);
    if (getenv("CRASH_TEST_IN_MALLOC") != nullptr)
        CrashWhileTheHeapLockIsHeld();
    const int value = *static_cast<volatile int*>(s_Null);
    (void)value;
}

// status is the raw value from waitpid and has to be read with WIFSIGNALED and WTERMSIG. output
// holds what the child wrote to descriptor 1; its standard error is not captured.
struct ChildCrash
{
    int status = 0;
    std::string output;
};

// mode: null, or the variable that picks the child's crash.
ChildCrash RunCrashingChild(const std::string& folder, const char* mode = nullptr)
{
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        // Descriptor 1 becomes the pipe, then both original ends are closed. Descriptor 1 is then
        // the child's one copy of the write end, so its death ends the parent's read loop.
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        setenv("CRASH_TEST_FOLDER", folder.c_str(), 1);
        if (mode != nullptr)
            setenv(mode, "1", 1);
        // Executing the binary afresh gives the child none of the parent's threads or test state;
        // the filter limits it to the crashing test.
        execl("/proc/self/exe", "PlatformWindowsTests", "--gtest_filter=CrashDeathChild.*", nullptr);
        // Reached when exec fails. _exit skips the flush of stdio buffers inherited from the
        // parent, and a normal exit with 127 makes the callers' WIFSIGNALED check fail.
        _exit(127);
    }
    // The parent has to drop its own write end, or read would never report end of file.
    close(pipeEnds[1]);
    // A child that hangs in its own crash handler is killed, so the test fails instead of hanging.
    std::atomic<bool> ended{false};
    std::thread watchdog(
        [&]
        {
            // 600 steps of 100 ms allow the child about a minute. Polling in short steps means a
            // child that ends early delays the join by roughly one step at most.
            for (int i = 0; i < 600 && !ended; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The resulting status carries SIGKILL, not SIGSEGV, which lets the tests tell a hang
            // from a crash.
            if (!ended)
                kill(child, SIGKILL);
        });
    ChildCrash crash;
    char buffer[4096];
    ssize_t got;
    // The pipe is drained before waitpid. Waiting first could block forever, with the child stuck
    // writing to a full pipe.
    while ((got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
        crash.output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    waitpid(child, &crash.status, 0);
    // Set before the join so that the watchdog leaves its loop. The join has to come before the
    // return because the thread refers to ended and child on this stack.
    ended = true;
    watchdog.join();
    return crash;
}

// Gives each test a folder of its own, which the child uses as the game's folder.
class PlayerCrash : public testing::Test
{
protected:
    void SetUp() override { m_Folder = MakeTemporaryFolder(); }
    void TearDown() override { nimbo::DeleteFolderRecursive(m_Folder.c_str()); }
    std::string m_Folder;
};

TEST_F(PlayerCrash, AReadOfAddressZeroLeavesTheReportFolderAndDiesBySegv)
{
    const ChildCrash crash = RunCrashingChild(m_Folder);
    ASSERT_TRUE(WIFSIGNALED(crash.status)) << crash.output;
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
    const size_t start = crash.output.find("Crash!!!\n");
    ASSERT_NE(start, std::string::npos) << crash.output;
    // Each search starts where the one before matched, so the checks cover the order of the
    // messages and not just their presence. A miss yields npos, which makes the next search miss
    // too.
    const size_t opening = crash.output.find("========== OUTPUTING STACK TRACE ==================", start);
    const size_t closing = crash.output.find("========== END OF STACKTRACE ===========", opening);
    const size_t callback = crash.output.find("**** Crash! ****\n", closing);
    EXPECT_NE(opening, std::string::npos);
    EXPECT_NE(closing, std::string::npos);
    EXPECT_NE(callback, std::string::npos);

    std::vector<std::string> folders;
    for (const std::string& name : Entries(m_Folder))
        if (name.rfind("Crash_", 0) == 0)
            folders.push_back(name);
    ASSERT_EQ(folders.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(folders[0], match, std::regex("Crash_\\d{4}-\\d{2}-\\d{2}_\\d{4}(\\d{2})")))
        << folders[0];
    // The name's last pair of digits has to be even: a name ending in 58 passes and one ending in
    // 59 does not.
    EXPECT_EQ(std::stoi(match[1]) % 2, 0);
    const std::string crashFolder = m_Folder + "/" + folders[0];
    EXPECT_EQ(Entries(crashFolder), (std::vector<std::string>{"crash.dmp", "error.log", "output_log.txt"}));
    EXPECT_EQ(ReadWholeFile(crashFolder + "/output_log.txt"), "the player log\n");

    const std::string log = ReadWholeFile(crashFolder + "/error.log");
    EXPECT_TRUE(std::regex_search(
        log, std::regex("^Nimbo Player \\[version: Nimbo 5\\.5\\.0f3_[0-9a-f]{12}\\]\r\n\r\n")))
        << log.substr(0, 200);
    EXPECT_TRUE(
        std::regex_search(log, std::regex("\\S+ caused an Access Violation \\(0xc0000005\\)\r\n  in module "
                                          "\\S+ at [0-9a-f]{4}:[0-9a-f]{16}\\.\r\n\r\nError occurred at ")));
    EXPECT_NE(log.find("Read from location 0000000000000000 caused an access violation.\r\n"),
              std::string::npos);
    EXPECT_TRUE(
        std::regex_search(log, std::regex("\r\nContext:\r\nRDI:    0x[0-9a-f]{16}  RSI: 0x[0-9a-f]{16}")));
    EXPECT_TRUE(std::regex_search(log, std::regex("R14:    0x[0-9a-f]{16}  R15: 0x[0-9a-f]{16}\r\n")));
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\r\nBytes at CS:RIP:\r\n([0-9a-f]{2} ){16}\r\n\r\nStack:\r\n0x[0-9a-f]{16}: "
                        "([0-9a-f]{8} ){4}")));
    EXPECT_NE(log.find("MB physical memory ["), std::string::npos);
    // A match is one whole module block; group 1 is its number and group 2 its path.
    const std::regex module(
        "Module (\\d+)\r\n(/[^\r]*)\r\nImage Base: 0x[0-9a-f]{16}  Image Size: 0x[0-9a-f]{8}\r\n"
        "File Size:  [0-9 ]{10}  File Time:  [0-9_-]*\r\nVersion:\r\n   Company:    \r\n"
        "   Product:    \r\n   FileDesc:   \r\n   FileVer:    0\\.0\\.0\\.0\r\n"
        "   ProdVer:    0\\.0\\.0\\.0\r\n\r\n");
    // Holds the number the next block must carry. A block that does not fit the pattern is skipped
    // by the iterator, and the gap in the numbering then fails the comparison.
    int expected = 1;
    bool sawTestBinary = false;
    char self[1024] = {};
    // readlink does not terminate its result. The zeroed array, passed one byte short, supplies
    // the terminator.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    for (auto it = std::sregex_iterator(log.begin(), log.end(), module); it != std::sregex_iterator(); ++it)
    {
        EXPECT_EQ(std::stoi((*it)[1]), expected++);
        sawTestBinary = sawTestBinary || (*it)[2] == self;
    }
    // expected ends one past the last number, so three matching blocks leave it at 4.
    EXPECT_GT(expected, 3); // the binary, libc, the loader at least
    EXPECT_TRUE(sawTestBinary);
    const std::string end = "\r\n== [end of error.log] ==\r\n";
    // Checked first because the unsigned subtraction below would wrap for a log shorter than the
    // marker. The marker at the very end shows that the log was written to completion.
    ASSERT_GE(log.size(), end.size());
    EXPECT_EQ(log.substr(log.size() - end.size()), end);

    nimbo::CrashDump dump;
    ASSERT_TRUE(nimbo::ReadCrashDumpFile((crashFolder + "/crash.dmp").c_str(), dump));
    EXPECT_EQ(dump.code, 0xC0000005u);
    EXPECT_EQ(dump.signal, SIGSEGV);
    EXPECT_EQ(dump.faultAddress, 0u);
    EXPECT_NE(dump.threadId, 0u);
    ASSERT_TRUE(dump.hasRegisters);
    EXPECT_NE(dump.registers[6], 0u); // RIP
    EXPECT_NE(dump.registers[8], 0u); // RSP
    const nimbo::CrashDumpModule* binary = nullptr;
    for (const nimbo::CrashDumpModule& entry : dump.modules)
        if (entry.path == self)
            binary = &entry;
    ASSERT_NE(binary, nullptr);
    // At least one return address has to lie inside this binary, so the trace must reach the
    // faulting program's own code. The end of the range, base plus size, is excluded.
    EXPECT_TRUE(std::any_of(dump.backtrace.begin(), dump.backtrace.end(),
                            [&](uint64_t address)
                            { return address >= binary->base && address < binary->base + binary->size; }));
    EXPECT_EQ(dump.stackStart, dump.registers[8]);
    EXPECT_FALSE(dump.stack.empty());
}

// The report runs on the alternate signal stack, so a thread out of stack still gets one.
TEST_F(PlayerCrash, AStackOverflowIsReportedAsOne)
{
    const ChildCrash crash = RunCrashingChild(m_Folder, "CRASH_TEST_OVERFLOW");
    ASSERT_TRUE(WIFSIGNALED(crash.status)) << crash.output;
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
    std::vector<std::string> folders;
    for (const std::string& name : Entries(m_Folder))
        if (name.rfind("Crash_", 0) == 0)
            folders.push_back(name);
    ASSERT_EQ(folders.size(), 1u);
    const std::string log = ReadWholeFile(m_Folder + "/" + folders[0] + "/error.log");
    EXPECT_NE(log.find("caused a Stack Overflow (0xc00000fd)"), std::string::npos) << log.substr(0, 300);
    // An overflow is also a fault on an address, but the log must not describe it as an access
    // violation as well.
    EXPECT_EQ(log.find("caused an access violation."), std::string::npos);
    EXPECT_NE(log.find("\r\n== [end of error.log] ==\r\n"), std::string::npos);
    nimbo::CrashDump dump;
    ASSERT_TRUE(nimbo::ReadCrashDumpFile((m_Folder + "/" + folders[0] + "/crash.dmp").c_str(), dump));
    EXPECT_EQ(dump.code, 0xC00000FDu);
}

TEST_F(PlayerCrash, ACrashInsideTheAllocatorStillLeavesItsReportFolder)
{
    const ChildCrash crash = RunCrashingChild(m_Folder, "CRASH_TEST_IN_MALLOC");
    ASSERT_TRUE(WIFSIGNALED(crash.status)) << crash.output;
    // Together with the next check this covers two kinds of allocation: one through the engine's
    // entry points prints the observer's line, and one that waits for the held heap lock hangs
    // until the watchdog sends SIGKILL.
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV) << "killed: the crash path waited for the heap's lock";
    EXPECT_EQ(crash.output.find("allocated on the crash path"), std::string::npos) << crash.output;
    EXPECT_NE(crash.output.find("**** Crash! ****\n"), std::string::npos) << crash.output;
    std::vector<std::string> folders;
    for (const std::string& name : Entries(m_Folder))
        if (name.rfind("Crash_", 0) == 0)
            folders.push_back(name);
    ASSERT_EQ(folders.size(), 1u);
    const std::string crashFolder = m_Folder + "/" + folders[0];
    EXPECT_EQ(Entries(crashFolder), (std::vector<std::string>{"crash.dmp", "error.log", "output_log.txt"}));
    EXPECT_EQ(ReadWholeFile(crashFolder + "/output_log.txt"), "the player log\n");
    EXPECT_NE(ReadWholeFile(crashFolder + "/error.log").find("\r\n== [end of error.log] ==\r\n"), std::string::npos);
}

// ---- verdicts and folders, with fake services ----

struct FakeEnvironment final : nimbo::ExecutionEnvironment
{
    bool debugger = false;
    bool IsDebuggerPresent() override { return debugger; }
};

// Turns each call into one string, so a test can compare the whole sequence. The strings allocate,
// which is acceptable because these tests call ProcessCrash as an ordinary function and not from a
// signal.
struct RecordingReporter final : nimbo::CrashReporter
{
    std::vector<std::string> calls;
    bool sendAnswer = true;
    void SetInfo(const char* key, const char* value) override
    {
        // The value of "Time" changes from run to run and is left out; the key is kept, so its
        // place in the sequence is still checked.
        calls.push_back(std::string("SetInfo ") + key +
                        (std::string(key) == "Time" ? "" : std::string("=") + value));
    }
    // The argument order is description, then path, the reverse of CrashHandler::AddFile.
    void AddFile(const char* description, const char* path) override
    {
        calls.push_back(std::string("AddFile ") + description + " " + path);
    }
    bool Send(const char* text) override
    {
        calls.push_back(std::string("Send ") + text);
        return sendAnswer;
    }
};

// The real tool, with a create that can be made to fail for one file name.
struct FailingFileTool final : nimbo::WindowsFileTool
{
    nimbo::detail::WindowsFileToolImpl real;
    std::string failCreateOf;
    nimbo::FileHandle CreateFile(const char* path, uint32_t access, uint32_t share, void* security,
                                 uint32_t disposition, uint32_t flags,
                                 nimbo::FileHandle templateFile) override
    {
        const std::string text(path);
        // Compares the end of the path, so "error.log" matches that file in whatever crash folder
        // is used. The size test comes first to keep the subtraction from wrapping, and an empty
        // name makes nothing fail.
        if (!failCreateOf.empty() && text.size() >= failCreateOf.size() &&
            text.compare(text.size() - failCreateOf.size(), failCreateOf.size(), failCreateOf) == 0)
            return nimbo::kInvalidFileHandle;
        return real.CreateFile(path, access, share, security, disposition, flags, templateFile);
    }
    bool WriteFile(nimbo::FileHandle file, const void* data, uint32_t count, uint32_t* written,
                   void* o) override
    {
        return real.WriteFile(file, data, count, written, o);
    }
    bool DeleteFile(const char* path) override { return real.DeleteFile(path); }
    bool CreateDirectory(const char* path, void* security) override
    {
        return real.CreateDirectory(path, security);
    }
    bool RemoveDirectory(const char* path) override { return real.RemoveDirectory(path); }
};

// Gives the same answer for any address, so the fault counts as lying in this module whatever Rip
// holds.
bool SystemModule(uint64_t, char* path, size_t size)
{
    snprintf(path, size, "%s", "/windows/system32/NTDLL.DLL");
    return true;
}

long OtherFilter(host::ExceptionPointers*)
{
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string s_CallbackCopies; // when set, the callback writes this file into the folder

// The callback type carries no user data, so the file to write is chosen through s_CallbackCopies.
// The folder arrives with its closing slash, and the name is appended directly.
void CopyingCallback(const char* folder)
{
    if (!s_CallbackCopies.empty())
        std::ofstream(std::string(folder) + s_CallbackCopies) << "log";
}

class CrashHandlerVerdicts : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = MakeTemporaryFolder();
        m_PreviousEnvironment = nimbo::SetCurrentExecutionEnvironment(&m_Environment);
        m_PreviousReporter = nimbo::SetCurrentCrashReporter(&m_Reporter);
        m_PreviousTool = nimbo::SetCurrentWindowsFileTool(&m_Tool);
        // The in-progress flag belongs to the process and outlasts a handler; a report from an
        // earlier test would otherwise block this one.
        CrashHandler::ResetReportInProgressForTests();
        s_CallbackCopies.clear();
        m_Record.ExceptionCode = 0xC0000005;
        m_Record.NumberParameters = 2;
        // The address of a real function gives the report mapped code to read and a module to
        // find.
        m_Context.Rip = reinterpret_cast<uint64_t>(&CopyingCallback);
        m_Context.Rsp = reinterpret_cast<uint64_t>(m_Stack);
        m_Context.SegCs = 0x33;
        // A known pattern makes the stack rows predictable: the bytes A, B, C, D are 41 to 44 in
        // hex and read as the little-endian word 44434241.
        for (size_t i = 0; i < sizeof(m_Stack); ++i)
            m_Stack[i] = static_cast<char>('A' + i % 26);
    }
    void TearDown() override
    {
        nimbo::SetCurrentExecutionEnvironment(m_PreviousEnvironment);
        nimbo::SetCurrentCrashReporter(m_PreviousReporter);
        nimbo::SetCurrentWindowsFileTool(m_PreviousTool);
        nimbo::SetCrashModuleLookup(nullptr);
        CrashHandler::ResetReportInProgressForTests();
        nimbo::DeleteFolderRecursive(m_Folder.c_str());
    }
    // Refills and returns the same member each time, so a later call overwrites what an earlier
    // pointer refers to. Changes a test makes to m_Record beforehand are seen through it.
    host::ExceptionPointers* Crash()
    {
        m_Pointers = host::ExceptionPointers{SIGSEGV, nullptr, nullptr, &m_Record, &m_Context};
        return &m_Pointers;
    }
    // The prefix keeps other entries of the folder, such as "temp", out of the count.
    std::vector<std::string> CrashFolders() const
    {
        std::vector<std::string> names;
        for (const std::string& name : Entries(m_Folder))
            if (name.rfind("Crash_", 0) == 0)
                names.push_back(name);
        return names;
    }

    std::string m_Folder;
    FakeEnvironment m_Environment;
    RecordingReporter m_Reporter;
    FailingFileTool m_Tool;
    nimbo::ExecutionEnvironment* m_PreviousEnvironment = nullptr;
    nimbo::CrashReporter* m_PreviousReporter = nullptr;
    nimbo::WindowsFileTool* m_PreviousTool = nullptr;
    host::ExceptionRecord m_Record;
    host::ContextRecord m_Context;
    host::ExceptionPointers m_Pointers{0, nullptr, nullptr};
    alignas(16) char m_Stack[64];
};

TEST_F(CrashHandlerVerdicts, ADebuggerGivesZeroAndNoFolder)
{
    m_Environment.debugger = true;
    CrashHandler handler(nullptr, "App", "Info", m_Folder.c_str());
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_TRUE(CrashFolders().empty());
    EXPECT_TRUE(m_Reporter.calls.empty());
}

TEST_F(CrashHandlerVerdicts, ASilentReportIsWrittenWithoutABoxAndASecondCrashGivesNothing)
{
    CrashHandler handler(nullptr, "App", "Info", m_Folder.c_str());
    handler.SetCrashCallback(&CopyingCallback, true);
    handler.AddFile("/some/log.txt", "Output log file");
    testing::internal::CaptureStderr();
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_EXECUTE_HANDLER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(CrashFolders(), std::vector<std::string>{handler.GetCrashFolderName()});
    const std::string folder = handler.GetCrashFolder();
    EXPECT_EQ(folder, m_Folder + "/" + handler.GetCrashFolderName() + "/");
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"crash.dmp", "error.log"}));
    // The whole sequence is compared, order included. The registered log is handed on by its path
    // although no such file exists, and nothing is sent because the handler was built without a
    // reporter argument.
    EXPECT_EQ(m_Reporter.calls,
              (std::vector<std::string>{
                  "SetInfo AppName=App", "SetInfo Info=Info", "SetInfo FilesPath=" + folder,
                  "AddFile Error log " + folder + "error.log", "SetInfo Time",
                  "AddFile Error dump " + folder + "crash.dmp", "AddFile Output log file /some/log.txt"}));
    // The stack rows show the words and their characters.
    EXPECT_NE(
        ReadWholeFile(folder + "error.log").find("44434241 48474645 4c4b4a49 504f4e4d ABCDEFGHIJKLMNOP\r\n"),
        std::string::npos);

    // Cleared so that the check below sees only what the second crash would have added.
    m_Reporter.calls.clear();
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_TRUE(m_Reporter.calls.empty());
}

TEST_F(CrashHandlerVerdicts, WithoutSilentTheMessageNamesTheFolderOnStandardError)
{
    CrashHandler handler(nullptr, "App", "Info", m_Folder.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_EXECUTE_HANDLER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Oops!\nThe game crashed.\nThe crash report folder named \"" + handler.GetCrashFolderName() +
                  "\" next to game executable.\nIt would be great if you'd send it to the developer of the "
                  "game!\n");
}

TEST_F(CrashHandlerVerdicts, AFaultInAnIgnoredModuleGivesNothingAndKeepsBothFlags)
{
    nimbo::SetCrashModuleLookup(&SystemModule);
    CrashHandler handler(nullptr, "App", "Info", m_Folder.c_str());
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_TRUE(CrashFolders().empty());
    // With the default lookup back, the module no longer explains a refusal; what remains are the
    // flags set by the first crash.
    nimbo::SetCrashModuleLookup(nullptr);
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH); // handled
    // A new handler starts with its own m_Handled false, so its refusal has to come from the
    // process-wide flag.
    CrashHandler other(nullptr, "App", "Info", m_Folder.c_str());
    EXPECT_EQ(other.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH); // still in progress
    EXPECT_TRUE(CrashFolders().empty());
}

TEST_F(CrashHandlerVerdicts, InstallKeepsTheFirstHandlerAndOnlyTheInstalledOneRestoresTheSlot)
{
    // Install works on a fake slot here, so the test process keeps its real signal handling.
    host::ScopedFakeHost fakeHost;
    const host::UnhandledExceptionFilter before = &OtherFilter;
    fakeHost.signals.filter = before;
    auto first = std::make_unique<CrashHandler>(nullptr, "App", "Info", m_Folder.c_str());
    EXPECT_TRUE(first->Install());
    // Installing again succeeds and must not record the slot a second time: the saved filter would
    // then be the handler's own, and the check after reset would not find the earlier one.
    EXPECT_TRUE(first->Install());
    EXPECT_EQ(fakeHost.signals.filter, &nimbo::CrashHandlerExceptionFilter);
    {
        // Ends with the block so that its destructor runs while first is installed; a handler that
        // was never installed has to leave the slot alone.
        CrashHandler second(nullptr, "App", "Info", m_Folder.c_str());
        EXPECT_FALSE(second.Install());
        EXPECT_FALSE(second.IsInstalled());
        EXPECT_TRUE(first->IsInstalled());
    }
    EXPECT_EQ(fakeHost.signals.filter, &nimbo::CrashHandlerExceptionFilter);

    // A breakpoint under the handler's own filter lets the search go on.
    m_Record.ExceptionCode = 0x80000003;
    EXPECT_EQ(fakeHost.signals.filter(Crash()), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_TRUE(CrashFolders().empty());

    first.reset();
    EXPECT_EQ(fakeHost.signals.filter, before);
    EXPECT_EQ(nimbo::CrashHandlerExceptionFilter(Crash()), EXCEPTION_CONTINUE_SEARCH); // none installed
}

TEST_F(CrashHandlerVerdicts, AFailedErrorLogLeavesNoEmptyFolderButKeepsOneTheCallbackFilled)
{
    m_Tool.failCreateOf = "error.log";
    {
        CrashHandler handler(nullptr, "App", "Info", m_Folder.c_str());
        EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH);
        EXPECT_TRUE(CrashFolders().empty());
    }
    s_CallbackCopies = "output_log.txt";
    // Nothing resets the flag between the two handlers, so the second reaches its callback only
    // because a failed report gives up its claim, unlike a fault in an ignored module.
    CrashHandler handler(nullptr, "App", "Info", m_Folder.c_str());
    handler.SetCrashCallback(&CopyingCallback, true);
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH);
    ASSERT_EQ(CrashFolders().size(), 1u);
    EXPECT_EQ(Entries(handler.GetCrashFolder()), std::vector<std::string>{"output_log.txt"});
}

TEST_F(CrashHandlerVerdicts, AFailedDumpIsLeftOutAndTheReportGoesOn)
{
    m_Tool.failCreateOf = "crash.dmp";
    CrashHandler handler(nullptr, "App", "Info", m_Folder.c_str());
    handler.SetCrashCallback(nullptr, true);
    // The dump is optional where the error log is not: the verdict still says that a report was
    // written.
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_EXECUTE_HANDLER);
    EXPECT_EQ(Entries(handler.GetCrashFolder()), std::vector<std::string>{"error.log"});
}

TEST_F(CrashHandlerVerdicts, AHandOffRefusedByTheReporterDeletesTheWholeFolder)
{
    const char* previous = getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = previous != nullptr ? previous : "";
    // The variable is needed only while the constructor runs, since the folder path is settled
    // there. It is put back at once, before any check can leave the test early.
    setenv("TMPDIR", (m_Folder + "/temp").c_str(), 1);
    CrashHandler handler("reporter-argument", "App", "Info", m_Folder.c_str());
    if (previous != nullptr)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(handler.GetCrashFolderName().empty());
    // Dots in the folder name are escaped so that they match literally: "a.b" becomes "a\.b" in
    // the pattern.
    EXPECT_TRUE(std::regex_match(
        handler.GetCrashFolder(),
        std::regex(std::regex_replace(m_Folder, std::regex("[.]"), "\\.") + "/temp/crash_[0-9a-f]{32}/")))
        << handler.GetCrashFolder();
    s_CallbackCopies = "output_log.txt";
    handler.SetCrashCallback(&CopyingCallback, false);
    m_Reporter.sendAnswer = false;
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(m_Reporter.calls.back(), "Send ");
    // The folder goes even though the callback put a file in it, whereas a failed error log keeps
    // such a folder. Its parent "temp", which did not exist before, stays.
    EXPECT_FALSE(Exists(handler.GetCrashFolder()));
    EXPECT_TRUE(Exists(m_Folder + "/temp"));
}

TEST_F(CrashHandlerVerdicts, AFolderAlreadyThereGetsTheProcessIdInsteadOfBeingOverwritten)
{
    CrashHandler handler(nullptr, "App", "Info", m_Folder.c_str());
    handler.SetCrashCallback(nullptr, true);
    ASSERT_EQ(mkdir(handler.GetCrashFolder().c_str(), 0700), 0);
    std::ofstream(handler.GetCrashFolder() + "error.log") << "the other player's";
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_EXECUTE_HANDLER);
    // GetCrashFolder still names the folder chosen at construction. The report itself went to the
    // neighbour with "_" and the process id appended, so after a collision the getters do not lead
    // to it.
    EXPECT_EQ(ReadWholeFile(handler.GetCrashFolder() + "error.log"), "the other player's");
    const std::string beside = m_Folder + "/" + handler.GetCrashFolderName() + "_" + std::to_string(getpid());
    EXPECT_EQ(Entries(beside), (std::vector<std::string>{"crash.dmp", "error.log"}));
}

TEST_F(CrashHandlerVerdicts, AFolderPathTooLongForTheReportGivesNoReport)
{
    const std::string deep = m_Folder + "/" + std::string(1100, 'd');
    CrashHandler handler(nullptr, "App", "Info", deep.c_str());
    handler.SetCrashCallback(nullptr, true);
    EXPECT_EQ(handler.ProcessCrash(Crash()), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_TRUE(Entries(m_Folder).empty());
    CrashHandler next(nullptr, "App", "Info", m_Folder.c_str()); // the report is no longer in progress
    next.SetCrashCallback(nullptr, true);
    EXPECT_EQ(next.ProcessCrash(Crash()), EXCEPTION_EXECUTE_HANDLER);
}

TEST_F(CrashHandlerVerdicts, TwoThreadsCrashingTogetherLeaveOneCompleteReport)
{
    for (int round = 0; round < 5; ++round)
    {
        CrashHandler::ResetReportInProgressForTests();
        // A folder per round keeps rounds within the same moment from colliding on the crash
        // folder's name, which would send the report somewhere other than GetErrorLogPath.
        const std::string base = m_Folder + "/round" + std::to_string(round);
        mkdir(base.c_str(), 0700);
        CrashHandler handler(nullptr, "App", "Info", base.c_str());
        handler.SetCrashCallback(nullptr, true);
        std::atomic<int> ready{0};
        long verdicts[2] = {};
        host::ExceptionPointers* pointers = Crash();
        auto crash = [&](int index)
        {
            ready.fetch_add(1);
            // Both threads spin until the other has arrived, so that they enter ProcessCrash as
            // close together as possible.
            while (ready.load() < 2)
            {
            }
            verdicts[index] = handler.ProcessCrash(pointers);
        };
        std::thread a(crash, 0), b(crash, 1);
        a.join();
        b.join();
        // The written verdict is 1 and the refused one 0, so a sum of 1 means that exactly one
        // thread wrote: 0 would be no report and 2 would be two.
        EXPECT_EQ(verdicts[0] + verdicts[1], 1) << round;
        const std::string log = ReadWholeFile(handler.GetErrorLogPath());
        EXPECT_EQ(log.rfind("App [version: Info]\r\n\r\n", 0), 0u);
        // Searching from position 1 skips the heading at the start; a second one would mean that
        // both threads wrote into the log.
        EXPECT_EQ(log.find("App [version: Info]", 1), std::string::npos);
        const std::string end = "\r\n== [end of error.log] ==\r\n";
        ASSERT_GE(log.size(), end.size());
        EXPECT_EQ(log.substr(log.size() - end.size()), end);
    }
}
} // namespace
