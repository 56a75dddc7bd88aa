// A shadow map drawn on the recording device from mesh-renderer casters: a point light draws
// into each cube face only the casters its side planes reach, and a light's command buffers run
// before (event 0) and after (event 1) the casters' draws.
#include "Runtime/Rendering/ShadowMapDrawing.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/ShadowCastersTestSupport.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
GraphicsCaps ShadowTargetCaps()
{
    GraphicsCaps caps;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.supportsRenderToCubemap = true;
    return caps;
}

class ShadowMapDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Scene = std::make_unique<ShadowCasterScene>();
        SetCurrentGfxDeviceForThread(&m_Device);
        SetMainGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        if (m_Texture != nullptr)
            GetTempBufferManager()->ReleaseTempBuffer(m_Texture);
        GetTempBufferManager()->ReleaseAll();
        m_Scene.reset();
        SetMainGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
    }
    // Draws the scene's casters for the light; the map stays for TearDown to release.
    RenderTexture* Render(int lightType, CommandBufferEventLists* buffers = nullptr)
    {
        m_Scene->FillJob(m_Job, lightType, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
        ShadowMapRenderState state;
        state.passContext = GetGlobalShaderState();
        state.lightCommandBuffers = buffers;
        m_Device.ClearCalls();
        m_Texture = RenderShadowMap(m_Job, state);
        return m_Texture;
    }
    // The calls named in names, in order.
    std::vector<RecordingGfxDevice::Call> CallsNamed(const std::vector<std::string>& names) const
    {
        std::vector<RecordingGfxDevice::Call> calls;
        for (const RecordingGfxDevice::Call& call : m_Device.Calls())
            for (const std::string& name : names)
                if (call.name == name)
                    calls.push_back(call);
        return calls;
    }

    RecordingGfxDevice m_Device{kGfxRendererNull, ShadowTargetCaps()};
    std::unique_ptr<ShadowCasterScene> m_Scene;
    ShadowMapJob m_Job;
    RenderTexture* m_Texture = nullptr;
};
} // namespace

TEST_F(ShadowMapDrawingTest, EachCubeFaceDrawsOnlyTheCastersItsSidePlanesReach)
{
    // One caster along +x, one along -z, one along +y; the quads are small against their distance.
    const Vector3f casters[] = {{4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -4.0f}, {0.0f, 4.0f, 0.0f}};
    for (const Vector3f& position : casters)
        m_Scene->AddCaster(position);
    ASSERT_NE(Render(kLightPoint), nullptr);
    // Draws per face: the calls between one face's clear and the next.
    std::vector<int> perFace;
    for (const RecordingGfxDevice::Call& call : CallsNamed({"Clear", "DrawBuffers"}))
    {
        if (call.name == "Clear")
            perFace.push_back(0);
        else if (!perFace.empty())
            ++perFace.back();
    }
    // A face draws the one caster its view looks straight at (in front, down -z).
    std::vector<int> expected(6, 0);
    for (int face = 0; face < 6; ++face)
        for (const Vector3f& position : casters)
            if (m_Job.faceView[face].MultiplyPoint3(position).z < -3.0f)
                ++expected[size_t(face)];
    EXPECT_EQ(perFace, expected);
    EXPECT_EQ(m_Device.CountOf("DrawBuffers"), 3u);
}

namespace
{
// The billboard camera parameters the device holds at each draw.
class BillboardParamsDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        atDraws.push_back(GetBuiltinParamValues().GetVectorParam(kShaderVecBillboardCameraParams));
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                        channelMask);
    }
    std::vector<Vector4f> atDraws;
};
} // namespace

// Billboards cast their shadows facing the shadow view: the billboard vectors are those of the
// light's view while the casters draw, and the camera's come back once the map is done.
TEST_F(ShadowMapDrawingTest, BillboardVectorsFaceTheShadowViewAndTheCamerasComeBack)
{
    BillboardParamsDevice device{kGfxRendererNull, ShadowTargetCaps()};
    SetCurrentGfxDeviceForThread(&device);
    SetMainGfxDevice(&device);
    const Vector4f cameraParams(7.0f, 8.0f, 9.0f, 0.5f);
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecBillboardCameraParams, cameraParams);
    m_Scene->AddCaster(Vector3f(0.0f, 0.0f, -4.0f));
    m_Scene->FillJob(m_Job, kLightSpot, Vector3f(1.0f, 2.0f, 3.0f), 10.0f);
    ShadowMapRenderState state;
    state.passContext = GetGlobalShaderState();
    m_Texture = RenderShadowMap(m_Job, state);
    ASSERT_NE(m_Texture, nullptr);
    ASSERT_FALSE(device.atDraws.empty());
    for (const Vector4f& params : device.atDraws)
    {
        EXPECT_EQ(params.x, m_Job.lightPosition.x);
        EXPECT_EQ(params.y, m_Job.lightPosition.y);
        EXPECT_EQ(params.z, m_Job.lightPosition.z);
    }
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecBillboardCameraParams), cameraParams);
    RenderTexture::SetActive(nullptr);
    GetTempBufferManager()->ReleaseTempBuffer(m_Texture);
    m_Texture = nullptr;
    SetMainGfxDevice(&m_Device);
    SetCurrentGfxDeviceForThread(&m_Device);
}

TEST_F(ShadowMapDrawingTest, ALightsEventZeroBuffersRunBeforeTheCastersAndEventOneAfter)
{
    m_Scene->AddCaster(Vector3f(0.0f, 0.0f, 4.0f));
    m_Scene->AddCaster(Vector3f(0.0f, 0.0f, 5.0f));
    CommandBufferEventLists buffers(kLightEventCount, kMemTempAlloc);
    auto* before = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    auto* after = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    // Told apart by their clear flags: depth only before, colour only after, all for the map.
    before->ClearRenderTarget(true, false, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
    after->ClearRenderTarget(false, true, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
    buffers.Add(kLightEventBeforeShadowMap, before);
    buffers.Add(kLightEventAfterShadowMap, after);
    before->Release();
    after->Release();

    RenderTexture* map = Render(kLightSpot, &buffers);
    ASSERT_NE(map, nullptr);
    // The map's own clear, event 0's clear, the two casters, event 1's clear.
    std::vector<std::string> order;
    for (const RecordingGfxDevice::Call& call : CallsNamed({"Clear", "DrawBuffers"}))
        order.push_back(call.name == "DrawBuffers"              ? "draw"
                        : call.arguments.rfind("7,", 0) == 0 ? "map"
                        : call.arguments.rfind("1,", 0) == 0 ? "event 1"
                                                             : "event 0");
    EXPECT_EQ(order, (std::vector<std::string>{"map", "event 0", "draw", "draw", "event 1"}));
    // Event 1 finds the map as its current target; the flag is down again once the pass is done.
    EXPECT_EQ(RenderTexture::GetActive(0), map);
    EXPECT_FALSE(GetGlobalShaderState()->commandBufferActive);
}
