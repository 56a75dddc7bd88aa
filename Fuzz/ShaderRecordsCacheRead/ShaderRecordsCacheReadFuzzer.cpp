// The builder's cache of the built-in shaders' records: an entry file read back as a build reads
// it. The first byte picks what the rest is: 0, the entry file's bytes as they are (its trailer
// checked); otherwise a records block, stored as the cache stores one, so that its trailer holds
// and the block's own checks are what stand between it and the build. An entry taken must give
// records lying inside it, each name terminated, which the walk below reads whole.
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/ShaderRecordsCache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Any 32 hexadecimal digits name an entry; the reader looks only at the file's bytes.
constexpr char kFuzzKey[] = "0123456789abcdef0123456789abcdef";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = MakeScratchFolderForFuzzing("shader-cache");
    if (size == 0)
        return 0;
    const std::filesystem::path entry = std::filesystem::path(folder) / (std::string(kFuzzKey) + ".records");
    std::error_code error;
    std::filesystem::remove(entry, error);
    if (data[0] == 0)
    {
        std::ofstream out(entry, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    else
        StoreCachedShaderRecords(folder.c_str(), kFuzzKey, data + 1, size - 1);
    // Each record copied whole, so a read past the block shows.
    size_t records = 0;
    const bool taken = VisitCachedShaderRecords(folder.c_str(), kFuzzKey,
                                                [&](const char* name, const uint8_t* bytes, size_t length) {
                                                    const std::string copy(name);
                                                    const std::vector<uint8_t> record(bytes, bytes + length);
                                                    ++records;
                                                });
    // A block taken holds at least the built-in resource file's eight shaders.
    if (taken && records < 8)
        std::abort();
    return 0;
}
