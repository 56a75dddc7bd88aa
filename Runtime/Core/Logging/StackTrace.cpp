/*
 * Turns the calling thread's native stack into text. GetStackTrace takes the lock, empties the
 * string and runs one shared walker, whose frame callback formats each entry and appends it to
 * that string. The walker is created under the same lock, so two first callers cannot both create
 * it.
 */
#include "Runtime/Core/Logging/StackTrace.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/StackWalker.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Word.h"

#include <cinttypes>

namespace
{
// The walker and its output pointer are shared, so walks take turns.
Mutex s_StackTraceMutex;

class EngineStackWalker : public StackWalker
{
public:
    EngineStackWalker() : StackWalker(OptionsAll, nullptr, 0, nullptr) {}

    // The callbacks receive no caller data, so target and skip count are parked in members; the
    // pointer is dropped afterwards because the string belongs to the caller.
    void Walk(core::string& output, int framesToSkip)
    {
        m_Output = &output;
        m_FramesToSkip = framesToSkip;
        ShowCallstack(nullptr, nullptr, 1024);
        m_Output = nullptr;
    }

protected:
    void OnLoadModule(const char*, const char*, uint64_t, uint32_t) override {}

    void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry) override
    {
        // Counts entries as they arrive, the closing one included: with 2 to skip, the third entry
        // is the first one written.
        if (m_FramesToSkip > 0)
        {
            --m_FramesToSkip;
            return;
        }
        if (type == lastEntry || entry.offset == 0)
            return;
        // ResolveFrame leaves the source file empty, so walked frames take the short form of the
        // line.
        const core::string line = FormatStackFrame(entry.offset, entry.moduleName, entry.lineFileName,
                                                   static_cast<int>(entry.lineNumber), entry.undFullName);
        OnOutput(line.c_str());
    }

    // Also receives the kit's own message when no frame was captured.
    void OnOutput(const char* text) override
    {
        if (m_Output != nullptr)
            m_Output->append(text);
    }

private:
    core::string* m_Output = nullptr;
    int m_FramesToSkip = 0;
};

EngineStackWalker* s_StackWalker = nullptr; // created on first use, kept for the process
} // namespace

core::string FormatStackFrame(uint64_t address, const char* moduleName, const char* sourceFile,
                              int lineNumber, const char* symbolName)
{
    if (address == 0)
        return core::string();
    const char* module = moduleName != nullptr && moduleName[0] != '\0' ? moduleName : "(<unknown>)";
    const char* symbol = symbolName != nullptr ? symbolName : "";
    // The address as the 32-bit player printed "%p": upper-case hex, zero-padded to pointer width.
    constexpr int kDigits = static_cast<int>(sizeof(void*) * 2);
    if (sourceFile != nullptr && sourceFile[0] != '\0')
    {
        core::string file(sourceFile);
        ConvertBackslashesToSlashes(file);
        const size_t slash = file.rfind('/');
        // "C:\src\Foo.cpp" prints as "Foo.cpp". The pointer looks into the local copy, which must
        // live until Format returns.
        const char* fileName = file.c_str() + (slash == core::string::npos ? 0 : slash + 1);
        return Format("0x%0*" PRIX64 " (%s) [%s:%d] %s \n", kDigits, address, module, fileName, lineNumber,
                      symbol);
    }
    return Format("0x%0*" PRIX64 " (%s) %s\n", kDigits, address, module, symbol);
}

void GetStackTrace(core::string& output, int framesToSkip)
{
    Mutex::AutoLock lock(s_StackTraceMutex);
    output.clear();
    if (s_StackWalker == nullptr)
        s_StackWalker = NIMBO_NEW(EngineStackWalker, kMemMemoryProfiler);
    s_StackWalker->Walk(output, framesToSkip);
}
