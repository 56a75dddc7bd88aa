/*
 * Packs a payload and a fixed 32-byte trailer into one file and unpacks it only when the whole
 * trailer agrees. Storing hashes the payload, appends the trailer to it in memory, writes a
 * temporary file and renames that. Reading loads the complete file, finds the trailer by counting
 * back from the end, and recomputes the hash before handing anything over.
 */
#include "Tools/DataFolderBuilder/CacheEntryFile.h"

#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Offsets within the trailer: tag at 0, payload length at 8, high hash half at 16, low half at 24.
constexpr size_t kCacheEntryTrailerSize = 8 + 8 + 16;

void AppendCacheEntry64(std::string& out, uint64_t value)
{
    // Lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t ReadCacheEntry64(const char* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    return value;
}
} // namespace

bool ReadCacheInputFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return false;
    bytes = std::move(text).str();
    return true;
}

bool ReadCacheEntryFile(const fs::path& path, const char (&tag)[8], std::string& payload)
{
    std::string entry;
    // The size test also keeps the subtraction below from wrapping; a file of exactly 32 bytes, an
    // empty payload, is a miss.
    if (!ReadCacheInputFile(path, entry) || entry.size() <= kCacheEntryTrailerSize)
        return false;
    const size_t size = entry.size() - kCacheEntryTrailerSize;
    const char* trailer = entry.data() + size;
    const XXH128_hash_t hash = XXH3_128bits(entry.data(), size);
    if (std::memcmp(trailer, tag, sizeof(tag)) != 0 || ReadCacheEntry64(trailer + 8) != size ||
        ReadCacheEntry64(trailer + 16) != hash.high64 || ReadCacheEntry64(trailer + 24) != hash.low64)
        return false;
    // The caller's payload is assigned only after every check, so a miss leaves it unchanged.
    entry.resize(size);
    payload = std::move(entry);
    return true;
}

bool StoreCacheEntryFile(const fs::path& folder, const std::string& name, const char (&tag)[8], std::string payload)
{
    const XXH128_hash_t hash = XXH3_128bits(payload.data(), payload.size());
    const uint64_t size = payload.size();
    payload.append(tag, sizeof(tag));
    AppendCacheEntry64(payload, size);
    AppendCacheEntry64(payload, hash.high64);
    AppendCacheEntry64(payload, hash.low64);

    std::error_code code;
    fs::create_directories(folder, code);
    // Unique among the processes (and calls) that share the folder; the leading dot keeps a
    // temporary apart from the entries.
    static std::atomic<unsigned> s_Stored{0};
    const std::string stamp = std::to_string(getpid()) + "." + std::to_string(s_Stored++) + "." +
                              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const fs::path temporary = folder / ("." + name + "." + stamp + ".partial");
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
        out.close();
        // Read after close, because a failed flush shows up only then.
        written = static_cast<bool>(out);
    }
    if (written)
        fs::rename(temporary, folder / name, code);
    if (!written || code)
    {
        fs::remove(temporary, code);
        return false;
    }
    return true;
}
