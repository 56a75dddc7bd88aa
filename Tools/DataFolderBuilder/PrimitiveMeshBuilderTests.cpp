/*
 * Builds the built-in shapes one after another and holds them against a table of expected names,
 * half sizes and areas. For a shape, the test reads the vertex channels back into float arrays,
 * checks every normal and tangent, then walks the index list to sum the triangles' areas and
 * compare their facing with their normals. The classes must be initialized before the first mesh
 * is made, and a mesh is destroyed at the end of its turn.
 */
#include "Tools/DataFolderBuilder/PrimitiveMeshBuilder.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct PrimitiveCase
{
    BuiltinPrimitiveMesh kind;
    const char* resourceName;
    const char* name;
    // Half the size along each axis, as AABB keeps it: a height of 2 is 1 here, and a flat shape
    // has 0 along its normal.
    Vector3f extent;
    float area;
};

// Each shape's bounds and its surface's area: a triangle missing, turned over or out of place
// shows in one of them.
TEST(BuiltinPrimitiveMeshes, EachShapeHasItsSizeItsAreaAndFacesTurnedWithItsNormals)
{
    EnsurePlayerClassesInitialized();
    const PrimitiveCase cases[] = {
        {BuiltinPrimitiveMesh::kSphere, "New-Sphere.fbx", "Sphere", Vector3f(0.5f, 0.5f, 0.5f), kPI},
        // A straight part of 1 between two half spheres of radius 0.5.
        {BuiltinPrimitiveMesh::kCapsule, "New-Capsule.fbx", "Capsule", Vector3f(0.5f, 1.0f, 0.5f),
         2.0f * kPI},
        // Its side and two discs.
        {BuiltinPrimitiveMesh::kCylinder, "New-Cylinder.fbx", "Cylinder", Vector3f(0.5f, 1.0f, 0.5f),
         2.5f * kPI},
        {BuiltinPrimitiveMesh::kPlane, "New-Plane.fbx", "Plane", Vector3f(5.0f, 0.0f, 5.0f), 100.0f},
        {BuiltinPrimitiveMesh::kQuad, "Quad.fbx", "Quad", Vector3f(0.5f, 0.5f, 0.0f), 1.0f},
    };
    for (const PrimitiveCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_STREQ(GetBuiltinPrimitiveMeshResourceName(test.kind), test.resourceName);
        Mesh* mesh = MakeBuiltinPrimitiveMesh(test.kind);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetName(), core::string(test.name));
        const AABB& bounds = mesh->GetLocalAABB();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.m_Center[axis], 0.0f, 1e-5f) << axis;
            EXPECT_NEAR(bounds.m_Extent[axis], test.extent[axis], 1e-5f) << axis;
        }
        const uint32_t count = mesh->GetVertexCount();
        // Sized before the extraction, which writes through bare pointers into these arrays.
        std::vector<Vector3f> positions(count), normals(count);
        std::vector<Vector4f> tangents(count);
        mesh->ExtractVertexArray(positions.data());
        mesh->ExtractChannelAsFloats(kShaderChannelNormal, &normals[0].x, 3);
        mesh->ExtractChannelAsFloats(kShaderChannelTangent, &tangents[0].x, 4);
        EXPECT_TRUE(mesh->HasChannel(kShaderChannelTexCoord0));
        for (uint32_t i = 0; i < count; ++i)
        {
            EXPECT_NEAR(Magnitude(normals[i]), 1.0f, 1e-5f) << i;
            const Vector3f tangent(tangents[i].x, tangents[i].y, tangents[i].z);
            EXPECT_NEAR(Magnitude(tangent), 1.0f, 1e-5f) << i;
            EXPECT_NEAR(Dot(tangent, normals[i]), 0.0f, 1e-5f) << i;
            // w is a sign, so it is compared exactly; either side passes here.
            EXPECT_EQ(std::fabs(tangents[i].w), 1.0f) << i;
        }
        std::vector<uint32_t> indices;
        mesh->GetIndices(indices, 0);
        ASSERT_EQ(indices.size() % 3, 0u);
        float area = 0.0f;
        for (size_t t = 0; t < indices.size(); t += 3)
        {
            const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
            const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
            area += 0.5f * Magnitude(face);
            // The cross product points along the face and is twice as long as the triangle's area.
            // The sum of the corner normals stands for their average; a triangle of no area gives
            // 0 and fails.
            EXPECT_GT(Dot(face, normals[a] + normals[b] + normals[c]), 0.0f) << "triangle " << t / 3;
        }
        // Flat shapes exactly; the curved ones within what 24 segments cut off.
        EXPECT_NEAR(area, test.area, test.area * 0.02f);
        // Chords lie inside a round shape, so the area can fall short but not exceed; the factor
        // leaves room for rounding. A cylinder of 24 sides has about 7.818 against 2.5 pi = 7.854.
        EXPECT_LE(area, test.area * 1.0001f);
        DestroyObjectChecked(mesh, true);
    }
    EXPECT_EQ(MakeBuiltinPrimitiveMesh(BuiltinPrimitiveMesh::kCount), nullptr);
}
} // namespace
