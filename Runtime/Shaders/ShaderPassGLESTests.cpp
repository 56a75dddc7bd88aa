// Passes applied and drawn on the real OpenGL device (llvmpipe through EGL), as a render loop does:
// a builder-made GLSL pass with a material, its keyword variant, and a named grab pass, each read
// back from a render texture.
#include "Runtime/Shaders/ShaderGLESTestSupport.h"

#include <gtest/gtest.h>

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
