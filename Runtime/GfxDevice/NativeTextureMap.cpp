/*
 * Keeps the one table behind a file-local pointer. Initialize allocates it and Uninitialize frees
 * it; in between, Set, Remove and QueryNativeTexture work on it after testing both the pointer and
 * the id.
 */
#include "Runtime/GfxDevice/NativeTextureMap.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
NativeTextureMap* s_NativeTextureMap = nullptr;

// These two values mark free and erased slots inside the table, so an id equal to either can't be
// a key.
bool IsReservedId(TextureID texture)
{
    return texture.m_ID == NativeTextureMap::kEmptyKey || texture.m_ID == NativeTextureMap::kDeletedKey;
}
} // namespace

NativeTextureMap::NativeTextureMap()
{
    set_empty_key(kEmptyKey);
    set_deleted_key(kDeletedKey);
}

void NativeTextureMap::Set(TextureID texture, intptr_t nativeTexture)
{
    NativeTextureMap* map = s_NativeTextureMap;
    if (map == nullptr || IsReservedId(texture))
        return;
    iterator found = map->find(texture.m_ID);
    if (found != map->end())
    {
        found->second = nativeTexture;
        return;
    }
    map->resize_delta(1);
    map->insert(value_type(texture.m_ID, nativeTexture));
}

void TextureIdMap::Initialize()
{
    if (s_NativeTextureMap == nullptr)
        s_NativeTextureMap = NIMBO_NEW(NativeTextureMap, kMemRenderer);
}

void TextureIdMap::Uninitialize()
{
    NIMBO_DELETE(s_NativeTextureMap, kMemRenderer);
    // Cleared so that later calls find no map and Initialize can build a new one.
    s_NativeTextureMap = nullptr;
}

bool TextureIdMap::IsInitialized()
{
    return s_NativeTextureMap != nullptr;
}

void TextureIdMap::Reset()
{
    // Assigns over the object instead of reallocating it, so a pointer from GetMap stays valid.
    if (s_NativeTextureMap != nullptr && !s_NativeTextureMap->empty())
        *s_NativeTextureMap = NativeTextureMap();
}

void TextureIdMap::Remove(TextureID texture)
{
    if (s_NativeTextureMap != nullptr && !IsReservedId(texture))
        s_NativeTextureMap->erase(texture.m_ID);
}

intptr_t TextureIdMap::QueryNativeTexture(TextureID texture)
{
    if (s_NativeTextureMap == nullptr || IsReservedId(texture))
        return 0;
    NativeTextureMap::const_iterator found = s_NativeTextureMap->find(texture.m_ID);
    // A stored 0 and an absent id give the same answer.
    return found != s_NativeTextureMap->end() ? found->second : 0;
}

NativeTextureMap* TextureIdMap::GetMap()
{
    return s_NativeTextureMap;
}
