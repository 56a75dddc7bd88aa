#pragma once
// Least form of the texture-wide state until the textures subsystem lands: the anisotropic
// filtering mode and the master texture limit, stored and counted so tests see what the quality
// settings push, and the texture-id map, which exists from the main device's creation to its
// destruction. Main thread only.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <map>

class Texture
{
public:
    // The map from texture id to texture; no texture enters it until textures exist.
    static void CreateTextureIDMap()
    {
        if (State().textureIDMap == nullptr)
            State().textureIDMap = new std::map<uint32_t, Texture*>();
    }
    static void DestroyTextureIDMap()
    {
        delete State().textureIDMap;
        State().textureIDMap = nullptr;
    }
    static bool HasTextureIDMap() { return State().textureIDMap != nullptr; }
    // Null for an id the map does not hold, and outside the map's lifetime.
    static Texture* FindTextureByID(TextureID texture)
    {
        const std::map<uint32_t, Texture*>* map = State().textureIDMap;
        if (map == nullptr)
            return nullptr;
        const auto found = map->find(texture.m_ID);
        return found != map->end() ? found->second : nullptr;
    }

    // 0 off, 1 per texture, 2 forced; nothing happens when the mode is unchanged.
    static void SetAnisotropicFiltering(int mode)
    {
        if (mode == State().anisoMode)
            return;
        State().anisoMode = mode;
        ++State().anisoChanges;
    }
    // Mip levels dropped at upload; with reload, textures that can reload are uploaded again.
    static void SetMasterTextureLimit(int limit, bool reloadTextures)
    {
        if (limit == State().masterTextureLimit)
            return;
        State().masterTextureLimit = limit;
        State().lastLimitReloaded = reloadTextures;
        ++State().limitChanges;
    }
    static int GetAnisotropicFiltering() { return State().anisoMode; }
    static int GetMasterTextureLimit() { return State().masterTextureLimit; }

    struct GlobalState
    {
        int anisoMode = 1;
        int masterTextureLimit = 0;
        bool lastLimitReloaded = false;
        int anisoChanges = 0;
        int limitChanges = 0;
        std::map<uint32_t, Texture*>* textureIDMap = nullptr;
    };
    static GlobalState& State()
    {
        static GlobalState s_State;
        return s_State;
    }
};
