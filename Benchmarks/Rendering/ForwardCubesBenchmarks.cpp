// 1,000 and 10,000 lit unit cubes (one mesh of 24 vertices with normals and 36 indices, one
// material) under one directional light, culled and drawn by a camera through the render
// manager's walk and the forward loop, each cube its own draw (the shader turns batching off so
// both sides issue the same draws).
// - On the null device: the CPU cost per renderer per frame, split into the camera's cull, the
//   node preparation (render nodes and per-object light lists) and the rest of the render (the
//   sort and the forward loop's submission); "perRenderer" is the whole frame per renderer.
// - On Mesa's llvmpipe (OpenGL core through EGL), into a 1280 x 720 target: the whole frame, the
//   CPU time until the walk returns and the time until glFinish returns, beside the peer in the
//   same process and context: a raw GL loop drawing the same cube mesh with the same GLSL program
//   text and the same per-draw uniforms (the MVP and object-to-world matrices) into a target of
//   the same size and formats. Counters: "oursFrameMs" and "rawFrameMs" side by side,
//   "oursSubmitPerDraw" and "rawSubmitPerDraw" (CPU time until the last draw is issued, per
//   draw), "submitRatio" their quotient (goal: at most 2), and "nullPerRendererToRawPerDraw" the
//   null device's cost per renderer against the raw loop's submission per draw (goal: at most 2).
//   "glVersion" is the core version llvmpipe gave (4.5 wanted). Each side's first frame is read
//   back once: the two pictures must cover the same pixels in the same colour.
#include "Benchmarks/GfxDeviceGLES/BenchmarkDeviceGLES.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GlslSourcePrep.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace
{
// The demo scene's frame, camera, colours and light (Examples/Demo), over a grid of its cube.
constexpr int kCubeFrameWidth = 1280;
constexpr int kCubeFrameHeight = 720;
constexpr float kCubeFieldOfView = 60.0f;
constexpr float kCubeNear = 0.3f;
constexpr float kCubeFar = 1000.0f; // the grid of 10,000 lies beyond the demo's far plane
constexpr float kCubeSpacing = 2.0f;
constexpr ColorRGBAf kCubeClearColour{0.19f, 0.30f, 0.47f, 1.0f};
constexpr ColorRGBAf kCubeAlbedo{0.8f, 0.2f, 0.2f, 1.0f};
const Vector4f kCubeAmbient(0.2f, 0.2f, 0.2f, 1.0f);
// The light's rotation in degrees about x, y and z.
constexpr Vector3f kCubeLightEuler{50.0f, -30.0f, 0.0f};

const bool s_ForwardCubesClasses =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// albedo x (ambient + light colour x max(0, N.L)); the raw loop compiles the same text.
const char kLitCubeGLSL[] =
    "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 n;\n"
    "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=mat3(nimbo_ObjectToWorld)*in_NORMAL0;}\n#endif\n"
    "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 nimbo_AmbientSky;\nin vec3 n;\nout vec4 o;\n"
    "void main(){o=vec4(_Color.rgb*(nimbo_AmbientSky.rgb+_LightColor0.rgb*"
    "max(0.0,dot(normalize(n),_WorldSpaceLightPos0.xyz))),1.0);}\n#endif\n";

ShaderBuilder::BuiltShader BuildLitCubeShader()
{
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Bench/LitCube", kLitCubeGLSL, {ShaderBuilder::kOpenGLCorePlatform}, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedSubShader& subShader = built.parsedForm.m_SubShaders[0];
    ShaderBuilder::AddTag(subShader.m_Tags, "DisableBatching", "True");
    SerializedPass& pass = subShader.m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.culling = SerializedShaderFloatValue(2.0f);
    ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", "ForwardBase");
    return built;
}

// The builder's unit cube (24 vertices with normals, 36 indices), the demo scene's mesh, and the
// same geometry as arrays for the raw loop.
struct CubeGeometry
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
};

void EnsureCubeGlobals();

// "Standard" as the library builds it, unbatched like the lit test shader so that both draw one
// call per cube.
ShaderBuilder::BuiltShader BuildBenchmarkStandardShader()
{
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildStandardShader();
    ShaderBuilder::AddTag(built.parsedForm.m_SubShaders[0].m_Tags, "DisableBatching", "True");
    return built;
}

Mesh* MakeBuilderCube()
{
    EnsureCubeGlobals(); // the raw loop may come before any scene registered the classes
    BuilderMeshOptions options;
    options.shape = BuilderMeshShape::kCube;
    options.channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    return MakeBuilderMesh("Cube", options);
}

