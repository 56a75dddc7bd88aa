/*
 * Checks the player preference functions and the registry readers and writers against a preference
 * store kept in a temporary folder. The fixture registers player settings named Maker and Game, so
 * preferences land under Software\Maker\Game, and its teardown undoes that shared state. Tests
 * write through one layer and look through the other: typed setters are checked as raw type and
 * bytes, and raw values, some malformed, are planted to see what the typed getters make of them.
 * Further tests use child processes, broken store files and a made-up processor description to
 * cover persistence and fallbacks.
 */
#include "Platform/Host/PreferenceStore.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace std::string_literals;

namespace
{
// Takes ints because a braced list of char would reject constants such as 0xFE where char is
// signed. Appending one byte at a time keeps embedded zeros, which a plain C string literal would
// lose.
std::string PrefBytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Player settings in slot 0 with the given names, the store in a temporary folder.
class PlayerPreferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-player-prefs-XXXXXX");
        // mkdtemp overwrites the XXXXXX in place, so it needs the string's own writable buffer,
        // and the finished path is read back from the same string.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        // Has to be set before the first preference call, or that call would not go to the
        // temporary folder.
        PreferenceStoreRootOverride() = m_Root;
        EnsurePlayerClassesInitialized();
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Reset comes before the names are assigned, so it cannot overwrite them.
        m_Settings->Reset();
        m_Settings->companyName = "Maker";
        m_Settings->productName = "Game";
        GetManagerContext().SetManager(kManagerPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        PreferenceStoreFailWritesForTests() = false;
        // The manager slot is emptied before the object is deleted, so the context never holds a
        // dangling pointer.
        GetManagerContext().SetManager(kManagerPlayerSettings, nullptr);
        DeleteObjectImmediate(m_Settings);
        PreferenceStoreRootOverride().clear();
        std::filesystem::remove_all(m_Root);
    }
    // Reads the raw type and bytes, going round the typed getters. It uses EXPECT because ASSERT
    // cannot return from a non-void function; a missing value is reported by name and comes back
    // default-constructed. Pass the key when the test is not working under Maker and Game.
    PreferenceValue Stored(const char* name, const char* key = "Software\\Maker\\Game")
    {
        PreferenceValue value;
        EXPECT_TRUE(PreferenceReadValue(key, name, value)) << name;
        return value;
    }

    std::string m_Root;
    PlayerSettings* m_Settings = nullptr;
};

TEST(PlayerPrefsValueNames, HashBytesSignExtendedUpToTheFirstNul)
{
    // With hash * 33 ^ byte the steps are 5381, 177604, 5860902, 193409669. These numbers are part
    // of the stored names, so a changed hash would lose values already saved.
    EXPECT_EQ(PlayerPrefsValueName("abc"), "abc_h193409669");
    EXPECT_EQ(PlayerPrefsValueName("\xC3\xA9"), "\xC3\xA9_h5859471"); // unsigned bytes would give 5857935
    // The length of 7 puts the zero byte inside the key; hashing and naming both stop there, so
    // the result equals that of "abc".
    EXPECT_EQ(PlayerPrefsValueName(core::string("abc\0def", 7)), "abc_h193409669");
    EXPECT_EQ(PlayerPrefsValueName(""), "_h5381");
}

TEST_F(PlayerPreferences, ValuesAreStoredWithTheExactTypesAndBytes)
{
    ASSERT_TRUE(SetPrefInt("i", -2));
    ASSERT_TRUE(SetPrefFloat("f", 1.5f));
    ASSERT_TRUE(SetPrefString("s", "h\xC3\xA9"));

    const PreferenceValue i = Stored(PlayerPrefsValueName("i").c_str());
    EXPECT_EQ(i.type, REG_DWORD);
    // -2 is 0xFFFFFFFE, lowest byte first.
    EXPECT_EQ(i.bytes, PrefBytes({0xFE, 0xFF, 0xFF, 0xFF}));
    const PreferenceValue f = Stored(PlayerPrefsValueName("f").c_str());
    // A float is widened to an 8-byte double yet still carries the REG_DWORD type, so its size is
    // what tells it from an integer.
    EXPECT_EQ(f.type, REG_DWORD);
    EXPECT_EQ(f.bytes, PrefBytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})); // 1.5 as a double
    const PreferenceValue s = Stored(PlayerPrefsValueName("s").c_str());
    EXPECT_EQ(s.type, REG_BINARY);
    // The stored string includes its terminating zero: three text bytes plus one.
    EXPECT_EQ(s.bytes, std::string("h\xC3\xA9\0", 4));

    EXPECT_EQ(GetPrefInt("i", 7), -2);
    EXPECT_EQ(GetPrefFloat("f", 7.0f), 1.5f);
    EXPECT_EQ(GetPrefString("s", "d"), "h\xC3\xA9");
}

