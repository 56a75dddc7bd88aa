/*
 * Checks the instanced renderer from the draw call to the release of its node. The fixture
 * supplies a unit cube and three matrices, and the tests read results back from the global list or
 * a test camera's list. They cover the merged bounds, the sheet's contents, the choice of list,
 * pool reuse, the reference counts around a queue's lifetime, and a mesh destroyed before its
 * renderer. The global list and the installed draw function outlive a test, so TearDown resets
 * both.
 */
#include "Runtime/GfxDevice/InstancedMeshIntermediateRenderer.h"

#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct InstancedMeshRendererTest : testing::Test
{
    void SetUp() override
    {
        // Runs the registered pool creation before a test draws.
        ExecutePendingRuntimeStaticInitializers();
        InstallMeshHooks();
        cube.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        // Places the instances at x = -10, 0 and 10.
        for (int i = 0; i < 3; ++i)
            matrices[i].SetTranslate(Vector3f(-10.0f + 10.0f * i, 0, 0));
    }
    void TearDown() override
    {
        // Destroys the renderers while the cube they listen to still exists, since fixture members
        // are destroyed after TearDown.
        GetGlobalIntermediateRenderers().Clear();
        SetInstancedNodesDraw(nullptr);
    }
    // Returns the renderer added last. The list must not be empty, and the cast holds because
    // these tests fill the lists only through DrawMeshInstanced.
    InstancedMeshIntermediateRenderer& Added(IntermediateRenderers& list)
    {
        return *static_cast<InstancedMeshIntermediateRenderer*>(list.Get(list.GetCount() - 1));
    }

    ScopedCurrentCameraHooks cameraHooks;
    Mesh cube;
    Matrix4x4f matrices[3];
};

// At namespace scope because the draw callback is a plain function pointer, so the lambda that
// writes these cannot capture locals.
int s_DrawnNodes;
int s_DrawnSheetRefs;
} // namespace

TEST_F(InstancedMeshRendererTest, DrawMeshInstancedBoundsEveryInstanceAndCarriesTheMatrices)
{
    IntermediateRenderers& global = GetGlobalIntermediateRenderers();
    DrawMeshInstanced(cube, 1, nullptr, 1, true, 40, nullptr, matrices, 3, nullptr);
    ASSERT_EQ(global.GetCount(), 1);
    InstancedMeshIntermediateRenderer& renderer = Added(global);

    const Matrix4x4f& matrix = renderer.GetMatrix();
    // The instances span -10.5 to 10.5 in x, so the centre is 0 and the x extent 10.5; y and z
    // keep the cube's 0.5.
    EXPECT_FLOAT_EQ(matrix.Get(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(matrix.Get(1, 3), 0.0f);
    EXPECT_FLOAT_EQ(matrix.Get(2, 3), 0.0f);
    EXPECT_FLOAT_EQ(renderer.GetLocalAABB().m_Extent.x, 10.5f);
    EXPECT_FLOAT_EQ(renderer.GetLocalAABB().m_Extent.y, 0.5f);
    EXPECT_FLOAT_EQ(renderer.GetLocalAABB().m_Extent.z, 0.5f);
    EXPECT_EQ(renderer.GetLayer(), 0); // outside 0-31
    EXPECT_EQ(renderer.GetSubsetIndex(0), 1);
    EXPECT_EQ(renderer.GetShadowCastingMode(), 1);
    EXPECT_TRUE(renderer.GetReceiveShadows());

    const ShaderPropertySheet& sheet = *renderer.GetInstanceSheet();
    FastPropertyName name;
    name.Init("nimbo_ObjectToWorldArray");
    const int index = sheet.FindMatrix(name);
    ASSERT_GE(index, 0);
    const ShaderPropertySheet::ArrayInfo info = sheet.GetArrayInfo(index);
    ASSERT_EQ(info.size, 3);
    // The matrices must arrive byte for byte and in the caller's order.
    EXPECT_EQ(std::memcmp(info.data, matrices, sizeof(matrices)), 0);

    // A source property block is copied beside the matrices; a camera keeps its own renderers.
    ShaderPropertySheet block(kMemShader);
    FastPropertyName tint;
    tint.Init("w10_Tint");
    block.SetFloat(tint, 0.25f);
    TestCamera camera;
    DrawMeshInstanced(cube, 0, nullptr, 0, false, 3, &camera, matrices, 1, &block);
    // Still the one renderer from the first draw, so the second went to the camera alone.
    EXPECT_EQ(global.GetCount(), 1);
    ASSERT_EQ(camera.GetIntermediateRenderers().GetCount(), 1);
    const ShaderPropertySheet& withBlock = *Added(camera.GetIntermediateRenderers()).GetInstanceSheet();
    ASSERT_GE(withBlock.FindFloat(tint), 0);
    EXPECT_EQ(withBlock.GetFloat(withBlock.FindFloat(tint)), 0.25f);
    EXPECT_GE(withBlock.FindMatrix(name), 0);

    DrawMeshInstanced(cube, 0, nullptr, 0, false, 0, nullptr, matrices, 0, nullptr); // nothing to bound
    EXPECT_EQ(global.GetCount(), 1);
}

// Without the rendering library's hooks a camera owns no list: its renderers go to the frame's,
// which destroys them, rather than nowhere.
TEST_F(InstancedMeshRendererTest, WithoutCameraHooksACamerasRenderersGoToTheGlobalList)
{
    // Empty hooks replace the fixture's, which sends DrawMeshInstanced down its fallback although
    // a camera is given.
    GetCurrentCameraHooks() = CurrentCameraHooks();
    TestCamera camera;
    DrawMeshInstanced(cube, 0, nullptr, 0, false, 0, &camera, matrices, 3, nullptr);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 1);
}

TEST_F(InstancedMeshRendererTest, RenderersComeFromTheirPoolAndGoBackToIt)
{
    DrawMeshInstanced(cube, 0, nullptr, 0, false, 0, nullptr, matrices, 3, nullptr);
    MemoryPool* pool = GetInstancedMeshIntermediateRendererPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetAllocSize(), int(sizeof(InstancedMeshIntermediateRenderer)));
    EXPECT_EQ(pool->GetBubbleSize() % 4096, 0);
    // Rounding the bubble up may make room for more than 64 renderers, hence a lower bound and not
    // an exact count.
    EXPECT_GE(pool->GetElementsPerBubble(), 64);
    // Kept only as an address to compare: Clear destroys the object, so it must not be read
    // afterwards.
    void* first = &Added(GetGlobalIntermediateRenderers());
    GetGlobalIntermediateRenderers().Clear();
    DrawMeshInstanced(cube, 0, nullptr, 0, false, 0, nullptr, matrices, 3, nullptr);
    EXPECT_EQ(static_cast<void*>(&Added(GetGlobalIntermediateRenderers())), first); // the freed element again
}