Mesh* MakeCubeMesh()
{
    Mesh* mesh = MakeBuilderCube();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

CubeGeometry MakeCubeGeometry()
{
    Mesh* mesh = MakeBuilderCube();
    CubeGeometry cube;
    cube.positions.resize(mesh->GetVertexCount());
    cube.normals.resize(mesh->GetVertexCount());
    mesh->ExtractVertexArray(cube.positions.data());
    mesh->ExtractChannelAsFloats(kShaderChannelNormal, &cube.normals.data()->x, 3);
    std::vector<uint32_t> indices;
    mesh->GetIndices(indices, 0);
    cube.indices.assign(indices.begin(), indices.end());
    DestroyObjectChecked(mesh, true);
    return cube;
}

// Cube i of n on a grid facing the camera (at the origin, looking down +z), far enough for the
// whole grid to fit the 60 degree view at 16:9; each turned its own way about y.
struct CubePlacement
{
    Vector3f position;
    Quaternionf rotation;
};

std::vector<CubePlacement> PlaceCubes(int count)
{
    const int columns = int(std::ceil(std::sqrt(float(count) * 16.0f / 9.0f)));
    const int rows = (count + columns - 1) / columns;
    const float halfHeight = float(rows) * kCubeSpacing * 0.5f + kCubeSpacing;
    const float distance = halfHeight / std::tan(kCubeFieldOfView * 0.5f * 3.14159265f / 180.0f);
    std::vector<CubePlacement> placements;
    for (int i = 0; i < count; ++i)
    {
        const float x = (float(i % columns) - float(columns - 1) * 0.5f) * kCubeSpacing;
        const float y = (float(i / columns) - float(rows - 1) * 0.5f) * kCubeSpacing;
        const float angle = float(i % 12) * 0.13f;
        placements.push_back({Vector3f(x, y, distance), Quaternionf(0, std::sin(angle), 0, std::cos(angle))});
    }
    return placements;
}

Quaternionf CubeLightRotation()
{
    const float toRadians = 3.14159265f / 180.0f;
    return EulerToQuaternion(kCubeLightEuler * toRadians);
}

class CubeBuiltins : public BuiltinResourceManager
{
public:
    Object* GetResource(const TypeRecord&, const char* name) override
    {
        const std::string text(name);
        return text == "Internal-Clear.shader" ? clearShader : text == "Internal-ErrorShader.shader" ? errorShader : nullptr;
    }
    Object* clearShader = nullptr;
    Object* errorShader = nullptr;
};

// The null device counting the draws it was asked for.
class CountingNullDevice final : public NullGfxDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channels) override
    {
        ++draws;
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
    }
    size_t draws = 0;
};

using CubeClock = std::chrono::steady_clock;
double SecondsSince(CubeClock::time_point begin)
{
    return std::chrono::duration<double>(CubeClock::now() - begin).count();
}

// The stages of the camera's frame, timed around the render manager's hooks: the cull, then the
// node preparation done here as the camera's render would do it first, then the render itself.
struct CubeStageTimes
{
    double cull = 0.0, prepare = 0.0, render = 0.0;
};
CubeStageTimes s_CubeStages;

void TimedCubeCull(Camera& camera)
{
    const CubeClock::time_point begin = CubeClock::now();
    CullCameraWithDefaults(camera);
    s_CubeStages.cull += SecondsSince(begin);
}

void TimedCubeRender(Camera& camera, int renderFlags)
{
    CubeClock::time_point begin = CubeClock::now();
    if (CullingResults* results = GetLastCameraCullingResults(); results != nullptr && results->sharedRenderData == nullptr)
    {
        SharedSceneRenderData& shared = results->GetSharedSceneRenderData();
        PrepareRenderNodeQueue(*results, 3, shared.nodeQueue);
        SetupPerObjectLights(results->parameters.renderPath, shared.nodeQueue, results->visibleLights, shared);
    }
    s_CubeStages.prepare += SecondsSince(begin);
    begin = CubeClock::now();
    RenderCameraWithDefaults(camera, renderFlags);
    s_CubeStages.render += SecondsSince(begin);
}

// What every scene shares, made once: the object model and the shader globals (a global shader
// state another benchmark of this executable made is kept).
void EnsureCubeGlobals()
{
    static bool s_Ready = [] {
        (void)s_ForwardCubesClasses;
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
        InitBuiltinShaderParamNames();
        if (ShaderTagRegistry::Get() == nullptr)
            ShaderTagRegistry::RegisterBuiltinTags();
        if (GetShaderKeywordMap() == nullptr)
            RegisterBuiltinKeywords();
        if (GetGlobalShaderState() == nullptr)
            CreateGlobalShaderState();
        InstallRendererSceneHooks();
        return true;
    }();
    (void)s_Ready;
}

// The llvmpipe camera's target, made once and kept until exit.
RenderTexture* CubeTarget()
{
    static RenderTexture* s_Target = [] {
        auto* target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        target->SetName("Cubes");
        target->SetWidth(kCubeFrameWidth);
        target->SetHeight(kCubeFrameHeight);
        target->SetSRGBReadWrite(false);
        return target->Create() ? target : nullptr;
    }();
    return s_Target;
}

