/*
 * Keeps the list of enabled reflection probes, picks the probes that light a renderer, and
 * captures the realtime ones. UpdateSampleData flattens the list into the arrays of m_Context and
 * gives each probe its slot there; CalculateSampleData reads those arrays alone, while
 * GetClosestReflectionProbes walks the probes, and both share one order and one blend formula.
 * Once a frame a render manager hook runs Update, which schedules probes, rebuilds the arrays and
 * runs queued jobs. A job renders faces, filters mips or finishes, and a pooled render context
 * carries the textures between stages. InitializeReflectionProbes must come first, and
 * CleanupReflectionProbes undoes it.
 */
#include "Runtime/Rendering/ReflectionProbes.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/GIInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CubemapFilters.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/SkyboxDrawing.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
// Serves as the floor for overlap and renderer volumes, which keeps divisions away from zero, and
// as the limit on a squared weight difference below which two weights count as equal.
constexpr float kMinimumOverlap = 0.00001f;

// Null before InitializeReflectionProbes and after CleanupReflectionProbes, so the callbacks below
// test it on each call.
ReflectionProbes* s_ReflectionProbes = nullptr;
// How many cube captures are running inside each other; 0 outside a capture.
int s_CubeCaptureCount = 0;

void LogProbesMessage(const core::string& message, int32_t mode, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}

// Drops the pooled contexts and their textures when the active scene changes. Contexts held by a
// render in progress are not free and stay.
void OnReflectionProbesActiveSceneChanged(void*, void*)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->ReleaseFreeRenderContexts(true);
}

// Answers the anchor hook: true only when the anchor's object carries a cube probe that has a slot
// in the sample arrays. The outputs are written only in that case.
bool FindAnchorProbe(Transform& anchor, int16_t& slot, int16_t& importance)
{
    GameObject* object = anchor.GetGameObjectPtr();
    auto* probe = object != nullptr
                      ? static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::s_TypeRecord))
                      : nullptr;
    if (probe == nullptr || probe->GetType() != kReflectionProbeTypeCube || probe->GetProbeIndex() == -1)
        return false;
    slot = int16_t(probe->GetProbeIndex());
    importance = int16_t(probe->GetImportance());
    return true;
}

void UpdateReflectionProbesHook()
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->Update();
}

// Extents are half sizes, hence the doubling: extents (1, 2, 3) give 2 * 4 * 6 = 48.
float Volume(const AABB& box)
{
    return 2.0f * box.m_Extent.x * 2.0f * box.m_Extent.y * 2.0f * box.m_Extent.z;
}

// Shared faces count as inside, so two equal boxes are inside each other and the caller's first
// test decides.
bool BoxInside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
        if (innerMin[i] < outerMin[i] || innerMax[i] > outerMax[i])
            return false;
    return true;
}

// Left squared, since callers only compare distances.
float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// One candidate of the per-renderer choice.
struct ProbeCandidate
{
    // Slot in cubeBoxes. The list query sorts whole entries, has no use for a slot and passes 0.
    int index;
    // Overlap volume with the renderer, or 1 for a probe chosen by the anchor.
    float weight;
    int importance;
    Vector3f centre;
};

// Order O: importance, then weight (when clearly apart), then nearness of the box centre.
bool ComesBefore(const ProbeCandidate& a, const ProbeCandidate& b, const Vector3f& reference)
{
    // Importance decides outright: a probe of importance 2 that barely touches the renderer beats
    // one of importance 1 that holds all of it.
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.weight - b.weight;
    // The square drops the sign. Weights 0.50 and 0.51 differ by 0.0001 squared, above the limit,
    // so the larger wins; 0.500 and 0.502 give 0.000004, a tie that goes on to the distance.
    if (difference * difference > kMinimumOverlap)
        return a.weight > b.weight;
    // Strictly nearer, so on a full tie neither comes before the other and the one offered earlier
    // keeps its place.
    return SquaredDistance(a.centre, reference) < SquaredDistance(b.centre, reference);
}

// Keeps the first two of order O without sorting the rest.
struct FirstTwoCandidates
{
    ProbeCandidate first{};
    ProbeCandidate second{};
    // Stops at 2. The second entry means something only when this is 2.
    int count = 0;

    void Offer(const ProbeCandidate& candidate, const Vector3f& reference)
    {
        if (count == 0 || ComesBefore(candidate, first, reference))
        {
            // The former first still beats the former second, so it moves down. Offering
            // importances 1, 3, 2 leaves 1, then 3 and 1, then 3 and 2.
            second = first;
            first = candidate;
        }
        else if (count == 1 || ComesBefore(candidate, second, reference))
            second = candidate;
        count = std::min(count + 1, 2);
    }
};

// The upper three rows: columns 0 to 2 are the axes, column 3 the position.
Vector3f MatrixColumn(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

const Transform* TransformOf(const Component& component)
{
    const GameObject* object = component.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
}

// The writable twin of TransformOf, for moving the capture camera. Both give null for a component
// without an object.
Transform* MutableTransformOf(Component& component)
{
    GameObject* object = component.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
}

// Derives a card probe's plane and its two scaled axes from its transform. A probe without a
// transform gets the identity frame and unit scale.
void CardFrameAndData(const ReflectionProbe& probe, ReflectionProbeCardFrame& frame, ReflectionProbeCardData& data)
{
    const Transform* transform = TransformOf(probe);
    Matrix4x4f m;
    m.SetIdentity();
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (transform != nullptr)
    {
        m = transform->GetLocalToWorldMatrixNoScale();
        scale = transform->GetLossyScale();
    }
    // The floor keeps a zero or negative scale from dividing by zero or flipping the axis.
    const float width = std::max(scale.x, 0.01f);
    const float height = std::max(scale.y, 0.01f);
    frame.origin = MatrixColumn(m, 3);
    frame.normal = MatrixColumn(m, 2);
    // Dividing a unit axis by the width makes a dot product with an offset from the origin come
    // out in card widths: at width 4, a point 2 units along the axis gives 0.5.
    data.xAxisOverWidth = MatrixColumn(m, 0) / width;
    data.yAxisOverHeight = MatrixColumn(m, 1) / height;
}

// 8-bit rounding of the capture's clear colour, alpha 1.
ColorRGBAf RoundedBackground(const ColorRGBAf& colour)
{
    // Clamps, then rounds to the nearest of 256 levels: 0.5 becomes 127.5 + 0.5, so 128, and
    // returns as 128 / 255, about 0.502. Colours brighter than 1 end at 1.
    const auto round8 = [](float v) { return float(int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)) / 255.0f; };
    return ColorRGBAf(round8(colour.r), round8(colour.g), round8(colour.b), 1.0f);
}

