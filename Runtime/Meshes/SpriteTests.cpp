// Sprites and sprite renderers on live objects: the quad mesh, overriding geometry and its refusals,
// bounds, UVs under packing rotations, copy-on-write against render nodes, outlines, the renderer's
// properties, keyword and node paths, and batched drawing into the memory device's dynamic
// geometry buffer.
#include "Runtime/Meshes/SpriteRenderer.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/StoredSpriteTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/SpriteRenderer.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The comma expression runs the five registrar calls left to right while the program's statics are
// initialised, before a test body can start. Its value is the final true, whatever the calls
// return.
const bool s_SpriteClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

// Base fixture for live sprites. The Make helpers record what they create in the two lists below,
// and TearDown destroys it, so a test may simply drop the pointers it was given.
class SpriteTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        // Reading the flag ties the fixture to the registration above. The class lists have to be
        // added before EnsureObjectModelInitialized runs, or Sprite and SpriteRenderer would be
        // unknown when Produce and CreateGameObject ask for them.
        ASSERT_TRUE(s_SpriteClassesAdded);
        TextureDeviceTest::SetUp();
        EnsureObjectModelInitialized();
    }
    void TearDown() override
    {
        // Game objects go first, so the renderers on them are destroyed while their sprites and
        // materials still exist.
        for (GameObject* go : m_GameObjects)
            DestroyObjectChecked(go, false);
        // A test may have destroyed an object itself, as the one with two materials does with its
        // sprite. The pointer may then dangle, so it is only compared with what the stored ID
        // resolves to, and is used when the two agree.
        for (const auto& [object, id] : m_Objects)
            if (Object::IDToPointer(id) == object)
                DestroyObjectChecked(object, false);
        // Last, because the sprites destroyed above still refer to textures that came from the
        // base fixture.
        TextureDeviceTest::TearDown();
    }

    Texture2D* MakeTexture(int width, int height)
    {
        // The texture comes from the base fixture's Make and not from MakeObject, so it does not
        // enter m_Objects.
        Texture2D* texture = Make<Texture2D>("sheet");
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        return texture;
    }
    template <typename T>
    T* MakeObject(const char* name)
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        object->Reset();
        object->AwakeFromLoad(kDefaultAwakeFromLoad);
        object->SetName(name);
        // The ID is stored beside the pointer because TearDown can no longer read it from an
        // object that a test has deleted.
        m_Objects.emplace_back(object, object->GetInstanceID());
        return object;
    }
    // As Sprite.Create makes one.
    Sprite* MakeSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot = {0.5f, 0.5f},
                       float ppu = 100.0f, int meshShape = 0)
    {
        Sprite* sprite = MakeObject<Sprite>("sprite");
        sprite->Initialize(texture, rect, pivot, ppu, 0, meshShape, Vector4f(0, 0, 0, 0), -1.0f);
        // MakeObject has already woken the sprite once, while it was empty. This second wake comes
        // after Initialize has set the texture and rectangle, and it computes the UVs that the
        // tests read straight away.
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        return sprite;
    }
    // Makes a game object with a transform and a sprite renderer. The reference stays good until
    // TearDown destroys the game object. A null sprite is allowed and gives a renderer with
    // nothing to draw.
    SpriteRenderer& MakeRenderer(Sprite* sprite)
    {
        GameObject* go = CreateGameObject("Sprite", true, 0, "Transform", "SpriteRenderer", nullptr);
        m_GameObjects.push_back(go);
        auto& renderer = *static_cast<SpriteRenderer*>(go->QueryComponentByType(SpriteRenderer::s_TypeRecord));
        renderer.SetSprite(GetInstanceIDSafe(sprite));
        return renderer;
    }

    // Through the tolerant reader, as a file with type trees is read.
    static void ReadTolerantly(const StoredForm& stored, Sprite& sprite)
    {
        // The type tree stored with the bytes drives the read, so the data may have an older
        // layout than the current class. The sprite is not woken here: callers first look at the
        // values as read, or damage them, and call AwakeFromLoad themselves.
        MemoryCacheReader source(stored.bytes);
        SafeReadTransfer transfer;
        transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemSerialization)
            .InitRead(source, 0, stored.bytes.size());
        sprite.VirtualTransfer(transfer);
        transfer.GetCachedReader().End();
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<std::pair<Object*, InstanceID>> m_Objects;
};

// Despite the name the points do not form a grid: the same point is repeated count times. That is
// enough for checks that look at the number of vertices and at whether a position lies inside the
// rectangle.
std::vector<Vector2f> Grid(int count, float x, float y)
{
    return std::vector<Vector2f>(size_t(count), Vector2f(x, y));
}
} // namespace

