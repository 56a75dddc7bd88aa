#pragma once
// Applying a shader pass for a material, and the per-pass cache of recorded device work. When
// the device can record (the threaded device client), the device work of one application is
// recorded once and replayed on later applications with the same keyword set; each material
// keeps up to four such recordings per pass, the least recently used one giving way. Grab
// passes and passes whose render state reads global properties are never recorded, since their
// device work changes between applications. Recordings are reference counted, so one still
// queued on the device outlives its eviction. Main thread; bypassed with graphics jobs.
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include <cstdint>

class GfxDisplayList;
class GrabTextureMap;
class Shader;
class ShaderPass;
class SharedMaterialData;
class SubProgram;
struct ShaderStateContext;

inline constexpr int kMaterialPassCacheEntryCount = 4;
inline constexpr int kMaterialPassCacheStageCount = 6;

// Plain data: the list holding it may move it; Clear releases what it holds.
struct MaterialPassCache
{
    struct Entry
    {
        GfxDisplayList* recording = nullptr;
        ShaderKeywordSet keywords;
        // Read only while the entry is in use, so a new cache leaves them unset: a material
        // drawn after each change makes a new cache on every draw. Entry() clears them too.
        SubProgram* subPrograms[kMaterialPassCacheStageCount];
    };
    static constexpr uint8_t kInUse = 0x80;
    static constexpr uint8_t kNumberMask = 0x7F;

    Entry entries[kMaterialPassCacheEntryCount];
    // Entry numbers, most recently used first; bit 7 marks an entry in use.
    uint8_t order[kMaterialPassCacheEntryCount] = {3, 2, 1, 0};

    // The entry recorded with exactly these keywords, made the most recent; null when none.
    Entry* Find(const ShaderKeywordSet& keywords);
    // Replaces the least recently used entry (its recording released) and makes it the most recent.
    void Insert(const Entry& entry);
    void Clear();
};

// The pass's cache in the block, appended empty when the pass has none yet.
MaterialPassCache& GetMaterialPassCache(SharedMaterialData& data, ShaderPass* pass);

// Merges the material's keywords into the context's for the application, then puts them back.
// Answers the vertex sub-program's channel mask, or null.
const uint32_t* ApplyMaterialPass(SharedMaterialData& data, ShaderStateContext& context, Shader* shader,
                                  ShaderPass* pass, bool useCache, GrabTextureMap* grabMap,
                                  SubProgram** outSubPrograms);
// The same without the keyword merge.
const uint32_t* ApplyPassWithMaterialCache(SharedMaterialData& data, ShaderStateContext& context, Shader* shader,
                                           ShaderPass* pass, bool useCache, GrabTextureMap* grabMap,
                                           SubProgram** outSubPrograms);