// The quality level's shadow distance swapped for the probe's while it is captured.
class ProbeShadowDistanceScope
{
public:
    explicit ProbeShadowDistanceScope(float distance)
    {
        const ReflectionProbeQualityHooks& hooks = GetReflectionProbeQualityHooks();
        // Both hooks are required: without the getter there is nothing to restore, without the
        // setter nothing can change.
        m_Swapped = hooks.getShadowDistance != nullptr && hooks.setShadowDistance != nullptr;
        if (!m_Swapped)
            return;
        m_Saved = hooks.getShadowDistance();
        hooks.setShadowDistance(distance);
    }
    // Restoring in the destructor covers each way out of the capture.
    ~ProbeShadowDistanceScope()
    {
        if (m_Swapped)
            GetReflectionProbeQualityHooks().setShadowDistance(m_Saved);
    }
    // A copy would restore the distance a second time, perhaps in the middle of another capture.
    ProbeShadowDistanceScope(const ProbeShadowDistanceScope&) = delete;
    ProbeShadowDistanceScope& operator=(const ProbeShadowDistanceScope&) = delete;

private:
    bool m_Swapped = false;
    float m_Saved = 0.0f;
};

// One camera serves all probes, so each capture sets these values again; otherwise those of the
// probe captured before would remain.
void SetupProbeCamera(Camera& camera, const ReflectionProbe& probe)
{
    camera.SetNear(probe.GetNearClip());
    camera.SetFar(probe.GetFarClip());
    camera.SetClearFlags(probe.GetClearFlags());
    camera.SetBackgroundColor(RoundedBackground(probe.GetBackgroundColor()));
    camera.SetCullingMask(probe.GetCullingMask());
}

void RenderReflectionProbeCubemap(Camera& camera, const ReflectionProbe& probe, RenderTexture& texture, int faceMask,
                                  bool useOcclusionCulling)
{
    // 63 is all six face bits. Only then may the old colour be discarded; a partial mask must keep
    // the faces drawn by earlier jobs.
    texture.DiscardContents(faceMask == 63, true);
    if (Transform* transform = MutableTransformOf(camera))
    {
        // The cube's faces follow the world axes, so the probe's own rotation is left out.
        transform->SetRotation(Quaternionf::identity());
        transform->SetPosition(probe.GetPosition());
    }
    // A card capture leaves the shared camera orthographic.
    camera.SetOrthographic(false);
    ++s_CubeCaptureCount;
    SetSkyboxRenderingReflectionProbe(true);
    {
        // The inner block ends the scope here, so the shadow distance is back before the capture
        // count falls.
        ProbeShadowDistanceScope shadows(probe.GetShadowDistance());
        SetupProbeCamera(camera, probe);
        camera.SetAspect(1.0f);
        camera.SetUseOcclusionCulling(useOcclusionCulling);
        camera.RenderToCubemap(&texture, faceMask);
    }
    --s_CubeCaptureCount;
    // The flag follows the count: if this capture ran inside another, the outer one still needs
    // the skybox flag on.
    SetSkyboxRenderingReflectionProbe(s_CubeCaptureCount > 0);
}

// Captures a card probe with one orthographic view into a 2D texture, looking along the card's
// negative z axis with the card's y axis pointing down in the view.
void RenderReflectionProbeCard(Camera& camera, const ReflectionProbe& probe, RenderTexture& texture,
                               bool useOcclusionCulling)
{
    const Transform* probeTransform = TransformOf(probe);
    Matrix4x4f m;
    m.SetIdentity();
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (probeTransform != nullptr)
    {
        m = probeTransform->GetLocalToWorldMatrixNoScale();
        scale = probeTransform->GetLossyScale();
    }
    const float sx = std::max(scale.x, 0.01f);
    const float sy = std::max(scale.y, 0.01f);
    if (Transform* transform = MutableTransformOf(camera))
    {
        const Vector3f forward = -MatrixColumn(m, 2);
        const Vector3f up = -MatrixColumn(m, 1);
        Quaternionf rotation;
        // When no rotation can be built from the two axes, the camera falls back to the identity.
        if (!LookRotationToQuaternion(forward, up, rotation))
            rotation = Quaternionf::identity();
        transform->SetRotation(rotation);
        // Stepping back by the near distance puts the near plane exactly on the card: with near
        // 0.3 the camera stands 0.3 in front, and whatever lies between the two is clipped away.
        transform->SetPosition(MatrixColumn(m, 3) + MatrixColumn(m, 2) * probe.GetNearClip());
    }
    ProbeShadowDistanceScope shadows(probe.GetShadowDistance());
    SetupProbeCamera(camera, probe);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(sy);
    // Width over height keeps the view in the card's proportions: a scale of 3 by 2 gives an
    // orthographic size of 2 and an aspect of 1.5.
    camera.SetAspect(sx / sy);
    camera.SetUseOcclusionCulling(useOcclusionCulling);
    camera.SetTargetTexture(&texture);
    camera.RenderFromScript(4, nullptr, core::string());
    // The pooled texture may be deleted with its context; the shared camera keeps no hold on it.
    camera.SetTargetTexture(nullptr);
}
} // namespace

Vector4f GetReflectionTextureDecodeValues(const Texture& texture, float intensity)
{
    // Textures carry no HDR encoding of their own here (usage mode 0); the intensity is
    // linearised in linear colour space.
    (void)texture;
    const bool linear = GetActiveColorSpace() == 1;
    return GetTextureDecodeValuesScaled(0, linear, linear, intensity);
}

// Gives the volume shared by two boxes, or -1 when they are apart. Touching boxes share no volume
// but get the small floor, so a result above 0 means they meet. Boxes from 0 to 2 and from 1 to 3
// on each axis share 1.
float CalculateBoxOverlapVolume(const AABB& a, const AABB& b)
{
    // Axis by axis by name: an indexed loop over the corners had g++ store all twelve to the
    // stack and read them back.
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
    // Strict comparisons let boxes that merely touch through to the floor below.
    if (aMin.x > bMax.x || bMin.x > aMax.x || aMin.y > bMax.y || bMin.y > aMax.y || aMin.z > bMax.z ||
        bMin.z > aMax.z)
        return -1.0f;
    const float volume = (std::min(aMax.x, bMax.x) - std::max(aMin.x, bMin.x)) *
                         (std::min(aMax.y, bMax.y) - std::max(aMin.y, bMin.y)) *
                         (std::min(aMax.z, bMax.z) - std::max(aMin.z, bMin.z));
    return volume > kMinimumOverlap ? volume : kMinimumOverlap;
}