TEST_F(SpriteTest, ASmallSpriteAskingForATightMeshGetsTheQuadYetTakesOverridingGeometry)
{
    Texture2D* texture = MakeTexture(64, 64);
    // The final 1 asks for a tight mesh. The sprite still gets the four-vertex quad, while its
    // settings go on reporting the tight shape, which is checked below.
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 31, 40), Vector2f(0.5f, 0.5f), 100.0f, 1);
    const SpriteMeshData& mesh = *sprite->GetMeshDataIfAny();
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(std::vector<uint16_t>(mesh.indices.begin(), mesh.indices.end()),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_TRUE(sprite->GetRenderData().IsTightMeshShape());
    // Positions are texels relative to the pivot, divided by pixels per unit. Vertex 0 is the
    // upper left corner: (0 - 15.5) / 100 = -0.155 and (40 - 20) / 100 = 0.2.
    EXPECT_FLOAT_EQ(mesh.vertices[0].pos.x, -0.155f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].pos.y, 0.2f);
    // UVs were computed at the wake: corner 3 is the rectangle's lower right.
    EXPECT_FALSE(sprite->GetRenderData().uvDirty);
    EXPECT_FLOAT_EQ(mesh.vertices[3].uv.x, 31.0f / 64.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[3].uv.y, 0.0f);

    // Overriding points are given in texels from the rectangle's lower left corner, not in units
    // around the pivot as the mesh stores them.
    const Vector2f triangle[3] = {{0, 0}, {31, 0}, {0, 40}};
    const uint16_t indices[3] = {0, 1, 2};
    EXPECT_TRUE(sprite->OverrideGeometry(triangle, 3, indices, 3));
    EXPECT_EQ(sprite->GetMeshDataIfAny()->vertices.size(), 3u);
    // No wake lies between the override and this check, so OverrideGeometry has brought the UVs up
    // to date itself: texel 31 of 64.
    EXPECT_FLOAT_EQ(sprite->GetMeshDataIfAny()->vertices[1].uv.x, 31.0f / 64.0f);
}

