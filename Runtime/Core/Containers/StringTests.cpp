#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Containers/CommonStringTable.h"
#include "Runtime/Core/Containers/SharedConstString.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Core/Utilities/PlayerUtility.h"
#include "Runtime/Core/Containers/CommonStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
class CommonStrings : public ::testing::Test
{
protected:
    // The table is built by its runtime static; running the pending ones twice is harmless.
    void SetUp() override { ExecutePendingRuntimeStaticInitializers(); }
};
} // namespace

TEST(EngineString, FifteenCharactersStayInlineAndTheSixteenthAllocatesWithLabelString)
{
    AllocationRecorder recorder;
    core::string s(15, 'x');
    EXPECT_TRUE(recorder.Events().empty());
    s.push_back('y');
    const auto allocations = recorder.Events(MemoryTestEvent::kAllocate);
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].label, kMemString);
    EXPECT_EQ(allocations[0].alignment, 16);
    EXPECT_EQ(s.c_str(), allocations[0].ptr);
    EXPECT_EQ(std::strcmp(GetMemoryLabelName(allocations[0].label), "String"), 0);
    void* block = allocations[0].ptr;
    s = core::string();
    s.shrink_to_fit();
    EXPECT_EQ(recorder.CountFreesOf(block), 1u);
    EXPECT_EQ(recorder.Events(MemoryTestEvent::kFree)[0].label, kMemString);
}

TEST(EngineString, TempStringUsesTheTemporaryLabel)
{
    AllocationRecorder recorder;
    {
        TempString s(40, 't');
    }
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].label, kMemTempAlloc);
    EXPECT_EQ(events[1].label, kMemTempAlloc);
}

TEST(EngineString, SlashConversions)
{
    core::string path = "a\\b/c\\";
    ConvertBackslashesToSlashes(path);
    EXPECT_EQ(path, "a/b/c/");
    ConvertSlashesToBackslashes(path);
    EXPECT_EQ(path, "a\\b\\c\\");
    char raw[] = "x\\y\\z";
    ConvertBackslashesToSlashesInPlace(raw);
    EXPECT_STREQ(raw, "x/y/z");
}

TEST(ElfHash, MatchesTheClassicHashIncludingSignedBytes)
{
    EXPECT_EQ(ElfHash(""), 0u);
    EXPECT_EQ(ElfHash("a"), 0x61u);
    EXPECT_EQ(ElfHash("ab"), 0x672u);
    // 0xFF as a signed byte adds -1: 0xFFFFFFFF, then the top nibble folds down and is cleared.
    EXPECT_EQ(ElfHash("\xFF"), 0x0FFFFF0Fu);
}

TEST_F(CommonStrings, TheBufferHoldsEveryTextAtItsOffset)
{
    const char* base = GetCommonStringsBegin();
    int count = 0;
    for (const char* t = base; t < GetCommonStringsEnd(); t += std::strlen(t) + 1)
    {
        EXPECT_EQ(CommonStringTable::Find(std::string(t).c_str()), t) << t;
        ++count;
    }
    EXPECT_EQ(count, kCommonStringCount);
    EXPECT_EQ(CommonStringTable::Find("AABB"), base);
    EXPECT_EQ(CommonStringTable::Find("m_Name"), base + 427);
    EXPECT_EQ(CommonStringTable::Find("Gradient"), base + 1042);
    EXPECT_EQ(CommonStringTable::Find(""), base + 1051);
    EXPECT_EQ(CommonStringTable::Find("gradient"), nullptr);
    EXPECT_EQ(CommonStringTable::Find(nullptr), nullptr);
    EXPECT_EQ(CommonStringTable::Find(base + 2), base + 2); // inside the buffer: returned as it is
}

