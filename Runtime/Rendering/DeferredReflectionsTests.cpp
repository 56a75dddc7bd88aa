// Deferred reflections on the recording device: the reflection buffer (name, slot, format, a
// colour-only clear), the default reflection drawn alone over the screen or not at all without
// its texture, the probe draw order and values, the three ways a probe box meets the clip planes
// (marked, containing the near plane, crossing both), the composite's blend, the camera events
// around the pass, and a reflection buffer that cannot be made.
#include "Runtime/Rendering/DeferredReflections.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/LightVolumeMeshes.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Rendering/ShadowCastersTestSupport.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/TestPassShaderTestSupport.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <list>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// What one draw saw of the device and the global state.
struct ReflectionDraw
{
    // True for immediate-mode draws, which are the full-screen quads, and false for mesh draws
    // through DrawBuffers.
    bool quad = false;
    // Taken from the first range of a mesh draw; quads leave it at 0.
    uint32_t indexCount = 0;
    BlendStateDesc blend;
    DepthStateDesc depth;
    RasterStateDesc raster;
    StencilStateDesc stencil;
    int stencilRef = 0;
    Matrix4x4f world;
    uint32_t cube = 0;
    Vector4f cubeHDR, boxMin, boxMax, probePosition, probe1Position;
    // The value -1 means the property was absent from the global sheet, which keeps that case
    // apart from a real 0 or 1.
    float lightAsQuad = -1.0f;
    // Name of the active colour target, or empty when no render texture is active.
    std::string target;
};

// Keeps every state description it hands out, so each draw records the states it ran under.
class ReflectionsDevice : public MatrixRecordingDevice
{
public:
    explicit ReflectionsDevice(const GraphicsCaps& caps) : MatrixRecordingDevice(kGfxRendererNull, caps) {}

    // The base call is made for its recording and its handle is dropped. The handle returned is
    // the address of a stored copy of the description, and the other three creators work the same
    // way.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        MatrixRecordingDevice::CreateBlendState(desc);
        return KeepState<DeviceBlendState>(m_Blends, desc);
    }
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override
    {
        MatrixRecordingDevice::CreateDepthState(desc);
        return KeepState<DeviceDepthState>(m_Depths, desc);
    }
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override
    {
        MatrixRecordingDevice::CreateStencilState(desc);
        return KeepState<DeviceStencilState>(m_Stencils, desc);
    }
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override
    {
        MatrixRecordingDevice::CreateRasterState(desc);
        return KeepState<DeviceRasterState>(m_Rasters, desc);
    }
    // Remembers the description behind the handle, so that a later Snapshot can copy it; the other
    // setters do the same.
    void SetBlendState(const DeviceBlendState* state) override
    {
        MatrixRecordingDevice::SetBlendState(state);
        CurrentState(state, m_Blend);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        MatrixRecordingDevice::SetDepthState(state);
        CurrentState(state, m_Depth);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        MatrixRecordingDevice::SetRasterState(state);
        CurrentState(state, m_Raster);
    }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        MatrixRecordingDevice::SetStencilState(state, stencilRef);
        CurrentState(state, m_Stencil);
        // The reference is an argument of the call and not part of the description, so it is
        // stored separately.
        m_StencilRef = stencilRef;
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        MatrixRecordingDevice::Clear(flags, color, depth, stencil);
        // The target's name is taken at the time of the clear, since the active texture changes
        // later in the frame.
        const RenderTexture* active = RenderTexture::GetActive(0);
        clears.push_back({flags, color, active != nullptr ? active->GetName() : ""});
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        MatrixRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                           channelMask);
        // Mesh draws end here. The snapshot copies values, so states set for the next draw cannot
        // alter it.
        Snapshot(false, rangeCount > 0 ? ranges[0].indexCount : 0);
    }
    void ImmediateEnd() override
    {
        MatrixRecordingDevice::ImmediateEnd();
        // A quad is complete only at the end of its immediate block, so this is where it counts as
        // one draw.
        Snapshot(true, 0);
    }

    struct ClearRecord
    {
        uint32_t flags;
        ColorRGBAf color;
        std::string target;
    };
    std::vector<ReflectionDraw> draws;
    std::vector<ClearRecord> clears;

