// A tight sprite on the player's path: a readable texture holding an opaque disc, written by our
// builder and loaded through the persistent manager, becomes a sprite through Sprite.Create on the
// real runtime. Its traced mesh covers every opaque pixel and fewer transparent ones than the
// rectangle's quad would, and the 2D paths made from the sprite are its one outline.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/AlphaShapeTextureBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Writes a disc texture to a serialized file, loads it back through the persistent manager and has
// a script make a tight sprite of it. The sprite's triangles are then checked pixel by pixel
// against the same shape function that describes the disc, with MeshCovers as a point-in-mesh test
// independent of the tracing code. Last, the mesh counts seen by the script and the 2D path
// generated from the sprite are compared with the native mesh and the disc's radius.
constexpr const char* kOutlineProbe = "Assembly - Probe.dll";

// Gives twice the signed area of the triangle a, b, (x, y) and ignores z. It is positive when the
// point lies left of the line from a to b: with a = (0, 0), b = (1, 0) and the point (0, 1) it is
// 1.
float Twice(const Vector3f& a, const Vector3f& b, float x, float y)
{
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Whether the mesh (in local units around the middle of a 64-pixel block at 100 pixels per unit)
// covers the centre of pixel (x, y).
bool MeshCovers(const SpriteMeshData& mesh, int x, int y)
{
    // Pixel 0 maps to (0.5 - 32) / 100 = -0.315 and pixel 63 to 0.315, so the centres lie evenly
    // around the origin.
    const float px = (float(x) + 0.5f - 32.0f) / 100.0f, py = (float(y) + 0.5f - 32.0f) / 100.0f;
    // Comparing t + 2 with the size keeps an empty index list from underflowing and skips an
    // incomplete last triple.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const Vector3f& a = mesh.vertices[mesh.indices[t]].pos;
        const Vector3f& b = mesh.vertices[mesh.indices[t + 1]].pos;
        const Vector3f& c = mesh.vertices[mesh.indices[t + 2]].pos;
        const float d1 = Twice(a, b, px, py), d2 = Twice(b, c, px, py), d3 = Twice(c, a, px, py);
        // The point is outside only when the signs are mixed, so either winding works. A zero
        // counts as inside, which keeps a pixel centre on an edge shared by two triangles covered.
        if (!((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0)))
            return true;
    }
    return false;
}
} // namespace

TEST(SpriteOutlineLive, ATightSpriteFromALoadedTextureCoversItsOpaquePixelsAndGivesOnePath)
{
    std::string pattern = TemporaryPath("nimbo-spriteoutline-XXXXXX");
    // mkdtemp replaces the X characters in place, so the folder name can only be copied out of the
    // pattern afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const core::string folder = pattern.c_str();
    {
        Texture2D* disc = MakeBuilderAlphaShapeTexture2D("disc", 64, 64, BuilderAlphaShape::kDisc);
        SerializedFileBuilder builder;
        builder.AddObject(2, *disc);
        ASSERT_TRUE(builder.WriteToFile(folder + "/sharedassets0.assets"));
        // The built texture is gone before the load, so what the test uses below comes from the
        // file.
        DeleteObjectImmediate(disc);
    }
    PathTablePersistentManager& manager = *GetPersistentManager();
    // The file ID must be the 2 under which the builder stored the disc.
    const InstanceID id =
        manager.GetInstanceIDFromPathAndFileID((folder + "/sharedassets0.assets").c_str(), 2);
    Texture2D* texture = dynamic_cast<Texture2D*>(manager.LoadObject(id));
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->IsReadable());

    ScriptingInvocation create(kOutlineProbe, "", "SpriteOutlineProbe", "CreateTight");
    create.AddObject(ScriptingWrapperFor(texture));
    create.AddInt(64);
    Sprite* sprite = ScriptingObjectToNative<Sprite>(create.Invoke());
    ASSERT_NE(sprite, nullptr);
    // The reference points into the sprite's own data, so the sprite has to stay alive until the
    // last use of the mesh.
    const SpriteMeshData& mesh = *sprite->GetMeshDataIfAny();
    EXPECT_GT(mesh.vertices.size(), 4u) << "a traced mesh, not the quad";
    EXPECT_TRUE(sprite->GetRenderData().IsTightMeshShape());

    int transparent = 0, transparentCovered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool covered = MeshCovers(mesh, x, y);
            if (BuilderAlphaShapeCovers(BuilderAlphaShape::kDisc, 64, 64, x, y))
                EXPECT_TRUE(covered) << "opaque pixel " << x << "," << y;
            else
            {
                ++transparent;
                transparentCovered += covered ? 1 : 0;
            }
        }
    // With the quad both counts would be equal, so staying under half shows that the trace cuts
    // away the corners.
    EXPECT_LT(transparentCovered, transparent / 2) << "the quad would cover all " << transparent;

    ScriptingInvocation describe(kOutlineProbe, "", "SpriteOutlineProbe", "Describe");
    describe.AddObject(ScriptingWrapperFor(sprite));
    const std::string seen =
        ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(describe.Invoke())).c_str();
    EXPECT_EQ(seen, std::to_string(mesh.vertices.size()) + " " + std::to_string(mesh.indices.size()));

    Polygon2D paths;
    paths.GenerateFromSprite(*sprite, Vector2f(0, 0), 0.25f, 200, true);
    // One path means that the disc gives neither a hole nor a separate piece.
    ASSERT_EQ(paths.GetPathCount(), 1u);
    EXPECT_GE(paths.GetPath(0).size(), 5u);
    for (const Vector2f& point : paths.GetPath(0))
    {
        // The pivot is at the disc's centre, so a point's length is its radius. At 100 pixels per
        // unit the limits 0.22 and 0.33 stand for 22 and 33 pixels, while the block reaches 32
        // from its middle to a side.
        const float r = std::sqrt(point.x * point.x + point.y * point.y);
        EXPECT_GT(r, 0.22f);
        EXPECT_LT(r, 0.33f) << "the disc's edge in local units";
    }

    DestroyObjectChecked(sprite, false);
    DestroyObjectChecked(texture, true);
    // The error_code overload keeps a failed cleanup from throwing out of the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder.c_str(), ignored);
}