TEST_F(SpriteTest, OverrideGeometryRefusesWithOneMessageInOrderAndChangesNothing)
{
    Sprite* sprite = MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 20, 10), Vector2f(0.5f, 0.5f), 100.0f, 1);
    const std::vector<Vector2f> many = Grid(65536, 1, 1);
    // Six zero indices make two degenerate triangles. They pass both index rules, since 6 is a
    // multiple of 3 and vertex 0 exists, so the accepted call below depends on the vertices alone.
    std::vector<uint16_t> zeros(6, 0);
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        std::vector<uint16_t> indices;
        int vertexCount;
        const char* message;
    };
    // The first row breaks two rules, too many vertices and 5 indices, and expects the vertex
    // message, which fixes the order of the checks. The other rows break one rule each: 4 is not a
    // multiple of 3, index 3 is one past the last of three vertices, and -0.001 is just left of
    // the rectangle.
    const Case cases[] = {
        {"65536 vertices, even with 5 indices", many, {0, 0, 0, 0, 0}, 65536,
         "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {"4 indices", Grid(3, 1, 1), {0, 1, 2, 0}, 3,
         "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."},
        {"index past the vertices", Grid(3, 1, 1), {0, 1, 3}, 3,
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 3."},
        {"a vertex at -0.001", {{-0.001f, 0}, {1, 1}, {2, 2}}, {0, 1, 2}, 3,
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (20.000000, 10.000000)."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the count of one message covers this call alone.
        LogCapture log;
        EXPECT_FALSE(sprite->OverrideGeometry(c.points.data(), c.vertexCount, c.indices.data(), int(c.indices.size())))
            << c.name;
        // Fatal, because the next line reads the first entry, which would not exist if nothing had
        // been logged.
        ASSERT_EQ(log.Count(), 1u) << c.name;
        EXPECT_EQ(log.Entries()[0].text, c.message) << c.name;
        // Still the quad from MakeSprite: a refused call must leave the old mesh in place.
        EXPECT_EQ(sprite->GetMeshDataIfAny()->vertices.size(), 4u) << c.name;
    }
    // 65535 is the largest vertex count that is accepted, one fewer than in the first refused
    // case.
    LogCapture log;
    const std::vector<Vector2f> most = Grid(65535, 20, 10); // (width, height) itself is inside
    EXPECT_TRUE(sprite->OverrideGeometry(most.data(), 65535, zeros.data(), 6));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(sprite->GetMeshDataIfAny()->vertices.size(), 65535u);
}

TEST_F(SpriteTest, BoundsComeFromTheRectanglePivotAndFlips)
{
    struct Case
    {
        Vector2f pivot;
        bool flipX, flipY;
        Vector3f min, max;
    };
    // 100 x 50 texels at 100 per unit is 1 x 0.5 units, with a fixed 0.1 either way in z. A flip
    // mirrors about the pivot, not the centre: with pivot x 0 the range 0 to 1 becomes -1 to 0,
    // and with pivot y 0 the range 0 to 0.5 becomes -0.5 to 0.
    const Case cases[] = {
        {{0.5f, 0.5f}, false, false, {-0.5f, -0.25f, -0.1f}, {0.5f, 0.25f, 0.1f}},
        {{0.0f, 0.5f}, false, false, {0.0f, -0.25f, -0.1f}, {1.0f, 0.25f, 0.1f}},
        {{0.0f, 0.5f}, true, false, {-1.0f, -0.25f, -0.1f}, {0.0f, 0.25f, 0.1f}},
        {{0.0f, 0.0f}, false, true, {0.0f, -0.5f, -0.1f}, {1.0f, 0.0f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        // No texture is given: the bounds follow from rectangle, pivot and scale alone.
        Sprite* sprite = MakeSprite(nullptr, Rectf(0, 0, 100, 50), c.pivot);
        const AABB box = sprite->GetBounds(c.flipX, c.flipY);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(box.GetMin()[axis], c.min[axis], 1e-6f) << c.pivot.x << " axis " << axis;
            EXPECT_NEAR(box.GetMax()[axis], c.max[axis], 1e-6f) << c.pivot.x << " axis " << axis;
        }
    }
}

TEST_F(SpriteTest, PackingRotationsMapVertexPositionsToTextureCoordinates)
{
    // uvTransform (ppu 1, pivot at texel (10, 20)), rect 8 x 4 at (6, 18), texture 64 x 32.
    SpriteVertex vertex{Vector3f(2.0f, 1.0f, 0.0f), Vector2f(9, 9)};
    const Rectf rect(6, 18, 8, 4);
    const Vector4f transform(1, 10, 1, 20);
    struct Case
    {
        uint32_t rotation;
        Vector2f uv;
    };
    // The rectangle's edges as texture coordinates: 6 + 8 = 14 on the right and 18 + 4 = 22 at the
    // top. The mirrored rotations reflect a coordinate between these edges, so the result stays
    // inside the sprite's own area.
    const float uL = 6.0f / 64, uR = 14.0f / 64, vB = 18.0f / 32, vT = 22.0f / 32;
    // The unrotated result: 2 * 1 + 10 = texel 12 across and 1 * 1 + 20 = texel 21 up. Rotation 1
    // then gives (14 - 12 + 6) / 64 = 8 / 64, and rotation 2 gives (22 - 21 + 18) / 32 = 19 / 32.
    const float uP = 12.0f / 64, vP = 21.0f / 32;
    const Case cases[] = {{0, {uP, vP}},
                          {1, {uR - uP + uL, vP}},
                          {2, {uP, vT - vP + vB}},
                          {3, {uR - uP + uL, vT - vP + vB}},
                          {4, {11.0f / 64, 22.0f / 32}}, // (y, x) through the transform
                          {7, {9, 9}}};                   // unknown: left as it is
    for (const Case& c : cases)
    {
        // The UVs are written in place, so each case starts from a fresh copy. The unknown
        // rotation could not otherwise show the initial (9, 9) left alone.
        SpriteVertex v = vertex;
        ComputeSpriteUVs(&v, 1, 64.0f, 32.0f, Vector2f(0.5f, 0.5f), rect, transform, rect, Vector2f(0, 0), c.rotation);
        EXPECT_FLOAT_EQ(v.uv.x, c.uv.x) << c.rotation;
        EXPECT_FLOAT_EQ(v.uv.y, c.uv.y) << c.rotation;
    }
}

TEST_F(SpriteTest, WritingASpriteWhoseMeshANodeHoldsLeavesTheNodesBlockUntouched)
{
    Sprite* sprite = MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100.0f, 1);
    SpriteRenderer& renderer = MakeRenderer(sprite);
    RenderNodeQueue queue;
    ASSERT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), 0);
    const auto* payload = static_cast<const SpriteRenderingData*>(queue.GetNode(0).payload);
    ASSERT_NE(payload, nullptr);
    // A borrowed pointer. It stays valid after the override because the node in the queue holds
    // its own reference, so the queue must outlive the checks below.
    const SpriteMeshData* held = payload->meshData;
    ASSERT_EQ(held, sprite->GetMeshDataIfAny());
    // One reference is the sprite's and one the node's. A count above one is what makes the next
    // write go to a new block.
    EXPECT_EQ(held->GetRefCount(), 2);

    const Vector2f triangle[3] = {{0, 0}, {32, 0}, {0, 32}};
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(sprite->OverrideGeometry(triangle, 3, indices, 3));
    EXPECT_NE(sprite->GetMeshDataIfAny(), held);
    EXPECT_EQ(held->vertices.size(), 4u) << "the node keeps drawing the quad";
    // The sprite has moved to its new block and given up its share of the old one. What is left is
    // the node's reference.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(sprite->GetMeshDataIfAny()->vertices.size(), 3u);
}

TEST_F(SpriteTest, TheBoundaryOfTwoSeparateSquaresIsOneOutlineHoldingBothLoops)
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // Two squares, each cut along a diagonal, 0-2 and 4-6. Of the 12 triangle sides, 4 belong to
    // the diagonals, which two triangles share. The 8 that remain are the boundary, one outline
    // point for each.
    const uint16_t triangles[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    indices.assign(triangles, triangles + 12);
    const std::vector<Vector2f> vertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 0}, {6, 0}, {6, 1}, {5, 1}};
    std::vector<Vector2f> outline;
    ExtractMeshBoundaryOutline(indices, vertices, outline);
    ASSERT_EQ(outline.size(), 8u) << "the two diagonals are inner edges";
    // Each loop is chained: consecutive points of the first four are one square's corners.
    int left = 0;
    // Counts how many of the first four points belong to the left square, whose x is at most 1
    // while the other starts at 5. Either square may come first, but a count between 0 and 4 would
    // mean the two loops were mixed.
    for (size_t i = 0; i < 4; ++i)
        left += outline[i].x < 2.0f;
    EXPECT_TRUE(left == 4 || left == 0);
}