TEST_F(InstancedMeshRendererTest, AddAsRenderNodeGivesAnUnmergeableNodeHoldingTheSheet)
{
    DrawMeshInstanced(cube, 2, nullptr, 0, false, 0, nullptr, matrices, 3, nullptr);
    InstancedMeshIntermediateRenderer& renderer = Added(GetGlobalIntermediateRenderers());
    ShaderPropertySheet* sheet = renderer.GetInstanceSheet();
    RecordingGfxDevice device;
    // Current during AddAsRenderNode, so the mesh upload is recorded and can be counted.
    ScopedCurrentGfxDevice current(device);
    EXPECT_TRUE(cube.IsDeviceDataDirty()); // a new mesh
    {
        // The inner scope ends the queue's life before the final reference counts are checked.
        RenderNodeQueue queue;
        const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
        ASSERT_EQ(index, 0);
        EXPECT_FALSE(cube.IsDeviceDataDirty());
        EXPECT_EQ(device.CountOf("ReleaseSharedDataA"), 1u); // one upload
        const RenderNode& node = queue.GetNode(index);
        EXPECT_EQ(node.batchingFlags, 2u);
        EXPECT_EQ(node.subMeshIndex, 2);
        const auto& payload = *static_cast<const InstancedMeshNodePayload*>(node.payload);
        EXPECT_EQ(payload.sheet, sheet);
        EXPECT_EQ(payload.meshData.sharedMeshData, cube.GetSharedMeshData());
        // One reference is the renderer's and one the node payload's. For the two mesh objects
        // below, the holders are the mesh and the payload.
        EXPECT_EQ(sheet->GetRefCount(), 2);
        EXPECT_EQ(cube.GetSharedMeshData()->GetRefCount(), 2);
        EXPECT_EQ(cube.GetDeviceBuffers()->GetRefCount(), 2);
        node.drawCallback(queue, index, nullptr, 0); // does nothing

        // The batched draw hands each prepared node's sheet on.
        s_DrawnNodes = 0;
        SetInstancedNodesDraw([](const RenderNode&, const MeshRenderingData&, const ShaderPropertySheet& instances,
                                 uint32_t) {
            ++s_DrawnNodes;
            // Read during the draw: still 2, because the batched draw passes the sheet by
            // reference and adds no count.
            s_DrawnSheetRefs = instances.GetRefCount();
        });
        const RenderNodeBatchEntry batch{index, 0};
        const uint32_t channels = 0x7;
        node.batchedDrawCallback(queue, &batch, 1, &channels);
        EXPECT_EQ(s_DrawnNodes, 1);
        EXPECT_EQ(s_DrawnSheetRefs, 2);
    }
    // The queue released its node: the renderer keeps the only references.
    EXPECT_EQ(sheet->GetRefCount(), 1);
    // These remaining references belong to the mesh itself; the renderer has only a plain pointer
    // to the mesh.
    EXPECT_EQ(cube.GetSharedMeshData()->GetRefCount(), 1);
    EXPECT_EQ(cube.GetDeviceBuffers()->GetRefCount(), 1);
}

TEST_F(InstancedMeshRendererTest, ARendererWhoseMeshIsGoneAddsNoNodeAndIsStillReleased)
{
    {
        // Leaving this scope destroys the mesh while its renderer is still in the global list,
        // which triggers OnMeshDestroyed.
        Mesh doomed;
        DrawMeshInstanced(doomed, 0, nullptr, 0, false, 0, nullptr, matrices, 3, nullptr);
    }
    InstancedMeshIntermediateRenderer& renderer = Added(GetGlobalIntermediateRenderers());
    EXPECT_EQ(renderer.GetMesh(), nullptr);
    RenderNodeQueue queue;
    // The null mesh is caught before any upload or allocation, so this test needs no current
    // device.
    EXPECT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    EXPECT_EQ(queue.GetNodeCount(), 0);
    GetGlobalIntermediateRenderers().Clear(); // no dangling listener link to touch
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 0);
}