private:
    // The handle is really a pointer to the stored description. A deque keeps its elements in
    // place when it grows at the end; a vector would move them and leave earlier handles dangling.
    template <typename Handle, typename Desc>
    Handle* KeepState(std::deque<Desc>& store, const Desc& desc)
    {
        store.push_back(desc);
        m_Known.insert(&store.back());
        return reinterpret_cast<Handle*>(&store.back());
    }
    template <typename Handle, typename Desc>
    void CurrentState(const Handle* state, Desc& current)
    {
        // A null handle, or one that KeepState did not hand out, leaves the last known description
        // in place; casting it would read memory of another type.
        if (m_Known.count(state) != 0)
            current = *reinterpret_cast<const Desc*>(state);
    }
    void Snapshot(bool quad, uint32_t indexCount)
    {
        ReflectionDraw draw;
        draw.quad = quad;
        draw.indexCount = indexCount;
        draw.blend = m_Blend;
        draw.depth = m_Depth;
        draw.raster = m_Raster;
        draw.stencil = m_Stencil;
        draw.stencilRef = m_StencilRef;
        draw.world = GfxDevice::GetWorldMatrix();
        const BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
        draw.cube = builtins.GetTextureParam(kShaderTexSpecCube0).textureID;
        draw.cubeHDR = builtins.GetVectorParam(kShaderVecSpecCube0HDR);
        draw.boxMin = builtins.GetVectorParam(kShaderVecSpecCube0BoxMin);
        draw.boxMax = builtins.GetVectorParam(kShaderVecSpecCube0BoxMax);
        draw.probePosition = builtins.GetVectorParam(kShaderVecSpecCube0ProbePosition);
        draw.probe1Position = builtins.GetVectorParam(kShaderVecSpecCube1ProbePosition);
        // Draws made while no global shader state exists keep the default of -1.
        if (const ShaderStateContext* state = GetGlobalShaderState())
        {
            FastPropertyName asQuad;
            asQuad.Init("_LightAsQuad");
            // A negative index means that the property was not set, and is kept apart from a
            // stored 0.
            const int index = state->properties.FindFloat(asQuad);
            draw.lightAsQuad = index >= 0 ? state->properties.GetFloat(index) : -1.0f;
        }
        const RenderTexture* active = RenderTexture::GetActive(0);
        draw.target = active != nullptr ? active->GetName() : "";
        draws.push_back(draw);
    }

    std::deque<BlendStateDesc> m_Blends;
    std::deque<DepthStateDesc> m_Depths;
    std::deque<StencilStateDesc> m_Stencils;
    std::deque<RasterStateDesc> m_Rasters;
    // Addresses from all four stores share this one set, so one lookup answers for each kind of
    // state.
    std::set<const void*> m_Known;
    BlendStateDesc m_Blend;
    DepthStateDesc m_Depth;
    RasterStateDesc m_Raster;
    StencilStateDesc m_Stencil;
    int m_StencilRef = 0;
};

GraphicsCaps ReflectionsCaps()
{
    GraphicsCaps caps;
    // With all formats supported, the format choice depends on the camera alone: half float for
    // HDR, 10:10:10:2 otherwise.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    // Enough for the render-loop entry to take the deferred path.
    caps.hasDepthTexture = true;
    caps.hasNativeDepthTexture = true;
    caps.supportsDeferredShading = true;
    caps.maxMRTs = 8;
    caps.shaderCaps = 30;
    return caps;
}

// "Cube.fbx" (the real box), the rest from the scene's own double.
class ReflectionCubeBuiltins : public BuiltinResourceManager
{
public:
    Object* GetResource(const TypeRecord& type, const char* name) override
    {
        // The real mesh is needed because RenderDeferredReflections casts the resource to Mesh and
        // draws no boxes when that gives null.
        if (std::string(name) == "Cube.fbx")
            return cube;
        return previous != nullptr ? previous->GetResource(type, name) : nullptr;
    }
    Mesh* cube = nullptr;
    // The manager that was installed before this one: it answers for other names and is put back
    // in TearDown.
    BuiltinResourceManager* previous = nullptr;
};

// Does nothing when called; the tests read the recorded call and its event number instead.
void RecordReflectionsPluginEvent(int32_t) {}

// The forced failure of the texture pool's creation hook.
RenderTexture* FailReflectionBufferCreation(const TempBufferKey&, bool, const char*)
{
    return nullptr;
}

class DeferredReflectionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Scene = std::make_unique<ShadowCasterScene>();
        // Installed after the scene is built, so that this recording device is the current one for
        // all that follows.
        SetCurrentGfxDeviceForThread(&m_Device);
        SetMainGfxDevice(&m_Device);
        m_Builtins.previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.cube = CreateLightVolumeMesh(LightVolumeMeshKind::kCube);
        m_Builtins.cube->AwakeFromLoad(kDefaultAwakeFromLoad);

        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Kept so that TearDown can put the earlier manager back into the context.
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
        // Must follow the settings manager, because the helper writes the shader into its slot and
        // prepares the material from it.
        UseReflectionsShader(2);

        InitializeReflectionProbes();
        // Starts each test without a default reflection, so the sky quad appears only where
        // UseDefaultReflection is called.
        GetReflectionProbes()->SetDefaultReflection(nullptr, 1.0f);

        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        m_Camera = FindCameraOfGameObject(object);
        m_Shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        m_Context = RenderLoopContext::Create(*m_Camera, *m_Shared, m_Camera->GetRenderLoop());
        m_Context->PrepareForRender(false, false);
        m_Loop = NIMBO_NEW(DeferredRenderLoop, kMemTempJobAlloc, *m_Context, m_Opaque, m_Forward);
    }
    void TearDown() override
    {
        // Goes first, because the loop refers to the context, the camera and the shared data
        // released below.
        m_Loop->Release();
        // Non-null only when a test replaced the creation hook. Restoring it here covers a test
        // that ended early, and doing it twice changes nothing.
        if (m_SavedCreate != nullptr)
            GetTempBufferTextureHooks().create = m_SavedCreate;
        m_Camera->GetRenderLoop().ReleaseRenderTextures();
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        m_Shared->Release(kMemTempJobAlloc);
        if (m_DefaultCube != nullptr)
        {
            // The manager lets go of the cube before it is destroyed, so that it does not keep
            // naming a dead texture.
            GetReflectionProbes()->SetDefaultReflection(nullptr, 1.0f);
            DestroyObjectChecked(m_DefaultCube, true);
        }
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        // The process-wide material would otherwise outlive the shader it was made from, which is
        // deleted a few lines below.
        ReleaseDeferredReflectionsMaterial();
        DestroyObjectChecked(Material::GetStencilWriteMaterial(), true);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        DestroyObjectChecked(m_Builtins.cube, true);
        SetBuiltinResourceManager(m_Builtins.previous);
        m_Scene.reset();
        SetMainGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
    }

    // Kind 1's shader with the given pass count; pass 0 blends with "_SrcBlend" / "_DstBlend".
    void UseReflectionsShader(int passCount)
    {
        std::vector<SerializedPass> passes;
        for (int p = 0; p < passCount; ++p)
        {
            passes.push_back(ShaderBuilder::MakeTestPass(p == 0 ? "Probes" : "Compose", nullptr));
            // Naming the factors ties them to the material's floats, so the recorded blend state
            // shows what RenderDeferredReflections and ComposeDeferredReflections set there.
            passes.back().m_State.rtBlend[0].srcBlend.name.Init("_SrcBlend");
            passes.back().m_State.rtBlend[0].destBlend.name.Init("_DstBlend");
        }
        Shader* shader = MakeParsedShader("Hidden/Test-DeferredReflections", std::move(passes));
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shaders.push_back(shader);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Shader = PPtr<Shader>(shader);
        // A failed assertion leaves this helper only; the calling test carries on.
        ASSERT_TRUE(PrepareDeferredReflectionsMaterial());
    }

    void UseDefaultReflection()
    {
        // No image data is loaded, as the tests compare only the texture ID and the decode values.
        m_DefaultCube = static_cast<Cubemap*>(
            Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetReflectionProbes()->SetDefaultReflection(m_DefaultCube, 1.0f);
    }

    // An enabled probe whose box is centre +- extents (its transform at the centre).
    ReflectionProbe& MakeProbe(const Vector3f& centre, const Vector3f& extents, int importance = 1,
                               float blendDistance = 0.0f)
    {
        GameObject* object = CreateGameObject("Probe", true, 0, "Transform", "ReflectionProbe", nullptr);
        m_Objects.push_back(object);
        auto& probe = *static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::s_TypeRecord));
        static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(centre);
        // The probe takes a full size, so extents of (1, 1, 1) become a box two units wide.
        probe.SetBoxSize(extents * 2.0f);
        probe.SetImportance(importance);
        probe.SetBlendDistance(blendDistance);
        return probe;
    }

    RenderTexture* Render()
    {
        // Drops what earlier steps recorded, so a test sees the draws, clears and calls of this
        // one render.
        m_Device.draws.clear();
        m_Device.clears.clear();
        m_Device.ClearCalls();
        RenderTexture* buffer = nullptr;
        // With a null camera target the pass binds the camera's own depth buffer.
        RenderDeferredReflections(*m_Loop, nullptr, buffer);
        return buffer;
    }

    ReflectionsDevice m_Device{ReflectionsCaps()};
    // The size of the camera's picture, from which the reflection buffer takes its width of 64.
    ScopedCameraTestScreen m_Screen{64, 32};
    std::unique_ptr<ShadowCasterScene> m_Scene;
    ReflectionCubeBuiltins m_Builtins;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<GameObject*> m_Objects;
    // Stays null until UseDefaultReflection runs, and TearDown uses that to decide whether there
    // is a cube to destroy.
    Cubemap* m_DefaultCube = nullptr;
    Camera* m_Camera = nullptr;
    SharedSceneRenderData* m_Shared = nullptr;
    RenderLoopContext* m_Context = nullptr;
    dynamic_array<RenderObjectData> m_Opaque{kMemTempJobAlloc};
    dynamic_array<RenderObjectData> m_Forward{kMemTempJobAlloc};
    DeferredRenderLoop* m_Loop = nullptr;
    RenderTexture* (*m_SavedCreate)(const TempBufferKey&, bool, const char*) = nullptr;
};

