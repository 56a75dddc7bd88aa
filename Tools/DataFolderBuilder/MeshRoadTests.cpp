// Meshes written by our builder into a data folder's "sharedassets0.assets", loaded through the
// persistent manager as the player loads them and uploaded to the recording device at awake.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/StoredMeshTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace
{
constexpr uint32_t kQuadChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                   (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

struct Geometry
{
    uint32_t channels = 0;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> block;
    std::vector<uint8_t> indexBytes;
    std::vector<SubMesh> subMeshes;
    AABB bounds;
};

Geometry GeometryOf(const Mesh& mesh)
{
    Geometry g;
    const VertexData& data = mesh.GetVertexData();
    g.channels = data.GetChannelMask();
    g.vertexCount = data.GetVertexCount();
    if (data.GetDataPtr() != nullptr)
        g.block.assign(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
    g.indexBytes = mesh.GetSharedMeshData()->m_IndexBuffer;
    g.subMeshes = mesh.GetSharedMeshData()->m_SubMeshes;
    g.bounds = mesh.GetLocalAABB();
    return g;
}

void ExpectSameGeometry(const Geometry& expected, const Mesh& mesh)
{
    const Geometry loaded = GeometryOf(mesh);
    EXPECT_EQ(loaded.channels, expected.channels);
    EXPECT_EQ(loaded.vertexCount, expected.vertexCount);
    EXPECT_EQ(loaded.block, expected.block);
    EXPECT_EQ(loaded.indexBytes, expected.indexBytes);
    ASSERT_EQ(loaded.subMeshes.size(), expected.subMeshes.size());
    for (size_t i = 0; i < loaded.subMeshes.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.subMeshes[i].firstByte, expected.subMeshes[i].firstByte);
        EXPECT_EQ(loaded.subMeshes[i].indexCount, expected.subMeshes[i].indexCount);
        EXPECT_EQ(loaded.subMeshes[i].topology, expected.subMeshes[i].topology);
        EXPECT_EQ(loaded.subMeshes[i].firstVertex, expected.subMeshes[i].firstVertex);
        EXPECT_EQ(loaded.subMeshes[i].vertexCount, expected.subMeshes[i].vertexCount);
        EXPECT_EQ(loaded.subMeshes[i].localAABB.m_Center, expected.subMeshes[i].localAABB.m_Center);
        EXPECT_EQ(loaded.subMeshes[i].localAABB.m_Extent, expected.subMeshes[i].localAABB.m_Extent);
    }
    EXPECT_EQ(loaded.bounds.m_Center, expected.bounds.m_Center);
    EXPECT_EQ(loaded.bounds.m_Extent, expected.bounds.m_Extent);
}

Mesh* MakeQuad()
{
    BuilderMeshOptions options;
    options.channels = kQuadChannels;
    return MakeBuilderMesh("quad", options);
}

Mesh* MakeGrid()
{
    BuilderMeshOptions options;
    options.shape = BuilderMeshShape::kGrid;
    options.gridSize = 4;
    options.subMeshTopologies = {kPrimitiveTriangles, kPrimitiveTriangleStrip};
    options.readable = false;
    return MakeBuilderMesh("grid", options);
}

class MeshRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk("/tmp/nimbo-meshroad-XXXXXX"); }
    void TearDown() override
    {
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }

    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }

    Mesh* Load(const char* file, int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(PathIn(file).c_str(), localIdentifier);
        m_Loaded.push_back(id);
        return dynamic_cast<Mesh*>(manager.LoadObject(id));
    }

    MeshRecordingDevice m_Device{kGfxRendererNull, GraphicsCaps()};
    ScopedCurrentGfxDevice m_Current{m_Device};
    std::vector<InstanceID> m_Loaded;
};
} // namespace

TEST_F(MeshRoadTest, AReadableQuadKeepsItsGeometryAndANonReadableGridIsUploadedAndDropped)
{
    Mesh* quad = MakeQuad();
    Mesh* grid = MakeGrid();
    const Geometry quadGeometry = GeometryOf(*quad);
    const Geometry gridGeometry = GeometryOf(*grid);
    ASSERT_EQ(quadGeometry.vertexCount, 4u);
    ASSERT_EQ(gridGeometry.vertexCount, 25u);
    DataFolderDescription description;
    description.assets = {quad, grid};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    DeleteObjectImmediate(quad);
    DeleteObjectImmediate(grid);

    Mesh* loadedQuad = Load("sharedassets0.assets", kFirstAssetLocalIdentifier);
    ASSERT_NE(loadedQuad, nullptr);
    EXPECT_STREQ(loadedQuad->GetName(), "quad");
    EXPECT_TRUE(loadedQuad->GetIsReadable());
    ExpectSameGeometry(quadGeometry, *loadedQuad);

    m_Device.uploads.clear();
    Mesh* loadedGrid = Load("sharedassets0.assets", kFirstAssetLocalIdentifier + 1);
    ASSERT_NE(loadedGrid, nullptr);
    EXPECT_FALSE(loadedGrid->GetIsReadable());
    // Uploaded at awake: the vertex stream and the indices with the strip's triangle-list copy.
    ASSERT_GE(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[0].bytes, gridGeometry.block);
    EXPECT_EQ(std::vector<uint8_t>(m_Device.uploads[1].bytes.begin(),
                                   m_Device.uploads[1].bytes.begin() + std::ptrdiff_t(gridGeometry.indexBytes.size())),
              gridGeometry.indexBytes);
    EXPECT_EQ(loadedGrid->GetVertexData().GetDataPtr(), nullptr);
    EXPECT_TRUE(loadedGrid->GetSharedMeshData()->m_IndexBuffer.empty());
    EXPECT_EQ(loadedGrid->GetSubMeshCount(), 2);
    EXPECT_EQ(loadedGrid->GetLocalAABB().m_Extent, gridGeometry.bounds.m_Extent);
}

TEST_F(MeshRoadTest, ABigEndianCopyOfTheFileReadsTheSameGeometry)
{
    Mesh* quad = MakeQuad();
    const Geometry expected = GeometryOf(*quad);
    TypeTree tree;
    GenerateTypeTree(*quad, tree, kReadWriteFromSerializedFile);
    SerializedFileLayout file;
    file.bigEndian = true;
    SerializedFileLayoutType type;
    type.classID = quad->GetTypeRecord()->persistentTypeID;
    type.tree = &tree;
    file.types.push_back(type);
    file.data = WriteSwappedMeshRecord(*quad);
    SerializedFileLayoutObject object;
    object.localIdentifier = 2;
    object.size = uint32_t(file.data.size());
    file.objects.push_back(object);
    const std::vector<uint8_t> bytes = file.Build();
    {
        std::ofstream out(PathIn("bigendian.assets").c_str(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    DeleteObjectImmediate(quad);

    Mesh* loaded = Load("bigendian.assets", 2);
    ASSERT_NE(loaded, nullptr);
    ExpectSameGeometry(expected, *loaded);
}
