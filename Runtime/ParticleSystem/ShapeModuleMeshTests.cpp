// Mesh emission on real meshes, mesh renderers and materials: what the shape kinds place (nothing
// without a usable mesh), how the three modes spread particles, the sub-mesh choice and strips,
// the colour products, the mesh cache with its messages and held data, the skinned kind's bones,
// and scripted emission through the component.
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/ShapeModule.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The input of MakeShapeMesh. An empty normals or colours list leaves that stream off the mesh,
// which is how the tests get a mesh without normals or vertex colours. Sub-mesh indices are stored
// unchecked, so a recipe can name vertices that do not exist.
struct MeshShapeRecipe
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colours;
    std::vector<TestSubMesh> subMeshes;
};

// Two triangles of areas 3 and 1 far apart along x, normals +z.
MeshShapeRecipe ThreeToOne()
{
    MeshShapeRecipe recipe;
    // Right triangles with legs 3 by 2 and 1 by 2, so areas 3 and 1 and a total of 4. No point of
    // either lies between x = 3 and x = 10, so the tests tell the triangle of a placed particle by
    // p.x < 5 alone.
    recipe.positions = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0), Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 2, 0)};
    recipe.normals.assign(6, Vector3f(0, 0, 1));
    recipe.subMeshes = {{{0, 1, 2, 3, 4, 5}, kPrimitiveTriangles}};
    return recipe;
}

// n particles at the origin moving along +z at speed 2, coloured (200, 100, 50, 255).
struct MeshPlaced
{
    ParticleSystemParticles particles;
    explicit MeshPlaced(size_t n)
    {
        // The spare room matters because placement works in whole groups of four: with a size such
        // as 601 the last group reaches past the size and must still lie inside the buffer.
        particles.Reserve(n + 32);
        particles.Resize(n);
        // Runs to the capacity, not the size, so that the lanes of a last partial group and the
        // spare slots hold known values too.
        for (size_t i = 0; i < particles.array_capacity(); ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = 0.0f;
                // The length 2 is what placement must keep while it turns the vector, so a test
                // reads the direction from whichever component holds the 2 afterwards.
                particles.velocity[c][i] = c == 2 ? 2.0f : 0.0f;
            }
            // The bytes are copied in as r, g, b, a and Colour copies them out the same way, so
            // the expected values do not depend on how the packed word orders them.
            const uint8_t bytes[4] = {200, 100, 50, 255};
            std::memcpy(&particles.color[i], bytes, 4);
        }
    }
    Vector3f Position(size_t i) const
    {
        return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
    }
    Vector3f Velocity(size_t i) const
    {
        return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]);
    }
    ColorRGBA32 Colour(size_t i) const
    {
        ColorRGBA32 c;
        std::memcpy(&c, &particles.color[i], 4);
        return c;
    }
};

// One emission as the frame runs it: acquire, place, release.
void PlaceOnMesh(ShapeModule& shape, MeshPlaced& placed, const Matrix4x4f* worldToLocal = nullptr)
{
    // Default settings and state with an identity emission matrix, so the positions that come out
    // are the shape's own offsets. The release has to come after placement, which reads vertices
    // from the held data.
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.AcquireMeshData(worldToLocal != nullptr ? *worldToLocal : identity);
    shape.PlaceParticles(main, state, placed.particles, identity, 0, false);
    shape.ReleaseMeshData();
}

class MeshShapeTest : public ParticleSystemTest
{
protected:
    void TearDown() override
    {
        // The base teardown runs first, while the meshes and materials still exist; only then are
        // they deleted.
        ParticleSystemTest::TearDown();
        for (Object* object : assets)
            DeleteObjectImmediate(object);
        assets.clear();
    }
    Mesh* MakeShapeMesh(const MeshShapeRecipe& recipe)
    {
        // The fixture owns the mesh through the assets list. A test that deletes a mesh itself has
        // to take it out of that list first, or TearDown would delete it a second time.
        auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        assets.push_back(mesh);
        const uint32_t n = static_cast<uint32_t>(recipe.positions.size());
        mesh->SetVertices(recipe.positions.data(), n);
        // Each stream's own length: a recipe whose streams differ is refused by the mesh, not read past.
        if (!recipe.normals.empty())
            mesh->SetNormals(recipe.normals.data(), static_cast<uint32_t>(recipe.normals.size()));
        if (!recipe.colours.empty())
            mesh->SetColors32(recipe.colours.data(), static_cast<uint32_t>(recipe.colours.size()));
        // Stored as a file holds them: the indices as written, whatever they name.
        FillTestSubMeshes(*mesh->GetSharedMeshData(), recipe.subMeshes);
        // The indices were written straight into the shared data, past the mesh's setters, so the
        // mesh is told of the change here. The bounds follow last because they depend on the
        // finished contents.
        mesh->SetChannelsDirty(0, true);
        mesh->RecalculateBounds();
        return mesh;
    }
    Material* MakeColouredMaterial(const char* property, const ColorRGBAf& colour)
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        assets.push_back(material);
        FastPropertyName name;
        name.Init(property);
        material->SetColor(name, colour);
        return material;
    }
    MeshRenderer* MakeMeshRenderer(Mesh& mesh, Material* material)
    {
        // The renderer finds its mesh through the MeshFilter on the same object, so both
        // components are needed. With a null material the renderer's material list is left as it
        // was created.
        GameObject* object = CreateGameObjectWithComponents("Rendered", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        objects.push_back(object);
        static_cast<MeshFilter*>(object->QueryComponentByType(*TypeOf<MeshFilter>()))->SetSharedMesh(mesh.GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(object->QueryComponentByType(*TypeOf<MeshRenderer>()));
        if (material != nullptr)
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
        }
        return renderer;
    }
    static void UseMesh(ShapeModule& shape, Mesh* mesh, int placement)
    {
        // The fields come before UpdateMeshCache because the table is built from their values at
        // that call. A test that wants a material index or sub-mesh choice in the table must
        // therefore set it before calling UseMesh.
        shape.type = kShapeMesh;
        shape.mesh = mesh;
        shape.placementMode = placement;
        shape.UpdateMeshCache();
    }

    // Meshes and materials only; game objects go into the base fixture's objects list instead.
    std::vector<Object*> assets;
};

