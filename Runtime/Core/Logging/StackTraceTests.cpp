/*
 * Checks the stack text at three levels: the formatter with fixed inputs, the resolver with chosen
 * addresses, and whole walks on one and on several threads. Real traces differ from run to run, so
 * they are split into lines and matched against a pattern instead of a fixed text.
 */
#include "Runtime/Core/Logging/StackTrace.h"

#include "Runtime/Core/Logging/StackWalker.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace
{
// Sixteen digits means a 64-bit build. A module is either the unknown mark with its own
// parentheses or a name without any; the symbol may be empty.
const std::regex kFrameLine("0x[0-9A-F]{16} \\((\\(<unknown>\\)|[^()]+)\\) (\\[[^\\]]+:[0-9]+\\] .* |.*)");

// Splits at line feeds and drops them: "a\nb\n" gives two lines and ends with start at 4, the
// text's size. A tail without a line feed would leave start short and fail the check.
std::vector<std::string> Lines(const core::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != core::string::npos; start = end + 1)
        lines.emplace_back(text.c_str() + start, end - start);
    EXPECT_EQ(start, text.size()) << "every line ends with a line feed";
    return lines;
}

TEST(StackTrace, FramesAreFormattedWithOrWithoutSourceInformation)
{
    struct Case
    {
        uint64_t address;
        const char* module;
        const char* file;
        int line;
        const char* symbol;
        const char* expected;
    } cases[] = {
        {0x1234, "Player", "C:\\src\\Runtime\\Foo.cpp", 42, "Foo::Bar(int)",
         "0x0000000000001234 (Player) [Foo.cpp:42] Foo::Bar(int) \n"},
        {0xABCDEF, "libc.so.6", "", 0, "abort", "0x0000000000ABCDEF (libc.so.6) abort\n"},
        {0xABCDEF, "libc.so.6", "plain.cpp", 7, "f", "0x0000000000ABCDEF (libc.so.6) [plain.cpp:7] f \n"},
        {0x10, "", nullptr, 0, "", "0x0000000000000010 ((<unknown>)) \n"},
        {0x10, nullptr, nullptr, 0, nullptr, "0x0000000000000010 ((<unknown>)) \n"},
        {0, "Player", "a.cpp", 1, "f", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatStackFrame(c.address, c.module, c.file, c.line, c.symbol), c.expected) << c.expected;
}

TEST(StackTrace, CallingThreadsStackHasOneWellFormedLinePerFrame)
{
    // Starts with old text to show that the output is replaced, not extended.
    core::string trace("stale text");
    GetStackTrace(trace, 0);
    const std::vector<std::string> lines = Lines(trace);
    // Three lines at least, so that the subtraction of 2 below cannot wrap around.
    ASSERT_GE(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, kFrameLine)) << line;
    EXPECT_NE(trace.find("(libc.so.6)"), core::string::npos) << trace.c_str();

    core::string shorter;
    GetStackTrace(shorter, 2);
    // Both calls come from the same function and so have the same depth; skipping 2 must cost
    // exactly two lines.
    EXPECT_EQ(Lines(shorter).size(), lines.size() - 2);
    // More than the walker's limit of 1024 frames, so every entry is swallowed.
    GetStackTrace(shorter, 100000);
    EXPECT_EQ(shorter, "");
}

TEST(StackTrace, AddressOutsideEveryModuleHasNoModuleName)
{
    // An anonymous mapping belongs to no loaded module, so dladdr finds nothing for an address in
    // it.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    StackWalker::CallstackEntry entry;
    StackWalker::ResolveFrame(static_cast<char*>(page) + 16, entry);
    // The page can go before the checks, since the entry holds its texts in its own arrays.
    munmap(page, 4096);
    EXPECT_STREQ(entry.moduleName, "");
    EXPECT_STREQ(entry.undFullName, "");
    EXPECT_TRUE(std::regex_match(FormatStackFrame(entry.offset, entry.moduleName, entry.lineFileName,
                                                  static_cast<int>(entry.lineNumber), entry.undFullName)
                                     .c_str(),
                                 std::regex("0x[0-9A-F]{16} \\(\\(<unknown>\\)\\) \n")));

    // An exported function resolves to its module and undecorated name.
    StackWalker::ResolveFrame(reinterpret_cast<const void*>(&std::abort), entry);
    EXPECT_STREQ(entry.moduleName, "libc.so.6");
    EXPECT_STREQ(entry.undFullName, "abort");
}

TEST(StackTrace, ConcurrentWalksDoNotMixTheirOutput)
{
    std::vector<std::thread> threads;
    // One slot per thread, so the counts need no lock; they are read after the joins.
    std::vector<int> malformed(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&malformed, t]
            {
                for (int i = 0; i < 25; ++i)
                {
                    core::string trace;
                    GetStackTrace(trace, 0);
                    size_t count = 0;
                    for (const std::string& line : Lines(trace))
                        malformed[t] += !std::regex_match(line, kFrameLine), ++count;
                    // An empty trace has no line to fail the pattern, so it is counted as a
                    // failure here.
                    malformed[t] += count == 0;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(malformed, std::vector<int>(4, 0));
}
} // namespace
