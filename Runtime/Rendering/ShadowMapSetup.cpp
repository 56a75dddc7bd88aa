/*
 * Turns one visible light into a ready-to-draw shadow map description: size, format, cascade
 * layout, caster list and matrices. PrepareShadowMap does the part that needs the cull results,
 * copying what it reads into a ShadowMapJob, filling the job's node queue and submitting
 * ShadowMapSetupJob. The setup job collects casters first, because the directional fit is built
 * around their bounds, then computes matrices for the light's type and, for directional lights,
 * decides which cascades each caster is drawn into. From the submit on, the job's contents belong
 * to the worker, so a reader has to wait on setupFence first; ReleaseShadowMapJob does that wait
 * itself before freeing.
 */
#include "Runtime/Rendering/ShadowMapSetup.h"

#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/FrustumGeometry.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A device with this much video memory takes the larger maps.
constexpr float kLargeShadowMapVideoMemoryMB = 480.0f;

// The range test comes before the lookup, so a negative number or one past the table reads as
// unsupported instead of indexing outside the array.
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
    // Stops at the shorter of the two tables; entries beyond it keep their initial false and so
    // count as unsupported.
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount && i < ShadowMapDeviceCaps::kFormatCount; ++i)
        out.renderable[i] = caps.supportsRenderTextureFormat[i];
    return out;
}

int NextPowerOfTwo(int x)
{
    int p = 1;
    // The cap at 2^30 stops the shift before it reaches the sign bit. 1025 gives 2048 and 1024
    // stays 1024, while an x above 2^30 gives 2^30, which is then smaller than x.
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

// Picks a wanted edge length, rounds it up to a power of two, halves it per resolution step and
// clamps it to the light type's range. A directional light at 1920 x 1080 with shift 1 wants 3.8 x
// 1920 = 7296, which rounds to 8192 and shifts to 4096; a device under the large-map memory
// threshold then gets 2048.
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
    // Other light types get a fixed size, whatever the custom resolution or the device limits are.
    default:
        return 128;
    }
    int size;
    // A custom resolution ignores screen size and resolution shift, but still goes through the
    // clamp at the end: 3000 becomes 4096, which a spot light on a large-memory device gets as
    // 2048.
    if (input.customResolution > 0)
        size = NextPowerOfTwo(input.customResolution);
    else
    {
        const float w = input.pixelWidth;
        const float h = input.pixelHeight;
        // The light's larger on-screen side in pixels. Directional lights replace it below with
        // the whole view's larger side, since they do not depend on a screen rectangle.
        const float screen = std::max(w * input.screenX, h * input.screenY);
        float wanted = screen;
        if (input.lightType == kLightSpot)
            wanted = 2.0f * screen;
        else if (input.lightType == kLightDirectional)
            wanted = 3.8f * std::trunc(std::max(w, h));
        // Shifting an int by a negative count or by its full width is undefined, so the shift is
        // held to 0..30.
        const int shift = std::clamp(input.resolutionShift, 0, 30);
        // The value is capped at 1e9 before the cast because converting a float that does not fit
        // an int is undefined. Rounding happens before the shift, so each step halves the size
        // exactly; a result shifted down to 0 is lifted to the minimum below.
        size = NextPowerOfTwo(static_cast<int>(std::min(std::trunc(wanted), 1e9f))) >> shift;
    }
    // The upper bound is itself raised to the minimum, so a device limit below it cannot invert
    // the range; the minimum wins in that case.
    return std::min(std::max(size, minimum), std::max(maximum, minimum));
}

int GetShadowResolutionLevel(int lightResolution, int qualityResolution)
{
    // Only -1 defers to the quality level; other negative values clamp to 0.
    return std::clamp(lightResolution == -1 ? qualityResolution : lightResolution, 0, 3);
}

// The result has to be checked before format is used: some failing paths leave it unwritten, and
// the 8-bit path writes it even when it returns false.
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
    // In order of preference; the first format the device can render to is taken.
    for (int candidate : {int(kRTFormatRFloat), int(kRTFormatRGFloat), int(kRTFormatRHalf)})
        if (ShadowFormatRenderable(caps, candidate))
        {
            format = candidate;
            return true;
        }
    return false;
}

// Range 4 gives 0.04; from range 10 upwards the value stays at 0.1.
float GetPointLightShadowNearPlane(float range)
{
    return std::min(0.01f * range, 0.1f);
}

