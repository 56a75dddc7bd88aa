/*
 * Divides a prepared shadow map's casters over render jobs, orders the caster parts by a packed
 * key, works out the bias they draw with and publishes the values receivers sample with. The
 * chosen job count feeds the split, which relies on it dividing the six cube faces for a point
 * light. A directional cascade is bracketed by two calls: begin puts matrices, bias, viewport and,
 * for a lone cascade, a scissor on the device, and end takes the scissor off. No state is kept
 * here; support checks read the current device caps and the quality hooks.
 */
#include "Runtime/Rendering/ShadowMapRendering.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowMapSetup.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Without graphics jobs the worker count becomes 1, and then each path returns 1. Point lights get
// 1, 2, 3 or 6, the divisors of six, so their faces split evenly.
int ChooseShadowRenderJobCount(int lightType, int casterCount, int workerCount, bool graphicsJobs)
{
    const int w = graphicsJobs ? std::max(workerCount, 1) : 1;
    const int c = std::max(casterCount, 0);
    if (lightType == kLightPoint)
    {
        // Larger counts are tried first and a failed worker test falls through: 800 casters take 3
        // jobs with 4 workers and 2 jobs with 2 workers.
        if (c > 768 && w > 5)
            return 6;
        if (c > 384 && w > 2)
            return 3;
        if (c <= 256 || w < 2)
            return 1;
        return 2;
    }
    // 200 casters give 200 / 128 + 1 = 2 jobs if that many workers exist; no casters still give
    // one job.
    return std::max(1, std::min(w, c / 128 + 1));
}

// The caller's array must hold max(jobCount, 1) entries.
void SplitShadowRenderJobs(int lightType, int casterCount, int jobCount, ShadowRenderJobShare* out)
{
    const int n = std::max(jobCount, 1);
    if (lightType == kLightPoint)
    {
        // Integer division, so the count must divide 6: four jobs would cover faces 0 to 3 only.
        const int faces = 6 / n;
        for (int i = 0; i < n; ++i)
            out[i] = {0, casterCount, i * faces, (i + 1) * faces - 1};
        return;
    }
    const int each = casterCount / n;
    for (int i = 0; i < n; ++i)
    {
        // 200 casters over 3 jobs start at 0, 66 and 132, and the last takes 200 - 132 = 68. With
        // more jobs than casters, the last job takes them all.
        const int first = i * each;
        const int count = i == n - 1 ? casterCount - first : each;
        out[i] = {first, count, 0, 5};
    }
}

bool IsShadowCasterWithoutNormalBias(int rendererType)
{
    return rendererType >= 4 && rendererType <= 7;
}

// Higher bits win: bit 63 two-sided, 40 to 62 material, 24 to 39 renderer type, 16 to 23 sub-mesh,
// 0 to 15 depth or batch sub-mesh. ShadowCasterKeysChangeState compares from bit 40 up, so moving
// the material field means changing its shift too.
uint64_t MakeShadowCasterSortKey(const ShadowCasterSortInput& input)
{
    uint64_t key = (input.twoSided ? 1ull : 0ull) << 63;
    key |= (uint64_t(input.materialSortId) & 0x7FFFFFull) << 40;
    key |= (uint64_t(input.rendererTypeWord) & 0xFFFFull) << 24;
    const uint64_t subMesh = input.staticBatched ? 0u : uint64_t(uint32_t(input.subMeshIndex) & 0xFFu);
    key |= subMesh << 16;
    uint64_t low;
    if (input.staticBatched)
        low = uint64_t(uint32_t(input.staticBatchFirstSubMesh) & 0xFFFFu);
    else
    {
        // NaN depth (a degenerate centre) sorts first rather than wrapping.
        const float depth = std::clamp(std::isnan(input.depth) ? 0.0f : input.depth, 0.0f, 1.0f);
        // The scale keeps depth within 14 bits, clear of the sub-mesh field: 0.1 becomes 1638 and
        // 1 becomes 16383.
        low = uint64_t(depth * 16383.0f);
    }
    return key | low;
}

// std::sort is not stable, so parts with equal keys may come out in any order.
void SortShadowCasterEntries(ShadowCasterSortEntry* entries, size_t count)
{
    std::sort(entries, entries + count,
              [](const ShadowCasterSortEntry& a, const ShadowCasterSortEntry& b) { return a.key < b.key; });
}

