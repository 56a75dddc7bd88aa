// The graphics settings and sky components written by our builder and loaded as the player loads
// them: the built-in shader slots, always-included shaders and tiers from "globalgamemanagers",
// and a Skybox whose material a camera's sky clear then takes.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Keeps a record of what each test creates, so that TearDown() can destroy it before the folder
// and its manager go. Objects read from files are remembered by instance ID and objects made in
// memory by pointer.
class SkyboxRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-skyboxroad-XXXXXX"));
    }
    void TearDown() override
    {
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        UnloadScenes();
        StopPreloadManager();
        DestroyPreloadManager();
        // An ID whose object is already gone resolves to null and is skipped, where a stored
        // pointer would dangle.
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        // These are raw pointers, so an object listed here must not be destroyed anywhere else.
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        dynamic_array<Object*> preloads(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<PreloadData>(), preloads);
        for (Object* object : preloads)
            if (object->IsPersistent())
                DeleteObjectLocked(object);
        // Comes last, after the loaded objects that depend on the folder's manager have been
        // destroyed.
        TearDownLocalDisk();
    }
    static void UnloadScenes()
    {
        // Removing the scene is what shortens the list and lets the loop end, so index 0 is a new
        // scene each time round. With no manager or no scenes nothing happens, which allows the
        // calls from both a test and TearDown().
        if (SceneManager* scenes = GetSceneManager())
            while (scenes->GetSceneCount() != 0)
            {
                Scene* scene = scenes->GetSceneAt(0);
                scenes->UnloadSceneInternal(scene);
                scenes->RemoveScene(scene);
            }
    }
    // Writes a first scene whose camera clears to the sky of a Skybox beside it, with the sky's
    // material stored in the level file itself, and loads it; the material made for the writer.
    Material* LoadSkyScene()
    {
        DataFolderDescription description;
        Material* sky = Material::CreateMaterial(nullptr, 0);
        sky->SetName("Sky");
        // Recorded at once, so that it is destroyed even if writing or loading fails. It stays
        // alive beside the copy read from the level, so two materials named "Sky" exist; the tests
        // reach the loaded one through the Skybox.
        m_Made.push_back(sky);
        description.levelObjects = {sky};
        description.describedComponents = {
            {0, Format(R"({"class": "Camera", "m_ClearFlags": %d})", int(Camera::kSkybox))}};
        // Root 0 again, so the Skybox shares the camera's game object, and "Sky" refers to the
        // material by the name set above.
        description.describedComponents.push_back({0, R"({"class": "Skybox", "m_CustomSkybox": "Sky"})"});
        EXPECT_TRUE(WriteDataFolder(m_Folder, description));
        m_PreviousDirectory = GetCurrentDirectoryPath();
        // The scene is loaded by bare file names, so the folder has to be the working directory
        // first.
        SetCurrentDirectoryPath(m_Folder);
        EXPECT_NE(GetSceneManager()->LoadSceneByFilesBlocking("Assets/Main.nimbo", "level0", "sharedassets0.assets",
                                                              0, kLoadSceneFirstScene),
                  nullptr);
        return sky;
    }
    static Skybox* FindLoadedSkybox()
    {
        dynamic_array<Object*> skyboxes(kMemTempAlloc);
        Object::FindObjectsOfType(Skybox::s_TypeRecord, skyboxes);
        EXPECT_EQ(skyboxes.size(), 1u);
        // Several skyboxes count as a failure just as none does, because a leftover from elsewhere
        // could otherwise be mistaken for the loaded one.
        return skyboxes.size() == 1 ? static_cast<Skybox*>(skyboxes[0]) : nullptr;
    }
    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }
    Object* Load(const char* file, int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(PathIn(file).c_str(), localIdentifier);
        // Noted before loading, so the object is cleaned up even when the caller's cast or check
        // then fails.
        m_Loaded.push_back(id);
        return manager.LoadObject(id);
    }

    std::vector<InstanceID> m_Loaded;
    std::vector<Object*> m_Made;
    core::string m_PreviousDirectory;
};

