#pragma once
// The built-in meshes of the ready-made shapes a script creates (GameObject.CreatePrimitive),
// made procedurally for the built-in resource file: a sphere of radius 0.5; a capsule and a
// cylinder of radius 0.5 and height 2 along y; a plane of 10 x 10 units on y = 0 facing up, in 10 x
// 10 quads; a quad of 1 x 1 on z = 0 facing -z. The cube is the light volumes' (LightVolumeMeshes.h).
//
// Each has positions, normals, one UV set and tangents (w gives the bitangent's side:
// cross(normal, tangent) * w runs along v), and is wound as every mesh of the engine: seen from
// the side its normals face, cross(b - a, c - a) of a triangle points at the viewer. Main thread.
#include <cstdint>

class Mesh;

enum class BuiltinPrimitiveMesh
{
    kSphere,
    kCapsule,
    kCylinder,
    kPlane,
    kQuad,
    kCount
};

// "New-Sphere.fbx", ...: the name the built-in resource table gives the mesh.
const char* GetBuiltinPrimitiveMeshResourceName(BuiltinPrimitiveMesh kind);
// The mesh's local identifier in the built-in resource file, as the table gives it.
int64_t GetBuiltinPrimitiveMeshLocalIdentifier(BuiltinPrimitiveMesh kind);

// A new registered mesh of the shape, named after it ("Sphere", ...), its bounds computed; null
// for kCount. The caller destroys it once the file is written.
Mesh* MakeBuiltinPrimitiveMesh(BuiltinPrimitiveMesh kind);
