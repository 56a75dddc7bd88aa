// A camera's depth texture on the recording device, through the camera's own cull and render of
// mesh renderers: which renderers draw their shadow-caster pass into "Camera DepthTexture", and
// that they do so before the render loop draws the frame.
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Rendering/ShadowCastersTestSupport.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One draw: the active target's name ("" for the back buffer), the caster it drew (by the
// world matrix's x) and the vertex program applied for it.
struct DepthTextureDraw
{
    std::string target;
    float x;
    const void* program;
};

class DepthTextureRecordingDevice : public MatrixRecordingDevice
{
public:
    explicit DepthTextureRecordingDevice(const GraphicsCaps& caps)
        : MatrixRecordingDevice(kGfxRendererNull, caps)
    {
    }
    void SetShadersMainThread(const void* word0, const void* word1, const void* word2) override
    {
        MatrixRecordingDevice::SetShadersMainThread(word0, word1, word2);
        const auto* stages = static_cast<const ClientShaderStagePrograms*>(word0);
        m_Program = stages != nullptr ? stages->programs[kShaderVertex] : nullptr;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        MatrixRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                           channelMask);
        const RenderTexture* active = RenderTexture::GetActive(0);
        draws.push_back({active != nullptr ? active->GetName() : "", GetWorldMatrix().m_Data[12], m_Program});
    }
    std::vector<DepthTextureDraw> draws;

private:
    const void* m_Program = nullptr;
};

GraphicsCaps DepthTextureCaps()
{
    GraphicsCaps caps;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.hasNativeDepthTexture = true;
    return caps;
}

class CameraDepthTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The casters' renderers join the renderer scene the camera culls.
        m_SavedSceneHooks = GetRendererSceneHooks();
        InstallRendererSceneHooks();
        m_Scene = std::make_unique<ShadowCasterScene>();
        SetCurrentGfxDeviceForThread(&m_Device);
        SetMainGfxDevice(&m_Device);
        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        m_Camera = FindCameraOfGameObject(object);
        m_Camera->SetClearFlags(Camera::kSolidColor);
        m_Camera->SetRenderingPath(Camera::kRenderPathForward);
    }
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        for (Material* material : m_Materials)
            DestroyObjectChecked(material, true);
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        GetRenderManager().SetCurrentCamera(nullptr);
        m_Scene.reset();
        GetRendererSceneHooks() = m_SavedSceneHooks;
        SetMainGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
    }
    // A script render of the camera: its cull, then its render, as the player's loop runs them.
    void Render()
    {
        ProcessPendingRenderers(true);
        m_Device.draws.clear();
        CullingResults results;
        CameraCullingParameters request;
        request.camera = m_Camera;
        request.cullFlags = CameraCullingParameters::kCullEvenWhenDisabled;
        m_Camera->Cull(request, results);
        m_Camera->Render(results, *GetGlobalShaderState(), nullptr,
                         kRenderFlagEvenWhenDisabled | kRenderFlagSetRenderTarget);
    }
    Material* MakeMaterial(int customQueue)
    {
        Material* material = Material::CreateMaterial(m_Scene->GetShader(), 0);
        material->SetCustomRenderQueue(customQueue);
        m_Materials.push_back(material);
        return material;
    }
    // The vertex program of a pass of the scene's shader: its caster pass, or its base pass.
    const void* VertexProgramOfPass(bool caster) const
    {
        const SubShader& subShader = m_Scene->GetShader()->GetRuntimeShader()->GetSubShader(0);
        ShaderProgram* program =
            subShader.GetPass(caster ? subShader.GetShadowCasterPassIndex() : 0)->GetProgram(kShaderVertex);
        return program != nullptr && program->GetVariantCount() > 0 ? program->GetVariant(0)->GetGpuProgram()
                                                                    : nullptr;
    }

    RendererSceneHooks m_SavedSceneHooks;
    ScopedCameraTestScreen m_Screen{32, 32};
    DepthTextureRecordingDevice m_Device{DepthTextureCaps()};
    std::unique_ptr<ShadowCasterScene> m_Scene;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Material*> m_Materials;
};
} // namespace

TEST_F(CameraDepthTextureTest, OpaqueRenderersDrawTheirCasterPassIntoTheDepthTextureBeforeTheLoop)
{
    // In front of the camera (at the origin, looking down +z): an opaque quad, a shadows-only one
    // and one whose material sits in a transparent queue, told apart by their x. Each has a
    // material of its own, so no two are batched into one draw.
    m_Scene->AddCaster(Vector3f(0.0f, 0.0f, 5.0f));
    MeshRenderer* shadowsOnly = m_Scene->AddCaster(Vector3f(1.0f, 0.0f, 6.0f));
    shadowsOnly->SetShadowCastingMode(3);
    shadowsOnly->SetMaterial(PPtr<Material>(MakeMaterial(-1)), 0);
    m_Scene->AddCaster(Vector3f(-1.0f, 0.0f, 7.0f))->SetMaterial(PPtr<Material>(MakeMaterial(3000)), 0);

    for (const uint32_t mode : {0u, 1u})
    {
        SCOPED_TRACE(mode);
        m_Camera->SetDepthTextureMode(mode);
        Render();
        const std::vector<DepthTextureDraw>& draws = m_Device.draws;
        ASSERT_FALSE(draws.empty());
        // The depth texture's draws come first, then the frame's.
        size_t depthDraws = 0;
        while (depthDraws < draws.size() && draws[depthDraws].target == "Camera DepthTexture")
            ++depthDraws;
        for (size_t i = depthDraws; i < draws.size(); ++i)
            EXPECT_NE(draws[i].target, "Camera DepthTexture") << "draw " << i;
        if (mode == 0)
        {
            EXPECT_EQ(depthDraws, 0u);
            continue;
        }
        // Only the opaque caster, with its shadow-caster pass.
        ASSERT_EQ(depthDraws, 1u);
        EXPECT_FLOAT_EQ(draws[0].x, 0.0f);
        ASSERT_NE(VertexProgramOfPass(true), nullptr);
        EXPECT_EQ(draws[0].program, VertexProgramOfPass(true));
        EXPECT_NE(draws[0].program, VertexProgramOfPass(false));
        // The frame still draws the opaque and the transparent quad; the shadows-only one never.
        std::vector<float> frame;
        for (size_t i = depthDraws; i < draws.size(); ++i)
            frame.push_back(draws[i].x);
        EXPECT_EQ(frame, (std::vector<float>{0.0f, -1.0f}));
    }
}
