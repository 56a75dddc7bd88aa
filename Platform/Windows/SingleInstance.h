#pragma once
// The single-instance guard: a lock file named by the guard's name (the executable's identity
// and the session's display) marks a running player; a second start asks the holder, over a
// Unix-domain socket beside the lock, whether its main window answers the identity message, and
// can ask it to restore and raise that window. The holder's listener thread only posts the
// request into the main thread's queue: the answer comes from the main window's procedure, so a
// player without a main window is never found, and a guard never finds itself. Requests and
// answers are one fixed-size record each, read with a time limit, and only from a peer of our
// own user. Everything but the listener runs on the main thread.
#include "Platform/Host/HostTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// One request or answer on the guard's socket.
struct SingleInstanceRecord
{
    enum Kind : uint32_t
    {
        kIdentify = 1,     // does your main window answer this identity message?
        kBringToFront = 2, // restore and raise your main window
        kAnswer = 3,       // value: what the main window answered (0: nothing)
    };
    static constexpr uint32_t kMagic = 0x31495350; // "PSI1"
    static constexpr size_t kSize = 24;

    uint32_t kind = 0;
    uint32_t value = 0; // the identity message id
    uint64_t token = 0; // the asking guard's own token, so a guard never counts itself
};

void EncodeSingleInstanceRecord(const SingleInstanceRecord& record, uint8_t (&bytes)[SingleInstanceRecord::kSize]);
// False for anything but exactly one well-formed record.
bool DecodeSingleInstanceRecord(const uint8_t* bytes, size_t size, SingleInstanceRecord& record);

// The last 30 bytes of the path, every byte that is not an ASCII letter or digit made '-'.
std::string MakeSingleInstanceIdentity(const std::string& executablePath);
// The session's desktop: $WAYLAND_DISPLAY, else $DISPLAY, else "console".
std::string GetSessionDesktopName();

class SingleInstance
{
public:
    explicit SingleInstance(const std::string& identityName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool IsAnotherInstanceRunning();
    bool BringOtherToFront();
    // The identity message id when the message is the identity message, else 0.
    UINT AnswerIdentityMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The window whose procedure answers the requests of other players.
    void SetAnswerWindow(HWND window) { m_AnswerWindow.store(window); }

    const std::string& GetIdentityName() const { return m_IdentityName; }
    const std::string& GetMutexName() const { return m_MutexName; }
    UINT GetIdentityMessage() const { return m_IdentityMessage; }

    // A request the listener handed to the answer window.
    struct Pending;

private:
    bool Search();
    bool Ask(const std::string& socketPath, SingleInstanceRecord::Kind kind, SingleInstanceRecord& answer);
    void Listen();
    void Serve(int connection);

    std::string m_IdentityName;
    std::string m_MutexName;
    int m_LockFile = -1; // held for the life of the guard
    std::string m_FoundSocket; // the other instance's socket; empty when none was found
    UINT m_IdentityMessage = 0;
    uint64_t m_Token = 0;
    std::atomic<HWND> m_AnswerWindow{nullptr};
    int m_ListenSocket = -1;
    int m_StopPipe[2] = {-1, -1};
    std::string m_SocketPath;
    std::thread m_Listener;
};

// The process's guard, made on first use from the executable's path.
SingleInstance& GetSingleInstance();
// The guard when one was made, else null.
SingleInstance* FindSingleInstance();
// Test seam: the process's guard is released (its lock and listener go with it).
void ResetSingleInstanceForTests();
// What MainWindowProc asks first: the guard's answer when a guard exists, else 0.
UINT AnswerSingleInstanceIdentity(UINT message, WPARAM wParam, LPARAM lParam);
