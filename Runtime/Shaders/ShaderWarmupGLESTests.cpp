// Warming up every loaded shader on the real OpenGL device (llvmpipe through EGL): each variant is
// drawn once from the device's dynamic geometry buffer inside a frame the warm-up begins.
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShaderWarmup.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace
{
using ShaderWarmupGLESTest = ShaderGLESFixture;
} // namespace

TEST_F(ShaderWarmupGLESTest, WarmingAllShadersPrintsTheLoadedShadersAndTheirCombinations)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    const std::string glsl = FullTargetGLSL("out vec4 o;\nvoid main(){o=vec4(0.2,0.6,1.0,1.0);}");
    Shader* sky = Load(ShaderBuilder::BuildGLShader("Custom/WarmupSky", core::string(glsl.c_str())),
                       "Custom/WarmupSky");
    ASSERT_NE(sky->GetRuntimeShader(), nullptr);
    ASSERT_TRUE(sky->IsSupported());
    // The fixture's frame is open, so the warm-up neither begins nor ends one.
    const bool insideFrame = m_Device->IsInsideFrame();

    testing::internal::CaptureStdout();
    WarmupAllShaders();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The fixture's error shader and the sky, one pass of one variant each.
    EXPECT_TRUE(
        std::regex_match(printed, std::regex("Shader warmup: 2 shaders 2 combinations [0-9]+\\.[0-9]{3}s\n")))
        << printed;
    EXPECT_EQ(m_Device->IsInsideFrame(), insideFrame);
    EXPECT_TRUE(m_Device->IsValidState());

    // A collection of the sky's pass warms through the same device without a message.
    ShaderVariantCollection* collection = ShaderVariantCollection::Create();
    ASSERT_TRUE(collection->AddVariant(sky, 0, {}));
    testing::internal::CaptureStdout();
    collection->WarmUp();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(collection->IsWarmedUp());
    DeleteObjectImmediate(collection);
}
