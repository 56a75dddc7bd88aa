#pragma once
// The engine's native stack walker: one log line per frame (address, module, symbol, and the
// source file and line of the executable's own frames where its line tables have them) through the
// player log, a fallback line when no frame can be captured, and names for frames in code the
// managed runtime compiled at run time (asked of the scripting host through a hook it installs;
// until then such frames stay unresolved). Module loading prints nothing. Not thread-safe: one
// walk at a time.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/StackWalker.h"

#include <cerrno>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

// (function name, error code, address): told of a failing symbol-helper call.
using StackWalkerErrorCallback = void (*)(const char* functionName, int errorCode, uint64_t address);

// The managed method whose compiled code contains an address.
struct JitFrameInfo
{
    const char* methodName = nullptr;
    const char* fullName = nullptr;
    const char* sourceFile = nullptr;
    uint32_t line = 0;
};
using JitFrameLookup = bool (*)(uint64_t address, JitFrameInfo& info);
inline JitFrameLookup& EngineJitFrameLookup()
{
    static JitFrameLookup lookup = nullptr;
    return lookup;
}
// Installed by the scripting host once its runtime is bound; null uninstalls.
inline void SetJitFrameLookup(JitFrameLookup lookup)
{
    EngineJitFrameLookup() = lookup;
}

// Frame capture, replaceable by tests: fills up to capacity addresses, returns the count.
using FrameCaptureFunc = int (*)(void** frames, int capacity);
inline FrameCaptureFunc& EngineFrameCapture()
{
    static FrameCaptureFunc capture = nullptr;
    return capture;
}

// How long a walk waits for addr2line's answer before it gives up on lines (10 s by default),
// replaceable by tests: reading a large build's line tables can outlast it on a loaded machine.
inline int& EngineLineLookupSeconds()
{
    static int seconds = 10;
    return seconds;
}

class EngineStackWalker : public StackWalker
{
public:
    // The error callback is told of failing symbol-helper calls; the lookups here (backtrace,
    // dladdr) report no error of their own, so it is never called.
    EngineStackWalker(int options, StackWalkerErrorCallback /*errorCallback*/)
        : StackWalker(options, nullptr, 0, nullptr)
    {
    }

    void LoadModules() {}

    // Prints the calling thread's frames (after this one); returns the frame count printed, or 0
    // after the line "<Missing stacktrace information>" when none was captured.
    int ShowCallstack(void* thread = nullptr, const void* context = nullptr, int maxFrames = 1024)
    {
        (void)thread;
        (void)context;
        if (maxFrames <= 0)
            maxFrames = 1;
        // The crash path walks from inside the fatal-signal handler (on its 64 KB stack), where
        // nothing may be allocated: the frames stay on the stack, at most the kit's 1024.
        constexpr int kMostFrames = 1024;
        const int capacity = (maxFrames < kMostFrames ? maxFrames : kMostFrames) + 1; // this frame is dropped
        void* frames[kMostFrames + 1];
        const int captured =
            EngineFrameCapture() ? EngineFrameCapture()(frames, capacity) : backtrace(frames, capacity);
        if (captured <= 1)
        {
            OnOutput("<Missing stacktrace information>\n");
            return 0;
        }
        // Off the handler's small stack; one walk at a time.
        static SourceLines lines;
        lines.count = 0;
        if ((Options() & RetrieveLine) != 0)
            FindExecutableLines(frames + 1, captured - 1, lines);
        CallstackEntry entry;
        for (int i = 1, next = 0; i < captured; ++i)
        {
            // Never demangled here: the demangler allocates, and this walk runs in the
            // fatal-signal handler, maybe inside the allocator. The executable's own frames get
            // their readable names from addr2line's child below; others keep the stored symbol.
            ResolveFrame(frames[i], entry, false);
            if (entry.moduleName[0] == '\0')
                ResolveJitFrame(entry.offset, entry);
            if (next < lines.count && lines.frame[next] == i - 1)
            {
                if (lines.file[next][0] != '\0')
                {
                    std::snprintf(entry.lineFileName, sizeof(entry.lineFileName), "%s", lines.file[next]);
                    entry.lineNumber = lines.line[next];
                }
                if (lines.function[next][0] != '\0')
                {
                    std::snprintf(entry.undFullName, sizeof(entry.undFullName), "%s", lines.function[next]);
                    std::snprintf(entry.undName, sizeof(entry.undName), "%s", lines.function[next]);
                }
                ++next;
            }
            OnCallstackEntry(i == 1 ? firstEntry : nextEntry, entry);
        }
        std::memset(&entry, 0, sizeof(entry));
        OnCallstackEntry(lastEntry, entry);
        return captured - 1;
    }

