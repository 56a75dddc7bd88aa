// Projectors written by our builder into serialized files and loaded through the persistent
// manager: the stored field order, the clamps the load applies, and files of older versions
// whose orthographic fields carry their former names.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Holds two sets of objects that TearDown destroys: the projectors a test makes, by pointer, and
// the ones the persistent manager loads, by instance ID.
class ProjectorRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-projectorroad-XXXXXX"));
    }
    void TearDown() override
    {
        // An ID whose object never loaded, or is already gone, resolves to null and is passed
        // over.
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }

    // The projector belongs to the fixture; a test must not destroy it, or TearDown would do so
    // again through m_Made.
    Projector* NewProjector()
    {
        auto* projector = static_cast<Projector*>(
            Object::Produce(TypeOf<Projector>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        projector->Reset();
        m_Made.push_back(projector);
        return projector;
    }

    // Writes the projector into a file of its own and loads it back as a second object. The edit,
    // if given, changes the type tree the file stores, which is how a file with other field names
    // is made from today's class. Null comes back when nothing loads or the object is no
    // Projector, so callers assert on it.
    Projector* WriteAndLoad(Projector& projector, std::function<void(int32_t, TypeTree&)> edit = nullptr)
    {
        SerializedFileBuilder builder;
        builder.AddObject(2, projector);
        if (edit)
            builder.SetTypeTreeEdit(std::move(edit));
        // The counter keeps the files of one test apart: projector0.assets, projector1.assets and
        // so on.
        const core::string path = m_Folder + "/projector" + std::to_string(m_Files++).c_str() + ".assets";
        EXPECT_TRUE(builder.WriteToFile(path));
        PathTablePersistentManager& manager = *GetPersistentManager();
        // The 2 is the local identifier given to AddObject above; the two must agree or the object
        // is not found.
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2);
        // Noted before the load, so TearDown covers the object whatever the test does next.
        m_Loaded.push_back(id);
        return dynamic_cast<Projector*>(manager.LoadObject(id));
    }

    std::vector<InstanceID> m_Loaded;
    std::vector<Object*> m_Made;
    int m_Files = 0;
};

TEST_F(ProjectorRoadTest, StoredFieldsComeInOrderWithTheMaterialBeforeTheIgnoredLayers)
{
    TypeTree tree;
    GenerateTypeTree(*NewProjector(), tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_GameObject",     "m_Enabled",         "m_NearClipPlane",
                                               "m_FarClipPlane",   "m_FieldOfView",     "m_AspectRatio",
                                               "m_Orthographic",   "m_OrthographicSize", "m_Material",
                                               "m_IgnoreLayers"};
    // Comparing the whole list catches a field that is missing, added or moved, since the order of
    // the children is the order in the file.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Material").Type(), "PPtr<Material>");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_IgnoreLayers").Type(), "BitField");
    EXPECT_EQ(tree.Root().FindChildByPath("m_IgnoreLayers").GetNode().m_Version, 2);
    EXPECT_STREQ(tree.Root().FindChildByPath("m_IgnoreLayers.m_Bits").Type(), "unsigned int");
}

// Renames the stored fields of a projector's type tree.
std::function<void(int32_t, TypeTree&)> Rename(std::vector<std::pair<const char*, const char*>> names)
{
    // The names are captured by value because the function runs later, inside WriteToFile, when
    // the parameter is gone. Only the pointers are copied, so the texts must outlive the call, as
    // string literals do.
    return [names](int32_t classID, TypeTree& tree) {
        // Trees of other classes pass unchanged.
        if (classID != Projector::kPersistentID)
            return;
        for (const auto& [current, stored] : names)
        {
            // Only the node's name is pointed at another string; its type and its place among the
            // fields stay, so the stored bytes still fit the tree.
            TypeTreeNode& node = tree.GetNode(tree.Root().FindChildByPath(current).GetIndex());
            node.m_NameOffset = tree.FindOrAddString(stored);
        }
    };
}

TEST_F(ProjectorRoadTest, OlderFilesAreReadUnderTheFormerNames)
{
    Projector* projector = NewProjector();
    // A projector whose switch is not found in the file loads as false, as the next test shows, so
    // true after the load must have come through the former name.
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(2.5f);
    // Bits 2 and 8. This field keeps its name and shows that the renamed ones before it do not
    // disturb what follows.
    projector->SetIgnoreLayers(0x104u);
    Projector* loaded = WriteAndLoad(
        *projector, Rename({{"m_Orthographic", "m_IsOrthoGraphic"}, {"m_OrthographicSize", "m_OrthoGraphicSize"}}));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetOrthographic());
    EXPECT_EQ(loaded->GetOrthographicSize(), 2.5f);
    EXPECT_EQ(loaded->GetIgnoreLayers(), 0x104u);
}

// Stored as an orthographic projector from 0 to 0.01, read as a perspective one (the switch is
// dropped): the consistency pass that a scene load's awake queue runs makes its planes usable.
TEST_F(ProjectorRoadTest, LoadingMendsPlanesThatArePerspectiveUnusable)
{
    Projector* projector = NewProjector();
    // Set before the planes, since a near plane of 0 suits the orthographic form alone; the pass
    // at the end of the test lifts it to 0.01 for a perspective one.
    projector->SetOrthographic(true);
    projector->SetNearClipPlane(0.0f);
    projector->SetFarClipPlane(0.005f);
    // The setter keeps the far plane at least 0.01 beyond the near one: 0.005 asked for with near
    // at 0 gives 0.01.
    ASSERT_FLOAT_EQ(projector->GetFarClipPlane(), 0.01f);
    Projector* loaded = WriteAndLoad(*projector, Rename({{"m_Orthographic", "m_Dropped"}}));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->GetOrthographic());
    // This load goes through LoadObject alone, so the test runs the pass itself.
    loaded->CheckConsistency();
    // The near plane goes from 0 to 0.01 first; the far plane, then level with it at 0.01, moves
    // on to 0.02.
    EXPECT_FLOAT_EQ(loaded->GetNearClipPlane(), 0.01f);
    EXPECT_FLOAT_EQ(loaded->GetFarClipPlane(), 0.02f);
}
} // namespace