TEST_F(PlayerPreferences, WrongTypeOrSizeReadsTheDefault)
{
    ASSERT_TRUE(SetPrefInt("i", 3));
    ASSERT_TRUE(SetPrefFloat("f", 2.0f));
    EXPECT_EQ(GetPrefFloat("i", -1.0f), -1.0f); // 4 bytes is not 8
    EXPECT_EQ(GetPrefInt("f", -1), -1);
    EXPECT_EQ(GetPrefString("i", "d"), "d");
    EXPECT_EQ(GetPrefInt("missing", 9), 9);

    // Text after an embedded zero does not survive the round trip.
    ASSERT_TRUE(SetPrefString("cut", core::string("ab\0cd", 5)));
    EXPECT_EQ(GetPrefString("cut", "d"), "ab");

    struct Case
    {
        const char* name;
        uint32_t type;
        std::string bytes;
        int asInt;
        const char* asString;
    };
    // An integer needs four bytes but may be typed REG_BINARY. As text, binary data is read up to
    // its first zero, and REG_SZ is converted from UTF-16 when it is plain ASCII; the 0xE9 in
    // "accent" is enough to give the default.
    const Case cases[] = {
        {"bin4", REG_BINARY, PrefBytes({5, 0, 0, 0}), 5, "\x05"},
        {"dword3", REG_DWORD, PrefBytes({5, 0, 0}), -1, "d"},
        {"ascii", REG_SZ, PrefBytes({'a', 0, 'b', 0, 'c', 0, 0, 0}), -1, "abc"},
        {"accent", REG_SZ, PrefBytes({'a', 0, 0xE9, 0, 0, 0}), -1, "d"},
        {"multi", REG_MULTI_SZ, PrefBytes({'a', 0, 0, 0}), -1, "d"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(PreferenceWriteValue("Software\\Maker\\Game", PlayerPrefsValueName(c.name).c_str(),
                                         c.type, c.bytes));
        EXPECT_EQ(GetPrefInt(c.name, -1), c.asInt) << c.name;
        EXPECT_EQ(GetPrefString(c.name, "d"), c.asString) << c.name;
    }
}

TEST_F(PlayerPreferences, PlainNamedValuesOfOlderPlayersAreFoundAndDeletedToo)
{
    ASSERT_TRUE(PreferenceWriteValue("Software\\Maker\\Game", "old", REG_DWORD, PrefBytes({4, 0, 0, 0})));
    EXPECT_TRUE(HasPrefKey("old"));
    EXPECT_EQ(GetPrefInt("old", 0), 4);
    // The setter writes the hashed name, and the lookup prefers it to the plain value 4, which may
    // still be there.
    ASSERT_TRUE(SetPrefInt("old", 5)); // the hashed name wins once written
    EXPECT_EQ(GetPrefInt("old", 0), 5);

    // Both names have to go: if just the hashed one were removed, the lookup would fall back to
    // the plain name and the key would seem to exist again.
    DeletePrefKey("old");
    EXPECT_FALSE(HasPrefKey("old"));
    PreferenceValue value;
    EXPECT_FALSE(PreferenceReadValue("Software\\Maker\\Game", "old", value));
}

TEST_F(PlayerPreferences, KeyFollowsCompanyAndProductAndNeedsPlayerSettings)
{
    m_Settings->productName = "";
    ASSERT_TRUE(SetPrefInt("k", 1));
    EXPECT_EQ(Stored(PlayerPrefsValueName("k").c_str(), "Software\\Maker").type, REG_DWORD);

    // At low integrity the same key is redirected below Software\AppDataLow. The level is reset
    // after each change of the query so that the new answer takes effect.
    host::SetIntegrityLevelQuery([](uint32_t& level) { level = kLowMandatoryIntegrityLevel; return 0; });
    ResetIntegrityLevelForTests();
    ASSERT_TRUE(SetPrefInt("low", 3));
    host::SetIntegrityLevelQuery(nullptr);
    ResetIntegrityLevelForTests();
    EXPECT_EQ(Stored(PlayerPrefsValueName("low").c_str(), "Software\\AppDataLow\\Software\\Maker").type,
              REG_DWORD);
    // Back at the normal level the redirected value is not found, so the two locations are not
    // merged on reading.
    EXPECT_FALSE(HasPrefKey("low"));

    GetManagerContext().SetManager(kManagerPlayerSettings, nullptr);
    EXPECT_FALSE(SetPrefInt("k", 2));
    EXPECT_FALSE(HasPrefKey("k"));
    EXPECT_EQ(GetPrefInt("k", 8), 8);
    GetManagerContext().SetManager(kManagerPlayerSettings, m_Settings);
    // Still 1: the write of 2 made without player settings was refused and changed nothing.
    EXPECT_EQ(GetPrefInt("k", 8), 1);
}

TEST_F(PlayerPreferences, FailedWritesAreReportedAndLeaveTheOldValue)
{
    ASSERT_TRUE(SetPrefInt("i", 1));
    PreferenceStoreFailWritesForTests() = true;
    EXPECT_FALSE(SetPrefInt("i", 2));
    EXPECT_FALSE(SetPrefFloat("f", 2.0f));
    EXPECT_FALSE(SetPrefString("s", "x"));
    PreferenceStoreFailWritesForTests() = false;
    EXPECT_EQ(GetPrefInt("i", 0), 1);
    // The refused write left no empty entry behind for a key that had never been stored.
    EXPECT_FALSE(HasPrefKey("f"));
}

TEST_F(PlayerPreferences, DeleteAllRemovesTheProductKeyOnly)
{
    ASSERT_TRUE(SetPrefInt("a", 1));
    ASSERT_TRUE(PreferenceWriteValue("Software\\Maker\\Other", "b", REG_DWORD, PrefBytes({1, 0, 0, 0})));
    ASSERT_TRUE(PlayerPrefs::DeleteAll());
    EXPECT_FALSE(HasPrefKey("a"));
    EXPECT_FALSE(PreferenceKeyExists("Software\\Maker\\Game"));
    EXPECT_TRUE(PreferenceKeyExists("Software\\Maker\\Other"));

    // With no product name the key is Software\Maker, the parent of Software\Maker\Other, so
    // deleting must remove its own values without descending into subkeys.
    m_Settings->productName = "";
    ASSERT_TRUE(SetPrefInt("c", 1));
    ASSERT_TRUE(PlayerPrefs::DeleteAll());
    EXPECT_FALSE(HasPrefKey("c"));
    EXPECT_TRUE(PreferenceKeyExists("Software\\Maker\\Other")); // other products stay

    // 0xFF cannot occur in UTF-8, so converting the key name fails; DeleteAll then logs and
    // returns false.
    m_Settings->productName = "Bad\xFF";
    LogCapture capture;
    EXPECT_FALSE(PlayerPrefs::DeleteAll());
    EXPECT_TRUE(capture.Contains("Failed to convert keyname to UTF16 and couldn't delete it."));
}

TEST_F(PlayerPreferences, ValueWrittenByOneProcessIsReadByTheNext)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the fixture's teardown, which would otherwise delete
    // the folder the parent is about to read.
    if (child == 0)
        _exit(SetPrefString("shared", "from child") && SetPrefInt("n", 42) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetPrefString("shared", ""), "from child");
    EXPECT_EQ(GetPrefInt("n", 0), 42);

    struct stat info;
    ASSERT_EQ(stat((m_Root + "/Software/Maker/Game").c_str(), &info), 0);
    // The folder and the value file are open to their owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((m_Root + "/Software/Maker/Game/.values").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PlayerPreferences, KilledWriterLeavesEveryValueOldOrNew)
{
    // Both values are seeded so that the checks hold even if the child is killed before its first
    // write.
    ASSERT_TRUE(SetPrefInt("a", 0));
    ASSERT_TRUE(SetPrefString("b", "0"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The loop has no exit; the parent ends it with SIGKILL, which can land in the middle of a
        // write.
        for (int i = 1;; ++i)
        {
            SetPrefInt("a", i);
            SetPrefString("b", std::to_string(i).c_str());
        }
    }
    usleep(150 * 1000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    LogCapture capture;
    const int a = GetPrefInt("a", -1);
    const std::string b = GetPrefString("b", "none").c_str();
    EXPECT_GE(a, 0);
    EXPECT_NE(b, "none");
    // The child writes a before b, so b lags by one at most: killed between the two at i = 7, it
    // leaves a = 7 and b = 6.
    EXPECT_GE(std::atoi(b.c_str()), a - 1); // b follows a; both are whole values
    EXPECT_EQ(capture.Count(), 0u);         // no damaged file
}

TEST_F(PlayerPreferences, DamagedStoreFileReadsAsEmptyWithOneWarning)
{
    ASSERT_TRUE(SetPrefInt("a", 1));
    const std::string file = m_Root + "/Software/Maker/Game/.values";
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Each variant breaks a different check of the reader. The last one puts 0x7FFFFFFF, lowest
    // byte first, in bytes 8 to 11, where the entry count lies.
    const std::string damaged[] = {
        bytes.substr(0, bytes.size() - 1),                                       // value cut short
        bytes + "x",                                                             // trailing bytes
        "XXXX" + bytes.substr(4),                                                // not our file
        bytes.substr(0, 8) + PrefBytes({0xFF, 0xFF, 0xFF, 0x7F}) + bytes.substr(12), // count beyond the file
    };
    for (const std::string& content : damaged)
    {
        {
            // The inner scope closes the stream, so the content is on disk before the getter reads
            // it.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << content;
        }
        LogCapture capture;
        EXPECT_EQ(GetPrefInt("a", -1), -1);
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_TRUE(capture.Contains("Preference file is damaged and was read as empty"));
    }
    ASSERT_TRUE(SetPrefInt("a", 2)); // a write replaces the damaged file
    EXPECT_EQ(GetPrefInt("a", -1), 2);
}

// ---------------------------------------------------------------------------------------------
using RegistryAccess = PlayerPreferences;

// Runs on the same fixture through an alias, which gives these tests a suite name of their own.
// Unlike preference strings, registry strings are stored without a terminator: two characters make
// four bytes.
TEST_F(RegistryAccess, StringsAreUtf16WithoutTerminatorAndReadBack)
{
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, u"Software\\T", u"v", u"h\u00e9"));
    PreferenceValue raw = Stored("v", "Software\\T");
    EXPECT_EQ(raw.type, REG_SZ);
    EXPECT_EQ(raw.bytes, PrefBytes({'h', 0, 0xE9, 0}));
    std::u16string text;
    ASSERT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, u"Software\\T", u"v", text));
    EXPECT_EQ(text, u"h\u00e9");
    EXPECT_EQ(ReadRegistryStringUtf8("Software\\T", "v", "d"), "h\xC3\xA9");
    EXPECT_FALSE(WriteRegistryString(HKEY_LOCAL_MACHINE, u"Software\\T", u"v", u"x"));

    struct Case
    {
        uint32_t type;
        std::string bytes;
        bool ok;
        std::u16string text;
    };
    setenv("PREFS_TEST_HOME", "/home/x", 1);
    // One trailing zero character is dropped from the result, so the REG_MULTI_SZ case keeps its
    // first zero and has length 2. REG_EXPAND_SZ replaces known environment variables and leaves
    // unknown ones as written.
    const Case cases[] = {
        {REG_SZ, PrefBytes({'a', 0, 0, 0}), true, u"a"},
        {REG_SZ, PrefBytes({'a'}), false, u""}, // under 2 bytes
        {REG_MULTI_SZ, PrefBytes({'a', 0, 0, 0, 0, 0}), true, std::u16string(u"a\0", 2)},
        {REG_EXPAND_SZ, "%\0P\0R\0E\0F\0S\0_\0T\0E\0S\0T\0_\0H\0O\0M\0E\0%\0/\0x\0"s, true, u"/home/x/x"},
        {REG_EXPAND_SZ, "%\0N\0O\0P\0E\0_\0%\0"s, true, u"%NOPE_%"},
        {REG_EXPAND_SZ, "", false, u""},
        {REG_DWORD, PrefBytes({1, 0, 0, 0}), false, u""},
        {REG_SZ, std::string(4098, 'a'), false, u""}, // above the read limit
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(PreferenceWriteValue("Software\\T", "c", c.type, c.bytes));
        // Preset so that text left from the previous case cannot pass for a fresh result.
        text = u"unchanged";
        EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, u"Software\\T", u"c", text), c.ok) << c.bytes.size();
        if (c.ok)
        {
            EXPECT_TRUE(text == c.text) << c.bytes.size();
        }
    }
    unsetenv("PREFS_TEST_HOME");
    EXPECT_EQ(ReadRegistryStringAnyRoot(u"Software\\T", u"missing", u"fallback"), u"fallback");
    EXPECT_EQ(ReadRegistryStringUtf8("Software\\T", "missing", nullptr), "");
}

