#pragma once
// The per-scene settings managers of manager slots 24, 26 and 27, as the scene code needs them
// until the occlusion, lighting and navigation code gives them their settings: their classes and
// names, so that a scene file's managers load and a scene without one gets a default. The render
// settings (slot 25) belong to the rendering library.
// Main thread only.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Loading/GISettings.h"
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

NIMBO_LEVEL_GAME_MANAGER(OcclusionCullingSettings)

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

// So far only the real-time global illumination settings are stored.
class LightmapSettings final : public LevelGameManager
{
public:
    LightmapSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
            transfer.Transfer(m_GISettings, "m_GISettings");
    }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    GISettings& GetGISettings() { return m_GISettings; }

    static TypeRecord s_TypeRecord;

private:
    GISettings m_GISettings;
};
NIMBO_LEVEL_GAME_MANAGER(NavMeshSettings)

#undef NIMBO_LEVEL_GAME_MANAGER

// The current scene's lightmap settings, or null while no scene has them.
inline LightmapSettings* GetLightmapSettings()
{
    Object* manager = GetManagerFromContext(kManagerLightmapSettings);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<LightmapSettings>())
               ? static_cast<LightmapSettings*>(manager)
               : nullptr;
}

// The "m_GISettings" record of the current scene's lightmap settings, or null.
inline GISettings* GetGISettings()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}
