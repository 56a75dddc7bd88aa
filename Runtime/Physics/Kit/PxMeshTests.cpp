// The kit's cookers and cooked meshes: hull reduction and containment, flat hulls, triangle
// cleaning and remap, the cooked bytes read back (and refused when hostile), reference counts, and
// a convex body resting on a triangle mesh.
#include "Runtime/Physics/Kit/PxKitTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// An in-memory file that the cooker writes and the physics object reads back. Writes append at the
// end whatever the position is, and only reads and seeks move the position, so a freshly cooked
// stream can be read from its first byte without a seek.
class KitByteStream : public PxOutputStream, public PxInputData
{
public:
    PxU32 write(const void* source, PxU32 count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    // Gives fewer bytes than asked at the end of the data, and 0 once it is used up; the caller
    // has to check the count. The subtraction is unsigned, so the position must not exceed the
    // size: seek clamps to keep that, and a test that shortens the bytes directly must do so
    // before reading.
    PxU32 read(void* destination, PxU32 count) override
    {
        const PxU32 n = std::min<PxU32>(count, static_cast<PxU32>(bytes.size()) - position);
        std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return n;
    }
    PxU32 getLength() const override { return static_cast<PxU32>(bytes.size()); }
    void seek(PxU32 offset) override { position = std::min<PxU32>(offset, getLength()); }
    PxU32 tell() const override { return position; }

    std::vector<uint8_t> bytes;
    PxU32 position = 0;
};

// Spreads the points along a spiral: equal steps in height, each turned by the golden angle from
// the last, which covers the sphere evenly with no repeated point.
std::vector<PxVec3> SpherePoints(int count, float radius)
{
    std::vector<PxVec3> points;
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i)
    {
        // The half step keeps every point off the poles, where the ring radius would be 0: 4
        // points get heights 0.75, 0.25, -0.25 and -0.75.
        const double y = 1.0 - 2.0 * (i + 0.5) / count;
        const double r = std::sqrt(1.0 - y * y);
        points.emplace_back(float(radius * r * std::cos(golden * i)), float(radius * y), float(radius * r * std::sin(golden * i)));
    }
    return points;
}

