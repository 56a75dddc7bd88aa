#pragma once
// The native side of the internal calls of the managed Caching class: each reaches the process's
// caching manager. The scripting API does not register these names yet; the caching tests call
// them directly. Main thread only.
#include "Runtime/Loading/Cache/CachingManager.h"

#include <vector>

// "CleanCache"
inline bool Caching_CleanCache()
{
    Cache* cache = GetCachingManager().GetActiveCache();
    return cache != nullptr && cache->CleanCache();
}
// "CleanNamedCache"
inline bool Caching_CleanNamedCache(const core::string& name)
{
    GetCachingManager();
    return CleanNamedCache(name);
}
// "spaceFree" and "spaceAvailable"
inline uint64_t Caching_Get_SpaceFree()
{
    return GetCachingManager().GetSpaceFree();
}
// "spaceOccupied" and "spaceUsed"
inline uint64_t Caching_Get_SpaceOccupied()
{
    return GetCachingManager().GetSpaceUsed();
}
inline uint64_t Caching_Get_MaximumAvailableDiskSpace()
{
    return GetCachingManager().GetMaximumDiskSpace();
}
inline void Caching_Set_MaximumAvailableDiskSpace(uint64_t bytes)
{
    GetCachingManager().SetMaximumDiskSpace(bytes);
}
inline int Caching_Get_ExpirationDelay()
{
    return GetCachingManager().GetExpirationDelay();
}
inline void Caching_Set_ExpirationDelay(int seconds)
{
    GetCachingManager().SetExpirationDelay(seconds);
}
inline bool Caching_Get_Enabled()
{
    return GetCachingManager().GetEnabled();
}
inline void Caching_Set_Enabled(bool enabled)
{
    GetCachingManager().SetEnabled(enabled);
}
inline bool Caching_Get_CompressionEnabled()
{
    return GetCachingManager().GetCompressionEnabled();
}
inline void Caching_Set_CompressionEnabled(bool enabled)
{
    GetCachingManager().SetCompressionEnabled(enabled);
}
inline bool Caching_Get_Ready()
{
    return GetCachingManager().IsReady();
}
inline bool Caching_IsVersionCached(const core::string& url, const Hash128& hash)
{
    return GetCachingManager().IsVersionCached(url, hash);
}
inline bool Caching_MarkAsUsed(const core::string& url, const Hash128& hash)
{
    return GetCachingManager().MarkAsUsed(url, hash);
}
// Kept for old scripts: the cache is never touched.
inline bool Caching_DeleteFromCache(const core::string&, const Hash128&)
{
    return false;
}
inline int Caching_GetVersionFromCache(const core::string&)
{
    return -1;
}

// One element of "index".
struct CacheIndexEntry
{
    core::string name;
    uint64_t bytesUsed;
    uint64_t expirationTime;
};
inline std::vector<CacheIndexEntry> Caching_Get_Index()
{
    GetCachingManager();
    std::vector<CacheIndexEntry> index;
    for (const Cache* cache : GetCacheIndex())
        index.push_back({cache->GetName(), cache->GetBytesUsed(), cache->GetExpirationTime()});
    return index;
}
