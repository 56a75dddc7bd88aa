// The deferred light pass on the recording device: which shape each light is drawn with (the
// point light's sphere by screen height, the inside-the-volume draw, the directional quad), the
// blend of HDR and LDR cameras, the stencil references and read masks of the three baking modes
// with the volume mark, the per-draw shadow vectors, and the shadowed path (a spot light's map
// rendered then cached or released, a cached map reused without rendering).
#include "Runtime/Rendering/DeferredLights.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ScreenSpaceShadows.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Rendering/ShadowCastersTestSupport.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// What one draw (a mesh, or an immediate quad) saw of the device and the global state.
struct DeferredLightDraw
{
    // True for a draw ended by ImmediateEnd, false for one that came through DrawBuffers. The
    // tests use it to tell a screen-rectangle quad from a light-volume mesh.
    bool quad = false;
    // Index count of the draw's first range, 0 for an immediate quad. The three volume meshes are
    // built with different counts (3, 6 and 9), so this number names the mesh that was drawn.
    uint32_t indexCount = 0;
    BlendStateDesc blend;
    DepthStateDesc depth;
    RasterStateDesc raster;
    StencilStateDesc stencil;
    int stencilRef = 0;
    Matrix4x4f world;
    Matrix4x4f projection;
    Vector4f lightShadowData;
    Vector4f lightmapFade;
    Matrix4x4f worldToShadow0;
    // Stays -1 when the global property sheet has no "_LightAsQuad" value, so a property that was
    // not published cannot be mistaken for the 0 of a mesh or the 1 of a quad.
    float lightAsQuad = -1.0f;
    bool shadowsDepth = false;
    bool shadowsScreen = false;
};

// Keeps every state description it hands out, so each draw records the states it ran under.
class DeferredLightsDevice : public MatrixRecordingDevice
{
public:
    explicit DeferredLightsDevice(const GraphicsCaps& caps) : MatrixRecordingDevice(kGfxRendererNull, caps) {}

    // The base call is made for its recording and its handle is dropped. The caller gets a pointer
    // to the stored description instead, which the matching Set call can turn back into the
    // description. The other three Create overrides work the same way.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        MatrixRecordingDevice::CreateBlendState(desc);
        return Keep<DeviceBlendState>(m_Blends, desc);
    }
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override
    {
        MatrixRecordingDevice::CreateDepthState(desc);
        return Keep<DeviceDepthState>(m_Depths, desc);
    }
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override
    {
        MatrixRecordingDevice::CreateStencilState(desc);
        return Keep<DeviceStencilState>(m_Stencils, desc);
    }
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override
    {
        MatrixRecordingDevice::CreateRasterState(desc);
        return Keep<DeviceRasterState>(m_Rasters, desc);
    }
    // Records the call first, then remembers the description behind the handle until a draw copies
    // it. The depth, raster and stencil setters follow the same pattern.
    void SetBlendState(const DeviceBlendState* state) override
    {
        MatrixRecordingDevice::SetBlendState(state);
        Current(state, m_Blend);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        MatrixRecordingDevice::SetDepthState(state);
        Current(state, m_Depth);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        MatrixRecordingDevice::SetRasterState(state);
        Current(state, m_Raster);
    }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        MatrixRecordingDevice::SetStencilState(state, stencilRef);
        Current(state, m_Stencil);
        // The reference is not part of the state description, so it is kept on its own. It is
        // taken even when the handle is one this device did not hand out.
        m_StencilRef = stencilRef;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        MatrixRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                           channelMask);
        // The snapshot is taken at draw time because the states, matrices and keywords change
        // between the draws of one light: a volume mark and its lighting draw share a mesh but not
        // a stencil state.
        Snapshot(false, rangeCount > 0 ? ranges[0].indexCount : 0);
    }
    void ImmediateEnd() override
    {
        MatrixRecordingDevice::ImmediateEnd();
        // An immediate quad counts as one draw when it is ended. By then its corners are
        // submitted, and the matrices and states read here are the ones it was drawn with.
        Snapshot(true, 0);
    }

    // Grows with each draw until a test clears it. The fixture's Draw clears it just before the
    // light, so indexes into it count from that light's first draw.
    std::vector<DeferredLightDraw> draws;

private:
    // The handle is the address of the stored description. A deque keeps its elements in place on
    // push_back, where a vector could move them and leave earlier handles dangling. Nothing is
    // erased, so handles stay valid as long as the device; equal descriptions still get separate
    // handles.
    template <typename Handle, typename Desc>
    Handle* Keep(std::deque<Desc>& store, const Desc& desc)
    {
        store.push_back(desc);
        m_Known.insert(&store.back());
        return reinterpret_cast<Handle*>(&store.back());
    }
    // Follows a handle only if Keep made it, because the cast back to the description is
    // meaningless for other pointers. Null or a foreign handle leaves the previous description in
    // place, so a snapshot then shows the last known state.
    template <typename Handle, typename Desc>
    void Current(const Handle* state, Desc& current)
    {
        if (m_Known.count(state) != 0)
            current = *reinterpret_cast<const Desc*>(state);
    }
    // Copies the remembered states and reads the matrices, built-in parameters, keywords and
    // "_LightAsQuad" as they are now. Values are copied, so later changes to the device do not
    // alter a recorded draw.
    void Snapshot(bool quad, uint32_t indexCount)
    {
        DeferredLightDraw draw;
        draw.quad = quad;
        draw.indexCount = indexCount;
        draw.blend = m_Blend;
        draw.depth = m_Depth;
        draw.raster = m_Raster;
        draw.stencil = m_Stencil;
        draw.stencilRef = m_StencilRef;
        // The qualified names call GfxDevice's own getters directly, whatever a recording class
        // between it and this one may override.
        draw.world = GfxDevice::GetWorldMatrix();
        draw.projection = GfxDevice::GetProjectionMatrix();
        const BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
        draw.lightShadowData = builtins.GetVectorParam(kShaderVecLightShadowData);
        draw.lightmapFade = builtins.GetVectorParam(kShaderVecLightmapFade);
        draw.worldToShadow0 = builtins.GetMatrixParam(kShaderMatWorldToShadow0);
        // Without a global shader state the record keeps its defaults: -1 for the quad flag and
        // both shadow keywords off.
        if (const ShaderStateContext* state = GetGlobalShaderState())
        {
            FastPropertyName asQuad;
            asQuad.Init("_LightAsQuad");
            // A negative index means the sheet holds no such float, and reading a value with it
            // would be out of range.
            const int index = state->properties.FindFloat(asQuad);
            draw.lightAsQuad = index >= 0 ? state->properties.GetFloat(index) : -1.0f;
            draw.shadowsDepth = state->keywords.IsEnabled(kKeywordShadowsDepth);
            draw.shadowsScreen = state->keywords.IsEnabled(kKeywordShadowsScreen);
        }
        draws.push_back(draw);
    }

    std::deque<BlendStateDesc> m_Blends;
    std::deque<DepthStateDesc> m_Depths;
    std::deque<StencilStateDesc> m_Stencils;
    std::deque<RasterStateDesc> m_Rasters;
    std::set<const void*> m_Known;
    BlendStateDesc m_Blend;
    DepthStateDesc m_Depth;
    RasterStateDesc m_Raster;
    StencilStateDesc m_Stencil;
    int m_StencilRef = 0;
};

