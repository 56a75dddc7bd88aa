// Halos drawn on the real OpenGL device (llvmpipe through EGL) over a black clear and read back:
// the disc is brightest at its centre, dark at twice its radius and mirror-symmetric.
#include "Runtime/Rendering/Halo.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

namespace
{
// The target is square, so a pixel covers the same angle across and down. Viewport, read-back and
// the row length in Red all use this one number and have to agree.
constexpr int kHaloTargetSize = 32;

// Vertex colour faded by the distance of the texture coordinate from the disc's centre.
ShaderBuilder::BuiltShader BuildFalloffHalo()
{
    // The factor is 1 - 2d, with d the distance from (0.5, 0.5). At the centre d = 0 gives 1; at a
    // ring vertex such as (0, 0.5) d = 0.5 gives 0, so the disc fades to black exactly at its rim.
    // Alpha stays 1 throughout.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
        "in vec2 in_TEXCOORD0;\nout vec4 c;\nout vec2 uv;\n"
        "void main(){c=in_COLOR0;uv=in_TEXCOORD0;gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nin vec4 c;\nin vec2 uv;\nout vec4 o;\n"
        "void main(){float f=clamp(1.0-2.0*length(uv-vec2(0.5)),0.0,1.0);o=vec4(c.rgb*f,1.0);}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/Halo", glsl);
    // The GLSL text carries no render state, so culling, depth test and depth write are set on the
    // parsed pass by hand before the shader is loaded.
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    state.zTest = SerializedShaderFloatValue(8.0f);
    state.zWrite = SerializedShaderFloatValue(0.0f);
    return built;
}

class HaloGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        AddClassListRegistrar(&RegisterRenderingClasses);
        ShaderGLESFixture::SetUp();
        // Without a device nothing below is made. TearDown tests the same pointer, and the test
        // body fails on its own assertion.
        if (m_Device == nullptr)
            return;
        CreateGlobalShaderState();
        CreateHaloManager();
        m_Target = MakeRenderTexture(kHaloTargetSize, kHaloTargetSize);
        // With sRGB conversion off, the bytes read back are the shader's output scaled to 0..255,
        // which the thresholds in the test assume.
        m_Target->SetSRGBReadWrite(false);
        ASSERT_TRUE(m_Target->Create());
        m_Object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_HaloCamera = FindCameraOfGameObject(m_Object);
        m_HaloCamera->SetTargetTexture(m_Target);
        GetRenderManager().SetCurrentCamera(m_HaloCamera);
        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The previous manager is remembered before its slot is overwritten, so that TearDown can
        // put it back.
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
        Shader* shader = Load(BuildFalloffHalo(), "Test/Halo");
        // The vertex program reads position, colour and one texture coordinate.
        ShaderProgram* vertex = shader->GetRuntimeShader()->GetSubShader(0).GetPass(0)->GetProgram(kShaderProgramSlotVertex);
        ASSERT_NE(vertex, nullptr);
        // Every variant gets the mask, whichever one the draw picks. 0x0d has three bits set, one
        // for each input named above.
        for (int i = 0; i < vertex->GetVariantCount(); ++i)
            vertex->GetVariant(i)->SetChannelMask(0x0d);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = shader;
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            HaloManager& manager = *GetHaloManager();
            while (!manager.GetEntries().empty())
                manager.RemoveHalo(manager.GetEntries().back().handle);
            // The slot is handed back before m_Settings is deleted, so the context does not point
            // at a deleted object.
            GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
            DeleteObjectImmediate(m_Settings);
            DestroyObjectChecked(m_Object, true);
        }
        ShaderGLESFixture::TearDown();
    }
    // Draws the halos alone, without a camera render loop, so the target, viewport and matrices
    // are set here. The pixels are read while m_Target is still active, because ReadCurrent is
    // told only a size.
    std::vector<uint8_t> Render()
    {
        RenderTexture::SetActive(m_Target);
        m_Device->SetViewport(RectInt{0, 0, kHaloTargetSize, kHaloTargetSize});
        m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Device->SetViewMatrix(m_HaloCamera->GetWorldToCameraMatrix());
        m_Device->SetProjectionMatrix(m_HaloCamera->GetProjectionMatrix());
        ShaderStateContext state;
        GetHaloManager()->RenderHalos(CullingResults(), state, m_HaloCamera->GetWorldToCameraMatrix());
        std::vector<uint8_t> pixels = ReadCurrent(kHaloTargetSize, kHaloTargetSize);
        RenderTexture::SetActive(nullptr);
        return pixels;
    }
    // Four bytes a pixel with red first: (16, 16) is at (16 * 32 + 16) * 4 = 2112.
    static int Red(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels[(size_t(y) * kHaloTargetSize + size_t(x)) * 4];
    }

    RenderTexture* m_Target = nullptr;
    GameObject* m_Object = nullptr;
    Camera* m_HaloCamera = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
};
} // namespace

TEST_F(HaloGLESTest, ACentredHaloIsBrightestInTheMiddleAndSymmetric)
{
    ASSERT_NE(m_Device, nullptr);
    HaloManager& manager = *GetHaloManager();
    const int handle = manager.AddHalo();
    // Radius 2 at distance 10 with a 60 degree view: about 5.5 pixels of the 32.
    manager.UpdateHalo(handle, Vector3f(0, 0, 10), ColorRGBA32(255, 255, 255, 255), 2.0f, 1);
    const std::vector<uint8_t> pixels = Render();
    // The disc's centre falls on the corner between pixels 15 and 16, so this pixel is about 0.7
    // pixels off it and reads a little below full white.
    const int centre = Red(pixels, 16, 16);
    EXPECT_GT(centre, 100);
    EXPECT_GT(centre, Red(pixels, 16 + 11, 16));
    // Eleven pixels is twice the radius of 5.5, so only the clear colour is left there.
    EXPECT_EQ(Red(pixels, 16 + 11, 16), 0);
    // Mirror partners add up to 31, such as 10 with 21 and 15 with 16. The tolerance of 1 allows
    // for rounding.
    for (int x = 10; x < 16; ++x)
        EXPECT_NEAR(Red(pixels, x, 16), Red(pixels, 31 - x, 16), 1) << x;
    EXPECT_GE(centre, Red(pixels, 13, 16));
}
