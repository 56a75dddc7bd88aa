// Billboard assets and renderers on live objects: the asset's property values and bounds, which
// edits reach the renderers, the version-1 rotation flags, node refusals, the camera vectors and
// their save / restore scope, and single and batched drawing into the memory device's dynamic
// geometry buffer (geometry jobs on the job system).
#include "Runtime/Meshes/BillboardRenderer.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/StoredBillboardTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace
{
// The comma operator runs the five registrations from left to right while the statics of this file
// are initialized and leaves true as the value. SetUp asserts on the flag.
const bool s_BillboardClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

constexpr float kPi = std::numbers::pi_v<float>;

// Fixture that keeps what a test creates in two lists, game objects apart from the plain assets
// and materials, so that TearDown can destroy them in that order even when a test stopped early at
// a failed ASSERT.
class BillboardTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_BillboardClassesAdded);
        TextureDeviceTest::SetUp();
        EnsureObjectModelInitialized();
        // The keyword map outlives a single test, and the camera tests, which don't use this
        // fixture, register it under the same condition. Whichever test runs first fills it and
        // the later ones leave it alone.
        if (GetShaderKeywordMap() == nullptr)
            RegisterBuiltinKeywords();
        AdvanceDynamicGeometryFrame();
    }
    void TearDown() override
    {
        // Game objects go first, which takes the renderers away while the assets they are
        // registered with as users still exist.
        for (GameObject* go : m_GameObjects)
            DestroyObjectChecked(go, false);
        // A test may already have destroyed an object itself, as the bounds test does with its
        // asset, so the stored pointer can dangle. It is compared with what its instance ID now
        // resolves to and is not dereferenced before they match.
        for (const auto& [object, id] : m_Objects)
            if (Object::IDToPointer(id) == object)
                DestroyObjectChecked(object, false);
        TextureDeviceTest::TearDown();
    }

    template <typename T>
    T* MakeObject(const char* name)
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        object->Reset();
        object->AwakeFromLoad(kDefaultAwakeFromLoad);
        object->SetName(name);
        // The ID is stored beside the pointer because it could not be read from the object once a
        // test has destroyed it.
        m_Objects.emplace_back(object, object->GetInstanceID());
        return object;
    }
    // A unit quad standing on the origin, two images, drawn with a material.
    BillboardAsset* MakeAsset(bool withMaterial = true)
    {
        // Width 2, height 4 and bottom 1 give local bounds with centre y 1 + 4 / 2 = 3 and extents
        // (1, 2, 1). The transform test and the copy-on-edit check depend on these numbers, so a
        // change here moves their expected values.
        auto* asset = MakeObject<BillboardAsset>("billboard");
        asset->SetWidth(2.0f);
        asset->SetHeight(4.0f);
        asset->SetBottom(1.0f);
        const Vector4f images[2] = {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}};
        asset->SetImageTexCoords(images, 2);
        // Corners run bottom left, bottom right, top left, top right. Vertex 3 is (1, 1), which
        // the draw tests probe because both of its coordinates differ from zero.
        const Vector2f shape[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        asset->SetVertices(shape, 4);
        // Two triangles share the edge between vertices 1 and 2. The second index is 2, a value
        // the batch test looks for after rebasing.
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        asset->SetIndices(indices, 6);
        if (withMaterial)
            asset->SetMaterial(PPtr<Material>(MakeObject<Material>("material")));
        return asset;
    }
    BillboardRenderer& MakeRenderer(BillboardAsset* asset)
    {
        GameObject* go = CreateGameObject("Billboard", true, 0, "Transform", "BillboardRenderer", nullptr);
        m_GameObjects.push_back(go);
        auto& renderer = *static_cast<BillboardRenderer*>(go->QueryComponentByType(BillboardRenderer::s_TypeRecord));
        // The asset may be null here: the refusal test asks for a renderer without one, so the ID
        // is taken through the helper and not through a member call on the pointer.
        renderer.SetBillboard(GetInstanceIDSafe(asset));
        return renderer;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<std::pair<Object*, InstanceID>> m_Objects;
};

