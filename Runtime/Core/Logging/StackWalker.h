#pragma once
// Stand-in of the stack-walking kit over glibc: frames from backtrace, module and symbol from
// dladdr, names undecorated with the C++ ABI demangler unless the caller asks otherwise. It reads no source-line information and
// symbols are never downloaded; a symbol is found only when the module exports it. A subclass
// receives one entry per frame and a final "last" entry. A walker is not thread-safe: callers
// serialise walks. The kit's own frame is not reported. It sits in the core because the log
// attaches native traces from the first message on, in every program, with no platform layer
// started; the platform's crash walker derives from it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

class StackWalker
{
public:
    enum StackWalkOptions
    {
        RetrieveSymbol = 0x1,
        RetrieveLine = 0x2,
        RetrieveModuleInfo = 0x4,
        RetrieveFileVersion = 0x8,
        SymBuildPath = 0x10,
        SymUseSymSrv = 0x20,
        OptionsAll = 0x3f,
    };

    enum CallstackEntryType
    {
        firstEntry,
        nextEntry,
        lastEntry,
    };

    static constexpr int kMaxNameLength = 1024;

    struct CallstackEntry
    {
        uint64_t offset; // frame address, 0 when unknown
        char name[kMaxNameLength];
        char undName[kMaxNameLength];
        char undFullName[kMaxNameLength];
        uint32_t lineNumber;
        char lineFileName[kMaxNameLength];
        char moduleName[kMaxNameLength];
        uint64_t baseOfImage;
        char loadedImageName[kMaxNameLength];
    };

    StackWalker(int options, const char* symbolPath, int processId, void* process)
        : m_Options(options), m_SymbolPath(symbolPath), m_ProcessId(processId), m_Process(process)
    {
    }
    virtual ~StackWalker() = default;
    StackWalker(const StackWalker&) = delete;
    StackWalker& operator=(const StackWalker&) = delete;

    // Walks the calling thread (thread and context are accepted for the kit's shape; only the
    // current thread with a captured context is served). Returns false when no frame was captured.
    bool ShowCallstack(void* thread = nullptr, const void* context = nullptr, int maxFrames = 1024)
    {
        (void)thread;
        (void)context;
        if (maxFrames <= 0)
            maxFrames = 1;
        constexpr int kCapacity = 1024 + 1;
        void* frames[kCapacity];
        const int wanted = maxFrames + 1 < kCapacity ? maxFrames + 1 : kCapacity;
        const int captured = backtrace(frames, wanted);
        if (captured <= 1)
        {
            OnOutput("<Missing stacktrace information>\n");
            return false;
        }
        CallstackEntry entry;
        for (int i = 1; i < captured; ++i)
        {
            ResolveFrame(frames[i], entry);
            OnCallstackEntry(i == 1 ? firstEntry : nextEntry, entry);
        }
        std::memset(&entry, 0, sizeof(entry));
        OnCallstackEntry(lastEntry, entry);
        return true;
    }

    // Fills an entry for one code address: module and symbol when the address lies in a loaded
    // module, empty texts otherwise. The demangler allocates, so a walk that may run where the
    // heap cannot be trusted (a fatal-signal handler) asks for the symbol as it is stored.
    static void ResolveFrame(const void* address, CallstackEntry& entry, bool demangle = true)
    {
        std::memset(&entry, 0, sizeof(entry));
        entry.offset = reinterpret_cast<uintptr_t>(address);
        Dl_info info;
        if (address == nullptr || dladdr(address, &info) == 0)
            return;
        if (info.dli_fname != nullptr)
        {
            const char* base = std::strrchr(info.dli_fname, '/');
            CopyText(entry.moduleName, base ? base + 1 : info.dli_fname);
            CopyText(entry.loadedImageName, info.dli_fname);
            entry.baseOfImage = reinterpret_cast<uintptr_t>(info.dli_fbase);
        }
        if (info.dli_sname != nullptr)
        {
            CopyText(entry.name, info.dli_sname);
            int status = -1;
            char* demangled = demangle ? abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status) : nullptr;
            CopyText(entry.undFullName, status == 0 && demangled ? demangled : info.dli_sname);
            std::free(demangled);
            CopyText(entry.undName, entry.undFullName);
        }
    }

protected:
    virtual void OnLoadModule(const char* image, const char* module, uint64_t baseAddress, uint32_t size)
    {
        (void)image;
        (void)module;
        (void)baseAddress;
        (void)size;
    }
    virtual void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry) = 0;
    virtual void OnOutput(const char* text) = 0;
    int Options() const { return m_Options; }

private:
    static void CopyText(char (&destination)[kMaxNameLength], const char* source)
    {
        std::snprintf(destination, kMaxNameLength, "%s", source);
    }

    // Kept for the kit's shape; this stand-in walks only the calling process with every option.
    [[maybe_unused]] int m_Options;
    [[maybe_unused]] const char* m_SymbolPath;
    [[maybe_unused]] int m_ProcessId;
    [[maybe_unused]] void* m_Process;
};
