// Mesh colliders over the real kit and meshes: the shared or private cooked mesh for a transform,
// the extraction refusals of hostile mesh data, concave colliders under bodies and as triggers, the
// convex cook's limits and its rebuild rule, cooked bytes read back, and the module's geometry slot.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>
#include <limits>

namespace
{
// The fixture owns the test meshes: NewMesh records each one in meshes, and TearDown destroys them
// there. Helpers hand out references to the heap objects themselves, so a reference stays good
// when the vector grows.
class MeshColliderTest : public PhysicsManagerTest
{
protected:
    // Builds a mesh with one submesh, number 0, and registers it for TearDown. Indices are taken
    // as given; the extraction test depends on that to feed in topologies that a collider cannot
    // use.
    Mesh& NewMesh(const char* name, const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices,
                  GfxPrimitiveType topology = kPrimitiveTriangles)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->SetName(name);
        mesh->SetVertices(vertices.data(), static_cast<uint32_t>(vertices.size()));
        mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, topology, true);
        meshes.push_back(mesh);
        return *mesh;
    }
    // A unit cube centred on the origin, with twelve triangles over eight shared corners. Since
    // its half height is 0.5, a cube resting on y = 0 has its centre at y = 0.5.
    Mesh& Cube(const char* name = "Cube")
    {
        std::vector<Vector3f> v;
        // The bits of i pick the corner: bit 0 the sign of x, bit 1 of y, bit 2 of z. Corner 5 is
        // binary 101, so it sits at (0.5, -0.5, 0.5). The index list below depends on this
        // numbering.
        for (int i = 0; i < 8; ++i)
            v.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        return NewMesh(name, v, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    }
    // n x n cells of size 1 on y = 0 (2 n² triangles), centred on the origin.
    Mesh& Grid(int n, const char* name = "Grid")
    {
        std::vector<Vector3f> v;
        std::vector<uint16_t> t;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
                v.emplace_back(x - 0.5f * n, 0.0f, z - 0.5f * n);
        // Vertices lie row by row, n + 1 to a row, so the corner one row further in z is n + 1
        // indices on. For n = 2 the first cell has a = 0, b = 1, c = 3, d = 4 and gives triangles
        // (0, 3, 1) and (1, 3, 4), both facing +y. With 16-bit indices, n can be at most 255.
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                const uint16_t a = uint16_t(z * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
                t.insert(t.end(), {a, c, b, b, c, d});
            }
        return NewMesh(name, v, t);
    }
    // The base tear-down comes first, so the meshes outlive whatever the base fixture still holds
    // until then.
    void TearDown() override
    {
        PhysicsManagerTest::TearDown();
        for (Mesh* mesh : meshes)
            DestroyObjectChecked(mesh, true);
        meshes.clear();
    }
    // The convex flag is set while the collider has no mesh yet, so the first cook is already of
    // the wanted kind. The collider may come back without a shape; several tests expect just that,
    // so callers check GetShape themselves.
    MeshCollider& AddMeshCollider(GameObject& object, Mesh& mesh, bool convex)
    {
        MeshCollider& collider = *static_cast<MeshCollider*>(AddComponentByName(object, "MeshCollider", nullptr));
        collider.SetConvex(convex);
        collider.SetMesh(&mesh);
        return collider;
    }
    // The address of the cooked mesh behind the shape, used as an identity: two colliders share a
    // cook exactly when the addresses match. Null when there is no shape or when its geometry is
    // neither convex nor a triangle mesh.
    static const void* KitMeshOf(const MeshCollider& collider)
    {
        PxConvexMeshGeometry convex;
        PxTriangleMeshGeometry triangles;
        if (collider.GetShape() == nullptr)
            return nullptr;
        if (collider.GetShape()->getConvexMeshGeometry(convex))
            return convex.convexMesh;
        return collider.GetShape()->getTriangleMeshGeometry(triangles) ? triangles.triangleMesh : nullptr;
    }
    // The scale the shape applies on top of the cooked mesh. It reads through GetShape without a
    // check, so the caller must have asserted that the shape exists.
    static PxVec3 MeshScaleOf(const MeshCollider& collider)
    {
        PxConvexMeshGeometry convex;
        PxTriangleMeshGeometry triangles;
        if (collider.GetShape()->getConvexMeshGeometry(convex))
            return convex.scale.scale;
        collider.GetShape()->getTriangleMeshGeometry(triangles);
        return triangles.scale.scale;
    }

    std::vector<Mesh*> meshes;
};

