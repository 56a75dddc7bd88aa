// The native mesh editing calls behind the managed Mesh: vertex and channel setters, indices and
// sub-meshes, reading triangles back, clearing and recalculation, and the channel accessors.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Indices = std::vector<uint32_t>;

// The fixture owns the meshes its helpers create. TearDown runs before the members are destroyed,
// so the meshes are deleted while the recording device is still the current one.
class MeshEditingTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObjectImmediate(mesh);
    }
    Mesh& NewMesh()
    {
        // The list stores pointers, so a returned reference stays valid when later calls grow it,
        // up to TearDown.
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->SetName("edited");
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // A unit quad in the XY plane: two triangles.
    Mesh& Quad()
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh.SetVertices(positions, 4);
        // Both triangles share the diagonal 0-2 and wind so that their normals point along +Z. The
        // highest index in use is 3, and the six indices take 12 bytes at two bytes each; later
        // expectations rest on these numbers.
        const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, true));
        return mesh;
    }

    // Declared before the scope that makes it current, since that scope is built from a reference
    // to it and must be destroyed first.
    MeshRecordingDevice device{kGfxRendererNull, GraphicsCaps()};
    ScopedCurrentGfxDevice current{device};
    std::vector<Mesh*> m_Meshes;
};
} // namespace

TEST_F(MeshEditingTest, SetVerticesTakesUpTo65535AndRefusesShrinkingBelowAnIndexInUse)
{
    LogCapture log;
    Mesh& mesh = NewMesh();
    std::vector<Vector3f> many(65536, Vector3f(1, 2, 3));
    // The limit is inclusive: 65535 vertices are taken, one more is refused.
    mesh.SetVertices(many.data(), 65535);
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
    mesh.SetVertices(many.data(), 65536);
    EXPECT_EQ(log.CountContaining("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), 1u);
    // The refused call leaves the earlier vertices in place rather than truncating or clearing
    // them.
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);

    Mesh& quad = Quad();
    const Vector3f three[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // The quad's second triangle uses index 3, so three vertices would leave that index pointing
    // past the end.
    quad.SetVertices(three, 3);
    EXPECT_EQ(log.CountContaining("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                  "referenced by the triangles array."),
              1u);
    EXPECT_EQ(quad.GetVertexCount(), 4u);
}

TEST_F(MeshEditingTest, GrowingVerticesFillsDefaultsAndOnlyAnotherCountRecalculatesTheBounds)
{
    Mesh& mesh = Quad();
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    mesh.SetColors32(colors, 4);
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.SetNormals(normals, 4);
    const float uvs[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    mesh.SetUVs(0, uvs, 2, 4);
    // A box that these vertices could not produce, so that kept bounds and recalculated bounds can
    // be told apart.
    mesh.SetLocalAABB(AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)));
    const Vector3f same[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // The positions change here but the count does not, so the box set by hand survives even
    // though it no longer fits them.
    mesh.SetVertices(same, 4);
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(9, 9, 9)) << "same count keeps the bounds";

    const Vector3f grown[6] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {4, 0, 0}, {4, 4, 0}};
    // Going from 4 to 6 vertices recalculates the box: x and y now both run from 0 to 4, which
    // puts the centre at (2, 2, 0).
    mesh.SetVertices(grown, 6);
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(2, 2, 0));
    std::vector<ColorRGBA32> readColors(6);
    mesh.GetColors32(readColors.data());
    EXPECT_EQ(readColors[3], ColorRGBA32(1, 2, 3, 4));
    // Existing vertices keep their channel values; added ones get opaque white as colour and zero
    // for normals and UVs.
    EXPECT_EQ(readColors[5], ColorRGBA32(255, 255, 255, 255));
    std::vector<Vector3f> readNormals(6);
    // The destination is passed as plain floats, three per vertex, so the vector must already hold
    // one element for each of the six vertices.
    mesh.ExtractChannelAsFloats(kShaderChannelNormal, &readNormals[0].x, 3);
    EXPECT_EQ(readNormals[0], Vector3f(0, 0, 1));
    EXPECT_EQ(readNormals[4], Vector3f(0, 0, 0));
    std::vector<Vector2f> readUVs(6);
    mesh.ExtractUVArray(0, &readUVs[0].x, 2);
    EXPECT_EQ(readUVs[5], Vector2f(0, 0));
}

