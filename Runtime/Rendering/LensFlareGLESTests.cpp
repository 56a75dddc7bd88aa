// Lens flares drawn on the real OpenGL device (llvmpipe through EGL) over a black clear and read
// back: an element at position 1 lights the screen centre, and a source off screen leaves the
// image as it was.
#include "Runtime/Rendering/LensFlare.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kFlareTargetSize = 32;

// The vertex colour as it is.
ShaderBuilder::BuiltShader BuildColourFlare()
{
    // The fragment stage writes the interpolated vertex colour with alpha 1 and samples no
    // texture, so the pixels show what the flare code put in the vertices, whatever the flare
    // texture holds.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
        "in vec2 in_TEXCOORD0;\nout vec4 c;\n"
        "void main(){c=in_COLOR0;gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nin vec4 c;\nout vec4 o;\nvoid main(){o=vec4(c.rgb,1.0);}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/Flare", glsl);
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    state.zTest = SerializedShaderFloatValue(8.0f);
    state.zWrite = SerializedShaderFloatValue(0.0f);
    return built;
}

class LensFlareGLESTest : public ShaderGLESFixture
{
protected:
    // Puts a camera, a one-element flare and its source in place. Without a device it returns
    // early and leaves the members null, which TearDown detects through m_Device.
    void SetUp() override
    {
        AddClassListRegistrar(&RegisterRenderingClasses);
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        CreateGlobalShaderState();
        m_Target = MakeRenderTexture(kFlareTargetSize, kFlareTargetSize);
        m_Target->SetSRGBReadWrite(false);
        ASSERT_TRUE(m_Target->Create());
        m_Object = CreateGameObject("Camera", true, 0, "Transform", "Camera", "FlareLayer", nullptr);
        m_FlareCamera = FindCameraOfGameObject(m_Object);
        m_FlareCamera->SetTargetTexture(m_Target);
        // RenderFlares is passed a matrix and no camera, so the camera has to be made current
        // here.
        GetRenderManager().SetCurrentCamera(m_FlareCamera);
        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
        Shader* shader = Load(BuildColourFlare(), "Test/Flare");
        ShaderProgram* vertex = shader->GetRuntimeShader()->GetSubShader(0).GetPass(0)->GetProgram(kShaderProgramSlotVertex);
        ASSERT_NE(vertex, nullptr);
        // 0x0d has bits 0, 2 and 3 set. Each variant gets the same mask, so the channels do not
        // depend on which variant is picked.
        for (int i = 0; i < vertex->GetVariantCount(); ++i)
            vertex->GetVariant(i)->SetChannelMask(0x0d);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = shader;
        m_Texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        m_Flare = static_cast<Flare*>(
            Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Position 1 scales the source's view x and y by 1 - 1 = 0, which puts the quad on the
        // view axis. By the formula in the FlareGeometry test, size 20 at depth 10 gives a half
        // side of 20 * 10 * 0.01 = 2 units.
        FlareElement element;
        element.m_Position = 1.0f;
        element.m_Size = 20.0f;
        element.m_Color = ColorRGBAf(1, 1, 1, 1);
        m_Flare->m_Elements = {element};
        m_Flare->m_FlareTexture = m_Texture;
        m_Flare->m_TextureLayout = 2;
        m_Flare->m_UseFog = false;
        m_Source = CreateGameObject("Source", true, 0, "Transform", "LensFlare", nullptr);
        auto* source = static_cast<LensFlare*>(m_Source->QueryComponentByType(LensFlare::s_TypeRecord));
        source->SetFlare(m_Flare);
    }
    // The source goes before the flare it uses, and the flare before its texture. The old settings
    // are back in the manager context before m_Settings is deleted, so the context is not left
    // pointing at a freed object. The base runs last, since these objects were made on top of its
    // set-up.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            DestroyObjectChecked(m_Source, true);
            DeleteObjectImmediate(m_Flare);
            DeleteObjectImmediate(m_Texture);
            GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
            DeleteObjectImmediate(m_Settings);
            DestroyObjectChecked(m_Object, true);
        }
        ShaderGLESFixture::TearDown();
    }
    void PlaceSource(const Vector3f& position)
    {
        static_cast<Transform*>(m_Source->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(position);
    }
    // Draws one flare frame over black and returns it as four bytes per pixel. Each call also
    // moves the fade on by a step, which the test uses to let a hidden source go dark.
    std::vector<uint8_t> Render()
    {
        RenderTexture::SetActive(m_Target);
        m_Device->SetViewport(RectInt{0, 0, kFlareTargetSize, kFlareTargetSize});
        m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Flare vertices are in world space, so the shader's matrix has to come from the view and
        // projection set on the device.
        m_Device->SetViewMatrix(m_FlareCamera->GetWorldToCameraMatrix());
        m_Device->SetProjectionMatrix(m_FlareCamera->GetProjectionMatrix());
        GetFlareManager().RenderFlares(m_FlareCamera->GetWorldToCameraMatrix());
        // Read while m_Target is still active; after the next line it no longer is.
        std::vector<uint8_t> pixels = ReadCurrent(kFlareTargetSize, kFlareTargetSize);
        RenderTexture::SetActive(nullptr);
        return pixels;
    }

    RenderTexture* m_Target = nullptr;
    GameObject* m_Object = nullptr;
    GameObject* m_Source = nullptr;
    Camera* m_FlareCamera = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    Texture2D* m_Texture = nullptr;
    Flare* m_Flare = nullptr;
};
} // namespace

TEST_F(LensFlareGLESTest, AnElementAtPositionOneLightsTheCentreAndAnOffScreenSourceNothing)
{
    // SetUp's early return does not stop the body from running, so a lost device has to fail here.
    ASSERT_NE(m_Device, nullptr);
    // Up and to the right of the centre; without a time manager the fade is full after one frame.
    PlaceSource(Vector3f(2, 1, 10));
    const std::vector<uint8_t> lit = Render();
    // Byte offset of the red channel of pixel (16, 16): (16 * 32 + 16) * 4 = 2112.
    const size_t centre = (size_t(kFlareTargetSize / 2) * kFlareTargetSize + size_t(kFlareTargetSize / 2)) * 4;
    EXPECT_GT(lit[centre], 200);
    EXPECT_EQ(lit[0], 0);

    // Behind the camera: the fade falls to 0 and nothing is drawn after it.
    PlaceSource(Vector3f(0, 0, -10));
    Render();
    Render();
    const std::vector<uint8_t> after = Render();
    // A step of 4 reads red alone, which is enough because the flare is white.
    for (size_t i = 0; i < after.size(); i += 4)
        ASSERT_EQ(after[i], 0) << i / 4;
}
