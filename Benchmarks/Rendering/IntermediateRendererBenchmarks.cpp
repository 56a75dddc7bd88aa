// 1,000 meshes drawn for one frame as scripts draw them (Graphics.DrawMesh): each frame makes the
// 1,000 mesh intermediate renderers, the render manager's camera culls, prepares and draws them on
// the recording device, and the frame's end destroys them; beside the peer, 1,000 persistent mesh
// renderers of the same mesh and material culled and drawn by the same camera. The figure to reach:
// within 2 times the persistent renderers' cost per object ("perObject"); "deviceCalls" is the
// device operations one frame recorded, the same work on both sides.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kDrawnObjects = 1000;

const bool s_IntermediateBenchmarkClasses =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

class ValidRecordingDevice final : public RecordingGfxDevice
{
public:
    bool IsValidState() override { return true; }
};

// One camera at the origin looking down +z, a quad, a material of one pass, 1,000 matrices in
// front of the camera and 1,000 mesh renderers at them (listed only while their side runs).
struct DrawnFrame
{
    DrawnFrame()
    {
        (void)s_IntermediateBenchmarkClasses;
        InitShaderTestGlobals();
        InstallRendererSceneHooks();
        SetBuiltinResourceManager(&builtins);
        builtins.errorShader = MakeShader("Hidden/InternalErrorShader");
        SetPlayerSettingsForTests(&settings);
        SetMainGfxDevice(&device);
        SetCurrentGfxDeviceForThread(&device);
        GameObject* cameraObject = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        FindCameraOfGameObject(cameraObject)->SetClearFlags(Camera::kSolidColor);

        material = Material::CreateMaterial(MakeShader("Bench/Always"), 0);
        mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        const Vector3f positions[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        FillTestMesh(*mesh, 4, 1u << kShaderChannelVertex, {{{0, 1, 2, 0, 2, 3}}});
        mesh->SetVertices(positions, 4);
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < kDrawnObjects; ++i)
        {
            const Vector3f position(float(i % 40) - 20.0f, float(i / 40) - 12.0f, 40.0f);
            Matrix4x4f matrix;
            matrix.SetTranslate(position);
            matrices.push_back(matrix);
            GameObject* object = CreateGameObject("Drawn", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
            static_cast<Transform*>(object->FindTransform())->SetPosition(position);
            static_cast<MeshFilter*>(object->QueryComponentByType(MeshFilter::s_TypeRecord))
                ->SetSharedMesh(mesh->GetInstanceID());
            auto* renderer = static_cast<MeshRenderer*>(object->QueryComponentByType(MeshRenderer::s_TypeRecord));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
            persistent.push_back(object);
        }
        ListPersistent(false);
    }
    Shader* MakeShader(const char* name)
    {
        std::vector<SerializedPass> passes;
        passes.push_back(ShaderBuilder::MakeTestPass("Always", "Always"));
        Shader* shader = MakeParsedShader(name, std::move(passes));
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }
    void ListPersistent(bool listed)
    {
        for (GameObject* object : persistent)
            object->SetActive(listed);
        ProcessPendingRenderers(true);
    }
    // One frame's camera pass; the frame's end empties the frame's own renderers.
    size_t RenderFrame()
    {
        device.ClearCalls();
        GetRenderManager().RenderCameras(0, nullptr);
        GetRendererScene().ClearIntermediateRenderers();
        return device.Calls().size();
    }

    ScopedCameraTestScreen screen{640, 480};
    ValidRecordingDevice device;
    CorePlayerSettings settings;
    ErrorShaderBuiltins builtins;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    std::vector<Matrix4x4f> matrices;
    std::vector<GameObject*> persistent;
};

DrawnFrame& Frame()
{
    static DrawnFrame s_Frame;
    return s_Frame;
}

void ReportPerObject(benchmark::State& state, size_t deviceCalls)
{
    state.counters["perObject"] = benchmark::Counter(double(state.iterations()) * kDrawnObjects,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["deviceCalls"] = double(deviceCalls);
}

void BM_DrawMeshIntermediateRenderersPerFrame(benchmark::State& state)
{
    DrawnFrame& frame = Frame();
    size_t calls = 0;
    for (auto _ : state)
    {
        for (const Matrix4x4f& matrix : frame.matrices)
            CreateMeshIntermediateRenderer(matrix, frame.mesh, frame.material, 0, 1, true, 0, nullptr);
        calls = frame.RenderFrame();
    }
    ReportPerObject(state, calls);
}
BENCHMARK(BM_DrawMeshIntermediateRenderersPerFrame)->Unit(benchmark::kMillisecond);

// Peer: the same meshes as persistent mesh renderers, drawn by the same camera.
void BM_PersistentMeshRenderersPerFrame(benchmark::State& state)
{
    DrawnFrame& frame = Frame();
    frame.ListPersistent(true);
    size_t calls = 0;
    for (auto _ : state)
        calls = frame.RenderFrame();
    frame.ListPersistent(false);
    ReportPerObject(state, calls);
}
BENCHMARK(BM_PersistentMeshRenderersPerFrame)->Unit(benchmark::kMillisecond);
} // namespace
