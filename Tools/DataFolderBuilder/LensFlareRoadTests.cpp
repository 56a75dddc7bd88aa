// Flares, lens flares, halos and their camera layers written by our builder and loaded as the
// player loads a scene: the asset keeps its elements, the components their fields, and waking the
// scene registers the sources with the flare and halo managers (a light's halo included).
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
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Runtime/Rendering/Light.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Writes a two-root scene, described partly as JSON components and partly as one Flare built in
// memory, to a temporary folder, loads it back and compares the live components with what was
// described. Lookups go through FindOne, so the scene must hold exactly one component of each type
// asked for. The manager checks then follow the handles the loaded components received. Objects
// the test produced itself are kept in m_Made and destroyed only after the scenes are unloaded.
class LensFlareRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-lensflareroad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadScenes();
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        DeletePersistentObjectsOf({TypeOf<PreloadData>()});
        TearDownLocalDisk();
    }
    // Gives null when nothing of the type is alive and also when more than one object is, so a
    // non-null result proves a single instance. The Flare is reached through its LensFlare
    // instead, because the source asset in m_Made is still alive beside the loaded one.
    template <typename T>
    T* FindOne()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<T>(), found);
        return found.size() == 1 ? static_cast<T*>(found[0]) : nullptr;
    }

    std::vector<Object*> m_Made;
};

TEST_F(LensFlareRoadTest, TheWrittenSceneRegistersItsFlaresAndHalos)
{
    DataFolderDescription description;
    description.rootCount = 2;
    auto* flare = static_cast<Flare*>(
        Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Defaults come first; a Reset after the assignments below would undo them.
    flare->Reset();
    // The LensFlare description refers to the asset by this name.
    flare->SetName("Glare");
    flare->m_TextureLayout = 3;
    // Only the second element gets values, so reading it back also checks that the elements keep
    // their order.
    flare->m_Elements.resize(2);
    flare->m_Elements[1].m_ImageIndex = 3;
    flare->m_Elements[1].m_Position = 2.0f;
    m_Made.push_back(flare);
    description.levelObjects = {flare};
    description.describedComponents = {
        {0, R"({"class": "Camera"})"},
        {1, R"({"class": "Light", "m_DrawHalo": true, "m_Range": 6})"},
        {0, R"({"class": "FlareLayer"})"},
        {0, R"({"class": "HaloLayer"})"},
        {1, R"({"class": "LensFlare", "m_Flare": "Glare", "m_Brightness": 0.75})"},
        {1, R"({"class": "Halo", "m_Size": 3})"}};
    // The manager is global and may already hold entries, so the final check compares against this
    // count.
    const size_t halosBefore = GetHaloManager()->GetEntries().size();
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);

    LensFlare* source = FindOne<LensFlare>();
    ASSERT_NE(source, nullptr);
    Flare* loadedFlare = source->GetFlare();
    ASSERT_NE(loadedFlare, nullptr);
    EXPECT_STREQ(loadedFlare->GetName(), "Glare");
    EXPECT_EQ(loadedFlare->m_TextureLayout, 3);
    ASSERT_EQ(loadedFlare->m_Elements.size(), 2u);
    EXPECT_EQ(loadedFlare->m_Elements[1].m_ImageIndex, 3u);
    EXPECT_EQ(loadedFlare->m_Elements[1].m_Position, 2.0f);
    // Never set on the source element: the default has to survive the write and the load.
    EXPECT_TRUE(loadedFlare->m_Elements[1].m_Fade);

    EXPECT_EQ(source->GetBrightness(), 0.75f);
    // Not in the description, so this is the default: 6 is binary 110, bits 1 and 2.
    EXPECT_EQ(source->GetIgnoreLayers(), 6u);
    // A flare handle of -1 means unregistered. The assertion must come before the lookup, because
    // the handle is used as an index and -1 cast to size_t would be far out of range.
    ASSERT_NE(source->GetHandle(), -1);
    const FlareEntry& entry = GetFlareManager().GetEntries()[size_t(source->GetHandle())];
    EXPECT_EQ(entry.flare, loadedFlare->GetInstanceID());
    EXPECT_EQ(entry.brightness, 0.75f);

    Halo* halo = FindOne<Halo>();
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->GetColor(), ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(halo->GetSize(), 3.0f);
    // Halo handles use 0 for "none", unlike the flare's -1.
    EXPECT_NE(halo->GetHandle(), 0);
    Light* loadedLight = FindOne<Light>();
    ASSERT_NE(loadedLight, nullptr);
    EXPECT_NE(loadedLight->GetHaloHandle(), 0);
    // The Halo component's entry and the light's.
    EXPECT_EQ(GetHaloManager()->GetEntries().size(), halosBefore + 2);

    FlareLayer* layer = FindOne<FlareLayer>();
    ASSERT_NE(layer, nullptr);
    // Fades are kept per camera, so the camera is found through the layer's own GameObject on root
    // 0.
    Camera* camera = FindCameraOfGameObject(layer->GetGameObjectPtr());
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(GetFlareManager().GetFades(*camera), nullptr);
    EXPECT_NE(FindOne<HaloLayer>(), nullptr);
}
} // namespace
