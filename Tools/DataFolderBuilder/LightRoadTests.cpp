// Lights written by our builder into serialized files, with the current layout and older ones,
// loaded through the persistent manager; and the player's road: a data folder with a camera, a
// directional and a point light, one real frame of the player loop, whose camera cull lists the
// directional light first as the main light and the point light on screen.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Tests Light serialization first on single objects and then in a whole scene. For single lights,
// NewLight makes a source and WriteAndLoad passes it through a file of its own, optionally with an
// edited type tree that makes the data look older. The scene test writes a data folder, loads it
// and runs one frame, during which RecordLights copies the culling results into g_FrameSeen for
// the checks that follow. Sources are tracked by pointer and loaded lights by instance ID, and
// teardown destroys both.
class LightRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-lightroad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadScenes();
        // Loaded lights are looked up by ID because a test may have destroyed one already, or its
        // load may have failed; the lookup then gives null and the entry is skipped.
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        DeletePersistentObjectsOf({TypeOf<PreloadData>()});
        TearDownLocalDisk();
    }

    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }

    // The fixture owns the returned light through m_Made, so a test must not destroy it itself, or
    // TearDown would destroy it a second time.
    Light* NewLight()
    {
        Light* light = static_cast<Light*>(
            Object::Produce(TypeOf<Light>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        light->Reset();
        m_Made.push_back(light);
        return light;
    }

    // Writes the light as file ID 2 of a new file, asks the persistent manager which instance ID
    // belongs to that path and file ID, and loads that object. The result is a second Light beside
    // the source, or null when the load gives no Light, so callers assert on it first. The
    // optional edit receives a class ID and its type tree and can change how the stored bytes are
    // described.
    Light* WriteAndLoad(Light& light, std::function<void(int32_t, TypeTree&)> edit = nullptr)
    {
        SerializedFileBuilder builder;
        builder.AddObject(2, light);
        if (edit)
            builder.SetTypeTreeEdit(std::move(edit));
        // The counter gives each call its own path (light0.assets, then light1.assets). The
        // manager identifies objects by path and file ID, and the file ID is always 2, so a reused
        // name would not stand for a new object.
        const core::string path = PathIn(("light" + std::to_string(m_Files++) + ".assets").c_str());
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(builder.WriteToFile(path));
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2);
        // Recorded before the load, so that TearDown knows the ID however the load ends.
        m_Loaded.push_back(id);
        return dynamic_cast<Light*>(manager.LoadObject(id));
    }

    std::vector<InstanceID> m_Loaded;
    std::vector<Object*> m_Made;
    int m_Files = 0;
};

