#pragma once
// The shadow maps a camera rendered during its current render, by the light's owner instance id,
// so that a later pass of the same render (the forward pass after deferred lighting, the second
// eye of a stereo render) reuses a map instead of rendering it again. The camera releases every
// cached texture at the end of its render. All memory is labelled "shadow". Main thread only.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

class RenderTexture;

// One light's shadow map with what the cascaded shadow parameters take; plain data.
struct CachedShadowMap
{
    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    float splitSphereCentersAndSquaredRadii[4][4] = {};
    int32_t cascadeCount = 0;
};

// A standard allocator over one memory label.
template <typename T>
struct ShadowLabelAllocator
{
    using value_type = T;
    ShadowLabelAllocator() = default;
    template <typename U>
    ShadowLabelAllocator(const ShadowLabelAllocator<U>&) {}
    T* allocate(size_t count)
    {
        return static_cast<T*>(NIMBO_MALLOC_ALIGNED(kMemShadow, count * sizeof(T), alignof(T)));
    }
    void deallocate(T* pointer, size_t) { NIMBO_FREE(kMemShadow, pointer); }
    template <typename U>
    bool operator==(const ShadowLabelAllocator<U>&) const { return true; }
};

class ShadowMapCache
{
public:
    // Made by a camera's constructor, destroyed by its destructor; Destroy releases no texture.
    static ShadowMapCache* Create();
    static void Destroy(ShadowMapCache* cache);

    // Returns every non-null cached texture to the temporary pool, then erases all entries.
    void ReleaseAll();
    // The entry of exactly that key, or null.
    const CachedShadowMap* Find(InstanceID light) const;
    // Stores a copy; a key already present keeps its first record.
    void Insert(const CachedShadowMap& shadowMap, InstanceID light);
    size_t Size() const { return m_Entries.size(); }

private:
    using Entries = std::map<InstanceID, CachedShadowMap, std::less<InstanceID>,
                             ShadowLabelAllocator<std::pair<const InstanceID, CachedShadowMap>>>;
    Entries m_Entries;
};