// Returns the first probe's share, in which 0 marks the first probe and 1 the second; the rest
// goes to the second sample. The parameters interleave the two probes, so check their order at
// each call. A w1 of 0 means there is no second probe.
float CalculateProbeBlendFactor(const AABB& rendererBox, int i1, const AABB& box1, const AABB& box0, float w0, int i0,
                                float w1, int usage)
{
    float volume = Volume(rendererBox);
    // Flat renderers have no volume. Their overlap is floored to the same value, so the quotient
    // is 1 and not a division by zero. The negated comparison also catches NaN.
    if (!(volume > kMinimumOverlap))
        volume = kMinimumOverlap;
    if (w1 > 0.0f)
    {
        // The more important first probe takes whatever part of the renderer it covers: 6 of a
        // volume of 8 gives 0.75, leaving 0.25 to the second.
        if (i1 < i0)
            return w0 / volume;
        if (i1 > i0)
            return 1.0f - w1 / volume;
        // At equal importance the inner box counts like the more important one, so its reflection
        // fades towards the surrounding probe as the renderer leaves it.
        if (BoxInside(box0, box1))
            return w0 / volume;
        if (BoxInside(box1, box0))
            return 1.0f - w1 / volume;
        // Boxes that merely cross share by overlap: volumes 6 and 2 give 0.75. The divisor is
        // above 0 because w1 is.
        return w0 / (w0 + w1);
    }
    // With a single probe, this usage fades by coverage: an overlap of 2 in a volume of 8 gives
    // 0.25, and in CalculateSampleData the other 0.75 falls to the default reflection.
    if (usage == 2)
        return std::clamp(w0 / volume, 0.0f, 1.0f);
    return 1.0f;
}

// Fills the two probe samples and blend factor for one renderer, from the context arrays alone. A
// valid anchor slot wins; otherwise the boxes are searched for the best two. UpdateSampleData must
// have run since the probe list last changed, or the slots and arrays describe the older list.
void ReflectionProbesContext::CalculateSampleData(const AABB& bounds, int anchorIndex, int anchorImportance, int usage,
                                                  ReflectionProbeSampleData& out) const
{
    const int cubeCount = int(cubeBoxes.size());
    if (cubeCount == 0)
    {
        out = defaultSampleData;
        return;
    }
    FirstTwoCandidates best;
    // An index outside the arrays falls through to the search, so it is not used for reading.
    if (anchorIndex >= 0 && anchorIndex < cubeCount)
    {
        best.first = ProbeCandidate{anchorIndex, 1.0f, anchorImportance, cubeBoxes[size_t(anchorIndex)].m_Center};
        best.count = 1;
        // Makes the anchor's probe stand alone: usage 3 sets the factor to 1 below.
        usage = 3;
    }
    else
    {
        // Most boxes miss the renderer: each is rejected in one vector (its min and max rounded
        // as GetMin and GetMax round them, the same ordered compares), leaving no branch but the
        // rare hit, whose weight and ties stay CalculateBoxOverlapVolume's.
        static_assert(offsetof(AABB, m_Extent) == 3 * sizeof(float) && sizeof(AABB) == 6 * sizeof(float));
        const Vector3f rendererMin = bounds.GetMin(), rendererMax = bounds.GetMax();
        const __m128 lower = _mm_setr_ps(rendererMin.x, rendererMin.y, rendererMin.z, 0.0f);
        const __m128 upper = _mm_setr_ps(rendererMax.x, rendererMax.y, rendererMax.z, 0.0f);
        // Walks the boxes as plain floats, 6 to a box, which is the layout the assertion above
        // pins down.
        const float* box = &cubeBoxes[0].m_Center.x;
        for (int i = 0; i < cubeCount; ++i, box += 6)
        {
            // Centre and extents read as two in-bounds vectors: x y z ex and z ex ey ez.
            const __m128 centre = _mm_loadu_ps(box);
            const __m128 tail = _mm_loadu_ps(box + 2);
            // Turns z ex ey ez into ex ey ez ez. Loading from box + 3 would be simpler but would
            // read one float past the last box.
            const __m128 extent = _mm_shuffle_ps(tail, tail, _MM_SHUFFLE(3, 3, 2, 1));
            const __m128 apart = _mm_or_ps(_mm_cmpgt_ps(_mm_sub_ps(centre, extent), upper),
                                           _mm_cmpgt_ps(lower, _mm_add_ps(centre, extent)));
            // Bits 0 to 2 are x, y and z; one set bit means a gap on that axis. The fourth lane
            // holds leftovers of the loads and is masked off.
            if ((_mm_movemask_ps(apart) & 7) != 0)
                continue;
            const float weight = CalculateBoxOverlapVolume(cubeBoxes[size_t(i)], bounds);
            if (weight > 0.0f)
                best.Offer(ProbeCandidate{i, weight, cubeData[size_t(i)].importance, cubeBoxes[size_t(i)].m_Center},
                           bounds.m_Center);
        }
    }
    // No box touches the renderer, so it gets the default reflection, as in a scene without
    // probes.
    if (best.count == 0)
    {
        out = defaultSampleData;
        return;
    }
    // Copies one slot into a sample. The box has to be a copy, as it may be enlarged below.
    const auto fill = [&](ReflectionProbeSample& sample, int index) {
        const AABB& box = cubeBoxes[size_t(index)];
        const ReflectionProbeData& data = cubeData[size_t(index)];
        sample.boxCenter = box.m_Center;
        sample.boxExtents = box.m_Extent;
        sample.textureID = data.textureID;
        sample.decodeValues = data.decodeValues;
        sample.position = data.position;
        sample.boxProjection = data.boxProjection;
    };
    fill(out.probes[0], best.first.index);
    // Without a second probe the default takes its place, so the rest of the blend has something
    // to show.
    if (best.count > 1)
        fill(out.probes[1], best.second.index);
    else
        out.probes[1] = defaultSampleData.probes[1];

    if (usage == 3)
        out.blendFactor = 1.0f;
    else
    {
        const AABB zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        // With one candidate the importance -1, the empty box and the weight 0 are fillers; a
        // weight of 0 steers the formula past them.
        const bool two = best.count > 1;
        out.blendFactor = CalculateProbeBlendFactor(
            bounds, two ? best.second.importance : -1, two ? cubeBoxes[size_t(best.second.index)] : zero,
            cubeBoxes[size_t(best.first.index)], best.first.weight, best.first.importance,
            two ? best.second.weight : 0.0f, usage);
    }
    // The box grown to hold the renderer, in place: this runs for every renderer and probe pair,
    // and round trips through box temporaries cost more than the arithmetic.
    const Vector3f rendererMin = bounds.GetMin(), rendererMax = bounds.GetMax();
    // This has to come after the blend factor, which is measured against the boxes as authored. On
    // one axis, a box from -1 to 1 with a renderer from 0 to 3 becomes -1 to 3, so centre 1 and
    // extent 2.
    for (ReflectionProbeSample& sample : out.probes)
        if (sample.boxProjection > 0.0f)
        {
            const Vector3f boxMin = sample.boxCenter - sample.boxExtents, boxMax = sample.boxCenter + sample.boxExtents;
            const Vector3f lo(std::min(boxMin.x, rendererMin.x), std::min(boxMin.y, rendererMin.y),
                              std::min(boxMin.z, rendererMin.z));
            const Vector3f hi(std::max(boxMax.x, rendererMax.x), std::max(boxMax.y, rendererMax.y),
                              std::max(boxMax.z, rendererMax.z));
            sample.boxCenter = (lo + hi) * 0.5f;
            sample.boxExtents = (hi - lo) * 0.5f;
        }
}

