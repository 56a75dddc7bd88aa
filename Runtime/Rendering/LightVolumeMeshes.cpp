/*
 * Builds four closed convex meshes used as light volumes: two spheres, a pyramid and a cube.
 * Shapes are worked out in double precision from small corner and index tables, wound outward, and
 * the spheres are then scaled so that their flat faces enclose the unit sphere.
 * BuildLightVolumeShape picks the steps for a kind and rounds the result to float, and
 * CreateLightVolumeMesh turns that into a Mesh with normals and bounds. The kind is also the index
 * into the name table, so enum and table must keep the same order.
 */
#include "Runtime/Rendering/LightVolumeMeshes.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace
{
struct LightVolumeRow
{
    const char* resourceName;
    const char* objectName;
};
constexpr LightVolumeRow kLightVolumeRows[] = {
    {"icosahedron.fbx", "icosahedron"},
    {"icosphere.fbx", "icosphere"},
    {"pyramid.fbx", "pyramid"},
    {"Cube.fbx", "Cube"},
};
// This checks the number of rows, not their order. Swapping two rows would still compile and give
// meshes the wrong names.
static_assert(sizeof(kLightVolumeRows) / sizeof(kLightVolumeRows[0]) == size_t(LightVolumeMeshKind::kCount));

// Subdivisions of the icosahedron that make the icosphere: 320 faces.
constexpr int kIcosphereSubdivisions = 2;
// The spheres are scaled so their nearest face plane lies this much beyond 1, which keeps every
// plane outside the unit sphere once the positions are rounded to float.
constexpr double kSphereMargin = 1.0e-3;

struct VolumePoint
{
    double x, y, z;
};
VolumePoint VolumeSub(const VolumePoint& a, const VolumePoint& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
VolumePoint VolumeCross(const VolumePoint& a, const VolumePoint& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double VolumeDot(const VolumePoint& a, const VolumePoint& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
VolumePoint VolumeNormalized(const VolumePoint& p)
{
    const double length = std::sqrt(VolumeDot(p, p));
    return {p.x / length, p.y / length, p.z / length};
}

struct VolumeDoubleShape
{
    std::vector<VolumePoint> points;
    std::vector<uint32_t> indices;
};

// Turns every triangle whose winding faces the inside point round, so all face outward.
void WindVolumeOutward(VolumeDoubleShape& shape, const VolumePoint& inside)
{
    for (size_t t = 0; t + 2 < shape.indices.size(); t += 3)
    {
        const VolumePoint& a = shape.points[shape.indices[t]];
        const VolumePoint& b = shape.points[shape.indices[t + 1]];
        const VolumePoint& c = shape.points[shape.indices[t + 2]];
        const VolumePoint centre{(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0};
        // The cross product is the face normal for the current winding. A negative dot product
        // with the direction from the inside point to the face centre means it points inward, and
        // swapping two indices reverses it. This holds for convex shapes with the point strictly
        // inside.
        if (VolumeDot(VolumeCross(VolumeSub(b, a), VolumeSub(c, a)), VolumeSub(centre, inside)) < 0.0)
            std::swap(shape.indices[t + 1], shape.indices[t + 2]);
    }
}

VolumeDoubleShape VolumeIcosahedron()
{
    const double phi = (1.0 + std::sqrt(5.0)) * 0.5;
    VolumeDoubleShape shape;
    // The twelve corners belong to three golden-ratio rectangles lying in the coordinate planes.
    // They are normalised below, because both subdivision and scaling expect points on the unit
    // sphere.
    const VolumePoint corners[12] = {{-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi}, {0, 1, phi},
                               {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1}};
    for (const VolumePoint& corner : corners)
        shape.points.push_back(VolumeNormalized(corner));
    shape.indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                     3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    WindVolumeOutward(shape, {0, 0, 0});
    return shape;
}

// Each triangle into four, the new corners pushed out to the unit sphere; an edge's midpoint is
// made once, so the two triangles beside it keep sharing it.
VolumeDoubleShape SubdividedVolume(const VolumeDoubleShape& shape)
{
    VolumeDoubleShape out;
    // The old points keep their indices and midpoints are appended after them, so the indices of
    // the source shape remain usable here.
    out.points = shape.points;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
    const auto midpoint = [&](uint32_t a, uint32_t b)
    {
        // Ordering the pair gives edge (a, b) and edge (b, a) the same key, since neighbouring
        // triangles walk their common edge in opposite directions.
        const std::pair<uint32_t, uint32_t> key = std::minmax(a, b);
        const auto found = midpoints.find(key);
        if (found != midpoints.end())
            return found->second;
        const VolumePoint& p = out.points[a];
        const VolumePoint& q = out.points[b];
        // The new point is computed before the vector grows. Growth may move the storage, so p and
        // q must not be read after this line.
        out.points.push_back(VolumeNormalized({(p.x + q.x) * 0.5, (p.y + q.y) * 0.5, (p.z + q.z) * 0.5}));
        const uint32_t index = uint32_t(out.points.size() - 1);
        midpoints.emplace(key, index);
        return index;
    };
    for (size_t t = 0; t + 2 < shape.indices.size(); t += 3)
    {
        const uint32_t a = shape.indices[t], b = shape.indices[t + 1], c = shape.indices[t + 2];
        const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // Three corner triangles and the middle one, in the winding of the original. Two rounds
        // take 20 faces to 80 and then 320, and 12 points to 42 and then 162.
        out.indices.insert(out.indices.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    return out;
}

// Scales a sphere whose points lie on the unit sphere until its nearest face plane is past 1.
void ScaleVolumeToEnclose(VolumeDoubleShape& shape)
{
    double nearest = std::numeric_limits<double>::max();
    for (size_t t = 0; t + 2 < shape.indices.size(); t += 3)
    {
        const VolumePoint& a = shape.points[shape.indices[t]];
        const VolumePoint& b = shape.points[shape.indices[t + 1]];
        const VolumePoint& c = shape.points[shape.indices[t + 2]];
        const VolumePoint normal = VolumeNormalized(VolumeCross(VolumeSub(b, a), VolumeSub(c, a)));
        // The distance from the origin to the face's plane. It is positive because the faces were
        // wound outward beforehand; an inward face would make the scale negative.
        nearest = std::min(nearest, VolumeDot(normal, a));
    }
    // For the icosahedron the nearest plane is at about 0.795, so its corners move out to about
    // 1.26. The finer icosphere needs far less.
    const double scale = (1.0 + kSphereMargin) / nearest;
    for (VolumePoint& p : shape.points)
        p = {p.x * scale, p.y * scale, p.z * scale};
}

VolumeDoubleShape VolumePyramid()
{
    VolumeDoubleShape shape;
    // The apex is at the origin and the base is the square from -1 to 1 at z 1. The inside point
    // used for winding is the centroid, three quarters of the way from apex to base.
    shape.points = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    shape.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3};
    WindVolumeOutward(shape, {0, 0, 0.75});
    return shape;
}

// Eight shared corners, two triangles a side.
VolumeDoubleShape VolumeCube()
{
    VolumeDoubleShape shape;
    for (int i = 0; i < 8; ++i)
        shape.points.push_back({(i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5});
    shape.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                     2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    WindVolumeOutward(shape, {0, 0, 0});
    return shape;
}
} // namespace

const char* GetLightVolumeMeshResourceName(LightVolumeMeshKind kind)
{
    const size_t index = size_t(kind);
    return index < size_t(LightVolumeMeshKind::kCount) ? kLightVolumeRows[index].resourceName : "";
}

LightVolumeShape BuildLightVolumeShape(LightVolumeMeshKind kind)
{
    VolumeDoubleShape shape;
    switch (kind)
    {
    case LightVolumeMeshKind::kIcosahedron:
        shape = VolumeIcosahedron();
        ScaleVolumeToEnclose(shape);
        break;
    case LightVolumeMeshKind::kIcosphere:
        shape = VolumeIcosahedron();
        for (int i = 0; i < kIcosphereSubdivisions; ++i)
            shape = SubdividedVolume(shape);
        ScaleVolumeToEnclose(shape);
        break;
    case LightVolumeMeshKind::kPyramid:
        shape = VolumePyramid();
        break;
    case LightVolumeMeshKind::kCube:
        shape = VolumeCube();
        break;
    // kCount builds nothing, and the result is a shape without points or indices.
    case LightVolumeMeshKind::kCount:
        break;
    }
    LightVolumeShape out;
    out.positions.reserve(shape.points.size());
    for (const VolumePoint& p : shape.points)
        out.positions.push_back(Vector3f(float(p.x), float(p.y), float(p.z)));
    out.indices = std::move(shape.indices);
    return out;
}

Mesh* CreateLightVolumeMesh(LightVolumeMeshKind kind)
{
    // Must come before the name table is indexed with the kind below.
    if (size_t(kind) >= size_t(LightVolumeMeshKind::kCount))
        return nullptr;
    const LightVolumeShape shape = BuildLightVolumeShape(kind);
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->SetName(kLightVolumeRows[size_t(kind)].objectName);
    mesh->SetVertices(shape.positions.data(), uint32_t(shape.positions.size()));
    // Pointing away from the centre: the light pass's program takes a normal channel, which carries
    // its quads' rays, and a mesh that has one draws with it without a stand-in stream.
    std::vector<Vector3f> normals;
    for (const Vector3f& p : shape.positions)
    {
        // The pyramid's apex is the origin itself, so measuring from there would divide by a zero
        // length. From the centroid, all five corners have a direction.
        const Vector3f away = kind == LightVolumeMeshKind::kPyramid ? p - Vector3f(0, 0, 0.75f) : p;
        normals.push_back(away / Magnitude(away));
    }
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(shape.indices.data(), uint32_t(shape.indices.size()), 0, kPrimitiveTriangles, true);
    mesh->RecalculateBounds();
    return mesh;
}
