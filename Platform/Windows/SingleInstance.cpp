/*
 * Lets a starting player find a running one and raise its window. The first process takes a file
 * lock and runs a listener thread on a Unix socket; a later one finds the lock held and sends a
 * fixed-size record to that socket. The listener posts the question to the main window and waits
 * on a table entry, which the window's procedure fills through AnswerIdentityMessage, and the
 * result travels back as an answer record. IsAnotherInstanceRunning must come before
 * BringOtherToFront, because only the search stores the socket to ask.
 */
#include "Platform/Windows/SingleInstance.h"

#include "Platform/Host/CallTrace.h"
#include "Platform/Host/HostProcess.h"
#include "Platform/Host/HostWindows.h"
#include "Runtime/Core/Utilities/HashString32.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Ask allows this long for the reply to arrive, and Serve spends the same budget on reading the
// request and waiting for the window together.
constexpr int kAnswerMilliseconds = 200;
using Clock = std::chrono::steady_clock;

// Writes the lowest byte first whatever the processor's byte order: 0xC001 becomes 01 C0 00 00.
void PutWord(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* in)
{
    // Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

// Reads exactly size bytes before the deadline; false on time-out, end or error.
bool ReadExactly(int socket, uint8_t* out, size_t size, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < size)
    {
        // The remaining time is worked out anew on each turn, so a peer that sends single bytes
        // cannot stretch the wait. Less than a whole millisecond left rounds to 0 and counts as a
        // time-out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{socket, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = recv(socket, out + done, size - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool WriteRecord(int socket, const SingleInstanceRecord& record)
{
    uint8_t bytes[SingleInstanceRecord::kSize];
    EncodeSingleInstanceRecord(record, bytes);
    // MSG_NOSIGNAL turns a peer that has closed into a failed send instead of a SIGPIPE, which
    // would end the process by default. A partial send also counts as failure.
    return send(socket, bytes, sizeof(bytes), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(bytes));
}

bool ReadRecord(int socket, SingleInstanceRecord& record, Clock::time_point deadline)
{
    uint8_t bytes[SingleInstanceRecord::kSize];
    return ReadExactly(socket, bytes, sizeof(bytes), deadline) &&
           DecodeSingleInstanceRecord(bytes, sizeof(bytes), record);
}

// The peer must run as our own user.
bool IsPeerOurUser(int socket)
{
    // The kernel supplies these credentials, so they do not depend on anything the peer writes.
    // Both the asking and the answering side check them.
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == getuid();
}

// A folder of our own (0700) under `parent`; empty when it is not usable.
std::string OwnFolderUnder(const std::filesystem::path& parent)
{
    const std::string folder = (parent / ("nimbo-player-" + std::to_string(getuid()))).string();
    struct stat info{};
    // The result is ignored because the folder usually exists already; the checks below decide.
    // lstat does not follow a symbolic link, so a link fails S_ISDIR, and a mode such as 0755
    // fails because 0755 & 077 is 055.
    mkdir(folder.c_str(), 0700);
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return std::string();
    return folder;
}

// $XDG_RUNTIME_DIR, else a folder of our own under the temporary folder; empty when neither is
// usable.
std::string GuardFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info{};
    // A relative value is passed over, since it would name different folders for processes started
    // in different places.
    if (runtime != nullptr && *runtime == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return runtime;
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error)
        return std::string();
    return OwnFolderUnder(temporary);
}

// A socket's path must fit its address (107 bytes). A longer one (a long temporary folder or game
// name) would leave the first instance unreachable and every later start running beside it, so it
// takes a name both instances derive alike (the full name's hash; the identity answer still tells
// another game apart), in our folder under /tmp when even that is too long.
std::string SocketPathFor(const std::string& folder, const std::string& name)
{
    constexpr size_t kLimit = sizeof(sockaddr_un::sun_path);
    std::string path = folder + "/" + name + ".sock";
    // Strictly less leaves room for the terminating null. With the folder "/run/user/1000" (14
    // characters), the slash and ".sock" take 6 more, so a name of up to 87 characters fits in
    // 107.
    if (path.size() < kLimit)
        return path;
    // Eight hex digits and the null. The short file name is then 19 characters whatever the length
    // of the game's name.
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(HashString32(name.c_str(), name.size())));
    const std::string shortName = std::string("guard-") + hex + ".sock";
    path = folder + "/" + shortName;
    if (path.size() < kLimit)
        return path;
    const std::string fallback = OwnFolderUnder("/tmp");
    return fallback.empty() ? std::string() : fallback + "/" + shortName;
}

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    // Zeroing the whole address also supplies the null after the path, as the copy below leaves it
    // out.
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