// A shape can apply a scale to a shared cook, so a plain scale needs no new mesh. Skew and
// mirroring are baked into the vertices of a private cook instead, and that shape's own scale is
// then 1.
TEST_F(MeshColliderTest, TransformsWithoutSkewShareTheMeshsCookAndSkewedOrMirroredOnesBakeAPrivateCopy)
{
    Mesh& cube = Cube();
    // 45 degrees about y: sin(22.5°) = 0.3826834 and cos(22.5°) = 0.9238795.
    const Quaternionf turned = Normalize(Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f));
    struct Case
    {
        const char* name;
        Vector3f parentScale, scale;
        bool childRotated;
        bool shared;
        Vector3f meshScale;
    };
    // An object's own scale acts before its rotation, so the second case stays free of skew and
    // keeps (1, 2, 3) on the shape. In the third the parent stretches x after the child has turned
    // by 45 degrees, which shears the cube, so the cook is private and the shape's scale is (1, 1,
    // 1).
    const Case cases[] = {
        {"uniform, rotated, moved", {1, 1, 1}, {2, 2, 2}, true, true, {2, 2, 2}},
        {"non-uniform, object rotated", {1, 1, 1}, {1, 2, 3}, true, true, {1, 2, 3}},
        {"rotated child of a non-uniform parent", {3, 1, 1}, {1, 1, 1}, true, false, {1, 1, 1}},
        {"negative axis on a non-uniform scale", {1, 1, 1}, {-1, 2, 1}, false, false, {1, 1, 1}},
    };
    for (bool convex : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (convex ? " convex" : " concave"));
            const void* first = nullptr;
            // Two colliders with the same transform kind exist side by side. The first is not
            // destroyed before the comparison, so a reused address cannot pass for a shared mesh.
            for (int copy = 0; copy < 2; ++copy)
            {
                GameObject& parent = MakeObject("Parent");
                TransformOf(parent).SetLocalScale(c.parentScale);
                GameObject& object = MakeObject("Child", &TransformOf(parent));
                TransformOf(object).SetLocalScale(c.scale);
                TransformOf(object).SetPosition(Vector3f(3.0f * copy, 1, 0));
                if (c.childRotated)
                    TransformOf(object).SetLocalRotation(turned);
                MeshCollider& collider = AddMeshCollider(object, cube, convex);
                ASSERT_NE(collider.GetShape(), nullptr);
                EXPECT_EQ(collider.UsesSharedKitMesh(), c.shared);
                const PxVec3 s = MeshScaleOf(collider);
                EXPECT_NEAR(s.x, c.meshScale.x, 1e-5f);
                EXPECT_NEAR(s.y, c.meshScale.y, 1e-5f);
                EXPECT_NEAR(s.z, c.meshScale.z, 1e-5f);
                if (copy == 0)
                    first = KitMeshOf(collider);
                else
                    EXPECT_EQ(KitMeshOf(collider) == first, c.shared) << "the same kit mesh only when shared";
            }
        }

    // A private cook needs a readable mesh; the force flag takes the private path for any transform.
    cube.SetIsReadable(false);
    GameObject& mirrored = MakeObject("Mirrored");
    TransformOf(mirrored).SetLocalScale(Vector3f(-1, 2, 1));
    // The capture starts before the collider is added, because the refusal is logged while the
    // mesh is being assigned.
    LogCapture capture;
    MeshCollider& refused = AddMeshCollider(mirrored, cube, true);
    EXPECT_EQ(refused.GetShape(), nullptr);
    EXPECT_EQ(capture.CountContaining(
                  "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform."),
              1u);
    // The mesh must be readable again, or the forced private cook below would be refused as well.
    cube.SetIsReadable(true);
    // The next object gets no scale or rotation from the test, so it is the flag that makes its
    // cook private.
    cube.SetForcePrivateCollisionMesh(true);
    MeshCollider& forced = AddMeshCollider(MakeObject("Forced"), cube, true);
    ASSERT_NE(forced.GetShape(), nullptr);
    EXPECT_FALSE(forced.UsesSharedKitMesh());
}

