/*
 * Turns the active lights into a list of records for the renderer, each with its screen
 * rectangles, its fade and its shadow-range state. CullLights drives one cull: lights are gathered
 * into flat arrays, directional ones go straight into the list, and the bounding spheres of spot
 * and point lights are tested in blocks on jobs against the culling planes and then by the
 * occlusion query. A combine step packs the block results, and the calling thread builds the local
 * records, on-screen ones before off-screen ones. The jobs share one allocation that must live
 * until their fence has been waited for. Records hold a reference on their light data, which the
 * list gives back when it is cleared.
 */
#include "Runtime/Rendering/LightCulling.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <emmintrin.h>
#include <xmmintrin.h>

// ---- VisibleLightList and ShaderTextureInfo

VisibleLightList::VisibleLightList(MemoryLabel label) : lights(label) {}

// Copies the counts and records and takes one more reference for each light, so that both lists
// can be cleared independently. The copy allocates with its own label, not with that of the
// source.
VisibleLightList::VisibleLightList(const VisibleLightList& other, MemoryLabel label)
    : lights(label), hasMainLight(other.hasMainLight), directionalCount(other.directionalCount),
      onScreenSpotCount(other.onScreenSpotCount), onScreenPointCount(other.onScreenPointCount),
      offScreenSpotCount(other.offScreenSpotCount), offScreenPointCount(other.offScreenPointCount),
      anyDirectionalShadows(other.anyDirectionalShadows)
{
    lights.reserve(other.lights.size());
    for (const VisibleLight& record : other.lights)
    {
        // Clear releases once per record with a light, so each copied record needs a matching
        // AddRef. A record without a light holds no reference.
        if (record.light != nullptr)
            record.light->AddRef();
        lights.push_back(record);
    }
}

VisibleLightList::~VisibleLightList()
{
    Clear();
}

// Gives back the one reference each record holds, then resets the counts with the array so that
// they never describe records that are gone. On an empty list it does nothing harmful and can be
// repeated, which CullLights relies on when it reuses a list.
void VisibleLightList::Clear()
{
    for (VisibleLight& record : lights)
        if (record.light != nullptr)
            record.light->Release();
    lights.clear();
    hasMainLight = anyDirectionalShadows = false;
    directionalCount = onScreenSpotCount = onScreenPointCount = offScreenSpotCount = offScreenPointCount = 0;
}

// Resets all fields before looking at the texture, so a null texture leaves the default values and
// nothing of an earlier texture survives.
void ShaderTextureInfo::SetFromTexture(const Texture* texture, bool useDeviceSize)
{
    *this = ShaderTextureInfo();
    if (texture == nullptr)
        return;
    textureID = static_cast<int32_t>(texture->GetTextureID().m_ID);
    dimension = texture->GetDimension();
    extraFormat = texture->GetRenderTextureExtraFormat();
    const Vector2f texel = texture->GetTexelSize();
    texelSize[0] = texel.x;
    texelSize[1] = texel.y;
    width = static_cast<float>(useDeviceSize ? texture->GetGLWidth() : texture->GetDataWidth());
    height = static_cast<float>(useDeviceSize ? texture->GetGLHeight() : texture->GetDataHeight());
    // The decode values depend on the project's colour space and the texture's own: only an active
    // colour space of 1 together with a nonzero stored one asks for the linear variant.
    const bool linearUpload = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
    const Vector4f decode = GetTextureDecodeValues(texture->GetLightmapFormat(), linearUpload);
    for (int i = 0; i < 4; ++i)
        decodeValues[i] = decode[i];
}

// ---- Gathering and directional lights

