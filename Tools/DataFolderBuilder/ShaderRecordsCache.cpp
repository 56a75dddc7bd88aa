#include "Tools/DataFolderBuilder/ShaderRecordsCache.h"

#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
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
constexpr size_t kShaderCacheTrailerSize = 8 + 8 + 16;

void AppendShaderCache64(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t ReadShaderCache64(const char* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    return value;
}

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
    if (key.empty() || cacheFolder.empty())
        return false;
    std::ifstream in(fs::path(cacheFolder.c_str()) / ShaderRecordsEntryName(key), std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || entry.size() <= kShaderCacheTrailerSize)
        return false;
    const size_t size = entry.size() - kShaderCacheTrailerSize;
    const char* trailer = reinterpret_cast<const char*>(entry.data() + size);
    const XXH128_hash_t hash = XXH3_128bits(entry.data(), size);
    if (std::memcmp(trailer, kShaderCacheEntryMagic, 8) != 0 || ReadShaderCache64(trailer + 8) != size ||
        ReadShaderCache64(trailer + 16) != hash.high64 || ReadShaderCache64(trailer + 24) != hash.low64)
        return false;
    entry.resize(size);
    block = std::move(entry);
    return true;
}

void StoreCachedShaderRecords(const core::string& cacheFolder, const core::string& key, const void* block,
                              size_t size)
{
    if (key.empty() || cacheFolder.empty() || size == 0)
        return;
    std::string entry(static_cast<const char*>(block), size);
    const XXH128_hash_t hash = XXH3_128bits(block, size);
    entry.append(kShaderCacheEntryMagic, sizeof(kShaderCacheEntryMagic));
    AppendShaderCache64(entry, size);
    AppendShaderCache64(entry, hash.high64);
    AppendShaderCache64(entry, hash.low64);

    const fs::path folder(cacheFolder.c_str());
    std::error_code code;
    fs::create_directories(folder, code);
    // Unique among the processes (and calls) sharing the folder; the leading dot keeps a temporary
    // apart from the entries.
    static std::atomic<unsigned> s_Stored{0};
    const std::string stamp = std::to_string(getpid()) + "." + std::to_string(s_Stored++) + "." +
                              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const fs::path temporary = folder / ("." + std::string(key.c_str()) + "." + stamp + ".partial");
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
        out.close();
        written = static_cast<bool>(out);
    }
    if (written)
        fs::rename(temporary, folder / ShaderRecordsEntryName(key), code);
    if (!written || code)
        fs::remove(temporary, code);
}