TEST_F(SpriteTest, TheRendererWritesTextureProperties_AndTheExternalAlphaKeywordOnlyWithAnAlphaTexture)
{
    Texture2D* texture = MakeTexture(16, 8);
    Sprite* plain = MakeSprite(texture, Rectf(0, 0, 16, 8));
    Sprite* split = MakeSprite(texture, Rectf(0, 0, 16, 8));
    // The alpha texture is the one difference between the two sprites, so a change in the keyword
    // can come from nothing else.
    split->GetRenderData().alphaTexture = PPtr<Texture2D>(MakeTexture(16, 8));
    Material* material = MakeObject<Material>("shared");
    // The renderer starts without a sprite so that the material is in place before the first
    // SetSprite. The keyword is switched on the material itself during that call.
    SpriteRenderer& renderer = MakeRenderer(nullptr);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);

    renderer.SetSprite(split->GetInstanceID());
    EXPECT_TRUE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    const ShaderPropertySheet* sheet = renderer.GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    FastPropertyName mainTex, texel, alpha;
    mainTex.Init("_MainTex");
    texel.Init("_MainTex_TexelSize");
    alpha.Init("_AlphaTex");
    // The finders return an index, so zero counts as found and a negative value means the property
    // is absent.
    EXPECT_GE(sheet->FindTexture(mainTex), 0);
    EXPECT_GE(sheet->FindTexture(alpha), 0);
    ASSERT_GE(sheet->FindVector(texel), 0);
    // The z component of the texel size holds the texture's width, 16 here against a height of 8,
    // so swapped dimensions would show.
    EXPECT_EQ(sheet->GetVector(sheet->FindVector(texel)).z, 16.0f);

    renderer.SetSprite(plain->GetInstanceID());
    EXPECT_FALSE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    // The same sprite again does nothing: no keyword pass.
    material->EnableKeyword("ETC1_EXTERNAL_ALPHA");
    renderer.SetSprite(plain->GetInstanceID());
    // A keyword pass for this sprite would have switched the keyword off, as it did above. That it
    // is still on proves that setting the current sprite again returns early.
    EXPECT_TRUE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
}

TEST_F(SpriteTest, TwoMaterialsRefuseTheSingleNodeEveryCallWhileNodePreparationBuildsIt)
{
    Sprite* sprite = MakeSprite(MakeTexture(16, 16), Rectf(0, 0, 16, 16));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    renderer.GetGameObject().SetName("Hero");
    renderer.SetMaterialCount(2);
    RenderNodeQueue queue;
    LogCapture log;
    // Two calls, because the message has to appear on every refusal and not just the first.
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    EXPECT_EQ(log.CountContaining("Hero has more than 1 material attached to its SpriteRenderer. Use Debug Inspector "
                                  "to reset the SpriteRenderer's material list."),
              2u);
    // A refused call must leave no half-filled node behind in the queue.
    EXPECT_EQ(queue.GetNodeCount(), 0);

    SceneNode sceneNode;
    sceneNode.renderer = &renderer;
    const int visible[1] = {0};
    // The same renderer, still with two materials, does get a node on this path: the limit of one
    // material belongs to AddAsRenderNode.
    EXPECT_EQ(PrepareNodesOfList(queue, &sceneNode, visible, 1, 0, 0), 1);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.drawCallback, &DrawSpriteNode);
    EXPECT_EQ(node.batchedDrawCallback, &DrawSpriteNodesBatched);
    EXPECT_EQ(node.batchingFlags, uint32_t(kRenderNodeBatchMergeable));
    EXPECT_EQ(node.nodeFlags, 0u);
    EXPECT_EQ(node.reflectionProbeIndices[1], -1);

    // A destroyed sprite clears the cached pointer: no node on either path.
    DestroyObjectChecked(sprite, false);
    EXPECT_EQ(renderer.GetCachedSprite(), nullptr);
    // Back to one material, so the -1 below can come only from the missing sprite and not from the
    // material count.
    renderer.SetMaterialCount(1);
    EXPECT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    // A second, empty queue, because the first still holds the node built before the sprite was
    // destroyed.
    RenderNodeQueue second;
    EXPECT_EQ(PrepareNodesOfList(second, &sceneNode, visible, 1, 0, 0), 0);
}

