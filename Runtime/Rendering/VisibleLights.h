#pragma once
// One camera's visible lights: a record per kept light, holding a reference on the light's
// shared data, in the order directional lights (the main light first when there is one),
// on-screen spots, on-screen points, off-screen spots, off-screen points. The list releases its
// references when cleared or destroyed; a copy takes its own.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

class SharedLightData;
class Texture;

// The texture values a shader needs for one texture.
struct ShaderTextureInfo
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t extraFormat = 0;
    float texelSize[2] = {0.0f, 0.0f};
    float width = 0.0f;
    float height = 0.0f;
    float decodeValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // A null texture gives id 0 and nothing else.
    void SetFromTexture(const Texture* texture, bool useDeviceSize);
};

enum VisibleLightLightmapKind : int32_t
{
    kVisibleLightRealtime = 0,
    kVisibleLightMixed = 1,
    kVisibleLightBaked = 2,
};

struct VisibleLight
{
    SharedLightData* light = nullptr;
    int32_t shadowRecordIndex = -1;
    bool withinShadowRange = false;
    bool visibleOnScreen = false;
    int32_t lightmapKind = kVisibleLightRealtime;
    uint32_t cullingMask = 0;
    bool crossesNearPlane = false;
    bool crossesFarPlane = false;
    AABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    Rectf screenRects[2] = {Rectf(0.0f, 0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f)};
    bool stereo = false;
    bool hasCookie = false;
    ShaderTextureInfo cookie;
    int32_t renderMode = 0;
    int32_t type = 0;
    Vector4f boundingSphere{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f position{0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float luminance = 0.0f;
    bool offScreen = false;
    float fade = 1.0f;
};

struct VisibleLightList
{
    explicit VisibleLightList(MemoryLabel label);
    VisibleLightList(const VisibleLightList& other, MemoryLabel label);
    ~VisibleLightList();
    VisibleLightList(const VisibleLightList&) = delete;
    VisibleLightList& operator=(const VisibleLightList&) = delete;

    // Releases every reference and zeroes the counts.
    void Clear();
    int GetLocalLightCount() const { return onScreenSpotCount + onScreenPointCount + offScreenSpotCount + offScreenPointCount; }

    dynamic_array<VisibleLight> lights;
    bool hasMainLight = false;
    int directionalCount = 0;
    int onScreenSpotCount = 0;
    int onScreenPointCount = 0;
    int offScreenSpotCount = 0;
    int offScreenPointCount = 0;
    bool anyDirectionalShadows = false;
};
