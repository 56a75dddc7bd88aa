// Cooked collision meshes as a mesh's baked collision data stores them: the bytes are read back
// into a kit convex mesh or triangle mesh (the first input byte picks which), as the mesh's load
// hands them to the physics module. Bytes that are not one whole, consistent cooked mesh give none;
// a mesh that reads is put on a shape, stepped once and released. Seeded by our own cooker's output
// for a box, a sphere and a grid, of both kinds.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The flag must match the kind of mesh behind the pointer, since the casts here check nothing. The
// mesh stays the caller's to release, also on the early return where no shape is made.
void PutOnShapeAndStep(void* made, bool convex)
{
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr || manager->GetDefaultMaterial() == nullptr)
        return;
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
    if (convex)
        actor->createShape(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(made)), *manager->GetDefaultMaterial());
    else
        actor->createShape(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(made)), *manager->GetDefaultMaterial());
    scene->addActor(*actor);
    manager->FixedUpdate();
    // Releasing the actor takes it out of the scene, so the next input's step doesn't meet this
    // one's shape.
    actor->release();
}

// Indices are 16-bit, so a mesh built here can address at most 65536 vertices. The caller gets rid
// of the mesh with DeleteObjectLocked.
Mesh* NewMesh(const char* name, const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->Reset();
    mesh->SetName(name);
    mesh->SetVertices(vertices.data(), static_cast<uint32_t>(vertices.size()));
    mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kPrimitiveTriangles, true);
    return mesh;
}

void WriteCookedSeeds(const std::string& folder, const char* name, Mesh& mesh)
{
    for (int convex = 0; convex < 2; ++convex)
    {
        dynamic_array<uint8_t> bytes;
        // A kind the cooker refuses leaves no seed, and the other kind is still tried.
        if (!CookMeshToBytes(mesh, convex != 0, false, false, bytes))
            continue;
        // The leading byte, 0 for triangles and 1 for convex, is the selector the fuzz entry point
        // strips off before reading the mesh.
        std::vector<uint8_t> seed(1, static_cast<uint8_t>(convex));
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        WriteSeedFile(folder, std::string(name) + (convex ? "-convex" : "-triangles"), seed);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0 || GetPhysicsSDK() == nullptr || GetPhysicsScene() == nullptr)
        return 0;
    // Only the lowest bit counts: 2 reads as triangles, 3 as convex.
    const bool convex = (data[0] & 1) != 0;
    // A one-byte input gets this far with a length of zero.
    void* made = CreateKitMeshFromBytes(convex, data + 1, size - 1);
    if (made == nullptr)
        return 0;
    PutOnShapeAndStep(made, convex);
    if (convex)
        static_cast<PxConvexMesh*>(made)->release();
    else
        static_cast<PxTriangleMesh*>(made)->release();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    std::vector<Vector3f> box;
    // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z, so corner 5 is (0.5,
    // -0.5, 0.5). The twelve triangles below rely on this numbering.
    for (int i = 0; i < 8; ++i)
        box.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    Mesh* boxMesh = NewMesh("Box", box, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    WriteCookedSeeds(folder, "box", *boxMesh);

    std::vector<Vector3f> sphere;
    std::vector<uint16_t> fan;
    for (int i = 0; i < 300; ++i)
    {
        // The half step keeps every point off the poles: y runs from about 0.9967 down to -0.9967,
        // so r never reaches zero.
        const double y = 1.0 - 2.0 * (i + 0.5) / 300;
        const double r = std::sqrt(1.0 - y * y);
        const double a = 2.39996322972865332 * i;
        sphere.emplace_back(float(r * std::cos(a)), float(y), float(r * std::sin(a)));
        // Triangles start once two earlier points exist, from (0, 1, 2) to (0, 298, 299), 298 in
        // all. They all share point 0 and follow the order of the points, not their closeness on
        // the surface.
        if (i >= 2)
            fan.insert(fan.end(), {0, uint16_t(i - 1), uint16_t(i)});
    }
    Mesh* sphereMesh = NewMesh("Sphere", sphere, fan);
    WriteCookedSeeds(folder, "sphere", *sphereMesh);

    std::vector<Vector3f> grid;
    std::vector<uint16_t> cells;
    for (int z = 0; z <= 4; ++z)
        for (int x = 0; x <= 4; ++x)
            grid.emplace_back(float(x), 0.0f, float(z));
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
        {
            // A row holds 5 vertices for its 4 cells, hence the stride of 5: the cell at x = 1, z
            // = 2 has corners 11, 12, 16 and 17.
            const uint16_t a = uint16_t(z * 5 + x), b = uint16_t(a + 1), c = uint16_t(a + 5), d = uint16_t(c + 1);
            cells.insert(cells.end(), {a, c, b, b, c, d});
        }
    Mesh* gridMesh = NewMesh("Grid", grid, cells);
    WriteCookedSeeds(folder, "grid", *gridMesh);
    DeleteObjectLocked(boxMesh);
    DeleteObjectLocked(sphereMesh);
    DeleteObjectLocked(gridMesh);
}
