// Light probe proxy volumes written by our builder into "level0" and loaded through the scene
// manager: the stored field order, every field read back as written, the clamps of the
// consistency pass, and the enabled volume listed in the manager while the disabled one is not.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks the component from two sides: the type tree generated from a default volume, and two
// described volumes that are written to a folder, loaded and read back. The manager's list is the
// way to the loaded volume, so the second test creates the manager before it loads the scene.
// Neither test leaves a hand-made object behind, which is why teardown has only the scenes, the
// preload data and the disk to deal with.
class ProxyVolumeRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-proxyvolumeroad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadScenes();
        DeletePersistentObjectsOf({TypeOf<PreloadData>()});
        TearDownLocalDisk();
    }
};
} // namespace

TEST_F(ProxyVolumeRoadTest, StoredFieldsInOrder)
{
    auto* volume = static_cast<LightProbeProxyVolume*>(
        Object::Produce(TypeOf<LightProbeProxyVolume>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    volume->Reset();
    TypeTree tree;
    GenerateTypeTree(*volume, tree, 0);
    // The tree stands on its own once generated, so the volume can go before the checks and needs
    // no teardown.
    DestroyObjectChecked(volume, true);
    std::vector<std::string> names;
    // Visits the root's direct children only; fields nested inside m_BoundingBoxSize, for example,
    // do not appear in names.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "m_GameObject",       "m_Enabled",           "m_BoundingBoxMode",  "m_ResolutionX",
        "m_ResolutionY",      "m_ResolutionZ",       "m_ResolutionProbesPerUnit", "m_BoundingBoxSize",
        "m_BoundingBoxOrigin", "m_ResolutionMode",   "m_ProbePositionMode", "m_RefreshMode"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 1);
    EXPECT_STREQ(tree.Root().FindChildByPath("m_ResolutionX").Type(), "unsigned int");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_BoundingBoxSize").Type(), "Vector3f");
}

TEST_F(ProxyVolumeRoadTest, TheWrittenSceneListsItsEnabledVolumeWithItsFields)
{
    // Has to exist by the time the scene loads, when the enabled volume enters its list.
    CreateLightProbeProxyVolumeManager();
    DataFolderDescription description;
    description.rootCount = 2;
    // The first volume relies on being enabled by default. Its X of 64 and Y of 0 lie outside the
    // range the consistency pass accepts, while its Z of 8 lies inside.
    description.describedComponents = {
        {1, R"({"class": "LightProbeProxyVolume", "m_BoundingBoxMode": 2, "m_ResolutionMode": 1, "m_RefreshMode": 2,
               "m_ResolutionX": 64, "m_ResolutionY": 0, "m_ResolutionZ": 8, "m_ResolutionProbesPerUnit": 0.5,
               "m_BoundingBoxSize": [2, 4, 6], "m_BoundingBoxOrigin": [1, -1, 0.5], "m_ProbePositionMode": 1})"},
        {0, R"({"class": "LightProbeProxyVolume", "m_Enabled": false})"}};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);

    const LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
    // Two volumes were written, so a count of 1 shows that the disabled one stayed out and that
    // element 0 is the one on root 1.
    ASSERT_EQ(manager.GetVolumeCount(), 1);
    LightProbeProxyVolume& loaded = *manager.GetVolumes()[0];
    EXPECT_EQ(loaded.GetManagerIndex(), 0);
    EXPECT_EQ(loaded.GetBoundingBoxMode(), 2);
    EXPECT_EQ(loaded.GetResolutionMode(), 1);
    EXPECT_EQ(loaded.GetRefreshMode(), 2);
    // Stored as written; the consistency pass mends the grid.
    EXPECT_EQ(loaded.GetResolutionX(), 64u);
    EXPECT_EQ(loaded.GetResolutionY(), 0u);
    // Called by hand, since loading left the stored values alone: 64 comes down to 32, 0 goes up
    // to 1 and 8 stays.
    loaded.CheckConsistency();
    EXPECT_EQ(loaded.GetResolutionX(), 32u);
    EXPECT_EQ(loaded.GetResolutionY(), 1u);
    EXPECT_EQ(loaded.GetResolutionZ(), 8u);
    // Read after the consistency pass, so these checks also show that it leaves the remaining
    // fields as they were written.
    EXPECT_EQ(loaded.GetProbeDensity(), 0.5f);
    EXPECT_EQ(loaded.GetBoundingBoxSize(), Vector3f(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(loaded.GetBoundingBoxOrigin(), Vector3f(1.0f, -1.0f, 0.5f));
    EXPECT_EQ(loaded.GetProbePositionMode(), 1);

    // The disabled volume was loaded too; it is missing from the manager's list only, so the
    // search by type finds both.
    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<LightProbeProxyVolume>(), all);
    EXPECT_EQ(all.size(), 2u);
}