namespace
{
constexpr float kMinLightIntensity = 0.001f;

// Every rule but the layer test; inlined into the gathering loop over every light.
[[gnu::always_inline]] inline bool PassesLightRules(const SharedLightData& data)
{
    // Area lights stop here, so the gathering switch never sees them and they are not logged as
    // unsupported.
    if (data.type == kLightArea)
        return false;
    // A light with a baked index stays only when its lightmapping is 1. What passes is therefore
    // realtime or mixed in the terms of LightmapKindOf, never fully baked.
    if (data.bakedIndex >= 0 && data.lightmapping != 1)
        return false;
    if (data.intensity < kMinLightIntensity)
        return false;
    // A spot light needs both a range and an angle: later code divides the range by the cotangent
    // of the half angle to size the far quad.
    if (data.type == kLightSpot && (data.range < 0.001f || data.spotAngle < 0.001f))
        return false;
    // The fade in CullLightBlockJob divides by the sphere radius, which for a point light is this
    // range, so a zero range must not get through.
    if (data.type == kLightPoint && data.range < 1e-8f)
        return false;
    return true;
}

void LogUnsupportedLightType(const Light& light)
{
    ReportLogMessage("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError, light.GetInstanceID(), 0, 0);
}

void ZeroRects(VisibleLight& record)
{
    record.screenRects[0] = record.screenRects[1] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Sets hasCookie from the texture actually found, not from the light's flag: a light that claims a
// cookie but returns null gets false and the default texture values.
void FillCookie(const SharedLightData& light, VisibleLight& record)
{
    const Texture* cookie = light.hasCookie ? light.GetCookie() : nullptr;
    record.hasCookie = cookie != nullptr;
    record.cookie.SetFromTexture(cookie, false);
}
} // namespace

// Weighted brightness of the colour times intensity. The weights add up to 1, so a white light of
// intensity 2 gives 2.
float LightLuminance(const SharedLightData& light)
{
    return (0.3f * light.color.r + 0.59f * light.color.g + 0.11f * light.color.b) * light.intensity;
}

// The area test comes first because such a light counts as baked even with a negative baked index.
// For the other types a negative index means realtime, and lightmapping 1 separates mixed from
// baked.
int LightmapKindOf(const SharedLightData& light)
{
    if (light.type == kLightArea)
        return kVisibleLightBaked;
    if (light.bakedIndex < 0)
        return kVisibleLightRealtime;
    return light.lightmapping == 1 ? kVisibleLightMixed : kVisibleLightBaked;
}

// Applies the gathering's rules to a single light. The type range admits area lights, but
// PassesLightRules then turns them down, so the answer for them is false.
bool IsRealtimeLightForLayers(const Light& light, uint32_t layerMask)
{
    const SharedLightData& data = light.GetLightData();
    return (data.cullingMask & layerMask) != 0 && data.type >= kLightSpot && data.type <= kLightArea &&
           PassesLightRules(data);
}

namespace
{
// Where a gathering writes: room for every listed light in each array.
struct GatherTargets
{
    // Directional lights have an array and a count of their own. The entries of local, spheres and
    // shadowFlags at one index belong to the same light, and localCount covers all three.
    Light** directional = nullptr;
    Light** local = nullptr;
    Vector4f* spheres = nullptr;
    int* shadowFlags = nullptr;
    int directionalCount = 0;
    int localCount = 0;
};

// Sorts the lights that pass the rules into the target arrays, in the manager's order. It checks
// no capacity: the caller must provide room for as many entries as the manager lists, since all of
// them may be of one kind.
void GatherActiveLightsInto(GatherTargets& out, const LightManager& manager, const ShadowCullData& shadowData)
{
    out.directionalCount = out.localCount = 0;
    manager.ForEach([&](Light& light) {
        const SharedLightData& data = light.GetLightData();
        // A light is dropped when it shares no layer with the view. With light layers 0b0110 and
        // view layers 0b0100 the result is nonzero and the light stays.
        if ((data.cullingMask & shadowData.cullingMask) == 0 || !PassesLightRules(data))
            return;
        switch (data.type)
        {
            case kLightDirectional:
                out.directional[out.directionalCount++] = &light;
                break;
            case kLightSpot:
            case kLightPoint:
            {
                const Vector3f centre = data.GetWorldPosition();
                // A spot light's sphere is centred on its apex, so it has to reach past the range
                // to the rim of the cone's far end. Range 10 with invCosHalfSpotAngle 2 gives
                // radius 20; a point light's radius is just its range.
                const float radius = data.type == kLightSpot ? data.range * data.invCosHalfSpotAngle : data.range;
                out.local[out.localCount] = &light;
                out.spheres[out.localCount] = Vector4f(centre.x, centre.y, centre.z, radius);
                out.shadowFlags[out.localCount] = data.shadows.m_Type != kShadowNone ? 1 : 0;
                ++out.localCount;
                break;
            }
            // Reached by a type that is neither directional, spot, point nor area. The light is
            // reported and left out, and the gathering goes on.
            default:
                LogUnsupportedLightType(light);
                break;
        }
    });
}
} // namespace

// Fills the caller's arrays through the same routine that CullLights uses on its job memory. The
// arrays are emptied first, so without a light manager the result is empty and not left over from
// an earlier call.
void GatherActiveLights(GatheredLights& out, const ShadowCullData& shadowData)
{
    out.directional.clear();
    out.local.clear();
    out.spheres.clear();
    out.shadowFlags.clear();
    const LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    // Sized once: growing four arrays light by light cost more than the rest of a small cull.
    const size_t count = size_t(manager->GetLightCount());
    // The new entries hold no meaningful values yet. Each array gets the full light count because
    // the split between directional and local lights is known only afterwards.
    out.directional.resize_uninitialized(count);
    out.local.resize_uninitialized(count);
    out.spheres.resize_uninitialized(count);
    out.shadowFlags.resize_uninitialized(count);
    GatherTargets targets;
    targets.directional = out.directional.data();
    targets.local = out.local.data();
    targets.spheres = out.spheres.data();
    targets.shadowFlags = out.shadowFlags.data();
    GatherActiveLightsInto(targets, *manager, shadowData);
    // Cuts the arrays back to what was written, so no uninitialised entry stays within their size.
    // With 10 lights listed, 2 directional and 5 local kept, the sizes become 2, 5, 5 and 5.
    out.directional.resize_uninitialized(size_t(targets.directionalCount));
    out.local.resize_uninitialized(size_t(targets.localCount));
    out.spheres.resize_uninitialized(size_t(targets.localCount));
    out.shadowFlags.resize_uninitialized(size_t(targets.localCount));
}

// Returns the index of the strongest candidate, or -1 when the array is empty or every light is
// marked as not important. On a tie the first one wins, because the comparison is strict.
int FindBrightestLightIndex(const SharedLightData* const* lights, int count)
{
    int best = -1;
    // Starts below zero so that even a black light, with luminance 0, can be chosen when nothing
    // brighter exists.
    float bestLuminance = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& light = *lights[i];
        if (light.renderMode == kLightRenderModeNotImportant)
            continue;
        // Shadows weigh heavily: a shadowed light of luminance 1 scores 16 and beats an unshadowed
        // one of luminance 15. The factor affects only this choice, not the luminance stored in a
        // record.
        float luminance = LightLuminance(light);
        if (light.shadows.m_Type != kShadowNone)
            luminance *= 16.0f;
        if (luminance > bestLuminance)
        {
            bestLuminance = luminance;
            best = i;
        }
    }
    return best;
}

// Searches the manager's lights afresh, independent of a cull, and returns null without a manager
// or a suitable light. With realtimeOnly it also applies the gathering's rules; without it, baked
// and very dim directional lights can be returned.
Light* FindBrightestDirectionalLight(bool realtimeOnly)
{
    const LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return nullptr;
    // Filled in step, so that the index found in data also names the light in lights.
    std::vector<Light*> lights;
    std::vector<const SharedLightData*> data;
    manager->ForEach([&](Light& light) {
        const SharedLightData& shared = light.GetLightData();
        if (shared.type != kLightDirectional)
            return;
        if (realtimeOnly && (shared.cullingMask == 0 || !PassesLightRules(shared)))
            return;
        lights.push_back(&light);
        data.push_back(&shared);
    });
    const int index = FindBrightestLightIndex(data.data(), static_cast<int>(data.size()));
    return index >= 0 ? lights[static_cast<size_t>(index)] : nullptr;
}

// Overwrites the record without releasing what it held, so it must be given a fresh record or one
// whose reference has already been returned.
void SetupDirectionalVisibleLight(const SharedLightData& light, VisibleLight& record)
{
    record = VisibleLight();
    // The record's own reference, released by VisibleLightList::Clear. The constness is cast away
    // because counting changes the shared data and the record stores a plain pointer.
    const_cast<SharedLightData&>(light).AddRef();
    record.light = const_cast<SharedLightData*>(&light);
    record.withinShadowRange = record.visibleOnScreen = true;
    record.shadowRecordIndex = -1;
    record.lightmapKind = LightmapKindOf(light);
    record.cullingMask = light.cullingMask;
    const float infinity = std::numeric_limits<float>::infinity();
    // A directional light reaches everywhere: its box has infinite extents, and the rectangles
    // below cover the whole view for both eyes.
    record.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(infinity, infinity, infinity));
    record.screenRects[0] = record.screenRects[1] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    FillCookie(light, record);
    record.renderMode = light.renderMode;
    record.type = light.type;
    record.luminance = LightLuminance(light);
    record.offScreen = false;
    record.fade = 1.0f;
}

