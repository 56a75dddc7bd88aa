/*
 * Drives the two static function slots behind ShellExecuteUTF8 through one sequence: empty,
 * installed, overridden for the test, restored, uninstalled. Each fake logs to s_Asked under its
 * own prefix, so the closing comparison shows which slot served each call and in what order.
 */
#include "Runtime/Core/Utilities/ShellExecute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Asked;

int Installed(const char* verb, const char* path)
{
    s_Asked.push_back(std::string("installed ") + verb + " " + path);
    return 42;
}

int Replacement(const char* verb, const char* path)
{
    s_Asked.push_back(std::string("test ") + verb + " " + path);
    return 2;
}

TEST(ShellExecute, NoVerbIsServedUntilTheShellIsInstalledAndATestReplacementComesFirst)
{
    s_Asked.clear();
    ASSERT_EQ(SetShellExecuteFunction(nullptr), nullptr);
    EXPECT_EQ(ShellExecuteUTF8("open", "/a"), 31);
    EXPECT_EQ(ShellExecuteUTF8("edit", "/a"), 31);

    SetShellExecuteFunction(&Installed);
    EXPECT_EQ(ShellExecuteUTF8("open", "/b"), 42);
    SetShellExecuteForTests(&Replacement);
    EXPECT_EQ(ShellExecuteUTF8("open", "/c"), 2);
    SetShellExecuteForTests(nullptr);
    EXPECT_EQ(ShellExecuteUTF8("edit", "/d"), 42);
    // Leaves the static slot null again, which the first assertion needs if the test is repeated
    // in one process.
    EXPECT_EQ(SetShellExecuteFunction(nullptr), &Installed);
    EXPECT_EQ(ShellExecuteUTF8("open", "/e"), 31);
    EXPECT_EQ(s_Asked, (std::vector<std::string>{"installed open /b", "test open /c", "installed edit /d"}));
}
} // namespace