// Works out what the anchor means for the lookup: a cube probe on its object is returned and wins
// outright; a terrain supplies its own world bounds; any other anchor moves the renderer's box to
// its position. The outputs are written on each path, with -1 for no probe.
ReflectionProbe* GetReflectionProbeAnchorBounds(Transform* anchor, const AABB& rendererBounds, AABB& outBounds,
                                                int& outIndex, int& outImportance)
{
    outIndex = -1;
    outImportance = -1;
    outBounds = rendererBounds;
    if (anchor == nullptr)
        return nullptr;
    GameObject* object = anchor->GetGameObjectPtr();
    if (object != nullptr)
    {
        auto* probe = static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::s_TypeRecord));
        // An index of -1 means the probe has no slot in the sample arrays, so the anchor is
        // treated like an ordinary transform.
        if (probe != nullptr && probe->GetType() == kReflectionProbeTypeCube && probe->GetProbeIndex() != -1)
        {
            outIndex = probe->GetProbeIndex();
            outImportance = probe->GetImportance();
            return probe;
        }
        TerrainModuleInterface* terrain = GetTerrainModule();
        // The terrain type is looked up by name, and only when the module is there.
        const TypeRecord* terrainType = terrain != nullptr ? FindTypeByName("Terrain") : nullptr;
        if (terrainType != nullptr)
            if (const Object* terrainComponent = object->QueryComponentByType(*terrainType))
            {
                outBounds = terrain->GetTerrainWorldBounds(*terrainComponent);
                return nullptr;
            }
    }
    // The size stays the renderer's; only the centre moves to the anchor.
    outBounds = AABB(anchor->GetPosition(), rendererBounds.m_Extent);
    return nullptr;
}

// ---- The manager ---------------------------------------------------------------------------

ReflectionProbes::ReflectionProbes() = default;

// The probes outlive the manager, so each loses its slot and its context pointer before the
// contexts are deleted.
ReflectionProbes::~ReflectionProbes()
{
    for (ReflectionProbe* probe : m_EnabledProbes)
    {
        probe->SetRenderContext(nullptr);
        probe->SetProbeIndex(-1);
    }
    // The manager's destruction keeps the pooled textures (they are process objects).
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
        NIMBO_DELETE(context, kMemRenderer);
}

void ReflectionProbes::SetDefaultReflection(Texture* texture, float intensity)
{
    m_DefaultReflection = PPtr<Texture>(texture);
    m_DefaultReflectionIntensity = intensity;
    // The default sample sits in the context, so the new texture has no effect until the context
    // is rebuilt.
    UpdateSampleData();
}

Vector4f ReflectionProbes::GetDefaultReflectionDecodeValues(Texture* texture) const
{
    return texture != nullptr ? GetReflectionTextureDecodeValues(*texture, m_DefaultReflectionIntensity)
                              : kNeutralReflectionDecodeValues;
}

// Turns a reference into a texture that can be bound, and tells the caller through fellBack
// whether that is the black cube.
Texture* ResolveProbeTextureOrBlack(PPtr<Texture> reference, bool& fellBack)
{
    Texture* texture = reference;
    fellBack = texture == nullptr;
    return texture != nullptr ? texture : static_cast<Texture*>(GetBlackCubeTexture());
}

// With no default texture set, the default sample shows the black cube.
ReflectionProbeSampleData ReflectionProbes::BuildDefaultSampleData() const
{
    Texture* texture = m_DefaultReflection;
    if (texture == nullptr)
        return BuildDefaultReflectionProbeSampleData(GetBlackCubeTextureID().m_ID);
    return BuildDefaultReflectionProbeSampleData(texture->GetTextureID().m_ID,
                                                 GetDefaultReflectionDecodeValues(texture));
}

// Rebuilds the context from the enabled list, which also renumbers the slots. Cubes and cards
// count separately: the list cube, card, cube gets 0, 0, 1.
void ReflectionProbes::UpdateSampleData()
{
    ReflectionProbesContext& c = m_Context;
    c.cubeBoxes.clear();
    c.cubeData.clear();
    c.cardFrames.clear();
    c.cardData.clear();
    const size_t count = m_EnabledProbes.size();
    // Each array reserves for the full count, as the split between cubes and cards is not known
    // yet.
    c.cubeBoxes.reserve(count);
    c.cubeData.reserve(count);
    c.cardFrames.reserve(count);
    c.cardData.reserve(count);
    c.defaultSampleData = BuildDefaultSampleData();
    for (ReflectionProbe* probe : m_EnabledProbes)
    {
        int index;
        if (probe->GetType() == kReflectionProbeTypeCube)
        {
            index = int(c.cubeBoxes.size());
            // The empty entries come first so that the range check in UpdateProbeData accepts the
            // new index.
            c.cubeBoxes.push_back(AABB());
            c.cubeData.push_back(ReflectionProbeData{});
        }
        else
        {
            index = int(c.cardFrames.size());
            c.cardFrames.push_back(ReflectionProbeCardFrame{});
            c.cardData.push_back(ReflectionProbeCardData{});
        }
        UpdateProbeData(*probe, index);
    }
}