TEST_F(CommonStrings, SharedConstStringCostsNothingForCommonTexts)
{
    AllocationRecorder recorder;
    SharedConstString s;
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(s.IsCommon());
    s.assign(std::string("m_Name").c_str(), kMemSerialization);
    EXPECT_EQ(s.c_str(), GetCommonStringsBegin() + 427);
    SharedConstString copy(s);
    copy.clear();
    EXPECT_EQ(copy.c_str(), GetCommonStringsEnd() - 1);
    EXPECT_TRUE(recorder.Events().empty());
}

TEST_F(CommonStrings, SharedConstStringBlockIsCountedAndFreedOnceWithItsLabel)
{
    AllocationRecorder recorder;
    void* block = nullptr;
    {
        SharedConstString original;
        original.assign("not a common text", kMemSerialization);
        const auto allocations = recorder.Events(MemoryTestEvent::kAllocate);
        ASSERT_EQ(allocations.size(), 1u);
        EXPECT_EQ(allocations[0].label, kMemSerialization);
        EXPECT_EQ(allocations[0].size, std::strlen("not a common text") + 9);
        block = allocations[0].ptr;
        EXPECT_EQ(original.c_str(), static_cast<char*>(block) + 8);
        int32_t count;
        std::memcpy(&count, block, 4);
        EXPECT_EQ(count, 1);

        auto first = std::make_unique<SharedConstString>(original);
        SharedConstString second;
        second = *first;
        std::memcpy(&count, block, 4);
        EXPECT_EQ(count, 3);
        first.reset();
        original.clear();
        EXPECT_EQ(recorder.CountFreesOf(block), 0u);
        EXPECT_STREQ(second.c_str(), "not a common text");
    }
    ASSERT_EQ(recorder.CountFreesOf(block), 1u);
    EXPECT_EQ(recorder.Events(MemoryTestEvent::kFree)[0].label, kMemSerialization);
}

TEST_F(CommonStrings, SharedConstStringSurvivesAssigningItsOwnText)
{
    SharedConstString a;
    a.assign("some private text", kMemDefault);
    a.assign(a.c_str(), kMemDefault);
    EXPECT_STREQ(a.c_str(), "some private text");
    SharedConstString& alias = a;
    a = alias;
    EXPECT_STREQ(a.c_str(), "some private text");
}

TEST(ConvertUTF8ToUTF16, ConvertsValidTextAndFailsOnMalformedSequences)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {"abc", true, {0x61, 0x62, 0x63}},
        {"\xC3\xA9", true, {0xE9}},
        {"\xE2\x82\xAC", true, {0x20AC}},
        {"\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}}, // above U+FFFF: a surrogate pair
        {"\xED\xA0\x80", true, {0xFFFD}},             // a surrogate code point
        {"\xF4\x90\x80\x80", true, {0xFFFD}},         // above U+10FFFF
        {"ab\xE2\x82", true, {0x61, 0x62}},           // cut off at the end
        {"\xC0\x80", false, {}},                      // overlong
        {"\xE0\x80\x80", false, {}},                  // overlong
        {"a\x80", false, {}},                         // stray trail byte
        {"\xC3(", false, {}},                         // missing trail byte
        {"\xF8\x88\x80\x80\x80", false, {}},          // five-byte form
    };
    for (const Case& c : cases)
    {
        uint16_t out[16];
        size_t written = 99;
        EXPECT_EQ(ConvertUTF8ToUTF16(c.text, std::strlen(c.text), out, written), c.ok) << c.text;
        EXPECT_EQ(std::vector<uint16_t>(out, out + written), c.units) << c.text;
    }
}

