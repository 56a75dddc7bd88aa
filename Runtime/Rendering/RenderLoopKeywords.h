#pragma once
// Built-in keyword bits the render loops switch in a render job's own pass context (their
// registration order), and the two keyword groups the pass batches and the forward loop set.
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

enum RenderLoopKeyword : int
{
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordLODFadePercentage = 22,
    kKeywordLODFadeCrossfade = 23,
    kKeywordInstancingOn = 24,
};

// "LOD_FADE_PERCENTAGE" for a negative fade, "LOD_FADE_CROSSFADE" for a positive one, neither
// for 0.
inline void SetLODFadeKeywordsFor(ShaderKeywordSet& keywords, float fade)
{
    keywords.Disable(kKeywordLODFadePercentage);
    keywords.Disable(kKeywordLODFadeCrossfade);
    if (fade < 0.0f)
        keywords.Enable(kKeywordLODFadePercentage);
    else if (fade > 0.0f)
        keywords.Enable(kKeywordLODFadeCrossfade);
}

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
