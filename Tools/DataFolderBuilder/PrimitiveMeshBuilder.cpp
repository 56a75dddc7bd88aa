#include "Tools/DataFolderBuilder/PrimitiveMeshBuilder.h"

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
struct PrimitiveMeshRow
{
    const char* resourceName;
    const char* objectName;
    int64_t localIdentifier;
};

constexpr PrimitiveMeshRow kPrimitiveMeshRows[] = {
    {"New-Sphere.fbx", "Sphere", 10207},
    {"New-Capsule.fbx", "Capsule", 10208},
    {"New-Cylinder.fbx", "Cylinder", 10206},
    {"New-Plane.fbx", "Plane", 10209},
    {"Quad.fbx", "Quad", 10210},
};
static_assert(sizeof(kPrimitiveMeshRows) / sizeof(kPrimitiveMeshRows[0]) ==
              size_t(BuiltinPrimitiveMesh::kCount));

constexpr float kPrimitiveRadius = 0.5f;
constexpr int kPrimitiveSegments = 24;
constexpr int kSphereRings = 16;
constexpr int kCapsuleCapRings = 8;
constexpr int kPlaneQuadsPerSide = 10;
constexpr float kPlaneSize = 10.0f;

struct PrimitiveShape
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<Vector4f> tangents;
    std::vector<uint32_t> indices;

    // tangent runs along u, alongV along v: w puts the bitangent on alongV's side.
    void Add(const Vector3f& position, const Vector3f& normal, const Vector2f& uv, const Vector3f& tangent,
             const Vector3f& alongV)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uvs.push_back(uv);
        const float w = Dot(Cross(normal, tangent), alongV) < 0.0f ? -1.0f : 1.0f;
        tangents.push_back(Vector4f(tangent.x, tangent.y, tangent.z, w));
    }
    // A quad of the grid (corners in order around it), its two triangles facing the normals' side;
    // a triangle whose corners coincide (at a pole) is left out.
    void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        AddTriangle(a, b, c);
        AddTriangle(a, c, d);
    }
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c)
    {
        const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        if (SqrMagnitude(face) < 1e-12f)
            return;
        if (Dot(face, normals[a] + normals[b] + normals[c]) < 0.0f)
            std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
    // Rows of columns + 1 vertices added in order, each row's quads with the next.
    void AddGrid(uint32_t first, int rows, int columns)
    {
        const uint32_t stride = uint32_t(columns + 1);
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                const uint32_t a = first + uint32_t(r) * stride + uint32_t(c);
                AddQuad(a, a + 1, a + 1 + stride, a + stride);
            }
    }
};

// A profile point of a surface turned about the y axis: its distance from the axis, its height,
// its normal in the profile's plane (outward, up) and its v.
struct ProfilePoint
{
    float radius, height, normalOut, normalUp, v;
};

// The profile turned once about y, the seam's column repeated so that u runs 0 to 1.
void AddRevolution(PrimitiveShape& shape, const std::vector<ProfilePoint>& profile)
{
    const uint32_t first = uint32_t(shape.positions.size());
    for (size_t i = 0; i < profile.size(); ++i)
    {
        const ProfilePoint& p = profile[i];
        const ProfilePoint& next = profile[i + 1 < profile.size() ? i + 1 : i];
        const ProfilePoint& previous = profile[i > 0 ? i - 1 : i];
        for (int s = 0; s <= kPrimitiveSegments; ++s)
        {
            const float u = float(s) / float(kPrimitiveSegments);
            const float angle = u * 2.0f * kPI;
            const Vector3f around(std::cos(angle), 0.0f, std::sin(angle));
            const Vector3f tangent(-around.z, 0.0f, around.x);
            const Vector3f alongV = around * (next.radius - previous.radius) +
                                    Vector3f(0.0f, next.height - previous.height, 0.0f);
            shape.Add(around * p.radius + Vector3f(0.0f, p.height, 0.0f),
                      Normalize(around * p.normalOut + Vector3f(0.0f, p.normalUp, 0.0f)), Vector2f(u, p.v),
                      tangent, alongV);
        }
    }
    shape.AddGrid(first, int(profile.size()), kPrimitiveSegments);
}

// A ring of latitudes of a half sphere about (0, centre, 0), from angle from to to (radians from
// the equator, positive up), its v mapped linearly from vFrom to vTo.
void AppendCapProfile(std::vector<ProfilePoint>& profile, float centre, float from, float to, int rings,
                      float vFrom, float vTo)
{
    for (int r = 0; r <= rings; ++r)
    {
        const float t = float(r) / float(rings);
        const float latitude = from + (to - from) * t;
        const float out = std::cos(latitude), up = std::sin(latitude);
        profile.push_back(
            {kPrimitiveRadius * out, centre + kPrimitiveRadius * up, out, up, vFrom + (vTo - vFrom) * t});
    }
}

PrimitiveShape BuildSphere()
{
    PrimitiveShape shape;
    std::vector<ProfilePoint> profile;
    AppendCapProfile(profile, 0.0f, -0.5f * kPI, 0.5f * kPI, kSphereRings, 0.0f, 1.0f);
    AddRevolution(shape, profile);
    return shape;
}