bool DeviceSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.imageEffectsSupport > 0 && caps.supportsRenderToCubemap &&
           caps.supportsRenderTextureFormat[1]; // Depth
}

bool DeviceSupportsRawShadowDepthSampling()
{
    return DeviceSupportsShadows() && GetGraphicsCaps().supportsRawShadowDepthSampling;
}

bool AreShadowsEnabled(bool requireDistance)
{
    if (!DeviceSupportsShadows())
        return false;
    const ShadowQualityHooks& quality = GetShadowQualityHooks();
    // An unset hook counts as 0, which leaves shadows disabled.
    const int shadows = quality.shadows != nullptr ? quality.shadows() : 0;
    const float distance = quality.shadowDistance != nullptr ? quality.shadowDistance() : 0.0f;
    return shadows != 0 && (!requireDistance || distance > 0.0f);
}

bool AreSoftShadowsEnabled(int qualityShadows, float qualityShadowDistance)
{
    return qualityShadows == 2 && qualityShadowDistance > 0.0f;
}

void CalculateLightShadowData(float cameraFar, float strength, float shadowDistance, float fadeRadius,
                              Vector4f& out)
{
    out.x = 1.0f - strength;
    if (fadeRadius > 0.0f)
    {
        // Needs a non-zero shadowDistance. With distance and radius 40, z = 1 / 8 and w = -(40 -
        // 8) / 8 = -4, so d * z + w runs from 0 at 32 to 1 at 40.
        out.y = cameraFar / shadowDistance;
        out.z = 1.0f / (0.2f * shadowDistance);
        out.w = -(fadeRadius - 0.2f * shadowDistance) * out.z;
    }
    else
    {
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
    }
}

Vector4f CalculateDirectionalShadowBias(const DirectionalShadowBiasInput& input)
{
    float normalBias = input.normalBias;
    if (input.shadowType == 2 && input.shaderLevel >= 30 && input.tierUsesCascades && input.softShadowsEnabled)
        normalBias *= 2.5f;
    // The larger texel side scales the normal bias, so cells with uneven texels get the offset of
    // their coarser axis.
    return Vector4f(-input.bias * input.projection22, 1.0f, std::max(input.texelSizeX, input.texelSizeY) * normalBias,
                    0.0f);
}

Vector4f CalculateSpotShadowBias(float bias, bool openGLTextureCoords, bool reversedZ)
{
    return Vector4f(bias * (openGLTextureCoords ? 2.0f : 1.0f) * (reversedZ ? -1.0f : 1.0f), 0.0f, 0.0f, 0.0f);
}

Vector4f CalculatePointShadowBias(float bias, bool openGLTextureCoords)
{
    return Vector4f(openGLTextureCoords ? 2.0f * bias : bias, 0.0f, 0.0f, 0.0f);
}

RectInt GetShadowCascadeCell(int columns, int cascadeWidth, int cascadeHeight, int cascade)
{
    // At least one column, or the modulo and division below would divide by zero.
    const int cols = std::max(columns, 1);
    return RectInt{(cascade % cols) * cascadeWidth, (cascade / cols) * cascadeHeight, cascadeWidth, cascadeHeight};
}

RectInt InsetShadowScissor(const RectInt& cell)
{
    return RectInt{cell.x + 1, cell.y + 1, std::max(cell.width - 2, 0), std::max(cell.height - 2, 0)};
}

