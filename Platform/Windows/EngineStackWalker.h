#pragma once
// Stand-in of the engine's native stack walker: one log line per frame (address, module, symbol)
// through the player log. Module loading prints nothing. Not thread-safe: one walk at a time.
#include "Platform/Windows/StackWalker.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cinttypes>

// (function name, error code, address): told of a failing symbol-helper call.
using StackWalkerErrorCallback = void (*)(const char* functionName, int errorCode, uint64_t address);

class EngineStackWalker : public StackWalker
{
public:
    EngineStackWalker(int options, StackWalkerErrorCallback errorCallback)
        : StackWalker(options, nullptr, 0, nullptr), m_ErrorCallback(errorCallback)
    {
    }

    void LoadModules() {}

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
