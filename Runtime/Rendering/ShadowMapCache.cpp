/*
 * Keeps rendered shadow maps in a map keyed by light id; the cache holds the textures between
 * Insert and ReleaseAll, which hands them back to the temporary pool.
 */
#include "Runtime/Rendering/ShadowMapCache.h"

#include "Runtime/GfxDevice/TempBufferManager.h"

ShadowMapCache* ShadowMapCache::Create()
{
    return NIMBO_NEW(ShadowMapCache, kMemShadow);
}

void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    if (cache != nullptr)
        NIMBO_DELETE(cache, kMemShadow);
}

void ShadowMapCache::ReleaseAll()
{
    TempBufferManager* pool = GetTempBufferManager();
    for (const auto& [light, shadowMap] : m_Entries)
        if (shadowMap.texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(shadowMap.texture);
    m_Entries.clear();
}

const CachedShadowMap* ShadowMapCache::Find(InstanceID light) const
{
    const auto it = m_Entries.find(light);
    // The pointer aims into the map's own node: later inserts leave it valid, ReleaseAll ends it.
    return it != m_Entries.end() ? &it->second : nullptr;
}

void ShadowMapCache::Insert(const CachedShadowMap& shadowMap, InstanceID light)
{
    m_Entries.emplace(light, shadowMap);
}
