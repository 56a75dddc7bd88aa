// The ambient probe on the real OpenGL device (llvmpipe through EGL): skies drawn six times into
// a temporary target, read back from real frames and projected. A linear project reads the
// half-float target; a gamma project without half-float targets reads bytes and takes them to
// linear.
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
    // A sky of passCount passes that each draw with the fragment body, whatever way the faces
    // wind; the body sees the direction from the eye as `d`.
    Material* SkyOf(const char* name, const char* fragment, int passCount = 1)
    {
        const core::string glsl =
            "#version 330\n" +
            ShaderBuilder::MakeGLSLProgram("uniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                                           "out vec3 d;\n"
                                           "void main() { d = in_POSITION0.xyz;\n"
                                           "gl_Position = glstate_matrix_mvp * in_POSITION0; }",
                                           core::string("in vec3 d;\nout vec4 fragColor;\n") + fragment);
        // Each pass has its own two blob entries, as a built shader's passes do.
        ShaderBuilder::BuiltShader built;
        built.parsedForm.m_Name = name;
        SerializedSubShader subShader;
        std::vector<std::vector<uint8_t>> entries;
        for (int pass = 0; pass < passCount; ++pass)
        {
            SerializedPass serialized = ShaderBuilder::MakeGLPass("", static_cast<uint32_t>(entries.size()),
                                                                  static_cast<uint32_t>(entries.size() + 1));
            SerializedShaderState& state = serialized.m_State;
            state.culling = SerializedShaderFloatValue(0.0f);
            state.zTest = SerializedShaderFloatValue(8.0f);
            state.zWrite = SerializedShaderFloatValue(0.0f);
            subShader.m_Passes.push_back(std::move(serialized));
            for (std::vector<uint8_t>& entry : ShaderBuilder::MakeGLPassEntries(glsl))
                entries.push_back(std::move(entry));
        }
        built.parsedForm.m_SubShaders.push_back(std::move(subShader));
        built.container = ShaderBuilder::CompressProgramBlobs(
            {{ShaderBuilder::kOpenGLCorePlatform, ShaderBuilder::BuildProgramBlob(entries)}});
        Shader* shader = Load(built, name);
        EXPECT_TRUE(shader->IsSupported());
        Material* material = Material::CreateMaterial(shader, 0);
        m_Materials.push_back(material);
        return material;
    }
    Material* UniformSky(int passCount = 1)
    {
        return SkyOf(passCount == 6 ? "Test/UniformSixSidedSky" : "Test/UniformSky",
                     "void main() { fragColor = vec4(0.2, 0.6, 1.0, 1.0); }", passCount);
    }
    static void ExpectCoefficients(const SphericalHarmonicsL2& sh, const float (&expected)[3][9])
    {
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(sh.GetCoefficient(channel, i), expected[channel][i], 1e-3f)
                    << "channel " << channel << " coefficient " << i;
    }
    static void ExpectConstantTerm(const SphericalHarmonicsL2& sh, const float (&constant)[3])
    {
        const float expected[3][9] = {{constant[0]}, {constant[1]}, {constant[2]}};
        ExpectCoefficients(sh, expected);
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
    const float expected[3] = {0.2f, 0.6f, 1.0f};
    // A six-sided sky's face passes each fill the face they are drawn for.
    for (int passCount : {1, 6})
    {
        Material* sky = UniformSky(passCount);
        ASSERT_EQ(sky->GetPassCount(), passCount);
        SphericalHarmonicsL2 sh;
        ASSERT_TRUE(CalculateSkyboxSphericalHarmonics(sky, sh));
        ExpectConstantTerm(sh, expected);
    }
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

// The face table, the view matrices it makes and the device's read-back agree on directions: a
// sky lit red above the horizon, green towards +X and blue towards +Z shows each in its own
// first-band term with the basis's sign.
TEST_F(SkyboxAmbientProbeGLESTest, EachHalfOfTheSkyLandsInItsDirectionsTerm)
{
    ASSERT_NE(m_Device, nullptr);
    m_Settings.m_ActiveColorSpace = 1;
    Material* sky = SkyOf("Test/HalfSkies", "void main() { fragColor = vec4(step(0.0, d.y), step(0.0, d.x), "
                                            "step(0.0, d.z), 1.0); }");
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(CalculateSkyboxSphericalHarmonics(sky, sh));
    const float expected[3][9] = {{0.5f, 0.5f}, {0.5f, 0, 0, 0.5f}, {0.5f, 0, 0.5f}};
    ExpectCoefficients(sh, expected);
    EXPECT_TRUE(CheckGLError("ambient probe, half skies", "", 0));
}
