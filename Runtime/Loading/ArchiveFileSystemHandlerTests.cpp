/*
 * Runs the archive handler on small archives that BuildArchive makes and WriteBytes puts in the
 * fixture's folder. Some cases go through the whole file system, with the player data archive or
 * the bundle redirect mounted; the others build a handler of their own and call it with entries
 * bound to it by hand. Nodes reach a handler in two ways: Mount, where the handler keeps the
 * reader, or AddStorage, where the test makes the reader and must keep it alive until the handler
 * has let go of its nodes. The expected texts differ between archive and disk, or between two
 * archives, so a read shows which source answered.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/ArchiveFileSystemHandler.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/FileSystemTestSupport.h"

#include <sys/stat.h>

using namespace archivetest;

namespace
{
class ArchiveHandler : public FileSystemFixture
{
protected:
    void WriteBytes(const std::string& name, const Bytes& bytes) { WriteFile(name, std::string(bytes.begin(), bytes.end())); }

    // Opens the path through the file system, so the handler that claims it serves the read. A
    // failed open gives a marker text, which keeps it apart from an empty file. The result is cut
    // to the bytes actually read, so a short read fails the caller's comparison.
    std::string ReadWhole(const std::string& path)
    {
        File file;
        if (!file.Open(FileEntry(path.c_str()), kFileRead))
            return "<not opened>";
        std::string text(file.Size(), '\0');
        uint64_t got = 0;
        EXPECT_TRUE(file.Read(text.size(), text.data(), &got));
        text.resize(got);
        EXPECT_TRUE(file.Close());
        return text;
    }

    static Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
    // Asks the operating system directly, past the mounted handlers; FileEntry::Exists would also
    // answer true for a node that is only in the archive.
    static bool OnDisk(const std::string& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0;
    }
};

// The archive is mounted under the fixture's folder, so one path can name both a node and a disk
// file. Reads must prefer the node, while writes must pass the archive by, because it opens nodes
// for reading only.
TEST_F(ArchiveHandler, PlayerDataArchiveServesReadsWhileWritesGoToTheDisk)
{
    WriteBytes("data.nimbo3d", BuildArchive({{"globalgamemanagers", Text("managers from the archive")},
                                             {"level0", PatternBytes(200000, 3)}}));
    // The disk copy has other content than the node of the same name, which makes the precedence
    // visible below.
    WriteFile("level0", "level0 on disk");
    Fs().MountPlayerDataArchive(Folder().c_str(), PathIn("data.nimbo3d").c_str());
    ArchiveFileSystemHandler* archive = Fs().GetPlayerDataArchiveHandler();
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->HasStorages());

    EXPECT_EQ(ReadWhole(PathIn("globalgamemanagers")), "managers from the archive");
    // The archive stands in front of the disk for the names it holds.
    const std::string level = ReadWhole(PathIn("level0"));
    EXPECT_EQ(Bytes(level.begin(), level.end()), PatternBytes(200000, 3));
    // "managers from the archive" is 8 + 1 + 4 + 1 + 3 + 1 + 7 = 25 characters.
    EXPECT_EQ(FileEntry(PathIn("globalgamemanagers").c_str()).Size(), 25u);
    EXPECT_TRUE(FileEntry(PathIn("globalgamemanagers").c_str()).Exists());

    // One node, three spellings.
    for (const std::string& path : {PathIn("globalgamemanagers"), std::string("/globalgamemanagers"),
                                    std::string("globalgamemanagers")})
    {
        // The full path loses the prefix and then one '/'; "/globalgamemanagers" has no prefix and
        // loses the '/' alone; the bare name is used as it stands. All three give the key
        // "globalgamemanagers".
        FileEntry entry;
        entry.BindToHandler(archive);
        entry.SetWithoutSeparatorConversion(path.c_str());
        entry.BindToHandler(archive);
        EXPECT_TRUE(archive->Exists(entry)) << path;
        EXPECT_EQ(archive->Size(entry), 25u) << path;
    }

    // Writing the same path creates the file on disk; reading still comes from the archive.
    EXPECT_FALSE(OnDisk(PathIn("globalgamemanagers")));
    WriteFile("globalgamemanagers", "written");
    EXPECT_TRUE(OnDisk(PathIn("globalgamemanagers")));
    EXPECT_EQ(ReadWhole(PathIn("globalgamemanagers")), "managers from the archive");

    // A second mount is refused with a message and keeps the handler, so a pointer fetched before
    // it still names the current one.
    LogCapture log;
    Fs().MountPlayerDataArchive(Folder().c_str(), PathIn("data.nimbo3d").c_str());
    EXPECT_TRUE(log.Contains("Player data archive is already mounted!"));
    EXPECT_EQ(Fs().GetPlayerDataArchiveHandler(), archive);
}

TEST_F(ArchiveHandler, UnreadableArchiveLeavesTheLocalDiskAsDefault)
{
    Bytes bytes = BuildArchive({{"globalgamemanagers", Text("x")}});
    // Damages the first byte alone: the file can still be opened, and the failure comes from
    // reading its header. Two messages are expected, one about the header and one about the
    // install that was given up because of it.
    bytes[0] = 'Q';
    WriteBytes("data.nimbo3d", bytes);
    LogCapture log;
    Fs().MountPlayerDataArchive(Folder().c_str(), PathIn("data.nimbo3d").c_str());
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: " + PathIn("data.nimbo3d")));
    EXPECT_TRUE(log.Contains("Failed to install Player data archive: " + PathIn("data.nimbo3d") + "!"));
    EXPECT_EQ(Fs().GetPlayerDataArchiveHandler(), nullptr);
    EXPECT_EQ(Fs().GetDefaultHandler(), Fs().GetLocalHandler());
}

// Calls the handler directly, so the answers are those of its own Open, Read and Close and do not
// depend on how the file system picks a handler.
TEST_F(ArchiveHandler, OpenIsForReadingOnlyAndCloseEndsTheNodeStream)
{
    WriteBytes("a.bundle", BuildArchive({{"node", Text("abcdef")}}));
    ArchiveFileSystemHandler handler(Folder().c_str());
    // With a null mount name nothing is put in front of the node's path, so the key is plain
    // "node".
    ASSERT_TRUE(handler.Mount(PathIn("a.bundle").c_str(), nullptr));

    FileEntry entry;
    entry.SetWithoutSeparatorConversion("node");
    entry.BindToHandler(&handler);
    // A recognisable error set beforehand: a refused open must leave it as it was, and must leave
    // the open state at 0. After the successful open and close further down it has been cleared.
    entry.SetError(kFileErrorAccessDenied);
    for (FileOpenMode mode : {kFileWrite, kFileReadWrite, kFileAppend})
    {
        EXPECT_FALSE(handler.Open(entry, mode, 0));
        EXPECT_EQ(entry.GetError(), kFileErrorAccessDenied);
        EXPECT_EQ(entry.GetOpenState(), 0u);
    }
    FileEntry missing;
    missing.SetWithoutSeparatorConversion("other");
    EXPECT_FALSE(handler.Open(missing, kFileRead, 0));

    ASSERT_TRUE(handler.Open(entry, kFileRead, 0));
    EXPECT_EQ(entry.GetAccessor(), &handler);
    // Three bytes are read into four zeroed ones, so the last stays as the terminator that the
    // string comparison needs.
    char text[4] = {};
    uint64_t got = 0;
    // In "abcdef", offset 2 is 'c'; reading 3 bytes gives "cde" and leaves the position at 2 + 3 =
    // 5.
    EXPECT_TRUE(handler.Seek(entry, 2, kSeekBegin));
    EXPECT_TRUE(handler.Read(entry, 3, text, &got));
    EXPECT_STREQ(text, "cde");
    EXPECT_EQ(handler.Position(entry), 5u);
    // Writing is refused on an open node as well, both at the current position and at a given
    // offset.
    EXPECT_FALSE(handler.Write(entry, 1, text, &got));
    EXPECT_FALSE(handler.WriteAt(entry, 0, 1, text, &got));
    EXPECT_TRUE(handler.Close(entry));
    EXPECT_EQ(entry.GetError(), kFileErrorNone);
    EXPECT_EQ(entry.GetOpenState(), 0u);
    // The first close ended the node's stream, so a second one has nothing to close and answers
    // false.
    EXPECT_FALSE(handler.Close(entry));
}

TEST_F(ArchiveHandler, PathQueries)
{
    // "dir" is a node of its own, marked by the directory flag and without data; that flag is what
    // the directory queries below rely on.
    WriteBytes("a.bundle", BuildArchive({{"dir", {}, kNodeFlagDirectory}, {"dir/file", Text("12345")}}));
    ArchiveFileSystemHandler handler(Folder().c_str());
    ASSERT_TRUE(handler.Mount(PathIn("a.bundle").c_str(), ""));
    auto entryFor = [&](const char* path)
    {
        FileEntry entry;
        entry.SetWithoutSeparatorConversion(path);
        entry.BindToHandler(&handler);
        return entry;
    };
    FileEntry dir = entryFor("dir");
    FileEntry file = entryFor("dir/file");
    FileEntry absent = entryFor("dir/none");
    EXPECT_TRUE(handler.IsDirectory(dir));
    EXPECT_FALSE(handler.IsDirectory(file));
    EXPECT_FALSE(handler.Exists(absent));
    EXPECT_EQ(handler.Size(file), 5u);
    // A missing node has size 0, just as an empty one would, so a caller must ask Exists to tell
    // them apart.
    EXPECT_EQ(handler.Size(absent), 0u);
    EXPECT_EQ(handler.GetLastModified(file), 0);
    // The whole path comes back, not its last part.
    EXPECT_STREQ(handler.GetFileName("/a/b/dir/file"), "/a/b/dir/file");
    core::string parent;
    EXPECT_TRUE(handler.GetParentDirectory("dir/file", &parent));
    EXPECT_EQ(parent, "dir");
    // "dir" holds no '/', so there is no parent to name and the answer is false, whereas
    // "dir/file" gives "dir".
    EXPECT_FALSE(handler.GetParentDirectory("dir", &parent));
    FileEntry destination;
    EXPECT_FALSE(handler.Move(file, &destination));
    EXPECT_EQ(file.GetError(), kFileErrorNotSupported);
}

TEST_F(ArchiveHandler, MountingAPathTwiceKeepsTheFirstMount)
{
    WriteBytes("a.bundle", BuildArchive({{"node", Text("first")}}));
    ArchiveFileSystemHandler handler(Folder().c_str());
    // The key is the mount name followed directly by the node's path: "m/" and "node" give
    // "m/node". No separator is added, so the mount name has to bring its own.
    ASSERT_TRUE(handler.Mount(PathIn("a.bundle").c_str(), "m/"));
    // The second mount of the same archive path fails without disturbing the first; the read below
    // proves that its node is still served.
    EXPECT_FALSE(handler.Mount(PathIn("a.bundle").c_str(), "m/"));
    FileEntry entry;
    entry.SetWithoutSeparatorConversion("m/node");
    entry.BindToHandler(&handler);
    ASSERT_TRUE(handler.Open(entry, kFileRead, 0));
    char text[6] = {};
    uint64_t got = 0;
    EXPECT_TRUE(handler.Read(entry, 5, text, &got));
    EXPECT_STREQ(text, "first");
    EXPECT_TRUE(handler.Close(entry));
}

TEST_F(ArchiveHandler, TheLastStorageAddedWinsAKeyAndRemovingItRemovesTheKey)
{
    // Both archives hold "shared", whose text is the archive's own name, so a read tells which
    // reader served it. "own0" and "own1" exist in one archive each.
    ArchiveStorageReader* readers[2];
    for (int i = 0; i < 2; ++i)
    {
        const std::string name = "bundle" + std::to_string(i);
        WriteBytes(name, BuildArchive({{"shared", Text(name)}, {"own" + std::to_string(i), Text("x")}}));
        readers[i] = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        ASSERT_EQ(readers[i]->InitializeFromPath(PathIn(name).c_str(), 0), 0);
        readers[i]->SetMountName("CAB/");
    }
    {
        // The handler lives in an inner scope so that it is destroyed before the readers are
        // released: its node table points into them and holds no reference.
        ArchiveFileSystemHandler handler("archive:");
        EXPECT_FALSE(handler.HasStorages());
        handler.AddStorage(readers[0]);
        handler.AddStorage(readers[1]);
        auto read = [&](const char* path)
        {
            FileEntry entry;
            entry.SetWithoutSeparatorConversion(path);
            entry.BindToHandler(&handler);
            if (!handler.Open(entry, kFileRead, 0))
                return std::string("<none>");
            std::string text(handler.Size(entry), '\0');
            uint64_t got = 0;
            handler.Read(entry, text.size(), text.data(), &got);
            handler.Close(entry);
            return text;
        };
        // Without "archive:" and one '/', the path gives the key "CAB/shared". Both readers
        // supplied it, and the one added later replaced the earlier.
        EXPECT_EQ(read("archive:/CAB/shared"), "bundle1");
        handler.RemoveStorage(readers[1]);
        // The key went with the storage that served it, though the first one also holds it.
        EXPECT_EQ(read("archive:/CAB/shared"), "<none>");
        EXPECT_EQ(read("archive:/CAB/own0"), "x");
        EXPECT_EQ(read("archive:/CAB/own1"), "<none>");
        EXPECT_TRUE(handler.HasStorages());
        handler.RemoveStorage(readers[1]); // absent: nothing happens
        handler.RemoveStorage(readers[0]);
        EXPECT_FALSE(handler.HasStorages());
    }
    for (ArchiveStorageReader* reader : readers)
    {
        // Adding and removing left the count at the test's own reference, so the Release below
        // drops the last one.
        EXPECT_EQ(reader->GetRefCount(), 1);
        reader->Release();
    }
}

TEST_F(ArchiveHandler, EnumerationListsKeysBelowADirectoryNode)
{
    // "dir" has a node of its own, but "dir/c" and "loose" appear only as parts of longer paths.
    // The cases below depend on that difference.
    WriteBytes("a.bundle", BuildArchive({{"a", Text("1")},
                                         {"dir", {}, kNodeFlagDirectory},
                                         {"dir/b", Text("2")},
                                         {"dir/c/d", Text("3")},
                                         {"loose/e", Text("4")}}));
    ArchiveFileSystemHandler handler(Folder().c_str());
    ASSERT_TRUE(handler.Mount(PathIn("a.bundle").c_str(), ""));
    auto list = [&](const std::string& path, bool recursive, bool* answered = nullptr)
    {
        FileEntry entry;
        entry.SetWithoutSeparatorConversion(path.c_str());
        entry.BindToHandler(&handler);
        FileEnumerationList found;
        const bool ok = handler.Enumerate(entry, found, recursive, 0, 0);
        if (answered)
            *answered = ok;
        std::vector<std::string> names;
        // A '/' is added to directories here, by the test, so that one string shows both the path
        // and the directory flag.
        for (const FileEnumerationEntry& item : found)
            names.push_back(std::string(item.path) + (item.isDirectory ? "/" : ""));
        return names;
    };
    using Names = std::vector<std::string>;
    // Results are spelled the way the question was: asked with the full folder path they carry the
    // prefix, asked with "dir" they are bare keys.
    const std::string prefix = Folder() + "/";
    // Without recursion a key is listed when no further '/' follows the directory asked for.
    // "loose/e" is therefore left out, and no entry is made up for "loose".
    EXPECT_EQ(list(Folder(), false), (Names{prefix + "a", prefix + "dir/"}));
    EXPECT_EQ(list(Folder() + "/", true),
              (Names{prefix + "a", prefix + "dir/", prefix + "dir/b", prefix + "dir/c/d", prefix + "loose/e"}));
    // Below "dir/" the rest of "dir/b" is "b", which is listed; the rest of "dir/c/d" is "c/d",
    // which lies a level deeper and needs the recursive call.
    EXPECT_EQ(list("dir/", false), (Names{"dir/b"}));
    EXPECT_EQ(list("dir", true), (Names{"dir/b", "dir/c/d"}));
    bool answered = true;
    // "loose" is not a node, so the enumeration answers false with an empty list, although
    // "loose/e" exists.
    EXPECT_TRUE(list("loose", true, &answered).empty());
    EXPECT_FALSE(answered);
}

TEST_F(ArchiveHandler, BundleNodesOpenThroughTheArchiveRedirect)
{
    WriteBytes("bundle", BuildArchive({{"CAB-1234", PatternBytes(5000, 8)}}));
    ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    ASSERT_EQ(reader->InitializeFromPath(PathIn("bundle").c_str(), 0), 0);
    ArchiveRedirectFileSystemHandler& redirect = GetArchiveRedirectFileSystemHandler();
    // The first storage mounts the redirect, and from then on the file system can route
    // "archive:/" paths to it.
    redirect.AddStorage(reader);
    const std::string bytes = ReadWhole("archive:/CAB-1234");
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), PatternBytes(5000, 8));
    EXPECT_FALSE(FileEntry("archive:/CAB-9999").Exists());
    // The order matters: the nodes leave the table, then the redirect goes, and the reader they
    // belong to is released last.
    redirect.RemoveStorage(reader);
    DestroyArchiveRedirectFileSystemHandler();
    reader->Release();
}
} // namespace