// Bits 0, 1 and 2 of the counter choose the sign of x, y and z, so corner 5 is (+, -, +).
std::vector<PxVec3> CubeCorners(float half)
{
    std::vector<PxVec3> points;
    for (int i = 0; i < 8; ++i)
        points.emplace_back(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
    return points;
}

// A grid of n x n quads of the given cell size on the y = 0 plane, centred on the origin.
void GridMesh(int n, float cell, std::vector<PxVec3>& points, std::vector<PxU16>& indices)
{
    const float origin = -0.5f * n * cell;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            points.emplace_back(origin + x * cell, 0.0f, origin + z * cell);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            // Points are stored row by row with x running fastest, so the next row is n + 1
            // further on: for n = 2 the quad at x 0, z 1 has a 3, b 4, c 6, d 7. The indices are
            // 16-bit, which limits n to 255 (256 x 256 points).
            const PxU16 a = PxU16(z * (n + 1) + x), b = PxU16(a + 1), c = PxU16(a + n + 1), d = PxU16(c + 1);
            // The order a, c, b goes along +z and then +x, so both triangles of a quad have their
            // normal up (+Y).
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

class PxMeshTests : public KitSceneFixture
{
protected:
    void SetUp() override
    {
        KitSceneFixture::SetUp();
        m_Cooking = PxCreateCooking(PX_PHYSICS_VERSION, *m_Foundation, PxCookingParams(PxTolerancesScale()));
        ASSERT_NE(m_Cooking, nullptr);
    }
    // Runs even when SetUp stopped at its assertion, hence the null check. The cooking object was
    // made on the fixture's foundation, so it goes before the base class tears down.
    void TearDown() override
    {
        if (m_Cooking != nullptr)
            m_Cooking->release();
        KitSceneFixture::TearDown();
    }

    // Hands over a bare point cloud with no faces, so the flags must include eCOMPUTE_CONVEX for
    // the cooker to build the hull. The description only points into the vector, whose points are
    // three packed floats (stride 12).
    bool CookConvex(const std::vector<PxVec3>& points, KitByteStream& out, PxConvexFlags flags = PxConvexFlag::eCOMPUTE_CONVEX)
    {
        PxConvexMeshDesc desc;
        desc.points.data = points.data();
        desc.points.stride = 12;
        desc.points.count = static_cast<PxU32>(points.size());
        desc.flags = flags;
        return m_Cooking->cookConvexMesh(desc, out);
    }
    // Cooks and creates in one go; null when either step refuses. The caller owns the reference it
    // gets and releases it.
    PxConvexMesh* ConvexMesh(const std::vector<PxVec3>& points, PxConvexFlags flags = PxConvexFlag::eCOMPUTE_CONVEX)
    {
        KitByteStream stream;
        return CookConvex(points, stream, flags) ? m_Physics->createConvexMesh(stream) : nullptr;
    }
    // The flags replace the default instead of adding to it: a caller that passes its own must
    // repeat e16_BIT_INDICES, or the 6-byte index triples would be described as 32-bit ones.
    bool CookTriangles(const std::vector<PxVec3>& points, const std::vector<PxU16>& indices, KitByteStream& out,
                       PxMeshFlags flags = PxMeshFlag::e16_BIT_INDICES)
    {
        PxTriangleMeshDesc desc;
        desc.points.data = points.data();
        desc.points.stride = 12;
        desc.points.count = static_cast<PxU32>(points.size());
        desc.triangles.data = indices.data();
        desc.triangles.stride = 6;
        desc.triangles.count = static_cast<PxU32>(indices.size() / 3);
        desc.flags = flags;
        return m_Cooking->cookTriangleMesh(desc, out);
    }

    PxCooking* m_Cooking = nullptr;
};

TEST_F(PxMeshTests, ADenseHullIsReducedToTheLimitAndStillHoldsEverySourcePoint)
{
    const std::vector<PxVec3> sphere = SpherePoints(10000, 0.5f);
    PxConvexMesh* mesh = ConvexMesh(sphere);
    ASSERT_NE(mesh, nullptr);
    EXPECT_LE(mesh->getNbVertices(), 256u);
    // The lower bound catches a cooker that meets the limit by throwing away far more detail than
    // it needs to.
    EXPECT_GT(mesh->getNbVertices(), 64u);
    // Every source point inside every face plane (outward normals from the centroid).
    const PxVec3* v = mesh->getVertices();
    const PxU32* t = mesh->getTriangles();
    float worst = -1.0f;
    for (PxU32 f = 0; f < mesh->getNbTriangles(); ++f)
    {
        const PxVec3 a = v[t[3 * f]], e1 = v[t[3 * f + 1]] - a, e2 = v[t[3 * f + 2]] - a;
        PxVec3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        const float length = std::sqrt(n.dot(n));
        // A triangle without area has no plane to test against, and dividing by its length would
        // spoil the normal.
        if (length == 0.0f)
            continue;
        n = n * (1.0f / length);
        // The sphere is centred on the origin, so a normal pointing away from a face's corner
        // points inwards. Turning it here makes the check independent of the mesh's winding.
        if (n.dot(a) < 0.0f)
            n = -n;
        for (const PxVec3& p : sphere)
            worst = std::max(worst, n.dot(p) - n.dot(a));
    }
    EXPECT_LE(worst, 1e-5f);
    // Not blown up either: the reduced hull stays close to the sphere.
    const PxBounds3 bounds = mesh->getLocalBounds();
    // Some growth is unavoidable: all 10000 points lie on the sphere, so a hull with at most 256
    // vertices can hold them only if it reaches outside. The bound allows 0.02 on the radius of
    // 0.5.
    EXPECT_LT(bounds.maximum.x, 0.52f);
    mesh->release();
    EXPECT_EQ(m_Physics->getNbConvexMeshes(), 0u);
}

TEST_F(PxMeshTests, FlatPointsMakeAHullOnlyWhenInflatedAndTheInflationIsTheMargin)
{
    std::vector<PxVec3> flat;
    for (int i = 0; i < 16; ++i)
        flat.emplace_back(float(i % 4), 0.0f, float(i / 4));
    KitByteStream refused;
    // The error list keeps growing through a test, so reports are counted as a difference from
    // here.
    const size_t reports = m_Errors.messages.size();
    EXPECT_FALSE(CookConvex(flat, refused));
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(m_Errors.messages.size(), reports + 1);

    // Starts from the current parameters, so that only the skin width changes.
    PxCookingParams params = m_Cooking->getParams();
    params.skinWidth = 0.05f;
    m_Cooking->setParams(params);
    PxConvexMesh* inflated = ConvexMesh(flat, PxConvexFlag::eCOMPUTE_CONVEX | PxConvexFlag::eINFLATE_CONVEX);
    ASSERT_NE(inflated, nullptr);
    EXPECT_FLOAT_EQ(inflated->getMargin(), 0.05f);
    // Cooked under the same 0.05 skin width but without the inflate flag, so it shows that the
    // skin width leaves ordinary hulls at the default margin.
    PxConvexMesh* plain = ConvexMesh(CubeCorners(0.5f));
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->getMargin(), kPxConvexMeshMargin);
    EXPECT_EQ(plain->getNbVertices(), 8u);
    inflated->release();
    plain->release();
}

TEST_F(PxMeshTests, TriangleCookingDropsDegenerateTrianglesKeepsTheirSourceInTheRemapAndHonoursTheFlip)
{
    const std::vector<PxVec3> points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}};
    // Triangle 1 repeats an index, triangle 2 has no area (collinear).
    const std::vector<PxU16> indices = {0, 1, 2, 1, 1, 2, 0, 1, 3, 2, 1, 3};
    KitByteStream stream;
    ASSERT_TRUE(CookTriangles(points, indices, stream, PxMeshFlag::e16_BIT_INDICES | PxMeshFlag::eFLIPNORMALS));
    PxTriangleMesh* mesh = m_Physics->createTriangleMesh(stream);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    EXPECT_EQ(mesh->getTrianglesRemap()[0], 0u);
    EXPECT_EQ(mesh->getTrianglesRemap()[1], 3u);
    const PxU32* t = mesh->getTriangles();
    // The flip swaps the last two corners of each kept triangle: 0 1 2 becomes 0 2 1, and source
    // triangle 3, 2 1 3, becomes 2 3 1.
    EXPECT_EQ((std::vector<PxU32>(t, t + 6)), (std::vector<PxU32>{0, 2, 1, 2, 3, 1}));
    mesh->release();

    KitByteStream refused;
    const size_t reports = m_Errors.messages.size();
    // Four points make 3 the highest valid index, so 4 must fail the whole cook instead of
    // dropping the triangle.
    EXPECT_FALSE(CookTriangles(points, {0, 1, 4}, refused));
    EXPECT_EQ(m_Errors.messages.size(), reports + 1);
}

