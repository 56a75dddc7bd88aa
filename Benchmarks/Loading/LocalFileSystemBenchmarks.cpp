// The local disk's handler beside the same work done with raw POSIX calls (glibc) and with
// std::filesystem (libstdc++): opening, reading and closing 1,000 small files, and enumerating a
// tree of 10,000 entries. Each case checks what it found.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Compares the file system handler with direct system calls and std::filesystem on two jobs:
// reading many small files and walking a folder tree. A static fixture writes both sets of files
// into a temporary folder on first use and installs the handler as the global file system, which
// the handler cases go through. Each timed pass adds up bytes or entries and compares the sum with
// the constants below, so a change to the fixture's layout must keep those sums in step.
constexpr int kSmallFiles = 1000;
constexpr int kTreeFolders = 100;
constexpr int kFilesPerFolder = 99; // 100 folders + 9,900 files = 10,000 entries

// Files are written with plain system calls, so the content does not depend on the handler being
// measured.
struct LocalFileSystemFixture
{
    LocalFileSystemFixture()
    {
        std::string pattern = TemporaryPath("nimbo-local-bench-XXXXXX");
        root = mkdtemp(pattern.data());
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        mkdir((root + "/small").c_str(), 0777);
        // Each file holds 16 bytes, which the read cases rely on when they expect 16 * 1,000 =
        // 16,000 bytes per pass.
        for (int i = 0; i < kSmallFiles; ++i)
            Write(root + "/small/" + std::to_string(i), "0123456789abcdef");
        mkdir((root + "/tree").c_str(), 0777);
        for (int d = 0; d < kTreeFolders; ++d)
        {
            const std::string folder = root + "/tree/d" + std::to_string(d);
            mkdir(folder.c_str(), 0777);
            for (int f = 0; f < kFilesPerFolder; ++f)
                Write(folder + "/f" + std::to_string(f), "x");
        }
    }
    ~LocalFileSystemFixture()
    {
        std::filesystem::remove_all(root);
        // The global pointer is cleared before the object is deleted, so it never points at freed
        // memory.
        FileSystem* fs = GetFileSystem();
        SetFileSystem(nullptr);
        NIMBO_DELETE(fs, kMemFile);
    }
    // Creates or empties the file first. The result of write is dropped; a small file that came
    // out short would show up as a wrong total in the read cases.
    static void Write(const std::string& path, const char* text)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        (void)!write(fd, text, strlen(text));
        close(fd);
    }
    std::string root;
};

LocalFileSystemFixture& Files()
{
    static LocalFileSystemFixture fixture;
    return fixture;
}

// Building each path string is inside the timed loop here and in the POSIX case, so both pay the
// same for it.
void HandlerOpenReadClose(benchmark::State& state)
{
    const std::string folder = Files().root + "/small/";
    char buffer[64];
    for (auto _ : state)
    {
        uint64_t total = 0;
        for (int i = 0; i < kSmallFiles; ++i)
        {
            File file;
            uint64_t read = 0;
            // The buffer of 64 bytes is larger than a file, so one read takes it whole. Bytes
            // count only if both open and read succeed, so a failure lowers the total.
            if (file.Open(FileEntry((folder + std::to_string(i)).c_str()), kFileRead) &&
                file.Read(sizeof(buffer), buffer, &read))
                total += read;
            file.Close();
        }
        if (total != 16u * kSmallFiles)
            state.SkipWithError("handler read wrong sizes");
    }
}
// Wall time is used because time spent blocked on the disk does not appear in CPU time.
BENCHMARK(HandlerOpenReadClose)->Unit(benchmark::kMillisecond)->UseRealTime();

void PosixOpenReadClose(benchmark::State& state)
{
    const std::string folder = Files().root + "/small/";
    char buffer[64];
    for (auto _ : state)
    {
        uint64_t total = 0;
        for (int i = 0; i < kSmallFiles; ++i)
        {
            const int fd = open((folder + std::to_string(i)).c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = read(fd, buffer, sizeof(buffer));
            // read returns -1 on failure; without the test, the cast to unsigned would turn that
            // into a huge number.
            total += n > 0 ? static_cast<uint64_t>(n) : 0;
            close(fd);
        }
        if (total != 16u * kSmallFiles)
            state.SkipWithError("posix read wrong sizes");
    }
}
BENCHMARK(PosixOpenReadClose)->Unit(benchmark::kMillisecond)->UseRealTime();

void HandlerEnumerateTree(benchmark::State& state)
{
    const std::string tree = Files().root + "/tree";
    for (auto _ : state)
    {
        // A new list per pass starts empty, and the cost of filling and freeing it is part of the
        // time.
        FileEnumerationList list;
        GetFileSystem()->Enumerate(tree.c_str(), list, true, 0);
        // Folders count as entries too: 100 * (99 + 1) = 10,000.
        if (list.size() != kTreeFolders * (kFilesPerFolder + 1))
            state.SkipWithError("handler listed a wrong count");
    }
}
BENCHMARK(HandlerEnumerateTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns the number of entries below path, not counting path itself. A folder that cannot be
// opened counts as empty, which the caller's check then reveals.
size_t PosixWalk(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return 0;
    size_t count = 0;
    while (dirent* child = readdir(dir))
    {
        // Skips exactly "." and "..", which would otherwise send the recursion round forever.
        // Other names that begin with a dot are kept.
        if (child->d_name[0] == '.' && (child->d_name[1] == 0 || (child->d_name[1] == '.' && child->d_name[2] == 0)))
            continue;
        const std::string childPath = path + "/" + child->d_name;
        struct stat st;
        // lstat does not follow symbolic links, so a link to a folder is counted but not entered.
        lstat(childPath.c_str(), &st);
        ++count;
        // The folder itself was counted just above; the recursion adds its contents. The parent
        // stays open meanwhile, so open handles grow with depth, here at most two.
        if (S_ISDIR(st.st_mode))
            count += PosixWalk(childPath);
    }
    closedir(dir);
    return count;
}

void PosixEnumerateTree(benchmark::State& state)
{
    const std::string tree = Files().root + "/tree";
    for (auto _ : state)
    {
        if (PosixWalk(tree) != kTreeFolders * (kFilesPerFolder + 1))
            state.SkipWithError("posix listed a wrong count");
    }
}
BENCHMARK(PosixEnumerateTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void StdFilesystemEnumerateTree(benchmark::State& state)
{
    const std::string tree = Files().root + "/tree";
    for (auto _ : state)
    {
        size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
        {
            // Asks for file data on every entry, as the POSIX walk does with lstat; listing names
            // alone would be less work than the peer does.
            benchmark::DoNotOptimize(entry.last_write_time());
            ++count;
        }
        if (count != kTreeFolders * (kFilesPerFolder + 1))
            state.SkipWithError("std::filesystem listed a wrong count");
    }
}
BENCHMARK(StdFilesystemEnumerateTree)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