TEST_F(SpriteTest, LinearColourSpaceConvertsTheTintBeforeItBecomesBytes)
{
    // Without conversion 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(ColorToDeviceColor32(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)).r, 128);
    m_Settings.m_ActiveColorSpace = 1;
    // The sRGB value 0.5 is about 0.214 in linear light, and 0.214 * 255 rounds to 55. The grey
    // has equal channels, so the result is the same whether or not the device wants red and blue
    // swapped.
    const ColorRGBA32 bytes = ColorToDeviceColor32(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(bytes.r, 55);
    EXPECT_EQ(bytes.g, 55);
    EXPECT_EQ(bytes.b, 55);
    EXPECT_EQ(bytes.a, 255);
}

TEST_F(SpriteTest, AMasterTextureLimitChangeMarksEveryLoadedSpritesUVsStale)
{
    Texture2D* texture = MakeTexture(16, 16);
    Sprite* a = MakeSprite(texture, Rectf(0, 0, 8, 8));
    Sprite* b = MakeSprite(texture, Rectf(8, 8, 8, 8));
    ASSERT_FALSE(a->GetRenderData().uvDirty);
    ASSERT_FALSE(b->GetRenderData().uvDirty);
    // The call is static and names no sprite, yet both must be marked: the change reaches them
    // through the loaded objects, not through a renderer or a node.
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(a->GetRenderData().uvDirty);
    EXPECT_TRUE(b->GetRenderData().uvDirty);
    a->RefreshUVs(false);
    EXPECT_FALSE(a->GetRenderData().uvDirty);
}

TEST_F(SpriteTest, TheStoredFormKeepsPositionsOnlyAndReadsBackThroughTheStreamReader)
{
    Sprite* sprite = MakeSprite(MakeTexture(32, 32), Rectf(4, 8, 16, 8), Vector2f(0.25f, 0.5f), 50.0f, 1);
    // Extra settings bits, so that the comparison after reading back covers more than what
    // Initialize wrote.
    sprite->GetRenderData().settingsRaw |= kSpritePacked | kSpritePackingModeRectangle;
    TypeTree tree;
    GenerateTypeTree(*sprite, tree, kReadWriteFromSerializedFile);
    // The path descends through the array to its element type, which describes how a single vertex
    // is stored.
    const TypeTreeIterator vertex = tree.Root().FindChildByPath("m_RD.vertices.Array.data");
    ASSERT_FALSE(vertex.IsNull());
    EXPECT_STREQ(vertex.Type(), "SpriteVertex");
    EXPECT_EQ(vertex.GetNode().m_Version, 2);
    EXPECT_FALSE(vertex.FindChildByPath("pos").IsNull());
    EXPECT_TRUE(vertex.FindChildByPath("uv").IsNull()) << "UVs are never stored";
    EXPECT_FALSE(tree.Root().FindChildByPath("m_RD.uvTransform").IsNull());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, *sprite, 0);
    Sprite* read = MakeObject<Sprite>("read");
    ReadObjectFromBuffer(*read, bytes, 0);
    EXPECT_EQ(read->GetRect().x, 4.0f);
    EXPECT_EQ(read->GetPixelsToUnits(), 50.0f);
    EXPECT_EQ(read->GetPivot().x, 0.25f);
    // UVs are not in the file, so a sprite just read must say that they still have to be computed.
    EXPECT_TRUE(read->GetRenderData().uvDirty);
    EXPECT_EQ(read->GetRenderData().settingsRaw, sprite->GetRenderData().settingsRaw);
    // Fatal, because vertex 3 is read next.
    ASSERT_EQ(read->GetMeshDataIfAny()->vertices.size(), 4u);
    // Exact comparison is right here: the float is written and read back without arithmetic.
    EXPECT_EQ(read->GetMeshDataIfAny()->vertices[3].pos.x, sprite->GetMeshDataIfAny()->vertices[3].pos.x);
    EXPECT_EQ(read->GetMeshDataIfAny()->indices.size(), 6u);
    EXPECT_EQ(read->GetTexture(), sprite->GetTexture());
}

TEST_F(SpriteTest, VersionOneVerticesWithStoredUVsLoadAndTheirUVsAreReplacedWhenComputed)
{
    StoredSpriteV1 old;
    StoredForm stored;
    MakeStoredForm(old, stored);
    // The name differs from the stored one, so finding "old sprite" afterwards proves that the
    // read replaced it.
    Sprite* sprite = MakeObject<Sprite>("fresh");
    ReadTolerantly(stored, *sprite);
    EXPECT_STREQ(sprite->GetName(), "old sprite");
    const SpriteMeshData& mesh = *sprite->GetMeshDataIfAny();
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.vertices[1].pos.x, 0.5f);
    // 9 lies far outside the 0 to 1 range of the computed UVs, so a stored value cannot be
    // mistaken for a fresh one.
    EXPECT_EQ(mesh.vertices[1].uv.x, 9.0f) << "read as stored";
    EXPECT_EQ(mesh.indices.size(), 6u);
    EXPECT_EQ(sprite->GetPixelsToUnits(), 16.0f);

    // The wake needs a texture size to turn positions into UVs, so the texture has to be set
    // before it.
    sprite->GetRenderData().texture = PPtr<Texture2D>(MakeTexture(16, 16));
    sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Vertex 1 lies 0.5 units * 16 = 8 texels right of the pivot, which is the right edge of the
    // 16-texel texture, so u becomes 1. The block is asked for again because the reference above
    // was taken before the wake.
    EXPECT_FLOAT_EQ(sprite->GetMeshDataIfAny()->vertices[1].uv.x, 1.0f);
    EXPECT_FLOAT_EQ(sprite->GetMeshDataIfAny()->vertices[1].uv.y, 1.0f);
}

