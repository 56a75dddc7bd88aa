#pragma once
// The meshes deferred lights and reflection probes are drawn with: a sphere for point lights (a coarse icosahedron for
// lights small on screen, a finer icosphere for the others) and a pyramid for spot lights. Both
// spheres enclose the unit sphere (every face lies at least 1 from the origin), so a volume scaled
// by the light's range covers all it lights. The pyramid is the unit one: apex at the origin,
// base the square z = 1 with x and y in [-1, 1], which a spot light's local-to-world scaled by
// (range / cotangent, range / cotangent, range) turns into its cone's bounding pyramid. The cube
// spans -0.5..0.5 on every axis, so a probe's box is its scale by the box size.
//
// Closed meshes of positions (and normals pointing away from the centre), wound as every mesh of
// the engine is: seen from outside a face, cross(b - a, c - a) points at the viewer. The data folder builder writes them into the
// built-in resource file under their built-in names, where the light pass finds them. Any thread
// for the shapes; the meshes are objects, made on the main thread.
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Mesh;

enum class LightVolumeMeshKind
{
    kIcosahedron,
    kIcosphere,
    kPyramid,
    kCube,
    kCount
};

// "icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Cube.fbx": the built-in resource names.
const char* GetLightVolumeMeshResourceName(LightVolumeMeshKind kind);

struct LightVolumeShape
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices; // triangles
};
LightVolumeShape BuildLightVolumeShape(LightVolumeMeshKind kind);

// A new registered mesh of the shape, named after it without the extension, its bounds computed.
Mesh* CreateLightVolumeMesh(LightVolumeMeshKind kind);
