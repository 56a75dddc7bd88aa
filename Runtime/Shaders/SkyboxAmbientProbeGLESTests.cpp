// The ambient probe on the real OpenGL device (llvmpipe through EGL): a uniform sky drawn six
// times into a temporary target, read back from real frames and projected. A linear project
// reads the half-float target; a gamma project without half-float targets reads bytes and takes
// them to linear.
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SkyboxAmbientProbe.h"

#include <gtest/gtest.h>

namespace
{
class SkyboxAmbientProbeGLESTest : public ShaderGLESFixture
{
protected:
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DeleteObjectImmediate(material);
        ShaderGLESFixture::TearDown();
    }
    // One pass that draws the sky in a flat colour, whatever way its faces wind.
    Material* UniformSky()
    {
        ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
            "Test/UniformSky", "#version 330\n" + ShaderBuilder::MakeGLSLProgram(
                                   "uniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                                   "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }",
                                   "out vec4 fragColor;\nvoid main() { fragColor = vec4(0.2, 0.6, 1.0, 1.0); }"));
        SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
        state.culling = SerializedShaderFloatValue(0.0f);
        state.zTest = SerializedShaderFloatValue(8.0f);
        state.zWrite = SerializedShaderFloatValue(0.0f);
        Shader* shader = Load(built, "Test/UniformSky");
        EXPECT_TRUE(shader->IsSupported());
        Material* material = Material::CreateMaterial(shader, 0);
        m_Materials.push_back(material);
        return material;
    }
    void ExpectConstantTerm(const SphericalHarmonicsL2& sh, const float (&expected)[3])
    {
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_NEAR(sh.GetCoefficient(channel, 0), expected[channel], 1e-3f) << "channel " << channel;
            for (int i = 1; i < 9; ++i)
                EXPECT_NEAR(sh.GetCoefficient(channel, i), 0.0f, 1e-3f) << "channel " << channel << " " << i;
        }
    }

    std::vector<Material*> m_Materials;
};
} // namespace

TEST_F(SkyboxAmbientProbeGLESTest, ALinearProjectReadsTheHalfFloatFaces)
{
    ASSERT_NE(m_Device, nullptr);
    m_Settings.m_ActiveColorSpace = 1;
    ASSERT_TRUE(GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGBAHalf]);
    ASSERT_EQ(m_Device->GetDefaultHDRRTFormat(), kRTFormatRGBAHalf);
    Material* sky = UniformSky();
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(CalculateSkyboxSphericalHarmonics(sky, sh));
    const float expected[3] = {0.2f, 0.6f, 1.0f};
    ExpectConstantTerm(sh, expected);
    EXPECT_TRUE(CheckGLError("ambient probe, half floats", "", 0));
}

TEST_F(SkyboxAmbientProbeGLESTest, AGammaProjectWithoutHalfFloatTargetsReadsBytes)
{
    ASSERT_NE(m_Device, nullptr);
    m_Settings.m_ActiveColorSpace = 0;
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool half = caps.supportsRenderTextureFormat[kRTFormatRGBAHalf];
    caps.supportsRenderTextureFormat[kRTFormatRGBAHalf] = false;
    Material* sky = UniformSky();
    SphericalHarmonicsL2 sh;
    const bool rendered = CalculateSkyboxSphericalHarmonics(sky, sh);
    caps.supportsRenderTextureFormat[kRTFormatRGBAHalf] = half;
    ASSERT_TRUE(rendered);
    // The bytes 51, 153 and 255 taken from gamma to linear.
    const float expected[3] = {0.0331f, 0.3185f, 1.0f};
    ExpectConstantTerm(sh, expected);
    EXPECT_TRUE(CheckGLError("ambient probe, bytes", "", 0));
}
