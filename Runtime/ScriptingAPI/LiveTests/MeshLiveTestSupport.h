#pragma once
// The fixture of the mesh live tests: a device of the test's kind made current for the test, a
// folder for builder-written data, and the objects loaded from it destroyed afterwards. The
// environment of the live-test executable keeps its persistent manager; the folder is only
// written.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

template <typename Device = RecordingGfxDevice>
class MeshLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetCurrentGfxDevice();
        SetCurrentGfxDeviceForThread(&m_Device);
        std::string pattern = TemporaryPath("nimbo-meshlive-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern.c_str();
    }
    void TearDown() override
    {
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder.c_str(), ignored);
        SetCurrentGfxDeviceForThread(m_Previous);
    }

    // The mesh written alone into the folder's "sharedassets0.assets" and deleted, then loaded
    // back through the persistent manager (uploaded at load, as the player loads it).
    Mesh* WriteAndLoad(Mesh* built)
    {
        DataFolderDescription description;
        description.assets = {built};
        const bool written = WriteDataFolder(m_Folder, description);
        DeleteObjectImmediate(built);
        PathTablePersistentManager* manager = GetPersistentManager();
        EXPECT_TRUE(written);
        EXPECT_NE(manager, nullptr);
        if (!written || manager == nullptr)
            return nullptr;
        const InstanceID id = manager->GetInstanceIDFromPathAndFileID((m_Folder + "/sharedassets0.assets").c_str(),
                                                                      kFirstAssetLocalIdentifier);
        m_Loaded.push_back(id);
        return dynamic_cast<Mesh*>(manager->LoadObject(id));
    }
    // A grid without CPU access: after loading it has only its device copy.
    Mesh* LoadHiddenGrid()
    {
        BuilderMeshOptions hidden;
        hidden.shape = BuilderMeshShape::kGrid;
        hidden.readable = false;
        return WriteAndLoad(MakeBuilderMesh("hidden grid", hidden));
    }

    core::string m_Folder;
    Device m_Device{kGfxRendererNull, GraphicsCaps()};
    GfxDevice* m_Previous = nullptr;
    std::vector<InstanceID> m_Loaded;
};