void CalculateCascadeSplits(float* fractions, int count, float nearDistance, float farDistance, float* distances,
                            float cascade2Split, const Vector3f& cascade4Split)
{
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    // Only 2 and 4 have inner splits to fill. Another count above 1 would leave its inner entries
    // as the caller passed them, so InitShadowMapLayout reduces the count to 1, 2 or 4 first.
    if (count == 2)
        fractions[1] = cascade2Split;
    else if (count == 4)
    {
        fractions[1] = cascade4Split.x;
        fractions[2] = cascade4Split.y;
        fractions[3] = cascade4Split.z;
    }
    // Linear in view distance: near 0.3, far 40 and a fraction of 1/3 put the split at 0.3 + 39.7
    // / 3, about 13.53.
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
        // The tile grid handles 1, 2 or 4 cascades, so a setting such as 3 falls back to a single
        // one.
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
    // Two cascades sit side by side, so halving the height keeps their tiles square: size 2048
    // gives a 2048 x 1024 map with two 1024 x 1024 tiles.
    if (input.lightType == kLightDirectional && out.cascadeCount == 2)
        out.height = size / 2;
    // Four cascades form a 2 x 2 grid, each tile half the map's edge. ShadowMapSetupJob uses the
    // same column and row counts to place the cascades, so the two must agree.
    out.cascadeColumns = out.cascadeCount >= 2 ? 2 : 1;
    out.cascadeRows = out.cascadeCount == 4 ? 2 : 1;
    out.cascadeWidth = out.width / out.cascadeColumns;
    out.cascadeHeight = out.height / out.cascadeRows;
}

// An out-of-range face is clamped to 0..5 rather than rejected.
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
    // The vectors are the view's rows, as for a camera's cube render: face f then looks along its
    // cube direction, where the lookup by direction samples it (as columns the two y faces swap).
    Matrix4x4f axes;
    axes.SetBasisRows(kFaceAxes[f][0], kFaceAxes[f][1], kFaceAxes[f][2]);
    Matrix4x4f translate;
    translate.SetTranslate(-lightPosition);
    // The translation is applied to a point first, bringing the light to the origin, and the axes
    // rotate the result.
    view = axes;
    view *= translate;
    // View space looks down its negative z axis, so the third row points backwards: face 0 has the
    // row (-1, 0, 0) and looks along (1, 0, 0).
    direction = -kFaceAxes[f][2];
}

namespace
{
// Recognises the inverted box that no caster has been added to, by its infinite corners. A box of
// zero size at a finite position is not empty.
bool CasterBoundsEmpty(const MinMaxAABB& bounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) ||
           (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf);
}

// x, y, z to [0, 1]: the shadow lookup's texture space.
Matrix4x4f ShadowTextureSpace()
{
    Matrix4x4f m;
    m.SetIdentity();
    // Halving and then adding 0.5 takes -1 to 0 and 1 to 1 on each axis.
    m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = 0.5f;
    m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.5f;
    return m;
}

Matrix4x4f ShadowMultiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out *= b;
    return out;
}

// Reach is the box's half size measured along the plane normal. The box is outside only when even
// its nearest corner is behind the plane: a centre at distance -3 with reach 2 is outside, with
// reach 4 it is kept. A box that just touches the plane counts as inside.
bool ShadowBoxOutsidePlane(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    const float reach =
        std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return plane.GetDistanceToPoint(box.m_Center) + reach < 0.0f;
}

// Starting from the inverted infinite box, the first call simply takes over the given box, so
// callers need no special case for it.
void ShadowExtend(MinMaxAABB& bounds, const AABB& box)
{
    const Vector3f lo = box.GetMin();
    const Vector3f hi = box.GetMax();
    bounds.m_Min = Vector3f(std::min(bounds.m_Min.x, lo.x), std::min(bounds.m_Min.y, lo.y), std::min(bounds.m_Min.z, lo.z));
    bounds.m_Max = Vector3f(std::max(bounds.m_Max.x, hi.x), std::max(bounds.m_Max.y, hi.y), std::max(bounds.m_Max.z, hi.z));
}

// Multiplies by the full matrix including its bottom row, then divides by w. When w is too close
// to zero to divide by, the origin is returned, and w is handed out so that the caller can tell
// this from a real result.
Vector3f ShadowProjectPoint(const Matrix4x4f& m, const Vector3f& p, float& w)
{
    w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    const Vector3f q = m.MultiplyPoint3(p);
    return std::fabs(w) <= 1e-7f ? Vector3f(0.0f, 0.0f, 0.0f) : q / w;
}
} // namespace

