// 500 skinned renderers of 2,000 vertices (position, normal, tangent; 4 bones per vertex over 2
// bones) skinned per frame through UpdateAllSkinnedMeshes on the job workers into memory-backed
// device buffers, the frame ending when every geometry job is done; beside the peer: oneTBB
// 2021.8's parallel_for running the same kernels (SkinMesh) over the same renderers with the same
// palettes, computed the same way on the main thread. The figure to reach: within 1.2 times the
// oneTBB run. Beside them, the GPU path's frame on Mesa's llvmpipe: the same renderers skinned by
// the OpenGL core device's stream output (transform feedback), the frame ending when the last
// renderer's buffer can be read back.
#include "Benchmarks/GfxDeviceGLES/BenchmarkDeviceGLES.h"
#include "Platform/Host/HostGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESDraw.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshSkinning.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <vector>

namespace
{
// Skins the same kind of scene in three ways and times a frame of each. FillScene builds the
// renderers, once for a memory-backed device and once for the OpenGL device, and both scenes then
// live for the whole run. UpdateAllSkinnedMeshes takes no scene, so UseScene chooses what is
// skinned by making a device current and showing or hiding a scene's renderers. A frame starts
// with Turn posing the bones, then skins through UpdateAllSkinnedMeshes or, in the oneTBB peer,
// through PrepareSkin, SkinMesh and FreeSkinMeshInfo.
constexpr int kSkinnedRendererCount = 500;
// Must stay even, as the strip is built from vertex pairs, and small enough for its 16-bit
// indices.
constexpr int kVertexCount = 2000;

const bool s_SkinnedClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

// Memory buffers mapped without the test device's call log, which would be the main cost.
class MappingDevice : public MemoryGeometryDevice
{
public:
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        auto& bytes = static_cast<MemoryGeometryBuffer*>(buffer)->bytes;
        // A range past the end yields null: in a 100-byte buffer, offset 80 with size 20 is
        // accepted and with size 30 is refused.
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    // Nothing to do, because the caller wrote straight into the buffer's own bytes.
    void EndBufferWrite(GfxBuffer*, size_t) override {}
};

struct SkinnedScene
{
    // Set for the CPU scene only. The GPU scene leaves it null and takes its device from
    // GetBenchmarkDeviceGLES.
    MemoryGeometryDevice* device = nullptr;
    Mesh* mesh = nullptr;
    std::vector<SkinnedMeshRenderer*> renderers;
    // The second bone of each renderer, the one Turn rotates.
    std::vector<Transform*> turning;
    // The peer's outputs and records.
    std::vector<std::vector<uint8_t>> outputs;
};

Mesh* MakeSkinnedStrip()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<BoneInfluence> weights(kVertexCount);
    for (int v = 0; v < kVertexCount; ++v)
    {
        // The integer division gives both vertices of a pair the same x: v = 1000 and v = 1001
        // both get 0.5. The last pair stops at 0.999.
        const float x = float(v / 2) / float(kVertexCount / 2);
        positions.push_back(Vector3f(x, float(v % 2), 0));
        normals.push_back(Vector3f(0, 0, -1));
        tangents.push_back(Vector4f(1, 0, 0, 1));
        BoneInfluence& w = weights[size_t(v)];
        // The four weights add up to 1 for any x. At x = 0.5 they are 0.5, 0.25, 0.125 and 0.125,
        // so bone 0 has 0.625 in total and bone 1 has 0.375.
        w.weight[0] = 1.0f - x;
        w.weight[1] = x * 0.5f;
        w.weight[2] = x * 0.25f;
        w.weight[3] = x * 0.25f;
        // The two bones are repeated to fill all four influences, so the four-bone work is done
        // with a palette of two.
        w.boneIndex[0] = 0;
        w.boneIndex[1] = 1;
        w.boneIndex[2] = 1;
        w.boneIndex[3] = 0;
    }
    mesh->SetVertices(positions.data(), kVertexCount);
    mesh->SetNormals(normals.data(), kVertexCount);
    mesh->SetTangents(tangents.data(), kVertexCount);
    std::vector<uint16_t> indices;
    // Each step joins two neighbouring pairs into a quad of two triangles; q = 0 gives 0, 1, 2 and
    // 1, 3, 2. The last q is 1996, which makes 999 quads and 5,994 indices.
    for (uint16_t q = 0; q + 3 < kVertexCount; q += 2)
        indices.insert(indices.end(), {q, uint16_t(q + 1), uint16_t(q + 2), uint16_t(q + 1), uint16_t(q + 3),
                                       uint16_t(q + 2)});
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);
    Matrix4x4f bind[2];
    bind[0].SetIdentity();
    // The inverse of the second bone's rest position (1, 0, 0) set in FillScene. The two cancel
    // while the bone is unturned, so the strip then keeps its shape.
    bind[1].SetTranslate(Vector3f(-1, 0, 0));
    mesh->SetBindposes(bind, 2);
    mesh->SetBoneWeights(weights.data(), kVertexCount);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

