// Render textures on the real OpenGL device (llvmpipe through EGL): the road a camera's target
// takes, from the render texture's surfaces through the device's framebuffers, the resolve of a
// multisampled target, and read-back.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
const bool s_Software = setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1) == 0;

class RenderTextureGLESTest : public GfxDeviceGLESFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Software);
        EnsureTexturesInitialized();
        m_Settings.m_ActiveColorSpace = 0;
        SetPlayerSettingsForTests(&m_Settings);
        GfxDeviceGLESFixture::SetUp();
        if (m_Device != nullptr)
            m_Current = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            RenderTexture::SetActive(nullptr);
            for (Object* texture : m_Textures)
                DeleteObjectImmediate(texture);
            EXPECT_TRUE(CheckGLError("render textures", "", 0));
        }
        m_Current.reset();
        GfxDeviceGLESFixture::TearDown();
        SetPlayerSettingsForTests(nullptr);
    }
    RenderTexture* Make(int width, int height, int samples)
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetName("rt");
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetAntiAliasing(samples);
        m_Textures.push_back(texture);
        return texture;
    }
    std::vector<uint8_t> ReadCurrent(int width, int height) { return ReadTargetRGBA32GLES(*m_Device, width, height); }

    CorePlayerSettings m_Settings;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Current;
    std::vector<Object*> m_Textures;
};
} // namespace

TEST_F(RenderTextureGLESTest, ARenderTextureIsDrawnIntoAndReadBack)
{
    RenderTexture* texture = Make(32, 16, 1);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    const std::vector<uint8_t> pixels = ReadCurrent(32, 16);
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[(16 * 32 - 1) * 4 + 1], 255);
    // Its texture is the render target's storage.
    EXPECT_NE(m_Device->GetNativeTexturePointer(texture->GetTextureID()), nullptr);
}

TEST_F(RenderTextureGLESTest, AMultisampledTargetIsResolvedWhenItStopsBeingTheTarget)
{
    ASSERT_TRUE(GetGraphicsCaps().hasMultiSample);
    RenderTexture* texture = Make(16, 16, 4);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ASSERT_TRUE(texture->GetResolvedColorSurface().IsValid());
    EXPECT_EQ(texture->GetColorSurface().object->samples, 4);
    m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(ReadCurrent(16, 16)[2], 255) << "read through a temporary resolve";
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));

    // The resolved surface holds the cleared colour.
    RenderTargetSetup setup;
    setup.color[0] = texture->GetResolvedColorSurface().object;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    const std::vector<uint8_t> pixels = ReadCurrent(16, 16);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[0], 0);
    RenderTexture::SetActive(nullptr);
}
