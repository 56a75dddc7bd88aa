// Meshes written by our builder into a data folder's "sharedassets0.assets", loaded through the
// persistent manager as the player loads them and uploaded to the recording device at awake.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/StoredMeshTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace
{
// The builder's default channels plus colour, so that colours go through the file as well.
constexpr uint32_t kQuadChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                   (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// A copy by value of what a mesh holds on the CPU side. The tests delete the built mesh before
// they load the stored one, so nothing here may point into it.
struct Geometry
{
    uint32_t channels = 0;
    uint32_t vertexCount = 0;
    // The raw vertex bytes in their stored layout; empty when the mesh has no vertex data in
    // memory.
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

// Compares the vertex and index data byte by byte, so a change of stored format or stream layout
// fails here even where the decoded values would agree.
void ExpectSameGeometry(const Geometry& expected, const Mesh& mesh)
{
    const Geometry loaded = GeometryOf(mesh);
    EXPECT_EQ(loaded.channels, expected.channels);
    EXPECT_EQ(loaded.vertexCount, expected.vertexCount);
    EXPECT_EQ(loaded.block, expected.block);
    EXPECT_EQ(loaded.indexBytes, expected.indexBytes);
    // Guards the indexing in the loop. A mismatch leaves only this helper, before the bounds are
    // compared, and the calling test goes on.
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

// Four vertices and one sub-mesh; the quad's corners a, b, c, d are vertices 0, 1, 3, 2, which
// gives the triangle list 0, 1, 3, 0, 3, 2.
Mesh* MakeQuad()
{
    BuilderMeshOptions options;
    options.channels = kQuadChannels;
    return MakeBuilderMesh("quad", options);
}

// 5 x 5 = 25 vertices and 16 quads dealt out alternately. As a row has four quads, the triangle
// list gets columns 0 and 2 (48 indices) and the strip columns 1 and 3 (46 indices).
Mesh* MakeGrid()
{
    BuilderMeshOptions options;
    options.shape = BuilderMeshShape::kGrid;
    options.gridSize = 4;
    options.subMeshTopologies = {kPrimitiveTriangles, kPrimitiveTriangleStrip};
    options.readable = false;
    return MakeBuilderMesh("grid", options);
}

// Gives each test its own folder and a current device that records uploads. Meshes go through
// Load, which notes their ids for the clean-up at the end.
class MeshRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-meshroad-XXXXXX")); }
    void TearDown() override
    {
        // Ids are kept instead of pointers, so an object that is already gone is looked up as null
        // and skipped.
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
        // Noted before the load, so an object that turns out not to be a mesh, for which the cast
        // gives null, is still destroyed in TearDown.
        m_Loaded.push_back(id);
        return dynamic_cast<Mesh*>(manager.LoadObject(id));
    }

    // Declared before the scope that makes it current, because members are built in this order and
    // destroyed in reverse; the scope must end while the device still exists.
    MeshRecordingDevice m_Device{kGfxRendererNull, GraphicsCaps()};
    ScopedCurrentGfxDevice m_Current{m_Device};
    std::vector<InstanceID> m_Loaded;
};
} // namespace

TEST_F(MeshRoadTest, AReadableQuadKeepsItsGeometryAndANonReadableGridIsUploadedAndDropped)
{
    Mesh* quad = MakeQuad();
    Mesh* grid = MakeGrid();
    // Taken before the file is written and the meshes are deleted; the loaded meshes are compared
    // with these copies.
    const Geometry quadGeometry = GeometryOf(*quad);
    const Geometry gridGeometry = GeometryOf(*grid);
    ASSERT_EQ(quadGeometry.vertexCount, 4u);
    ASSERT_EQ(gridGeometry.vertexCount, 25u);
    DataFolderDescription description;
    description.assets = {quad, grid};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    DeleteObjectImmediate(quad);
    DeleteObjectImmediate(grid);

    // The assets are found by their place in the description: the quad has the first identifier,
    // the grid the next one.
    Mesh* loadedQuad = Load("sharedassets0.assets", kFirstAssetLocalIdentifier);
    ASSERT_NE(loadedQuad, nullptr);
    EXPECT_STREQ(loadedQuad->GetName(), "quad");
    EXPECT_TRUE(loadedQuad->GetIsReadable());
    ExpectSameGeometry(quadGeometry, *loadedQuad);

    // Drops whatever the quad's load recorded, so that entries 0 and 1 below belong to the grid.
    m_Device.uploads.clear();
    Mesh* loadedGrid = Load("sharedassets0.assets", kFirstAssetLocalIdentifier + 1);
    ASSERT_NE(loadedGrid, nullptr);
    EXPECT_FALSE(loadedGrid->GetIsReadable());
    // Uploaded at awake: the vertex stream and the indices with the strip's triangle-list copy.
    ASSERT_GE(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[0].bytes, gridGeometry.block);
    // Only the leading bytes are compared, as the upload goes on with the triangle-list copy,
    // which is not part of the stored index buffer.
    EXPECT_EQ(std::vector<uint8_t>(m_Device.uploads[1].bytes.begin(),
                                   m_Device.uploads[1].bytes.begin() + std::ptrdiff_t(gridGeometry.indexBytes.size())),
              gridGeometry.indexBytes);
    // Once uploaded, a mesh that is not readable has no vertex or index bytes left in memory,
    // while its sub-mesh count and bounds can still be asked for.
    EXPECT_EQ(loadedGrid->GetVertexData().GetDataPtr(), nullptr);
    EXPECT_TRUE(loadedGrid->GetSharedMeshData()->m_IndexBuffer.empty());
    EXPECT_EQ(loadedGrid->GetSubMeshCount(), 2);
    EXPECT_EQ(loadedGrid->GetLocalAABB().m_Extent, gridGeometry.bounds.m_Extent);
}

// Lays out a serialized file by hand with a single object, its type tree and a byte-swapped
// record, then loads it the same way as the other tests and expects the geometry of the mesh in
// memory.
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
    // The type holds only a pointer, so the tree has to live until Build has run.
    type.tree = &tree;
    file.types.push_back(type);
    file.data = WriteSwappedMeshRecord(*quad);
    SerializedFileLayoutObject object;
    // The identifier by which Load asks for the mesh further down.
    object.localIdentifier = 2;
    object.size = uint32_t(file.data.size());
    file.objects.push_back(object);
    const std::vector<uint8_t> bytes = file.Build();
    {
        // The inner scope closes the stream, which flushes the bytes to disk before the file is
        // loaded.
        std::ofstream out(PathIn("bigendian.assets").c_str(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    DeleteObjectImmediate(quad);

    Mesh* loaded = Load("bigendian.assets", 2);
    ASSERT_NE(loaded, nullptr);
    ExpectSameGeometry(expected, *loaded);
}

// Uses a 2 x 2 grid of nine vertices with three bones. The first blend-shape channel has two
// frames and the second has one, so a mix-up of channel and frame numbers shows in the counts.
TEST_F(MeshRoadTest, ASkinnedMeshWithTwoBlendShapeChannelsReadsBackItsSkinAndFrames)
{
    BuilderMeshOptions options;
    options.shape = BuilderMeshShape::kGrid;
    options.gridSize = 2;
    options.boneCount = 3;
    options.blendShapes = {{"Smile", {50, 100}}, {"Blink", {100}}};
    Mesh* built = MakeBuilderMesh("skinned", options);
    const uint32_t vertexCount = built->GetVertexCount();
    const std::vector<BoneInfluence> weights(built->GetSharedMeshData()->m_BoneWeights.begin(),
                                             built->GetSharedMeshData()->m_BoneWeights.end());
    const std::vector<Matrix4x4f> bindPoses(built->GetBindposes().begin(), built->GetBindposes().end());
    ASSERT_EQ(weights.size(), vertexCount);
    ASSERT_EQ(bindPoses.size(), 3u);
    DataFolderDescription description;
    description.assets = {built};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    DeleteObjectImmediate(built);

    Mesh* loaded = Load("sharedassets0.assets", kFirstAssetLocalIdentifier);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetVertexCount(), vertexCount);
    const dynamic_array<BoneInfluence>& loadedWeights = loaded->GetSharedMeshData()->m_BoneWeights;
    ASSERT_EQ(loadedWeights.size(), weights.size());
    // Compares whole influences as bytes, which covers every slot and not only the two that the
    // builder fills in.
    for (size_t i = 0; i < weights.size(); ++i)
        EXPECT_EQ(std::memcmp(&loadedWeights[i], &weights[i], sizeof(BoneInfluence)), 0) << i;
    ASSERT_EQ(loaded->GetBindposes().size(), 3u);
    EXPECT_EQ(std::memcmp(loaded->GetBindposes().data(), bindPoses.data(), 3 * sizeof(Matrix4x4f)), 0);
    EXPECT_TRUE(loaded->CheckBoneIndicesInRange(3));
    EXPECT_EQ(loaded->GetBonesBounds().size(), 3u);

    ASSERT_EQ(loaded->GetBlendShapeChannelCount(), 2);
    EXPECT_EQ(loaded->GetBlendShapeIndex("Blink"), 1);
    EXPECT_EQ(loaded->GetBlendShapeFrameCount(0), 2);
    EXPECT_EQ(loaded->GetBlendShapeFrameWeight(0, 1), 100.0f);
    std::vector<Vector3f> dv(vertexCount), dn(vertexCount);
    // Reads the only frame of the second channel; null and 0 leave out the tangent deltas.
    loaded->GetBlendShapeFrameVertices(1, 0, dv.data(), dv.size(), dn.data(), dn.size(), nullptr, 0);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        // The builder filled the frame from the same function, so the expected values need no
        // table: vertex 4 moves by (0, 0.5, 0.04), and odd vertices must come back as zero.
        EXPECT_EQ(dv[i], BuilderBlendShapeDelta(1, 0, i)) << i;
        EXPECT_EQ(dn[i], BuilderBlendShapeDelta(1, 0, i) * 0.1f) << i;
    }
}

namespace
{
// Channel values decoded to flat arrays, three floats per position and normal and two per uv, so
// that meshes with different stored formats can be compared. Tangents are not kept.
struct Channels
{
    std::vector<float> positions, normals, uvs;
    std::vector<ColorRGBA32> colors;
};

Channels ChannelsOf(const Mesh& mesh)
{
    Channels c;
    const uint32_t v = mesh.GetVertexCount();
    // The arrays are sized first because the mesh writes through bare pointers.
    c.positions.resize(size_t(v) * 3);
    c.normals.resize(size_t(v) * 3);
    c.uvs.resize(size_t(v) * 2);
    c.colors.resize(v);
    mesh.ExtractChannelAsFloats(kShaderChannelVertex, c.positions.data(), 3);
    mesh.ExtractChannelAsFloats(kShaderChannelNormal, c.normals.data(), 3);
    mesh.ExtractUVArray(0, c.uvs.data(), 2);
    mesh.GetColors32(c.colors.data());
    return c;
}

// Half a quantization step of bits over the values' range.
double HalfStep(const std::vector<float>& values, int bits, size_t stride = 1, size_t count = 1)
{
    // The range spans all the values looked at, not one axis at a time. stride and count pick
    // components: 3 and 2 read x and y of each vector and pass over z. A range of 1 at 10 bits
    // gives 1 / 1023 / 2, about 0.00049.
    float lowest = 1e30f, highest = -1e30f;
    for (size_t i = 0; i < values.size(); i += stride)
        for (size_t j = 0; j < count; ++j)
        {
            lowest = std::min(lowest, values[i + j]);
            highest = std::max(highest, values[i + j]);
        }
    // The small constant allows for float rounding, and it is the whole tolerance when all values
    // are equal, as for the x and y of a flat grid's normals.
    return double(highest - lowest) / (std::pow(2.0, bits) - 1.0) / 2.0 + 1e-6;
}
} // namespace

// Builds seven meshes, stores them in one file and loads each back. Indices must match exactly;
// positions, normals, uvs and colours may be off by about half a step of their level's bit count,
// and bone weights are only counted.
TEST_F(MeshRoadTest, MeshesWrittenAtEachCompressionLevelLoadWithinTheirQuantization)
{
    // A cube (normals along every axis) and a 4 x 4 grid (positions between the range's ends)
    // per level, and a large grid at the coarsest.
    struct Written
    {
        int level;
        Channels channels;
        std::vector<uint8_t> indices;
        uint32_t vertexCount;
    };
    std::vector<Written> written;
    DataFolderDescription description;
    // Gives entries 0 to 5 with cubes at the even places and grids at the odd ones; the check at
    // the end of the test relies on this order.
    for (uint8_t level = 1; level <= 3; ++level)
        for (BuilderMeshShape shape : {BuilderMeshShape::kCube, BuilderMeshShape::kGrid})
        {
            BuilderMeshOptions options;
            options.shape = shape;
            options.gridSize = 4;
            options.channels = kQuadChannels | (1u << kShaderChannelTangent);
            options.boneCount = 2;
            options.meshCompression = level;
            Mesh* mesh = MakeBuilderMesh("compressed", options);
            // The values are read here, from the uncompressed mesh in memory, since it is deleted
            // before the comparison.
            written.push_back({level, ChannelsOf(*mesh), mesh->GetSharedMeshData()->m_IndexBuffer, mesh->GetVertexCount()});
            description.assets.push_back(mesh);
        }
    {
        // A 64 x 64 grid at the coarsest level: enough vertices that the decoder completes each
        // stored normal and tangent pair once and looks the vertices up.
        BuilderMeshOptions options;
        options.shape = BuilderMeshShape::kGrid;
        options.gridSize = 64;
        options.channels = kQuadChannels | (1u << kShaderChannelTangent);
        options.boneCount = 2;
        options.meshCompression = 3;
        Mesh* mesh = MakeBuilderMesh("compressed large", options);
        // 65 * 65 = 4225 vertices; the check stops the test if a change of grid size takes the
        // mesh below the count this case is meant to reach.
        ASSERT_GE(mesh->GetVertexCount(), 4096);
        written.push_back(
            {3, ChannelsOf(*mesh), mesh->GetSharedMeshData()->m_IndexBuffer, mesh->GetVertexCount()});
        description.assets.push_back(mesh);
    }
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    for (Object* mesh : description.assets)
        DeleteObjectImmediate(mesh);

    for (size_t m = 0; m < written.size(); ++m)
    {
        const Written& want = written[m];
        SCOPED_TRACE(testing::Message() << "mesh " << m << " level " << want.level);
        // A new capture for each mesh, so a message logged during a load is counted against the
        // mesh that caused it.
        LogCapture log;
        // written and description.assets were filled in step, so the index m also gives the
        // identifier in the file.
        Mesh* loaded = Load("sharedassets0.assets", kFirstAssetLocalIdentifier + int64_t(m));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_EQ(loaded->GetMeshCompression(), want.level);
        // The loops below index the loaded arrays by the source's sizes, so the counts must agree
        // first.
        ASSERT_EQ(loaded->GetVertexCount(), want.vertexCount);
        EXPECT_EQ(loaded->GetSharedMeshData()->m_IndexBuffer, want.indices);
        EXPECT_EQ(loaded->GetSharedMeshData()->m_BoneWeights.size(), want.vertexCount);
        const MeshCompressionSettings bits = GetMeshCompressionSettings(want.level);
        const Channels got = ChannelsOf(*loaded);
        const Channels& source = want.channels;
        const double position = HalfStep(source.positions, bits.positionBits);
        // Only x and y count towards the range. The bound for z is wider because a small error
        // near length 1 grows under the square root: x = 0.999 instead of 1 gives z of about
        // 0.045, within sqrt(8 * 0.001), about 0.089.
        const double normal = HalfStep(source.normals, bits.normalBits, 3, 2);
        const double uv = HalfStep(source.uvs, bits.uvBits);
        bool lossy = false;
        for (size_t i = 0; i < source.positions.size(); ++i)
        {
            EXPECT_NEAR(got.positions[i], source.positions[i], position) << i;
            lossy = lossy || got.positions[i] != source.positions[i];
            // z follows from x and y at unit length.
            EXPECT_NEAR(got.normals[i], source.normals[i], i % 3 == 2 ? std::sqrt(8 * normal) : normal) << i;
        }
        for (size_t i = 0; i < source.uvs.size(); ++i)
            EXPECT_NEAR(got.uvs[i], source.uvs[i], uv) << i;
        std::vector<float> colorFloats;
        for (const ColorRGBA32& c : source.colors)
            for (int k = 0; k < 4; ++k)
                colorFloats.push_back(float((&c.r)[k]) / 255.0f);
        // The tolerance is worked out on the 0 to 1 scale over all four components together, then
        // scaled to bytes; the extra 0.5 allows for rounding to a whole byte.
        const double colorBytes = HalfStep(colorFloats, bits.colorBits) * 255.0 + 0.5;
        for (size_t i = 0; i < source.colors.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(std::abs(int((&got.colors[i].r)[k]) - int((&source.colors[i].r)[k])), colorBytes) << i;
        // The small grids at 1, 3 and 5. Their coordinates include -0.25, a quarter of the way
        // from -0.5 to 0.5, and 2^bits - 1 is odd, so no step falls there and some position must
        // change. A cube has only the ends of the range, which can come back unchanged.
        if (m % 2 == 1)
        {
            EXPECT_TRUE(lossy) << "a quarter of the range is no step of the packed positions";
        }
    }
}