std::unique_ptr<SingleInstance>& GlobalGuard()
{
    static std::unique_ptr<SingleInstance> s_Guard;
    return s_Guard;
}
} // namespace

// A request the listener handed to the main window, waiting for its procedure's answer.
struct SingleInstance::Pending
{
    // Both fields are written and read under s_PendingLock, because the window's thread fills them
    // while the listener waits.
    bool answered = false;
    UINT value = 0;
};

namespace
{
std::mutex s_PendingLock;
std::condition_variable s_PendingAnswered;
std::map<uintptr_t, SingleInstance::Pending*>* s_PendingTable = nullptr;
// Ids only count up, so an answer arriving after its question timed out finds no entry instead of
// another question's.
uintptr_t s_NextPending = 1;
} // namespace

void EncodeSingleInstanceRecord(const SingleInstanceRecord& record, uint8_t (&bytes)[SingleInstanceRecord::kSize])
{
    // Six 32-bit words: magic, kind, value, a zero word, then the low and high halves of the
    // token. DecodeSingleInstanceRecord reads the same offsets, so the two must change together.
    PutWord(bytes, SingleInstanceRecord::kMagic);
    PutWord(bytes + 4, record.kind);
    PutWord(bytes + 8, record.value);
    PutWord(bytes + 12, 0);
    PutWord(bytes + 16, static_cast<uint32_t>(record.token));
    PutWord(bytes + 20, static_cast<uint32_t>(record.token >> 32));
}

bool DecodeSingleInstanceRecord(const uint8_t* bytes, size_t size, SingleInstanceRecord& record)
{
    if (bytes == nullptr || size != SingleInstanceRecord::kSize || GetWord(bytes) != SingleInstanceRecord::kMagic ||
        GetWord(bytes + 12) != 0)
        return false;
    const uint32_t kind = GetWord(bytes + 4);
    if (kind < SingleInstanceRecord::kIdentify || kind > SingleInstanceRecord::kAnswer)
        return false;
    const uint32_t value = GetWord(bytes + 8);
    // Registered message ids live in 0xC000..0xFFFF; an answer may also be 0 (no answer).
    if ((value < 0xC000 || value > 0xFFFF) && !(kind == SingleInstanceRecord::kAnswer && value == 0))
        return false;
    // The record is written only after every check has passed, so a refused message leaves the
    // caller's record untouched.
    record.kind = kind;
    record.value = value;
    record.token = uint64_t(GetWord(bytes + 16)) | (uint64_t(GetWord(bytes + 20)) << 32);
    return true;
}

std::string MakeSingleInstanceIdentity(const std::string& executablePath)
{
    // Keeps the end of the path, where the program's own name stands.
    // "/opt/games/demo/player.x86_64" has 29 characters, so it is kept whole and becomes
    // "-opt-games-demo-player-x86-64".
    std::string identity = executablePath.size() > 30 ? executablePath.substr(executablePath.size() - 30)
                                                      : executablePath;
    for (char& c : identity)
    {
        // Plain ASCII ranges do not depend on the locale, so two instances derive the same name.
        // Each byte of a multi-byte character becomes its own dash.
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            c = '-';
    }
    return identity;
}

std::string GetSessionDesktopName()
{
    // Wayland is asked first: with "wayland-0" and ":0" both set, the result is "wayland-0". An
    // empty variable counts as unset.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "console";
}

SingleInstance::SingleInstance(const std::string& identityName) : m_IdentityName(identityName)
{
    m_IdentityMessage = host::RegisterWindowMessage((identityName + "IdentityMessage").c_str());
    std::random_device random;
    // Marks this object's own requests, so that Serve can tell a question it sent to itself from
    // another instance's.
    m_Token = (uint64_t(random()) << 32) ^ random() ^ reinterpret_cast<uintptr_t>(this);
}

SingleInstance::~SingleInstance()
{
    // The byte wakes the listener's poll, and the join must finish before the descriptors are
    // closed, since the thread still uses them.
    if (m_Listener.joinable())
    {
        const char stop = 1;
        (void)!write(m_StopPipe[1], &stop, 1);
        m_Listener.join();
    }
    for (int fd : {m_StopPipe[0], m_StopPipe[1], m_ListenSocket})
        if (fd >= 0)
            close(fd);
    // Only an instance that bound the socket removes its file.
    if (m_ListenSocket >= 0)
        unlink(m_SocketPath.c_str());
    // Closing the file releases the lock, so it comes last: a successor that got the lock earlier
    // could bind a new socket, which the unlink above would then delete.
    if (m_LockFile >= 0)
        close(m_LockFile);
}