// Puts the main light first and the others after it in their given order. The list must be empty
// on entry, since both the main light's place and the count at the end assume it.
void AddDirectionalVisibleLights(Light* const* lights, int count, VisibleLightList& list)
{
    list.anyDirectionalShadows = false;
    std::vector<const SharedLightData*> data(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        data[static_cast<size_t>(i)] = &lights[i]->GetLightData();
    // With no candidate main is -1. Then hasMainLight is false, and the loop below, where no index
    // equals -1, adds every light in plain order.
    const int main = FindBrightestLightIndex(data.data(), count);
    list.hasMainLight = main >= 0;
    if (main >= 0)
        SetupDirectionalVisibleLight(*data[static_cast<size_t>(main)], list.lights.emplace_back());
    // The shadow test runs for the main light too, before the check that skips it as already
    // added. Otherwise a scene whose only shadowed light is the main one would report no
    // directional shadows.
    for (int i = 0; i < count; ++i)
    {
        if (data[static_cast<size_t>(i)]->shadows.m_Type != kShadowNone)
            list.anyDirectionalShadows = true;
        if (i != main)
            SetupDirectionalVisibleLight(*data[static_cast<size_t>(i)], list.lights.emplace_back());
    }
    list.directionalCount = static_cast<int>(list.lights.size());
}

// ---- Screen rectangles

namespace
{
// Clipping a convex polygon by one plane adds at most one corner, so the quads used here grow to
// five at most. The capacity checks in ClipAgainstPlane guard the fixed array.
constexpr int kMaxClipPoints = 12;

struct ClipPolygon
{
    Vector3f points[kMaxClipPoints];
    int count = 0;
};

// Keeps the part where dot(normal, p) + distance >= 0.
void ClipAgainstPlane(const ClipPolygon& in, const Vector3f& normal, float distance, ClipPolygon& out)
{
    // Walks the edges from a to b, emitting a when it is in front and the crossing point when the
    // edge changes sides. A polygon wholly behind the plane comes out with count 0. The output
    // must be a different object from the input, as it is reset before the input is read.
    out.count = 0;
    for (int i = 0; i < in.count; ++i)
    {
        const Vector3f& a = in.points[i];
        const Vector3f& b = in.points[(i + 1) % in.count];
        const float da = Dot(normal, a) + distance;
        const float db = Dot(normal, b) + distance;
        if (da >= 0.0f && out.count < kMaxClipPoints)
            out.points[out.count++] = a;
        if ((da >= 0.0f) != (db >= 0.0f) && out.count < kMaxClipPoints)
        {
            // The fraction along the edge where the distance is zero: da = 1 and db = -3 give
            // 0.25. One end is at or above zero and the other below it, so the divisor is not
            // zero.
            const float t = da / (da - db);
            out.points[out.count++] = a + (b - a) * t;
        }
    }
}

// The volume's corners: a spot light's far quad then its apex, a point light's cube (bit 0 x,
// bit 1 y, bit 2 z of the corner index choose the positive side).
int LightVolumeCorners(const SharedLightData& light, Vector3f* corners)
{
    const float range = light.range;
    if (light.type == kLightSpot)
    {
        // Half the side of the far quad, which encloses the round end of the cone. Range 10 with a
        // cotangent of 2 gives 5.
        const float extent = range / light.cotanHalfSpotAngle;
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
            corners[i] = light.localToWorld.MultiplyPoint3(Vector3f(signs[i][0] * extent, signs[i][1] * extent, range));
        // The apex has to be entry 4: BuildLightVolume joins it to each edge of the far quad by
        // that index.
        corners[4] = light.GetWorldPosition();
        return 5;
    }
    // The cube is aligned with the world axes and ignores the light's rotation.
    // PointLightRectsInFront relies on that and builds the same corners without this function.
    const Vector3f c = light.GetWorldPosition();
    for (int bits = 0; bits < 8; ++bits)
        corners[bits] = Vector3f(c.x + ((bits & 1) ? range : -range), c.y + ((bits & 2) ? range : -range),
                                 c.z + ((bits & 4) ? range : -range));
    return 8;
}

// The faces of the volume as polygons over its corners.
int BuildLightVolume(const SharedLightData& light, const Vector3f* corners, ClipPolygon* polygons)
{
    // A pyramid: the far quad and four triangles, each from the apex to one edge of the quad. The
    // modulo closes the ring, so the last triangle uses corners 3 and 0.
    if (light.type == kLightSpot)
    {
        polygons[0].count = 4;
        std::copy_n(corners, 4, polygons[0].points);
        for (int i = 0; i < 4; ++i)
        {
            polygons[1 + i].count = 3;
            polygons[1 + i].points[0] = corners[4];
            polygons[1 + i].points[1] = corners[i];
            polygons[1 + i].points[2] = corners[(i + 1) % 4];
        }
        return 5;
    }
    // Each row goes round the rim of a face. The low z face is 0, 1, 3, 2; in the order 0, 1, 2, 3
    // its outline would cross itself and clipping would cut along the diagonals.
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f)
    {
        polygons[f].count = 4;
        for (int k = 0; k < 4; ++k)
            polygons[f].points[k] = corners[kFaces[f][k]];
    }
    return 6;
}

// The smallest box around projected points, in clip space after the division by w. It starts
// inverted, with the minimum at plus infinity and the maximum at minus infinity, so it is
// recognisably empty until a valid point arrives, and several Add calls accumulate into one box.
struct ClipBounds
{
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();

    // Four points at a time, each lane with the scalar operations in the scalar order, so the
    // bounds are the ones a point-by-point loop gives. A point with |w| below 1e-20 is skipped.
    void Add(const Matrix4x4f& m, const Vector3f* points, int count)
    {
        Projector projector(m);
        for (int first = 0; first < count; first += 4)
        {
            // Lanes past the last point repeat it and are masked off. Built in registers: small
            // stores read back as one vector stall the load.
            const int last = count - 1;
            const Vector3f& p0 = points[first];
            const Vector3f& p1 = points[std::min(first + 1, last)];
            const Vector3f& p2 = points[std::min(first + 2, last)];
            const Vector3f& p3 = points[std::min(first + 3, last)];
            // Marks the lanes that hold a real point. For five points the second pass starts at 4,
            // so the lanes 0 to 3 are compared with 1 and only the first counts.
            const __m128i lanes = _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(count - first));
            projector.Accumulate(_mm_setr_ps(p0.x, p1.x, p2.x, p3.x), _mm_setr_ps(p0.y, p1.y, p2.y, p3.y),
                                 _mm_setr_ps(p0.z, p1.z, p2.z, p3.z), _mm_castsi128_ps(lanes));
        }
        projector.Finish(*this);
    }

    // A point light's cube, corners 0-3 then 4-7 as LightVolumeCorners orders them.
    void AddCube(const Matrix4x4f& m, __m128 x, __m128 y, __m128 zLow, __m128 zHigh)
    {
        // The eight corners come as two groups that share x and y and differ in z. All lanes are
        // real points, so the mask is full.
        Projector projector(m);
        const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
        projector.Accumulate(x, y, zLow, all);
        projector.Accumulate(x, y, zHigh, all);
        projector.Finish(*this);
    }

private:
    // Holds the matrix spread over registers and four running minima and maxima per axis, so that
    // Accumulate works without horizontal steps and Finish folds the lanes once at the end.
    struct Projector
    {
        // Rows 0, 1 and 3 of the matrix give x, y and w. Row 2 is left out because a screen
        // rectangle needs no depth.
        __m128 m00, m01, m02, m03, m10, m11, m12, m13, m30, m31, m32, m33;
        __m128 lo4x, lo4y, hi4x, hi4y;

        explicit Projector(const Matrix4x4f& m)
            : m00(_mm_set1_ps(m.Get(0, 0))), m01(_mm_set1_ps(m.Get(0, 1))), m02(_mm_set1_ps(m.Get(0, 2))),
              m03(_mm_set1_ps(m.Get(0, 3))), m10(_mm_set1_ps(m.Get(1, 0))), m11(_mm_set1_ps(m.Get(1, 1))),
              m12(_mm_set1_ps(m.Get(1, 2))), m13(_mm_set1_ps(m.Get(1, 3))), m30(_mm_set1_ps(m.Get(3, 0))),
              m31(_mm_set1_ps(m.Get(3, 1))), m32(_mm_set1_ps(m.Get(3, 2))), m33(_mm_set1_ps(m.Get(3, 3))),
              lo4x(_mm_set1_ps(std::numeric_limits<float>::infinity())), lo4y(lo4x),
              hi4x(_mm_set1_ps(-std::numeric_limits<float>::infinity())), hi4y(hi4x)
        {
        }

        // Projects four points and widens the running bounds by the lanes that are both real and
        // valid. Instead of branching, the other lanes are replaced by the infinity that cannot
        // change a minimum or a maximum.
        void Accumulate(__m128 vx, __m128 vy, __m128 vz, __m128 lanes)
        {
            const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
            const __m128 tiny = _mm_set1_ps(1e-20f);
            const __m128 plusInf = _mm_set1_ps(std::numeric_limits<float>::infinity());
            const __m128 minusInf = _mm_set1_ps(-std::numeric_limits<float>::infinity());
            const __m128 w =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m30, vx), _mm_mul_ps(m31, vy)), _mm_mul_ps(m32, vz)), m33);
            // Not below the limit (a NaN w passes, as in the scalar test) and a real point.
            const __m128 valid = _mm_and_ps(_mm_cmpnlt_ps(_mm_and_ps(w, absMask), tiny), lanes);
            // Computed for every lane, even where w is zero. The result of such a lane is masked
            // out below, so an infinite or NaN value never reaches the bounds.
            const __m128 invW = _mm_div_ps(_mm_set1_ps(1.0f), w);
            const __m128 x = _mm_mul_ps(
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m00, vx), _mm_mul_ps(m01, vy)), _mm_mul_ps(m02, vz)), m03), invW);
            const __m128 y = _mm_mul_ps(
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m10, vx), _mm_mul_ps(m11, vy)), _mm_mul_ps(m12, vz)), m13), invW);
            // min(x, bound) keeps the bound for a NaN x, as std::min(bound, x) does.
            lo4x = _mm_min_ps(_mm_or_ps(_mm_and_ps(valid, x), _mm_andnot_ps(valid, plusInf)), lo4x);
            lo4y = _mm_min_ps(_mm_or_ps(_mm_and_ps(valid, y), _mm_andnot_ps(valid, plusInf)), lo4y);
            hi4x = _mm_max_ps(_mm_or_ps(_mm_and_ps(valid, x), _mm_andnot_ps(valid, minusInf)), hi4x);
            hi4y = _mm_max_ps(_mm_or_ps(_mm_and_ps(valid, y), _mm_andnot_ps(valid, minusInf)), hi4y);
        }

        void Finish(ClipBounds& bounds) const
        {
            // Lane order changes nothing but the sign of a zero bound, which no rectangle shows.
            const __m128 lx = _mm_min_ps(lo4x, _mm_movehl_ps(lo4x, lo4x));
            const __m128 ly = _mm_min_ps(lo4y, _mm_movehl_ps(lo4y, lo4y));
            const __m128 hx = _mm_max_ps(hi4x, _mm_movehl_ps(hi4x, hi4x));
            const __m128 hy = _mm_max_ps(hi4y, _mm_movehl_ps(hi4y, hi4y));
            // The steps above folded lanes 2 and 3 onto 0 and 1; this folds lane 1 onto 0. Merging
            // with the old bound keeps what earlier polygons of the same volume contributed.
            bounds.minX = std::min(bounds.minX, _mm_cvtss_f32(_mm_min_ss(lx, _mm_shuffle_ps(lx, lx, 1))));
            bounds.minY = std::min(bounds.minY, _mm_cvtss_f32(_mm_min_ss(ly, _mm_shuffle_ps(ly, ly, 1))));
            bounds.maxX = std::max(bounds.maxX, _mm_cvtss_f32(_mm_max_ss(hx, _mm_shuffle_ps(hx, hx, 1))));
            bounds.maxY = std::max(bounds.maxY, _mm_cvtss_f32(_mm_max_ss(hy, _mm_shuffle_ps(hy, hy, 1))));
        }
    };
};
} // namespace