// Both callers make their device current before calling this, so the mesh and renderers are set up
// with that device in place.
void FillScene(SkinnedScene& scene)
{
        scene.mesh = MakeSkinnedStrip();
        for (int i = 0; i < kSkinnedRendererCount; ++i)
        {
            GameObject* go = CreateGameObject("Skinned", true, 0, "Transform", "SkinnedMeshRenderer", nullptr);
            GameObject* bone0 = CreateGameObject("Bone0", true, 0, "Transform", nullptr);
            GameObject* bone1 = CreateGameObject("Bone1", true, 0, "Transform", nullptr);
            auto* t0 = static_cast<Transform*>(bone0->FindTransform());
            auto* t1 = static_cast<Transform*>(bone1->FindTransform());
            // Both bones hang under the renderer's own object, so their local positions are
            // relative to it, as the bind poses expect.
            t0->SetParent(static_cast<Transform*>(go->FindTransform()), Transform::kLocalPositionStays);
            t1->SetParent(static_cast<Transform*>(go->FindTransform()), Transform::kLocalPositionStays);
            t1->SetLocalPosition(Vector3f(1, 0, 0));
            auto* renderer =
                static_cast<SkinnedMeshRenderer*>(go->QueryComponentByType(SkinnedMeshRenderer::s_TypeRecord));
            dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
            bones.push_back(PPtr<Transform>(t0));
            bones.push_back(PPtr<Transform>(t1));
            renderer->SetBones(bones);
            renderer->SetSharedMesh(scene.mesh);
            renderer->RendererBecameVisible();
            scene.renderers.push_back(renderer);
            scene.turning.push_back(t1);
            // 40 bytes per vertex: 12 for the position, 12 for the normal and 16 for the tangent,
            // or 80,000 bytes per renderer.
            scene.outputs.emplace_back(size_t(kVertexCount) * 40);
        }
}

// Switches the device first, then the visibility of the whole scene. A benchmark hides the other
// scene before showing its own, otherwise one update would skin both.
void UseScene(SkinnedScene& scene, GfxDevice& device, bool visible)
{
    SetMainGfxDevice(&device);
    SetCurrentGfxDeviceForThread(&device);
    for (SkinnedMeshRenderer* renderer : scene.renderers)
        if (visible)
            renderer->RendererBecameVisible();
        else
            renderer->RendererBecameInvisible();
}

SkinnedScene& SkinnedMeshRendererScene();
SkinnedScene* GpuScene();

// The CPU scene, the only one in the skin list while it runs.
SkinnedScene& SkinnedMeshRendererScene()
{
    static SkinnedScene s_Scene = []
    {
        (void)s_SkinnedClassesAdded;
        EnsureObjectModelInitialized();
        InitializeJobSystem();
        SkinnedScene scene;
        scene.device = new MappingDevice();
        SetMainGfxDevice(scene.device);
        SetCurrentGfxDeviceForThread(scene.device);
        FillScene(scene);
        return scene;
    }();
    return s_Scene;
}

// The same renderers on the OpenGL device; null without a device that skins by stream output.
SkinnedScene* GpuScene()
{
    static SkinnedScene* s_Scene = []() -> SkinnedScene* {
        // Builds the CPU scene first, which brings up the object model and job system that this
        // scene needs too. The outcome is kept, so a null result is not tried again.
        SkinnedMeshRendererScene();
        GfxDevice* device = GetBenchmarkDeviceGLES();
        if (device == nullptr || !GetGraphicsCaps().hasGPUSkinning)
            return nullptr;
        auto* scene = new SkinnedScene();
        SetMainGfxDevice(device);
        SetCurrentGfxDeviceForThread(device);
        FillScene(*scene);
        return scene;
    }();
    return s_Scene;
}

void Turn(SkinnedScene& scene, int frame)
{
    // Half the turn angle, as a quaternion needs: frame 50 gives 0.5, a turn of 1 radian about z.
    // The pose starts over every 100 frames.
    const float half = 0.01f * float(frame % 100);
    for (Transform* bone : scene.turning)
        bone->SetLocalRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
}