namespace
{
// A managed runtime of our own for strings: records what it was given.
struct FakeManagedString
{
    std::vector<uint16_t> units;
};
std::vector<std::unique_ptr<FakeManagedString>> s_FakeStrings;

ScriptingStringPtr FakeFromUTF16(const uint16_t* text)
{
    auto s = std::make_unique<FakeManagedString>();
    for (; *text; ++text)
        s->units.push_back(*text);
    s_FakeStrings.push_back(std::move(s));
    return reinterpret_cast<ScriptingStringPtr>(s_FakeStrings.back().get());
}
const uint16_t* FakeChars(ScriptingStringPtr s)
{
    return reinterpret_cast<FakeManagedString*>(s)->units.data();
}
int32_t FakeLength(ScriptingStringPtr s)
{
    return static_cast<int32_t>(reinterpret_cast<FakeManagedString*>(s)->units.size());
}

class UTF16StringTest : public ::testing::Test
{
protected:
    void SetUp() override { GetScriptingStringRuntime() = {FakeFromUTF16, nullptr, FakeChars, FakeLength}; }
    void TearDown() override
    {
        GetScriptingStringRuntime() = {};
        s_FakeStrings.clear();
    }
};
} // namespace

TEST_F(UTF16StringTest, EmptyTextOwnsNothingAndGivesNoManagedString)
{
    AllocationRecorder recorder;
    UTF16String empty("", kMemUTF16String);
    EXPECT_FALSE(empty.OwnsData());
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.ToScriptingString(), nullptr);
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_TRUE(s_FakeStrings.empty());
}

TEST_F(UTF16StringTest, ConvertsCopiesAndHandsTextToTheRuntime)
{
    AllocationRecorder recorder;
    {
        UTF16String text("h\xC3\xA9", kMemUTF16String);
        ASSERT_EQ(text.GetLength(), 2u);
        EXPECT_EQ(text.GetData()[1], 0xE9);
        EXPECT_TRUE(text.OwnsData());

        UTF16String copy(text, kMemDefault);
        EXPECT_EQ(copy.GetLabel(), kMemDefault);
        EXPECT_NE(copy.GetData(), text.GetData());

        ScriptingStringPtr managed = copy.ToScriptingString();
        ASSERT_NE(managed, nullptr);
        EXPECT_EQ(reinterpret_cast<FakeManagedString*>(managed)->units, (std::vector<uint16_t>{'h', 0xE9}));

        UTF16String external(kMemUTF16String);
        external.SetExternal(managed);
        EXPECT_FALSE(external.OwnsData());
        EXPECT_EQ(external.GetData(), FakeChars(managed));
        EXPECT_EQ(external.GetLength(), 2u);
        external.SetExternal(nullptr);
        EXPECT_EQ(external.GetLength(), 0u);

        UTF16String invalid("\xC0\x80", kMemUTF16String);
        EXPECT_EQ(invalid.GetLength(), 0u);
    }
    // Every block went back with the label it was taken with; the managed characters were never freed.
    const auto allocations = recorder.Events(MemoryTestEvent::kAllocate);
    const auto frees = recorder.Events(MemoryTestEvent::kFree);
    ASSERT_EQ(allocations.size(), frees.size());
    for (const MemoryTestEvent& a : allocations)
        for (const MemoryTestEvent& f : frees)
        {
            if (f.ptr == a.ptr)
            {
                EXPECT_EQ(f.label, a.label);
            }
        }
}

TEST_F(UTF16StringTest, RuntimeWithoutAResultFallsBackToTheEmptyManagedString)
{
    static FakeManagedString emptyString;
    GetScriptingStringRuntime().stringFromUTF16 = [](const uint16_t*) -> ScriptingStringPtr
    { return nullptr; };
    GetScriptingStringRuntime().stringNewUTF8 = [](const char* text) -> ScriptingStringPtr
    { return text[0] == 0 ? reinterpret_cast<ScriptingStringPtr>(&emptyString) : nullptr; };
    UTF16String text("x", kMemUTF16String);
    EXPECT_EQ(text.ToScriptingString(), reinterpret_cast<ScriptingStringPtr>(&emptyString));
}

TEST(PlayerSettingsAccess, NoSettingsBeforeTheManagersAreLoaded)
{
    EXPECT_EQ(GetCorePlayerSettings(), nullptr);
}