TEST_F(SkyboxRoadTest, TheWrittenGraphicsSettingsKeepSlotsShadersAndTiers)
{
    DataFolderDescription description;
    description.shaders = {ShaderBuilder::BuildGLShader("Custom/Halo", "void main() {}"),
                           ShaderBuilder::BuildGLShader("Custom/DepthNormals", "void main() {}")};
    // A slot holds the index of a described shader and then its mode. The two slots use the
    // shaders crosswise to their numbers, 0 with mode 1 and 1 with mode 0, so mixing up the two
    // values would be noticed.
    description.builtinShaderSlots[kBuiltinShaderLightHalo] = {0, 1};
    description.builtinShaderSlots[kBuiltinShaderDepthNormals] = {1, 0};
    description.alwaysIncludedShaders = {1, 7}; // 7 names no shader and is left out
    description.tiers[2] = {3, true};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    auto* settings = dynamic_cast<GraphicsSettings*>(Load("globalgamemanagers", kGraphicsSettingsLocalIdentifier));
    ASSERT_NE(settings, nullptr);
    // The references name the written shader records of "globalgamemanagers.assets" by their
    // local ids, the described shader i at kFirstShaderLocalIdentifier + i.
    PathTablePersistentManager& manager = *GetPersistentManager();
    // The settings' own key tells which file they came from. A shader reference must lead to a
    // different file, so one that stays in this file counts as wrong.
    SerializedObjectKey own{};
    ASSERT_TRUE(manager.InstanceIDToSerializedObjectKey(settings->GetInstanceID(), own));
    const auto writtenShaderIndex = [&](const PPtr<Shader>& reference) -> int64_t {
        SerializedObjectKey key{};
        // A reference without a key gives -1, which no described shader has as its index.
        // Otherwise the first identifier is subtracted: a record at kFirstShaderLocalIdentifier +
        // 1 gives 1.
        if (!manager.InstanceIDToSerializedObjectKey(reference.GetInstanceID(), key) ||
            key.serializedFileIndex == own.serializedFileIndex)
            return -1;
        return key.localIdentifier - kFirstShaderLocalIdentifier;
    };
    EXPECT_EQ(writtenShaderIndex(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader), 0);
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Mode, 1);
    EXPECT_EQ(writtenShaderIndex(settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader), 1);
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Mode, 0);
    // This slot was not described, so it shows what the writer fills in: no shader, and mode 1.
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader.GetInstanceID(), 0);
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Mode, 1);
    ASSERT_EQ(settings->m_AlwaysIncludedShaders.size(), 1u);
    EXPECT_EQ(writtenShaderIndex(settings->m_AlwaysIncludedShaders[0]), 1);
    EXPECT_EQ(settings->GetTierSettings(2).renderingPath, 3);
    EXPECT_TRUE(settings->GetTierSettings(2).useCascadedShadowMaps);
    // Tier 0 was not described. Its 0 shows that the value written for tier 2 did not spill into
    // the others.
    EXPECT_EQ(settings->GetTierSettings(0).renderingPath, 0);
}

TEST_F(SkyboxRoadTest, ASkyboxOnTheCameraObjectGivesTheCameraItsMaterial)
{
    LoadSkyScene();
    Skybox* loaded = FindLoadedSkybox();
    ASSERT_NE(loaded, nullptr);
    Material* material = loaded->GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Sky");
    Camera* loadedCamera = FindCameraOfGameObject(loaded->GetGameObjectPtr());
    ASSERT_NE(loadedCamera, nullptr);
    // Compares pointers, so the camera must hand out the very object the Skybox refers to, and not
    // the in-memory material of the same name.
    EXPECT_EQ(FindCameraSkyboxMaterial(*loadedCamera), material);
}

// The sky's material read from the level outlives the scene and its file; it must not outlive the
// folder's manager, whose ids the next folder's manager hands out again.
TEST_F(SkyboxRoadTest, TheSkysMaterialReadFromTheLevelGoesWithTheFoldersManager)
{
    LoadSkyScene();
    Skybox* loaded = FindLoadedSkybox();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetMaterial(), nullptr);
    // The ID is kept instead of the pointer, because the material is expected to be destroyed and
    // only an ID can still be looked up then.
    const InstanceID material = loaded->GetMaterial()->GetInstanceID();
    UnloadScenes();
    ASSERT_NE(Object::IDToPointer(material), nullptr);
    // The material has lost its tie to the file, so a cleanup that picks out persistent objects
    // would pass it by.
    EXPECT_FALSE(Object::IDToPointer(material)->IsPersistent());

    TearDownLocalDisk();
    EXPECT_EQ(Object::IDToPointer(material), nullptr);
    // TearDown() tears down the local disk once more, so a new folder and manager are set up for
    // it.
    SetUpLocalDisk(TemporaryPath("nimbo-skyboxroad-XXXXXX"));
}
} // namespace
