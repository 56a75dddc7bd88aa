// Drawing one light's shadow map on the recording device: 1k and 10k mesh-renderer casters of one
// material into a directional map of 1 and 4 cascades (node preparation, sorting, the caster
// passes and their draws), beside the same renderers drawn by the forward opaque pass (node
// preparation, object lists, sorting and the base pass). Counters: "draws" (single draws and
// dynamic batches) per map or pass, "perCaster" the map's time per caster, "perCasterView" per
// caster and cascade drawn, "perObject" the forward pass's time per object; the goal is the
// per-caster cost within 1.5x of perObject.
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/ShadowCastersTestSupport.h"
#include "Runtime/Rendering/ShadowMapDrawing.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
GraphicsCaps ShadowBenchmarkCaps()
{
    GraphicsCaps caps;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.supportsRenderToCubemap = true;
    return caps;
}

// The casters on a grid in front of the camera (and inside the identity cascades' views).
class ShadowBenchmarkWorld
{
public:
    explicit ShadowBenchmarkWorld(int casters)
    {
        m_Scene = std::make_unique<ShadowCasterScene>();
        SetCurrentGfxDeviceForThread(&m_Device);
        SetMainGfxDevice(&m_Device);
        for (int i = 0; i < casters; ++i)
            m_Scene->AddCaster(Vector3f(float(i % 100) * 0.01f - 0.5f, float(i / 100) * 0.005f - 0.5f, 5.0f));
        m_CameraObject = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Camera = FindCameraOfGameObject(m_CameraObject);
    }
    ~ShadowBenchmarkWorld()
    {
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        DestroyObjectChecked(m_CameraObject, true);
        m_Scene.reset();
        SetMainGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
    }

    size_t DrawShadowMap(int cascades)
    {
        ShadowMapJob job;
        m_Scene->FillJob(job, kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
        job.layout.cascadeCount = cascades;
        job.layout.cascadeColumns = cascades > 1 ? 2 : 1;
        // The worst case: every caster reaches every cascade.
        for (ShadowCaster& caster : job.casters)
            caster.cascadeMask = (1u << cascades) - 1u;
        ShadowMapRenderState state;
        state.passContext = GetGlobalShaderState();
        state.dynamicBatching = true; // as the forward loop asks without graphics jobs
        m_Device.ClearCalls();
        RenderTexture* map = RenderShadowMap(job, state);
        if (map != nullptr)
            GetTempBufferManager()->ReleaseTempBuffer(map);
        return Draws();
    }

    size_t DrawForwardOpaque()
    {
        auto* shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        m_Scene->PrepareNodes(shared->nodeQueue);
        RenderLoop& loop = m_Camera->GetRenderLoop();
        RenderLoopContext& context = *RenderLoopContext::Create(*m_Camera, *shared, loop);
        context.PrepareForRender(false, false);
        BuildRenderObjectLists(context.opaqueObjects, context.transparentObjects, context, nullptr, -1);
        CullingResults results;
        results.parameters.renderPath = 1;
        m_Device.ClearCalls();
        DoForwardRenderLoop(context, context.opaqueObjects, results, true, false, true, 0);
        shared->Release(kMemTempJobAlloc);
        return Draws();
    }

private:
    // Single draws and dynamic batches.
    size_t Draws() const { return m_Device.CountOf("DrawBuffers") + m_Device.CountOf("ScheduleDynamicGeometryJobs"); }

    ScopedCameraTestScreen m_Screen{64, 64};
    RecordingGfxDevice m_Device{kGfxRendererNull, ShadowBenchmarkCaps()};
    std::unique_ptr<ShadowCasterScene> m_Scene;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
};

void BM_ShadowMapCasters(benchmark::State& state)
{
    const int casters = int(state.range(0));
    const int cascades = int(state.range(1));
    ShadowBenchmarkWorld world(casters);
    size_t draws = 0;
    for (auto _ : state)
        draws = world.DrawShadowMap(cascades);
    state.counters["draws"] = double(draws);
    state.counters["perCaster"] = benchmark::Counter(double(state.iterations()) * casters,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["perCasterView"] = benchmark::Counter(double(state.iterations()) * casters * cascades,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (draws == 0)
        state.SkipWithError("no caster drawn");
}

void BM_ForwardOpaqueObjects(benchmark::State& state)
{
    const int casters = int(state.range(0));
    ShadowBenchmarkWorld world(casters);
    size_t draws = 0;
    for (auto _ : state)
        draws = world.DrawForwardOpaque();
    state.counters["draws"] = double(draws);
    state.counters["perObject"] = benchmark::Counter(double(state.iterations()) * casters,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (draws == 0)
        state.SkipWithError("no object drawn");
}
} // namespace

BENCHMARK(BM_ShadowMapCasters)->Args({1000, 1})->Args({1000, 4})->Args({10000, 1})->Args({10000, 4})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardOpaqueObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