// Each refusal must return false and leave exactly one log entry. The count is asserted before
// Entries()[0] is read, so a silent refusal ends the test instead of reading an empty list.
TEST_F(MeshColliderTest, HostileMeshDataIsRefusedWithOneErrorNamingTheSubMeshAndTheMesh)
{
    const std::vector<Vector3f> quad = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    struct Case
    {
        const char* name;
        GfxPrimitiveType topology;
        std::vector<uint16_t> indices;
        const char* message;
    };
    // The name serves as trace label and as mesh name, which is how it comes to stand at the end
    // of the expected messages. Quads get an extra hint about the import setting; for points a
    // fragment of the message is enough.
    const Case cases[] = {
        {"Lines", kPrimitiveLines, {0, 1, 1, 2},
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". , Mesh asset path \"\" Mesh name \"Lines\""},
        {"Quads", kPrimitiveQuads, {0, 1, 2, 3},
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's Import "
         "Settings. , Mesh asset path \"\" Mesh name \"Quads\""},
        {"Points", kPrimitivePoints, {0, 1, 2}, "unsupported primitive type \"Points\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = NewMesh(c.name, quad, c.indices, c.topology);
        dynamic_array<Vector3f> positions;
        dynamic_array<uint16_t> triangles, remap;
        LogCapture capture;
        EXPECT_FALSE(ExtractCollisionMeshData(mesh, positions, triangles, remap));
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_NE(capture.Entries()[0].text.find(c.message), std::string::npos) << capture.Entries()[0].text;
    }

    // A non-finite vertex, by its index and value.
    std::vector<Vector3f> withNaN = quad;
    // Vertex 2 is (1, 0, 1), so with its y replaced the message has to read (1.000000, nan,
    // 1.000000) at index 2.
    withNaN[2].y = std::numeric_limits<float>::quiet_NaN();
    Mesh& nan = NewMesh("NaN", withNaN, {0, 1, 2});
    {
        dynamic_array<Vector3f> positions;
        dynamic_array<uint16_t> triangles, remap;
        LogCapture capture;
        EXPECT_FALSE(ExtractCollisionMeshData(nan, positions, triangles, remap));
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_NE(capture.Entries()[0].text.find("Failed extracting collision mesh because vertex at index 2 contains a "
                                                 "non-finite value (1.000000, nan, 1.000000)."),
                  std::string::npos)
            << capture.Entries()[0].text;
    }

    // An index past the vertices (as an asset file may hold) fails before the weld reads through it.
    Mesh& stray = NewMesh("Stray", quad, {0, 1, 2, 0, 2, 3});
    // The bytes are written straight into the shared data, past SetIndices. With two bytes to an
    // index, bytes 8 and 9 are the fifth one; 0x34 then 0x12 is 0x1234 in little-endian order,
    // which is the 4660 in the message.
    stray.GetSharedMeshData()->m_IndexBuffer[8] = 0x34;
    stray.GetSharedMeshData()->m_IndexBuffer[9] = 0x12;
    {
        dynamic_array<Vector3f> positions;
        dynamic_array<uint16_t> triangles, remap;
        LogCapture capture;
        EXPECT_FALSE(ExtractCollisionMeshData(stray, positions, triangles, remap));
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_NE(capture.Entries()[0].text.find("Submesh 0 has index 4660, past its 4 vertices."), std::string::npos)
            << capture.Entries()[0].text;
    }

    // A strip gives its non-degenerate triangles and shared positions weld.
    const std::vector<Vector3f> twice = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}};
    // The strip 4, 1, 2, 3 holds two triangles, hence six indices. Vertex 4 repeats the position
    // of vertex 0, so five vertices weld to four and remap[4] is 0. Starting the strip at 4 makes
    // the first output index show that the remap was applied: 0, not 4.
    Mesh& strip = NewMesh("Strip", twice, {4, 1, 2, 3}, kPrimitiveTriangleStrip);
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> triangles, remap;
    ASSERT_TRUE(ExtractCollisionMeshData(strip, positions, triangles, remap));
    EXPECT_EQ(positions.size(), 4u);
    ASSERT_EQ(remap.size(), 5u);
    EXPECT_EQ(remap[4], 0u);
    ASSERT_EQ(triangles.size(), 6u);
    EXPECT_EQ(triangles[0], 0u) << "the welded vertex";
}

