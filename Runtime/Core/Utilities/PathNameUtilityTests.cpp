/*
 * Pins down the path functions by literal inputs and results, with most of the weight on edge
 * cases: empty strings, lone or repeated separators, dots in directory names and prefixes that do
 * not match.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PathNameUtility, FileNamesAndExtensions)
{
    EXPECT_EQ(GetFileNamePart("dir/sub/file.txt"), "file.txt");
    EXPECT_EQ(GetFileNamePart("file"), "file");
    // Nothing follows the last slash, so the name is empty and not "dir".
    EXPECT_EQ(GetFileNamePart("dir/"), "");
    EXPECT_EQ(GetFileExtension("dir.old/file"), "");
    EXPECT_EQ(GetFileExtension("a.tar.gz"), "gz");
    EXPECT_EQ(GetFileExtension("dir/a."), "");
    EXPECT_EQ(StripFileExtension("dir.old/file"), "dir.old/file");
    EXPECT_EQ(StripFileExtension("dir/a.tar.gz"), "dir/a.tar");
    EXPECT_EQ(GetFileNameWithoutExtension("x.y/name.ext"), "name");
    EXPECT_EQ(AddFileExtension("a", "txt"), "a.txt");
    EXPECT_EQ(AddFileExtension("a", ""), "a");
}

TEST(PathNameUtility, ParentPaths)
{
    // Pairs of a path and its parent. "///" has no component and so no parent, while "//a" has one
    // directly below the root.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/", "/a"}, {"/a", "/"}, {"a", ""},        {"a//b", "a"},
        {"", ""},        {"///", ""}, {"a/b/c", "a/b"}, {"//a", "/"},
    };
    for (const auto& [path, parent] : cases)
        EXPECT_EQ(GetParentPath(path), parent) << path;
    // To GetParentPath a backslash is an ordinary character, so this is a single component without
    // a parent.
    EXPECT_EQ(GetParentPath("a\\b"), "");
    EXPECT_EQ(GetParentPathAnySeparator("a\\b/c"), "a\\b");
    // The path holds two backslashes in a row, which are dropped together.
    EXPECT_EQ(GetParentPathAnySeparator("a\\\\b"), "a");
}

TEST(PathNameUtility, JoiningNeverDoublesOrDropsTheSeparator)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"},  {"", "b", "b"},
        {"a", "", "a"},      {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
    };
    for (const auto& [a, b, joined] : cases)
        EXPECT_EQ(JoinPath(a, b), joined) << a << " + " << b;
    EXPECT_EQ(JoinPathWithBackslash("a\\", "\\b"), "a\\b");
    EXPECT_EQ(JoinPathWithBackslash("a", "b"), "a\\b");
}

TEST(PathNameUtility, StrippingAndRoots)
{
    EXPECT_EQ(StripFirstPathComponent("a/b/c"), "b/c");
    EXPECT_EQ(StripFirstPathComponent("abc"), "");
    EXPECT_EQ(StripLeadingSlash("/x"), "x");
    EXPECT_EQ(StripLeadingSlash("/"), "/");
    EXPECT_EQ(StripLeadingSlash("//x"), "//x");
    EXPECT_EQ(StripLeadingSlash("x"), "x");
    // "C:/old" has 6 characters, so "/file" remains, and the join adds no second slash.
    EXPECT_EQ(ReplacePathRoot("C:\\old\\file", "C:/old", "D:\\new"), "D:/new/file");
    // The old root is longer than the path and does not match it; only its length counts.
    EXPECT_EQ(ReplacePathRoot("ab", "abcdef", "root"), "root");
}

TEST(PathNameUtility, SplitAndSearch)
{
    EXPECT_EQ(SplitString(";a;;b;", 6, ';'), (std::vector<core::string>{"a", "b"}));
    EXPECT_EQ(SplitString("a;b;c", 3, ';'), (std::vector<core::string>{"a", "b"})); // only the given length
    EXPECT_TRUE(SplitString("", 0, ';').empty());

    const char* path = "dir/sub/file";
    EXPECT_STREQ(FindLastPathComponent(path, std::strlen(path)), "file");
    EXPECT_STREQ(FindLastPathComponent("file", 4), "file");

    const char* text = "Assets//\\Models/a.fbx";
    EXPECT_STREQ(SkipPathPrefix(text, "Assets", 6, true), "Models/a.fbx");
    // Compares pointers, not characters: the very same position has to come back.
    EXPECT_EQ(SkipPathPrefix(text, "Other", 5, true), text);
    EXPECT_STREQ(SkipPathPrefix("x/Assets/Models", "Assets", 6, false), "Models");
    // The prefix is not found, but the leading slash is skipped all the same.
    EXPECT_STREQ(SkipPathPrefix("/no/match", "zzz", 3, false), "no/match");
}