// Runs five unusable meshes through the three placement modes. An empty table must make placement
// a no-op in each of them, not only in the two modes that walk the areas.
TEST_F(MeshShapeTest, WithoutAMeshOfTrianglesParticlesStayAtTheEmitterWithTheirVelocity)
{
    MeshShapeRecipe lines = ThreeToOne();
    lines.subMeshes = {{{0, 1, 1, 2}, kPrimitiveLines}};
    MeshShapeRecipe points = ThreeToOne();
    points.subMeshes = {{{0, 1, 2}, kPrimitivePoints}};
    MeshShapeRecipe mixed = ThreeToOne();
    // The first sub-mesh still holds two good triangles, but the table covers every sub-mesh, and
    // one that is neither a list nor a strip empties it as a whole.
    mixed.subMeshes.push_back({{0, 1}, kPrimitiveLines});
    MeshShapeRecipe outside = ThreeToOne();
    // With six vertices the valid indices are 0 to 5. Index 6 is the first one past the count and
    // 40000 lies far beyond it, so both triangles are dropped and the table ends up empty.
    outside.subMeshes = {{{0, 1, 6, 0, 1, 40000}, kPrimitiveTriangles}};
    struct Case
    {
        Mesh* mesh;
        const char* what;
    } cases[] = {{nullptr, "no mesh"},
                 {MakeShapeMesh(lines), "lines"},
                 {MakeShapeMesh(points), "points"},
                 {MakeShapeMesh(mixed), "a line sub-mesh beside triangles"},
                 {MakeShapeMesh(outside), "every triangle names a vertex past the count"}};
    for (const Case& c : cases)
        for (int mode = 0; mode < 3; ++mode)
        {
            ShapeModule shape;
            UseMesh(shape, c.mesh, mode);
            EXPECT_TRUE(shape.GetTriangleTable().empty()) << c.what;
            MeshPlaced placed(16);
            PlaceOnMesh(shape, placed);
            for (size_t i = 0; i < 16; ++i)
            {
                // Compared exactly: a particle that is not placed keeps the very 0 and 2 that
                // MeshPlaced stored, with no rounding to allow for.
                EXPECT_EQ(placed.Position(i).x + placed.Position(i).y + placed.Position(i).z, 0.0f) << c.what;
                EXPECT_EQ(placed.Velocity(i).z, 2.0f) << c.what;
            }
        }
    // A mesh without positions counts as no mesh.
    Mesh* bare = MakeShapeMesh(ThreeToOne());
    bare->RemoveChannel(kShaderChannelVertex);
    ASSERT_FALSE(bare->HasChannel(kShaderChannelVertex));
    ShapeModule shape;
    UseMesh(shape, bare, 2);
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
    // Triangles with a vertex past the count are left out, the others kept.
    MeshShapeRecipe some = ThreeToOne();
    // Vertex 9 does not exist, so the second triangle goes and the total area falls from 4 to 3. A
    // bad triangle costs only itself, unlike a sub-mesh of the wrong kind.
    some.subMeshes = {{{0, 1, 2, 3, 4, 9}, kPrimitiveTriangles}};
    UseMesh(shape, MakeShapeMesh(some), 2);
    ASSERT_EQ(shape.GetTriangleTable().size(), 1u);
    EXPECT_FLOAT_EQ(shape.GetTotalTriangleArea(), 3.0f);
}

