// 10,000 mesh renderers prepared into render nodes (the node-preparation job on the job system,
// then its main-thread pass) and drawn through the batched mesh-node draw on the threaded device
// client over the null device, beside the peer: the same 10,000 draws issued by a plain loop
// calling GfxDevice::DrawBuffers with the same buffers. The figure to reach: within 1.3 times the
// plain loop, preparation included.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Measures the path from visible renderers to finished draws, whole and in halves, against a bare
// draw loop. All four benchmarks share the scene that Scene() builds on first use. In the full
// path PrepareNodesOfList turns the visible list into a RenderNodeQueue, the entries name the
// nodes to draw, and DrawMeshNodesBatched issues them. Each benchmark that draws ends its
// iteration with FinishRendering on the shared device, and each reports renderers as items, so
// their rates compare directly.
constexpr int kRendererCount = 10000;
// One bit per shader channel, for the two the quad supplies. The batched draws and the plain loop
// pass the same mask, so they ask for the same vertex data.
constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);

// The comma operators run the registrars from left to right, and the final true only gives the
// variable a value. Scene() names the variable before it starts the object model.
const bool s_MeshRendererClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

// The renderers of one quad, their scene nodes and visible list, on the threaded client.
struct MeshRendererScene
{
    GfxDevice* device = nullptr;
    Mesh* mesh = nullptr;
    std::vector<SceneNode> sceneNodes;
    // Indices into sceneNodes. Here every renderer is visible, so entry i is simply i.
    std::vector<int> visible;
};

MeshRendererScene& Scene()
{
    // Built once, outside any timed loop. The object model and job system come up first, then the
    // device is made current, and only then are the mesh and the renderers created.
    static MeshRendererScene s_Scene = []
    {
        (void)s_MeshRendererClassesAdded;
        EnsureObjectModelInitialized();
        InitializeJobSystem();
        MeshRendererScene scene;
        scene.device = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded);
        SetMainGfxDevice(scene.device);
        SetCurrentGfxDeviceForThread(scene.device);
        scene.mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        const Vector3f positions[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const Vector3f normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        scene.mesh->SetVertices(positions, 4);
        scene.mesh->SetNormals(normals, 4);
        scene.mesh->SetIndices(indices, 6u, 0, kPrimitiveTriangles, true);
        scene.mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < kRendererCount; ++i)
        {
            GameObject* go = CreateGameObject("Bench", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
            static_cast<MeshFilter*>(go->QueryComponentByType(MeshFilter::s_TypeRecord))
                ->SetSharedMesh(scene.mesh->GetInstanceID());
            auto* renderer = static_cast<MeshRenderer*>(go->QueryComponentByType(MeshRenderer::s_TypeRecord));
            renderer->GetWorldAABB();
            SceneNode node;
            node.renderer = renderer;
            scene.sceneNodes.push_back(node);
            scene.visible.push_back(i);
        }
        // Finishes the device's set-up work here, so that it does not fall into the first timed
        // iteration.
        scene.device->FinishRendering();
        return scene;
    }();
    return s_Scene;
}

void BM_MeshRenderersPreparedAndDrawnBatched(benchmark::State& state)
{
    MeshRendererScene& scene = Scene();
    // Allocated once before timing; the loop only overwrites the entries.
    std::vector<RenderNodeBatchEntry> entries(kRendererCount);
    for (auto _ : state)
    {
        // A new queue each iteration, so its growth and teardown count as part of preparation.
        RenderNodeQueue queue;
        const int built = PrepareNodesOfList(queue, scene.sceneNodes.data(), scene.visible.data(), kRendererCount, 0);
        // With fewer nodes than renderers the batched run would draw less than the peer and the
        // comparison would mean nothing, so the benchmark reports an error and leaves the loop.
        if (built != kRendererCount)
        {
            state.SkipWithError("not every renderer gave a node");
            break;
        }
        // Entries follow queue order: the eighth is {7, 0}.
        for (int i = 0; i < built; ++i)
            entries[size_t(i)] = {i, 0};
        const uint32_t channels = kChannels;
        DrawMeshNodesBatched(queue, entries.data(), built, &channels);
        // Inside the timed region because the client is threaded: without it the loop could stop
        // the clock while draws were still waiting to be carried out.
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_MeshRenderersPreparedAndDrawnBatched)->Unit(benchmark::kMillisecond);

// Peer: the same buffers, range and declaration, drawn 10,000 times by a plain loop.
void BM_PlainDrawBuffersLoop(benchmark::State& state)
{
    MeshRendererScene& scene = Scene();
    MeshBuffers buffers;
    SubMeshDrawRange range;
    // The buffers and the range of sub-mesh 0 are looked up once before timing, which leaves only
    // the DrawBuffers calls in the loop.
    scene.mesh->GetMeshBuffers(buffers, kChannels);
    scene.mesh->GetSubMeshDrawRange(range, 0, false);
    for (auto _ : state)
    {
        for (int i = 0; i < kRendererCount; ++i)
            scene.device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1,
                                      buffers.declaration, kChannels);
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_PlainDrawBuffersLoop)->Unit(benchmark::kMillisecond);
} // namespace
// The two halves of the first benchmark apart: preparation (with the queue's teardown) alone, and
// the batched draw of a queue prepared once.
namespace
{
void BM_MeshRenderersPreparedOnly(benchmark::State& state)
{
    MeshRendererScene& scene = Scene();
    for (auto _ : state)
    {
        RenderNodeQueue queue;
        // Keeps the returned node count in use, so the compiler cannot treat the result as dead.
        benchmark::DoNotOptimize(
            PrepareNodesOfList(queue, scene.sceneNodes.data(), scene.visible.data(), kRendererCount, 0));
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_MeshRenderersPreparedOnly)->Unit(benchmark::kMillisecond);
void BM_MeshNodesDrawnBatchedOnly(benchmark::State& state)
{
    MeshRendererScene& scene = Scene();
    // Lives outside the loop because every iteration draws the same nodes from it.
    RenderNodeQueue queue;
    PrepareNodesOfList(queue, scene.sceneNodes.data(), scene.visible.data(), kRendererCount, 0);
    std::vector<RenderNodeBatchEntry> entries(kRendererCount);
    for (int i = 0; i < kRendererCount; ++i)
        entries[size_t(i)] = {i, 0};
    for (auto _ : state)
    {
        const uint32_t channels = kChannels;
        DrawMeshNodesBatched(queue, entries.data(), kRendererCount, &channels);
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_MeshNodesDrawnBatchedOnly)->Unit(benchmark::kMillisecond);
} // namespace