// Fits one cascade's orthographic light box around slice k of the camera frustum.
// CollectShadowCasters must have run and the layout must be filled. Stable fit wraps the slice in
// a sphere; close fit uses the slice's overlap with the caster box. The two exits on depth range
// below write nothing to the cascade, so the return value is the only sign that its matrices can
// be used.
bool CalculateCascadeProjection(ShadowMapJob& job, int k, ShadowCascade& cascade)
{
    const ShadowCullData& cull = job.cullData;
    if (CasterBoundsEmpty(job.frustumCasterBounds))
    {
        cascade.lightToWorld.SetIdentity();
        cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        return false;
    }
    const float d = cull.shadowDistance;
    const float n = cull.projectionNear;
    const float f = cull.projectionFar;
    const bool stable = job.projectionMode == 1;
    const Matrix4x4f& projection = stable ? job.stableProjection : cull.projection;
    Matrix4x4f clipToView;
    InvertMatrix4x4Full(projection, clipToView);
    // Scales the shadow distance to the depth where the slices end. Close fit keeps 1.
    float g = 1.0f;
    if (stable)
    {
        float w;
        const Vector3f corner = ShadowProjectPoint(clipToView, Vector3f(1.0f, 1.0f, 1.0f), w);
        const float r = f > 0.0f ? Magnitude(corner) / f : 0.0f;
        const float m = cull.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - cull.fieldOfView / 180.0f, 0.0f, 1.0f);
        // For a perspective camera this solves r²g² - 2mg - (1 - 2m) = 0: the frustum edges at
        // depth g x d lie on a sphere centred m x d along the view axis with radius (1 - m) x d,
        // which therefore reaches exactly d straight ahead. A square 60 degree view has m = 0.267
        // and r² = 1.667, so g is about 0.713, and a distance of 40 ends the slices near depth
        // 28.5.
        if (std::fabs(w) > 1e-7f && r > 0.0f)
            g = (m + std::sqrt(m * m + r * r * (1.0f - 2.0f * m))) / (r * r);
    }
    // Guards the division below against an empty or inverted depth range.
    if (f - n <= 0.0f)
        return false;
    // The end of the shadowed range as a fraction of the projection's depth. With near 0.3, far
    // 1000, distance 40 and g = 1 it is 39.7 / 999.7, about 0.04. At or near zero the range ends
    // by the near plane and no slice is left.
    const float t = (g * d - n) / (f - n);
    if (t <= 1e-5f)
        return false;
    const float* fractions = job.layout.splitFractions;
    // t x (f - n) equals g x d - n, so the split fractions divide the shadowed range, not the
    // whole frustum: for 0.3 to 40 and fractions 0, 1/3, 1, cascade 0 ends and cascade 1 begins at
    // about 13.53.
    cascade.splitNear = n + fractions[k] * t * (f - n);
    cascade.splitFar = n + fractions[k + 1] * t * (f - n);

    // The slice's corners in view space, between the two depth fractions along the frustum edges.
    Vector3f corners[8];
    for (int i = 0; i < 4; ++i)
    {
        // The two low bits of i choose left or right and bottom or top; entries 0 to 3 are the
        // near corners and i + 4 is the far corner on the same edge.
        const float x = (i & 1) != 0 ? 1.0f : -1.0f;
        const float y = (i & 2) != 0 ? 1.0f : -1.0f;
        float w;
        const Vector3f nearCorner = ShadowProjectPoint(clipToView, Vector3f(x, y, -1.0f), w);
        const Vector3f farCorner = ShadowProjectPoint(clipToView, Vector3f(x, y, 1.0f), w);
        // Interpolating in view space keeps depth linear along the edge, which clip-space depth is
        // not under a perspective projection.
        corners[i] = nearCorner + (farCorner - nearCorner) * (fractions[k] * t);
        corners[i + 4] = nearCorner + (farCorner - nearCorner) * (fractions[k + 1] * t);
    }
    const Matrix4x4f& viewToWorld = stable ? job.stableCameraToWorld : cull.cameraToWorld;

    // Close fit: the slice clipped to the light's caster box, each point with where a ray from
    // it towards the light leaves the box. Nothing left means the slice sees no caster.
    dynamic_array<Vector3f> hull(kMemTempJobAlloc);
    if (!stable)
    {
        Vector3f frustum[8];
        Vector3f slice[8];
        GetFrustumPoints(cull.clipToWorld, frustum);
        GetFrustumSlicePoints(frustum, fractions[k] * t, fractions[k + 1] * t, slice);
        const MinMaxAABB& box = job.casterBounds != nullptr ? *job.casterBounds : job.frustumCasterBounds;
        // This exit also guarantees that the close fit's min and max loop below has at least one
        // point to work on.
        if (!CalculateFrustumBoxPoints(slice, job.lightDirection, box, hull) || hull.empty())
        {
            cascade.lightToWorld.SetIdentity();
            cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
            return false;
        }
    }

    const Vector3f forward = job.lightDirection;
    const Vector3f right = job.lightRight;
    const Vector3f up = job.lightUp;
    const MinMaxAABB& casters = job.frustumCasterBounds;
    const Vector3f casterCentre = (casters.m_Min + casters.m_Max) * 0.5f;
    const float halfDiagonal = Magnitude(casters.m_Max - casters.m_Min) * 0.5f;
    // This first eye is only an origin to measure from. It is added back when the box centre is
    // computed, and the final eye is set from that centre.
    Vector3f eye = casterCentre - forward * (1.2f * halfDiagonal);
    // Captures eye by reference, so eye must not change until the bounds measured with it have
    // been turned back into world space.
    const auto toLight = [&](const Vector3f& p) {
        const Vector3f v = p - eye;
        return Vector3f(Dot(right, v), Dot(up, v), Dot(forward, v));
    };
    Vector3f lo, hi;
    if (stable)
    {
        Vector3f centre(0.0f, 0.0f, 0.0f);
        for (const Vector3f& c : corners)
            centre += c * 0.125f;
        // The radius depends on the slice's shape and not on where the camera looks, so the
        // covered area keeps its size while the camera turns.
        float radius = 0.0f;
        for (const Vector3f& c : corners)
            radius = std::max(radius, Magnitude(c - centre));
        // Overrides the slice's end with the depth the sphere reaches, capped at the shadow
        // distance; CullCastersPerCascade later places the cascade's far plane there.
        cascade.splitFar = std::min(d, std::fabs(centre.z) + radius);
        cascade.sphereCentre = viewToWorld.MultiplyPoint3(centre);
        cascade.sphereRadius = radius;
        const Vector3f lc = toLight(cascade.sphereCentre);
        lo = lc - Vector3f(radius, radius, radius);
        hi = lc + Vector3f(radius, radius, radius);
    }
    else
    {
        lo = Vector3f(1e30f, 1e30f, 1e30f);
        hi = -lo;
        for (const Vector3f& point : hull)
        {
            const Vector3f p = toLight(point);
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    }
    float ex = hi.x - lo.x;
    float ey = hi.y - lo.y;
    const float ez = hi.z - lo.z;
    const float cascadeWidth = float(std::max(job.layout.cascadeWidth, 1));
    const float cascadeHeight = float(std::max(job.layout.cascadeHeight, 1));
    if (job.layout.cascadeCount > 1)
    {
        // A 10-texel border keeps filtering inside the cascade's tile.
        ex += 10.0f * ex / cascadeWidth;
        // The extent grows about the box centre, so each side gains about 5 texels: with a
        // 1024-wide tile, 102.4 units become 103.4. The texel size below has to be taken after
        // this, as it must match the projection's real extent.
        ey += 10.0f * ey / cascadeHeight;
    }
    const float texelX = ex / cascadeWidth;
    const float texelY = ey / cascadeHeight;
    const Vector3f lc = (lo + hi) * 0.5f;
    // Adding the eye-relative centre back onto eye gives the world position, so the choice of the
    // first eye drops out.
    const Vector3f boxCentre = eye + right * lc.x + up * lc.y + forward * lc.z;
    // Whole texels only, so a moving camera does not make the shadow edges crawl.
    const float snapX = texelX > 0.0f ? std::fmod(Dot(boxCentre, right), texelX) : 0.0f;
    // Subtracting the remainder leaves a whole number of texels: position 10.3 with texel 0.25
    // leaves 0.05 and moves to 10.25. A texel size of zero skips the snap, since fmod by zero
    // gives NaN.
    const float snapY = texelY > 0.0f ? std::fmod(Dot(boxCentre, up), texelY) : 0.0f;
    eye = boxCentre - right * snapX - up * snapY - forward * (1.2f * ez * 0.5f);
    cascade.lightToWorld.SetPositionAndAxes(eye, right, up, forward);

    // With a depth ez of 20 the eye sits 12 behind the centre, the box spans 2 to 22 in front of
    // it, and the planes go to 1 and 23, a margin of 1 at either end. A near plane offset of 3
    // moves the near plane to -29, which takes in casters between the light and the box.
    const float orthoNear = 0.1f * ez * 0.5f - 10.0f * std::max(job.nearPlaneOffset, 0.0f);
    const float orthoFar = 2.3f * ez * 0.5f;
    cascade.projection.SetOrtho(-ex * 0.5f, ex * 0.5f, -ey * 0.5f, ey * 0.5f, orthoNear, orthoFar);
    Matrix4x4f flipped;
    // View space looks down negative z while the light faces its positive z, so the forward axis
    // is negated here; lightToWorld keeps the unflipped axis.
    flipped.SetPositionAndAxes(eye, right, up, -forward);
    InvertMatrix4x4Affine(flipped, cascade.worldToView);
    Matrix4x4f deviceProjection = cascade.projection;
    // Only the copy's depth row is negated. cascade.projection stays in the unreversed convention,
    // while viewProjection and worldToShadow carry the reversed one.
    if (job.reversedZ)
        for (int c = 0; c < 4; ++c)
            deviceProjection.Get(2, c) = -deviceProjection.Get(2, c);
    cascade.viewProjection = ShadowMultiply(deviceProjection, cascade.worldToView);
    cascade.worldToShadow = ShadowMultiply(ShadowTextureSpace(), cascade.viewProjection);
    return true;
}

