// Reflection probes written by our builder with their baked cubemaps and loaded as the player
// loads a scene: every stored field comes back (out-of-range ones mended), the cubemap keeps its
// face colours, and waking the scene lists the enabled probe with its slot in the probe data.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Textures/Cubemap.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Adds a typed object search to the scene fixture, whose helpers load the first scene and unload
// it again.
class ReflectionProbeRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-probesroad-XXXXXX"));
    }
    void TearDown() override
    {
        // The scenes go first, then the preload data that stays behind as persistent objects, and
        // last the folder that held their files.
        UnloadScenes();
        DeletePersistentObjectsOf({TypeOf<PreloadData>()});
        TearDownLocalDisk();
    }
    // Collects the live objects of type T. The cast needs no check because the search is made for
    // T's own type. The order of the result is not to be relied on.
    template <typename T>
    std::vector<T*> FindAll()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<T>(), found);
        std::vector<T*> out;
        for (Object* object : found)
            out.push_back(static_cast<T*>(object));
        return out;
    }
};
} // namespace

TEST_F(ReflectionProbeRoadTest, StoredFieldsInOrder)
{
    ReflectionProbe* probe = static_cast<ReflectionProbe*>(
        Object::Produce(TypeOf<ReflectionProbe>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    probe->Reset();
    TypeTree tree;
    GenerateTypeTree(*probe, tree, 0);
    // The tree holds all that the checks below read, so the probe can go at once and no failed
    // check leaves it behind.
    DestroyObjectChecked(probe, true);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "m_GameObject",       "m_Enabled",       "m_Type",           "m_Mode",          "m_RefreshMode",
        "m_TimeSlicingMode",  "m_Resolution",    "m_UpdateFrequency", "m_BoxSize",      "m_BoxOffset",
        "m_NearClip",         "m_FarClip",       "m_ShadowDistance", "m_ClearFlags",    "m_BackGroundColor",
        "m_CullingMask",      "m_IntensityMultiplier", "m_BlendDistance", "m_HDR",       "m_BoxProjection",
        "m_RenderDynamicObjects", "m_UseOcclusionCulling", "m_Importance", "m_CustomBakedTexture",
        "m_BakedTexture"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Importance").Type(), "SInt16");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_CullingMask").Type(), "BitField");
    // Both bits of the mask must be set; other flags of the node are left out of the comparison.
    EXPECT_EQ(tree.Root().FindChildByPath("m_CullingMask.m_Bits").GetNode().m_MetaFlags & 0x400001u, 0x400001u);
    EXPECT_STREQ(tree.Root().FindChildByPath("m_BakedTexture").Type(), "PPtr<Texture>");
}