TEST_F(SpriteTest, LoadedIndicesPastTheVerticesDropTheMeshBeforeAnythingDrawsIt)
{
    StoredSpriteV1 old;
    // Puts vertex 7 into the second triangle of a mesh that has vertices 0 to 3. The read accepts
    // it; the wake is where indices are checked against the vertex count.
    old.rd.indices[4] = 7;
    StoredForm stored;
    MakeStoredForm(old, stored);
    Sprite* sprite = MakeObject<Sprite>("broken");
    ReadTolerantly(stored, *sprite);
    // Created after the read, so the single expected message is the wake's.
    LogCapture log;
    sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(log.CountContaining("Invalid triangle index array. Some indices are referencing out of bounds vertices. "
                                  "IndexCount: 6, VertexCount: 4."),
              1u);
    EXPECT_TRUE(sprite->GetMeshDataIfAny()->indices.empty());
    SpriteRenderer& renderer = MakeRenderer(sprite);
    RenderNodeQueue queue;
    // The sprite itself still exists, so the renderer gets its node. The payload's null mesh
    // pointer is what says there is nothing to draw.
    ASSERT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), 0);
    EXPECT_EQ(static_cast<SpriteRenderingData*>(queue.GetNode(0).payload)->meshData, nullptr);
}

// Its own suite: the thread-sanitizer suite runs it.
class SpritePreparation : public SpriteTest
{
};

TEST_F(SpritePreparation, WorkersBuildCleanRenderersAndLeaveStaleUVsAndDirtyTransformsToTheMainThread)
{
    InitializeJobSystem(3);
    Texture2D* texture = MakeTexture(16, 16);
    Sprite* fresh = MakeSprite(texture, Rectf(0, 0, 16, 16));
    Sprite* stale = MakeSprite(texture, Rectf(0, 0, 8, 8));
    // 600 divides by both 3 and 5. 120 renderers use the stale sprite, 200 have a dirty transform
    // and 40 of these are both, so 280 fall to the main thread and 320 can be built on workers.
    const int count = 600;
    std::vector<SceneNode> scene(size_t(count) + 1);
    std::vector<int> visible;
    for (int i = 0; i < count; ++i)
    {
        SpriteRenderer& renderer = MakeRenderer(i % 5 == 0 ? stale : fresh);
        if (i % 3 != 0)
            renderer.GetWorldAABB(); // clean: built on a worker unless its sprite's UVs are stale
        scene[size_t(i)].renderer = &renderer;
        visible.push_back(i);
    }
    // A renderer without a sprite gets no node.
    scene[size_t(count)].renderer = &MakeRenderer(nullptr);
    visible.push_back(count);
    // Set after the renderers are made, so nothing that happens while a sprite is assigned can
    // clear the flag before the preparation runs.
    stale->GetRenderData().uvDirty = true;

    RenderNodeQueue queue;
    // 601 renderers are visible but 600 nodes are expected, as the one without a sprite is left
    // out.
    EXPECT_EQ(PrepareNodesOfList(queue, scene.data(), visible.data(), int(visible.size()), 0), count);
    int staleNodes = 0;
    for (int i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        ASSERT_EQ(node.drawCallback, &DrawSpriteNode);
        ASSERT_EQ(node.batchingFlags, uint32_t(kRenderNodeBatchMergeable));
        ASSERT_EQ(node.nodeFlags, 0u);
        const auto* payload = static_cast<const SpriteRenderingData*>(node.payload);
        ASSERT_NE(payload, nullptr);
        // Stale nodes are recognised by the mesh block they share, not by position, so the test
        // does not depend on the order in which workers and main thread add nodes.
        staleNodes += payload->meshData == stale->GetMeshDataIfAny();
    }
    EXPECT_EQ(staleNodes, count / 5);
    EXPECT_TRUE(stale->GetRenderData().uvDirty) << "the main thread draws them with the UVs they have";
    ShutdownJobSystem();
}

// ---- Animation binding

namespace
{
// Stands in for the animation module and notes each registration. It keeps the handler pointer
// without owning it, so the pointer is good only until the class is cleaned up.
class SpriteBindingRecorder : public AnimationModuleInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t customType, CustomBindingHandler* handler) override
    {
        registrations.push_back({classID, customType, handler});
    }
    struct Registration
    {
        int32_t classID;
        int32_t customType;
        CustomBindingHandler* handler;
    };
    std::vector<Registration> registrations;
};