constexpr float kReflectionsInfinity = std::numeric_limits<float>::infinity();
} // namespace

TEST_F(DeferredReflectionsTest, WithNoProbesOnlyTheDefaultReflectionIsDrawnOverTheScreenIntoAClearedBuffer)
{
    UseDefaultReflection();
    RenderTexture* buffer = Render();
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer->GetName(), "Deferred Reflections");
    // The loop's slot and the returned pointer must name the same texture, because both are set
    // from one buffer.
    EXPECT_EQ(m_Camera->GetRenderLoop().GetBuiltinTexture(kBuiltinSlotReflections), buffer);
    EXPECT_EQ(buffer->GetColorFormat(), kRTFormatRGB10A2) << "an LDR camera gets 10:10:10:2";
    EXPECT_EQ(buffer->GetWidth(), 64);
    // Colour only, to 0: the G-buffer's depth and stencil stay.
    ASSERT_EQ(m_Device.clears.size(), 1u);
    EXPECT_EQ(m_Device.clears[0].flags, uint32_t(kGfxClearColor));
    EXPECT_EQ(m_Device.clears[0].target, "Deferred Reflections");
    EXPECT_EQ(m_Device.clears[0].color.r + m_Device.clears[0].color.a, 0.0f);

    ASSERT_EQ(m_Device.draws.size(), 1u);
    const ReflectionDraw& sky = m_Device.draws[0];
    EXPECT_TRUE(sky.quad);
    EXPECT_EQ(sky.target, "Deferred Reflections");
    EXPECT_EQ(sky.cube, m_DefaultCube->GetTextureID().m_ID);
    // One and Zero: the sky overwrites the buffer instead of blending with it.
    EXPECT_EQ(sky.blend.renderTargets[0].srcBlend, 1);
    EXPECT_EQ(sky.blend.renderTargets[0].dstBlend, 0);
    EXPECT_EQ(sky.depth.depthFunc, 8) << "always";
    EXPECT_EQ(sky.depth.depthWrite, 0);
    EXPECT_EQ(sky.lightAsQuad, 1.0f);
    EXPECT_EQ(sky.boxMin, Vector4f(-kReflectionsInfinity, -kReflectionsInfinity, -kReflectionsInfinity, 1.0f));
    EXPECT_EQ(sky.boxMax, Vector4f(kReflectionsInfinity, kReflectionsInfinity, kReflectionsInfinity, 1.0f));
    // A w of 0 switches box projection off, and the 1 in the next vector is the blend distance.
    EXPECT_EQ(sky.probePosition, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(sky.probe1Position, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(DeferredReflectionsTest, WithoutADefaultTextureNothingIsDrawnAndTheBufferStaysCleared)
{
    RenderTexture* buffer = Render();
    ASSERT_NE(buffer, nullptr);
    // The fixture sets a null default, so the resolver falls back and the quad is skipped; with no
    // probes either, only the clear remains.
    EXPECT_TRUE(m_Device.draws.empty());
    ASSERT_EQ(m_Device.clears.size(), 1u);
    EXPECT_EQ(m_Device.clears[0].target, "Deferred Reflections");
    EXPECT_EQ(m_Device.clears[0].color.r + m_Device.clears[0].color.g + m_Device.clears[0].color.b +
                  m_Device.clears[0].color.a,
              0.0f);
}

TEST_F(DeferredReflectionsTest, ProbesDrawLowerImportanceFirstThenTheLargerBoxWithTheirValues)
{
    // All three ahead of the camera, clear of both planes: each marks, then draws.
    MakeProbe(Vector3f(0.0f, 0.0f, 20.0f), Vector3f(1.0f, 1.0f, 1.0f), 2, 0.0f);
    // The probes are created in an order that differs from the expected one, so drawing them as
    // created would fail.
    MakeProbe(Vector3f(0.0f, 0.0f, 30.0f), Vector3f(1.0f, 1.0f, 1.0f), 1, 0.0f);
    ReflectionProbe& large = MakeProbe(Vector3f(1.0f, 2.0f, 40.0f), Vector3f(3.0f, 2.0f, 1.0f), 1, 0.5f);
    large.SetBoxProjection(true);
    UseDefaultReflection(); // a cube texture the large probe shows
    // The custom mode with its own texture gives this probe a cube, while the other two are left
    // without one.
    large.SetMode(kReflectionProbeCustom);
    large.SetCustomBakedTexture(m_DefaultCube);
    large.SetIntensityMultiplier(2.0f);
    Render();
    // The default reflection's quad first.
    ASSERT_FALSE(m_Device.draws.empty());
    EXPECT_TRUE(m_Device.draws[0].quad);
    // With the sky quad gone the list is made of pairs: even entries are marks and odd entries are
    // the probes' own draws.
    m_Device.draws.erase(m_Device.draws.begin());
    // Three probes with two draws each, as none of them crosses a clip plane.
    ASSERT_EQ(m_Device.draws.size(), 6u);
    const ReflectionDraw& first = m_Device.draws[1];
    const ReflectionDraw& second = m_Device.draws[3];
    const ReflectionDraw& third = m_Device.draws[5];
    // The larger equal-importance box, then the smaller, then the more important one.
    EXPECT_EQ(first.world.Get(2, 3), 40.0f);
    EXPECT_EQ(second.world.Get(2, 3), 30.0f);
    EXPECT_EQ(third.world.Get(2, 3), 20.0f);

    // The drawing box grows by the blend distance; the shader's box does not.
    EXPECT_FLOAT_EQ(first.world.Get(0, 0), 7.0f);
    EXPECT_FLOAT_EQ(first.world.Get(1, 1), 5.0f);
    EXPECT_FLOAT_EQ(first.world.Get(2, 2), 3.0f);
    // Six faces of two triangles with three indices each, which shows that the cube was drawn.
    EXPECT_EQ(first.indexCount, 36u);
    // Centre minus plain extents: (1 - 3, 2 - 2, 40 - 1). The 0.5 margin must not show up here.
    EXPECT_EQ(first.boxMin, Vector4f(-2.0f, 0.0f, 39.0f, 1.0f));
    EXPECT_EQ(first.boxMax, Vector4f(4.0f, 4.0f, 41.0f, 1.0f));
    EXPECT_EQ(first.probePosition, Vector4f(1.0f, 2.0f, 40.0f, 1.0f));
    EXPECT_FLOAT_EQ(first.probe1Position.w, 0.5f);
    EXPECT_EQ(first.cube, m_DefaultCube->GetTextureID().m_ID);
    EXPECT_EQ(first.cubeHDR, large.GetDecodeValues());
    EXPECT_EQ(second.probePosition.w, 0.0f);
    EXPECT_FLOAT_EQ(second.probe1Position.w, 0.001f) << "a blend distance of 0 is sent as 0.001";
    EXPECT_EQ(second.lightAsQuad, 0.0f);
    // Also shows that the large probe's cube, bound just before, does not carry over.
    EXPECT_EQ(second.cube, 0u) << "a probe without a texture binds none";
    for (const ReflectionDraw* draw : {&first, &second, &third})
    {
        // Source alpha and one minus source alpha, so each probe blends over the earlier ones.
        EXPECT_EQ(draw->blend.renderTargets[0].srcBlend, 5);
        EXPECT_EQ(draw->blend.renderTargets[0].dstBlend, 10);
    }
}

TEST_F(DeferredReflectionsTest, AProbeClearOfBothPlanesMarksItsVolumeAndDrawsOverTheMark)
{
    MakeProbe(Vector3f(0.0f, 0.0f, 20.0f), Vector3f(1.0f, 1.0f, 1.0f));
    Render();
    // The grown box has a radius of about 1.73, so seen from the origin it spans depths of about
    // 18.3 to 21.7, between the planes. That gives a mark and a draw.
    ASSERT_EQ(m_Device.draws.size(), 2u);
    const ReflectionDraw& mark = m_Device.draws[0];
    // The mark must leave no colour in the reflection buffer.
    EXPECT_EQ(mark.blend.renderTargets[0].colorWriteMask, 0);
    EXPECT_EQ(mark.stencilRef, 128);
    // Only bit 0x10 may change, so the geometry bit 0x80 survives the mark.
    EXPECT_EQ(mark.stencil.writeMask, 0x10);
    EXPECT_EQ(mark.stencil.stencilZFailOpFront, 5);
    const ReflectionDraw& draw = m_Device.draws[1];
    // The draw asks for both the geometry bit and the mark: 128 + 16 = 0x90.
    EXPECT_EQ(draw.stencilRef, 0x90);
    EXPECT_EQ(draw.stencil.readMask, 0x90);
    EXPECT_EQ(draw.stencil.writeMask, 0x10);
    EXPECT_EQ(draw.stencil.stencilFuncFront, 3);
    // Zero under write mask 0x10 takes the mark away, here on a pass and below on a depth failure
    // as well.
    EXPECT_EQ(draw.stencil.stencilPassOpFront, 1);
    EXPECT_EQ(draw.stencil.stencilZFailOpBack, 1);
    // Culling front faces is kept for boxes that the near plane cuts.
    EXPECT_NE(draw.raster.cullMode, 1);
}

TEST_F(DeferredReflectionsTest, AProbeBoxHoldingTheNearPlaneCullsFrontFacesTestsGreaterAndIsNotMarked)
{
    // The box itself stops short of the camera; its blend distance takes it over the near plane.
    MakeProbe(Vector3f(0.0f, 0.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f), 1, 2.5f);
    Render();
    // The grown half-size is 3.5 and its radius about 6.06, so the sphere starts about 3 units
    // behind a camera at the origin. A single draw means that no mark was made.
    ASSERT_EQ(m_Device.draws.size(), 1u);
    const ReflectionDraw& draw = m_Device.draws[0];
    EXPECT_FALSE(draw.quad);
    EXPECT_EQ(draw.raster.cullMode, 1);
    EXPECT_EQ(draw.depth.depthFunc, 5);
    EXPECT_EQ(draw.depth.depthWrite, 0);
    EXPECT_EQ(draw.stencilRef, 128);
    EXPECT_EQ(draw.stencil.readMask, 0x80);
    // The full write mask is harmless because the operations are Keep, as the next check shows for
    // the pass case.
    EXPECT_EQ(draw.stencil.writeMask, 0xFF);
    EXPECT_EQ(draw.stencil.stencilPassOpFront, 0);
    EXPECT_EQ(draw.lightAsQuad, 0.0f);
}

TEST_F(DeferredReflectionsTest, AProbeBoxCrossingBothPlanesIsDrawnAsAScreenQuad)
{
    // Centred on the camera with a radius of about 3464, so the sphere passes both the near and
    // the far plane.
    MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2000.0f, 2000.0f, 2000.0f));
    Render();
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_TRUE(m_Device.draws[0].quad);
    EXPECT_EQ(m_Device.draws[0].lightAsQuad, 1.0f);
    // The quad covers the screen, but its stencil test still limits it to pixels with the geometry
    // bit.
    EXPECT_EQ(m_Device.draws[0].stencilRef, 128);
    EXPECT_EQ(m_Device.draws[0].stencil.readMask, 0x80);
}

