// Meshes drawn for a frame on the real OpenGL device (llvmpipe through EGL), through the render
// manager's camera walk into a 64 x 64 render texture: a quad drawn for one frame is in that
// frame's picture only, and a projector with an additive colour tints the quad inside its
// frustum's footprint and leaves every other pixel as the render without it.
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kDrawnTargetSize = 64;

// Opaque, unlit: the material colour; with a projector's matrix, additive inside its frustum only.
ShaderBuilder::BuiltShader BuildDrawnColourShader(const char* name, bool projected)
{
    const core::string glsl =
        core::string("#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_Projector;\n"
                     "in vec4 in_POSITION0;\nout vec4 uv;\n"
                     "void main(){uv=nimbo_Projector*in_POSITION0;gl_Position=glstate_matrix_mvp*in_POSITION0;}\n"
                     "#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nin vec4 uv;\nout vec4 o;\nvoid main(){") +
        (projected ? "vec2 t=uv.xy/uv.w;if(uv.w<=0.0||t.x<0.0||t.x>1.0||t.y<0.0||t.y>1.0)discard;" : "") +
        "o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(name, glsl);
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    if (projected)
    {
        state.zWrite = SerializedShaderFloatValue(0.0f);
        state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(1.0f);
        state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(1.0f);
    }
    return built;
}

class IntermediateRendererGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        AddClassListRegistrar(&RegisterMeshClasses);
        AddClassListRegistrar(&RegisterRenderingClasses);
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        GetRenderManager().SetCurrentCamera(nullptr);
        m_SavedHooks = GetRenderManagerHooks();
        GetRenderManagerHooks() = RenderManagerHooks();
        m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
        m_Target = MakeRenderTexture(kDrawnTargetSize, kDrawnTargetSize);
        m_Target->SetSRGBReadWrite(false);
        ASSERT_TRUE(m_Target->Create());

        // An orthographic camera at the origin looking down +z sees world x and y in -1..1.
        GameObject* cameraObject = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(cameraObject);
        Camera& camera = *FindCameraOfGameObject(cameraObject);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        camera.SetTargetTexture(m_Target);

        // A 2 x 2 quad, drawn at z = 5 it fills the picture. Positions and a second UV set: a layout
        // no other test of this executable draws, since formats keep the declarations of the
        // device they first met and each test makes its own device.
        m_Quad = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        const Vector3f positions[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        FillTestMesh(*m_Quad, 4, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord1),
                     {{{0, 1, 2, 0, 2, 3}}});
        m_Quad->SetVertices(positions, 4);
        m_Quad->RecalculateBounds();
        m_Quad->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Plain = Material::CreateMaterial(Load(BuildDrawnColourShader("Test/Drawn", false), "Test/Drawn"), 0);
        m_Plain->SetColor(ColourName(), ColorRGBAf(0.5f, 0.0f, 0.0f, 1.0f));
        m_QuadMatrix.SetTranslate(Vector3f(0, 0, 5));
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            GetRendererScene().ClearIntermediateRenderers();
            for (GameObject* object : m_Objects)
                DestroyObjectChecked(object, true);
            for (Object* object : std::initializer_list<Object*>{m_Plain, m_Quad})
                if (object != nullptr)
                    DestroyObjectChecked(object, true);
            ReleaseCameraCullingResults();
            GetRenderManagerHooks() = m_SavedHooks;
        }
        ShaderGLESFixture::TearDown();
    }
    static FastPropertyName ColourName()
    {
        FastPropertyName name;
        name.Init("_Color");
        return name;
    }
    // One frame: the cameras' walk, the picture read back, then the frame's end.
    std::vector<uint8_t> RenderFrame()
    {
        GetRenderManager().RenderOffscreenCameras();
        RenderTexture::SetActive(m_Target);
        std::vector<uint8_t> pixels = ReadCurrent(kDrawnTargetSize, kDrawnTargetSize);
        RenderTexture::SetActive(nullptr);
        GetRendererScene().ClearIntermediateRenderers();
        return pixels;
    }
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return &pixels[(size_t(y) * kDrawnTargetSize + size_t(x)) * 4];
    }

    RenderManagerHooks m_SavedHooks;
    RenderTexture* m_Target = nullptr;
    Mesh* m_Quad = nullptr;
    Material* m_Plain = nullptr;
    Matrix4x4f m_QuadMatrix;
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(IntermediateRendererGLESTest, AMeshDrawnForAFrameIsInThatFramesPictureOnly)
{
    ASSERT_NE(m_Device, nullptr);
    CreateMeshIntermediateRenderer(m_QuadMatrix, m_Quad, m_Plain, 0, 0, false, 0, nullptr);
    const std::vector<uint8_t> first = RenderFrame();
    const std::vector<uint8_t> second = RenderFrame();
    for (const auto& [x, y] : {std::pair{1, 1}, {32, 32}, {62, 62}})
    {
        EXPECT_NEAR(Pixel(first, x, y)[0], 128, 1) << x << "," << y;
        EXPECT_EQ(Pixel(second, x, y)[0], 0) << x << "," << y;
    }
    EXPECT_TRUE(CheckGLError("frame draws", "", 0));
}