TEST_F(ReflectionProbeRoadTest, TheWrittenSceneListsItsProbeWithItsFieldsAndBakedCubemap)
{
    DataFolderDescription description;
    // One object for each probe: the number that opens a described component picks the root, so
    // root 1 gets the enabled probe and root 0 the disabled one.
    description.rootCount = 2;
    // Six different colours, so that two faces exchanged on the way would show.
    const ColorRGBA32 faces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                  {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    Cubemap* cubemap = MakeBuilderFaceColourCubemap("Baked Probe Cubemap", 4, faces);
    // The probe's description refers to the cubemap by its name, so the text in m_BakedTexture
    // must match the one given above.
    description.levelObjects = {cubemap};
    // Stored unclamped: the far clip below the near one, a negative frequency and importance.
    description.describedComponents = {
        {1, R"({"class": "ReflectionProbe", "m_Type": 0, "m_Mode": 0, "m_RefreshMode": 2, "m_TimeSlicingMode": 1,
               "m_Resolution": 64, "m_UpdateFrequency": -3, "m_BoxSize": [4, -6, 8], "m_BoxOffset": [1, 0, 0],
               "m_NearClip": 0.3, "m_FarClip": 0.2, "m_ShadowDistance": 20, "m_ClearFlags": 2,
               "m_BackGroundColor": [0.5, 0.25, 0.125, 1], "m_CullingMask": {"m_Bits": 48},
               "m_IntensityMultiplier": 1.5, "m_BlendDistance": 2, "m_HDR": false, "m_BoxProjection": true,
               "m_RenderDynamicObjects": true, "m_UseOcclusionCulling": false, "m_Importance": -5,
               "m_BakedTexture": "Baked Probe Cubemap"})"},
        {0, R"({"class": "ReflectionProbe", "m_Enabled": false})"}};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // Destroyed before the scene is loaded, so the cubemap found later can only be the one read
    // from the file.
    DestroyObjectChecked(cubemap, true);

    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);

    const std::vector<ReflectionProbe*> probes = FindAll<ReflectionProbe>();
    ASSERT_EQ(probes.size(), 2u);
    // The search promises no order, so the enabled probe is picked by its state; the assertion
    // after it covers the case that neither is enabled.
    ReflectionProbe* loaded = probes[0]->GetEnabled() ? probes[0] : probes[1];
    ASSERT_TRUE(loaded->GetEnabled());
    // Stored as written; the consistency pass of the load mends the out-of-range values silently.
    EXPECT_EQ(loaded->GetImportance(), -5);
    // Begun after the load, so it counts only what the consistency pass below logs.
    LogCapture log;
    loaded->CheckConsistency();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(loaded->GetRefreshMode(), 2);
    EXPECT_EQ(loaded->GetTimeSlicingMode(), 1);
    EXPECT_EQ(loaded->GetResolution(), 64);
    // The stored -3 is raised to 0.
    EXPECT_EQ(loaded->GetUpdateFrequency(), 0);
    // A negative size is kept as it is, while the extents are half its magnitude: -6 gives 3.
    EXPECT_EQ(loaded->GetBoxSize().y, -6.0f);
    EXPECT_EQ(loaded->GetBoxExtents().y, 3.0f);
    EXPECT_EQ(loaded->GetBoxOffset().x, 1.0f);
    // The far clip of 0.2 lies below the near clip of 0.3 and is moved to just beyond it, 0.3 +
    // 0.00001. The sum is rounded, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(loaded->GetFarClip(), 0.30001f);
    EXPECT_EQ(loaded->GetShadowDistance(), 20.0f);
    EXPECT_EQ(loaded->GetClearFlags(), 2u);
    EXPECT_EQ(loaded->GetBackgroundColor().g, 0.25f);
    // The stored 48 is 0x30, bits 4 and 5.
    EXPECT_EQ(loaded->GetCullingMask(), 0x30u);
    EXPECT_EQ(loaded->GetIntensityMultiplier(), 1.5f);
    EXPECT_EQ(loaded->GetBlendDistance(), 2.0f);
    EXPECT_FALSE(loaded->GetHDR());
    EXPECT_TRUE(loaded->GetBoxProjection());
    EXPECT_TRUE(loaded->GetRenderDynamicObjects());
    EXPECT_FALSE(loaded->GetUseOcclusionCulling());
    // This was -5 before the pass, so the 0 is the work of CheckConsistency and not of the load.
    EXPECT_EQ(loaded->GetImportance(), 0);

    // The dynamic_cast proves that the reference leads to a cubemap and not to some other texture;
    // it gives null otherwise.
    Cubemap* baked = dynamic_cast<Cubemap*>(static_cast<Texture*>(loaded->GetBakedTexture()));
    ASSERT_NE(baked, nullptr);
    EXPECT_EQ(baked->GetDataWidth(), 4);
    const SharedTextureData& data = *baked->GetTextureData();
    for (int face = 0; face < 6; ++face)
    {
        // The faces lie one after another, GetImageSize bytes apart, so this is the first texel of
        // the face. A face has one colour, which makes one texel enough.
        const uint8_t* texel = data.GetData() + size_t(face) * size_t(data.GetImageSize());
        EXPECT_EQ(texel[0], faces[face].r) << face;
        EXPECT_EQ(texel[1], faces[face].g) << face;
        EXPECT_EQ(texel[2], faces[face].b) << face;
    }
    // For a probe of mode 0, as stored here, the texture in use is the baked one.
    EXPECT_EQ(loaded->GetTexture(), baked->GetInstanceID());

    // Only the enabled probe is listed; the frame's data gives it a slot with its baked cubemap.
    ReflectionProbes* manager = GetReflectionProbes();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetEnabledProbes().size(), 1u);
    EXPECT_EQ(manager->GetEnabledProbes()[0], loaded);
    // Fills the context's cubeData from the listed probes, so it must run before the slots are
    // read.
    manager->UpdateSampleData();
    ASSERT_EQ(manager->GetContext().cubeData.size(), 1u);
    EXPECT_EQ(manager->GetContext().cubeData[0].textureID, int32_t(baked->GetTextureID().m_ID));
    // The switch is held as a float in the slot: 1 for true.
    EXPECT_EQ(manager->GetContext().cubeData[0].boxProjection, 1.0f);
}
