#pragma once
// The reflection probe manager and the per-frame probe data the render loops read.
//
// ReflectionProbesContext is a flat snapshot of the enabled probes, rebuilt once per frame by
// ReflectionProbes::Update (and patched slot by slot when a probe's texture changes); a camera
// render copies it, so its render jobs read a copy that later changes never touch. The choice of
// at most two probes per renderer (CalculateSampleData) reads only such a context and allocates
// nothing, so it may run on render jobs.
//
// ReflectionProbes (one per process, GetReflectionProbes) lists the enabled probes, keeps the
// default reflection, and runs the realtime probe renders: an immediate list of whole updates
// and a first-in first-out queue of time-sliced steps, of which one runs per frame. The captures
// share pooled render textures keyed by a hash of their settings and one hidden camera. The
// manager and its renders run on the main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ReflectionProbeBlendList.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <type_traits>

class Camera;
class ReflectionProbe;
class RenderTexture;
class Texture;
class Transform;

struct ReflectionProbeSample
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    int32_t textureID;
    Vector4f decodeValues;
    Vector3f position;
    float boxProjection;
};

// Zeroed by its constructor; render state compares it word by word.
struct ReflectionProbeSampleData
{
    ReflectionProbeSample probes[2];
    float blendFactor;

    ReflectionProbeSampleData() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};
static_assert(std::is_trivially_copyable_v<ReflectionProbeSampleData>);
static_assert(sizeof(ReflectionProbeSampleData) == 31 * 4, "two samples of 15 words and the blend factor");

// The decode vector of a texture that needs no decoding.
inline constexpr Vector4f kNeutralReflectionDecodeValues(1.0f, 1.0f, 0.0f, 0.0f);

// The default record: twice the same unbounded box around texture cubeTextureID, blend factor 0.
inline ReflectionProbeSampleData BuildDefaultReflectionProbeSampleData(
    uint32_t cubeTextureID, const Vector4f& decodeValues = kNeutralReflectionDecodeValues)
{
    ReflectionProbeSampleData data;
    const float infinity = std::numeric_limits<float>::infinity();
    for (ReflectionProbeSample& sample : data.probes)
    {
        sample.boxCenter = Vector3f(0.0f, 0.0f, 0.0f);
        sample.boxExtents = Vector3f(infinity, infinity, infinity);
        sample.textureID = static_cast<int32_t>(cubeTextureID);
        sample.decodeValues = decodeValues;
    }
    return data;
}

// One cube probe's slot beside its box.
struct ReflectionProbeData
{
    int32_t textureID;
    Vector4f decodeValues;
    Vector3f position;
    float boxProjection;
    int32_t importance;
};

struct ReflectionProbeCardFrame
{
    Vector3f origin;
    Vector3f normal;
};

struct ReflectionProbeCardData
{
    Vector3f xAxisOverWidth;
    Vector3f yAxisOverHeight;
    int32_t textureID;
    Vector4f decodeValues;
};

// The decode vector of a probe texture scaled by an intensity (linearised in linear colour space).
Vector4f GetReflectionTextureDecodeValues(const Texture& texture, float intensity);

// Box overlap volume: -1 when the boxes are apart (touching boxes overlap), else the volume of
// the intersection, at least 0.00001 so every overlapping probe weighs something.
float CalculateBoxOverlapVolume(const AABB& a, const AABB& b);
// The first probe's weight against the second (importances i0, i1; weights w0, w1; w1 0 for one
// probe) for a renderer box.
float CalculateProbeBlendFactor(const AABB& rendererBox, int i1, const AABB& box1, const AABB& box0, float w0, int i0,
                                float w1, int usage);

struct ReflectionProbesContext
{
    dynamic_array<AABB> cubeBoxes{kMemRenderer};
    dynamic_array<ReflectionProbeData> cubeData{kMemRenderer};
    dynamic_array<ReflectionProbeCardFrame> cardFrames{kMemRenderer};
    dynamic_array<ReflectionProbeCardData> cardData{kMemRenderer};
    ReflectionProbeSampleData defaultSampleData;

    // The render-time choice for a renderer box (already the anchor's when it has one); an
    // anchor index other than -1 makes that probe the only one, with factor 1.
    void CalculateSampleData(const AABB& bounds, int anchorIndex, int anchorImportance, int usage,
                             ReflectionProbeSampleData& out) const;
};

// The node's record: the default one for reflection probe usage 0 (0 returned), else the blend
// of its probes, its two anchor words being the anchor probe's slot and importance.
inline int GetRenderNodeReflectionProbeData(const ReflectionProbesContext& context, const RenderNode& node,
                                            const ReflectionProbeSampleData& defaultData, ReflectionProbeSampleData& out)
{
    const int usage = int((node.rendererData.rendererFlags & kRendererReflectionProbeMask) >> kRendererReflectionProbeShift);
    if (usage == 0)
    {
        out = defaultData;
        return 0;
    }
    context.CalculateSampleData(node.probeLookupBounds, node.reflectionProbeIndices[0], node.reflectionProbeIndices[1],
                                usage, out);
    return 1;
}

