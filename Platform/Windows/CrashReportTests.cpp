/*
 * Pins the exact output of the crash report code without crashing a process. The log tests send
 * text through the process-wide buffer into an in-memory file tool, flush it and compare the
 * bytes, so each starts from a reset buffer. The name tests call the helpers directly for
 * exception texts, file times, folder deletion, signal mapping and UTF conversion. The dump tests
 * build a small valid file byte by byte, then damage a copy in one spot per case and expect the
 * reader to refuse it with one specific message.
 */
#include "Platform/Windows/CrashDump.h"
#include "Platform/Windows/CrashReport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
// Records every write, so a test sees where the buffer was flushed.
struct RecordingFileTool final : nimbo::WindowsFileTool
{
    // One element per WriteFile call, so the boundaries between elements are the points where the
    // buffer was written out.
    std::vector<std::string> writes;
    nimbo::FileHandle CreateFile(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t,
                                 nimbo::FileHandle) override
    {
        // Any value but kInvalidFileHandle would do. The tests pass the same 3 straight to the log
        // functions, and this tool ignores it.
        return 3;
    }
    bool WriteFile(nimbo::FileHandle, const void* data, uint32_t count, uint32_t* written, void*) override
    {
        // Copies exactly count bytes: the data carries a length rather than a terminator, and the
        // sender's buffer is refilled after the write.
        writes.emplace_back(static_cast<const char*>(data), count);
        *written = count;
        return true;
    }
    bool DeleteFile(const char*) override { return true; }
    bool CreateDirectory(const char*, void*) override { return true; }
    bool RemoveDirectory(const char*) override { return true; }
    std::string All() const
    {
        std::string text;
        for (const std::string& write : writes)
            text += write;
        return text;
    }
};

class CrashLogText : public testing::Test
{
protected:
    // The text buffer outlives a test, so bytes left pending by an earlier one would otherwise
    // lead this test's first write.
    void SetUp() override { nimbo::ResetCrashLogBufferForTests(); }
    // Returns everything written since m_Tool.writes was last cleared, not just the newly flushed
    // part. A test that compares twice has to clear the writes in between.
    std::string Flushed()
    {
        nimbo::CrashLogFlush(m_Tool, 3);
        return m_Tool.All();
    }
    RecordingFileTool m_Tool;
};
} // namespace

TEST_F(CrashLogText, MoreThan7168PendingBytesAreWrittenBeforeTheNextLineKeepingLinesWhole)
{
    std::string expected;
    for (int i = 0; i < 300; ++i)
    {
        char line[128];
        snprintf(line, sizeof(line), "line %03d %s\r\n", i, std::string(60, 'a' + i % 26).c_str());
        nimbo::CrashLogPrintf(m_Tool, 3, "line %03d %s\r\n", i, std::string(60, 'a' + i % 26).c_str());
        expected += line;
    }
    EXPECT_EQ(Flushed(), expected);
    ASSERT_GT(m_Tool.writes.size(), 2u);
    // The last write is left out because it comes from the final flush and may be of any size.
    for (size_t i = 0; i + 1 < m_Tool.writes.size(); ++i)
    {
        EXPECT_GT(m_Tool.writes[i].size(), 7168u);
        // 7168 + 1024 is the full 8192-byte buffer. The line ending checked below shows that no
        // line was split across two writes.
        EXPECT_LE(m_Tool.writes[i].size(), 7168u + 1024u);
        EXPECT_EQ(m_Tool.writes[i].substr(m_Tool.writes[i].size() - 2), "\r\n");
    }
}

