#pragma once
// What the cube, array and built-in texture tests share: a recording device that is current,
// a gamma or linear project, the texture classes registered, the textures a test made deleted
// afterwards, and the arguments of a recorded call split into numbers.
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> SplitCallArguments(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(part[0] == ' ' ? part.substr(1) : part);
    return parts;
}

class TextureDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTexturesInitialized();
        m_Settings.m_ActiveColorSpace = 0;
        SetPlayerSettingsForTests(&m_Settings);
    }
    void TearDown() override
    {
        for (Object* texture : m_Textures)
            DeleteObjectImmediate(texture);
        ResetTextureQualityControls();
        SetPlayerSettingsForTests(nullptr);
    }

    template <typename T>
    T* Make(const char* name = "tex")
    {
        T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->Reset();
        texture->SetName(name);
        m_Textures.push_back(texture);
        return texture;
    }

    // The numbers of the only call of an operation.
    std::vector<std::string> OnlyCall(const std::string& name) const
    {
        const auto calls = m_Device.CallsOf(name);
        EXPECT_EQ(calls.size(), 1u) << name;
        return calls.empty() ? std::vector<std::string>() : SplitCallArguments(calls[0].arguments);
    }

    CorePlayerSettings m_Settings;
    RecordingGfxDevice m_Device{kGfxRendererNull, FullTextureCaps()};
    ScopedCurrentGfxDevice m_Current{m_Device};
    std::vector<Object*> m_Textures;
};
