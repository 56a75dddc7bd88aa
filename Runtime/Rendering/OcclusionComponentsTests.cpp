// The occlusion classes' stored forms: the fields in order, the data's bytes handed to and asked of
// the runtime (none without a blob), and the rebake message of old settings that still carry bytes.
#include "Runtime/Rendering/OcclusionComponents.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Occlusion/OcclusionDataWriter.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TransferNamedPPtr.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression runs both registrations during static initialization and yields true. They
// have to be in place before SetUp initializes the object model.
const bool s_OcclusionStoredFormClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// Settings as version 1 stored them: the four fields and the baked bytes after them.
struct VersionOneOcclusionSettings
{
    OcclusionGUID sceneGUID;
    PPtr<Object> data;
    dynamic_array<PPtr<Object>> renderers{kMemTempAlloc};
    dynamic_array<PPtr<Object>> portals{kMemTempAlloc};
    dynamic_array<uint8_t> pvs{kMemTempAlloc};

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 1 is what makes the reader's IsFileVersionAtMost(1) branch run.
        transfer.SetVersion(1);
        transfer.Transfer(sceneGUID, "m_SceneGUID");
        // Held as a pointer to Object but stored under the type name of the real field, so the old
        // form describes the same pointer type as the current class.
        TransferNamedPPtr(transfer, data, "m_OcclusionCullingData", "PPtr<OcclusionCullingData>");
        transfer.Transfer(renderers, "m_StaticRenderers");
        transfer.Transfer(portals, "m_Portals");
        transfer.Transfer(pvs, "m_PVSData");
    }
};

class OcclusionComponentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_OcclusionStoredFormClassesAdded);
        EnsureObjectModelInitialized();
        // An interface that already exists is used and left alone; only one made here is destroyed
        // in TearDown.
        if (GetOcclusionCullingInterface() == nullptr)
        {
            CreateOcclusionInterface();
            m_CreatedInterface = true;
        }
    }
    void TearDown() override
    {
        // The objects go before the interface, so their blobs are freed by the interface that
        // loaded them.
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        if (m_CreatedInterface)
            DestroyOcclusionInterface();
    }
    // Produces a registered object by type, resets it to defaults and records it. The reference
    // stays valid until TearDown destroys the object, so tests must not destroy it themselves.
    template <typename T>
    T& Make()
    {
        auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        object->Reset();
        m_Made.push_back(object);
        return *object;
    }

    std::vector<Object*> m_Made;
    bool m_CreatedInterface = false;
};

// Collects the names of the root's direct children in stored order; nested fields are not visited.
std::vector<std::string> TopLevelFields(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}
} // namespace

TEST_F(OcclusionComponentsTest, StoredFieldsInOrderWithTheirVersions)
{
    struct Case
    {
        Object* object;
        int version;
        std::vector<std::string> fields;
    };
    // The expected version is 1 for the two classes whose Transfer sets none. The first field
    // comes from the base class, except for the settings, which transfer no base fields. Later
    // checks pick entries by position (0 is the area, 2 the data object), so the order matters.
    const Case cases[] = {
        {&Make<OcclusionArea>(), 2, {"m_GameObject", "m_Size", "m_Center", "m_IsViewVolume"}},
        {&Make<OcclusionPortal>(), 1, {"m_GameObject", "m_Open", "m_Center", "m_Size"}},
        {&Make<OcclusionCullingData>(), 1, {"m_Name", "m_PVSData", "m_Scenes"}},
        {&Make<OcclusionCullingSettings>(), 2,
         {"m_SceneGUID", "m_OcclusionCullingData", "m_StaticRenderers", "m_Portals"}},
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        GenerateTypeTree(*c.object, tree, 0);
        EXPECT_EQ(TopLevelFields(tree), c.fields) << tree.Root().Type();
        EXPECT_EQ(tree.Root().GetNode().m_Version, c.version) << tree.Root().Type();
    }
    TypeTree tree;
    GenerateTypeTree(*cases[2].object, tree, 0);
    // Checks the element types, which the list of top-level names above does not cover.
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Scenes.Array.data.scene").Type(), "GUID");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_PVSData.Array.data").Type(), "UInt8");
    auto& area = static_cast<OcclusionArea&>(*cases[0].object);
    EXPECT_EQ(area.m_Size, Vector3f(1, 1, 1));
    EXPECT_TRUE(area.m_IsViewVolume);
}

