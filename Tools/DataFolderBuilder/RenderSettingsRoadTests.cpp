// Render settings written by our builder into "level0", loaded with the scene as the player loads
// it: the scene's manager of slot 25 is the stored one, with its fog, ambient, skybox material and
// sun, and a described reference that is not there fails the write with its message.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

namespace
{
class RenderSettingsRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // The scene code finds the level managers' classes by name, as the engine's start-up does.
        GetManagerContext().InitializeTypes();
        SetUpLocalDisk(TemporaryPath("nimbo-rendersettingsroad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadScenes();
        TearDownLocalDisk();
    }
};

TEST_F(RenderSettingsRoadTest, TheSceneLoadsTheBuilderWrittenSettingsIntoSlot25)
{
    ScopedCameraTestScreen screen(64, 64);
    DataFolderDescription description;
    description.rootCount = 2;
    description.describedComponents = {{1, Format(R"({"class": "Light", "m_Type": %d})", int(kLightDirectional))}};
    ShaderBuilder::BuiltShader sky = ShaderBuilder::BuildGLShader(
        "Test/Sky", "#version 330\n#ifdef VERTEX\nvoid main(){gl_Position=vec4(0.0);}\n#endif\n"
                    "#ifdef FRAGMENT\nout vec4 o;\nvoid main(){o=vec4(1.0);}\n#endif\n",
        {ShaderBuilder::kOpenGLCorePlatform, 4}, 1u << 0);
    description.shaders.push_back(sky);
    description.materials.push_back(R"({"name": "Sky", "shader": "Test/Sky"})");
    description.renderSettings =
        Format(R"({"m_Fog": true, "m_FogMode": %d, "m_LinearFogStart": 0, "m_LinearFogEnd": 10,
                   "m_FogColor": [1, 1, 1, 1], "m_AmbientMode": %d,
                   "m_AmbientGroundColor": [0.3, 0.2, 0.1, 1], "m_SkyboxMaterial": "Sky",
                   "m_Sun": "Root 1"})",
               int(kFogLinear), int(kAmbientTrilight));
    core::string error;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description, &error)) << error.c_str();

    // As the player does: the data folder is the working folder, so the level's references to
    // the shared assets resolve.
    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);
    RenderSettings* loaded = GetRenderSettings();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(GetManagerFromContext(kManagerRenderSettings), loaded);
    EXPECT_EQ(scene->GetLevelManager(kManagerRenderSettings), loaded);
    EXPECT_TRUE(loaded->GetUseFog());
    EXPECT_EQ(loaded->GetFogMode(), kFogLinear);
    EXPECT_EQ(loaded->GetLinearFogStart(), 0.0f);
    EXPECT_EQ(loaded->GetLinearFogEnd(), 10.0f);
    EXPECT_EQ(loaded->GetFogColor().g, 1.0f);
    EXPECT_EQ(loaded->GetAmbientMode(), kAmbientTrilight);
    EXPECT_EQ(loaded->GetAmbientGroundColor().r, 0.3f);
    ASSERT_NE(loaded->GetSkyboxMaterial(), nullptr);
    EXPECT_STREQ(loaded->GetSkyboxMaterial()->GetName(), "Sky");
    Light* loadedSun = loaded->GetSun();
    ASSERT_NE(loadedSun, nullptr);
    EXPECT_STREQ(loadedSun->GetGameObject().GetName(), "Root 1");
}

TEST_F(RenderSettingsRoadTest, ReferencesThatAreNotThereFailTheWrite)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"m_SkyboxMaterial": "Nowhere"})", "The render settings of level0: 1:22: 'm_SkyboxMaterial': "
                                               "'Nowhere' names no Material of the description"},
        // The root is there, without a light.
        {R"({"m_Sun": "Root"})",
         "The render settings of level0: 1:11: 'm_Sun': 'Root' names no Light of the description"},
        {R"({"m_Fogg": true})", "The render settings of level0: 1:2: 'm_Fogg' is not a serialized field of "
                                "RenderSettings (did you mean 'm_Fog'?)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        DataFolderDescription description;
        description.renderSettings = c.text;
        core::string error;
        EXPECT_FALSE(WriteDataFolder(m_Folder, description, &error));
        EXPECT_EQ(error, c.message);
    }
}
} // namespace