// Capabilities with each render texture format and cubemap rendering switched on, so a format
// check against them cannot make a shadow-map or collection test take a fallback path.
GraphicsCaps DeferredLightsCaps()
{
    GraphicsCaps caps;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.supportsRenderToCubemap = true;
    return caps;
}

// The three light-volume meshes by name (told apart by their index counts), the rest from the
// scene's own double.
class LightVolumeBuiltins : public BuiltinResourceManager
{
public:
    // Looks the name up among the test meshes without checking the type, and passes other names to
    // the manager that was installed before. Returns null when there is no such manager.
    Object* GetResource(const TypeRecord& type, const char* name) override
    {
        const auto found = meshes.find(name);
        if (found != meshes.end())
            return found->second;
        return previous != nullptr ? previous->GetResource(type, name) : nullptr;
    }
    // Holds plain pointers: the fixture creates these meshes in SetUp and destroys them in
    // TearDown.
    std::map<std::string, Mesh*> meshes;
    // Set from the return value of SetBuiltinResourceManager in SetUp and put back by TearDown.
    BuiltinResourceManager* previous = nullptr;
};

// The three counts must differ, since a recorded draw is matched to its mesh by index count alone.
// Multiples of three keep them whole triangle lists: one, two and three triangles.
constexpr uint32_t kIcosahedronIndices = 3;
constexpr uint32_t kIcosphereIndices = 6;
constexpr uint32_t kPyramidIndices = 9;
// Owner ID given to the shadowed lights, and so the key under which their maps are looked up in
// the camera's shadow-map cache. The directional tests use it as well.
constexpr InstanceID kSpotOwner = 5151;

class DeferredLightsTest : public ::testing::Test
{
protected:
    // Order matters here. The scene comes first, so the device and built-in resources installed
    // after it take the place of its own. The graphics settings with the deferred shader must be
    // in the manager context before the first light asks for the lighting material.
    void SetUp() override
    {
        m_Scene = std::make_unique<ShadowCasterScene>();
        SetCurrentGfxDeviceForThread(&m_Device);
        SetMainGfxDevice(&m_Device);
        m_Builtins.previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.meshes["icosahedron.fbx"] = MakeMesh(kIcosahedronIndices);
        m_Builtins.meshes["icosphere.fbx"] = MakeMesh(kIcosphereIndices);
        m_Builtins.meshes["pyramid.fbx"] = MakeMesh(kPyramidIndices);

        // Pass 0 blends with the material's "_SrcBlend" / "_DstBlend", as the built-in shader does.
        std::vector<SerializedPass> passes;
        // Pass 0 is the one the lights draw with. Its blend factors are bound by name, so the
        // values a draw records have travelled through the material's properties.
        passes.push_back(ShaderBuilder::MakeTestPass("Lighting", nullptr));
        passes.back().m_State.rtBlend[0].srcBlend.name.Init("_SrcBlend");
        passes.back().m_State.rtBlend[0].destBlend.name.Init("_DstBlend");
        // Completes the two passes expected of the deferred-shading shader. The light draws do not
        // use it.
        passes.push_back(ShaderBuilder::MakeTestPass("Final", nullptr));
        m_DeferredShader = MakeParsedShader("Hidden/Test-DeferredShading", std::move(passes));
        m_DeferredShader->PostLoadThreaded();
        m_DeferredShader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = PPtr<Shader>(m_DeferredShader);
        // Remembered so that TearDown can restore it before the test's settings object is deleted;
        // otherwise the context would keep a pointer to a deleted object.
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);

        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_CameraObject = object;
        m_Camera = FindCameraOfGameObject(object);
        // Created with one reference, which TearDown gives back through Release with the same
        // allocator label.
        m_Shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        m_Context = RenderLoopContext::Create(*m_Camera, *m_Shared, m_Camera->GetRenderLoop());
        m_Context->PrepareForRender(false, false);
    }
    // Takes things down from user to used: lights and cached maps before the camera, materials
    // before their shader, meshes before the built-in manager, and the device last, because
    // releasing graphics objects may still call it.
    void TearDown() override
    {
        m_Lights.Clear();
        // The maps go back while the camera that owns the cache still exists; the camera object is
        // destroyed a few lines below.
        m_Camera->GetShadowMapCache()->ReleaseAll();
        m_Camera->GetRenderLoop().ReleaseRenderTextures();
        m_Shared->Release(kMemTempJobAlloc);
        DestroyObjectChecked(m_CameraObject, true);
        // No temporary buffer may still be the active target when the manager releases them all on
        // the next line.
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        // Destroys the material made from the test shader and forgets the cached light meshes.
        // Both must happen before the shader and the meshes are deleted below, or the process-wide
        // cache would carry dangling pointers into the next test.
        ReleaseDeferredLightResources();
        DestroyObjectChecked(Material::GetStencilWriteMaterial(), true);
        // The previous settings go back into the context first, so nothing can reach the test's
        // settings once they are deleted.
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        DeleteObjectImmediate(m_DeferredShader);
        for (auto& [name, mesh] : m_Builtins.meshes)
            DestroyObjectChecked(mesh, true);
        SetBuiltinResourceManager(m_Builtins.previous);
        m_Scene.reset();
        SetMainGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
    }

    Mesh* MakeMesh(uint32_t indexCount)
    {
        auto* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        std::vector<uint16_t> indices;
        // The indices wrap over the four vertices to stay in range: six indices become 0, 1, 2, 3,
        // 0, 1.
        for (uint32_t i = 0; i < indexCount; ++i)
            indices.push_back(uint16_t(i % 4));
        FillTestMesh(*mesh, 4, 1u << kShaderChannelVertex, {{indices}});
        const Vector3f positions[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        mesh->SetVertices(positions, 4);
        // Runs after the positions are replaced, so that the bounds describe the new square from
        // -1 to 1 in x and y.
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return mesh;
    }

    // A visible light of the type at the position; the list keeps the reference.
    VisibleLight& AddLight(int type, const Vector3f& position, float range = 4.0f)
    {
        // The new data's reference passes to the list entry below and is dropped when TearDown
        // clears the list. The returned VisibleLight is an element of that list, so a test
        // finishes setting it up before adding another light, which might move the elements.
        auto* data = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
        data->type = type;
        data->range = range;
        // The angle and its cotangent are set by hand and must agree: half of 90 degrees is 45,
        // whose cotangent is 1. The pyramid is then as wide as the range, 4 units for the default.
        data->spotAngle = 90.0f;
        data->cotanHalfSpotAngle = 1.0f;
        // Both matrices are filled in because nothing here derives one from the other. They are
        // inverse translations without rotation or scale.
        data->localToWorld.SetTranslate(position);
        data->worldToLocal.SetTranslate(-position);
        data->shaderData.color[0] = data->shaderData.color[1] = data->shaderData.color[2] = 1.0f;
        VisibleLight& light = m_Lights.lights.emplace_back();
        light.light = data;
        light.type = type;
        light.position = position;
        light.range = range;
        // With no layer left out, no layer bits enter the stencil masks. Tests that need them
        // clear a bit of this mask.
        light.cullingMask = ~0u;
        light.visibleOnScreen = true;
        // The height of 0.3 is above the quarter at which a point light switches to the finer
        // sphere, so point lights get that mesh unless a test changes the rectangle.
        light.screenRects[0] = Rectf(0.2f, 0.2f, 0.3f, 0.3f);
        return light;
    }

    // Draws one entry as the light pass does, with the camera's shadow data (0, 2, 3, 4).
    void Draw(const DeferredLightEntry& entry, const LayerStencilMap& layers = BuildLayerStencilMap(0),
              bool keepShadowMaps = false)
    {
        // The stencil state that stands for "off", with both masks fully open. The light receives
        // it as the state to fall back to.
        StencilStateDesc off;
        off.readMask = off.writeMask = 0xFF;
        DeviceStencilState* defaultStencil = m_Device.CreateStencilState(off);
        // Captures the camera's matrices before the light is drawn; the light pass gets them as
        // the saved state, since a quad or a shadow map replaces the device's matrices.
        DeviceMatricesState saved(m_Device);
        LoadLightVolumeMeshes(); // as the pass does before its lights
        // Cleared after the states and meshes are set up, so that the records hold just what the
        // light itself does.
        m_Device.draws.clear();
        m_Device.ClearCalls();
        // The 2 and 1 are the quality levels for shadows and shadow projection. The null targets
        // leave the light drawing to the recording device without real textures.
        RenderDeferredLight(*m_Context, entry, 2, 1, nullptr, nullptr, defaultStencil, saved,
                            Vector4f(0.0f, 2.0f, 3.0f, 4.0f), layers, keepShadowMaps, *GetGlobalShaderState());
    }
    void Draw(const VisibleLight& light, const LayerStencilMap& layers = BuildLayerStencilMap(0))
    {
        // An entry with neither a shadow job nor a cached map, so the light is drawn unshadowed.
        DeferredLightEntry entry;
        entry.light = &light;
        Draw(entry, layers);
    }

    // Declared first, so it is constructed before the other members and outlives them when the
    // fixture is destroyed.
    DeferredLightsDevice m_Device{DeferredLightsCaps()};
    ScopedCameraTestScreen m_Screen{64, 64};
    std::unique_ptr<ShadowCasterScene> m_Scene;
    LightVolumeBuiltins m_Builtins;
    Shader* m_DeferredShader = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    SharedSceneRenderData* m_Shared = nullptr;
    RenderLoopContext* m_Context = nullptr;
    VisibleLightList m_Lights{kMemTempJobAlloc};
};
} // namespace

