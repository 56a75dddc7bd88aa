#include "Tools/DataFolderBuilder/RenderSettingsBuilder.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

namespace
{
bool FailRenderSettings(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}
} // namespace

bool AddLevelRenderSettings(const DataFolderDescription& description, const std::vector<GameObject*>& roots,
                            const std::vector<Material*>& materials, SerializedFileBuilder& level, int64_t& next,
                            Object*& made, core::string* error)
{
    made = nullptr;
    if (!description.renderSettings.has_value())
        return true;
    const DataFolderRenderSettings& described = *description.renderSettings;
    Material* skybox = nullptr;
    if (described.skyboxMaterial >= 0)
    {
        if (static_cast<size_t>(described.skyboxMaterial) >= materials.size())
            return FailRenderSettings(error, Format("The render settings of level0 name material %d, which is not there.",
                                                    described.skyboxMaterial));
        skybox = materials[described.skyboxMaterial];
    }
    Light* sun = nullptr;
    if (described.sun >= 0)
    {
        // The sun-th described light.
        int32_t root = -1;
        int32_t lights = 0;
        for (const DataFolderDescription::DescribedComponent& component : description.describedComponents)
        {
            GameJsonValue text;
            core::string parseError;
            const GameJsonValue* className = ParseGameJson(component.text.data(), component.text.size(), text, parseError)
                                                 ? text.Find("class")
                                                 : nullptr;
            if (className != nullptr && className->IsString() && className->text == "Light" && lights++ == described.sun)
            {
                root = component.root;
                break;
            }
        }
        if (root >= 0 && static_cast<size_t>(root) < roots.size())
            sun = static_cast<Light*>(roots[root]->QueryComponentByType(*TypeOf<Light>()));
        if (sun == nullptr)
            return FailRenderSettings(
                error, Format("The render settings of level0 name light %d, which is not there.", described.sun));
    }
    auto* settings = static_cast<RenderSettings*>(
        Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (settings == nullptr)
        return FailRenderSettings(error, "Could not make the render settings of level0.");
    settings->Reset();
    // Stored as described; the player's reader applies the clamps.
    settings->SetFogMode(described.fogMode);
    settings->SetFogColor(described.fogColor);
    settings->SetFogDensity(described.fogDensity);
    settings->SetLinearFogStart(described.linearFogStart);
    settings->SetLinearFogEnd(described.linearFogEnd);
    settings->SetUseFog(described.fog);
    settings->SetAmbientSkyColor(described.ambientSkyColor);
    settings->SetAmbientEquatorColor(described.ambientEquatorColor);
    settings->SetAmbientGroundColor(described.ambientGroundColor);
    settings->SetAmbientIntensity(described.ambientIntensity);
    settings->SetAmbientMode(described.ambientMode);
    settings->SetSkybox(skybox);
    settings->SetSun(sun);
    settings->SetName("RenderSettings");
    level.AddObject(next++, *settings);
    made = settings;
    return true;
}
