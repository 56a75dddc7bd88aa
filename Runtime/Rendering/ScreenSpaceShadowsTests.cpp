// The screen-space collector's pass choice by filter and projection, its keywords, and the
// one-time message without a collector shader.
#include "Runtime/Rendering/ScreenSpaceShadows.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A sub-shader whose passes carry the given "ShadowmapFilter" values (empty: no tag).
SubShader* MakeCollectorSubShader(std::initializer_list<const char*> filters)
{
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    auto* sub = new SubShader();
    for (const char* filter : filters)
    {
        SerializedPass serialized;
        serialized.m_Type = kSerializedPassGrab;
        serialized.m_Name = "Collect";
        if (*filter != '\0')
            ShaderBuilder::AddTag(serialized.m_Tags, "ShadowmapFilter", filter);
        sub->AddPass(ShaderPass::CreateGrabPass(serialized));
    }
    return sub;
}
} // namespace

TEST(ScreenSpaceShadows, PassFollowsTheFilterAndTheExplicitProjection)
{
    SubShader* full = MakeCollectorSubShader(
        {"", "PCF_5x5", "PCF_5x5_FORCE_INV_PROJECTION_IN_PS", "HardShadow_FORCE_INV_PROJECTION_IN_PS"});
    Matrix4x4f perspective;
    perspective.SetIdentity();
    perspective.Get(3, 2) = -1.0f;
    perspective.Get(3, 3) = 0.0f;
    Matrix4x4f orthographic;
    orthographic.SetIdentity();
    EXPECT_TRUE(NeedsInverseProjectionInPixelShader(true, perspective));
    EXPECT_FALSE(NeedsInverseProjectionInPixelShader(true, orthographic));
    EXPECT_FALSE(NeedsInverseProjectionInPixelShader(false, perspective));

    struct Case
    {
        int shadowType;
        int shaderLevel;
        bool explicitPerspective;
        int expected;
    };
    const Case cases[] = {
        {2, 30, true, 2},  // soft, inverse projection
        {2, 30, false, 1}, // soft
        {1, 30, true, 3},  // hard, inverse projection
        {1, 30, false, 0}, // hard: the default pass
        {2, 20, true, 3},  // soft at level 20 is collected hard
    };
    for (const Case& c : cases)
    {
        const bool soft = UseSoftScreenSpaceShadowFilter(c.shadowType, true, c.shaderLevel);
        const bool inverse = NeedsInverseProjectionInPixelShader(true, c.explicitPerspective ? perspective : orthographic);
        EXPECT_EQ(ChooseScreenSpaceShadowPass(*full, soft, inverse), c.expected)
            << c.shadowType << " " << c.shaderLevel << " " << c.explicitPerspective;
    }
    // Without the inverse-projection soft pass the plain soft one is taken; nothing tagged: pass 0.
    SubShader* plain = MakeCollectorSubShader({"", "PCF_5x5"});
    EXPECT_EQ(ChooseScreenSpaceShadowPass(*plain, true, true), 1);
    EXPECT_EQ(ChooseScreenSpaceShadowPass(*plain, false, true), 0);
    delete full;
    delete plain;
}

TEST(ScreenSpaceShadows, CollectionSamplesTheDepthMapAndLightingTheScreenTexture)
{
    ShaderKeywordSet keywords;
    keywords.Enable(kKeywordShadowsCube);
    SetScreenSpaceCollectionKeywords(keywords, 2, 1);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsDepth));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSplitSpheres));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsCube));
    SetScreenSpaceLightingKeywords(keywords, 2, 0);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsScreen));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSplitSpheres));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsDepth));
}

TEST(ScreenSpaceShadows, WithoutACollectorShaderTheMessageIsLoggedOnce)
{
    // The once-only set is a runtime static.
    ExecutePendingRuntimeStaticInitializers();
    ClearLoggedOnceMessages();
    LogCapture capture;
    EXPECT_EQ(GetScreenSpaceShadowCollectorMaterial(), nullptr);
    EXPECT_EQ(GetScreenSpaceShadowCollectorMaterial(), nullptr);
    int count = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
        if (entry.text == "Screenspace cascaded shadow map support is disabled in graphics settings")
            ++count;
    EXPECT_EQ(count, 1);
    ClearLoggedOnceMessages();
}