// The two heights lie on either side of the limit: 0.3 is more than a quarter and takes the
// icosphere (6 indices), 0.2 takes the icosahedron (3). The light crosses neither clip plane, so
// each case is a mark followed by a lighting draw.
TEST_F(DeferredLightsTest, APointLightTakesTheFinerSphereAboveAQuarterOfTheViewHighAndIsScaledToItsRange)
{
    for (const auto& [height, indices] : {std::pair{0.3f, kIcosphereIndices}, std::pair{0.2f, kIcosahedronIndices}})
    {
        VisibleLight& light = AddLight(kLightPoint, Vector3f(1.0f, 2.0f, -8.0f), 4.0f);
        light.screenRects[0].height = height;
        Draw(light);
        // The volume mark, then the lighting draw, both over the sphere.
        ASSERT_EQ(m_Device.draws.size(), 2u) << height;
        for (const DeferredLightDraw& draw : m_Device.draws)
        {
            EXPECT_FALSE(draw.quad);
            EXPECT_EQ(draw.indexCount, indices) << height;
            // The diagonal holds the scale, here the range of 4, and column 3 holds the light's
            // position. The mark and the lighting draw must share this matrix, or the marked
            // pixels would not match the lit volume.
            EXPECT_EQ(draw.world.Get(0, 0), 4.0f);
            EXPECT_EQ(draw.world.Get(2, 2), 4.0f);
            EXPECT_EQ(draw.world.Get(0, 3), 1.0f);
            EXPECT_EQ(draw.world.Get(2, 3), -8.0f);
            EXPECT_EQ(draw.lightAsQuad, 0.0f);
        }
        // The mark writes neither colour nor depth and changes one stencil bit, leaving the
        // G-buffer's own marks intact.
        const DeferredLightDraw& mark = m_Device.draws[0];
        EXPECT_EQ(mark.blend.renderTargets[0].colorWriteMask, 0);
        EXPECT_EQ(mark.raster.cullMode, 0);
        EXPECT_EQ(mark.depth.depthFunc, 4);
        EXPECT_EQ(mark.depth.depthWrite, 0);
        EXPECT_EQ(mark.stencil.writeMask, 0x10);
        EXPECT_EQ(mark.stencil.readMask, 0xFF);
        EXPECT_EQ(mark.stencil.stencilFuncFront, 8);
        // Depth failure inverts the mark, and with culling off both sides of the sphere take part.
        // A surface in front of the volume hides both faces, so the bit flips twice and ends
        // clear. A surface inside hides only the back face and ends up marked. A surface behind
        // hides neither and stays clear.
        EXPECT_EQ(mark.stencil.stencilZFailOpFront, 5);
        EXPECT_EQ(mark.stencil.stencilZFailOpBack, 5);
        EXPECT_EQ(mark.stencil.stencilPassOpFront, 0);
        // 192 is 0xC0, the base reference of the mark; this light leaves out no layer, so nothing
        // is or-ed into it.
        EXPECT_EQ(mark.stencilRef, 192);
        // The lighting draw clears the mark as it lights the marked pixels.
        const DeferredLightDraw& lit = m_Device.draws[1];
        // The mark switched colour writes off on target 0, so this also checks that they are back
        // on before the light is added.
        EXPECT_EQ(lit.blend.renderTargets[0].colorWriteMask, 15);
        // 0x90 is the deferred-geometry bit 0x80 plus the mark 0x10, read under the same mask. A
        // marked deferred pixel (0x90) passes; an unmarked one (0x80) does not.
        EXPECT_EQ(lit.stencilRef, 0x90);
        EXPECT_EQ(lit.stencil.readMask, 0x90);
        EXPECT_EQ(lit.stencil.writeMask, 0x10);
        EXPECT_EQ(lit.stencil.stencilFuncFront, 3);
        EXPECT_EQ(lit.stencil.stencilPassOpFront, 1);
        // Depth failure is expected to use the same operation as a pass, so a mark is also cleared
        // where the light's face is hidden. A leftover mark would be inverted the wrong way by the
        // next light.
        EXPECT_EQ(lit.stencil.stencilZFailOpBack, 1);
        EXPECT_EQ(lit.raster.cullMode, 2);
        EXPECT_EQ(lit.depth.depthFunc, 4);
    }
}