// One device's scene: its shaders, material, mesh, camera, light and cubes, made on that device
// (resources belong to the device they were made on) and destroyed with the scene, with the
// screen, settings and timed render manager hooks it runs under; the camera draws into the
// shared target when asked (on llvmpipe) and to the screen otherwise.
class CubeScene
{
public:
    // standard: the cubes draw with the built-in "Standard" in place of the lit test shader.
    CubeScene(GfxDevice& device, int cubes, bool withTarget, bool standard = false)
        : m_Device(device), m_SavedHooks(GetRenderManagerHooks())
    {
        EnsureCubeGlobals();
        m_Settings.m_ActiveColorSpace = 0;
        SetPlayerSettingsForTests(&m_Settings);
        GetRenderManagerOverridesForTests().cull = TimedCubeCull;
        GetRenderManagerOverridesForTests().render = TimedCubeRender;
        SetMainGfxDevice(&device);
        SetCurrentGfxDeviceForThread(&device);
        if (withTarget)
            m_Target = CubeTarget();
        // The shared vertex formats keep the declarations of the device they last met.
        ForgetVertexFormatDeclarations();
        m_PreviousBuiltins = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = Load(ShaderBuilder::BuildErrorShader(), "Hidden/InternalErrorShader");
        m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
        SetGlobalVector(PropertyToID("nimbo_AmbientSky"), kCubeAmbient);
        m_Material = Material::CreateMaterial(
            standard ? Load(BuildBenchmarkStandardShader(), ShaderBuilder::kStandardShaderName)
                     : Load(BuildLitCubeShader(), "Bench/LitCube"),
            0);
        FastPropertyName colour;
        colour.Init("_Color");
        m_Material->SetColor(colour, kCubeAlbedo);
        m_Mesh = MakeCubeMesh();

        GameObject* cameraObject = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(cameraObject);
        m_Camera = FindCameraOfGameObject(cameraObject);
        m_Camera->SetClearFlags(Camera::kSolidColor);
        m_Camera->SetBackgroundColor(kCubeClearColour);
        m_Camera->SetFieldOfView(kCubeFieldOfView);
        m_Camera->SetNear(kCubeNear);
        m_Camera->SetFar(kCubeFar);
        m_Camera->SetRenderingPath(Camera::kRenderPathForward);
        if (m_Target != nullptr)
            m_Camera->SetTargetTexture(m_Target);

        GameObject* lightObject = CreateGameObject("Light", true, 0, "Transform", "Light", nullptr);
        m_Objects.push_back(lightObject);
        static_cast<Transform*>(lightObject->FindTransform())->SetRotation(CubeLightRotation());
        Light& light = *static_cast<Light*>(lightObject->QueryComponentByType(*TypeOf<Light>()));
        light.SetType(kLightDirectional);
        light.SetColor(ColorRGBAf(1, 1, 1, 1));
        light.SetIntensity(1.0f);
        light.SetShadows(kShadowNone);

        for (const CubePlacement& placement : PlaceCubes(cubes))
        {
            GameObject* object = CreateGameObject("Cube", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
            static_cast<Transform*>(object->FindTransform())->SetPositionAndRotation(placement.position, placement.rotation);
            static_cast<MeshFilter*>(object->QueryComponentByType(MeshFilter::s_TypeRecord))
                ->SetSharedMesh(m_Mesh->GetInstanceID());
            auto* renderer = static_cast<MeshRenderer*>(object->QueryComponentByType(MeshRenderer::s_TypeRecord));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(m_Material), 0);
            m_Objects.push_back(object);
        }
        ProcessPendingRenderers(true);
    }
    ~CubeScene()
    {
        ReleaseCameraCullingResults();
        // A camera's destruction releases its target, which stays active here (the device's back
        // buffer has no surface to make active instead); the target outlives the scenes.
        m_Camera->SetTargetTexture(nullptr);
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        ProcessPendingRenderers(true);
        for (Object* object : std::initializer_list<Object*>{m_Material, m_Mesh})
            if (object != nullptr)
                DestroyObjectChecked(object, true);
        for (Shader* shader : m_Shaders)
            DestroyObjectChecked(shader, true);
        ReleaseErrorShaderRuntime();
        ForgetVertexFormatDeclarations();
        SetBuiltinResourceManager(m_PreviousBuiltins);
        SetMainGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
        GetRenderManagerHooks() = m_SavedHooks;
        GetRenderManagerOverridesForTests() = RenderManagerTestOverrides();
        SetPlayerSettingsForTests(nullptr);
    }
    CubeScene(const CubeScene&) = delete;
    CubeScene& operator=(const CubeScene&) = delete;

