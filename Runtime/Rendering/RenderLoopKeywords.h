#pragma once
// Built-in keyword bits the render loops switch in a render job's own pass context (their
// registration order), and the shadow keyword groups the pass batches and the forward loop set.
// The LOD fade keywords are set by the per-node setters (RenderNodeStateSetters.h).
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

enum RenderLoopKeyword : int
{
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDirLightmapSeparate = 13,
    kKeywordDynamicLightmapOn = 14,
    kKeywordLODFadePercentage = 22,
    kKeywordLODFadeCrossfade = 23,
    kKeywordInstancingOn = 24,
};

inline void ClearShadowKeywords(ShaderKeywordSet& keywords)
{
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        keywords.Disable(k);
}

// A directional light's hard shadows, not screen-space: what the depth texture pass draws with.
inline void SetDirectionalHardShadowKeywords(ShaderKeywordSet& keywords, bool splitSpheres)
{
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSplitSpheres; ++k)
        keywords.Disable(k);
    keywords.Enable(kKeywordShadowsDepth);
    if (splitSpheres)
        keywords.Enable(kKeywordShadowsSplitSpheres);
}