bool SingleInstance::IsAnotherInstanceRunning()
{
    // The search runs even when a test injects the answer, so the lock and the listener are set up
    // in either case.
    const bool found = Search();
    host::TraceCall("SingleInstance::IsAnotherInstanceRunning");
    return host::InjectableAnswer("SingleInstance::IsAnotherInstanceRunning", found);
}

bool SingleInstance::Search()
{
    if (m_IdentityMessage == 0)
        return false;
    std::string desktop = GetSessionDesktopName();
    // The name becomes part of a file name, and WAYLAND_DISPLAY may hold an absolute path:
    // "/run/user/1000/wayland-0" turns into "-run-user-1000-wayland-0".
    std::replace(desktop.begin(), desktop.end(), '/', '-');
    m_MutexName = m_IdentityName + "-SingleInstanceMutex-" + desktop;
    const std::string folder = GuardFolder();
    if (folder.empty())
        return false;
    const std::string base = folder + "/" + m_MutexName;
    m_SocketPath = SocketPathFor(folder, m_MutexName);

    bool alreadyExists = true; // our own earlier lock counts as taken, as the system's mutex does
    // A second search on this object skips the setup and goes straight to asking. If it holds the
    // lock itself, the question reaches its own listener, which sees its own token and does not
    // pass it to the window.
    if (m_LockFile < 0)
    {
        // The file stays on disk after use; what counts is the lock, which the kernel drops when
        // the holder ends, even by a crash. O_CLOEXEC keeps programs started later from inheriting
        // the descriptor and with it the lock.
        m_LockFile = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_LockFile < 0)
            return false;
        alreadyExists = flock(m_LockFile, LOCK_EX | LOCK_NB) != 0;
        if (!alreadyExists)
        {
            sockaddr_un address;
            if (pipe2(m_StopPipe, O_CLOEXEC) == 0 && MakeAddress(m_SocketPath, address))
            {
                // Done only while holding the lock, so it cannot take away the socket of a live
                // holder. Without it, bind would fail on the leftover file.
                unlink(m_SocketPath.c_str()); // a socket left by an ended holder
                m_ListenSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (m_ListenSocket >= 0 &&
                    (bind(m_ListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                     listen(m_ListenSocket, 4) != 0))
                {
                    close(m_ListenSocket);
                    // Back to -1, so that no listener starts and the destructor neither closes the
                    // descriptor again nor unlinks the path.
                    m_ListenSocket = -1;
                }
                if (m_ListenSocket >= 0)
                    m_Listener = std::thread([this] { Listen(); });
            }
        }
    }
    m_FoundSocket.clear();
    if (!alreadyExists)
        return false;
    SingleInstanceRecord answer;
    // A held lock alone is not enough: the holder must also answer with our message id. One whose
    // window is not set yet, or that stays silent, counts as not found.
    if (Ask(m_SocketPath, SingleInstanceRecord::kIdentify, answer) && answer.value == m_IdentityMessage)
        m_FoundSocket = m_SocketPath;
    return !m_FoundSocket.empty();
}

bool SingleInstance::BringOtherToFront()
{
    SingleInstanceRecord answer;
    const bool raised = !m_FoundSocket.empty() &&
                        Ask(m_FoundSocket, SingleInstanceRecord::kBringToFront, answer) &&
                        answer.value == m_IdentityMessage;
    host::TraceCall("SingleInstance::BringOtherToFront");
    return raised;
}

bool SingleInstance::Ask(const std::string& socketPath, SingleInstanceRecord::Kind kind, SingleInstanceRecord& answer)
{
    sockaddr_un address;
    if (!MakeAddress(socketPath, address))
        return false;
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
    SingleInstanceRecord request;
    request.kind = kind;
    request.value = m_IdentityMessage;
    request.token = m_Token;
    // The steps stop at the first failure, and the peer's user is checked before anything is sent.
    // The answer is meaningful only when this returns true.
    const bool done = connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                      IsPeerOurUser(connection) && WriteRecord(connection, request) &&
                      ReadRecord(connection, answer, deadline) && answer.kind == SingleInstanceRecord::kAnswer;
    close(connection);
    return done;
}