// A triangle mesh shape is allowed under a kinematic body but not under a moving one. The collider
// does not log at once: it queues a report that the next FixedUpdate writes out, and each change
// of the kinematic flag decides again between shape and report.
TEST_F(MeshColliderTest, AConcaveColliderUnderAMovingBodyQueuesItsErrorAndGetsATriangleShapeOnceTheBodyIsKinematic)
{
    Mesh& grid = Grid(2);
    GameObject& object = MakeObject("Concave");
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponentByName(object, "Rigidbody", nullptr));
    MeshCollider& collider = AddMeshCollider(object, grid, false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.GetReport().IsInList());
    {
        // The capture opens after the collider was set up, so the single error counted here is the
        // one written by FixedUpdate.
        LogCapture capture;
        manager->FixedUpdate();
        EXPECT_EQ(capture.CountContaining("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in "
                                          "Nimbo 5.\nIf you want to use a non-convex mesh either make the Rigidbody "
                                          "kinematic or remove the Rigidbody component."),
                  1u);
        EXPECT_EQ(capture.CountContaining("Scene hierarchy path \"Concave\""), 1u);
    }
    // Switching the body to kinematic must be enough by itself: the collider gets its shape on the
    // body's actor and its report leaves the queue, with no call on the collider.
    body.SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
    EXPECT_EQ(collider.GetShape()->getActor(), body.GetKitActor());
    EXPECT_FALSE(collider.GetReport().IsInList());
    // The way back is covered too: the triangle shape must go as soon as the body moves freely
    // again, and the report is queued anew.
    body.SetIsKinematic(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.GetReport().IsInList());
}

// The rule is guarded from both sides, by SetIsTrigger on a concave collider and by
// SetConvex(false) on a trigger. Both log one error and leave the collider as it was. The last
// part gets past the setters to reach the check made when a shape is built.
TEST_F(MeshColliderTest, ConcaveTriggersAreRefusedAndAConcaveTriggerWithoutABodyQueuesItsReport)
{
    Mesh& cube = Cube();
    MeshCollider& concave = AddMeshCollider(MakeObject("Concave"), cube, false);
    ASSERT_NE(concave.GetShape(), nullptr);
    {
        LogCapture capture;
        concave.SetIsTrigger(true);
        EXPECT_EQ(capture.CountContaining("Triggers on concave MeshColliders are not supported"), 1u);
        EXPECT_FALSE(concave.GetIsTrigger());
    }
    MeshCollider& convex = AddMeshCollider(MakeObject("Convex"), cube, true);
    convex.SetIsTrigger(true);
    ASSERT_TRUE(convex.GetIsTrigger());
    {
        LogCapture capture;
        // A refused change must not cost the collider its working state, so both the convex flag
        // and the shape are checked afterwards.
        convex.SetConvex(false);
        EXPECT_EQ(capture.CountContaining("Triggers on concave MeshColliders are not supported"), 1u);
        EXPECT_TRUE(convex.GetConvex());
        EXPECT_NE(convex.GetShape(), nullptr);
    }
    // A concave collider that is a trigger already (as a file can hold it) gets no shape.
    concave.Collider::SetIsTrigger(true);
    concave.CreateShape(nullptr);
    EXPECT_EQ(concave.GetShape(), nullptr);
    LogCapture capture;
    // As with the moving body, the error is queued when the shape is refused and appears in the
    // next FixedUpdate.
    manager->FixedUpdate();
    EXPECT_EQ(capture.CountContaining("Non-convex MeshCollider cannot be used as a trigger in Nimbo 5.\nIf you want to use "
                                      "this mesh as a trigger you have to make the MeshCollider convex."),
              1u);
}