TEST_F(MeshEditingTest, SetIndicesRefusesWithItsMessagesAndMovesLaterSubMeshes)
{
    LogCapture log;
    Mesh& mesh = Quad();
    const uint32_t four[] = {0, 1, 2, 3};
    const uint32_t far[] = {0, 1, 9};
    // Each row breaks one rule against a quad with four vertices and one sub-mesh: a null array,
    // sub-mesh 1 of 1, four indices for triangles, and index 9 where 3 is the highest valid one.
    struct Case
    {
        const uint32_t* indices;
        uint32_t count;
        int subMesh;
        GfxPrimitiveType topology;
        const char* message;
    } cases[] = {
        {nullptr, 3, 0, kPrimitiveTriangles, "failed setting triangles. triangles is NULL"},
        {four, 3, 1, kPrimitiveTriangles, "Failed setting triangles. Submesh index is out of bounds."},
        {four, 4, 0, kPrimitiveTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {far, 3, 0, kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
    };
    for (const Case& c : cases)
    {
        // Cleared per row so that the count of one belongs to this call alone.
        log.Clear();
        EXPECT_FALSE(mesh.SetIndices(c.indices, c.count, c.subMesh, c.topology, true));
        EXPECT_EQ(log.CountContaining(c.message), 1u) << c.message;
    }
    // The same four indices that failed as triangles pass here. They also leave sub-mesh 0 with 8
    // bytes of index data, from which the offsets below follow.
    EXPECT_TRUE(mesh.SetIndices(four, 4, 0, kPrimitiveQuads, true)) << "quads take four";

    mesh.SetSubMeshCount(3, true);
    // New sub-meshes are empty and start where the existing index data ends: 4 indices of 2 bytes
    // give 8.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 8u);
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 8u);
    const uint32_t triangle[] = {1, 2, 3};
    // Sub-mesh 2 is filled before sub-mesh 1, so that filling sub-mesh 1 afterwards has data
    // behind it to move.
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 2, kPrimitiveTriangles, true));
    ASSERT_TRUE(mesh.SetIndices(four, 3, 1, kPrimitiveTriangles, true));
    // Three indices inserted in front take 6 bytes, so the start goes from 8 to 14.
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 14u) << "moved after sub-mesh 1's new indices";
    Indices read;
    // The offset alone would not show that the index data moved with it; reading the values back
    // does.
    mesh.GetIndices(read, 2);
    EXPECT_EQ(read, (Indices{1, 2, 3}));
    // The vertex range comes from the indices themselves: 1 to 3 gives first vertex 1 and a count
    // of 3.
    EXPECT_EQ(mesh.GetSubMesh(2).firstVertex, 1u);
    EXPECT_EQ(mesh.GetSubMesh(2).vertexCount, 3u);
}

TEST_F(MeshEditingTest, TrianglesReadBackByTopologyWithTheirErrors)
{
    LogCapture log;
    Mesh& mesh = NewMesh();
    std::vector<Vector3f> positions(6, Vector3f(0, 0, 0));
    mesh.SetVertices(positions.data(), 6);
    mesh.SetSubMeshCount(3, true);
    // Four overlapping triangles: 0 1 2, then 1 2 3, then 2 3 3 and 3 3 4. The last two repeat a
    // vertex and must be dropped.
    const uint32_t strip[] = {0, 1, 2, 3, 3, 4};
    const uint32_t quad[] = {0, 1, 2, 3};
    const uint32_t lines[] = {0, 1};
    ASSERT_TRUE(mesh.SetIndices(strip, 6, 0, kPrimitiveTriangleStrip, true));
    ASSERT_TRUE(mesh.SetIndices(lines, 2, 1, kPrimitiveLines, true));
    ASSERT_TRUE(mesh.SetIndices(quad, 4, 2, kPrimitiveQuads, true));
    Indices triangles;
    mesh.GetTrianglesOfSubMesh(triangles, 0);
    // The second strip triangle comes back as 2 1 3, because every other triangle of a strip has
    // its first two indices swapped to keep the winding.
    EXPECT_EQ(triangles, (Indices{0, 1, 2, 2, 1, 3}));
    mesh.GetTrianglesOfSubMesh(triangles, 2);
    // A quad splits along its 0-2 diagonal into two triangles.
    EXPECT_EQ(triangles, (Indices{0, 1, 2, 0, 2, 3}));
    log.Clear();
    mesh.GetTriangles(triangles);
    // The line sub-mesh in the middle adds one error and no indices; the sub-meshes on both sides
    // of it are still collected, in order.
    EXPECT_EQ(triangles, (Indices{0, 1, 2, 2, 1, 3, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(log.CountContaining("Failed getting triangles. Submesh topology is lines or points."), 1u);
    mesh.GetTrianglesOfSubMesh(triangles, 3);
    EXPECT_EQ(log.CountContaining("Failed getting triangles. Submesh index is out of bounds."), 1u);
    mesh.GetIndices(triangles, 3);
    EXPECT_EQ(log.CountContaining("Failed getting indices. Submesh index is out of bounds."), 1u);
    // The list held twelve indices before the two out-of-range reads, so failed reads do not leave
    // stale content behind.
    EXPECT_TRUE(triangles.empty());
}

TEST_F(MeshEditingTest, ChannelSettersCheckCountsAndIgnoreUnknownUVSets)
{
    LogCapture log;
    Mesh& mesh = Quad();
    const Vector3f normals[3] = {};
    mesh.SetNormals(normals, 3);
    EXPECT_EQ(log.CountContaining("Mesh.normals is out of bounds. The supplied array needs to be the same size as the "
                                  "Mesh.vertices array."),
              1u);
    const float uvs[12] = {};
    // Three UVs for four vertices. Set index 2 is reported as uv3, since the message counts sets
    // from one.
    mesh.SetUVs(2, uvs, 2, 3);
    EXPECT_EQ(log.CountContaining("Mesh.uv3 is out of bounds."), 1u);
    const uint32_t before = mesh.GetAvailableChannels();
    log.Clear();
    // Five components, and a set index of 4, are ignored silently, unlike a wrong count, which
    // logs. The array has 12 floats, so the first call must be turned away before 20 are read.
    mesh.SetUVs(0, uvs, 5, 4);
    mesh.SetUVs(4, uvs, 2, 4);
    EXPECT_EQ(mesh.GetAvailableChannels(), before);
    EXPECT_EQ(log.Count(), 0u);
    // Three components for four vertices use exactly the 12 floats available.
    mesh.SetUVs(1, uvs, 3, 4);
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 3);
    // A null array with a count of zero is the way to remove the channel, not an error.
    mesh.SetUVs(1, nullptr, 3, 0);
    EXPECT_FALSE(mesh.HasChannel(kShaderChannelTexCoord1));
    // A negative channel number must simply answer false.
    EXPECT_FALSE(mesh.HasChannel(-1));
}

TEST_F(MeshEditingTest, RecalculateNormalsGivesFaceNormalsAndLeavesIsolatedVerticesZero)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
    mesh.SetVertices(positions, 5);
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, true));
    // Vertex 4 belongs to no triangle, so nothing is accumulated for it and its zero sum must
    // survive normalisation without becoming NaN.
    mesh.RecalculateNormals();
    std::vector<Vector3f> normals(5);
    mesh.ExtractChannelAsFloats(kShaderChannelNormal, &normals[0].x, 3);
    // Vertices 0 and 2 lie on both triangles, so their summed normals must be scaled back to unit
    // length to match the others.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(normals[size_t(v)], Vector3f(0, 0, 1)) << v;
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
}