TEST_F(IntermediateRendererGLESTest, AProjectorTintsItsFootprintAndLeavesTheRestAsWithoutIt)
{
    ASSERT_NE(m_Device, nullptr);
    Material* tint = Material::CreateMaterial(Load(BuildDrawnColourShader("Test/Tint", true), "Test/Tint"), 0);
    tint->SetColor(ColourName(), ColorRGBAf(0.0f, 0.5f, 0.0f, 0.0f));
    // An orthographic projector at x = 0.25 looking down +z: its footprint on the quad is world
    // x 0..0.5, y -0.25..0.25, pixels 32..48 and 24..40.
    GameObject* object = CreateGameObject("Projector", true, 0, "Transform", "Projector", nullptr);
    m_Objects.push_back(object);
    static_cast<Transform*>(object->FindTransform())->SetPosition(Vector3f(0.25f, 0.0f, 0.0f));
    Projector& projector = *static_cast<Projector*>(object->QueryComponentByType(*TypeOf<Projector>()));
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(0.25f);
    projector.SetMaterial(tint);

    projector.SetEnabled(false);
    CreateMeshIntermediateRenderer(m_QuadMatrix, m_Quad, m_Plain, 0, 0, false, 0, nullptr);
    const std::vector<uint8_t> without = RenderFrame();
    projector.SetEnabled(true);
    CreateMeshIntermediateRenderer(m_QuadMatrix, m_Quad, m_Plain, 0, 0, false, 0, nullptr);
    const std::vector<uint8_t> with = RenderFrame();

    int tinted = 0;
    for (int y = 0; y < kDrawnTargetSize; ++y)
        for (int x = 0; x < kDrawnTargetSize; ++x)
        {
            const bool edge = x >= 31 && x <= 48 && y >= 23 && y <= 40;
            const bool inside = x >= 33 && x <= 46 && y >= 25 && y <= 38;
            const uint8_t* before = Pixel(without, x, y);
            const uint8_t* after = Pixel(with, x, y);
            ASSERT_NEAR(before[0], 128, 1) << x << "," << y;
            if (inside)
            {
                EXPECT_EQ(after[0], before[0]) << x << "," << y;
                EXPECT_NEAR(after[1], before[1] + 128, 1) << x << "," << y;
                tinted += after[1] > 100 ? 1 : 0;
            }
            else if (!edge)
            {
                EXPECT_TRUE(after[0] == before[0] && after[1] == before[1] && after[2] == before[2])
                    << x << "," << y;
            }
        }
    EXPECT_EQ(tinted, 14 * 14);
    EXPECT_TRUE(CheckGLError("projected draws", "", 0));
    projector.SetMaterial(nullptr);
    DestroyObjectChecked(tint, true);
}