// A property that is absent reads as (-1, -1, -1, -1), which keeps it distinct from the zero
// vector that an asset without images really writes.
Vector4f SheetVector(const ShaderPropertySheet& sheet, BuiltinShaderProperty property)
{
    const int index = sheet.FindVector(GetBuiltinShaderProperty(property));
    return index >= 0 ? sheet.GetVector(index) : Vector4f(-1, -1, -1, -1);
}
} // namespace

TEST_F(BillboardTest, PropertyValuesAndBoundsFollowTheSizeAndImages)
{
    auto* empty = MakeObject<BillboardAsset>("empty");
    empty->SetWidth(3.0f);
    empty->SetHeight(5.0f);
    empty->SetBottom(-1.0f);
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetBillboardMaterialProperties(empty->GetData(), sheet);
    EXPECT_EQ(SheetVector(sheet, kShaderPropBillboards_BillboardInfo), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(SheetVector(sheet, kShaderPropBillboards_BillboardSize), Vector4f(3, 5, -1, 0));
    EXPECT_EQ(sheet.FindVector(GetBuiltinShaderProperty(kShaderPropBillboards_BillboardImageTexCoords)), -1)
        << "no images, no array";
    const AABB bounds = empty->GetBounds();
    // The bottom edge lies at -1 and half the height is 2.5, so the centre is at y 1.5. The depth
    // extent equals the x extent, half of width 3, because a billboard can turn about the vertical
    // axis and has to stay inside its box at any angle.
    EXPECT_EQ(bounds.m_Center, Vector3f(0, -1 + 2.5f, 0));
    EXPECT_EQ(bounds.m_Extent, Vector3f(1.5f, 2.5f, 1.5f));

    BillboardAsset* asset = MakeAsset();
    ShaderPropertySheet filled(kMemTempAlloc);
    SetBillboardMaterialProperties(asset->GetData(), filled);
    const Vector4f info = SheetVector(filled, kShaderPropBillboards_BillboardInfo);
    EXPECT_EQ(info.x, 2.0f);
    // The second component is the number of images per radian of a full turn: 2 images over 2π,
    // about 0.318. An asset with no images gives 0, as checked above.
    EXPECT_FLOAT_EQ(info.y, 2.0f / (2.0f * kPi));
    const int array = filled.FindVector(GetBuiltinShaderProperty(kShaderPropBillboards_BillboardImageTexCoords));
    ASSERT_GE(array, 0);
    const ShaderPropertySheet::ArrayInfo images = filled.GetArrayInfo(array);
    ASSERT_EQ(images.size, 2);
    EXPECT_EQ(static_cast<const Vector4f*>(images.data)[1], Vector4f(0.5f, 0, 0.5f, 1));
}

TEST_F(BillboardTest, OnlySizeEditsMarkTheShowingRenderersBoundsDirty)
{
    BillboardAsset* asset = MakeAsset();
    BillboardRenderer& first = MakeRenderer(asset);
    BillboardRenderer& second = MakeRenderer(asset);
    // Each renderer registers itself with the asset as a user. This list is the path by which an
    // edit reaches both of them below.
    EXPECT_EQ(asset->GetUserCount(), 2);
    const Vector2f shape[3] = {{0, 0}, {1, 0}, {0, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    const Vector4f image(0, 0, 1, 1);
    struct Case
    {
        const char* edit;
        std::function<void()> apply;
        bool dirties;
    };
    // The rows depend on their order. The first sets the width to 7, and that makes the later
    // "same width" row an edit with no change, which must not mark anything.
    const Case cases[] = {
        {"width", [&] { asset->SetWidth(7.0f); }, true},
        {"height", [&] { asset->SetHeight(7.0f); }, true},
        {"bottom", [&] { asset->SetBottom(7.0f); }, true},
        {"same width", [&] { asset->SetWidth(7.0f); }, false},
        {"shape", [&] { asset->SetVertices(shape, 3); }, false},
        {"images", [&] { asset->SetImageTexCoords(&image, 1); }, false},
        {"indices", [&] { asset->SetIndices(indices, 3); }, false},
    };
    for (const Case& c : cases)
    {
        // Each row starts from clean bounds on both renderers. The flags are cleared after the
        // update, so a mark left by the previous row cannot be taken for the effect of this one.
        first.UpdateTransformInfo();
        first.ClearDirtyBytes();
        second.UpdateTransformInfo();
        second.ClearDirtyBytes();
        c.apply();
        EXPECT_EQ(first.IsBoundsDirty(), c.dirties) << c.edit;
        EXPECT_EQ(second.IsBoundsDirty(), c.dirties) << c.edit;
    }
    first.UpdateTransformInfo();
    EXPECT_EQ(first.GetWorldAABB().m_Extent.y, 3.5f) << "height 7 from the asset";

    // A destroyed asset leaves no dangling cache.
    DestroyObjectChecked(asset, false);
    // The asset's destruction reaches the renderer through OnAssetDestroyed, which nulls the
    // cached pointer; the material count then falls to 0 since there is no asset to take a
    // material from.
    EXPECT_EQ(first.GetCachedBillboard(), nullptr);
    EXPECT_EQ(first.GetMaterialCount(), 0);
}

TEST_F(BillboardTest, VersionOneRotatedImagesReadBackWithNegativeZAndW)
{
    StoredBillboardAssetV1 old;
    old.imageTexCoords.push_back(Vector4f(0, 0, 0.25f, 0.5f));
    old.imageTexCoords.push_back(Vector4f(0.25f, 0, 0.25f, 0.5f));
    old.imageTexCoords.push_back(Vector4f(0.5f, 0, 0.25f, 0.5f));
    // One flag fewer than images: the third image is left as it is.
    old.rotated.push_back(false);
    // This flag belongs to the second image, (0.25, 0, 0.25, 0.5). On reading, a set flag becomes
    // the sign of z and w, giving (0.25, 0, -0.25, -0.5), while the false flag before it leaves
    // the first image as stored.
    old.rotated.push_back(true);
    old.vertices.push_back(Vector2f(0, 0));
    old.indices.push_back(0);
    StoredForm stored;
    MakeStoredForm(old, stored);

    auto* asset = MakeObject<BillboardAsset>("read");
    MemoryCacheReader source(stored.bytes);
    SafeReadTransfer transfer;
    // The transfer is given the type tree of the old layout together with the bytes, so fields are
    // matched against the version 1 description and not against the asset's present one.
    transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemSerialization)
        .InitRead(source, 0, stored.bytes.size());
    asset->VirtualTransfer(transfer);
    transfer.GetCachedReader().End();
    ASSERT_EQ(asset->GetImageCount(), 3);
    const dynamic_array<Vector4f>& images = asset->GetData().imageTexCoords;
    EXPECT_EQ(images[0], Vector4f(0, 0, 0.25f, 0.5f));
    EXPECT_EQ(images[1], Vector4f(0.25f, 0, -0.25f, -0.5f));
    EXPECT_EQ(images[2], Vector4f(0.5f, 0, 0.25f, 0.5f));
    EXPECT_EQ(asset->GetHeight(), 3.0f);
    EXPECT_EQ(asset->GetVertexCount(), 1);
}

TEST_F(BillboardTest, ARendererWithoutAssetOrMaterialAddsNoNode)
{
    RenderNodeQueue queue;
    BillboardRenderer& none = MakeRenderer(nullptr);
    EXPECT_EQ(none.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    none.GetWorldAABB();
    EXPECT_EQ(none.GetRendererData().localAABB.m_Extent, Vector3f(0, 0, 0));
    BillboardRenderer& bare = MakeRenderer(MakeAsset(false));
    EXPECT_EQ(bare.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    // Both refusals return -1 and must also leave the queue empty; the first accepted node below
    // therefore gets index 0.
    EXPECT_EQ(queue.GetNodeCount(), 0);

    BillboardAsset* asset = MakeAsset();
    BillboardRenderer& drawn = MakeRenderer(asset);
    const int index = drawn.AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_EQ(index, 0);
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.drawCallback, &DrawBillboardNode);
    EXPECT_EQ(node.batchedDrawCallback, &DrawBillboardBatchNodes);
    EXPECT_EQ(node.batchingFlags, uint32_t(kRenderNodeBatchMergeable));
    EXPECT_EQ(node.nodeFlags, 0u);
    const auto* payload = static_cast<const BillboardRenderingData*>(node.payload);
    EXPECT_EQ(payload->instanceID, drawn.GetInstanceID());
    // One reference is the asset's own and the other belongs to the node. The edit that follows
    // finds the data shared, which is what makes it copy.
    EXPECT_EQ(payload->data->GetRefCount(), 2) << "the node holds the data";
    // An edit while the node holds the data makes a copy; the node keeps drawing the old one.
    asset->SetWidth(9.0f);
    EXPECT_EQ(payload->data->width, 2.0f);
    EXPECT_EQ(payload->data->GetRefCount(), 1);

    // The camera's preparation path fills the same words: the batcher reads the batching flags.
    SceneNode sceneNode;
    sceneNode.renderer = &drawn;
    const int visible[1] = {0};
    RenderNodeQueue prepared;
    ASSERT_EQ(PrepareNodesOfList(prepared, &sceneNode, visible, 1, 0, 0), 1);
    EXPECT_EQ(prepared.GetNode(0).batchingFlags, uint32_t(kRenderNodeBatchMergeable));
    EXPECT_EQ(prepared.GetNode(0).nodeFlags, 0u);
}

TEST_F(BillboardTest, TheTransformGivesScaleRotationAndAnUnrotatedWorldMatrix)
{
    BillboardRenderer& renderer = MakeRenderer(MakeAsset());
    Transform& transform = *static_cast<Transform*>(renderer.GetGameObject().FindTransform());
    // A quaternion takes half the rotation angle, so -π / 4 here stands for a turn of -π / 2.
    const float half = -kPi / 4.0f; // -90 degrees about y
    transform.SetLocalRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
    transform.SetLocalScale(Vector3f(2, 3, 5));
    transform.SetLocalPosition(Vector3f(10, 0, 0));
    renderer.UpdateTransformInfo();
    // The angle is wrapped into a non-negative turn: -π / 2 + 2π = 3π / 2.
    EXPECT_NEAR(renderer.GetRotation(), 3.0f * kPi / 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(renderer.GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(renderer.GetScaleY(), 3.0f);
    const Matrix4x4f& world = renderer.GetRendererData().worldMatrix;
    // The local scale was (2, 3, 5), yet both x and z carry 2: the z scale of 5 is dropped. The
    // zero at (0, 2) shows that the turn is missing from the matrix; it travels separately as the
    // rotation value.
    EXPECT_FLOAT_EQ(world.Get(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(world.Get(2, 2), 2.0f) << "depth scale is the x scale";
    EXPECT_NEAR(world.Get(0, 2), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(world.Get(0, 3), 10.0f);
    // Asset bounds: centre y 3, extents (1, 2, 1), scaled by (2, 3, 2).
    EXPECT_NEAR(renderer.GetWorldAABB().m_Center.y, 9.0f, 1e-5f);
    EXPECT_NEAR(renderer.GetWorldAABB().m_Extent.x, 2.0f, 1e-5f);
}

TEST(BillboardCamera, VectorsFacingAngleAndTheStraightDownFallback)
{
    // Looking along +z from the origin: tangent (-1, 0, 0) turns to angle π / 2.
    Matrix4x4f identity;
    identity.SetIdentity();
    const BillboardVectors ahead = CalculateBillboardVectors(identity);
    EXPECT_EQ(ahead.tangent, Vector3f(-1, 0, 0));
    EXPECT_EQ(ahead.normal, Vector3f(0, 0, -1));
    EXPECT_FLOAT_EQ(ahead.angle, kPi / 2.0f);

    // Looking straight down: rows x (2, 0, 0) (scaled, not normalized), y (0, 0, 1), z (0, -1, 0).
    Matrix4x4f down;
    down.SetIdentity();
    down.Get(0, 0) = 2.0f;
    down.Get(1, 1) = 0.0f;
    down.Get(1, 2) = 1.0f;
    down.Get(2, 1) = -1.0f;
    down.Get(2, 2) = 0.0f;
    const BillboardVectors fallback = CalculateBillboardVectors(down);
    EXPECT_EQ(fallback.tangent, Vector3f(2, 0, 0)) << "the camera's first axis as it is";
    // The normal is perpendicular to the tangent and the vertical axis and has length 1, although
    // the fallback tangent keeps its length of 2.
    EXPECT_EQ(fallback.normal, Vector3f(0, 0, 1));
    // For the fallback the test pins just the half-open range, zero included and a full turn
    // excluded, which is what the vectors struct promises for its angle.
    EXPECT_GE(fallback.angle, 0.0f);
    EXPECT_LT(fallback.angle, 2.0f * kPi);
}

TEST(BillboardCamera, TheScopeRestoresTheKeywordAndVectorsOnlyWhenItSetThem)
{
    // These tests run without the fixture and can be the first to need keywords. Without the map
    // the keyword index would be -1, which the assertion below rules out before the index is used.
    if (GetShaderKeywordMap() == nullptr)
        RegisterBuiltinKeywords();
    const int keyword = GetBillboardFaceCameraKeyword();
    ASSERT_GE(keyword, 0);
    BuiltinShaderParamValues params;
    ShaderKeywordSet keywords;
    Matrix4x4f identity;
    identity.SetIdentity();
    // This is the outer camera state: keyword on, position (1, 2, 3), facing angle π / 2. The
    // scope has to bring back exactly these values.
    SetupBillboardsForCamera(keywords, params, true, identity, Vector3f(1, 2, 3));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_EQ(params.GetVectorParam(kShaderVecBillboardCameraParams), Vector4f(1, 2, 3, kPi / 2.0f));
    EXPECT_EQ(params.GetVectorParam(kShaderVecBillboardTangent), Vector4f(-1, 0, 0, 0));
    const Vector4f savedNormal = params.GetVectorParam(kShaderVecBillboardNormal);

    // A quarter turn about y, with rows (0, 0, 1), (0, 1, 0) and (-1, 0, 0). It gives facing
    // vectors unlike those of the identity, so a restore that forgot the normal would show.
    Matrix4x4f turned;
    turned.SetIdentity();
    turned.Get(0, 0) = 0.0f;
    turned.Get(0, 2) = 1.0f;
    turned.Get(2, 0) = -1.0f;
    turned.Get(2, 2) = 0.0f;
    {
        BillboardCameraStateScope scope(keywords, params);
        scope.Set(false, turned, Vector3f(7, 8, 9));
        EXPECT_FALSE(keywords.IsEnabled(keyword));
        EXPECT_EQ(params.GetVectorParam(kShaderVecBillboardCameraParams).x, 7.0f);
    }
    EXPECT_TRUE(keywords.IsEnabled(keyword)) << "restored";
    EXPECT_EQ(params.GetVectorParam(kShaderVecBillboardNormal), savedNormal);
    EXPECT_EQ(params.GetVectorParam(kShaderVecBillboardCameraParams), Vector4f(1, 2, 3, kPi / 2.0f));

    // A scope that never set leaves later changes alone.
    {
        // Nothing calls Set here, so the destructor must not write. If it restored regardless, the
        // keyword would come back on and the camera vector would return to (1, 2, 3, π / 2),
        // undoing the two changes made inside the block.
        BillboardCameraStateScope scope(keywords, params);
        keywords.Disable(keyword);
        params.SetVectorParam(kShaderVecBillboardCameraParams, Vector4f(5, 5, 5, 5));
    }
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    EXPECT_EQ(params.GetVectorParam(kShaderVecBillboardCameraParams), Vector4f(5, 5, 5, 5));
}

TEST(BillboardGeometry, IndicesGoInPairsOffsetByTheBaseAndAnOddLastIndexIsWrittenToo)
{
    BillboardAssetData data(kMemTempAlloc);
    // Vertex v is (v, -v), so swapped coordinates or a wrong vertex show up in the values read
    // back.
    for (int v = 0; v < 5; ++v)
        data.vertices.push_back(Vector2f(float(v), float(-v)));
    // Seven indices: three pairs and an odd last one that has to be written alone.
    for (uint16_t i : {0, 1, 2, 2, 3, 4, 4})
        data.indices.push_back(i);
    // The values count up from 1 to 21 through the three instances, so each float found in the
    // output names the instance and the field it came from.
    const BillboardInstance instances[3] = {{&data, 1, 2, 3, 4, 5, 6, 7}, {&data, 8, 9, 10, 11, 12, 13, 14},
                                            {&data, 15, 16, 17, 18, 19, 20, 21}};
    // Both buffers are longer than the output of two instances, by one index and by four bytes.
    // The fill values in that tail reveal a write past the end.
    std::vector<uint16_t> indices(2 * 7 + 1, 0xFFFF);
    std::vector<uint8_t> vertices(2 * 5 * kBillboardVertexStride + 4, 0xAB);
    // The range [1, 3) leaves out instance 0, and output starts at the front of both buffers.
    // Instance 1 uses base vertex 100 and instance 2 uses 100 + 5 = 105, since each has five
    // vertices.
    BuildBillboardGeometry(vertices.data(), indices.data(), data, instances, 1, 3, 100);
    const std::vector<uint16_t> expected = {100, 101, 102, 102, 103, 104, 104,
                                            105, 106, 107, 107, 108, 109, 109, 0xFFFF};
    EXPECT_EQ(indices, expected) << "no index left unwritten, nothing written past the end";
    float v[9];
    // Five vertices of instance 1 come first, so 5 + 3 selects vertex 3 of instance 2, at byte 8 ×
    // 36 = 288.
    memcpy(v, vertices.data() + (5 + 3) * kBillboardVertexStride, sizeof(v));
    // Position of instance 2, then asset vertex (3, -3), then its scale x, scale y, rotation and
    // reserved value.
    const float second[9] = {15, 16, 17, 3, -3, 18, 19, 20, 21};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(v[i], second[i]) << i;
    EXPECT_EQ(vertices.back(), 0xAB);

    EXPECT_TRUE(IsBillboardGeometryDrawable(data));
    // There are five vertices, so 4 is the highest valid index and 5 is the first that must be
    // refused.
    data.indices.push_back(5);
    EXPECT_FALSE(IsBillboardGeometryDrawable(data)) << "an index past the vertices";
}

namespace
{
class BillboardBatching : public BillboardTest
{
protected:
    // count nodes of the asset data, each at its own x; a null asset uses the fixture's quad.
    void AddNodes(RenderNodeQueue& queue, int count, BillboardAsset* asset = nullptr, float scaleX = 1.0f)
    {
        if (asset == nullptr)
            asset = m_Asset != nullptr ? m_Asset : (m_Asset = MakeAsset());
        queue.GetNodes().reserve(queue.GetNodes().size() + size_t(count));
        for (int i = 0; i < count; ++i)
        {
            const int index = queue.Add();
            RenderNode& node = queue.GetNode(index);
            auto* payload =
                new (queue.GetMainAllocator().Allocate<BillboardRenderingData>()) BillboardRenderingData();
            // Each node takes its own reference on the data, and the cleanup callback set below
            // gives it back.
            payload->data = asset->AcquireData();
            payload->scaleX = scaleX;
            payload->rotation = 0.5f;
            node.payload = payload;
            node.cleanupCallback = &ReleaseBillboardNode;
            node.rendererData.worldMatrix.SetIdentity();
            // Element 12 is the x translation. It takes the node's place in the whole batch,
            // counted across several AddNodes calls, so a position found in the vertices tells
            // which node it came from.
            node.rendererData.worldMatrix[12] = float(m_Entries.size());
            m_Entries.push_back({index, 0});
        }
    }
    void Draw(RenderNodeQueue& queue)
    {
        ScopedCurrentGfxDevice current(m_Memory);
        const uint32_t channels = kBillboardChannelMask;
        DrawBillboardBatchNodes(queue, m_Entries.data(), int(m_Entries.size()), &channels);
    }

    MemoryGeometryDevice m_Memory{2, 4 << 20, 1 << 20};
    std::vector<RenderNodeBatchEntry> m_Entries;
    BillboardAsset* m_Asset = nullptr;
};
} // namespace

TEST_F(BillboardBatching, GroupsHoldAtMostTheIndexRangeAndSplitByAsset)
{
    InitializeJobSystem(3);
    struct Case
    {
        const char* name;
        int first;     // quads of the fixture's asset
        int other;     // then quads of a second asset
        int last;      // then quads of the first again
        int unscaled;  // then quads with scale x 0
        std::vector<uint32_t> drawnVertices;
    };
    // Sixteen-bit indices bound a group. 16383 quads have 65532 vertices; one more would make
    // 65536, so the "one past" row expects a second draw of 4 vertices. In "asset changes" the 3
    // and 4 quads of the first asset add up to one draw of 7.
    const Case cases[] = {
        {"one group", 600, 0, 0, 0, {2400}},
        {"full group", 16383, 0, 0, 0, {16383 * 4}},
        {"one past", 16384, 0, 0, 0, {16383 * 4, 4}},
        {"asset changes", 3, 2, 4, 0, {7 * 4, 2 * 4}},
        {"unscaled left out", 2, 0, 0, 5, {2 * 4}},
    };
    for (const Case& c : cases)
    {
        // Entries hold node indices into this iteration's queue and also supply the x positions,
        // so they have to start empty along with it.
        m_Memory.draws.clear();
        m_Entries.clear();
        AdvanceDynamicGeometryFrame();
        RenderNodeQueue queue;
        AddNodes(queue, c.first);
        // The second asset has the same shape and sizes as the first but data of its own. It still
        // expects a separate draw: grouping goes by the data object and not by equal content.
        BillboardAsset* other = c.other > 0 ? MakeAsset() : nullptr;
        if (other != nullptr)
            AddNodes(queue, c.other, other);
        AddNodes(queue, c.last);
        AddNodes(queue, c.unscaled, nullptr, 0.0f);
        Draw(queue);
        ASSERT_EQ(m_Memory.draws.size(), c.drawnVertices.size()) << c.name;
        for (size_t d = 0; d < c.drawnVertices.size(); ++d)
        {
            const RecordedDraw& draw = m_Memory.draws[d];
            EXPECT_EQ(draw.VertexCount(), c.drawnVertices[d]) << c.name << " draw " << d;
            EXPECT_EQ(draw.indices.size(), c.drawnVertices[d] / 4 * 6) << c.name << " draw " << d;
            EXPECT_EQ(draw.stride, kBillboardVertexStride);
        }
        const RecordedDraw& draw = m_Memory.draws[0];
        EXPECT_EQ(draw.world.Get(0, 3), 0.0f) << "world space vertices";
        // Instance 513 (in the second job when there are two) sits at x 513 with its indices rebased.
        const uint32_t probe = std::min<uint32_t>(513, draw.VertexCount() / 4 - 1);
        EXPECT_EQ(draw.indices[probe * 6 + 1], probe * 4 + 2) << c.name;
        // A quad's x equals its slot in the draw just when no second asset comes between. With
        // one, the slots close up while x keeps the batch place.
        if (c.other == 0)
        {
            EXPECT_EQ(draw.VertexAt<float>(probe * 4 + 3, 0), float(probe)) << c.name;
        }
        // In the 36-byte vertex the position takes bytes 0 to 11, the asset vertex 12 to 19, then
        // scale x, scale y, rotation and the reserved value follow at 20, 24, 28 and 32.
        EXPECT_EQ(draw.VertexAt<float>(probe * 4 + 3, 12), 1.0f) << "asset vertex x";
        EXPECT_EQ(draw.VertexAt<float>(probe * 4 + 3, 28), 0.5f) << "rotation";
        if (c.other > 0)
        {
            // The later billboards of the first asset join the first group, in batch order.
            EXPECT_EQ(draw.VertexAt<float>(3 * 4, 0), 5.0f) << c.name;
            // Batch places 3 and 4 belong to the second asset, so its draw begins at x 3.
            EXPECT_EQ(m_Memory.draws[1].VertexAt<float>(0, 0), 3.0f) << c.name;
        }
    }
    ShutdownJobSystem();
    // Each queue has gone out of scope at the end of its iteration and the job system is shut
    // down, so the one reference left is the asset's own.
    EXPECT_EQ(m_Asset->GetData().GetRefCount(), 1) << "the jobs dropped their references";
}

TEST(BillboardGeometry, GroupsOf512OrMoreSplitIntoFloorJobs)
{
    // 1023 stays at one job because the division rounds down. A full group of 16383 gives 31 jobs:
    // thirty of 528 instances and a last one of 528 + 15 = 543.
    const std::pair<int, int> cases[] = {{1, 1}, {511, 1}, {512, 1}, {1023, 1}, {1024, 2}, {16383, 31}};
    for (const auto& [instances, jobs] : cases)
        EXPECT_EQ(GetBillboardJobCount(instances), jobs) << instances;
}

TEST_F(BillboardBatching, ASingleNodeDrawsUnscaledAtTheOriginAndSkipsNonPositiveScales)
{
    RenderNodeQueue queue;
    AddNodes(queue, 1);
    ScopedCurrentGfxDevice current(m_Memory);
    const uint32_t channels = kBillboardChannelMask;
    DrawBillboardNode(queue, 0, &channels, 0);
    ASSERT_EQ(m_Memory.draws.size(), 1u);
    const RecordedDraw& draw = m_Memory.draws[0];
    EXPECT_EQ(draw.stride, 36u);
    EXPECT_EQ(draw.channels, kBillboardChannelMask);
    EXPECT_EQ(draw.VertexAt<float>(3, 0), 0.0f) << "position 0: the world matrix places it";
    EXPECT_EQ(draw.VertexAt<float>(3, 20), 1.0f) << "scale 1";
    EXPECT_EQ(draw.VertexAt<float>(3, 28), 0.5f) << "the node's rotation";
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));

    // Scale x 0 and a negative scale y draw nothing; nor does a refused chunk.
    auto* payload = static_cast<BillboardRenderingData*>(queue.GetNode(0).payload);
    // The three skips are tried one at a time. Each value is set back to 1 before the next
    // attempt, so just one reason for drawing nothing applies to each call.
    payload->scaleX = 0.0f;
    DrawBillboardNode(queue, 0, &channels, 0);
    payload->scaleX = 1.0f;
    payload->scaleY = -1.0f;
    DrawBillboardNode(queue, 0, &channels, 0);
    payload->scaleY = 1.0f;
    m_Memory.refuseWrites = true;
    AdvanceDynamicGeometryFrame();
    DrawBillboardNode(queue, 0, &channels, 0);
    // The one recorded draw is the first; the three later calls added none.
    EXPECT_EQ(m_Memory.draws.size(), 1u);
}

TEST_F(BillboardBatching, AnOddIndexCountLeavesNoUnwrittenIndexInTheBatch)
{
    InitializeJobSystem(2);
    BillboardAsset* triangle = MakeAsset();
    const Vector2f shape[3] = {{0, 0}, {1, 0}, {0, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    triangle->SetVertices(shape, 3);
    triangle->SetIndices(indices, 3);
    RenderNodeQueue queue;
    // 1100 instances split into two jobs of 550. With three vertices per instance and indices 0,
    // 1, 2, instance k writes 3k, 3k + 1 and 3k + 2 into the slots of the same numbers, so each
    // slot must hold its own position. A skipped odd index would break that at slot 3k + 2.
    AddNodes(queue, 1100, triangle);
    Draw(queue);
    ShutdownJobSystem();
    ASSERT_EQ(m_Memory.draws.size(), 1u);
    const RecordedDraw& draw = m_Memory.draws[0];
    ASSERT_EQ(draw.indices.size(), 3300u);
    for (size_t i = 0; i < draw.indices.size(); ++i)
        ASSERT_EQ(draw.indices[i], uint16_t(i)) << i;
}
