#pragma once
// The two "__info" texts of the bundle cache. They live on the user's disk, outside the data
// the player shipped, and may be damaged: the parsers bound every number and every line and
// never read past the text they are given.
//
// Cache info (of a cache folder), "%llu\n%d\n%llu\n": the expiration time, the number 1, the
// last-used time of the oldest item. Item info (of an item folder): "-1", the last-used time
// as a signed 32-bit decimal, the file count, then one line per file name. Times are seconds
// since 1970. Any thread.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CacheInfo
{
    uint64_t expirationTime = 0;
    uint64_t oldestTime = 0;
};

// Larger files are not info files of ours and are refused unread.
inline constexpr uint64_t kMaxCacheInfoFileSize = 1 << 20;

core::string FormatCacheInfo(uint64_t expirationTime, uint64_t oldestTime);
// Line 1 is the expiration time; without line 2 that is all. A line 2 below 1, or a line 2
// without line 3, fails. Numbers are 64-bit, so times after 2038 read back as written. On
// failure the output keeps what was read before the failing line.
bool ParseCacheInfo(const char* text, size_t size, CacheInfo& out);

core::string FormatCachedFileInfo(const std::vector<core::string>& files, int32_t time);
// Fails when line 1 is not negative, line 2 or 3 is missing, the count is negative or more
// names are announced than present; names beyond the count are dropped.
bool ParseCachedFileInfo(const char* text, size_t size, int32_t& time, std::vector<core::string>& files);

// File forms: <folder>/__info. The writers give the bytes written, 0 on failure, and mark the
// file not content-indexed.
size_t WriteCachedFileInfo(const core::string& itemPath, const std::vector<core::string>& files, int32_t time);
bool ReadCachedFileInfo(const core::string& itemPath, int32_t& time, std::vector<core::string>& files);
size_t WriteCacheInfoFile(const core::string& cacheFolder, uint64_t expirationTime, uint64_t oldestTime);
bool ReadCacheInfoFile(const core::string& cacheFolder, CacheInfo& out);
