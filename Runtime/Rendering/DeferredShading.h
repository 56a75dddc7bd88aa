#pragma once
// What the deferred shading loop and its light pass share: the map from the layers some light
// excludes to the four stencil bits the G-buffer marks them with, the list of lights a deferred
// render draws (each with its prepared or cached shadow map), and the light pass's entry points.
// Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

class RenderTexture;
class ShadowMapCache;
struct CachedShadowMap;
struct CullingResults;
struct RenderLoopContext;
struct ShadowMapJob;
struct VisibleLight;
struct VisibleLightList;

// Stencil marks of the G-buffer pass and the light pass's temporary light-volume mark.
inline constexpr uint32_t kDeferredStencilGeometry = 0x80;
inline constexpr uint32_t kDeferredStencilNotLightmappedOrProbeLit = 0x40;
inline constexpr uint32_t kDeferredStencilBeyondShadowDistance = 0x20;
inline constexpr uint32_t kDeferredStencilLightVolume = 0x10;
inline constexpr uint32_t kDeferredStencilWriteMask = 0xEF;

// Stencil bits 3, 2, 1, 0 go to the four lowest layers that some light's culling mask excludes;
// later excluded layers get none.
struct LayerStencilMap
{
    uint32_t excludedLayers = 0;
    int8_t stencilBit[32];
    int count = 0; // every excluded layer, also those without a bit
};

LayerStencilMap BuildLayerStencilMap(uint32_t excludedLayers);
// The layers some light with a non-zero culling mask leaves out.
uint32_t GetLightsExcludedLayers(const VisibleLightList& lights);
// The stencil bits of the layers a light's culling mask leaves out (0 for a light of every layer).
uint32_t GetLightStencilMask(uint32_t cullingMask, const LayerStencilMap& map);

// One light the deferred pass draws: its prepared shadow map job (null when it gets no new map)
// and the map the camera's cache already holds for it (or null).
struct DeferredLightEntry
{
    const VisibleLight* light = nullptr;
    ShadowMapJob* shadowJob = nullptr;
    const CachedShadowMap* cachedShadowMap = nullptr;
};

// Every on-screen visible light but the main one, then the main light (drawn last).
struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> entries{kMemTempAlloc};
    DeferredLightEntry main; // main.light is null without a main light
};

// Prepares the shadow maps the lights get (PrepareShadowMap over the receiver bounds) unless the
// camera's cache has the light's map.
void BuildDeferredLightList(DeferredLightList& list, CullingResults& results, ShadowMapCache* cache,
                            const MinMaxAABB& receiverBounds);
// Frees every entry's prepared shadow job.
void ReleaseDeferredLightList(DeferredLightList& list);
// Draws every light of the list into the light buffer (G-buffer target 3) under the stencil marks
// of the G-buffer pass, between the camera's command buffers of events 6 and 7.
void RenderDeferredLights(RenderLoopContext& context, DeferredLightList& list, RenderTexture* cameraTarget,
                          RenderTexture* const* gbuffer, int gbufferCount, const Vector4f& shadowData,
                          const LayerStencilMap& layerStencil, const MinMaxAABB& receiverBounds,
                          bool forwardObjectsReceiveShadows);