void BM_SkinnedRenderersThroughTheHookOnJobWorkers(benchmark::State& state)
{
    SkinnedScene& scene = SkinnedMeshRendererScene();
    // The first GpuScene call may build that scene and leave the OpenGL device current, so this
    // comes before the switch to the CPU scene.
    if (SkinnedScene* gpu = GpuScene())
        UseScene(*gpu, *scene.device, false);
    UseScene(scene, *scene.device, true);
    int frame = 0;
    for (auto _ : state)
    {
        Turn(scene, frame++);
        UpdateAllSkinnedMeshes(1, nullptr);
        // Keeps the workers' skinning inside the frame being timed.
        scene.device->WaitOnAllGeometryJobs();
    }
    state.SetItemsProcessed(state.iterations() * kSkinnedRendererCount);
}
// Wall-clock time, because the main thread's CPU time would miss work done on the workers.
BENCHMARK(BM_SkinnedRenderersThroughTheHookOnJobWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same palettes and kernels, the jobs spread by oneTBB.
void BM_SkinnedRenderersTbbParallelForPeer(benchmark::State& state)
{
    SkinnedScene& scene = SkinnedMeshRendererScene();
    if (SkinnedScene* gpu = GpuScene())
        UseScene(*gpu, *scene.device, false);
    UseScene(scene, *scene.device, true);
    std::vector<SkinMeshInfo*> infos(scene.renderers.size());
    int frame = 0;
    for (auto _ : state)
    {
        Turn(scene, frame++);
        for (size_t i = 0; i < scene.renderers.size(); ++i)
        {
            // Preparation without a device buffer leaves the output to be set here, to the
            // renderer's own array. A renderer may give null, which is then skipped.
            infos[i] = scene.renderers[i]->PrepareSkin(kSkinPrepareNoDeviceBuffer, nullptr);
            if (infos[i] != nullptr)
                infos[i]->outputVertices = scene.outputs[i].data();
        }
        // Each index writes only its own renderer's output, so the tasks need no lock. The call
        // returns when all are done, which is why the infos can be freed right after it.
        tbb::parallel_for(size_t(0), infos.size(), [&](size_t i) {
            if (infos[i] != nullptr)
                SkinMesh(*infos[i]);
        });
        for (SkinMeshInfo* info : infos)
            FreeSkinMeshInfo(info);
    }
    state.SetItemsProcessed(state.iterations() * kSkinnedRendererCount);
}
BENCHMARK(BM_SkinnedRenderersTbbParallelForPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The GPU path: gpuSkinning on, no blend shape, the OpenGL core device on llvmpipe.
void BM_SkinnedRenderersByStreamOutputOnLlvmpipe(benchmark::State& state)
{
    SkinnedScene* gpu = GpuScene();
    if (gpu == nullptr)
    {
        state.SkipWithError("no OpenGL device with transform feedback");
        return;
    }
    GfxDevice& device = *GetBenchmarkDeviceGLES();
    UseScene(SkinnedMeshRendererScene(), device, false);
    UseScene(*gpu, device, true);
    // The hooks are shared settings, so they are copied here and put back after the loop;
    // otherwise later benchmarks would run with GPU skinning forced on.
    const SkinnedMeshSettingsHooks saved = GetSkinnedMeshSettingsHooks();
    GetSkinnedMeshSettingsHooks().gpuSkinning = [] { return true; };
    using GetBufferData = void(unsigned, intptr_t, intptr_t, void*);
    auto* read = reinterpret_cast<GetBufferData*>(host::GetGLHost().GetProcAddress("glGetNamedBufferSubData", false));
    float probe[4] = {};
    int frame = 0;
    for (auto _ : state)
    {
        Turn(*gpu, frame++);
        UpdateAllSkinnedMeshes(1, nullptr);
        // Reading the last buffer waits for the device's passes.
        SharedGfxBuffer* last = gpu->renderers.back()->GetSkinBuffer();
        // Skipped when the entry point, the skin buffer or its GL name is absent. Sixteen bytes
        // are enough, since the read is there for the wait and not for the data.
        if (read != nullptr && last != nullptr && GetGLBufferName(last->GetBuffer()) != 0)
            read(GetGLBufferName(last->GetBuffer()), 0, sizeof(probe), probe);
        benchmark::DoNotOptimize(probe);
    }
    GetSkinnedMeshSettingsHooks() = saved;
    // Hides the GPU scene and then restores the CPU scene with its own device.
    UseScene(*gpu, device, false);
    UseScene(SkinnedMeshRendererScene(), *SkinnedMeshRendererScene().device, true);
    state.SetItemsProcessed(state.iterations() * kSkinnedRendererCount);
}
BENCHMARK(BM_SkinnedRenderersByStreamOutputOnLlvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
