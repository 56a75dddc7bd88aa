/*
 * Checks the index readers and the setter against one small mesh. The fixture builds three
 * sub-meshes of different topology through SetMeshIndicesHelper itself, so every test also rests
 * on the setter. Reads go through the callback type and start from a filled vector, which shows
 * that old contents are dropped.
 */
#include "Runtime/Textures/MeshIndexAdapters.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Indices = std::vector<uint32_t>;

class MeshIndexAdaptersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTexturesInitialized();
        // Three sub-meshes: a triangle list, a strip of two triangles and a line pair.
        m_Mesh.SetSubMeshCount(3);
        Set(0, kPrimitiveTriangles, {0, 1, 2, 2, 1, 3});
        Set(1, kPrimitiveTriangleStrip, {4, 5, 6, 7});
        Set(2, kPrimitiveLines, {8, 9});
    }
    void Set(int subMesh, GfxPrimitiveType topology, const Indices& indices)
    {
        ASSERT_TRUE(SetMeshIndicesHelper(m_Mesh, subMesh, topology, indices.data(),
                                         static_cast<uint32_t>(indices.size()), true));
    }
    Indices Read(MeshIndicesCallback callback, int subMesh)
    {
        // The 99 is a leftover that must be gone after the call, even when the sub-mesh gives
        // nothing.
        Indices indices{99};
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
    EXPECT_EQ(Read(GetTrianglesCallbackFor(-1), -1), (Indices{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(Read(GetTrianglesCallbackFor(1), 1), (Indices{4, 5, 6, 6, 5, 7}));
    // A line sub-mesh is skipped without an error and yields an empty list.
    EXPECT_EQ(Read(&GetSubMeshTrianglesCallback, 2), Indices{});
    EXPECT_EQ(Read(&GetSubMeshIndicesCallback, 1), (Indices{4, 5, 6, 7}));
    EXPECT_EQ(Read(&GetSubMeshIndicesCallback, 2), (Indices{8, 9}));
}

TEST_F(MeshIndexAdaptersTest, AnIndexReadPastTheSubMeshesLogsAndGivesNothing)
{
    LogCapture log;
    EXPECT_EQ(Read(&GetSubMeshIndicesCallback, 3), Indices{});
    EXPECT_EQ(log.CountContaining("Failed getting indices. Submesh index is out of bounds."), 1u);
    log.Clear();
    // Reading triangles past the end stays silent, unlike reading indices, which logs once.
    EXPECT_EQ(Read(&GetSubMeshTrianglesCallback, 3), Indices{});
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(MeshIndexAdaptersTest, SettingSubMeshMinusOneLeavesOneSubMeshWithTheNewTriangles)
{
    const Indices triangles{3, 2, 1};
    ASSERT_TRUE(SetMeshIndicesHelper(m_Mesh, -1, kPrimitiveTriangles, triangles.data(), 3, true));
    EXPECT_EQ(m_Mesh.GetSubMeshCount(), 1);
    EXPECT_EQ(Read(&GetAllTrianglesCallback, -1), triangles);
    // The index data of the three old sub-meshes is gone too; 3 is the new total.
    EXPECT_EQ(m_Mesh.GetSharedMeshData()->GetIndexCount(), 3u);
}

TEST_F(MeshIndexAdaptersTest, TheSetterPassesFlagFourAndKeepsTheBoundsOnlyWhenAsked)
{
    const Indices line{0, 1};
    struct Case
    {
        bool calculateBounds;
        // The flags expected on the mesh: 4 in both cases, and 32 added when the bounds are kept,
        // 36 in sum.
        uint32_t flags;
    } cases[] = {{true, 4}, {false, 4 | 32}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SetMeshIndicesHelper(m_Mesh, 2, kPrimitiveLineStrip, line.data(), 2, c.calculateBounds));
        EXPECT_EQ(m_Mesh.GetLastIndexFlags(), c.flags);
    }
    // Other sub-meshes keep their indices when one changes length.
    EXPECT_EQ(Read(&GetSubMeshIndicesCallback, 0), (Indices{0, 1, 2, 2, 1, 3}));
    // Sub-mesh 3 is one past the last of three, so the setter reports failure.
    EXPECT_FALSE(SetMeshIndicesHelper(m_Mesh, 3, kPrimitiveTriangles, line.data(), 2, true));
}
