// The sky drawn on the real OpenGL device (llvmpipe through EGL) around a camera and read back:
// the face in front of the camera fills the centre, a turned camera sees the matching face, and
// geometry just inside the far plane still covers the sky.
#include "Runtime/Rendering/SkyboxDrawing.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
constexpr int kSkyTargetSize = 32;

// Six identical passes (a six-sided sky) colouring each fragment by the cube face its direction
// leaves through: +Z red, -Z green, +X blue, -X yellow, +Y magenta, -Y cyan.
ShaderBuilder::BuiltShader BuildFaceColourSky()
{
    // The cube is scaled and moved but not rotated, so its object-space position can serve as the
    // world direction. The axis with the largest absolute value names the face, whichever pass is
    // drawing.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nout vec3 dir;\n"
        "void main(){dir=in_POSITION0.xyz;gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nin vec3 dir;\nout vec4 o;\n"
        "void main(){vec3 a=abs(dir);\n"
        "if(a.z>=a.x&&a.z>=a.y)o=dir.z>0.0?vec4(1,0,0,1):vec4(0,1,0,1);\n"
        "else if(a.x>=a.y)o=dir.x>0.0?vec4(0,0,1,1):vec4(1,1,0,1);\n"
        "else o=dir.y>0.0?vec4(1,0,1,1):vec4(0,1,1,1);}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/FaceSky", glsl);
    // A copy, not a reference: the assign below replaces the very list this pass sits in.
    SerializedPass pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    // As sky shaders are written: depth tested (less or equal), never written.
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    // Six passes without a lit light mode are what sends RenderSkybox down the cube path.
    built.parsedForm.m_SubShaders[0].m_Passes.assign(6, pass);
    return built;
}

core::string DepthLiteral(float value)
{
    char text[32];
    // Nine significant digits are enough to carry a float through text unchanged, so the shader
    // gets the depth the test computed.
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// A full-target triangle at the given depth, grey, writing depth.
ShaderBuilder::BuiltShader BuildDepthQuad(float ndcDepth)
{
    // The vertex numbers 0, 1 and 2 become the corners (-1,-1), (3,-1) and (-1,3), one triangle
    // that covers the whole target without any vertex buffer.
    const core::string glsl = core::string(
                                  "#version 330\n#ifdef VERTEX\n"
                                  "void main(){vec2 p=vec2((gl_VertexID<<1)&2,gl_VertexID&2)*2.0-1.0;"
                                  "gl_Position=vec4(p,") +
                              DepthLiteral(ndcDepth) +
                              ",1.0);}\n#endif\n#ifdef FRAGMENT\nout vec4 o;\nvoid main(){o=vec4(0.5,0.5,0.5,1);}\n"
                              "#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/DepthQuad", glsl);
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    state.zTest = SerializedShaderFloatValue(8.0f);
    state.zWrite = SerializedShaderFloatValue(1.0f);
    return built;
}

// Owns a small render target, a camera that renders into it and the face-colour sky. A test draws
// between Begin and End and then checks the centre pixel of what End returns.
class SkyboxGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        AddClassListRegistrar(&RegisterRenderingClasses);
        ShaderGLESFixture::SetUp();
        // Without a device the members stay null: each test stops at its own device check, and
        // TearDown skips the clean-up.
        if (m_Device == nullptr)
            return;
        m_Target = MakeRenderTexture(kSkyTargetSize, kSkyTargetSize);
        // Keeps shader output and read-back equal. With sRGB conversion a grey of 0.5 would be
        // stored as about 188 instead of 128.
        m_Target->SetSRGBReadWrite(false);
        ASSERT_TRUE(m_Target->Create());
        m_Object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Camera = FindCameraOfGameObject(m_Object);
        m_Camera->SetTargetTexture(m_Target);
        m_Sky = Material::CreateMaterial(Load(BuildFaceColourSky(), "Test/FaceSky"), 0);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Has to run before the base class tears down, since the buffers are deleted only
            // while their device is current.
            ReleaseSkyboxBuffers();
            DestroyObjectChecked(m_Sky, true);
            if (m_Quad != nullptr)
                DestroyObjectChecked(m_Quad, true);
            DestroyObjectChecked(m_Object, true);
        }
        ShaderGLESFixture::TearDown();
    }
    void Begin()
    {
        RenderTexture::SetActive(m_Target);
        m_Device->SetViewport(RectInt{0, 0, kSkyTargetSize, kSkyTargetSize});
        // Depth is cleared to 1, so the sky, which lands just below 1, passes its less-or-equal
        // test wherever nothing else was drawn.
        m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // RenderSkybox relies on the view matrix set here; it replaces the projection for its own
        // draw only.
        m_Device->SetViewMatrix(m_Camera->GetWorldToCameraMatrix());
        m_Device->SetProjectionMatrix(m_Camera->GetProjectionMatrix());
    }
    std::vector<uint8_t> End()
    {
        // The pixels must be read while the target is still the active one.
        std::vector<uint8_t> pixels = ReadCurrent(kSkyTargetSize, kSkyTargetSize);
        RenderTexture::SetActive(nullptr);
        return pixels;
    }
    static void ExpectCentre(const std::vector<uint8_t>& pixels, int r, int g, int b, const char* what)
    {
        // Row 16, column 16 of 32, at four bytes a pixel: (16 * 32 + 16) * 4 = 2112.
        const size_t at = (size_t(kSkyTargetSize / 2) * kSkyTargetSize + size_t(kSkyTargetSize / 2)) * 4;
        EXPECT_NEAR(pixels[at], r, 2) << what;
        EXPECT_NEAR(pixels[at + 1], g, 2) << what;
        EXPECT_NEAR(pixels[at + 2], b, 2) << what;
    }

    RenderTexture* m_Target = nullptr;
    GameObject* m_Object = nullptr;
    Camera* m_Camera = nullptr;
    Material* m_Sky = nullptr;
    Material* m_Quad = nullptr;
};
} // namespace

