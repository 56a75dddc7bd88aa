#pragma once
// Scratch folders of the fuzz targets, their seed writers and their replays: every one is made
// here and removed when the process exits, so a fuzzing campaign leaves nothing behind.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzzdetail
{
inline std::vector<std::string>& ScratchFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

inline void RemoveScratchFolders()
{
    std::error_code error;
    for (const std::string& folder : ScratchFolders())
        std::filesystem::remove_all(folder, error);
}
} // namespace fuzzdetail

// A new empty folder fuzz-<name>-XXXXXX in TMPDIR (else /tmp), removed when the process exits.
// A crash skips the removal; CI runs its smoke in a temporary folder of its own.
inline std::string MakeScratchFolderForFuzzing(const char* name)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/fuzz-" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    if (fuzzdetail::ScratchFolders().empty())
        std::atexit(&fuzzdetail::RemoveScratchFolders);
    fuzzdetail::ScratchFolders().push_back(pattern);
    return pattern;
}