bool BeginDirectionalShadowCascade(GfxDevice& device, const ShadowMapJob& job, int cascade,
                                   const DirectionalShadowBiasInput& biasBase)
{
    const ShadowCascade& data = job.cascades[cascade];
    if (!data.valid)
        return false;
    device.SetProjectionMatrix(data.projection);
    device.SetViewMatrix(data.worldToView);
    DirectionalShadowBiasInput bias = biasBase;
    // Read back from the device, not from data.projection, so the bias follows the matrix the
    // device holds; SetProjectionMatrix must therefore come first.
    bias.projection22 = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProjection).Get(2, 2);
    const ShadowMapLayout& layout = job.layout;
    // Texel size in world units: the cascade's orthographic extent over its pixels.
    const float p00 = data.projection.Get(0, 0);
    const float p11 = data.projection.Get(1, 1);
    // A projection 20 units wide has p00 = 0.1, so 1000 pixels give 2 / (0.1 * 1000) = 0.02. A
    // zero scale or size gives 0 instead of a division by zero.
    bias.texelSizeX = p00 != 0.0f && layout.cascadeWidth > 0 ? 2.0f / (p00 * float(layout.cascadeWidth)) : 0.0f;
    bias.texelSizeY = p11 != 0.0f && layout.cascadeHeight > 0 ? 2.0f / (p11 * float(layout.cascadeHeight)) : 0.0f;
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightShadowBias, CalculateDirectionalShadowBias(bias));
    const RectInt cell = GetShadowCascadeCell(layout.cascadeColumns, layout.cascadeWidth, layout.cascadeHeight, cascade);
    device.SetViewport(cell);
    // A single cascade keeps a one-pixel border clear, so clamped lookups past the edge stay lit.
    if (layout.cascadeCount == 1)
        device.SetScissorRect(InsetShadowScissor(cell));
    return true;
}

// Tests the same count as begin, so call it only after begin returned true. Matrices, bias and
// viewport stay set.
void EndDirectionalShadowCascade(GfxDevice& device, const ShadowMapJob& job)
{
    if (job.layout.cascadeCount == 1)
        device.DisableScissor();
}

void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, int projectionMode,
                       bool screenSpace, bool softAllowed)
{
    // The code below only enables, so keywords from an earlier light have to go first.
    ClearShadowKeywords(keywords);
    if (shadowType == 2 && softAllowed)
        keywords.Enable(kKeywordShadowsSoft);
    if (lightType == kLightDirectional && shadowType != 0 && projectionMode == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    // Screen space is tested first and so wins over the light type, even for a point light.
    if (screenSpace)
        keywords.Enable(kKeywordShadowsScreen);
    else if (lightType == kLightPoint)
        keywords.Enable(kKeywordShadowsCube);
    else
        keywords.Enable(kKeywordShadowsDepth);
}

// Reads four matrices, five split distances and four spheres whatever cascadeCount is, so callers
// must fill the unused entries too. Matrix 0 is used only for the scales.
void SetCascadedShadowParams(GfxDevice& device, const Matrix4x4f* worldToShadow, int cascadeCount,
                             const float* splitDistances, const Vector4f* splitSpheres, ShaderKeywordSet& keywords)
{
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    params.SetMatrixParam(kShaderMatWorldToShadow1, worldToShadow[1]);
    params.SetMatrixParam(kShaderMatWorldToShadow2, worldToShadow[2]);
    params.SetMatrixParam(kShaderMatWorldToShadow3, worldToShadow[3]);
    params.SetVectorParam(kShaderVecLightSplitsNear,
                          Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    params.SetVectorParam(kShaderVecLightSplitsFar,
                          Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    params.SetVectorParam(kShaderVecShadowSplitSpheres0, splitSpheres[0]);
    params.SetVectorParam(kShaderVecShadowSplitSpheres1, splitSpheres[1]);
    params.SetVectorParam(kShaderVecShadowSplitSpheres2, splitSpheres[2]);
    params.SetVectorParam(kShaderVecShadowSplitSpheres3, splitSpheres[3]);
    params.SetVectorParam(kShaderVecShadowSplitSqRadii,
                          Vector4f(splitSpheres[0].w * splitSpheres[0].w, splitSpheres[1].w * splitSpheres[1].w,
                                   splitSpheres[2].w * splitSpheres[2].w, splitSpheres[3].w * splitSpheres[3].w));
    float scale[4];
    for (int i = 0; i < 4; ++i)
    {
        const Matrix4x4f& m = worldToShadow[i];
        // Length of the matrix's x-axis scale elements; the small addend keeps an all-zero matrix
        // from causing a division by zero below.
        scale[i] = std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0)) +
                   0.000001f;
    }
    params.SetVectorParam(kShaderVecShadowCascadeScales,
                          Vector4f(1.0f, scale[0] / scale[1], scale[0] / scale[2], scale[0] / scale[3]));
    if (cascadeCount < 2)
        keywords.Enable(kKeywordShadowsSingleCascade);
    else
        keywords.Disable(kKeywordShadowsSingleCascade);
}
