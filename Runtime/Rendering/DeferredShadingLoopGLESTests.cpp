// A deferred shading camera rendered by the render manager's walk on the real OpenGL core device
// (llvmpipe through EGL) into a render texture: the four G-buffer targets are made and bound on
// the device, the depth buffer is resolved into "Deferred Depth", which becomes the camera depth
// texture, and the device reports no error.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <gtest/gtest.h>

namespace
{
class DeferredShadingLoopGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        GetRenderManager().SetCurrentCamera(nullptr);
        m_SavedHooks = GetRenderManagerHooks();
        GetRenderManagerHooks() = RenderManagerHooks();
        m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
        // The camera's intermediate target is copied to its own with the built-in copy shader.
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        m_Mapper->AddShader(Load(ShaderBuilder::BuildBlitCopyShader(), ShaderBuilder::kBlitCopyShaderName),
                            ShaderBuilder::kBlitCopyShaderName);
        m_GraphicsSettings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_GraphicsSettings);
        // Any shader of two passes serves the loop's material: the final pass draws with pass 1.
        m_GraphicsSettings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader =
            static_cast<Shader*>(m_Builtins.clearShader);
        ReleaseDeferredShadingMaterials();
        m_Target = MakeRenderTexture(64, 64);
        m_Target->SetDepthFormat(kDepthFormat24);
        m_Target->SetSRGBReadWrite(false);
        ASSERT_TRUE(m_Target->Create());
    }
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        if (m_Device != nullptr)
        {
            GetRenderManagerHooks() = m_SavedHooks;
            ReleaseDeferredShadingMaterials();
            GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
            DeleteObjectImmediate(m_GraphicsSettings);
            // The copy material outlives nothing it was made for.
            dynamic_array<Object*> materials(kMemTempAlloc);
            Object::FindObjectsOfType(*TypeOf<Material>(), materials);
            for (Object* material : materials)
                DeleteObjectImmediate(material);
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_Mapper);
        }
        ShaderGLESFixture::TearDown();
    }

    RenderManagerHooks m_SavedHooks;
    GraphicsSettings* m_GraphicsSettings = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousSettings = nullptr;
    RenderTexture* m_Target = nullptr;
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(DeferredShadingLoopGLESTest, TheGBufferIsBoundAndTheDepthResolvedIntoTheCameraDepthTexture)
{
    ASSERT_NE(m_Device, nullptr);
    ASSERT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLCore);
    // The fixture's device fills its capabilities without the start-up step that derives the
    // rendering-path flags from them: derive this one as it does.
    GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_GE(caps.maxMRTs, 4);
    ASSERT_GE(caps.shaderCaps, 30);
    const bool savedDeferred = caps.supportsDeferredShading;
    caps.supportsDeferredShading = true;
    GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
    m_Objects.push_back(object);
    Camera& camera = *FindCameraOfGameObject(object);
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetTargetTexture(m_Target);
    camera.SetRenderingPath(Camera::kRenderPathDeferred);
    ASSERT_EQ(camera.GetRenderingPath(), Camera::kRenderPathDeferred);
    FastPropertyName depthName, gbufferName;
    depthName.Init("_CameraDepthTexture");
    gbufferName.Init("_CameraGBufferTexture0");
    SetGlobalTexture(depthName.index, nullptr);
    SetGlobalTexture(gbufferName.index, nullptr);

    GetRenderManager().RenderOffscreenCameras();
    RenderTexture::SetActive(nullptr);

    const Texture* gbuffer = GetGlobalTexture(gbufferName.index);
    ASSERT_NE(gbuffer, nullptr);
    EXPECT_STREQ(gbuffer->GetName(), "Deferred GBuffer");
    const Texture* depth = GetGlobalTexture(depthName.index);
    ASSERT_NE(depth, nullptr);
    EXPECT_STREQ(depth->GetName(), "Deferred Depth");
    EXPECT_TRUE(depth->IsDepthTexture());
    EXPECT_EQ(depth->GetDataWidth(), 64);
    EXPECT_TRUE(CheckGLError("deferred camera", "", 0));
    caps.supportsDeferredShading = savedDeferred;
}
