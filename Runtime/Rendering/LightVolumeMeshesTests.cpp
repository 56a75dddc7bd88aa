// The light-volume meshes as made objects: each is closed (every edge of two triangles, walked
// once each way, so the winding agrees across it), wound outward, and encloses its unit shape:
// the spheres' face planes lie at least 1 from the origin and not far beyond, and the pyramid's
// planes hold the unit pyramid's corners on their inner side.
#include "Runtime/Rendering/LightVolumeMeshes.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{
const bool s_LightVolumeClassesAdded = (AddClassListRegistrar(&RegisterMeshClasses), true);

struct LightVolumeCase
{
    LightVolumeMeshKind kind;
    const char* name;
    Vector3f inside;   // a point inside the shape
    float maxRadius;   // no vertex lies farther from the origin (spheres)
    size_t minTriangles;
};

const LightVolumeCase kLightVolumeCases[] = {
    {LightVolumeMeshKind::kIcosahedron, "icosahedron", {0, 0, 0}, 1.3f, 20},
    {LightVolumeMeshKind::kIcosphere, "icosphere", {0, 0, 0}, 1.05f, 80},
    {LightVolumeMeshKind::kPyramid, "pyramid", {0, 0, 0.75f}, 0.0f, 6},
    {LightVolumeMeshKind::kCube, "Cube", {0, 0, 0}, 0.0f, 12},
};

class LightVolumeMeshTest : public testing::TestWithParam<LightVolumeCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_LightVolumeClassesAdded);
        EnsureObjectModelInitialized();
        m_Mesh = CreateLightVolumeMesh(GetParam().kind);
        ASSERT_NE(m_Mesh, nullptr);
        const Mesh::Cursor cursor = m_Mesh->GetPositionStream();
        ASSERT_NE(cursor.pointer, nullptr);
        for (uint32_t i = 0; i < m_Mesh->GetVertexCount(); ++i)
        {
            Vector3f p;
            std::memcpy(&p, cursor.pointer + size_t(cursor.stride) * i, sizeof(p));
            m_Positions.push_back(p);
        }
        ASSERT_EQ(m_Mesh->GetSubMeshCount(), 1);
        m_Mesh->GetIndices(m_Indices, 0);
        ASSERT_EQ(m_Indices.size() % 3, 0u);
        for (uint32_t index : m_Indices)
            ASSERT_LT(index, m_Positions.size());
    }
    void TearDown() override
    {
        if (m_Mesh != nullptr)
            DestroyObjectChecked(m_Mesh, true);
    }
    // Triangle t's corner k.
    const Vector3f& Corner(size_t t, int k) const { return m_Positions[m_Indices[t * 3 + size_t(k)]]; }
    Vector3f UnitNormal(size_t t) const
    {
        const Vector3f n = Cross(Corner(t, 1) - Corner(t, 0), Corner(t, 2) - Corner(t, 0));
        return n / Magnitude(n);
    }
    size_t TriangleCount() const { return m_Indices.size() / 3; }

    Mesh* m_Mesh = nullptr;
    std::vector<Vector3f> m_Positions;
    std::vector<uint32_t> m_Indices;
};
} // namespace

TEST_P(LightVolumeMeshTest, IsClosedAndWoundOutward)
{
    EXPECT_STREQ(m_Mesh->GetName(), GetParam().name);
    EXPECT_GE(TriangleCount(), GetParam().minTriangles);
    // A closed, consistently wound surface walks each edge once in each direction.
    std::map<std::pair<uint32_t, uint32_t>, int> walked;
    for (size_t t = 0; t < TriangleCount(); ++t)
        for (int k = 0; k < 3; ++k)
            ++walked[{m_Indices[t * 3 + size_t(k)], m_Indices[t * 3 + size_t((k + 1) % 3)]}];
    for (const auto& [edge, count] : walked)
    {
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " walked twice the same way";
        const auto back = walked.find({edge.second, edge.first});
        EXPECT_TRUE(back != walked.end()) << "edge " << edge.first << "-" << edge.second << " has one triangle";
    }
    for (size_t t = 0; t < TriangleCount(); ++t)
    {
        const Vector3f centre = (Corner(t, 0) + Corner(t, 1) + Corner(t, 2)) / 3.0f;
        EXPECT_GT(Dot(UnitNormal(t), centre - GetParam().inside), 0.0f) << "triangle " << t << " faces inward";
    }
    // The vertex normals point away from the inside too.
    const Mesh::Cursor normals = m_Mesh->GetNormalStream();
    ASSERT_NE(normals.pointer, nullptr);
    for (uint32_t i = 0; i < m_Mesh->GetVertexCount(); ++i)
    {
        Vector3f n;
        std::memcpy(&n, normals.pointer + size_t(normals.stride) * i, sizeof(n));
        EXPECT_NEAR(Magnitude(n), 1.0f, 1e-5f);
        EXPECT_GT(Dot(n, m_Positions[i] - GetParam().inside), 0.0f) << "vertex " << i;
    }
}

TEST_P(LightVolumeMeshTest, EnclosesItsUnitShape)
{
    if (GetParam().kind == LightVolumeMeshKind::kPyramid)
    {
        const Vector3f unitPyramid[5] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
        for (size_t t = 0; t < TriangleCount(); ++t)
            for (const Vector3f& corner : unitPyramid)
                EXPECT_LE(Dot(UnitNormal(t), corner - Corner(t, 0)), 1e-6f) << "triangle " << t;
        const AABB bounds = m_Mesh->GetLocalAABB();
        EXPECT_EQ(bounds.GetMin(), Vector3f(-1, -1, 0));
        EXPECT_EQ(bounds.GetMax(), Vector3f(1, 1, 1));
        return;
    }
    if (GetParam().kind == LightVolumeMeshKind::kCube)
    {
        // Each face lies on one side of the -0.5..0.5 box.
        for (size_t t = 0; t < TriangleCount(); ++t)
            EXPECT_FLOAT_EQ(Dot(UnitNormal(t), Corner(t, 0)), 0.5f) << "triangle " << t;
        const AABB bounds = m_Mesh->GetLocalAABB();
        EXPECT_EQ(bounds.GetMin(), Vector3f(-0.5f, -0.5f, -0.5f));
        EXPECT_EQ(bounds.GetMax(), Vector3f(0.5f, 0.5f, 0.5f));
        return;
    }
    for (size_t t = 0; t < TriangleCount(); ++t)
        EXPECT_GE(Dot(UnitNormal(t), Corner(t, 0)), 1.0f) << "triangle " << t << " cuts into the unit sphere";
    for (const Vector3f& p : m_Positions)
        EXPECT_LE(Magnitude(p), GetParam().maxRadius);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LightVolumeMeshTest, testing::ValuesIn(kLightVolumeCases),
                         [](const testing::TestParamInfo<LightVolumeCase>& info) { return std::string(info.param.name); });