TEST_F(MeshEditingTest, SubMeshCountClearAndBoneWeights)
{
    LogCapture log;
    Mesh& mesh = Quad();
    mesh.SetSubMeshCount(3, true);
    ASSERT_EQ(mesh.GetSubMeshCount(), 3);
    // Both added sub-meshes start at the end of the quad's indices: 6 indices of 2 bytes give 12.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 12u);
    EXPECT_EQ(mesh.GetSubMesh(2).indexCount, 0u);

    std::vector<BoneInfluence> weights(3);
    EXPECT_FALSE(mesh.SetBoneWeights(weights.data(), 3));
    EXPECT_EQ(log.CountContaining("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as "
                                  "the Mesh.vertices array."),
              1u);
    weights.resize(4);
    EXPECT_TRUE(mesh.SetBoneWeights(weights.data(), 4));
    EXPECT_TRUE(mesh.GetSharedMeshData()->HasBoneWeights());
    // Null with zero weights removes them and still counts as success, whereas the mismatched
    // count above returned false.
    EXPECT_TRUE(mesh.SetBoneWeights(nullptr, 0));
    EXPECT_FALSE(mesh.GetSharedMeshData()->HasBoneWeights());

    // Taken before the loop, because its first pass clears this very mesh.
    const AABB bounds = mesh.GetLocalAABB();
    const uint32_t channels = mesh.GetAvailableChannels();
    // The first pass clears the mesh with three sub-meshes and keeps its layout; the second clears
    // a fresh quad of the same shape, so one saved extent serves for both.
    for (bool keep : {true, false})
    {
        Mesh& cleared = keep ? mesh : Quad();
        cleared.Clear(keep);
        EXPECT_EQ(cleared.GetVertexCount(), 0u);
        // Keeping the layout means the channels stay declared even with zero vertices.
        EXPECT_EQ(cleared.GetAvailableChannels(), keep ? channels : 0u);
        ASSERT_EQ(cleared.GetSubMeshCount(), 1);
        EXPECT_EQ(cleared.GetSubMesh(0).indexCount, 0u);
        // Clearing leaves the bounds as they were, although no vertices remain.
        EXPECT_EQ(cleared.GetLocalAABB().m_Extent, bounds.m_Extent);
    }
}