// Statistical checks with fixed seeds, so a run is repeatable. With 10000 particles a share of
// 0.75 has a standard deviation of about 0.0043, which puts the tolerance of 0.03 near seven
// deviations.
TEST_F(MeshShapeTest, EdgesAndTrianglesFollowTheAreaAndVerticesTheTriangleCount)
{
    constexpr size_t n = 10000;
    for (int mode = 1; mode <= 2; ++mode)
    {
        ShapeModule shape;
        shape.ResetSeed(1234);
        UseMesh(shape, MakeShapeMesh(ThreeToOne()), mode);
        MeshPlaced placed(n);
        PlaceOnMesh(shape, placed);
        size_t large = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f p = placed.Position(i);
            large += p.x < 5.0f;
            EXPECT_EQ(p.z, 0.0f);
            // On the triangle (mode 2) or on its edges (mode 1).
            const float x = p.x < 5.0f ? p.x / 3.0f : p.x - 10.0f, y = p.y / 2.0f;
            // x and y are scaled so that either triangle becomes the unit right triangle, whose
            // inside is x >= 0, y >= 0 and x + y <= 1. For example (1.5, 1, 0) on the large one
            // becomes (0.5, 0.5), which is on its slanted edge.
            EXPECT_GE(x, -1e-5f);
            EXPECT_GE(y, -1e-5f);
            EXPECT_LE(x + y, 1.0f + 1e-5f);
            if (mode == 1)
            {
                // The three edges of the unit triangle are x = 0, y = 0 and x + y = 1, so a point
                // on the outline meets at least one of them.
                EXPECT_TRUE(std::fabs(x) < 1e-4f || std::fabs(y) < 1e-4f || std::fabs(x + y - 1.0f) < 1e-4f) << i;
            }
            EXPECT_NEAR(placed.Velocity(i).z, 2.0f, 1e-5f) << "along the normal at the start speed";
        }
        // The large triangle has 3 of the total area 4, hence 0.75. A choice that ignored area
        // would give about 0.5 and fail.
        EXPECT_NEAR(double(large) / n, 0.75, 0.03) << mode;
    }
    // Vertex mode picks a triangle uniformly, then a corner: vertex 0, in two of three triangles
    // (of very different areas), comes up 2/9 of the time, vertex 5 in one of them 1/9.
    MeshShapeRecipe shared;
    // The three triangles have areas 5000, 0.5 and 0.5. Were vertex mode weighted by area, vertex
    // 0 would come up about a third of the time and vertex 5 almost never, so the shares below
    // tell the two rules apart.
    shared.positions = {Vector3f(0, 0, 0), Vector3f(100, 0, 0), Vector3f(0, 100, 0), Vector3f(-1, 0, 0),
                        Vector3f(0, -1, 0), Vector3f(5, 5, 5), Vector3f(6, 5, 5), Vector3f(5, 6, 5)};
    shared.subMeshes = {{{0, 1, 2, 0, 3, 4, 5, 6, 7}, kPrimitiveTriangles}};
    ShapeModule shape;
    shape.ResetSeed(99);
    UseMesh(shape, MakeShapeMesh(shared), 0);
    MeshPlaced placed(n);
    PlaceOnMesh(shape, placed);
    size_t origin = 0, five = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = placed.Position(i);
        origin += p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
        five += p.x == 5.0f && p.y == 5.0f && p.z == 5.0f;
        EXPECT_EQ(placed.Velocity(i).x, 2.0f) << "no normals: along +x";
    }
    // A triangle is taken with chance 1/3 and then a corner with 1/3, which is 1/9 per corner.
    // Vertex 0 is a corner of two triangles, so it gets 2/9.
    EXPECT_NEAR(double(origin) / n, 2.0 / 9.0, 0.02);
    EXPECT_NEAR(double(five) / n, 1.0 / 9.0, 0.02);
}

TEST_F(MeshShapeTest, TheMaterialIndexPicksOneSubMeshAndStripsGiveTheirRealTriangles)
{
    MeshShapeRecipe recipe = ThreeToOne();
    // Sub-mesh 1 a strip over the second triangle and a fourth vertex, with a degenerate turn.
    recipe.positions.push_back(Vector3f(11, 2, 0));
    recipe.normals.push_back(Vector3f(0, 0, 1));
    // The strip's windows of three are (3,4,5), (4,5,5), (5,5,5), (5,5,4) and (5,4,6). The middle
    // three repeat a vertex and have no area, so only the first and last enter the table. With the
    // single triangle of sub-mesh 0 that makes three.
    recipe.subMeshes = {{{0, 1, 2}, kPrimitiveTriangles}, {{3, 4, 5, 5, 5, 4, 6}, kPrimitiveTriangleStrip}};
    Mesh* mesh = MakeShapeMesh(recipe);
    struct Case
    {
        bool useIndex;
        // index is what the test sets and wantIndex what the cache update leaves in the module
        // after clamping to the two sub-meshes: 5 becomes 1 and -3 becomes 0.
        int index, wantIndex;
        size_t triangles;
        // Whether some of the 400 particles must land at x below 5, on sub-mesh 0, or at x of 5
        // and more, on sub-mesh 1.
        bool onFirst, onSecond;
        const char* what;
    } cases[] = {
        {false, 0, 0, 3, true, true, "every sub-mesh"},
        {true, 5, 1, 2, false, true, "past the last: the last"},
        {true, -3, 0, 1, true, false, "negative: sub-mesh 0"},
    };
    for (const Case& c : cases)
    {
        ShapeModule shape;
        shape.useMeshMaterialIndex = c.useIndex;
        shape.meshMaterialIndex = c.index;
        UseMesh(shape, mesh, 2);
        EXPECT_EQ(shape.meshMaterialIndex, c.wantIndex) << c.what;
        EXPECT_EQ(shape.GetTriangleTable().size(), c.triangles) << c.what;
        MeshPlaced placed(400);
        // With every sub-mesh in the table the areas are 3, 1 and 1, so about 240 particles fall
        // on the first sub-mesh and 160 on the second. That is ample for both flags to be set.
        PlaceOnMesh(shape, placed);
        bool first = false, second = false;
        for (size_t i = 0; i < 400; ++i)
        {
            const Vector3f p = placed.Position(i);
            (p.x < 5.0f ? first : second) = true;
            if (p.x >= 5.0f)
            {
                // The two strip triangles share the edge from vertex 4 to vertex 5 and fill the
                // rectangle from (10, 0) to (11, 2), which gives these limits.
                EXPECT_GE(p.x, 10.0f - 1e-5f) << c.what;
                EXPECT_LE(p.x, 11.0f + 1e-5f) << c.what;
                EXPECT_LE(p.y, 2.0f + 1e-5f) << c.what;
            }
        }
        EXPECT_EQ(first, c.onFirst) << c.what;
        EXPECT_EQ(second, c.onSecond) << c.what;
    }
    // The strip's two triangles cover the unit-by-two rectangle: areas 1 and 1.
    ShapeModule strip;
    strip.useMeshMaterialIndex = true;
    strip.meshMaterialIndex = 1;
    UseMesh(strip, mesh, 2);
    EXPECT_FLOAT_EQ(strip.GetTotalTriangleArea(), 2.0f);
    // The index reaches the table only at its next rebuild.
    strip.meshMaterialIndex = 0;
    // Still the strip's two triangles, although the index now names sub-mesh 0, which has one.
    // Only the update that follows makes the table and the index agree.
    EXPECT_EQ(strip.GetTriangleTable().size(), 2u);
    strip.UpdateMeshCache();
    EXPECT_EQ(strip.GetTriangleTable().size(), 1u);
    // The checks after a read clamp the index against the cached mesh.
    strip.meshMaterialIndex = 9;
    // The cached mesh has two sub-meshes, so 9 is clamped to 1. The limit comes from the cached
    // mesh, so without a cache the index has to be left alone, as the next module shows.
    strip.CheckConsistency();
    EXPECT_EQ(strip.meshMaterialIndex, 1);
    ShapeModule uncached;
    uncached.meshMaterialIndex = 9;
    uncached.CheckConsistency();
    EXPECT_EQ(uncached.meshMaterialIndex, 9) << "no mesh, nothing to clamp against";
}

