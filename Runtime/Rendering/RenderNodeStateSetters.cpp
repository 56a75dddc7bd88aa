/*
 * Sets the shader state that changes from node to node: lightmap textures and keywords, lightmap
 * scale and offset, LOD fade, probe lighting constants and the probe volume. The setter objects
 * remember what they wrote last. Their Init stores the batcher and device, puts default values on
 * the device and records them as current, so it must run before the first Set, SetNode or ApplySH.
 * When a value has to change, the pending run is flushed first and the new value written after it.
 * The free functions for lightmaps, LOD fade and the vertex-lit matrix keep no such memory and
 * write at each call.
 */
#include "Runtime/Rendering/RenderNodeStateSetters.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kProbeVolumeTextureDimension = 3;

// Scale 1 in x and y, offset 0 in z and w: lightmap coordinates pass through unchanged.
const Vector4f kSetterDefaultLightmapST(1.0f, 1.0f, 0.0f, 0.0f);

// The name is the parameter number with the vector bit set, so no string lookup is needed. The
// matrix and texture helpers below do the same with their own bits.
FastPropertyName SetterVectorName(BuiltinShaderVectorParam param)
{
    FastPropertyName name;
    name.index = static_cast<int32_t>(kBuiltinShaderParamVectorBit | uint32_t(param));
    return name;
}

FastPropertyName SetterMatrixName(BuiltinShaderMatrixParam param)
{
    FastPropertyName name;
    name.index = static_cast<int32_t>(kBuiltinShaderParamMatrixBit | uint32_t(param));
    return name;
}

FastPropertyName SetterTextureName(BuiltinShaderTextureParam param)
{
    FastPropertyName name;
    name.index = static_cast<int32_t>(kBuiltinShaderParamTextureBit | uint32_t(param));
    return name;
}

// A value for the device and, with a batcher, for the run's properties.
void WriteSetterVector(GfxDevice& device, BatchRenderer* batcher, BuiltinShaderVectorParam param, const Vector4f& value)
{
    device.GetBuiltinParamValues().SetVectorParam(param, value);
    if (batcher != nullptr)
    {
        batcher->GetRunProperties().SetVector(SetterVectorName(param), value);
        batcher->MarkRunPropertiesPending();
    }
}

void WriteSetterMatrix(GfxDevice& device, BatchRenderer* batcher, BuiltinShaderMatrixParam param, const Matrix4x4f& value)
{
    device.GetBuiltinParamValues().SetMatrixParam(param, value);
    if (batcher != nullptr)
    {
        batcher->GetRunProperties().SetMatrix(SetterMatrixName(param), value);
        batcher->MarkRunPropertiesPending();
    }
}

// Must come before the writes of a new value, because those writes also change the run's
// properties. A null batcher is accepted and means there is no run to end.
void FlushPendingRun(BatchRenderer* batcher)
{
    if (batcher != nullptr)
        batcher->Flush();
}

// Indices from kFirstNoLightmapIndex upwards are reserved to mean no lightmap, so a test against
// one single value would not be enough.
bool IsRealLightmapIndex(uint16_t index)
{
    return index < kFirstNoLightmapIndex;
}

constexpr int32_t kLightmapTextureDimension = 2;

// Goes to the device only: unlike WriteSetterVector, it leaves the run's properties alone.
void BindLightmapTexture(GfxDevice& device, BuiltinShaderTextureParam param, TextureID texture)
{
    BuiltinShaderTextureValue& value = device.GetBuiltinParamValues().GetWritableTextureParam(param);
    value.textureID = texture.m_ID;
    value.dimension = kLightmapTextureDimension;
}
} // namespace