TEST_F(CrashLogText, TheFormatterKeepsThePrintfFormsTheLogUses)
{
    struct Case
    {
        std::string got, expected;
    };
    char out[256];
    // Every call reuses out, so the result is returned as a string copy before the next case
    // overwrites it.
    auto format = [&](auto... args)
    {
        nimbo::FormatCrashTextF(out, sizeof(out), args...);
        return std::string(out);
    };
    const Case cases[] = {
        {format("%08x|%016llx|%04x", 0xc0000005u, 0x1234abcdull, 0x33u), "c0000005|000000001234abcd|0033"},
        {format("%-10d|%d|%d%%", 42, -7, 5), "42        |-7|5%"},
        {format("%02x %s %u", 7u, "text", 4000000000u), "07 text 4000000000"},
        {format("%zu|%X|%c", size_t(12), 0xabu, 'z'), "12|AB|z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // Five bytes hold four characters and the NUL. The return value is the stored length, 4,
    // unlike snprintf, which would report the 9 characters wanted.
    char small[5];
    EXPECT_EQ(nimbo::FormatCrashTextF(small, sizeof(small), "%s", "truncated"), 4u);
    EXPECT_STREQ(small, "trun");
}

TEST_F(CrashLogText, AShortStackPrintsOnePaddedRowWithItsCharacters)
{
    // Words print as little-endian values, so the bytes A B C D appear as 44434241, while the
    // character column keeps memory order and shows 0x01 as a dot.
    alignas(8) const char stack[12] = {'A', 'B', 'C', 'D', 0x01, 'e', 'f', 'g', 'h', 'i', 'j', 0x7F};
    const uint64_t start = reinterpret_cast<uint64_t>(stack);
    // Words at offsets 0 and 4 end by offset 8. The third would end at 12, past the limit of 11,
    // so it is dropped whole.
    nimbo::WriteStackDump(m_Tool, 3, start, start + 11); // the third word would pass the end
    char address[32];
    snprintf(address, sizeof(address), "0x%016llx: ", static_cast<unsigned long long>(start));
    // A full row has four words. The two missing ones are padded with 9 spaces each, eight digits
    // and a separator, which makes the 18 that keep the character column aligned.
    EXPECT_EQ(Flushed(), std::string("\r\n\r\nStack:\r\n") + address + "44434241 67666501 " +
                             std::string(18, ' ') + "ABCD.efg\r\n\r\n");
}

TEST_F(CrashLogText, TheStackDumpStopsAfter2048WordsAndAtAnUnreadableAddress)
{
    // 4096 words are 16384 bytes, twice the 8192-byte limit, so the limit ends this dump and not
    // the stack base.
    std::vector<uint32_t> deep(4096, 0x41414141);
    const uint64_t start = reinterpret_cast<uint64_t>(deep.data());
    nimbo::WriteStackDump(m_Tool, 3, start, start + deep.size() * 4);
    const std::string text = Flushed();
    size_t rows = 0;
    // Sixteen letters directly before the line end occur once per row, since the words themselves
    // print as 41414141. The count expected is 2048 / 4 = 512 rows.
    for (size_t at = text.find("AAAAAAAAAAAAAAAA\r\n"); at != std::string::npos;
         at = text.find("AAAAAAAAAAAAAAAA\r\n", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2048u / 4);

    // A page with nothing behind it: the dump says so and ends.
    const long page = sysconf(_SC_PAGESIZE);
    // Two pages are mapped together and the second then loses all access. This guarantees an
    // unreadable neighbour, where the page after a single mapping might happen to be readable.
    void* guarded = mmap(nullptr, page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guarded, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(guarded) + page, page, PROT_NONE), 0);
    // Eight bytes before the boundary leave two readable words, zero because anonymous memory
    // starts zeroed. The third word falls on the closed page.
    const uint64_t nearEnd = reinterpret_cast<uint64_t>(guarded) + page - 8;
    m_Tool.writes.clear();
    nimbo::WriteStackDump(m_Tool, 3, nearEnd, nearEnd + 8192);
    const std::string faulted = Flushed();
    char row[64];
    snprintf(row, sizeof(row), "0x%016llx: 00000000 00000000 ", static_cast<unsigned long long>(nearEnd));
    // The message follows the second word directly: a row cut short by a failed read gets neither
    // padding nor a character column.
    EXPECT_EQ(faulted,
              std::string("\r\n\r\nStack:\r\n") + row + "Exception encountered during stack dump.\r\n");

    m_Tool.writes.clear();
    nimbo::WriteInstructionBytes(m_Tool, 3, reinterpret_cast<uint64_t>(guarded) + page - 2);
    EXPECT_EQ(
        Flushed(), "\r\nBytes at CS:RIP:\r\n00 00 " +
                       []
                       {
                           std::string unreadable;
                           for (int i = 0; i < 14; ++i)
                               unreadable += "?? ";
                           return unreadable;
                       }());
    munmap(guarded, page * 2);
}

TEST_F(CrashLogText, TheAccessViolationLineNamesReadOrWriteAndTheAddress)
{
    host::ExceptionRecord record;
    record.ExceptionCode = 0xC0000005;
    record.NumberParameters = 2;
    // Relies on a fresh record having zeroed parameters: 0 in the first means a read, and the
    // second is the address.
    nimbo::WriteAccessViolation(m_Tool, 3, record);
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0xdeadbeef;
    nimbo::WriteAccessViolation(m_Tool, 3, record);
    // The write parameters stay in place, so the count alone has to suppress the line.
    record.NumberParameters = 1; // too few parameters: no line
    nimbo::WriteAccessViolation(m_Tool, 3, record);
    EXPECT_EQ(Flushed(), "Read from location 0000000000000000 caused an access violation.\r\n"
                         "Write to location 00000000deadbeef caused an access violation.\r\n");
}

TEST(CrashReportNames, ExceptionCodesHaveTheirTextsAndAnythingElseIsUnknown)
{
    // 0x40000015 is the code SIGABRT receives in the signal test below. It has no text of its own
    // and shares the fallback with 0.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x40010005, "a Control-C"},
        {0x80000003, "a Breakpoint"},
        {0xC0000005, "an Access Violation"},
        {0xC000008C, "a Array Bounds Exceeded"},
        {0xC0000094, "an Integer Divide by Zero"},
        {0xC00000FD, "a Stack Overflow"},
        {0xE06D7363, "a Microsoft C++ Exception"},
        {0x40000015, "an Unknown exception type"},
        {0, "an Unknown exception type"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(nimbo::DescribeExceptionCode(c.first), c.second) << std::hex << c.first;
}

TEST(CrashReportNames, FileTimesComeInTwoSecondStepsAndNothingBefore1980)
{
    // A fixed offset keeps the expected texts independent of the machine's time zone.
    nimbo::SetLocalTimeOffsetForTests(0);
    char text[64];
    // The odd second 7 rounds down to 6, the two-second step of FAT times.
    nimbo::FormatFileTime(1577934247, text, sizeof(text)); // 2020-01-02 03:04:07 UTC
    EXPECT_STREQ(text, "2020-01-02_030406");
    nimbo::SetLocalTimeOffsetForTests(3600);
    nimbo::FormatFileTime(1577934247, text, sizeof(text));
    EXPECT_STREQ(text, "2020-01-02_040406");
    nimbo::SetLocalTimeOffsetForTests(0);
    // One second before the first representable moment gives an empty text; the next second,
    // 315532800, gives the first valid one.
    nimbo::FormatFileTime(315532799, text, sizeof(text)); // 1979-12-31 23:59:59
    EXPECT_STREQ(text, "");
    nimbo::FormatFileTime(315532800, text, sizeof(text));
    EXPECT_STREQ(text, "1980-01-01_000000");
    // Takes the real local offset again, so the test value does not stay behind in the process.
    nimbo::PrepareCrashReport();

    char guid[33];
    nimbo::CreateGuidHexString(guid);
    // Checks the form alone. The all-zero fallback would match as well.
    EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9a-f]{32}"))) << guid;
}

TEST(CrashReportNames, DeletingAFolderRemovesReadOnlyFilesAndSubfolders)
{
    std::string folder = TemporaryPath("nimbo-crashreportXXXXXX");
    // mkdtemp replaces the X characters in place, so the string is passed as writable data and
    // copied to base only afterwards.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string base = folder;
    ASSERT_EQ(mkdir((base + "/sub").c_str(), 0700), 0);
    std::ofstream(base + "/sub/locked.txt") << "x";
    std::ofstream(base + "/plain.txt") << "y";
    // Removing a file needs write permission on its folder, not on the file, so mode 0400 must not
    // stop the deletion.
    ASSERT_EQ(chmod((base + "/sub/locked.txt").c_str(), 0400), 0);
    EXPECT_TRUE(nimbo::DeleteFolderRecursive(folder.c_str()));
    struct stat status = {};
    EXPECT_NE(stat(folder.c_str(), &status), 0);
    // A folder that is already gone counts as a failure, and so does an empty path.
    EXPECT_FALSE(nimbo::DeleteFolderRecursive(folder.c_str()));
    EXPECT_FALSE(nimbo::DeleteFolderRecursive(""));
}

// Records built from signal contexts as the fatal-signal hook builds them.
TEST(CrashReportNames, SignalsBecomeTheirExceptionCodes)
{
    // The address and err fields feed the fake signal context; expected, parameters and write are
    // what the built record must hold.
    struct Case
    {
        int signal, code;
        uint64_t address, err;
        uint32_t expected;
        uint32_t parameters;
        uint64_t write;
    };
    // The stack pointer is set to 0x7000000ff010 below. The third case faults 16 bytes under it
    // and becomes a stack overflow without parameters, while the first two fault far away and stay
    // access violations.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 4, 0xC0000005, 2, 0},              // a read
        {SIGSEGV, SEGV_ACCERR, 0x1000, 6, 0xC0000005, 2, 1},         // a write (bit 1 of the fault code)
        {SIGSEGV, SEGV_MAPERR, 0x7000000ff000, 6, 0xC00000FD, 0, 0}, // just below the stack pointer
        {SIGFPE, FPE_INTDIV, 0, 0, 0xC0000094, 0, 0},
        {SIGFPE, FPE_FLTINV, 0, 0, 0xC0000090, 0, 0},
        {SIGILL, ILL_ILLOPC, 0, 0, 0xC000001D, 0, 0},
        {SIGILL, ILL_PRVOPC, 0, 0, 0xC0000096, 0, 0},
        {SIGBUS, BUS_ADRALN, 0, 0, 0x80000002, 0, 0},
        {SIGBUS, BUS_ADRERR, 0, 0, 0xC0000006, 0, 0},
        {SIGTRAP, 0, 0, 0, 0x80000003, 0, 0},
        {SIGABRT, 0, 0, 0, 0x40000015, 0, 0},
    };
    for (const Case& c : cases)
    {
        siginfo_t info = {};
        info.si_signo = c.signal;
        info.si_code = c.code;
        info.si_addr = reinterpret_cast<void*>(c.address);
        ucontext_t context = {};
        context.uc_mcontext.gregs[REG_ERR] = static_cast<greg_t>(c.err);
        context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(0x7000000ff010);
        context.uc_mcontext.gregs[REG_RIP] = 0x401000;
        // This register slot packs four 16-bit selectors: CS in the lowest bits, 0x33, and SS in
        // the highest, 0x2b. The checks on SegCs and SegSs prove both are unpacked.
        context.uc_mcontext.gregs[REG_CSGSFS] = static_cast<greg_t>(0x002b000000000033);
        host::ExceptionRecord record;
        host::ContextRecord registers;
        host::BuildExceptionRecord(c.signal, &info, &context, record, registers);
        EXPECT_EQ(record.ExceptionCode, c.expected) << c.signal << " " << c.code;
        EXPECT_EQ(record.NumberParameters, c.parameters) << c.signal << " " << c.code;
        if (c.parameters == 2)
        {
            EXPECT_EQ(record.ExceptionInformation[0], c.write);
            EXPECT_EQ(record.ExceptionInformation[1], c.address);
        }
        // The exception address is the instruction pointer. The address that was accessed goes
        // into the second parameter.
        EXPECT_EQ(record.ExceptionAddress, 0x401000u);
        EXPECT_EQ(registers.SegCs, 0x33u);
        EXPECT_EQ(registers.SegSs, 0x2bu);
    }
}

TEST(CrashReportNames, PathsConvertBetweenUtf8AndUtf16BothWays)
{
    // The last pair lies beyond U+FFFF: four UTF-8 bytes on one side, a surrogate pair on the
    // other.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"C:/Games/Crash_2020", u"C:/Games/Crash_2020"},
        {"J\xc3\xbcrgen/\xe6\x97\xa5\xe6\x9c\xac", u"J\u00fcrgen/\u65e5\u672c"},
        {"\xf0\x9f\x8e\xae", u"\U0001F3AE"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(nimbo::ConvertUtf8ToUtf16(c.first), c.second) << c.first;
        EXPECT_EQ(nimbo::ConvertUtf16ToUtf8(c.second), c.first) << c.first;
    }
    // Broken sequences and lone surrogates become the replacement character.
    EXPECT_EQ(nimbo::ConvertUtf8ToUtf16("a\xc3"), u"a\ufffd");
    // 0xC0 can never start a sequence and 0xAF is a stray continuation byte, so each gives its own
    // replacement and the valid z survives.
    EXPECT_EQ(nimbo::ConvertUtf8ToUtf16("\xc0\xafz"), u"\ufffd\ufffdz");
    EXPECT_EQ(nimbo::ConvertUtf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

// ---- the dump reader ----

namespace
{
// Appends integers in the dump's little-endian byte order, whatever the host's own order is.
struct DumpBytes
{
    std::vector<uint8_t> bytes;
    void U32(uint32_t value)
    {
        uint8_t b[4];
        nimbo::WriteLe32(b, value);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void U64(uint64_t value)
    {
        uint8_t b[8];
        nimbo::WriteLe64(b, value);
        bytes.insert(bytes.end(), b, b + 8);
    }
};

// A dump as the writer lays it out: header, exception, one module, a backtrace.
DumpBytes SmallDump()
{
    // The damage cases below address bytes by offset, so this order matters: the exception
    // record's length is at 12, the module count at 52 and the path length at 72. A field added
    // earlier shifts them all.
    DumpBytes dump;
    dump.bytes = {'N', 'D', 'M', 'P'};
    dump.U32(1);
    dump.U32(nimbo::kCrashDumpRecordException);
    dump.U32(28);
    dump.U32(0xC0000005);
    dump.U32(SIGSEGV);
    dump.U32(1);
    dump.U64(0);
    dump.U64(1234);
    dump.U32(nimbo::kCrashDumpRecordModules);
    // The count takes 4 bytes, the two 64-bit values and the path length 20, and the path 3, with
    // no terminator.
    dump.U32(4 + 20 + 3);
    dump.U32(1);
    dump.U64(0x400000);
    dump.U64(0x1000);
    dump.U32(3);
    dump.bytes.insert(dump.bytes.end(), {'/', 'a', 'b'});
    // The reader has to step over an unknown type by its length. The backtrace behind it would not
    // be found otherwise.
    dump.U32(99); // a record of a later writer
    dump.U32(2);
    dump.bytes.insert(dump.bytes.end(), {0, 0});
    dump.U32(nimbo::kCrashDumpRecordBacktrace);
    dump.U32(4 + 8);
    dump.U32(1);
    dump.U64(0x400010);
    return dump;
}
} // namespace

TEST(CrashDumpReader, ReadsWhatTheLayoutHoldsAndRefusesWhatRunsPastTheFile)
{
    const DumpBytes good = SmallDump();
    nimbo::CrashDump dump;
    ASSERT_TRUE(nimbo::ReadCrashDump(good.bytes.data(), good.bytes.size(), dump));
    EXPECT_EQ(dump.code, 0xC0000005u);
    EXPECT_EQ(dump.threadId, 1234u);
    ASSERT_EQ(dump.modules.size(), 1u);
    EXPECT_EQ(dump.modules[0].path, "/ab");
    EXPECT_EQ(dump.backtrace, std::vector<uint64_t>{0x400010});

    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The whole file is 109 bytes. Cutting 3 shortens the last payload; cutting 14 leaves 6 of the
    // 8 bytes of the last record header. The length 0xFFFFFFF0 added to the payload offset 16
    // would wrap to 0 in 32 bits, so the bounds check must not overflow. A path length of 4
    // exceeds its record by one byte.
    const Case cases[] = {
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); },
         "a record runs past the end of the file"},
        {"cut header", [](std::vector<uint8_t>& b) { b.resize(b.size() - 14); },
         "a record header is cut off"},
        {"record length past the file", [](std::vector<uint8_t>& b) { nimbo::WriteLe32(&b[12], 0xFFFFFFF0); },
         "a record runs past the end of the file"},
        {"module count", [](std::vector<uint8_t>& b) { nimbo::WriteLe32(&b[52], 1000000); },
         "the module count runs past the record"},
        {"module path", [](std::vector<uint8_t>& b) { nimbo::WriteLe32(&b[72], 4); },
         "a module runs past the record"},
        {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "no dump magic"},
        {"version", [](std::vector<uint8_t>& b) { b[4] = 2; }, "unknown format version"},
    };
    for (const Case& c : cases)
    {
        // Each case damages a fresh copy, so faults do not add up and the message belongs to this
        // case.
        std::vector<uint8_t> bad = good.bytes;
        c.damage(bad);
        LogCapture log;
        EXPECT_FALSE(nimbo::ReadCrashDump(bad.data(), bad.size(), dump)) << c.what;
        EXPECT_EQ(log.CountContaining(std::string("Crash dump is damaged: ") + c.message), 1u) << c.what;
    }
}