TEST_F(MeshColliderTest, ConvexCookingKeepsAtMost256VerticesClampsTheSkinWidthAndRebuildsOnlyAfterAModification)
{
    std::vector<Vector3f> sphere;
    // The golden angle, about 2.4 radians, spreads the points evenly on a spiral around y. The
    // half step in y keeps the first and last points, at y = 0.9999 and -0.9999 before scaling,
    // off the poles. All points lie on a sphere of radius 0.5, so a full hull would need far more
    // than 256 vertices.
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < 10000; ++i)
    {
        const double y = 1.0 - 2.0 * (i + 0.5) / 10000;
        const double r = std::sqrt(1.0 - y * y);
        sphere.emplace_back(float(0.5 * r * std::cos(golden * i)), float(0.5 * y), float(0.5 * r * std::sin(golden * i)));
    }
    // The fan is not the sphere's surface; it just puts each vertex into some triangle. The last
    // one is (0, 9998, 9999), which still fits 16-bit indices.
    std::vector<uint16_t> fan;
    for (uint16_t i = 1; i + 1 < 10000; ++i)
        fan.insert(fan.end(), {0, i, uint16_t(i + 1)});
    Mesh& mesh = NewMesh("Sphere", sphere, fan);
    MeshCollider& collider = AddMeshCollider(MakeObject("Ball"), mesh, true);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The cast from the untyped address is valid because the collider is convex, so KitMeshOf
    // returned a PxConvexMesh.
    const PxConvexMesh* hull = static_cast<const PxConvexMesh*>(KitMeshOf(collider));
    EXPECT_LE(hull->getNbVertices(), 256u);

    // Zero is raised to the floor of 1e-20. NaN compares false with every number, so it is tried
    // separately and must not be stored either.
    collider.SetSkinWidth(0.0f);
    EXPECT_EQ(collider.GetSkinWidth(), 1e-20f);
    collider.SetSkinWidth(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(collider.GetSkinWidth(), 1e-20f);

    // Setting the same mesh again keeps the shape; after the mesh reports a change it rebuilds.
    PxShape* shape = collider.GetShape();
    // The filter word marks this very shape. An address alone could mislead after a rebuild, since
    // a new shape may be placed where the old one was; the mark 0xabc survives only if the shape
    // does.
    shape->setQueryFilterData(PxFilterData(0, 0, 0, 0xabc));
    collider.SetMesh(&mesh);
    ASSERT_EQ(collider.GetShape(), shape);
    EXPECT_EQ(collider.GetShape()->getQueryFilterData().word3, 0xabcu);
    // The first point moves from about x = 0.007 out to 0.6, beyond the sphere's radius of 0.5.
    // SetVertices must then mark the collider dirty without any call on the collider.
    sphere[0].x = 0.6f;
    mesh.SetVertices(sphere.data(), static_cast<uint32_t>(sphere.size()));
    EXPECT_TRUE(collider.IsDirty());
    // The same call as before now rebuilds, because the collider is dirty.
    collider.SetMesh(&mesh);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getQueryFilterData().word3, 0u) << "a new shape";

    // A flat mesh has no hull without inflation: the error names it.
    Mesh& flat = Grid(2, "Flat");
    LogCapture capture;
    MeshCollider& refused = AddMeshCollider(MakeObject("Flat"), flat, true);
    EXPECT_EQ(refused.GetShape(), nullptr);
    EXPECT_GE(capture.CountContaining("Failed to create Convex Mesh from source mesh \"Flat\". Source mesh is likely have "
                                      "too many smooth surface regions."),
              1u);
    // Inflation gives the flat points a thickness, so the cook succeeds. The result depends on
    // this collider's skin width, hence it is private, and the hull's margin carries the 0.05.
    refused.SetInflateMesh(true);
    refused.SetSkinWidth(0.05f);
    ASSERT_NE(refused.GetShape(), nullptr);
    EXPECT_FALSE(refused.UsesSharedKitMesh());
    EXPECT_FLOAT_EQ(static_cast<const PxConvexMesh*>(KitMeshOf(refused))->getMargin(), 0.05f);
}