// A ray on a scaled, moved triangle mesh names the description's triangle (past a dropped one)
// and gives the hit's weights over its corners in the description's order, flipped or not.
TEST_F(PxMeshTests, ARayOnATriangleMeshReportsTheSourceTriangleAndTheHitsBarycentricWeights)
{
    const std::vector<PxVec3> points = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {4, 0, 0}};
    // Triangle 0 repeats an index and is dropped; the ray meets triangle 1.
    const std::vector<PxU16> indices = {0, 0, 1, 0, 1, 2, 1, 3, 2};
    // As written the triangles face down and the ray from above meets their backs; flipped they
    // face up. The same hit and the same weights are expected both ways, although the flip
    // reorders the cooked corners.
    for (const bool flip : {false, true})
    {
        SCOPED_TRACE(flip ? "flipped" : "as written");
        KitByteStream stream;
        ASSERT_TRUE(CookTriangles(points, indices, stream,
                                  PxMeshFlags(PxMeshFlag::e16_BIT_INDICES | (flip ? PxMeshFlags(PxMeshFlag::eFLIPNORMALS) : PxMeshFlags(0)))));
        PxTriangleMesh* mesh = m_Physics->createTriangleMesh(stream);
        ASSERT_NE(mesh, nullptr);
        PxRigidStatic* actor = m_Physics->createRigidStatic(PxTransform(PxVec3(10, 0, 0)));
        ASSERT_NE(actor->createShape(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(2, 1, 1), PxQuat())), *m_DefaultMaterial),
                  nullptr);
        m_Scene->addActor(*actor);
        // Local (0.8, 0, 0.6) on corners (0, 0, 0), (4, 0, 0), (0, 0, 2) once scaled: u 0.2, v 0.3.
        PxRaycastBuffer hit;
        ASSERT_TRUE(m_Scene->raycast(PxVec3(10.8f, 5, 0.6f), PxVec3(0, -1, 0), 100.0f, hit));
        EXPECT_NEAR(hit.block.distance, 5.0f, 1e-4f);
        // The dropped triangle makes this one number 0 in the cooked mesh, so 1 can only come
        // through the remap.
        EXPECT_EQ(hit.block.faceIndex, 1u);
        EXPECT_NEAR(hit.block.u, 0.2f, 1e-5f);
        EXPECT_NEAR(hit.block.v, 0.3f, 1e-5f);
        // The other triangle: corners (4, 0, 0), (8, 0, 0), (0, 0, 2) scaled; at local (4.5, 0, 0.5).
        ASSERT_TRUE(m_Scene->raycast(PxVec3(14.5f, 5, 0.5f), PxVec3(0, -1, 0), 100.0f, hit));
        EXPECT_EQ(hit.block.faceIndex, 2u);
        // With corner weights 1 - u - v, u and v: z gives v = 0.5 / 2 = 0.25, then x = 4 + 4u - 4v
        // = 4.5 gives u = 0.375.
        EXPECT_NEAR(hit.block.u, 0.375f, 1e-5f);
        EXPECT_NEAR(hit.block.v, 0.25f, 1e-5f);
        // The next pass puts its actor in the same place, so this one must be gone or the ray
        // could meet it instead.
        actor->release();
        mesh->release();
    }
}