TEST_F(MeshShapeTest, ColoursComeFromTheVerticesOrTheRenderersMaterial)
{
    const uint32_t x = 200, y = 128;
    // Multiplies two bytes and divides by 255 with rounding, using shifts only. Here 200 * 128 +
    // 128 = 25728, its high byte is 100, and (25728 + 100) >> 8 gives 100. A factor of 255 returns
    // the other byte unchanged and a factor of 0 gives 0.
    const uint32_t g = x * y + 128;
    const uint8_t product = static_cast<uint8_t>((g + (g >> 8)) >> 8);
    MeshShapeRecipe coloured = ThreeToOne();
    coloured.colours.assign(6, ColorRGBA32(128, 255, 0, 255));
    Mesh* colouredMesh = MakeShapeMesh(coloured);
    // The same mesh with its colours in a second stream: read through that stream's stride.
    Mesh* twoStreams = MakeShapeMesh(coloured);
    const uint32_t channels = twoStreams->GetAvailableChannels();
    // Same vertex count and channels, only another stream layout. The assertion after it makes
    // sure the colours really moved to stream 1; otherwise this case would just repeat the one
    // before it.
    twoStreams->ResizeVertices(6, channels, channels, twoStreams->GetVertexData().GetChannelFormats(), kSkinnedStreamLayout);
    ASSERT_EQ(twoStreams->GetVertexData().GetChannel(kShaderChannelColor).stream, 1);
    Mesh* plainMesh = MakeShapeMesh(ThreeToOne());
    Material* red = MakeColouredMaterial("_Color", ColorRGBAf(1, 0, 0, 1));
    // Out-of-range components on purpose: 2 is clamped to 1 and -1 to 0, so the tint acts as the
    // bytes (0, 255, 0, 128). The particle (200, 100, 50, 255) then becomes (0, 100, 0, 128).
    Material* tint = MakeColouredMaterial("_TintColor", ColorRGBAf(0, 2, -1, 0.5f));
    struct Case
    {
        Mesh* mesh;
        Material* material; // on a mesh renderer shape when set
        bool useColours;
        // The vertex colour cases use mode 0, where a particle takes one corner's colour whole and
        // the product is exact. The material cases can use the other modes, since their colour is
        // the same over the whole triangle.
        int mode;
        ColorRGBA32 want;
        const char* what;
    } cases[] = {
        {colouredMesh, nullptr, false, 2, ColorRGBA32(200, 100, 50, 255), "colours off: unchanged"},
        {colouredMesh, nullptr, true, 0, ColorRGBA32(product, 100, 0, 255), "vertex colours, the byte product"},
        {twoStreams, nullptr, true, 0, ColorRGBA32(product, 100, 0, 255), "vertex colours in a second stream"},
        {plainMesh, red, true, 2, ColorRGBA32(200, 0, 0, 255), "the material's _Color keeps red and alpha"},
        {plainMesh, red, false, 2, ColorRGBA32(200, 100, 50, 255), "colours off: the material is not read"},
        {plainMesh, tint, true, 1, ColorRGBA32(0, 100, 0, 128), "_TintColor without _Color, clamped"},
    };
    for (const Case& c : cases)
    {
        ShapeModule shape;
        shape.useMeshColors = c.useColours;
        if (c.material != nullptr)
        {
            shape.type = kShapeMeshRenderer;
            shape.meshRenderer = MakeMeshRenderer(*c.mesh, c.material);
            shape.placementMode = c.mode;
            shape.UpdateMeshCache();
        }
        else
            UseMesh(shape, c.mesh, c.mode);
        // Needed for the cases that expect an unchanged colour: with an empty table nothing is
        // placed, and they would pass without testing anything.
        ASSERT_FALSE(shape.GetTriangleTable().empty()) << c.what;
        MeshPlaced placed(8);
        PlaceOnMesh(shape, placed);
        for (size_t i = 0; i < 8; ++i)
        {
            const ColorRGBA32 got = placed.Colour(i);
            // Compared as lists of int so that a failure prints four numbers rather than
            // characters.
            EXPECT_EQ((std::vector<int>{got.r, got.g, got.b, got.a}), (std::vector<int>{c.want.r, c.want.g, c.want.b, c.want.a}))
                << c.what;
        }
    }
    // Weighted corners: a triangle's colours blend by the truncated byte weights, saturating.
    MeshShapeRecipe blend = ThreeToOne();
    // Each triangle has one colour on all its corners, red on the large and green on the small, so
    // the blend does not depend on where in the triangle a particle lands.
    blend.colours = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255),
                     ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 255, 0, 255)};
    ShapeModule shape;
    // useMeshColors is not set here, so this case also relies on a new module having it switched
    // on.
    UseMesh(shape, MakeShapeMesh(blend), 2);
    MeshPlaced placed(64);
    PlaceOnMesh(shape, placed);
    for (size_t i = 0; i < 64; ++i)
    {
        const ColorRGBA32 got = placed.Colour(i);
        const bool large = placed.Position(i).x < 5.0f;
        // Three truncated weights lose at most 2 of 255.
        EXPECT_NEAR(large ? got.r : got.g, large ? 200 : 100, 2) << i;
        // Exact, because a channel that is 0 at all three corners stays 0 whatever the weights
        // are, and truncation cannot add to it.
        EXPECT_EQ(large ? got.g : got.r, 0) << i;
    }
}