// When the volume reaches through the near plane its front faces may be clipped away, so the light
// has to be drawn from its back faces. The light surrounds the origin with a range of 10 and
// carries the near-plane flag explicitly.
TEST_F(DeferredLightsTest, ACameraInsideAPointLightDrawsBackFacesWithDepthGreaterAndNoMark)
{
    VisibleLight& light = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
    light.crossesNearPlane = true;
    Draw(light);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    const DeferredLightDraw& draw = m_Device.draws[0];
    EXPECT_FALSE(draw.quad);
    EXPECT_EQ(draw.raster.cullMode, 1) << "front faces culled: the back faces are drawn";
    // With back faces the depth test is reversed: a pixel is lit when the back of the sphere lies
    // beyond the surface already in the depth buffer.
    EXPECT_EQ(draw.depth.depthFunc, 5);
    // Plain deferred geometry, without the mark bit 0x10, because no marking draw came before.
    EXPECT_EQ(draw.stencilRef, 0x80);
    EXPECT_EQ(draw.stencil.readMask, 0x80);
    EXPECT_EQ(draw.stencil.writeMask, 0xFF);
    EXPECT_EQ(draw.stencil.stencilPassOpFront, 0);
}

TEST_F(DeferredLightsTest, AShadowlessDirectionalLightDrawsOneQuadOverTheViewAsAQuad)
{
    VisibleLight& light = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    light.screenRects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    Draw(light);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_TRUE(m_Device.draws[0].quad);
    EXPECT_EQ(m_Device.draws[0].lightAsQuad, 1.0f);
    EXPECT_FALSE(m_Device.draws[0].shadowsDepth);
    // No mesh was drawn, which also rules out a volume mark for the directional light.
    EXPECT_EQ(m_Device.CountOf("DrawBuffers"), 0u);
    // The quad is drawn in viewport units under an orthographic projection of [0, 1] x [0, 1] out
    // to the far plane.
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, m_Camera->GetFar());
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m_Device.draws[0].projection.m_Data[i], ortho.m_Data[i]) << i;
}

// An HDR buffer is summed (factors 1 and 1), while an LDR buffer is multiplied by the light's
// output (factors 2 and 0). The volume crosses both clip planes, which gives one quad without a
// mark and so a single draw to look at.
TEST_F(DeferredLightsTest, HDRCamerasAddTheLightAndLDRCamerasMultiplyTheBuffer)
{
    for (const bool hdr : {true, false})
    {
        m_Camera->SetHDR(hdr);
        VisibleLight& light = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, -10.0f));
        light.crossesNearPlane = light.crossesFarPlane = true; // a quad
        Draw(light);
        ASSERT_EQ(m_Device.draws.size(), 1u);
        // These factors come from the material's "_SrcBlend" and "_DstBlend", which pass 0 of the
        // test shader names, so the check covers setting the properties as well as applying them.
        EXPECT_EQ(m_Device.draws[0].blend.renderTargets[0].srcBlend, hdr ? 1 : 2) << hdr;
        EXPECT_EQ(m_Device.draws[0].blend.renderTargets[0].dstBlend, hdr ? 1 : 0) << hdr;
        EXPECT_EQ(m_Device.draws[0].lightAsQuad, 1.0f);
    }
}

// The draws of each baking mode with and without a culling mask that leaves out a marked layer,
// and which G-buffer pixel classes each draw's stencil test passes.
TEST_F(DeferredLightsTest, BakingModesSetTheDrawsReferencesReadMasksAndShadowVectors)
{
    const LayerStencilMap layers = BuildLayerStencilMap(1u << 5); // layer 5 gets stencil bit 3
    // One light setup and the reference and read mask expected of each of its draws; the length of
    // the lists is the expected number of draws.
    struct Case
    {
        int bakedIndex;
        int lightmapping;
        bool excludesLayer5;
        std::vector<int> references;
        std::vector<int> readMasks;
    };
    // The pairs of rows cover realtime, mixed and baked lights. Leaving out layer 5 adds its bit
    // 0x08 to the read mask but not to the reference: 0x80 under 0x88 rejects a layer 5 pixel,
    // since 0x88 & 0x88 is not 0x80, and still accepts 0x80.
    const Case cases[] = {
        {-1, 4, false, {0x80}, {0x80}},
        {-1, 4, true, {0x80}, {0x88}},
        {0, 1, false, {0xC0}, {0xC0}},
        {0, 1, true, {0xC0}, {0xC8}},
        {0, 2, false, {0xC0, 0x80}, {0xC0, 0xC0}},
        {0, 2, true, {0xC0, 0x80}, {0xC8, 0xC8}},
    };
    for (const Case& c : cases)
    {
        VisibleLight& light = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 0.0f));
        light.crossesNearPlane = true; // no volume mark: the references stand alone
        light.light->bakedIndex = c.bakedIndex;
        light.light->lightmapping = c.lightmapping;
        // The first component of "_LightShadowData" is expected to be one minus the strength: 1 -
        // 0.25 = 0.75.
        light.light->shadows.m_Strength = 0.25f;
        if (c.excludesLayer5)
            light.cullingMask = ~(1u << 5);
        Draw(light, layers);
        // Checked with an assert because the loop below indexes the recorded draws by the expected
        // count.
        ASSERT_EQ(m_Device.draws.size(), c.references.size()) << c.bakedIndex << " " << c.lightmapping;
        for (size_t d = 0; d < c.references.size(); ++d)
        {
            const DeferredLightDraw& draw = m_Device.draws[d];
            EXPECT_EQ(draw.stencilRef, c.references[d]) << c.lightmapping << " draw " << d;
            EXPECT_EQ(draw.stencil.readMask, c.readMasks[d]) << c.lightmapping << " draw " << d;
            EXPECT_EQ(draw.stencil.stencilFuncFront, 3);
            EXPECT_EQ(draw.stencil.stencilFuncBack, 3);
            // Shadow data (0, 2, 3, 4), strength 0.25: the second baked draw fades with all of it.
            const bool second = d == 1;
            // The third and fourth components (3 and 4) go to one vector or the other. The first
            // draw has them in the shadow data and zeros in the lightmap fade; the second baked
            // draw has them the other way round.
            EXPECT_EQ(draw.lightShadowData, second ? Vector4f(0.75f, 2, 0, 0) : Vector4f(0.75f, 2, 3, 4));
            EXPECT_EQ(draw.lightmapFade, second ? Vector4f(0, 2, 3, 4) : Vector4f(0, 2, 0, 0));
        }
    }

    // Pixel classes the G-buffer writes: deferred, plus not lightmapped, plus beyond the shadow
    // distance, with or without the excluded layer's bit. Under a 0x80 read mask every deferred
    // pixel would pass both draws (lit twice); under 0xC0 each pixel passes exactly one: the
    // unlit ones the first draw, the lightmapped and probe-lit ones the second.
    VisibleLight& baked = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 0.0f));
    baked.crossesNearPlane = true;
    baked.light->bakedIndex = 0;
    baked.light->lightmapping = 2;
    Draw(baked, layers);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    // Repeats the device's "equal" stencil test on a pixel value. For the first draw, 0xC0 under
    // 0xC0, the value 0xE0 masks to 0xC0 and passes while 0xA0 masks to 0x80 and fails; the second
    // draw, 0x80 under 0xC0, does the reverse.
    const auto passes = [](const DeferredLightDraw& draw, uint32_t value)
    { return (uint32_t(draw.stencilRef) & draw.stencil.readMask) == (value & draw.stencil.readMask); };
    const auto passesUnder = [](uint32_t reference, uint32_t mask, uint32_t value)
    { return (reference & mask) == (value & mask); };
    // 0xA0 and 0xE0 add the beyond-shadow-distance bit, 0x88 and 0xC8 the layer bit. Neither is in
    // the read masks, so they must not change the result. 0x00 has no deferred geometry and must
    // fail both draws.
    for (const uint32_t value : {0x80u, 0xC0u, 0xA0u, 0xE0u, 0x88u, 0xC8u, 0x00u})
    {
        // Bit 0x40 marks a pixel that is not lightmapped, so its absence means lightmapped. That
        // also holds for 0x00, which is why the expectations combine it with the deferred bit.
        const bool lightmapped = (value & 0x40) == 0;
        const bool deferred = (value & 0x80) != 0;
        EXPECT_EQ(passes(m_Device.draws[0], value), deferred && !lightmapped) << value;
        EXPECT_EQ(passes(m_Device.draws[1], value), deferred && lightmapped) << value;
        EXPECT_EQ(passesUnder(0xC0, 0x80, value), deferred) << "the first layout's draw 0, " << value;
    }
}