// The class hooks run again with a module present, and once more without it afterwards, so the
// other tests see the renderer's class as it was.
class SpriteBindingTest : public SpriteTest
{
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        // The base SetUp has initialised the classes with no module present. They are taken down
        // first so that initialising them again, now with the recorder installed, registers the
        // binding.
        SpriteRenderer::CleanupClass();
        SetAnimationInterface(&m_Animation);
        SpriteRenderer::InitializeClass();
        SpriteRenderer::PostInitializeClass();
    }
    void TearDown() override
    {
        // Cleaned up while the recorder is still installed, then initialised again without it. The
        // interface no longer points at m_Animation by the time the fixture is destroyed.
        SpriteRenderer::CleanupClass();
        SetAnimationInterface(nullptr);
        SpriteRenderer::InitializeClass();
        SpriteRenderer::PostInitializeClass();
        SpriteTest::TearDown();
    }
    SpriteBindingRecorder m_Animation;
};
} // namespace

TEST_F(SpriteBindingTest, TheSpriteReferenceCurveBindsToSpritesAndSwapsTheRenderersSprite)
{
    ASSERT_EQ(m_Animation.registrations.size(), 1u);
    EXPECT_EQ(m_Animation.registrations[0].classID, SpriteRenderer::kPersistentTypeID);
    EXPECT_EQ(m_Animation.registrations[0].customType, 23);
    const CustomBindingHandler& handler = *m_Animation.registrations[0].handler;

    // The second argument says whether the curve holds object references. The sprite field is
    // accepted only with true, and the colour is refused even then.
    GenericBinding generic;
    EXPECT_FALSE(handler.GenerateBinding("m_Sprite", false, generic)) << "not a float curve";
    EXPECT_FALSE(handler.GenerateBinding("m_Color", true, generic));
    ASSERT_TRUE(handler.GenerateBinding("m_Sprite", true, generic));
    EXPECT_EQ(generic.attribute, 0u);
    EXPECT_EQ(handler.CurveAttributeToSerializedPath(generic), "m_Sprite");

    Sprite* first = MakeSprite(MakeTexture(16, 16), Rectf(0, 0, 16, 16));
    Sprite* second = MakeSprite(MakeTexture(16, 16), Rectf(0, 0, 8, 8));
    SpriteRenderer& renderer = MakeRenderer(first);
    BoundCurve bound;
    // A successful bind returns the type of object the curve's values refer to, here Sprite, not
    // the type of the renderer being animated.
    ASSERT_EQ(handler.BindValue(renderer, generic, bound), Sprite::kPersistentTypeID);
    EXPECT_EQ(bound.targetObject, &renderer);
    EXPECT_EQ(GetBoundCurveHandlerWord(bound), 0u);
    EXPECT_EQ(handler.GetPPtrValue(bound), first->GetInstanceID());
    handler.SetPPtrValue(bound, second->GetInstanceID());
    // The cached pointer has followed at once, so writing through the binding does the same work
    // as SetSprite and not just a change of the stored reference.
    EXPECT_EQ(renderer.GetCachedSprite(), second);
    EXPECT_EQ(handler.GetPPtrValue(bound), second->GetInstanceID());

    GenericBinding other = generic;
    // The sprite binding uses attribute 0. For any other value a refused bind must also leave the
    // caller's curve as it was.
    other.attribute = 1;
    BoundCurve untouched;
    EXPECT_EQ(handler.BindValue(renderer, other, untouched), kNotBound);
    EXPECT_EQ(untouched.targetObject, nullptr);
}

// ---- Drawing on the memory device

namespace
{
class SpriteDrawTest : public SpriteTest
{
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        AdvanceDynamicGeometryFrame();
    }
    // count nodes whose sprites have the given index count (a fan of triangles over a strip of
    // vertices), each at its own x.
    void AddNodes(RenderNodeQueue& queue, int count, int indicesPerSprite)
    {
        Sprite* sprite = MakeSprite(MakeTexture(16, 16), Rectf(0, 0, 16, 16));
        // Six indices is the quad as made. For other counts one triangle's corners are repeated,
        // so the sprite keeps 3 vertices. The count must be a multiple of 3, or OverrideGeometry
        // refuses it.
        if (indicesPerSprite != 6)
        {
            std::vector<Vector2f> points = {{0, 0}, {16, 0}, {0, 16}};
            std::vector<uint16_t> indices;
            for (int i = 0; i < indicesPerSprite; ++i)
                indices.push_back(uint16_t(i % 3));
            ASSERT_TRUE(sprite->OverrideGeometry(points.data(), 3, indices.data(), int(indices.size())));
        }
        // Fetched after the override, which may have given the sprite a new block.
        SpriteMeshData* mesh = &sprite->GetMeshData();
        for (int i = 0; i < count; ++i)
        {
            const int index = queue.Add();
            RenderNode& node = queue.GetNode(index);
            auto* payload = new (queue.GetMainAllocator().Allocate<SpriteRenderingData>()) SpriteRenderingData();
            // One reference for each node, given back by ReleaseSpriteNode. Without it the shared
            // block would be released more often than it was taken.
            mesh->AddRef();
            payload->meshData = mesh;
            node.payload = payload;
            node.cleanupCallback = &ReleaseSpriteNode;
            node.rendererData.worldMatrix.SetIdentity();
            // Element 12 is the x translation of the column-major matrix, so node i stands at x =
            // i and can be recognised in the drawn vertices.
            node.rendererData.worldMatrix[12] = float(i);
            m_Entries.push_back({index, 0});
        }
    }
    void Draw(RenderNodeQueue& queue)
    {
        ScopedCurrentGfxDevice current(m_Memory);
        // The plainest of the four layouts, without normal and tangent: position 12 bytes, colour
        // 4 and UV 8, a stride of 24.
        const uint32_t channels = 0x0d;
        DrawSpriteNodesBatched(queue, m_Entries.data(), int(m_Entries.size()), &channels);
    }

