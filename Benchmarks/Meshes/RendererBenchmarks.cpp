// The renderer scene's per-frame work over 10,000 renderers: adding the queued ones to the scene
// (ProcessPendingRenderers) and flattening every renderer into one render-node queue, beside the
// peer of the flattening, copying the same 10,000 RendererData blocks into a std::vector
// (libstdc++). The figure to reach: flattening within 2 times the plain copy.
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kRendererBenchCount = 10000;

class BenchRenderer : public Renderer
{
public:
    BenchRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void UpdateLocalAABB() override { m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); }
    static TypeRecord s_TypeRecord;
};
TypeRecord BenchRenderer::s_TypeRecord;

void RegisterBenchRenderer()
{
    RegisterClassOfType<BenchRenderer>(&Renderer::s_TypeRecord, "", 5028, false, 0, "BenchRenderer");
}

// Before main: whichever benchmark of this executable brings the object model up first registers
// every class the renderers need.
const bool s_RendererClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
                             AddClassListRegistrar(&RegisterRendererClasses), AddClassListRegistrar(&RegisterBenchRenderer),
                             true);

// One set of renderers for the whole run, registered in the scene.
std::vector<BenchRenderer*>& Renderers()
{
    static std::vector<BenchRenderer*> s_Renderers = []
    {
        (void)s_RendererClassesAdded;
        EnsureObjectModelInitialized();
        InstallRendererSceneHooks();
        std::vector<BenchRenderer*> renderers;
        renderers.reserve(kRendererBenchCount);
        for (int i = 0; i < kRendererBenchCount; ++i)
        {
            GameObject* go = CreateGameObject("Bench", true, 0, "Transform", "BenchRenderer", nullptr);
            renderers.push_back(static_cast<BenchRenderer*>(go->QueryComponentByType(BenchRenderer::s_TypeRecord)));
        }
        ProcessPendingRenderers(true);
        return renderers;
    }();
    return s_Renderers;
}

void BM_ProcessPendingRenderers(benchmark::State& state)
{
    std::vector<BenchRenderer*>& renderers = Renderers();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (BenchRenderer* renderer : renderers)
        {
            renderer->RemoveFromScene();
            renderer->SetSceneUpdatePending(true);
        }
        state.ResumeTiming();
        ProcessPendingRenderers(true);
    }
    // The scene may hold other benchmarks' renderers too: each of this set must be in it.
    for (const BenchRenderer* renderer : renderers)
        if (!renderer->IsInScene())
        {
            state.SkipWithError("not every renderer was registered");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kRendererBenchCount);
}
BENCHMARK(BM_ProcessPendingRenderers)->Unit(benchmark::kMicrosecond);

void BM_FlattenToRenderNode(benchmark::State& state)
{
    std::vector<BenchRenderer*>& renderers = Renderers();
    for (auto _ : state)
    {
        // As the node builder does: room for the visible renderers first.
        RenderNodeQueue queue;
        queue.GetNodes().reserve(kRendererBenchCount);
        for (BenchRenderer* renderer : renderers)
            renderer->FlattenToRenderNode(queue, RenderNodeAddRequest());
        benchmark::DoNotOptimize(queue.GetNode(queue.GetNodeCount() - 1).rendererData.sortingKey);
    }
    state.SetItemsProcessed(state.iterations() * kRendererBenchCount);
}
BENCHMARK(BM_FlattenToRenderNode)->Unit(benchmark::kMicrosecond);

// Peer: the same blocks copied into a std::vector.
void BM_CopyRendererDataIntoStdVector(benchmark::State& state)
{
    std::vector<BenchRenderer*>& renderers = Renderers();
    for (auto _ : state)
    {
        std::vector<RendererData> copies;
        copies.reserve(kRendererBenchCount);
        for (BenchRenderer* renderer : renderers)
            copies.push_back(renderer->GetRendererData());
        benchmark::DoNotOptimize(copies.back().sortingKey);
    }
    state.SetItemsProcessed(state.iterations() * kRendererBenchCount);
}
BENCHMARK(BM_CopyRendererDataIntoStdVector)->Unit(benchmark::kMicrosecond);
} // namespace