// Writes one probe into its slot and records the index in the probe. FinishRender uses it to
// refresh a single probe; -1 means the probe has no slot, and nothing happens.
void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int index)
{
    if (index == -1)
        return;
    ReflectionProbesContext& c = m_Context;
    probe.SetProbeIndex(index);
    Texture* texture = probe.GetTextureObject();
    // Without a texture the probe shows black, with neutral decode values in place of its own.
    const Vector4f decode = texture != nullptr ? probe.GetDecodeValues() : kNeutralReflectionDecodeValues;
    if (probe.GetType() == kReflectionProbeTypeCube)
    {
        if (size_t(index) >= c.cubeBoxes.size())
            return;
        c.cubeBoxes[size_t(index)] = probe.GetBounds();
        ReflectionProbeData& data = c.cubeData[size_t(index)];
        data.textureID = texture != nullptr ? texture->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID;
        data.decodeValues = decode;
        data.position = probe.GetPosition();
        data.boxProjection = probe.GetBoxProjection() ? 1.0f : 0.0f;
        data.importance = probe.GetImportance();
    }
    else
    {
        if (size_t(index) >= c.cardFrames.size())
            return;
        ReflectionProbeCardData& data = c.cardData[size_t(index)];
        CardFrameAndData(probe, c.cardFrames[size_t(index)], data);
        Texture2D* black = GetBlackTexture();
        // The 2D black texture may be absent, in which case the ID is 0.
        data.textureID = texture != nullptr ? texture->GetTextureID().m_ID
                         : black != nullptr ? black->GetTextureID().m_ID
                                            : 0;
        data.decodeValues = decode;
    }
}

// Replaces the texture and decode values of a slot but leaves its box, position and importance.
// Null shows black, which RenderFaces uses to hide probes during a capture.
void ReflectionProbes::RefreshProbeTexture(ReflectionProbe& probe, Texture* texture)
{
    const int index = probe.GetProbeIndex();
    if (index < 0)
        return;
    const Vector4f decode = texture != nullptr ? GetReflectionTextureDecodeValues(*texture, probe.GetIntensityMultiplier())
                                               : kNeutralReflectionDecodeValues;
    if (probe.GetType() == kReflectionProbeTypeCube)
    {
        if (size_t(index) >= m_Context.cubeData.size())
            return;
        ReflectionProbeData& data = m_Context.cubeData[size_t(index)];
        data.textureID = texture != nullptr ? texture->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID;
        data.decodeValues = decode;
    }
    else
    {
        if (size_t(index) >= m_Context.cardData.size())
            return;
        ReflectionProbeCardData& data = m_Context.cardData[size_t(index)];
        Texture2D* black = GetBlackTexture();
        data.textureID = texture != nullptr ? texture->GetTextureID().m_ID
                         : black != nullptr ? black->GetTextureID().m_ID
                                            : 0;
        data.decodeValues = decode;
    }
}

bool ReflectionProbes::IsEnabled(const ReflectionProbe& probe) const
{
    return std::find(m_EnabledProbes.begin(), m_EnabledProbes.end(), &probe) != m_EnabledProbes.end();
}

// Adding twice has no effect. The probe gets its slot from the next UpdateSampleData, not here.
void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (!IsEnabled(probe))
        m_EnabledProbes.push_back(&probe);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    // Clearing the index first stops anchor lookups from finding the probe by a slot it no longer
    // holds.
    probe.SetProbeIndex(-1);
    auto it = std::find(m_EnabledProbes.begin(), m_EnabledProbes.end(), &probe);
    if (it != m_EnabledProbes.end())
    {
        *it = m_EnabledProbes.back();
        // The last probe fills the gap, so removal changes the list order and with it the slots of
        // the next rebuild.
        m_EnabledProbes.pop_back();
    }
    // Jobs hold plain pointers to the probe, so both queues must lose them before the probe can go
    // away.
    m_ImmediateJobs.erase(std::remove_if(m_ImmediateJobs.begin(), m_ImmediateJobs.end(),
                                         [&](const ReflectionProbeJob& job) { return job.probe == &probe; }),
                          m_ImmediateJobs.end());
    m_TimeSlicedJobs.erase(std::remove_if(m_TimeSlicedJobs.begin(), m_TimeSlicedJobs.end(),
                                          [&](const ReflectionProbeJob& job) { return job.probe == &probe; }),
                           m_TimeSlicedJobs.end());
    ReleaseRenderContext(probe);
}

// The list form of the choice made in CalculateSampleData, covering each enabled probe that meets
// the box. The first two entries carry the blend and later ones have weight 0. With usage 0 the
// list is left as it came, not even cleared.
void ReflectionProbes::GetClosestReflectionProbes(const AABB& bounds, Transform* anchor, int usage,
                                                  dynamic_array<ReflectionProbeBlendInfo>& out) const
{
    if (usage == 0)
        return;
    out.clear();
    AABB lookup;
    int anchorIndex, anchorImportance;
    if (ReflectionProbe* probe = GetReflectionProbeAnchorBounds(anchor, bounds, lookup, anchorIndex, anchorImportance))
    {
        // A probe on the anchor is the whole answer.
        out.push_back(ReflectionProbeBlendInfo{probe, 1.0f});
        return;
    }
    for (ReflectionProbe* probe : m_EnabledProbes)
    {
        const float weight = CalculateBoxOverlapVolume(probe->GetBounds(), lookup);
        if (weight > 0.0f)
            out.push_back(ReflectionProbeBlendInfo{probe, weight});
    }
    if (out.empty())
        return;
    const Vector3f reference = lookup.m_Center;
    const auto candidate = [](const ReflectionProbeBlendInfo& info) {
        const ReflectionProbe& probe = *static_cast<const ReflectionProbe*>(info.probe);
        return ProbeCandidate{0, info.weight, probe.GetImportance(), probe.GetBounds().m_Center};
    };
    // Stable, so probes that tie in every respect stay in the order of the enabled list. The
    // weights are still overlap volumes here and turn into blend weights below.
    std::stable_sort(out.begin(), out.end(), [&](const ReflectionProbeBlendInfo& a, const ReflectionProbeBlendInfo& b) {
        return ComesBefore(candidate(a), candidate(b), reference);
    });
    // This usage takes the first probe alone; the others stay listed with no weight.
    if (usage == 3)
    {
        out[0].weight = 1.0f;
        for (size_t i = 1; i < out.size(); ++i)
            out[i].weight = 0.0f;
        return;
    }
    const bool two = out.size() > 1;
    const AABB zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    const ReflectionProbe& first = *static_cast<const ReflectionProbe*>(out[0].probe);
    const ReflectionProbe* second = two ? static_cast<const ReflectionProbe*>(out[1].probe) : nullptr;
    const float factor = CalculateProbeBlendFactor(
        lookup, second != nullptr ? second->GetImportance() : -1, second != nullptr ? second->GetBounds() : zero,
        first.GetBounds(), out[0].weight, first.GetImportance(), two ? out[1].weight : 0.0f, usage);
    // With two or more probes the first two weights add up to 1. With one probe the weight may be
    // below 1, and the missing part has no entry in the list.
    out[0].weight = factor;
    if (two)
        out[1].weight = 1.0f - factor;
    for (size_t i = 2; i < out.size(); ++i)
        out[i].weight = 0.0f;
}