    // Names a frame of code compiled at run time; false leaves the frame unresolved.
    static bool ResolveJitFrame(uint64_t address, CallstackEntry& entry)
    {
        JitFrameInfo info;
        if (EngineJitFrameLookup() == nullptr || !EngineJitFrameLookup()(address, info))
            return false;
        // The kit's names hold 1023 characters; the longer form of the method name is cut alike.
        std::snprintf(entry.name, sizeof(entry.name), "%s", info.methodName ? info.methodName : "");
        std::snprintf(entry.undName, sizeof(entry.undName), "%s", info.methodName ? info.methodName : "");
        std::snprintf(entry.undFullName, sizeof(entry.undFullName), "%s", info.fullName ? info.fullName : "");
        std::snprintf(entry.lineFileName, sizeof(entry.lineFileName), "%s",
                      info.sourceFile ? info.sourceFile : "");
        std::snprintf(entry.moduleName, sizeof(entry.moduleName), "%s", "Mono JIT Code");
        entry.lineNumber = info.line;
        return true;
    }

    // The demangled function, source file and line of frames in the executable's own code (the
    // player links every engine library into it), at most kMostLineFrames of them, in frame order;
    // an empty text where addr2line knew none.
    static constexpr int kMostLineFrames = 128;
    struct SourceLines
    {
        int count = 0;
        int frame[kMostLineFrames];       // index into the frames given
        char function[kMostLineFrames][512];
        char file[kMostLineFrames][256];
        uint32_t line[kMostLineFrames];
    };

