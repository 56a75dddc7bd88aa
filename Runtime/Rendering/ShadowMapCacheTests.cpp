/*
 * Checks the cache's key handling and its release path with records that carry no texture, so
 * neither test has to create a render texture.
 */
#include "Runtime/Rendering/ShadowMapCache.h"

#include "Runtime/GfxDevice/TempBufferManager.h"

#include <gtest/gtest.h>

namespace
{
CachedShadowMap ShadowRecordWithCascades(int cascades)
{
    CachedShadowMap record;
    record.cascadeCount = cascades;
    record.splitDistances[0] = static_cast<float>(cascades);
    return record;
}
} // namespace

TEST(ShadowMapCache, InsertingAKeyTwiceKeepsTheFirstRecordAndKeysAreExact)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    EXPECT_EQ(cache->Find(7), nullptr);
    cache->Insert(ShadowRecordWithCascades(2), 7);
    cache->Insert(ShadowRecordWithCascades(4), 7);
    // The negated id must land in an entry of its own, which gives two entries in total after
    // three inserts.
    cache->Insert(ShadowRecordWithCascades(1), -7);
    ASSERT_NE(cache->Find(7), nullptr);
    EXPECT_EQ(cache->Find(7)->cascadeCount, 2);
    EXPECT_EQ(cache->Find(-7)->cascadeCount, 1);
    EXPECT_EQ(cache->Find(8), nullptr);
    EXPECT_EQ(cache->Size(), 2u);
    ShadowMapCache::Destroy(cache);
}

TEST(ShadowMapCache, ReleaseAllErasesEntriesAndReleasesNothingForNullTextures)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    // The count reads as 0 when there is no pool; the comparison at the end is then skipped.
    const size_t freeBefore = GetTempBufferManager() != nullptr ? GetTempBufferManager()->GetFreeCount() : 0;
    cache->ReleaseAll(); // empty: nothing happens
    EXPECT_EQ(cache->Size(), 0u);
    // Both records have a null texture, so ReleaseAll must erase them without changing the pool's
    // free count.
    cache->Insert(ShadowRecordWithCascades(1), 3);
    cache->Insert(ShadowRecordWithCascades(1), 5);
    cache->ReleaseAll();
    EXPECT_EQ(cache->Size(), 0u);
    EXPECT_EQ(cache->Find(3), nullptr);
    if (GetTempBufferManager() != nullptr)
    {
        EXPECT_EQ(GetTempBufferManager()->GetFreeCount(), freeBefore);
    }
    ShadowMapCache::Destroy(cache);
}