TEST_F(DeferredLightsTest, ASpotLightsPreparedMapIsRenderedSampledAndThenCachedOrReleased)
{
    // The same light is drawn twice, first giving the map back after the light and then leaving it
    // in the camera's cache. The near-plane flag avoids a volume mark.
    for (const bool keep : {false, true})
    {
        VisibleLight& light = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
        light.light->shadows.m_Type = kShadowHard;
        light.light->ownerInstanceID = kSpotOwner;
        light.crossesNearPlane = true;
        m_Scene->AddCaster(Vector3f(0.0f, 0.0f, 4.0f));
        DeferredLightEntry entry;
        entry.light = &light;
        entry.shadowJob = NIMBO_NEW(ShadowMapJob, kMemTempJobAlloc);
        m_Scene->FillJob(*entry.shadowJob, kLightSpot, light.position, 10.0f);
        // A translation of 3 is written over the job's matrix as a fingerprint: finding it in the
        // draw's shadow matrix shows that the matrix came from this job.
        entry.shadowJob->worldToShadow[0].SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
        // Taken before the map is allocated, so the difference after the draw tells whether the
        // map is still held.
        const size_t takenBefore = GetTempBufferManager()->GetTakenCount();
        Draw(entry, BuildLayerStencilMap(0), keep);

        ASSERT_FALSE(m_Device.draws.empty());
        // The light is the last draw; caster draws recorded for the shadow map would come before
        // it.
        const DeferredLightDraw& lit = m_Device.draws.back();
        EXPECT_FALSE(lit.quad);
        EXPECT_EQ(lit.indexCount, kPyramidIndices);
        EXPECT_TRUE(lit.shadowsDepth) << keep;
        EXPECT_EQ(lit.worldToShadow0.Get(0, 3), 3.0f);
        // The casters were drawn into the map (on one render job) before the light.
        EXPECT_EQ(m_Device.CountOf("ExecuteRenderJobs"), 1u);
        ShadowMapCache& cache = *m_Camera->GetShadowMapCache();
        const CachedShadowMap* cached = cache.Find(kSpotOwner);
        if (keep)
        {
            ASSERT_NE(cached, nullptr);
            EXPECT_NE(cached->texture, nullptr);
            EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), takenBefore + 1) << "the cache holds the map";
        }
        else
        {
            EXPECT_EQ(cached, nullptr);
            EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), takenBefore) << "the map went back";
        }
        // The light pass leaves the job to the owner of its entry, here the test, so it is
        // released by hand after the draw that reads it.
        ReleaseShadowMapJob(entry.shadowJob);
        // Empties the cache between the rounds, so a map kept under the same owner ID cannot
        // influence a later lookup.
        cache.ReleaseAll();
    }
}

TEST_F(DeferredLightsTest, ACachedMapIsSampledWithoutRenderingAgain)
{
    VisibleLight& light = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
    light.light->shadows.m_Type = kShadowHard;
    light.light->ownerInstanceID = kSpotOwner;
    light.crossesNearPlane = true;
    // A small colour buffer is enough as the map: nothing is rendered into it, and the test checks
    // which texture and matrix are used, not their contents.
    TempBufferDesc desc;
    desc.width = desc.height = 32;
    desc.colorFormat = kRTFormatRGBA8;
    CachedShadowMap cachedMap;
    cachedMap.texture = GetTempBufferManager()->GetTempBuffer(desc);
    ASSERT_NE(cachedMap.texture, nullptr);
    // A translation of 6 in y, a value that can reach the draw only through the cached entry
    // because this entry has no shadow job.
    cachedMap.worldToShadow[0].SetTranslate(Vector3f(0.0f, 6.0f, 0.0f));
    cachedMap.cascadeCount = 1;
    ShadowMapCache& cache = *m_Camera->GetShadowMapCache();
    cache.Insert(cachedMap, kSpotOwner);

    DeferredLightEntry entry;
    entry.light = &light;
    entry.cachedShadowMap = cache.Find(kSpotOwner);
    // Counted after the cached texture was taken. An unchanged count afterwards means that the
    // light neither returned the cached map nor kept a new one.
    const size_t takenBefore = GetTempBufferManager()->GetTakenCount();
    Draw(entry);
    ASSERT_EQ(m_Device.draws.size(), 1u) << "no caster drawn";
    EXPECT_TRUE(m_Device.draws[0].shadowsDepth);
    EXPECT_EQ(m_Device.draws[0].worldToShadow0.Get(1, 3), 6.0f);
    EXPECT_EQ(m_Device.CountOf("ExecuteRenderJobs"), 0u);
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), takenBefore) << "the cached map stays taken";
    EXPECT_EQ(cache.Find(kSpotOwner)->texture, cachedMap.texture);
}