// Cooks a grid and a cube twice over, through bytes and directly, and lets each cube fall on its
// grid. Equal rest heights show that the read-back meshes collide like the direct ones.
TEST_F(MeshColliderTest, CookedBytesReadBackCollideAsTheDirectCookAndTheSameMeshCooksToTheSameBytes)
{
    Mesh& grid = Grid(4);
    IPhysics* physics = GetPhysicsModule();
    ASSERT_NE(physics, nullptr);
    dynamic_array<uint8_t> first, second, convexBytes;
    ASSERT_TRUE(physics->CookMeshToBytes(grid, 0, first));
    ASSERT_TRUE(physics->CookMeshToBytes(grid, 0, second));
    EXPECT_EQ(first.size(), second.size());
    // The sizes are compared first because std::equal would otherwise read past the end of a
    // shorter second buffer.
    EXPECT_TRUE(first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin()));
    // This cube becomes the last entry in meshes, and the direct cook below fetches it with
    // meshes.back(). Making another mesh in between would cook the wrong one.
    ASSERT_TRUE(physics->CookMeshToBytes(Cube(), 1, convexBytes));

    Matrix4x4f identity;
    identity.SetIdentity();
    struct Pair
    {
        PxTriangleMesh* ground;
        PxConvexMesh* box;
    };
    const Pair pairs[] = {
        {static_cast<PxTriangleMesh*>(physics->CreateKitMeshFromBytes(false, first.data(), first.size())),
         static_cast<PxConvexMesh*>(physics->CreateKitMeshFromBytes(true, convexBytes.data(), convexBytes.size()))},
        {static_cast<PxTriangleMesh*>(physics->CreateKitMeshFromMesh(grid, 0, 0, identity, 0, 0.0f)),
         static_cast<PxConvexMesh*>(physics->CreateKitMeshFromMesh(*meshes.back(), 1, 0, identity, 0, 0.0f))},
    };
    float heights[2] = {};
    // The pairs stand 20 units apart and each grid reaches 2 units from its centre, so they cannot
    // touch. The order of the pushes into actors, ground before box, matters for reading the
    // heights later.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(pairs[i].ground != nullptr && pairs[i].box != nullptr);
        PxRigidStatic* ground = GetPhysicsSDK()->createRigidStatic(PxTransform(PxVec3(20.0f * i, 0, 0)));
        ground->createShape(PxTriangleMeshGeometry(pairs[i].ground), *manager->GetDefaultMaterial());
        GetPhysicsScene()->addActor(*ground);
        actors.push_back(ground);
        PxRigidDynamic* box = GetPhysicsSDK()->createRigidDynamic(PxTransform(PxVec3(20.0f * i, 2, 0)));
        box->createShape(PxConvexMeshGeometry(pairs[i].box), *manager->GetDefaultMaterial());
        GetPhysicsScene()->addActor(*box);
        actors.push_back(box);
    }
    for (int step = 0; step < 150; ++step)
        manager->FixedUpdate();
    // The last four actors are ground, box, ground, box, so size() - 3 is the first box and size()
    // - 1 the second.
    for (int i = 0; i < 2; ++i)
        heights[i] = static_cast<PxRigidDynamic*>(actors[actors.size() - 3 + 2 * i])->getGlobalPose().p.y;
    // The two results must agree far more closely than either must match the ideal 0.5, which
    // leaves the solver some room for contact offset and settling.
    EXPECT_NEAR(heights[0], heights[1], 1e-4f);
    EXPECT_NEAR(heights[0], 0.5f, 0.02f);
    // PhysX shapes keep a reference of their own to their mesh, so the test can give its handles
    // back while the actors are still in the scene.
    for (const Pair& pair : pairs)
    {
        physics->ReleaseKitObject(pair.ground);
        physics->ReleaseKitObject(pair.box);
    }

    // Hostile bytes: null and one error.
    LogCapture capture;
    // One byte short of the valid data, so the reader meets the end early instead of a wrong
    // header.
    EXPECT_EQ(physics->CreateKitMeshFromBytes(false, first.data(), first.size() - 1), nullptr);
    EXPECT_EQ(capture.Count(), 1u);
}

