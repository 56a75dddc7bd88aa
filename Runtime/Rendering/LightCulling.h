#pragma once
// Light culling of one camera: the LightManager's lights that can affect the view become the
// culling results' VisibleLightList. Directional lights are taken on the main thread (the
// brightest first); spot and point light bounding spheres are tested against the camera planes
// on jobs in blocks of at least 16 lights, then assembled on the main thread with their screen
// rectangles, depth flags and shadow range. Main thread apart from the sphere jobs.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"
#include "Runtime/Rendering/VisibleLights.h"

class Light;
class SharedLightData;
struct CullingParameters;
struct CullingResults;
struct ShadowCullData;

// At least this many lights per culling job when the list allows.
constexpr int kLightsPerCullingJob = 16;

// What the assembly reads of the camera, built from the shadow cull data.
struct LightCullingCameraData
{
    Vector3f viewPlaneNormal{0.0f, 0.0f, 1.0f};
    float viewPlaneDistance = 0.0f;
    float farClip = 0.0f;
    bool shadowDistanceAboveNear = false;
    uint32_t cullingMask = 0;
};
LightCullingCameraData MakeLightCullingCameraData(const ShadowCullData& shadowData);

// The lights gathered for one cull, in LightManager order.
struct GatheredLights
{
    explicit GatheredLights(MemoryLabel label)
        : directional(label), local(label), spheres(label), shadowFlags(label)
    {
    }
    dynamic_array<Light*> directional;
    dynamic_array<Light*> local;
    dynamic_array<Vector4f> spheres;
    dynamic_array<int> shadowFlags;
};

// Skips area lights, baked lights other than mixed ones, lights sharing no layer with the camera,
// intensities below 0.001 and lights that reach nowhere; logs "Unsupported light type" for a type
// outside 0..3.
void GatherActiveLights(GatheredLights& out, const ShadowCullData& shadowData);
// The gathering rules as one answer, for a layer mask.
bool IsRealtimeLightForLayers(const Light& light, uint32_t layerMask);
// Luminance, times 16 with shadows, among lights that are not NotImportant; first wins a tie; -1
// when none qualifies.
int FindBrightestLightIndex(const SharedLightData* const* lights, int count);
// With realtimeOnly the gathering rules apply, except that the mask needs only be non-zero.
Light* FindBrightestDirectionalLight(bool realtimeOnly);

float LightLuminance(const SharedLightData& light);
int LightmapKindOf(const SharedLightData& light);

void AddDirectionalVisibleLights(Light* const* lights, int count, VisibleLightList& list);
void SetupDirectionalVisibleLight(const SharedLightData& light, VisibleLight& record);
void SetupLocalVisibleLight(const LightCullingCameraData& camera, const ShadowCullData& shadowData,
                            const SharedLightData& light, const Vector4f& sphere, const Rectf* rects, bool stereo,
                            bool onScreen, float fade, VisibleLight& record);

// The screen rectangles of a spot or point light per view (two in stereo); returns the view mask
// (bit 0 view 0, bit 1 view 1).
int CalculateLightScreenRects(const ShadowCullData& shadowData, const SharedLightData& light, Rectf* rects);

// The blocks count lights are culled in with workerCount workers: min(ceil(count / 16),
// 2 x workers + 2, 16) jobs. out needs room for kMaxJobsPerSplit records.
int SplitLightsIntoJobBlocks(JobBlockRange* out, int count, int workerCount);

// The whole light cull of the results' camera (its shadow cull data must be set). workerCount
// chooses the job split (GetWorkerThreadCount() in the player).
void CullLights(CullingResults& results, int workerCount);
void CullLights(CullingResults& results);