// The two rounds differ only in whether the mesh has normals, with the same offset and scale. The
// offset needs a normal to act along, so without one the z of a particle stays at 0.
TEST_F(MeshShapeTest, WithoutNormalsTheOffsetDoesNothingAndParticlesLeaveAlongX)
{
    MeshShapeRecipe recipe = ThreeToOne();
    recipe.normals.clear();
    for (const bool normals : {false, true})
    {
        MeshShapeRecipe used = recipe;
        if (normals)
            used.normals.assign(6, Vector3f(0, 0, 1));
        ShapeModule shape;
        shape.meshNormalOffset = 5.0f;
        shape.meshScale = 2.0f;
        UseMesh(shape, MakeShapeMesh(used), 2);
        MeshPlaced placed(32);
        PlaceOnMesh(shape, placed);
        for (size_t i = 0; i < 32; ++i)
        {
            // The offset adds 5, not 10: it is a distance along the normal that meshScale does not
            // multiply. The vertices themselves are scaled, so y may reach 2 * 2 = 4.
            EXPECT_EQ(placed.Position(i).z, normals ? 5.0f : 0.0f);
            EXPECT_LE(placed.Position(i).y, 4.0f + 1e-5f) << "scaled by 2";
            const Vector3f v = placed.Velocity(i);
            EXPECT_NEAR(normals ? v.z : v.x, 2.0f, 1e-5f);
        }
    }
}

TEST_F(MeshShapeTest, TheCacheFollowsTheMeshAndTheRendererAndHeldDataOutlivesAChange)
{
    Mesh* mesh = MakeShapeMesh(ThreeToOne());
    ParticleSystem* system = MakeSystem("Emitter");
    // The module has to belong to a system here, because mesh messages reach the cache through the
    // owning system. A free-standing ShapeModule has none.
    ShapeModule& shape = system->GetShapeModule();
    UseMesh(shape, mesh, 2);
    ASSERT_EQ(shape.GetCachedMesh(), mesh);
    EXPECT_FLOAT_EQ(shape.GetCachedMeshBounds().GetMax().x, 11.0f);
    // "OnDidModifyMesh" reaches the system through the user list: the cache goes, the next
    // acquire rebuilds it from the new vertices.
    std::vector<Vector3f> moved = ThreeToOne().positions;
    for (Vector3f& p : moved)
        p.z = 7.0f;
    // Setting the vertices is enough to send the message. The cache is dropped at once but rebuilt
    // only by the acquire further down, so GetCachedMesh is null in between.
    mesh->SetVertices(moved.data(), 6);
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.AcquireMeshData(identity);
    EXPECT_EQ(shape.GetCachedMesh(), mesh);
    ASSERT_TRUE(shape.HoldsMeshData());
    // Changed while held: the mesh copies its data, the held one stays whole until the release.
    const SharedMeshData* held = mesh->GetSharedMeshData();
    for (Vector3f& p : moved)
        p.z = -3.0f;
    // The module's reference makes the data shared, so the mesh has to write to a copy. The old
    // block stays alive through that reference alone, and held must not be read after the release;
    // here only the pointer is compared.
    mesh->SetVertices(moved.data(), 6);
    EXPECT_NE(mesh->GetSharedMeshData(), held);
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    MeshPlaced placed(8);
    // The change cleared the cache: nothing is placed from data no table describes.
    shape.PlaceParticles(main, state, placed.particles, identity, 0, false);
    // Neither 7 from the held vertices nor -3 from the new ones: with the table cleared, the
    // particle stays where it was.
    EXPECT_EQ(placed.Position(0).z, 0.0f);
    shape.ReleaseMeshData();
    EXPECT_FALSE(shape.HoldsMeshData());
    MeshPlaced again(8);
    PlaceOnMesh(shape, again);
    // A full acquire, place and release after the change rebuilds the table and reads the new
    // vertices.
    EXPECT_NEAR(again.Position(0).z, -3.0f, 1e-5f);

    // A destroyed renderer: the next emission finds no mesh and places nothing.
    MeshRenderer* renderer = MakeMeshRenderer(*mesh, nullptr);
    shape.type = kShapeMeshRenderer;
    shape.meshRenderer = renderer;
    shape.UpdateMeshCache();
    EXPECT_EQ(shape.GetCachedMesh(), mesh);
    GameObject* rendered = &renderer->GetGameObject();
    // Taken off the list before it is destroyed, so that the base fixture is not left with a
    // pointer to a dead object.
    objects.erase(std::find(objects.begin(), objects.end(), rendered));
    DestroyObjectChecked(rendered, true);
    MeshPlaced none(8);
    PlaceOnMesh(shape, none);
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
    EXPECT_EQ(none.Position(0).z, 0.0f);
    // The bounds are reset together with the mesh pointer; a stale box would still report 11 here.
    EXPECT_FLOAT_EQ(shape.GetCachedMeshBounds().GetMax().x, 0.0f);
    // The mesh's deletion message clears the cache too.
    UseMesh(shape, mesh, 2);
    ASSERT_EQ(shape.GetCachedMesh(), mesh);
    // The same rule for assets: TearDown deletes whatever is still listed.
    assets.erase(std::find(assets.begin(), assets.end(), mesh));
    DeleteObjectImmediate(mesh);
    // The cache holds a plain pointer to the mesh, so it would dangle if the deletion message did
    // not clear it.
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
}

