// Passes applied and drawn on the real OpenGL device (llvmpipe through EGL), as a render loop does:
// a builder-made GLSL pass with a material, its keyword variant, and a named grab pass, each read
// back from a render texture.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using ShaderPassGLESTest = ShaderGLESFixture;
const char* const kSwapKeyword = "GL_TEST_SWAP_RED_BLUE";
} // namespace

// The material's colour reaches the pixels; with the keyword enabled in the context the other
// variant is chosen and draws its own colour (red and blue swapped).
TEST_F(ShaderPassGLESTest, AnAppliedPassDrawsTheMaterialsColourAndTheKeywordChoosesTheVariant)
{
    ShaderPass* pass = Pass({{FullTargetGLSL("out vec4 o;\nvoid main(){o=v;}"), nullptr},
                             {FullTargetGLSL("out vec4 o;\nvoid main(){o=v.bgra;}"), kSwapKeyword}});
    ASSERT_NE(pass, nullptr);
    RenderTexture* target = MakeRenderTexture(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    ShaderPropertySheet material(kMemShader);
    FastPropertyName color;
    color.Init("_Color");
    material.SetVector(color, Vector4f(1, 0, 0, 1));

    struct Case
    {
        bool keyword;
        uint8_t rgba[4];
    } cases[] = {{false, {255, 0, 0, 255}}, {true, {0, 0, 255, 255}}};
    for (const Case& c : cases)
    {
        m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        ShaderStateContext context = *GetGlobalShaderState();
        if (c.keyword)
            context.keywords.Enable(GetShaderKeywordMap()->Create(kSwapKeyword));
        Draw(*pass, &material, context);
        const std::vector<uint8_t> pixels = ReadCurrent(32, 32);
        const size_t centre = (16 * 32 + 16) * 4;
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4),
                  std::vector<uint8_t>(c.rgba, c.rgba + 4))
            << "keyword " << c.keyword;
        EXPECT_TRUE(AllPixelsAre(pixels, c.rgba)) << "keyword " << c.keyword;
    }
    EXPECT_TRUE(CheckGLError("applied pass", "", 0));
}

// Built-in values live in the device's tables, not in any sheet; a program that declares them gets
// the device's current values: a vector, a scalar read from a vector's first component, an element
// of a built-in vector array, and a built-in matrix. A changed value reaches the next draw.
TEST_F(ShaderPassGLESTest, AProgramReadsTheDevicesCurrentBuiltinVectorsAndMatrices)
{
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    worldToCamera.Get(0, 0) = 0.0f;
    worldToCamera.Get(2, 0) = 1.0f;
    worldToCamera.Get(3, 0) = 1.0f;
    struct Case
    {
        const char* what;
        const char* fragment;
        BuiltinShaderVectorParam vector;
        Vector4f value;
        uint8_t rgba[4];
    } cases[] = {
        {"vector", "uniform vec4 nimbo_BillboardTangent;\nout vec4 o;\nvoid main(){o=nimbo_BillboardTangent+v*0.0;}",
         kShaderVecBillboardTangent, Vector4f(0.2f, 0.4f, 0.6f, 1.0f), {51, 102, 153, 255}},
        {"changed vector",
         "uniform vec4 nimbo_BillboardTangent;\nout vec4 o;\nvoid main(){o=nimbo_BillboardTangent+v*0.0;}",
         kShaderVecBillboardTangent, Vector4f(1.0f, 0.0f, 1.0f, 1.0f), {255, 0, 255, 255}},
        {"scalar", "uniform float nimbo_BillboardCameraParams;\nout vec4 o;\n"
                   "void main(){o=vec4(nimbo_BillboardCameraParams,0.0,0.0,1.0)+v*0.0;}",
         kShaderVecBillboardCameraParams, Vector4f(0.8f, 9.0f, 9.0f, 9.0f), {204, 0, 0, 255}},
        {"array element", "uniform vec4 nimbo_LightColor[8];\nout vec4 o;\nvoid main(){o=nimbo_LightColor[2]+v*0.0;}",
         kShaderVecLightColor2, Vector4f(0.0f, 1.0f, 0.0f, 1.0f), {0, 255, 0, 255}},
        {"matrix", "uniform mat4 nimbo_WorldToCamera;\nout vec4 o;\n"
                   "void main(){o=nimbo_WorldToCamera*vec4(1.0,0.0,0.0,0.0)+v*0.0;}",
         kShaderVecCount, Vector4f(), {0, 0, 255, 255}},
    };
    RenderTexture* target = MakeRenderTexture(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    builtins.SetMatrixParam(kShaderMatWorldToCamera, worldToCamera);
    std::map<std::string, ShaderPass*> passes;
    for (const Case& c : cases)
    {
        // The changed vector draws with the same program as the one before it.
        ShaderPass*& pass = passes[c.fragment];
        if (pass == nullptr)
            pass = Pass({{FullTargetGLSL(c.fragment), nullptr}});
        ASSERT_NE(pass, nullptr) << c.what;
        if (c.vector != kShaderVecCount)
            builtins.SetVectorParam(c.vector, c.value);
        m_Device->Clear(1, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 1.0f, 0);
        ShaderStateContext context = *GetGlobalShaderState();
        Draw(*pass, nullptr, context);
        EXPECT_TRUE(AllPixelsAre(ReadCurrent(32, 32), c.rgba)) << c.what;
    }
    EXPECT_TRUE(CheckGLError("built-in values", "", 0));
}

// A named grab while a render texture cleared to green is the target copies it into the camera's
// "GrabPass Temp".
TEST_F(ShaderPassGLESTest, ANamedGrabFillsTheGrabTextureWithTheTarget)
{
    SerializedPass serialized;
    serialized.m_TextureName = "_GLTestGrab";
    ShaderPass* grab = ShaderPass::CreateGrabPass(serialized);
    m_Passes.push_back(grab);
    RenderTexture* target = MakeRenderTexture(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    ShaderStateContext context = *GetGlobalShaderState();
    {
        GrabTextureMap map(kMemRenderer);
        ASSERT_TRUE(map.Prepare(*grab, m_Camera));
        EXPECT_EQ(grab->ApplyPass(0, nullptr, context, nullptr, &map, nullptr), nullptr);
    }
    bool copied = false;
    RenderTexture* grabbed = AcquireGrabTexture(m_Camera, GetGrabTextureNameId(*grab), false, false, copied);
    ASSERT_NE(grabbed, nullptr);
    EXPECT_TRUE(copied);
    EXPECT_STREQ(grabbed->GetName(), "GrabPass Temp");
    ASSERT_TRUE(RenderTexture::SetActive(grabbed));
    const uint8_t green[4] = {0, 255, 0, 255};
    EXPECT_TRUE(AllPixelsAre(ReadCurrent(grabbed->GetWidth(), grabbed->GetHeight()), green));
    EXPECT_TRUE(CheckGLError("named grab", "", 0));
}
