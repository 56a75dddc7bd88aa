/*
 * Checks digests, path conversion, message texts, the real-time clock and the stack walker. The
 * two MD5 implementations are compared with each other as well as with fixed values. The walker
 * tests steer the walk through settings that outlast any one walker (the line lookup time, the
 * frame capture and the JIT lookup), so the order of setting, walking and restoring matters.
 */
#include "Platform/Windows/EngineStackWalker.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string out;
    // Two digits and the NUL.
    char digits[3];
    for (size_t i = 0; i < count; ++i)
    {
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

TEST(Digests, KnownMessagesGiveTheStandardDigests)
{
    EXPECT_EQ(GenerateHash("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    uint8_t digest[20];
    // Null with size 0 is a valid empty message, not a failure.
    ASSERT_TRUE(ComputeCryptoDigest(nullptr, 0, true, digest));
    EXPECT_EQ(Hex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_TRUE(ComputeCryptoDigest("", 0, false, digest));
    EXPECT_EQ(Hex(digest, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    ASSERT_TRUE(ComputeMD5Digest("abc", 3, digest));
    EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digests, OwnMd5MatchesTheLibraryWhateverThePieces)
{
    std::string message;
    // Since 7 is odd, the low byte of i * 7 takes all 256 values within the first 256 steps, so
    // bytes above 0x7f are hashed too.
    for (int i = 0; i < 1000; ++i)
        message += static_cast<char>(i * 7);
    // The lengths sit at the padding's edges: 55 is the longest text whose padding and length fit
    // in one block, 56 needs a second, and 64 fills a block exactly.
    for (const std::string& text : {std::string("abc"), std::string(), std::string(55, 'x'),
                                    std::string(56, 'x'), std::string(64, 'y'), message})
    {
        uint8_t expected[16];
        ASSERT_TRUE(ComputeMD5Digest(text.data(), text.size(), expected));
        // Pieces of 1 and 63 leave the buffer partly full between calls, 64 keeps to block edges,
        // and 1000 passes each text whole.
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(1000)})
        {
            MD5_CTX context;
            MD5Init(&context);
            // The empty text makes no update call, so MD5Final then works on a context straight
            // from MD5Init.
            for (size_t at = 0; at < text.size(); at += piece)
                MD5Update(&context, text.data() + at, std::min(piece, text.size() - at));
            uint8_t digest[16];
            MD5Final(digest, &context);
            EXPECT_EQ(Hex(digest, 16), Hex(expected, 16)) << text.size() << " in pieces of " << piece;
        }
    }
}

TEST(WindowsPaths, SlashesBecomeBackslashesAndTooSmallBuffersStayEmpty)
{
    char16_t buffer[8];
    // Five units and the NUL make 6.
    EXPECT_EQ(Utf8ToWindowsPathBuffer("a/b/c", buffer, 8), 6);
    EXPECT_TRUE(std::u16string(buffer) == u"a\\b\\c");
    // The two bytes C3 A9 become one unit, so four bytes give three units and the NUL. This
    // function leaves the slash alone.
    EXPECT_EQ(Utf8ToWideBuffer("h\xC3\xA9/", buffer, 8), 4);
    EXPECT_TRUE(std::u16string(buffer) == u"h\u00e9/");
    // Capacity 5 would hold the characters but not the NUL, so the call fails as a whole.
    EXPECT_EQ(Utf8ToWindowsPathBuffer("a/b/c", buffer, 5), 0);
    EXPECT_EQ(buffer[0], u'\0');
    // The byte FF cannot occur in UTF-8, and the valid letters before it are not kept either.
    EXPECT_EQ(Utf8ToWideBuffer("bad\xFF", buffer, 8), 0);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(MessageTexts, InsertsAndOperationErrors)
{
    // The empty second argument leaves two spaces in a row. The '!' in the result is the fifth
    // argument, not the end of its type, and the final %% gives one '%'.
    EXPECT_TRUE(FormatMessageFromString(u"%1!s! %2!s! (%3!u!.%4!u!)%5!s!%%", {u"A", u"", 6u, 1u, u"!"}) ==
                u"A  (6.1)!%");
    // One argument used twice: as hexadecimal, then in decimal under the default type. %2 has no
    // argument and stays as written.
    EXPECT_TRUE(FormatMessageFromString(u"%1!#x! %1 %2", {255u}) == u"0xff 255 %2");

    const std::string text = FormatOperationError(5).c_str();
    const std::string prefix = "Operation has failed with error 0x5: ";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    EXPECT_EQ(text.substr(prefix.size()), std::strerror(5));
}

TEST(RealtimeClock, StartsNearZeroNeverDecreasesAndFollowsSleep)
{
    const double first = GetElapsedRealtime();
    EXPECT_LT(first, 600.0); // the first call of the process fixed the start before this
    double previous = first;
    for (int i = 0; i < 1000; ++i)
    {
        const double now = GetElapsedRealtime();
        // Equal readings are allowed, since two calls may fall within one tick of the clock.
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // previous is the last reading before the sleep. A sleep may overrun, which the quarter second
    // of tolerance allows for.
    EXPECT_NEAR(GetElapsedRealtime() - previous, 1.0, 0.25);
}

// Records what a walk reports, so the tests can inspect it afterwards. Neither override calls its
// base, so frames land only in entries and printed text only in output.
class RecordingWalker : public EngineStackWalker
{
public:
    RecordingWalker() : EngineStackWalker(StackWalker::OptionsAll, nullptr) {}
    std::string output;
    std::vector<CallstackEntry> entries;

protected:
    void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry) override
    {
        // The lastEntry call marks the end of the walk and is not a frame; leaving it out lets the
        // size of entries be compared with the count ShowCallstack returns.
        if (type != lastEntry)
            entries.push_back(entry);
    }
    void OnOutput(const char* text) override { output += text; }
};

TEST(EngineStackWalkerTests, PrintsTheCallersFramesOrTheMissingLine)
{
    // addr2line reads the whole executable's line tables: a sanitizer build's take seconds of
    // processor time, more than the walk's 10 s on a loaded machine. Whether lines come at all is
    // asked here, not how fast.
    const int lookupSeconds = EngineLineLookupSeconds();
    EngineLineLookupSeconds() = 600;
    RecordingWalker walker;
    EXPECT_GT(walker.ShowCallstack(), 0);
    // Restored before the first ASSERT, which would leave the test at once on failure.
    EngineLineLookupSeconds() = lookupSeconds;
    ASSERT_FALSE(walker.entries.empty());
    EXPECT_TRUE(walker.output.empty());
    // The caller, this test, is placed in its file from the executable's line tables (a sanitizer's
    // interception of the capture may come first).
    const auto caller = std::find_if(walker.entries.begin(), walker.entries.end(), [](const auto& entry)
                                     { return std::strstr(entry.lineFileName, "WinUtilsTests.cpp") != nullptr; });
    // Has to be an ASSERT, because caller is dereferenced below and the end iterator must not be.
    ASSERT_NE(caller, walker.entries.end());
    EXPECT_GT(caller->lineNumber, 0u);
    // Its name is readable, though the walk never demangles in process (it may run in the
    // fatal-signal handler, where nothing may allocate): addr2line's child names it.
    EXPECT_NE(std::strstr(caller->undFullName, "PrintsTheCallersFramesOrTheMissingLine_Test::TestBody()"), nullptr)
        << caller->undFullName;

    // A walk that gives up on addr2line at once keeps every frame, none of them placed.
    EngineLineLookupSeconds() = 0;
    RecordingWalker unplaced;
    // Both walks start in this function, so they meet the same number of frames.
    EXPECT_EQ(unplaced.ShowCallstack(), int(walker.entries.size()));
    EngineLineLookupSeconds() = lookupSeconds;
    EXPECT_EQ(unplaced.entries.size(), walker.entries.size());
    for (const auto& entry : unplaced.entries)
    {
        EXPECT_STREQ(entry.lineFileName, "") << entry.name;
        EXPECT_EQ(entry.lineNumber, 0u) << entry.name;
    }

    // A capture that finds no frames: the walk then returns 0 and prints the one line checked
    // below.
    EngineFrameCapture() = [](void**, int) { return 0; };
    RecordingWalker empty;
    EXPECT_EQ(empty.ShowCallstack(), 0);
    EngineFrameCapture() = nullptr;
    EXPECT_EQ(empty.output, "<Missing stacktrace information>\n");
    EXPECT_TRUE(empty.entries.empty());
}

TEST(EngineStackWalkerTests, FramesOutsideModulesAskTheJitLookup)
{
    EngineFrameCapture() = [](void** frames, int)
    {
        // Of these two frames only 0x1234 is expected as an entry; the null one is dropped.
        frames[0] = nullptr;
        frames[1] = reinterpret_cast<void*>(0x1234);
        return 2;
    };
    RecordingWalker unresolved;
    unresolved.ShowCallstack();
    ASSERT_EQ(unresolved.entries.size(), 1u);
    // With no lookup set, the frame is still reported, but with an empty module name.
    EXPECT_STREQ(unresolved.entries[0].moduleName, "");

    SetJitFrameLookup(
        [](uint64_t address, JitFrameInfo& info)
        {
            info.methodName = "Update";
            info.fullName = "Player:Update ()";
            info.sourceFile = "Player.cs";
            info.line = 12;
            // info is filled for any address, but only 0x1234 is claimed as JIT code, through the
            // return value.
            return address == 0x1234;
        });
    RecordingWalker resolved;
    resolved.ShowCallstack();
    // Lookup and capture are both cleared before the ASSERT below can leave the test.
    SetJitFrameLookup(nullptr);
    EngineFrameCapture() = nullptr;
    ASSERT_EQ(resolved.entries.size(), 1u);
    EXPECT_STREQ(resolved.entries[0].moduleName, "Mono JIT Code");
    EXPECT_STREQ(resolved.entries[0].undFullName, "Player:Update ()");
    EXPECT_STREQ(resolved.entries[0].lineFileName, "Player.cs");
    EXPECT_EQ(resolved.entries[0].lineNumber, 12u);
}
} // namespace