// ---- Realtime renders ----------------------------------------------------------------------

void ReflectionProbes::Update()
{
    // Scheduling comes first so that its jobs run this same frame, and the arrays are rebuilt
    // before the captures, which read them while drawing.
    ScheduleEveryFrameProbes();
    UpdateSampleData();
    ProcessRenderQueue();
}

void ReflectionProbes::ScheduleEveryFrameProbes()
{
    // A copy: scheduling never changes the list, but a render's scripts might.
    dynamic_array<ReflectionProbe*> probes(m_EnabledProbes);
    // Both tests are needed: a probe can be set to refresh every frame without being in realtime
    // mode.
    for (ReflectionProbe* probe : probes)
        if (probe->GetRefreshMode() == kReflectionProbeRefreshEveryFrame && probe->GetMode() == kReflectionProbeRealtime)
            probe->ScheduleRender(probe->GetTimeSlicingMode(), nullptr);
}

void ReflectionProbes::ProcessRenderQueue()
{
    const ReflectionProbeQualityHooks& hooks = GetReflectionProbeQualityHooks();
    // A missing hook counts as enabled. When disabled, the jobs stay queued and run once realtime
    // probes are switched on again.
    m_RealtimeProbesEnabled = hooks.realtimeReflectionProbes == nullptr || hooks.realtimeReflectionProbes() ? 1 : 0;
    if (m_RealtimeProbesEnabled == 0)
        return;
    const bool giReady = IsGIRuntimeReady();
    for (size_t i = 0; i < m_ImmediateJobs.size();)
    {
        // Taken by value, because the entry is erased before the job runs; erasing first also
        // keeps the queue consistent if the render changes it.
        const ReflectionProbeJob job = m_ImmediateJobs[i];
        // Probes that refresh on awake wait for the GI runtime, so they stay queued and the loop
        // steps past them.
        if (job.probe->GetRefreshMode() != kReflectionProbeRefreshOnAwake || giReady)
        {
            m_ImmediateJobs.erase(m_ImmediateJobs.begin() + i);
            ExecuteJob(job);
        }
        else
            ++i;
    }
    // One sliced job per frame, taken from the front, is what spreads such a render over several
    // frames.
    if (!m_TimeSlicedJobs.empty())
    {
        const ReflectionProbeJob job = m_TimeSlicedJobs.front();
        m_TimeSlicedJobs.pop_front();
        ExecuteJob(job);
    }
}

// Puts a render-all job on the immediate queue and any other stage on the time-sliced one.
// Requests for probes that are not enabled are dropped.
void ReflectionProbes::QueueJob(int stage, ReflectionProbe& probe, int faceMask)
{
    if (!IsEnabled(probe))
        return;
    const ReflectionProbeJob job{&probe, faceMask, stage};
    if (stage == kReflectionProbeRenderAll)
    {
        // One waiting render-all job is enough, so asking repeatedly before it runs does not add
        // up.
        for (const ReflectionProbeJob& queued : m_ImmediateJobs)
            if (queued.probe == &probe && queued.stage == kReflectionProbeRenderAll)
                return;
        m_ImmediateJobs.push_back(job);
        probe.SetRenderPending(true);
        return;
    }
    // Sliced jobs are not merged, since one render consists of several. They run in the order
    // queued, so the caller must queue faces before filters.
    m_TimeSlicedJobs.push_back(job);
}

namespace
{
int ReflectionBounces()
{
    // Clamped on every path: a count below 1 would leave the probe pending for ever.
    const RenderSettings* settings = GetRenderSettings();
    // Without settings there is one bounce. A setting of 0 becomes 1, and 9 becomes 5.
    return std::clamp(settings != nullptr ? settings->GetReflectionBounces() : 1, 1, 5);
}
} // namespace

void ReflectionProbes::ExecuteJob(const ReflectionProbeJob& job)
{
    ReflectionProbe& probe = *job.probe;
    switch (job.stage)
    {
    case kReflectionProbeRenderFaces:
        RenderFaces(probe, job.faceMask);
        break;
    case kReflectionProbeFilterFirstMip:
        FilterFirstMip(probe);
        break;
    case kReflectionProbeFilterRemainingMips:
        FilterRemainingMips(probe);
        // The last filter stage also finishes the render, so a sliced render needs no fourth job
        // kind.
        FinishRender(probe);
        break;
    case kReflectionProbeRenderAll:
    {
        const int bounces = ReflectionBounces();
        // Each bounce is a complete render including the copy, so the next capture can already see
        // this probe's latest texture in the scene.
        for (int bounce = 0; bounce < bounces; ++bounce)
        {
            RenderFaces(probe, 63);
            FilterFirstMip(probe);
            FilterRemainingMips(probe);
            FinishRender(probe);
        }
        break;
    }
    default:
        break;
    }
}

// Acquires a context on first use and then returns the same one, which is how the faces of one
// sliced job reach the filters of a later one.
ReflectionProbeRenderContext& ReflectionProbes::ContextOf(ReflectionProbe& probe)
{
    if (probe.GetRenderContext() == nullptr)
        probe.SetRenderContext(AcquireRenderContext(probe));
    return *probe.GetRenderContext();
}

