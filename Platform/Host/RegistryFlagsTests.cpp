/*
 * Checks the yes/no flags and the string store under them against a temporary folder made anew for
 * each test. The fixture points the store at that folder before the test body runs and undoes it
 * afterwards, so tests share no values and leave the user's settings alone.
 */
#include "Platform/Host/RegistryFlags.h"

#include "Platform/Host/PreferenceRegistry.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
class RegistryFlags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-registry-XXXXXX");
        // mkdtemp fills in the XXXXXX in place, so pattern holds the real folder name only after
        // this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        RegistryRootOverride() = m_Root;
    }
    void TearDown() override
    {
        // The override outlives the fixture, so it is cleared before its folder goes.
        RegistryRootOverride().clear();
        std::filesystem::remove_all(m_Root);
    }
    std::string m_Root;
};

TEST_F(RegistryFlags, YesAndNoRoundTripAndAnythingElseGivesTheDefault)
{
    EXPECT_TRUE(GetRegistryFlag("Survey", true)); // missing
    EXPECT_FALSE(GetRegistryFlag("Survey", false));

    ASSERT_TRUE(SetRegistryFlag("Survey", true));
    EXPECT_TRUE(GetRegistryFlag("Survey", false));
    ASSERT_TRUE(SetRegistryFlag("Survey", false));
    EXPECT_FALSE(GetRegistryFlag("Survey", true));
    // Reads the raw text too, since a round trip alone would pass with other words stored.
    EXPECT_EQ(GetRegistryString(kRegistrySettingsKey, "Survey", ""), "no");

    for (const char* value : {"Yes", "NO", "", "yes "})
    {
        ASSERT_TRUE(SetRegistryString(kRegistrySettingsKey, "Survey", value));
        EXPECT_TRUE(GetRegistryFlag("Survey", true)) << value;
        EXPECT_FALSE(GetRegistryFlag("Survey", false)) << value;
    }
}

TEST_F(RegistryFlags, LowIntegrityProcessesUseTheAppDataLowKey)
{
    EXPECT_STREQ(GetRegistrySettingsKey(false), "Software\\Nimbo\\NimboStandalone");
    EXPECT_STREQ(GetRegistrySettingsKey(true), "Software\\AppDataLow\\Software\\Nimbo\\NimboStandalone");
    // The value sits under the low-integrity key only; a reader using the normal key must miss it
    // and give false.
    ASSERT_TRUE(SetRegistryString(GetRegistrySettingsKey(true), "Survey", "yes"));
    EXPECT_FALSE(GetRegistryFlag("Survey", false)); // this process is not low-integrity
}

TEST_F(RegistryFlags, StoreKeepsOtherValuesAndOddTextAndStaysInsideItsRoot)
{
    ASSERT_TRUE(SetRegistryString("Software\\A", "first", "1"));
    ASSERT_TRUE(SetRegistryString("Software\\A", "odd\tname", "line\nbreak\\tab\t"));
    // Rewriting "first" must replace its value and leave the odd-named one as it was.
    ASSERT_TRUE(SetRegistryString("Software\\A", "first", "2"));
    EXPECT_EQ(GetRegistryString("Software\\A", "first", "x"), "2");
    EXPECT_EQ(GetRegistryString("Software\\A", "odd\tname", "x"), "line\nbreak\\tab\t");
    EXPECT_EQ(GetRegistryString("Software\\B", "first", "x"), "x");

    ASSERT_TRUE(SetRegistryString("..\\..\\escape", "v", "1"));
    EXPECT_EQ(GetRegistryString("escape", "v", ""), "1"); // ".." components are dropped
    EXPECT_FALSE(SetRegistryString("\\..\\", "v", "1"));  // no key left
}
} // namespace