TEST_F(DeferredReflectionsTest, TheCameraEventsOfTheReflectionsRunAroundTheirDraws)
{
    UseDefaultReflection();
    for (int event : {21, 22})
    {
        auto* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
        buffer->IssuePluginEvent(&RecordReflectionsPluginEvent, event);
        m_Camera->GetCommandBuffers().Add(event, buffer);
        // The camera's list still has to hold the buffer after this, since Render executes it
        // later.
        buffer->Release();
    }
    Render();
    std::vector<std::string> order;
    // Walks all recorded calls in order and keeps two kinds, so the result shows how events and
    // draws interleave.
    for (const RecordingGfxDevice::Call& call : m_Device.Calls())
    {
        if (call.name == "IssuePluginEventWithCallback")
            order.push_back(call.arguments.substr(call.arguments.rfind(' ') + 1));
        else if (call.name == "ImmediateEnd")
            order.push_back("quad");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"21", "quad", "22"}));
}

TEST_F(DeferredReflectionsTest, TheCompositeAddsInHDRAndMultipliesInLDRWithPassOne)
{
    UseDefaultReflection();
    RenderTexture* buffer = Render();
    ASSERT_NE(buffer, nullptr);
    FastPropertyName name;
    name.Init("_CameraReflectionsTexture");
    // Both modes reuse one reflection buffer, as the composite takes it as an argument and does
    // not look at its format.
    for (const bool hdr : {true, false})
    {
        m_Camera->SetHDR(hdr);
        m_Device.draws.clear();
        ComposeDeferredReflections(*m_Loop, buffer, nullptr);
        ASSERT_EQ(m_Device.draws.size(), 1u) << hdr;
        const ReflectionDraw& draw = m_Device.draws[0];
        EXPECT_TRUE(draw.quad);
        EXPECT_EQ(draw.lightAsQuad, 1.0f);
        // Expectations follow IsHDRInUse and not the requested flag, because the camera may
        // decline HDR on this device. Factors 1 and 1 add; 2 and 0 multiply.
        EXPECT_EQ(draw.blend.renderTargets[0].srcBlend, m_Camera->IsHDRInUse() ? 1 : 2) << hdr;
        EXPECT_EQ(draw.blend.renderTargets[0].dstBlend, m_Camera->IsHDRInUse() ? 1 : 0) << hdr;
        const int index = GetGlobalShaderState()->properties.FindTexture(name);
        // The texture has to be in the global properties, where the composite puts it, and not on
        // the material.
        ASSERT_GE(index, 0);
    }
    // A shader of one pass has no composite.
    UseReflectionsShader(1);
    m_Device.draws.clear();
    // The pass count of 1 makes the composite return before it touches blend factors or targets.
    ComposeDeferredReflections(*m_Loop, buffer, nullptr);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(DeferredReflectionsTest, AnHDRCameraGetsAHalfFloatBuffer)
{
    m_Camera->SetHDR(true);
    if (!m_Camera->IsHDRInUse())
        GTEST_SKIP() << "the test device does not render HDR";
    RenderTexture* buffer = Render();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetColorFormat(), kRTFormatRGBAHalf);
}