namespace
{
// Writes one view's rectangle and sets that view's bit only when there is an area to show. It
// never clears a bit, so the mask must start at 0.
void SetScreenRect(const ClipBounds& bounds, int view, Rectf* rects, int& mask)
{
    // Bounds that received no point are still inverted and fail here, as does a volume that
    // projects to a line or a point.
    if (bounds.minX < bounds.maxX && bounds.minY < bounds.maxY)
    {
        // Maps -1..1 to 0..1 as position and size. Bounds from -0.5 to 0.5 give position 0.25 and
        // size 0.5. Values are not clamped: -2 to 2 gives position -0.5 and size 2.
        rects[view] = Rectf((bounds.minX + 1.0f) * 0.5f, (bounds.minY + 1.0f) * 0.5f,
                            (bounds.maxX - bounds.minX) * 0.5f, (bounds.maxY - bounds.minY) * 0.5f);
        mask |= 1 << view;
    }
    else
        rects[view] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// A point light's cube wholly in front of the plane, its corners built in registers (x by bit 0,
// y by bit 1, z by bit 2 of the corner index, as LightVolumeCorners writes them) with the same
// sums and plane tests; false when a corner lies behind, for the clipping path.
bool PointLightRectsInFront(const ShadowCullData& shadowData, const SharedLightData& light,
                            const Vector3f& normal, float distance, Rectf* rects, int& mask)
{
    const Vector3f c = light.GetWorldPosition();
    const float range = light.range;
    // Lane order matches corner bits 0 and 1, so x alternates in each lane and y in each pair. The
    // same two registers serve the low and the high z group.
    const __m128 x = _mm_add_ps(_mm_set1_ps(c.x), _mm_setr_ps(-range, range, -range, range));
    const __m128 y = _mm_add_ps(_mm_set1_ps(c.y), _mm_setr_ps(-range, -range, range, range));
    const __m128 zLow = _mm_add_ps(_mm_set1_ps(c.z), _mm_set1_ps(-range));
    const __m128 zHigh = _mm_add_ps(_mm_set1_ps(c.z), _mm_set1_ps(range));
    const __m128 nx = _mm_set1_ps(normal.x), ny = _mm_set1_ps(normal.y), nz = _mm_set1_ps(normal.z);
    const __m128 d = _mm_set1_ps(distance), zero = _mm_setzero_ps();
    const __m128 xy = _mm_add_ps(_mm_mul_ps(nx, x), _mm_mul_ps(ny, y));
    const __m128 frontLow = _mm_cmpge_ps(_mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(nz, zLow)), d), zero);
    const __m128 frontHigh = _mm_cmpge_ps(_mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(nz, zHigh)), d), zero);
    // All four columns must be in front at both z values, which sets the four low bits, 15. On
    // failure neither rects nor mask has been touched, so the caller can carry on with its own
    // values.
    if (_mm_movemask_ps(_mm_and_ps(frontLow, frontHigh)) != 15)
        return false;
    mask = 0;
    const int views = shadowData.stereo ? 2 : 1;
    for (int view = 0; view < views; ++view)
    {
        ClipBounds bounds;
        bounds.AddCube(shadowData.stereo ? shadowData.eyeWorldToClip[view] : shadowData.worldToClip, x, y,
                       zLow, zHigh);
        SetScreenRect(bounds, view, rects, mask);
    }
    return true;
}
} // namespace