    MemoryGeometryDevice m_Memory;
    std::vector<RenderNodeBatchEntry> m_Entries;
};

// The geometry jobs are on the thread-sanitizer list by their own suite.
class SpriteBatching : public SpriteDrawTest
{
};
} // namespace

TEST_F(SpriteBatching, GroupsOfSixtyFourFillOneDrawUpToTheIndexAndGroupLimits)
{
    InitializeJobSystem(3);
    struct Case
    {
        int sprites;
        int indicesPerSprite;
        std::vector<uint32_t> drawnIndices;
    };
    // 5333 * 6 = 31998 fits under the limit of 31999 indices, and one more quad starts a second
    // draw. With 3 indices the 128 groups run out first: the draw ends at 127 * 64 + 1 = 8129
    // sprites, once the last group has its first sprite, and 71 are left over.
    const Case cases[] = {
        {65, 6, {65 * 6}},
        {5333, 6, {31998}},
        {5334, 6, {31998, 6}},
        {8200, 3, {8129 * 3, (8200 - 8129) * 3}},
    };
    for (const Case& c : cases)
    {
        m_Memory.draws.clear();
        m_Entries.clear();
        AdvanceDynamicGeometryFrame();
        RenderNodeQueue queue;
        AddNodes(queue, c.sprites, c.indicesPerSprite);
        Draw(queue);
        ASSERT_EQ(m_Memory.draws.size(), c.drawnIndices.size()) << c.sprites;
        for (size_t d = 0; d < c.drawnIndices.size(); ++d)
            EXPECT_EQ(m_Memory.draws[d].indices.size(), c.drawnIndices[d]) << c.sprites << " draw " << d;
        // Vertices in world space, indices rebased: sprite 64 (the second group) lies at x 64.
        if (c.sprites == 65)
        {
            const RecordedDraw& draw = m_Memory.draws[0];
            EXPECT_EQ(draw.stride, 24u);
            // Sprite 64 starts at index 64 * 6 = 384. Its own first index is 0, raised by the 64 *
            // 4 = 256 vertices that lie before it.
            EXPECT_EQ(draw.indices[64 * 6], 64 * 4);
            // The quad's left edge is 8 texels from the pivot at 100 per unit, -0.08, moved by the
            // node's x of 64.
            EXPECT_FLOAT_EQ(draw.VertexAt<float>(64 * 4, 0), 64.0f - 0.08f);
            // The vertices are already in world space, so the draw's own matrix must not move them
            // a second time.
            EXPECT_EQ(draw.world.Get(0, 3), 0.0f);
        }
    }
    ShutdownJobSystem();
}

TEST_F(SpriteDrawTest, ASingleNodeDrawsItsFlippedQuadAndARefusedChunkDrawsNothing)
{
    RenderNodeQueue queue;
    AddNodes(queue, 1, 6);
    // Flip and colour are set on the payload directly: the draw reads the node alone and no
    // renderer is involved.
    auto* payload = static_cast<SpriteRenderingData*>(queue.GetNode(0).payload);
    payload->flipX = 1;
    payload->color = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    ScopedCurrentGfxDevice current(m_Memory);
    const uint32_t channels = 0x8f; // normal and tangent too
    DrawSpriteNode(queue, 0, &channels, 0);
    ASSERT_EQ(m_Memory.draws.size(), 1u);
    const RecordedDraw& draw = m_Memory.draws[0];
    // Position 12, normal 12, colour 4, UV 8 and tangent 16 bytes make 52. The offsets read below
    // follow from this: normal z at 12 + 8 = 20, colour at 24 and tangent w at 36 + 12 = 48.
    EXPECT_EQ(draw.stride, 52u);
    // The left edge at -0.08 changes sign under the flip.
    EXPECT_FLOAT_EQ(draw.VertexAt<float>(0, 0), 0.08f) << "x mirrored";
    EXPECT_EQ(draw.VertexAt<float>(0, 20), -1.0f) << "normal (0, 0, -1)";
    EXPECT_EQ(draw.VertexAt<uint32_t>(0, 24) & 0xFFu, 255u) << "red";
    EXPECT_EQ(draw.VertexAt<float>(0, 48), -1.0f) << "tangent w";

    m_Memory.refuseWrites = true;
    AdvanceDynamicGeometryFrame();
    DrawSpriteNode(queue, 0, &channels, 0);
    // Still the one draw from before: when the device hands out no buffer space, the node is
    // skipped without a draw call.
    EXPECT_EQ(m_Memory.draws.size(), 1u);
}
