#pragma once
// The internal calls of the managed Caching class: each reaches the process's caching manager,
// made on first use. The inline helpers hold the work (the caching tests call them directly);
// the CachingBindings functions convert for scripts. No call raises. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>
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

namespace CachingBindings
{
bool CleanCache();
bool CleanNamedCache(ICallString name);
bool DeleteFromCache(ICallString url);
int32_t GetVersionFromCache(ICallString url);
bool INTERNAL_CALL_IsVersionCached(ICallString url, Hash128* version);
bool INTERNAL_CALL_MarkAsUsed(ICallString url, Hash128* version);
// One CacheIndex per cache folder; its fields are written at the offsets the runtime reports.
ScriptingArrayPtr get_index();
// Shared by spaceFree and spaceAvailable; never negative.
int64_t get_spaceFree();
// Shared by spaceOccupied and spaceUsed.
int64_t get_spaceOccupied();
int64_t get_maximumAvailableDiskSpace();
void set_maximumAvailableDiskSpace(int64_t bytes);
int32_t get_expirationDelay();
void set_expirationDelay(int32_t seconds);
bool get_enabled();
void set_enabled(bool enabled);
bool get_compressionEnabled();
void set_compressionEnabled(bool enabled);
bool get_ready();
} // namespace CachingBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Caching);