TEST_F(MeshEditingTest, ChannelAccessorsAndCounts)
{
    Mesh& mesh = Quad();
    // Half-float positions: no float cursor, but extraction still converts.
    ChannelFormats formats = mesh.GetVertexData().GetChannelFormats();
    formats[kShaderChannelVertex] = ChannelFormat{kChannelFormatFloat16, 4};
    mesh.ResizeVertices(4, mesh.GetAvailableChannels(), 1u << kShaderChannelVertex, formats, mesh.GetStreamsLayout());
    EXPECT_EQ(mesh.GetPositionStream().pointer, nullptr);
    EXPECT_EQ(mesh.GetPositionStream().stride, 0u);
    std::vector<Vector3f> positions(4);
    mesh.ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[2], Vector3f(1, 1, 0));

    // A sub-mesh without indices gets zero bounds and leaves the mesh's alone.
    mesh.SetSubMeshCount(2, false);
    mesh.SetLocalAABB(AABB(Vector3f(7, 7, 7), Vector3f(1, 1, 1)));
    // Sub-mesh 1 has no indices. The mesh box is placed at 7 first so that an unwanted change to
    // it would show.
    mesh.RecalculateSubMeshBounds(1);
    EXPECT_EQ(mesh.GetSubMesh(1).localAABB.m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(7, 7, 7));

    // Quads of 6 indices count one quad; short strips count nothing rather than below zero.
    const uint32_t six[] = {0, 1, 2, 3, 0, 1};
    Mesh& counted = Quad();
    ASSERT_TRUE(counted.SetIndices(six, 6, 0, kPrimitiveQuads, true));
    // Six indices hold one whole quad, which counts as two triangles; the two spare indices add
    // nothing.
    EXPECT_EQ(counted.GetPrimitiveCount(), 2u);
    counted.SetSubMeshCount(3, true);
    // A strip of one index would give 1 - 2 triangles and an empty line strip 0 - 1 lines, which
    // would wrap to huge values in unsigned arithmetic. The total must stay 2.
    ASSERT_TRUE(counted.SetIndices(six, 1, 1, kPrimitiveTriangleStrip, true));
    ASSERT_TRUE(counted.SetIndices(six, 0, 2, kPrimitiveLineStrip, true));
    EXPECT_EQ(counted.GetPrimitiveCount(), 2u);
}

TEST_F(MeshEditingTest, DeviceOrderedColoursReadBackAsRGBAAndCopiesCarryTransformedBounds)
{
    Mesh& mesh = Quad();
    const ColorRGBA32 colors[4] = {{10, 20, 30, 40}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    GetGraphicsCaps().vertexColorsBGRA = true; // the recording device restores the caps
    mesh.SetColors32(colors, 4);
    // Switched off again before reading, so the conversion back has to rely on the mesh's own flag
    // and not on the current caps.
    GetGraphicsCaps().vertexColorsBGRA = false;
    ASSERT_NE(mesh.GetFlags() & kMeshColorsInDeviceOrder, 0u);
    std::vector<ColorRGBA32> read(4);
    mesh.GetColors32(read.data());
    EXPECT_EQ(read[0], ColorRGBA32(10, 20, 30, 40));
    // The first stored byte is blue, 30, where RGBA order would have 10.
    EXPECT_EQ(mesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor)[0], 30) << "the mesh keeps device order";

    Mesh& copy = NewMesh();
    Matrix4x4f moved;
    moved.SetIdentity();
    // Row 0, column 3 holds the x translation, so the matrix moves points by 10 along x.
    moved.Get(0, 3) = 10.0f;
    mesh.RecalculateBounds();
    copy.CopyTransformed(mesh, moved);
    // The quad's centre (0.5, 0.5, 0) shifted by 10.
    EXPECT_EQ(copy.GetLocalAABB().m_Center, Vector3f(10.5f, 0.5f, 0)) << "the box moves with the vertices";
    std::vector<Vector3f> positions(4);
    copy.ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[1], Vector3f(11, 0, 0));

    // Copied again over its own layout (the block is kept), the copy moves the source's points,
    // not its own; from a source of another layout it takes that layout.
    copy.CopyTransformed(mesh, moved);
    copy.ExtractVertexArray(positions.data());
    // Transforming the copy's own points a second time would give 21 here.
    EXPECT_EQ(positions[1], Vector3f(11, 0, 0));
    // Reset first, so that colours left from the earlier read cannot satisfy the check.
    read.assign(4, ColorRGBA32());
    copy.GetColors32(read.data());
    EXPECT_EQ(read[0], ColorRGBA32(10, 20, 30, 40));
    Mesh& plain = Quad();
    copy.CopyTransformed(plain, moved);
    // The plain quad has no colours, so the copy must lose the channel it took from the first
    // source.
    EXPECT_FALSE(copy.HasChannel(kShaderChannelColor));
    copy.ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[2], Vector3f(11, 1, 0));
}