ShadowMapJob* PrepareShadowMap(CullingResults& results, const VisibleLight& light, const MinMaxAABB& casterBounds,
                               const ShadowMapDeviceCaps& caps, const ShadowMapQuality& quality, bool reversedZ)
{
    if (CasterBoundsEmpty(casterBounds) || light.light == nullptr || results.shadowCullData == nullptr)
        return nullptr;
    const LightShadowCullRecord* record = nullptr;
    // A light without a valid record keeps record null, gets no nodes and ends in the null return
    // below.
    if (light.shadowRecordIndex >= 0 && light.shadowRecordIndex < int(results.shadowCullRecords.size()))
    {
        LightShadowCullRecord* own = results.shadowCullRecords[size_t(light.shadowRecordIndex)];
        // The caster lists are filled by the cull, so its fence has to be waited on before the
        // callbacks and the node queue read them.
        WaitForFence(own->fences.fence);
        GetEngineEventCallbacks().cullingFinished.InvokeWithTwoArgs(own->lists, results.parameters.renderers);
        record = own;
    }
    const SharedLightData& data = *light.light;
    int format = kRTFormatShadowMap;
    // Decided before the allocation, so this exit has nothing to free.
    if (!ChooseShadowMapFormat(data.type, caps, format))
        return nullptr;

    ShadowMapJob* job = NIMBO_NEW(ShadowMapJob, kMemTempJobAlloc);
    const ShadowCullData& cull = *results.shadowCullData;
    job->ownCasterBounds = casterBounds;
    job->casterBounds = &job->ownCasterBounds;
    job->light = light;
    job->light.light = nullptr; // the job reads the copied fields below, never the shared record
    job->casterRecord = record;
    job->cullData = cull;
    job->cullData.cullingParameters = nullptr;
    job->customResolution = data.shadows.m_CustomResolution;
    // The level counts upwards in quality and the shift downwards: level 3 keeps the full size,
    // level 0 shifts by 3 and gets an eighth of it.
    job->resolutionShift = 3 - GetShadowResolutionLevel(data.shadows.m_Resolution, quality.resolution);
    job->projectionMode = quality.projection;
    if (quality.projection == 1)
    {
        job->stableProjection = cull.projection;
        job->stableCameraToWorld = cull.cameraToWorld;
    }
    job->nearPlaneOffset = quality.nearPlaneOffset;
    job->qualityShadows = quality.shadows;
    job->qualityShadowDistance = quality.shadowDistance;
    job->format = format;
    job->cube = data.type == kLightPoint;
    job->reversedZ = reversedZ;
    job->lightType = data.type;
    job->range = data.GetRange();
    job->lightNearPlane = data.shadows.m_NearPlane;
    job->lightPosition = data.GetWorldPosition();
    job->lightDirection = data.GetForward();
    job->lightWorldToLocal = data.worldToLocal;
    // The first two columns of localToWorld are the light's x and y axes in world space; the
    // cascade fit measures along them.
    job->lightRight = Vector3f(data.localToWorld.Get(0, 0), data.localToWorld.Get(1, 0), data.localToWorld.Get(2, 0));
    job->lightUp = Vector3f(data.localToWorld.Get(0, 1), data.localToWorld.Get(1, 1), data.localToWorld.Get(2, 1));
    // Has to happen before the node queue is prepared, which reads the job's copy of the lists.
    std::copy_n(results.parameters.renderers, kRendererListCount, job->rendererLists);
    job->spotAngle = data.spotAngle;

    // In stereo the larger eye's rectangle per axis.
    float sx = light.screenRects[0].width;
    float sy = light.screenRects[0].height;
    if (light.stereo)
    {
        sx = std::max(sx, light.screenRects[1].width);
        sy = std::max(sy, light.screenRects[1].height);
    }
    ShadowMapSizeInput size;
    size.pixelWidth = cull.pixelWidth;
    size.pixelHeight = cull.pixelHeight;
    size.lightType = data.type;
    size.screenX = sx;
    size.screenY = sy;
    size.resolutionShift = job->resolutionShift;
    size.customResolution = job->customResolution;
    ShadowMapLayoutInput layout;
    layout.lightType = data.type;
    layout.orthographicCamera = cull.orthographic;
    layout.useCascades = quality.useCascades;
    layout.qualityCascades = quality.cascades;
    layout.nearClip = cull.nearClip;
    layout.shadowDistance = cull.shadowDistance;
    layout.cascade2Split = quality.cascade2Split;
    layout.cascade4Split = quality.cascade4Split;
    InitShadowMapLayout(layout, CalculateShadowMapSize(size, caps), job->layout);

    // The light's casters as nodes of the job's own queue; no node, nothing to draw.
    if (record != nullptr)
        EndPrepareRenderNodeQueue(BeginPrepareRenderNodeQueue(job->nodes, job->rendererLists, record->lists, nullptr, 0,
                                                              kRenderNodePrepareShadowCastersOnly, -1));
    // Nothing has been submitted yet, so the job can be deleted without waiting on its fence.
    if (job->nodes.GetNodeCount() == 0)
    {
        NIMBO_DELETE(job, kMemTempJobAlloc);
        return nullptr;
    }

    // Comes last because the worker may start at once; fields written after this point would race
    // with it.
    SubmitJob(job->setupFence, ShadowMapSetupJob, job);
    return job;
}

