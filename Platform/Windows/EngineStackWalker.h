#pragma once
// The engine's native stack walker: one log line per frame (address, module, symbol) through the
// player log, a fallback line when no frame can be captured, and names for frames in code the
// managed runtime compiled at run time (asked of the scripting host through a hook it installs;
// until then such frames stay unresolved). Module loading prints nothing. Not thread-safe: one
// walk at a time.
#include "Platform/Windows/StackWalker.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <execinfo.h>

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

class EngineStackWalker : public StackWalker
{
public:
    EngineStackWalker(int options, StackWalkerErrorCallback errorCallback)
        : StackWalker(options, nullptr, 0, nullptr), m_ErrorCallback(errorCallback)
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
        CallstackEntry entry;
        for (int i = 1; i < captured; ++i)
        {
            ResolveFrame(frames[i], entry);
            if (entry.moduleName[0] == '\0')
                ResolveJitFrame(entry.offset, entry);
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

protected:
    void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry) override
    {
        if (type == lastEntry)
            return;
        PrintToConsole("0x%016" PRIx64 " (%s) %s\n", entry.offset,
                       entry.moduleName[0] ? entry.moduleName : "<unknown>",
                       entry.undFullName[0] ? entry.undFullName : "<unknown>");
    }
    void OnOutput(const char* text) override { PrintToConsole("%s", text); }

private:
    StackWalkerErrorCallback m_ErrorCallback;
};