    // Asks binutils' addr2line in a child process for the demangled names and lines of the frames
    // that lie in the executable, from its symbol and line tables: the walk runs in the fatal-signal handler,
    // where reading debug information in process is out of the question, while pipe, _Fork, exec, poll and
    // wait are safe there (fork is not: its handlers take the allocators' locks, which the crashed thread may
    // hold with another thread waiting on it). Frames it cannot place, and every frame without the tool, a
    // build without line tables or after EngineLineLookupSeconds(), get none.
    static void FindExecutableLines(void* const* frames, int count, SourceLines& lines)
    {
        lines.count = 0;
        Dl_info self;
        if (dladdr(reinterpret_cast<void*>(&EngineStackWalker::FindExecutableLines), &self) == 0 ||
            self.dli_fbase == nullptr)
            return;
        // A position-independent executable is asked by offsets from its load address.
        const bool relative = reinterpret_cast<const Elf64_Ehdr*>(self.dli_fbase)->e_type == ET_DYN;
        static char executable[64];
        std::snprintf(executable, sizeof(executable), "/proc/%d/exe", static_cast<int>(getpid()));
        static char addresses[kMostLineFrames][24];
        const char* arguments[kMostLineFrames + 6] = {"addr2line", "-f", "-C", "-e", executable};
        int argumentCount = 5;
        for (int i = 0; i < count && lines.count < kMostLineFrames; ++i)
        {
            Dl_info info;
            if (frames[i] == nullptr || dladdr(frames[i], &info) == 0 || info.dli_fbase != self.dli_fbase)
                continue;
            // A return address: the call before it is the frame's line.
            const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]) - 1 -
                                      (relative ? reinterpret_cast<uintptr_t>(self.dli_fbase) : 0);
            std::snprintf(addresses[lines.count], sizeof(addresses[0]), "0x%" PRIxPTR, address);
            arguments[argumentCount++] = addresses[lines.count];
            lines.frame[lines.count++] = i;
        }
        arguments[argumentCount] = nullptr;
        const int asked = lines.count;
        lines.count = 0;
        int ends[2];
        if (asked == 0 || pipe(ends) != 0)
            return;
        const pid_t child = _Fork();
        if (child == 0)
        {
            dup2(ends[1], STDOUT_FILENO);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                dup2(quiet, STDERR_FILENO);
            close(ends[0]);
            close(ends[1]);
            execv("/usr/bin/addr2line", const_cast<char* const*>(arguments));
            _exit(127);
        }
        close(ends[1]);
        static char output[kMostLineFrames * 800];
        size_t used = 0;
        const int mostWaits = EngineLineLookupSeconds() * 10; // polls of 100 ms
        for (int waited = 0; child > 0 && waited < mostWaits && used < sizeof(output) - 1;)
        {
            pollfd readable{ends[0], POLLIN, 0};
            const int ready = poll(&readable, 1, 100);
            // The child's end interrupts the wait where a SIGCHLD handler is installed (the managed
            // runtime's).
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
            {
                ++waited;
                continue;
            }
            const ssize_t got = ready > 0 ? read(ends[0], output + used, sizeof(output) - 1 - used) : -1;
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            used += static_cast<size_t>(got);
        }
        close(ends[0]);
        if (child > 0)
        {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        output[used] = '\0';
        // Two lines per address: the function ("??" when unknown), then "file:line" ("??:0" or
        // "file:?" when unknown), the second possibly followed by " (discriminator n)".
        const char* text = output;
        for (int k = 0; k < asked && *text != '\0'; ++k)
        {
            const char* functionEnd = std::strchr(text, '\n');
            if (functionEnd == nullptr)
                break;
            const char* function = text;
            text = functionEnd + 1;
            const char* end = std::strchr(text, '\n');
            if (end == nullptr)
                break;
            const char* colon = end;
            while (colon > text && *colon != ':')
                --colon;
            const unsigned long line = colon > text ? std::strtoul(colon + 1, nullptr, 10) : 0;
            const bool hasFunction = !(functionEnd - function == 2 && function[0] == '?' && function[1] == '?');
            const bool hasLine = line > 0 && !(colon - text == 2 && text[0] == '?' && text[1] == '?');
            if (hasFunction || hasLine)
            {
                const int slot = lines.count++;
                lines.frame[slot] = lines.frame[k];
                std::snprintf(lines.function[slot], sizeof(lines.function[0]), "%.*s",
                              hasFunction ? static_cast<int>(functionEnd - function) : 0, function);
                lines.file[slot][0] = '\0';
                lines.line[slot] = 0;
                if (hasLine)
                {
                    // The build folder sits in the source tree: "<build>/../Runtime/..." reads as
                    // the source path.
                    const char* file = text;
                    for (const char* up = text; up + 4 <= colon; ++up)
                        if (std::memcmp(up, "/../", 4) == 0)
                            file = up + 4;
                    std::snprintf(lines.file[slot], sizeof(lines.file[0]), "%.*s", static_cast<int>(colon - file), file);
                    lines.line[slot] = static_cast<uint32_t>(line);
                }
            }
            text = end + 1;
        }
    }

protected:
    // "address (module) function", or "address (module) [file:line] function" where the line
    // is known.
    void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry) override
    {
        if (type == lastEntry)
            return;
        const char* module = entry.moduleName[0] ? entry.moduleName : "<unknown>";
        const char* function = entry.undFullName[0] ? entry.undFullName : "<unknown>";
        if (entry.lineFileName[0] != '\0' && entry.lineNumber > 0)
            PrintToConsole("0x%016" PRIx64 " (%s) [%s:%u] %s\n", entry.offset, module, entry.lineFileName,
                           entry.lineNumber, function);
        else
            PrintToConsole("0x%016" PRIx64 " (%s) %s\n", entry.offset, module, function);
    }
    void OnOutput(const char* text) override { PrintToConsole("%s", text); }
};