// Projects the light's volume for each view and returns a mask of the views with a nonempty
// rectangle: bit 0 for the first or only view, bit 1 for the second eye. The rects array needs one
// entry per view. Anything behind the near plane is cut off first, since a point behind the eye
// would project to the wrong side of the screen.
int CalculateLightScreenRects(const ShadowCullData& shadowData, const SharedLightData& light, Rectf* rects)
{
    const Vector3f normal = shadowData.viewDir;
    // Plane through the projection's near distance, facing along the view. For a camera at the
    // origin with near 0.3 this is -0.3, and a point at depth 1 evaluates to 0.7.
    float distance = -(Dot(normal, shadowData.position) + shadowData.projectionNear);
    // Moves the plane slightly forward, in proportion to the sizes involved, to leave room for
    // rounding. With distance -0.3 and range 10 it becomes -0.30103, so the cut lies at depth
    // 0.30103.
    distance -= 0.0001f * (light.range + std::fabs(distance));
    int mask = 0;
    // The common case for point lights, finished without building corners or polygons. When it
    // returns false the mask is still 0 and the general path starts over.
    if (light.type != kLightSpot && PointLightRectsInFront(shadowData, light, normal, distance, rects, mask))
        return mask;
    Vector3f corners[8];
    const int cornerCount = LightVolumeCorners(light, corners);
    // A volume wholly in front of the plane projects as its corners do: the faces need clipping
    // only when it crosses the plane.
    bool wholeInFront = true;
    for (int i = 0; i < cornerCount; ++i)
        wholeInFront &= Dot(normal, corners[i]) + distance >= 0.0f;
    ClipPolygon clipped[6];
    int clippedCount = 0;
    // Clipping is done once in world space, and the result is projected for each eye below. Both
    // eyes thus share the plane taken from the common view position and direction.
    if (!wholeInFront)
    {
        ClipPolygon polygons[6];
        clippedCount = BuildLightVolume(light, corners, polygons);
        for (int p = 0; p < clippedCount; ++p)
            ClipAgainstPlane(polygons[p], normal, distance, clipped[p]);
    }

    const int views = shadowData.stereo ? 2 : 1;
    for (int view = 0; view < views; ++view)
    {
        const Matrix4x4f& m = shadowData.stereo ? shadowData.eyeWorldToClip[view] : shadowData.worldToClip;
        ClipBounds bounds;
        if (wholeInFront)
            bounds.Add(m, corners, cornerCount);
        else
            for (int p = 0; p < clippedCount; ++p)
                bounds.Add(m, clipped[p].points, clipped[p].count);
        SetScreenRect(bounds, view, rects, mask);
    }
    return mask;
}

// ---- Local lights

LightCullingCameraData MakeLightCullingCameraData(const ShadowCullData& shadowData)
{
    LightCullingCameraData camera;
    camera.viewPlaneNormal = shadowData.viewDir;
    // Chosen so that the dot product with the normal plus this distance is the depth in front of
    // the camera. With the camera at z = 5 looking along z, a point at z = 12 has depth 12 - 5 =
    // 7.
    camera.viewPlaneDistance = -Dot(shadowData.viewDir, shadowData.position);
    camera.farClip = shadowData.farClip;
    // When the shadow distance does not go beyond the near plane, no local light counts as within
    // shadow range, whatever its own depth.
    camera.shadowDistanceAboveNear = shadowData.shadowDistance > shadowData.nearClip;
    camera.cullingMask = shadowData.cullingMask;
    return camera;
}

namespace
{
// Every record starts as a copy of this one: a fresh record per light zero-filled a temporary
// twice the record's size before copying it in, in the cull's hottest loop.
const VisibleLight kEmptyVisibleLight;

// Fills a record that holds kEmptyVisibleLight's values.
void FillLocalVisibleLight(const LightCullingCameraData& camera, const ShadowCullData& shadowData,
                           const SharedLightData& light, const Vector4f& sphere, const Rectf* rects, bool stereo,
                           bool onScreen, float fade, VisibleLight& record)
{
    // Taken for every record filled, on or off screen, and returned by the list's Clear. The
    // record must not already own a reference, because the pointer is overwritten without a
    // release.
    const_cast<SharedLightData&>(light).AddRef();
    record.light = const_cast<SharedLightData*>(&light);
    record.shadowRecordIndex = -1;
    record.lightmapKind = LightmapKindOf(light);
    record.cullingMask = light.cullingMask;
    record.renderMode = light.renderMode;
    record.type = light.type;
    record.position = light.GetWorldPosition();
    record.range = light.range;
    record.boundingSphere = sphere;
    record.luminance = LightLuminance(light);
    record.offScreen = !onScreen;
    record.visibleOnScreen = onScreen;
    record.fade = fade;
    record.stereo = stereo;
    record.screenRects[0] = rects[0];
    // Without stereo the array holds one rectangle per light, so rects[1] would belong to the next
    // light or lie past the end.
    if (stereo)
        record.screenRects[1] = rects[1];
    // The empty record already holds a null cookie's values.
    if (light.hasCookie)
        FillCookie(light, record);

    // The limits are drawn in by a thousandth, so a light that only just touches a plane counts as
    // crossing it. Near 1 becomes 1.001 and far 1000 becomes 999.
    const float nearLimit = shadowData.nearClip * 1.001f;
    const float farLimit = shadowData.farClip * 0.999f;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float r = sphere.w;
    const float depth = Dot(camera.viewPlaneNormal, centre) + camera.viewPlaneDistance;
    float nearestDepth;
    if (light.type == kLightPoint)
    {
        record.bounds = AABB(centre, Vector3f(r, r, r));
        // The radius is enlarged for the crossing tests only. With depth 12 and r = 10 the value
        // is 12 - 12.7 = -0.7, so the light counts as crossing the near plane although its sphere
        // starts at depth 2.
        record.crossesNearPlane = depth - 1.27f * r <= nearLimit;
        record.crossesFarPlane = depth + 1.27f * r >= farLimit;
        nearestDepth = depth - r;
    }
    else
    {
        // The same pyramid as in LightVolumeCorners, but with the apex at index 0, since it also
        // seeds the box that the loop below widens.
        const float extent = light.range / light.cotanHalfSpotAngle;
        Vector3f points[5];
        points[0] = light.GetWorldPosition();
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
            points[1 + i] = light.localToWorld.MultiplyPoint3(Vector3f(signs[i][0] * extent, signs[i][1] * extent, light.range));
        float minDepth = std::numeric_limits<float>::infinity(), maxDepth = -minDepth;
        Vector3f lo = points[0], hi = points[0];
        for (const Vector3f& p : points)
        {
            const float d = Dot(camera.viewPlaneNormal, p) + camera.viewPlaneDistance;
            minDepth = std::min(minDepth, d);
            maxDepth = std::max(maxDepth, d);
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        record.crossesNearPlane = minDepth <= nearLimit;
        record.crossesFarPlane = maxDepth >= farLimit;
        // The pyramid and the sphere each give a nearest depth for the cone, so the larger one is
        // the tighter bound. Values of 3 from the corners and -4 from the sphere give 3.
        nearestDepth = std::max(minDepth, depth - r);
        // A spot light that begins beyond the far plane is hidden here but stays in the list with
        // its reference. Its offScreen flag is not changed, so the two flags can differ.
        if (camera.farClip < nearestDepth)
        {
            record.visibleOnScreen = false;
            ZeroRects(record);
        }
        record.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }
    // Compares the nearest point of the light, not its centre, so a large light with a distant
    // centre can still be in range.
    record.withinShadowRange = nearestDepth < shadowData.shadowDistance && camera.shadowDistanceAboveNear;
    if (record.withinShadowRange && shadowData.useSphere)
    {
        const Vector3f toLight = centre - shadowData.sphereCenter;
        const float reach = shadowData.sphereRadius + r;
        // Cheap test of sphere against sphere, on squared distances to avoid a root. Only when
        // they touch is the tighter box of the light tried.
        bool inside = Dot(toLight, toLight) <= reach * reach;
        if (inside)
        {
            const Vector3f boxToSphere = record.bounds.m_Center - shadowData.sphereCenter;
            float distanceSq = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                // How far the shadow sphere's centre lies outside the box on this axis; a negative
                // value means within it and adds nothing. An offset of 5 with extent 2 leaves 3
                // and adds 9, which is inside for a squared radius of 16.
                const float excess = std::fabs(boxToSphere[axis]) - record.bounds.m_Extent[axis];
                if (excess > 0.0f)
                    distanceSq += excess * excess;
            }
            inside = Dot(boxToSphere, boxToSphere) <= shadowData.sphereRadiusSq || distanceSq < shadowData.sphereRadiusSq;
        }
        record.withinShadowRange = inside;
    }
    // Has to come last, once withinShadowRange is settled. A mixed light out of shadow range is
    // not drawn in real time, so it loses its rectangles but keeps its place in the list.
    if (record.lightmapKind == kVisibleLightMixed && !record.withinShadowRange)
    {
        record.visibleOnScreen = false;
        ZeroRects(record);
    }
}

// A new record at the end of the list, as kEmptyVisibleLight (the cull reserves the list first).
VisibleLight& AppendEmptyRecord(VisibleLightList& list)
{
    // The returned reference is valid only until the list grows beyond its capacity, so the caller
    // fills the record before appending another.
    list.lights.push_back(kEmptyVisibleLight);
    return list.lights.back();
}
} // namespace

