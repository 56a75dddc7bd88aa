#include "Tools/DataFolderBuilder/LightmapSettingsBuilder.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

namespace
{
bool FailLightmapSettings(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

LightmapSettings* MakeLightmapSettings()
{
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (settings != nullptr)
        settings->Reset();
    return settings;
}

// The texture asset of an index, null for -1; false for an index that is not a texture asset.
bool FindLightmapTexture(const DataFolderDescription& description, int32_t index, Texture2D*& texture)
{
    texture = nullptr;
    if (index < 0)
        return true;
    if (static_cast<size_t>(index) >= description.assets.size())
        return false;
    texture = dynamic_cast<Texture2D*>(description.assets[static_cast<size_t>(index)]);
    return texture != nullptr;
}
} // namespace

bool AddLevelLightmapSettings(const DataFolderDescription& description, SerializedFileBuilder& level, int64_t& next,
                              Object*& made, core::string* error)
{
    made = nullptr;
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    int32_t mode = kLightmapsModeCombinedDirectional;
    LightProbes* probes = nullptr;
    if (description.lightmapSettings.has_value())
    {
        const DataFolderLightmapSettings& described = *description.lightmapSettings;
        mode = described.lightmapsMode;
        if (described.lightProbes >= 0)
        {
            if (static_cast<size_t>(described.lightProbes) < description.assets.size())
                probes = dynamic_cast<LightProbes*>(description.assets[static_cast<size_t>(described.lightProbes)]);
            if (probes == nullptr)
                return FailLightmapSettings(error, "The light probes of level0 name an asset that is not light probes.");
        }
        for (size_t i = 0; i < described.lightmaps.size(); ++i)
        {
            Texture2D* lightmap = nullptr;
            Texture2D* indirect = nullptr;
            if (!FindLightmapTexture(description, described.lightmaps[i].lightmap, lightmap) ||
                !FindLightmapTexture(description, described.lightmaps[i].indirect, indirect))
                return FailLightmapSettings(
                    error, Format("Lightmap %zu of level0 names an asset that is not a texture.", i));
            LightmapData data;
            data.m_Lightmap = PPtr<Texture2D>(lightmap);
            data.m_IndirectLightmap = PPtr<Texture2D>(indirect);
            lightmaps.push_back(data);
        }
    }
    LightmapSettings* settings = MakeLightmapSettings();
    if (settings == nullptr)
        return FailLightmapSettings(error, "Could not make the lightmap settings of level0.");
    settings->SetLightmaps(lightmaps);
    settings->SetLightmapsMode(mode);
    settings->SetLightProbes(probes);
    level.AddObject(next++, *settings);
    made = settings;
    return true;
}

bool AddFurtherLevelLightmapSettings(const DataFolderLightmapSettings* described, SerializedFileBuilder& level,
                                     int64_t& next, Object*& made, core::string* error)
{
    LightmapSettings* settings = MakeLightmapSettings();
    made = settings;
    if (settings == nullptr)
        return FailLightmapSettings(error, "Could not make the lightmap settings of a further level.");
    if (described != nullptr)
    {
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize_initialized(described->lightmaps.size());
        settings->SetLightmaps(lightmaps);
        settings->SetLightmapsMode(described->lightmapsMode);
    }
    level.AddObject(next++, *settings);
    return true;
}
