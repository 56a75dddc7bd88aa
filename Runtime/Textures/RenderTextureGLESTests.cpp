// Render textures on the real OpenGL device (llvmpipe through EGL): the road a camera's target
// takes, from the render texture's surfaces through the device's framebuffers, the resolve of a
// multisampled target, and read-back.
#include "Runtime/Textures/TexturesGLESTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using RenderTextureGLESTest = TexturesGLESFixture;
} // namespace

TEST_F(RenderTextureGLESTest, ARenderTextureIsDrawnIntoAndReadBack)
{
    RenderTexture* texture = MakeRenderTexture(32, 16);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    const std::vector<uint8_t> pixels = ReadCurrent(32, 16);
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[(16 * 32 - 1) * 4 + 1], 255);
    // Its texture is the render target's storage.
    EXPECT_NE(m_Device->GetNativeTexturePointer(texture->GetTextureID()), nullptr);
}

// A 4x target keeps its colour across another target's turn: leaving it resolves it, and made
// active again it reads back whole, through a temporary resolve of its own samples. Released, its
// bytes leave the device's counter.
TEST_F(RenderTextureGLESTest, AMultisampledTargetIsResolvedWhenItStopsBeingTheTarget)
{
    ASSERT_TRUE(GetGraphicsCaps().hasMultiSample);
    const int64_t bytesBefore = m_Device->GetRenderTextureBytes();
    RenderTexture* texture = MakeRenderTexture(64, 64, 4);
    RenderTexture* other = MakeRenderTexture(16, 16);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ASSERT_TRUE(texture->GetResolvedColorSurface().IsValid());
    EXPECT_NE(texture->GetResolvedColorSurface().object, texture->GetColorSurface().object);
    EXPECT_EQ(texture->GetColorSurface().object->samples, 4);
    EXPECT_GT(m_Device->GetRenderTextureBytes(), bytesBefore);
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);

    ASSERT_TRUE(RenderTexture::SetActive(other));
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    const uint8_t green[4] = {0, 255, 0, 255};
    {
        // The resolved surface holds the cleared colour.
        RenderTargetSetup setup;
        setup.color[0] = texture->GetResolvedColorSurface().object;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
        EXPECT_TRUE(AllPixelsAre(ReadCurrent(64, 64), green)) << "resolved surface";
    }
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_TRUE(AllPixelsAre(ReadCurrent(64, 64), green)) << "read through a temporary resolve";

    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    texture->Release();
    other->Release();
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_Device->GetRenderTextureBytes(), bytesBefore);
}