    // One frame as the player renders it: the cameras' walk, then the device's frame end.
    void RenderFrame()
    {
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0, nullptr);
        m_Device.EndFrame();
        m_Device.SetInsideFrame(false);
    }
    RenderTexture* Target() const { return m_Target; }

private:
    Shader* Load(const ShaderBuilder::BuiltShader& built, const char* name)
    {
        Shader* shader =
            LoadShaderRecordForTests(ShaderBuilder::WriteShaderRecordBytes(name, built.parsedForm, built.container));
        m_Shaders.push_back(shader);
        return shader;
    }

    ScopedCameraTestScreen m_Screen{kCubeFrameWidth, kCubeFrameHeight};
    CorePlayerSettings m_Settings;
    GfxDevice& m_Device;
    RenderManagerHooks m_SavedHooks;
    CubeBuiltins m_Builtins;
    BuiltinResourceManager* m_PreviousBuiltins = nullptr;
    std::vector<Shader*> m_Shaders;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
};

// The peer: the same cubes drawn with raw GL calls through the entry points the device loaded
// (same process, same context), into a framebuffer of its own of the same size and formats.
class RawCubeLoop
{
public:
    explicit RawCubeLoop(GfxDeviceGLES& device, int cubes) : m_Api(device.GetApi())
    {
        const GlslStageSources sources = SplitGlslProgramSource(core::string(kLitCubeGLSL));
        const GLuint vertex = Compile(GL_VERTEX_SHADER, sources.vertex.c_str());
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, sources.fragment.c_str());
        m_Program = Gl<GLuint()>(m_Api.glCreateProgram)();
        Gl<void(GLuint, GLuint)>(m_Api.glAttachShader)(m_Program, vertex);
        Gl<void(GLuint, GLuint)>(m_Api.glAttachShader)(m_Program, fragment);
        Gl<void(GLuint, GLuint, const char*)>(m_Api.glBindAttribLocation)(m_Program, 0, "in_POSITION0");
        Gl<void(GLuint, GLuint, const char*)>(m_Api.glBindAttribLocation)(m_Program, 1, "in_NORMAL0");
        Gl<void(GLuint)>(m_Api.glLinkProgram)(m_Program);
        GLint linked = 0;
        Gl<void(GLuint, GLenum, GLint*)>(m_Api.glGetProgramiv)(m_Program, GL_LINK_STATUS, &linked);
        m_Linked = linked != 0;
        for (GLuint shader : {vertex, fragment})
            Gl<void(GLuint)>(m_Api.glDeleteShader)(shader);
        auto location = [&](const char* name) {
            return Gl<GLint(GLuint, const char*)>(m_Api.glGetUniformLocation)(m_Program, name);
        };
        m_Mvp = location("glstate_matrix_mvp");
        m_ObjectToWorld = location("nimbo_ObjectToWorld");
        m_Colour = location("_Color");
        m_LightColour = location("_LightColor0");
        m_LightDirection = location("_WorldSpaceLightPos0");
        m_Ambient = location("nimbo_AmbientSky");

