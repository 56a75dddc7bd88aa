// The replay test of a fuzz target (FuzzReplay <target> in the default build, fuzz_<target>
// --replay in the fuzz build) and the seed writer (fuzz_<target> --write-seeds).
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace
{
// Returns 1 for the caller's sum, not as a verdict: a failing input ends the process inside the
// target.
int ReplayFile(const FuzzTargetFunctions& target, const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A block of exactly the input's size, so that a read past its end is a real overflow.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    // An empty vector's data may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    std::printf("replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
    // Flushed before the call, because an abort drops buffered output and the name of the failing
    // input with it.
    std::fflush(stdout);
    target.testOneInput(data, bytes.size());
    std::free(data);
    return 1;
}

// Returns how many inputs ran: 1 for a file, 0 for a path that does not exist.
int ReplayPath(const FuzzTargetFunctions& target, const std::filesystem::path& path)
{
    std::error_code error;
    // With an error code these checks return false instead of throwing, so a missing path falls
    // through to 0.
    if (std::filesystem::is_regular_file(path, error))
        return ReplayFile(target, path);
    if (!std::filesystem::is_directory(path, error))
        return 0;
    std::vector<std::filesystem::path> files;
    // Subfolders are not entered. README.md is skipped only here; named directly as a path, it is
    // replayed.
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps runs repeatable, which matters where a target
    // keeps state between inputs.
    std::sort(files.begin(), files.end());
    int count = 0;
    for (const auto& file : files)
        count += ReplayFile(target, file);
    return count;
}
} // namespace

int ReplayFuzzInputs(const FuzzTargetFunctions& target, int count, char** paths)
{
    const std::filesystem::path seeds = MakeScratchFolderForFuzzing("seeds");
    target.writeSeeds(seeds.string());
    int replayed = ReplayPath(target, seeds);
    for (int i = 0; i < count; ++i)
        replayed += ReplayPath(target, paths[i]);
    std::printf("%d inputs replayed\n", replayed);
    return 0;
}

int WriteFuzzSeedsInto(const FuzzTargetFunctions& target, int count, char** paths, const char* program)
{
    // The count leaves out the program name and the option, so it must be exactly the folder.
    if (count != 1)
    {
        std::fprintf(stderr, "usage: %s --write-seeds FOLDER\n", program);
        return 2;
    }
    target.writeSeeds(paths[0]);
    return 0;
}