TEST_F(LightRoadTest, GeneratedTypeTreeListsTheFieldsInOrder)
{
    Light* light = NewLight();
    TypeTree tree;
    GenerateTypeTree(*light, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "m_GameObject", "m_Enabled", "m_Type", "m_Color", "m_Intensity", "m_Range", "m_SpotAngle", "m_CookieSize",
        "m_Shadows", "m_Cookie", "m_DrawHalo", "m_BakedIndex", "m_Flare", "m_RenderMode", "m_CullingMask",
        "m_Lightmapping", "m_AreaSize", "m_BounceIntensity"};
    EXPECT_EQ(names, expected);
    // The current version; OlderVersionsAreMigrated puts lower numbers into this same node field.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 7);
    EXPECT_STREQ(tree.Root().Type(), "Light");
    std::vector<std::string> shadowNames;
    // The walk above saw m_Shadows as a single name, so the order inside it is checked separately.
    for (TypeTreeIterator child = tree.Root().FindChildByPath("m_Shadows").Children(); !child.IsNull();
         child = child.Next())
        shadowNames.push_back(child.Name());
    EXPECT_EQ(shadowNames, (std::vector<std::string>{"m_Type", "m_Resolution", "m_CustomResolution", "m_Strength",
                                                     "m_Bias", "m_NormalBias", "m_NearPlane"}));
    const struct
    {
        const char* path;
        const char* type;
        uint32_t flags;
    } fields[] = {
        {"m_Color", "ColorRGBA", 0},
        {"m_Shadows", "ShadowSettings", 0},
        {"m_Cookie", "PPtr<Texture>", 0},
        {"m_DrawHalo", "bool", kMetaFlagAlignBytes},
        {"m_BakedIndex", "int", 0x800001u | kMetaFlagAlignBytes},
        {"m_Flare", "PPtr<Flare>", 0},
        {"m_CullingMask", "BitField", 0},
        {"m_CullingMask.m_Bits", "unsigned int", 0x400001u},
        {"m_AreaSize", "Vector2f", 0},
        {"m_BounceIntensity", "float", 0},
    };
    for (const auto& field : fields)
    {
        // A dot in the path goes down one level: "m_CullingMask.m_Bits" finds the integer inside
        // the bit field.
        const TypeTreeIterator found = tree.Root().FindChildByPath(field.path);
        // Fatal, since the checks below read the node that was found.
        ASSERT_FALSE(found.IsNull()) << field.path;
        EXPECT_STREQ(found.Type(), field.type) << field.path;
        // The flag that reports an aligned descendant is masked out, so the table lists only a
        // field's own flags; m_Shadows expects 0 whatever its children do.
        EXPECT_EQ(found.GetNode().m_MetaFlags & ~uint32_t(kMetaFlagAnyChildAligns), field.flags) << field.path;
    }
}

TEST_F(LightRoadTest, WrittenFieldsReadBackThroughThePersistentManager)
{
    Light* light = NewLight();
    light->SetType(kLightSpot);
    light->SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    light->SetIntensity(2.5f);
    light->SetRange(33.0f);
    light->SetSpotAngle(50.0f);
    light->SetCookieSize(4.0f);
    light->SetShadows(kShadowSoft);
    light->SetShadowResolution(2);
    light->SetShadowCustomResolution(512);
    light->SetShadowStrength(0.75f);
    light->SetShadowBias(0.2f);
    light->SetShadowNormalBias(1.5f);
    light->SetShadowNearPlane(0.5f);
    light->SetDrawHalo(true);
    light->SetBakedIndex(3);
    light->SetRenderMode(kLightRenderModeImportant);
    // Bits 0, 8 and 31: the top bit shows that the mask comes back at its full 32 bits.
    light->SetCullingMask(0x80000101u);
    light->SetLightmapping(1);
    light->SetAreaSize(Vector2f(2.0f, 3.0f));
    light->SetBounceIntensity(1.75f);
    Light* loaded = WriteAndLoad(*light);
    ASSERT_NE(loaded, nullptr);
    // A distinct object shows that the values below come from the file and not from the source
    // light.
    ASSERT_NE(loaded, light);
    EXPECT_EQ(loaded->GetType(), kLightSpot);
    // Exact comparison works even for 0.3f, because the float is stored and read back without any
    // arithmetic.
    EXPECT_EQ(loaded->GetColor().b, 0.3f);
    EXPECT_EQ(loaded->GetColor().a, 0.4f);
    EXPECT_EQ(loaded->GetIntensity(), 2.5f);
    EXPECT_EQ(loaded->GetRange(), 33.0f);
    EXPECT_EQ(loaded->GetSpotAngle(), 50.0f);
    EXPECT_EQ(loaded->GetCookieSize(), 4.0f);
    const ShadowSettings& shadows = loaded->GetShadowSettings();
    EXPECT_EQ(shadows.m_Type, kShadowSoft);
    EXPECT_EQ(shadows.m_Resolution, 2);
    EXPECT_EQ(shadows.m_CustomResolution, 512);
    EXPECT_EQ(shadows.m_Strength, 0.75f);
    EXPECT_EQ(shadows.m_Bias, 0.2f);
    EXPECT_EQ(shadows.m_NormalBias, 1.5f);
    EXPECT_EQ(shadows.m_NearPlane, 0.5f);
    EXPECT_TRUE(loaded->GetDrawHalo());
    EXPECT_EQ(loaded->GetBakedIndex(), 3);
    EXPECT_EQ(loaded->GetRenderMode(), kLightRenderModeImportant);
    EXPECT_EQ(loaded->GetCullingMask(), 0x80000101u);
    EXPECT_EQ(loaded->GetLightmapping(), 1);
    EXPECT_EQ(loaded->GetAreaSize().y, 3.0f);
    EXPECT_EQ(loaded->GetBounceIntensity(), 1.75f);
    // The light's data must name the loaded object as its owner, not the source it was written
    // from. RecordLights identifies lights by this field.
    EXPECT_EQ(loaded->GetLightData().ownerInstanceID, loaded->GetInstanceID());
}

