#pragma once
// The shell the platform installs into the core's hook at start-up (Runtime/Core/Utilities/
// ShellExecute.h): "open" hands the path to the desktop's viewer (xdg-open, started with an
// argument vector, never through a shell command string); no other verb exists here. Results
// follow the shell's convention: above 32 is success. Any thread may call it.
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace shellviewer_detail
{
constexpr int kSuccess = 42;
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;
} // namespace shellviewer_detail

inline int OpenWithShellViewer(const char* verb, const char* path)
{
    using namespace shellviewer_detail;
    if (std::strcmp(verb, "open") != 0)
        return kNoAssociation;
    char program[] = "xdg-open";
    char* const argv[] = {program, const_cast<char*>(path), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return kFileNotFound;
    // The viewer may outlive the call; a detached waiter reaps it.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return kSuccess;
}
