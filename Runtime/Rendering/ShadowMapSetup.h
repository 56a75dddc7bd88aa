#pragma once
// The size, format, cascade layout and split distances of one light's shadow map, and the
// per-light projection inputs the shadow-map drawing reads. The device's capabilities come in
// as a plain record so a test can stand in for any GPU (llvmpipe reports its own memory).
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

struct GraphicsCaps;

// What the shadow-map rules read of the device.
struct ShadowMapDeviceCaps
{
    float videoMemoryMB = 0.0f;
    int maxRenderTextureSize = 4096;
    int maxCubeMapSize = 4096;
    bool nativeShadowMaps = false;
    bool pointLightShadows = true;
    // Point-light shadows must go into an 8-bit colour map.
    bool pointShadowsIn8BitColor = false;
    // Indexed by render-texture format number; formats past the table read as unsupported.
    static constexpr int kFormatCount = 32;
    bool renderable[kFormatCount] = {};
};
ShadowMapDeviceCaps MakeShadowMapDeviceCaps(const GraphicsCaps& caps);

// The smallest power of two not below x; 1 for x below 1.
int NextPowerOfTwo(int x);

struct ShadowMapSizeInput
{
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    int lightType = 1;
    float screenX = 1.0f; // the light's screen size as viewport fractions
    float screenY = 1.0f;
    int resolutionShift = 0;
    int customResolution = -1;
};
int CalculateShadowMapSize(const ShadowMapSizeInput& input, const ShadowMapDeviceCaps& caps);
// The light's m_Resolution, or the quality level's when that is -1; 0..3.
int GetShadowResolutionLevel(int lightResolution, int qualityResolution);

// False when the device cannot hold the light's map. Point lights need a colour or float
// format (and point-light shadow support); other lights Shadowmap (3) with native sampling,
// else Depth (1).
bool ChooseShadowMapFormat(int lightType, const ShadowMapDeviceCaps& caps, int& format);

// min(0.01 x range, 0.1).
float GetPointLightShadowNearPlane(float range);

constexpr int kMaxShadowCascades = 4;

// fractions and distances need count + 1 entries: fractions from 0 to 1 through the quality
// level's splits, distances = near + fraction x (far - near).
void CalculateCascadeSplits(float* fractions, int count, float nearDistance, float farDistance, float* distances,
                            float cascade2Split, const Vector3f& cascade4Split);

// The cascade part of a shadow-map job, as the map's drawing reads it.
struct ShadowMapLayout
{
    int width = 0;
    int height = 0;
    int cascadeCount = 1;
    int cascadeColumns = 1;
    int cascadeRows = 1;
    int cascadeWidth = 0;
    int cascadeHeight = 0;
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
};

struct ShadowMapLayoutInput
{
    int lightType = 1;
    bool orthographicCamera = false;
    bool useCascades = true; // the tier uses cascaded shadow maps
    int qualityCascades = 1;
    float nearClip = 0.3f;
    float shadowDistance = 40.0f;
    float cascade2Split = 1.0f / 3.0f;
    Vector3f cascade4Split{0.0667f, 0.2f, 0.467f};
};
// size is the map's edge length; a directional light with 2 cascades gets a map half as high.
void InitShadowMapLayout(const ShadowMapLayoutInput& input, int size, ShadowMapLayout& out);

// Face f of a point light's cube: view matrix from the light position and its axes.
void CalculatePointLightFaceView(int face, const Vector3f& lightPosition, Matrix4x4f& view, Vector3f& direction);