void ReflectionProbes::RenderFaces(ReflectionProbe& probe, int faceMask)
{
    const bool isolate = ReflectionBounces() == 1;
    // With a single bounce, captures must not contain reflections from earlier results, so all
    // probes are black while the faces are drawn. The default reflection is not changed.
    if (isolate)
        for (ReflectionProbe* other : m_EnabledProbes)
            RefreshProbeTexture(*other, nullptr);
    ContextOf(probe).RenderFaces(probe, faceMask, probe.GetUseOcclusionCulling());
    // Rebuilding puts the real textures back into the slots blanked above; until then the other
    // probes would stay black for ordinary cameras too.
    if (isolate)
        UpdateSampleData();
}

void ReflectionProbes::FilterFirstMip(ReflectionProbe& probe)
{
    // Mip 1 alone, for all six faces. It is a job of its own so that a sliced render can spread
    // out the filtering.
    ContextOf(probe).ConvolveMips(63, 1, 1, false);
}

void ReflectionProbes::FilterRemainingMips(ReflectionProbe& probe)
{
    // Picks up at mip 2, where FilterFirstMip stopped, and is marked as the final pass.
    ContextOf(probe).ConvolveMips(63, 2, -1, true);
}

void ReflectionProbes::FinishRender(ReflectionProbe& probe)
{
    ReflectionProbeRenderContext& context = ContextOf(probe);
    // The copy must come before the context is marked free: after that another probe may take it
    // and draw over the textures.
    probe.CopyRenderResult(context);
    // The probe may now have another texture, so its slot is written again without rebuilding the
    // rest.
    UpdateProbeData(probe, probe.GetProbeIndex());
    probe.ClearNeedsUpdate();
    context.free = true;
    probe.SetRenderContext(nullptr);
}

// Gives up the context without copying a result. It returns to the pool and is not deleted here.
void ReflectionProbes::ReleaseRenderContext(ReflectionProbe& probe)
{
    if (ReflectionProbeRenderContext* context = probe.GetRenderContext())
        context->free = true;
    probe.SetRenderContext(nullptr);
}

// Reuses a free context whose key matches the probe's present settings, and makes a new one
// otherwise. The pool shrinks only through ReleaseFreeRenderContexts.
ReflectionProbeRenderContext* ReflectionProbes::AcquireRenderContext(const ReflectionProbe& probe)
{
    const Hash128 key = ComputeReflectionProbeRenderContextKey(probe);
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
        if (context->free && context->key == key)
        {
            context->free = false;
            return context;
        }
    auto* context = NIMBO_NEW(ReflectionProbeRenderContext, kMemRenderer);
    context->key = key;
    context->free = false;
    const bool mips = SupportsReflectionProbeMipFiltering();
    context->renderTexture = CreateReflectionProbeTexture(probe, mips);
    // The filter texture is built with the same settings, as the mip filter works with the pair.
    context->filterTexture = CreateReflectionProbeTexture(probe, mips);
    context->ownsTextures = true;
    m_RenderContexts.push_back(context);
    return context;
}

void ReflectionProbes::ReleaseFreeRenderContexts(bool deleteTextures)
{
    // Contexts in use are moved to the front in place while free ones are deleted; cutting the
    // list to this count removes the leftovers.
    size_t kept = 0;
    for (size_t i = 0; i < m_RenderContexts.size(); ++i)
    {
        ReflectionProbeRenderContext* context = m_RenderContexts[i];
        if (!context->free)
        {
            m_RenderContexts[kept++] = context;
            continue;
        }
        // With deleteTextures false the context goes but its two textures remain.
        if (deleteTextures && context->ownsTextures)
        {
            DestroyObjectChecked(context->renderTexture, true);
            DestroyObjectChecked(context->filterTexture, true);
        }
        NIMBO_DELETE(context, kMemRenderer);
    }
    m_RenderContexts.resize_uninitialized(kept);
}

// Returns the one camera that all captures share, creating it on first use and again if it has
// been destroyed. It gives null if creation fails, and RenderFaces then does nothing.
Camera* ReflectionProbes::GetProbeCamera()
{
    if (Camera* camera = m_ProbeCamera)
        return camera;
    GameObject* object = CreateGameObject("Reflection Probes Camera", true, 61, "Transform", "Camera", nullptr);
    if (object == nullptr)
        return nullptr;
    auto* camera = static_cast<Camera*>(object->QueryComponentByType(*TypeOf<Camera>()));
    if (camera == nullptr)
        return nullptr;
    // Disabled, so that it draws when a capture calls it and not as one of the scene's own
    // cameras.
    camera->SetEnabled(false);
    m_ProbeCamera = PPtr<Camera>(camera);
    return camera;
}

// Renders into the context's capture texture. Without a manager, camera or texture it returns
// quietly. A card has a single view, so the face mask does not apply to it.
void ReflectionProbeRenderContext::RenderFaces(ReflectionProbe& probe, int faceMask, bool useOcclusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbes();
    Camera* camera = manager != nullptr ? manager->GetProbeCamera() : nullptr;
    if (camera == nullptr || renderTexture == nullptr)
        return;
    if (probe.GetType() == kReflectionProbeTypeCube)
        RenderReflectionProbeCubemap(*camera, probe, *renderTexture, faceMask, useOcclusionCulling);
    else
        RenderReflectionProbeCard(*camera, probe, *renderTexture, useOcclusionCulling);
}

void ReflectionProbeRenderContext::ConvolveMips(int faceMask, int firstMip, int lastMip, bool finalPass)
{
    // A texture without mips has no levels to filter, so the capture is used as it is.
    if (renderTexture == nullptr || !renderTexture->GetMipMap())
        return;
    ConvolveCubemapMips(renderTexture, filterTexture, true, uint32_t(faceMask), firstMip, lastMip, finalPass);
}

namespace
{
// A target texture assigned to the probe overrides its resolution setting.
int CaptureSize(const ReflectionProbe& probe)
{
    if (const RenderTexture* target = probe.GetTargetTexture())
        return target->GetWidth();
    return probe.GetResolution();
}
} // namespace

