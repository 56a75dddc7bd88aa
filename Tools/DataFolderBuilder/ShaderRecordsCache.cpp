#include "Tools/DataFolderBuilder/ShaderRecordsCache.h"
#include "Tools/DataFolderBuilder/CacheEntryFile.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Marks an entry's trailer and goes into the key; a new layout of entries, of the key or of the
// records' block takes a new one.
constexpr char kShaderCacheEntryMagic[8] = {'S', 'H', 'D', 'R', 'E', 'C', '0', '1'};

// The file this code was loaded from: the loader names a shared library by its path; the
// executable may be named as it was started (relative to a folder since left), so it is taken
// from /proc.
std::string ShaderRecordsCodeFile()
{
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&ShaderRecordsCacheKey), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/')
        return info.dli_fname;
    return "/proc/self/exe";
}

std::string ShaderRecordsEntryName(const core::string& key)
{
    return std::string(key.c_str()) + ".records";
}
} // namespace

core::string ShaderRecordsCacheKey()
{
    const int file = open(ShaderRecordsCodeFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    struct stat status;
    void* mapped = MAP_FAILED;
    if (fstat(file, &status) == 0 && status.st_size > 0)
        mapped = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, file, 0);
    close(file);
    if (mapped == MAP_FAILED)
        return {};
    XXH3_state_t* state = XXH3_createState();
    XXH3_128bits_reset(state);
    XXH3_128bits_update(state, kShaderCacheEntryMagic, sizeof(kShaderCacheEntryMagic));
    XXH3_128bits_update(state, mapped, size_t(status.st_size));
    const XXH128_hash_t hash = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    munmap(mapped, size_t(status.st_size));
    char text[33];
    std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

bool FetchCachedShaderRecords(const core::string& cacheFolder, const core::string& key, std::vector<uint8_t>& block)
{
    std::string entry;
    if (key.empty() || cacheFolder.empty() ||
        !ReadCacheEntryFile(fs::path(cacheFolder.c_str()) / ShaderRecordsEntryName(key), kShaderCacheEntryMagic, entry))
        return false;
    block.assign(entry.begin(), entry.end());
    return true;
}

void StoreCachedShaderRecords(const core::string& cacheFolder, const core::string& key, const void* block,
                              size_t size)
{
    if (key.empty() || cacheFolder.empty() || size == 0)
        return;
    StoreCacheEntryFile(fs::path(cacheFolder.c_str()), ShaderRecordsEntryName(key), kShaderCacheEntryMagic,
                        std::string(static_cast<const char*>(block), size));
}