TEST_F(SkyboxGLESTest, TheFaceAheadFillsTheCentreAndATurnedCameraSeesTheMatchingFace)
{
    ASSERT_NE(m_Device, nullptr);
    struct Case
    {
        Vector3f eulerDegrees;
        int r, g, b;
        const char* face;
    };
    // The camera looks along +Z when unrotated. A yaw of 90 degrees turns it to +X, and a pitch of
    // -90 tilts it up to +Y.
    const Case cases[] = {
        {{0, 0, 0}, 255, 0, 0, "+Z"},     {{0, 180, 0}, 0, 255, 0, "-Z"}, {{0, 90, 0}, 0, 0, 255, "+X"},
        {{0, -90, 0}, 255, 255, 0, "-X"}, {{-90, 0, 0}, 255, 0, 255, "+Y"}, {{90, 0, 0}, 0, 255, 255, "-Y"},
    };
    for (const Case& c : cases)
    {
        const float toRadians = 3.14159265f / 180.0f;
        static_cast<Transform*>(m_Object->FindTransform())->SetRotation(EulerToQuaternion(c.eulerDegrees * toRadians));
        Begin();
        RenderSkybox(m_Sky, *m_Camera);
        ExpectCentre(End(), c.r, c.g, c.b, c.face);
    }
    EXPECT_TRUE(CheckGLError("sky faces", "", 0));
}

TEST_F(SkyboxGLESTest, GeometryJustInsideTheFarPlaneStillCoversTheSky)
{
    ASSERT_NE(m_Device, nullptr);
    for (const float farClip : {100.0f, 1000.0f})
    {
        m_Camera->SetFar(farClip);
        // The depth a point at 0.99 x far along the view axis lands at.
        const Matrix4x4f& projection = m_Camera->GetProjectionMatrix();
        // View space looks down negative z, so a point ahead of the camera has a negative z.
        const float viewZ = -0.99f * farClip;
        const float clipZ = projection.Get(2, 2) * viewZ + projection.Get(2, 3);
        // Dividing clip z by this w gives the depth the triangle is drawn at. With a near distance
        // of 0.3 and a far one of 100 that is about 0.99994, while the sky's face ahead lands at
        // about 0.999993, so a small margin decides the test.
        const float clipW = projection.Get(3, 2) * viewZ + projection.Get(3, 3);
        // The second round replaces the first round's material; the last one is left for TearDown.
        if (m_Quad != nullptr)
            DestroyObjectChecked(m_Quad, true);
        m_Quad = Material::CreateMaterial(Load(BuildDepthQuad(clipZ / clipW), "Test/DepthQuad"), 0);
        Begin();
        ShaderStateContext& state = *GetGlobalShaderState();
        ASSERT_NE(m_Quad->SetPass(0, state, 0, false), nullptr);
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        // Drawn after the quad on purpose: the quad's depth is already there, so every sky
        // fragment at the centre has to fail the depth test.
        RenderSkybox(m_Sky, *m_Camera);
        ExpectCentre(End(), 128, 128, 128, "quad");
    }
    // Without the quad the sky is there.
    Begin();
    // The camera is still unrotated, so the centre shows the red +Z face. This proves that the
    // grey above came from depth and not from a sky that failed to draw.
    RenderSkybox(m_Sky, *m_Camera);
    ExpectCentre(End(), 255, 0, 0, "sky");
    EXPECT_TRUE(CheckGLError("sky behind geometry", "", 0));
}
