#include "Runtime/Rendering/CameraMotionVectors.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const bool s_MotionVectorClassesAdded = (AddClassListRegistrar(&RegisterRenderingClasses), true);

class MotionVectorSupportTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_MotionVectorClassesAdded);
        ShaderWarmupFixture::SetUp();
        m_Settings = static_cast<GraphicsSettings*>(Object::Produce(
            TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
    }
    void TearDown() override
    {
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        ShaderWarmupFixture::TearDown();
    }
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
};
} // namespace

TEST_F(MotionVectorSupportTest, NeedsTheSlotOnItsShaderSupportedAndTheHalfFloatTwoChannelTarget)
{
    Shader* good = MakeShader("Hidden/MotionTest", {MakeWarmupPass("A", nullptr), MakeWarmupPass("B", nullptr),
                                                    MakeWarmupPass("C", "MotionVectors")});
    ASSERT_TRUE(good->IsSupported());
    Shader* bad = nullptr;
    {
        // A shader with no subshader falls back to the error shader when it loads.
        testing::internal::CaptureStdout();
        bad = MakeShader("Hidden/MotionUnsupported", {});
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "WARNING: Shader Unsupported: 'Hidden/MotionUnsupported' - Setting to default shader."),
                  std::string::npos);
    }
    ASSERT_FALSE(bad->IsSupported());

    struct Case
    {
        const char* name;
        int mode;
        Shader* shader;
        bool formatSupported;
        bool expected;
    };
    const Case cases[] = {
        {"mode 0", 0, good, true, false},
        {"no shader", 1, nullptr, true, false},
        {"unsupported shader", 1, bad, true, false},
        {"format unsupported", 1, good, false, false},
        {"all good", 1, good, true, true},
        {"any non-zero mode", 2, good, true, true},
    };
    BuiltinShaderSettings& slot = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    for (const Case& c : cases)
    {
        slot.m_Mode = c.mode;
        slot.m_Shader = c.shader;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGHalf] = c.formatSupported;
        EXPECT_EQ(IsMotionVectorRenderingSupported(), c.expected) << c.name;
    }

    // Before the graphics settings are loaded nothing is supported.
    GetManagerContext().SetManager(kManagerGraphicsSettings, nullptr);
    EXPECT_FALSE(IsMotionVectorRenderingSupported());
}