TEST(MeshShapeWalk, TargetsTakeTheFirstTriangleReachingThemAndAnOvershootTheLast)
{
    const MeshShapeTriangle table[3] = {{{255, 255, 255, 255}, 3.0f, {0, 1, 2}},
                                        {{255, 255, 255, 255}, 2.0f, {0, 1, 2}},
                                        {{255, 255, 255, 255}, 1.0f, {0, 1, 2}}};
    // The running sums are 3, 5 and 6. Target 0 is reached by the first triangle, and so is 3,
    // since equality counts as reached. 5.5 lies between 5 and 6 and takes the third, and a target
    // just above 6 falls back to the last.
    const float targets[4] = {0.0f, 3.0f, 5.5f, 6.0f + 1e-3f};
    uint32_t chosen[4];
    SelectMeshTriangles4(table, 3, targets, chosen);
    EXPECT_EQ((std::vector<uint32_t>(chosen, chosen + 4)), (std::vector<uint32_t>{0, 0, 2, 2}));
    // No sum compares as greater than or equal to NaN, so that lane never finds its triangle and
    // ends on the last one, like an overshoot. The index stays inside the table.
    const float nan[4] = {std::nanf(""), 1.0f, 1.0f, 1.0f};
    SelectMeshTriangles4(table, 3, nan, chosen);
    EXPECT_EQ(chosen[0], 2u);
}

TEST(MeshShapeWalk, ManyLanesInOneWalkEachTakeWhatTheirOwnWalkTakes)
{
    // Areas with ties and a zero, and targets on the running sums, between them, past the end,
    // below zero, infinite and NaN: each lane of one walk gets what a walk of its own picks.
    std::vector<MeshShapeTriangle> table;
    // In decreasing order, as the real table is. The last triangle has no area, so its running sum
    // equals the one before and no target reaches it first; only a target past the end, or NaN,
    // gives index 9.
    for (float area : {5.0f, 3.0f, 3.0f, 2.5f, 1.0f, 1.0f, 1.0f, 0.25f, 0.1f, 0.0f})
        table.push_back({{255, 255, 255, 255}, area, {0, 1, 2}});
    // Added up in float and in table order, like the walk, so that a target placed exactly on a
    // sum meets the same rounded value there.
    std::vector<float> sums;
    float sum = 0.0f;
    for (const MeshShapeTriangle& t : table)
        sums.push_back(sum += t.area);
    // Eight special targets, then three for each of the ten sums: the sum itself, the next float
    // below and the next above. For the sum 5 these choose triangles 0, 0 and 1.
    std::vector<float> targets = {-1.0f, 0.0f, -0.0f, sum, sum + 1e-3f, INFINITY, std::nanf(""), std::nanf("")};
    for (float s : sums)
        targets.insert(targets.end(), {s, std::nextafter(s, 0.0f), std::nextafter(s, 100.0f)});
    uint32_t seed = 5;
    while (targets.size() < kMeshWalkLanes)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed fit a float exactly and give a fraction from 0 up to but not
        // including 1, which is then spread over the total area. The fixed seed fills the 90 lanes
        // left after the 38 chosen targets.
        targets.push_back(float(seed >> 8) / 16777216.0f * sum);
    }
    std::vector<uint32_t> chosen(kMeshWalkLanes);
    SelectMeshTriangles(table.data(), uint32_t(table.size()), targets.data(), kMeshWalkLanes, chosen.data());
    for (size_t lane = 0; lane < kMeshWalkLanes; ++lane)
    {
        // The reference result: the last triangle unless some sum reaches the target, which covers
        // overshoot, infinity and NaN without a case of their own.
        uint32_t own = uint32_t(table.size() - 1);
        for (uint32_t i = 0; i < sums.size(); ++i)
            if (sums[i] >= targets[lane])
            {
                own = i;
                break;
            }
        EXPECT_EQ(chosen[lane], own) << "lane " << lane << " target " << targets[lane];
    }
}

TEST_F(MeshShapeTest, OneEmissionPlacesWhatGroupByGroupEmissionsPlace)
{
    // Many groups share one walk and draw ahead of it: with a random direction (a draw of the
    // output step) the particles and the generator after them are those of a call per group.
    constexpr size_t n = 601;
    // 601 particles make 150 full groups and one group with a single particle in it. These 604
    // lanes are more than one walk of kMeshWalkLanes takes, so the borders between walks are
    // covered as well.
    Mesh* mesh = MakeShapeMesh(ThreeToOne());
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int mode = 0; mode < 3; ++mode)
    {
        ShapeModule shape;
        UseMesh(shape, mesh, mode);
        // The random direction adds a draw to the output step of each group. If the draws were
        // made walk by walk instead of group by group, the generator's order would change and the
        // two runs would part.
        shape.randomDirectionAmount = 0.5f;
        MeshPlaced whole(n + 8), grouped(n + 8);
        shape.AcquireMeshData(identity);
        shape.ResetSeed(77);
        shape.PlaceParticles(main, state, whole.particles, identity, 0, n, false);
        // Starts at 604, the first multiple of four after the partial group, and places one more
        // group. It matches the grouped run only if the earlier calls left the generator in the
        // same state.
        shape.PlaceParticles(main, state, whole.particles, identity, n + 3, n + 7, false);
        // The same seed again, so both runs start from the same generator state. The mesh data
        // stays held across both, as placement needs it and does not release it.
        shape.ResetSeed(77);
        // The last call covers 600 to 601 only. A partial group still takes the draws of a whole
        // one, since each draw steps all four lanes.
        for (size_t first = 0; first < n; first += 4)
            shape.PlaceParticles(main, state, grouped.particles, identity, first, std::min(first + 4, n), false);
        shape.PlaceParticles(main, state, grouped.particles, identity, n + 3, n + 7, false);
        shape.ReleaseMeshData();
        for (size_t i = 0; i < n + 7; ++i)
            for (int c = 0; c < 3; ++c)
            {
                // Exact equality, not a tolerance: the ranges have to be interchangeable bit for
                // bit for the same seed to place the same particles.
                ASSERT_EQ(whole.Position(i)[c], grouped.Position(i)[c]) << "mode " << mode << " particle " << i;
                ASSERT_EQ(whole.Velocity(i)[c], grouped.Velocity(i)[c]) << "mode " << mode << " particle " << i;
            }
    }
}