void SetupLocalVisibleLight(const LightCullingCameraData& camera, const ShadowCullData& shadowData,
                            const SharedLightData& light, const Vector4f& sphere, const Rectf* rects, bool stereo,
                            bool onScreen, float fade, VisibleLight& record)
{
    // The plain assignment drops any light pointer without releasing it, and it must come first
    // because the filling step leaves some fields untouched, such as the second rectangle without
    // stereo.
    record = kEmptyVisibleLight;
    FillLocalVisibleLight(camera, shadowData, light, sphere, rects, stereo, onScreen, fade, record);
}

// ---- Sphere culling jobs

namespace
{
// Everything the culling jobs, the combine step and the assembly share. The inputs are fixed
// before the jobs are submitted. Each job then writes only the per-light slots of its own block
// and its own entry in the count arrays, so no locking is needed.
struct LightCullingJobData
{
    Plane planes[kMaxCullingPlanes];
    int planeCount = 0;
    const Vector4f* spheres = nullptr;
    const int* shadowFlags = nullptr;
    int lightCount = 0;
    // The cull's occlusion state, read by the jobs after the occlusion fence, and the lights as the
    // occlusion light query takes them; null without occlusion.
    const CullingResults* occlusionResults = nullptr;
    Sphere* occlusionSpheres = nullptr;
    uint8_t* occlusionShadowFlags = nullptr;
    Light* const* lights = nullptr;
    const ShadowCullData* shadowData = nullptr;
    int views = 1;
    // Per light, written by the block that holds it; they share the job record's allocation.
    int* visible = nullptr;
    int* fading = nullptr;
    float* fades = nullptr;
    Rectf* rects = nullptr;
    int* rectMasks = nullptr;
    // Per light, the assembly's scratch: the visible lights by type, and the off-screen ones.
    int* byType = nullptr;
    int* offIndices = nullptr;
    float* offFades = nullptr;
    JobBlockRange blocks[kMaxJobsPerSplit];
    int visibleCounts[kMaxJobsPerSplit] = {};
    int fadingCounts[kMaxJobsPerSplit] = {};
    int jobCount = 0;
    // Filled by the combine step.
    int visibleCount = 0;
    int fadingCount = 0;
};

// Tests one block of spheres and writes the light indices that survive to the front of the block's
// own range in visible and fading. The two lists stay apart, and a light enters at most one of
// them.
void CullLightBlockJob(void* userData, unsigned index)
{
    LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
    const JobBlockRange& block = job.blocks[index];
    int visibleCount = 0;
    int fadingCount = 0;
    // How far each sphere's centre lies outside its farthest plane (0 inside all), four spheres at
    // a time; each lane runs the scalar operations in the scalar order.
    const int end = block.start + block.count;
    float outsides[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = block.start; i < end; ++i)
    {
        // Position within the group of four, counted from the block's start. A block of six lights
        // does indices 0 to 3 together and the last two one by one.
        const int lane = (i - block.start) & 3;
        if (lane == 0 && i + 4 <= end)
        {
            // Loads four whole spheres and transposes them, so that x, y and z each hold one
            // coordinate of all four. The fourth register ends up with the radii, which the plane
            // loop does not need.
            __m128 x = _mm_loadu_ps(&job.spheres[i].x), y = _mm_loadu_ps(&job.spheres[i + 1].x);
            __m128 z = _mm_loadu_ps(&job.spheres[i + 2].x), w = _mm_loadu_ps(&job.spheres[i + 3].x);
            _MM_TRANSPOSE4_PS(x, y, z, w);
            const __m128 sign = _mm_set1_ps(-0.0f);
            __m128 outside4 = _mm_setzero_ps();
            for (int p = 0; p < job.planeCount; ++p)
            {
                const Plane& plane = job.planes[p];
                const __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(plane.normal.x), x),
                                                                  _mm_mul_ps(_mm_set1_ps(plane.normal.y), y)),
                                                       _mm_mul_ps(_mm_set1_ps(plane.normal.z), z)),
                                            _mm_set1_ps(plane.distance));
                // max(-d, outside) keeps outside for a NaN, as std::max(outside, -d) does.
                outside4 = _mm_max_ps(_mm_xor_ps(d, sign), outside4);
            }
            _mm_storeu_ps(outsides, outside4);
        }
        // Cleared for every light in the block, since only the visible ones are measured below and
        // the memory is not initialised.
        job.rectMasks[i] = 0;
        const Vector4f& sphere = job.spheres[i];
        float outside = 0.0f;
        // True when the whole group of four fitted in the block, so its lanes were computed when
        // lane 0 was reached. Both paths yield the same distance.
        if (i - lane + 4 <= end)
            outside = outsides[lane];
        else
        {
            // The block's last few spheres, one by one.
            const Vector3f centre(sphere.x, sphere.y, sphere.z);
            for (int p = 0; p < job.planeCount; ++p)
                outside = std::max(outside, -(Dot(job.planes[p].normal, centre) + job.planes[p].distance));
        }
        const float radius = sphere.w;
        // Positive plane distances are inside, so the sphere reaches into the volume when its
        // radius exceeds the distance outside. The test is strict: a sphere that only touches from
        // outside is not visible.
        if (radius > outside)
        {
            job.visible[block.start + visibleCount++] = i;
            job.rectMasks[i] = CalculateLightScreenRects(*job.shadowData, job.lights[i]->GetLightData(),
                                                         job.rects + static_cast<size_t>(i) * job.views);
        }
        else if (2.0f * radius > outside)
        {
            // A light just outside the planes, by less than its own radius, is kept for fading. It
            // gets no rectangle.
            job.fading[block.start + fadingCount] = i;
            // Falls from 1 where the sphere touches the plane to 0 one radius further out. With
            // radius 10 and a centre 15 outside it is 1 - 5 / 10 = 0.5.
            job.fades[block.start + fadingCount] = 1.0f - (outside - radius) / radius;
            ++fadingCount;
        }
    }
    // Lights that can light no visible space are dropped by the occlusion light query.
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    // The flag is read here, after the occlusion fence, and not when the job is set up, because
    // the occlusion work may still be running then.
    if (job.occlusionResults != nullptr && job.occlusionResults->useOcclusion != 0 && occlusion != nullptr)
    {
        const CullingResults& results = *job.occlusionResults;
        OcclusionLightQueryRecord record;
        record.useOcclusion = true;
        record.visibility = results.occlusionVisibility;
        record.occlusionData = results.parameters.occlusionData;
        record.portalStates = results.parameters.portalStates;
        record.queryAttachment = results.parameters.occlusionQueryAttachment;
        record.spheres = job.occlusionSpheres;
        record.lightCount = job.lightCount;
        record.castsShadows = job.occlusionShadowFlags;
        // The query works on this block's part of the shared index array. The count it leaves in
        // visibleBlock is taken as the number of indices still valid from block.start on, so the
        // kept ones have to stand at the front. Fading lights do not go through it.
        record.indices = job.visible;
        OcclusionIndexBlock visibleBlock{block.start, visibleCount};
        occlusion->QueryOcclusionLightVisibility(record, visibleBlock);
        visibleCount = visibleBlock.count;
    }
    job.visibleCounts[index] = visibleCount;
    job.fadingCounts[index] = fadingCount;
}

