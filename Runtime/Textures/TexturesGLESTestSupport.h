/*
 * Sets up and takes down the device in a fixed order: the environment and the player settings come
 * before the base fixture's SetUp, and the device is made current after it. The Make helpers
 * record the objects they produce, and TearDown deletes those while the device is still current. A
 * separate helper compares a read-back buffer with one colour.
 */
#pragma once
// What the texture tests on the real OpenGL device (llvmpipe through EGL) share: the device current
// in a gamma project, textures made as scripts make them and deleted afterwards, and the current
// target read back.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

class TexturesGLESFixture : public GfxDeviceGLESFixture
{
protected:
    void SetUp() override
    {
        // Mesa reads this variable when it chooses a driver, so it has to be set before the base
        // SetUp.
        ASSERT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1), 0);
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
            // Unset first, so that no render texture is deleted while it is the active target.
            RenderTexture::SetActive(nullptr);
            for (Object* texture : m_Textures)
                DeleteObjectImmediate(texture);
            EXPECT_TRUE(CheckGLError("render textures", "", 0));
        }
        m_Textures.clear();
        // Holds a reference to the device, so it must go before the base class takes the device
        // down.
        m_Current.reset();
        GfxDeviceGLESFixture::TearDown();
        // The settings were registered by pointer to a member, which must not stay registered once
        // the fixture is gone.
        SetPlayerSettingsForTests(nullptr);
    }
    template <typename T>
    T* MakeObject(const char* name)
    {
        T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetName(name);
        m_Textures.push_back(texture);
        return texture;
    }
    RenderTexture* MakeRenderTexture(int width, int height, int samples = 1)
    {
        auto* texture = MakeObject<RenderTexture>("rt");
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetAntiAliasing(samples);
        return texture;
    }
    std::vector<uint8_t> ReadCurrent(int width, int height) { return ReadTargetRGBA32GLES(*m_Device, width, height); }

    CorePlayerSettings m_Settings;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Current;
    std::vector<Object*> m_Textures;
};

// Every RGBA32 pixel of `pixels` is `rgba`.
inline testing::AssertionResult AllPixelsAre(const std::vector<uint8_t>& pixels, const uint8_t (&rgba)[4])
{
    // Stops at the first mismatch: byte 9 is reported as pixel 2, channel 1. Trailing bytes that
    // make no whole pixel are not compared.
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c)
            if (pixels[i + c] != rgba[c])
                return testing::AssertionFailure() << "pixel " << i / 4 << " channel " << c << " is "
                                                   << int(pixels[i + c]) << ", not " << int(rgba[c]);
    return testing::AssertionSuccess();
}
