#pragma once
// The ready-made shapes: an active game object with a Transform, a MeshFilter holding the
// shape's built-in mesh, a collider fitted to the shape and a MeshRenderer with the default
// material. Mesh, material and collider sizing come from the meshes, materials and physics
// services; an absent service leaves that part at its defaults. Main thread only.
class GameObject;

enum PrimitiveType : int
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
    kPrimitiveTypeCount
};

// The game object for type 0 to 5, named after the type; null for any other type.
GameObject* CreatePrimitive(int type);
// The game object of a type under the given name; null for a type outside 0 to 5.
GameObject* CreatePrimitiveNamed(const char* name, int type);