TEST_F(PxMeshTests, HostileCookedBytesAreRefusedWithOneReportBeforeAnythingIsAllocated)
{
    KitByteStream convex, triangles;
    ASSERT_TRUE(CookConvex(CubeCorners(0.5f), convex));
    std::vector<PxVec3> gridPoints;
    std::vector<PxU16> gridIndices;
    GridMesh(2, 1.0f, gridPoints, gridIndices);
    ASSERT_TRUE(CookTriangles(gridPoints, gridIndices, triangles));
    // One way to damage a good stream; the convex flag picks both the stream to copy and the
    // create call that reads it.
    struct Case
    {
        const char* name;
        bool convex;
        void (*spoil)(std::vector<uint8_t>&);
    };
    // The offsets follow the cooked layout: 36 bytes of header, then 12 bytes per vertex, then the
    // indices, which for the cube's 8 vertices start at 36 + 96 = 132. If the layout changes,
    // these must move with it, or a case may still be refused but for another reason than its name
    // says.
    const Case cases[] = {
        {"truncated header", true, [](std::vector<uint8_t>& b) { b.resize(20); }},
        {"truncated block", false, [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"trailing byte", true, [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"magic", true, [](std::vector<uint8_t>& b) { b[0] ^= 0xff; }},
        {"other kind", false, [](std::vector<uint8_t>& b) { b[8] = 1; }},
        {"huge vertex count", false, [](std::vector<uint8_t>& b) { std::memset(&b[16], 0xff, 4); }},
        {"inconsistent remap", false, [](std::vector<uint8_t>& b) { b[24] += 1; }},
        {"index past the vertices", true, [](std::vector<uint8_t>& b) { std::memset(&b[36 + 8 * 12], 0x7f, 4); }},
        {"vertex not finite", false,
         [](std::vector<uint8_t>& b) {
             // Comparisons with a NaN are false, so a plain range check can let it through; this
             // case needs a real finiteness test.
             const float n = std::nanf("");
             std::memcpy(&b[36], &n, 4);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitByteStream spoiled;
        // Each case spoils its own copy, so damage doesn't add up from one case to the next.
        spoiled.bytes = c.convex ? convex.bytes : triangles.bytes;
        c.spoil(spoiled.bytes);
        const size_t reports = m_Errors.messages.size();
        const void* made = c.convex ? static_cast<void*>(m_Physics->createConvexMesh(spoiled))
                                    : static_cast<void*>(m_Physics->createTriangleMesh(spoiled));
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(m_Errors.messages.size(), reports + 1);
    }
    EXPECT_EQ(m_Physics->getNbConvexMeshes() + m_Physics->getNbTriangleMeshes(), 0u);
}

TEST_F(PxMeshTests, ShapesHoldAReferenceOnTheirMeshAndScaleItEach)
{
    PxConvexMesh* mesh = ConvexMesh(CubeCorners(0.5f));
    ASSERT_NE(mesh, nullptr);
    PxRigidStatic* a = m_Physics->createRigidStatic(PxTransform());
    PxRigidStatic* b = m_Physics->createRigidStatic(PxTransform(PxVec3(5, 0, 0)));
    PxShape* sa = a->createShape(PxConvexMeshGeometry(mesh, PxMeshScale(PxVec3(1, 2, 3), PxQuat())), *m_DefaultMaterial);
    PxShape* sb = b->createShape(PxConvexMeshGeometry(mesh), *m_DefaultMaterial);
    ASSERT_TRUE(sa != nullptr && sb != nullptr);
    // One reference for the creator and one for each of the two shapes.
    EXPECT_EQ(mesh->getReferenceCount(), 3u);
    PxConvexMeshGeometry geometry;
    ASSERT_TRUE(sa->getConvexMeshGeometry(geometry));
    EXPECT_EQ(geometry.convexMesh, mesh);
    EXPECT_EQ(geometry.scale.scale, PxVec3(1, 2, 3));
    const PxBounds3 bounds = PxShapeExt::getWorldBounds(*sa, *a);
    EXPECT_NEAR(bounds.maximum.z, 1.5f, 0.05f);
    // A zero scale on one axis would flatten the hull, so no shape is made.
    EXPECT_EQ(a->createShape(PxConvexMeshGeometry(mesh, PxMeshScale(PxVec3(1, 0, 1), PxQuat())), *m_DefaultMaterial), nullptr);

    mesh->release(); // the creator's reference: the shapes keep it alive
    EXPECT_TRUE(PxKitIsLiveConvexMesh(mesh));
    a->release();
    // Only the second actor's shape is left. A reference kept by the refused zero-scale shape
    // would make this 2.
    EXPECT_EQ(mesh->getReferenceCount(), 1u);
    b->release();
    // The last reference has gone with the shape, so from here on the pointer must not be
    // dereferenced.
    EXPECT_FALSE(PxKitIsLiveConvexMesh(mesh));

    // What no one released goes with the physics object.
    ASSERT_NE(ConvexMesh(CubeCorners(1.0f)), nullptr);
    EXPECT_EQ(m_Physics->getNbConvexMeshes(), 1u);
}

TEST_F(PxMeshTests, AConvexBoxFallsOntoATriangleGridAndRestsOnItWithTheMassOfACube)
{
    std::vector<PxVec3> gridPoints;
    std::vector<PxU16> gridIndices;
    GridMesh(10, 1.0f, gridPoints, gridIndices);
    KitByteStream gridBytes;
    ASSERT_TRUE(CookTriangles(gridPoints, gridIndices, gridBytes));
    PxTriangleMesh* grid = m_Physics->createTriangleMesh(gridBytes);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getNbTriangles(), 200u);
    PxRigidStatic* ground = m_Physics->createRigidStatic(PxTransform());
    ASSERT_NE(ground->createShape(PxTriangleMeshGeometry(grid), *m_DefaultMaterial), nullptr);
    m_Scene->addActor(*ground);

    PxConvexMesh* cube = ConvexMesh(CubeCorners(0.5f));
    ASSERT_NE(cube, nullptr);
    // The box covers x from -0.7 to 1.3 and z from -0.3 to 0.7, so it lands across several cells
    // and its edges lie on no grid line.
    PxRigidDynamic* box = m_Physics->createRigidDynamic(PxTransform(PxVec3(0.3f, 3.0f, 0.2f)));
    ASSERT_NE(box->createShape(PxConvexMeshGeometry(cube, PxMeshScale(PxVec3(2, 1, 1), PxQuat())), *m_DefaultMaterial), nullptr);
    // Comes after the shape is attached, because the inertia is worked out from the actor's
    // shapes.
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*box, 12.0f));
    // A 2 x 1 x 1 box of mass 12: inertia m/12 (b² + c²) per axis.
    const PxVec3 inertia = box->getMassSpaceInertiaTensor();
    std::vector<float> sorted = {inertia.x, inertia.y, inertia.z};
    // Sorted because the test doesn't rely on which principal axis comes first. With m/12 = 1 the
    // long axis gives 1 + 1 = 2 and the other two 4 + 1 = 5.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 2.0f, 1e-3f);
    EXPECT_NEAR(sorted[2], 5.0f, 1e-3f);
    m_Scene->addActor(*box);
    for (int i = 0; i < 200; ++i)
        Step();
    // Half the box's height of 1 above the grid at y = 0, so it has neither sunk in, fallen
    // through nor tipped onto its end, which would give 1.
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.02f);
    // Gives up only the creator's references; the shapes still in the scene hold their own.
    grid->release();
    cube->release();
}
} // namespace