// The anchor's probe (with its slot and importance) when the anchor carries an indexed cube
// probe; else the bounds become the anchor's terrain's or the renderer's extents around the
// anchor, and null is answered.
ReflectionProbe* GetReflectionProbeAnchorBounds(Transform* anchor, const AABB& rendererBounds, AABB& outBounds,
                                                int& outIndex, int& outImportance);

enum ReflectionProbeJobStage
{
    kReflectionProbeRenderFaces = 0,
    kReflectionProbeFilterFirstMip = 1,
    kReflectionProbeFilterRemainingMips = 2,
    kReflectionProbeRenderAll = 3,
};

struct ReflectionProbeJob
{
    ReflectionProbe* probe;
    int faceMask;
    int stage;
};

// A pooled capture target and the mip filter's scratch texture, keyed by the settings that
// decide their size and format.
struct ReflectionProbeRenderContext
{
    Hash128 key;
    bool free = true;
    RenderTexture* renderTexture = nullptr;
    RenderTexture* filterTexture = nullptr;
    bool ownsTextures = false;

    void RenderFaces(ReflectionProbe& probe, int faceMask, bool useOcclusionCulling);
    void ConvolveMips(int faceMask, int firstMip, int lastMip, bool finalPass);
};

Hash128 ComputeReflectionProbeRenderContextKey(const ReflectionProbe& probe);
RenderTexture* CreateReflectionProbeTexture(const ReflectionProbe& probe, bool withMips);
bool SupportsReflectionProbeMipFiltering();
// The number of cube captures in progress (the sky drops its sun colour meanwhile).
int GetReflectionProbeCubeCaptureCount();

class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    void SetDefaultReflection(Texture* texture, float intensity);
    PPtr<Texture> GetDefaultReflection() const { return m_DefaultReflection; }
    Vector4f GetDefaultReflectionDecodeValues(Texture* texture) const;
    void UpdateSampleData();
    void UpdateProbeData(ReflectionProbe& probe, int index);
    void RefreshProbeTexture(ReflectionProbe& probe, Texture* texture);
    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    bool IsEnabled(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetEnabledProbes() const { return m_EnabledProbes; }
    const ReflectionProbesContext& GetContext() const { return m_Context; }

    void GetClosestReflectionProbes(const AABB& bounds, Transform* anchor, int usage,
                                    dynamic_array<ReflectionProbeBlendInfo>& out) const;

    // The frame's entry, between the off-screen and on-screen cameras.
    void Update();
    void ScheduleEveryFrameProbes();
    void ProcessRenderQueue();
    void QueueJob(int stage, ReflectionProbe& probe, int faceMask);
    void ExecuteJob(const ReflectionProbeJob& job);
    void RenderFaces(ReflectionProbe& probe, int faceMask);
    void FilterFirstMip(ReflectionProbe& probe);
    void FilterRemainingMips(ReflectionProbe& probe);
    void FinishRender(ReflectionProbe& probe);
    ReflectionProbeRenderContext* AcquireRenderContext(const ReflectionProbe& probe);
    void ReleaseFreeRenderContexts(bool deleteTextures);
    Camera* GetProbeCamera();

    size_t GetImmediateJobCount() const { return m_ImmediateJobs.size(); }
    size_t GetTimeSlicedJobCount() const { return m_TimeSlicedJobs.size(); }
    const dynamic_array<ReflectionProbeRenderContext*>& GetRenderContexts() const { return m_RenderContexts; }

private:
    ReflectionProbeSampleData BuildDefaultSampleData() const;
    void ReleaseRenderContext(ReflectionProbe& probe);
    ReflectionProbeRenderContext& ContextOf(ReflectionProbe& probe);

    PPtr<Texture> m_DefaultReflection;
    float m_DefaultReflectionIntensity = 1.0f;
    PPtr<Camera> m_ProbeCamera;
    dynamic_array<ReflectionProbe*> m_EnabledProbes{kMemDynamicArray};
    int m_RealtimeProbesEnabled = -1;
    dynamic_array<ReflectionProbeRenderContext*> m_RenderContexts{kMemDynamicArray};
    dynamic_array<ReflectionProbeJob> m_ImmediateJobs{kMemDynamicArray};
    std::deque<ReflectionProbeJob> m_TimeSlicedJobs;
    ReflectionProbesContext m_Context;
};

// The referenced texture when it resolves (fellBack false), else the built-in black cubemap
// (fellBack true).
Texture* ResolveProbeTextureOrBlack(PPtr<Texture> reference, bool& fellBack);

void InitializeReflectionProbes();
void CleanupReflectionProbes();
// Null before InitializeReflectionProbes and after CleanupReflectionProbes.
ReflectionProbes* GetReflectionProbes();

// What the probes read of the quality level, which lives above this library; installed by the
// quality settings. Null reads as realtime probes on and the shadow distance left alone.
struct ReflectionProbeQualityHooks
{
    bool (*realtimeReflectionProbes)() = nullptr;
    float (*getShadowDistance)() = nullptr;
    void (*setShadowDistance)(float distance) = nullptr;
};
inline ReflectionProbeQualityHooks& GetReflectionProbeQualityHooks()
{
    static ReflectionProbeQualityHooks s_Hooks;
    return s_Hooks;
}
