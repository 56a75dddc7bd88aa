#pragma once
// Stand-in of the shell's verbs on files: "open" hands the path to the desktop's viewer
// (xdg-open, started with an argument vector, never through a shell command string); no other
// verb exists here. Results follow the shell's convention: above 32 is success. Tests replace the
// function through SetShellExecuteForTests. Any thread may call it.
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using ShellExecuteFunction = int (*)(const char* verb, const char* path);

namespace shellexecute_detail
{
constexpr int kSuccess = 42;
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;

inline int SpawnViewer(const char* verb, const char* path)
{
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

inline ShellExecuteFunction& Function()
{
    static ShellExecuteFunction s_Function = SpawnViewer;
    return s_Function;
}
} // namespace shellexecute_detail

inline int ShellExecuteUTF8(const char* verb, const char* path)
{
    return shellexecute_detail::Function()(verb, path);
}

// Test seam: null restores the real shell.
inline void SetShellExecuteForTests(ShellExecuteFunction function)
{
    shellexecute_detail::Function() = function ? function : shellexecute_detail::SpawnViewer;
}