// Accepts the null that PrepareShadowMap may return. The wait has to come before the delete, since
// the worker may still be writing into the job.
void ReleaseShadowMapJob(ShadowMapJob* job)
{
    if (job == nullptr)
        return;
    WaitForFence(job->setupFence);
    NIMBO_DELETE(job, kMemTempJobAlloc);
}

void ShadowMapSetupJob(void* data)
{
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(data);
    // Has to run first: the cascade fit reads frustumCasterBounds and the per-cascade cull reads
    // the casters.
    CollectShadowCasters(job);
    // Slots not filled later, such as those past the cascade count, send every position to zero,
    // with reversed Z to a depth of 1.
    for (Matrix4x4f& m : job.worldToShadow)
    {
        std::fill_n(m.m_Data, 16, 0.0f);
        if (job.reversedZ)
            m.Get(2, 3) = 1.0f;
    }
    if (job.lightType == kLightPoint)
    {
        const float nearPlane = std::max(GetPointLightShadowNearPlane(job.range), job.lightNearPlane);
        for (int f = 0; f < 6; ++f)
        {
            CalculatePointLightFaceView(f, job.lightPosition, job.faceView[f], job.faceDirection[f]);
            // A square 90 degree view covers exactly one cube face, so the six together cover all
            // directions. The far plane lies 1% past the range.
            job.faceProjection[f].SetPerspective(90.0f, 1.0f, nearPlane, job.range * 1.01f);
        }
        return;
    }
    if (job.lightType == kLightDirectional)
    {
        const int columns = job.layout.cascadeColumns;
        const int rows = job.layout.cascadeRows;
        for (int k = 0; k < job.layout.cascadeCount; ++k)
        {
            ShadowCascade& cascade = job.cascades[k];
            job.worldToShadow[k].SetIdentity();
            cascade.sphereCentre = Vector3f(0.0f, 0.0f, 0.0f);
            // Close fit writes no sphere, so this negative radius stays in place there.
            cascade.sphereRadius = -1e9f;
            cascade.valid = CalculateCascadeProjection(job, k, cascade);
        }
        // Waits until all cascades are computed, as it reads their validity, spheres and split
        // depths.
        CullCastersPerCascade(job.casters.data(), int(job.casters.size()), job.cascades, job.layout.cascadeCount,
                              job.lightRight, job.lightUp, job.lightDirection, job.cullData, job.projectionMode);
        for (int k = 0; k < job.layout.cascadeCount; ++k)
        {
            // An invalid cascade keeps the identity matrix set above.
            if (!job.cascades[k].valid)
                continue;
            Matrix4x4f tile;
            tile.SetIdentity();
            tile.Get(0, 0) = 1.0f / float(columns);
            tile.Get(1, 1) = 1.0f / float(rows);
            // Shrinks the cascade's 0..1 square into its tile and shifts it there. In the 2 x 2
            // grid cascade 3 is column 1, row 1, so its coordinates run from 0.5 to 1 on both
            // axes; with two cascades, cascade 1 moves by 0.5 in x only.
            tile.Get(0, 3) = float(k % columns) / float(columns);
            tile.Get(1, 3) = float(k / columns) / float(rows);
            job.worldToShadow[k] = ShadowMultiply(tile, job.cascades[k].worldToShadow);
        }
        return;
    }
    // What remains is handled as a spot light. The mirror turns the light's positive z into the
    // negative z that view space looks along.
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    job.spotView = ShadowMultiply(mirror, job.lightWorldToLocal);
    const float halfAngle = job.spotAngle * 0.5f * 3.14159265f / 180.0f;
    const float nearPlane = std::max(std::min(0.01f * job.range, 0.1f), job.lightNearPlane);
    // Takes the cotangent of the half angle: a 60 degree cone gives 1 / tan(30°), about 1.732.
    job.spotProjection.SetPerspectiveCotan(1.0f / std::tan(halfAngle), nearPlane, job.range);
    // Depth is reversed on a copy, so spotProjection itself stays unreversed.
    Matrix4x4f projection = job.spotProjection;
    if (job.reversedZ)
        for (int c = 0; c < 4; ++c)
            projection.Get(2, c) = -projection.Get(2, c);
    job.worldToShadow[0] = ShadowMultiply(ShadowTextureSpace(), ShadowMultiply(projection, job.spotView));
}