// For a mesh collider the size field carries the scale, not the extents of the mesh: the unit cube
// scaled by (2, 3, 4) reports (2, 3, 4).
TEST_F(MeshColliderTest, TheGeometrySlotGivesTheMeshKindWithTheTransformsScaleDiagonal)
{
    Mesh& cube = Cube();
    GameObject& object = MakeObject("Meshed");
    TransformOf(object).SetPosition(Vector3f(1, 2, 3));
    TransformOf(object).SetLocalScale(Vector3f(2, 3, 4));
    MeshCollider& collider = AddMeshCollider(object, cube, true);
    IPhysics* physics = GetPhysicsModule();
    PhysicsColliderGeometry geometry;
    ASSERT_TRUE(physics->GetColliderGeometry(collider, geometry));
    EXPECT_EQ(geometry.kind, PhysicsColliderGeometry::kMesh);
    EXPECT_EQ(geometry.position, Vector3f(1, 2, 3));
    EXPECT_EQ(geometry.size, Vector3f(2, 3, 4));
    EXPECT_EQ(geometry.mesh, &cube);
    EXPECT_EQ(physics->GetMeshColliderMesh(collider), cube.GetInstanceID());
    // Without a mesh the call returns false, yet the kind still reads kMesh, so callers must go by
    // the return value and not by the kind.
    collider.SetMesh(nullptr);
    EXPECT_FALSE(physics->GetColliderGeometry(collider, geometry));
    EXPECT_EQ(geometry.kind, PhysicsColliderGeometry::kMesh);
}
} // namespace