// Handles the static lightmap (index 0) and the realtime one (index 1) independently, so a node
// can have either, both or neither. Each keyword is set or cleared explicitly, since the context
// may still hold the previous node's state.
void SetupNodeLightmaps(const LightmapRenderData* lightmaps, const RenderNode& node, ShaderStateContext& context,
                        GfxDevice& device)
{
    ShaderKeywordSet& keywords = context.keywords;
    const uint16_t staticIndex = node.rendererData.lightmapIndex[0];
    const uint16_t realtimeIndex = node.rendererData.lightmapIndex[1];
    // With neither lightmap, clearing the four keywords is enough; the textures bound earlier stay
    // where they are.
    if (!IsRealLightmapIndex(staticIndex) && !IsRealLightmapIndex(realtimeIndex))
    {
        keywords.Disable(kKeywordLightmapOn);
        keywords.Disable(kKeywordDirLightmapCombined);
        keywords.Disable(kKeywordDirLightmapSeparate);
        keywords.Disable(kKeywordDynamicLightmapOn);
        return;
    }
    const int mode = lightmaps != nullptr ? lightmaps->lightmapsMode : kLightmapsModeNonDirectional;
    const bool legacy = lightmaps != nullptr && lightmaps->legacyMode == 2;
    // Both directional keywords are cleared before one is chosen, so at most one is on afterwards.
    // Legacy mode 2 leaves both off whatever the lightmaps mode says.
    keywords.Disable(kKeywordDirLightmapCombined);
    keywords.Disable(kKeywordDirLightmapSeparate);
    if (!legacy && mode == kLightmapsModeCombinedDirectional)
        keywords.Enable(kKeywordDirLightmapCombined);
    else if (!legacy && mode == kLightmapsModeSeparateDirectional)
        keywords.Enable(kKeywordDirLightmapSeparate);

    if (!IsRealLightmapIndex(staticIndex))
        keywords.Disable(kKeywordLightmapOn);
    else
    {
        // Starts out value-initialized, so null lightmap data or an index past the end binds that
        // empty pair instead of reading out of range. With three lightmaps, index 3 already takes
        // this path. The keyword is enabled all the same.
        LightmapRenderData::StaticLightmap pair{};
        if (lightmaps != nullptr && staticIndex < lightmaps->lightmaps.size())
            pair = lightmaps->lightmaps[staticIndex];
        keywords.Enable(kKeywordLightmapOn);
        BindLightmapTexture(device, kShaderTexLightmap, pair.lightmap);
        BindLightmapTexture(device, kShaderTexLightmapInd, pair.indirect);
    }

    if (!IsRealLightmapIndex(realtimeIndex))
        keywords.Disable(kKeywordDynamicLightmapOn);
    else
    {
        LightmapRenderData::RealtimeLightmap triple{};
        if (lightmaps != nullptr && realtimeIndex < lightmaps->realtimeLightmaps.size())
            triple = lightmaps->realtimeLightmaps[realtimeIndex];
        keywords.Enable(kKeywordDynamicLightmapOn);
        BindLightmapTexture(device, kShaderTexDynamicLightmap, triple.lightmap);
        // The mode decides how many realtime textures are bound: one when non-directional, two
        // when combined, three when separate. The legacy flag affects only the keywords, not this
        // choice.
        if (mode != kLightmapsModeNonDirectional)
            BindLightmapTexture(device, kShaderTexDynamicDirectionality, triple.directionality);
        if (mode == kLightmapsModeSeparateDirectional)
            BindLightmapTexture(device, kShaderTexDynamicNormal, triple.normal);
    }
}

void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& realtimeDecode)
{
    SetGlobalVector(PropertyToID("nimbo_Lightmap_HDR"), staticDecode);
    SetGlobalVector(PropertyToID("nimbo_DynamicLightmap_HDR"), realtimeDecode);
}

// True when either index is a real lightmap and the node has no static batch submeshes. Nodes that
// fail this get the default scale and offset.
bool NodeUsesLightmapST(const RenderNode& node)
{
    const RendererData& data = node.rendererData;
    return (IsRealLightmapIndex(data.lightmapIndex[0]) || IsRealLightmapIndex(data.lightmapIndex[1])) &&
           data.staticBatchInfo.subMeshCount == 0;
}

void LightmapSTSetter::Init(BatchRenderer& batchRenderer, GfxDevice& gfxDevice)
{
    batcher = &batchRenderer;
    device = &gfxDevice;
    WriteSetterVector(*device, batcher, kShaderVecLightmapST, kSetterDefaultLightmapST);
    WriteSetterVector(*device, batcher, kShaderVecDynamicLightmapST, kSetterDefaultLightmapST);
    // Lets the first nodes without their own scale and offset pass through Set without a flush or
    // a write.
    defaultsSet = true;
}

// A node with its own scale and offset flushes and writes each time, even if the values equal the
// previous node's. Only consecutive nodes on the defaults are skipped.
void LightmapSTSetter::Set(const RenderNode& node)
{
    if (NodeUsesLightmapST(node))
    {
        defaultsSet = false;
        FlushPendingRun(batcher);
        WriteSetterVector(*device, batcher, kShaderVecLightmapST, node.rendererData.lightmapST[0]);
        WriteSetterVector(*device, batcher, kShaderVecDynamicLightmapST, node.rendererData.lightmapST[1]);
        return;
    }
    if (defaultsSet)
        return;
    defaultsSet = true;
    FlushPendingRun(batcher);
    WriteSetterVector(*device, batcher, kShaderVecLightmapST, kSetterDefaultLightmapST);
    WriteSetterVector(*device, batcher, kShaderVecDynamicLightmapST, kSetterDefaultLightmapST);
}

