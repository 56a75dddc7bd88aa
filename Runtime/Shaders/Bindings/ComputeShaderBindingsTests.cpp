/*
 * Tests the Native halves of the compute shader calls, which return their message instead of
 * raising it and so need no script objects. The fixture makes a test device current and builds a
 * shader with one variant, holding one kernel "main" with one texture "_Input". The tests then
 * check both the returned message and the state left in the shader or the output variables.
 */
#include "Runtime/Shaders/Bindings/ComputeShaderBindings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ComputeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The comma expression adds the registrar during static initialization and then yields true, which
// SetUp asserts.
const bool s_ComputeClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

class ComputeShaderBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ComputeClassesAdded);
        InitShaderTestGlobals();
        GraphicsCaps caps;
        caps.supportsComputeShaders = true;
        caps.gles.glLevel = 12;
        m_Device = std::make_unique<ComputeTestDevice>(kGfxRendererOpenGLCore, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        m_Shader = static_cast<ComputeShader*>(
            Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        ComputeShaderVariant variant;
        // Renderer and level repeat those given to the device, OpenGL core and 12, so that this
        // variant fits it. Changing one side alone would leave the tests without their kernel.
        variant.targetRenderer = kGfxRendererOpenGLCore;
        variant.targetLevel = 12;
        ComputeShaderKernel kernel;
        kernel.name = PropertyName("main");
        kernel.code.push_back(1);
        kernel.threadGroupSize[0] = 64;
        kernel.threadGroupSize[1] = kernel.threadGroupSize[2] = 1;
        ComputeShaderResource texture;
        texture.name = PropertyName("_Input");
        kernel.textures.push_back(texture);
        // push_back copies, so the kernel must be complete, texture included, before it enters the
        // variant, and the variant before it enters the shader.
        variant.kernels.push_back(kernel);
        m_Shader->GetVariants().push_back(variant);
        // Comes last, since loading can only work from the variants the shader already holds.
        m_Shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // The shader is cleaned up and deleted while its device still exists and is current; the
        // scope ends before the device it refers to.
        m_Shader->CleanupOnMainThread();
        DeleteObjectImmediate(m_Shader);
        m_Scope.reset();
        m_Device.reset();
    }

    // Declared ahead of the scope: members are destroyed in reverse order, so the scope would go
    // first even without TearDown.
    std::unique_ptr<ComputeTestDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ComputeShader* m_Shader = nullptr;
};

TEST_F(ComputeShaderBindingsTest, KernelLookupsReportTheManagedFailures)
{
    // Starts at 7, so the 0 expected below proves that the lookup wrote it.
    int32_t kernel = 7;
    EXPECT_EQ(ComputeShaderBindings::FindKernelNative(*m_Shader, PropertyName("main"), kernel), nullptr);
    EXPECT_EQ(kernel, 0);
    {
        LogCapture log;
        EXPECT_STREQ(ComputeShaderBindings::FindKernelNative(*m_Shader, PropertyName("missing"), kernel),
                     "FindKernel failed");
        EXPECT_EQ(kernel, -1);
        EXPECT_TRUE(log.Contains("Kernel 'missing' not found"));
    }
    uint32_t x = 9, y = 9, z = 9;
    EXPECT_EQ(ComputeShaderBindings::GetKernelThreadGroupSizesNative(*m_Shader, 0, &x, &y, &z), nullptr);
    EXPECT_EQ(x, 64u);
    // Index 1 is one past the only kernel.
    EXPECT_STREQ(ComputeShaderBindings::GetKernelThreadGroupSizesNative(*m_Shader, 1, &x, &y, &z),
                 "Invalid kernel index passed.");
    // The OR is zero only if all three are, which shows the earlier 64, 1, 1 were overwritten.
    EXPECT_EQ(x | y | z, 0u);
}

TEST_F(ComputeShaderBindingsTest, TexturesComeByIdFromTheCallOrTheGlobalSheet)
{
    EXPECT_EQ(ComputeShaderBindings::SetTextureNative(*m_Shader, 0, PropertyName("_Input"), 5, kTexDim3D),
              nullptr);
    EXPECT_EQ(m_Shader->GetKernelRuntime(0)->textureDimensions[0], kTexDim3D);
    EXPECT_STREQ(ComputeShaderBindings::SetTextureNative(*m_Shader, 1, PropertyName("_Input"), 5, kTexDim2D),
                 "SetTexture failed");

    EXPECT_STREQ(ComputeShaderBindings::SetTextureFromGlobalNative(*m_Shader, 0, PropertyName("_Input"),
                                                                   PropertyName("_NoSuchGlobal")),
                 "SetTexture failed");
    // Stored as a cube on purpose: the last check expects the id 12 to come through but the
    // dimension to be 2D.
    GetGlobalShaderState()->properties.SetTextureId(PropertyName("_GlobalTex"), 12, kTexDimCube, 0);
    EXPECT_EQ(ComputeShaderBindings::SetTextureFromGlobalNative(*m_Shader, 0, PropertyName("_Input"),
                                                                PropertyName("_GlobalTex")),
              nullptr);
    EXPECT_EQ(m_Shader->GetKernelRuntime(0)->textureIds[0].m_ID, 12u);
    EXPECT_EQ(m_Shader->GetKernelRuntime(0)->textureDimensions[0], kTexDim2D);
}
} // namespace
