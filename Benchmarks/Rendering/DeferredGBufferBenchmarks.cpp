// The deferred shading path's G-buffer pass on the recording device: 10k mesh-renderer quads of one
// material whose shader has a deferred and a forward base pass, drawn by the deferred loop
// (node preparation, object lists, the sort and classify jobs, the G-buffer targets and their
// draws; no lights) with 1 and 8 render jobs, beside the same renderers drawn by the forward
// opaque pass in the same run and the same job split. Counters: "draws" per pass and "perObject"
// the pass's time per object; the goal is the G-buffer's perObject within 1.5x of the forward's.
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/ShadowCastersTestSupport.h"
#include "Runtime/Rendering/TestPassShaderTestSupport.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Called from m_Device's initialiser, so the device has these capabilities from construction,
// before any shader or camera is made.
GraphicsCaps GBufferBenchmarkCaps()
{
    GraphicsCaps caps;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.hasDepthTexture = true;
    caps.supportsDeferredShading = true;
    caps.maxMRTs = 8;
    return caps;
}

Shader* MakeGBufferBenchmarkShader(const char* name, std::vector<std::pair<const char*, const char*>> passes)
{
    return MakeAwokenTestPassShader(name, passes);
}

// Owns everything one benchmark run draws with and installs it in process-wide slots: the current
// and main device, the graphics settings manager and the render job settings. The destructor
// empties or restores those slots, so only one world should be alive at a time.
class GBufferBenchmarkWorld
{
public:
    explicit GBufferBenchmarkWorld(int objects)
    {
        m_Scene = std::make_unique<ShadowCasterScene>();
        SetCurrentGfxDeviceForThread(&m_Device);
        SetMainGfxDevice(&m_Device);
        // Made after the device is installed. One shader carries both passes, so the deferred and
        // forward runs use the same material and renderers.
        m_Shader = MakeGBufferBenchmarkShader("Bench/Deferred", {{"GBuffer", "Deferred"}, {"Base", "ForwardBase"}});
        m_LightingShader = MakeGBufferBenchmarkShader("Bench/DeferredShading", {{"Lights", nullptr}, {"Final", nullptr}});
        m_Material = Material::CreateMaterial(m_Shader, 0);
        for (int i = 0; i < objects; ++i)
        {
            // A grid of 100 columns at depth 5. Object 250 is column 50, row 2, at x = 0 and y =
            // -0.49; 10,000 objects fill 100 rows.
            MeshRenderer* renderer =
                m_Scene->AddCaster(Vector3f(float(i % 100) * 0.01f - 0.5f, float(i / 100) * 0.005f - 0.5f, 5.0f));
            renderer->SetMaterial(PPtr<Material>(m_Material), 0);
        }
        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Saved before the slot is overwritten, because the destructor must put the earlier
        // manager back.
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = m_LightingShader;
        // Runs once the new lighting shader is in the settings, so that the deferred loop does not
        // go on with materials made from an earlier one.
        ReleaseDeferredShadingMaterials();
        m_CameraObject = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Camera = FindCameraOfGameObject(m_CameraObject);
    }
    ~GBufferBenchmarkWorld()
    {
        // Teardown runs from users to what they use: render targets and cached materials first,
        // then the camera and renderers, then the material, then its shaders. The device is
        // detached last, since the calls before it may still need it.
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        // Undoes SetRenderJobs; both settings are global and would otherwise carry over into the
        // next benchmark.
        SetRenderJobWorkerCountForTests(-1);
        GetGlobalShaderState()->graphicsJobs = false;
        ReleaseDeferredShadingMaterials();
        // The slot is switched back before m_Settings is deleted, so the context never points at a
        // destroyed manager.
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        DestroyObjectChecked(m_CameraObject, true);
        // Reset by hand, because as a member the scene would otherwise go only after the material
        // and shaders its renderers use.
        m_Scene.reset();
        DestroyObjectChecked(m_Material, true);
        DeleteObjectImmediate(m_Shader);
        DeleteObjectImmediate(m_LightingShader);
        SetMainGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
    }
    // 1: one job on the calling thread; more: graphics jobs split over that many workers.
    void SetRenderJobs(int jobs)
    {
        SetRenderJobWorkerCountForTests(jobs);
        GetGlobalShaderState()->graphicsJobs = jobs > 1;
    }