// Puts the scale on the diagonal and the offset in the last column. For example, (0.5, 0.25, 0.1,
// 0.2) takes the coordinate (1, 1) to (0.6, 0.45). Only the static lightmap's values are used.
void SetVertexLitLightmapMatrix(const RenderNode& node, GfxDevice& device)
{
    const Vector4f st = NodeUsesLightmapST(node) ? node.rendererData.lightmapST[0] : kSetterDefaultLightmapST;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 0) = st.x;
    matrix.Get(1, 1) = st.y;
    matrix.Get(0, 3) = st.z;
    matrix.Get(1, 3) = st.w;
    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatLightmapMatrix, matrix);
}

Vector4f LODFadeDeviceValue(float fade)
{
    const float magnitude = std::fabs(fade);
    const float step = std::min(std::floor(16.0f * magnitude), 15.0f) / 16.0f;
    return Vector4f(magnitude, step, 0.0f, 0.0f);
}

void LODFadeSetter::Init(BatchRenderer& batchRenderer, GfxDevice& gfxDevice)
{
    batcher = &batchRenderer;
    device = &gfxDevice;
    lastFade = 0.0f;
    device->GetBuiltinParamValues().SetVectorParam(kShaderVecLODFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void LODFadeSetter::Set(float fade)
{
    if (batcher != nullptr && batcher->IsInstancing())
    {
        // Instanced runs carry the fade per instance; the device value serves single draws.
        device->GetBuiltinParamValues().SetVectorParam(kShaderVecLODFade, LODFadeDeviceValue(fade));
        // Keeps lastFade in step with the device, so the first call after instancing ends compares
        // against what is really set.
        lastFade = fade;
        return;
    }
    // Positive fades count as equal within one sixteenth: 0.30 and 0.31 both fall in step 4, while
    // 0.32 falls in step 5 and is written. Negative fades must agree to within 1e-6. A change of
    // sign, or to or from zero, is always written.
    const float last = lastFade;
    bool unchanged = false;
    if (fade == 0.0f && last == 0.0f)
        unchanged = true;
    else if (fade < 0.0f && last < 0.0f)
        unchanged = std::fabs(fade - last) <= 1e-6f;
    else if (fade > 0.0f && last > 0.0f)
        unchanged = std::floor(16.0f * fade) == std::floor(16.0f * last);
    // lastFade keeps the value last written, not the one skipped, so small changes add up until
    // they count.
    if (unchanged)
        return;
    FlushPendingRun(batcher);
    WriteSetterVector(*device, batcher, kShaderVecLODFade, LODFadeDeviceValue(fade));
    lastFade = fade;
}

void SetLODFadeKeywords(ShaderStateContext& context, LODFadeKeywordMode mode)
{
    if (mode == kLODFadeKeywordsPercentage)
    {
        context.keywords.Enable(kKeywordLODFadePercentage);
        context.keywords.Disable(kKeywordLODFadeCrossfade);
    }
    else if (mode == kLODFadeKeywordsCrossfade)
    {
        context.keywords.Disable(kKeywordLODFadePercentage);
        context.keywords.Enable(kKeywordLODFadeCrossfade);
    }
    else
    {
        context.keywords.Disable(kKeywordLODFadePercentage);
        context.keywords.Disable(kKeywordLODFadeCrossfade);
    }
}

// Writes past LODFadeSetter, whose lastFade does not learn of this value.
void SetLODFadeAndKeywords(GfxDevice& device, ShaderStateContext& context, float fade)
{
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecLODFade, LODFadeDeviceValue(fade));
    SetLODFadeKeywords(context, GetLODFadeKeywordMode(fade));
}

void SHConstantsFromSH(const SphericalHarmonicsL2& sh, Vector4f out[kSHConstantCount])
{
    for (int channel = 0; channel < kSHChannelCount; ++channel)
    {
        const float* c = sh.sh + channel * kSHCoefficientCount;
        // The last component folds in the constant part of the c[6] term: c[6] * (3z² - 1) splits
        // into 3 * c[6] * z², stored below, and -c[6], stored here. With c[0] = 1 and c[6] = 0.2
        // that gives 0.8 here and 0.6 below.
        out[channel] = Vector4f(c[3], c[1], c[2], c[0] - c[6]);
        out[3 + channel] = Vector4f(c[4], c[5], 3.0f * c[6], c[7]);
    }
    // The ninth coefficient of the three channels shares one vector.
    out[6] = Vector4f(sh.GetCoefficient(0, 8), sh.GetCoefficient(1, 8), sh.GetCoefficient(2, 8), 1.0f);
}

// Compares bits, not numbers: 0.0 and -0.0 count as different.
bool SHEquals(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    return std::memcmp(a.sh, b.sh, sizeof(a.sh)) == 0;
}

void SHSetter::Init(BatchRenderer& batchRenderer, GfxDevice& gfxDevice)
{
    batcher = &batchRenderer;
    device = &gfxDevice;
    last.SetZero();
    candidate.SetZero();
    for (int i = 0; i < kSHConstantCount; ++i)
        device->GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + i),
                                                       Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

// Makes no comparison itself: each call ends the run and writes, so deciding whether the values
// differ from setter.last is up to the caller.
void ApplySH(SHSetter& setter, const SphericalHarmonicsL2& sh)
{
    FlushPendingRun(setter.batcher);
    Vector4f constants[kSHConstantCount];
    SHConstantsFromSH(sh, constants);
    // Relies on the SH parameters being consecutive from kShaderVecSHAr, in the order
    // SHConstantsFromSH fills them.
    for (int i = 0; i < kSHConstantCount; ++i)
        WriteSetterVector(*setter.device, setter.batcher, BuiltinShaderVectorParam(kShaderVecSHAr + i), constants[i]);
    setter.last = sh;
}

void ProbeVolumeSetter::Init(BatchRenderer& batchRenderer, GfxDevice& gfxDevice)
{
    batcher = &batchRenderer;
    device = &gfxDevice;
    // -1 stands for no volume and matches the disabled default record applied next, so SetNode
    // with -1 then has nothing to do.
    lastIndex = -1;
    Apply(GetDefaultLightProbeProxyVolumeRecord(), false);
}

void ProbeVolumeSetter::Apply(const LightProbeProxyVolumeRecord& record, bool enabled)
{
    FlushPendingRun(batcher);
    const Vector3f& extent = record.bounds.m_Extent;
    WriteSetterVector(*device, batcher, kShaderVecProbeVolumeParams,
                Vector4f(enabled ? 1.0f : 0.0f, record.localSpace ? 1.0f : 0.0f, record.texelWidth, 0.0f));
    const Vector3f minimum = record.bounds.GetMin();
    WriteSetterVector(*device, batcher, kShaderVecProbeVolumeMin, Vector4f(minimum.x, minimum.y, minimum.z, 0.0f));
    const float squaredLength = extent.x * extent.x + extent.y * extent.y + extent.z * extent.z;
    // The extent is half the size, so 0.5 / extent is one over the size: an extent of 2 gives 0.25
    // for a box 4 wide. A disabled volume or a near-zero extent gets ones instead of a division.
    const Vector4f sizeInv = enabled && squaredLength > 1e-10f
                                 ? Vector4f(0.5f / extent.x, 0.5f / extent.y, 0.5f / extent.z, 0.0f)
                                 : Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
    WriteSetterVector(*device, batcher, kShaderVecProbeVolumeSizeInv, sizeInv);
    WriteSetterMatrix(*device, batcher, kShaderMatProbeVolumeWorldToObject, record.worldToVolume);
    BuiltinShaderTextureValue& texture = device->GetBuiltinParamValues().GetWritableTextureParam(kShaderTexProbeVolumeSH);
    texture.textureID = static_cast<uint32_t>(record.textureID);
    texture.dimension = kProbeVolumeTextureDimension;
    if (batcher != nullptr)
    {
        // The run needs its own copy of the texture, as the write above reaches only the device.
        batcher->GetRunProperties().SetTextureId(SetterTextureName(kShaderTexProbeVolumeSH),
                                                 static_cast<uint32_t>(record.textureID), kProbeVolumeTextureDimension, 0);
        batcher->MarkRunPropertiesPending();
    }
}

void ProbeVolumeSetter::SetNode(const dynamic_array<LightProbeProxyVolumeRecord>& records, int index)
{
    // The default stays in place when the index is out of range, because the copy then leaves its
    // destination untouched.
    LightProbeProxyVolumeRecord record = GetDefaultLightProbeProxyVolumeRecord();
    CopyProxyVolumeRecord(records, index, record);
    // Only the index is compared: a record changed under the same index is not picked up until
    // another index or Init comes between.
    if (index == lastIndex)
        return;
    lastIndex = index;
    // A volume without a texture (no 3D textures, or its texture could not be made) fills an empty
    // record: shaders must not sample it.
    Apply(record, index >= 0 && size_t(index) < records.size() && record.textureID != 0);
}

void CopyProxyVolumeRecord(const dynamic_array<LightProbeProxyVolumeRecord>& records, int index,
                           LightProbeProxyVolumeRecord& destination)
{
    if (index >= 0 && size_t(index) < records.size())
        destination = records[size_t(index)];
}

// Answers -1, the setter's value for no volume, without a search when there are no volumes or the
// renderer's probe usage is not 2.
int GetNodeProxyVolumeIndex(const LightProbeProxyVolumeManager& manager, const BaseRenderer& renderer)
{
    if (manager.GetVolumeCount() == 0 || renderer.GetLightProbeUsage() != 2)
        return -1;
    return manager.FindVolumeIndex(renderer);
}