TEST_F(OcclusionComponentsTest, DataBytesGoToTheRuntimeAndADataObjectWithoutABlobWritesNone)
{
    OcclusionBakeDescription bake;
    // One object and one cell whose list names object 0, which is enough for the runtime to accept
    // the bytes, as the assertion on the blob confirms.
    bake.objects = {{{0, 0, 0}, {1, 1, 1}}};
    bake.cells = {{{-5, -5, -5}, {5, 5, 5}}};
    bake.cellObjects = {{0}};
    const std::vector<uint8_t> bytes = WriteOcclusionData(bake);

    OcclusionCullingData& baked = Make<OcclusionCullingData>();
    baked.SetData(bytes.data(), bytes.size());
    ASSERT_NE(baked.GetBlob(), nullptr);
    OcclusionScene scene;
    scene.sizeRenderers = 1;
    // One word set to 7 is enough to tell this id from a default-made one, since the comparison
    // covers all four words; the lookups below rely on that.
    scene.scene.data[2] = 7;
    baked.m_Scenes.push_back(scene);
    const RenderingStoredForm withBlob = WriteRenderingStoredForm([&](auto& t) { baked.VirtualTransfer(t); });

    OcclusionCullingData& read = Make<OcclusionCullingData>();
    SafeReadRenderingStoredForm(withBlob, read);
    ASSERT_NE(read.GetBlob(), nullptr);
    // The read object must have loaded a blob of its own. Each object frees its blob, so a shared
    // one would be freed twice.
    EXPECT_NE(read.GetBlob(), baked.GetBlob());
    EXPECT_EQ(OcclusionData::GetStoredSize(read.GetBlob()), bytes.size());
    EXPECT_EQ(read.GetStaticRendererTotal(), 1);
    OcclusionGUID guid;
    guid.data[2] = 7;
    EXPECT_NE(read.FindScene(guid), nullptr);
    EXPECT_EQ(read.FindScene(OcclusionGUID()), nullptr);

    OcclusionCullingData& empty = Make<OcclusionCullingData>();
    // The same scenes in both objects leave the array's payload as the only difference between the
    // two forms, so their sizes can be compared exactly.
    empty.m_Scenes = baked.m_Scenes;
    const RenderingStoredForm withoutBlob =
        WriteRenderingStoredForm([&](auto& t) { empty.VirtualTransfer(t); });
    EXPECT_EQ(withoutBlob.bytes.size() + bytes.size(), withBlob.bytes.size()) << "only the blob's bytes differ";
    OcclusionCullingData& readEmpty = Make<OcclusionCullingData>();
    // The capture starts here and lives to the end of the test: the count must be 0 after the
    // empty read and then exactly 1 after the invalid load.
    LogCapture log;
    SafeReadRenderingStoredForm(withoutBlob, readEmpty);
    EXPECT_EQ(readEmpty.GetBlob(), nullptr);
    EXPECT_EQ(log.Count(), 0u) << "no bytes is no data, not invalid data";

    // Invalid bytes leave the object without a blob and log the runtime's message once.
    std::vector<uint8_t> bad = bytes;
    // Flipping every bit of the first byte makes the runtime reject the data. The change is made
    // in a copy, so the valid bytes stay as they were.
    bad[0] ^= 0xFF;
    baked.SetData(bad.data(), bad.size());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.");
    // This object held a valid blob before the call, so null shows that a failed load drops the
    // old data instead of keeping it.
    EXPECT_EQ(baked.GetBlob(), nullptr);
}

TEST_F(OcclusionComponentsTest, VersionOneSettingsWithBakedBytesLogTheRebakeMessageOnce)
{
    struct Case
    {
        std::vector<uint8_t> pvs;
        size_t messages;
    };
    // Five bytes must give one message and an empty array none: the reader reports only when there
    // was baked data to lose.
    for (const Case& c : {Case{{1, 2, 3, 4, 5}, 1u}, Case{{}, 0u}})
    {
        VersionOneOcclusionSettings former;
        former.sceneGUID.data[0] = 42;
        for (uint8_t b : c.pvs)
            former.pvs.push_back(b);
        // The struct is written under the current class's name, so the reader takes it for stored
        // settings of an older version.
        const RenderingStoredForm form = WriteRenderingStoredForm(
            [&](auto& t) { TransferObjectRoot(t, former, "OcclusionCullingSettings"); });
        OcclusionCullingSettings& settings = Make<OcclusionCullingSettings>();
        // Made anew in each pass, so the count covers only this read.
        LogCapture log;
        SafeReadRenderingStoredForm(form, settings);
        ASSERT_EQ(log.Count(), c.messages) << c.pvs.size();
        if (c.messages > 0)
        {
            EXPECT_EQ(log.Entries()[0].text, "Occlusion culling data is out of date. Please rebake");
        }
        // Checked in both cases: the fields that version 1 shares with the current form still
        // load, even when the baked bytes are discarded.
        EXPECT_EQ(settings.m_SceneGUID.data[0], 42u);
    }
}