// Runs after all blocks and closes the gaps between their results. Walking the blocks by index
// makes the outcome independent of which job finished first.
void CombineLightBlocksJob(void* userData)
{
    LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
    int visible = 0;
    int fading = 0;
    for (int b = 0; b < job.jobCount; ++b)
    {
        const int start = job.blocks[b].start;
        // Packs in place, copying towards the front so that no unread entry is overwritten. Blocks
        // starting at 0 and 4 with counts 2 and 3 move entries 4, 5, 6 to 2, 3, 4 and give a total
        // of 5.
        std::copy_n(job.visible + start, job.visibleCounts[b], job.visible + visible);
        visible += job.visibleCounts[b];
        std::copy_n(job.fading + start, job.fadingCounts[b], job.fading + fading);
        std::copy_n(job.fades + start, job.fadingCounts[b], job.fades + fading);
        fading += job.fadingCounts[b];
    }
    job.visibleCount = visible;
    job.fadingCount = fading;
}

template <typename T>
T* AllocateJobArray(int count)
{
    // Raw memory with room for at least one element; no constructor runs, so the caller must write
    // each entry before reading it.
    return static_cast<T*>(NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(T) * static_cast<size_t>(std::max(count, 1)), 16));
}

// The job record, the gathered lights and every per-light array as one allocation, each part
// 16-byte aligned, with room for capacity lights: a small cull spent more time in the allocator
// than in culling when each array had a block of its own.
LightCullingJobData* AllocateLightCullingJob(int capacity, int views, GatherTargets& gather)
{
    // Rounds up to a multiple of 16, which keeps each following part aligned. Five ints take 20
    // bytes and occupy 32.
    auto rounded = [](size_t bytes) { return (bytes + 15) & ~size_t(15); };
    const size_t n = size_t(std::max(capacity, 1));
    const size_t head = rounded(sizeof(LightCullingJobData));
    const size_t spheres = rounded(n * sizeof(Vector4f));
    const size_t rects = rounded(n * size_t(views) * sizeof(Rectf));
    const size_t pointers = rounded(n * sizeof(Light*));
    const size_t ints = rounded(n * sizeof(int)), floats = rounded(n * sizeof(float));
    uint8_t* block = static_cast<uint8_t*>(
        NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, head + spheres + rects + 2 * pointers + 6 * ints + 2 * floats, 16));
    // Default-initialised: the planes and blocks are written before they are read, and zeroing
    // the whole record was a tenth of a small cull.
    LightCullingJobData* job = new (block) LightCullingJobData;
    // The pointers set from here on must cover exactly the sizes summed in the allocation. A new
    // per-light array has to be added in both places, or the last part runs past the end.
    job->views = views;
    block += head;
    gather.spheres = reinterpret_cast<Vector4f*>(block);
    block += spheres;
    job->rects = reinterpret_cast<Rectf*>(block);
    block += rects;
    gather.local = reinterpret_cast<Light**>(block);
    gather.directional = reinterpret_cast<Light**>(block + pointers);
    block += 2 * pointers;
    // Six int arrays in a row, then two float arrays, which accounts for the 6 and the 2 in the
    // size above.
    gather.shadowFlags = reinterpret_cast<int*>(block);
    job->visible = reinterpret_cast<int*>(block + ints);
    job->fading = reinterpret_cast<int*>(block + 2 * ints);
    job->rectMasks = reinterpret_cast<int*>(block + 3 * ints);
    job->byType = reinterpret_cast<int*>(block + 4 * ints);
    job->offIndices = reinterpret_cast<int*>(block + 5 * ints);
    job->fades = reinterpret_cast<float*>(block + 6 * ints);
    job->offFades = reinterpret_cast<float*>(block + 6 * ints + floats);
    // The job reads the arrays that the gathering fills: they are the same memory, not copies, so
    // gathering has to be finished before the jobs start.
    job->spheres = gather.spheres;
    job->shadowFlags = gather.shadowFlags;
    job->lights = gather.local;
    return job;
}

void FreeJobData(LightCullingJobData* job)
{
    // The occlusion arrays are the only parts with an allocation of their own, made only when
    // there is visibility data. Everything else, including the gathered light pointers, goes with
    // the job record.
    if (job->occlusionSpheres != nullptr)
        NIMBO_FREE(kMemTempJobAlloc, job->occlusionSpheres);
    if (job->occlusionShadowFlags != nullptr)
        NIMBO_FREE(kMemTempJobAlloc, job->occlusionShadowFlags);
    // The record was built with placement new, so its destructor is called by hand before the
    // memory goes back.
    job->~LightCullingJobData();
    NIMBO_FREE(kMemTempJobAlloc, job);
}

