#include "Runtime/Rendering/ShadowMapSetup.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
// A device with this much video memory takes the larger maps.
constexpr float kLargeShadowMapVideoMemoryMB = 480.0f;

bool ShadowFormatRenderable(const ShadowMapDeviceCaps& caps, int format)
{
    return format >= 0 && format < ShadowMapDeviceCaps::kFormatCount && caps.renderable[format];
}
} // namespace

ShadowMapDeviceCaps MakeShadowMapDeviceCaps(const GraphicsCaps& caps)
{
    ShadowMapDeviceCaps out;
    out.videoMemoryMB = caps.videoMemoryMB;
    out.maxRenderTextureSize = caps.maxRenderTextureSize;
    out.maxCubeMapSize = caps.maxCubeMapSize;
    out.nativeShadowMaps = caps.hasNativeShadowMap;
    out.pointLightShadows = caps.supportsRenderToCubemap;
    out.pointShadowsIn8BitColor = false;
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount && i < ShadowMapDeviceCaps::kFormatCount; ++i)
        out.renderable[i] = caps.supportsRenderTextureFormat[i];
    return out;
}

int NextPowerOfTwo(int x)
{
    int p = 1;
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

int CalculateShadowMapSize(const ShadowMapSizeInput& input, const ShadowMapDeviceCaps& caps)
{
    const bool large = caps.videoMemoryMB >= kLargeShadowMapVideoMemoryMB;
    int minimum = 16;
    int maximum = 128;
    switch (input.lightType)
    {
    case kLightSpot:
        maximum = std::min(large ? 2048 : 1024, caps.maxRenderTextureSize);
        break;
    case kLightDirectional:
        minimum = 32;
        maximum = std::min(large ? 4096 : 2048, caps.maxRenderTextureSize);
        break;
    case kLightPoint:
        maximum = std::min(large ? 1024 : 512, caps.maxCubeMapSize);
        break;
    default:
        return 128;
    }
    int size;
    if (input.customResolution > 0)
        size = NextPowerOfTwo(input.customResolution);
    else
    {
        const float w = input.pixelWidth;
        const float h = input.pixelHeight;
        const float screen = std::max(w * input.screenX, h * input.screenY);
        float wanted = screen;
        if (input.lightType == kLightSpot)
            wanted = 2.0f * screen;
        else if (input.lightType == kLightDirectional)
            wanted = 3.8f * std::trunc(std::max(w, h));
        const int shift = std::clamp(input.resolutionShift, 0, 30);
        size = NextPowerOfTwo(static_cast<int>(std::min(std::trunc(wanted), 1e9f))) >> shift;
    }
    return std::min(std::max(size, minimum), std::max(maximum, minimum));
}

int GetShadowResolutionLevel(int lightResolution, int qualityResolution)
{
    return std::clamp(lightResolution == -1 ? qualityResolution : lightResolution, 0, 3);
}

bool ChooseShadowMapFormat(int lightType, const ShadowMapDeviceCaps& caps, int& format)
{
    if (lightType != kLightPoint)
    {
        format = caps.nativeShadowMaps ? kRTFormatShadowMap : kRTFormatDepth;
        return true;
    }
    if (!caps.pointLightShadows)
        return false;
    if (caps.pointShadowsIn8BitColor)
    {
        format = kRTFormatRGBA8;
        return ShadowFormatRenderable(caps, kRTFormatRGBA8);
    }
    for (int candidate : {int(kRTFormatRFloat), int(kRTFormatRGFloat), int(kRTFormatRHalf)})
        if (ShadowFormatRenderable(caps, candidate))
        {
            format = candidate;
            return true;
        }
    return false;
}

float GetPointLightShadowNearPlane(float range)
{
    return std::min(0.01f * range, 0.1f);
}

void CalculateCascadeSplits(float* fractions, int count, float nearDistance, float farDistance, float* distances,
                            float cascade2Split, const Vector3f& cascade4Split)
{
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2)
        fractions[1] = cascade2Split;
    else if (count == 4)
    {
        fractions[1] = cascade4Split.x;
        fractions[2] = cascade4Split.y;
        fractions[3] = cascade4Split.z;
    }
    for (int i = 0; i <= count; ++i)
        distances[i] = nearDistance + fractions[i] * (farDistance - nearDistance);
}

void InitShadowMapLayout(const ShadowMapLayoutInput& input, int size, ShadowMapLayout& out)
{
    out = ShadowMapLayout();
    out.width = out.height = size;
    if (input.lightType == kLightDirectional && !input.orthographicCamera)
    {
        const int wanted = input.useCascades ? input.qualityCascades : 1;
        out.cascadeCount = wanted == 2 || wanted == 4 ? wanted : 1;
        CalculateCascadeSplits(out.splitFractions, out.cascadeCount, input.nearClip, input.shadowDistance,
                               out.splitDistances, input.cascade2Split, input.cascade4Split);
    }
    else
    {
        out.cascadeCount = 1;
        out.splitDistances[0] = input.nearClip;
        out.splitDistances[1] = input.shadowDistance;
        out.splitFractions[0] = 0.0f;
        out.splitFractions[1] = 1.0f;
    }
    // Past the cascades the splits keep growing so a lookup past the last one stays ordered.
    for (int i = out.cascadeCount + 1; i <= kMaxShadowCascades; ++i)
    {
        out.splitFractions[i] = out.splitFractions[i - 1] * 1.01f;
        out.splitDistances[i] = out.splitDistances[i - 1] * 1.01f;
    }
    if (input.lightType == kLightDirectional && out.cascadeCount == 2)
        out.height = size / 2;
    out.cascadeColumns = out.cascadeCount >= 2 ? 2 : 1;
    out.cascadeRows = out.cascadeCount == 4 ? 2 : 1;
    out.cascadeWidth = out.width / out.cascadeColumns;
    out.cascadeHeight = out.height / out.cascadeRows;
}

void CalculatePointLightFaceView(int face, const Vector3f& lightPosition, Matrix4x4f& view, Vector3f& direction)
{
    static const Vector3f kFaceAxes[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
    };
    const int f = std::clamp(face, 0, 5);
    Matrix4x4f axes;
    axes.SetIdentity();
    axes.SetAxes(kFaceAxes[f][0], kFaceAxes[f][1], kFaceAxes[f][2]);
    Matrix4x4f translate;
    translate.SetTranslate(-lightPosition);
    view = axes;
    view *= translate;
    direction = -kFaceAxes[f][2];
}
