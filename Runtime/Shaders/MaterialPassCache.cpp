/*
 * Applies a shader pass for a material, either by replaying a stored recording or by running the
 * pass and, where possible, recording it for next time. ApplyMaterialPass merges the keywords
 * first, so the merged set is the key that ApplyPassWithMaterialCache looks up and later stores.
 * The caches sit in two parallel lists of the material's block, searched by pass and appended on
 * first use. Inside a cache the entries stay where they are; a small array of numbers carries both
 * their recency and their in-use marks.
 */
#include "Runtime/Shaders/MaterialPassCache.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <algorithm>
#include <new>

MaterialPassCache::Entry* MaterialPassCache::Find(const ShaderKeywordSet& keywords)
{
    for (int position = 0; position < kMaterialPassCacheEntryCount; ++position)
    {
        const uint8_t slot = order[position];
        // An unused entry has no recording to call, yet its default keyword set could equal a
        // request without keywords, so it must not be compared.
        if ((slot & kInUse) == 0)
            continue;
        Entry& entry = entries[slot & kNumberMask];
        if (!(entry.keywords == keywords))
            continue;
        // Most recent first; the ones before it move down by one, keeping their order.
        for (int i = position; i > 0; --i)
            order[i] = order[i - 1];
        order[0] = slot;
        return &entry;
    }
    return nullptr;
}

void MaterialPassCache::Insert(const Entry& entry)
{
    // The last position gives way. In a new cache that is entry 0: order {3, 2, 1, 0} becomes
    // {0x80, 3, 2, 1}, so unused entries are filled before a used one is replaced.
    const int number = order[kMaterialPassCacheEntryCount - 1] & kNumberMask;
    Entry& replaced = entries[number];
    if (replaced.recording != nullptr)
        replaced.recording->Release();
    // This copy takes over the caller's reference to the recording; none is added, so the caller
    // must not release it.
    replaced = entry;
    for (int i = kMaterialPassCacheEntryCount - 1; i > 0; --i)
        order[i] = order[i - 1];
    order[0] = static_cast<uint8_t>(number | kInUse);
}

void MaterialPassCache::Clear()
{
    // Only Insert fills an entry and marks it in use, so the others are still empty.
    for (const uint8_t slot : order)
    {
        if ((slot & kInUse) == 0)
            continue;
        Entry& entry = entries[slot & kNumberMask];
        if (entry.recording != nullptr)
            entry.recording->Release();
        entry = Entry();
    }
    // Back to {3, 2, 1, 0} with no in-use bits, the state of a new cache.
    for (int i = 0; i < kMaterialPassCacheEntryCount; ++i)
        order[i] = static_cast<uint8_t>(kMaterialPassCacheEntryCount - 1 - i);
}

// The reference holds until the lists next grow or are cleared, since growing may move the caches.
MaterialPassCache& GetMaterialPassCache(SharedMaterialData& data, ShaderPass* pass)
{
    for (size_t i = 0; i < data.passCachePasses.size(); ++i)
        if (data.passCachePasses[i] == pass)
            return data.passCaches[i];
    // Both lists must grow together: a pass and its cache are matched by index alone.
    data.passCachePasses.push_back(pass);
    // A material drawn again after each change appends here every draw: build the empty cache in
    // place rather than copying a temporary in.
    const size_t count = data.passCaches.size();
    if (count < data.passCaches.capacity() && data.passCaches.resize_uninitialized(count + 1))
        return *new (&data.passCaches[count]) MaterialPassCache;
    data.passCaches.push_back(MaterialPassCache());
    return data.passCaches.back();
}

void Material::InvalidatePassCache(SharedMaterialData& data)
{
    // A cache has no destructor that releases, so emptying the list without this loop would leak
    // every recording.
    for (MaterialPassCache& cache : data.passCaches)
        cache.Clear();
    data.passCaches.clear();
    data.passCachePasses.clear();
}

const uint32_t* ApplyMaterialPass(SharedMaterialData& data, ShaderStateContext& context, Shader* shader,
                                  ShaderPass* pass, bool useCache, GrabTextureMap* grabMap,
                                  SubProgram** outSubPrograms)
{
    // The context is shared between materials; without the restore this material's keywords would
    // leak into the next application.
    const ShaderKeywordSet saved = context.keywords;
    for (int word = 0; word < 8; ++word)
        context.keywords.m_Bits[word] |= data.keywords.m_Bits[word];
    const uint32_t* result =
        ApplyPassWithMaterialCache(data, context, shader, pass, useCache, grabMap, outSubPrograms);
    context.keywords = saved;
    return result;
}

const uint32_t* ApplyPassWithMaterialCache(SharedMaterialData& data, ShaderStateContext& context, Shader* shader,
                                           ShaderPass* pass, bool useCache, GrabTextureMap* grabMap,
                                           SubProgram** outSubPrograms)
{
    GfxDevice* device = GetCurrentGfxDevice();
    MaterialPassCache* cache = nullptr;
    bool recording = false;
    if (useCache && !context.graphicsJobs && device != nullptr)
    {
        cache = &GetMaterialPassCache(data, pass);
        if (MaterialPassCache::Entry* hit = cache->Find(context.keywords))
        {
            // The replay gets the context's present properties, not those of the time of
            // recording.
            hit->recording->Call(&context.properties);
            if (outSubPrograms != nullptr)
                std::copy(hit->subPrograms, hit->subPrograms + kMaterialPassCacheStageCount, outSubPrograms);
            SubProgram* vertex = hit->subPrograms[kShaderVertex];
            return vertex != nullptr ? vertex->GetChannelMaskAddress() : nullptr;
        }
        if (pass->GetKind() == kShaderPassNormal && !pass->StateReadsGlobalProperties())
            recording = device->BeginRecording();
    }

    // Collected even when the caller wants no sub-programs, because a new entry must store them
    // for later hits.
    SubProgram* chosen[kMaterialPassCacheStageCount] = {};
    const uint32_t* result =
        pass->ApplyPass(data.renderStateHash, &data.properties, context, shader, grabMap, chosen);
    if (outSubPrograms != nullptr)
        std::copy(chosen, chosen + kMaterialPassCacheStageCount, outSubPrograms);

    if (recording)
    {
        GfxDisplayList* list = nullptr;
        // Each recording begun is ended here. If the device yields no list, nothing is stored and
        // the next application tries again.
        if (device->EndRecording(&list, &context.properties) && list != nullptr)
        {
            MaterialPassCache::Entry entry;
            entry.recording = list;
            entry.keywords = context.keywords;
            std::copy(chosen, chosen + kMaterialPassCacheStageCount, entry.subPrograms);
            cache->Insert(entry);
        }
    }
    return result;
}