// Builds the local records in a fixed order: on-screen spots, on-screen points, off-screen spots,
// off-screen points. The four counts let a reader find each group after the directional lights.
// The engine callback runs once for each on-screen type, even when no light of that type was
// found.
void AddLocalVisibleLights(const LightCullingCameraData& camera, CullingResults& results,
                           const LightCullingJobData& job)
{
    VisibleLightList& list = results.visibleLights;
    const ShadowCullData& shadowData = *job.shadowData;
    // A visible light whose volume covers no pixel joins the lights listed off screen.
    int* const offIndices = job.offIndices;
    float* const offFades = job.offFades;
    int offCount = 0;
    // An upper bound, as each light gives one record, so these records cause no reallocation
    // unless a callback adds more.
    list.lights.reserve(list.lights.size() + static_cast<size_t>(job.visibleCount + job.fadingCount));
    int* const counters[2] = {&list.onScreenSpotCount, &list.onScreenPointCount};
    const int types[2] = {kLightSpot, kLightPoint};
    // The visible lights split by type in one pass (spots from the front, points from the back,
    // each in visible order), so each light's data is read once here and no branch guesses its type.
    int* const byType = job.byType;
    int spotCount = 0, pointCount = 0;
    for (int v = 0; v < job.visibleCount; ++v)
    {
        const int i = job.visible[v];
        const int type = job.lights[i]->GetLightData().type;
        // Writes the index to both ends and then advances only the end that matches the type; the
        // other write is overwritten later. Lights 7 (spot), 8 (point) and 9 (spot) end as 7, 9,
        // 8. The ends cannot pass each other, as the two counts together never exceed v.
        byType[spotCount] = i;
        byType[job.visibleCount - 1 - pointCount] = i;
        spotCount += type == kLightSpot ? 1 : 0;
        pointCount += type == kLightPoint ? 1 : 0;
    }
    for (int t = 0; t < 2; ++t)
    {
        const size_t before = list.lights.size();
        const int typeCount = t == 0 ? spotCount : pointCount;
        for (int n = 0; n < typeCount; ++n)
        {
            // The points were stored from the back, so they are read from the back to restore
            // their visible order.
            const int i = t == 0 ? byType[n] : byType[job.visibleCount - 1 - n];
            const SharedLightData& data = job.lights[i]->GetLightData();
            // Passed the sphere test but has no rectangle in either view. It moves to the
            // off-screen group with full fade, ahead of the fading lights.
            if (job.rectMasks[i] == 0)
            {
                offIndices[offCount] = i;
                offFades[offCount++] = 1.0f;
                continue;
            }
            FillLocalVisibleLight(camera, shadowData, data, job.spheres[i], job.rects + static_cast<size_t>(i) * job.views,
                                  job.views == 2, true, 1.0f, AppendEmptyRecord(list));
        }
        // Passed by address, and the list count is stored only after the call, so a callback that
        // adds records can report them by changing the counter.
        int counter = static_cast<int>(list.lights.size() - before);
        GetEngineEventCallbacks().lightCulling.InvokeWithFiveArgs(&results.parameters, &results, &list, &counter,
                                                                   types[t]);
        *counters[t] = counter;
    }
    for (int f = 0; f < job.fadingCount; ++f)
    {
        // Appended after the visible lights without a rectangle. The two groups together hold no
        // light twice, so the scratch arrays with one slot per light are large enough.
        offIndices[offCount] = job.fading[f];
        offFades[offCount++] = job.fades[f];
    }
    int* const offCounters[2] = {&list.offScreenSpotCount, &list.offScreenPointCount};
    for (int t = 0; t < 2; ++t)
    {
        // Measured after the callbacks have run, so records they appended are not taken for
        // off-screen lights.
        const size_t before = list.lights.size();
        for (int k = 0; k < offCount; ++k)
        {
            const int i = offIndices[k];
            const SharedLightData& data = job.lights[i]->GetLightData();
            if (data.type != types[t])
                continue;
            // Fading lights were never measured: their rectangles stay zero.
            FillLocalVisibleLight(camera, shadowData, data, job.spheres[i], job.rects + static_cast<size_t>(i) * job.views,
                                  job.views == 2, false, offFades[k], AppendEmptyRecord(list));
        }
        *offCounters[t] = static_cast<int>(list.lights.size() - before);
    }
}
} // namespace

// Lets the light count and the worker count decide how many blocks there are; returns the number
// of blocks written to out.
int SplitLightsIntoJobBlocks(JobBlockRange* out, int count, int workerCount)
{
    return SplitIntoBlocks(out, count, ChooseJobCount(count, kLightsPerCullingJob, workerCount));
}

// Runs a whole light cull on the calling thread and its jobs. The occlusion fence and the culling
// parameters in results must be set up beforehand. It returns with the visible light list
// complete, after starting the shadow caster work that is based on that list.
void CullLights(CullingResults& results, int workerCount)
{
    VisibleLightList& list = results.visibleLights;
    // Done before any early return, so a cull without lights or without shadow data leaves an
    // empty list and not the previous one.
    list.Clear();
    const LightManager* manager = GetLightManager();
    // Registered callbacks may add lights of their own, so an empty scene is skipped only when
    // nobody is listening.
    const bool noCallbacks = GetEngineEventCallbacks().lightCulling.IsEmpty();
    if ((manager == nullptr || manager->IsEmpty()) && noCallbacks)
        return;
    if (results.shadowCullData == nullptr)
        return;
    const ShadowCullData& shadowData = *results.shadowCullData;
    GatherTargets gathered;
    // Sized by all listed lights, before any is rejected, because the gathering writes straight
    // into this memory. Without a manager the capacity is 0, which the allocation raises to 1.
    LightCullingJobData* job =
        AllocateLightCullingJob(manager != nullptr ? manager->GetLightCount() : 0, shadowData.stereo ? 2 : 1, gathered);
    job->shadowData = &shadowData;
    if (manager != nullptr)
        GatherActiveLightsInto(gathered, *manager, shadowData);
    const int localCount = gathered.localCount;
    list.lights.reserve(size_t(gathered.directionalCount) + size_t(localCount));
    // Must come before the local lights, as it sets the directional count from the size of the
    // whole list.
    AddDirectionalVisibleLights(gathered.directional, gathered.directionalCount, list);

    const LightCullingCameraData camera = MakeLightCullingCameraData(shadowData);
    // No jobs are needed here. The freshly built job record has zero visible and fading counts, so
    // the assembly only runs the callbacks and sets the local counts.
    if (localCount == 0)
    {
        // The callbacks still see both types.
        AddLocalVisibleLights(camera, results, *job);
        FreeJobData(job);
        CullShadowCasters(results, workerCount);
        AddLateShadowCullRecords(results, workerCount);
        return;
    }
    // The jobs get their own copy of the planes, limited to the size of the fixed array.
    job->planeCount = std::min(results.parameters.planeCount, kMaxCullingPlanes);
    std::copy_n(results.parameters.planes, job->planeCount, job->planes);
    job->lightCount = localCount;
    // Lights that are never measured, such as the fading ones, are still read by the assembly, so
    // every rectangle has to start at zero.
    std::fill_n(job->rects, static_cast<size_t>(localCount * job->views), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    job->jobCount = SplitLightsIntoJobBlocks(job->blocks, localCount, workerCount);
    // Copies the spheres and shadow flags into the types the occlusion query takes. Without
    // visibility data the pointers stay null and the jobs skip the query.
    if (results.occlusionVisibility != nullptr)
    {
        job->occlusionResults = &results;
        job->occlusionSpheres = AllocateJobArray<Sphere>(localCount);
        job->occlusionShadowFlags = AllocateJobArray<uint8_t>(localCount);
        for (int i = 0; i < localCount; ++i)
        {
            const Vector4f& sphere = gathered.spheres[i];
            job->occlusionSpheres[i] = Sphere(Vector3f(sphere.x, sphere.y, sphere.z), sphere.w);
            job->occlusionShadowFlags[i] = gathered.shadowFlags[i] != 0 ? 1 : 0;
        }
    }

    JobGroupFence fence;
    // The blocks wait for the occlusion fence, and the combine step runs once all of them are
    // done. The fence passed first therefore covers the complete, packed result.
    SubmitParallelJobAfter(fence, CullLightBlockJob, job, job->jobCount, results.occlusionFence, CombineLightBlocksJob);
    // The assembly reads the packed arrays and FreeJobData releases them, so neither may happen
    // while a job is still running.
    WaitForFence(fence);
    AddLocalVisibleLights(camera, results, *job);
    FreeJobData(job);
    // The casters of each shadowed light cull on jobs while the render loop starts.
    CullShadowCasters(results, workerCount);
    AddLateShadowCullRecords(results, workerCount);
}

// Uses all the worker threads the engine reports; the other overload lets a caller set the number.
void CullLights(CullingResults& results)
{
    CullLights(results, GetWorkerThreadCount());
}