TEST_F(DeferredReflectionsTest, ABufferThatCannotBeMadeIsLoggedAndThePassSkipped)
{
    UseDefaultReflection();
    MakeProbe(Vector3f(0.0f, 0.0f, 20.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // Saved in the fixture and not in a local, so that TearDown can restore the hook too.
    m_SavedCreate = GetTempBufferTextureHooks().create;
    GetTempBufferTextureHooks().create = &FailReflectionBufferCreation;
    LogCapture log;
    RenderTexture* buffer = Render();
    GetTempBufferTextureHooks().create = m_SavedCreate;
    EXPECT_EQ(buffer, nullptr);
    // The number in the message is the value of the 10:10:10:2 format, which this LDR camera asks
    // for.
    EXPECT_EQ(log.CountContaining("Failed to create RenderTexture with format 8"), 1u);
    EXPECT_TRUE(m_Device.draws.empty());
    // The failure returns ahead of the clear, so whatever target was active is left alone.
    EXPECT_TRUE(m_Device.clears.empty());
    // The slot is set only after the buffer exists, so no entry is left behind.
    EXPECT_EQ(m_Camera->GetRenderLoop().GetBuiltinTexture(kBuiltinSlotReflections), nullptr);
    // The composite still runs, with no texture.
    ComposeDeferredReflections(*m_Loop, buffer, nullptr);
    EXPECT_EQ(m_Device.draws.size(), 1u);
}

TEST_F(DeferredReflectionsTest, ReflectionsRunOnlyWithAMaterialAndANonZeroMode)
{
    EXPECT_TRUE(PrepareDeferredReflectionsMaterial());
    // Mode 0 must turn the feature off even though the material from the earlier call still
    // exists.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode = 0;
    EXPECT_FALSE(PrepareDeferredReflectionsMaterial());
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode = 1;
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Shader = PPtr<Shader>();
    // The kept material is dropped along with the shader, so the last call finds neither of them.
    ReleaseDeferredReflectionsMaterial();
    EXPECT_FALSE(PrepareDeferredReflectionsMaterial());
}

TEST(DeferredReflectionOrder, NullProbesCountAsImportanceOneWithoutExtents)
{
    // std::sort needs a comparator that is false for equal elements, including two nulls.
    EXPECT_FALSE(CompareReflectionProbesForDeferred(nullptr, nullptr));
    EXPECT_EQ(GetDeferredReflectionBlendDistanceValue(0.0f), 0.001f);
    // The limit itself fails the strict comparison and still comes out as the same 0.001.
    EXPECT_EQ(GetDeferredReflectionBlendDistanceValue(0.001f), 0.001f);
    EXPECT_EQ(GetDeferredReflectionBlendDistanceValue(-1.0f), 0.001f);
    EXPECT_EQ(GetDeferredReflectionBlendDistanceValue(0.25f), 0.25f);
}

namespace
{
// What a G-buffer draw saw of the reflection probe state.
struct GBufferReflectionState
{
    uint32_t cube;
    Vector4f decode;
};
// Kept at namespace scope because the node's draw callback is a plain function that gets no
// fixture; RenderFrame empties it before each frame.
std::vector<GBufferReflectionState> s_GBufferReflectionStates;

// Stands where the object's draw would be and issues none itself, so the G-buffer pass adds a
// state record but no entry to the device's draws.
void RecordGBufferReflectionState(RenderNodeQueue&, int, const uint32_t*, int)
{
    const BuiltinShaderParamValues& builtins = GetCurrentGfxDevice()->GetBuiltinParamValues();
    s_GBufferReflectionStates.push_back(
        {builtins.GetTextureParam(kShaderTexSpecCube0).textureID, builtins.GetVectorParam(kShaderVecSpecCube0HDR)});
}

// The whole deferred path through the render-loop entry, with one object in the G-buffer.
class DeferredReflectionsLoopTest : public DeferredReflectionsTest
{
protected:
    void SetUp() override
    {
        DeferredReflectionsTest::SetUp();
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader =
            MakeLoopShader("Hidden/Test-LoopDeferredShading", {{"Lights", nullptr}, {"Final", nullptr}});
        // Drops materials made from an earlier shader, so the loop builds them from the one just
        // assigned.
        ReleaseDeferredShadingMaterials();
        m_Camera->SetRenderingPath(Camera::kRenderPathDeferred);
        m_Results.shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
        // The shader has a deferred and a forward pass, so the object is able to take either path;
        // the state recorded later comes from a single draw.
        Shader* deferred = MakeLoopShader("Test/LoopDeferred", {{"GBuffer", "Deferred"}, {"Base", "ForwardBase"}});
        RenderNodeQueue& nodes = m_Shared->nodeQueue;
        RenderNode& node = nodes.GetNode(nodes.Add());
        node.rendererData.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.sortingKey = kDefaultSortingKey;
        node.rendererData.lightmapIndex[0] = node.rendererData.lightmapIndex[1] = 0xFFFF;
        // Blended between probes on the forward path: the deferred one must not read them.
        node.rendererData.rendererFlags = 1u << kRendererReflectionProbeShift;
        node.drawCallback = &RecordGBufferReflectionState;
        auto* data = NIMBO_NEW(SharedMaterialData, kMemMaterial);
        data->shader = deferred;
        // A list keeps its elements in place, so the pointer the node takes from this vector stays
        // valid if more are added.
        m_NodeMaterials.push_back({{data, 2000}});
        node.materials = m_NodeMaterials.back().data();
        node.materialCount = 1;
        UseDefaultReflection();
        // Supplies the black cube that the G-buffer is expected to sample while reflections run.
        CreateBuiltinTextures();
    }
    void TearDown() override
    {
        // These materials use shaders that the base TearDown deletes, so they go first.
        ReleaseDeferredShadingMaterials();
        DestroyBuiltinTextures();
        DeferredReflectionsTest::TearDown();
    }
    Shader* MakeLoopShader(const char* name, std::vector<std::pair<const char*, const char*>> passes)
    {
        Shader* shader = MakeAwokenTestPassShader(name, passes);
        // Handing the shader to the fixture's list leaves its deletion to the base TearDown.
        m_Shaders.push_back(shader);
        return shader;
    }
    void RenderFrame()
    {
        RenderLoop& loop = m_Camera->GetRenderLoop();
        // A context is created for each frame, and the records are cleared below, so a second call
        // in one test starts fresh.
        RenderLoopContext::Create(*m_Camera, *m_Shared, loop);
        m_Results.parameters.renderPath = Camera::kRenderPathDeferred;
        s_GBufferReflectionStates.clear();
        m_Device.draws.clear();
        DoRenderLoop(loop, Camera::kRenderPathDeferred, m_Results, nullptr, false);
    }
    CullingResults m_Results;
    std::list<std::vector<RenderNodeMaterial>> m_NodeMaterials;
};
} // namespace

TEST_F(DeferredReflectionsLoopTest, WithReflectionsOnTheGBufferSamplesTheBlackCubeAndTheReflectionsAreDrawn)
{
    for (int event : {5, 21, 22, 6})
    {
        auto* commands = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
        commands->IssuePluginEvent(&RecordReflectionsPluginEvent, event);
        m_Camera->GetCommandBuffers().Add(event, commands);
        commands->Release();
    }
    m_Device.ClearCalls();
    RenderFrame();
    // After the G-buffer, before the lights.
    std::vector<std::string> events;
    // The last word of the recorded arguments is the event number, which is all the order check
    // needs.
    for (const RecordingGfxDevice::Call& call : m_Device.CallsOf("IssuePluginEventWithCallback"))
        events.push_back(call.arguments.substr(call.arguments.rfind(' ') + 1));
    EXPECT_EQ(events, (std::vector<std::string>{"5", "21", "22", "6"}));
    ASSERT_EQ(s_GBufferReflectionStates.size(), 1u);
    // With reflections on, objects must not add their own probe: it would count a second time when
    // the reflection buffer is composed.
    EXPECT_EQ(s_GBufferReflectionStates[0].cube, GetBlackCubeTextureID().m_ID);
    EXPECT_EQ(s_GBufferReflectionStates[0].decode, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    RenderTexture* buffer = m_Camera->GetRenderLoop().GetBuiltinTexture(kBuiltinSlotReflections);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer->GetName(), "Deferred Reflections");
    // The default reflection, then the composite into the light buffer.
    const auto drawnInto = [&](const char* target)
    {
        return std::count_if(m_Device.draws.begin(), m_Device.draws.end(),
                             [&](const ReflectionDraw& draw) { return draw.quad && draw.target == target; });
    };
    // No probe exists in this scene, so the default reflection is the only quad in that buffer.
    EXPECT_EQ(drawnInto("Deferred Reflections"), 1);
    // A lower bound, since the loop may draw other quads into the same target besides the
    // composite.
    EXPECT_GE(drawnInto("Deferred GBuffer"), 1);

    // Mode 0 leaves the objects their own probes and draws no reflections.
    m_Camera->GetRenderLoop().ReleaseRenderTextures();
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode = 0;
    RenderFrame();
    ASSERT_EQ(s_GBufferReflectionStates.size(), 1u);
    // With the pass off, the object samples the default cube directly instead of black, so it
    // keeps its reflection.
    EXPECT_EQ(s_GBufferReflectionStates[0].cube, m_DefaultCube->GetTextureID().m_ID);
    EXPECT_EQ(m_Camera->GetRenderLoop().GetBuiltinTexture(kBuiltinSlotReflections), nullptr);
    EXPECT_EQ(drawnInto("Deferred Reflections"), 0);
}
