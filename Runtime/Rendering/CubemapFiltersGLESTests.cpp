// The cubemap filters on the real OpenGL device (llvmpipe through EGL), with the built-in cube
// shaders as the shader writer makes them and as the player finds them, by name: every face of
// the target is drawn and read back.
#include "Runtime/Rendering/CubemapFilters.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Textures/Cubemap.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class CubemapFiltersGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        for (auto build : {&ShaderBuilder::BuildCubeBlendShader, &ShaderBuilder::BuildCubeBlurShader,
                           &ShaderBuilder::BuildCubeCopyShader})
        {
            const ShaderBuilder::BuiltShader built = build();
            Shader* shader = Load(built, built.parsedForm.m_Name.c_str());
            EXPECT_TRUE(shader->IsSupported()) << built.parsedForm.m_Name.c_str();
            m_Mapper->AddShader(shader, built.parsedForm.m_Name.c_str());
        }
    }
    void TearDown() override
    {
        // The filters keep their materials; they go with the shaders.
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* material : materials)
            DeleteObjectImmediate(material);
        if (m_Mapper != nullptr)
        {
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_Mapper);
        }
        ShaderGLESFixture::TearDown();
    }
    // A 16-pixel RGBA32 cube of one colour on every face, uploaded.
    Cubemap* SolidCube(const uint8_t (&rgba)[4])
    {
        Cubemap* cube = MakeObject<Cubemap>("cube");
        EXPECT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, -1, 0));
        SharedTextureData& data = *cube->GetTextureData();
        for (size_t i = 0; i < data.GetDataSize(); ++i)
            data.GetData()[i] = rgba[i % 4];
        cube->UploadTexture();
        return cube;
    }
    RenderTexture* CubeTarget(int size, bool mips)
    {
        RenderTexture* texture = MakeRenderTexture(size, size);
        texture->SetDimension(kTexDimCube);
        texture->SetMipMap(mips);
        return texture;
    }
    // The centre texel of one face and mip, read back from the device.
    void ExpectFaceCentre(RenderTexture& texture, int mip, int face, const int (&rgb)[3], int tolerance)
    {
        const int size = texture.GetWidth() >> mip;
        ASSERT_TRUE(RenderTexture::SetActive(&texture, mip, face));
        const std::vector<uint8_t> pixels = ReadCurrent(size, size);
        const size_t at = (size_t(size / 2) * size + size / 2) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixels[at + c], rgb[c], tolerance) << "face " << face << " mip " << mip << " channel " << c;
    }

    ScriptMapper* m_Mapper = nullptr;
};
} // namespace

TEST_F(CubemapFiltersGLESTest, BlendOfRedAndBlueAtAQuarterFillsEveryFace)
{
    ASSERT_NE(m_Device, nullptr);
    Cubemap* red = SolidCube({255, 0, 0, 255});
    Cubemap* blue = SolidCube({0, 0, 255, 255});
    RenderTexture* target = CubeTarget(16, false);
    ASSERT_TRUE(BlendCubemap(red, blue, 0.25f, target));
    for (int face = 0; face < 6; ++face)
        ExpectFaceCentre(*target, 0, face, {191, 0, 64}, 2);
    EXPECT_TRUE(CheckGLError("cube blend", "", 0));
}

// A cube of one colour stays that colour through the blur chain and the final resampling: the
// blur and copy shaders read the levels they are given and write every mip.
TEST_F(CubemapFiltersGLESTest, ConvolvingAUniformCubeKeepsItsColourInEveryMip)
{
    ASSERT_NE(m_Device, nullptr);
    RenderTexture* texture = CubeTarget(16, true);
    RenderTexture* second = CubeTarget(16, true);
    for (int face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, face));
        m_Device->Clear(1, ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f), 1.0f, 0);
    }
    EXPECT_EQ(ConvolveCubemapMips(texture, second, false, 0x3F, 1, -1, true), 1);
    for (int mip = 0; mip < 5; ++mip)
        for (int face = 0; face < 6; ++face)
            ExpectFaceCentre(*texture, mip, face, {51, 153, 255}, 2);
    EXPECT_TRUE(CheckGLError("cube convolution", "", 0));
}