        const CubeGeometry cube = MakeCubeGeometry();
        std::vector<float> vertices;
        for (size_t v = 0; v < cube.positions.size(); ++v)
            vertices.insert(vertices.end(), {cube.positions[v].x, cube.positions[v].y, cube.positions[v].z,
                                             cube.normals[v].x, cube.normals[v].y, cube.normals[v].z});
        m_IndexCount = GLsizei(cube.indices.size());
        Gl<void(GLsizei, GLuint*)>(m_Api.glGenVertexArrays)(1, &m_VertexArray);
        Gl<void(GLuint)>(m_Api.glBindVertexArray)(m_VertexArray);
        Gl<void(GLsizei, GLuint*)>(m_Api.glGenBuffers)(2, m_Buffers);
        Gl<void(GLenum, GLuint)>(m_Api.glBindBuffer)(GL_ARRAY_BUFFER, m_Buffers[0]);
        Gl<void(GLenum, GLsizeiptr, const void*, GLenum)>(m_Api.glBufferData)(
            GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        Gl<void(GLenum, GLuint)>(m_Api.glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        Gl<void(GLenum, GLsizeiptr, const void*, GLenum)>(m_Api.glBufferData)(
            GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(cube.indices.size() * sizeof(uint16_t)), cube.indices.data(),
            GL_STATIC_DRAW);
        for (GLuint attribute : {0u, 1u})
        {
            Gl<void(GLuint)>(m_Api.glEnableVertexAttribArray)(attribute);
            Gl<void(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>(m_Api.glVertexAttribPointer)(
                attribute, 3, GL_FLOAT, 0, GLsizei(6 * sizeof(float)),
                reinterpret_cast<const void*>(uintptr_t(attribute * 3 * sizeof(float))));
        }
        Gl<void(GLuint)>(m_Api.glBindVertexArray)(0);

        Gl<void(GLsizei, GLuint*)>(m_Api.glGenRenderbuffers)(2, m_Renderbuffers);
        Gl<void(GLenum, GLuint)>(m_Api.glBindRenderbuffer)(GL_RENDERBUFFER, m_Renderbuffers[0]);
        Gl<void(GLenum, GLenum, GLsizei, GLsizei)>(m_Api.glRenderbufferStorage)(GL_RENDERBUFFER, GL_RGBA8,
                                                                                 kCubeFrameWidth, kCubeFrameHeight);
        Gl<void(GLenum, GLuint)>(m_Api.glBindRenderbuffer)(GL_RENDERBUFFER, m_Renderbuffers[1]);
        Gl<void(GLenum, GLenum, GLsizei, GLsizei)>(m_Api.glRenderbufferStorage)(
            GL_RENDERBUFFER, kGLDepth24Stencil8, kCubeFrameWidth, kCubeFrameHeight);
        Gl<void(GLsizei, GLuint*)>(m_Api.glGenFramebuffers)(1, &m_Framebuffer);
        Gl<void(GLenum, GLuint)>(m_Api.glBindFramebuffer)(GL_FRAMEBUFFER, m_Framebuffer);
        Gl<void(GLenum, GLenum, GLenum, GLuint)>(m_Api.glFramebufferRenderbuffer)(
            GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
        Gl<void(GLenum, GLenum, GLenum, GLuint)>(m_Api.glFramebufferRenderbuffer)(
            GL_FRAMEBUFFER, kGLDepthStencilAttachment, GL_RENDERBUFFER, m_Renderbuffers[1]);
        m_Complete = Gl<GLenum(GLenum)>(m_Api.glCheckFramebufferStatus)(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        Gl<void(GLenum, GLuint)>(m_Api.glBindFramebuffer)(GL_FRAMEBUFFER, 0);

        // The camera's matrices: at the origin looking down +z, the view flipping z for GL.
        Matrix4x4f projection;
        projection.SetPerspective(kCubeFieldOfView, float(kCubeFrameWidth) / float(kCubeFrameHeight), kCubeNear,
                                  kCubeFar);
        Matrix4x4f view;
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        m_ViewProjection = projection;
        m_ViewProjection *= view;
        for (const CubePlacement& placement : PlaceCubes(cubes))
        {
            Matrix4x4f world;
            world.SetTR(placement.position, placement.rotation);
            m_World.push_back(world);
        }
        Matrix4x4f light;
        light.SetTR(Vector3f(0, 0, 0), CubeLightRotation());
        const Vector3f forward = light.MultiplyVector3(Vector3f(0, 0, 1));
        m_TowardLight = Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
    }
    ~RawCubeLoop()
    {
        Gl<void(GLuint)>(m_Api.glDeleteProgram)(m_Program);
        Gl<void(GLsizei, const GLuint*)>(m_Api.glDeleteBuffers)(2, m_Buffers);
        Gl<void(GLsizei, const GLuint*)>(m_Api.glDeleteVertexArrays)(1, &m_VertexArray);
        Gl<void(GLsizei, const GLuint*)>(m_Api.glDeleteFramebuffers)(1, &m_Framebuffer);
        Gl<void(GLsizei, const GLuint*)>(m_Api.glDeleteRenderbuffers)(2, m_Renderbuffers);
    }
    RawCubeLoop(const RawCubeLoop&) = delete;
    RawCubeLoop& operator=(const RawCubeLoop&) = delete;

    bool Ready() const { return m_Linked && m_Complete && m_Mvp >= 0 && m_ObjectToWorld >= 0; }

    // The frame's state and clear, then per cube its two matrices and its draw.
    void Submit()
    {
        Gl<void(GLenum, GLuint)>(m_Api.glBindFramebuffer)(GL_FRAMEBUFFER, m_Framebuffer);
        Gl<void(GLint, GLint, GLsizei, GLsizei)>(m_Api.glViewport)(0, 0, kCubeFrameWidth, kCubeFrameHeight);
        Gl<void(GLenum)>(m_Api.glDisable)(GL_BLEND);
        Gl<void(GLenum)>(m_Api.glDisable)(GL_SCISSOR_TEST);
        Gl<void(GLenum)>(m_Api.glDisable)(GL_STENCIL_TEST);
        Gl<void(GLboolean, GLboolean, GLboolean, GLboolean)>(m_Api.glColorMask)(1, 1, 1, 1);
        Gl<void(GLboolean)>(m_Api.glDepthMask)(1);
        Gl<void(float, float, float, float)>(m_Api.glClearColor)(kCubeClearColour.r, kCubeClearColour.g,
                                                                 kCubeClearColour.b, kCubeClearColour.a);
        Gl<void(GLbitfield)>(m_Api.glClear)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        Gl<void(GLenum)>(m_Api.glEnable)(GL_DEPTH_TEST);
        Gl<void(GLenum)>(m_Api.glDepthFunc)(GL_LEQUAL);
        Gl<void(GLenum)>(m_Api.glEnable)(GL_CULL_FACE);
        Gl<void(GLenum)>(m_Api.glCullFace)(GL_BACK);
        Gl<void(GLenum)>(m_Api.glFrontFace)(GL_CW);
        Gl<void(GLuint)>(m_Api.glUseProgram)(m_Program);
        Gl<void(GLuint)>(m_Api.glBindVertexArray)(m_VertexArray);
        const float light[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float albedo[4] = {kCubeAlbedo.r, kCubeAlbedo.g, kCubeAlbedo.b, kCubeAlbedo.a};
        auto* vector = Gl<void(GLint, GLsizei, const float*)>(m_Api.glUniform4fv);
        vector(m_Colour, 1, albedo);
        vector(m_LightColour, 1, light);
        vector(m_LightDirection, 1, &m_TowardLight.x);
        vector(m_Ambient, 1, &kCubeAmbient.x);
        auto* matrix = Gl<void(GLint, GLsizei, GLboolean, const float*)>(m_Api.glUniformMatrix4fv);
        auto* draw = Gl<void(GLenum, GLsizei, GLenum, const void*)>(m_Api.glDrawElements);
        for (const Matrix4x4f& world : m_World)
        {
            Matrix4x4f mvp = m_ViewProjection;
            mvp *= world;
            matrix(m_Mvp, 1, 0, mvp.GetPtr());
            matrix(m_ObjectToWorld, 1, 0, world.GetPtr());
            draw(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        Gl<void(GLuint)>(m_Api.glBindVertexArray)(0);
    }
    void Finish() { Gl<void()>(m_Api.glFinish)(); }
    // Its framebuffer's pixels (RGBA8).
    std::vector<uint8_t> ReadOwn()
    {
        std::vector<uint8_t> pixels(size_t(kCubeFrameWidth) * kCubeFrameHeight * 4);
        Gl<void(GLenum, GLuint)>(m_Api.glBindFramebuffer)(GL_FRAMEBUFFER, m_Framebuffer);
        Gl<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(m_Api.glReadPixels)(
            0, 0, kCubeFrameWidth, kCubeFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        Gl<void(GLenum, GLuint)>(m_Api.glBindFramebuffer)(GL_FRAMEBUFFER, 0);
        return pixels;
    }
    double Version()
    {
        GLint major = 0, minor = 0;
        Gl<void(GLenum, GLint*)>(m_Api.glGetIntegerv)(GL_MAJOR_VERSION, &major);
        Gl<void(GLenum, GLint*)>(m_Api.glGetIntegerv)(kGLMinorVersion, &minor);
        return double(major) + double(minor) * 0.1;
    }

private:
    static constexpr GLenum kGLDepth24Stencil8 = 0x88F0;
    static constexpr GLenum kGLDepthStencilAttachment = 0x821A;
    static constexpr GLenum kGLMinorVersion = 0x821C;

    template <typename Fn>
    static Fn* Gl(void* slot)
    {
        return reinterpret_cast<Fn*>(slot);
    }
    GLuint Compile(GLenum type, const char* text)
    {
        const GLuint shader = Gl<GLuint(GLenum)>(m_Api.glCreateShader)(type);
        Gl<void(GLuint, GLsizei, const char* const*, const GLint*)>(m_Api.glShaderSource)(shader, 1, &text, nullptr);
        Gl<void(GLuint)>(m_Api.glCompileShader)(shader);
        return shader;
    }

    ApiGLES& m_Api;
    GLuint m_Program = 0, m_VertexArray = 0, m_Framebuffer = 0;
    GLuint m_Buffers[2] = {}, m_Renderbuffers[2] = {};
    bool m_Linked = false, m_Complete = false;
    GLint m_Mvp = -1, m_ObjectToWorld = -1, m_Colour = -1, m_LightColour = -1, m_LightDirection = -1, m_Ambient = -1;
    GLsizei m_IndexCount = 0;
    Matrix4x4f m_ViewProjection;
    std::vector<Matrix4x4f> m_World;
    Vector4f m_TowardLight;
};

// The pixels that are not the clear colour, and their mean colour: both pictures must agree on
// them (rows may be flipped between the two targets, which changes neither).
struct CubeCoverage
{
    size_t covered = 0;
    double mean[3] = {};
};

CubeCoverage MeasureCoverage(const std::vector<uint8_t>& pixels)
{
    const int clear[3] = {int(std::lround(kCubeClearColour.r * 255.0f)), int(std::lround(kCubeClearColour.g * 255.0f)),
                          int(std::lround(kCubeClearColour.b * 255.0f))};
    CubeCoverage coverage;
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4)
    {
        bool isClear = true;
        for (int c = 0; c < 3; ++c)
            isClear = isClear && std::abs(int(pixels[i + size_t(c)]) - clear[c]) <= 1;
        if (isClear)
            continue;
        ++coverage.covered;
        for (int c = 0; c < 3; ++c)
            coverage.mean[c] += pixels[i + size_t(c)];
    }
    for (double& channel : coverage.mean)
        channel = coverage.covered != 0 ? channel / double(coverage.covered) : 0.0;
    return coverage;
}

// Null when the two pictures agree: same covered area within 3%, same mean colour within 3/255.
std::string CompareCoverage(const CubeCoverage& ours, const CubeCoverage& raw)
{
    char message[200];
    const double area = raw.covered != 0 ? double(ours.covered) / double(raw.covered) : 0.0;
    bool colours = true;
    for (int c = 0; c < 3; ++c)
        colours = colours && std::abs(ours.mean[c] - raw.mean[c]) <= 3.0;
    if (raw.covered != 0 && std::abs(area - 1.0) <= 0.03 && colours)
        return {};
    std::snprintf(message, sizeof(message),
                  "pictures differ: ours covers %zu pixels of mean (%.1f, %.1f, %.1f), the raw loop %zu of (%.1f, "
                  "%.1f, %.1f)",
                  ours.covered, ours.mean[0], ours.mean[1], ours.mean[2], raw.covered, raw.mean[0], raw.mean[1],
                  raw.mean[2]);
    return message;
}

// The raw loop's CPU submission time per draw on llvmpipe for the null device's ratio: the mean of
// ten frames after two, each finished before the next; measured once per cube count.
double RawSubmitSecondsPerDraw(int cubes)
{
    static std::map<int, double> s_Measured;
    if (const auto found = s_Measured.find(cubes); found != s_Measured.end())
        return found->second;
    GfxDeviceGLES* device = GetBenchmarkDeviceGLES();
    if (device == nullptr)
        return 0.0;
    double perDraw = 0.0;
    {
        RawCubeLoop raw(*device, cubes);
        if (raw.Ready())
        {
            double total = 0.0;
            for (int frame = 0; frame < 12; ++frame)
            {
                const CubeClock::time_point begin = CubeClock::now();
                raw.Submit();
                if (frame >= 2)
                    total += SecondsSince(begin);
                raw.Finish();
            }
            perDraw = total / (10.0 * cubes);
        }
    }
    device->InvalidateState();
    s_Measured[cubes] = perDraw;
    return perDraw;
}

void BM_ForwardCubesOnTheNullDevice(benchmark::State& state)
{
    const int cubes = int(state.range(0));
    const double rawPerDraw = RawSubmitSecondsPerDraw(cubes);
    CountingNullDevice device;
    CubeScene scene(device, cubes, false);
    scene.RenderFrame();
    s_CubeStages = CubeStageTimes();
    device.draws = 0;
    for (auto _ : state)
        scene.RenderFrame();
    const double frames = double(state.iterations());
    const double perFrameDraws = double(device.draws) / frames;
    state.counters["draws"] = perFrameDraws;
    state.counters["perRenderer"] =
        benchmark::Counter(frames * cubes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cullPerRenderer"] = s_CubeStages.cull / (frames * cubes);
    state.counters["preparePerRenderer"] = s_CubeStages.prepare / (frames * cubes);
    state.counters["sortAndSubmitPerRenderer"] = s_CubeStages.render / (frames * cubes);
    const double ours = (s_CubeStages.cull + s_CubeStages.prepare + s_CubeStages.render) / (frames * cubes);
    state.counters["rawSubmitPerDraw"] = rawPerDraw;
    state.counters["nullPerRendererToRawPerDraw"] = rawPerDraw > 0.0 ? ours / rawPerDraw : 0.0;
    if (perFrameDraws != double(cubes))
        state.SkipWithError(("drew " + std::to_string(perFrameDraws) + " cubes a frame, not " +
                             std::to_string(cubes)).c_str());
    else if (rawPerDraw <= 0.0)
        state.SkipWithError("no llvmpipe context for the raw loop");
}
BENCHMARK(BM_ForwardCubesOnTheNullDevice)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The CPU time this process has used, all its threads: the frame's own work, not the time other
// processes of a shared machine take from it.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The CPU time per frame of kFramesPerScene frames of a fresh scene of the cubes, after one frame
// that warms it; false when a frame did not draw every cube.
bool TimeCubeFrames(int cubes, bool standard, double& seconds)
{
    constexpr int kFramesPerScene = 5;
    CountingNullDevice device;
    CubeScene scene(device, cubes, false, standard);
    scene.RenderFrame();
    device.draws = 0;
    const double begin = ProcessCpuSeconds();
    for (int frame = 0; frame < kFramesPerScene; ++frame)
        scene.RenderFrame();
    seconds = (ProcessCpuSeconds() - begin) / kFramesPerScene;
    return device.draws == size_t(cubes) * kFramesPerScene;
}

// The forward scene drawn with "Standard" and its one directional light beside the same scene with
// the lit test shader, in one run on the null device: the CPU time per frame of each and their
// ratio (the shader's cost is the GPU's; the CPU side must not grow with it). Each iteration times
// a fresh scene of each, in turn and in alternating order, so both meet the same machine.
void BM_ForwardCubesStandardBesideTheLitShader(benchmark::State& state)
{
    const int cubes = int(state.range(0));
    double litSeconds = 0.0, standardSeconds = 0.0;
    bool standardFirst = false;
    for (auto _ : state)
    {
        double lit = 0.0, standard = 0.0;
        bool drawn = true;
        for (const bool which : {standardFirst, !standardFirst})
            drawn = TimeCubeFrames(cubes, which, which ? standard : lit) && drawn;
        if (!drawn)
        {
            state.SkipWithError("a frame did not draw every cube");
            return;
        }
        litSeconds += lit;
        standardSeconds += standard;
        standardFirst = !standardFirst;
    }
    const double rounds = double(state.iterations());
    state.counters["standardFrameMs"] = standardSeconds / rounds * 1e3;
    state.counters["litFrameMs"] = litSeconds / rounds * 1e3;
    state.counters["standardToLit"] = litSeconds > 0.0 ? standardSeconds / litSeconds : 0.0;
}
BENCHMARK(BM_ForwardCubesStandardBesideTheLitShader)->Arg(1000)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

// Ours and the raw loop frame by frame in the same run; the benchmark's own time is both.
void BM_ForwardCubesOnLlvmpipeBesideRawGL(benchmark::State& state)
{
    const int cubes = int(state.range(0));
    GfxDeviceGLES* device = GetBenchmarkDeviceGLES();
    if (device == nullptr)
    {
        state.SkipWithError("no llvmpipe context");
        return;
    }
    static bool s_ShaderGlobals = (InitShaderGlobals(), true);
    (void)s_ShaderGlobals;
    CubeScene scene(*device, cubes, true);
    RawCubeLoop raw(*device, cubes);
    // The raw loop's set-up changed bindings behind the device's state cache.
    device->InvalidateState();
    if (!raw.Ready() || scene.Target() == nullptr)
    {
        state.SkipWithError("the raw loop's program or framebuffer could not be made");
        return;
    }
    // One frame of each, read back: the same cubes in the same colours.
    scene.RenderFrame();
    RenderTexture::SetActive(scene.Target());
    std::vector<uint8_t> ourPixels(size_t(kCubeFrameWidth) * kCubeFrameHeight * 4);
    ImageReference image(kCubeFrameWidth, kCubeFrameHeight, kCubeFrameWidth * 4, kTexFormatRGBA32, ourPixels.data());
    const bool read = device->ReadbackImage(image, 0, 0, kCubeFrameWidth, kCubeFrameHeight, 0, 0);
    RenderTexture::SetActive(nullptr);
    const CubeCoverage ours = MeasureCoverage(ourPixels);
    device->InvalidateState();
    raw.Submit();
    const CubeCoverage theirs = MeasureCoverage(raw.ReadOwn());
    device->InvalidateState();
    if (!read)
    {
        state.SkipWithError("our frame could not be read back");
        return;
    }
    if (const std::string difference = CompareCoverage(ours, theirs); !difference.empty())
    {
        state.SkipWithError(difference.c_str());
        return;
    }

    double oursSubmit = 0.0, oursFrame = 0.0, rawSubmit = 0.0, rawFrame = 0.0;
    for (auto _ : state)
    {
        CubeClock::time_point begin = CubeClock::now();
        scene.RenderFrame();
        oursSubmit += SecondsSince(begin);
        raw.Finish();
        oursFrame += SecondsSince(begin);

        begin = CubeClock::now();
        raw.Submit();
        rawSubmit += SecondsSince(begin);
        raw.Finish();
        rawFrame += SecondsSince(begin);
        device->InvalidateState();
    }
    const double frames = double(state.iterations());
    state.counters["oursFrameMs"] = oursFrame / frames * 1e3;
    state.counters["rawFrameMs"] = rawFrame / frames * 1e3;
    state.counters["oursSubmitPerDraw"] = oursSubmit / (frames * cubes);
    state.counters["rawSubmitPerDraw"] = rawSubmit / (frames * cubes);
    state.counters["submitRatio"] = rawSubmit > 0.0 ? oursSubmit / rawSubmit : 0.0;
    state.counters["frameRatio"] = rawFrame > 0.0 ? oursFrame / rawFrame : 0.0;
    state.counters["glVersion"] = raw.Version();
}
BENCHMARK(BM_ForwardCubesOnLlvmpipeBesideRawGL)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