void SingleInstance::Listen()
{
    for (;;)
    {
        pollfd waits[2] = {{m_ListenSocket, POLLIN, 0}, {m_StopPipe[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the socket, so a stop request wins over a waiting connection. Any event
        // on the pipe ends the thread, a hang-up included.
        if (waits[1].revents != 0)
            return;
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        const int connection = accept4(m_ListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections are served one after another on this thread, so a stop request waits until
        // the current one is finished.
        Serve(connection);
        close(connection);
    }
}

void SingleInstance::Serve(int connection)
{
    if (!IsPeerOurUser(connection))
        return;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
    SingleInstanceRecord request;
    if (!ReadRecord(connection, request, deadline) || request.kind == SingleInstanceRecord::kAnswer)
        return;
    SingleInstanceRecord answer;
    answer.kind = SingleInstanceRecord::kAnswer;
    answer.token = m_Token;
    const HWND window = m_AnswerWindow.load();
    // The question goes to the window only if it carries our id, comes from another instance and a
    // window has been set.
    if (request.value == m_IdentityMessage && request.token != m_Token && window != nullptr)
    {
        // The main window's procedure answers; the listener only carries the question.
        Pending pending;
        uintptr_t id = 0;
        {
            std::lock_guard<std::mutex> lock(s_PendingLock);
            if (s_PendingTable == nullptr)
                s_PendingTable = new std::map<uintptr_t, Pending*>();
            // The message carries this id rather than the address of pending, which lives on this
            // stack frame and may be gone when a late message is handled.
            id = s_NextPending++;
            (*s_PendingTable)[id] = &pending;
        }
        if (host::PostMessage(window, m_IdentityMessage, request.kind, static_cast<LPARAM>(id)))
        {
            std::unique_lock<std::mutex> lock(s_PendingLock);
            // The predicate covers an answer given before the wait began as well as a spurious
            // wake-up. The deadline is the one that already limited the reading of the request.
            s_PendingAnswered.wait_until(lock, deadline, [&] { return pending.answered; });
        }
        std::lock_guard<std::mutex> lock(s_PendingLock);
        // Erased under the lock before pending goes out of scope, so the window's thread can no
        // longer reach it. On a time-out the value is 0, which the decoder accepts in an answer
        // and the asker sees as no match.
        s_PendingTable->erase(id);
        answer.value = pending.answered ? pending.value : 0;
    }
    WriteRecord(connection, answer);
}

// Called from the window's procedure: wParam holds the request's kind and lParam the id of the
// waiting entry. The result is 0 for messages that are not ours, so the procedure can tell them
// apart.
UINT SingleInstance::AnswerIdentityMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_IdentityMessage == 0 || message != m_IdentityMessage)
        return 0;
    if (wParam == SingleInstanceRecord::kBringToFront)
    {
        const HWND window = m_AnswerWindow.load();
        if (host::IsIconic(window))
            host::ShowWindow(window, SW_RESTORE);
        // SWP_NOMOVE and SWP_NOSIZE make the zeros for position and size ignored; only the place
        // in the window order changes.
        host::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    {
        std::lock_guard<std::mutex> lock(s_PendingLock);
        if (s_PendingTable != nullptr)
        {
            // No entry is found when the listener has stopped waiting, and the answer is then
            // dropped.
            auto it = s_PendingTable->find(static_cast<uintptr_t>(lParam));
            if (it != s_PendingTable->end())
            {
                it->second->answered = true;
                it->second->value = m_IdentityMessage;
            }
        }
    }
    s_PendingAnswered.notify_all();
    return m_IdentityMessage;
}

SingleInstance& GetSingleInstance()
{
    std::unique_ptr<SingleInstance>& guard = GlobalGuard();
    if (!guard)
        guard = std::make_unique<SingleInstance>(MakeSingleInstanceIdentity(host::GetProcess().GetExecutablePath()));
    return *guard;
}

SingleInstance* FindSingleInstance()
{
    // Null until GetSingleInstance has created the guard; looking it up here never takes the lock.
    return GlobalGuard().get();
}

void ResetSingleInstanceForTests()
{
    // Destroying the guard joins its listener and releases the lock, so the next GetSingleInstance
    // starts afresh within the same process.
    GlobalGuard().reset();
}

UINT AnswerSingleInstanceIdentity(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::unique_ptr<SingleInstance>& guard = GlobalGuard();
    // Does not create a guard, so a message arriving before the first GetSingleInstance gets 0 and
    // has no side effects.
    return guard ? guard->AnswerIdentityMessage(message, wParam, lParam) : 0;
}
