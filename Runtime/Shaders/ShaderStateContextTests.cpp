#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <gtest/gtest.h>

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

class GlobalShaderState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
        InitBuiltinShaderParamNames();
        SetPlayerSettingsForTests(&m_Settings);
        CreateGlobalShaderState();
    }
    void TearDown() override
    {
        DestroyGlobalShaderState();
        SetPlayerSettingsForTests(nullptr);
    }

    CorePlayerSettings m_Settings;
    RecordingGfxDevice m_Device;
    ScopedCurrentGfxDevice m_Scope{m_Device};
};
} // namespace

TEST_F(GlobalShaderState, UnsetNamesReadAsDefaultsAndBuiltinsComeFromTheDevice)
{
    const int32_t never = Name("_NeverSetAnywhere").index;
    EXPECT_EQ(GetGlobalFloat(never), 0.0f);
    const Vector4f zero = GetGlobalVector(never);
    EXPECT_EQ(zero.x + zero.y + zero.z + zero.w, 0.0f);
    EXPECT_TRUE(GetGlobalMatrix(never).IsIdentity(0.0f));
    EXPECT_EQ(GetGlobalTexture(never), nullptr);

    const int32_t time = Name("_Time").index;
    ASSERT_EQ(static_cast<uint32_t>(time), 0x40000046u);
    m_Device.GetBuiltinParamValues().SetVectorParam(kShaderVecTime, Vector4f(0.1f, 2, 4, 6));
    EXPECT_FALSE(GetGlobalShaderState()->properties.HasProperty(Name("_Time")));
    EXPECT_EQ(GetGlobalVector(time).y, 2.0f);
}

TEST_F(GlobalShaderState, StoredColorsComeBackAsStoredAndCopiesOwnTheirSheet)
{
    m_Settings.m_ActiveColorSpace = 1;
    ShaderStateContext& state = *GetGlobalShaderState();
    state.properties.SetVector(Name("_Tint"), Vector4f(0.5f, 0.5f, 0.5f, 1), kShaderPropertyFlagGamma);
    state.properties.SetFloat(Name("_Level"), 0.5f, kShaderPropertyFlagGamma);
    const Vector4f stored = state.properties.GetStoredVector(state.properties.FindVector(Name("_Tint")));
    EXPECT_NE(stored.x, 0.5f);
    EXPECT_EQ(GetGlobalVector(Name("_Tint").index).x, stored.x);
    EXPECT_EQ(GetGlobalFloat(Name("_Level").index),
              state.properties.GetStoredFloat(state.properties.FindFloat(Name("_Level"))));

    ShaderStateContext copy(state);
    copy.properties.SetFloat(Name("_Level"), 9.0f);
    EXPECT_NE(GetGlobalFloat(Name("_Level").index), 9.0f);
    EXPECT_TRUE(copy.stencilEnabled);
    EXPECT_FALSE(copy.graphicsJobs);
}

// The device client decides on parallel render jobs from the copy taken at creation.
TEST_F(GlobalShaderState, TheDeviceClientReadsTheGraphicsJobsCopy)
{
    EXPECT_FALSE(GetGfxGraphicsJobsEnabled());
    DestroyGlobalShaderState();
    SetGraphicsJobsSettingReader([] { return true; });
    CreateGlobalShaderState();
    SetGraphicsJobsSettingReader(nullptr);
    EXPECT_TRUE(GetGfxGraphicsJobsEnabled());
    GetGlobalShaderState()->graphicsJobs = false;
    EXPECT_FALSE(GetGfxGraphicsJobsEnabled());
    GetGlobalShaderState()->graphicsJobs = true;
    DestroyGlobalShaderState();
    EXPECT_FALSE(GetGfxGraphicsJobsEnabled());
    CreateGlobalShaderState();
}

TEST_F(GlobalShaderState, KeywordCallsSetAndClearTheGlobalBit)
{
    EXPECT_FALSE(IsGlobalKeywordEnabled("GLOBAL_KEYWORD_NEVER_SEEN"));
    std::vector<core::string> names;
    ShaderKeywordMap* map = GetShaderKeywordMap();
    const int before = map->GetKeywordCount();
    EXPECT_FALSE(IsGlobalKeywordEnabled("GLOBAL_KEYWORD_NEVER_SEEN_2"));
    EXPECT_EQ(map->GetKeywordCount(), before + 1);

    EnableGlobalKeyword("GLOBAL_FOG");
    const int index = map->Create("GLOBAL_FOG");
    EXPECT_TRUE(GetGlobalShaderState()->keywords.IsEnabled(index));
    EXPECT_TRUE(IsGlobalKeywordEnabled("GLOBAL_FOG"));
    DisableGlobalKeyword("GLOBAL_FOG");
    EXPECT_FALSE(GetGlobalShaderState()->keywords.IsEnabled(index));
}