// Builds casters and parts from the node queue and splits their bounds into those meeting the
// camera frustum and the rest. Both arrays are cleared first, so the result does not depend on
// earlier contents.
void CollectShadowCasters(ShadowMapJob& job)
{
    job.casters.clear();
    job.parts.clear();
    job.frustumCasterBounds = MinMaxAABB();
    MinMaxAABB others;
    const auto* replacement = static_cast<const Shader*>(job.cullData.replacementShader);
    const int tag = job.cullData.replacementTag;
    for (int n = 0; n < job.nodes.GetNodeCount(); ++n)
    {
        const RenderNode& node = job.nodes.GetNode(n);
        const int firstPart = int(job.parts.size());
        const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
        for (int m = 0; node.materials != nullptr && m < node.materialCount; ++m)
        {
            auto* material = static_cast<SharedMaterialData*>(node.materials[m].sharedMaterialData);
            if (material == nullptr || material->shader == nullptr)
                continue;
            Shader* shader = replacement != nullptr ? const_cast<Shader*>(replacement) : material->shader;
            // With a replacement shader the sub-shader is looked up by its tag against the
            // material's own shader; a negative index drops this material slot.
            const int subShader = GetReplacementSubShaderIndex(replacement, tag, material->shader, material);
            const RuntimeShader* runtime = shader->GetRuntimeShader();
            if (subShader < 0 || runtime == nullptr || subShader >= runtime->GetSubShaderCount())
                continue;
            const int pass = runtime->GetSubShader(subShader).GetShadowCasterPassIndex();
            if (pass < 0)
                continue;
            // The reference is valid only until the next emplace_back, which may move the array.
            // For the sub-mesh, a batch starting at 4 with 2 sub-meshes gives slot 3 the index 4 +
            // min(3, 1) = 5.
            ShadowCasterPart& part = job.parts.emplace_back();
            // A static batch's node covers its sub-mesh range; a slot past it draws the last one.
            part.subMeshIndex = batch.subMeshCount != 0 ? batch.firstSubMesh + std::min(m, int(batch.subMeshCount) - 1)
                                                        : batch.firstSubMesh + m;
            part.passIndex = pass;
            part.subShaderIndex = subShader;
            part.shader = shader;
            part.material = material;
        }
        // No slot produced a shadow-caster pass, so the node becomes no caster and does not widen
        // either box.
        if (int(job.parts.size()) == firstPart)
            continue;
        ShadowCaster& caster = job.casters.emplace_back();
        // Points into the node queue, so the queue must stay unchanged for as long as the casters
        // are used.
        caster.worldBounds = &node.rendererData.worldAABB;
        caster.nodeIndex = n;
        caster.cascadeMask = 1;
        // Parts are referred to by index because the array can still move while later nodes add to
        // it.
        caster.firstPart = firstPart;
        caster.endPart = int(job.parts.size());
        // Only directional lights start as in view and are tested; for other lights the loop is
        // skipped and the box goes to others.
        bool inView = job.lightType == kLightDirectional;
        for (int p = 0; p < 6 && inView; ++p)
            inView = !ShadowBoxOutsidePlane(*caster.worldBounds, job.cullData.cameraPlanes[p]);
        ShadowExtend(inView ? job.frustumCasterBounds : others, *caster.worldBounds);
    }
    // With no caster at all both boxes are empty, and the cascade projection then reports failure.
    if (CasterBoundsEmpty(job.frustumCasterBounds))
        job.frustumCasterBounds = others;
}