TEST_F(MeshShapeTest, ScriptedEmissionWithParametersPlacesOnTheMeshAndHoldsNothingAfter)
{
    Mesh* mesh = MakeShapeMesh(ThreeToOne());
    ParticleSystem* system = MakeSystem("Scripted");
    ShapeModule& shape = system->GetShapeModule();
    UseMesh(shape, mesh, 2);
    EmitParams params{};
    // The component does the whole emission here; the test neither acquires nor releases, so the
    // closing check shows that Emit lets go of the mesh data itself.
    system->Emit(params, 12);
    ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_EQ(particles.array_size(), 12u);
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_LE(particles.position[0][i], 11.0f + 1e-4f);
        // An unplaced particle would have the sum 0. On this mesh only the single corner at the
        // origin gives that, so a positive sum shows that the offset was applied.
        EXPECT_GT(particles.position[0][i] + particles.position[1][i], 0.0f) << "on the mesh, not at the emitter";
    }
    EXPECT_FALSE(shape.HoldsMeshData());
}

// The skinned kind: one bone moved by T moves every emitted point by T, as the system sees it.
TEST_F(MeshShapeTest, ASkinnedMeshEmitsFromItsBonesInTheSystemsSpace)
{
    MeshShapeRecipe recipe = ThreeToOne();
    Mesh* mesh = MakeShapeMesh(recipe);
    Matrix4x4f identity;
    identity.SetIdentity();
    // An identity bind pose means the bone's own matrix is the whole deformation, which keeps the
    // expected positions easy to work out.
    mesh->SetBindposes(&identity, 1);
    std::vector<BoneInfluence> weights(6);
    for (BoneInfluence& w : weights)
        w.weight[0] = 1.0f;
    // Each vertex puts its full weight on its first influence, so no blending between bones enters
    // the result.
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 6));
    // A blend shape lifting every vertex by 0.5 along z at full weight.
    const std::vector<Vector3f> lift(6, Vector3f(0, 0, 0.5f)), noNormals(6, Vector3f(0, 0, 0));
    mesh->AddBlendShapeFrame("lift", 100.0f, lift.data(), 6, noNormals.data(), 6, nullptr, 0);
    GameObject* boneObject = CreateGameObjectWithComponents("Bone", "Transform", nullptr);
    objects.push_back(boneObject);
    auto* bone = static_cast<Transform*>(boneObject->QueryComponentByType(*TypeOf<Transform>()));
    bone->SetPosition(Vector3f(0, 0, 4));
    GameObject* skinnedObject = CreateGameObjectWithComponents("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    objects.push_back(skinnedObject);
    auto* skinned = static_cast<SkinnedMeshRenderer*>(skinnedObject->QueryComponentByType(*TypeOf<SkinnedMeshRenderer>()));
    skinned->SetSharedMesh(mesh);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone));
    skinned->SetBones(bones);
    skinned->SetRootBone(bone);

    ShapeModule shape;
    shape.type = kShapeSkinnedMeshRenderer;
    shape.skinnedMeshRenderer = skinned;
    shape.placementMode = 2;
    shape.UpdateMeshCache();
    ASSERT_FALSE(shape.GetTriangleTable().empty());
    // The renderer's own object has a Transform too; the root bone takes precedence over it.
    EXPECT_EQ(shape.GetRendererTransform(), bone) << "the root bone";
    // The system sits at x = 1: its world-to-local takes 1 off x.
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    worldToLocal.SetTranslate(Vector3f(-1, 0, 0));
    MeshPlaced placed(32);
    PlaceOnMesh(shape, placed, &worldToLocal);
    for (size_t i = 0; i < 32; ++i)
    {
        // A vertex at (0, 0, 0) goes to (0, 0, 4) with the bone and to (-1, 0, 4) in the system's
        // space, so z is 4 for all particles and x begins at -1.
        EXPECT_NEAR(placed.Position(i).z, 4.0f, 1e-5f) << i;
        EXPECT_GE(placed.Position(i).x, -1.0f - 1e-5f) << i;
    }
    EXPECT_FALSE(shape.HoldsMeshData());
    // The blend shape goes first, then the bone.
    skinned->SetBlendShapeWeight(0, 100.0f);
    MeshPlaced lifted(32);
    PlaceOnMesh(shape, lifted, &worldToLocal);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_NEAR(lifted.Position(i).z, 4.5f, 1e-5f) << i;
}
} // namespace