namespace
{
// Texture coordinates linear in the position, so the right weights on the right corners give them
// exactly at any point: set 0 = ((x + 1) / 2, (z + 1) / 2), set 1 = (z, -x).
void SetGridCoordinates(Mesh& mesh, bool second)
{
    // The positions are read back from the mesh, so the coordinates match its vertex order
    // whatever the grid size. Pairs are stored interleaved, two floats a vertex: the corner (1, 0,
    // -1) gets (1, 0) in set 0 and (-1, -1) in set 1.
    const uint32_t count = mesh.GetVertexCount();
    std::vector<Vector3f> positions(count);
    mesh.ExtractVertexArray(positions.data());
    std::vector<float> first, other;
    for (const Vector3f& p : positions)
    {
        first.insert(first.end(), {(p.x + 1.0f) * 0.5f, (p.z + 1.0f) * 0.5f});
        other.insert(other.end(), {p.z, -p.x});
    }
    mesh.SetUVs(0, first.data(), 2, count);
    if (second)
        mesh.SetUVs(1, other.data(), 2, count);
}

// Each case casts a ray down on a grid and compares the looked-up coordinates with the formula at
// the hit point. A wrong triangle or swapped weights would give another point's values.
TEST_F(MeshColliderTest, ARayHitsTextureCoordinateIsItsTrianglesCoordinatesWeightedByTheHitOnEverySetAndMirror)
{
    Mesh& both = Grid(2, "Both");
    SetGridCoordinates(both, true);
    Mesh& firstOnly = Grid(2, "FirstOnly");
    SetGridCoordinates(firstOnly, false);
    Mesh& bare = Grid(2, "Bare");
    struct Case
    {
        const char* name;
        Mesh* mesh;
        Vector3f scale; // mirrored, it bakes a flipped private cook
        Vector2f set0, set1;
    };
    // The ray meets y = 0 at (0.3, -0.2); mirrored, that is the mesh's x = -0.3, where the hit
    // triangle's two last weights differ (0.3 and 0.5), so a swap shows.
    const Case cases[] = {
        {"both sets", &both, {1, 1, 1}, {0.65f, 0.4f}, {-0.2f, -0.3f}},
        {"both sets, mirrored (a flipped cook)", &both, {-1, 2, 1}, {0.35f, 0.4f}, {-0.2f, 0.3f}},
        {"set 1 falls back to set 0", &firstOnly, {1, 1, 1}, {0.65f, 0.4f}, {0.65f, 0.4f}},
        {"no coordinates", &bare, {1, 1, 1}, {0, 0}, {0, 0}},
    };
    float along = 0.0f; // each case's grid apart from the others
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        along += 10.0f;
        GameObject& object = MakeObject(c.name);
        TransformOf(object).SetPosition(Vector3f(along, 0, 0));
        TransformOf(object).SetLocalScale(c.scale);
        MeshCollider& collider = AddMeshCollider(object, *c.mesh, false);
        ASSERT_NE(collider.GetShape(), nullptr);
        RaycastHit hit;
        ASSERT_TRUE(manager->Raycast(Vector3f(along + 0.3f, 5, -0.2f), Vector3f(0, -1, 0), 10.0f, hit, 0xffffffffu, 0));
        // The texture lookup works from this hit, so the test first makes sure that it belongs to
        // this case's collider.
        ASSERT_EQ(hit.collider, &collider);
        // Grid(2) has 2 * 2² = 8 triangles, so valid faces run from 0 to 7.
        ASSERT_GE(hit.faceID, 0);
        ASSERT_LT(hit.faceID, 8);
        for (int set = 0; set < 2; ++set)
        {
            const Vector2f expected = set == 0 ? c.set0 : c.set1;
            const Vector2f t = CalculateRaycastTexCoord(hit.collider, hit.uv, hit.point, hit.faceID, set);
            EXPECT_NEAR(t.x, expected.x, 1e-5f) << "set " << set;
            EXPECT_NEAR(t.y, expected.y, 1e-5f) << "set " << set;
        }
        // A face the mesh does not have gives nothing.
        for (const int32_t face : {-1, 8, std::numeric_limits<int32_t>::max()})
        {
            const Vector2f t = CalculateRaycastTexCoord(hit.collider, hit.uv, hit.point, face, 0);
            EXPECT_EQ(t.x, 0.0f);
            EXPECT_EQ(t.y, 0.0f);
        }
    }

    // Other colliders and none have no coordinates; a sphere's hit has no face.
    GameObject& ball = MakeObject("Ball");
    TransformOf(ball).SetPosition(Vector3f(-20, 0, 0));
    Collider* sphere = static_cast<Collider*>(AddComponentByName(ball, "SphereCollider", nullptr));
    RaycastHit hit;
    ASSERT_TRUE(manager->Raycast(Vector3f(-20, 5, 0), Vector3f(0, -1, 0), 10.0f, hit, 0xffffffffu, 0));
    ASSERT_EQ(hit.collider, sphere);
    EXPECT_EQ(hit.faceID, -1);
    // Face 0 would be valid on a mesh, so the zero result has to come from the kind of collider,
    // or from there being none.
    for (const Collider* collider : {static_cast<const Collider*>(sphere), static_cast<const Collider*>(nullptr)})
    {
        const Vector2f t = CalculateRaycastTexCoord(collider, Vector2f(0.2f, 0.3f), Vector3f(0, 0, 0), 0, 0);
        EXPECT_EQ(t.x, 0.0f);
        EXPECT_EQ(t.y, 0.0f);
    }
}
} // namespace
