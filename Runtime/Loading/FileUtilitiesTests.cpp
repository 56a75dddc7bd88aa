// The core's file helpers need a file system, which the core's own tests cannot create.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Loading/FileSystemTestSupport.h"

namespace
{
using FileUtilities = FileSystemFixture;

TEST_F(FileUtilities, ExistenceTellsFilesFromDirectories)
{
    WriteFile("file", "x");
    EXPECT_TRUE(FileExists(PathIn("file").c_str()));
    EXPECT_FALSE(DirectoryExists(PathIn("file").c_str()));
    EXPECT_FALSE(FileExists(Folder().c_str()));
    EXPECT_TRUE(DirectoryExists(Folder().c_str()));
    EXPECT_FALSE(FileExists(PathIn("missing").c_str()));
    EXPECT_FALSE(DirectoryExists(PathIn("missing").c_str()));

    Fs().SetCurrentDirectory(Folder().c_str());
    EXPECT_TRUE(FileExists("file")); // relative paths resolve against the current directory
    Fs().SetCurrentDirectory("");
}

TEST_F(FileUtilities, CreateDirectoryWithParents)
{
    EXPECT_TRUE(CreateDirectoryWithParents(PathIn("a/b/c").c_str()));
    EXPECT_TRUE(DirectoryExists(PathIn("a/b/c").c_str()));
    WriteFile("a/b/c/keep", "x");
    EXPECT_TRUE(CreateDirectoryWithParents(PathIn("a/b/c").c_str()));
    EXPECT_TRUE(FileExists(PathIn("a/b/c/keep").c_str()));

    WriteFile("plain", "x");
    EXPECT_FALSE(CreateDirectoryWithParents(PathIn("plain").c_str()));
    EXPECT_FALSE(CreateDirectoryWithParents(PathIn("plain/sub/dir").c_str()));
    EXPECT_TRUE(FileExists(PathIn("plain").c_str()));

    Fs().SetCurrentDirectory(Folder().c_str());
    EXPECT_TRUE(CreateDirectoryWithParents("rel"));
    EXPECT_TRUE(DirectoryExists(PathIn("rel").c_str()));
    Fs().SetCurrentDirectory("");
}
} // namespace