// The list and the whole pass: off-screen lights are left out, the main light goes last, shadow
// maps are prepared only for lights with a shadow record and no cached map, and the camera's
// events 6 and 7 run around the lights.
TEST_F(DeferredLightsTest, TheListSkipsOffScreenLightsAndThePassDrawsTheMainLightLastBetweenEvents6And7)
{
    // The lights are added in the order the counts below describe: one directional, one on-screen
    // spot, one off-screen point. AddLight does not maintain these counts, so the test sets them
    // itself.
    VisibleLight& main = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    main.screenRects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    AddLight(kLightSpot, Vector3f(0.0f, 0.0f, -6.0f)).crossesNearPlane = true;
    AddLight(kLightPoint, Vector3f(0.0f, 0.0f, -6.0f)).visibleOnScreen = false;
    m_Lights.hasMainLight = true;
    m_Lights.directionalCount = 1;
    m_Lights.onScreenSpotCount = 1;
    m_Lights.offScreenPointCount = 1;
    CullingResults results;
    for (VisibleLight& light : m_Lights.lights)
    {
        // The copied VisibleLight points to the same light data as the original, so the second
        // list needs a reference of its own to give up.
        light.light->AddRef();
        results.visibleLights.lights.push_back(light);
    }
    results.visibleLights.hasMainLight = true;
    results.visibleLights.directionalCount = 1;
    results.visibleLights.onScreenSpotCount = 1;
    results.visibleLights.offScreenPointCount = 1;

    // The main light's map is already in the camera's cache.
    results.visibleLights.lights[0].light->ownerInstanceID = kSpotOwner;
    // A shadow record would normally make the list prepare a shadow job. Here the cached map must
    // take precedence, which the null job further down confirms.
    results.visibleLights.lights[0].shadowRecordIndex = 0;
    // An empty cache entry is enough: the list has to find it, and the test compares the pointers.
    CachedShadowMap cachedMain;
    m_Camera->GetShadowMapCache()->Insert(cachedMain, kSpotOwner);

    DeferredLightList list;
    BuildDeferredLightList(list, results, m_Camera->GetShadowMapCache(),
                           MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)));
    // Three lights leave one entry: the off-screen point light is dropped, and the main light is
    // kept apart in the list so that it can be drawn after the others.
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].light->type, kLightSpot);
    EXPECT_EQ(list.entries[0].shadowJob, nullptr) << "no shadow record";
    EXPECT_EQ(list.entries[0].cachedShadowMap, nullptr);
    ASSERT_NE(list.main.light, nullptr);
    EXPECT_EQ(list.main.light->type, kLightDirectional);
    EXPECT_EQ(list.main.cachedShadowMap, m_Camera->GetShadowMapCache()->Find(kSpotOwner));
    EXPECT_EQ(list.main.shadowJob, nullptr) << "the cache has its map";
    list.main.cachedShadowMap = nullptr; // drawn unshadowed below

    auto* before = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    auto* after = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    // Told apart by their clear flags: depth only before the lights, colour only after.
    before->ClearRenderTarget(true, false, ColorRGBAf(0, 0, 0, 1), 1.0f);
    after->ClearRenderTarget(false, true, ColorRGBAf(0, 0, 0, 1), 1.0f);
    m_Camera->GetCommandBuffers().Add(6, before);
    m_Camera->GetCommandBuffers().Add(7, after);
    // The camera's buffer lists hold their own references after Add, so the creating references
    // can go now; the buffers live until RemoveAll.
    before->Release();
    after->Release();

    // RenderDeferredLights is called directly rather than through the fixture's Draw, so the
    // records are cleared by hand.
    m_Device.draws.clear();
    m_Device.ClearCalls();
    RenderDeferredLights(*m_Context, list, nullptr, nullptr, 0, Vector4f(0, 2, 3, 4), BuildLayerStencilMap(0),
                         MinMaxAABB(), false);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_FALSE(m_Device.draws[0].quad) << "the spot's pyramid first";
    EXPECT_EQ(m_Device.draws[0].indexCount, kPyramidIndices);
    EXPECT_TRUE(m_Device.draws[1].quad) << "the main light last";
    // Reduces the recorded calls to a sequence of events and lights. A clear whose arguments begin
    // with "1," is the colour clear of event 7, another clear is event 6. Meshes end in
    // DrawBuffers and quads in ImmediateEnd, so both count as lights.
    std::vector<std::string> order;
    for (const RecordingGfxDevice::Call& call : m_Device.Calls())
        if (call.name == "Clear")
            order.push_back(call.arguments.rfind("1,", 0) == 0 ? "event 7" : "event 6");
        else if (call.name == "ImmediateEnd" || call.name == "DrawBuffers")
            order.push_back("light");
    EXPECT_EQ(order, (std::vector<std::string>{"event 6", "light", "light", "event 7"}));
    // The stencil is off again for what follows.
    EXPECT_EQ(m_Device.CallsOf("SetStencilState").back().arguments, "ptr, 0");
    m_Camera->GetCommandBuffers().RemoveAll();
    // Releasing empties the entries and also clears the separately held main light.
    ReleaseDeferredLightList(list);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.main.light, nullptr);
}