    // Runs one whole pass and returns its number of recorded draw calls. Node preparation and list
    // building are shared by both paths and fall inside the caller's timing, so the two results
    // differ only by the loop chosen below.
    size_t Draw(bool deferred)
    {
        // Allocated anew for each pass and released at the end with the same memory label; the two
        // labels must stay equal.
        auto* shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        m_Scene->PrepareNodes(shared->nodeQueue);
        RenderLoop& loop = m_Camera->GetRenderLoop();
        RenderLoopContext& context = *RenderLoopContext::Create(*m_Camera, *shared, loop);
        context.PrepareForRender(false, false);
        BuildRenderObjectLists(context.opaqueObjects, context.transparentObjects, context, nullptr, -1);
        CullingResults results;
        // No culling runs here: the nodes come straight from the scene, and the render path is the
        // only field set, so the results carry no lights.
        results.parameters.renderPath = deferred ? 3 : 1;
        // Without this the counts below would add up over the iterations and the recording would
        // keep growing.
        m_Device.ClearCalls();
        if (deferred)
        {
            // These locals only satisfy the loop's signature. Nothing reads them afterwards, so
            // objects left in the forward list are not drawn here.
            dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
            RenderTexture* depth = nullptr;
            RenderTexture* depthNormals = nullptr;
            bool resolved = false;
            DoDeferredShadingLoop(context, context.opaqueObjects, forward, results, depth, depthNormals, resolved);
        }
        else
            DoForwardRenderLoop(context, context.opaqueObjects, results, true, false, true, 0);
        loop.ReleaseRenderTextures();
        shared->Release(kMemTempJobAlloc);
        // Both call names are summed, so draws count whichever of the two ways they were issued.
        return m_Device.CountOf("DrawBuffers") + m_Device.CountOf("ScheduleDynamicGeometryJobs");
    }

private:
    ScopedCameraTestScreen m_Screen{64, 64};
    // Declared before the scene pointer, so the device is built before the constructor body needs
    // it and destroyed after that body's objects are gone.
    RecordingGfxDevice m_Device{kGfxRendererNull, GBufferBenchmarkCaps()};
    std::unique_ptr<ShadowCasterScene> m_Scene;
    Shader* m_Shader = nullptr;
    Shader* m_LightingShader = nullptr;
    Material* m_Material = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
};

// The first argument is the object count, the second the job count. The world is built before the
// timed loop and torn down after it, so neither is measured.
void RunGBufferBenchmark(benchmark::State& state, bool deferred)
{
    const int objects = int(state.range(0));
    GBufferBenchmarkWorld world(objects);
    world.SetRenderJobs(int(state.range(1)));
    size_t draws = 0;
    for (auto _ : state)
        draws = world.Draw(deferred);
    state.counters["draws"] = double(draws);
    // An inverted rate gives seconds per object: passes of 20 ms over 10,000 objects come out as 2
    // microseconds.
    state.counters["perObject"] = benchmark::Counter(double(state.iterations()) * objects,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // A pass that drew nothing would look very fast, so it is reported as an error instead of a
    // result.
    if (draws == 0)
        state.SkipWithError("no object drawn");
}

void BM_DeferredGBufferPass(benchmark::State& state)
{
    RunGBufferBenchmark(state, true);
}

void BM_DeferredPeerForwardOpaquePass(benchmark::State& state)
{
    RunGBufferBenchmark(state, false);
}
} // namespace

// Both benchmarks take the same argument pairs, so each deferred row has a forward row with equal
// objects and jobs to compare with.
BENCHMARK(BM_DeferredGBufferPass)->Args({10000, 1})->Args({10000, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeferredPeerForwardOpaquePass)->Args({10000, 1})->Args({10000, 8})->Unit(benchmark::kMillisecond);