namespace
{
// A mesh renderer shape emits from the renderer's transform, not the system's, and its bounds
// are the renderer's.
TEST_F(MeshShapeTest, ARendererShapeEmitsFromTheRenderersTransformAndBounds)
{
    MeshShapeRecipe recipe;
    // A unit square centred on the origin, so its extent is 0.5 to each side.
    recipe.positions = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)};
    recipe.subMeshes = {{{0, 1, 2, 0, 2, 3}, kPrimitiveTriangles}};
    Mesh* mesh = MakeShapeMesh(recipe);
    MeshRenderer* renderer = MakeMeshRenderer(*mesh, nullptr);
    static_cast<Transform*>(renderer->GetGameObject().QueryComponentByType(*TypeOf<Transform>()))->SetPosition(Vector3f(3, 0, 0));
    ParticleSystem* system = MakeSystem("Follower");
    // In world space the stored positions show where the renderer stands, which the range check at
    // the end relies on.
    system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
    ShapeModule& shape = system->GetShapeModule();
    shape.type = kShapeMeshRenderer;
    shape.meshRenderer = renderer;
    shape.placementMode = 2;
    shape.UpdateMeshCache();
    MinMaxAABB box;
    // Unit scale and no travel, so the box is the shape's extent alone: 0.5, and not 3.5, because
    // the renderer's position is not part of its local bounds.
    shape.CalculateBounds(box, Vector3f(1, 1, 1), 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(box.m_Max.x, 0.5f) << "the renderer's local bounds";
    system->EmitCount(16);
    ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_EQ(particles.array_size(), 16u);
    for (size_t i = 0; i < 16; ++i)
    {
        // The renderer stands at x = 3, so the square covers 2.5 to 3.5. Emission from the
        // system's own transform would give -0.5 to 0.5.
        EXPECT_GE(particles.position[0][i], 2.5f - 1e-4f) << i;
        EXPECT_LE(particles.position[0][i], 3.5f + 1e-4f) << i;
    }
}
} // namespace

#include "Runtime/Core/Threads/JobSystem.h"

namespace
{
// Mesh placement inside the frame's update jobs on the real workers, with the mesh changed while
// a frame's jobs may still run.
class MeshShapeFrameTest : public MeshShapeTest
{
protected:
    void SetUp() override
    {
        MeshShapeTest::SetUp();
        // The job system belongs to the process and may already be running from another test, so
        // it is started only when there is none and is left running afterwards.
        if (GetJobQueue() == nullptr)
            InitializeJobSystem(4);
        // A fixed capture rate makes each time update advance by 1/50 second whatever the
        // machine's speed, so the particle counts below can be predicted.
        GetTimeManager()->SetCaptureFramerate(50);
        GetTimeManager()->SetTimeScale(1.0f);
        // Jobs have to finish before the list of live systems is touched. The loop then relies on
        // Stop taking the system off that list, and leaves none from earlier tests to be updated
        // along with this one.
        ParticleSystem::SyncJobs(true);
        dynamic_array<ParticleSystem*>& live = GetParticleSystemManager()->liveSystems;
        while (!live.empty())
            live.back()->Stop(true);
    }
    void TearDown() override
    {
        // The workers may still use the systems and mesh data that the base teardown is about to
        // destroy, so they are waited for first. The time manager is shared, hence the reset of
        // the capture rate.
        ParticleSystem::SyncJobs(true);
        GetTimeManager()->SetCaptureFramerate(0);
        MeshShapeTest::TearDown();
    }
};

TEST_F(MeshShapeFrameTest, UpdateJobsPlaceOnTheMeshAndTheFrameLetsItsDataGo)
{
    Mesh* mesh = MakeShapeMesh(ThreeToOne());
    ParticleSystem* system = MakeSystem("Frames");
    // 200 per second at 0.02 seconds a frame is 4 particles a frame, about 80 over the 20 frames.
    // The lifetime of 5 seconds outlasts the 0.4 seconds simulated, so none of them dies before
    // the count.
    system->GetEmissionModule().rateOverTime.SetScalar(200.0f);
    system->GetInitialModule().startLifetime.SetScalar(5.0f);
    // Without speed a particle stays where it was placed, so its z still tells at the end whether
    // it came from the old vertices at 0 or the new ones at 1.
    system->GetInitialModule().startSpeed.SetScalar(0.0f);
    system->GetMainSettings().looping = true;
    ShapeModule& shape = system->GetShapeModule();
    UseMesh(shape, mesh, 2);
    system->Play(false);
    std::vector<Vector3f> moved = ThreeToOne().positions;
    for (int frame = 0; frame < 20; ++frame)
    {
        GetTimeManager()->Update();
        ParticleSystem::BeginUpdateAll();
        if (frame == 10)
        {
            // Changed while the frame holds its data: the jobs finish on the old data first.
            for (Vector3f& p : moved)
                p.z = 1.0f;
            // Falls between the begin and the end of the frame, when its update jobs may be
            // running on the workers and the module still holds the mesh data.
            mesh->SetVertices(moved.data(), 6);
        }
        ParticleSystem::EndUpdateAll();
        EXPECT_FALSE(shape.HoldsMeshData()) << frame;
    }
    // The particles may be read on this thread only once no job writes to them.
    ParticleSystem::SyncJobs(true);
    const ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_GT(particles.array_size(), 50u);
    size_t lifted = 0;
    for (size_t i = 0; i < particles.array_size(); ++i)
    {
        const float x = particles.position[0][i], z = particles.position[2][i];
        EXPECT_TRUE((x >= -1e-4f && x <= 3.0f + 1e-4f) || (x >= 10.0f - 1e-4f && x <= 11.0f + 1e-4f)) << i;
        // A z between 0 and 1 would mean that a particle mixed old and new vertices; each one has
        // to come wholly from one state of the mesh.
        EXPECT_TRUE(std::fabs(z) < 1e-5f || std::fabs(z - 1.0f) < 1e-5f) << i;
        lifted += std::fabs(z - 1.0f) < 1e-5f;
    }
    EXPECT_GT(lifted, 0u) << "the frames after the change emit from the new vertices";
    // The frames before the change emitted at z = 0 and those particles are still alive, so the
    // lifted ones cannot be all of them.
    EXPECT_LT(lifted, particles.array_size());
}
} // namespace