TEST_F(RegistryAccess, DwordsNeedExactlyFourBytes)
{
    const struct
    {
        uint32_t type;
        std::string bytes;
        bool ok;
    } cases[] = {
        {REG_DWORD, PrefBytes({1, 2, 0, 0}), true},
        {REG_BINARY, PrefBytes({1, 2, 0, 0}), true},
        {REG_DWORD, PrefBytes({1, 2, 0, 0, 0, 0, 0, 0}), false},
        {REG_SZ, PrefBytes({1, 2, 0, 0}), false},
    };
    // Bytes 1, 2, 0, 0 read lowest first give 0x201, or 513. Eight bytes are refused even as
    // REG_DWORD, so a stored float preference does not read as a number here.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(PreferenceWriteValue("Software\\T", "d", c.type, c.bytes));
        uint32_t value = 0;
        EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, u"Software\\T", u"d", value), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, 0x201u);
        }
        EXPECT_EQ(ReadRegistryDwordUtf8("Software\\T", "d", 77), c.ok ? 0x201u : 77u);
    }
}

TEST_F(RegistryAccess, MachineViewAnswersOnlyTheProcessorKey)
{
    const std::string facts = m_Root + "/facts";
    std::filesystem::create_directories(facts + "/proc");
    std::ofstream(facts + "/proc/cpuinfo")
        << "processor\t: 0\nmodel name\t:   Test  CPU  \ncpu MHz\t\t: 2399.6\n";
    SystemFactsRootOverride() = facts;
    // 2399.6 is rounded to the nearest whole number, not cut to 2399. The processor name loses its
    // outer spaces but keeps the double space inside.
    EXPECT_EQ(ReadRegistryDwordUtf8(kProcessorRegistryKey, "~MHz", 0), 2400u);
    EXPECT_EQ(ReadRegistryStringUtf8(kProcessorRegistryKey, "ProcessorNameString", "Unknown"), "Test  CPU");
    EXPECT_EQ(ReadRegistryStringUtf8("HARDWARE\\Other", "ProcessorNameString", "Unknown"), "Unknown");
    std::u16string text;
    // The root counts as well as the path: the processor path is not answered under
    // HKEY_CLASSES_ROOT.
    EXPECT_FALSE(ReadRegistryString(HKEY_CLASSES_ROOT, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                    u"ProcessorNameString", text));
    // The fixture's teardown does not clear this override, so it is cleared here to keep later
    // tests off the deleted folder.
    SystemFactsRootOverride().clear();
}
} // namespace
