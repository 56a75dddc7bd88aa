// The graphics helpers on the real OpenGL device (llvmpipe through EGL): two render textures bound
// as targets from script render buffers and drawn into at once, and a clear of part of a target,
// which the device cannot do with glClear, drawn as the built-in clear shader's quad.
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Textures/GraphicsHelper.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using GraphicsHelperGLESTest = ShaderGLESFixture;

RenderBuffer ColorBuffer(RenderTexture& texture)
{
    return RenderBuffer{texture.GetInstanceID(), texture.GetColorSurface().object};
}
} // namespace

// What the script call "Internal_SetMRTSimple" does with two colour buffers and the first
// texture's depth: checked, then bound; a pass writing red to target 0 and blue to target 1 fills
// each. Then a clear of the left half of the first (viewport (0, 0, 8, 16)) draws the clear quad
// and leaves the right half red.
TEST_F(GraphicsHelperGLESTest, TwoTargetsAreDrawnAtOnceAndAPartialClearDrawsTheQuad)
{
    ASSERT_FALSE(GetGraphicsCaps().hasNonFullscreenClear);
    ASSERT_FALSE(GetGraphicsCaps().forceClearWithQuad);
    RenderTexture* first = MakeRenderTexture(16, 16);
    RenderTexture* second = MakeRenderTexture(16, 16);
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(second->Create());
    const RenderBuffer colors[2] = {ColorBuffer(*first), ColorBuffer(*second)};
    const RenderBuffer depth{first->GetInstanceID(), first->GetDepthSurface().object};
    ASSERT_EQ(CheckRenderTargetBuffers(2, colors, depth), nullptr);
    SetRenderTargetFromBuffers(2, colors, depth, 0, -1, 0);
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 2);

    ShaderPass* pass = Pass({{FullTargetGLSL("layout(location=0) out vec4 o0;\nlayout(location=1) out vec4 o1;\n"
                                             "void main(){o0=vec4(1.0,0.0,0.0,1.0);o1=vec4(0.0,0.0,1.0,1.0);}"),
                              nullptr}});
    ASSERT_NE(pass, nullptr);
    ShaderStateContext context = *GetGlobalShaderState();
    Draw(*pass, nullptr, context);

    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    ASSERT_TRUE(RenderTexture::SetActive(second));
    EXPECT_TRUE(AllPixelsAre(ReadCurrent(16, 16), blue)) << "target 1";
    ASSERT_TRUE(RenderTexture::SetActive(first));
    EXPECT_TRUE(AllPixelsAre(ReadCurrent(16, 16), red)) << "target 0";

    m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
    ASSERT_EQ(Shader::GetClearShader(), m_Builtins.clearShader);
    m_Device->SetViewport(RectInt{0, 0, 8, 16});
    GraphicsHelper::Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->SetViewport(RectInt{0, 0, 16, 16});
    const uint8_t green[4] = {0, 255, 0, 255};
    const std::vector<uint8_t> pixels = ReadCurrent(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint8_t* expected = x < 8 ? green : red;
            const size_t at = (y * 16 + x) * 4;
            ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + 4),
                      std::vector<uint8_t>(expected, expected + 4))
                << x << ", " << y;
        }
    EXPECT_TRUE(CheckGLError("two targets and a partial clear", "", 0));
}