TEST(DeferredWorldToLight, CookieAndAttenuationLookupsOfEachLightType)
{
    // A light 2 units along +x looking down +z (its local frame), with a scaled transform that
    // the lookups ignore.
    SharedLightData light(kMemTempAlloc);
    // The range of 8 and the transform's scale of 3 should leave no trace in the results: the
    // point light is expected to give the plain offset from the light, (0, 5, 1).
    light.range = 8.0f;
    light.cotanHalfSpotAngle = 2.0f;
    light.cookieSize = 4.0f;
    light.localToWorld.SetTranslate(Vector3f(2.0f, 0.0f, 0.0f));
    light.localToWorld.Scale(Vector3f(3.0f, 3.0f, 3.0f));
    // The exact inverse of the transform above: scaling by 3 and then moving by 2 is undone by
    // moving back by 2 and then scaling by a third.
    light.worldToLocal.SetScale(Vector3f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    light.worldToLocal.Translate(Vector3f(-2.0f, 0.0f, 0.0f));
    struct Case
    {
        int type;
        Vector3f world;
        Vector3f expected; // after the projective divide for spots
    };
    // For a spot, u = 0.5 + x * cotan / (2 * z): 2 units off the axis at depth 4 gives 0.5 + 2 * 2
    // / 8 = 1. For the directional light the offset is divided by the cookie size: x is 2 / 4 +
    // 0.5 = 1 and y is -2 / 4 + 0.5 = 0.
    const Case cases[] = {
        {kLightSpot, {2.0f, 0.0f, 4.0f}, {0.5f, 0.5f, 0.0f}},   // on the axis: the cookie's centre
        {kLightSpot, {4.0f, 0.0f, 4.0f}, {1.0f, 0.5f, 0.0f}},   // on the cone's edge (cotan 2)
        {kLightDirectional, {4.0f, -2.0f, 9.0f}, {1.0f, 0.0f, 0.0f}}, // half a cookie size off
        {kLightPoint, {2.0f, 5.0f, 1.0f}, {0.0f, 5.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        light.type = c.type;
        Matrix4x4f matrix;
        ASSERT_TRUE(CalculateDeferredWorldToLight(light, matrix)) << c.type;
        const float x = c.world.x, y = c.world.y, z = c.world.z;
        float out[4];
        for (int r = 0; r < 4; ++r)
            out[r] = matrix.Get(r, 0) * x + matrix.Get(r, 1) * y + matrix.Get(r, 2) * z + matrix.Get(r, 3);
        // A spot's lookup is projective, so x and y mean something only after division by w. The
        // other types are compared undivided.
        const float w = c.type == kLightSpot ? out[3] : 1.0f;
        EXPECT_NEAR(out[0] / w, c.expected.x, 1e-5f) << c.type << " " << x;
        EXPECT_NEAR(out[1] / w, c.expected.y, 1e-5f) << c.type << " " << x;
        // The depth component is compared for directional and point lights. In the spot rows the
        // third expected number is just a filler.
        if (c.type != kLightSpot)
        {
            EXPECT_NEAR(out[2], c.expected.z, 1e-5f) << c.type;
        }
    }
    // False tells the caller that there is no matrix to set and that the device's current value
    // stays.
    light.type = kLightArea;
    Matrix4x4f unchanged;
    EXPECT_FALSE(CalculateDeferredWorldToLight(light, unchanged));
}

TEST_F(DeferredLightsTest, AMarkedLightLeavingOutALayerMarksOnlyPixelsOfOtherLayers)
{
    const LayerStencilMap layers = BuildLayerStencilMap((1u << 5) | (1u << 9)); // bits 3 and 2
    VisibleLight& light = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, -6.0f));
    light.cullingMask = ~(1u << 9);
    Draw(light, layers);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].indexCount, kPyramidIndices);
    EXPECT_EQ(m_Device.draws[0].stencil.stencilFuncFront, 6) << "not equal to the layer's reference";
    // The base 0xC0 with layer 9's bit 0x04. Layer 5's bit stays out because the light does
    // include that layer.
    EXPECT_EQ(m_Device.draws[0].stencilRef, 0xC4);
    EXPECT_EQ(m_Device.draws[1].stencilRef, 0x90);
    // Deferred bit, mark and excluded layer: 0x80 + 0x10 + 0x04 = 0x94. The reference stays 0x90,
    // so a pixel of layer 9 fails here too, even if it carries the mark.
    EXPECT_EQ(m_Device.draws[1].stencil.readMask, 0x94);
    // The pyramid is the light's frame scaled out to its range at its spot angle (cotan 1).
    EXPECT_EQ(m_Device.draws[1].world.Get(0, 0), 4.0f);
    EXPECT_EQ(m_Device.draws[1].world.Get(2, 2), 4.0f);
    EXPECT_EQ(m_Device.draws[1].world.Get(2, 3), -6.0f);
}

namespace
{
// The normals of the recorded immediate quads, in order.
std::vector<Vector3f> QuadNormals(const RecordingGfxDevice& device)
{
    // Parses the recorded call text back into vectors. The numbers have been through printing, so
    // callers compare them with a tolerance.
    std::vector<Vector3f> normals;
    for (const RecordingGfxDevice::Call& call : device.CallsOf("ImmediateNormal"))
    {
        Vector3f n;
        std::sscanf(call.arguments.c_str(), "%f, %f, %f", &n.x, &n.y, &n.z);
        normals.push_back(n);
    }
    return normals;
}
} // namespace

TEST_F(DeferredLightsTest, AQuadsNormalsAreItsCornersInCameraSpaceOncePerEyeInSinglePassStereo)
{
    VisibleLight& light = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    light.screenRects[0] = Rectf(0.25f, 0.0f, 0.5f, 1.0f);
    // The second rectangle belongs to the second eye and matters only once single-pass stereo is
    // on.
    light.screenRects[1] = Rectf(0.0f, 0.5f, 1.0f, 0.5f);
    Draw(light);
    // Just past the near plane, so the quad itself is not clipped by it.
    const float depth = m_Camera->GetNear() * 1.001f;
    // Corners of the rectangle from x 0.25 to 0.75 and y 0 to 1, in the order the quad submits
    // them: bottom left, top left, top right, bottom right.
    const Vector3f expected[] = {m_Camera->ViewportToCameraPoint(Vector3f(0.25f, 0.0f, depth)),
                                 m_Camera->ViewportToCameraPoint(Vector3f(0.25f, 1.0f, depth)),
                                 m_Camera->ViewportToCameraPoint(Vector3f(0.75f, 1.0f, depth)),
                                 m_Camera->ViewportToCameraPoint(Vector3f(0.75f, 0.0f, depth))};
    const std::vector<Vector3f> normals = QuadNormals(m_Device);
    ASSERT_EQ(normals.size(), 4u);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(normals[size_t(c)].x, expected[c].x, 1e-4f) << c;
        EXPECT_NEAR(normals[size_t(c)].y, expected[c].y, 1e-4f) << c;
        EXPECT_NEAR(normals[size_t(c)].z, depth, 1e-4f) << c;
    }
    EXPECT_EQ(m_Device.CountOf("SetStereoTargetEyeMask"), 0u);

    // Stereo is on for this one draw and off again before the checks. Draw clears the records
    // first, so the counts below belong to the stereo draw alone.
    m_Device.SetSinglePassStereoMode(1);
    Draw(light);
    m_Device.SetSinglePassStereoMode(0);
    EXPECT_EQ(m_Device.draws.size(), 2u);
    std::vector<std::string> masks;
    for (const RecordingGfxDevice::Call& call : m_Device.CallsOf("SetStereoTargetEyeMask"))
        masks.push_back(call.arguments);
    // Each eye's quad is limited to that eye (mask 1, then 2), and the mask goes back to both eyes
    // (3) after each. Without the reset, later draws would reach a single eye.
    EXPECT_EQ(masks, (std::vector<std::string>{"1", "3", "2", "3"}));
    EXPECT_EQ(m_Device.CountOf("SaveConstantBufferState"), 2u);
    EXPECT_EQ(m_Device.CountOf("RestoreConstantBufferState"), 2u);
    // Four corners for each of the two eyes.
    EXPECT_EQ(QuadNormals(m_Device).size(), 8u);
}

