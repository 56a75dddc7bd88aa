#pragma once
// The per-scene settings manager of manager slot 27, as the scene code needs it until the navigation
// code gives it its settings: its class and name, so that a scene file's manager loads and a scene
// without one gets a default. The occlusion settings (slot 24), the render settings (slot 25) and the
// lightmap settings (slot 26) belong to the rendering library.
// Main thread only.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransfer.h"

#include <type_traits>

#define NIMBO_LEVEL_GAME_MANAGER(Class)                                                                      \
    class Class final : public LevelGameManager                                                              \
    {                                                                                                        \
    public:                                                                                                  \
        Class(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}                 \
        const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                           \
        static TypeRecord s_TypeRecord;                                                                      \
    };

// The rendering settings' class post-initialisation runs after the graphics device exists; the
// texture library installs what it does there (the built-in textures).
using RenderSettingsPostInitHook = void (*)();
inline RenderSettingsPostInitHook& RenderSettingsPostInitHookSlot()
{
    static RenderSettingsPostInitHook s_Hook = nullptr;
    return s_Hook;
}

// The direction towards the active scene's sun, as the sky code below the rendering library
// reads it; the render settings install the reader, false while there is no sun or no reader.
using ActiveSunDirectionReader = bool (*)(Vector3f& direction);
inline ActiveSunDirectionReader& ActiveSunDirectionReaderSlot()
{
    static ActiveSunDirectionReader s_Reader = nullptr;
    return s_Reader;
}

NIMBO_LEVEL_GAME_MANAGER(NavMeshSettings)

#undef NIMBO_LEVEL_GAME_MANAGER
