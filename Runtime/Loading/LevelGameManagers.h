#pragma once
// The four per-scene settings managers of manager slots 24 to 27, as the scene code needs them
// until the occlusion, rendering, lighting and navigation code gives them their settings: their
// classes and names, so that a scene file's managers load and a scene without one gets a default.
// Main thread only.
#include "Runtime/Objects/GameManager.h"

#define NIMBO_LEVEL_GAME_MANAGER(Class)                                                                      \
    class Class final : public LevelGameManager                                                              \
    {                                                                                                        \
    public:                                                                                                  \
        Class(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}                 \
        const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                           \
        static TypeRecord s_TypeRecord;                                                                      \
    };

NIMBO_LEVEL_GAME_MANAGER(OcclusionCullingSettings)

// The rendering settings' class post-initialisation runs after the graphics device exists; the
// texture library installs what it does there (the built-in textures).
using RenderSettingsPostInitHook = void (*)();
inline RenderSettingsPostInitHook& RenderSettingsPostInitHookSlot()
{
    static RenderSettingsPostInitHook s_Hook = nullptr;
    return s_Hook;
}

class RenderSettings final : public LevelGameManager
{
public:
    RenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static void PostInitializeClass()
    {
        if (RenderSettingsPostInitHookSlot() != nullptr)
            RenderSettingsPostInitHookSlot()();
    }
    static TypeRecord s_TypeRecord;
};

NIMBO_LEVEL_GAME_MANAGER(LightmapSettings)
NIMBO_LEVEL_GAME_MANAGER(NavMeshSettings)

#undef NIMBO_LEVEL_GAME_MANAGER
