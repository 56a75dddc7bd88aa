#include "Runtime/Rendering/ScreenSpaceShadows.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstring>

namespace
{
Material* s_CollectorMaterial = nullptr;
}

bool UseSoftScreenSpaceShadowFilter(int shadowType, bool softShadowsEnabled, int shaderLevel)
{
    return shadowType == 2 && softShadowsEnabled && shaderLevel >= 30;
}

bool NeedsInverseProjectionInPixelShader(bool explicitProjection, const Matrix4x4f& projection)
{
    return explicitProjection && (projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f ||
                                  projection.Get(3, 2) != 0.0f || projection.Get(3, 3) != 1.0f);
}

int FindShadowmapFilterPass(const SubShader& subShader, const char* value)
{
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    ShaderTagRegistry& registry = *ShaderTagRegistry::Get();
    const int tag = registry.GetTagID("ShadowmapFilter");
    for (int p = 0; p < subShader.GetPassCount(); ++p)
    {
        const ShaderPass* pass = subShader.GetPass(p);
        if (pass == nullptr)
            continue;
        const auto found = pass->GetTags().find(tag);
        if (found != pass->GetTags().end() && std::strcmp(registry.GetTagName(found->second), value) == 0)
            return p;
    }
    return -1;
}

int ChooseScreenSpaceShadowPass(const SubShader& subShader, bool soft, bool inverseProjection)
{
    int pass = -1;
    if (soft)
    {
        if (inverseProjection)
            pass = FindShadowmapFilterPass(subShader, "PCF_5x5_FORCE_INV_PROJECTION_IN_PS");
        if (pass < 0)
            pass = FindShadowmapFilterPass(subShader, "PCF_5x5");
    }
    else if (inverseProjection)
        pass = FindShadowmapFilterPass(subShader, "HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return pass < 0 ? 0 : pass;
}

void SetScreenSpaceCollectionKeywords(ShaderKeywordSet& keywords, int shadowType, int projectionMode)
{
    ClearShadowKeywords(keywords);
    if (shadowType != 0 && projectionMode == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    keywords.Enable(kKeywordShadowsDepth);
}

void SetScreenSpaceLightingKeywords(ShaderKeywordSet& keywords, int shadowType, int projectionMode)
{
    ClearShadowKeywords(keywords);
    if (shadowType == 2)
        keywords.Enable(kKeywordShadowsSoft);
    if (shadowType != 0 && projectionMode == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    keywords.Enable(kKeywordShadowsScreen);
}

Material* GetScreenSpaceShadowCollectorMaterial()
{
    if (const GraphicsSettings* settings = GetGraphicsSettings())
        settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).EnsureMaterial(&s_CollectorMaterial, 1);
    if (s_CollectorMaterial == nullptr)
        ReportLogMessageOnce("Screenspace cascaded shadow map support is disabled in graphics settings", kLogModeLog, 0);
    return s_CollectorMaterial;
}

RenderTexture* BeginScreenSpaceShadowTarget(GfxDevice& device)
{
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr)
        return nullptr;
    TempBufferDesc desc;
    desc.width = -1;
    desc.height = -1;
    desc.depthFormat = kDepthFormatNone;
    desc.colorFormat = kRTFormatRGBA8;
    RenderTexture* texture = pool->GetTempBuffer(desc);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(texture, 0, -1);
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
    return texture;
}