// Height 2: two half spheres about y = -0.5 and 0.5, the straight part between them.
PrimitiveShape BuildCapsule()
{
    PrimitiveShape shape;
    std::vector<ProfilePoint> profile;
    AppendCapProfile(profile, -0.5f, -0.5f * kPI, 0.0f, kCapsuleCapRings, 0.0f, 0.25f);
    AppendCapProfile(profile, 0.5f, 0.0f, 0.5f * kPI, kCapsuleCapRings, 0.75f, 1.0f);
    AddRevolution(shape, profile);
    return shape;
}

// The side, then a disc at each end with its own upright normals and planar UVs.
PrimitiveShape BuildCylinder()
{
    PrimitiveShape shape;
    AddRevolution(shape,
                  {{kPrimitiveRadius, -1.0f, 1.0f, 0.0f, 0.0f}, {kPrimitiveRadius, 1.0f, 1.0f, 0.0f, 1.0f}});
    for (const float side : {-1.0f, 1.0f})
    {
        const uint32_t centre = uint32_t(shape.positions.size());
        const Vector3f normal(0.0f, side, 0.0f);
        shape.Add(Vector3f(0.0f, side, 0.0f), normal, Vector2f(0.5f, 0.5f), Vector3f(1, 0, 0),
                  Vector3f(0, 0, 1));
        for (int s = 0; s <= kPrimitiveSegments; ++s)
        {
            const float angle = float(s) / float(kPrimitiveSegments) * 2.0f * kPI;
            const Vector3f p(kPrimitiveRadius * std::cos(angle), side, kPrimitiveRadius * std::sin(angle));
            shape.Add(p, normal, Vector2f(p.x + 0.5f, p.z + 0.5f), Vector3f(1, 0, 0), Vector3f(0, 0, 1));
        }
        for (int s = 0; s < kPrimitiveSegments; ++s)
            shape.AddTriangle(centre, centre + 1 + uint32_t(s), centre + 2 + uint32_t(s));
    }
    return shape;
}

// A flat grid about the origin spanned by across and up (each the full side), facing normal.
PrimitiveShape BuildFlat(const Vector3f& across, const Vector3f& up, const Vector3f& normal, int quadsPerSide)
{
    PrimitiveShape shape;
    for (int r = 0; r <= quadsPerSide; ++r)
        for (int c = 0; c <= quadsPerSide; ++c)
        {
            const float u = float(c) / float(quadsPerSide), v = float(r) / float(quadsPerSide);
            shape.Add(across * (u - 0.5f) + up * (v - 0.5f), normal, Vector2f(u, v), Normalize(across), up);
        }
    shape.AddGrid(0, quadsPerSide + 1, quadsPerSide);
    return shape;
}

PrimitiveShape BuildPrimitiveShape(BuiltinPrimitiveMesh kind)
{
    switch (kind)
    {
    case BuiltinPrimitiveMesh::kSphere:
        return BuildSphere();
    case BuiltinPrimitiveMesh::kCapsule:
        return BuildCapsule();
    case BuiltinPrimitiveMesh::kCylinder:
        return BuildCylinder();
    case BuiltinPrimitiveMesh::kPlane:
        return BuildFlat(Vector3f(kPlaneSize, 0, 0), Vector3f(0, 0, kPlaneSize), Vector3f(0, 1, 0),
                         kPlaneQuadsPerSide);
    case BuiltinPrimitiveMesh::kQuad:
        return BuildFlat(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1), 1);
    case BuiltinPrimitiveMesh::kCount:
        break;
    }
    return {};
}
} // namespace

const char* GetBuiltinPrimitiveMeshResourceName(BuiltinPrimitiveMesh kind)
{
    return size_t(kind) < size_t(BuiltinPrimitiveMesh::kCount) ? kPrimitiveMeshRows[size_t(kind)].resourceName
                                                               : "";
}

int64_t GetBuiltinPrimitiveMeshLocalIdentifier(BuiltinPrimitiveMesh kind)
{
    return size_t(kind) < size_t(BuiltinPrimitiveMesh::kCount)
               ? kPrimitiveMeshRows[size_t(kind)].localIdentifier
               : 0;
}

Mesh* MakeBuiltinPrimitiveMesh(BuiltinPrimitiveMesh kind)
{
    if (size_t(kind) >= size_t(BuiltinPrimitiveMesh::kCount))
        return nullptr;
    const PrimitiveShape shape = BuildPrimitiveShape(kind);
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->SetName(kPrimitiveMeshRows[size_t(kind)].objectName);
    const uint32_t count = uint32_t(shape.positions.size());
    mesh->SetVertices(shape.positions.data(), count);
    mesh->SetNormals(shape.normals.data(), count);
    mesh->SetUVs(0, &shape.uvs[0].x, 2, count);
    mesh->SetTangents(shape.tangents.data(), count);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(shape.indices.data(), uint32_t(shape.indices.size()), 0, kPrimitiveTriangles, true);
    mesh->RecalculateBounds();
    return mesh;
}