void CullCastersPerCascade(ShadowCaster* casters, int casterCount, const ShadowCascade* cascades, int cascadeCount,
                           const Vector3f& lightRight, const Vector3f& lightUp, const Vector3f& lightDirection,
                           const ShadowCullData& cullData, int projectionMode)
{
    const bool stable = projectionMode == 1;
    // One close-fit cascade has neither a sphere nor a caster volume to test against, so the masks
    // stay as they are.
    if ((!stable && cascadeCount <= 1) || casterCount <= 0)
        return;
    const int count = std::clamp(cascadeCount, 1, kMaxShadowCascades);
    // Each cascade's circle in the light's view plane (stable fit) and caster volume (several
    // cascades): the shadow frustum cut to the cascade's depth range, without its sides.
    Vector3f circleCentre[kMaxShadowCascades];
    ShadowCasterCullingPlanes volumes[kMaxShadowCascades];
    for (int i = 0; i < count; ++i)
    {
        const ShadowCascade& cascade = cascades[i];
        // The volume and circle stay unset for an invalid cascade. The caster loop skips it as
        // well, so its bit stays set in the masks and cannot be taken as a sign that it is
        // drawable.
        if (!cascade.valid)
            continue;
        // Dropping the coordinate along the light means a caster is kept however far up or down
        // the light direction it lies.
        circleCentre[i] = Vector3f(Dot(cascade.sphereCentre, lightRight), Dot(cascade.sphereCentre, lightUp), 0.0f);
        if (count == 1)
            continue;
        Plane planes[6];
        std::copy_n(cullData.shadowPlanes, 6, planes);
        // The depth planes keep points from splitNear to splitFar along the view direction,
        // replacing the copied frustum's own near and far planes.
        planes[4] = Plane(cullData.viewDir, -(cullData.viewPlaneOffset + cascade.splitNear));
        planes[5] = Plane(-cullData.viewDir, cullData.viewPlaneOffset + cascade.splitFar);
        ShadowCasterVolumeInput input;
        input.frustumPlanes = planes;
        input.clipToWorld = cullData.clipToWorld;
        input.eye = cullData.position;
        // These are ratios to the projection's planes, not positions between them: splitNear 15
        // over near 0.3 is 50, splitFar 40 over far 1000 is 0.04. A plane at zero or below falls
        // back to 1.
        input.nearFraction = cullData.projectionNear > 0.0f ? cascade.splitNear / cullData.projectionNear : 1.0f;
        input.farFraction = cullData.projectionFar > 0.0f ? cascade.splitFar / cullData.projectionFar : 1.0f;
        input.perspective = !cullData.orthographic;
        input.directional = true;
        input.lightVector = lightDirection;
        // The sides are excluded for each cascade, the near face also for the first and the far
        // face for the last. With four cascades the masks are 0x1F, 0xF, 0xF and 0x2F.
        input.excludedFaces = 0xFu | (i == 0 ? 1u << 4 : 0u) | (i == count - 1 ? 1u << 5 : 0u);
        CalculateShadowCasterCullingPlanes(input, volumes[i]);
    }
    const uint32_t all = (1u << count) - 1u;
    for (int c = 0; c < casterCount; ++c)
    {
        ShadowCaster& caster = casters[c];
        uint32_t mask = all;
        const AABB& box = *caster.worldBounds;
        const Vector3f centre(Dot(box.m_Center, lightRight), Dot(box.m_Center, lightUp), 0.0f);
        // The half diagonal gives a sphere around the whole box, so the circle test may keep a
        // caster that misses but does not drop one that overlaps.
        const float radius = Magnitude(box.m_Extent);
        for (int i = 0; i < count; ++i)
        {
            const ShadowCascade& cascade = cascades[i];
            if (!cascade.valid)
                continue;
            const float reach = radius + cascade.sphereRadius;
            // Comparing squares avoids a square root. The stable check comes first, since in close
            // fit the radius is only the preset.
            if (stable && SqrMagnitude(centre - circleCentre[i]) > reach * reach)
            {
                mask &= ~(1u << i);
                continue;
            }
            if (count > 1)
                for (int p = 0; p < volumes[i].count; ++p)
                    if (ShadowBoxOutsidePlane(box, volumes[i].planes[p]))
                    {
                        mask &= ~(1u << i);
                        break;
                    }
        }
        // The mask can end up 0; the caster then stays in the list but belongs to no cascade.
        caster.cascadeMask = mask;
    }
}