// Older data: up to version 6 a bool "m_ActuallyLightmapped" stands where the baked index is
// (true -1, false -2); up to version 5 the intensity was half; up to version 2 there was no cookie
// size, which becomes twice the spot angle.
TEST_F(LightRoadTest, OlderVersionsAreMigrated)
{
    const struct
    {
        int version;
        int storedFlag;
        int expectedBaked;
        float expectedIntensity;
        float expectedCookieSize;
    } cases[] = {
        {6, 1, -1, 1.5f, 4.0f},
        {6, 0, -2, 1.5f, 4.0f},
        {5, 1, -1, 3.0f, 4.0f},
        {1, 0, -2, 3.0f, 80.0f},
    };
    // Each round writes the same intensity 1.5, spot angle 40 and cookie size 4. Version 6 keeps
    // the intensity, version 5 doubles it to 3.0, and version 1 also replaces the cookie size with
    // 2 * 40 = 80.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        Light* light = NewLight();
        light->SetIntensity(1.5f);
        light->SetSpotAngle(40.0f);
        light->SetCookieSize(4.0f);
        // Stored as an int of 1 or 0, so that its first byte can be read as the old bool once the
        // field is renamed below.
        light->SetBakedIndex(c.storedFlag);
        const int version = c.version;
        Light* loaded = WriteAndLoad(*light, [version](int32_t classID, TypeTree& tree) {
            // Leaves the tree of any other class untouched.
            if (classID != Light::kPersistentID)
                return;
            tree.GetNode(tree.Root().GetIndex()).m_Version = int16_t(version);
            // The flag's byte is the first of the stored index.
            TypeTreeNode& baked = tree.GetNode(tree.Root().FindChildByPath("m_BakedIndex").GetIndex());
            // Only the name and the type change. The node keeps the align flag that m_BakedIndex
            // carries, so the int's other three bytes count as padding before m_Flare.
            baked.m_NameOffset = tree.FindOrAddString("m_ActuallyLightmapped");
            baked.m_TypeOffset = tree.FindOrAddString("bool");
        });
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetBakedIndex(), c.expectedBaked);
        // Compared with a tolerance, unlike the plain round trip, because migration calculates
        // these values.
        EXPECT_FLOAT_EQ(loaded->GetIntensity(), c.expectedIntensity);
        EXPECT_FLOAT_EQ(loaded->GetCookieSize(), c.expectedCookieSize);
        // Each round cleans up its own loaded light and forgets the ID; the sources stay in m_Made
        // until TearDown.
        DestroyObjectChecked(loaded, true);
        m_Loaded.clear();
    }
}

// Plain values copied out of one frame, so the checks do not depend on the culling results staying
// alive. The three vectors run in parallel: entry i of each describes the same light.
struct FrameSeen
{
    int cameras = 0;
    bool hasMainLight = false;
    int directionalCount = 0;
    int onScreenPointCount = 0;
    std::vector<int> types;
    std::vector<int32_t> owners;
    std::vector<bool> onScreen;
};
// Global because the callback's parameters leave no room for a context. A test has to reset it
// before its frame, since RecordLights only adds to it.
FrameSeen g_FrameSeen;

