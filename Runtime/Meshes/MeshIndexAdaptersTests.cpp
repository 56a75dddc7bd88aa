/*
 * Checks the index adapters against a real mesh with a triangle list, a strip and a line pair. The
 * fixture writes its indices through SetMeshIndicesHelper and reads them back through the
 * callbacks, so each test covers both directions. Failed reads are judged by the empty result
 * together with the logged message, and the bounds test relies on vertex v lying at x = v.
 */
#include "Runtime/Meshes/MeshIndexAdapters.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using AdapterIndices = std::vector<uint32_t>;

class MeshIndexAdaptersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTexturesInitialized();
        // Ten vertices on a line, and three sub-meshes: a triangle list, a strip of two triangles
        // and a line pair.
        VertexData& vertices = m_Mesh.GetVertexData();
        vertices.Resize(10, 1u << kShaderChannelVertex, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
        for (uint32_t v = 0; v < 10; ++v)
        {
            const Vector3f p(float(v), 0.0f, 0.0f);
            std::memcpy(vertices.GetChannelDataPtr(kShaderChannelVertex) + v * vertices.GetChannelStride(0), &p,
                        sizeof(p));
        }
        // The slots have to exist before Set fills them: the setter returns false for a sub-mesh
        // index at or past the count.
        m_Mesh.SetSubMeshCount(3, true);
        Set(0, kPrimitiveTriangles, {0, 1, 2, 2, 1, 3});
        Set(1, kPrimitiveTriangleStrip, {4, 5, 6, 7});
        Set(2, kPrimitiveLines, {8, 9});
    }
    void Set(int subMesh, GfxPrimitiveType topology, const AdapterIndices& indices)
    {
        ASSERT_TRUE(SetMeshIndicesHelper(m_Mesh, subMesh, topology, indices.data(),
                                         static_cast<uint32_t>(indices.size()), true));
    }
    AdapterIndices Read(MeshIndicesCallback callback, int subMesh)
    {
        // The vector starts with a stray 99, so a reader that appended to it or left it untouched
        // would fail the comparison, also where an empty result is expected.
        AdapterIndices indices{99};
        callback(m_Mesh, subMesh, indices);
        return indices;
    }

    Mesh m_Mesh{kMemBaseObject, ObjectCreationMode::RegisterLocked};
};
} // namespace

TEST_F(MeshIndexAdaptersTest, TheReadersGiveTrianglesOfAllOrOneSubMeshAndTheStoredIndices)
{
    EXPECT_EQ(GetTrianglesCallbackFor(-1), &GetAllTrianglesCallback);
    EXPECT_EQ(GetTrianglesCallbackFor(1), &GetSubMeshTrianglesCallback);
    // The strip's second triangle is wound back; lines have no triangles.
    LogCapture log;
    // The strip 4, 5, 6, 7 comes out as 4, 5, 6 and then 6, 5, 7, which keeps both triangles
    // facing the same way.
    EXPECT_EQ(Read(GetTrianglesCallbackFor(-1), -1), (AdapterIndices{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(Read(GetTrianglesCallbackFor(1), 1), (AdapterIndices{4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(Read(&GetSubMeshTrianglesCallback, 2), AdapterIndices{});
    // Two messages: one from the read of all sub-meshes, which passes over the line pair but still
    // reports it, and one from the direct read of sub-mesh 2.
    EXPECT_EQ(log.CountContaining("Failed getting triangles. Submesh topology is lines or points."), 2u);
    EXPECT_EQ(Read(&GetSubMeshIndicesCallback, 1), (AdapterIndices{4, 5, 6, 7}));
    EXPECT_EQ(Read(&GetSubMeshIndicesCallback, 2), (AdapterIndices{8, 9}));
}

TEST_F(MeshIndexAdaptersTest, AnIndexReadPastTheSubMeshesLogsAndGivesNothing)
{
    LogCapture log;
    EXPECT_EQ(Read(&GetSubMeshIndicesCallback, 3), AdapterIndices{});
    EXPECT_EQ(log.CountContaining("Failed getting indices. Submesh index is out of bounds."), 1u);
    log.Clear();
    EXPECT_EQ(Read(&GetSubMeshTrianglesCallback, 3), AdapterIndices{});
    EXPECT_EQ(log.CountContaining("Failed getting triangles. Submesh index is out of bounds."), 1u);
}

TEST_F(MeshIndexAdaptersTest, SettingSubMeshMinusOneLeavesOneSubMeshWithTheNewTriangles)
{
    const AdapterIndices triangles{3, 2, 1};
    ASSERT_TRUE(SetMeshIndicesHelper(m_Mesh, -1, kPrimitiveTriangles, triangles.data(), 3, true));
    // The fixture's three sub-meshes held 6 + 4 + 2 = 12 indices; only the three new ones may
    // remain.
    EXPECT_EQ(m_Mesh.GetSubMeshCount(), 1);
    EXPECT_EQ(Read(&GetAllTrianglesCallback, -1), triangles);
    EXPECT_EQ(m_Mesh.GetSharedMeshData()->GetIndexCount(), 3u);
}

TEST_F(MeshIndexAdaptersTest, TheSetterRecomputesTheSubMeshBoundsOnlyWhenAsked)
{
    const AdapterIndices line{0, 1};
    ASSERT_TRUE(SetMeshIndicesHelper(m_Mesh, 2, kPrimitiveLineStrip, line.data(), 2, true));
    // Vertices 0 and 1 lie at x = 0 and x = 1, so the centre is 0.5. Recomputed bounds for
    // vertices 8 and 9 would give 8.5 below.
    EXPECT_EQ(m_Mesh.GetSubMesh(2).localAABB.m_Center.x, 0.5f);
    const AdapterIndices far{8, 9};
    ASSERT_TRUE(SetMeshIndicesHelper(m_Mesh, 2, kPrimitiveLineStrip, far.data(), 2, false));
    EXPECT_EQ(m_Mesh.GetSubMesh(2).localAABB.m_Center.x, 0.5f) << "bounds kept";
    // The vertex range follows the new indices even when the bounds are left alone.
    EXPECT_EQ(m_Mesh.GetSubMesh(2).firstVertex, 8u);
    // Other sub-meshes keep their indices when one changes length.
    EXPECT_EQ(Read(&GetSubMeshIndicesCallback, 0), (AdapterIndices{0, 1, 2, 2, 1, 3}));
    // Three sub-meshes make 0 to 2 the valid indices, so 3 is refused and not added.
    EXPECT_FALSE(SetMeshIndicesHelper(m_Mesh, 3, kPrimitiveTriangles, line.data(), 2, true));
}