// Hashes the settings by which pooled textures are matched, so that a probe whose size or format
// changed does not pick up a context made for the old ones.
Hash128 ComputeReflectionProbeRenderContextKey(const ReflectionProbe& probe)
{
    // The devices here present from a single back buffer: its index is always 0.
    const int32_t backBuffer = 0;
    const int32_t type = probe.GetType();
    const int32_t size = CaptureSize(probe);
    const uint8_t hdr = probe.GetHDR() ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    // The same condition as in CreateReflectionProbeTexture: sRGB storage for LDR probes in linear
    // colour space. The two must stay in step.
    const uint8_t srgb = colorSpace == 1 && !probe.GetHDR() ? 1 : 0;
    uint64_t h1 = 0, h2 = 0;
    // Each call starts from the h1 and h2 of the one before, so the order of the fields is part of
    // the key.
    SpookyHash::Hash128(&backBuffer, sizeof(backBuffer), &h1, &h2);
    SpookyHash::Hash128(&type, sizeof(type), &h1, &h2);
    SpookyHash::Hash128(&size, sizeof(size), &h1, &h2);
    SpookyHash::Hash128(&hdr, sizeof(hdr), &h1, &h2);
    SpookyHash::Hash128(&colorSpace, sizeof(colorSpace), &h1, &h2);
    SpookyHash::Hash128(&srgb, sizeof(srgb), &h1, &h2);
    Hash128 key;
    std::memcpy(key.bytes, &h1, 8);
    std::memcpy(key.bytes + 8, &h2, 8);
    return key;
}

// Makes one render texture for a probe: a cube or a 2D card, without depth. Sizes outside the
// allowed range are clamped with a warning that names the probe. Returns null if the object cannot
// be produced.
RenderTexture* CreateReflectionProbeTexture(const ReflectionProbe& probe, bool withMips)
{
    const RenderTextureFormat format = probe.GetHDR() ? kRTFormatDefaultHDR : kRTFormatDefault;
    const TextureDimension dimension = probe.GetType() == kReflectionProbeTypeCube ? kTexDimCube : kTexDim2D;
    const bool srgb = GetActiveColorSpace() == 1 && !probe.GetHDR();
    int size = probe.GetResolution();
    if (const RenderTexture* target = probe.GetTargetTexture())
    {
        size = target->GetWidth();
        // Mips are made only if the caller wants them and the target has them too.
        withMips = withMips && target->GetMipMap();
    }
    const char* kSizeMessage =
        "The %s cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the "
        "cubemap.";
    if (size < ReflectionProbe::kMinBakedCubemapResolution)
    {
        LogProbesMessage(Format(kSizeMessage, "minimum", ReflectionProbe::kMinBakedCubemapResolution, probe.GetName()),
                         kLogModeWarning, &probe);
        size = ReflectionProbe::kMinBakedCubemapResolution;
    }
    else if (size > ReflectionProbe::kMaxBakedCubemapResolution)
    {
        LogProbesMessage(Format(kSizeMessage, "maximum", ReflectionProbe::kMaxBakedCubemapResolution, probe.GetName()),
                         kLogModeWarning, &probe);
        size = ReflectionProbe::kMaxBakedCubemapResolution;
    }
    Object* object = Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    if (object == nullptr)
        return nullptr;
    auto* texture = static_cast<RenderTexture*>(object);
    // The defaults go in first, as they would overwrite the settings that follow.
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(probe.GetName());
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(srgb);
    texture->SetMipMap(withMips);
    // ConvolveMips fills the levels itself; automatic generation would replace the filtered images
    // with plain reductions.
    texture->SetGenerateMips(false);
    if (withMips)
        texture->SetFilterMode(2);
    texture->SetAnisoLevel(0);
    // The texture is created after its size, format and mip settings are in place.
    texture->Create();
    texture->AwakeFromLoad(kDidLoadFromCode);
    return texture;
}

// On OpenGL ES 2.0 two separate capabilities decide whether mip levels can be rendered to;
// elsewhere the shader level stands in for them. False leads to probe textures without mips, which
// ConvolveMips skips.
bool SupportsReflectionProbeMipFiltering()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice* device = GetCurrentGfxDevice();
    if (device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20)
        return caps.gles.canRenderToMipLevels && caps.supportsRenderTargetMips;
    return caps.shaderCaps > 20;
}

// Above 0 while a cube capture is drawing. Card captures do not count.
int GetReflectionProbeCubeCaptureCount()
{
    return s_CubeCaptureCount;
}

namespace
{
// Scripts' closest-probe lists (renderers and terrains) come from the manager's own query.
void AnswerClosestReflectionProbes(const AABB& bounds, Transform* anchor, int usage,
                                   dynamic_array<ReflectionProbeBlendInfo>& result)
{
    // Without a manager the result stays as the caller left it; the query's wrapper has already
    // cleared it.
    if (const ReflectionProbes* probes = GetReflectionProbes())
        probes->GetClosestReflectionProbes(bounds, anchor, usage, result);
}
} // namespace

void InitializeReflectionProbes()
{
    // The frame and node hooks are installed again on every call: a caller that replaced the
    // render manager's hooks gets the probes' update back.
    GetRenderManagerHooks().updateReflectionProbes = &UpdateReflectionProbesHook;
    GetReflectionProbeAnchorHooks().anchorProbe = &FindAnchorProbe;
    GetClosestReflectionProbesQuery() = &AnswerClosestReflectionProbes;
    // The manager and the scene callback are set up once, so repeated calls do not register the
    // callback twice.
    if (s_ReflectionProbes != nullptr)
        return;
    s_ReflectionProbes = NIMBO_NEW(ReflectionProbes, kMemRenderer);
    GetEngineEventCallbacks().activeSceneChanged.Register(&OnReflectionProbesActiveSceneChanged);
}

void CleanupReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        return;
    // Unregistered while the manager still exists, so that a scene change cannot reach a deleted
    // one.
    GetEngineEventCallbacks().activeSceneChanged.Unregister(&OnReflectionProbesActiveSceneChanged);
    // Removed only if it is still the probes' own, so a hook that someone else installed since
    // then stays.
    if (GetRenderManagerHooks().updateReflectionProbes == &UpdateReflectionProbesHook)
        GetRenderManagerHooks().updateReflectionProbes = nullptr;
    GetReflectionProbeAnchorHooks().anchorProbe = nullptr;
    if (GetClosestReflectionProbesQuery() == &AnswerClosestReflectionProbes)
        GetClosestReflectionProbesQuery() = nullptr;
    NIMBO_DELETE(s_ReflectionProbes, kMemRenderer);
    // Cleared so that later calls find no manager and InitializeReflectionProbes can build a new
    // one.
    s_ReflectionProbes = nullptr;
}

ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}