// Counts the camera before looking at its results, so a camera that was reached without culling
// results shows up as a count of 1 with empty lists. Lights are appended in list order, which lets
// the test check which one leads.
void RecordLights(Camera&, int)
{
    ++g_FrameSeen.cameras;
    const CullingResults* results = GetLastCameraCullingResults();
    if (results == nullptr)
        return;
    const VisibleLightList& list = results->visibleLights;
    g_FrameSeen.hasMainLight = list.hasMainLight;
    g_FrameSeen.directionalCount = list.directionalCount;
    g_FrameSeen.onScreenPointCount = list.onScreenPointCount;
    for (const VisibleLight& record : list.lights)
    {
        g_FrameSeen.types.push_back(record.type);
        g_FrameSeen.owners.push_back(record.light->ownerInstanceID);
        // The record holds two separate flags, and a light counts as on screen only when both
        // agree.
        g_FrameSeen.onScreen.push_back(record.visibleOnScreen && !record.offScreen);
    }
}

TEST_F(LightRoadTest, OneFrameOfThePlayerLoopListsTheBuilderWrittenLights)
{
    ScopedCameraTestScreen screen(640, 480);
    DataFolderDescription description;
    description.rootCount = 3;
    // The camera at the origin looks down +z; the point light is 20 units in front of it.
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(5, 5, 5), Vector3f(0, 1, 20)};
    // The point light comes first in the file, the directional light still leads the list.
    description.describedComponents = {
        {0, R"({"class": "Camera"})"},
        {2, Format(R"({"class": "Light", "m_Type": %d, "m_Range": 4})", int(kLightPoint))},
        {1, Format(R"({"class": "Light", "m_Type": %d, "m_Intensity": 0.5})", int(kLightDirectional))}};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(GetLightManager()->GetLightCount(), 2);
    Light* loadedSun = nullptr;
    Light* loadedPoint = nullptr;
    // The conditional picks which pointer is assigned: a directional light goes to loadedSun,
    // anything else to loadedPoint. With exactly two lights, two of the same kind would leave one
    // pointer null, which the assertions below catch.
    GetLightManager()->ForEach([&](Light& light) {
        (light.GetType() == kLightDirectional ? loadedSun : loadedPoint) = &light;
    });
    ASSERT_NE(loadedSun, nullptr);
    ASSERT_NE(loadedPoint, nullptr);
    EXPECT_EQ(loadedSun->GetIntensity(), 0.5f);
    EXPECT_EQ(loadedPoint->GetRange(), 4.0f);
    // The position comes from root 2. With a range of 4 the light spans z 16 to 24 and y -3 to 5,
    // so it reaches across the camera's view axis.
    EXPECT_EQ(loadedPoint->GetLightData().GetWorldPosition().z, 20.0f);

    // Drops whatever an earlier run left, which would otherwise add to the counts.
    g_FrameSeen = FrameSeen();
    ReadyDeviceOnlyTestDevice device;
    RunCameraCullFrame(RecordLights, &device);

    EXPECT_EQ(g_FrameSeen.cameras, 1);
    EXPECT_TRUE(g_FrameSeen.hasMainLight);
    EXPECT_EQ(g_FrameSeen.directionalCount, 1);
    EXPECT_EQ(g_FrameSeen.onScreenPointCount, 1);
    // Whole vectors are compared, so a missing light, an extra one or a swapped order fails.
    EXPECT_EQ(g_FrameSeen.types, (std::vector<int>{kLightDirectional, kLightPoint}));
    EXPECT_EQ(g_FrameSeen.owners, (std::vector<int32_t>{loadedSun->GetInstanceID(), loadedPoint->GetInstanceID()}));
    EXPECT_EQ(g_FrameSeen.onScreen, (std::vector<bool>{true, true}));
}
} // namespace
