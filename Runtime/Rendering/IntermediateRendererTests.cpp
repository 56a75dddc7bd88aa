// The mesh kind of intermediate renderer: the layer and sub-mesh clamps, the node it makes (mesh
// payload, one material, batching flags), no node once its mesh is gone, its own copy of a
// property block, and the lists it joins with or without a camera.
#include "Runtime/Rendering/IntermediateRenderer.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct MeshIntermediateRendererTest : testing::Test
{
    void SetUp() override
    {
        ExecutePendingRuntimeStaticInitializers();
        InstallMeshHooks();
        mesh = std::make_unique<Mesh>();
        mesh->SetSubMeshCount(2, false);
        mesh->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        matrix.SetTranslate(Vector3f(3, 0, 0));
    }
    void TearDown() override { GetGlobalIntermediateRenderers().Clear(); }
    MeshIntermediateRenderer& Last(IntermediateRenderers& list)
    {
        return *static_cast<MeshIntermediateRenderer*>(list.Get(list.GetCount() - 1));
    }

    std::unique_ptr<Mesh> mesh;
    Matrix4x4f matrix;
};
} // namespace

TEST_F(MeshIntermediateRendererTest, LayerAndSubMeshOutOfRangeFallBackToZero)
{
    const struct
    {
        int layer, subMesh, expectLayer, expectSubMesh;
    } cases[] = {{40, 7, 0, 0}, {-1, -2, 0, 0}, {31, 1, 31, 1}, {5, 2, 5, 0}};
    for (const auto& c : cases)
    {
        MeshIntermediateRenderer* renderer =
            CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, c.layer, 1, true, c.subMesh, nullptr);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetLayer(), c.expectLayer) << c.layer;
        EXPECT_EQ(renderer->GetSubsetIndex(), c.expectSubMesh) << c.subMesh;
    }
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 4);
}

TEST_F(MeshIntermediateRendererTest, NodeCarriesTheMeshOneMaterialSlotAndTheBatchingFlags)
{
    MeshIntermediateRenderer& renderer =
        *CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 3, 2, false, 1, nullptr);
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, nullptr);
    ASSERT_EQ(index, 0);
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.layer, 3);
    EXPECT_EQ(node.subMeshIndex, 1);
    EXPECT_EQ(node.meshKey, uintptr_t(mesh->GetMeshIndex()));
    EXPECT_EQ(node.batchingFlags, 3u);
    EXPECT_EQ(node.rendererData.rendererFlags & kRendererTypeMask, uint32_t(kRendererIntermediate));
    EXPECT_EQ((node.rendererData.rendererFlags & kRendererShadowCastingMask) >> kRendererShadowCastingShift, 2u);
    EXPECT_EQ(node.drawCallback, &DrawMeshNode);
    EXPECT_EQ(node.cleanupCallback, &ReleaseMeshNode);
    ASSERT_EQ(node.materialCount, 1);
    EXPECT_EQ(node.materials[0].customRenderQueue, -1); // no material
    EXPECT_FLOAT_EQ(node.GetWorldAABB().m_Center.x, 3.0f);
}

TEST_F(MeshIntermediateRendererTest, AMeshDestroyedBeforeRenderingGivesNoNode)
{
    MeshIntermediateRenderer& renderer =
        *CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    mesh.reset();
    EXPECT_EQ(renderer.GetMesh(), nullptr);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, nullptr), -1);
    EXPECT_EQ(queue.GetNodeCount(), 0);
}

TEST_F(MeshIntermediateRendererTest, BlocksOfEqualHashAreCopiedIntoEachRenderersOwnSheet)
{
    FastPropertyName colour;
    colour.Init("_Color");
    ShaderPropertySheet first(kMemShader), second(kMemShader);
    first.SetVector(colour, Vector4f(1, 0, 0, 1));
    second.SetVector(colour, Vector4f(1, 0, 0, 1));
    first.ComputeHash();
    second.ComputeHash();
    ASSERT_EQ(first.GetHash(), second.GetHash());
    MeshIntermediateRenderer& a = *CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    MeshIntermediateRenderer& b = *CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    a.SetPropertyBlock(first);
    b.SetPropertyBlock(second);
    ASSERT_NE(a.GetCustomProperties(), nullptr);
    ASSERT_NE(b.GetCustomProperties(), nullptr);
    EXPECT_NE(a.GetCustomProperties(), b.GetCustomProperties());
    EXPECT_NE(a.GetCustomProperties(), &first);
    EXPECT_EQ(a.GetCustomProperties()->GetHash(), first.GetHash());
    RenderNodeQueue queue;
    ASSERT_EQ(a.AddAsRenderNode(queue, nullptr), 0);
    EXPECT_EQ(queue.GetNode(0).rendererData.customProperties, a.GetCustomProperties());
}

TEST_F(MeshIntermediateRendererTest, ACameraKeepsItsOwnDrawsUntilItHasRendered)
{
    TestCamera camera;
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, &camera);
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1);
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 1);
    camera.ClearIntermediateRenderers();
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 1);
}