// Outside stereo a directional light's map is collected into the screen-space texture, which is
// what the light samples and what the cache keeps; a tier without cascades keeps nothing.
TEST_F(DeferredLightsTest, ADirectionalMapIsCollectedAndTheCollectionIsCachedOnlyWithCascades)
{
    std::vector<SerializedPass> passes;
    passes.push_back(ShaderBuilder::MakeTestPass("Collect", nullptr));
    Shader* collector = MakeParsedShader("Hidden/Test-ScreenSpaceShadows", std::move(passes));
    collector->PostLoadThreaded();
    collector->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = PPtr<Shader>(collector);
    // Made current for the shadow collection and reset at the end of the test, before the fixture
    // destroys the camera.
    GetRenderManager().SetCurrentCamera(m_Camera);
    m_Scene->AddCaster(Vector3f(0.0f, 0.0f, 4.0f));
    for (const bool cascades : {false, true})
    {
        // The only difference between the rounds. Both ask to keep the shadow maps, so whether the
        // collection lands in the cache depends on this setting.
        m_Settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps = cascades;
        VisibleLight& light = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
        light.screenRects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        light.light->shadows.m_Type = kShadowHard;
        light.light->ownerInstanceID = kSpotOwner;
        DeferredLightEntry entry;
        entry.light = &light;
        entry.shadowJob = NIMBO_NEW(ShadowMapJob, kMemTempJobAlloc);
        m_Scene->FillJob(*entry.shadowJob, kLightDirectional, light.position, 0.0f);
        const size_t takenBefore = GetTempBufferManager()->GetTakenCount();
        Draw(entry, BuildLayerStencilMap(0), true);
        ASSERT_FALSE(m_Device.draws.empty());
        EXPECT_TRUE(m_Device.draws.back().quad);
        // The light samples the collected screen-space texture, so the screen keyword replaces the
        // depth keyword that a spot light's map uses.
        EXPECT_TRUE(m_Device.draws.back().shadowsScreen) << cascades;
        EXPECT_FALSE(m_Device.draws.back().shadowsDepth) << cascades;
        ShadowMapCache& cache = *m_Camera->GetShadowMapCache();
        const CachedShadowMap* cached = cache.Find(kSpotOwner);
        if (cascades)
        {
            ASSERT_NE(cached, nullptr);
            ASSERT_NE(cached->texture, nullptr);
            EXPECT_EQ(cached->texture->GetName(), std::string("Screenspace ShadowMap"));
            // Two textures were involved, the shadow map and its collection. The count grows by
            // one because the map is returned and the cache holds just the collection.
            EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), takenBefore + 1) << "the map went back";
            // A later pass of the render samples the cached collection as it is.
            DeferredLightEntry again;
            again.light = &light;
            again.cachedShadowMap = cached;
            // This draw does not ask to keep shadow maps, yet the cached texture must survive it,
            // because it belongs to the cache and not to the light.
            Draw(again);
            ASSERT_EQ(m_Device.draws.size(), 1u) << "neither casters nor a collection drawn";
            EXPECT_TRUE(m_Device.draws[0].shadowsScreen);
            EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), takenBefore + 1);
        }
        else
        {
            EXPECT_EQ(cached, nullptr);
            EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), takenBefore) << "map and collection went back";
        }
        ReleaseShadowMapJob(entry.shadowJob);
        cache.ReleaseAll();
    }
    // Undone in reverse: the collector material goes before the shader it was made from, and the
    // settings drop their reference to the shader before it is deleted.
    GetRenderManager().SetCurrentCamera(nullptr);
    ReleaseScreenSpaceShadowCollectorMaterial();
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = PPtr<Shader>();
    DeleteObjectImmediate(collector);
}

TEST_F(DeferredLightsTest, ThePassPublishesTheNormalsTargetAndDrawsIntoTheLightBuffer)
{
    // Four G-buffer targets, of which the test cares about index 2, the normals, and index 3, the
    // light buffer.
    RenderTexture* gbuffer[4] = {};
    for (RenderTexture*& target : gbuffer)
    {
        TempBufferDesc desc;
        desc.width = desc.height = 16;
        desc.colorFormat = kRTFormatRGBA8;
        target = GetTempBufferManager()->GetTempBuffer(desc);
        ASSERT_NE(target, nullptr);
    }
    VisibleLight& light = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, -6.0f));
    light.crossesNearPlane = true;
    DeferredLightList list;
    list.entries.push_back(DeferredLightEntry{&light, nullptr, nullptr});
    // Starts with a different target active, so finding target 3 active afterwards shows that the
    // pass switched to it.
    RenderTexture::SetActive(gbuffer[0]);
    RenderDeferredLights(*m_Context, list, nullptr, gbuffer, 4, Vector4f(0, 2, 3, 4), BuildLayerStencilMap(0),
                         MinMaxAABB(), false);
    EXPECT_EQ(RenderTexture::GetActive(0), gbuffer[3]);
    EXPECT_EQ(m_Device.draws.size(), 1u);
    FastPropertyName normals;
    normals.Init("_CameraNormalsTexture");
    const ShaderPropertySheet& globals = GetGlobalShaderState()->properties;
    // The offset is negative when the texture was never published; the assert keeps the lookup
    // below from using it.
    const int offset = globals.FindTextureOffset(normals);
    ASSERT_GE(offset, 0);
    // Compares texture IDs, which shows that the global property refers to this very target and
    // not merely to some texture.
    EXPECT_EQ(globals.GetTextureEntry(offset)->textureId, uint32_t(gbuffer[2]->GetTextureID().m_ID));
    ReleaseDeferredLightList(list);
}

TEST_F(DeferredLightsTest, ALightsOwnCookieIsItsLightTexture)
{
    auto* cookie = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    VisibleLight& light = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, -6.0f));
    light.crossesNearPlane = true;
    // The texture id the material's own properties bind as "_LightTexture0" (0 for none).
    const auto boundId = []
    {
        // Reads the material's own property data rather than the global sheet. AcquireSharedData
        // hands over a reference, which is released once the ID has been copied out.
        FastPropertyName name;
        name.Init("_LightTexture0");
        SharedMaterialData* data = GetDeferredLightingMaterial()->AcquireSharedData();
        const int offset = data->properties.FindTextureOffset(name);
        const uint32_t id = offset >= 0 ? data->properties.GetTextureEntry(offset)->textureId : 0u;
        data->Release();
        return id;
    };
    Draw(light);
    EXPECT_EQ(boundId(), 0u) << "no cookie and no render settings";
    light.light->cookie = PPtr<Texture>(cookie);
    Draw(light);
    // An ID of 0 would equal the "none" result of boundId, and the comparison below could then
    // succeed without a cookie being bound.
    ASSERT_NE(cookie->GetTextureID().m_ID, 0);
    EXPECT_EQ(boundId(), uint32_t(cookie->GetTextureID().m_ID));
    DestroyObjectChecked(cookie, true);
}
